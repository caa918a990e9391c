#include "host/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "display_fixture.h"

namespace {

using display_test::DisplayFixture;
using display_test::fake_now;
using display_test::fake_step;

constexpr uint64_t period = HOST_CLOCKS_PER_SEC / 60;  // 19886 ticks

std::set<int> keys_held;
std::set<int> keys_pressed;  // consumed by key_down_once
uint64_t sound_advance = 0;  // ticks the emulation of a frame takes
int sound_saw_speed_limit = -1;

class Present : public DisplayFixture {
 protected:
  PresentServices saved_services = present_services;
  void SetUp() override {
    DisplayFixture::SetUp();
    keys_held.clear();
    keys_pressed.clear();
    sound_advance = 0;
    fake_step = 1;  // every clock read moves one tick, so busy-waits end
    present_services.sound_output_update = [] {
      sound_saw_speed_limit = present_state.speed_limit;
      fake_now += sound_advance;
      return 0;
    };
    present_services.key_down_once = [](int code) { return keys_pressed.erase(code) ? 1 : 0; };
    present_services.key_down = [](int code) { return keys_held.count(code) ? 1 : 0; };
  }
  void TearDown() override {
    present_services = saved_services;
    host_sleep_set_source(nullptr);
    host_wait_reset();
    DisplayFixture::TearDown();
  }
  // Runs `frames` presentations; returns the clock gaps between drawn frames
  // by the pattern position of the later one.
  std::vector<std::pair<int, uint64_t>> run(int frames) {
    std::vector<std::pair<int, uint64_t>> gaps;
    for (int i = 0; i < frames; i++) {
      const int position = present_state.frameskip_position;
      const bool drawn = !osd_frame_is_skipped();
      const uint64_t before = present_state.last_frame_time;
      osd_frame_present();
      if (drawn) gaps.emplace_back(position, present_state.last_frame_time - before);
    }
    return gaps;
  }
};

TEST_F(Present, ThrottleWaitsThePeriodsEachDrawnFrameStandsFor) {
  struct Case {
    int level;
    std::vector<std::pair<int, uint64_t>> cycle;  // (position, gap) over one cycle
  };
  const Case cases[] = {
      {0, {{0, period}, {1, period}, {2, period}, {3, period}, {4, period}, {5, period},
           {6, period}, {7, period}, {8, period}, {9, period}, {10, period}, {11, period}}},
      {1, {{0, 1193180 * 2 / 60}, {1, period}, {2, period}, {3, period}, {4, period}, {5, period},
           {6, period}, {7, period}, {8, period}, {9, period}, {10, period}}},
      {11, {{0, 1193180 * 12 / 60}}},
  };
  for (const Case& c : cases) {
    SetUp();
    present_state.frameskip = c.level;
    run(36);  // settle the frame history
    EXPECT_EQ(run(12), c.cycle) << "level " << c.level;
    EXPECT_EQ(present_state.speed, 100) << "level " << c.level;
  }
}

// The scheduler as the test scripts it: a sleep ends `sleep_delay` ticks
// after the time asked.
std::vector<uint64_t> sleeps_asked;
uint64_t sleep_delay = 0;
void scripted_sleep(uint64_t until) {
  sleeps_asked.push_back(until);
  fake_now = std::max(fake_now, until) + sleep_delay;
}

TEST_F(Present, ThrottleSleepsUntilItsLastStretchAndLandsOnItsTargets) {
  struct Case {
    int level;
    uint64_t delay;  // of every wake-up
  };
  for (const Case c : {Case{0, 300}, Case{1, 300}, Case{11, 1500}}) {
    SetUp();
    host_sleep_set_source(scripted_sleep);
    host_wait_reset();
    sleep_delay = c.delay;
    present_state.frameskip = c.level;
    run(36);  // settles the frame history and the learnt delay
    sleeps_asked.clear();
    // The delay seen includes the tick of the clock read that sees it; the
    // clock's resolution is one tick.
    const uint64_t seen = c.delay + 1, stretch = host_wait_stretch();
    EXPECT_EQ(stretch, 1 + seen + seen / 4) << "level " << c.level;
    uint64_t target = present_state.last_frame_time;
    size_t drawn = 0;
    for (int i = 0; i < 12; i++) {
      const int periods = frameskip_wait_table[c.level][present_state.frameskip_position];
      osd_frame_present();
      if (periods == 0) continue;
      target += HOST_CLOCKS_PER_SEC * periods / 60;
      ASSERT_EQ(sleeps_asked.size(), ++drawn) << "one sleep per drawn frame, level " << c.level;
      EXPECT_EQ(sleeps_asked.back(), target - stretch) << "level " << c.level << " frame " << i;
      EXPECT_EQ(present_state.last_frame_time, target) << "level " << c.level << " frame " << i;
    }
  }
  // Without the speed limit nothing sleeps.
  SetUp();
  present_state.speed_limit = 0;
  sleeps_asked.clear();
  run(24);
  EXPECT_TRUE(sleeps_asked.empty());
}

TEST_F(Present, LateFrameLetsTheAudioWriteWithoutWaiting) {
  for (auto [gap, limit_seen] : {std::pair{39773ull, 0}, std::pair{39772ull - 1, 1}}) {
    SetUp();
    present_state.speed_limit = 0;  // no throttle between the two calls
    osd_frame_present();
    present_state.speed_limit = 1;
    present_state.last_present_time = fake_now;
    fake_now += gap;
    osd_frame_present();
    EXPECT_EQ(sound_saw_speed_limit, limit_seen) << gap;
    EXPECT_EQ(present_state.speed_limit, 1);
  }
}

int retraces = 0;
void retrace_120() {
  retraces++;
  constexpr uint64_t p = HOST_CLOCKS_PER_SEC / 120;
  fake_now = (fake_now / p + 1) * p;
}

TEST_F(Present, VsyncOnATwiceAsFastDisplayWaitsForTwoRetraces) {
  static GameLibrary lib = *display_memory_library();
  lib.wait_retrace = retrace_120;
  display_library_set(&lib);
  display_options.vsync = 1;
  run(5);
  retraces = 0;
  run(10);
  EXPECT_EQ(retraces, 20);

  // A retrace wait that returns at once on a stopped clock cannot hang.
  display_library_set(display_memory_library());
  fake_step = 0;
  run(3);
}

TEST_F(Present, AutomaticSkipFollowsTheMeasuredSpeed) {
  struct Case {
    uint64_t frame_time;  // emulation time per frame
    int from, to;
  };
  const Case cases[] = {
      {period * 100 / 85, 8, 8},    // 85 %: no increase above level 7
      {period * 100 / 85, 5, 6},    // 85 %: one more
      {period * 2, 10, 11},         // 50 %: +3 but at most 11
      {period * 100 / 70, 2, 4},    // 70 %: +2
  };
  for (const Case& c : cases) {
    SetUp();
    present_state.frameskip = c.from;
    sound_advance = c.frame_time;
    run(24);  // two cycles to measure the speed
    present_state.frameskip = c.from;
    present_state.frameskip_auto = 1;
    run(12);
    EXPECT_EQ(present_state.frameskip, c.to) << "speed " << present_state.speed;
  }
  // The first frame has no earlier pass of the pattern to measure against.
  SetUp();
  present_state.frameskip_auto = 1;
  run(1);
  EXPECT_EQ(present_state.frameskip, 0);
  EXPECT_EQ(present_state.speed, 0);
  // At full speed the level drops by one after three fast cycles.
  SetUp();
  present_state.frameskip = 3;
  run(24);
  present_state.frameskip_auto = 1;
  run(12 * 3);
  EXPECT_EQ(present_state.frameskip, 2);
}

TEST_F(Present, KeysStepTheLevelToggleTheThrottleAndPan) {
  present_state.frameskip = 11;
  keys_pressed = {PRESENT_KEY_FRAMESKIP, PRESENT_KEY_THROTTLE};
  present_state.frames_counted = 50;
  osd_frame_present();
  EXPECT_EQ(present_state.frameskip, 0);
  EXPECT_EQ(present_state.speed_text_countdown, 120);
  EXPECT_EQ(present_state.speed_limit, 0);
  EXPECT_EQ(present_state.frames_counted, 0);

  // Panning: a 320 x 240 mode shows 320 of 384 columns.
  display_options.resolution_width = 320;
  display_options.resolution_height = 240;
  machine.visible_rect = {0, 383, 0, 223};
  machine.bitmap_width = 384;
  ASSERT_NE(open(VIDEO_SUPPORTS_DIRTY), nullptr);
  DisplayState& d = display_state;
  keys_held = {PRESENT_KEY_LSHIFT, PRESENT_KEY_PGUP};
  for (int i = 0; i < 70; i++) osd_frame_present();
  EXPECT_EQ(d.skipcolumns, 64);
  EXPECT_EQ(d.cells_marked_now[display_cell_index(0, 0)], 1);
  keys_held = {PRESENT_KEY_LSHIFT, PRESENT_KEY_PGDN};
  for (int i = 0; i < 70; i++) osd_frame_present();
  EXPECT_EQ(d.skipcolumns, 0);
  // Vertically the whole visible area is shown: nothing moves.
  keys_held = {PRESENT_KEY_PGDN};
  osd_frame_present();
  EXPECT_EQ(d.skiplines, 0);
}

// While a screen holds the presentation its keys are the screen's: the
// frame skip stays at 0, the throttle as it was, no speed text comes up and
// nothing pans; after the hold the keys act again.
TEST_F(Present, HeldPresentationLeavesItsKeysToTheScreen) {
  display_options.resolution_width = 320;
  display_options.resolution_height = 240;
  machine.visible_rect = {0, 383, 0, 223};
  machine.bitmap_width = 384;
  ASSERT_NE(open(), nullptr);
  present_state.frameskip = 3;
  const int columns = display_state.skipcolumns;
  osd_frameskip_hold(1);
  keys_pressed = {PRESENT_KEY_FRAMESKIP, PRESENT_KEY_THROTTLE, PRESENT_KEY_SPEED_TEXT};
  keys_held = {PRESENT_KEY_LSHIFT, PRESENT_KEY_PGUP};
  for (int i = 0; i < 3; i++) osd_frame_present();
  EXPECT_EQ(present_state.frameskip, 0);
  EXPECT_EQ(present_state.speed_limit, 1);
  EXPECT_EQ(present_state.speed_text_countdown, 0);
  EXPECT_EQ(present_state.speed_text_shown, 0);
  EXPECT_EQ(display_state.skipcolumns, columns);
  osd_frameskip_hold(0);
  EXPECT_EQ(present_state.frameskip, 3);
  osd_frame_present();
  EXPECT_EQ(present_state.frameskip, 4);
  EXPECT_EQ(present_state.speed_limit, 0);
  EXPECT_EQ(display_state.skipcolumns, columns + 1);
}

// A second run in the same process starts like the first: the earlier run's
// frame times are not this run's speed (they raised the automatic skip at
// once), the average speed counts this run's frames alone, and a throttle the
// user turned off is on again.
// Frames of the screens before the game alone (Esc at the notice) give no
// average speed; before, "Average FPS" was printed after every such run.
TEST_F(Present, NoAverageSpeedWhenNoFrameOfTheGameRan) {
  ASSERT_NE(open(), nullptr);
  for (int i = 0; i < 36; i++) osd_frame_present();
  testing::internal::CaptureStdout();
  osd_display_shutdown();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Present, ASecondRunStartsLikeTheFirst) {
  display_options.autoframeskip = 1;
  ASSERT_NE(open(), nullptr);
  run(36);
  osd_display_shutdown();
  fake_now += 10 * HOST_CLOCKS_PER_SEC;  // the next run starts later

  ASSERT_NE(open(), nullptr);
  run(36);
  EXPECT_EQ(present_state.frameskip, 0);
  EXPECT_EQ(present_state.speed, 100);
  testing::internal::CaptureStdout();
  osd_display_shutdown();
  const std::string average = testing::internal::GetCapturedStdout();
  double fps = 0;
  ASSERT_EQ(std::sscanf(average.c_str(), "Average FPS: %lf", &fps), 1) << average;
  EXPECT_NEAR(fps, 60.0, 0.1);

  ASSERT_NE(open(), nullptr);
  keys_pressed = {PRESENT_KEY_THROTTLE};
  osd_frame_present();
  ASSERT_EQ(present_state.speed_limit, 0);
  osd_display_shutdown();
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(present_state.speed_limit, 1);
}

TEST_F(Present, MarkedCellIsCopiedInItsFrameAndTheNextOnly) {
  display_options.scanlines = 0;
  display_options.resolution_width = 320;
  display_options.resolution_height = 240;
  PixelBitmap* screen = open(VIDEO_SUPPORTS_DIRTY);
  ASSERT_NE(screen, nullptr);
  present_state.speed_limit = 0;
  DisplayState& d = display_state;
  run(2);  // the all-dirty start is copied
  auto shown = [&] { return d.frame_buffer.lines[d.gfx_picture_top + 20][d.gfx_picture_left + 20]; };
  const int bx = d.skipcolumns + 20, by = d.skiplines + 20;
  screen->rows[by][bx] = 7;
  osd_region_dirty(bx, by, bx, by, 0);
  run(1);
  EXPECT_EQ(shown(), 7);  // frame N
  screen->rows[by][bx] = 8;
  run(1);
  EXPECT_EQ(shown(), 8);  // frame N + 1: still copied from the previous grid
  screen->rows[by][bx] = 9;
  run(1);
  EXPECT_EQ(shown(), 8);  // frame N + 2: not copied
}

}  // namespace

namespace {

int frames_sent = 0;
const GameLibrary* counting_library() {
  static GameLibrary lib = [] {
    GameLibrary l = *display_memory_library();
    l.present = [](const FrameBuffer&) { ++frames_sent; };
    return l;
  }();
  return &lib;
}

// A screen waiting for a key: the UI is on every frame and draws nothing
// new. Such a frame is the one shown last and is not copied again; whatever
// may change the picture sends the next frame.
TEST_F(Present, AFrameTheUiShowsUnchangedIsNotSentAgain) {
  struct Case {
    const char* change;
    void (*make)();
    int frames_sent;  // of the two frames after the change
  };
  const Case cases[] = {
      {"nothing", [] {}, 0},
      {"a drawing", [] { osd_region_dirty(5, 5, 6, 6, 0); }, 1},
      {"a wipe", [] { osd_bitmap_wipe(display_state.screen_bitmap); }, 1},
      {"a frame of the machine", [] { osd_frame_is_skipped(); }, 1},
      {"a colour", [] { osd_modify_pen(3, 10, 20, 30); }, 1},
      {"the speed text", [] { present_state.speed_text_shown = 1; }, 2},
      {"panning", [] { keys_held = {PRESENT_KEY_PGDN}; }, 1},  // pans after its first frame
  };
  for (const Case& c : cases) {
    osd_display_shutdown();
    SetUp();
    display_library_set(counting_library());
    present_state.speed_limit = 0;
    ASSERT_NE(open(), nullptr);
    for (int i = 0; i < 3; i++) {  // the mode's first frame, the UI's first and one unchanged
      osd_ui_drawn();
      osd_frame_present();
    }
    frames_sent = 0;
    c.make();
    for (int i = 0; i < 2; i++) {
      osd_ui_drawn();
      osd_frame_present();
    }
    EXPECT_EQ(frames_sent, c.frames_sent) << c.change;
  }

  // A frame without the UI goes out, and the UI's next frame as well (with
  // scanlines it is blitted by the other twin).
  osd_display_shutdown();
  SetUp();
  display_library_set(counting_library());
  present_state.speed_limit = 0;
  ASSERT_NE(open(), nullptr);
  osd_frame_present();
  frames_sent = 0;
  osd_frame_present();
  osd_ui_drawn();
  osd_frame_present();
  osd_ui_drawn();
  osd_frame_present();
  EXPECT_EQ(frames_sent, 2);

  // A new mode sends its first frame; what is drawn after unchanged frames
  // is what the next frame shows.
  display_options.scanlines = 0;
  display_options.resolution_width = 320;
  display_options.resolution_height = 240;
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  frames_sent = 0;
  for (int i = 0; i < 3; i++) {
    osd_ui_drawn();
    osd_frame_present();
  }
  EXPECT_EQ(frames_sent, 1);
  DisplayState& d = display_state;
  const int bx = d.skipcolumns + 20, by = d.skiplines + 20;
  screen->rows[by][bx] = 7;
  osd_region_dirty(bx, by, bx, by, 0);
  osd_ui_drawn();
  osd_frame_present();
  EXPECT_EQ(frames_sent, 2);
  EXPECT_EQ(d.frame_buffer.lines[d.gfx_picture_top + 20][d.gfx_picture_left + 20], 7);
}

// An unchanged frame shows nothing new: its wait sleeps to the target itself,
// without the precise wait's last stretch; a frame of the game keeps it.
TEST_F(Present, AnUnchangedFrameSleepsToItsTarget) {
  host_sleep_set_source(scripted_sleep);
  host_wait_reset();
  sleep_delay = 300;
  ASSERT_NE(open(), nullptr);
  for (int i = 0; i < 36; i++) {  // the game runs: the delay is learnt
    osd_frame_is_skipped();
    osd_ui_drawn();
    osd_frame_present();
  }
  ASSERT_GT(host_wait_stretch(), 300u);
  sleep_delay = 0;  // every wake-up on time: each frame's target one period after the last
  for (bool game_frame : {false, true, false, false}) {
    sleeps_asked.clear();
    const uint64_t stretch = host_wait_stretch();
    const uint64_t target = present_state.last_frame_time + period;
    if (game_frame) osd_frame_is_skipped();
    osd_ui_drawn();
    osd_frame_present();
    ASSERT_EQ(sleeps_asked.size(), 1u);
    EXPECT_EQ(sleeps_asked.back(), game_frame ? target - stretch : target) << game_frame;
  }
}

}  // namespace
