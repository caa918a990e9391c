/*
 * Collects beam points in a list and draws them as lines into an 8-bit bitmap, reporting to the
 * host just the areas that changed. vector_list_reset, vector_list_point and vector_list_clip fill
 * the new list; a frame function then compares it with the old one, erases last frame's pixels and
 * draws the new lines. The pixel list links the frames: plot fills it, and the next frame uses it
 * for marking and erasing before clearing it. Lines pass through intensity and blend tables that
 * vector_video_start builds from the host's pens.
 */
#include "video/vector_video.h"

#include <tuple>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "video/artwork.h"
#include "driver.h"
#include "run_options.h"
#include "log.h"
#include "osd.h"

namespace {

// The vector video of the running machine; vector_video_stop starts it
// afresh (the gamma back at 1.0, no rebuild hook).
struct VectorVideo {
  float gamma = 1.0f;
  VectorGammaRebuild gamma_rebuild = nullptr;
  int flicker = 0, antialias = 0, translucency = 0;
  // The width is 16.16, so 0x10000 is one pixel; beam_one records that case, where end points snap
  // to whole pixels.
  int beam = 0x10000, beam_one = 1;
  // The two lists swap roles through new_list and old_list, so they must keep their size while
  // started or those pointers would dangle.
  std::vector<VectorEntry> lists[2];
  VectorEntry* new_list = nullptr;
  VectorEntry* old_list = nullptr;
  int new_count = 0, old_count = 0, resets = 0;
  std::vector<uint32_t> pixels;   // (x << 16) | y of this frame's pixels
  std::vector<int> correction;
  std::vector<uint8_t> intensity_table, blend_table;   // [a << 8 | b]
  uint8_t gamma_table[256] = {}, reversed_gamma[256] = {};
  PixelBitmap* dest = nullptr;
  int width = 0, height = 0;
  int64_t x_scale = 0, y_scale = 0;
  int shift = 16;
  int beam_x = 0, beam_y = 0;
  int clip_x_min = 0, clip_y_min = 0, clip_x_max = 0, clip_y_max = 0;
  uint32_t flicker_seed = 1;
  bool started = false;
};
VectorVideo vv;

int flicker_random() {
  // A fixed generator: the same options give the same flicker every run.
  vv.flicker_seed = vv.flicker_seed * 1103515245u + 12345u;
  return int((vv.flicker_seed >> 16) & 0x7fff);
}

// gamma_table brightens with rising coverage and reversed_gamma with falling coverage, for the two
// edges of an antialiased line. With gamma 2, entry 64 becomes 127.
void vector_gamma_tables_build(float gamma) {
  for (int j = 0; j < 256; j++) {
    const double v = std::pow(j / 255.0, 1.0 / gamma) * 255.0;
    const int g = std::min(255, int(v));
    vv.gamma_table[j] = uint8_t(g);
    vv.reversed_gamma[255 - j] = uint8_t(g);
  }
}

struct Rgb {
  int r, g, b;
};

// Finds the pen whose three differences have the smallest product, looking first at pens close in
// every component and doubling the window until one fits. On a tie the lowest pen wins.
int nearest_pen(const Rgb* pens, Rgb target) {
  int best_pen = 0;
  for (int window = 32;; window *= 2) {
    long best = -1;
    for (int p = 0; p < 256; p++) {
      // The added 1 keeps an exact match in one component from making the product zero and hiding
      // the others: differences 0, 0, 31 score 32, while 3, 3, 3 score 64.
      const int dr = std::abs(pens[p].r - target.r) + 1;
      const int dg = std::abs(pens[p].g - target.g) + 1;
      const int db = std::abs(pens[p].b - target.b) + 1;
      if (dr > window || dg > window || db > window) continue;
      const long product = long(dr) * dg * db;
      if (best < 0 || product < best) {
        best = product;
        best_pen = p;
      }
    }
    if (best >= 0 || window > 512) return best_pen;
  }
}

// Reads the host's pens once, so they must be set before this runs. A later change of pens does
// not reach the tables.
void vector_tables_build() {
  Rgb pens[256];
  for (int p = 0; p < 256; p++) {
    uint8_t r, g, b;
    osd_pen_read(p, &r, &g, &b);
    pens[p] = {r, g, b};
  }
  // Intensities that are equal after truncation to a multiple of 4 share a row.
  for (int i = 0; i < 256; i += 4) {
    const int factor = i + 1;
    uint8_t* row = &vv.intensity_table[size_t(i) << 8];
    for (int p = 0; p < 256; p++)
      row[p] = uint8_t(nearest_pen(pens, {pens[p].r * factor / 256, pens[p].g * factor / 256,
                                          pens[p].b * factor / 256}));
    for (int k = 1; k < 4; k++) std::memcpy(&vv.intensity_table[size_t(i + k) << 8], row, 256);
  }
  for (int a = 0; a < 256; a++)
    for (int b = a; b < 256; b++) {
      // Translucent beams add up where they cross; otherwise the brighter component wins, so
      // redrawing a pixel in the same colour does not brighten it. Both rules are symmetric, so
      // half the pairs are computed and mirrored.
      const Rgb t = vv.translucency
                        ? Rgb{std::min(255, pens[a].r + pens[b].r), std::min(255, pens[a].g + pens[b].g),
                              std::min(255, pens[a].b + pens[b].b)}
                        : Rgb{std::max(pens[a].r, pens[b].r), std::max(pens[a].g, pens[b].g),
                              std::max(pens[a].b, pens[b].b)};
      const uint8_t pen = uint8_t(nearest_pen(pens, t));
      vv.blend_table[size_t(a) << 8 | size_t(b)] = pen;
      vv.blend_table[size_t(b) << 8 | size_t(a)] = pen;
    }
}

// Turns a list coordinate into a 16.16 pixel position. With shift 16, a range of 1024 and a width
// of 640, x = 512.0 comes out as 320.0.
int64_t scale_x(int v) { return ((int64_t(v) << 4) * vv.x_scale) >> 32; }
int64_t scale_y(int v) { return ((int64_t(v) << 4) * vv.y_scale) >> 32; }

uint32_t orientation() { return Machine->orientation; }

// Prepares each frame: it takes the bitmap as target, opens the clip to its full size and clears
// resets, so that the next vector_list_reset starts a new list.
void vector_scaling_set(PixelBitmap* bitmap) {
  vv.dest = bitmap;
  vv.width = bitmap->width;
  vv.height = bitmap->height;
  const ClipRect& v = Machine->machine->visible_rect;
  const bool swap = orientation() & ORIENTATION_SWAP_XY;
  const int64_t s = int64_t(1) << (44 - vv.shift);
  const int64_t range_x = std::max(1, v.max_x - v.min_x), range_y = std::max(1, v.max_y - v.min_y);
  // The scales apply before the axes are swapped, so with a swapped screen the game's x range is
  // fitted to the bitmap's height.
  vv.x_scale = (swap ? vv.height : vv.width) * (s / range_x);
  vv.y_scale = (swap ? vv.width : vv.height) * (s / range_y);
  vv.clip_x_min = vv.clip_y_min = 0;
  vv.clip_x_max = vv.width;
  vv.clip_y_max = vv.height;
  vv.resets = 0;
}

void mark_pixel(int x, int y) { osd_region_dirty(x, y, x, y, 0); }

uint8_t& pixel_at(PixelBitmap* b, uint32_t packed) { return b->rows[packed & 0xffff][packed >> 16]; }

// The upper clip bounds are exclusive. The pen is blended with what is already there, so the old
// pixels must be erased before a frame is drawn. A pixel hit twice is listed twice, which is
// harmless for erasing.
void plot(int x, int y, uint8_t pen, int mark) {
  if (x < vv.clip_x_min || x >= vv.clip_x_max || y < vv.clip_y_min || y >= vv.clip_y_max) return;
  uint8_t& d = vv.dest->rows[y][x];
  d = vv.blend_table[size_t(d) << 8 | pen];
  if (vv.pixels.size() < VECTOR_PIXEL_LIST_SIZE) vv.pixels.push_back(uint32_t(x) << 16 | uint32_t(y));
  if (mark) mark_pixel(x, y);
}

uint8_t scaled(int intensity, uint8_t pen) { return vv.intensity_table[size_t(intensity & 255) << 8 | pen]; }

// Integer line stepping along the longer axis, with both end points drawn. From (0,0) to (5,2) the
// error starts at 2 and the line passes (1,0), (2,1), (3,1), (4,2) and (5,2). A zero-length line
// is a single dot.
void line_plain(int x0, int y0, int x1, int y1, uint8_t pen, int mark) {
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  plot(x0, y0, pen, mark);
  if (dx < dy) {
    int err = dy / 2;
    while (y0 != y1) {
      y0 += sy;
      err -= dx;
      if (err < 0) {
        x0 += sx;
        err += dy;
      }
      plot(x0, y0, pen, mark);
    }
  } else {
    int err = dx / 2;
    while (x0 != x1) {
      x0 += sx;
      err -= dy;
      if (err < 0) {
        y0 += sy;
        err += dx;
      }
      plot(x0, y0, pen, mark);
    }
  }
}

// Antialiased, 16.16 end points. `across` is the minor coordinate, `along`
// the major; plot_at takes (minor, major) back to (x, y).
template <typename Plot>
void line_antialiased(int64_t across0, int64_t along0, int64_t across1, int64_t along1, uint8_t pen,
                      Plot&& plot_at) {
  const int64_t d_along = std::abs(along1 - along0);
  // Minor-axis movement per major pixel, in 16.16: 3 pixels across over 4 along give 0x300000 /
  // 0x40 = 0xc000, or 0.75. Under 1/16 pixel of length the division is avoided and the slope set
  // to 1. The limit keeps the index into correction at 2048 or below.
  int64_t slope = (d_along >> 12) == 0 ? 0x10000 : ((across1 - across0) * 16) / (d_along >> 12);
  slope = std::clamp<int64_t>(slope, -0x10000, 0x10000);
  // The beam is cut along the minor axis, so a slanted line needs a wider cut to look equally
  // thick. At slope 0.75 a one-pixel beam becomes 1.25 pixels.
  const int64_t w = ((int64_t(vv.beam) << 4) * vv.correction[size_t(std::abs(slope) >> 5)]) >> 32;
  if (!vv.beam_one) across0 -= w >> 1;
  int64_t row = along0 >> 16;
  const int64_t last = along1 >> 16;
  const int step = last >= row ? 1 : -1;
  for (;;) {
    const int64_t ix = across0 >> 16;
    plot_at(ix, row, scaled(vv.reversed_gamma[(across0 >> 8) & 255], pen));
    // What is left of the width after the first, partly covered pixel. At position 10.25 with
    // width 2, pixel 10 gets 0.75, e is 1.25, pixel 11 is full and pixel 12 gets the last 0.25.
    const int64_t e = (across0 & 0xffff) - 0x10000 + w;
    const int64_t full = e >> 16;
    for (int64_t k = 1; k <= full; k++) plot_at(ix + k, row, pen);
    plot_at(ix + std::max<int64_t>(full, 0) + 1, row, scaled(vv.gamma_table[(e >> 8) & 255], pen));
    if (row == last) break;
    row += step;
    across0 += slope;
  }
}

void vector_video_free() {
  for (auto& l : vv.lists) {
    l.clear();
    l.shrink_to_fit();
  }
  vv.new_list = vv.old_list = nullptr;
  vv.pixels = {};
  vv.correction = {};
  vv.intensity_table = {};
  vv.blend_table = {};
  vv.started = false;
}

// Decides what the host must refresh. It has to run before vv.pixels is cleared, because old
// entries name their pixels as a range from arg1 to arg2 in that list. An entry found unchanged is
// still drawn later, but not marked.
void mark_list_changes() {
  const int shorter = std::min(vv.new_count, vv.old_count);
  const VectorEntry* old_clip = nullptr;
  const VectorEntry* new_clip = nullptr;
  auto clips_equal = [&] {
    if (!old_clip || !new_clip) return old_clip == new_clip;
    return old_clip->x == new_clip->x && old_clip->y == new_clip->y && old_clip->arg1 == new_clip->arg1 &&
           old_clip->arg2 == new_clip->arg2;
  };
  auto mark_old = [](const VectorEntry& o) {
    const int end = std::min<int>(o.arg2, int(vv.pixels.size()));
    for (int i = std::max(o.arg1, 0); i < end; i++) mark_pixel(int(vv.pixels[size_t(i)] >> 16), int(vv.pixels[size_t(i)] & 0xffff));
  };
  // An entry is the end of a line that begins at the entry before it, so both must match for the
  // line to be the same. In A, B, C against A, X, C, the last line is marked although C itself is
  // equal. The first entry is never unchanged, as its line begins where the last frame left the
  // beam.
  bool previous_unchanged = false;
  for (int i = 0; i < shorter; i++) {
    const VectorEntry& o = vv.old_list[i];
    VectorEntry& n = vv.new_list[i];
    if (o.kind == VECTOR_CLIP) old_clip = &o;
    if (n.kind == VECTOR_CLIP) new_clip = &n;
    if (o.kind == VECTOR_CLIP || n.kind == VECTOR_CLIP) {
      // A clip does not move the beam, so an equal one leaves the chain of unchanged entries
      // intact, while a different one breaks it.
      if (!clips_equal()) previous_unchanged = false;
      if (o.kind != VECTOR_CLIP) mark_old(o);
      continue;
    }
    const bool same = clips_equal() && n.x == o.x && n.y == o.y && n.color == o.color &&
                      n.intensity == o.intensity;
    if (same && previous_unchanged) {
      n.kind = VECTOR_UNCHANGED;
    } else {
      mark_old(o);
    }
    previous_unchanged = same;
  }
  // Old lines beyond the end of a shorter new list vanish from the picture, so their areas need a
  // refresh as well.
  for (int i = shorter; i < vv.old_count; i++)
    if (vv.old_list[i].kind != VECTOR_CLIP) mark_old(vv.old_list[i]);
}

void draw_list() {
  for (int i = 0; i < vv.new_count; i++) {
    VectorEntry& e = vv.new_list[i];
    if (e.kind == VECTOR_CLIP) {
      vector_clip_set(e.x, e.y, e.arg1, e.arg2);
      continue;
    }
    // For points, arg1 and arg2 are overwritten with the range of pixels the line added, for the
    // next frame's comparison. Clip entries keep their upper bounds there.
    e.arg1 = int(vv.pixels.size());
    vector_line_to(e.x, e.y, e.color, vv.gamma_table[e.intensity & 255], e.kind != VECTOR_UNCHANGED);
    e.arg2 = int(vv.pixels.size());
  }
}

void mark_all(PixelBitmap* b) { osd_region_dirty(0, 0, b->width - 1, b->height - 1, 0); }

void copy_bitmap(PixelBitmap* dest, const PixelBitmap* source) {
  const int w = std::min(dest->width, source->width), h = std::min(dest->height, source->height);
  for (int y = 0; y < h; y++) std::memcpy(dest->rows[y], source->rows[y], size_t(w));
}

bool fits(const PixelBitmap* b, uint32_t packed) {
  return int(packed >> 16) < b->width && int(packed & 0xffff) < b->height;
}

// The overlay's tint over this frame's pixels drawn into its vector image.
void apply_overlay_tint(PixelBitmap* bitmap, ArtworkImage* overlay) {
  // The row of alpha_table comes from the overlay's index at the pixel and the column from the
  // brightness of the beam drawn there. Indexes from alpha_count up have no row, so those pixels
  // keep what the bitmap holds.
  for (uint32_t packed : vv.pixels) {
    if (!fits(bitmap, packed) || !fits(overlay->index_image, packed)) continue;
    const int i = pixel_at(overlay->index_image, packed);
    if (i >= overlay->alpha_count || overlay->alpha_table.empty()) continue;
    const uint8_t beam = pixel_at(overlay->vector_image, packed);
    pixel_at(bitmap, packed) = overlay->alpha_table[size_t(i) * 256 + overlay->brightness[beam]];
  }
}

}  // namespace

float vector_gamma_get() { return vv.gamma; }

void vector_gamma_set(float gamma) {
  // The tables raise to the power 1/gamma: zero, negative or not a number
  // would give no table at all.
  if (!std::isfinite(gamma) || gamma <= 0.0f) return;
  vv.gamma = gamma;
  if (vv.gamma_rebuild) vv.gamma_rebuild(gamma);
}

void vector_gamma_rebuild_install(VectorGammaRebuild rebuild) {
  vv.gamma_rebuild = rebuild;
  // Calling the hook at once brings its tables into line with a gamma that was set before it was
  // installed.
  if (rebuild) rebuild(vv.gamma);
}

// Begins by freeing the previous buffers, so it can be called again without a stop. The options
// are read here alone, and translucency has to be set before vector_tables_build uses it. The
// shift is left as vector_shift_store set it.
int vector_video_start() {
  vector_video_free();
  vv.flicker = std::clamp(options.flicker, 0, 255);
  vv.antialias = options.antialias;
  vv.translucency = options.translucency;
  vv.beam = std::clamp(options.beam, 0x10000, 0x100000);
  vv.beam_one = vv.beam == 0x10000;
  vv.new_count = vv.old_count = vv.resets = 0;
  vv.beam_x = vv.beam_y = 0;
  vv.flicker_seed = 1;
  for (auto& l : vv.lists) l.assign(VECTOR_LIST_SIZE, VectorEntry{});
  vv.new_list = vv.lists[0].data();
  vv.old_list = vv.lists[1].data();
  vv.pixels.reserve(VECTOR_PIXEL_LIST_SIZE);
  // One entry for each 1/2048 of slope from 0 to 1 inclusive. Entries are scaled by 2^28, so entry
  // 0 leaves the beam width as it is.
  vv.correction.resize(2049);
  for (int i = 0; i <= 2048; i++)
    vv.correction[size_t(i)] = int(std::trunc(268435456.0 / std::cos(std::atan(i / 2048.0)) + 0.5));
  vv.intensity_table.assign(65536, 0);
  vv.blend_table.assign(65536, 0);
  vector_tables_build();
  vector_gamma_rebuild_install(vector_gamma_tables_build);
  vv.started = true;
  return 0;
}

void vector_video_stop() { vv = VectorVideo{}; }

// Takes effect when the next frame computes its scales. The limits keep the power of two there
// between 2^16 and 2^44.
void vector_shift_store(int shift) { vv.shift = std::clamp(shift, 0, 28); }

void vector_flicker_seed(uint32_t seed) { vv.flicker_seed = seed; }

void vector_list_reset() {
  if (!vv.started) return;
  // Only the first reset after a drawn frame swaps the lists. Further resets refill the new list,
  // so the old one still describes what is on the screen.
  if (vv.resets == 0) {
    std::swap(vv.new_list, vv.old_list);
    vv.old_count = vv.new_count;
  }
  vv.resets++;
  vv.new_count = 0;
}

namespace {
void list_append(const VectorEntry& e) {
  if (!vv.started) return;
  vv.new_list[vv.new_count] = e;
  // On overflow the count steps back by one, so later entries overwrite the last slot and the
  // index stays within the list.
  if (++vv.new_count >= VECTOR_LIST_SIZE) {
    log_write("*** Warning! Vector list overflow!\n");
    vv.new_count = VECTOR_LIST_SIZE - 1;
  }
}
}  // namespace

void vector_list_point(int x, int y, int color, int intensity) {
  if (vv.flicker && intensity > 0) {
    // The random part runs from -127 to 128. At flicker 255, an intensity of 200 varies between
    // 101 and 299, which is then limited to 255. Blank moves are skipped so that they stay dark
    // and use up no random number.
    intensity += ((128 - (flicker_random() & 255)) * intensity * vv.flicker) >> 16;
    intensity = std::clamp(intensity, 0, 255);
  }
  list_append({.x = x, .y = y, .color = color, .intensity = intensity, .arg1 = 0, .arg2 = 0,
               .kind = VECTOR_POINT});
}

void vector_list_clip(int x_min, int y_min, int x_max, int y_max) {
  list_append({.x = x_min, .y = y_min, .color = 0, .intensity = 0, .arg1 = x_max, .arg2 = y_max,
               .kind = VECTOR_CLIP});
}

int vector_list_count() { return vv.new_count; }

const VectorEntry* vector_list_entry(int index) {
  // The index is checked against the list's capacity, not its count, so a slot beyond
  // vector_list_count can be read and may hold an older entry.
  if (!vv.started || index < 0 || index >= VECTOR_LIST_SIZE) return nullptr;
  return &vv.new_list[index];
}

// Takes bounds in list coordinates and follows the order of vector_line_to: scale, swap, then
// flip. An empty or inverted window is logged and opens the whole bitmap instead.
void vector_clip_set(int x_min, int y_min, int x_max, int y_max) {
  if (x_min >= x_max || y_min >= y_max) {
    log_write("Error in clipping parameters.\n");
    vv.clip_x_min = vv.clip_y_min = 0;
    vv.clip_x_max = vv.width;
    vv.clip_y_max = vv.height;
    return;
  }
  int64_t x1 = scale_x(x_min), x2 = scale_x(x_max), y1 = scale_y(y_min), y2 = scale_y(y_max);
  const uint32_t o = orientation();
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(x1, y1);
    std::swap(x2, y2);
  }
  if (o & ORIENTATION_FLIP_X) {
    const int64_t edge = int64_t(vv.width - 1) * 0x10000;
    // A flip also exchanges the two ends, so that x1 stays the lower one. Both values are computed
    // before either is stored.
    std::tie(x1, x2) = std::pair{edge - x2, edge - x1};
  }
  if (o & ORIENTATION_FLIP_Y) {
    const int64_t edge = int64_t(vv.height - 1) * 0x10000;
    std::tie(y1, y2) = std::pair{edge - y2, edge - y1};
  }
  vv.clip_x_min = int(std::max<int64_t>(x1 >> 16, 0));
  vv.clip_y_min = int(std::max<int64_t>(y1 >> 16, 0));
  vv.clip_x_max = int(std::min<int64_t>(x2 >> 16, vv.width));
  vv.clip_y_max = int(std::min<int64_t>(y2 >> 16, vv.height));
}

// Draws from the current beam position to the given point and leaves the beam there, even when
// nothing is lit. Calls therefore depend on each other, and skipping a dark one would misplace the
// next line.
void vector_line_to(int x, int y, int color, int intensity, int mark_dirty) {
  int64_t X = scale_x(x), Y = scale_y(y);
  const uint32_t o = orientation();
  if (o & ORIENTATION_SWAP_XY) std::swap(X, Y);
  if (o & ORIENTATION_FLIP_X) X = int64_t(vv.width - 1) * 0x10000 - X;
  if (o & ORIENTATION_FLIP_Y) Y = int64_t(vv.height - 1) * 0x10000 - Y;
  // Without antialiasing the beam position is kept in whole pixels, otherwise in 16.16. A
  // one-pixel beam is rounded to pixel positions, while wider beams keep their fraction.
  if (!vv.antialias) {
    X >>= 16;
    Y >>= 16;
  } else if (vv.beam_one) {
    X = (X + 0x8000) & ~int64_t(0xffff);
    Y = (Y + 0x8000) & ~int64_t(0xffff);
  }
  if (intensity != 0 && vv.dest != nullptr) {
    const int colors = Machine->machine ? int(Machine->machine->color_count) : 0;
    const uint8_t host = (Machine->pens && color >= 0 && color < colors) ? uint8_t(Machine->pens[color]) : 0;
    const uint8_t pen = scaled(std::clamp(intensity, 0, 255), host);
    // Half the int range, so that the difference of two end points in line_plain still fits in an
    // int.
    const auto narrow = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    if (!vv.antialias) {
      line_plain(narrow(vv.beam_x), narrow(vv.beam_y), narrow(X), narrow(Y), pen, mark_dirty);
    } else if (std::abs(X - vv.beam_x) < std::abs(Y - vv.beam_y)) {
      line_antialiased(vv.beam_x, vv.beam_y, X, Y, pen, [&](int64_t across, int64_t along, uint8_t p) {
        plot(narrow(across), narrow(along), p, mark_dirty);
      });
    } else {
      line_antialiased(vv.beam_y, vv.beam_x, Y, X, pen, [&](int64_t across, int64_t along, uint8_t p) {
        plot(narrow(along), narrow(across), p, mark_dirty);
      });
    }
  }
  vv.beam_x = int(std::clamp<int64_t>(X, INT32_MIN, INT32_MAX));
  vv.beam_y = int(std::clamp<int64_t>(Y, INT32_MIN, INT32_MAX));
}

// The order matters: marking needs last frame's pixels, erasing needs them too, and the list must
// be empty before draw_list records new ranges. Erasing marks nothing itself, since
// mark_list_changes has already covered the lines that changed.
void vector_frame_draw(PixelBitmap* bitmap, int /*full_refresh*/) {
  if (!vv.started || bitmap == nullptr || bitmap->depth != 8) return;
  vector_scaling_set(bitmap);
  mark_list_changes();
  const uint8_t background = Machine->pens ? uint8_t(Machine->pens[0]) : 0;
  for (uint32_t packed : vv.pixels)
    if (fits(bitmap, packed)) pixel_at(bitmap, packed) = background;
  vv.pixels.clear();
  draw_list();
}

void vector_frame_draw_backdrop(PixelBitmap* bitmap, ArtworkImage* backdrop, int full_refresh) {
  if (!vv.started || bitmap == nullptr || bitmap->depth != 8 || backdrop == nullptr) return;
  if (full_refresh) {
    copy_bitmap(bitmap, backdrop->pens_image);
    mark_all(bitmap);
  }
  vector_scaling_set(bitmap);
  mark_list_changes();
  // Erases by putting back the backdrop's own pixels, where vector_frame_draw would write the
  // background pen.
  for (uint32_t packed : vv.pixels)
    if (fits(bitmap, packed) && fits(backdrop->pens_image, packed))
      pixel_at(bitmap, packed) = pixel_at(backdrop->pens_image, packed);
  vv.pixels.clear();
  draw_list();
}

void vector_frame_draw_overlay(PixelBitmap* bitmap, ArtworkImage* overlay, int full_refresh) {
  if (!vv.started || bitmap == nullptr || bitmap->depth != 8 || overlay == nullptr ||
      overlay->vector_image == nullptr)
    return;
  if (full_refresh) {
    copy_bitmap(bitmap, overlay->pens_image);
    mark_all(bitmap);
  }
  // This must come before vector_frame_draw, which erases the same pixels in the separate vector
  // image and then replaces the list with this frame's.
  for (uint32_t packed : vv.pixels)
    if (fits(bitmap, packed) && fits(overlay->pens_image, packed))
      pixel_at(bitmap, packed) = pixel_at(overlay->pens_image, packed);
  vector_frame_draw(overlay->vector_image, full_refresh);
  apply_overlay_tint(bitmap, overlay);
}

void vector_frame_draw_backdrop_overlay(PixelBitmap* bitmap, ArtworkImage* overlay,
                                        ArtworkImage* backdrop, int full_refresh) {
  if (!vv.started || bitmap == nullptr || bitmap->depth != 8 || overlay == nullptr ||
      backdrop == nullptr || overlay->vector_image == nullptr)
    return;
  auto compose = [&](int x, int y) {
    if (x >= overlay->index_image->width || y >= overlay->index_image->height ||
        x >= backdrop->pens_image->width || y >= backdrop->pens_image->height)
      return;
    // Where the overlay's index has an alpha row, the backdrop shows through; elsewhere the
    // overlay's own picture covers it.
    const bool translucent = overlay->index_image->rows[y][x] < overlay->alpha_count;
    bitmap->rows[y][x] = translucent ? backdrop->pens_image->rows[y][x] : overlay->pens_image->rows[y][x];
  };
  // An empty pixel list means nothing is known to need repair, as on the first frame, so the whole
  // bitmap is composed. Otherwise only last frame's pixels are restored.
  if (vv.pixels.empty() || full_refresh) {
    for (int y = 0; y < bitmap->height; y++)
      for (int x = 0; x < bitmap->width; x++) compose(x, y);
    mark_all(bitmap);
  } else {
    for (uint32_t packed : vv.pixels)
      if (fits(bitmap, packed)) compose(int(packed >> 16), int(packed & 0xffff));
  }
  vector_frame_draw(overlay->vector_image, full_refresh);
  apply_overlay_tint(bitmap, overlay);
}
