/*
 * Drives play_game from start to end against a fake host that records calls and returns scripted
 * results. The fixture copies the "dummy" driver, hangs its own screen hooks on the copy and puts
 * it in the driver list under the same index. A test scripts one step to fail or to be refused,
 * runs the game, and then looks at the message, the result and the steps that ran. Other tests
 * read what a run leaves in global state, or step single frames to see how screen requests are
 * taken up.
 */
#include "machine/lifecycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "input/coins.h"
#include "run_options.h"
#include "support/driver_list.h"
#include "support/fake_host.h"
#include "support/machine_sandbox.h"

namespace {

// The hooks are plain functions without a context argument, so their record and their scripted
// result are global. SetUp resets both.
std::vector<std::string> hook_calls;
int screen_setup_result;

int test_screen_setup() {
  hook_calls.push_back("screen_setup");
  return screen_setup_result;
}
void test_screen_teardown() { hook_calls.push_back("screen_teardown"); }

// Runs a test game in the place of the "dummy" entry of the list.
class Lifecycle : public testing::Test {
 protected:
  void SetUp() override {
    *Machine = MachineState{};  // the teardown frees whatever regions it holds
    slot_ = driver_index_by_name("dummy");
    saved_ = drivers[slot_];
    // The definitions are copied before they are changed, because the list's own ones are shared.
    // game_ has to point at machine_, or the run would use the original's hooks.
    machine_ = *saved_->machine;
    machine_.screen_setup = test_screen_setup;
    machine_.screen_teardown = test_screen_teardown;
    game_ = *saved_;
    game_.machine = &machine_;
    game_.input_ports = nullptr;
    drivers_.put(slot_, &game_);
    hook_calls.clear();
    screen_setup_result = 0;
    // The options are global as well: each test starts from the defaults, and TearDown gives back
    // what was there.
    saved_options_ = options;
    options = RunOptions{};
  }
  void TearDown() override {
    options = saved_options_;
  }

  // Runs play_game and returns its standard output.
  std::string run(int& result) {
    // The captured text is the return value, so the result of play_game goes out through the
    // parameter.
    testing::internal::CaptureStdout();
    result = play_game(slot_);
    return testing::internal::GetCapturedStdout();
  }

  MachineSandbox sandbox_;
  FakeHost host_;
  int slot_ = 0;
  const GameDefinition* saved_ = nullptr;
  DriverListSwap drivers_;
  GameDefinition game_{};
  MachineDefinition machine_{};
  RunOptions saved_options_{};
};

// Some steps clean up after their own failure and others do not: a failed palette_alloc is still
// followed by palette_free, but a failed sound_output_open is not followed by sound_output_close,
// nor a failed start_sound_chips by stop_sound_chips.
TEST_F(Lifecycle, EachStageFailsWithItsMessageAndUndoesWhatItMust) {
  struct Case {
    const char* failing_step;
    // What the failing step returns. The steps do not agree on it: readroms fails with 1,
    // memory_build with 0.
    int failing_value;
    const char* message;
    std::vector<const char*> called;      // steps that must have run
    std::vector<const char*> not_called;  // steps that must not
  } cases[] = {
      {"readroms", 1, "Unable to initialize machine emulation\n", {}, {"sound_output_open", "memory_teardown"}},
      {"memory_build", 0, "Unable to initialize machine emulation\n", {"cpu_startup"},
       {"sound_output_open", "game_init"}},
      {"sound_output_open", 1, "Unable to initialize system\n", {"unload_samples", "memory_teardown"},
       {"sound_output_close", "input_devices_open", "palette_alloc"}},
      {"palette_alloc", 1, "Unable to initialize display\n",
       {"osd_display_shutdown", "palette_free", "sound_output_close", "input_devices_close", "memory_teardown"},
       {"tilemap_system_init", "start_sound_chips"}},
      {"decode_machine_graphics", 1, "Unable to initialize display\n", {"free_machine_graphics", "palette_free"},
       {"osd_display_open"}},
      {"osd_display_open", 0, "Unable to initialize display\n", {"osd_display_shutdown", "palette_free"},
       {"ui_glyphs_create"}},
      {"ui_glyphs_create", 0, "Unable to initialize display\n", {"osd_display_shutdown"}, {"palette_init_pens"}},
      {"screen_setup", 1, "Unable to start video emulation\n",
       {"tilemap_free_all", "free_machine_graphics", "osd_display_shutdown", "palette_free", "sound_output_close"},
       {"start_sound_chips", "screen_teardown"}},
      {"start_sound_chips", 1, "Unable to start audio emulation\n", {"screen_teardown", "tilemap_free_all"},
       {"cpu_emulation_loop", "stop_sound_chips"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_step);
    // A new host for each case, so the calls looked at belong to this run.
    FakeHost host;
    hook_calls.clear();
    // screen_setup is a hook of the game and not a call to the host, so it fails through the
    // global result, which the end of the loop sets back.
    if (std::string(c.failing_step) == "screen_setup") screen_setup_result = 1;
    else host.script(c.failing_step, c.failing_value);
    int result = -1;
    EXPECT_EQ(run(result), c.message);  // one message, the first failure's
    EXPECT_EQ(result, 1);
    // Hook calls are appended after the host's, which loses the order between the two. The checks
    // below ask only whether a step ran.
    std::vector<std::string> all = host.calls();
    all.insert(all.end(), hook_calls.begin(), hook_calls.end());
    auto has = [&](const char* step) { return std::find(all.begin(), all.end(), step) != all.end(); };
    for (const char* step : c.called) EXPECT_TRUE(has(step)) << step;
    for (const char* step : c.not_called) EXPECT_FALSE(has(step)) << step;
    screen_setup_result = 0;
  }
}

TEST_F(Lifecycle, NormalRunInOrderSavesSettingsAfterTheLoop) {
  host_.script("cfg_files_load", 1);  // settings existed: no notice
  int result = -1;
  EXPECT_EQ(run(result), "");
  EXPECT_EQ(result, 0);
  const char* order[] = {"readroms", "load_samples", "neogeo_cpu_clock_apply",
                         "cpu_startup", "cfg_files_load", "memory_build", "sound_output_open",
                         "input_devices_open", "palette_alloc", "decode_machine_graphics", "osd_display_open",
                         "ui_glyphs_create", "palette_init_pens", "tilemap_system_init", "start_sound_chips",
                         "ui_warnings_screen", "ui_adjuster_list_build", "cpu_emulation_loop", "cfg_files_save",
                         "stop_sound_chips", "tilemap_free_all", "free_machine_graphics", "osd_display_shutdown",
                         "palette_free", "sound_output_close", "input_devices_close", "unload_samples",
                         "memory_teardown"};
  // Each position must be greater than the one before. The two screen hooks are missing from the
  // list because they are recorded in hook_calls.
  int last = -1;
  for (const char* step : order) {
    int at = host_.position(step);
    EXPECT_GT(at, last) << step;
    last = at;
  }
  // The notice belongs to a first run, and the default options leave cheats off.
  EXPECT_FALSE(host_.called("ui_disclaimer_screen"));
  EXPECT_FALSE(host_.called("cheat_start"));
}

// Declining either screen is not an error: the result is 0 and no message appears. The emulation
// never starts and no settings are saved, but what was opened by then is still closed.
TEST_F(Lifecycle, RefusedNoticeOrCancelledWarningsEndCleanlyWithoutSettings) {
  for (const char* refusal : {"ui_disclaimer_screen", "ui_warnings_screen"}) {
    SCOPED_TRACE(refusal);
    FakeHost host;
    host.script("cfg_files_load", 0);  // first run
    host.script(refusal, 1);
    int result = -1;
    EXPECT_EQ(run(result), "");
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(host.called("cpu_emulation_loop"));
    EXPECT_FALSE(host.called("cfg_files_save"));
    EXPECT_TRUE(host.called("stop_sound_chips"));
    EXPECT_TRUE(host.called("osd_display_shutdown"));
  }
}

TEST_F(Lifecycle, FirstRunShowsNoticeAndCreditsCheatsBracketTheLoop) {
  host_.script("cfg_files_load", 0);
  options.cheat = 1;
  int result = -1;
  run(result);
  EXPECT_EQ(result, 0);
  EXPECT_LT(host_.position("ui_disclaimer_screen"), host_.position("ui_credits_screen"));
  EXPECT_LT(host_.position("cheat_start"), host_.position("cpu_emulation_loop"));
  EXPECT_LT(host_.position("cpu_emulation_loop"), host_.position("cheat_stop"));
}

// The user interface's orientation starts from 0 and takes only the options, while the game's
// starts from its own value. ror flips bits with 5 and rol with 6; a game with just one flip has
// it moved to the other axis first. In the fourth row 2 becomes 1, and 1 ^ 6 = 7.
TEST_F(Lifecycle, OrientationOptions) {
  struct Case {
    uint32_t game;
    int norotate, ror, rol, flipx, flipy;
    uint32_t orientation, ui;
  } cases[] = {
      {1, 0, 1, 0, 0, 0, 7, 5},  // flip X only, then ror: 2 ^ 5
      {3, 1, 1, 0, 0, 0, 5, 5},  // norotate clears first
      {0, 0, 0, 1, 0, 0, 6, 6},
      {2, 0, 0, 1, 0, 0, 7, 6},
      {4, 0, 0, 0, 1, 1, 7, 3},
      {5, 0, 0, 0, 0, 0, 5, 0},
  };
  for (const Case& c : cases) {
    FakeHost host;
    // The orientation is set before the ROMs are read, so the run can stop there.
    host.script("readroms", 1);
    game_.orientation = c.game;
    options.norotate = c.norotate;
    options.ror = c.ror;
    options.rol = c.rol;
    options.flipx = c.flipx;
    options.flipy = c.flipy;
    int result = -1;
    run(result);
    EXPECT_EQ(Machine->orientation, c.orientation) << c.game;
    EXPECT_EQ(Machine->ui_view_orientation, c.ui) << c.game;
  }
}

TEST_F(Lifecycle, FrameRequestsCanBeReadAndWithdrawn) {
  struct Case {
    bool clear, refresh;      // requested
    bool withdraw;            // then withdrawn by the user interface
    bool skipped;             // the frame is not drawn
    bool wiped;               // the frame step wipes the screen
    int clear_after, refresh_after;
  };
  // A drawn frame takes a pending request and a skipped one leaves it for the next frame. A
  // request withdrawn before the frame has no effect.
  const Case cases[] = {
      {true, true, false, false, true, 0, 0},
      {true, true, true, false, false, 0, 0},
      {true, false, false, true, false, 1, 0},   // a skipped frame keeps the clear
      {false, true, false, true, false, 0, 1},
      {false, false, false, false, false, 0, 0},
  };
  // Only the address counts: the int is no PixelBitmap, so nothing in this test may read through
  // the pointer.
  int bitmap_stand_in = 0;
  Machine->screen = reinterpret_cast<PixelBitmap*>(&bitmap_stand_in);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clear << c.refresh << c.withdraw << c.skipped);
    // A skipped frame of the case before leaves its request pending, so both are dropped first.
    machine_screen_clear_withdraw();
    machine_full_refresh_withdraw();
    if (c.clear) machine_request_screen_clear();
    if (c.refresh) machine_request_full_refresh();
    EXPECT_EQ(machine_screen_clear_pending(), c.clear ? 1 : 0);
    EXPECT_EQ(machine_full_refresh_pending(), c.refresh ? 1 : 0);
    if (c.withdraw) {
      machine_screen_clear_withdraw();
      machine_full_refresh_withdraw();
    }
    host_.script("osd_frame_is_skipped", c.skipped ? 1 : 0);
    // One host serves all the cases; without this a wipe from an earlier frame would still be
    // found.
    host_.clear_calls();
    machine_update_frame();
    EXPECT_EQ(host_.called("osd_bitmap_wipe"), c.wiped);
    EXPECT_EQ(machine_screen_clear_pending(), c.clear_after);
    EXPECT_EQ(machine_full_refresh_pending(), c.refresh_after);
  }
  // The pointer must not outlive the local variable it refers to.
  Machine->screen = nullptr;
}

TEST_F(Lifecycle, HighScoreFilesWaitForNoLogsAndNoCheats) {
  // The run may fail at its first step: the permission is already settled by then. With default
  // options it is given.
  host_.script("readroms", 1);
  int result;
  run(result);
  EXPECT_EQ(hiscore_files_allowed(), 1);
}

TEST_F(Lifecycle, ARunStartsWithoutTheCoinsAndRequestsOfAnEarlierOne) {
  // What an earlier game left: a coin counted, a slot locked, tickets paid
  // out and frame requests that no frame took. No settings file follows, so
  // nothing loads counts of this game's own.
  coin_tally_w(0, 1);
  coin_slot_lock_w(1, 1);
  tickets_dispensed_set(3);
  machine_request_screen_clear();
  machine_request_full_refresh();
  // The run goes through to the end with result 0, so the cleared values are not the effect of a
  // failed start.
  int result = -1;
  run(result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(coin_count(0), 0) << "the settings the run saved would carry the earlier game's coins";
  EXPECT_EQ(coin_slot_locked(1), 0);
  EXPECT_EQ(tickets_dispensed(), 0);
  EXPECT_EQ(machine_screen_clear_pending(), 0);
  EXPECT_EQ(machine_full_refresh_pending(), 0);
}

}  // namespace
