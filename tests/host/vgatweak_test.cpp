/*
 * Sets tweaked VGA modes on a VGA modelled at its I/O ports, so a mode is judged by the size its
 * registers produce. The first test puts options and a picture size into the shared globals, then
 * lets tweaked_mode_set choose from them. The second skips that choice and writes the table rows
 * to the ports by hand. The third covers a locked register and a size that has no mode.
 */
#include "host/vgatweak.h"

#include <gtest/gtest.h>

#include "display_fixture.h"

namespace {

using display_test::DisplayFixture;

using TweakedVga = DisplayFixture;

TEST_F(TweakedVga, RegisterSetChoiceAndClock) {
  struct Case {
    int width, height, vsync, scanlines, vgafreq, frame_rate, swapped, set, clock;
  };
  const Case cases[] = {
      {224, 288, 1, 1, -1, 60, 0, 3, 2},
      {224, 288, 1, 0, -1, 60, 0, 7, 1},
      {224, 288, 1, 0, 7, 60, 0, 7, 3},      // clamped
      {256, 256, 1, 1, -1, 57, 0, 12, 0},
      {256, 256, 1, 0, -1, 57, 0, 11, 0},
      {256, 256, 1, 1, -1, 57, 1, 9, 0},
      {256, 256, 0, 1, 2, 60, 0, 14, 0},
      {256, 256, 0, 0, 2, 60, 0, 13, 0},
      {288, 224, 0, 1, -1, 60, 0, 2, 0},     // unsynced table
      {288, 224, 0, 0, -1, 60, 0, 10, 0},
      {320, 204, 1, 0, -1, 60, 0, 4, 0},     // the row's default -1 ends as 0
      {200, 320, 1, 1, 2, 60, 0, 8, 2},
  };
  for (const Case& c : cases) {
    // Starts each case from the fixture's set-up again, as the case before left its own mode and
    // options in the globals.
    SetUp();
    machine.frame_rate = c.frame_rate;
    Machine->orientation = c.swapped ? ORIENTATION_SWAP_XY : 0;
    display_options.vsync = c.vsync;
    display_options.scanlines = c.scanlines;
    display_options.vgafreq = c.vgafreq;
    display_state.gfx_width = c.width;
    display_state.gfx_height = c.height;
    ASSERT_EQ(tweaked_mode_set(), 1) << c.width << "x" << c.height;
    EXPECT_EQ(display_state.tweaked_regs, tweaked_register_set(c.set)) << c.width << "x" << c.height;
    // A vgafreq of -1 leaves the clock to the table row, while 7 ends as 3, the largest value that
    // fits its two bits: 3 << 2 on 0xE3 gives 0xEF.
    EXPECT_EQ(display_state.vga_clock, c.clock) << c.width << "x" << c.height;
    // The clock went into the miscellaneous output register.
    EXPECT_EQ(vga_registers().misc_output, (0xE3 & 0xF3) | (c.clock << 2));
    // The registers program the mode's size, and the frame buffer is the
    // VGA memory laid out by them.
    EXPECT_EQ(vga_mode_width(), c.width);
    EXPECT_EQ(vga_mode_height(), c.height);
    EXPECT_EQ(display_state.frame_buffer.width, c.width);
    EXPECT_EQ(display_state.frame_buffer.lines[1] - display_state.frame_buffer.lines[0], c.width);
  }
}

TEST_F(TweakedVga, EveryTableRowProgramsItsOwnSize) {
  for (const TweakedMode* table : {tweaked_mode_table, tweaked_mode_unsynced_table}) {
    for (const TweakedMode* row = table; row->width; row++) {
      vga_standard_mode_load();
      // Bit 7 of CRTC register 0x11 write-protects registers 0 to 7, so it is cleared first;
      // otherwise the row's horizontal timing would be dropped.
      vga_port_write(0x3D4, 0x11);
      vga_port_write(0x3D5, vga_port_read(0x3D5) & 0x7F);
      for (int i = 0; i < TWEAKED_REGISTER_COUNT; i++) {
        const TweakedRegister& r = row->regs[i];
        if (r.port == 0x3C0) {
          // Index and data share port 0x3C0; reading 0x3DA makes the next write count as the
          // index. Bit 0x20 keeps the display on.
          vga_port_read(0x3DA);
          vga_port_write(0x3C0, r.index | 0x20);
          vga_port_write(0x3C0, r.value);
        } else if (r.port == 0x3C2) {
          vga_port_write(r.port, r.value);
        } else {
          vga_port_write(r.port, r.index);
          vga_port_write(r.port + 1, r.value);
        }
      }
      EXPECT_EQ(vga_mode_width(), row->width);
      EXPECT_EQ(vga_mode_height(), row->height);
      EXPECT_LE(vga_line_pitch() * vga_mode_height(), VGA_MEMORY_SIZE);
      EXPECT_EQ(vga_registers().attribute[0x10], 0x41);
    }
  }
}

TEST_F(TweakedVga, LockedTimingRegistersIgnoreWritesAndNoSetFails) {
  vga_standard_mode_load();
  ASSERT_TRUE(vga_registers().crtc[0x11] & 0x80);
  vga_port_write(0x3D4, 0x01);
  vga_port_write(0x3D5, 0x3F);
  // 0x4F is 79, the last of 80 characters of 4 pixels, hence 320; an accepted 0x3F would have
  // meant 64 * 4 = 256.
  EXPECT_EQ(vga_registers().crtc[0x01], 0x4F);
  EXPECT_EQ(vga_mode_width(), 320);
  EXPECT_EQ(vga_mode_height(), 200);

  display_state.gfx_width = 300;
  display_state.gfx_height = 200;
  testing::internal::CaptureStdout();
  EXPECT_EQ(tweaked_mode_set(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nNo 300x200 tweaked VGA mode available.\n");
}

}  // namespace
