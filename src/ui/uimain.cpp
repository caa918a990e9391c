/*
 * Runs the user interface once per frame: hot keys, quick saves, the main menu, the on-screen
 * sliders, pop-up messages and the pause loop. ui_adjuster_list_build has to run first, since it
 * fills the menu and slider tables in ui; while they are empty, both displays close at once.
 * ui_frame_update then reads the keys in a fixed order and calls menus_step, which ui_pause_pass
 * shares. Menu and sliders each keep one integer of state, passed in and replaced by the value
 * returned, where 0 is closed and -1 opening. On closing they ask the machine for a screen clear.
 */
#include "ui/uimain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo_options.h"
#include "drivers/neogeo_quicksave.h"
#include "input/input_log.h"
#include "input/input_ports.h"
#include "log.h"
#include "machine/lifecycle.h"
#include "osd.h"
#include "run_options.h"
#include "sound/streams.h"
#include "ui/ui.h"
#include "ui/uicodes.h"
#include "ui/uimenu.h"
#include "ui/uiscreens.h"
#include "ui/uitext.h"
#include "video/vector_video.h"

namespace {

struct MenuEntry {
  const char* text;
  int action;
};

struct Adjuster {
  void (*adjust)(int step, int parameter);
  int parameter;
};

constexpr int MAX_MENU_ENTRIES = 20;
constexpr int MAX_ADJUSTERS = 30;
constexpr int POPUP_BYTES = 80;

struct UiMainState {
  // One place beyond the limit, for the null text that ends the list when ui_main_menu hands it to
  // the drawing code.
  MenuEntry menu[MAX_MENU_ENTRIES + 1] = {};
  int menu_count = 0;
  int menu_state = 0;           // 0 closed, -1 opening, else as ui_main_menu returns
  int menu_position = 0;
  Adjuster adjusters[MAX_ADJUSTERS] = {};
  int adjuster_count = 0;
  int osd_state = 0;
  int osd_position = 0;
  char popup[POPUP_BYTES] = {};
  int popup_countdown = 0;
  int slot_counter = 0;
  int stream_snapshot[16] = {};
  const MachineDefinition* snapshot_machine = nullptr;
  // The pause in progress.
  int paused_brightness = 100;
  bool pause_key_still_held = false;
};
UiMainState ui;

int view_width() { return Machine->ui_view_width; }
int view_height() { return Machine->ui_view_height; }
int glyph_width() { return std::max(Machine->ui_glyph_width, 1); }
int glyph_height() { return std::max(Machine->ui_glyph_height, 1); }

void popup_draw() {
  UiPicture picture;  // the box and its text
  const int gw = glyph_width(), gh = glyph_height();
  const int length = static_cast<int>(std::strlen(ui.popup));
  // The box is one glyph wider than the text on each side. With glyphs of 8 by 8 on a 320 by 224
  // view, a text of 5 characters gets a box of 56 pixels at x 132, y 200, and starts at x 140, y
  // 204.
  const int width = (length + 2) * gw;
  ui_draw_box((view_width() - width) / 2, view_height() - 3 * gh, width, 2 * gh);
  const UiTextItem items[] = {
      {.text = ui.popup, .color = 0, .x = (view_width() - length * gw) / 2, .y = view_height() - (5 * gh) / 2},
      {.text = nullptr, .color = 0, .x = 0, .y = 0},
  };
  ui_draw_text_items(items, 0, 0);
}

// A reset or a quick load is no input of the game: the log being recorded
// keeps the ports around it but not the event, so its replay goes its own
// way from there. The player hears of it at once.
void say_the_log_will_not_replay(const char* event) {
  if (!inplog_recording()) return;
  char text[POPUP_BYTES];
  std::snprintf(text, sizeof text, "%s: the input log will not replay", event);
  ui_popup_message(text);
  log_write("%s\n", text);
}

void reset_game() {
  machine_request_reset();
  say_the_log_will_not_replay("Reset");
}

// Steps 7 and 8 of a frame, shared with the pause: the menu and the
// on-screen display; 1 when Esc leaves the game.
int menus_step() {
  // Esc leaves the game only when the menu was closed before this pass; with the menu open the key
  // is left for ui_main_menu, which closes on it. Menu and sliders exclude each other: opening one
  // drops the other and has the screen cleared of its remains.
  if (ui.menu_state == 0) {
    if (osd_key_down_once(UI_CODE_CANCEL)) return 1;
  }
  if (ui.menu_state == 0 && osd_key_down_once(UI_CODE_MENU)) {
    ui.menu_state = -1;
    if (ui.osd_state != 0) {
      ui.osd_state = 0;
      machine_request_screen_clear();
    }
  }
  if (ui.menu_state != 0) ui.menu_state = ui_main_menu(ui.menu_state);
  if (ui.osd_state == 0 && osd_key_down_once(UI_CODE_ON_SCREEN_DISPLAY)) {
    ui.osd_state = -1;
    if (ui.menu_state != 0) {
      ui.menu_state = 0;
      machine_request_screen_clear();
    }
  }
  if (ui.osd_state != 0) ui.osd_state = ui_on_screen_display(ui.osd_state);
  return 0;
}

int submenu_run(int action, int state) {
  switch (action) {
    case UI_MENU_DIP_SWITCHES: return ui_dip_switch_menu(state);
    case UI_MENU_DEFAULT_KEYS: return ui_default_keys_menu(state);
    case UI_MENU_GAME_KEYS: return ui_game_keys_menu(state);
    case UI_MENU_JOYSTICK: return ui_joystick_menu(state);
    case UI_MENU_ANALOG: return ui_analog_menu(state);
    case UI_MENU_CALIBRATION: return ui_joystick_calibration(state);
    case UI_MENU_BOOKKEEPING: return ui_bookkeeping_screen(state);
    case UI_MENU_CREDITS: return ui_credits_page(state);
    case UI_MENU_GAME_INFO: return ui_game_info_screen(state);
    case UI_MENU_HISTORY: return ui_history_screen(state);
    default: return 0;
  }
}

// The analog kinds are tested as one range from IPT_PADDLE to IPT_AD_STICK_Y, so a kind placed
// between them counts as analog. Ports marked as cheats count only with the cheat option on, and a
// null port list gives false.
bool has_visible_analog_control() {
  for (const InputPort* in = Machine->input_ports; in && (in->type & IPT_KIND_MASK) != IPT_END; ++in) {
    const uint32_t kind = in->type & IPT_KIND_MASK;
    if (kind >= IPT_PADDLE && kind <= IPT_AD_STICK_Y && (options.cheat || !(in->type & IPF_CHEAT))) return true;
  }
  return false;
}

}  // namespace

int ui_shift_held() { return osd_key_down(KEY_CODE_LSHIFT) || osd_key_down(KEY_CODE_RSHIFT); }
int ui_control_held() { return osd_key_down(KEY_CODE_LCTRL) || osd_key_down(KEY_CODE_RCTRL); }
int ui_alt_held() { return osd_key_down(KEY_CODE_ALT) || osd_key_down(KEY_CODE_ALTGR); }

void ui_popup_message(const char* text) {
  // The buffer holds 79 characters; a longer text is cut there.
  std::snprintf(ui.popup, sizeof ui.popup, "%s", text ? text : "");
  // Two seconds counted in frames, 120 at a rate of 60. ui_frame_update counts them down and the
  // pause does not, so a message stays up for as long as the game is paused.
  const int rate = Machine->machine ? Machine->machine->frame_rate : 60;
  ui.popup_countdown = 2 * rate;
}

const char* ui_popup_text() { return ui.popup_countdown > 0 ? ui.popup : nullptr; }

int ui_save_slot_counter() { return ui.slot_counter; }

void ui_pause_begin() {
  osd_set_audible(0);
  // The brightness is fetched before it is dimmed, 100 becoming 65, and ui_pause_end puts the
  // fetched value back. Each call therefore needs its ui_pause_end; a second begin in between
  // would save the dimmed value.
  ui.paused_brightness = osd_brightness_fetch();
  osd_brightness_store(static_cast<int>(ui.paused_brightness * 0.65));
  // Pausing and resuming are the same key, P, so the press that paused must be released before
  // ui_pause_pass accepts another as the wish to resume.
  ui.pause_key_still_held = true;
}

void ui_pause_end() {
  osd_set_audible(1);
  osd_brightness_store(ui.paused_brightness);
}

int ui_pause_pass() {
  osd_timing_switch(PROFILER_VIDEO);
  // The game's own frames stand still during the pause, so the clear that a closing menu asks for
  // is carried out here. The refresh flag is read and handed to frame_draw before the request is
  // withdrawn.
  if (machine_screen_clear_pending() || machine_full_refresh_pending()) {
    if (Machine->screen) osd_bitmap_wipe(Machine->screen);
    machine_screen_clear_withdraw();
    const int full = machine_full_refresh_pending();
    if (Machine->machine && Machine->machine->frame_draw && Machine->screen) Machine->machine->frame_draw(Machine->screen, full);
    machine_full_refresh_withdraw();
  }
  osd_timing_switch(PROFILER_END);
  // Leaving from the pause gives back the brightness and the volume, so that
  // the dimmed and muted values are never what the settings keep.
  if (osd_key_down_once(UI_CODE_QUIT) || menus_step() != 0) {
    ui_pause_end();
    return 1;
  }
  if (ui.popup_countdown > 0) popup_draw();
  osd_frame_present();
  if (ui.pause_key_still_held && !osd_key_down(UI_CODE_PAUSE)) ui.pause_key_still_held = false;
  if (!ui.pause_key_still_held && osd_key_down_once(UI_CODE_RESUME)) {
    ui_pause_end();
    return 2;
  }
  return 0;
}

int ui_frame_update() {
  // Shift with F6 or F7 sets the counter to 1, and the slot number is then drawn for nine frames,
  // until the counter passes 9 and returns to 0. It is set at the limits 0 and 999 too, so the
  // player still sees the slot.
  if (ui.slot_counter != 0) {
    if (++ui.slot_counter > 9) ui.slot_counter = 0;
    char text[32];
    std::snprintf(text, sizeof text, "Save Slot %d", neogeo_quicksave_slot);
    ui_draw_string(text, 0, 0);
  }
  if (osd_key_down_once(UI_CODE_SAVE_STATE)) {
    if (ui_shift_held()) {
      if (neogeo_quicksave_slot > 0) --neogeo_quicksave_slot;
      ui.slot_counter = 1;
    } else {
      neogeo_quicksave_write();
    }
  }
  if (osd_key_down_once(UI_CODE_LOAD_STATE)) {
    if (ui_shift_held()) {
      if (neogeo_quicksave_slot < 999) ++neogeo_quicksave_slot;
      ui.slot_counter = 1;
    } else {
      if (neogeo_quicksave_read() == 0) say_the_log_will_not_replay("Quick load");
    }
  }
  if (osd_key_down_repeating(UI_CODE_SNAPSHOT, 1)) osd_screenshot_write();
  if (options.cheat) cheat_apply_frame();
  if (osd_key_down_once(UI_CODE_QUIT)) return 1;
  if (menus_step() != 0) return 1;
  if (osd_key_down_once(UI_CODE_RESET)) reset_game();
  if (osd_key_down_once(UI_CODE_PAUSE)) {
    ui_pause_begin();
    // The game waits inside this loop for as long as it is paused. An answer of 1 is passed on as
    // leaving the game, with sound and brightness already restored by ui_pause_pass.
    for (;;) {
      const int r = ui_pause_pass();
      if (r == 1) return 1;
      if (r == 2) break;
    }
  }
  if (ui.popup_countdown > 0) {
    popup_draw();
    // The last frame of a message asks for a clear, as nothing else here would remove the box from
    // the screen.
    if (--ui.popup_countdown == 0) machine_request_screen_clear();
  }
  if (osd_key_down_once(UI_CODE_SHOW_GRAPHICS)) {
    osd_set_audible(0);
    ui_graphics_viewer();
    osd_set_audible(1);
  }
  if (neogeo_buttons_ready()) neogeo_autofire_setup();
  return 0;
}

void ui_main_menu_build() {
  struct Candidate {
    const char* text;
    int action;
    bool shown;
  };
  // Whether an entry is shown is decided now, so a change of the cheat option or the ports needs a
  // new build. Hidden entries leave no gap, so a position in ui.menu is not fixed to an action;
  // look the action up in the entry.
  const Candidate candidates[] = {
      {.text = "Dip Switches", .action = UI_MENU_DIP_SWITCHES, .shown = true},
      {.text = "Default Keys", .action = UI_MENU_DEFAULT_KEYS, .shown = true},
      {.text = "Keys for This Game", .action = UI_MENU_GAME_KEYS, .shown = true},
      {.text = "Joystick", .action = UI_MENU_JOYSTICK, .shown = true},
      {.text = "Analog Controls", .action = UI_MENU_ANALOG, .shown = has_visible_analog_control()},
      {.text = "Calibrate Joysticks", .action = UI_MENU_CALIBRATION, .shown = osd_joy_calibration_wanted() != 0},
      {.text = "Bookkeeping Info", .action = UI_MENU_BOOKKEEPING, .shown = true},
      {.text = "Credits", .action = UI_MENU_CREDITS, .shown = true},
      {.text = "Game Information", .action = UI_MENU_GAME_INFO, .shown = true},
      {.text = "Game History", .action = UI_MENU_HISTORY, .shown = true},
      {.text = "Cheat", .action = UI_MENU_CHEAT, .shown = options.cheat != 0},
      {.text = "Reset Game", .action = UI_MENU_RESET, .shown = true},
      {.text = "Return to Game", .action = UI_MENU_RETURN, .shown = true},
  };
  ui.menu_count = 0;
  for (const Candidate& c : candidates)
    if (c.shown && ui.menu_count < MAX_MENU_ENTRIES) ui.menu[ui.menu_count++] = {.text = c.text, .action = c.action};
  ui.menu[ui.menu_count] = {.text = nullptr, .action = 0};
}

const char* ui_main_menu_entry(int i) { return i >= 0 && i < ui.menu_count ? ui.menu[i].text : nullptr; }

// Builds the main menu as well and closes both displays. The sliders are at most 19, the volume,
// 16 channels, brightness and gamma, which fits MAX_ADJUSTERS; channels without a name get none.
void ui_adjuster_list_build() {
  ui_main_menu_build();
  ui.menu_state = 0;
  ui.adjuster_count = 0;
  ui.adjusters[ui.adjuster_count++] = {.adjust = ui_adjust_master_volume, .parameter = 0};
  for (int channel = 0; channel < 16; ++channel)
    if (stream_channel_name(channel)) ui.adjusters[ui.adjuster_count++] = {.adjust = ui_adjust_stream_volume, .parameter = channel};
  ui.adjusters[ui.adjuster_count++] = {.adjust = ui_adjust_brightness, .parameter = 0};
  ui.adjusters[ui.adjuster_count++] = {.adjust = ui_adjust_gamma, .parameter = 0};
  ui.osd_state = 0;
}

int ui_main_menu_state() { return ui.menu_state; }
int ui_on_screen_display_state() { return ui.osd_state; }

// The state is s + 1, so that 0 can mean closed. The low 8 bits of s are the entry and the bits
// above them the state of its submenu, 0 while the list is shown. Choosing entry 3 gives s 0x103
// and returns 0x104; the next pass runs the submenu with state 1. If that returns 5, s becomes
// 0x503; if 0, s is 3 and the list is back.
int ui_main_menu(int state) {
  if (ui.menu_count == 0) return 0;
  int s = state == -1 ? ui.menu_position : state - 1;
  if (s < 256) {
    s = std::clamp(s, 0, ui.menu_count - 1);
    const char* items[MAX_MENU_ENTRIES + 1];
    for (int i = 0; i <= ui.menu_count; ++i) items[i] = ui.menu[i].text;
    ui_menu_draw(items, nullptr, nullptr, s, 0);
    if (osd_key_down_repeating(UI_CODE_DOWN, 8)) s = (s + 1) % ui.menu_count;
    if (osd_key_down_repeating(UI_CODE_UP, 8)) s = (s + ui.menu_count - 1) % ui.menu_count;
    if (osd_key_down_once(UI_CODE_SELECT)) {
      const int action = ui.menu[s].action;
      if (action == UI_MENU_RESET) {
        reset_game();
      } else if (action == UI_MENU_RETURN) {
        ui.menu_position = 0;
        machine_request_screen_clear();
        return 0;
      } else {
        s |= 0x100;
        machine_request_screen_clear();
      }
    } else if (osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL) || osd_key_down_once(UI_CODE_MENU)) {
      ui.menu_position = s;
      machine_request_screen_clear();
      return 0;
    }
    return s + 1;
  }
  const int entry = s & 0xff;
  if (entry >= ui.menu_count) return 0;
  const int action = ui.menu[entry].action;
  if (action == UI_MENU_CHEAT) {
    // The cheat menu runs to its end within this call, so the sound is muted around it. Enter must
    // be released first, or the press that chose the entry could act in that menu too.
    osd_set_audible(0);
    while (osd_key_down(UI_CODE_SELECT)) osd_frame_present();
    cheat_main_menu();
    osd_set_audible(1);
    machine_request_screen_clear();
    return entry + 1;
  }
  const int r = submenu_run(action, s >> 8);
  if (r == -1) {
    // -1 closes everything from within a submenu. s still carries the submenu bits, so the next
    // opening, with state -1, skips the list and goes straight back into that submenu.
    ui.menu_position = s;
    machine_request_screen_clear();
    return 0;
  }
  s = entry | (r << 8);
  return s + 1;
}

int ui_on_screen_display(int state) {
  if (ui.adjuster_count == 0) return 0;
  int s = state == -1 ? ui.osd_position : state - 1;
  s = std::clamp(s, 0, ui.adjuster_count - 1);
  int step = 0;
  if (osd_key_down_repeating(UI_CODE_RIGHT, 8))
    step = 1;
  else if (osd_key_down_repeating(UI_CODE_LEFT, 8))
    step = -1;
  if (osd_key_down_repeating(UI_CODE_DOWN, 8)) s = (s + 1) % ui.adjuster_count;
  if (osd_key_down_repeating(UI_CODE_UP, 8)) s = (s + ui.adjuster_count - 1) % ui.adjuster_count;
  // Called on every pass, also with step 0, because the adjuster draws its slider as well as
  // changing the value. Up and Down were handled before, so a step made in the same pass goes to
  // the newly chosen slider.
  ui.adjusters[s].adjust(step, ui.adjusters[s].parameter);
  ui.osd_position = s;
  if (osd_key_down_once(UI_CODE_ON_SCREEN_DISPLAY)) {
    machine_request_screen_clear();
    return 0;
  }
  return s + 1;
}

void ui_draw_bar(int x, int y, int width, int height, int percent) {
  // The top and bottom eighth carry only marks, two pixels wide at the left, the middle and the
  // right; the rows between carry the bar. A height of 8 gives one row of marks above and below
  // six rows of bar; below 8 there are no marks.
  const int edge = height / 8;
  const int ticks[] = {x, x + 1, x + width / 2 - 1, x + width / 2, x + width - 2, x + width - 1};
  for (int row = 0; row < height; ++row) {
    if (row < edge || row >= height - edge) {
      for (int t : ticks) ui_pixel_run(t, y + row, 1, UI_PEN_FOREGROUND);
    } else {
      ui_pixel_run(x, y + row, width * percent / 100, UI_PEN_FOREGROUND);
    }
  }
}

void ui_slider_draw(const char* text, int percent) {
  UiPicture picture;  // the box, the bar and the text
  const int gw = glyph_width(), gh = glyph_height();
  const int W = view_width(), H = view_height();
  // The box takes 19 twentieths of the width in whole glyphs. A view of 320 with glyphs of 8 has
  // 40 columns, so the box is 38 glyphs or 304 pixels wide and the bar one glyph less, 296.
  const int n = (W / gw) * 19 / 20;
  ui_draw_box((W - n * gw) / 2, H - (7 * gh) / 2, n * gw, 3 * gh);
  ui_draw_bar((W - (n - 1) * gw) / 2, H - 3 * gh, (n - 1) * gw, gh, percent);
  const UiTextItem items[] = {
      {.text = text, .color = 0, .x = (W - static_cast<int>(std::strlen(text)) * gw) / 2, .y = H - 2 * gh + 2},
      {.text = nullptr, .color = 0, .x = 0, .y = 0},
  };
  ui_draw_text_items(items, 0, 0);
}

void ui_adjust_master_volume(int step, int) {
  int db = osd_attenuation_get();
  if (step != 0) {
    db = std::clamp(db + step, -32, 0);
    osd_attenuation_set(db);
  }
  char text[32];
  std::snprintf(text, sizeof text, "Volume %3ddB", db);
  // Maps -32 to 0 dB onto 0 to 100 percent: -8 dB gives 2400 / 32, which is 75.
  ui_slider_draw(text, (100 * db + 3200) / 32);
}

void ui_adjust_brightness(int step, int) {
  int brightness = osd_brightness_fetch();
  if (step != 0) {
    brightness = std::clamp(brightness + 5 * step, 0, 100);
    osd_brightness_store(brightness);
  }
  char text[32];
  std::snprintf(text, sizeof text, "Brightness %3d%%", brightness);
  ui_slider_draw(text, brightness);
}

void ui_adjust_gamma(int step, int) {
  // Vector games keep their gamma with the vector video code, others with the host, so the value
  // must be read from and written to the same side.
  const bool vector = Machine->machine && (Machine->machine->screen_flags & VIDEO_TYPE_VECTOR);
  float gamma = vector ? vector_gamma_get() : osd_gamma_fetch();
  if (step != 0) {
    gamma = std::clamp(gamma + 0.05f * static_cast<float>(step), 0.5f, 2.0f);
    if (vector)
      vector_gamma_set(gamma);
    else
      osd_gamma_store(gamma);
  }
  char text[32];
  std::snprintf(text, sizeof text, "Gamma %1.2f", static_cast<double>(gamma));
  ui_slider_draw(text, static_cast<int>(static_cast<long double>(gamma - 0.5f) * 66.66666666666666L));
}

void ui_adjust_stream_volume(int step, int channel) {
  const bool all = ui_shift_held() != 0;
  const bool relative = ui_alt_held() != 0;
  // A key press changes the volume by 5, or by 1 with Control held. Alt goes before Shift: with
  // both held the change is relative.
  if (!ui_control_held()) step *= 5;
  if (step != 0 && !relative) {
    ui.snapshot_machine = nullptr;
    const int volume = std::clamp(stream_channel_volume(channel) + step, 0, 100);
    if (all)
      for (int c = 0; c < 16; ++c) stream_channel_set_volume(c, volume);
    else
      stream_channel_set_volume(channel, volume);
  } else if (step != 0) {
    // Relative steps scale the volumes as they were at the first such step, so rounding does not
    // build up from step to step. An absolute change or another machine makes the snapshot stale
    // and a new one is taken.
    if (ui.snapshot_machine != Machine->machine) {
      for (int c = 0; c < 16; ++c) ui.stream_snapshot[c] = stream_channel_volume(c);
      ui.snapshot_machine = Machine->machine;
    }
    float factor = 1.0f;
    if (ui.stream_snapshot[channel] != 0)
      factor = static_cast<float>(stream_channel_volume(channel) + step) / static_cast<float>(ui.stream_snapshot[channel]);
    // All or nothing, to keep the balance: with 50 and 80 in the snapshot, a step from 50 to 55
    // gives the factor 1.1 and sets 55 and 88, but a step to 65 would take the other over 100, so
    // nothing changes.
    bool fits = true;
    for (int c = 0; c < 16; ++c) {
      const int v = static_cast<int>(factor * static_cast<float>(ui.stream_snapshot[c]));
      if (stream_channel_name(c) && (v > 100 || v < 0)) fits = false;
    }
    if (fits)
      for (int c = 0; c < 16; ++c) stream_channel_set_volume(c, static_cast<int>(factor * static_cast<float>(ui.stream_snapshot[c])));
  }
  char text[64];
  const int volume = stream_channel_volume(channel);
  if (relative)
    std::snprintf(text, sizeof text, "ALL CHANNELS Relative %3d%%", volume);
  else if (all)
    std::snprintf(text, sizeof text, "ALL CHANNELS Volume %3d%%", volume);
  else
    std::snprintf(text, sizeof text, "%s Volume %3d%%", stream_channel_name(channel) ? stream_channel_name(channel) : "", volume);
  ui_slider_draw(text, volume);
}
