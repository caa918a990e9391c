// The core tests' fake host: real bitmaps of the same layout as the host's,
// one screen bitmap per display opening, and no files, keys or sound.
#include "support/fake_osd.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "driver.h"
#include "support/machine_sandbox.h"
#include "support/state_dir.h"

namespace {

// Checks size, depth and the place of pixel 0 for each case, then marks the last byte of the last
// row to see that the wipe reaches it.
TEST(FakeOsd, BitmapsHaveTheHostLayout) {
  MachineSandbox sandbox;
  struct Case {
    uint32_t orientation;
    int width, height, depth;
    int want_width, want_height, want_depth;
    // For the 16-bit case this is 8 * 480 + 8 = 3848 bytes, where 224 * 2 = 448 of each 480 are
    // pixels; for the 100-pixel case it is 8 * 120 + 8 = 968.
    long want_margin;  // bytes from the block to pixel 0 of row 0
  } const cases[] = {
      {.orientation = 0, .width = 32, .height = 8, .depth = 8,
       .want_width = 32, .want_height = 8, .want_depth = 8, .want_margin = 0},
      {.orientation = ORIENTATION_SWAP_XY, .width = 320, .height = 224, .depth = 16,
       .want_width = 224, .want_height = 320, .want_depth = 16, .want_margin = 8 * 480 + 8},
      {.orientation = 0, .width = 100, .height = 3, .depth = 12,
       .want_width = 100, .want_height = 3, .want_depth = 8, .want_margin = 8 * 120 + 8},
  };
  for (const auto& c : cases) {
    // Must be set before the build, which reads it: with ORIENTATION_SWAP_XY a request for 320 x
    // 224 gives 224 x 320.
    Machine->orientation = c.orientation;
    PixelBitmap* b = osd_bitmap_build(c.width, c.height, c.depth);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.want_width);
    EXPECT_EQ(b->height, c.want_height);
    EXPECT_EQ(b->depth, c.want_depth);
    EXPECT_EQ(b->rows[0] - b->block, c.want_margin);
    // The index counts bytes, not pixels: 224 * 16 / 8 - 1 = 447.
    b->rows[b->height - 1][b->width * b->depth / 8 - 1] = 7;
    osd_bitmap_wipe(b);
    EXPECT_EQ(b->rows[b->height - 1][b->width * b->depth / 8 - 1], 0);
    osd_bitmap_discard(b);
  }
  EXPECT_EQ(osd_bitmap_build(-1, 4, 8), nullptr);
}

TEST(FakeOsd, DisplayFilesAndSoundAnswerLikeAnAbsentHost) {
  PixelBitmap* screen = osd_display_open(40, 30, 0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(fake_osd_screen(), screen);
  EXPECT_EQ(screen->width, 40);
  osd_display_shutdown();
  EXPECT_EQ(fake_osd_screen(), nullptr);
  EXPECT_EQ(osd_fopen("game", "a.bin", FILETYPE_ROM, 0), nullptr);
  // Holds only while no StateDir is alive, as its destructor clears the folder again.
  EXPECT_EQ(osd_fopen("game", "game", FILETYPE_STATE, 1), nullptr);  // no folder named
  EXPECT_EQ(osd_sample_status(0), -1);
  EXPECT_EQ(osd_key_down(1), 0);
}

TEST(FakeOsd, StateFilesLiveInTheTestsFolder) {
  StateDir dir;
  GameFile* out = osd_fopen("chip", "chip", FILETYPE_STATE, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(osd_file_write(out, "[chip.0]\n", 9), 9);
  // Closing flushes the stream; until then the nine bytes may still sit in its buffer and dir.text
  // could miss them.
  osd_file_close(out);
  EXPECT_EQ(dir.text("chip"), "[chip.0]\n");
  GameFile* in = osd_fopen("chip", "chip", FILETYPE_STATE, 0);
  ASSERT_NE(in, nullptr);
  char text[16] = {};
  // Asks for 16 bytes and gets the 9 that exist: a short count at the end of the file is not an
  // error.
  EXPECT_EQ(osd_file_read(in, text, sizeof text), 9);
  osd_file_close(in);
  EXPECT_EQ(osd_fopen("other", "other", FILETYPE_STATE, 0), nullptr);
}

}  // namespace
