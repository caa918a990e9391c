/*
 * Runs the option menus and the graphics-set viewer, each menu as one pass per frame: rebuild the
 * lines from the live tables, draw them, then read the keys and return the state for the next
 * pass. A running state is the selected line plus one; 0 leads back to the main menu and -1
 * reports the menu key. The line menus share one set of lines, so each must clear and refill it
 * before drawing. Joystick calibration also keeps its progress between calls, while the graphics
 * viewer stays in its own loop until it is left.
 */
#include "ui/uimenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/coins.h"
#include "video/drawing.h"
#include "driver.h"
#include "drivers/neogeo_sprites.h"
#include "drivers/neogeo_video.h"
#include "video/graphics_decode.h"
#include "input/input_ports.h"
#include "machine/lifecycle.h"
#include "osd.h"
#include "run_options.h"
#include "ui/uicodes.h"
#include "ui/uifont.h"
#include "ui/uitext.h"

namespace {

constexpr int WAITING = 0x100;
constexpr int MAX_LINES = 250;   // the line number must fit the state's low byte
constexpr const char return_text[] = "Return to Main Menu";

// Three parallel vectors, one element per line. add() pushes to all of them and clear() empties
// all of them, so an index valid in one is valid in the others.
struct MenuLines {
  std::vector<std::string> texts;
  std::vector<std::string> subs;   // empty: no sub-item
  std::vector<uint8_t> highlight;
  void clear() {
    texts.clear();
    subs.clear();
    highlight.clear();
  }
  void add(std::string text, std::string sub, bool lit) {
    texts.push_back(std::move(text));
    subs.push_back(std::move(sub));
    highlight.push_back(lit ? 1 : 0);
  }
  int count() const { return static_cast<int>(texts.size()); }
};

// What lives on between calls. The lines are rebuilt on each pass, but the calibration fields
// carry real progress and must be reset together when calibration is abandoned.
struct UiMenuState {
  MenuLines lines;
  bool calibration_running = false;
  bool calibration_waiting = false;
  std::string calibration_text;
};
UiMenuState menus;

// Entries flagged as cheats stay out of the lists unless cheats are enabled.
bool visible(const InputPort* in) { return options.cheat || !(in->type & IPF_CHEAT); }
// The type word also carries flag bits such as IPF_CHEAT and IPF_REVERSE, so they have to be
// masked off before a kind is compared.
uint32_t kind_of(const InputPort* in) { return in->type & IPT_KIND_MASK; }

// Draws the lines with the closing "Return to Main Menu" line.
void lines_draw(const MenuLines& lines, int selected, int arrow_flags) {
  // These arrays hold pointers into the strings of `lines`, so `lines` must not change until the
  // drawing call is done.
  std::vector<const char*> items, subs;
  for (int i = 0; i < lines.count(); ++i) {
    items.push_back(lines.texts[i].c_str());
    // A null sub-item stands for a line without a second column; an empty string is turned into
    // null here.
    subs.push_back(lines.subs[i].empty() ? nullptr : lines.subs[i].c_str());
  }
  items.push_back(return_text);
  subs.push_back(nullptr);
  // The null ends the item list, which makes it one longer than the sub-item and highlight arrays.
  items.push_back(nullptr);
  std::vector<uint8_t> highlight = lines.highlight;
  highlight.push_back(0);
  ui_menu_draw(items.data(), subs.data(), highlight.data(), selected, arrow_flags);
}

// Moves the selection with wrap-around. With 5 lines, down from 4 gives 0, and up from 0 gives (0
// + 5 - 1) % 5 = 4. `total` must be at least 1, which the closing return line guarantees.
int navigate(int s, int total) {
  if (osd_key_down_repeating(UI_CODE_DOWN, 8)) s = (s + 1) % total;
  if (osd_key_down_repeating(UI_CODE_UP, 8)) s = (s + total - 1) % total;
  return s;
}

// The exit keys; returns the state to hand back.
int finish(int s, int total) {
  // Leaving is coded as -1 (back) or -2 (menu key), which the final + 1 turns into 0 and -1. The
  // menu key is tested after quit and cancel, so it wins when both are down.
  if (osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL)) s = -1;
  if (osd_key_down_once(UI_CODE_MENU)) s = -2;
  // The return line is always the last one, so Enter there acts like cancel.
  if (s == total - 1 && osd_key_down_once(UI_CODE_SELECT)) s = -1;
  if (s == -1 || s == -2) machine_request_screen_clear();
  // A line that stays selected comes back unchanged: index 3 is returned as state 4, and the next
  // pass subtracts one again.
  return s + 1;
}

std::vector<InputPort*> dip_switches() {
  std::vector<InputPort*> found;
  // A null port table gives an empty list. Otherwise the walk relies on an IPT_END entry to stop.
  for (InputPort* in = Machine->input_ports; in && kind_of(in) != IPT_END; ++in)
    if (kind_of(in) == IPT_DIPSWITCH_NAME && input_port_display_name(in) && !(in->type & IPF_UNUSED) && visible(in) &&
        static_cast<int>(found.size()) < MAX_LINES)
      found.push_back(in);
  return found;
}

// The switch's setting entries follow it.
std::vector<InputPort*> settings_of(InputPort* sw) {
  // Hidden cheat settings are kept in the list, so a switch that currently stands on one is still
  // recognised; the menu skips them when stepping.
  std::vector<InputPort*> settings;
  for (InputPort* in = sw + 1; kind_of(in) == IPT_DIPSWITCH_SETTING; ++in) settings.push_back(in);
  return settings;
}

// The setting whose value is the switch's current one, or -1.
int setting_current(const InputPort* sw, const std::vector<InputPort*>& settings) {
  // The first match wins if two settings share a value.
  for (int k = 0; k < static_cast<int>(settings.size()); ++k)
    if (settings[static_cast<size_t>(k)]->default_value == sw->default_value) return k;
  return -1;
}

std::vector<InputPort*> game_entries(bool joystick) {
  std::vector<InputPort*> found;
  for (InputPort* in = Machine->input_ports; in && kind_of(in) != IPT_END; ++in) {
    // Port separators and entries without a name have nothing to bind and get no line.
    if (kind_of(in) == IPT_PORT || !input_port_display_name(in)) continue;
    // The effective binding is looked up, not the raw field, because the field may only say that
    // the default applies.
    const uint16_t code = joystick ? input_port_joystick_binding(in) : input_port_key_binding(in);
    if (code != IP_KEY_NONE && static_cast<int>(found.size()) < MAX_LINES) found.push_back(in);
  }
  return found;
}

std::vector<InputPortDefault*> default_rows() {
  std::vector<InputPortDefault*> found;
  // The table must end with an IPT_END row, as the loop has no other bound.
  for (InputPortDefault* row = inputport_defaults.data(); (row->type & IPT_KIND_MASK) != IPT_END; ++row)
    if (row->name && row->key != IP_KEY_NONE && !(row->type & IPF_UNUSED) && (options.cheat || !(row->type & IPF_CHEAT)) &&
        static_cast<int>(found.size()) < MAX_LINES)
      found.push_back(row);
  return found;
}

// Entering a key wait forgets the key that started it.
int wait_begin(int s) {
  // The result is dropped on purpose: without this read, the Enter that opened the wait could be
  // taken as the new key on the next pass.
  osd_key_first_down();
  machine_request_screen_clear();
  return s | WAITING;
}

// A list of controls (menus.lines filled by the caller) whose codes change
// on Enter: the line then waits until `poll` gives a code (-1: none yet),
// which `store` gives the entry.
template <typename Entry, typename Poll, typename Store>
int binding_menu(int state, const std::vector<Entry*>& entries, Poll poll, Store store) {
  // One more than the entries, for the return line; index total - 1 is therefore never a valid
  // index into `entries`.
  const int total = static_cast<int>(entries.size()) + 1;
  int s = state - 1;
  if (s >= WAITING) {
    const int line = (s & 0xff) % total;
    // Blanks the old code while waiting. The callers refill the lines on every pass, so nothing
    // has to be put back.
    if (line < total - 1) menus.lines.subs[static_cast<size_t>(line)] = "    ";
    lines_draw(menus.lines, line, 3);
    const int code = poll();
    // Zero counts as a code, since the joystick menu uses it for "no joystick"; just negative
    // values mean that nothing has arrived.
    if (code >= 0) {
      if (line < total - 1) store(entries[static_cast<size_t>(line)], code);
      machine_request_screen_clear();
      s = line;
    }
    return s + 1;
  }
  // Brings a state that no longer fits the list, or a start with state 0, back to an existing
  // line.
  s = std::clamp(s, 0, total - 1);
  lines_draw(menus.lines, s, 0);
  s = navigate(s, total);
  if (s < total - 1 && osd_key_down_once(UI_CODE_SELECT)) return wait_begin(s) + 1;
  return finish(s, total);
}

// The first key that goes down while a key line waits.
int key_poll() {
  const int key = osd_key_first_down();
  // A result of 0 means no key, which is translated to the -1 that binding_menu expects.
  return key != 0 ? key : -1;
}

}  // namespace

int ui_dip_switch_menu(int state) {
  const std::vector<InputPort*> switches = dip_switches();
  // With nothing to set, the menu ends at once instead of showing a lone return line.
  if (switches.empty()) return 0;
  const int total = static_cast<int>(switches.size()) + 1;
  int s = std::clamp(state - 1, 0, total - 1);
  menus.lines.clear();
  int arrows = 0;
  for (int i = 0; i < total - 1; ++i) {
    InputPort* sw = switches[i];
    const std::vector<InputPort*> settings = settings_of(sw);
    const int current = setting_current(sw, settings);
    // A value that matches no setting is shown as INVALID; a matching setting without a name gives
    // an empty sub-item instead.
    const char* name = current >= 0 ? input_port_display_name(settings[current]) : nullptr;
    menus.lines.add(input_port_display_name(sw), current >= 0 ? (name ? name : "") : "INVALID", false);
    if (i != s) continue;
    // Arrows are worked out for the selected line alone. They show whether a visible setting lies
    // before or after the current one, so they agree with what the left and right keys can reach.
    bool before = false, after = false;
    for (int k = 0; k < static_cast<int>(settings.size()); ++k) {
      if (!visible(settings[k])) continue;
      if (k < current) before = true;
      if (k > current && current >= 0) after = true;
    }
    // Bit 1 is the left arrow and bit 2 the right one. An invalid value shows both, because either
    // key then selects the first setting.
    if (current < 0 || before) arrows |= 1;
    if (current < 0 || after) arrows |= 2;
  }
  lines_draw(menus.lines, s, arrows);
  // Keys are read after drawing, so a move or a new value appears on the next pass.
  s = navigate(s, total);
  if (s < total - 1) {
    const bool right = osd_key_down_repeating(UI_CODE_RIGHT, 8) != 0;
    // Left is read only when right is not down, so one pass makes at most one step.
    const bool left = !right && osd_key_down_repeating(UI_CODE_LEFT, 8) != 0;
    if (right || left) {
      InputPort* sw = switches[s];
      // The settings are collected again because navigate() may have moved to another switch than
      // the one drawn as selected.
      const std::vector<InputPort*> settings = settings_of(sw);
      const int current = setting_current(sw, settings);
      if (current < 0) {
        // There is no position to step from, so the first setting is taken. The mask keeps the
        // stored value within the bits that belong to this switch.
        if (!settings.empty()) sw->default_value = settings[0]->default_value & sw->mask;
      } else if (right) {
        // Looks past hidden settings for the next visible one. With settings 0 to 3, current 1 and
        // 2 hidden, right lands on 3. If none is found the value stays; there is no wrap-around.
        for (int k = current + 1; k < static_cast<int>(settings.size()); ++k)
          if (visible(settings[k])) {
            sw->default_value = settings[k]->default_value & sw->mask;
            break;
          }
      } else {
        for (int k = current - 1; k >= 0; --k)
          if (visible(settings[k])) {
            sw->default_value = settings[k]->default_value & sw->mask;
            break;
          }
      }
      machine_request_screen_clear();
    }
  }
  return finish(s, total);
}

int ui_default_keys_menu(int state) {
  const std::vector<InputPortDefault*> rows = default_rows();
  menus.lines.clear();
  // Labels are read from the rows on each pass, so a newly stored key shows up without further
  // work.
  for (InputPortDefault* row : rows) menus.lines.add(row->name, osd_key_code_label(row->key), false);
  // A key the user interface keeps for itself leaves the row as it was.
  return binding_menu(state, rows, key_poll, [](InputPortDefault* row, int key) {
    if (!osd_key_reserved(key)) row->key = static_cast<uint16_t>(key);
  });
}

int ui_game_keys_menu(int state) {
  const std::vector<InputPort*> entries = game_entries(false);
  menus.lines.clear();
  for (InputPort* in : entries)
    menus.lines.add(input_port_display_name(in), osd_key_code_label(input_port_key_binding(in)), in->key != IP_KEY_DEFAULT);
  // A key the user interface keeps for itself gives the default back.
  return binding_menu(state, entries, key_poll, [](InputPort* in, int key) {
    in->key = osd_key_reserved(key) ? IP_KEY_DEFAULT : static_cast<uint16_t>(key);
  });
}

// Uses the same waiting scheme as the key menus, with a poll that reads both keyboard and
// joystick. Lines are highlighted when the entry has its own binding instead of the default.
int ui_joystick_menu(int state) {
  const std::vector<InputPort*> entries = game_entries(true);
  menus.lines.clear();
  for (InputPort* in : entries)
    menus.lines.add(input_port_display_name(in), osd_joy_code_label(input_port_joystick_binding(in)),
                    in->joystick != IP_JOY_DEFAULT);
  auto poll = [] {
    // Cancelling the wait does not keep the old binding: it stores the default marker, which is
    // the way back to the default joystick control.
    if (osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL)) return static_cast<int>(IP_JOY_DEFAULT);
    if (osd_key_down_once(KEY_CODE_A)) return 15;   // any button of stick 1
    if (osd_key_down_once(KEY_CODE_B)) return 30;   // any button of stick 2
    if (osd_key_down_once(KEY_CODE_N)) return 0;    // no joystick
    // The lowest code that is down wins if several are active at once.
    for (int code = 1; code <= 59; ++code)
      if (osd_joy_code_down(code)) return code;
    return -1;
  };
  return binding_menu(state, entries, poll, [](InputPort* in, int code) { in->joystick = static_cast<uint16_t>(code); });
}

// Walks through the calibration prompts over many passes: fetch a prompt, show it until Enter, run
// that step, then fetch the next. `state` is handed back untouched while this goes on, since there
// is no line to select.
int ui_joystick_calibration(int state) {
  // The menu key is handled before anything else, so it cannot start a calibration. Both flags are
  // cleared, so that the next visit begins afresh.
  if (osd_key_down_once(UI_CODE_MENU)) {
    menus.calibration_running = false;
    menus.calibration_waiting = false;
    machine_request_screen_clear();
    return -1;
  }
  if (!menus.calibration_running) {
    menus.calibration_running = true;
    menus.calibration_waiting = false;
    osd_joy_calibration_begin();
  }
  if (!menus.calibration_waiting) {
    const char* prompt = osd_joy_calibration_prompt();
    machine_request_screen_clear();
    // No further prompt means all steps are done. This is the one path that calls the finish
    // function; cancel and the menu key leave without it.
    if (!prompt) {
      menus.calibration_running = false;
      osd_joy_calibration_finish();
      return 0;
    }
    // Keeps a copy of the text, because the window is drawn again on each later pass without
    // asking for the prompt again.
    menus.calibration_text = prompt;
    ui_message_window(menus.calibration_text.c_str());
    menus.calibration_waiting = true;
    return state;
  }
  ui_message_window(menus.calibration_text.c_str());
  if (osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL)) {
    menus.calibration_running = false;
    menus.calibration_waiting = false;
    machine_request_screen_clear();
    return 0;
  }
  if (osd_key_down_once(UI_CODE_SELECT)) {
    osd_joy_calibration_step();
    // Makes the next pass fetch the following prompt.
    menus.calibration_waiting = false;
  }
  return state;
}

int ui_analog_menu(int state) {
  std::vector<InputPort*> controls;
  // Takes the analog kinds by range, so it depends on their enum values lying together from
  // IPT_PADDLE to IPT_AD_STICK_Y.
  for (InputPort* in = Machine->input_ports; in && kind_of(in) != IPT_END; ++in)
    if (kind_of(in) >= IPT_PADDLE && kind_of(in) <= IPT_AD_STICK_Y && visible(in) &&
        static_cast<int>(controls.size()) * 3 < MAX_LINES)
      controls.push_back(in);
  if (controls.empty()) return 0;
  const int total = static_cast<int>(controls.size()) * 3 + 1;
  int s = std::clamp(state - 1, 0, total - 1);
  menus.lines.clear();
  char value[16];
  for (InputPort* in : controls) {
    // The entry after a control holds its numbers in the type word: delta in bits 16 to 23,
    // sensitivity in bits 8 to 15.
    const uint32_t extension = in[1].type;
    const std::string name = input_port_display_name(in) ? input_port_display_name(in) : "";
    std::snprintf(value, sizeof value, "%d", static_cast<int>((extension >> 16) & 0xff));
    menus.lines.add(name + " Key/Joy Delta", value, false);
    menus.lines.add(name + " Reverse", (in->type & IPF_REVERSE) ? "On" : "Off", false);
    std::snprintf(value, sizeof value, "%3d%%", static_cast<int>((extension >> 8) & 0xff));
    menus.lines.add(name + " Sensitivity", value, false);
  }
  lines_draw(menus.lines, s, s < total - 1 ? 3 : 0);
  s = navigate(s, total);
  if (s < total - 1) {
    const int step = osd_key_down_repeating(UI_CODE_LEFT, 8) ? -1 : osd_key_down_repeating(UI_CODE_RIGHT, 8) ? 1 : 0;
    if (step != 0) {
      InputPort* in = controls[s / 3];
      const int what = s % 3;
      if (what == 1) {
        // A toggle, so left and right do the same here.
        in->type ^= IPF_REVERSE;
      } else {
        const int shift = what == 0 ? 16 : 8;
        // Held between 1 and 255, so a value neither reaches zero nor spills into the neighbouring
        // byte. Sensitivity 25 with a step of 1 becomes 26; 255 stays 255.
        const int v = std::clamp(static_cast<int>((in[1].type >> shift) & 0xff) + step, 1, 255);
        // Clears just the one byte before the new value goes in, leaving the other bits of the
        // word as they were.
        in[1].type = (in[1].type & ~(0xffu << shift)) | (static_cast<uint32_t>(v) << shift);
      }
    }
  }
  return finish(s, total);
}

void ui_bookkeeping_text(char* buffer, int size) {
  // A size of zero or less leaves the buffer untouched; otherwise the text is cut to fit and ends
  // with a null character.
  if (size <= 0) return;
  auto count_text = [](int count, const char* end) {
    char text[32];
    // A count of zero is shown as NA, not as 0.
    if (count == 0)
      std::snprintf(text, sizeof text, "NA%s", end);
    else
      std::snprintf(text, sizeof text, "%d%s", count, end);
    return std::string(text);
  };
  std::string text = "Tickets dispensed: " + count_text(tickets_dispensed(), "\n\n");
  static const char* const coin_names[] = {"Coin A: ", "Coin B: ", "Coin C: "};
  for (int i = 0; i < 3; ++i) text += coin_names[i] + count_text(coin_count(i), "\n");
  text += '\t';
  text += UI_GLYPH_ARROW_RIGHT;
  text += " Return to Main Menu ";
  text += UI_GLYPH_ARROW_LEFT;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

int ui_bookkeeping_screen(int state) {
  char text[256];
  ui_bookkeeping_text(text, sizeof text);
  ui_message_window(text);
  // Without a key the same state is returned and the screen stays. Enter, quit and cancel give 0,
  // the menu key gives -1, as in the line menus.
  int s = state - 1;
  if (osd_key_down_once(UI_CODE_SELECT) || osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL)) s = -1;
  if (osd_key_down_once(UI_CODE_MENU)) s = -2;
  if (s == -1 || s == -2) machine_request_screen_clear();
  return s + 1;
}

namespace {

// Set 2 of a Neo-Geo game shows the sprite tiles, drawn by the Neo-Geo's own
// drawer; its decode entry only lends them a colour table.
bool viewer_shows_sprite_tiles(int set) {
  // The null checks come first because a game may have no parent, and only then is the parent's
  // name compared.
  return set == 2 && Machine->game && Machine->game->clone_of && Machine->game->clone_of->name &&
         std::strcmp(Machine->game->clone_of->name, "neogeo") == 0;
}

}  // namespace

int ui_graphics_element_total(int set) {
  // Sprite tiles are counted by the Neo-Geo code, since the decode entry of this set does not
  // describe them.
  if (viewer_shows_sprite_tiles(set)) return static_cast<int>(neogeo_sprite_tile_count);
  const GraphicsSet* gfx = Machine->graphics[set];
  const MachineDefinition* machine = Machine->machine;
  // The layout's total is preferred; the decoded set's own count serves when there is no decode
  // list or the entry has no layout. `set` must be a valid index in either case.
  const ElementLayout* layout = machine && machine->graphics_decode_list ? machine->graphics_decode_list[set].layout : nullptr;
  if (layout) return static_cast<int>(layout->total);
  return gfx ? gfx->element_count : 0;
}

// Draws up to `page` elements from `first` on, left to right and then down, below one text line
// kept free for the header. With 40 columns of 8-pixel elements, i = 41 lands in column 1 of row
// 1. Returns the last code drawn, or `first` when nothing was, which the viewer prints as the end
// of the range.
int ui_graphics_page_draw(int set, int color, int first, int columns, int page) {
  const GraphicsSet* gfx = Machine->graphics[set];
  const MachineDefinition* machine = Machine->machine;
  if (!gfx || !machine || !machine->graphics_decode_list || !Machine->screen) return first;
  const int total = ui_graphics_element_total(set);
  const int w = gfx->width, h = gfx->height;
  int last = first;
  if (viewer_shows_sprite_tiles(set)) {
    // The clip limits are inclusive, hence the - 1: a view 320 wide starting at 0 ends at 319.
    const ClipRect clip{.min_x = Machine->ui_view_left,
                        .max_x = Machine->ui_view_left + Machine->ui_view_width - 1,
                        .min_y = Machine->ui_view_top,
                        .max_y = Machine->ui_view_top + Machine->ui_view_height - 1};
    for (int i = 0; i < page && first + i < total; ++i) {
      // The drawer that fits the screen's depth.
      neogeo_sprite_tile_draw(Machine->screen, gfx, static_cast<unsigned>(first + i), static_cast<unsigned>(color), 0, 0,
                              Machine->ui_view_left + (i % columns) * w,
                              Machine->ui_view_top + Machine->ui_glyph_height + 1 + (i / columns) * h, 16, 16, &clip);
      last = first + i;
    }
  } else {
    for (int i = 0; i < page && first + i < total; ++i) {
      draw_element(Machine->screen, gfx, static_cast<unsigned>(first + i), static_cast<unsigned>(color), 0, 0,
                   Machine->ui_view_left + (i % columns) * w,
                   Machine->ui_view_top + Machine->ui_glyph_height + (i / columns) * h, nullptr, 0, 0);
      last = first + i;
    }
  }
  return last;
}

void ui_graphics_viewer() {
  const MachineDefinition* machine = Machine->machine;
  // Leaves before any state is changed. A memory region of -1 marks the end of the decode list, so
  // one in the first entry means there is nothing to view.
  if (!machine || !machine->graphics_decode_list || machine->graphics_decode_list[0].memory_region == -1) return;
  // Orientation and the frame-skip hold are both changed for the length of the loop. Every way out
  // must pass the restoring lines at the end, so leave with `break`, not `return`.
  const uint32_t saved_orientation = Machine->orientation;
  Machine->orientation = Machine->ui_view_orientation;
  // Page Up and Page Down are the viewer's here, not the display's panning.
  osd_frameskip_hold(1);
  int set = 0, color = 0, first = 0;
  bool redraw = true;
  for (;;) {
    const GraphicsSet* gfx = Machine->graphics[set];
    const GraphicsDecodeEntry& entry = machine->graphics_decode_list[set];
    // The fallback of 8 and the lower limit of 1 keep the divisions below valid for a missing set
    // or a zero size.
    const int w = gfx ? std::max(gfx->width, 1) : 8, h = gfx ? std::max(gfx->height, 1) : 8;
    const int columns = std::max(Machine->ui_view_width / w, 1);
    // One glyph height is reserved for the header. A view of 320 by 224 with 8-pixel glyphs and
    // elements gives 40 columns, 27 rows and a page of 1080.
    const int rows = std::max((Machine->ui_view_height - Machine->ui_glyph_height) / h, 1);
    const int page = columns * rows;
    const int total = ui_graphics_element_total(set);
    // The picture is redrawn only after a change, while each pass still presents a frame and reads
    // the keys.
    if (redraw && Machine->screen) {
      osd_bitmap_wipe(Machine->screen);
      // An empty set comes here with first 0 and total 0, and the lower limit keeps `first` at 0.
      if (first >= total) first = std::max(total - page, 0);
      const int last = ui_graphics_page_draw(set, color, first, columns, page);
      char header[64];
      std::snprintf(header, sizeof header, "GFXSET %d COLOR %d CODE %x-%x", set, color, first, last);
      // Drawn in the normal colours: the font has only two.
      const UiTextItem items[] = {{.text = header, .color = 0, .x = 0, .y = 0}, {.text = nullptr, .color = 0, .x = 0, .y = 0}};
      ui_draw_text_items(items, 0, 0);
      redraw = false;
    }
    osd_frame_present();
    // Page keys move by a whole page, by one row with Control held, or by one element with Shift
    // held.
    const int step = ui_control_held() ? columns : ui_shift_held() ? 1 : page;
    // The order of the tests matters: the index limit protects both arrays, and the -1 region
    // stops at the end of the list before the decoded set is checked.
    if (osd_key_down_repeating(UI_CODE_RIGHT, 8) && set + 1 < MAX_GFX_ELEMENTS &&
        machine->graphics_decode_list[set + 1].memory_region != -1 && Machine->graphics[set + 1]) {
      ++set;
      // Code and colour start over, since the next set may have fewer of both.
      first = 0;
      color = 0;
      redraw = true;
    }
    if (osd_key_down_repeating(UI_CODE_LEFT, 8) && set > 0) {
      --set;
      first = 0;
      color = 0;
      redraw = true;
    }
    // A step past the end is refused rather than shortened. With 100 elements and a page of 40,
    // the starts are 0, 40 and 80; Page Up, by contrast, is cut off at 0.
    if (osd_key_down_repeating(KEY_CODE_PGDN, 4) && first + step < total) {
      first += step;
      redraw = true;
    }
    if (osd_key_down_repeating(KEY_CODE_PGUP, 4)) {
      first = std::max(first - step, 0);
      redraw = true;
    }
    if (osd_key_down_repeating(UI_CODE_UP, 6) && color < entry.color_code_count - 1) {
      ++color;
      redraw = true;
    }
    if (osd_key_down_repeating(UI_CODE_DOWN, 6) && color > 0) {
      --color;
      redraw = true;
    }
    if (osd_key_down_once(UI_CODE_SNAPSHOT)) osd_screenshot_write();
    if (osd_key_down_once(UI_CODE_SHOW_GRAPHICS) || osd_key_down_once(UI_CODE_CANCEL) || osd_key_down_once(UI_CODE_QUIT))
      break;
  }
  osd_frameskip_hold(0);
  // Wipes the viewer's picture so that none of it remains on the bitmap when the game draws again.
  if (Machine->screen) osd_bitmap_wipe(Machine->screen);
  Machine->orientation = saved_orientation;
}
