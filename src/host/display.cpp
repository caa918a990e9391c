#include "host/display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "machine.h"

DisplayOptions display_options;
DisplayState display_state;
void (*display_full_refresh_hook)() = nullptr;

namespace {

// Larger bitmaps are refused rather than risking size arithmetic overflow.
constexpr int BITMAP_SIZE_LIMIT = 16384;

}  // namespace

PixelBitmap* osd_bitmap_build(int width, int height, int depth) {
  if (Machine && (Machine->orientation & ORIENTATION_SWAP_XY)) std::swap(width, height);
  if (depth != 8 && depth != 16) depth = 8;
  if (width < 0 || height < 0 || width > BITMAP_SIZE_LIMIT || height > BITMAP_SIZE_LIMIT)
    return nullptr;
  PixelBitmap* bitmap = new (std::nothrow) PixelBitmap;
  if (!bitmap) return nullptr;
  std::unique_ptr<PixelBitmap> owner(bitmap);
  bitmap->width = width;
  bitmap->height = height;
  bitmap->depth = depth;
  const size_t margin = width > 64 ? 8 : 0;
  const size_t stride_pixels = (static_cast<size_t>(width + 7) & ~size_t{7}) + 2 * margin;
  const size_t stride = stride_pixels * (depth / 8);
  try {
    bitmap->block_storage.assign(stride * (height + 2 * margin), 0);
    bitmap->row_storage.resize(height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  bitmap->block = bitmap->block_storage.data();
  for (int y = 0; y < height; y++)
    bitmap->row_storage[y] = bitmap->block + (margin + y) * stride + margin;
  bitmap->rows = bitmap->row_storage.data();
  osd_bitmap_wipe(bitmap);
  return owner.release();
}

void osd_bitmap_wipe(PixelBitmap* bitmap) {
  if (!bitmap) return;
  const size_t row_bytes = static_cast<size_t>(bitmap->width) * (bitmap->depth / 8);
  for (int y = 0; y < bitmap->height; y++) std::memset(bitmap->rows[y], 0, row_bytes);
  if (bitmap == display_state.screen_bitmap) {
    osd_region_dirty(0, 0, bitmap->width - 1, bitmap->height - 1, 0);
    if (display_full_refresh_hook) display_full_refresh_hook();
  }
}

void osd_bitmap_discard(PixelBitmap* bitmap) {
  std::unique_ptr<PixelBitmap> owner(bitmap);
}

void osd_region_dirty(int x1, int y1, int x2, int y2, int /*ignored*/) {
  DisplayState& d = display_state;
  if (!d.cell_blitting || d.cells_marked_now.empty()) return;
  x1 -= d.skipcolumns;
  x2 -= d.skipcolumns;
  y1 -= d.skiplines;
  y2 -= d.skiplines;
  if (y1 >= d.gfx_display_lines || x1 >= d.gfx_display_columns || y2 < 0 || x2 < 0) return;
  if (x1 < 0) x1 = 0;
  if (y1 < 0) y1 = 0;
  if (x2 >= d.gfx_display_columns) x2 = d.gfx_display_columns - 1;
  if (y2 >= d.gfx_display_lines) y2 = d.gfx_display_lines - 1;
  // Stepping by whole cells from an unaligned start could skip the last
  // cell; the +15 on the end bound reaches it.
  for (int y = y1; y <= y2 + 15; y += DIRTY_CELL) {
    for (int x = x1; x <= x2 + 15; x += DIRTY_CELL) {
      const size_t cell = static_cast<size_t>(display_cell_index(x, y));
      if (cell < d.cells_marked_now.size()) d.cells_marked_now[cell] = 1;
    }
  }
}
