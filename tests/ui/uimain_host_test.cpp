/*
 * Drives the user interface step by step with scripted keys and checks the state it returns, the
 * settings it changes and the text it draws on a 304 x 224 canvas. UiKeys presses a key around a
 * step such as ui_frame_update or ui_pause_pass and hands back a result of it. Volume, brightness,
 * gamma and the save slot are global, so tests that set them write the old value back at the end.
 * The last part starts three silent streams to check the channel volume steps.
 */
#include "ui/uimain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/neogeo_quicksave.h"
#include "host/audio.h"
#include "host/colors.h"
#include "host/input.h"
#include "input/input_ports.h"
#include "machine/lifecycle.h"
#include "support/attached_input_log.h"
#include "support/host/ui_canvas.h"
#include "support/machine_sandbox.h"

namespace {

// The slider's text sits centred at H - 2 x gh + 2; its bar's run in the
// middle row of the bar, from (W - (n - 1) x gw) / 2.
struct Slider {
  static bool shows(const UiCanvas& canvas, const std::string& text) {
    return canvas.text_at(text, (304 - static_cast<int>(text.size()) * 6) / 2, 224 - 16 + 2);
  }
  // Measures the filled part by counting white pixels in one row. 304 / 6 gives 50 columns and
  // 19/20 of them n = 47, so the bar runs 276 pixels from x = 14. The result is rounded down;
  // callers allow a difference of 1.
  static int bar_percent(const UiCanvas& canvas) {
    const int n = (304 / 6) * 19 / 20;
    const int x = (304 - (n - 1) * 6) / 2, width = (n - 1) * 6;
    return canvas.count_in_row(224 - 24 + 4, x, x + width, UI_CANVAS_WHITE) * 100 / width;
  }
};

TEST(UiAdjusters, MasterVolumeStaysWithinMinus32And0) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  const int saved = osd_attenuation_get();
  // The range is 32 steps wide: -15 lies 17 steps above -32, and 17 / 32 fills 53 percent of the
  // bar. The first two rows step outwards at a limit and must leave the value where it is.
  struct Case {
    int start, step, db;
    const char* text;
    int percent;
  } cases[] = {
      {.start = -32, .step = -1, .db = -32, .text = "Volume -32dB", .percent = 0},
      {.start = 0, .step = 1, .db = 0, .text = "Volume   0dB", .percent = 100},
      {.start = -16, .step = 1, .db = -15, .text = "Volume -15dB", .percent = 53},
  };
  for (const Case& c : cases) {
    canvas.clear();
    osd_attenuation_set(c.start);
    ui_adjust_master_volume(c.step, 0);
    EXPECT_EQ(osd_attenuation_get(), c.db);
    EXPECT_TRUE(Slider::shows(canvas, c.text)) << c.text;
    EXPECT_NEAR(Slider::bar_percent(canvas), c.percent, 1) << c.text;
  }
  osd_attenuation_set(saved);
}

TEST(UiAdjusters, BrightnessAndGammaStayInTheirRanges) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  const int saved_brightness = osd_brightness_fetch();
  const float saved_gamma = osd_gamma_fetch();
  // Brightness moves by 5 within 0 to 100, gamma by 0.05 within 0.5 to 2.0. Gamma 1.25 lies half
  // way, (1.25 - 0.5) / 1.5, which the tolerance of 1 lets pass as 49.
  struct Case {
    void (*adjust)(int, int);
    float start;
    int step;
    float value;
    const char* text;
    int percent;
  } cases[] = {
      {.adjust = ui_adjust_brightness, .start = 100, .step = 1, .value = 100, .text = "Brightness 100%", .percent = 100},
      {.adjust = ui_adjust_brightness, .start = 0, .step = -1, .value = 0, .text = "Brightness   0%", .percent = 0},
      {.adjust = ui_adjust_brightness, .start = 50, .step = 1, .value = 55, .text = "Brightness  55%", .percent = 55},
      {.adjust = ui_adjust_gamma, .start = 0.5f, .step = -1, .value = 0.5f, .text = "Gamma 0.50", .percent = 0},
      {.adjust = ui_adjust_gamma, .start = 1.2f, .step = 1, .value = 1.25f, .text = "Gamma 1.25", .percent = 49},
      {.adjust = ui_adjust_gamma, .start = 2.0f, .step = 1, .value = 2.0f, .text = "Gamma 2.00", .percent = 99},
  };
  for (const Case& c : cases) {
    canvas.clear();
    // Both settings take the start value, but just the one that the case adjusts is read back.
    osd_brightness_store(static_cast<int>(c.start));
    osd_gamma_store(c.start);
    c.adjust(c.step, 0);
    const float value = c.adjust == ui_adjust_gamma ? osd_gamma_fetch() : static_cast<float>(osd_brightness_fetch());
    EXPECT_NEAR(value, c.value, 0.001) << c.text;
    EXPECT_TRUE(Slider::shows(canvas, c.text)) << c.text;
    EXPECT_NEAR(Slider::bar_percent(canvas), c.percent, 1) << c.text;
  }
  osd_brightness_store(saved_brightness);
  osd_gamma_store(saved_gamma);
}

TEST(UiFrame, MainMenuOpensWithTabAndEscOnlyClosesIt) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  EXPECT_EQ(keys.tap(HOST_TAB, ui_frame_update), 0);
  EXPECT_NE(ui_main_menu_state(), 0);
  // The number of entries fixes where the centred box begins. Lines are 12 pixels apart with 4
  // more at the edge: 10 entries would make a box of 124 pixels from y = 50, its first text at 54.
  int entries = 0;
  while (ui_main_menu_entry(entries)) ++entries;
  const int upper = (224 - ((3 * entries + 1) * 8) / 2) / 2;
  EXPECT_TRUE(canvas.text_at("Dip Switches", (304 - 12 * 6) / 2, upper + 4)) << "first entry of the menu";
  EXPECT_EQ(keys.tap(HOST_ESC, ui_frame_update), 0);
  EXPECT_EQ(ui_main_menu_state(), 0);
  EXPECT_EQ(keys.tap(HOST_ESC, ui_frame_update), 1);
}

TEST(UiFrame, MenuAndOnScreenDisplayCloseEachOther) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  keys.tap(HOST_TILDE, ui_frame_update);
  EXPECT_NE(ui_on_screen_display_state(), 0);
  keys.tap(HOST_TAB, ui_frame_update);
  EXPECT_NE(ui_main_menu_state(), 0);
  EXPECT_EQ(ui_on_screen_display_state(), 0);
  keys.tap(HOST_TILDE, ui_frame_update);
  EXPECT_EQ(ui_main_menu_state(), 0);
  EXPECT_NE(ui_on_screen_display_state(), 0);
  keys.tap(HOST_TILDE, ui_frame_update);
  EXPECT_EQ(ui_on_screen_display_state(), 0);
}

TEST(UiFrame, AScreensOwnEscapeClosesTheMenuAndReopensIntoIt) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  int bookkeeping = 0;
  while (ui_main_menu_entry(bookkeeping) && std::strcmp(ui_main_menu_entry(bookkeeping), "Bookkeeping Info") != 0)
    ++bookkeeping;
  ASSERT_NE(ui_main_menu_entry(bookkeeping), nullptr);
  // The state handed back by one pass is the input of the next. It is the selected line plus 1, so
  // 1 means the first entry and 0 a closed menu.
  int state = ui_main_menu(1);
  for (int i = 0; i < bookkeeping; ++i) state = keys.tap(HOST_DOWN, [&] { return ui_main_menu(state); });
  state = keys.tap(HOST_ENTER, [&] { return ui_main_menu(state); });
  // The low byte holds the line, the bits above it the state of the opened screen, and 1 is added
  // to the whole. For entry 3 that is 0x103 + 1 = 0x104.
  EXPECT_EQ(state, (bookkeeping | 0x100) + 1) << "the screen starts with state 1";
  state = ui_main_menu(state);
  state = keys.tap(HOST_TAB, [&] { return ui_main_menu(state); });
  EXPECT_EQ(state, 0) << "Tab inside the screen closes the whole menu";
  // -1 asks for a reopening. The 1 is taken off before the low byte is masked, or the line would
  // come out one too high.
  state = ui_main_menu(-1);
  EXPECT_EQ((state - 1) & 0xff, bookkeeping) << "reopened into the screen";
  EXPECT_GE(state - 1, 0x100);
}

// Finds an entry by its exact text, whatever its place in the menu. Callers check for -1 first,
// because -1 + 1 would be state 0, the closed menu.
int menu_entry(const char* text) {
  int i = 0;
  while (ui_main_menu_entry(i) && std::strcmp(ui_main_menu_entry(i), text) != 0) ++i;
  return ui_main_menu_entry(i) ? i : -1;
}

TEST(UiFrame, ResetGameKeepsTheMenuOpen) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  const int reset = menu_entry("Reset Game");
  ASSERT_GE(reset, 0);
  const int state = keys.tap(HOST_ENTER, [&] { return ui_main_menu(reset + 1); });
  EXPECT_EQ(state, reset + 1);
}

// A reset is not in an input log: one made while a log is recorded says at
// once that the log will not replay, in a pop-up and in error.log; during a
// playback or without a log nothing is said.
TEST(UiFrame, ResetWhileRecordingSaysTheLogWillNotReplay) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  const int reset = menu_entry("Reset Game");
  ASSERT_GE(reset, 0);
  const char* const said = "Reset: the input log will not replay";
  for (LogRun run : {LogRun::recording, LogRun::playback, LogRun::none}) {
    for (const char* way : {"F3", "the menu's Reset Game"}) {
      MachineSandbox sandbox;
      // A known text stands in the pop-up before each run. It shows that a silent reset left the
      // pop-up alone, and it replaces the message of an earlier recording run.
      ui_popup_message("before");
      {
        // The log lives in this inner block alone, so it is gone again before the checks read the
        // pop-up and error.log.
        AttachedInputLog log(run);
        if (way[0] == 'F')
          keys.tap(HOST_F3, ui_frame_update);
        else
          keys.tap(HOST_ENTER, [&] { return ui_main_menu(reset + 1); });
      }
      const bool recording = run == LogRun::recording;
      const std::string what = std::string(AttachedInputLog::name(run)) + ", " + way;
      ASSERT_NE(ui_popup_text(), nullptr);
      EXPECT_EQ(std::string(ui_popup_text()), recording ? said : "before") << what;
      EXPECT_EQ(sandbox.log_text().find(said) != std::string::npos, recording) << what;
    }
  }
}

TEST(UiFrame, SaveSlotsStopAt0And999AndStillShowTheText) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  const int saved_slot = neogeo_quicksave_slot;
  // F6 steps down and F7 up while left Shift is held. At 0 and 999 the number stays, yet the
  // message has to appear all the same.
  struct Case {
    int slot, key, after;
  } cases[] = {
      {.slot = 0, .key = HOST_F6, .after = 0},
      {.slot = 999, .key = HOST_F7, .after = 999},
      {.slot = 5, .key = HOST_F6, .after = 4},
      {.slot = 5, .key = HOST_F7, .after = 6},
  };
  for (const Case& c : cases) {
    neogeo_quicksave_slot = c.slot;
    keys.hold(HOST_LSHIFT, true);
    keys.tap(c.key, ui_frame_update);
    keys.hold(HOST_LSHIFT, false);
    EXPECT_EQ(neogeo_quicksave_slot, c.after);
    EXPECT_EQ(ui_save_slot_counter(), 1);
    canvas.clear();
    ui_frame_update();
    EXPECT_TRUE(canvas.text_at("Save Slot " + std::to_string(c.after), 0, 0));
    // Ten updates follow the key press in all, the drawing one above and nine here, and take the
    // counter from 1 back to 0.
    for (int i = 0; i < 9; ++i) ui_frame_update();
    EXPECT_EQ(ui_save_slot_counter(), 0) << "shown for nine frames";
  }
  neogeo_quicksave_slot = saved_slot;
}

TEST(UiPause, DimsAndGivesTheExactBrightnessBack) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  const int saved = osd_brightness_fetch();
  // Pausing dims to 65 percent, rounded down: 99 gives 64.35 and so 64. Working backwards from 64
  // would give 98, so the old brightness has to be remembered, not computed.
  struct Case {
    int brightness, dimmed;
  } cases[] = {{.brightness = 100, .dimmed = 65}, {.brightness = 99, .dimmed = 64}, {.brightness = 0, .dimmed = 0}};
  UiKeys keys;
  for (const Case& c : cases) {
    osd_brightness_store(c.brightness);
    // P goes down before the pause begins, as when the key that pauses is still held. It must be
    // let go and pressed again before a pass resumes the game.
    keys.hold(HOST_P, true);
    ui_pause_begin();
    EXPECT_EQ(osd_brightness_fetch(), c.dimmed);
    EXPECT_EQ(ui_pause_pass(), 0) << "the press that paused does not resume";
    keys.hold(HOST_P, false);
    EXPECT_EQ(ui_pause_pass(), 0);
    // A pass returns 0 to stay paused, 2 to resume and, as the next test shows, 1 to leave.
    EXPECT_EQ(keys.tap(HOST_P, ui_pause_pass), 2);
    EXPECT_EQ(osd_brightness_fetch(), c.brightness);
  }
  osd_brightness_store(saved);
}

TEST(UiPause, LeavingWhilePausedGivesBrightnessAndVolumeBack) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  const int saved = osd_brightness_fetch();
  osd_brightness_store(80);
  const int volume = audio_master_volume();
  keys.hold(HOST_P, true);
  ui_pause_begin();
  keys.hold(HOST_P, false);
  EXPECT_EQ(audio_master_volume(), 0);
  EXPECT_EQ(keys.tap(HOST_ESC, ui_pause_pass), 1);
  EXPECT_EQ(osd_brightness_fetch(), 80);
  EXPECT_EQ(audio_master_volume(), volume);
  osd_brightness_store(saved);
}

TEST(UiPause, APopupRaisedWhilePausedStaysUntilTheGameRuns) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  UiKeys keys;
  ui_adjuster_list_build();
  const int saved = osd_brightness_fetch();
  keys.hold(HOST_P, true);
  ui_pause_begin();
  keys.hold(HOST_P, false);
  ui_popup_message("Hello");
  for (int i = 0; i < 20; ++i) ui_pause_pass();
  ASSERT_NE(ui_popup_text(), nullptr);
  EXPECT_TRUE(canvas.text_at("Hello", (304 - 30) / 2, 224 - 20));
  ui_pause_end();
  for (int i = 0; i < 120; ++i) ui_frame_update();
  EXPECT_EQ(ui_popup_text(), nullptr);
  osd_brightness_store(saved);
}

}  // namespace

#include "sound/sndintrf.h"
#include "support/sound_kit.h"

namespace {

void silent_render(int, void* buffer, int count) { std::memset(buffer, 0, static_cast<size_t>(count) * 2); }
// Creates the channels that the test addresses as 0, 1 and 2. A negative result means failure and
// is passed on as 1.
int three_streams_start() {
  for (const char* name : {"Alpha", "Beta", "Gamma"})
    if (stream_channel_create(name, Machine->sample_rate, 16, 0, silent_render) < 0) return 1;
  return 0;
}
const CustomSoundConfig three_streams{.start = three_streams_start, .stop = nullptr, .update = nullptr};

TEST(UiAdjusters, StreamVolumesAbsoluteForOneOrAllAndRelativeFromASnapshot) {
  SoundMachine sound;
  sound.machine().sound[0] = {SOUND_TYPE_CUSTOM, &three_streams};
  ASSERT_EQ(sound.start(), 0);
  UiKeys keys;
  // held names the keys that are down during the step. Shift gives channel 0's new volume, 50 + 5
  // = 55, to all. Alt keeps the proportions: 55 / 50 = 1.1 takes 80 to 88 and 20 to 22. With 95
  // that factor passes 100, so the whole step is refused, while a single channel at 98 stops at
  // 100.
  struct Case {
    std::vector<int> held;
    int start[3];
    int channel, step;
    int after[3];
  } cases[] = {
      {.held = {}, .start = {50, 80, 20}, .channel = 1, .step = 1, .after = {50, 85, 20}},             // steps of 5
      {.held = {HOST_LCTRL}, .start = {50, 80, 20}, .channel = 1, .step = -1, .after = {50, 79, 20}},  // of 1
      {.held = {HOST_LSHIFT}, .start = {50, 80, 20}, .channel = 0, .step = 1, .after = {55, 55, 55}},  // all
      {.held = {}, .start = {50, 98, 20}, .channel = 1, .step = 1, .after = {50, 100, 20}},
      {.held = {HOST_LALT}, .start = {50, 80, 20}, .channel = 0, .step = 1, .after = {55, 88, 22}},    // x 1.1
      {.held = {HOST_LALT}, .start = {50, 95, 20}, .channel = 0, .step = 1, .after = {50, 95, 20}},    // 104: refused
  };
  for (const Case& c : cases) {
    for (int ch = 0; ch < 3; ++ch) stream_channel_set_volume(ch, c.start[ch]);
    for (int key : c.held) keys.hold(key, true);
    // A fresh snapshot for each relative case: an absolute step forgets it.
    if (c.held.size() == 1 && c.held[0] == HOST_LALT) {
      // Alt is let go so that these two steps are absolute and drop the snapshot of an earlier
      // case. They also move channel 2, so the start volumes are written again before Alt goes
      // back down.
      keys.hold(HOST_LALT, false);
      ui_adjust_stream_volume(1, 2);
      ui_adjust_stream_volume(-1, 2);
      for (int ch = 0; ch < 3; ++ch) stream_channel_set_volume(ch, c.start[ch]);
      keys.hold(HOST_LALT, true);
    }
    ui_adjust_stream_volume(c.step, c.channel);
    for (int key : c.held) keys.hold(key, false);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(stream_channel_volume(ch), c.after[ch]) << "channel " << ch << " case start " << c.start[1];
  }
  // The snapshot holds while relative steps go on: 60 / 50 scales it by 1.2.
  keys.hold(HOST_LALT, true);
  for (int ch = 0; ch < 3; ++ch) stream_channel_set_volume(ch, std::vector<int>{50, 80, 20}[static_cast<size_t>(ch)]);
  keys.hold(HOST_LALT, false);
  ui_adjust_stream_volume(1, 2);   // absolute: forget the old snapshot
  // The absolute step raised channel 2 from 20 to 25. It is put back so that the next snapshot
  // holds 50, 80 and 20.
  stream_channel_set_volume(2, 20);
  keys.hold(HOST_LALT, true);
  ui_adjust_stream_volume(1, 0);
  ui_adjust_stream_volume(1, 0);
  keys.hold(HOST_LALT, false);
  EXPECT_EQ(stream_channel_volume(0), 60);
  EXPECT_EQ(stream_channel_volume(1), 96);
  EXPECT_EQ(stream_channel_volume(2), 24);
}

}  // namespace
