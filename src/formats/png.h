// PNG reader for artwork: palette images (colour type 3) of depth 1, 2, 4 or
// 8 without interlace become 8-bit bitmaps in screen orientation, with the
// unused palette entries dropped. The artwork module is the caller.
//
// Every file is untrusted: chunk lengths must lie inside the file and below
// 2^31, every CRC must match, IHDR must be present with a format that is
// read (checked before anything is inflated), sizes above 0, at most
// PNG_MAX_PIXELS pixels and at most PNG_MAX_INFLATED_BYTES of filtered rows,
// the fixed-size chunks must have their size, at most PNG_MAX_IDAT_CHUNKS
// image-data chunks are kept and every pixel must name a palette entry. Each
// refusal is logged; functions return 1 on success and 0 on failure, never
// printing to the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct GameFile;
struct PixelBitmap;

constexpr int PNG_MAX_IDAT_CHUNKS = 256;
// Larger images are refused before anything is allocated for them.
constexpr uint64_t PNG_MAX_PIXELS = 16u * 1024 * 1024;
// The rows as inflated, a filter byte each: room for the most pixels at 8
// bits in rows of 16 pixels or more.
constexpr uint64_t PNG_MAX_INFLATED_BYTES = PNG_MAX_PIXELS + PNG_MAX_PIXELS / 16;
constexpr uint32_t PNG_MAX_FILE_SIZE = 64u * 1024 * 1024;

struct PngImage {
  uint32_t width = 0, height = 0;
  uint32_t x_pixels_per_unit = 0, y_pixels_per_unit = 0;
  uint8_t unit = 0;
  double source_gamma = 0.0;
  uint8_t bit_depth = 0, color_type = 0, compression_method = 0, filter_method = 0,
          interlace_method = 0;
  int header_seen = 0;
  int palette_count = 0;
  std::vector<uint8_t> palette;        // r, g, b per entry
  int transparency_count = 0;
  std::vector<uint8_t> transparency;
  std::vector<uint8_t> compressed;     // the IDAT chunks joined
  int idat_count = 0;
  uint32_t bytes_per_pixel = 0, bytes_per_row = 0;
  std::vector<uint8_t> decompressed;   // a filter byte and a row, per row
  std::vector<uint8_t> image;          // height x bytes_per_row, unfiltered
};

// Opens the artwork file of the running game and reads it whole.
int png_load_file(const char* file_name, PngImage* png);
// Signature, chunks, decompression and unfiltering of a PNG held in memory.
int png_read_memory(std::span<const uint8_t> data, PngImage* png);
// The chunk loop over the bytes after the signature.
int png_read_chunks(std::span<const uint8_t> data, PngImage* png);
// Refuses a format that is not read, then inflates the image data.
int png_unpack_pixels(PngImage* png);
int png_reverse_filters(PngImage* png);
// The format checks and one byte per pixel, row after row (width x height),
// every pixel checked against the palette.
int png_expand_pixels(const PngImage& png, std::vector<uint8_t>* pixels);
int png_to_bitmap(const char* file_name, PixelBitmap** bitmap, PngImage* png);
// Drops the entries no pixel uses and renumbers the pixels (every pixel
// must be below palette_count, as png_expand_pixels ensures).
void png_compact_pixels(PngImage* png, std::span<uint8_t> pixels);
void png_compact_palette(PngImage* png, PixelBitmap* bitmap);
// png_to_bitmap and png_compact_palette: the caller owns the bitmap and the
// arrays (r, g, b per palette entry; one byte per transparency entry).
int png_load_artwork_image(const char* file_name, PixelBitmap** bitmap,
                           std::vector<uint8_t>* palette, int* palette_count,
                           std::vector<uint8_t>* transparency, int* transparency_count);
