/*
 * Turns a PNG held in a file or in memory into one pen number per pixel, and on request into an
 * 8-bit bitmap turned to the game's orientation. Data passes through the PngImage record in a
 * fixed order: the chunks are checked and sorted into it, the gathered IDAT bytes are inflated,
 * the row filters are undone, and the packed pens are spread to bytes. Each stage relies on sizes
 * the one before it stored, and large buffers are dropped once the next form exists. The artwork
 * path finally removes unused pens. Functions that can fail return 0, otherwise 1.
 */
#include "formats/png.h"

#include <cstring>
#include <string_view>

#include "formats/crc32.h"
#include "driver.h"
#include "formats/inflate.h"
#include "log.h"
#include "osd.h"

namespace {

constexpr uint8_t png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Lengths up to this value also fit an int, which the casts for logging and for the entry counts
// rely on.
constexpr uint32_t png_chunk_length_limit = 0x7fffffffu;

uint32_t png_read_u32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Chunk types are logged: keep them printable.
void png_type_name(const uint8_t* type, char (&name)[5]) {
  // A replaced byte becomes '?', which occurs in no chunk name compared below, so a type with
  // unprintable bytes can only end up as unsupported.
  for (int i = 0; i < 4; i++) name[i] = (type[i] >= 0x20 && type[i] < 0x7f) ? char(type[i]) : '?';
  name[4] = 0;
}

// Returns 0 for an unknown colour type. png_unpack_pixels asks only after png_format_is_read has
// let type 3 alone through, so there the answer is 1.
int png_samples_per_pixel(uint8_t color_type) {
  switch (color_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// Called before a chunk's body is read at fixed offsets, so that those reads stay inside the
// chunk.
bool png_fixed_length(const char* name, uint32_t length, uint32_t expected) {
  if (length == expected) return true;
  log_write("PNG chunk %s has length %u, expected %u\n", name, length, expected);
  return false;
}

// Unfilters one row in place of `out` from the filtered bytes `in`.
void png_unfilter_row(uint8_t filter, const uint8_t* in, const uint8_t* above, uint8_t* out,
                      uint32_t length, uint32_t bpp) {
  // Must run left to right: a is taken from output bytes this same loop has already restored.
  // Neighbours before the row's start or above the first row count as 0.
  for (uint32_t i = 0; i < length; i++) {
    const int a = i >= bpp ? out[i - bpp] : 0;
    const int b = above ? above[i] : 0;
    const int c = (above && i >= bpp) ? above[i - bpp] : 0;
    int predictor = 0;
    switch (filter) {
      case 1: predictor = a; break;
      case 2: predictor = b; break;
      case 3: predictor = (a + b) >> 1; break;
      case 4: {
        // Picks whichever of a, b and c lies nearest to a + b - c, with ties going to a, then b.
        // With a = 10, b = 20 and c = 12, p is 18 and the distances are 8, 2 and 6, so b is the
        // predictor.
        const int p = a + b - c;
        const int pa = p > a ? p - a : a - p;
        const int pb = p > b ? p - b : b - p;
        const int pc = p > c ? p - c : c - p;
        predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        break;
      }
      default: break;
    }
    // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
    out[i] = uint8_t(in[i] + predictor);
  }
}

// One chunk as framed in the file, its CRC checked.
struct PngChunk {
  // The name is the printable form with a terminator. The body points into the caller's data and
  // is not a copy, so it is valid only as long as that data.
  char name[5];
  const uint8_t* body;
  uint32_t length;
};

// Reads the chunk at `pos` and moves past it; 0 (logged) for a chunk cut
// short, too long or with a wrong CRC.
int png_next_chunk(std::span<const uint8_t> data, size_t& pos, PngChunk& chunk) {
  // pos moves only after a check that enough bytes remain, so it never passes the end and this
  // unsigned subtraction cannot wrap.
  if (data.size() - pos < 4) {
    log_write("Unexpected EOF in PNG\n");
    return 0;
  }
  chunk.length = png_read_u32(&data[pos]);
  pos += 4;
  if (data.size() - pos < 4) {
    log_write("Unexpected EOF in PNG file\n");
    return 0;
  }
  const uint8_t* type = &data[pos];
  png_type_name(type, chunk.name);
  pos += 4;
  if (chunk.length > png_chunk_length_limit) {
    log_write("PNG chunk %s length %u is out of range\n", chunk.name, chunk.length);
    return 0;
  }
  if (data.size() - pos < chunk.length) {
    log_write("Unexpected EOF in PNG file\n");
    return 0;
  }
  chunk.body = &data[pos];
  pos += chunk.length;
  if (data.size() - pos < 4) {
    log_write("Unexpected EOF in PNG\n");
    return 0;
  }
  const uint32_t found = png_read_u32(&data[pos]);
  pos += 4;
  // The CRC covers the type and the body but not the length field. It runs over the raw type
  // bytes, not the printable name, which may differ.
  const uint32_t expected = crc32(crc32(0, type, 4), chunk.body, chunk.length);
  if (found != expected) {
    log_write("CRC check failed while reading PNG chunk %s\n", chunk.name);
    log_write("Found: %08X  Expected: %08X\n", found, expected);
    return 0;
  }
  log_write("Reading PNG chunk %s\n", chunk.name);
  return 1;
}

// Stores the fields as found and judges none of them; png_unpack_pixels refuses unsuitable formats
// and sizes later. header_seen is what tells it that these fields were filled in.
int png_take_header(const PngChunk& chunk, PngImage* png) {
  if (!png_fixed_length(chunk.name, chunk.length, 13)) return 0;
  const uint8_t* body = chunk.body;
  png->width = png_read_u32(body);
  png->height = png_read_u32(body + 4);
  png->bit_depth = body[8];
  png->color_type = body[9];
  png->compression_method = body[10];
  png->filter_method = body[11];
  png->interlace_method = body[12];
  png->header_seen = 1;
  log_write("PNG IHDR information:\n");
  log_write("Width: %u, Height: %u\n", png->width, png->height);
  log_write("Bit depth %i, color type: %i\n", png->bit_depth, png->color_type);
  log_write("Compression method: %i, filter: %i, interlace: %i\n", png->compression_method,
            png->filter_method, png->interlace_method);
  return 1;
}

// PLTE and tRNS: at most one entry per pen.
int png_take_palette(const PngChunk& chunk, PngImage* png) {
  if (chunk.length > 256 * 3) {
    log_write("PNG palette of %u bytes is above 256 entries\n", chunk.length);
    return 0;
  }
  // Assigning replaces the palette of an earlier PLTE chunk. Three bytes make an entry, so 48
  // bytes give 16 entries.
  png->palette.assign(chunk.body, chunk.body + chunk.length);
  png->palette_count = int(chunk.length / 3);
  log_write("%i palette entries\n", png->palette_count);
  return 1;
}

// One byte per pen, counted from pen 0. The list may be shorter than the palette, so it describes
// only the first transparency_count pens.
int png_take_transparency(const PngChunk& chunk, PngImage* png) {
  if (chunk.length > 256) {
    log_write("PNG transparency of %u bytes is above 256 entries\n", chunk.length);
    return 0;
  }
  png->transparency.assign(chunk.body, chunk.body + chunk.length);
  png->transparency_count = int(chunk.length);
  log_write("%i transparent palette entries\n", png->transparency_count);
  return 1;
}

// Appends the body to the earlier ones, because a single compressed stream may be split across
// IDAT chunks at any byte. The chunk count and the total size are both checked before anything is
// added.
int png_take_image_data(const PngChunk& chunk, PngImage* png) {
  if (png->idat_count == PNG_MAX_IDAT_CHUNKS) {
    log_write("More than %i IDAT chunks in PNG\n", PNG_MAX_IDAT_CHUNKS);
    return 0;
  }
  if (png->compressed.size() + chunk.length > PNG_MAX_FILE_SIZE) {
    log_write("PNG image data too large\n");
    return 0;
  }
  png->compressed.insert(png->compressed.end(), chunk.body, chunk.body + chunk.length);
  png->idat_count++;
  return 1;
}

// gAMA, tEXt, tIME and pHYs are only logged (pHYs is kept as well).
int png_take_ancillary(const std::string_view kind, const PngChunk& chunk, PngImage* png) {
  const uint8_t* body = chunk.body;
  if (kind == "gAMA") {
    if (!png_fixed_length(chunk.name, chunk.length, 4)) return 0;
    // The file holds the gamma times 100000, so 45455 becomes 0.45455.
    png->source_gamma = png_read_u32(body) * 0.00001;
    log_write("Source gamma: %f\n", png->source_gamma);
  } else if (kind == "tEXt") {
    const std::string_view text(reinterpret_cast<const char*>(body), chunk.length);
    // Without a zero byte the whole text is taken as the keyword and the value stays empty.
    // Neither part is terminated in the chunk, hence the explicit lengths when logging.
    const size_t zero = text.find('\0');
    const std::string_view keyword = text.substr(0, zero);
    const std::string_view value = zero == std::string_view::npos ? std::string_view() : text.substr(zero + 1);
    log_write("Keyword: %.*s\n", int(keyword.size()), keyword.data());
    log_write("Text: %.*s\n", int(value.size()), value.data());
  } else if (kind == "tIME") {
    if (!png_fixed_length(chunk.name, chunk.length, 7)) return 0;
    // The year takes two bytes, high byte first: 7 and 208 give 2000. The log shows month, day,
    // then year.
    log_write("Image last-modification time: %i/%i/%i (%i:%i:%i) GMT\n", body[2], body[3], body[0] << 8 | body[1],
              body[4], body[5], body[6]);
  } else if (kind == "pHYs") {
    if (!png_fixed_length(chunk.name, chunk.length, 9)) return 0;
    png->x_pixels_per_unit = png_read_u32(body);
    png->y_pixels_per_unit = png_read_u32(body + 4);
    png->unit = body[8];
    log_write("Pixel per unit, X axis: %u\n", png->x_pixels_per_unit);
    log_write("Pixel per unit, Y axis: %u\n", png->y_pixels_per_unit);
    log_write(png->unit == 1 ? "Unit is meter\n" : "Unit is unknown\n");
  } else {
    log_write("Ignoring unsupported chunk name %s\n", chunk.name);
  }
  return 1;
}

// Only palette images of depth 1, 2, 4 or 8 without interlace are read:
// anything else is refused before its data is inflated.
int png_format_is_read(const PngImage& png) {
  const int depth = png.bit_depth;
  if (depth > 8) {
    log_write("Unsupported bit depth %i (8 bit max.)\n", depth);
    return 0;
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) {
    log_write("Unsupported bit depth %i (1, 2, 4 or 8)\n", depth);
    return 0;
  }
  if (png.color_type != 3) {
    log_write("Unsupported color type %i (has to be 3)\n", png.color_type);
    return 0;
  }
  if (png.interlace_method != 0) {
    log_write("Interlace unsupported\n");
    return 0;
  }
  return 1;
}

}  // namespace

// Walks the chunks after the signature until IEND; anything behind that is not looked at. Running
// out of data before IEND is a failure, as is a chunk that its handler refuses. Clearing the
// gathered data first keeps a second call from appending to an earlier stream.
int png_read_chunks(std::span<const uint8_t> data, PngImage* png) {
  size_t pos = 0;
  png->compressed.clear();
  png->idat_count = 0;
  for (;;) {
    PngChunk chunk;
    if (!png_next_chunk(data, pos, chunk)) return 0;
    const std::string_view kind(chunk.name, 4);
    int taken;
    if (kind == "IHDR")
      taken = png_take_header(chunk, png);
    else if (kind == "PLTE")
      taken = png_take_palette(chunk, png);
    else if (kind == "tRNS")
      taken = png_take_transparency(chunk, png);
    else if (kind == "IDAT")
      taken = png_take_image_data(chunk, png);
    else if (kind == "IEND")
      return 1;
    else
      taken = png_take_ancillary(kind, chunk, png);
    if (!taken) return 0;
  }
}

// Needs the header and all IDAT data in place. Sizes are checked in 64 bits before anything is
// allocated, since width and height come straight from the file and their product can exceed 32
// bits.
int png_unpack_pixels(PngImage* png) {
  if (!png->header_seen) {
    log_write("PNG without IHDR chunk\n");
    return 0;
  }
  if (!png_format_is_read(*png)) return 0;
  const uint32_t depth = png->bit_depth;
  const int samples = png_samples_per_pixel(png->color_type);
  if (png->width == 0 || png->height == 0 ||
      uint64_t(png->width) * png->height > PNG_MAX_PIXELS) {
    log_write("Unsupported PNG size %u x %u\n", png->width, png->height);
    return 0;
  }
  const uint64_t row_bits = uint64_t(png->width) * depth * uint64_t(samples);
  // This is the distance the row filters look back, never less than one byte. Depth 4 with one
  // sample gives 4 / 8 = 0, which is raised to 1, so packed pixels are filtered against the
  // previous byte.
  png->bytes_per_pixel = uint32_t(depth * samples / 8);
  if (png->bytes_per_pixel == 0) png->bytes_per_pixel = 1;
  // Rows are padded to whole bytes: 10 pixels of depth 1 take 10 bits, and (10 + 7) / 8 gives 2
  // bytes.
  png->bytes_per_row = uint32_t((row_bits + 7) / 8);
  // What is inflated is bounded by its bytes: a filter byte and a row, per row.
  const uint64_t unpacked = (uint64_t(png->bytes_per_row) + 1) * png->height;
  if (unpacked > PNG_MAX_INFLATED_BYTES) {
    log_write("PNG image of %u x %u takes more than %u bytes\n", png->width, png->height,
              unsigned(PNG_MAX_INFLATED_BYTES));
    return 0;
  }
  // zlib header of 2 bytes, Adler-32 trailer of 4.
  if (png->compressed.size() < 6) {
    log_write("PNG image data too short\n");
    return 0;
  }
  // DEFLATE expands at most about 1032 times: larger claims are not worth
  // allocating for.
  if (unpacked / 1032 > png->compressed.size()) {
    log_write("PNG image data too short for %u x %u\n", png->width, png->height);
    return 0;
  }
  png->decompressed.assign(size_t(unpacked), 0);
  // The decoder takes bare DEFLATE data, so the 2 leading and 4 trailing bytes are left out. It
  // succeeds only when it uses exactly this input and fills exactly this output, so an image with
  // missing or surplus rows fails here.
  if (inflate_buffer_source(png->compressed.data() + 2, png->compressed.size() - 6,
                            png->decompressed.data(), size_t(unpacked)) != 0) {
    log_write("Error inflating compressed PNG data\n");
    png->decompressed.clear();
    return 0;
  }
  png->compressed.clear();
  png->compressed.shrink_to_fit();
  return 1;
}

// Relies on bytes_per_row and bytes_per_pixel from png_unpack_pixels; the size check refuses a
// record whose inflated data does not match them. Rows go from top to bottom because each may need
// the restored row above it.
int png_reverse_filters(PngImage* png) {
  const uint32_t row = png->bytes_per_row;
  if (png->decompressed.size() != (size_t(row) + 1) * png->height) return 0;
  png->image.assign(size_t(row) * png->height, 0);
  for (uint32_t y = 0; y < png->height; y++) {
    const uint8_t* in = &png->decompressed[size_t(y) * (row + 1)];
    uint8_t filter = in[0];
    // An unknown filter does not fail the image: its row is copied unchanged, as filter 0.
    if (filter > 4) {
      log_write("Unknown filter type %i\n", filter);
      filter = 0;
    }
    uint8_t* out = &png->image[size_t(y) * row];
    png_unfilter_row(filter, in + 1, y ? out - row : nullptr, out, row, png->bytes_per_pixel);
  }
  return 1;
}

// Starts from an empty record, so nothing of an earlier image remains. After success, image holds
// the unfiltered rows with their pens still packed, and the compressed and inflated buffers have
// been released.
int png_read_memory(std::span<const uint8_t> data, PngImage* png) {
  *png = PngImage{};
  if (data.size() < sizeof png_signature) {
    log_write("Unable to read PNG signature (EOF)\n");
    return 0;
  }
  if (std::memcmp(data.data(), png_signature, sizeof png_signature) != 0) {
    char found[9];
    for (int i = 0; i < 8; i++) found[i] = (data[i] >= 0x20 && data[i] < 0x7f) ? char(data[i]) : '.';
    found[8] = 0;
    log_write("PNG signature mismatch found: %s expected: %s\n", found, "\\211PNG\\r\\n\\032\\n");
    return 0;
  }
  if (!png_read_chunks(data.subspan(sizeof png_signature), png)) return 0;
  if (!png_unpack_pixels(png) || !png_reverse_filters(png)) return 0;
  png->decompressed.clear();
  png->decompressed.shrink_to_fit();
  return 1;
}

int png_load_file(const char* file_name, PngImage* png) {
  *png = PngImage{};
  // Works without a running machine too: the game name is then empty.
  const char* game = (Machine && Machine->game) ? Machine->game->name : "";
  GameFile* f = osd_fopen(game, file_name, FILETYPE_ARTWORK, 0);
  if (f == nullptr) {
    log_write("Unable to open PNG %s\n", file_name);
    return 0;
  }
  std::vector<uint8_t> bytes;
  uint8_t piece[65536];
  for (;;) {
    const int got = osd_file_read(f, piece, int(sizeof piece));
    if (got <= 0) break;
    // Tested before the piece is added, so the buffer never grows past the limit.
    if (bytes.size() + size_t(got) > PNG_MAX_FILE_SIZE) {
      log_write("PNG %s is too large\n", file_name);
      osd_file_close(f);
      return 0;
    }
    bytes.insert(bytes.end(), piece, piece + got);
    // A piece that comes back short is taken as the end of the file, which saves another read.
    if (got < int(sizeof piece)) break;
  }
  osd_file_close(f);
  return png_read_memory(bytes, png);
}

// Gives one byte per pixel, row after row without padding. After a failure pixels may be partly
// filled, so its contents count only when 1 is returned.
int png_expand_pixels(const PngImage& png, std::vector<uint8_t>* pixels) {
  if (!png_format_is_read(png)) return 0;
  const int depth = png.bit_depth;
  if (png.image.size() != size_t(png.bytes_per_row) * png.height) return 0;
  pixels->assign(size_t(png.width) * png.height, 0);
  const int per_byte = 8 / depth;
  const int mask = 255 >> (8 - depth);
  for (uint32_t y = 0; y < png.height; y++) {
    const uint8_t* row = &png.image[size_t(y) * png.bytes_per_row];
    uint8_t* out = &(*pixels)[size_t(y) * png.width];
    for (uint32_t x = 0; x < png.width; x++) {
      // The leftmost pixel sits in the highest bits. At depth 2, x = 5 falls in byte 1 as its
      // second pixel, so shift is 8 - 2 * 2 = 4 and the mask 3 keeps bits 5 and 4.
      const int shift = 8 - depth * (int(x % per_byte) + 1);
      const int pen = (row[x / per_byte] >> shift) & mask;
      // Artwork indexes its per-colour arrays with these pens.
      if (pen >= png.palette_count) {
        log_write("PNG pixel %i is beyond the palette of %i entries\n", pen, png.palette_count);
        return 0;
      }
      out[x] = uint8_t(pen);
    }
  }
  return 1;
}

// *bitmap stays null on every failure, while png may be left partly filled. After success png
// still carries the palette and transparency, but its packed image is emptied because the pixels
// now live in the bitmap.
int png_to_bitmap(const char* file_name, PixelBitmap** bitmap, PngImage* png) {
  *bitmap = nullptr;
  if (!png_load_file(file_name, png)) return 0;
  std::vector<uint8_t> pixels;
  if (!png_expand_pixels(*png, &pixels)) return 0;
  png->image.clear();
  const uint32_t orientation = Machine ? Machine->orientation : 0;
  const bool swap = orientation & ORIENTATION_SWAP_XY;
  // osd_bitmap_build takes game orientation: it exchanges the sizes itself.
  PixelBitmap* b = osd_bitmap_build(int(png->width), int(png->height), 8);
  if (b == nullptr) {
    log_write("Unable to allocate memory for artwork\n");
    return 0;
  }
  const int w = int(png->width), h = int(png->height);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int row, col;
      // x and y run over the file's pixels and row and col over the bitmap. When swapped, x
      // selects the row: in a 4 x 2 image the pixel x = 3, y = 0 goes to rows[3][0], or to
      // rows[0][0] with FLIP_Y, as 4 - 1 - 3 = 0.
      if (!swap) {
        row = (orientation & ORIENTATION_FLIP_Y) ? h - 1 - y : y;
        col = (orientation & ORIENTATION_FLIP_X) ? w - 1 - x : x;
      } else {
        row = (orientation & ORIENTATION_FLIP_Y) ? w - 1 - x : x;
        col = (orientation & ORIENTATION_FLIP_X) ? h - 1 - y : y;
      }
      b->rows[row][col] = pixels[size_t(y) * w + x];
    }
  }
  *bitmap = b;
  return 1;
}

// Renumbers the used pens without gaps, keeping their order, and shrinks palette and transparency
// to match. With pens 0, 2 and 5 used they become 0, 1 and 2. Pixels should hold pens below
// palette_count, since any other value turns into 0.
void png_compact_pixels(PngImage* png, std::span<uint8_t> pixels) {
  int used[256] = {};
  for (uint8_t p : pixels) used[p]++;
  int new_index[256] = {};
  int kept = 0, kept_transparent = 0;
  for (int i = 0; i < png->palette_count; i++) {
    if (!used[i]) continue;
    new_index[i] = kept;
    // kept never exceeds i, so entries only move down and none is overwritten before it has been
    // read. The two places are the same while no pen has been dropped, which memmove permits.
    std::memmove(&png->palette[size_t(kept) * 3], &png->palette[size_t(i) * 3], 3);
    // Transparency covers the lowest pens and the order is kept, so the surviving entries again
    // form an unbroken run from pen 0.
    if (i < png->transparency_count) {
      png->transparency[size_t(kept)] = png->transparency[size_t(i)];
      kept_transparent++;
    }
    kept++;
  }
  for (uint8_t& p : pixels) p = uint8_t(new_index[p]);
  if (kept < png->palette_count) log_write("%i unused pen(s) deleted\n", png->palette_count - kept);
  png->palette_count = kept;
  png->palette.resize(size_t(kept) * 3);
  png->transparency_count = kept_transparent;
  png->transparency.resize(size_t(kept_transparent));
}

void png_compact_palette(PngImage* png, PixelBitmap* bitmap) {
  // Gathered into one buffer so the same renumbering serves both forms.
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(bitmap->width) * bitmap->height);
  for (int y = 0; y < bitmap->height; y++)
    pixels.insert(pixels.end(), bitmap->rows[y], bitmap->rows[y] + bitmap->width);
  png_compact_pixels(png, pixels);
  // The pixels were gathered row by row, so the same offsets lead each renumbered row back to its
  // place.
  for (int y = 0; y < bitmap->height; y++)
    std::memcpy(bitmap->rows[y], &pixels[size_t(y) * bitmap->width], size_t(bitmap->width));
}

// The palette and transparency outputs are written only on success; on failure they keep their old
// contents and *bitmap is null. Compacting comes before the moves because it edits the palette and
// the bitmap together, and the counts must describe the compacted lists.
int png_load_artwork_image(const char* file_name, PixelBitmap** bitmap,
                           std::vector<uint8_t>* palette, int* palette_count,
                           std::vector<uint8_t>* transparency, int* transparency_count) {
  PngImage png;
  if (!png_to_bitmap(file_name, bitmap, &png)) return 0;
  png_compact_palette(&png, *bitmap);
  *palette = std::move(png.palette);
  *palette_count = png.palette_count;
  *transparency = std::move(png.transparency);
  *transparency_count = png.transparency_count;
  return 1;
}
