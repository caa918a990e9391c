#include "host/display.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct OrientationGuard {
  uint32_t saved = Machine->orientation;
  explicit OrientationGuard(uint32_t o) { Machine->orientation = o; }
  ~OrientationGuard() { Machine->orientation = saved; }
};

TEST(DisplayBitmap, LayoutHasSpareRowsAndColumnsOnlyWhenWide) {
  OrientationGuard plain(0);
  struct Case { int width, height, depth, margin, stride; };
  const Case cases[] = {
      {64, 10, 8, 0, 64},      // no margins up to 64 pixels
      {65, 10, 8, 8, 88},      // (65+7)&~7 = 72, plus 16
      {320, 224, 8, 8, 336},
      {320, 224, 16, 8, 672},  // twice the pixels' bytes
      {3, 2, 8, 0, 8},
  };
  for (const Case& c : cases) {
    PixelBitmap* b = osd_bitmap_build(c.width, c.height, c.depth);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.width);
    EXPECT_EQ(b->height, c.height);
    EXPECT_EQ(b->depth, c.depth);
    if (c.height > 1) {
      EXPECT_EQ(b->rows[1] - b->rows[0], c.stride) << c.width;
    }
    EXPECT_EQ(b->rows[0] - b->block, c.margin * c.stride + c.margin) << c.width;
    EXPECT_EQ(b->block_storage.size(), static_cast<size_t>(c.stride) * (c.height + 2 * c.margin));
    osd_bitmap_discard(b);
  }
}

TEST(DisplayBitmap, SwapsSizesForRotatedGamesAndDefaultsDepth) {
  OrientationGuard swapped(ORIENTATION_SWAP_XY);
  PixelBitmap* b = osd_bitmap_build(224, 320, 12);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 320);
  EXPECT_EQ(b->height, 224);
  EXPECT_EQ(b->depth, 8);
  osd_bitmap_discard(b);
  osd_bitmap_discard(nullptr);
  EXPECT_EQ(osd_bitmap_build(-1, 10, 8), nullptr);
}

TEST(DisplayBitmap, WipeClearsPixelsButNotTheSpareArea) {
  OrientationGuard plain(0);
  PixelBitmap* b = osd_bitmap_build(100, 4, 16);
  ASSERT_NE(b, nullptr);
  std::fill(b->block_storage.begin(), b->block_storage.end(), 0xAB);
  osd_bitmap_wipe(b);
  auto* row = reinterpret_cast<uint16_t*>(b->rows[2]);
  for (int x = 0; x < 100; x++) ASSERT_EQ(row[x], 0);
  EXPECT_EQ(b->rows[2][-1], 0xAB);
  EXPECT_EQ(b->rows[2][200], 0xAB);
  EXPECT_EQ(b->block[0], 0xAB);
  osd_bitmap_discard(b);
}

}  // namespace
