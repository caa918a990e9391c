/*
 * Runs the screen blitters on a hand-built display and compares the frame buffer, pixel by pixel,
 * with a picture worked out independently. `prepare` fills the shared display_state with a random
 * bitmap, a marker-filled frame buffer and unmarked cells; a blitter takes no arguments and works
 * from that state, and `expect_picture` or direct `mode_pixel` checks then read the result. The
 * margins around the picture must still hold the marker afterwards, which exposes writes outside
 * it. The eagle kernels are checked on small worked windows, and the eagle blitters are compared
 * with the 16-bit kernel in turn. A test that calls `prepare` in a loop has to discard the bitmap
 * at the end of each turn.
 */
#include "host/blit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display_fixture.h"

namespace {

using display_test::DisplayFixture;

// One blitter with the rule it must follow: each bitmap pixel becomes a block kx wide and ky high.
// With `scanlines` set just the top line of that block is drawn, and `dirty` tells whether the
// blitter looks at the cell marks.
struct BlitterCase {
  BlitterFunction blit;
  const char* name;
  int depth, kx, ky, scanlines, dirty;
};

// Stringizes the function name as well, so that a failed comparison can say which blitter it came
// from.
#define ROW(fn, depth, kx, ky, s, dirty) BlitterCase{fn, #fn, depth, kx, ky, s, dirty}
const BlitterCase blitter_cases[] = {
    ROW(blitscreen_dirty0_vga, 8, 1, 1, 0, 0),
    ROW(blitscreen_dirty1_vga, 8, 1, 1, 0, 1),
    ROW(blitscreen_dirty0_vesa_1x_1x_8bpp, 8, 1, 1, 0, 0),
    ROW(blitscreen_dirty1_vesa_1x_1x_8bpp, 8, 1, 1, 0, 1),
    ROW(blitscreen_dirty0_vesa_1x_2x_8bpp, 8, 1, 2, 0, 0),
    ROW(blitscreen_dirty1_vesa_1x_2x_8bpp, 8, 1, 2, 0, 1),
    ROW(blitscreen_dirty0_vesa_1x_2xs_8bpp, 8, 1, 2, 1, 0),
    ROW(blitscreen_dirty1_vesa_1x_2xs_8bpp, 8, 1, 2, 1, 1),
    ROW(blitscreen_dirty0_vesa_2x_2x_8bpp, 8, 2, 2, 0, 0),
    ROW(blitscreen_dirty1_vesa_2x_2x_8bpp, 8, 2, 2, 0, 1),
    ROW(blitscreen_dirty0_vesa_2x_2xs_8bpp, 8, 2, 2, 1, 0),
    ROW(blitscreen_dirty1_vesa_2x_2xs_8bpp, 8, 2, 2, 1, 1),
    ROW(blitscreen_dirty0_vesa_3x_2x_8bpp, 8, 3, 2, 0, 0),
    ROW(blitscreen_dirty1_vesa_3x_2x_8bpp, 8, 3, 2, 0, 1),
    ROW(blitscreen_dirty0_vesa_3x_2xs_8bpp, 8, 3, 2, 1, 0),
    ROW(blitscreen_dirty1_vesa_3x_2xs_8bpp, 8, 3, 2, 1, 1),
    ROW(blitscreen_dirty0_vesa_4x_3x_8bpp, 8, 4, 3, 0, 0),
    ROW(blitscreen_dirty1_vesa_4x_3x_8bpp, 8, 4, 3, 0, 1),
    ROW(blitscreen_dirty0_vesa_4x_3xs_8bpp, 8, 4, 3, 1, 0),
    ROW(blitscreen_dirty1_vesa_4x_3xs_8bpp, 8, 4, 3, 1, 1),
    ROW(blitscreen_dirty0_vesa_1x_1x_16bpp, 16, 1, 1, 0, 0),
    ROW(blitscreen_dirty1_vesa_1x_1x_16bpp, 16, 1, 1, 0, 1),
    ROW(blitscreen_dirty0_vesa_1x_2x_16bpp, 16, 1, 2, 0, 0),
    ROW(blitscreen_dirty1_vesa_1x_2x_16bpp, 16, 1, 2, 0, 1),
    ROW(blitscreen_dirty0_vesa_1x_2xs_16bpp, 16, 1, 2, 1, 0),
    ROW(blitscreen_dirty1_vesa_1x_2xs_16bpp, 16, 1, 2, 1, 1),
    ROW(blitscreen_dirty0_vesa_2x_2x_16bpp, 16, 2, 2, 0, 0),
    ROW(blitscreen_dirty1_vesa_2x_2x_16bpp, 16, 2, 2, 0, 1),
    ROW(blitscreen_dirty0_vesa_2x_2xs_16bpp, 16, 2, 2, 1, 0),
    ROW(blitscreen_dirty1_vesa_2x_2xs_16bpp, 16, 2, 2, 1, 1),
};
#undef ROW

// A display set up by hand: a random bitmap, a frame buffer filled with a
// marker value, and a shown area that starts inside the bitmap.
class Blit : public DisplayFixture {
 protected:
  static constexpr uint32_t marker = 0xEE;
  PixelBitmap* bitmap = nullptr;

  void prepare(int depth, int kx, int ky, int columns, int lines, bool dirty) {
    DisplayState& d = display_state;
    bitmap = osd_bitmap_build(columns + 13, lines + 9, depth);
    // The seed depends on the size alone, so a failure repeats with the same pixels on the next
    // run.
    std::mt19937 rng(columns * 7 + lines);
    for (int y = 0; y < bitmap->height; y++)
      for (int x = 0; x < bitmap->width; x++) pixel_set(x, y, rng() & (depth == 8 ? 0xFF : 0xFFFF));
    d.screen_bitmap = bitmap;
    d.skipcolumns = 5;
    d.skiplines = 3;
    d.gfx_display_columns = columns;
    d.gfx_display_lines = lines;
    d.gfx_picture_left = 8;
    d.gfx_picture_top = 2;
    d.cell_blitting = dirty;
    d.gfx_width = 8 + kx * columns + 16;
    d.gfx_height = 2 + ky * lines + 5;
    FrameBuffer& fb = d.frame_buffer;
    const int bytes = depth / 8;
    fb.width = d.gfx_width;
    fb.height = d.gfx_height;
    fb.depth = depth;
    fb.storage.assign(static_cast<size_t>(fb.width) * fb.height * bytes, marker);
    fb.lines.resize(fb.height);
    // The line pointers point into `storage`, so they have to be set after `assign`, which may
    // move it, and they go stale if it is resized later.
    for (int y = 0; y < fb.height; y++) fb.lines[y] = fb.storage.data() + static_cast<size_t>(y) * fb.width * bytes;
    d.cell_grid_columns = DIRTY_GRID_COLUMNS;
    d.cells_marked_now.assign(DIRTY_GRID_SIZE, 0);
    d.cells_marked_before.assign(DIRTY_GRID_SIZE, 0);
    // Pixel i repeated in two and in four bytes: 0x12 gives 0x1212 and 0x12121212.
    for (int i = 0; i < 256; i++) {
      d.pixel_pair_table[i] = static_cast<uint16_t>(i * 0x0101);
      d.pixel_quad_table[i] = i * 0x01010101u;
    }
  }
  // The display lets go of the bitmap before it is freed, so the base class's TearDown does not
  // find a dangling pointer in display_state.
  void TearDown() override {
    display_state.screen_bitmap = nullptr;
    osd_bitmap_discard(bitmap);
    DisplayFixture::TearDown();
  }
  // Takes bitmap coordinates, with the skipped border counted, whereas `mode_pixel` takes frame
  // buffer coordinates. At depth 16 the row pointer is cast before indexing, because x counts
  // pixels and not bytes.
  uint32_t pixel(int x, int y) const {
    return bitmap->depth == 8 ? bitmap->rows[y][x] : reinterpret_cast<uint16_t*>(bitmap->rows[y])[x];
  }
  void pixel_set(int x, int y, uint32_t v) {
    if (bitmap->depth == 8) bitmap->rows[y][x] = static_cast<uint8_t>(v);
    else reinterpret_cast<uint16_t*>(bitmap->rows[y])[x] = static_cast<uint16_t>(v);
  }
  uint32_t mode_pixel(int x, int y) const {
    const FrameBuffer& fb = display_state.frame_buffer;
    return fb.depth == 8 ? fb.lines[y][x] : reinterpret_cast<uint16_t*>(fb.lines[y])[x];
  }
  // The storage is filled byte by byte, so an untouched 16-bit pixel reads as 0xEEEE, which is
  // 0xEE * 0x101.
  uint32_t mode_marker() const { return display_state.frame_buffer.depth == 8 ? marker : marker * 0x101; }

  // The expected mode picture, pixel by pixel: `copied(column, line)` says
  // whether a shown pixel is drawn at all.
  template <typename Copied>
  void expect_picture(const BlitterCase& c, int drawn_columns, Copied copied) {
    const DisplayState& d = display_state;
    for (int y = 0; y < d.gfx_height; y++) {
      for (int x = 0; x < d.gfx_width; x++) {
        uint32_t want = mode_marker();
        // Maps a mode pixel back to its source pixel. With 4 x 3 blocks, mode pixel (17, 6) gives
        // sx = 9 / 4 = 2, sy = 4 / 3 = 1 and sub_line 1, so with scanlines it must still be the
        // marker. Division truncates towards zero, so x = 7 would also give sx 0; that is why the
        // test below compares x and y with the picture's corner first.
        const int sx = (x - d.gfx_picture_left) / c.kx, sy = (y - d.gfx_picture_top) / c.ky;
        const int sub_line = (y - d.gfx_picture_top) % c.ky;
        if (x >= d.gfx_picture_left && y >= d.gfx_picture_top && sx < drawn_columns &&
            sy < d.gfx_display_lines && (!c.scanlines || sub_line == 0) && copied(sx, sy))
          want = pixel(d.skipcolumns + sx, d.skiplines + sy);
        ASSERT_EQ(mode_pixel(x, y), want) << c.name << " at " << x << "," << y;
      }
    }
  }
};

TEST_F(Blit, EveryBlitterMatchesThePerPixelRule) {
  // 302 columns: groups of 4 pixels leave 300 drawn at depth 8; pairs draw all at 16.
  for (const BlitterCase& c : blitter_cases) {
    prepare(c.depth, c.kx, c.ky, 302, 37, c.dirty);
    // With the earlier frame's marks set on the whole grid, a dirty blitter has to draw the same
    // full picture as its plain counterpart, although nothing is marked for the current frame.
    if (c.dirty) {
      std::fill(display_state.cells_marked_before.begin(), display_state.cells_marked_before.end(), 1);
    }
    c.blit();
    expect_picture(c, c.depth == 8 ? 300 : 302, [](int, int) { return true; });
    // The next turn's `prepare` overwrites `bitmap`, so it is freed here. Setting it to null
    // afterwards keeps TearDown from discarding the last one a second time.
    display_state.screen_bitmap = nullptr;
    osd_bitmap_discard(bitmap);
    bitmap = nullptr;
  }
}

TEST_F(Blit, DirtyBlittersCopyOnlyMarkedCellsMergedIntoSpans) {
  for (const BlitterCase& c : blitter_cases) {
    if (!c.dirty) continue;
    prepare(c.depth, c.kx, c.ky, 100, 40, true);
    DisplayState& d = display_state;
    // Cells (1,0) now and (2,0) before form one span; (6,2) is the cut-off
    // last cell (columns 96-99); (4,1) is clean.
    d.cells_marked_now[display_cell_index(16, 0)] = 1;
    d.cells_marked_before[display_cell_index(32, 0)] = 1;
    d.cells_marked_now[display_cell_index(96, 32)] = 1;
    c.blit();
    // The first term is the span of cells 1 and 2, columns 16-47 of the top row; the second is the
    // cut-off corner cell. Anything else drawn fails the comparison.
    expect_picture(c, 100, [](int x, int y) {
      return (y < 16 && x >= 16 && x < 48) || (y >= 32 && x >= 96);
    });
    display_state.screen_bitmap = nullptr;
    osd_bitmap_discard(bitmap);
    bitmap = nullptr;
  }
}

TEST_F(Blit, RegionDirtyMarksOnlyCellsInsideTheShownArea) {
  prepare(8, 1, 1, 100, 40, true);
  DisplayState& d = display_state;
  // Returns the marked cell indices in rising order and clears the marks, so each check sees just
  // the regions reported since the one before.
  auto marked = [&] {
    std::vector<int> cells;
    for (size_t i = 0; i < d.cells_marked_now.size(); i++)
      if (d.cells_marked_now[i]) cells.push_back(static_cast<int>(i));
    std::fill(d.cells_marked_now.begin(), d.cells_marked_now.end(), 0);
    return cells;
  };
  // Bitmap coordinates: the shown area starts at column 5, line 3.
  osd_region_dirty(200, 0, 300, 10, 0);  // right of it
  osd_region_dirty(0, 0, 4, 30, 0);      // left of it
  osd_region_dirty(10, 50, 20, 60, 0);   // below it
  EXPECT_TRUE(marked().empty());
  osd_region_dirty(0, 0, 5 + 17, 3 + 3, 0);  // straddles the top left corner
  EXPECT_EQ(marked(), (std::vector<int>{0, 1}));
  osd_region_dirty(5 + 90, 3 + 30, 5 + 500, 3 + 500, 0);  // straddles the bottom right
  EXPECT_EQ(marked(), (std::vector<int>{256 * 1 + 5, 256 * 1 + 6, 256 * 2 + 5, 256 * 2 + 6}));
  d.cell_blitting = 0;
  osd_region_dirty(10, 10, 20, 20, 0);
  EXPECT_TRUE(marked().empty());
}

// For each x the kernel looks at the window of columns x - 1 and x in lines `a` and `b`, and
// writes two pixels to `upper` and two to `lower`. In the third case the window at x 1 is 5 5 over
// 5 9: three agree, so the whole block becomes 5.
TEST(BlitEagle, KernelFollowsTheThreeOfFourRule) {
  struct Case {
    std::vector<uint8_t> a, b, upper, lower;
  };
  const Case cases[] = {
      // Uniform window: uniform block (the left neighbour of x 0 is 0).
      {{0, 0}, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // Exactly two equal (left column 0 vs right 7): copied as is.
      {{7}, {7}, {0, 7}, {0, 7}},
      // An isolated pixel whose three neighbours agree disappears.
      {{5, 5}, {5, 9}, {0, 5, 5, 5}, {0, 5, 5, 5}},
      // Three agree on the right-hand colour.
      {{3, 4}, {4, 4}, {0, 3, 4, 4}, {0, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.a.size());
    std::vector<uint8_t> upper(2 * n), lower(2 * n);
    eagle_kernel_8bpp(c.a.data(), c.b.data(), n, upper.data(), lower.data());
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(lower, c.lower);
    // Multiplying by 0x101 keeps equal pixels equal, different ones different and 0 at 0, so the
    // 16-bit kernel must choose the same pixels, and the expected values scale by the same factor.
    // It also puts data into the high byte.
    std::vector<uint16_t> a16(c.a.begin(), c.a.end()), b16(c.b.begin(), c.b.end());
    std::vector<uint16_t> u16(2 * n), l16(2 * n);
    for (auto& v : a16) v *= 0x101;
    for (auto& v : b16) v *= 0x101;
    eagle_kernel_16bpp(a16.data(), b16.data(), n, u16.data(), l16.data());
    for (int i = 0; i < 2 * n; i++) {
      EXPECT_EQ(u16[i], c.upper[i] * 0x101);
      EXPECT_EQ(l16[i], c.lower[i] * 0x101);
    }
  }
}

// The 16-bit kernel serves as the reference at both depths, with 8-bit pixels widened, since the
// rule depends on nothing but which pixels are equal.
TEST_F(Blit, EagleBlittersDoubleWholeGroupsAndSkipTheLastLine) {
  for (int depth : {8, 16}) {
    prepare(depth, 2, 2, 302, 20, false);
    // 302 columns: groups of 8 at depth 8 leave 296, groups of 4 at 16 leave 300.
    const int n = depth == 8 ? 296 : 300;
    if (depth == 8) blitscreen_eagle_8bpp();
    else blitscreen_eagle_16bpp();
    const DisplayState& d = display_state;
    std::vector<uint16_t> a(n), b(n), up(2 * n), lo(2 * n);
    // Each step needs the line below it, so 20 shown lines make 19 steps.
    for (int i = 0; i + 1 < d.gfx_display_lines; i++) {
      for (int x = 0; x < n; x++) {
        a[x] = static_cast<uint16_t>(pixel(d.skipcolumns + x, d.skiplines + i));
        b[x] = static_cast<uint16_t>(pixel(d.skipcolumns + x, d.skiplines + i + 1));
      }
      eagle_kernel_16bpp(a.data(), b.data(), n, up.data(), lo.data());
      for (int x = 0; x < 2 * n; x++) {
        ASSERT_EQ(mode_pixel(d.gfx_picture_left + x, d.gfx_picture_top + 2 * i), up[x]) << depth;
        ASSERT_EQ(mode_pixel(d.gfx_picture_left + x, d.gfx_picture_top + 2 * i + 1), lo[x]) << depth;
      }
      // The columns left over from the last whole group are not drawn, so the pixel right after 2
      // * n still holds the marker.
      EXPECT_EQ(mode_pixel(d.gfx_picture_left + 2 * n, d.gfx_picture_top + 2 * i), mode_marker());
    }
    // L shown lines fill 2L - 2 mode lines.
    const int after = d.gfx_picture_top + 2 * d.gfx_display_lines - 2;
    EXPECT_EQ(mode_pixel(d.gfx_picture_left, after), mode_marker()) << depth;
    display_state.screen_bitmap = nullptr;
    osd_bitmap_discard(bitmap);
    bitmap = nullptr;
  }
}

TEST_F(Blit, EagleLineBuffersFitPicturesWiderThan2048Pixels) {
  prepare(16, 2, 2, 1200, 3, false);  // 2400 output pixels per line
  blitscreen_eagle_16bpp();
  const DisplayState& d = display_state;
  // The block's lower right pixel is either copied from `b` or takes the colour that three of the
  // window's four pixels share. Three of four include at least one of the right-hand pair, so the
  // result is `a` or `b` in either case.
  const uint32_t a = pixel(d.skipcolumns + 1199, d.skiplines), b = pixel(d.skipcolumns + 1199, d.skiplines + 1);
  const uint32_t last = mode_pixel(d.gfx_picture_left + 2399, d.gfx_picture_top + 1);
  EXPECT_TRUE(last == b || last == a) << last;
  EXPECT_EQ(mode_pixel(d.gfx_picture_left + 2400, d.gfx_picture_top), mode_marker());
}

TEST_F(Blit, MismatchedOrOutsizedStateWritesNothingOutside) {
  prepare(8, 2, 2, 64, 16, false);
  DisplayState& d = display_state;
  // A 16-bit blitter on an 8-bit bitmap, and a shown area larger than both
  // the bitmap and the mode: nothing is written past either.
  blitscreen_dirty0_vesa_2x_2x_16bpp();
  EXPECT_EQ(mode_pixel(d.gfx_picture_left, d.gfx_picture_top), mode_marker());
  // The bitmap is 77 x 25 and the mode 152 x 39, so 5000 exceeds both by far. The depths match in
  // these calls, which leaves the size limits as the thing that has to stop the blitters.
  d.gfx_display_columns = 5000;
  d.gfx_display_lines = 5000;
  blitscreen_dirty0_vesa_4x_3x_8bpp();
  blitscreen_eagle_8bpp();
  update_screen_unset();
}

}  // namespace
