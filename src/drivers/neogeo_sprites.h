// Neo-Geo sprite graphics: turns the bit-plane data of memory regions 2 and 3
// into packed 16x16 tiles of 4-bit pixels (128 bytes a tile, two nibbles a
// byte: column k low, column k + 8 high) with a pen mask per tile.
//
// The video start runs the conversion once per run; afterwards tile t lies at
// region 2 + 128 t for t < N / 2, else at region 3 + 128 (t - N / 2).
#pragma once

#include <cstdint>
#include <span>

// Source layouts: MVS cartridges and MGD2 sets.
enum class NeogeoSpriteLayout { mvs, mgd2 };

extern uint32_t neogeo_sprite_tile_count;   // N; 0 when the set has no sprite data
extern bool neogeo_high_tile_bits[3];       // N above 0x10000, 0x20000, 0x40000
// One mask per tile (bit p: pen p occurs); N entries.
extern const uint32_t* neogeo_sprite_pen_masks;

// Converts regions 2 and 3 of the running machine in place (the MVS layout
// skips the rearrangement when the alternative loader already interleaved
// the files) and attaches the pen masks to graphics set 2 when it exists.
// 0, or 1 when the two regions differ in length (nothing is changed).
int neogeo_sprite_convert(NeogeoSpriteLayout layout, bool already_interleaved);

// The converted tile t (t < N), 128 bytes.
const uint8_t* neogeo_sprite_tile(uint32_t t);

// The two steps, for any pair of equally long regions: interleaves the two
// halves of each region in units of unit_bytes, tile t taking unit t of A and
// then unit t of B (MGD2: the same with 32-byte units, twice), and converts
// one 128-byte tile in place, returning its pen mask.
void neogeo_sprite_rearrange(std::span<uint8_t> a, std::span<uint8_t> b, size_t unit_bytes);
uint32_t neogeo_sprite_tile_convert(uint8_t* tile, NeogeoSpriteLayout layout);
