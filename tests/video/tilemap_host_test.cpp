// Tile maps: scrolled, clipped, flipped, transparent, split and prioritised
// layers against a per-pixel reference drawer; fetch and render tracking.
#include "video/tilemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "host/display.h"
#include "support/machine_sandbox.h"

namespace {

// The layer is 128 x 64 pixels, larger than the 60 x 48 screen, so scrolling can wrap and some
// tiles stay out of sight.
constexpr int kCols = 16, kRows = 8, kTile = 8;
constexpr int kLayerW = kCols * kTile, kLayerH = kRows * kTile;

// Tile content: pens 0-3 drawn from an allowed set per tile, and a per-tile
// flip and priority.
struct TileSource {
  // Each tile is 64 bytes, row by row: pixel (px, py) is at py * 8 + px.
  uint8_t pixels[kRows][kCols][kTile * kTile];
  uint32_t masks[kRows][kCols];
  uint16_t pens[4] = {0x140, 0x151, 0x162, 0x173};   // host pens are the low bytes
  int fetches = 0;
  bool flips = false;
};
// Global because fetch is a plain function with no context argument; SetUp resets it so that no
// counts or flips leak between tests.
TileSource source;

// Callback handed to tilemap_new: it answers through the global tile_desc. The pointers it stores
// lead into source, which lives as long as the program. The counter lets a test see exactly which
// updates asked for tiles.
void fetch(int col, int row) {
  source.fetches++;
  tile_desc.pixels = source.pixels[row][col];
  tile_desc.pens = source.pens;
  tile_desc.pen_mask = source.masks[row][col];
  // Bit 0 mirrors odd columns and bit 1 odd rows, so tile (3, 1) gets 3 and tile (3, 2) gets 1.
  // layer_pen must follow the same rule.
  tile_desc.flags = source.flips ? uint8_t((col & 1) | (row & 1) << 1) : 0;
  tile_desc.priority = uint8_t((col + row) & 1);
}

// Fills the pixels and masks of all tiles. Unrestricted tiles use all four pens; restricted ones
// use a subset chosen by column.
void fill_source(bool restricted) {
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kCols; c++) {
      // Allowed pens: every subset of {0..3} appears among the tiles.
      const int allowed = restricted ? (c + r * kCols) % 16 : 15;
      // With 16 columns the row term vanishes modulo 16, so allowed equals the column: column 5
      // (0b0101) may use pens 0 and 2 in every row.
      std::vector<int> set;
      for (int p = 0; p < 4; p++)
        if (allowed & (1 << p)) set.push_back(p);
      // Column 0 allows nothing; giving it pen 0 avoids a modulo by zero below and yields tiles
      // that are wholly pen 0.
      if (set.empty()) set.push_back(0);
      uint32_t mask = 0;
      for (int i = 0; i < kTile * kTile; i++) {
        const int pen = set[size_t((i * 7 + c * 3 + r * 5 + i / 5) % int(set.size()))];
        source.pixels[r][c][i] = uint8_t(pen);
        // The mask is gathered from the pixels written, so it always agrees with them: a tile of
        // pens 0 and 2 gets 0b101.
        mask |= 1u << pen;
      }
      source.masks[r][c] = mask;
    }
}

// Modulo that never goes negative for a positive m: mod(-7, 64) is (-7 + 64) % 64 = 57, where
// plain % would give -7.
int mod(int v, int m) { return ((v % m) + m) % m; }

// One x offset per band of rows and one y offset per band of columns. The sizes become the band
// counts of the map, and an empty vector leaves that axis unscrolled.
struct Scroll {
  std::vector<int> rows, cols;
};

// Layer coordinates shown at (dx, dy), or false where nothing is drawn.
bool layer_at(const Scroll& s, int dx, int dy, int* lx, int* ly) {
  const int nr = int(s.rows.size()), nc = int(s.cols.size());
  if (nr == 0 && nc == 0) {
    *lx = dx, *ly = dy;
  } else if (nc == 0) {
    *lx = mod(dx - s.rows[size_t(dy / (kLayerH / nr))], kLayerW), *ly = dy;
  } else if (nr == 0) {
    *ly = mod(dy - s.cols[size_t(dx / (kLayerW / nc))], kLayerH), *lx = dx;
  } else if (nr == 1 && nc == 1) {
    *lx = mod(dx - s.rows[0], kLayerW), *ly = mod(dy - s.cols[0], kLayerH);
  } else if (nr == 1) {
    *lx = mod(dx - s.rows[0], kLayerW);
    *ly = mod(dy - s.cols[size_t(*lx / (kLayerW / nc))], kLayerH);
  } else if (nc == 1) {
    *ly = mod(dy - s.cols[0], kLayerH);
    *lx = mod(dx - s.rows[size_t(*ly / (kLayerH / nr))], kLayerW);
  } else {
    // Several bands on both axes draw nothing, and the caller then expects the background. The
    // output coordinates are left unset here.
    return false;
  }
  return *lx < kLayerW && *ly < kLayerH;
}

// Pen index of the layer pixel (before the pens table).
int layer_pen(int lx, int ly, int* priority) {
  const int c = lx / kTile, r = ly / kTile;
  int px = lx % kTile, py = ly % kTile;
  // Undoes the tile's mirroring, as set in fetch: in an odd column screen pixel 1 reads stored
  // pixel 6.
  if (source.flips && (c & 1)) px = kTile - 1 - px;
  if (source.flips && (r & 1)) py = kTile - 1 - py;
  *priority = (c + r) & 1;
  return source.pixels[r][c][py * kTile + px];
}

// Holds a screen and machine definition for each test; the usual sequence is tilemap_new, scroll
// or clip settings, update, then drawing.
class TilemapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The maxima are inclusive: 0 to 59 is 60 pixels, matching the bitmap built below.
    machine_.visible_rect = {.min_x = 0, .max_x = 59, .min_y = 0, .max_y = 47};
    Machine->machine = &machine_;
    Machine->orientation = 0;
    Machine->color_lookup = nullptr;
    // 60 pixels wide: no spare pixels around the rows.
    screen_ = osd_bitmap_build(60, 48, 8);
    Machine->screen = screen_;
    tilemap_system_init();
    source = TileSource{};
    fill_source(false);
  }
  void TearDown() override {
    // Most tests leave their map allocated, so it is released here, before the bitmap goes.
    tilemap_free_all();
    osd_bitmap_discard(screen_);
  }
  void clear_screen(uint8_t pen) {
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 60; x++) screen_->rows[y][x] = pen;
  }
  // Fetching precedes rendering, and drawing comes after both. A change to the map shows in the
  // fetch count only once this has run.
  void update(TileMapRecord* map) {
    tilemap_fetch_dirty_tiles(map);
    tilemap_render_tiles(map);
  }

  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  PixelBitmap* screen_ = nullptr;
};

TEST_F(TilemapTest, UnsupportedTileSizesAreRefused) {
  for (auto [w, h] : {std::pair{24, 24}, {8, 16}, {0, 0}, {64, 64}})
    EXPECT_EQ(tilemap_new(fetch, TILEMAP_OPAQUE, w, h, 4, 4, 0, 0), nullptr) << w;
  EXPECT_NE(tilemap_new(fetch, TILEMAP_OPAQUE, 32, 32, 2, 2, 0, 0), nullptr);
  // The clip is logged with exclusive ends: the inclusive maxima 59 and 47 appear as 60 and 48.
  EXPECT_NE(sandbox_.log_text().find("cached tilemap info:\ntilewidth,tileheight:32,32\n"
                                     "cols,rows:2,2\nscroll_rows,scroll_cols:0,0\nclip: 0,0,60,48\n"),
            std::string::npos);
}

TEST_F(TilemapTest, ScrolledOpaqueLayersMatchTheReference) {
  struct Case {
    const char* name;
    Scroll scroll;
  };
  // Equal neighbouring offsets (5, 5 and 9, 9) stand next to different ones, and some offsets are
  // negative or larger than the layer: 200 on a width of 128 shows layer x 56 at screen x 0.
  const Case cases[] = {
      {"fixed", {}},
      {"one of each", {{13}, {-7}}},
      {"row bands", {{5, 5, -30, 200}, {}}},
      {"column bands", {{}, {3, -11}}},
      {"one row, column bands", {{-21}, {9, 9, 40, 1, 2, 3, 4, 5}}},
      {"row bands, one column", {{70, 3}, {-50}}},
      {"both several", {{1, 2}, {3, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tilemap_free_all();
    TileMapRecord* map = tilemap_new(fetch, TILEMAP_OPAQUE, kTile, kTile, kCols, kRows,
                                     int(c.scroll.rows.size()), int(c.scroll.cols.size()));
    ASSERT_NE(map, nullptr);
    for (size_t i = 0; i < c.scroll.rows.size(); i++) tilemap_scroll_x_store(map, int(i), c.scroll.rows[i]);
    for (size_t i = 0; i < c.scroll.cols.size(); i++) tilemap_scroll_y_store(map, int(i), c.scroll.cols[i]);
    update(map);
    // 0xee is the low byte of none of the four pens, so an untouched pixel can't be mistaken for a
    // drawn one.
    clear_screen(0xee);
    // Priorities alternate like a chessboard, so both passes are needed to cover the layer.
    tilemap_draw_layer(screen_, map, 0);
    tilemap_draw_layer(screen_, map, 1);
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 60; x++) {
        int lx, ly, priority;
        const int expected = layer_at(c.scroll, x, y, &lx, &ly)
                                 ? source.pens[layer_pen(lx, ly, &priority)] & 0xff
                                 : 0xee;
        // ASSERT ends the test at the first wrong pixel instead of reporting thousands.
        ASSERT_EQ(screen_->rows[y][x], expected) << x << "," << y;
      }
  }
}

TEST_F(TilemapTest, TransparentFlippedTilesOfOnePriorityStayInsideTheClip) {
  fill_source(true);
  // Set before the map exists, so that every fetch reports the flips.
  source.flips = true;
  TileMapRecord* map = tilemap_new(fetch, TILEMAP_TRANSPARENT, kTile, kTile, kCols, kRows, 1, 1);
  map->transparency_pen = 0;
  // A clip whose edges are not on the 8-pixel grid, with the layer scrolled off it.
  const ClipRect clip = {.min_x = 3, .max_x = 52, .min_y = 2, .max_y = 40};
  tilemap_clip_store(map, &clip);
  tilemap_scroll_x_store(map, 0, 5);
  tilemap_scroll_y_store(map, 0, 3);
  update(map);
  clear_screen(0xee);
  // Only priority 1 is drawn; tiles of priority 0 must leave the background alone.
  tilemap_draw_layer(screen_, map, 1);
  const Scroll scroll = {{5}, {3}};
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 60; x++) {
      int lx, ly, priority = 0;
      int expected = 0xee;
      // Clip edges are inclusive. At (3, 2) the layer position is (126, 63), tile (15, 7), whose
      // priority is 22 & 1 = 0, so the background is expected there.
      if (x >= 3 && x <= 52 && y >= 2 && y <= 40 && layer_at(scroll, x, y, &lx, &ly)) {
        const int pen = layer_pen(lx, ly, &priority);
        if (priority == 1 && pen != 0) expected = source.pens[pen] & 0xff;
      }
      ASSERT_EQ(screen_->rows[y][x], expected) << x << "," << y;
    }
}

TEST_F(TilemapTest, SplitTilesDrawFrontAndBackHalves) {
  fill_source(true);
  TileMapRecord* map = tilemap_new(fetch, TILEMAP_SPLIT, kTile, kTile, kCols, kRows, 0, 0);
  map->transparency_pen = 0;
  const uint32_t back_pens = 0b1101;   // pens 0, 2 and 3 belong to the back half
  map->split_masks[0] = back_pens;
  update(map);
  for (int half : {0, TILEMAP_BACK}) {
    SCOPED_TRACE(half);
    clear_screen(0xee);
    // The half flag and the priority are combined in one argument; each half needs both priorities
    // to cover the screen.
    tilemap_draw_layer(screen_, map, half | 0);
    tilemap_draw_layer(screen_, map, half | 1);
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 60; x++) {
        int priority;
        const int pen = layer_pen(x, y, &priority);
        const uint32_t used = source.masks[y / kTile][x / kTile];
        const bool in_back = back_pens & (1u << pen);
        // A tile with mask 1 holds nothing but transparent pen 0 and appears in neither half.
        // Elsewhere the front shows pen 1 alone, and the back shows pens 2 and 3, since pen 0 is
        // in the back mask but transparent.
        bool drawn = used != 1u && (half ? in_back && pen != 0 : !in_back);
        ASSERT_EQ(screen_->rows[y][x], drawn ? source.pens[pen] & 0xff : 0xee) << x << "," << y;
      }
  }
}

TEST_F(TilemapTest, OnlyVisibleChangedTilesAreFetched) {
  TileMapRecord* map = tilemap_new(fetch, TILEMAP_OPAQUE, kTile, kTile, kCols, kRows, 1, 0);
  // Steps share one map and build on each other, so their order matters: each count depends on
  // what earlier steps already fetched.
  struct Step {
    const char* name;
    void (*action)(TileMapRecord*);
    int fetches;
  };
  const Step steps[] = {
      // 60 x 48 visible of 128 x 64: columns 0-7, rows 0-5.
      {"first frame", [](TileMapRecord*) {}, 8 * 6},
      {"nothing changed", [](TileMapRecord*) {}, 0},
      {"one tile", [](TileMapRecord* m) { tilemap_tile_changed(m, 3, 2); }, 1},
      {"an invisible tile", [](TileMapRecord* m) { tilemap_tile_changed(m, 12, 7); }, 0},
      {"outside the map", [](TileMapRecord* m) {
         // Taken as a flat index, (16, 0) would be the visible tile (0, 1) and cost a fetch; the
         // expected 0 shows that it is rejected instead.
         tilemap_tile_changed(m, 16, 0);
         tilemap_tile_changed(m, -1, 3);
       }, 0},
      // Scrolled right by 8: column 15 wraps in at the left edge.
      {"scrolled", [](TileMapRecord* m) { tilemap_scroll_x_store(m, 0, 8); }, 6},
      {"same attributes", [](TileMapRecord* m) { tilemap_flip_store(m, 0); }, 0},
      {"disabled", [](TileMapRecord* m) {
         // The tiles are marked while the map is enabled. Nothing is fetched while it is off, yet
         // the marks survive and cost 48 fetches in the next step.
         tilemap_all_tiles_changed(m);
         tilemap_enable_store(m, 0);
       }, 0},
      {"enabled again", [](TileMapRecord* m) { tilemap_enable_store(m, 1); }, 8 * 6},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    source.fetches = 0;
    s.action(map);
    update(map);
    EXPECT_EQ(source.fetches, s.fetches);
  }
}

TEST_F(TilemapTest, FlippedMapsAskForMirroredTiles) {
  TileMapRecord* map = tilemap_new(fetch, TILEMAP_OPAQUE, kTile, kTile, kCols, kRows, 0, 0);
  update(map);
  tilemap_flip_store(map, 1);
  update(map);
  // Screen column 0 now shows game column 15 mirrored.
  clear_screen(0xee);
  tilemap_draw_layer(screen_, map, 0);
  tilemap_draw_layer(screen_, map, 1);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 60; x++) {
      int priority;
      // Screen x 0 reads layer x 127, the last pixel of column 15.
      const int pen = layer_pen(kLayerW - 1 - x, y, &priority);
      ASSERT_EQ(screen_->rows[y][x], source.pens[pen] & 0xff) << x << "," << y;
    }
  // The game's tile (15, 0) is the map's column 0 now.
  update(map);
  source.fetches = 0;
  // Tiles are named in the game's coordinates even when the map is flipped; unflipped, column 15
  // would be off screen and cost no fetch.
  tilemap_tile_changed(map, 15, 0);
  update(map);
  EXPECT_EQ(source.fetches, 1);
}

TEST_F(TilemapTest, ZoomedSpriteScalesFlipsAndClips) {
  // A 2 x 2 sprite (pens 0 transparent, 1, 2, 3) drawn 4 x 4 at (-1, 45): clipped on two sides.
  const uint8_t pixels[] = {0, 1, 2, 3};
  const uint16_t pens[] = {0, 0x111, 0x122, 0x133};
  struct Case {
    // Bit 0 mirrors left to right and bit 1 top to bottom, as the images below show.
    int flags;
    const char* rows[4];   // the 4 x 4 image before clipping, '.' transparent
  };
  const Case cases[] = {
      {0, {"..11", "..11", "2233", "2233"}},
      {1, {"11..", "11..", "3322", "3322"}},
      {2, {"2233", "2233", "..11", "..11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    clear_screen(0xee);
    tilemap_draw_zoomed_sprite(screen_, {.flags = c.flags, .pens = pens, .source_width = 2,
                                         .source_height = 2, .pixels = pixels, .line_offset = 2,
                                         .x = -1, .y = 45, .drawn_width = 4, .drawn_height = 4});
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 60; x++) {
        int expected = 0xee;
        // Image column 0 falls at x -1 and row 3 at y 48, both off the bitmap, so these are never
        // compared. A '2' in the image expects 0x22, the low byte of pen 0x122.
        const int sx = x + 1, sy = y - 45;
        if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4 && c.rows[sy][sx] != '.')
          expected = 0x11 * (c.rows[sy][sx] - '0');
        ASSERT_EQ(screen_->rows[y][x], expected) << x << "," << y;
      }
  }
}

}  // namespace
