// Frame presentation: once per emulated frame (after the machine drew or
// skipped the frame) osd_frame_present runs the audio step, keeps the game's
// speed (a precise wait on the host clock that sleeps for all but its last
// stretch, or a wait on the retrace with "vsync"), follows the 12-frame skip
// pattern and adjusts it automatically, shows the speed text, flushes the
// palette, blits and shows the frame (not again when the UI is on it and
// nothing has changed it since), and handles the host keys (F9 skip
// level, F10 throttle, F11 speed text, Shift+F11 profiler, PgUp/PgDn
// panning). osd_frame_is_skipped tells the core whether the coming frame is
// to be drawn.
#pragma once

#include <cstdint>

#include "osd.h"
// Frames skipped per 12 (1 = not drawn) and the frame periods each drawn
// frame stands for, by [level][pattern position].
extern const uint8_t frameskip_pattern_table[12][12];
extern const uint8_t frameskip_wait_table[12][12];

// Started afresh at every osd_display_open (see display.h).
struct PresentState {
  int frameskip = 0;
  int frameskip_auto = 0;
  int frameskip_position = 0;
  int speed_limit = 1;
  int speed = 0;
  int speed_text_shown = 0;
  int speed_text_countdown = 0;
  int profiler_shown = 0;
  int64_t frames_counted = 0;
  // The game's frame step ran (it alone asks osd_frame_is_skipped): the
  // screens before the game present frames too, but give no game speed.
  bool game_frame_ran = false;
  uint64_t average_first_time = 0;
  uint64_t average_last_time = 0;
  uint64_t last_present_time = 0;
  uint64_t last_frame_time = 0;
  uint64_t last_vsync_time = 0;
  uint64_t frame_history[12] = {};
  int fast_count = 0;
  int period_count = 0;
  int vector_updates_shown = 0;
  // Screens that own the keyboard hold the frame skip while they run (see
  // osd_frameskip_hold); nested holds count.
  int hold_depth = 0;
  int held_frameskip = 0, held_frameskip_auto = 0;
};
extern PresentState present_state;

// Services of other modules, reached through pointers so that tests can
// stand in for them: the audio output's frame step, the input layer's keys
// and the vector generators' counter (none in this build).
struct PresentServices {
  int (*sound_output_update)();      // 1 when the audio output wrote this frame
  int (*key_down_once)(int code);    // UI codes, edge-triggered
  int (*key_down)(int code);         // host key codes, level-triggered
  int* vector_updates;               // the vector generators' run counter
};
extern PresentServices present_services;

// UI and host key codes the presentation reads.
constexpr int PRESENT_KEY_FRAMESKIP = 136;
constexpr int PRESENT_KEY_THROTTLE = 137;
constexpr int PRESENT_KEY_SPEED_TEXT = 138;
constexpr int PRESENT_KEY_PROFILER = 139;
constexpr int PRESENT_KEY_PGUP = 73;
constexpr int PRESENT_KEY_PGDN = 81;
constexpr int PRESENT_KEY_LSHIFT = 42;
