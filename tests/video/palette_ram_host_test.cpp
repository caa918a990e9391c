// Palette RAM handlers: each layout's writes seen as the colour the palette
// shows, with the storage rules of pairs, splits and masked word writes.
#include "video/palette_ram.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver.h"
#include "host/colors.h"
#include "host/display.h"
#include "video/palette.h"
#include "support/machine_sandbox.h"

namespace {

// Components are int, so expected values such as 11 * 17 fit in braces without a narrowing error.
// The defaulted == lets one EXPECT_EQ compare a whole colour.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Each test writes through a handler and then reads the colour back with color(). With 64
// changeable colours a write shows at once, so no test has to call palette_update_pens() first.
class PaletteRamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_screen_ = display_state.screen_bitmap;
    display_state.screen_bitmap = nullptr;
    Machine->screen = nullptr;
    Machine->machine = &machine_;
    Machine->game = &game_;
    machine_.color_count = 64;
    // Without this flag the palette is static and palette_change_color() refuses changes.
    machine_.screen_flags = VIDEO_MODIFIES_PALETTE;
    ASSERT_EQ(palette_alloc(), 0);
    palette_init_pens();
    std::memset(lower_, 0, sizeof lower_);
    std::memset(upper_, 0, sizeof upper_);
    // The handlers store through these global pointers, while the arrays belong to the fixture.
    // TearDown() clears both pointers so that they don't outlive it.
    palette_memory = lower_;
    palette_memory_upper = upper_;
  }
  void TearDown() override {
    palette_free();
    display_state.screen_bitmap = saved_screen_;
    palette_memory = palette_memory_upper = nullptr;
  }
  // Goes through the pen to the hardware palette, so it checks the colour shown and not the bytes
  // stored in palette RAM.
  static Rgb color(int c) {
    const uint8_t* p = colors_state.hardware_palette_copy[Machine->pens[c]];
    return {p[0], p[1], p[2]};
  }

  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  GameDefinition game_{};
  PixelBitmap* saved_screen_ = nullptr;
  // Room for 64 colours at two bytes each. The split layouts use one byte per colour in each array
  // instead.
  uint8_t lower_[128] = {};
  uint8_t upper_[128] = {};
};

TEST_F(PaletteRamTest, ByteFormatsExpandTheirComponents) {
  struct Case {
    void (*handler)(int, int);
    int data;
    Rgb expected;
  };
  // In the 3-3-2 layouts the bits of a component add 33, 71 and 151 from lowest to highest, and
  // two-bit blue uses only 71 and 151, so it peaks at 222. In the layouts with i2, the shared bits
  // become the low half of each nibble: 0xc6 has i = 3 and r = 2, giving 2 << 2 | 3 = 11, then 11
  // * 17.
  const Case cases[] = {
      {.handler = palette_memory_r3g3b2_w, .data = 0xff, .expected = {255, 255, 222}},
      {.handler = palette_memory_r3g3b2_w, .data = 0x24, .expected = {33, 33, 0}},
      {.handler = palette_memory_r3g3b2_w, .data = 0x41, .expected = {71, 0, 71}},
      {.handler = palette_memory_b2g3r3_w, .data = 0x87, .expected = {255, 0, 151}},
      {.handler = palette_memory_i2b2g2r2_w, .data = 0xc6, .expected = {11 * 17, 7 * 17, 3 * 17}},
      {.handler = palette_memory_b2g2r2i2_w, .data = 0x1a, .expected = {10 * 17, 6 * 17, 2 * 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    c.handler(5, c.data);
    EXPECT_EQ(palette_memory_r(5), c.data);
    EXPECT_EQ(color(5), c.expected);
  }
}

TEST_F(PaletteRamTest, PairsAndSplitsAssembleBothBytes) {
  struct Case {
    void (*low_write)(int, int);
    void (*high_write)(int, int);
    // Pairs take two neighbouring byte offsets, and the swap forms put the low byte at the odd
    // one. Splits use the same offset twice, once in each RAM.
    int low_offset, high_offset;   // where each byte of the 16-bit value goes
    int color;
    Rgb expected;  // value 0x0321 (or 0x3210 for the x4 at the bottom)
    int value;
  };
  // Four-bit components are multiplied by 17. Five-bit ones repeat their top bits at the bottom:
  // 0x401f holds 16 in its upper field, and 16 << 3 | 16 >> 2 = 0x84.
  const Case cases[] = {
      {palette_memory_x4b4g4r4_w, palette_memory_x4b4g4r4_w, 2, 3, 1, {0x11, 0x22, 0x33}, 0x0321},
      {palette_memory_x4b4g4r4_swap_w, palette_memory_x4b4g4r4_swap_w, 3, 2, 1, {0x11, 0x22, 0x33}, 0x0321},
      {palette_memory_x4b4r4g4_swap_w, palette_memory_x4b4r4g4_swap_w, 5, 4, 2, {0x22, 0x11, 0x33}, 0x0321},
      {palette_memory_r4g4b4x4_swap_w, palette_memory_r4g4b4x4_swap_w, 7, 6, 3, {0x33, 0x22, 0x11}, 0x3210},
      {palette_memory_b4g4r4x4_swap_w, palette_memory_b4g4r4x4_swap_w, 9, 8, 4, {0x11, 0x22, 0x33}, 0x3210},
      {palette_memory_x1b5g5r5_w, palette_memory_x1b5g5r5_w, 10, 11, 5, {255, 0, 0x84}, 0x401f},
      {palette_memory_x1b5g5r5_swap_w, palette_memory_x1b5g5r5_swap_w, 13, 12, 6, {255, 0, 0x84}, 0x401f},
      {palette_memory_x1r5g5b5_w, palette_memory_x1r5g5b5_w, 14, 15, 7, {0x84, 0, 255}, 0x401f},
      {palette_memory_x4b4g4r4_split1_w, palette_memory_x4b4g4r4_split2_w, 9, 9, 9, {0x11, 0x22, 0x33}, 0x0321},
      {palette_memory_x4b4r4g4_split1_w, palette_memory_x4b4r4g4_split2_w, 10, 10, 10, {0x22, 0x11, 0x33}, 0x0321},
      {palette_memory_x4r4b4g4_split1_w, palette_memory_x4r4b4g4_split2_w, 11, 11, 11, {0x33, 0x11, 0x22}, 0x0321},
      {palette_memory_r4g4b4x4_split1_w, palette_memory_r4g4b4x4_split2_w, 12, 12, 12, {0x33, 0x22, 0x11}, 0x3210},
      {palette_memory_b4g4r4x4_split1_w, palette_memory_b4g4r4x4_split2_w, 13, 13, 13, {0x11, 0x22, 0x33}, 0x3210},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    c.low_write(c.low_offset, c.value & 0xff);
    c.high_write(c.high_offset, c.value >> 8);
    // Checked only after both writes, because the colour in between mixes the new low byte with
    // whatever the other byte held.
    EXPECT_EQ(color(c.color), c.expected);
  }
  // Splits keep the high byte in the second RAM.
  EXPECT_EQ(palette_memory_upper_r(9), 0x03);
  EXPECT_EQ(palette_memory_r(9), 0x21);
}

TEST_F(PaletteRamTest, FirstByteOfAPairUsesWhatTheOtherByteHeld) {
  // Set directly, bypassing the handler, so the colour changes only with the next write. That
  // write then combines 0x0f and 0x21 into 0x0f21, which gives blue 0xff.
  lower_[3] = 0x0f;
  palette_memory_x4b4g4r4_w(2, 0x21);
  EXPECT_EQ(color(1), (Rgb{0x11, 0x22, 0xff}));
  palette_memory_x4b4g4r4_w(3, 0x03);
  EXPECT_EQ(color(1), (Rgb{0x11, 0x22, 0x33}));
}

TEST_F(PaletteRamTest, WordWritesKeepTheMaskedBits) {
  struct Case {
    void (*handler)(int, int);
    int offset, data;
    uint16_t stored;
    Rgb expected;
  };
  // The upper 16 bits of data mark the stored bits to keep. The first three cases share offset 4
  // and depend on their order: 0x7c1f keeps 0x7c00 and gains 0x00e0, then 0x7ce0 keeps 0x00e0 and
  // gains 0x0300. In the i4 layouts the intensity selects a multiplier for all three components: 0
  // gives black, 1 gives 3 (15 * 3 = 45) and 15 gives 17.
  const Case cases[] = {
      {palette_memory_x1b5g5r5_word_w, 4, 0x7c1f, 0x7c1f, {255, 0, 255}},
      // Byte writes: the low byte (keeping 0xff00), then the high one.
      {palette_memory_x1b5g5r5_word_w, 4, int(0xff000000u | 0x00e0), 0x7ce0, {0, 57, 255}},
      {palette_memory_x1b5g5r5_word_w, 4, 0x00ff0000 | 0x0300, 0x03e0, {0, 255, 0}},
      {palette_memory_x1r5g5b5_word_w, 6, 0x7c00, 0x7c00, {255, 0, 0}},
      {palette_memory_x4b4g4r4_word_w, 8, 0x0321, 0x0321, {0x11, 0x22, 0x33}},
      {palette_memory_x4r4g4b4_word_w, 10, 0x0321, 0x0321, {0x33, 0x22, 0x11}},
      {palette_memory_r4g4b4x4_word_w, 12, 0x3210, 0x3210, {0x33, 0x22, 0x11}},
      {palette_memory_b4g4r4x4_word_w, 14, 0x3210, 0x3210, {0x11, 0x22, 0x33}},
      {palette_memory_i4r4g4b4_word_w, 16, 0x0fff, 0x0fff, {0, 0, 0}},
      {palette_memory_i4r4g4b4_word_w, 16, 0xff21, 0xff21, {255, 34, 17}},
      {palette_memory_r4g4b4i4_word_w, 18, 0xf211, 0xf211, {45, 6, 3}},
      {palette_memory_r4g4b4i4_word_w, 18, 0xfff0, 0xfff0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    c.handler(c.offset, c.data);
    EXPECT_EQ(palette_memory_word_r(c.offset), c.stored);
    // Word offsets count bytes, so offset 18 is colour 9.
    EXPECT_EQ(color(c.offset / 2), c.expected);
  }
}

}  // namespace
