/*
 * Converts bit-plane graphics into 8-bit bitmaps with the elements stacked one below the other.
 * The machine-wide decode walks a list, cuts a bounded source span for each entry, has the set
 * built and then ties it to the colour table. Building a set checks the layout, allocates the
 * bitmap and decodes element by element; the same element step can be called later to refresh one
 * element. That refresh compares sizes under the current orientation, so the axis swap must still
 * be the one the set was built with.
 */
#include "video/graphics_decode.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "driver.h"
#include "machine/lifecycle.h"
#include "osd.h"

namespace {

// The size and plane limits equal the lengths of the layout's offset arrays, which the decoding
// loops index without further checks. The limit on total is INT_MAX / 64 = 33554431.
bool layout_is_valid(const ElementLayout& layout) {
  return layout.width >= 1 && layout.width <= ELEMENT_MAX_SIZE && layout.height >= 1 &&
         layout.height <= ELEMENT_MAX_SIZE && layout.planes >= 1 &&
         layout.planes <= ELEMENT_MAX_PLANES && layout.total >= 1 &&
         // every element's rows must stay addressable by an int row number
         layout.total <= static_cast<uint32_t>(INT_MAX / ELEMENT_MAX_SIZE);
}

// A source bit, counted from the most significant bit of each byte; bits
// outside the source read as 0 so that a short region cannot be overrun.
int source_bit(std::span<const uint8_t> source, int64_t bit) {
  // A negative position can arise because element_increment is signed.
  if (bit < 0) return 0;
  uint64_t byte = static_cast<uint64_t>(bit) >> 3;
  if (byte >= source.size()) return 0;
  // Bit 10 is in byte 1 with bit & 7 = 2, so that byte is shifted right by 5.
  return (source[byte] >> (7 - (bit & 7))) & 1;
}

}  // namespace

void decode_one_element(GraphicsSet* set, int n, std::span<const uint8_t> source,
                        const ElementLayout& layout) {
  if (!set || !set->pixels || n < 0 || n >= set->element_count) return;
  // With no Machine the element keeps the layout's own orientation.
  const uint32_t orientation = Machine ? Machine->orientation : 0;
  const bool swap = orientation & ORIENTATION_SWAP_XY;
  const bool flip_x = orientation & ORIENTATION_FLIP_X;
  const bool flip_y = orientation & ORIENTATION_FLIP_Y;
  const int width = set->width;
  const int height = set->height;
  // The set must match the layout it was built from; refuse anything else.
  if (width != (swap ? layout.height : layout.width) ||
      height != (swap ? layout.width : layout.height) ||
      set->pens_per_code != (1 << layout.planes))
    return;

  // Formed in 64 bits, since a large n times the increment can exceed an int. With an increment of
  // 256, element 3 starts at bit 768, which is byte 96.
  const int64_t element_base = static_cast<int64_t>(n) * layout.element_increment;
  uint32_t mask = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = set->pixels->rows[n * height + y];
    for (int x = 0; x < width; ++x) {
      // Back from the stored (screen) position to the layout's: flips in
      // screen coordinates first, then the exchange.
      int xs = flip_x ? width - 1 - x : x;
      int ys = flip_y ? height - 1 - y : y;
      // For a layout 16 wide and 8 high the swapped set is 8 wide and 16 high. Without flips,
      // stored x = 3, y = 10 becomes xs = 10, ys = 3, which fits the layout's column and row
      // tables again.
      if (swap) std::swap(xs, ys);
      const int64_t pixel_base = element_base + layout.row_bit_offset[ys] +
                                 layout.column_bit_offset[xs];
      int value = 0;
      // Planes reading 1, 0, 1 take value through 1 and 2 to pen 5.
      for (int p = 0; p < layout.planes; ++p)
        value = (value << 1) | source_bit(source, pixel_base + layout.plane_bit_offset[p]);
      row[x] = static_cast<uint8_t>(value);
      // The & 31 keeps the shift inside the 32-bit mask. With six or more planes different pens
      // would share a bit (33 falls on bit 1), which is why decode_graphics_set gives such sets no
      // masks.
      mask |= 1u << (value & 31);
    }
  }
  // This also overwrites a mask supplied through graphics_set_replace_pen_masks.
  if (set->used_pen_masks) set->used_pen_masks[n] = mask;
}

GraphicsSet* decode_graphics_set(std::span<const uint8_t> source, const ElementLayout& layout) {
  if (!layout_is_valid(layout)) return nullptr;
  // The owner deletes the struct if the bitmap cannot be built. It does not discard pixels, so a
  // new early return after the bitmap exists would have to do that itself.
  std::unique_ptr<GraphicsSet> set(new (std::nothrow) GraphicsSet);
  if (!set) return nullptr;
  const bool swap = Machine && (Machine->orientation & ORIENTATION_SWAP_XY);
  set->width = swap ? layout.height : layout.width;
  set->height = swap ? layout.width : layout.height;
  // For 100 elements of 16 by 8 with the axes swapped, the bitmap is requested as 1600 by 8 and
  // becomes 8 by 1600, 16 rows per element.
  const int total = static_cast<int>(layout.total);
  // osd_bitmap_build takes game-orientation sizes and exchanges them itself.
  set->pixels = swap ? osd_bitmap_build(layout.width * total, layout.height, 8)
                     : osd_bitmap_build(layout.width, layout.height * total, 8);
  if (!set->pixels) return nullptr;
  set->element_count = total;
  set->pens_per_code = 1 << layout.planes;
  if (set->pens_per_code <= 32) {
    try {
      set->mask_storage.assign(layout.total, 0);
      set->used_pen_masks = set->mask_storage.data();
    } catch (const std::bad_alloc&) {
      // Without masks drawing decides transparency per pixel.
      set->used_pen_masks = nullptr;
    }
  }
  for (int n = 0; n < total; ++n) decode_one_element(set.get(), n, source, layout);
  return set.release();
}

void free_graphics_set(GraphicsSet* set) {
  if (!set) return;
  // Deletes the struct and its mask storage on return; the bitmap is a plain pointer and needs the
  // separate discard.
  std::unique_ptr<GraphicsSet> owner(set);
  osd_bitmap_discard(owner->pixels);
  owner->pixels = nullptr;
}

int graphics_set_replace_pen_masks(GraphicsSet* set, std::vector<uint32_t> masks) {
  if (!set) return 1;
  // Drawing reads the mask of any element it is asked for.
  if (!masks.empty() && masks.size() < static_cast<size_t>(set->element_count)) return 1;
  // The move replaces the storage used_pen_masks pointed into, so the pointer must be set again
  // right after it.
  set->mask_storage = std::move(masks);
  set->used_pen_masks = set->mask_storage.empty() ? nullptr : set->mask_storage.data();
  return 0;
}

int decode_machine_graphics(const GraphicsDecodeEntry* list) {
  if (!Machine) return 1;
  // The index is tested before list[i] is read, so a list that fills every place needs no end
  // marker.
  for (int i = 0; list && i < MAX_GFX_ELEMENTS && list[i].memory_region != -1; ++i) {
    const GraphicsDecodeEntry& entry = list[i];
    std::span<const uint8_t> source;
    // An unknown region, a null base or a start outside the region leaves source empty. The set is
    // still decoded, all in pen 0, so later sets keep their numbers.
    const bool region_known = entry.memory_region >= 0 && entry.memory_region < MAX_MEMORY_REGIONS;
    const uint8_t* base = region_known ? Machine->memory_region[entry.memory_region] : nullptr;
    const uint32_t length = base ? Machine->memory_region_length[entry.memory_region] : 0;
    if (base && entry.start >= 0 && static_cast<uint32_t>(entry.start) < length)
      source = std::span<const uint8_t>(base + entry.start, length - entry.start);

    // Checked ahead of decode_graphics_set because the loops below already index the offset
    // tables. It also means that a null set further down can be reported as lack of memory.
    if (!entry.layout || !layout_is_valid(*entry.layout)) {
      std::printf("Graphics set %d has an invalid layout\n", i);
      free_machine_graphics();
      return 1;
    }
    const ElementLayout& layout = *entry.layout;
    // The last bit the set reads, to warn about a region that is too short.
    int64_t needed_bits = 0;
    // needed_bits ends one past the highest bit. For 256 one-plane 8 by 8 elements, 64 bits apart,
    // with row offsets up to 56 and column offsets up to 7, it is 255 * 64 + 56 + 7 + 1 = 16384
    // bits, or 2048 bytes.
    for (int p = 0; p < layout.planes; ++p) {
      int64_t last = static_cast<int64_t>(layout.total - 1) * layout.element_increment +
                     layout.plane_bit_offset[p];
      for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
          needed_bits = std::max(needed_bits, last + layout.row_bit_offset[y] +
                                                  layout.column_bit_offset[x] + 1);
    }
    if (static_cast<uint64_t>(needed_bits + 7) / 8 > source.size())
      std::printf("Graphics set %d reaches past the end of memory region %d; "
                  "the missing part is left blank\n",
                  i, entry.memory_region);

    GraphicsSet* set = decode_graphics_set(source, layout);
    if (!set) {
      std::printf("Out of memory decoding graphics set %d\n", i);
      free_machine_graphics();
      return 1;
    }
    // Stored at once, so that a failure in a later entry frees this set as well.
    Machine->graphics[i] = set;
    set->color_code_count = entry.color_code_count;
    if (Machine->color_lookup && Machine->machine) {
      // Keep every colour code inside the colour table, so drawing cannot
      // read past it.
      const int64_t table = Machine->machine->color_lookup_length;
      const int64_t first = entry.color_lookup_start;
      if (first >= 0 && first < table) {
        set->color_lookup = Machine->color_lookup + first;
        // Only whole codes count: a table of 256 entries, a start at 200 and 16 pens per code give
        // 56 / 16 = 3 codes, ending at entry 247.
        const int64_t codes = (table - first) / set->pens_per_code;
        if (set->color_code_count > codes) {
          std::printf("Graphics set %d has more colour codes than the colour table holds\n", i);
          set->color_code_count = static_cast<int>(codes);
        }
      } else {
        std::printf("Graphics set %d starts outside the colour table\n", i);
        // Not a failure: the pixels stay decoded, with no colour codes and a null color_lookup.
        set->color_code_count = 0;
      }
    }
  }
  return 0;
}

void free_machine_graphics() {
  if (!Machine) return;
  // Taken by reference so that the null is written into the array itself, which makes a second
  // call harmless.
  for (GraphicsSet*& set : Machine->graphics) {
    free_graphics_set(set);
    set = nullptr;
  }
}
