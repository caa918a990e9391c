// Artwork: a PNG backdrop stretched to the screen, element lists with their
// colours and golden circle masks, the colour budget, and overlay shades.
#include "video/artwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "video/drawing.h"
#include "video/graphics_decode.h"
#include "host/colors.h"
#include "host/display.h"
#include "host/options.h"
#include "formats/png.h"
#include "png/png_fixtures.h"
#include "support/machine_sandbox.h"

namespace {

// Ends a list of overlay elements.
constexpr OverlayElement end_of_list = {.left = -1, .right = 0, .top = 0, .bottom = 0, .r = 0, .g = 0, .b = 0, .alpha = 0};

// Gives the tests a 256-colour machine, an 8-bit screen of 74 x 46 and the folder of PNG fixtures.
// The host's artwork folder and the artwork option are global, so they are saved before being
// changed and put back afterwards.
class ArtworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(saved_dir_, sizeof saved_dir_, "%s", host_options.artwork_dir);
    std::snprintf(host_options.artwork_dir, sizeof host_options.artwork_dir, "%s", png_fixture_dir);
    saved_artwork_ = options.artwork;
    options.artwork = 1;
    machine_.color_count = 256;
    Machine->machine = &machine_;
    Machine->orientation = 0;
    // A pen never equals its index, so a test can tell a mapped pixel from an unmapped one: index
    // 8 gives 108, and index 200 gives 300 & 255 = 44.
    for (int i = 0; i < 256; i++) pens_[i] = uint16_t((100 + i) & 0xff);
    Machine->pens = pens_;
    // Twice the 37 x 23 fixture.
    screen_ = osd_bitmap_build(74, 46, 8);
    Machine->screen = screen_;
  }
  void TearDown() override {
    std::snprintf(host_options.artwork_dir, sizeof host_options.artwork_dir, "%s", saved_dir_);
    options.artwork = saved_artwork_;
    osd_bitmap_discard(screen_);
  }
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  uint16_t pens_[256];
  PixelBitmap* screen_ = nullptr;
  char saved_dir_[OPTIONS_TEXT_MAX] = {};
  uint8_t saved_artwork_ = 0;
};

TEST_F(ArtworkTest, OptionOffLoadsNothing) {
  // With the option off the call must return null before any message naming a PNG reaches the log.
  options.artwork = 0;
  EXPECT_EQ(artwork_from_png("depth8.png", 8, 200), nullptr);
  EXPECT_EQ(sandbox_.log_text().find("PNG"), std::string::npos);
}

TEST_F(ArtworkTest, HalfSizePngIsStretchedToTheScreen) {
  PixelBitmap* picture = nullptr;
  std::vector<uint8_t> palette, alpha;
  int palette_count, alpha_count;
  // Loads the same file unscaled, as the reference for the stretched copy.
  ASSERT_EQ(png_load_artwork_image("depth8.png", &picture, &palette, &palette_count, &alpha, &alpha_count), 1);
  ArtworkImage* a = artwork_from_png("depth8.png", 8, 256);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->palette_count, palette_count);
  EXPECT_EQ(a->first_pen, 8);
  // One source pixel covers a 2 x 2 block: screen pixel (5, 3) comes from source pixel (2, 1).
  for (int y = 0; y < 46; y++)
    for (int x = 0; x < 74; x++) ASSERT_EQ(a->index_image->rows[y][x], picture->rows[y / 2][x / 2]) << x << "," << y;
  // Has to run before pens_image is read. An index is moved up by the first pen, 8, and then
  // looked up in the machine's pens, so index 0 becomes pens_[8] = 108.
  artwork_pens_assign(a);
  EXPECT_EQ(a->pens_image->rows[3][5], uint8_t(pens_[8 + a->index_image->rows[3][5]]));
  // The test owns both the artwork and the reference bitmap, and they are released separately.
  artwork_release(a);
  osd_bitmap_discard(picture);
}

TEST_F(ArtworkTest, TooManyColoursAreRefused) {
  struct Case {
    const char* name;
    int max_colors;
    std::vector<OverlayElement> elements;
    int found;
  };
  std::vector<OverlayElement> many;
  // Red alone repeats after 256 values, so the high bits go into green. Entry 256 is (0, 1, 0) and
  // differs from entry 0, which makes 300 distinct colours.
  for (int i = 0; i < 300; i++)
    many.push_back({.left = 0, .right = 3, .top = 0, .bottom = 3, .r = uint8_t(i), .g = uint8_t(i >> 8), .b = 0, .alpha = 255});
  many.push_back(end_of_list);
  const Case cases[] = {
      {"png", 100, {}, 198},  // two of its 200 entries unused
      {"elements", 2,
       {{0, 9, 0, 9, 1, 2, 3, 255}, {0, 9, 0, 9, 4, 5, 6, 255}, {0, 9, 0, 9, 7, 8, 9, 255}, end_of_list}, 3},
      // The per-colour arrays hold 256: the 257th colour is refused first.
      {"elements beyond the arrays", 1000, many, 257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log grows through the whole test, so the length before the call marks where this case's
    // own messages start.
    const size_t before = sandbox_.log_text().size();
    // An empty element list selects the PNG route.
    ArtworkImage* a = c.elements.empty() ? artwork_from_png("depth8.png", 8, c.max_colors)
                                         : artwork_from_elements(c.elements.data(), 8, c.max_colors);
    EXPECT_EQ(a, nullptr);
    const std::string log = sandbox_.log_text().substr(before);
    char line[80];
    // The limit reported is the smaller of the caller's and the arrays' 256, so a caller allowing
    // 1000 still reads 256. The count in that case stops at 257, although the list holds 300
    // colours.
    std::snprintf(line, sizeof line, "Too many colors in overlay.\nColors found: %d  Max Allowed: %d\n",
                  c.found, std::min(c.max_colors, 256));
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
}

TEST_F(ArtworkTest, ElementsShareColoursAndDrawCircles) {
  // The first two elements have the same colour and alpha and must share an entry, leaving two
  // colours of which one is translucent. In the third, bottom = -1 marks a circle: left and top
  // are its centre and right is its radius.
  const OverlayElement elements[] = {
      {.left = 0, .right = 9, .top = 0, .bottom = 4, .r = 255, .g = 0, .b = 0, .alpha = 128},
      {.left = 20, .right = 29, .top = 0, .bottom = 4, .r = 255, .g = 0, .b = 0, .alpha = 128},
      {.left = 40, .right = 4, .top = 30, .bottom = -1, .r = 0, .g = 0, .b = 255, .alpha = 255},
      end_of_list,
  };
  ArtworkImage* a = artwork_from_elements(elements, 8, 10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->palette_count, 2);
  EXPECT_EQ(a->alpha_count, 1);
  EXPECT_EQ(a->index_image->rows[4][25], 0);
  // A radius-4 circle of colour 1 centred on (40, 30).
  const char* golden[] = {"...XX...", ".XXXXXX.", ".XXXXXX.", "XXXXXXXX",
                          "XXXXXXXX", ".XXXXXX.", ".XXXXXX.", "...XX..."};
  // The mask starts at (40 - 4, 30 - 4) = (36, 26) and is 8 pixels wide, so the circle covers
  // columns 36 to 43. Pixels outside it read 0.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(a->index_image->rows[26 + y][36 + x], golden[y][x] == 'X' ? 1 : 0) << x << "," << y;
  artwork_release(a);
}

// A translucent colour after an opaque one: before, it was never matched
// (two entries for one colour) and sat past the translucent indices.
TEST_F(ArtworkTest, TranslucentColourAfterAnOpaqueOneIsOneEntryAmongTheTranslucent) {
  const OverlayElement elements[] = {
      {.left = 40, .right = 49, .top = 0, .bottom = 4, .r = 0, .g = 0, .b = 255, .alpha = 255},
      {.left = 0, .right = 9, .top = 0, .bottom = 4, .r = 255, .g = 0, .b = 0, .alpha = 128},
      {.left = 20, .right = 29, .top = 0, .bottom = 4, .r = 255, .g = 0, .b = 0, .alpha = 128},
      {.left = 60, .right = 69, .top = 0, .bottom = 4, .r = 255, .g = 0, .b = 0, .alpha = 64},
      end_of_list,
  };
  ArtworkImage* a = artwork_from_elements(elements, 8, 10);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->palette_count, 3);
  EXPECT_EQ(a->alpha_count, 2);
  // Translucent colours take the lowest indices whatever their place in the list. The blue comes
  // first in the list but gets index 2, after the reds with alpha 128 and 64, which differ only in
  // alpha and so stay apart.
  struct Pixel {
    int x;
    int color;
    uint8_t r, b, alpha;
  } pixels[] = {{5, 0, 255, 0, 128}, {25, 0, 255, 0, 128}, {65, 1, 255, 0, 64}, {45, 2, 0, 255, 0}};
  for (const Pixel& p : pixels) {
    const int color = a->index_image->rows[2][p.x];
    EXPECT_EQ(color, p.color) << p.x;
    // The palette holds three bytes for a colour, red first and blue third.
    EXPECT_EQ(a->palette[size_t(color) * 3], p.r) << p.x;
    EXPECT_EQ(a->palette[size_t(color) * 3 + 2], p.b) << p.x;
    // The alpha array is read for translucent colours alone, so the 0 given for the opaque blue is
    // never compared.
    if (color < a->alpha_count) { EXPECT_EQ(a->alpha[size_t(color)], p.alpha) << p.x; }
  }
  artwork_release(a);
}

TEST_F(ArtworkTest, OverlayShades) {
  // A translucent red of 16 x 10 pixels and an opaque blue.
  const OverlayElement elements[] = {
      {.left = 0, .right = 15, .top = 0, .bottom = 9, .r = 255, .g = 0, .b = 0, .alpha = 128},
      {.left = 30, .right = 39, .top = 0, .bottom = 9, .r = 0, .g = 0, .b = 255, .alpha = 255},
      end_of_list,
  };
  ArtworkImage* a = artwork_from_elements(elements, 8, 40);
  ASSERT_NE(a, nullptr);
  // Indexed by pen number, three bytes for each, so the artwork's first colour starts at byte 8 *
  // 3.
  std::vector<uint8_t> palette(256 * 3, 0);
  // Budget 20: 3 + 160 / ((20 - 2 + 1 - 3) -> 10) = 19 shades of red.
  ASSERT_EQ(artwork_build_overlay_alpha(a, palette.data(), 20), 1);
  // One entry for each brightness from 0 to 255, holding the pen to use. Pens 8 and 9 are the two
  // colours, and the 18 extra shades of red run from 10 to 27.
  ASSERT_EQ(a->alpha_colors.size(), 256u);
  EXPECT_EQ(a->alpha_colors[0], 8);           // brightness 0: the colour itself
  EXPECT_EQ(a->alpha_colors[255], 10 + 17);   // the 18th extra shade, after both colours
  EXPECT_EQ(palette[27 * 3], 255);            // full value
  EXPECT_LE(palette[8 * 3], 128);             // the colour at alpha 128
  EXPECT_EQ(palette[9 * 3 + 2], 255);         // the opaque blue as it is
  // Turns the pen numbers into the machine's pens: brightness 0 goes from 8 to pens_[8] = 108. It
  // needs the alpha colours built above.
  overlay_pens_assign(a);
  EXPECT_EQ(a->alpha_table[0], pens_[8]);
  artwork_release(a);

  // Covered by an opaque colour: no translucent pixel, no division by 0.
  const OverlayElement hidden[] = {
      {.left = 0, .right = 3, .top = 0, .bottom = 3, .r = 1, .g = 1, .b = 1, .alpha = 100},
      {.left = 0, .right = 73, .top = 0, .bottom = 45, .r = 0, .g = 0, .b = 255, .alpha = 255},
      end_of_list,
  };
  // The blue rectangle is drawn later and fills the full 74 x 46 screen, so no pixel of the
  // translucent colour remains. That colour still keeps index 0 and therefore pen 8.
  a = artwork_from_elements(hidden, 8, 40);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(artwork_build_overlay_alpha(a, palette.data(), 20), 1);
  EXPECT_EQ(a->alpha_colors[0], 8);
  // A budget too small for three shades a colour: built, with the warning.
  ASSERT_EQ(artwork_build_overlay_alpha(a, palette.data(), 2), 1);
  EXPECT_NE(sandbox_.log_text().find("Too many colors in overlay. Vector colors may be wrong.\n"),
            std::string::npos);
  artwork_release(a);
}

TEST_F(ArtworkTest, FitScalesToTheScreen) {
  OverlayElement e[] = {{.left = 0, .right = 36, .top = 0, .bottom = 22, .r = 0, .g = 0, .b = 0, .alpha = 0},
                        {.left = 10, .right = 4, .top = 6, .bottom = -1, .r = 0, .g = 0, .b = 0, .alpha = 0},
                        end_of_list};
  // The elements are changed in place. They span 37 x 23, half the screen each way, so coordinates
  // double: 36 becomes 72 and 22 becomes 44. For the circle the centre and the radius double, but
  // the -1 must survive because it is what marks a circle.
  artwork_fit_elements(e, 74, 46);
  EXPECT_EQ(e[0].right, 72);
  EXPECT_EQ(e[0].bottom, 44);
  EXPECT_EQ(e[1].left, 20);
  EXPECT_EQ(e[1].right, 8);
  EXPECT_EQ(e[1].bottom, -1);
}

TEST_F(ArtworkTest, BlackPensOfAnElementShowTheBackdrop) {
  // Host pen 0 black, every other pen grey.
  for (int p = 0; p < 256; p++)
    for (int c = 0; c < 3; c++) colors_state.hardware_palette_copy[p][c] = uint8_t(p ? 128 : 0);
  // The display's bitmap is global and is put back at the end, since TearDown discards the one
  // lent here.
  PixelBitmap* saved = display_state.screen_bitmap;
  display_state.screen_bitmap = screen_;
  // Comes after the palette is filled, as the black pens are found from its colours.
  artwork_black_pens_update();
  GraphicsSet set;
  set.width = set.height = 4;
  set.pixels = osd_bitmap_build(4, 4, 8);
  set.element_count = 1;
  set.pens_per_code = 2;
  // The set borrows this array, which must outlive the drawing call. Element pixel 0 becomes host
  // pen 0, the black one, and pixel 1 becomes pen 5.
  uint16_t lookup[2] = {0, 5};   // pen 0 of the element is black
  set.color_lookup = lookup;
  set.color_code_count = 1;
  // A checkerboard puts black and coloured pixels side by side in every row.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) set.pixels->rows[y][x] = uint8_t((x + y) & 1);
  PixelBitmap* backdrop = osd_bitmap_build(74, 46, 8);
  // The value 9 differs from the empty screen's 0 and the element's 5, so a pixel's source can be
  // read from its value.
  for (int y = 0; y < 46; y++)
    for (int x = 0; x < 74; x++) backdrop->rows[y][x] = 9;
  const ClipRect clip = {.min_x = 0, .max_x = 10, .min_y = 0, .max_y = 45};   // cuts the last column
  artwork_draw_element_backdrop(screen_, &set, 0, 0, 0, 0, 8, 3, &clip, backdrop);
  for (int y = 0; y < 46; y++)
    for (int x = 0; x < 74; x++) {
      // The element is drawn at (8, 3) and would cover columns 8 to 11, but the clip ends at 10.
      const bool inside = x >= 8 && x <= 10 && y >= 3 && y <= 6;
      // At (8, 3) the sum is 0, the pen is black and the backdrop's 9 shows. At (9, 3) the sum is
      // 1 and the element's 5 is drawn. Outside the element the screen must keep its 0, without
      // any backdrop.
      const int expected = !inside ? 0 : (((x - 8) + (y - 3)) & 1) ? 5 : 9;
      ASSERT_EQ(screen_->rows[y][x], expected) << x << "," << y;
    }
  osd_bitmap_discard(backdrop);
  osd_bitmap_discard(set.pixels);
  display_state.screen_bitmap = saved;
}

}  // namespace
