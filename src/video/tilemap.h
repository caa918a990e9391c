// Tile maps: scrollable layers of 8x8, 16x16 or 32x32 tiles whose content
// the game's video code supplies tile by tile through a fetch callback. A
// map keeps the whole layer rendered as 8-bit host pens, fetches and renders
// only tiles that are visible and changed, keeps per-tile transparency
// masks, and copies its visible part to an 8-bit destination with per-row
// or per-column scrolling and per-tile priorities. Positions and flips are
// given in game coordinates and translated for the screen orientation.
//
// The machine start calls tilemap_system_init and its end tilemap_free_all.
// Drawing is clipped exactly to the band clips and the destination: nothing
// relies on a bitmap's spare pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver.h"

struct PixelBitmap;

enum TileMapKind : int {
  TILEMAP_OPAQUE = 0,
  TILEMAP_TRANSPARENT = 1,  // one transparent pen
  TILEMAP_SPLIT = 2,        // front and back halves
};

constexpr int TILEMAP_BACK = 0x10;  // tilemap_draw_layer: the back half of split tiles

// Filled by the fetch callback for one tile. flags: bit 0 flip X, bit 1
// flip Y, bits 2-3 one of the four split masks. flags and priority are
// cleared once per batch of fetches, not per tile.
struct TileDesc {
  const uint8_t* pixels;   // tile_width x tile_height bytes
  const uint16_t* pens;    // an entry of Machine->color_lookup
  uint32_t pen_mask;
  uint8_t flags;
  uint8_t priority;
};
extern TileDesc tile_desc;

// Called with the tile's column and row in game coordinates.
using TileFetch = void (*)(int column, int row);

struct TileMapRecord {
  int kind = TILEMAP_OPAQUE;
  int enabled = 1;
  int attributes = 0;        // bit 0 flip X, bit 1 flip Y, as the game asked
  int transparency_pen = -1;
  uint32_t split_masks[4] = {};   // pens of the back half
  // In screen orientation from here on.
  int rows = 0, cols = 0, tile_count = 0;
  int tile_width = 0, tile_height = 0;
  int width = 0, height = 0;
  std::vector<const uint8_t*> tile_pixels;
  std::vector<const uint16_t*> tile_pens;
  std::vector<uint32_t> tile_pen_mask;
  std::vector<uint8_t> tile_priority, tile_visible, tile_dirty, tile_pixels_dirty, tile_flags;
  TileFetch fetch_tile = nullptr;
  int scroll_changed = 1;
  int scroll_row_count = 0, scroll_col_count = 0;
  std::vector<int> row_scroll, col_scroll;
  ClipRect clip{};
  int screen_clip_left = 0, screen_clip_right = 0, screen_clip_top = 0, screen_clip_bottom = 0;
  std::vector<uint8_t> rendered;   // width x height host pens
  // One bit per pixel, most significant bit leftmost; set = drawn.
  int mask_row_bytes = 0;
  std::vector<uint8_t> front_mask, back_mask;
  // Per tile: 0 nothing to draw, 1 through the mask, 2 every pixel.
  std::vector<uint8_t> front_kind, back_kind;
  TileMapRecord* next = nullptr;
};

void tilemap_system_init();
// Null for a tile size other than 8, 16 or 32 square, or a size of 0.
TileMapRecord* tilemap_new(TileFetch fetch_tile, int kind, int tile_width, int tile_height,
                           int columns, int rows, int scroll_rows, int scroll_cols);
void tilemap_free_all();
// Game coordinates; a tile outside the map is ignored.
void tilemap_tile_changed(TileMapRecord* map, int column, int row);
void tilemap_all_tiles_changed(TileMapRecord* map);
// Null: every map.
void tilemap_all_pixels_changed(TileMapRecord* map);
void tilemap_scroll_x_store(TileMapRecord* map, int band, int value);
void tilemap_scroll_y_store(TileMapRecord* map, int band, int value);
// Null: every map. The working orientation it sets is shared by all maps.
void tilemap_flip_store(TileMapRecord* map, int attributes);
void tilemap_clip_store(TileMapRecord* map, const ClipRect* clip);
void tilemap_enable_store(TileMapRecord* map, int enabled);
// Null: every enabled map. Once per frame: fetch, then render, then draw.
void tilemap_fetch_dirty_tiles(TileMapRecord* map);
void tilemap_render_tiles(TileMapRecord* map);
// Tiles of priority (flags & 15); TILEMAP_BACK selects the back half.
void tilemap_draw_layer(PixelBitmap* dest, TileMapRecord* map, int flags);

// The stand-alone zoomed sprite drawer: flags bit 0 flip X, bit 1 flip Y;
// source pen 0 is transparent, others are written through the pens.
struct ZoomedSprite {
  int flags;
  const uint16_t* pens;
  int source_width, source_height;
  const uint8_t* pixels;
  int line_offset;
  int x, y;
  int drawn_width, drawn_height;
};
void tilemap_draw_zoomed_sprite(PixelBitmap* dest, const ZoomedSprite& sprite);
