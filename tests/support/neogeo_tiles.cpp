/*
 * Packs 4-bit pixels into bit planes: each row of a tile becomes eight bytes, one per plane and
 * half, and the layout decides only where those bytes land.
 */
#include "support/neogeo_tiles.h"

#include <algorithm>

namespace neogeo_tiles {

std::array<uint8_t, 128> encode(const TilePixels& tile, NeogeoSpriteLayout layout) {
  std::array<uint8_t, 128> out{};
  for (int r = 0; r < 16; ++r)
    for (int half = 0; half < 2; ++half)
      for (int plane = 0; plane < 4; ++plane) {
        int at;
        if (layout == NeogeoSpriteLayout::mvs) {
          static constexpr int left[4] = {0x20, 0x21, 0x60, 0x61};
          static constexpr int right[4] = {0x00, 0x01, 0x40, 0x41};
          // Plane 1 of the left half in row 3 goes to 0x21 + 2 * 3 = 0x27.
          at = (half == 0 ? left[plane] : right[plane]) + 2 * r;
        } else {
          static constexpr int left[4] = {0x10, 0x30, 0x50, 0x70};
          static constexpr int right[4] = {0x00, 0x20, 0x40, 0x60};
          at = (half == 0 ? left[plane] : right[plane]) + r;
        }
        // The leftmost pixel of a half lands in bit 0, the rightmost in bit 7.
        for (int k = 0; k < 8; ++k)
          if ((tile[r][8 * half + k] >> plane) & 1) out[at] |= uint8_t(1 << k);
      }
  return out;
}

void load_mvs_regions(const std::vector<TilePixels>& tiles, std::vector<uint8_t>& region2,
                      std::vector<uint8_t>& region3) {
  // Rounds up to even: 3 tiles give (3 + 1) & ~1 = 4, and the added unit stays zero.
  const size_t count = (tiles.size() + 1) & ~size_t(1);
  region2.assign(64 * count, 0);
  region3.assign(64 * count, 0);
  for (size_t t = 0; t < tiles.size(); ++t) {
    const auto bytes = encode(tiles[t], NeogeoSpriteLayout::mvs);
    std::copy_n(bytes.begin(), 64, region2.begin() + 64 * t);
    std::copy_n(bytes.begin() + 64, 64, region3.begin() + 64 * t);
  }
}

}  // namespace neogeo_tiles
