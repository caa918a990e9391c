#include "host/blit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/display.h"
#include "machine/lifecycle.h"

namespace {

// What one blit may touch: the shown lines and columns, limited to the
// screen bitmap and to the frame buffer at the chosen scale, so that no
// combination of mode, bitmap and panning can write outside either.
struct BlitArea {
  int lines = 0;
  int columns = 0;
};

BlitArea blit_area(int kx, int ky, int pixel_bytes) {
  const DisplayState& d = display_state;
  const PixelBitmap* b = d.screen_bitmap;
  const FrameBuffer& fb = d.frame_buffer;
  BlitArea a;
  if (!b || fb.lines.empty() || b->depth != 8 * pixel_bytes || (fb.depth > 8 ? 2 : 1) != pixel_bytes ||
      d.skiplines < 0 || d.skipcolumns < 0 || d.gfx_picture_top < 0 ||
      d.gfx_picture_left < 0)
    return a;
  a.lines = std::min({d.gfx_display_lines, b->height - d.skiplines, (fb.height - d.gfx_picture_top) / ky});
  a.columns =
      std::min({d.gfx_display_columns, b->width - d.skipcolumns, (fb.width - d.gfx_picture_left) / kx});
  a.lines = std::max(a.lines, 0);
  a.columns = std::max(a.columns, 0);
  return a;
}

// Copies columns [x0, x0 + n) of shown line i with horizontal factor KX to
// KY destination lines (only the first with scan lines). n is rounded down
// to whole groups of 4 bytes' worth of source pixels.
template <typename Pixel, int KX, int KY, bool SCANLINES>
inline void span_copy(int i, int x0, int n) {
  const DisplayState& d = display_state;
  constexpr int group = 4 / sizeof(Pixel);
  n -= n % group;
  if (n <= 0) return;
  const Pixel* src = reinterpret_cast<const Pixel*>(d.screen_bitmap->rows[d.skiplines + i]) +
                     d.skipcolumns + x0;
  const int first_line = d.gfx_picture_top + KY * i;
  Pixel* dst =
      reinterpret_cast<Pixel*>(d.frame_buffer.lines[first_line]) + d.gfx_picture_left + KX * x0;
  if constexpr (KX == 1) {
    std::memcpy(dst, src, n * sizeof(Pixel));
  } else if constexpr (sizeof(Pixel) == 1 && KX == 2) {
    // pixel_pair_table[p] is p twice; written directly so the loop vectorises.
    for (int x = 0; x < n; x++) dst[2 * x] = dst[2 * x + 1] = src[x];
  } else if constexpr (sizeof(Pixel) == 1 && KX == 4) {
    for (int x = 0; x < n; x++) {
      const uint32_t quad = d.pixel_quad_table[src[x]];
      std::memcpy(dst + 4 * x, &quad, 4);
    }
  } else if constexpr (sizeof(Pixel) == 2 && KX == 2) {
    for (int x = 0; x < n; x++) dst[2 * x] = dst[2 * x + 1] = src[x];
  } else {
    // Tripling: every 12 output bytes are p0 p0 p0 p1 | p1 p1 p2 p2 | p2 p3 p3 p3.
    for (int x = 0; x < n; x += 4) {
      const uint32_t* q = d.pixel_quad_table;
      const uint32_t w0 = (q[src[x]] & 0x00FFFFFF) | (q[src[x + 1]] & 0xFF000000);
      const uint32_t w1 = (q[src[x + 1]] & 0x0000FFFF) | (q[src[x + 2]] & 0xFFFF0000);
      const uint32_t w2 = (q[src[x + 2]] & 0x000000FF) | (q[src[x + 3]] & 0xFFFFFF00);
      std::memcpy(dst + 3 * x, &w0, 4);
      std::memcpy(dst + 3 * x + 4, &w1, 4);
      std::memcpy(dst + 3 * x + 8, &w2, 4);
    }
  }
  if constexpr (!SCANLINES) {
    for (int k = 1; k < KY; k++)
      std::memcpy(reinterpret_cast<Pixel*>(d.frame_buffer.lines[first_line + k]) +
                      d.gfx_picture_left + KX * x0,
                  dst, static_cast<size_t>(n) * KX * sizeof(Pixel));
  }
}

template <typename Pixel, int KX, int KY, bool SCANLINES>
void blit_whole() {
  const BlitArea a = blit_area(KX, KY, sizeof(Pixel));
  for (int i = 0; i < a.lines; i++) span_copy<Pixel, KX, KY, SCANLINES>(i, 0, a.columns);
}

template <typename Pixel, int KX, int KY, bool SCANLINES>
void blit_dirty() {
  const DisplayState& d = display_state;
  const BlitArea a = blit_area(KX, KY, sizeof(Pixel));
  const uint8_t* now = d.cells_marked_now.data();
  const uint8_t* before = d.cells_marked_before.data();
  const size_t grid = std::min(d.cells_marked_now.size(), d.cells_marked_before.size());
  const int cells = (a.columns + DIRTY_CELL - 1) / DIRTY_CELL;
  for (int band = 0; band * DIRTY_CELL < a.lines; band++) {
    const size_t row = static_cast<size_t>(band) * d.cell_grid_columns;
    if (row + cells > grid) break;
    const int last_line = std::min(band * DIRTY_CELL + DIRTY_CELL, a.lines);
    int cx = 0;
    while (cx < cells) {
      if (!now[row + cx] && !before[row + cx]) {
        cx++;
        continue;
      }
      const int start = cx * DIRTY_CELL;
      cx++;
      while (cx < cells && (now[row + cx] || before[row + cx])) cx++;
      const int end = std::min(cx * DIRTY_CELL, a.columns);
      for (int i = band * DIRTY_CELL; i < last_line; i++)
        span_copy<Pixel, KX, KY, SCANLINES>(i, start, end - start);
    }
  }
}

// The Eagle blitters' line buffers, grown to the widest mode shown and freed
// when the display closes.
struct State {
  std::vector<uint8_t> eagle_buffers_8[2];
  std::vector<uint16_t> eagle_buffers_16[2];
};
State state;

// The line buffers hold one output line of the widest picture the mode can
// show (at least 2048 pixels), so any mode size fits.
template <typename Pixel>
void eagle_buffers_fit(std::vector<Pixel> (&buffers)[2], size_t pixels) {
  pixels = std::max<size_t>(pixels, 2048);
  for (auto& b : buffers)
    if (b.size() < pixels) b.assign(pixels, 0);
}

// One 2 x 2 window: three of four agree on tl (with tr and one below, or
// with both below) or on tr (with both below), else the window is copied.
template <typename Pixel>
inline void eagle_window(Pixel tl, Pixel tr, Pixel bl, Pixel br, Pixel* up, Pixel* lo) {
  const bool on_tl = (tl == tr && (tl == bl || tl == br)) || (tl == bl && tl == br);
  const bool on_tr = tr == bl && tr == br;
  const Pixel v = on_tl ? tl : tr;
  const bool agree = on_tl || on_tr;
  up[0] = agree ? v : tl;
  up[1] = agree ? v : tr;
  lo[0] = agree ? v : bl;
  lo[1] = agree ? v : br;
}

template <typename Pixel>
void eagle_kernel(const Pixel* a, const Pixel* b, int n, Pixel* upper, Pixel* lower) {
  if (n <= 0) return;
  eagle_window<Pixel>(0, a[0], 0, b[0], upper, lower);  // left of the first column is 0
  for (int x = 1; x < n; x++)
    eagle_window(a[x - 1], a[x], b[x - 1], b[x], upper + 2 * x, lower + 2 * x);
}

template <typename Pixel>
void blit_eagle(std::vector<Pixel> (&buffers)[2]) {
  const DisplayState& d = display_state;
  const BlitArea a = blit_area(2, 2, sizeof(Pixel));
  constexpr int group = sizeof(Pixel) == 1 ? 8 : 4;
  const int n = a.columns - a.columns % group;
  if (n <= 0) return;
  eagle_buffers_fit(buffers, static_cast<size_t>(d.frame_buffer.width) + 2 * n);
  for (int i = 0; i + 1 < a.lines; i++) {
    const Pixel* la = reinterpret_cast<const Pixel*>(d.screen_bitmap->rows[d.skiplines + i]) + d.skipcolumns;
    const Pixel* lb = reinterpret_cast<const Pixel*>(d.screen_bitmap->rows[d.skiplines + i + 1]) + d.skipcolumns;
    eagle_kernel(la, lb, n, buffers[0].data(), buffers[1].data());
    const int line = d.gfx_picture_top + 2 * i;
    std::memcpy(reinterpret_cast<Pixel*>(d.frame_buffer.lines[line]) + d.gfx_picture_left,
                buffers[0].data(), 2 * static_cast<size_t>(n) * sizeof(Pixel));
    std::memcpy(reinterpret_cast<Pixel*>(d.frame_buffer.lines[line + 1]) + d.gfx_picture_left,
                buffers[1].data(), 2 * static_cast<size_t>(n) * sizeof(Pixel));
  }
}

}  // namespace

void eagle_kernel_8bpp(const uint8_t* a, const uint8_t* b, int n, uint8_t* upper, uint8_t* lower) {
  eagle_kernel(a, b, n, upper, lower);
}

void eagle_kernel_16bpp(const uint16_t* a, const uint16_t* b, int n, uint16_t* upper,
                        uint16_t* lower) {
  eagle_kernel(a, b, n, upper, lower);
}

void update_screen_unset() {
  log_write("video.c: update_screen called before initialization!\n");
}

// The VGA frame buffer is the mode's lines at the picture's offset: the same
// copy as the unscaled VESA one.
void blitscreen_dirty0_vga() { blit_whole<uint8_t, 1, 1, false>(); }
void blitscreen_dirty1_vga() { blit_dirty<uint8_t, 1, 1, false>(); }
void blitscreen_dirty0_vesa_1x_1x_8bpp() { blit_whole<uint8_t, 1, 1, false>(); }
void blitscreen_dirty1_vesa_1x_1x_8bpp() { blit_dirty<uint8_t, 1, 1, false>(); }
void blitscreen_dirty0_vesa_1x_2x_8bpp() { blit_whole<uint8_t, 1, 2, false>(); }
void blitscreen_dirty1_vesa_1x_2x_8bpp() { blit_dirty<uint8_t, 1, 2, false>(); }
void blitscreen_dirty0_vesa_1x_2xs_8bpp() { blit_whole<uint8_t, 1, 2, true>(); }
void blitscreen_dirty1_vesa_1x_2xs_8bpp() { blit_dirty<uint8_t, 1, 2, true>(); }
void blitscreen_dirty0_vesa_2x_2x_8bpp() { blit_whole<uint8_t, 2, 2, false>(); }
void blitscreen_dirty1_vesa_2x_2x_8bpp() { blit_dirty<uint8_t, 2, 2, false>(); }
void blitscreen_dirty0_vesa_2x_2xs_8bpp() { blit_whole<uint8_t, 2, 2, true>(); }
void blitscreen_dirty1_vesa_2x_2xs_8bpp() { blit_dirty<uint8_t, 2, 2, true>(); }
void blitscreen_dirty0_vesa_3x_2x_8bpp() { blit_whole<uint8_t, 3, 2, false>(); }
void blitscreen_dirty1_vesa_3x_2x_8bpp() { blit_dirty<uint8_t, 3, 2, false>(); }
void blitscreen_dirty0_vesa_3x_2xs_8bpp() { blit_whole<uint8_t, 3, 2, true>(); }
void blitscreen_dirty1_vesa_3x_2xs_8bpp() { blit_dirty<uint8_t, 3, 2, true>(); }
void blitscreen_dirty0_vesa_4x_3x_8bpp() { blit_whole<uint8_t, 4, 3, false>(); }
void blitscreen_dirty1_vesa_4x_3x_8bpp() { blit_dirty<uint8_t, 4, 3, false>(); }
void blitscreen_dirty0_vesa_4x_3xs_8bpp() { blit_whole<uint8_t, 4, 3, true>(); }
void blitscreen_dirty1_vesa_4x_3xs_8bpp() { blit_dirty<uint8_t, 4, 3, true>(); }
void blitscreen_dirty0_vesa_1x_1x_16bpp() { blit_whole<uint16_t, 1, 1, false>(); }
void blitscreen_dirty1_vesa_1x_1x_16bpp() { blit_dirty<uint16_t, 1, 1, false>(); }
void blitscreen_dirty0_vesa_1x_2x_16bpp() { blit_whole<uint16_t, 1, 2, false>(); }
void blitscreen_dirty1_vesa_1x_2x_16bpp() { blit_dirty<uint16_t, 1, 2, false>(); }
void blitscreen_dirty0_vesa_1x_2xs_16bpp() { blit_whole<uint16_t, 1, 2, true>(); }
void blitscreen_dirty1_vesa_1x_2xs_16bpp() { blit_dirty<uint16_t, 1, 2, true>(); }
void blitscreen_dirty0_vesa_2x_2x_16bpp() { blit_whole<uint16_t, 2, 2, false>(); }
void blitscreen_dirty1_vesa_2x_2x_16bpp() { blit_dirty<uint16_t, 2, 2, false>(); }
void blitscreen_dirty0_vesa_2x_2xs_16bpp() { blit_whole<uint16_t, 2, 2, true>(); }
void blitscreen_dirty1_vesa_2x_2xs_16bpp() { blit_dirty<uint16_t, 2, 2, true>(); }
void blitscreen_eagle_8bpp() { blit_eagle(state.eagle_buffers_8); }
void blitscreen_eagle_16bpp() { blit_eagle(state.eagle_buffers_16); }

void blit_buffers_release() { state = State{}; }
