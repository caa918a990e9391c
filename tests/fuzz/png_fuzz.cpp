// Fuzz target: the PNG reader on a file held in memory: chunks, CRCs,
// decompression, unfiltering, the format checks, unpacking to one byte per
// pixel and palette compaction. A decoded image must keep its pixels inside
// the compacted palette.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/display.h"
#include "host/fileio.h"
#include "png.h"

// The reader's file and bitmap services, which this target never reaches.
GameFile* osd_fopen(const char*, const char*, int, int) { return nullptr; }
int osd_file_read(GameFile*, void*, int) { return 0; }
void osd_file_close(GameFile*) {}
PixelBitmap* osd_bitmap_build(int, int, int) { return nullptr; }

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
