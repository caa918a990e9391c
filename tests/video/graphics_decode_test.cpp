// Decoding of graphics layouts into sets in every orientation, pen masks and
// the decoding of a machine's list from its regions.
#include "video/graphics_decode.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver.h"
#include "osd.h"

namespace {

// Keeps the fields of the running machine these tests change.
class GfxDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = *Machine; }
  void TearDown() override {
    free_machine_graphics();
    *Machine = saved_;
  }
  MachineState saved_;
};

// One byte per pixel, rows of `width` bytes: pixel (c, r) of element n is
// byte n * width * height + r * width + c (its low `planes` bits).
ElementLayout byte_layout(int width, int height, int total, int planes = 8) {
  ElementLayout layout{};
  layout.width = static_cast<uint16_t>(width);
  layout.height = static_cast<uint16_t>(height);
  layout.total = static_cast<uint32_t>(total);
  layout.planes = static_cast<uint16_t>(planes);
  for (int p = 0; p < planes; ++p) layout.plane_bit_offset[p] = 8 - planes + p;
  for (int x = 0; x < width; ++x) layout.column_bit_offset[x] = x * 8;
  for (int y = 0; y < height; ++y) layout.row_bit_offset[y] = y * width * 8;
  layout.element_increment = static_cast<int16_t>(width * height * 8);
  return layout;
}

// The layout of 8x8 characters with 4 planes packed as nibbles, columns
// spread over four 8-byte groups.
ElementLayout fix_layout(int total) {
  ElementLayout layout{};
  layout.width = 8;
  layout.height = 8;
  layout.total = static_cast<uint32_t>(total);
  layout.planes = 4;
  const uint32_t planes[] = {0, 1, 2, 3};
  const uint32_t columns[] = {132, 128, 196, 192, 4, 0, 68, 64};
  for (int p = 0; p < 4; ++p) layout.plane_bit_offset[p] = planes[p];
  for (int x = 0; x < 8; ++x) layout.column_bit_offset[x] = columns[x];
  for (int y = 0; y < 8; ++y) layout.row_bit_offset[y] = y * 8;
  layout.element_increment = 256;
  return layout;
}

uint8_t stored(const GraphicsSet* set, int n, int x, int y) {
  return set->pixels->rows[n * set->height + y][x];
}

TEST_F(GfxDecodeTest, EveryOrientationStoresThePictureAsTheScreenShowsIt) {
  // A 5x3 element (not square, so an exchange is visible) whose pixel values
  // name their position; two elements so the second element's rows are used.
  const int W = 5, H = 3;
  const ElementLayout layout = byte_layout(W, H, 2);
  std::vector<uint8_t> source(2 * W * H);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);

  for (uint32_t orientation = 0; orientation < 8; ++orientation) {
    SCOPED_TRACE(orientation);
    Machine->orientation = orientation;
    GraphicsSet* set = decode_graphics_set(source, layout);
    ASSERT_NE(set, nullptr);
    const bool swap = orientation & ORIENTATION_SWAP_XY;
    const int SW = swap ? H : W, SH = swap ? W : H;
    EXPECT_EQ(set->width, SW);
    EXPECT_EQ(set->height, SH);
    EXPECT_EQ(set->pixels->width, SW);
    EXPECT_EQ(set->pixels->height, 2 * SH);
    // Game pixel (gx, gy) appears on screen after the exchange, then the
    // mirrors across the screen-orientation element.
    for (int n = 0; n < 2; ++n)
      for (int gy = 0; gy < H; ++gy)
        for (int gx = 0; gx < W; ++gx) {
          int sx = swap ? gy : gx, sy = swap ? gx : gy;
          if (orientation & ORIENTATION_FLIP_X) sx = SW - 1 - sx;
          if (orientation & ORIENTATION_FLIP_Y) sy = SH - 1 - sy;
          ASSERT_EQ(stored(set, n, sx, sy), source[n * W * H + gy * W + gx])
              << "element " << n << " game pixel " << gx << "," << gy;
        }
    free_graphics_set(set);
  }
}

TEST_F(GfxDecodeTest, PlanesGiveMostSignificantBitFirstAndMasksFollowThePlaneCount) {
  Machine->orientation = 0;
  struct Case {
    int planes;
    bool has_masks;
  };
  for (const Case& c : {Case{1, true}, Case{5, true}, Case{6, false}, Case{8, false}}) {
    SCOPED_TRACE(c.planes);
    // 8x1 elements; plane p is byte p of the element, so the pixel in
    // column x has bit (planes - 1 - p) from bit x of byte p.
    ElementLayout layout{};
    layout.width = 8;
    layout.height = 1;
    layout.total = 2;
    layout.planes = static_cast<uint16_t>(c.planes);
    for (int p = 0; p < c.planes; ++p) layout.plane_bit_offset[p] = p * 8;
    for (int x = 0; x < 8; ++x) layout.column_bit_offset[x] = x;
    layout.element_increment = static_cast<int16_t>(c.planes * 8);
    std::vector<uint8_t> source(2 * c.planes, 0);
    source[0] = 0x80;   // element 0: first plane set in column 0 only
    source[c.planes - 1] |= 0x01;   // last plane set in column 7
    // element 1 stays all zero
    GraphicsSet* set = decode_graphics_set(source, layout);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->pens_per_code, 1 << c.planes);
    const int top = 1 << (c.planes - 1);
    EXPECT_EQ(stored(set, 0, 0, 0), c.planes == 1 ? 1 : top);
    EXPECT_EQ(stored(set, 0, 7, 0), 1);
    EXPECT_EQ(stored(set, 0, 3, 0), 0);
    EXPECT_EQ(set->used_pen_masks != nullptr, c.has_masks);
    if (c.has_masks) {
      EXPECT_EQ(set->used_pen_masks[0], (1u << 0) | (1u << 1) | (1u << (top & 31)));
      EXPECT_EQ(set->used_pen_masks[1], 1u) << "an all-zero element holds pen 0";
    }
    free_graphics_set(set);
  }
}

TEST_F(GfxDecodeTest, PackedCharacterLayoutAndTwoIndependentSetsFromOneRegion) {
  Machine->orientation = 0;
  MachineDefinition machine{};
  machine.color_lookup_length = 64;
  Machine->machine = &machine;
  uint16_t lookup[64] = {};
  Machine->color_lookup = lookup;

  // One character in each half of the region; the first stays blank, the
  // second has pen 0xb in column 5 of row 0 (bits 0-3) and pen 0xc in
  // column 4 of row 1 (bits 12-15).
  std::vector<uint8_t> region(0x40, 0);
  region[0x20 + 0] = 0xb0;
  region[0x20 + 1] = 0x0c;
  Machine->memory_region[1] = region.data();
  Machine->memory_region_length[1] = static_cast<uint32_t>(region.size());
  const ElementLayout layout = fix_layout(1);
  const GraphicsDecodeEntry list[] = {
      {1, 0, &layout, 0, 16}, {1, 0x20, &layout, 16, 3}, {-1, 0, nullptr, 0, 0}};
  ASSERT_EQ(decode_machine_graphics(list), 0);
  GraphicsSet* first = Machine->graphics[0];
  GraphicsSet* second = Machine->graphics[1];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Machine->graphics[2], nullptr);
  EXPECT_NE(first->pixels, second->pixels);
  EXPECT_EQ(first->used_pen_masks[0], 1u);
  EXPECT_EQ(stored(second, 0, 5, 0), 0xb);
  EXPECT_EQ(stored(second, 0, 4, 1), 0xc);
  EXPECT_EQ(second->used_pen_masks[0], (1u << 0) | (1u << 0xb) | (1u << 0xc));
  EXPECT_EQ(first->color_lookup, lookup);
  EXPECT_EQ(second->color_lookup, lookup + 16);
  // 64 table entries hold 4 codes of 16 pens; the second set starts at 16.
  EXPECT_EQ(first->color_code_count, 4);
  EXPECT_EQ(second->color_code_count, 3);
  free_machine_graphics();
  EXPECT_EQ(Machine->graphics[0], nullptr);
}

TEST_F(GfxDecodeTest, FullSizeCharacterSetsInBothAxes) {
  // 4096 characters from each half of a 256 KB region, upright and turned.
  std::vector<uint8_t> region(0x40000, 0);
  region[0x20000 + 4095 * 32] = 0x50;   // last character of the second half: column 5 = pen 5
  Machine->memory_region[1] = region.data();
  Machine->memory_region_length[1] = static_cast<uint32_t>(region.size());
  Machine->color_lookup = nullptr;
  const ElementLayout layout = fix_layout(4096);
  const GraphicsDecodeEntry list[] = {
      {1, 0, &layout, 0, 16}, {1, 0x20000, &layout, 0, 16}, {-1, 0, nullptr, 0, 0}};
  for (uint32_t orientation : {0u, ORIENTATION_SWAP_XY}) {
    SCOPED_TRACE(orientation);
    Machine->orientation = orientation;
    ASSERT_EQ(decode_machine_graphics(list), 0);
    const GraphicsSet* set = Machine->graphics[1];
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->element_count, 4096);
    EXPECT_EQ(set->pixels->height, 4096 * 8);
    const bool swap = orientation != 0;
    EXPECT_EQ(stored(set, 4095, swap ? 0 : 5, swap ? 5 : 0), 5);
    EXPECT_EQ(set->used_pen_masks[4095], (1u << 0) | (1u << 5));
    free_machine_graphics();
  }
}

TEST_F(GfxDecodeTest, ShortOrMissingRegionsDecodeBlankAndBadLayoutsFail) {
  Machine->orientation = 0;
  Machine->machine = nullptr;
  Machine->color_lookup = nullptr;
  std::vector<uint8_t> region(5, 0xff);   // far less than one element
  Machine->memory_region[1] = region.data();
  Machine->memory_region_length[1] = 5;
  Machine->memory_region[2] = nullptr;
  Machine->memory_region_length[2] = 0;
  const ElementLayout layout = fix_layout(4);
  const GraphicsDecodeEntry list[] = {{1, 0, &layout, 0, 1},
                                      {1, 3, &layout, 0, 1},
                                      {1, 0x7fffffff, &layout, 0, 1},
                                      {2, 0, &layout, 0, 1},
                                      {-1, 0, nullptr, 0, 0}};
  ASSERT_EQ(decode_machine_graphics(list), 0);
  // The 5 bytes reach rows 0-4 of columns with offsets below 40 only.
  EXPECT_EQ(stored(Machine->graphics[0], 0, 5, 0), 0xf);
  EXPECT_EQ(stored(Machine->graphics[0], 0, 0, 0), 0) << "bits past the region read as 0";
  EXPECT_EQ(Machine->graphics[0]->used_pen_masks[3], 1u);
  for (int i = 2; i < 4; ++i) EXPECT_EQ(Machine->graphics[i]->used_pen_masks[0], 1u);
  free_machine_graphics();

  ElementLayout too_wide = fix_layout(1);
  too_wide.width = 65;
  ElementLayout no_planes = fix_layout(1);
  no_planes.planes = 0;
  ElementLayout no_elements = fix_layout(0);
  for (const ElementLayout* bad : {&too_wide, &no_planes, &no_elements}) {
    EXPECT_EQ(decode_graphics_set(region, *bad), nullptr);
    const GraphicsDecodeEntry failing[] = {
        {1, 0, &layout, 0, 1}, {1, 0, bad, 0, 1}, {-1, 0, nullptr, 0, 0}};
    EXPECT_EQ(decode_machine_graphics(failing), 1);
    EXPECT_EQ(Machine->graphics[0], nullptr) << "sets decoded before the failure are freed";
  }
}

TEST_F(GfxDecodeTest, DecodingOneElementAgainFollowsChangedSource) {
  Machine->orientation = ORIENTATION_SWAP_XY | ORIENTATION_FLIP_Y;
  const ElementLayout layout = byte_layout(4, 2, 3, 4);
  std::vector<uint8_t> source(24, 1);
  GraphicsSet* set = decode_graphics_set(source, layout);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->used_pen_masks[1], 0u + (1u << 1));
  source[8 + 1 * 4 + 3] = 7;   // element 1, game column 3, row 1
  decode_one_element(set, 1, source, layout);
  decode_one_element(set, 99, source, layout);   // ignored
  // Exchanged: screen x = game row 1, screen y = game column 3, mirrored in Y.
  EXPECT_EQ(stored(set, 1, 1, set->height - 1 - 3), 7);
  EXPECT_EQ(set->used_pen_masks[1], (1u << 1) | (1u << 7));
  EXPECT_EQ(set->used_pen_masks[0], 1u << 1);
  free_graphics_set(set);
  free_graphics_set(nullptr);
}

TEST_F(GfxDecodeTest, PenMasksReplacedByAVideoStartBelongToTheSet) {
  const ElementLayout layout = byte_layout(2, 2, 4, 4);
  const std::vector<uint8_t> source(16, 3);
  struct Case {
    size_t count;        // masks offered
    int result;
    bool masks_after;    // the set has masks afterwards
  };
  const Case cases[] = {
      {4, 0, true}, {4096, 0, true},  // as many as elements, or more
      {3, 1, true},                   // fewer: drawing could read past them
      {0, 0, false},                  // none: no shortcut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    GraphicsSet* set = decode_graphics_set(source, layout);
    ASSERT_NE(set, nullptr);
    // Replaced twice: the first replacement is freed by the second.
    ASSERT_EQ(graphics_set_replace_pen_masks(set, std::vector<uint32_t>(8, 0xf0)), 0);
    std::vector<uint32_t> masks(c.count, 0x5);
    EXPECT_EQ(graphics_set_replace_pen_masks(set, std::move(masks)), c.result);
    ASSERT_EQ(set->used_pen_masks != nullptr, c.masks_after);
    if (c.masks_after) {
      EXPECT_EQ(set->used_pen_masks[3], c.result == 0 ? 0x5u : 0xf0u);
      if (c.count > 4 && c.result == 0) { EXPECT_EQ(set->used_pen_masks[c.count - 1], 0x5u); }
    }
    // Decoding an element again writes into the masks the set holds now.
    decode_one_element(set, 0, source, layout);
    if (c.masks_after) { EXPECT_EQ(set->used_pen_masks[0], 1u << 3); }
    free_graphics_set(set);  // under the leak checker: nothing left, nothing freed twice
  }
  EXPECT_EQ(graphics_set_replace_pen_masks(nullptr, std::vector<uint32_t>(4)), 1);
}

}  // namespace
