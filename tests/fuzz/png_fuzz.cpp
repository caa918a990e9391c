// Fuzz target: the PNG reader on a file held in memory: chunks, CRCs,
// decompression, unfiltering, the format checks, unpacking to one byte per
// pixel and palette compaction. A decoded image must keep its pixels inside
// the compacted palette.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PngImage png;
  if (!png_read_memory({data, size}, &png)) return 0;
  if (png.image.size() != size_t(png.bytes_per_row) * png.height) std::abort();
  std::vector<uint8_t> pixels;
  if (!png_expand_pixels(png, &pixels)) return 0;
  png_compact_pixels(&png, pixels);
  for (uint8_t p : pixels)
    if (p >= png.palette_count) std::abort();
  return 0;
}
