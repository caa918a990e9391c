// Element drawing and bitmap copies: the drawers against a plain per-pixel
// reference over random sizes, clips, flips, orientations and modes, the
// orientation seen from the game's side, zoom, scrolled copies and fills.
#include "video/drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "driver.h"
#include "video/graphics_decode.h"
#include "host/display.h"

namespace {

// Checks the element drawers, bitmap copies and fills by the pixels they leave behind. The random
// test sends the same draw to draw_element and to the slow reference_draw, on two bitmaps that
// start equal, and then compares their storage; the other tests compare against pixel positions
// worked out by hand. The global Machine supplies the orientation and the pens to both sides, and
// its orientation matters when a bitmap is built, when a set is decoded and when something is
// drawn, so it has to be set before each of these steps. The fixture saves that state, puts in a
// 16-colour machine and restores it afterwards.
struct BitmapFree {
  void operator()(PixelBitmap* b) const { osd_bitmap_discard(b); }
};
using Bitmap = std::unique_ptr<PixelBitmap, BitmapFree>;
// random_set hands its pixel bitmap over to the set with release(), so nothing else in these tests
// frees that bitmap.
struct SetFree {
  void operator()(GraphicsSet* s) const { free_graphics_set(s); }
};
using Set = std::unique_ptr<GraphicsSet, SetFree>;

// Here x counts pixels, not bytes: the rows are byte pointers, so a 16-bit row has to be
// reinterpreted before indexing. Depths other than 16 are read as one byte per pixel.
uint32_t get_pixel(const PixelBitmap* b, int x, int y) {
  if (b->depth == 16) return reinterpret_cast<const uint16_t*>(b->rows[y])[x];
  return b->rows[y][x];
}
// Cuts the value down to the depth of the bitmap, so pen 0x311 is stored as 0x11 in an 8-bit one.
// The reference depends on this when lookup entries are wider than the destination.
void put_pixel(PixelBitmap* b, int x, int y, uint32_t v) {
  if (b->depth == 16)
    reinterpret_cast<uint16_t*>(b->rows[y])[x] = static_cast<uint16_t>(v);
  else
    b->rows[y][x] = static_cast<uint8_t>(v);
}

// A bitmap of stored (screen) size, whatever the orientation.
Bitmap make_bitmap(int width, int height, int depth) {
  // osd_bitmap_build exchanges width and height under a swapping orientation, so the orientation
  // is put to 0 for the call and then restored.
  const uint32_t saved = Machine->orientation;
  Machine->orientation = 0;
  Bitmap b(osd_bitmap_build(width, height, depth));
  Machine->orientation = saved;
  return b;
}

// Same size, same content (the spare area included).
Bitmap clone_bitmap(const PixelBitmap* b) {
  // The sizes are stored sizes already. Equal size and depth give equally long storage, so the
  // assignment below fills the existing buffer and the row pointers of the copy stay valid.
  Bitmap copy = make_bitmap(b->width, b->height, b->depth);
  copy->block_storage = b->block_storage;
  return copy;
}

// The element drawers' rules, one pixel at a time.
void reference_draw(PixelBitmap* dest, const GraphicsSet* set, unsigned code, unsigned color,
                    int flip_x, int flip_y, int x, int y, const ClipRect* clip, int mode, int t) {
  // For this mode t is a game pen number, and the comparison is made with the looked-up pen: t = 3
  // becomes 0x311 with the fixture's pens.
  if (mode == DRAW_SKIP_COLOR) t = Machine->pens[t];
  // Codes and colours past the end wrap around, so code 7 of a 4-element set draws element 3. Both
  // counts must be above zero here.
  code %= set->element_count;
  color %= set->color_code_count;
  const int W = dest->width, H = dest->height;
  ClipRect c{0, W - 1, 0, H - 1};
  const uint32_t o = Machine->orientation;
  // The clip arrives in game coordinates. The exchange has to come before the mirrors, because W
  // and H are stored sizes. Each mirror also trades min for max to keep them in order: with W =
  // 64, columns 3-10 become 53-60.
  if (clip) {
    c = *clip;
    if (o & ORIENTATION_SWAP_XY) c = {clip->min_y, clip->max_y, clip->min_x, clip->max_x};
    if (o & ORIENTATION_FLIP_X) c = {W - 1 - c.max_x, W - 1 - c.min_x, c.min_y, c.max_y};
    if (o & ORIENTATION_FLIP_Y) c = {c.min_x, c.max_x, H - 1 - c.max_y, H - 1 - c.min_y};
  }
  // The flips change places together with the axes. They are not inverted for a mirrored screen,
  // because a decoded set already holds its elements mirrored.
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(x, y);
    std::swap(flip_x, flip_y);
  }
  // The position names the top left corner, so the element's own size is taken off too: at W = 64
  // and width 8, x = 0 becomes 56.
  if (o & ORIENTATION_FLIP_X) x = W - set->width - x;
  if (o & ORIENTATION_FLIP_Y) y = H - set->height - y;
  for (int ey = 0; ey < set->height; ++ey)
    for (int ex = 0; ex < set->width; ++ex) {
      const int dx = x + ex, dy = y + ey;
      // Tested apart from the clip, which may reach beyond the bitmap on any side.
      if (dx < 0 || dx >= W || dy < 0 || dy >= H) continue;
      if (dx < c.min_x || dx > c.max_x || dy < c.min_y || dy > c.max_y) continue;
      // A flip changes which source pixel is read; the rectangle covered in the destination stays
      // the same.
      const int sx = flip_x ? set->width - 1 - ex : ex;
      const int sy = flip_y ? set->height - 1 - ey : ey;
      // The elements lie below one another in a single bitmap, so element n starts at row n *
      // height.
      const uint32_t s = get_pixel(set->pixels, sx, code * set->height + sy);
      // Each colour code owns pens_per_code entries in a row: colour 2 with 16 pens and pixel 5
      // reads entry 37. Without a table the pixel value itself is the pen.
      const uint32_t pen =
          set->color_lookup ? set->color_lookup[color * set->pens_per_code + s] : s;
      const uint32_t d = get_pixel(dest, dx, dy);
      // A stored pixel has no more bits than the destination's depth, so t is cut to the same
      // width before DRAW_ONTO_PEN compares it.
      const uint32_t width_mask = dest->depth == 16 ? 0xffff : 0xff;
      bool write = false;
      switch (mode) {
        case DRAW_OPAQUE: write = true; break;
        // Looks at the pixel before the lookup, while DRAW_SKIP_COLOR looks at the pen after it;
        // two pixels with different values can share one pen.
        case DRAW_SKIP_PEN: write = static_cast<int>(s) != t; break;
        case DRAW_SKIP_COLOR: write = static_cast<int>(pen) != t; break;
        case DRAW_ONTO_PEN: write = d == (static_cast<uint32_t>(t) & width_mask); break;
        // A set bit in t makes the pen of that number transparent: t = 0x5 skips pens 0 and 2.
        case DRAW_SKIP_PEN_MASK: write = !((static_cast<uint32_t>(t) >> (s & 31)) & 1); break;
      }
      if (write) put_pixel(dest, dx, dy, pen);
    }
}

class DrawGfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_machine_ = *Machine;
    saved_cells_ = display_state.cell_blitting;
    machine_.color_count = 16;
    // Machine now points into the fixture, as it does for the pens below, so TearDown must put the
    // old state back before the fixture goes away.
    Machine->machine = &machine_;
    // The pens run 0x011, 0x111, 0x211 and so on. They share their low byte, so they differ in 16
    // bits but not after being cut to 8.
    for (int i = 0; i < 16; ++i) game_pens_[i] = static_cast<uint16_t>(0x100 * i + 0x11);
    Machine->pens = game_pens_;
    Machine->orientation = 0;
  }
  void TearDown() override {
    *Machine = saved_machine_;
    display_state.cell_blitting = saved_cells_;
    display_state.cells_marked_now.clear();
  }

  // Random elements; `lookup` null for a set that is copied as it is (its
  // pixels then as deep as the destination).
  Set random_set(std::mt19937& rng, int width, int height, int count, int pens_per_code,
                 uint16_t* lookup, int codes, int depth, bool masks) {
    // Builds the pixels and the pen masks together, so that a mask always agrees with the element
    // it describes. Ownership of the bitmap passes to the set.
    Set set(new GraphicsSet);
    set->width = width;
    set->height = height;
    set->pixels = make_bitmap(width, height * count, lookup ? 8 : depth).release();
    set->element_count = count;
    set->pens_per_code = pens_per_code;
    set->color_lookup = lookup;
    set->color_code_count = codes;
    if (masks) set->mask_storage.assign(count, 0);
    for (int n = 0; n < count; ++n) {
      // Some elements use few pens, so that the mask shortcuts are taken.
      const int range = (n % 3 == 0) ? 2 : pens_per_code;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint32_t v = rng() % range + (n % 3 == 1 ? 1 : 0);
          // Keeps the value below pens_per_code: where one was added, 15 + 1 of 16 pens wraps to
          // 0.
          const uint32_t value = v % pens_per_code;
          put_pixel(set->pixels, x, n * height + y, value);
          // One bit per pen the element uses. The drawers may skip or simplify work on the
          // strength of this mask, so a missing bit could lose pixels.
          if (masks) set->mask_storage[n] |= 1u << (value & 31);
        }
    }
    // Points into the set's own vector, which must not be resized afterwards.
    if (masks) set->used_pen_masks = set->mask_storage.data();
    return set;
  }

  void mark_cells_on(int width, int height) {
    display_state.cell_blitting = 1;
    display_state.cells_marked_now.assign(DIRTY_GRID_SIZE, 0);
    display_state.skipcolumns = display_state.skiplines = 0;
    display_state.gfx_display_columns = width;
    display_state.gfx_display_lines = height;
  }
  // Adds up the flags, which gives the number of marked cells as long as a flag is 0 or 1.
  int marked_cells() const {
    int n = 0;
    for (uint8_t c : display_state.cells_marked_now) n += c;
    return n;
  }

  MachineState saved_machine_;
  int saved_cells_ = 0;
  MachineDefinition machine_{};
  uint16_t game_pens_[16];
};

// The seed is fixed, and mt19937 yields the same numbers everywhere, so a failing iteration can be
// repeated by its traced number. Adding or moving a random call changes all cases after it.
TEST_F(DrawGfxTest, FastDrawersMatchThePerPixelReference) {
  std::mt19937 rng(1234);
  // Both ends are included, and lo must not be above hi.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  uint16_t lookup[4 * 16];
  for (int iteration = 0; iteration < 4000; ++iteration) {
    SCOPED_TRACE(iteration);
    Machine->orientation = rng() % 8;
    const int depth = rng() % 2 ? 16 : 8;
    const bool with_lookup = rng() % 3 != 0;
    const int ppc = with_lookup ? (rng() % 2 ? 16 : 4) : 1 << pick(1, 4);
    const bool masks = rng() % 4 != 0;
    // About one entry in six is game pen 3, so that DRAW_SKIP_COLOR, which asks for pen 3 at least
    // half the time, finds pixels to skip.
    for (uint16_t& p : lookup) p = static_cast<uint16_t>(rng() % 6 == 0 ? game_pens_[3] : rng());
    const int sw = pick(1, 20), sh = pick(1, 20), count = pick(1, 4);
    const int codes = pick(1, 4);
    Set set = random_set(rng, sw, sh, count, ppc, with_lookup ? lookup : nullptr, codes, depth,
                         masks);
    const int W = rng() % 2 ? pick(8, 64) : pick(65, 130), H = pick(8, 90);
    Bitmap fast = make_bitmap(W, H, depth);
    // Starting values of 0-3 give DRAW_ONTO_PEN something to match; its t can also be 4, which
    // matches nothing at first.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) put_pixel(fast.get(), x, y, rng() % 4);
    Bitmap slow = clone_bitmap(fast.get());

    const int mode = pick(0, 4);
    int t = 0;
    switch (mode) {
      // The upper end, ppc, is a value no pixel has, so nothing is transparent then.
      case DRAW_SKIP_PEN: t = pick(0, ppc); break;
      case DRAW_SKIP_COLOR: t = rng() % 2 ? 3 : pick(0, 15); break;
      case DRAW_ONTO_PEN: t = pick(0, 4); break;
      // Combining two random numbers with AND leaves about a quarter of the bits set, so most pens
      // stay visible.
      case DRAW_SKIP_PEN_MASK: t = static_cast<int>(rng() & rng()); break;
    }
    // Game-side sizes of the destination for positions and clips.
    const bool swap = Machine->orientation & ORIENTATION_SWAP_XY;
    const int GW = swap ? H : W, GH = swap ? W : H;
    // Elements are at most 20 pixels in size, so these ranges include positions wholly off either
    // side.
    const int x = pick(-25, GW + 5), y = pick(-25, GH + 5);
    ClipRect clip{pick(-5, GW), 0, pick(-5, GH), 0};
    // The maximum may fall below the minimum, which gives empty clips as well.
    clip.max_x = pick(clip.min_x - 2, GW + 5);
    clip.max_y = pick(clip.min_y - 2, GH + 5);
    const bool with_clip = rng() % 3 != 0;
    const unsigned code = rng() % (3 * count), color = rng() % (3 * codes);
    const int flip_x = rng() % 2, flip_y = rng() % 2;

    draw_element(fast.get(), set.get(), code, color, flip_x, flip_y, x, y,
                 with_clip ? &clip : nullptr, mode, t);
    reference_draw(slow.get(), set.get(), code, color, flip_x, flip_y, x, y,
                   with_clip ? &clip : nullptr, mode, t);
    // Compares the whole storage rather than the visible pixels, so a write into the spare area
    // fails too.
    ASSERT_EQ(fast->block_storage, slow->block_storage)
        << "mode " << mode << " depth " << depth << " lookup " << with_lookup << " orientation "
        << Machine->orientation << " element " << sw << "x" << sh << " at " << x << "," << y;
  }
}

TEST_F(DrawGfxTest, OrientationIsInvisibleFromTheGameSide) {
  // The same element decoded and drawn under an orientation, read back
  // through that orientation, equals the unrotated drawing.
  std::mt19937 rng(99);
  // One byte per pixel with the value in its low four bits: a row is 5 bytes or 40 bits, an
  // element 7 rows or 280 bits, which makes 35 bytes.
  ElementLayout layout{};
  layout.width = 5;
  layout.height = 7;
  layout.total = 3;
  layout.planes = 4;
  for (int p = 0; p < 4; ++p) layout.plane_bit_offset[p] = 4 + p;
  for (int x = 0; x < 5; ++x) layout.column_bit_offset[x] = x * 8;
  for (int y = 0; y < 7; ++y) layout.row_bit_offset[y] = y * 40;
  layout.element_increment = 280;
  std::vector<uint8_t> source(3 * 35);
  for (uint8_t& b : source) b = static_cast<uint8_t>(rng() % 16);
  uint16_t lookup[32];
  for (int i = 0; i < 32; ++i) lookup[i] = static_cast<uint16_t>(100 + i);
  const int GW = 70, GH = 50;

  Machine->orientation = 0;
  // Decoding turns the pixels by the current orientation, so this set has to be made while it is
  // 0.
  Set plain(decode_graphics_set(source, layout));
  plain->color_lookup = lookup;
  plain->color_code_count = 2;
  for (uint32_t o = 1; o < 8; ++o) {
    SCOPED_TRACE(o);
    Machine->orientation = o;
    Set turned(decode_graphics_set(source, layout));
    turned->color_lookup = lookup;
    turned->color_code_count = 2;
    Bitmap screen(osd_bitmap_build(GW, GH, 8));
    Machine->orientation = 0;
    Bitmap game(osd_bitmap_build(GW, GH, 8));
    // Nothing is cleared between draws, so later elements land on earlier ones and DRAW_ONTO_PEN
    // meets both drawn and empty places. The codes wrap over 3 elements and 2 colours.
    for (int i = 0; i < 40; ++i) {
      const int x = static_cast<int>(rng() % 80) - 8, y = static_cast<int>(rng() % 60) - 8;
      const int fx = rng() % 2, fy = rng() % 2, mode = rng() % 5;
      const ClipRect clip{static_cast<int>(rng() % 20), 40 + static_cast<int>(rng() % 30),
                          static_cast<int>(rng() % 20), 30 + static_cast<int>(rng() % 20)};
      const int t = mode == DRAW_SKIP_PEN_MASK ? 0x5 : mode == DRAW_ONTO_PEN ? 0 : 1;
      Machine->orientation = 0;
      draw_element(game.get(), plain.get(), i, i / 3, fx, fy, x, y, &clip, mode, t);
      Machine->orientation = o;
      draw_element(screen.get(), turned.get(), i, i / 3, fx, fy, x, y, &clip, mode, t);
    }
    const bool swap = o & ORIENTATION_SWAP_XY;
    for (int gy = 0; gy < GH; ++gy)
      for (int gx = 0; gx < GW; ++gx) {
        // Game to stored position: exchange first, then mirror by the stored size. With swap and
        // mirror in X the screen is 50 wide, so game (3, 10) is found at column 39, row 3.
        int sx = swap ? gy : gx, sy = swap ? gx : gy;
        if (o & ORIENTATION_FLIP_X) sx = screen->width - 1 - sx;
        if (o & ORIENTATION_FLIP_Y) sy = screen->height - 1 - sy;
        ASSERT_EQ(screen->rows[sy][sx], game->rows[gy][gx]) << gx << "," << gy;
      }
  }
}

TEST_F(DrawGfxTest, MirroredScreenAndDirtyMarking) {
  std::mt19937 rng(5);
  uint16_t lookup[16];
  // Entries start at 1, so a drawn pixel is never 0 and can be told from the background.
  for (int i = 0; i < 16; ++i) lookup[i] = static_cast<uint16_t>(i + 1);
  Set set = random_set(rng, 8, 8, 3, 16, lookup, 1, 8, true);
  // Element 0 uses pens 0 and 1 only; make element 2 all pen 0.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) set->pixels->rows[16 + y][x] = 0;
  // The pixels were changed by hand, so the mask has to follow: bit 0 alone says that the element
  // is all pen 0.
  set->mask_storage[2] = 1;
  Bitmap screen = make_bitmap(320, 224, 8);
  mark_cells_on(320, 224);

  // Wholly transparent: nothing drawn and nothing marked.
  draw_element(screen.get(), set.get(), 2, 0, 0, 0, 40, 40, nullptr, DRAW_SKIP_PEN, 0);
  EXPECT_EQ(marked_cells(), 0);

  // Mirrored in X: x = 0 lands in columns 312-319; a clip of columns 0-15
  // becomes 304-319. Code 3 wraps to element 0.
  Machine->orientation = ORIENTATION_FLIP_X;
  draw_element(screen.get(), set.get(), 3, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
  for (int x = 0; x < 320; ++x) EXPECT_EQ(screen->rows[3][x] != 0, x >= 312) << x;
  EXPECT_EQ(display_state.cells_marked_now[display_cell_index(312, 3)], 1);
  EXPECT_EQ(display_state.cells_marked_now[display_cell_index(300, 3)], 0);
  // Game columns 0-15 are screen columns 304-319: an element at game x -4
  // shows in 316-319, one at game x 12 in 304-307.
  const ClipRect clip{0, 15, 20, 27};
  draw_element(screen.get(), set.get(), 1, 0, 0, 0, -4, 20, &clip, DRAW_OPAQUE, 0);
  draw_element(screen.get(), set.get(), 1, 0, 0, 0, 12, 20, &clip, DRAW_OPAQUE, 0);
  for (int x = 0; x < 320; ++x)
    EXPECT_EQ(screen->rows[22][x] != 0, (x >= 304 && x <= 307) || x >= 316) << x;

  // The copies do not mark; the fill does.
  display_state.cells_marked_now.assign(DIRTY_GRID_SIZE, 0);
  Bitmap layer = make_bitmap(320, 224, 8);
  bitmap_blit(screen.get(), layer.get(), 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
  EXPECT_EQ(marked_cells(), 0);
  // Wholly outside the 320 columns, and still outside after the mirror, which turns it into -181
  // to -81.
  const ClipRect outside{400, 500, 0, 10};
  bitmap_paint_rect(screen.get(), 5, &outside);
  EXPECT_EQ(marked_cells(), 0);
  const ClipRect corner{0, 16, 0, 0};
  bitmap_paint_rect(screen.get(), 5, &corner);
  EXPECT_GT(marked_cells(), 0);
}

TEST_F(DrawGfxTest, UnusableSetsDrawNothing) {
  std::mt19937 rng(7);
  uint16_t lookup[16] = {};
  Bitmap screen = make_bitmap(32, 32, 16);
  const std::vector<uint8_t> before = screen->block_storage;
  // With no colour codes there is nothing to wrap colour 5 into; a plain modulo would divide by
  // zero.
  Set no_codes = random_set(rng, 8, 8, 1, 16, lookup, 0, 16, false);
  draw_element(screen.get(), no_codes.get(), 0, 5, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
  // Copied as they are, 8-bit pixels cannot fill a 16-bit destination.
  Set shallow = random_set(rng, 8, 8, 1, 4, nullptr, 1, 8, false);
  draw_element(screen.get(), shallow.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
  draw_element(screen.get(), nullptr, 0, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
  draw_element(screen.get(), shallow.get(), 0, 0, 0, 0, 0, 0, nullptr, 7, 0);
  // This set has the right depth, so the extreme positions alone must keep it off the screen.
  // Adding the size to INT32_MAX, or mirroring INT32_MIN, would overflow an int.
  Set deep = random_set(rng, 8, 8, 1, 4, nullptr, 1, 16, false);
  draw_element(screen.get(), deep.get(), 0, 0, 0, 0, INT32_MIN, 0, nullptr, DRAW_OPAQUE, 0);
  draw_element(screen.get(), deep.get(), 0, 0, 0, 0, INT32_MAX, INT32_MAX, nullptr, DRAW_OPAQUE, 0);
  Machine->orientation = ORIENTATION_FLIP_X | ORIENTATION_FLIP_Y;
  draw_element(screen.get(), deep.get(), 0, 0, 0, 0, INT32_MIN, INT32_MIN, nullptr, DRAW_OPAQUE, 0);
  EXPECT_EQ(screen->block_storage, before);
}

TEST_F(DrawGfxTest, ZoomedElements) {
  uint16_t lookup[16];
  for (int i = 0; i < 16; ++i) lookup[i] = static_cast<uint16_t>(0x40 + i);
  std::mt19937 rng(3);
  Set set = random_set(rng, 8, 2, 1, 16, lookup, 1, 8, false);
  // Column x holds pen x + 1, which the table turns into 0x41 + x, so each result names the source
  // column it came from.
  for (int x = 0; x < 8; ++x) set->pixels->rows[0][x] = set->pixels->rows[1][x] = static_cast<uint8_t>(x + 1);
  struct Case {
    int scale;
    int flip_x;
    std::vector<int> row;   // pens of destination row 0 from column 0
  };
  // Scales are 16.16 fixed point, 0x10000 being full size. Half size steps by two source columns
  // and takes 0, 2, 4, 6; the flip reverses those same columns instead of taking 7, 5, 3, 1. The
  // closing 0 checks that drawing stops there.
  const Case cases[] = {
      {0x8000, 0, {0x41, 0x43, 0x45, 0x47, 0}},
      {0x8000, 1, {0x47, 0x45, 0x43, 0x41, 0}},
      {0x10000, 0, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0}},
      // 12 pixels, step 0x8000 / 0.75: columns 0 0 1 1 2 3 3 4 5 5 6 7
      {0x18000, 0, {0x41, 0x41, 0x42, 0x42, 0x43, 0x44, 0x44, 0x45, 0x46, 0x46, 0x47, 0x48, 0}},
  };
  for (const Case& c : cases) {
    Bitmap screen = make_bitmap(20, 4, 8);
    draw_element_zoomed(screen.get(), set.get(), 0, 0, c.flip_x, 0, 0, 0, nullptr, DRAW_SKIP_PEN,
                        0, c.scale, 0x10000);
    for (size_t x = 0; x < c.row.size(); ++x)
      EXPECT_EQ(screen->rows[0][x], c.row[x]) << "scale " << c.scale << " column " << x;
  }
  // Transparent pen, edges of the destination, and factors that give no
  // pixel or the wrong mode.
  Bitmap screen = make_bitmap(20, 4, 8);
  // Four times as wide and twice as high, the element covers rows -2 to 1 from column 16 on.
  // Columns 16-19 all show source column 0, and row 2 lies just below it.
  draw_element_zoomed(screen.get(), set.get(), 0, 0, 0, 0, 16, -2, nullptr, DRAW_SKIP_PEN, 2,
                      0x40000, 0x20000);
  EXPECT_EQ(screen->rows[1][16], 0x41);
  EXPECT_EQ(screen->rows[1][19], 0x41);
  EXPECT_EQ(screen->rows[2][19], 0);
  const std::vector<uint8_t> before = screen->block_storage;
  draw_element_zoomed(screen.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, 0, 0x10000);
  draw_element_zoomed(screen.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, -5, 0x10000);
  draw_element_zoomed(screen.get(), set.get(), 0, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0, 0x10000, 0x10000);
  EXPECT_EQ(screen->block_storage, before);

  // The zoomed copy of a bitmap through the identity table.
  Bitmap art = make_bitmap(4, 4, 8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) art->rows[y][x] = static_cast<uint8_t>(10 * y + x);
  Bitmap big = make_bitmap(8, 8, 8);
  const ClipRect all{0, 7, 0, 7};
  // At double size, destination (7, 7) reads source (3, 3), value 33, and row 2, column 5 reads
  // row 1, column 2, value 12. The transparent value 255 does not occur in the picture.
  bitmap_blit_zoomed(big.get(), art.get(), 0, 0, 0, 0, &all, DRAW_SKIP_PEN, 255, 0x20000, 0x20000);
  EXPECT_EQ(big->rows[7][7], 33);
  EXPECT_EQ(big->rows[2][5], 12);
}

// Scrolled copies: every destination pixel shows the source pixel the
// scroll values put there, the wrapped-around parts included.
TEST_F(DrawGfxTest, ScrolledCopiesWrapAround) {
  // W x H in game coordinates; read and written through the orientation.
  const int W = 64, H = 32;
  // The % operator keeps the sign of its left side: -40 % 32 is -8, which the second step brings
  // to 24.
  auto modulo = [](int v, int n) { return ((v % n) + n) % n; };
  // A single value moves the whole picture; several split it into equal bands, here 4 rows or 8
  // columns each.
  struct Case {
    const char* name;
    std::vector<int> rows, columns;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one each", {13}, {-40}},
      {"a full negative turn", {}, std::vector<int>(8, -H)},
      {"columns", {}, {0, 5, 5, -3, 31, 32, 1000, -1}},
      {"rows", {1, 2, -70, 63, 0, 0, 9, 64}, {}},
      {"row plus columns", {50}, {3, 3, 7, -1, 0, 12, 20, 30}},
      {"column plus rows", {5, 60, -2, 33}, {25}},
  };
  for (uint32_t o : {0u, ORIENTATION_SWAP_XY | ORIENTATION_FLIP_X, ORIENTATION_FLIP_Y}) {
    Machine->orientation = o;
    Bitmap layer(osd_bitmap_build(W, H, 8));
    // Game pixel (gx, gy) of a bitmap in screen orientation.
    auto at = [o](PixelBitmap* b, int gx, int gy) -> uint8_t& {
      int sx = (o & ORIENTATION_SWAP_XY) ? gy : gx, sy = (o & ORIENTATION_SWAP_XY) ? gx : gy;
      if (o & ORIENTATION_FLIP_X) sx = b->width - 1 - sx;
      if (o & ORIENTATION_FLIP_Y) sy = b->height - 1 - sy;
      return b->rows[sy][sx];
    };
    // Values run from 1 to 251, so a pixel the copy missed does not pass for a copied one.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) at(layer.get(), x, y) = static_cast<uint8_t>((x * 7 + y * 3) % 251 + 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(o);
      Bitmap screen(osd_bitmap_build(W, H, 8));
      const ClipRect clip{0, W - 1, 0, H - 1};
      bitmap_blit_scrolled(screen.get(), layer.get(), static_cast<int>(c.rows.size()),
                           c.rows.data(), static_cast<int>(c.columns.size()), c.columns.data(),
                           c.rows.empty() && c.columns.empty() ? nullptr : &clip, DRAW_OPAQUE, 0);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          // The single scroll is undone first, because bands are chosen by source position. In
          // "row plus columns", x = 10 with row scroll 50 comes from column 24, which is band 3
          // with scroll -1, so the pixel is read one row further down.
          int sx = x, sy = y;
          if (c.rows.size() == 1) sx = modulo(x - c.rows[0], W);
          if (c.columns.size() == 1) sy = modulo(y - c.columns[0], H);
          if (c.columns.size() > 1) sy = modulo(y - c.columns[sx / (W / c.columns.size())], H);
          if (c.rows.size() > 1) sx = modulo(x - c.rows[sy / (H / c.rows.size())], W);
          ASSERT_EQ(at(screen.get(), x, y), at(layer.get(), sx, sy)) << x << "," << y;
        }
    }
  }
  Machine->orientation = 0;
  Bitmap layer = make_bitmap(W, H, 8);
  layer->rows[5][5] = 9;
  // Scroll values for rows and columns at once draw nothing.
  Bitmap screen = make_bitmap(W, H, 8);
  const int two[] = {1, 2};
  const ClipRect clip{0, W - 1, 0, H - 1};
  bitmap_blit_scrolled(screen.get(), layer.get(), 2, two, 2, two, &clip, DRAW_OPAQUE, 0);
  EXPECT_EQ(screen->rows[5][5], 0);
  // A source without columns has nothing to wrap around.
  PixelBitmap empty;
  // The wrap works modulo the source width, and a width of 0 cannot be divided by.
  empty.width = 0;
  empty.height = 4;
  bitmap_blit_scrolled(screen.get(), &empty, 1, two, 0, nullptr, &clip, DRAW_OPAQUE, 0);
  EXPECT_EQ(screen->rows[5][5], 0);
}

TEST_F(DrawGfxTest, CopiesAndFillsFollowTheOrientation) {
  Machine->orientation = ORIENTATION_SWAP_XY | ORIENTATION_FLIP_Y;
  // Game-side 6x4 picture: stored 4 wide and 6 high.
  Bitmap layer(osd_bitmap_build(6, 4, 16));
  Bitmap screen(osd_bitmap_build(6, 4, 16));
  ASSERT_EQ(layer->width, 4);
  // Each value names its stored position, and none equals a fill pen used below.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) put_pixel(layer.get(), x, y, 0x1000 + 16 * y + x);
  // A transparent value skips one pixel; the rest is copied as is.
  put_pixel(layer.get(), 2, 2, 0x0777);
  put_pixel(screen.get(), 2, 2, 0x0abc);
  bitmap_blit(screen.get(), layer.get(), 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0x0777);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(get_pixel(screen.get(), x, y), x == 2 && y == 2 ? 0x0abcu : 0x1000u + 16 * y + x);

  // Fill pens with equal and unequal bytes; game rectangle x 1-2, y 0-1 is
  // stored columns 0-1, rows 3-4 after the exchange and the mirror in Y.
  for (int pen : {0x1212, 0x1234}) {
    SCOPED_TRACE(pen);
    // The exchange gives columns 0-1 and rows 1-2; the mirror over 6 rows then turns rows 1-2 into
    // 3-4.
    const ClipRect rect{1, 2, 0, 1};
    bitmap_paint_rect(screen.get(), pen, &rect);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 4; ++x)
        if (x <= 1 && (y == 3 || y == 4)) EXPECT_EQ(get_pixel(screen.get(), x, y), static_cast<uint32_t>(pen));
        else EXPECT_NE(get_pixel(screen.get(), x, y), static_cast<uint32_t>(pen));
  }
  Machine->orientation = 0;
  Bitmap small = make_bitmap(5, 3, 8);
  // Without a rectangle the whole bitmap is filled, and the pen is cut to 8 bits.
  bitmap_paint_rect(small.get(), 0x1e7, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(small->rows[y][x], 0xe7);
}

}  // namespace
