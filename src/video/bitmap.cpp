#include "video/bitmap.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "driver.h"

namespace {

// Sizes past these are refused before any size arithmetic (a decoded
// graphics set is one bitmap of all its elements, so heights run to millions).
constexpr int BITMAP_WIDTH_LIMIT = 1 << 20;
constexpr int BITMAP_HEIGHT_LIMIT = 1 << 28;

}  // namespace

PixelBitmap* bitmap_allocate(int width, int height, int depth) {
  if (Machine && (Machine->orientation & ORIENTATION_SWAP_XY)) std::swap(width, height);
  if (depth != 8 && depth != 16) depth = 8;
  if (width < 0 || height < 0 || width > BITMAP_WIDTH_LIMIT || height > BITMAP_HEIGHT_LIMIT)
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
  } catch (const std::exception&) {  // out of memory, or beyond what a vector holds
    return nullptr;
  }
  bitmap->block = bitmap->block_storage.data();
  for (int y = 0; y < height; y++)
    bitmap->row_storage[y] = bitmap->block + (margin + y) * stride + margin;
  bitmap->rows = bitmap->row_storage.data();
  return owner.release();
}
