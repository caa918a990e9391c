// Graphics layouts and decoding: turns character, tile and sprite graphics
// held as bit planes in a ROM region into a GraphicsSet, one byte per pixel,
// already rotated and flipped into screen orientation (Machine->orientation
// at decoding time), with a mask of the pens each element uses.
//
// The display opening decodes the machine's decode list into
// Machine->graphics[] and frees them again when the machine stops; the user
// interface builds its font with decode_graphics_set. Drawing (drawing.h)
// reads the sets and never looks at the ROM layout again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct PixelBitmap;

constexpr int ELEMENT_MAX_SIZE = 64;    // pixels per row / rows per element
constexpr int ELEMENT_MAX_PLANES = 8;

// Bit layout of one kind of element. Source bit b is bit (7 - b % 8) of byte
// b / 8. The first plane gives the most significant bit of a pixel.
struct ElementLayout {
  uint16_t width;     // at most 64
  uint16_t height;    // at most 64
  uint32_t total;     // elements in the set
  uint16_t planes;    // at most 8
  uint32_t plane_bit_offset[ELEMENT_MAX_PLANES];
  uint32_t column_bit_offset[ELEMENT_MAX_SIZE];
  uint32_t row_bit_offset[ELEMENT_MAX_SIZE];
  int16_t element_increment;   // bits from one element to the next
};

// One set to decode; the list ends with memory_region -1.
struct GraphicsDecodeEntry {
  int memory_region;
  int start;                   // byte offset of the first element
  const ElementLayout* layout;
  int color_lookup_start;      // first entry of Machine->color_lookup
  int color_code_count;
};

struct GraphicsSet {
  int width = 0;               // element size in screen orientation
  int height = 0;
  PixelBitmap* pixels = nullptr;   // depth 8; element n is rows n*height ...
  int element_count = 0;
  int pens_per_code = 0;       // 1 << planes
  uint16_t* color_lookup = nullptr;   // colour code c: entries c*pens_per_code ...
  int color_code_count = 0;
  uint32_t* used_pen_masks = nullptr;  // bit v: element holds pen v; null when > 32 pens
  std::vector<uint32_t> mask_storage;  // owner of used_pen_masks
};

// Decodes `layout.total` elements from `source` (the first element's first
// byte; bits past its end read as 0). Null when out of memory or when the
// layout is not valid (sizes 1..64, planes 1..8, at least one element).
GraphicsSet* decode_graphics_set(std::span<const uint8_t> source, const ElementLayout& layout);
// Decodes element `n` again (after its source data changed) and recomputes
// its mask. Out-of-range elements are ignored.
void decode_one_element(GraphicsSet* set, int n, std::span<const uint8_t> source,
                        const ElementLayout& layout);
// Frees the set, its masks and its bitmap; null is ignored.
void free_graphics_set(GraphicsSet* set);
// Gives the set pen masks of the caller's (a video start that knows better):
// the set takes them over and frees them with itself, the old ones at once.
// At least one mask per element, or none (no shortcut while drawing).
// 0 on success; 1 leaves the set as it was (a null set, too few masks).
int graphics_set_replace_pen_masks(GraphicsSet* set, std::vector<uint32_t> masks);

// The display opening's step: decodes every entry of `list` (at most 32,
// up to the entry with region -1) into Machine->graphics[i] and connects the
// sets to Machine->color_lookup. A set that reaches past the end of its
// region (or names a missing one) is decoded with the missing bits as 0 and a
// warning is printed. Returns 0, or 1 after freeing every set decoded so far
// (out of memory, an invalid layout); the reason is printed.
int decode_machine_graphics(const GraphicsDecodeEntry* list);
// Frees the 32 sets of Machine->graphics and clears the pointers.
void free_machine_graphics();
