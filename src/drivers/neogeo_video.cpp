#include "drivers/neogeo_video.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <type_traits>
#include <vector>

#include "video/drawing.h"
#include "drivers/neogeo_board.h"
#include "drivers/neogeo_sprites.h"
#include "video/graphics_decode.h"
#include "log.h"
#include "osd.h"
#include "run_options.h"
#include "video/palette.h"


namespace {

constexpr uint8_t full_size_line_table[17] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
constexpr int fix_map_base = 0x7000;
constexpr int fix_map_words = 0x500;
constexpr int shrink_base = 0x8000;
constexpr int y_word_base = 0x8200;
constexpr int x_word_base = 0x8400;
constexpr int last_drawn_line = 223;

// A sprite tile the walk found to show, with what its drawing needs.
struct FrameTile {
  uint32_t code;           // tile number, before the modulo of the tile count
  uint16_t attribute;
  uint16_t sprite;         // whose x draw map a shrunk tile is drawn with
  int16_t x, y;
  uint8_t width, height;
  uint8_t y_lines[17];     // the y line table of a tile not 16 lines high
};

// The picture of the running machine: memory, registers and the shrink maps.
// neogeo_video_alloc starts it for a run, neogeo_screen_teardown ends it.
struct VideoState {
  std::vector<uint16_t> vram;
  std::vector<uint16_t> bank0;
  std::vector<uint16_t> bank1;
  // The storage above, or null outside a run; palette_active is one of the
  // two banks.
  uint16_t* vram_words = nullptr;
  uint16_t* bank0_words = nullptr;
  uint16_t* bank1_words = nullptr;
  uint16_t* palette_active = nullptr;
  int palette_bank_index = 0;
  int palette_reload_pending = 0;  // the next draw re-sends the active bank

  uint16_t vram_address = 0;
  uint16_t vram_step = 1;
  int fix_set = 0;
  int refresh_from_line = 0;

  // Rewritten by the sprite walk for every tile it draws.
  uint8_t x_draw_map[16] = {};
  uint8_t y_line_table[17] = {};

  // The tiles of the frame being drawn, gathered by the walk that also
  // gathers the colours they use (the pens must be settled before the first
  // tile is drawn): see frame_tiles_gather.
  std::vector<FrameTile> frame_tiles;
  uint8_t sprite_x_maps[NEOGEO_SPRITE_COUNT][16] = {};

  // The scene in game orientation, used when the screen is rotated or
  // mirrored: sprites are drawn here and then copied over.
  PixelBitmap scene;
};
VideoState video;

bool host_runs_ssse3() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // renderer_in_use is set before main, maybe before the feature data
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

// Chosen once for the process, not per machine: a test's choice holds over
// the machines it starts.
NeogeoRenderer renderer_in_use = neogeo_renderers_available().back();

// Calls visit with the renderer as a compile-time constant, so that the
// drawing loops are built once for each and choose nothing per row.
template <typename Visitor>
void renderer_dispatch(NeogeoRenderer renderer, Visitor&& visit) {
#if defined(__x86_64__)
  if (renderer == NeogeoRenderer::ssse3) {
    visit(std::integral_constant<NeogeoRenderer, NeogeoRenderer::ssse3>{});
    return;
  }
#endif
  (void)renderer;
  visit(std::integral_constant<NeogeoRenderer, NeogeoRenderer::scalar>{});
}

int merge_word(int old_word, int data) { return (old_word & (data >> 16)) | (data & 0xffff); }

void set_game_color(int index, uint16_t word) {
  const NeogeoRgb c = neogeo_color_convert(word);
  palette_change_color(index, c.r, c.g, c.b);
}

void palette_reload() {
  for (int i = 0; i < NEOGEO_PALETTE_WORDS; ++i) set_game_color(i, video.palette_active[i]);
  video.palette_reload_pending = 0;
}

void palette_select(int bank) {
  if (video.palette_bank_index == bank || !video.bank0_words) return;
  video.palette_bank_index = bank;
  video.palette_active = bank ? video.bank1_words : video.bank0_words;
  video.palette_reload_pending = 1;
}

GraphicsSet* graphics_set(int n) { return Machine ? Machine->graphics[n] : nullptr; }

// A code taken modulo a count; a division only for the codes past it (the
// walks meet a code per tile and per character).
inline uint32_t code_in(uint32_t code, uint32_t count) { return code < count ? code : code % count; }

uint32_t fix_pen_mask(const GraphicsSet* set, unsigned code) {
  if (!set || !set->used_pen_masks || set->element_count <= 0) return 0;
  return set->used_pen_masks[code_in(code, unsigned(set->element_count))];
}

// Walks the 384 sprites as the hardware chains and shrinks them and calls
// draw(sprite, code, attribute, x, y, width, height) for every tile that
// shows (colour not 0, top at most line 223). The shrink maps are current
// during each call.
template <typename TileVisitor>
void sprite_walk(TileVisitor&& draw) {
  const uint16_t* vram = video.vram_words;
  const bool unshrunk_game = neogeo_board_state().game_type == 7;  // shrinks 0 and 0x147f draw unshrunk
  int x = 0, y = 0, rows = 0, ymode = 0, yzoom = 1, width = 15, ax = 0;
  for (int i = 0; i < NEOGEO_SPRITE_COUNT; ++i) {
    const int s = vram[shrink_base + i];
    const int v = vram[y_word_base + i];
    const int h = vram[x_word_base + i];
    int xzoom = (s >> 8) & 0xf;
    const bool chained = (v & 0x40) != 0;
    if (chained) {
      x += width;
      if (x > 495) x -= 512;
    } else {
      yzoom = s & 0xff;
      x = h >> 7;
      if (x > 495) x -= 512;
      rows = v & 0x3f;
      ymode = rows == 0x20 ? 1 : rows >= 0x21 ? 2 : 0;
      y = 0x1f0 - (v >> 7);
      if (y > 256) y -= 512;
      if (ymode == 2 || (ymode == 1 && yzoom == 255))
        while (y < -16) y += 2 * yzoom + 2;
      if (rows == 0x21)
        rows = 0x20;
      else if (yzoom != 255 && rows != 0)
        rows = ((rows << 12) / (yzoom + 1) + 15) >> 4;
      rows = std::min(rows, 0x20);
      ax = 0;
    }
    if (unshrunk_game && (s == 0 || s == 0x147f)) {
      xzoom = 15;
      if (!chained) yzoom = 255;
    }
    if (rows == 0) continue;
    if (xzoom == 15) {
      width = 16;
    } else {
      width = 0;
      for (int k = 0; k < 16; ++k) {
        ax -= xzoom + 1;
        if (ax <= 0) {
          ax += 16;
          video.x_draw_map[k] = 1;
          ++width;
        } else {
          video.x_draw_map[k] = 0;
        }
      }
    }
    if (x > 311) continue;
    const bool full_size = yzoom == 255;
    const bool wraps_by_zoom = ymode == 2 || (ymode == 1 && full_size);
    int ay = 0;
    int ty = y;
    const uint16_t* tiles = vram + i * 64;
    for (int j = 0; j < rows; ++j) {
      uint32_t code = tiles[2 * j];
      const int attribute = tiles[2 * j + 1];
      if ((attribute & 0x10) && neogeo_high_tile_bits[0]) code += 0x10000;
      if ((attribute & 0x20) && neogeo_high_tile_bits[1]) code += 0x20000;
      if ((attribute & 0x40) && neogeo_high_tile_bits[2]) code += 0x40000;
      if (attribute & 8)
        code = (code & ~7u) | ((code + uint32_t(neogeo_auto_anim_frame)) & 7);
      else if (attribute & 4)
        code = (code & ~3u) | ((code + uint32_t(neogeo_auto_anim_frame)) & 3);
      if (wraps_by_zoom && ty > last_drawn_line) ty -= 2 * yzoom + 2;
      if (ymode == 1 && !full_size && j == 16) ty -= 2 * yzoom + 2;
      if (ymode == 0 && ty > 256) ty -= 512;
      int height = 16;
      if (!full_size) {
        height = 0;
        video.y_line_table[0] = 0;
        for (int row = 0; row < 16; ++row) {
          video.y_line_table[height + 1] = 0;
          ay -= yzoom + 1;
          if (ay <= 0) {
            ay += 256;
            ++height;
          }
          ++video.y_line_table[height];
        }
      }
      if ((attribute >> 8) != 0 && ty <= last_drawn_line) draw(i, code, attribute, x, ty, width, height);
      ty += height;
    }
  }
}

// One unshrunk row of 16 pixels, fully inside the clip. Byte k of the row
// holds column k (low nibble) and column k + 8 (high nibble).
template <typename Pixel, bool flip_x>
inline void row_draw_unshrunk(Pixel* out, uint64_t row, const uint16_t* pens) {
  for (int k = 0; k < 8; ++k, row >>= 8) {
    const unsigned left = row & 0xf, right = (row >> 4) & 0xf;
    if (left) out[flip_x ? 15 - k : k] = static_cast<Pixel>(pens[left]);
    if (right) out[flip_x ? 7 - k : k + 8] = static_cast<Pixel>(pens[right]);
  }
}

// Any row: shrunk (the x draw map picks the columns) or crossing the clip's
// sides, whose limits are given relative to the tile's left edge. Built for
// each flip and shrink so that the pixel loop tests neither.
template <typename Pixel, bool flip_x, bool shrunk>
inline void row_draw_clipped(Pixel* out, uint64_t row, const uint16_t* pens, const uint8_t* x_map, int lo,
                             int hi) {
  uint8_t pixel[16];
  for (int k = 0; k < 8; ++k) {
    pixel[k] = (row >> (8 * k)) & 0xf;
    pixel[k + 8] = (row >> (8 * k + 4)) & 0xf;
  }
  int at = 0;
  for (int p = 0; p < 16; ++p) {
    if (shrunk && !x_map[p]) continue;
    const uint8_t v = pixel[flip_x ? 15 - p : p];
    if (v && at >= lo && at <= hi) out[at] = static_cast<Pixel>(pens[v]);
    ++at;
  }
}

template <typename Pixel, bool flip_x>
inline void row_draw_clipped(Pixel* out, uint64_t row, const uint16_t* pens, const uint8_t* x_map,
                             bool shrunk, int lo, int hi) {
  if (shrunk)
    row_draw_clipped<Pixel, flip_x, true>(out, row, pens, x_map, lo, hi);
  else
    row_draw_clipped<Pixel, flip_x, false>(out, row, pens, x_map, lo, hi);
}

#if defined(__x86_64__)
// Sprite rows and fix characters wholly inside the clip are drawn 16 or 8
// pixels at a time: byte shuffles look the pens up, pen 0 keeps the screen.
#define NEOGEO_SSSE3 __attribute__((target("ssse3")))

// The 16 pens of a colour, split into their low and high bytes.
struct PenBytes {
  __m128i low, high;
};
NEOGEO_SSSE3 inline PenBytes pen_bytes(const uint16_t* pens) {
  alignas(16) uint8_t low[16], high[16];
  for (int i = 0; i < 16; ++i) {
    low[i] = uint8_t(pens[i]);
    high[i] = uint8_t(pens[i] >> 8);
  }
  return PenBytes{_mm_load_si128(reinterpret_cast<const __m128i*>(low)),
                  _mm_load_si128(reinterpret_cast<const __m128i*>(high))};
}

NEOGEO_SSSE3 inline __m128i blend(__m128i keep, __m128i old, __m128i drawn) {
  return _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, drawn));
}

// Writes the pens of the first `count` (8 or 16) pixel values of `value`.
template <typename Pixel, int count>
NEOGEO_SSSE3 inline void pens_store(uint8_t* line, __m128i value, const PenBytes& pens) {
  const __m128i keep = _mm_cmpeq_epi8(value, _mm_setzero_si128());
  const __m128i low = _mm_shuffle_epi8(pens.low, value);
  auto* out = reinterpret_cast<__m128i*>(line);
  if constexpr (sizeof(Pixel) == 1) {
    if constexpr (count == 16)
      _mm_storeu_si128(out, blend(keep, _mm_loadu_si128(out), low));
    else
      _mm_storel_epi64(out, blend(keep, _mm_loadl_epi64(out), low));
  } else {
    const __m128i high = _mm_shuffle_epi8(pens.high, value);
    _mm_storeu_si128(out, blend(_mm_unpacklo_epi8(keep, keep), _mm_loadu_si128(out),
                                _mm_unpacklo_epi8(low, high)));
    if constexpr (count == 16)
      _mm_storeu_si128(out + 1, blend(_mm_unpackhi_epi8(keep, keep), _mm_loadu_si128(out + 1),
                                      _mm_unpackhi_epi8(low, high)));
  }
}

template <typename Pixel>
NEOGEO_SSSE3 void rows_draw_ssse3(uint8_t** rows, int first, int last, const uint8_t* table,
                                  int row, const uint8_t* tile, bool flip_x, bool flip_y,
                                  bool shrunk, const uint8_t* x_map, int x, const uint16_t* pens) {
  // Output position j shows source column order[j]; past a shrunk tile's
  // width the index 0x80 gives pen 0, which keeps the screen.
  alignas(16) uint8_t order[16];
  int width = 0;
  for (int p = 0; p < 16; ++p)
    if (!shrunk || x_map[p]) order[width++] = uint8_t(flip_x ? 15 - p : p);
  for (int j = width; j < 16; ++j) order[j] = 0x80;
  const __m128i columns = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
  const PenBytes pen = pen_bytes(pens);
  const __m128i nibble = _mm_set1_epi8(0x0f);
  for (int m = 0; first + m <= last; ++m) {
    row += table[m];
    if (row > 15) break;
    const __m128i bits =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(tile + 8 * (flip_y ? 15 - row : row)));
    if (_mm_cvtsi128_si64(bits) == 0) continue;
    const __m128i value = _mm_shuffle_epi8(
        _mm_unpacklo_epi64(_mm_and_si128(bits, nibble),
                           _mm_and_si128(_mm_srli_epi16(bits, 4), nibble)),
        columns);
    pens_store<Pixel, 16>(rows[first + m] + x * int(sizeof(Pixel)), value, pen);
  }
}
#endif

// x_map and y_table are the shrink maps of the tile (neogeo_x_draw_map and
// neogeo_y_line_table as they stood when the walk met it).
template <typename Pixel, NeogeoRenderer renderer>
void tile_draw(uint8_t** rows, const GraphicsSet* set, unsigned code, unsigned color, int flip_x,
               int flip_y, int x, int y, int width, int height, const ClipRect* clip,
               const uint8_t* x_map, const uint8_t* y_table) {
  const uint32_t count = neogeo_sprite_tile_count;
  if (count == 0 || !rows || !clip || !set || !set->color_lookup || set->color_code_count <= 0)
    return;
  code = code_in(code, count);
  if (!(neogeo_sprite_pen_masks[code] & ~1u)) return;
  const uint8_t* table = height == 16 ? full_size_line_table : y_table;
  if (x <= -8) return;
  height = std::clamp(height, 0, 16);
  const int first = std::max(y, clip->min_y);
  const int last = std::min(y + height - 1, clip->max_y);
  if (first > last) return;
  const uint16_t* pens = set->color_lookup + (color % unsigned(set->color_code_count)) * 16;
  const uint8_t* tile = neogeo_sprite_tile(code);
  const bool shrunk = width != 16;
  const bool inside = x >= clip->min_x && x + 15 <= clip->max_x;
  const bool fast = !shrunk && inside;
  const int lo = clip->min_x - x, hi = clip->max_x - x;
  int row = first - y;
#if defined(__x86_64__)
  if constexpr (renderer == NeogeoRenderer::ssse3) {
    if (inside) {
      rows_draw_ssse3<Pixel>(rows, first, last, table, row, tile, flip_x, flip_y, shrunk, x_map, x,
                             pens);
      return;
    }
  }
#endif
  for (int m = 0; first + m <= last; ++m) {
    row += table[m];
    if (row > 15) break;
    uint64_t bits;
    std::memcpy(&bits, tile + 8 * (flip_y ? 15 - row : row), 8);
    if (!bits) continue;
    Pixel* out = reinterpret_cast<Pixel*>(rows[first + m]) + x;
    if (!fast) {
      if (flip_x)
        row_draw_clipped<Pixel, true>(out, bits, pens, x_map, shrunk, lo, hi);
      else
        row_draw_clipped<Pixel, false>(out, bits, pens, x_map, shrunk, lo, hi);
    } else if (flip_x) {
      row_draw_unshrunk<Pixel, true>(out, bits, pens);
    } else {
      row_draw_unshrunk<Pixel, false>(out, bits, pens);
    }
  }
}

// Draws the sprites straight from the walk.
template <typename Pixel, NeogeoRenderer renderer>
void sprites_draw(PixelBitmap* target, const ClipRect& clip) {
  const GraphicsSet* set = graphics_set(2);
  uint8_t** rows = target->rows;
  sprite_walk([&](int, unsigned code, int attribute, int x, int y, int width, int height) {
    tile_draw<Pixel, renderer>(rows, set, code, attribute >> 8, attribute & 1, (attribute >> 1) & 1,
                               x, y, width, height, &clip, video.x_draw_map, video.y_line_table);
  });
}

// Draws the tiles the walk gathered for this frame.
template <typename Pixel, NeogeoRenderer renderer>
void frame_tiles_draw(PixelBitmap* target, const ClipRect& clip) {
  const GraphicsSet* set = graphics_set(2);
  uint8_t** rows = target->rows;
  for (const FrameTile& t : video.frame_tiles)
    tile_draw<Pixel, renderer>(rows, set, t.code, t.attribute >> 8, t.attribute & 1,
                               (t.attribute >> 1) & 1, t.x, t.y, t.width, t.height, &clip,
                               video.sprite_x_maps[t.sprite], t.y_lines);
}

void sprites_draw(PixelBitmap* target, const ClipRect& clip, NeogeoRenderer renderer, bool gathered) {
  renderer_dispatch(renderer, [&](auto chosen) {
    constexpr NeogeoRenderer r = decltype(chosen)::value;
    // Tiles are gathered for 8-bit screens only.
    if (target->depth == 16)
      sprites_draw<uint16_t, r>(target, clip);
    else if (gathered)
      frame_tiles_draw<uint8_t, r>(target, clip);
    else
      sprites_draw<uint8_t, r>(target, clip);
  });
}

// A sprite tile drawn outside the frame (the graphics viewer, the tests).
template <typename Pixel>
void tile_draw_in_use(uint8_t** rows, const GraphicsSet* set, unsigned code, unsigned color,
                      int flip_x, int flip_y, int x, int y, int width, int height,
                      const ClipRect* clip) {
  renderer_dispatch(renderer_in_use, [&](auto chosen) {
    tile_draw<Pixel, decltype(chosen)::value>(rows, set, code, color, flip_x, flip_y, x, y, width,
                                              height, clip, video.x_draw_map, video.y_line_table);
  });
}

#if defined(__x86_64__)
// One 8x8 character of an upright screen wholly inside the clip.
template <typename Pixel>
NEOGEO_SSSE3 void fix_char_draw_ssse3(PixelBitmap* bitmap, const GraphicsSet* set,
                                      unsigned code, unsigned color, int x, int y) {
  const PenBytes pen =
      pen_bytes(set->color_lookup + (color % unsigned(set->color_code_count)) * 16);
  const int first_row = int(code_in(code, unsigned(set->element_count))) * 8;
  for (int r = 0; r < 8; ++r)
    pens_store<Pixel, 8>(
        bitmap->rows[y + r] + x * int(sizeof(Pixel)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(set->pixels->rows[first_row + r])), pen);
}
#endif

void fix_layer_draw(PixelBitmap* bitmap, const ClipRect& clip,
                    [[maybe_unused]] NeogeoRenderer renderer) {
  const GraphicsSet* set = graphics_set(video.fix_set);
  if (!set) return;
  bool fast = false;
#if defined(__x86_64__)
  fast = renderer == NeogeoRenderer::ssse3 && (!Machine || Machine->orientation == 0) &&
         set->width == 8 && set->height == 8 && set->pixels && set->pixels->depth == 8 &&
         set->color_lookup && set->color_code_count > 0 && set->pens_per_code == 16 &&
         set->element_count > 0;
#endif
  for (int r = 2; r <= 29; ++r)
    for (int c = 1; c <= 38; ++c) {
      const uint16_t word = video.vram_words[fix_map_base + c * 32 + r];
      const unsigned code = word & 0xfff;
      if (!(fix_pen_mask(set, code) & ~1u)) continue;
      const int x = 8 * c, y = 8 * (r - 2);
#if defined(__x86_64__)
      if (fast && x >= clip.min_x && x + 7 <= clip.max_x && y >= clip.min_y && y + 7 <= clip.max_y) {
        if (bitmap->depth == 16)
          fix_char_draw_ssse3<uint16_t>(bitmap, set, code, word >> 12, x, y);
        else
          fix_char_draw_ssse3<uint8_t>(bitmap, set, code, word >> 12, x, y);
        continue;
      }
#endif
      draw_element(bitmap, set, code, word >> 12, 0, 0, x, y, &clip, DRAW_SKIP_PEN, 0);
    }
}

template <typename Pixel>
void rect_fill(PixelBitmap* bitmap, const ClipRect& clip, unsigned pen) {
  for (int y = clip.min_y; y <= clip.max_y; ++y) {
    Pixel* row = reinterpret_cast<Pixel*>(bitmap->rows[y]);
    std::fill(row + clip.min_x, row + clip.max_x + 1, static_cast<Pixel>(pen));
  }
}

// The scene buffer in game orientation, of the screen's depth; null when
// memory runs out.
PixelBitmap* scene_buffer(const PixelBitmap* screen, int width, int height) {
  PixelBitmap& s = video.scene;
  if (s.width != width || s.height != height || s.depth != screen->depth) {
    const int bytes = screen->depth == 16 ? 2 : 1;
    const size_t stride = size_t(width) * bytes;
    s.width = width;
    s.height = height;
    s.depth = screen->depth;
    s.block_storage.assign(stride * height, 0);
    s.row_storage.resize(height);
    for (int y = 0; y < height; ++y) s.row_storage[y] = s.block_storage.data() + stride * y;
    s.block = s.block_storage.data();
    s.rows = s.row_storage.data();
  }
  return &s;
}

template <typename Pixel>
void scene_copy(const PixelBitmap& scene, PixelBitmap* screen, const ClipRect& clip,
                uint32_t orientation) {
  for (int gy = clip.min_y; gy <= clip.max_y; ++gy) {
    const Pixel* source = reinterpret_cast<const Pixel*>(scene.rows[gy]);
    for (int gx = clip.min_x; gx <= clip.max_x; ++gx) {
      int sx = gx, sy = gy;
      if (orientation & ORIENTATION_SWAP_XY) std::swap(sx, sy);
      if (orientation & ORIENTATION_FLIP_X) sx = screen->width - 1 - sx;
      if (orientation & ORIENTATION_FLIP_Y) sy = screen->height - 1 - sy;
      if (sx < 0 || sy < 0 || sx >= screen->width || sy >= screen->height) continue;
      reinterpret_cast<Pixel*>(screen->rows[sy])[sx] = source[gx];
    }
  }
}

ClipRect visible_area() {
  if (Machine && Machine->machine) return Machine->machine->visible_rect;
  return ClipRect{8, 311, 0, 223};
}

void partial_draw(PixelBitmap* bitmap, int from, int to, bool frame_end) {
  const ClipRect visible = visible_area();
  ClipRect band{visible.min_x, visible.max_x, std::max(from, visible.min_y),
                std::min(to, visible.max_y)};
  if (band.min_y > band.max_y) return;
  if (frame_end)
    log_write("REFRESH %d-%d\n", band.min_y, band.max_y);
  else
    log_write("refresh %d-%d\n", band.min_y, band.max_y);
  neogeo_screen_draw(bitmap, &band);
}

// Walks the sprites once for the frame: every tile that shows adds its pen
// mask to the usage of its colour (bit p: pixel value p occurs), and those
// with something to draw are kept, with their shrink maps, in
// video.frame_tiles for the draw that follows the pen update.
void frame_tiles_gather(uint16_t (&usage)[256]) {
  video.frame_tiles.clear();
  const uint32_t count = neogeo_sprite_tile_count;
  if (count == 0) return;
  int mapped_sprite = -1;
  sprite_walk([&](int sprite, unsigned code, int attribute, int x, int y, int width, int height) {
    const uint32_t mask = neogeo_sprite_pen_masks[code_in(code, count)];
    usage[attribute >> 8] |= uint16_t(mask);
    if (!(mask & ~1u) || x <= -8) return;
    if (width != 16 && sprite != mapped_sprite) {
      std::memcpy(video.sprite_x_maps[sprite], video.x_draw_map, sizeof video.x_draw_map);
      mapped_sprite = sprite;
    }
    FrameTile& tile = video.frame_tiles.emplace_back();
    tile.code = code;
    tile.attribute = uint16_t(attribute);
    tile.sprite = uint16_t(sprite);
    tile.x = int16_t(x);
    tile.y = int16_t(y);
    tile.width = uint8_t(width);
    tile.height = uint8_t(height);
    if (height != 16) std::memcpy(tile.y_lines, video.y_line_table, sizeof tile.y_lines);
  });
}

// The usage flags of 8 pens from 8 mask bits, byte k for bit k: 1 (used).
constexpr std::array<uint64_t, 256> pen_flag_bytes = [] {
  std::array<uint64_t, 256> table{};
  for (int m = 0; m < 256; ++m)
    for (int k = 0; k < 8; ++k)
      if (m & (1 << k)) table[size_t(m)] |= uint64_t(1) << (8 * k);
  return table;
}();
static_assert(std::endian::native == std::endian::little, "flag bytes are laid out in memory order");

// Eight flags from `flags` on: where `marks` has a byte, it replaces the flag.
void flags_merge(uint8_t* flags, uint64_t marks, uint64_t marked) {
  uint64_t old;
  std::memcpy(&old, flags, sizeof old);
  old = (old & ~marked) | marks;
  std::memcpy(flags, &old, sizeof old);
}

// Marks the colours whose pens the usage words name: pen 0 of a colour as
// transparent (2), the other pens used as visible (1). Flags of pens not
// named keep what palette_refresh_used_flags gave them.
void usage_mark(const uint16_t* usage, int colors) {
  for (int c = 0; c < colors; ++c) {
    const unsigned m = usage[c];
    if (!m) continue;
    const uint64_t low = pen_flag_bytes[m & 0xff], high = pen_flag_bytes[m >> 8];
    uint8_t* flags = color_usage_flags + 16 * c;
    flags_merge(flags, low + (m & 1), low * 0xff);
    flags_merge(flags + 8, high, high * 0xff);
  }
}

}  // namespace

// The views the header names: bound to the record as the program is built.
constexpr uint16_t* const& neogeo_vram = video.vram_words;
constexpr uint16_t* const& neogeo_palette_bank0 = video.bank0_words;
constexpr uint16_t* const& neogeo_palette_bank1 = video.bank1_words;
constexpr uint16_t* const& neogeo_palette_active = video.palette_active;
constexpr const int& neogeo_palette_bank_index = video.palette_bank_index;
constexpr const int& neogeo_palette_reload_pending = video.palette_reload_pending;
constexpr const uint16_t& neogeo_vram_address = video.vram_address;
constexpr const uint16_t& neogeo_vram_step = video.vram_step;
constexpr const int& neogeo_fix_set = video.fix_set;
constexpr const int& neogeo_refresh_from_line = video.refresh_from_line;
constexpr uint8_t (&neogeo_x_draw_map)[16] = video.x_draw_map;
constexpr uint8_t (&neogeo_y_line_table)[17] = video.y_line_table;

std::span<const NeogeoRenderer> neogeo_renderers_available() {
  static constexpr NeogeoRenderer all[] = {NeogeoRenderer::scalar, NeogeoRenderer::ssse3};
  return std::span<const NeogeoRenderer>(all, host_runs_ssse3() ? 2 : 1);
}

int neogeo_renderer_select(NeogeoRenderer renderer) {
  for (NeogeoRenderer available : neogeo_renderers_available())
    if (available == renderer) {
      renderer_in_use = renderer;
      return 0;
    }
  return 1;
}

NeogeoRenderer neogeo_renderer_selected() { return renderer_in_use; }

const char* neogeo_renderer_name(NeogeoRenderer renderer) {
  return renderer == NeogeoRenderer::ssse3 ? "ssse3" : "scalar";
}

NeogeoRgb neogeo_color_convert(uint16_t w) {
  const int r = ((w >> 7) & 0x1e) | ((w >> 14) & 1);
  const int g = ((w >> 3) & 0x1e) | ((w >> 13) & 1);
  const int b = ((w << 1) & 0x1e) | ((w >> 12) & 1);
  auto to8 = [](int c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
  return NeogeoRgb{to8(r), to8(g), to8(b)};
}

// Outside a run (no video memory) reads give 0 and writes are dropped.
int neogeo_vram_word_read(int) { return video.vram_words ? video.vram_words[video.vram_address] : 0; }
int neogeo_vram_step_read(int) { return video.vram_step; }
int neogeo_color_ram_read(int offset) {
  if (!video.palette_active) return 0;
  return video.palette_active[(offset >> 1) & (NEOGEO_PALETTE_WORDS - 1)];
}
int neogeo_vram_window_read(int offset) {
  return video.vram_words ? video.vram_words[(offset >> 1) & (NEOGEO_VRAM_WORDS - 1)] : 0;
}

void neogeo_vram_address_write(int, int data) { video.vram_address = uint16_t(data); }
void neogeo_vram_word_write(int, int data) {
  if (video.vram_words) video.vram_words[video.vram_address] = uint16_t(data);
  video.vram_address = uint16_t(video.vram_address + video.vram_step);
}
void neogeo_vram_step_write(int, int data) { video.vram_step = uint16_t(data); }

void neogeo_color_ram_write(int offset, int data) {
  if (!video.palette_active) return;
  const int index = (offset >> 1) & (NEOGEO_PALETTE_WORDS - 1);
  const uint16_t word = uint16_t(merge_word(video.palette_active[index], data));
  video.palette_active[index] = word;
  set_game_color(index, word);
}

void neogeo_vram_window_write(int offset, int data) {
  if (!video.vram_words) return;
  uint16_t& word = video.vram_words[(offset >> 1) & (NEOGEO_VRAM_WORDS - 1)];
  word = uint16_t(merge_word(word, data));
}

void neogeo_fix_set1_select(int, int) { video.fix_set = 1; }
void neogeo_fix_set0_select(int, int) { video.fix_set = 0; }
void neogeo_color_bank1_select(int, int) { palette_select(1); }
void neogeo_color_bank0_select(int, int) { palette_select(0); }

int neogeo_video_alloc() {
  video = VideoState{};
  video.bank0.assign(NEOGEO_PALETTE_WORDS, 0);
  video.bank1.assign(NEOGEO_PALETTE_WORDS, 0);
  video.vram.assign(NEOGEO_VRAM_WORDS, 0);
  video.bank0_words = video.bank0.data();
  video.bank1_words = video.bank1.data();
  video.vram_words = video.vram.data();
  video.palette_active = video.bank0_words;
  transparency_color = 4095;
  return 0;
}

namespace {
int screen_setup(NeogeoSpriteLayout layout, bool already_interleaved) {
  if (neogeo_sprite_convert(layout, already_interleaved) != 0) {
    neogeo_screen_teardown();
    return 1;
  }
  return neogeo_video_alloc();
}
}  // namespace

int neogeo_screen_setup_mgd2() { return screen_setup(NeogeoSpriteLayout::mgd2, false); }
int neogeo_screen_setup_mvs() {
  return screen_setup(NeogeoSpriteLayout::mvs, options.altloader != 0);
}

void neogeo_screen_teardown() { video = VideoState{}; }

void neogeo_sprite_tile_draw_8bit(uint8_t** rows, const GraphicsSet* set, unsigned code,
                                  unsigned color, int flip_x, int flip_y, int x, int y, int width,
                                  int height, const ClipRect* clip) {
  tile_draw_in_use<uint8_t>(rows, set, code, color, flip_x, flip_y, x, y, width, height, clip);
}

void neogeo_sprite_tile_draw_16bit(uint8_t** rows, const GraphicsSet* set, unsigned code,
                                   unsigned color, int flip_x, int flip_y, int x, int y,
                                   int width, int height, const ClipRect* clip) {
  tile_draw_in_use<uint16_t>(rows, set, code, color, flip_x, flip_y, x, y, width, height, clip);
}

void neogeo_sprite_tile_draw(PixelBitmap* bitmap, const GraphicsSet* set, unsigned code,
                             unsigned color, int flip_x, int flip_y, int x, int y, int width,
                             int height, const ClipRect* clip) {
  if (!bitmap) return;
  ClipRect inside{0, bitmap->width - 1, 0, bitmap->height - 1};
  if (clip)
    inside = ClipRect{std::max(clip->min_x, 0), std::min(clip->max_x, bitmap->width - 1),
                      std::max(clip->min_y, 0), std::min(clip->max_y, bitmap->height - 1)};
  if (bitmap->depth == 16)
    tile_draw_in_use<uint16_t>(bitmap->rows, set, code, color, flip_x, flip_y, x, y, width,
                               height, &inside);
  else
    tile_draw_in_use<uint8_t>(bitmap->rows, set, code, color, flip_x, flip_y, x, y, width,
                              height, &inside);
}

bool neogeo_palette_mark_used() {
  if (!color_usage_flags || !video.vram_words) return false;
  uint16_t sprite_usage[256] = {};
  frame_tiles_gather(sprite_usage);
  palette_refresh_used_flags();
  uint16_t fix_usage[16] = {};
  const GraphicsSet* fix = graphics_set(video.fix_set);
  for (int i = 0; i < fix_map_words; ++i) {
    const uint16_t word = video.vram_words[fix_map_base + i];
    fix_usage[word >> 12] |= uint16_t(fix_pen_mask(fix, word & 0xfff));
  }
  usage_mark(fix_usage, 16);
  usage_mark(sprite_usage, 256);
  palette_update_pens();
  return true;
}

void neogeo_screen_draw(PixelBitmap* bitmap, const ClipRect* clip_in) {
  if (!bitmap || !video.vram_words) return;
  if (video.palette_reload_pending) palette_reload();
  // On an 8-bit screen with usage flags the walk that marks the colours
  // also gathers the tiles to draw.
  bool gathered = false;
  if (bitmap->depth == 16)
    palette_update_pens();
  else
    gathered = neogeo_palette_mark_used();

  const uint32_t orientation = Machine ? Machine->orientation : 0;
  const bool swapped = orientation & ORIENTATION_SWAP_XY;
  const int game_width = swapped ? bitmap->height : bitmap->width;
  const int game_height = swapped ? bitmap->width : bitmap->height;
  ClipRect clip = clip_in ? *clip_in : ClipRect{0, game_width - 1, 0, game_height - 1};
  clip.min_x = std::max(clip.min_x, 0);
  clip.min_y = std::max(clip.min_y, 0);
  clip.max_x = std::min(clip.max_x, game_width - 1);
  clip.max_y = std::min(clip.max_y, game_height - 1);
  if (clip.min_x > clip.max_x || clip.min_y > clip.max_y) return;

  const NeogeoRenderer renderer = renderer_in_use;
  if (orientation == 0) {
    bitmap_paint_rect(bitmap, transparency_pen, &clip);
    sprites_draw(bitmap, clip, renderer, gathered);
  } else {
    PixelBitmap* scene = scene_buffer(bitmap, game_width, game_height);
    if (bitmap->depth == 16) {
      rect_fill<uint16_t>(scene, clip, transparency_pen);
      sprites_draw(scene, clip, renderer, gathered);
      scene_copy<uint16_t>(*scene, bitmap, clip, orientation);
    } else {
      rect_fill<uint8_t>(scene, clip, transparency_pen);
      sprites_draw(scene, clip, renderer, gathered);
      scene_copy<uint8_t>(*scene, bitmap, clip, orientation);
    }
    osd_region_dirty(0, 0, bitmap->width - 1, bitmap->height - 1, 0);
  }
  fix_layer_draw(bitmap, clip, renderer);
}

void neogeo_frame_draw(PixelBitmap* bitmap, int) {
  const ClipRect visible = visible_area();
  neogeo_screen_draw(bitmap, &visible);
}

void neogeo_draw_until_line(PixelBitmap* bitmap, int line) {
  partial_draw(bitmap, video.refresh_from_line, line, false);
  video.refresh_from_line = line + 1;
}

void neogeo_raster_frame_draw(PixelBitmap* bitmap, int) {
  partial_draw(bitmap, video.refresh_from_line, visible_area().max_y, true);
  video.refresh_from_line = 0;
}
