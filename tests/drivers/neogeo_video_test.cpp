/*
 * Draws sprite and character scenes into a bitmap and reads the pixels back, and checks the video
 * RAM, palette and raster functions as well. NeogeoVideo::start loads tiles as sprite regions,
 * starts the video and builds the bitmap; after that a test fills neogeo_vram through head,
 * chained and tile, calls draw and looks at pixel or drawn_count. Pen numbers combine the colour
 * and the tile value, so a pixel tells which tile reached it. NeogeoVideoDrawn repeats its tests
 * for each renderer on offer. A test that calls start again tears the screen down first.
 */
#include "drivers/neogeo_board.h"
#include "drivers/neogeo_init.h"
#include "drivers/neogeo_video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/neogeo_sprites.h"
#include "video/graphics_decode.h"
#include "osd.h"
#include "video/palette.h"
#include "support/machine_sandbox.h"
#include "support/neogeo_tiles.h"

// The renderer by name in the tests' names and messages.
static void PrintTo(NeogeoRenderer renderer, std::ostream* out) { *out << neogeo_renderer_name(renderer); }

namespace {

using neogeo_tiles::TilePixels;

// A running machine of the Neo-Geo's screen with `tiles` as sprite data
// (MVS layout, converted by the video start), a colour table whose pen for
// colour c, value v is 16c + v, and a screen bitmap of the given depth.
class NeogeoVideo : public ::testing::Test {
 protected:
  // The order matters: use_machine gets the screen settings, then the regions and the graphics set
  // go onto Machine, and the video start comes after them because it converts those regions. The
  // vectors are members since Machine and the set point into them.
  void start(const std::vector<TilePixels>& tiles, int depth = 8) {
    machine_.visible_rect = ClipRect{8, 311, 0, 223};
    machine_.screen_flags = VIDEO_MODIFIES_PALETTE;
    MachineSandbox::use_machine(machine_, nullptr, 0);
    neogeo_tiles::load_mvs_regions(tiles, region2_, region3_);
    Machine->memory_region[2] = region2_.data();
    Machine->memory_region_length[2] = uint32_t(region2_.size());
    Machine->memory_region[3] = region3_.data();
    Machine->memory_region_length[3] = uint32_t(region3_.size());
    lookup_.resize(4096);
    for (int i = 0; i < 4096; ++i) lookup_[i] = uint16_t(i);
    sprite_set_.color_lookup = lookup_.data();
    sprite_set_.color_code_count = 256;
    sprite_set_.pens_per_code = 16;
    for (auto& g : Machine->graphics) g = nullptr;
    Machine->graphics[2] = &sprite_set_;
    ASSERT_EQ(neogeo_screen_setup_mvs(), 0);
    screen_.reset(osd_bitmap_build(320, 256, depth));
    ASSERT_TRUE(screen_);
  }
  void TearDown() override {
    neogeo_screen_teardown();
    neogeo_board_state().game_type = -1;
    neogeo_auto_anim_frame = 0;
  }

  // Sprite i: chain head at (x, y) with `rows` tiles, or a chained member.
  static void head(int i, int x, int y, int rows, int xzoom = 15, int yzoom = 255) {
    neogeo_vram[0x8000 + i] = uint16_t(xzoom << 8 | yzoom);
    // The top nine bits hold 0x1f0 - y: y 50 gives 446, or 0xdf00 once shifted, and one row makes
    // it 0xdf01.
    neogeo_vram[0x8200 + i] = uint16_t(((0x1f0 - y) & 0x1ff) << 7 | rows);
    // Nine bits of x, so 496 is stored as 0xf800 and stands for -16, and a negative x can be
    // passed as it is.
    neogeo_vram[0x8400 + i] = uint16_t((x & 0x1ff) << 7);
  }
  static void chained(int i, int xzoom = 15) {
    neogeo_vram[0x8000 + i] = uint16_t(xzoom << 8 | 0xff);
    // The chain flag with no x or height of its own: the sprite takes its place from the one
    // before it.
    neogeo_vram[0x8200 + i] = 0x40;
  }
  static void tile(int i, int j, int code, int color, int flags = 0) {
    // Each sprite has 64 words, two for each of 32 tiles: the code, then the colour in the high
    // byte with the flags below.
    neogeo_vram[i * 64 + 2 * j] = uint16_t(code);
    neogeo_vram[i * 64 + 2 * j + 1] = uint16_t(color << 8 | flags);
  }
  void draw() { neogeo_frame_draw(screen_.get(), 0); }
  int pixel(int x, int y) const {
    // Rows are byte pointers; at 16 bits they must be read as words or x would land on half a
    // pixel.
    if (screen_->depth == 16) return reinterpret_cast<uint16_t*>(screen_->rows[y])[x];
    return screen_->rows[y][x];
  }
  // Pixels of the visible area other than the background pen.
  int drawn_count() const {
    int n = 0;
    for (int y = 0; y <= 223; ++y)
      for (int x = 8; x <= 311; ++x) n += pixel(x, y) != background();
    return n;
  }
  // An 8-bit bitmap keeps the low byte alone: colour 20, value 1 is pen 321, which reads back as
  // 65. Colours 16 apart look alike there.
  int pen(int color, int value) const {
    return (16 * color + value) & (screen_->depth == 16 ? 0xffff : 0xff);
  }
  int background() const { return transparency_pen & (screen_->depth == 16 ? 0xffff : 0xff); }

  struct BitmapFree {
    void operator()(PixelBitmap* b) const { osd_bitmap_discard(b); }
  };
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  std::vector<uint8_t> region2_, region3_;
  std::vector<uint16_t> lookup_;
  GraphicsSet sprite_set_;
  std::unique_ptr<PixelBitmap, BitmapFree> screen_;
};

// The picture tests: drawn once with each renderer the host runs.
class NeogeoVideoDrawn : public NeogeoVideo, public testing::WithParamInterface<NeogeoRenderer> {
 protected:
  void SetUp() override { ASSERT_EQ(neogeo_renderer_select(GetParam()), 0); }
  void TearDown() override {
    // The choice of renderer is global; the last one listed is put back so that later tests do not
    // depend on which parameter ran last.
    neogeo_renderer_select(neogeo_renderers_available().back());
    NeogeoVideo::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Renderers, NeogeoVideoDrawn, testing::ValuesIn(neogeo_renderers_available()),
                         testing::PrintToStringParamName());

TEST(NeogeoColor, ConversionExtremes) {
  // The expected levels fit five bits for each colour, four from its nibble and the lowest from
  // bit 14, 13 or 12, widened as v * 8 + v / 4. For red, 0x0800 is v = 16, giving 128 + 4 = 132;
  // 0x0f00 is 30, giving 240 + 7 = 247; 0x4000 is 1, giving 8.
  struct Case {
    uint16_t word;
    NeogeoRgb rgb;
  } cases[] = {
      {0x7fff, {255, 255, 255}}, {0x8000, {0, 0, 0}},     {0x0000, {0, 0, 0}},
      {0x4000, {8, 0, 0}},       {0x2000, {0, 8, 0}},     {0x1000, {0, 0, 8}},
      {0x0f00, {247, 0, 0}},     {0x00f0, {0, 247, 0}},   {0x000f, {0, 0, 247}},
      {0x0800, {132, 0, 0}},
  };
  for (const auto& c : cases) {
    const NeogeoRgb got = neogeo_color_convert(c.word);
    EXPECT_EQ(got.r, c.rgb.r) << std::hex << c.word;
    EXPECT_EQ(got.g, c.rgb.g) << std::hex << c.word;
    EXPECT_EQ(got.b, c.rgb.b) << std::hex << c.word;
  }
}

// The board's maps may be reached before the video starts or after it
// stops: nothing to read or write then.
TEST(NeogeoVideoOutsideARun, HandlersReadZeroAndDropWrites) {
  neogeo_screen_teardown();
  neogeo_vram_word_write(2, 0x1234);
  neogeo_vram_window_write(0x10, 0x1234);
  neogeo_color_ram_write(2, 0x7fff);
  neogeo_color_bank1_select(0, 0);
  EXPECT_EQ(neogeo_vram_word_read(0), 0);
  EXPECT_EQ(neogeo_vram_window_read(0x10), 0);
  EXPECT_EQ(neogeo_color_ram_read(2), 0);
  EXPECT_EQ(neogeo_palette_reload_pending, 0);
}

TEST_F(NeogeoVideo, RegistersStepAndWrapAroundTheVideoRam) {
  start({TilePixels{}});
  struct Case {
    uint16_t address, step;
    uint16_t next;
  } cases[] = {{0xffff, 1, 0x0000}, {0x8200, 0x20, 0x8220}, {0x0000, 0xffff, 0xffff},
               {0x1234, 0, 0x1234}};
  // The step is added modulo 0x10000 after a write: 0xffff + 1 is 0, and a step of 0xffff takes 0
  // to 0xffff, one word backwards.
  for (const auto& c : cases) {
    neogeo_vram_address_write(0, c.address);
    neogeo_vram_step_write(4, c.step);
    neogeo_vram_word_write(2, 0xff00abcd);   // the keep-mask is not merged here
    EXPECT_EQ(neogeo_vram[c.address], 0xabcd);
    EXPECT_EQ(neogeo_vram_address, c.next);
    EXPECT_EQ(neogeo_vram_step_read(4), c.step);
    neogeo_vram_address_write(0, c.address);
    EXPECT_EQ(neogeo_vram_word_read(0), 0xabcd);
  }
  // The window merges byte writes into the word at byte offset / 2.
  neogeo_vram_window_write(0x1fffe, 0x1234);
  // The upper 16 bits mark what to keep: 0x00ff holds on to the low byte, so 0x1234 becomes
  // 0x5634. Byte offset 0x1fffe is word 0xffff.
  neogeo_vram_window_write(0x1fffe, 0x00ff0000 | 0x5600);
  EXPECT_EQ(neogeo_vram_window_read(0x1fffe), 0x5634);
  EXPECT_EQ(neogeo_vram[0xffff], 0x5634);
}

TEST_F(NeogeoVideo, PaletteBanksSwitchOnlyOnAChange) {
  start({TilePixels{}});
  neogeo_color_ram_write(2, 0x7fff);
  EXPECT_EQ(neogeo_palette_bank0[1], 0x7fff);
  neogeo_color_bank0_select(0, 0);
  EXPECT_EQ(neogeo_palette_reload_pending, 0) << "bank 0 is active already";
  neogeo_color_bank1_select(0, 0);
  EXPECT_EQ(neogeo_palette_active, neogeo_palette_bank1);
  EXPECT_EQ(neogeo_palette_reload_pending, 1);
  neogeo_color_ram_write(2, 0x1234);
  neogeo_color_ram_write(2, 0xff000000 | 0x56);   // only the low byte
  EXPECT_EQ(neogeo_color_ram_read(2), 0x1256);
  EXPECT_EQ(neogeo_palette_bank0[1], 0x7fff) << "the inactive bank keeps its words";
  draw();
  EXPECT_EQ(neogeo_palette_reload_pending, 0) << "the draw re-sends the bank";
  neogeo_color_bank1_select(0, 0);
  EXPECT_EQ(neogeo_palette_reload_pending, 0);
  neogeo_color_bank0_select(0, 0);
  EXPECT_EQ(neogeo_color_ram_read(2), 0x7fff);
}

// Tiles: 0 all pen 1; 1 pen 1 in columns 0-7 only; 2 column 0 pen 2, column
// 15 pen 3, the rest pen 1; 3 blank; 8-15 filled with pen 8 + (code - 8).
std::vector<TilePixels> edge_tiles() {
  std::vector<TilePixels> t(16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      t[0][y][x] = 1;
      t[1][y][x] = x < 8 ? 1 : 0;
      t[2][y][x] = x == 0 ? 2 : x == 15 ? 3 : 1;
      for (int c = 8; c < 16; ++c) t[c][y][x] = uint8_t(c);
    }
  return t;
}

TEST_P(NeogeoVideoDrawn, PlainChainedAndWrappedSprites) {
  start(edge_tiles());
  struct Case {
    const char* what;
    void (*set_up)();
    std::vector<std::array<int, 3>> expected;   // x, y, pen
    int drawn;
  } cases[] = {
      {"colour 0 draws nothing", [] { head(0, 100, 50, 1); tile(0, 0, 0, 0); }, {}, 0},
      {"a chain at sprite 0 has no rows", [] { chained(0); tile(0, 0, 0, 5); }, {}, 0},
      {"plain 16x16 tile",
       [] { head(0, 100, 50, 1); tile(0, 0, 0, 5); },
       {{100, 50, 81}, {115, 65, 81}},
       256},
      {"head at x word 0xf800 wraps to -16; its member follows at 0",
       [] {
         // 496 in nine bits is -16, so the head covers columns -16 to -1 and the member starts at
         // 0. The visible area begins at 8, which leaves the member 8 of its 16 columns.
         head(0, 496, 50, 1); tile(0, 0, 0, 5);
         chained(1); tile(1, 0, 0, 6);
       },
       {{8, 50, 97}, {15, 65, 97}},
       8 * 16},
      {"a member pushed past 495 wraps by -512",
       [] {
         head(0, 480, 50, 1); tile(0, 0, 0, 5);
         chained(1); tile(1, 0, 0, 6);   // x 496 -> -16: not drawn
         chained(2); tile(2, 0, 0, 7);   // x 0
       },
       {{8, 50, 113}, {15, 50, 113}},
       8 * 16},
      {"flip x mirrors the columns",
       [] { head(0, 100, 50, 1); tile(0, 0, 2, 5, 1); }, {{100, 50, 83}, {115, 50, 82}}, 256},
      {"auto-animation over 8 tiles replaces the low 3 bits",
       [] { neogeo_auto_anim_frame = 3; head(0, 100, 50, 1); tile(0, 0, 14, 1, 8); },
       {{100, 50, 16 + 9}}, 256},
      {"auto-animation over 4 tiles replaces the low 2 bits",
       [] { neogeo_auto_anim_frame = 3; head(0, 100, 50, 1); tile(0, 0, 14, 1, 4); },
       {{100, 50, 16 + 13}}, 256},
      {"x zoom 0: the head draws columns 0 and 15, each member column 15",
       [] {
         head(0, 100, 50, 1, 0); tile(0, 0, 2, 5);
         chained(1, 0); tile(1, 0, 2, 5);
         chained(2, 0); tile(2, 0, 2, 5);
       },
       {{100, 50, 82}, {101, 50, 83}, {102, 50, 83}, {103, 50, 83}, {104, 50, -1}},
       4 * 16},
  };
  for (const auto& c : cases) {
    std::fill(neogeo_vram, neogeo_vram + NEOGEO_VRAM_WORDS, 0);
    // With the counter at 3, both animation cases get 1 in the replaced bits: code 14 becomes 8 +
    // 1 = 9 over 8 tiles and 12 + 1 = 13 over 4. Back to 0 here for the cases that do not set it.
    neogeo_auto_anim_frame = 0;
    c.set_up();
    draw();
    for (const auto& [x, y, pen] : c.expected)
      EXPECT_EQ(pixel(x, y), pen < 0 ? background() : pen) << c.what << " at " << x << "," << y;
    EXPECT_EQ(drawn_count(), c.drawn) << c.what;
  }
}

TEST_P(NeogeoVideoDrawn, TallSpritesWrapVertically) {
  start(edge_tiles());
  // 32 tiles unshrunk from line 200: tile j lies at 200 + 16 j, less 512 past
  // line 223, so tile 19 covers lines 0-7 and tile 25 lines 88-103.
  for (int rows : {0x20, 0x21, 0x3f}) {
    std::fill(neogeo_vram, neogeo_vram + NEOGEO_VRAM_WORDS, 0);
    head(0, 100, 200, rows);
    for (int j = 0; j < 32; ++j) tile(0, j, 0, j + 1);
    draw();
    EXPECT_EQ(pixel(100, 210), pen(1, 1)) << rows;
    EXPECT_EQ(pixel(100, 0), pen(20, 1)) << rows;
    EXPECT_EQ(pixel(100, 95), pen(26, 1)) << rows;
    EXPECT_EQ(drawn_count(), 224 * 16) << rows;
  }
}

TEST_P(NeogeoVideoDrawn, YZoomZeroLeavesOneLineEvery256Rows) {
  start(edge_tiles());
  head(0, 100, 100, 0x20, 15, 0);
  // Colours tell the tiles apart: 1 for tile 0, 2 for tile 15, 3 for tile 31 and 4 for the rest,
  // which should not appear.
  for (int j = 0; j < 32; ++j) tile(0, j, j == 31 ? 1 : 0, j == 0 ? 1 : j == 15 ? 2 : j == 31 ? 3 : 4);
  draw();
  // Tiles 0, 15 and 31 get one line each; 31 (left half only) lands on
  // tile 0's line.
  EXPECT_EQ(pixel(100, 100), pen(3, 1));
  EXPECT_EQ(pixel(108, 100), pen(1, 1));
  EXPECT_EQ(pixel(99, 100), background());
  EXPECT_EQ(pixel(100, 101), pen(2, 1));
  EXPECT_EQ(drawn_count(), 32);
}

TEST_P(NeogeoVideoDrawn, TilesAtTheEdgesStayInsideTheClip) {
  for (int depth : {8, 16}) {
    start(edge_tiles(), depth);
    const int stride = depth / 8;
    for (int x : {-7, 311}) {
      for (const ClipRect& clip : {ClipRect{8, 311, 0, 223}, ClipRect{0, 319, 0, 255}}) {
        osd_bitmap_wipe(screen_.get());
        for (int y = 0; y < 16; ++y) {
          // Eight bytes on each side of a row are cleared as a guard band, then checked for stray
          // writes after the draw. The bitmap must have that much margin around its rows.
          std::fill_n(screen_->rows[y] - 8, 8, 0);
          std::fill_n(screen_->rows[y] + 320 * stride, 8, 0);
        }
        neogeo_sprite_tile_draw(screen_.get(), &sprite_set_, 0, 5, 0, 0, x, 0, 16, 16, &clip);
        int drawn = 0;
        for (int y = 0; y < 16; ++y) {
          for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(screen_->rows[y][-1 - k], 0) << depth << " x " << x;
            EXPECT_EQ(screen_->rows[y][320 * stride + k], 0) << depth << " x " << x;
          }
          for (int px = 0; px < 320; ++px)
            if (pixel(px, y)) {
              ++drawn;
              EXPECT_TRUE(px >= clip.min_x && px <= clip.max_x) << px;
            }
        }
        // At x -7 the tile covers columns -7 to 8: one column inside the clip from 8 and nine
        // inside the clip from 0. At 311 the right-hand limits 311 and 319 give the same counts.
        const int lo = std::max(x, clip.min_x), hi = std::min(x + 15, clip.max_x);
        EXPECT_EQ(drawn, 16 * std::max(0, hi - lo + 1)) << depth << " x " << x;
      }
    }
    neogeo_screen_teardown();
  }
}

// A tile wholly inside the clip and one crossing its left side take
// different paths; where both show, they must agree.
TEST_P(NeogeoVideoDrawn, InsideAndCrossingTilesAgree) {
  std::vector<TilePixels> tiles = edge_tiles();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tiles[4][y][x] = uint8_t((x * 3 + y * 5) % 16);
  const uint8_t every_other[16] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  const uint8_t ends[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  struct Case {
    int width;
    const uint8_t* map;
    int flip_x, flip_y;
  } cases[] = {{16, nullptr, 0, 0}, {16, nullptr, 1, 0}, {16, nullptr, 0, 1},
               {16, nullptr, 1, 1}, {8, every_other, 0, 0}, {8, every_other, 1, 1},
               {2, ends, 1, 0}};
  const ClipRect clip{8, 311, 0, 223};
  for (int depth : {8, 16}) {
    start(tiles, depth);
    for (const auto& c : cases) {
      if (c.map) std::copy_n(c.map, 16, neogeo_x_draw_map);
      osd_bitmap_wipe(screen_.get());
      neogeo_sprite_tile_draw(screen_.get(), &sprite_set_, 4, 7, c.flip_x, c.flip_y, 100, 20,
                              c.width, 16, &clip);
      neogeo_sprite_tile_draw(screen_.get(), &sprite_set_, 4, 7, c.flip_x, c.flip_y, 2, 60,
                              c.width, 16, &clip);
      // The second copy starts at 2, so its columns 0 to 5 fall left of the clip at 8; the
      // comparison begins at k = 6, the first visible column.
      for (int y = 0; y < 16; ++y)
        for (int k = 6; k < 16; ++k)
          ASSERT_EQ(pixel(100 + k, 20 + y), pixel(2 + k, 60 + y))
              << depth << "-bit, width " << c.width << " flips " << c.flip_x << c.flip_y;
      EXPECT_EQ(pixel(100 + c.width, 20), background()) << "nothing past the drawn width";
    }
    neogeo_screen_teardown();
  }
}

TEST_P(NeogeoVideoDrawn, BothDepthsDrawTheSamePens) {
  std::vector<std::vector<int>> pictures;
  for (int depth : {8, 16}) {
    start(edge_tiles(), depth);
    // Colours stay below 16 in this scene, so the pens fit 8 bits (the highest is 16 * 9 + 10 =
    // 154) and neither depth cuts them.
    head(0, 2, 30, 3, 7, 0x80);
    for (int j = 0; j < 3; ++j) tile(0, j, 8 + j, 3, j & 1);
    chained(1, 7);
    tile(1, 0, 2, 4, 2);
    head(2, 300, 210, 2);
    tile(2, 0, 9, 9);
    tile(2, 1, 10, 9);
    draw();
    // The background pen is cut to the depth and may differ between the two pictures, so it is
    // recorded as -1.
    std::vector<int> p;
    for (int y = 0; y < 224; ++y)
      for (int x = 8; x < 312; ++x) p.push_back(pixel(x, y) == background() ? -1 : pixel(x, y));
    pictures.push_back(p);
    neogeo_screen_teardown();
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

// An 8-bit screen with the shared palette draws from the tiles its one walk
// kept (each with the shrink maps of its own sprite) and marks the colours
// that walk met: the same picture as the 16-bit screen's direct walk, and
// usage flags of exactly the pens the shown tiles hold.
TEST_P(NeogeoVideoDrawn, EightBitPaletteFramesDrawWhatTheirWalkGathered) {
  // Frees the palette at the end of each turn, also when an ASSERT leaves the test early.
  struct PaletteRun {
    ~PaletteRun() { palette_free(); }
  };
  const auto scene = [] {
    std::fill(neogeo_vram, neogeo_vram + NEOGEO_VRAM_WORDS, 0);
    head(0, 20, 20, 2, 7, 0x80);   // a shrunk chain whose members shrink apart
    tile(0, 0, 2, 3);
    tile(0, 1, 8, 4, 1);
    chained(1, 3);
    tile(1, 0, 2, 5, 2);
    tile(1, 1, 9, 5);
    chained(2);
    tile(2, 0, 2, 6);
    head(3, 150, 40, 3, 11, 0x40);
    for (int j = 0; j < 3; ++j) tile(3, j, 10 + j, 7, j);
    head(4, 250, 100, 1, 0);
    tile(4, 0, 2, 8);
    head(5, 500, 60, 1);           // x -12: met by the walk, nothing drawn
    tile(5, 0, 12, 9);
    head(6, 200, 230, 1);          // below the last line
    tile(6, 0, 13, 10);
  };
  std::vector<std::vector<int>> pictures;
  for (const int depth : {16, 8}) {
    machine_.color_count = 4096;
    machine_.color_lookup_length = 4096;
    start(edge_tiles(), depth);
    PaletteRun palette;
    ASSERT_EQ(palette_alloc(), 0);
    palette_init_pens();
    ASSERT_NE(color_usage_flags, nullptr);
    scene();
    draw();
    std::vector<int> p;
    for (int y = 0; y < 224; ++y)
      for (int x = 8; x < 312; ++x) p.push_back(pixel(x, y) == background() ? -1 : pixel(x, y));
    pictures.push_back(p);
    if (depth == 8) {
      // Tile 2 holds pens 1, 2 and 3, tile c of 8 and up pen c alone.
      std::vector<uint8_t> expected(4096, 0);
      const auto mark = [&](int color, std::initializer_list<int> pens) {
        for (int v : pens) expected[size_t(16 * color + v)] = 1;
      };
      for (int color : {3, 5, 6, 8}) mark(color, {1, 2, 3});
      mark(4, {8});
      mark(5, {9});
      mark(7, {10, 11, 12});
      mark(9, {12});
      for (int c = 0; c < 4096; ++c) ASSERT_EQ(color_usage_flags[c], expected[size_t(c)]) << "colour entry " << c;
    }
    neogeo_screen_teardown();
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  // Two blank pictures would also be equal; this makes sure there was something to compare.
  EXPECT_GT(std::count_if(pictures[1].begin(), pictures[1].end(), [](int v) { return v >= 0; }), 500);
}

TEST_F(NeogeoVideo, NoSpriteDataDrawsNoSprites) {
  start({});
  EXPECT_EQ(neogeo_sprite_tile_count, 0u);
  head(0, 100, 50, 4);
  for (int j = 0; j < 4; ++j) tile(0, j, j, 5);
  draw();
  EXPECT_EQ(drawn_count(), 0);
}

TEST_F(NeogeoVideo, RasterBandsAreDrawnOnce) {
  start(edge_tiles());
  neogeo_draw_until_line(screen_.get(), 50);
  neogeo_draw_until_line(screen_.get(), 120);
  neogeo_draw_until_line(screen_.get(), 120);   // empty band: nothing
  neogeo_raster_frame_draw(screen_.get(), 0);
  neogeo_draw_until_line(screen_.get(), 300);    // below the screen
  neogeo_raster_frame_draw(screen_.get(), 0);
  EXPECT_EQ(sandbox_.log_text(),
            "Calculated pen usage for 16 tiles\nrefresh 0-50\nrefresh 51-120\nREFRESH 121-223\nrefresh 0-223\n");
  EXPECT_EQ(neogeo_refresh_from_line, 0);
}

// A fix set of 8x8 characters decoded in the running orientation: character
// c has pen (c + column + row) % 16 at each pixel, pen 0 included.
GraphicsSet* fix_set(std::vector<uint16_t>& lookup) {
  ElementLayout layout{};
  layout.width = layout.height = 8;
  layout.total = 16;
  layout.planes = 4;
  // One source byte holds one pixel in its low half, so the planes are bits 4 to 7 counted from
  // the top. A column is then 8 bits, a row 64 and a character 512.
  for (int p = 0; p < 4; ++p) layout.plane_bit_offset[p] = 4 + p;
  for (int i = 0; i < 8; ++i) {
    layout.column_bit_offset[i] = i * 8;
    layout.row_bit_offset[i] = i * 64;
  }
  layout.element_increment = 512;
  std::vector<uint8_t> source(16 * 64);
  for (int c = 0; c < 16; ++c)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) source[c * 64 + y * 8 + x] = uint8_t((c + x + y) % 16);
  GraphicsSet* set = decode_graphics_set(source, layout);
  lookup.resize(256);
  // Entries from 0x1080 keep the character pens apart from the sprite pens, which stay below
  // 0x1000. Colour 3 gives 0x10b0 to 0x10bf; cut to 8 bits that is still 0xb0 and up, above the 16
  // * 7 + 3 = 115 that the sprites of the orientation test reach.
  for (int i = 0; i < 256; ++i) lookup[i] = uint16_t(0x1080 + i);
  // The set points into the caller's vector, which must outlive it; the caller also frees the set
  // with free_graphics_set.
  set->color_lookup = lookup.data();
  set->color_code_count = 16;
  return set;
}

// Rotated or mirrored screens show the same picture, sprites and fix layer
// alike, transformed as a whole and kept inside the bitmap.
TEST_P(NeogeoVideoDrawn, OrientationTurnsTheWholePicture) {
  std::vector<uint16_t> fix_lookup;
  std::vector<int> upright;
  for (int depth : {8, 16})
  for (uint32_t orientation : {0u, ORIENTATION_SWAP_XY | ORIENTATION_FLIP_X,
                               ORIENTATION_SWAP_XY | ORIENTATION_FLIP_Y,
                               ORIENTATION_FLIP_X | ORIENTATION_FLIP_Y}) {
    // Set before start and fix_set, since the characters are decoded for the orientation in force
    // at that moment.
    Machine->orientation = orientation;
    start(edge_tiles(), depth);
    // Has to follow start, which clears the graphics list.
    GraphicsSet* fix = fix_set(fix_lookup);
    Machine->graphics[0] = fix;
    head(0, 4, 10, 2, 7);
    tile(0, 0, 2, 5, 1);
    tile(0, 1, 9, 6);
    head(1, 300, 200, 1);
    tile(1, 0, 2, 7, 2);
    for (int c = 1; c <= 38; c += 5)
      for (int r = 2; r <= 29; r += 3) neogeo_vram[0x7000 + c * 32 + r] = uint16_t(3 << 12 | (c + r) % 16);
    draw();
    std::vector<int> picture;
    for (int gy = 0; gy <= 223; ++gy)
      for (int gx = 8; gx <= 311; ++gx) {
        // Finds where the upright pixel (gx, gy) went: axes swapped first, then mirrored within
        // the bitmap. With swap and flip x, (8, 0) becomes (0, 8) and then (319, 8).
        int sx = gx, sy = gy;
        if (orientation & ORIENTATION_SWAP_XY) std::swap(sx, sy);
        if (orientation & ORIENTATION_FLIP_X) sx = screen_->width - 1 - sx;
        if (orientation & ORIENTATION_FLIP_Y) sy = screen_->height - 1 - sy;
        picture.push_back(pixel(sx, sy) & (depth == 16 ? 0xffff : 0xff));
      }
    if (orientation == 0 && depth == 16) {
      upright = picture;
      EXPECT_GT(std::count_if(upright.begin(), upright.end(), [](int p) { return p >= 0x1000; }), 0);
      EXPECT_GT(std::count_if(upright.begin(), upright.end(), [](int p) { return p && p < 0x1000; }), 0);
    }
    // Orientation 0 comes first at each depth and becomes the reference for the turned pictures
    // that follow.
    if (orientation == 0)
      upright = picture;
    else
      EXPECT_EQ(picture, upright) << orientation;
    Machine->graphics[0] = nullptr;
    free_graphics_set(fix);
    neogeo_screen_teardown();
  }
  Machine->orientation = 0;
}

}  // namespace
