// Shared set-up of the host display tests: a test machine, fresh display,
// presentation and colour state, the memory-only game library and a fake
// clock that advances only when the test (or a retrace) moves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver.h"
#include "host/blit.h"
#include "host/colors.h"
#include "host/display.h"
#include "host/platform.h"
#include "host/present.h"
#include "machine/lifecycle.h"

namespace display_test {

inline uint64_t fake_now = 0;
inline uint64_t fake_step = 0;   // added at every read
inline uint64_t fake_clock() { return fake_now += fake_step; }

class DisplayFixture : public ::testing::Test {
 protected:
  MachineDefinition machine{};
  GameDefinition game{};
  MachineState saved_state{};
  bool saved = false;

  // Tests may call SetUp again for a fresh state; the machine state of
  // before the test is kept from the first call.
  void SetUp() override {
    if (!saved) saved_state = *Machine;
    saved = true;
    machine.frame_rate = 60;
    machine.bitmap_width = 320;
    machine.bitmap_height = 224;
    machine.visible_rect = {8, 311, 0, 223};  // 304 x 224
    game.name = "puzzledp";
    game.machine = &machine;
    Machine->machine = &machine;
    Machine->game = &game;
    Machine->orientation = 0;
    Machine->sample_rate = 0;
    display_state = DisplayState{};
    display_state.update_screen = update_screen_unset;
    display_options = DisplayOptions{};
    present_state = PresentState{};
    colors_state = ColorsState{};
    display_library_set(display_memory_library());
    fake_now = 1000000;
    fake_step = 0;
    host_clock_set_source(fake_clock);
  }

  void TearDown() override {
    osd_display_shutdown();
    host_clock_set_source(nullptr);
    if (errorlog) std::fclose(errorlog);
    errorlog = nullptr;
    *Machine = saved_state;
  }

  // Opens the display for the test machine with the current options.
  PixelBitmap* open(uint32_t flags = 0) {
    machine.screen_flags = flags;
    return osd_display_open(static_cast<int>(machine.bitmap_width),
                            static_cast<int>(machine.bitmap_height), flags);
  }

  void log_start() { errorlog = std::tmpfile(); }
  std::string log_text() {
    std::string s;
    if (!errorlog) return s;
    std::fflush(errorlog);
    std::rewind(errorlog);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, errorlog)) > 0) s.append(buf, n);
    return s;
  }
};

}  // namespace display_test
