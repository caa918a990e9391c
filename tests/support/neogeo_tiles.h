// Neo-Geo sprite tiles for the tests: 16x16 pixel grids (values 0-15) put
// into the two sprite regions in the bit-plane layout of the ROM chips, as
// the video start expects them before conversion.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "drivers/neogeo_sprites.h"

namespace neogeo_tiles {

using TilePixels = std::array<std::array<uint8_t, 16>, 16>;   // [row][column]

// The 128 bytes of one tile in the chips' plane layout.
std::array<uint8_t, 128> encode(const TilePixels& tile, NeogeoSpriteLayout layout);

// Regions 2 and 3 of an MVS set holding `tiles` (padded to an even count),
// tile t being unit t of region 2 followed by unit t of region 3.
void load_mvs_regions(const std::vector<TilePixels>& tiles, std::vector<uint8_t>& region2,
                      std::vector<uint8_t>& region3);

}  // namespace neogeo_tiles
