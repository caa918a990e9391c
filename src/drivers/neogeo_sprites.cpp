/*
 * Converts planar sprite data in place and records which pens each tile uses.
 * neogeo_sprite_convert compares the two regions, publishes the tile count and mask table,
 * interleaves the data where needed, then passes each tile to neogeo_sprite_tile_convert.
 * Interleaving has to come first, because the plane offsets assume that a tile's 128 bytes are
 * contiguous. The conversion must run once per load, since packed pixels read again as bit planes
 * would be scrambled.
 */
#include "drivers/neogeo_sprites.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver.h"
#include "video/graphics_decode.h"
#include "log.h"

uint32_t neogeo_sprite_tile_count = 0;
bool neogeo_high_tile_bits[3] = {};
const uint32_t* neogeo_sprite_pen_masks = nullptr;

namespace {

constexpr size_t tile_bytes = 128;

struct SpriteState {
  // Owns the masks that neogeo_sprite_pen_masks and graphics set 2 point to, so resizing it means
  // refreshing both pointers.
  std::vector<uint32_t> pen_masks;
  const uint8_t* first_half = nullptr;    // region 2
  const uint8_t* second_half = nullptr;   // region 3
  uint32_t tiles_in_first_half = 0;
};
SpriteState sprites;

// Plane bytes of row r for the columns 0-7 and 8-15, planes 0 to 3.
struct RowPlanes {
  int left[4];
  int right[4];
};

// For row 3, mvs reads the left half from bytes 0x26, 0x27, 0x66 and 0x67, mgd2 from 0x13, 0x33,
// 0x53 and 0x73.
RowPlanes row_planes(NeogeoSpriteLayout layout, int r) {
  if (layout == NeogeoSpriteLayout::mvs)
    return RowPlanes{{0x20 + 2 * r, 0x21 + 2 * r, 0x60 + 2 * r, 0x61 + 2 * r},
                     {2 * r, 2 * r + 1, 0x40 + 2 * r, 0x41 + 2 * r}};
  return RowPlanes{{0x10 + r, 0x30 + r, 0x50 + r, 0x70 + r}, {r, 0x20 + r, 0x40 + r, 0x60 + r}};
}

uint8_t plane_pixel(const uint8_t* tile, const int (&planes)[4], int column) {
  uint8_t value = 0;
  for (int p = 0; p < 4; ++p) value |= ((tile[planes[p]] >> column) & 1) << p;
  return value;
}

}  // namespace

void neogeo_sprite_rearrange(std::span<uint8_t> a, std::span<uint8_t> b, size_t unit_bytes) {
  if (a.size() != b.size() || unit_bytes == 0) return;
  const size_t units = a.size() / unit_bytes;
  // A full copy is needed because the output overwrites units not yet read: A0 A1 | B0 B1 becomes
  // A0 B0 | A1 B1.
  std::vector<uint8_t> both(2 * units * unit_bytes);
  for (size_t t = 0; t < units; ++t) {
    std::memcpy(&both[2 * t * unit_bytes], &a[t * unit_bytes], unit_bytes);
    std::memcpy(&both[(2 * t + 1) * unit_bytes], &b[t * unit_bytes], unit_bytes);
  }
  const size_t half = units * unit_bytes;
  std::memcpy(a.data(), both.data(), half);
  std::memcpy(b.data(), both.data() + half, half);
}

uint32_t neogeo_sprite_tile_convert(uint8_t* tile, NeogeoSpriteLayout layout) {
  // Row 0 fills bytes 0-7, which still hold planes of later rows, so the tile is built aside.
  uint8_t packed[tile_bytes];
  uint32_t mask = 0;
  for (int r = 0; r < 16; ++r) {
    const RowPlanes planes = row_planes(layout, r);
    for (int k = 0; k < 8; ++k) {
      const uint8_t left = plane_pixel(tile, planes.left, k);
      const uint8_t right = plane_pixel(tile, planes.right, k);
      // Left pen 3 and right pen 10 give the byte 0xa3 and add 0x408 to the mask.
      packed[8 * r + k] = static_cast<uint8_t>(left | (right << 4));
      mask |= (1u << left) | (1u << right);
    }
  }
  std::memcpy(tile, packed, tile_bytes);
  return mask;
}

int neogeo_sprite_convert(NeogeoSpriteLayout layout, bool already_interleaved) {
  uint8_t* a = Machine->memory_region[2];
  uint8_t* b = Machine->memory_region[3];
  const uint32_t a_length = a ? Machine->memory_region_length[2] : 0;
  const uint32_t b_length = b ? Machine->memory_region_length[3] : 0;
  if (a_length != b_length) {
    std::printf("The two sprite regions differ in length (%u and %u bytes).\n",
                unsigned(a_length), unsigned(b_length));
    return 1;
  }
  // Whole tiles only: a region ending in half a tile cannot hold its last one.
  const uint32_t per_region = a_length / tile_bytes;
  const uint32_t count = 2 * per_region;
  neogeo_sprite_tile_count = count;
  // Exactly 0x10000 tiles leave this off, as their highest index, 0xffff, still fits 16 bits.
  neogeo_high_tile_bits[0] = count > 0x10000;
  neogeo_high_tile_bits[1] = count > 0x20000;
  neogeo_high_tile_bits[2] = count > 0x40000;
  if (neogeo_high_tile_bits[0]) log_write("Using high tile code\n");
  if (neogeo_high_tile_bits[1]) log_write("Using very high tile code\n");
  if (neogeo_high_tile_bits[2]) log_write("Using very very high tile code!\n");

  sprites.pen_masks.assign(count, 0);
  neogeo_sprite_pen_masks = sprites.pen_masks.data();
  sprites.first_half = a;
  sprites.second_half = b;
  sprites.tiles_in_first_half = per_region;
  if (GraphicsSet* set = Machine->graphics[2]) {
    set->mask_storage.clear();
    set->used_pen_masks = sprites.pen_masks.data();
  }
  // Leaving only here means an empty set still resets the count, flags and masks, and null regions
  // are not touched below.
  if (count == 0) return 0;

  const size_t used = size_t(per_region) * tile_bytes;
  std::span<uint8_t> first(a, used), second(b, used);
  if (layout == NeogeoSpriteLayout::mgd2) {
    // With n units per region, two passes build tile 0 from A0, A[n/2], B0 and B[n/2].
    neogeo_sprite_rearrange(first, second, 32);
    neogeo_sprite_rearrange(first, second, 32);
  } else if (!already_interleaved) {
    neogeo_sprite_rearrange(first, second, 64);
  }
  for (uint32_t t = 0; t < count; ++t) {
    uint8_t* tile = t < per_region ? a + tile_bytes * t : b + tile_bytes * (t - per_region);
    sprites.pen_masks[t] = neogeo_sprite_tile_convert(tile, layout);
  }
  log_write("Calculated pen usage for %d tiles\n", int(count));
  return 0;
}

// With two tiles per region, t = 2 is the start of region 3.
const uint8_t* neogeo_sprite_tile(uint32_t t) {
  if (t < sprites.tiles_in_first_half) return sprites.first_half + tile_bytes * t;
  return sprites.second_half + tile_bytes * (t - sprites.tiles_in_first_half);
}
