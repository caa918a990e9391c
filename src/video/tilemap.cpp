/*
 * Draws scrolling tile layers from cached bitmaps, and separately draws scaled sprites straight to
 * a destination. A layer's tiles pass through two stages: tilemap_fetch_dirty_tiles asks the
 * game's callback about visible dirty tiles and updates palette usage, then tilemap_render_tiles
 * turns them into host pens and mask bits. tilemap_draw_layer only copies that cache, so both
 * stages must come first, with any palette update between them because rendering stores final
 * pens. Maps are kept in screen orientation; the shared orientation converts the game's
 * coordinates on the way in and back again for the callback.
 */
#include "video/tilemap.h"

#include <algorithm>
#include <cstring>

#include "log.h"
#include "osd.h"
#include "video/palette.h"

// The fetch callback receives only a column and row and leaves its answer here, where
// tilemap_fetch_dirty_tiles reads it right after the call.
TileDesc tile_desc = {};

namespace {

struct BandClip {
  int left, top, right, bottom;  // right and bottom exclusive
};

// The maps of the running machine; tilemap_system_init and tilemap_free_all
// start it afresh.
struct TileMapSystem {
  // The vector owns the records. Pointers returned by tilemap_new and the next links stay valid
  // when it grows, because only the unique_ptrs move.
  std::vector<std::unique_ptr<TileMapRecord>> maps;   // newest first
  int screen_width = 0, screen_height = 0;
  // Starts as the machine's orientation; tilemap_flip_store replaces it when the game flips its
  // screen.
  uint32_t orientation = 0;
};
TileMapSystem state;

bool swapping() { return state.orientation & ORIENTATION_SWAP_XY; }

// Converts an inclusive game rectangle to exclusive screen edges. The axes are swapped before
// mirroring, since the flips apply to screen axes. On a 256-pixel-wide screen with FLIP_X, x 0-9
// becomes left 246, right 256.
void tilemap_screen_clip(TileMapRecord* map, const ClipRect& clip) {
  int left = clip.min_x, right = clip.max_x + 1, top = clip.min_y, bottom = clip.max_y + 1;
  if (swapping()) {
    std::swap(left, top);
    std::swap(right, bottom);
  }
  if (state.orientation & ORIENTATION_FLIP_X) {
    const int l = state.screen_width - right;
    right = state.screen_width - left;
    left = l;
  }
  if (state.orientation & ORIENTATION_FLIP_Y) {
    const int t = state.screen_height - bottom;
    bottom = state.screen_height - top;
    top = t;
  }
  map->screen_clip_left = left;
  map->screen_clip_right = right;
  map->screen_clip_top = top;
  map->screen_clip_bottom = bottom;
}

// Brings a scroll value into one layer length. For size 256, -10 gives 246, but -256 gives 256
// rather than 0; the callers' second copy, one size earlier, then lands at 0. The size must not be
// zero.
int reduce(int v, int size) { return v >= 0 ? v % size : size - ((-v) % size); }

// Calls routine(x, y, clip) for each place where a copy of the layer may show. A scrolled layer
// wraps, so it is placed at v and again one length earlier: width 512 with scroll 100 gives copies
// at 100 and -412. Visibility marking and drawing both use this schedule, which keeps the fetched
// tiles in step with the drawn ones.
template <typename Routine>
void tilemap_band_schedule(TileMapRecord* map, Routine&& routine) {
  const BandClip full = {map->screen_clip_left, map->screen_clip_top, map->screen_clip_right,
                         map->screen_clip_bottom};
  const int w = map->width, h = map->height;
  const int nr = map->scroll_row_count, nc = map->scroll_col_count;
  auto row_value = [&](int i) { return reduce(map->row_scroll[size_t(i)], w); };
  auto col_value = [&](int i) { return reduce(map->col_scroll[size_t(i)], h); };
  // Runs of equal consecutive values: fn(start, end, value).
  auto runs = [](int count, auto value, auto fn) {
    // Merging equal neighbours saves separate passes: values 5, 5, 5, 9 give the runs (0, 3, 5)
    // and (3, 4, 9).
    int start = 0;
    while (start < count) {
      int end = start + 1;
      while (end < count && value(end) == value(start)) end++;
      fn(start, end, value(start));
      start = end;
    }
  };
  if (nr == 0 && nc == 0) {
    routine(0, 0, full);
  } else if (nr > 0 && nc == 0) {
    const int band = h / nr;
    runs(nr, row_value, [&](int s, int e, int v) {
      BandClip c = full;
      c.top = std::max(full.top, s * band);
      c.bottom = std::min(full.bottom, e * band);
      if (c.top >= c.bottom) return;
      routine(v, 0, c);
      routine(v - w, 0, c);
    });
  } else if (nc > 0 && nr == 0) {
    const int band = w / nc;
    runs(nc, col_value, [&](int s, int e, int v) {
      BandClip c = full;
      c.left = std::max(full.left, s * band);
      c.right = std::min(full.right, e * band);
      if (c.left >= c.right) return;
      routine(0, v, c);
      routine(0, v - h, c);
    });
  } else if (nr == 1 && nc == 1) {
    // Wrapping on both axes can bring up to four copies into view.
    const int x = row_value(0), y = col_value(0);
    routine(x, y, full);
    routine(x, y - h, full);
    routine(x - w, y, full);
    routine(x - w, y - h, full);
  } else if (nr == 1) {
    // The column bands belong to the layer, so they move with its horizontal scroll. With x 100,
    // width 512 and bands of 8, the first column is clipped to 100-107 in one copy and to -412 to
    // -405 in the other.
    const int x = row_value(0), band = w / nc;
    runs(nc, col_value, [&](int s, int e, int v) {
      for (int shift : {0, -w}) {
        BandClip c = full;
        c.left = std::max(full.left, x + shift + s * band);
        c.right = std::min(full.right, x + shift + e * band);
        // One copy of the band may be off screen while the other shows, so this must go on to the
        // next shift and not return.
        if (c.left >= c.right) continue;
        routine(x + shift, v, c);
        routine(x + shift, v - h, c);
      }
    });
  } else if (nc == 1) {
    // The same with the axes exchanged: row bands move with the single vertical scroll value.
    const int y = col_value(0), band = h / nr;
    runs(nr, row_value, [&](int s, int e, int v) {
      for (int shift : {0, -h}) {
        BandClip c = full;
        c.top = std::max(full.top, y + shift + s * band);
        c.bottom = std::min(full.bottom, y + shift + e * band);
        if (c.top >= c.bottom) continue;
        routine(v, y + shift, c);
        routine(v - w, y + shift, c);
      }
    });
  }
  // Several row values and several column values: nothing.
}

// The part of the layer placed at (x, y) inside the band clip, in layer
// coordinates; false when empty.
bool layer_part(const TileMapRecord* map, int x, int y, const BandClip& band, BandClip* part) {
  // For x -412, width 512 and a band from 0 to 256, the visible part is layer columns 412 up to
  // 512.
  part->left = std::max(band.left, x) - x;
  part->right = std::min(band.right, x + map->width) - x;
  part->top = std::max(band.top, y) - y;
  part->bottom = std::min(band.bottom, y + map->height) - y;
  return part->left < part->right && part->top < part->bottom;
}

// Only sets flags, so tilemap_fetch_dirty_tiles must clear them before a new schedule. Right and
// bottom are exclusive, hence the - 1: a part ending at 16 with 8-pixel tiles stops at column 1.
void tilemap_mark_visible(TileMapRecord* map, int x, int y, const BandClip& band) {
  BandClip p;
  if (!layer_part(map, x, y, band, &p)) return;
  const int tw = map->tile_width, th = map->tile_height;
  for (int row = p.top / th; row <= (p.bottom - 1) / th; row++)
    for (int col = p.left / tw; col <= (p.right - 1) / tw; col++)
      map->tile_visible[size_t(row * map->cols + col)] = 1;
}

// The leftmost pixel is the top bit of its byte: x 10 is bit 0x20 of byte 1.
bool mask_bit(const std::vector<uint8_t>& mask, int row_bytes, int x, int y) {
  return mask[size_t(y) * row_bytes + size_t(x >> 3)] & (0x80 >> (x & 7));
}

void tilemap_draw_part(PixelBitmap* dest, TileMapRecord* map, int x, int y, BandClip band,
                       int priority, bool back) {
  // The destination's own edges bound the band too: no spare pixels used.
  band.left = std::max(band.left, 0);
  band.top = std::max(band.top, 0);
  band.right = std::min(band.right, dest->width);
  band.bottom = std::min(band.bottom, dest->height);
  BandClip p;
  if (!layer_part(map, x, y, band, &p)) return;
  // Only split maps have back masks; for other kinds the back request draws the front data.
  const bool use_back = back && map->kind == TILEMAP_SPLIT;
  const std::vector<uint8_t>& kinds = use_back ? map->back_kind : map->front_kind;
  const std::vector<uint8_t>& mask = use_back ? map->back_mask : map->front_mask;
  const int tw = map->tile_width, th = map->tile_height;
  for (int ly = p.top; ly < p.bottom; ly++) {
    const uint8_t* source = &map->rendered[size_t(ly) * map->width];
    // Offset by x, so that a layer column indexes the destination directly; the clipping above
    // keeps lx + x inside the row.
    uint8_t* out = dest->rows[ly + y] + x;
    const int tile_row = ly / th;
    int lx = p.left;
    while (lx < p.right) {
      const size_t tile = size_t(tile_row * map->cols + lx / tw);
      // Each span stops at the tile's edge or the clip: from column 13 with 8-pixel tiles it ends
      // at 16. One kind then holds for the whole span.
      const int span_end = std::min(p.right, (lx / tw + 1) * tw);
      // Kind 0 draws nothing, 1 follows the mask and 2 copies every pixel. A tile of another
      // priority counts as 0 and needs its own tilemap_draw_layer call.
      const int kind = map->tile_priority[tile] == priority ? kinds[tile] : 0;
      if (kind == 2) {
        std::memcpy(out + lx, source + lx, size_t(span_end - lx));
      } else if (kind == 1) {
        for (int i = lx; i < span_end; i++)
          if (mask_bit(mask, map->mask_row_bytes, i, ly)) out[i] = source[i];
      }
      lx = span_end;
    }
  }
}

// Lets one loop serve both uses: a given map is returned once, while null walks all maps. A null
// result ends the loop.
TileMapRecord* tilemap_each(TileMapRecord* map, size_t i) {
  return map ? (i == 0 ? map : nullptr) : (i < state.maps.size() ? state.maps[i].get() : nullptr);
}

// Turns a pen pointer into the entry number the palette usage calls take, or -1 when there is
// none. The pointer must lie inside color_lookup for the subtraction to mean anything.
int tilemap_color_entry(const uint16_t* pens) {
  if (pens == nullptr || Machine->color_lookup == nullptr) return -1;
  return int(pens - Machine->color_lookup);
}

// Writes one tile into the cached bitmap and decides how each layer half draws it. The kinds are
// cleared first, so a tile without pixels or pens leaves nothing of its predecessor visible.
void tilemap_render_tile(TileMapRecord* map, int index) {
  const size_t t = size_t(index);
  const int tw = map->tile_width, th = map->tile_height;
  const int col = index % map->cols, row = index / map->cols;
  const uint8_t flags = map->tile_flags[t];
  const uint8_t* pixels = map->tile_pixels[t];
  const uint16_t* pens = map->tile_pens[t];
  map->front_kind[t] = 0;
  if (map->kind == TILEMAP_SPLIT) map->back_kind[t] = 0;
  if (pixels == nullptr || pens == nullptr) return;   // nothing fetched: nothing drawn

  const uint32_t p = map->tile_pen_mask[t];
  uint32_t front_set = 0, back_set = 0;  // pens whose pixels a mask leaves out
  int front = 2, back = 0;
  if (map->kind == TILEMAP_TRANSPARENT) {
    // The pen mask picks the cheapest way to draw. With transparent pen 0, mask 1 is skipped, 5
    // needs the bit mask and 6 is copied whole. A transparent pen outside 0-31 leaves the tile
    // opaque.
    const int tp = map->transparency_pen;
    const uint32_t bit = tp >= 0 && tp < 32 ? 1u << tp : 0;
    front = (bit && p == bit) ? 0 : ((p & bit) ? 1 : 2);
    front_set = bit;
  } else if (map->kind == TILEMAP_SPLIT) {
    const int tp = map->transparency_pen;
    const uint32_t h = tp >= 0 && tp < 32 ? 1u << tp : 0;
    // Flag bits 2-3 choose the set of pens the front leaves out; the back leaves out the others
    // and the transparent pen. With transparent pen 0 and m 0xff, pen mask 0x100 is all front,
    // 0x006 all back, 0x007 back through its mask, 0x101 front through its mask, and 0x106 both
    // through masks.
    const uint32_t m = map->split_masks[(flags >> 2) & 3];
    front_set = m;
    back_set = ~m | h;
    // This test must come first: when m lacks the transparent pen's bit, a wholly transparent tile
    // would also pass the next test and be drawn opaque.
    if (p == h) {
      front = 0;
    } else if ((p & m) == 0) {
      front = 2;
    } else if ((p & ~m) == 0 && !(p & h)) {
      front = 0;
      back = 2;
    } else if ((p & m) == h) {
      front = 1;
    } else if ((p & ~m) == 0) {
      front = 0;
      back = 1;
    } else {
      front = back = 1;
    }
  }
  for (int y = 0; y < th; y++) {
    // Flips are made by reading the source backwards; flag bit 1 mirrors rows and bit 0 columns.
    // The axes are not swapped here.
    const int sy = (flags & 2) ? th - 1 - y : y;
    const int ly = row * th + y;
    uint8_t* out = &map->rendered[size_t(ly) * map->width + size_t(col * tw)];
    for (int x = 0; x < tw; x++) {
      const int sx = (flags & 1) ? tw - 1 - x : x;
      const uint8_t pen = pixels[sy * tw + sx];
      out[x] = uint8_t(pens[pen]);
      const int lx = col * tw + x;
      const size_t byte = size_t(ly) * map->mask_row_bytes + size_t(lx >> 3);
      const uint8_t bit = uint8_t(0x80 >> (lx & 7));
      // Pens above 31 share the bits of the lower ones, so pen 33 tests bit 1; without the & 31
      // the shift would be undefined.
      const uint32_t pen_bit = 1u << (pen & 31);
      // Bits are cleared as well as set because the mask still holds the previous tile. For kinds
      // 0 and 2 old bits may stay, since drawing reads the mask only for kind 1.
      if (front == 1) {
        if (front_set & pen_bit) map->front_mask[byte] &= uint8_t(~bit);
        else map->front_mask[byte] |= bit;
      }
      if (back == 1) {
        if (back_set & pen_bit) map->back_mask[byte] &= uint8_t(~bit);
        else map->back_mask[byte] |= bit;
      }
    }
  }
  map->front_kind[t] = uint8_t(front);
  if (map->kind == TILEMAP_SPLIT) map->back_kind[t] = uint8_t(back);
}

}  // namespace

// Reads the screen size, so Machine->screen must be set by now and maps must be created
// afterwards. Existing maps are destroyed and pointers to them become invalid.
void tilemap_system_init() {
  state = TileMapSystem{};
  tile_desc = TileDesc{};
  state.screen_width = Machine->screen ? Machine->screen->width : 0;
  state.screen_height = Machine->screen ? Machine->screen->height : 0;
  state.orientation = Machine->orientation;
}

void tilemap_free_all() { state = TileMapSystem{}; }

// Returns a map owned by this module, or null for sizes it does not accept: tiles must be square,
// 8, 16 or 32 pixels, with 1 to 1024 columns and rows. Zero scroll rows or columns means that axis
// does not scroll.
TileMapRecord* tilemap_new(TileFetch fetch_tile, int kind, int tile_width, int tile_height,
                           int columns, int rows, int scroll_rows, int scroll_cols) {
  const bool size_ok = tile_width == tile_height &&
                       (tile_width == 8 || tile_width == 16 || tile_width == 32);
  if (!size_ok || columns <= 0 || rows <= 0 || columns > 1024 || rows > 1024 || scroll_rows < 0 ||
      scroll_cols < 0)
    return nullptr;
  auto map = std::make_unique<TileMapRecord>();
  // From here on the record holds screen columns and rows, so later code needs the swap only when
  // exchanging coordinates or flags with the game.
  if (swapping()) {
    std::swap(tile_width, tile_height);
    std::swap(columns, rows);
    std::swap(scroll_rows, scroll_cols);
  }
  map->kind = kind;
  map->fetch_tile = fetch_tile;
  map->tile_width = tile_width;
  map->tile_height = tile_height;
  map->cols = columns;
  map->rows = rows;
  map->tile_count = rows * columns;
  map->width = columns * tile_width;
  map->height = rows * tile_height;
  map->clip = Machine->machine ? Machine->machine->visible_rect : ClipRect{0, -1, 0, -1};
  tilemap_screen_clip(map.get(), map->clip);
  map->scroll_row_count = scroll_rows;
  map->scroll_col_count = scroll_cols;
  map->row_scroll.assign(size_t(scroll_rows), 0);
  map->col_scroll.assign(size_t(scroll_cols), 0);
  map->rendered.assign(size_t(map->width) * map->height, 0);
  map->mask_row_bytes = (map->width + 7) / 8;
  const size_t mask_size = size_t(map->mask_row_bytes) * map->height;
  const size_t n = size_t(map->tile_count);
  map->front_mask.assign(mask_size, 0);
  map->front_kind.assign(n, 0);
  if (kind == TILEMAP_SPLIT) {
    map->back_mask.assign(mask_size, 0);
    map->back_kind.assign(n, 0);
  }
  map->tile_pixels.assign(n, nullptr);
  // A valid entry with an empty pen mask, so the usage removal at a tile's first fetch names no
  // pens.
  map->tile_pens.assign(n, Machine->color_lookup);
  map->tile_pen_mask.assign(n, 0);
  map->tile_priority.assign(n, 0);
  map->tile_visible.assign(n, 0);
  map->tile_dirty.assign(n, 1);
  map->tile_pixels_dirty.assign(n, 1);
  map->tile_flags.assign(n, 0);

  log_write("cached tilemap info:\n");
  log_write("tilewidth,tileheight:%d,%d\n", map->tile_width, map->tile_height);
  log_write("cols,rows:%d,%d\n", map->cols, map->rows);
  log_write("scroll_rows,scroll_cols:%d,%d\n", map->scroll_row_count, map->scroll_col_count);
  log_write("clip: %d,%d,%d,%d\n", map->screen_clip_left, map->screen_clip_top,
            map->screen_clip_right, map->screen_clip_bottom);
  TileMapRecord* result = map.get();
  // The link must be taken before the insertion, which makes the new map the front.
  if (!state.maps.empty()) result->next = state.maps.front().get();
  state.maps.insert(state.maps.begin(), std::move(map));
  return result;
}

// Takes game coordinates. The swap comes first because cols and rows are already in screen terms:
// with FLIP_X and 32 columns, column 0 marks screen column 31. The fetch loop undoes these steps
// in reverse.
void tilemap_tile_changed(TileMapRecord* map, int column, int row) {
  if (map == nullptr) return;
  if (swapping()) std::swap(column, row);
  if (state.orientation & ORIENTATION_FLIP_X) column = map->cols - 1 - column;
  if (state.orientation & ORIENTATION_FLIP_Y) row = map->rows - 1 - row;
  if (column < 0 || column >= map->cols || row < 0 || row >= map->rows) {
    log_write("tilemap_tile_changed: tile %d,%d outside the map\n", column, row);
    return;
  }
  map->tile_dirty[size_t(row * map->cols + column)] = 1;
}

// Null does nothing here, unlike in the functions that take null as all maps.
void tilemap_all_tiles_changed(TileMapRecord* map) {
  if (map) std::fill(map->tile_dirty.begin(), map->tile_dirty.end(), 1);
}

// Forces rendering again without calling the fetch callback, which is enough when only the host
// pens behind the tiles changed.
void tilemap_all_pixels_changed(TileMapRecord* map) {
  for (size_t i = 0; TileMapRecord* m = tilemap_each(map, i); i++)
    std::fill(m->tile_pixels_dirty.begin(), m->tile_pixels_dirty.end(), 1);
}

namespace {
// Ignores a band out of range and raises scroll_changed only for a new value, so storing the same
// scroll each frame costs no visibility pass. Mirrored, band 0 of 32 is stored as 31.
void scroll_store(TileMapRecord* map, std::vector<int>& values, int band, bool mirror_band,
                  int value) {
  const int count = int(values.size());
  if (mirror_band) band = count - band - 1;
  if (band < 0 || band >= count) return;
  if (values[size_t(band)] != value) {
    values[size_t(band)] = value;
    map->scroll_changed = 1;
  }
}
}  // namespace

// On a swapped screen the game's x scroll moves the layer vertically, so it goes to col_scroll. A
// mirrored axis measures from the far edge: screen 256, map 512 and value 10 give -266, which
// reduce later turns into 246.
void tilemap_scroll_x_store(TileMapRecord* map, int band, int value) {
  if (map == nullptr) return;
  if (!swapping()) {
    if (state.orientation & ORIENTATION_FLIP_X) value = state.screen_width - map->width - value;
    scroll_store(map, map->row_scroll, band, state.orientation & ORIENTATION_FLIP_Y, value);
  } else {
    if (state.orientation & ORIENTATION_FLIP_Y) value = state.screen_height - map->height - value;
    scroll_store(map, map->col_scroll, band, state.orientation & ORIENTATION_FLIP_X, value);
  }
}

void tilemap_scroll_y_store(TileMapRecord* map, int band, int value) {
  if (map == nullptr) return;
  if (!swapping()) {
    if (state.orientation & ORIENTATION_FLIP_Y) value = state.screen_height - map->height - value;
    scroll_store(map, map->col_scroll, band, state.orientation & ORIENTATION_FLIP_X, value);
  } else {
    if (state.orientation & ORIENTATION_FLIP_X) value = state.screen_width - map->width - value;
    scroll_store(map, map->row_scroll, band, state.orientation & ORIENTATION_FLIP_Y, value);
  }
}

// Starts again from the machine's orientation, so repeated calls do not toggle. The XOR lets a
// game flip cancel one the machine already has. Tiles are fetched again because their positions
// and flip flags depend on it.
void tilemap_flip_store(TileMapRecord* map, int attributes) {
  for (size_t i = 0; TileMapRecord* m = tilemap_each(map, i); i++) {
    if (m->attributes == attributes) continue;
    state.orientation = Machine->orientation;
    if (attributes & 1) state.orientation ^= ORIENTATION_FLIP_X;
    if (attributes & 2) state.orientation ^= ORIENTATION_FLIP_Y;
    tilemap_all_tiles_changed(m);
    m->attributes = attributes;
  }
}

void tilemap_clip_store(TileMapRecord* map, const ClipRect* clip) {
  if (map == nullptr || clip == nullptr) return;
  map->clip = *clip;
  tilemap_screen_clip(map, *clip);
  log_write("clip: %d,%d,%d,%d\n", map->screen_clip_left, map->screen_clip_top,
            map->screen_clip_right, map->screen_clip_bottom);
}

// A disabled map is skipped by fetching, rendering and drawing; its dirty flags wait until it is
// enabled.
void tilemap_enable_store(TileMapRecord* map, int enabled) {
  if (map) map->enabled = enabled;
}

void tilemap_fetch_dirty_tiles(TileMapRecord* map) {
  for (size_t i = 0; TileMapRecord* m = tilemap_each(map, i); i++) {
    if (!m->enabled) continue;
    if (m->scroll_changed) {
      std::fill(m->tile_visible.begin(), m->tile_visible.end(), 0);
      tilemap_band_schedule(m, [m](int x, int y, const BandClip& c) { tilemap_mark_visible(m, x, y, c); });
      m->scroll_changed = 0;
    }
    // Cleared once per map, not per tile: a callback that leaves flags or priority alone keeps the
    // value set for the tile before.
    tile_desc.flags = 0;
    tile_desc.priority = 0;
    for (int index = 0; index < m->tile_count; index++) {
      const size_t t = size_t(index);
      // A dirty tile out of view stays dirty and is fetched once scrolling marks it visible.
      if (!m->tile_visible[t] || !m->tile_dirty[t]) continue;
      int row = index / m->cols, col = index % m->cols;
      if (state.orientation & ORIENTATION_FLIP_Y) row = m->rows - 1 - row;
      if (state.orientation & ORIENTATION_FLIP_X) col = m->cols - 1 - col;
      if (swapping()) std::swap(row, col);
      const int old_entry = tilemap_color_entry(m->tile_pens[t]);
      // Must use the old pens and mask, before they are overwritten, so that exactly what was
      // added for this tile is taken away.
      if (old_entry >= 0) palette_remove_color_usage(old_entry, m->tile_pen_mask[t]);
      if (m->fetch_tile) m->fetch_tile(col, row);
      m->tile_pixels[t] = tile_desc.pixels;
      m->tile_pens[t] = tile_desc.pens;
      m->tile_pen_mask[t] = tile_desc.pen_mask;
      m->tile_priority[t] = tile_desc.priority;
      uint8_t flags = uint8_t(tile_desc.flags ^ (m->attributes & 3));
      // Horizontal and vertical flips trade places with the axes: flag value 1 becomes 2, and the
      // split bits above stay.
      if (swapping()) flags = uint8_t((flags & ~3) | ((flags & 1) << 1) | ((flags >> 1) & 1));
      m->tile_flags[t] = flags;
      const int new_entry = tilemap_color_entry(tile_desc.pens);
      if (new_entry >= 0) palette_add_color_usage(new_entry, tile_desc.pen_mask);
      m->tile_pixels_dirty[t] = 1;
      m->tile_dirty[t] = 0;
    }
  }
}

void tilemap_render_tiles(TileMapRecord* map) {
  for (size_t i = 0; TileMapRecord* m = tilemap_each(map, i); i++) {
    if (!m->enabled) continue;
    for (int index = 0; index < m->tile_count; index++) {
      const size_t t = size_t(index);
      if (!m->tile_visible[t] || !m->tile_pixels_dirty[t]) continue;
      tilemap_render_tile(m, index);
      m->tile_pixels_dirty[t] = 0;
    }
  }
}

// Draws one priority, from the low four bits of flags, and one half of the map per call, into
// 8-bit bitmaps only.
void tilemap_draw_layer(PixelBitmap* dest, TileMapRecord* map, int flags) {
  if (dest == nullptr || map == nullptr || !map->enabled || dest->depth != 8) return;
  const int priority = flags & 15;
  const bool back = flags & TILEMAP_BACK;
  tilemap_band_schedule(map, [&](int x, int y, const BandClip& c) {
    tilemap_draw_part(dest, map, x, y, c, priority, back);
  });
}

// Walks the destination pixels and looks up the source pixel for each, so enlarging leaves no
// gaps. It follows Machine->orientation, not the tilemaps' flipped one. Empty or negative sizes
// draw nothing.
void tilemap_draw_zoomed_sprite(PixelBitmap* dest, const ZoomedSprite& sprite) {
  if (dest == nullptr || dest->depth != 8 || sprite.pixels == nullptr || sprite.pens == nullptr)
    return;
  if (sprite.drawn_height == 0 || sprite.drawn_width <= 0 || sprite.drawn_height < 0 ||
      sprite.source_width <= 0 || sprite.source_height <= 0)
    return;
  int x = sprite.x, y = sprite.y, dw = sprite.drawn_width, dh = sprite.drawn_height;
  int sw = sprite.source_width, sh = sprite.source_height;
  bool flip_x = sprite.flags & 1, flip_y = sprite.flags & 2;
  int row_step = sprite.line_offset, col_step = 1;   // source steps along dest x and y
  const uint32_t o = Machine->orientation;
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(x, y);
    std::swap(dw, dh);
    std::swap(sw, sh);
    std::swap(flip_x, flip_y);
    std::swap(row_step, col_step);
  }
  if (o & ORIENTATION_FLIP_X) {
    x = dest->width - x - dw;
    flip_x = !flip_x;
  }
  if (o & ORIENTATION_FLIP_Y) {
    y = dest->height - y - dh;
    flip_y = !flip_y;
  }
  // Source pixels per destination pixel in 16.16 fixed point: 16 drawn as 32 gives 0x8000, so
  // offset 5 reads source pixel 2. The 64-bit type keeps the shifted sizes and later products from
  // overflowing.
  const int64_t step_x = (int64_t(sw) << 16) / dw, step_y = (int64_t(sh) << 16) / dh;
  // Only the loop bounds are clipped; offsets still count from x and y, so a sprite partly off
  // screen keeps its scale and position.
  const int x0 = std::max(x, 0), x1 = std::min(x + dw, dest->width);
  const int y0 = std::max(y, 0), y1 = std::min(y + dh, dest->height);
  for (int dy = y0; dy < y1; dy++) {
    int sy = int(((dy - y) * step_y) >> 16);
    if (sy >= sh) sy = sh - 1;
    if (flip_y) sy = sh - 1 - sy;
    for (int dx = x0; dx < x1; dx++) {
      int sx = int(((dx - x) * step_x) >> 16);
      if (sx >= sw) sx = sw - 1;
      if (flip_x) sx = sw - 1 - sx;
      // After a swap, the destination's x walks the source's rows.
      const uint8_t pen = sprite.pixels[size_t(sy) * row_step + size_t(sx) * col_step];
      // Pen 0 is transparent whatever its entry in the pens table.
      if (pen != 0) dest->rows[dy][dx] = uint8_t(sprite.pens[pen]);
    }
  }
}
