/*
 * Checks how sprite ROM data becomes packed tiles of 128 bytes, eight per line, with pixel k in a
 * byte's low half and pixel k + 8 in its high half, plus a mask of the pens each tile uses. The
 * tests go from a single tile, through the interleaving of two buffers, to whole regions hung on
 * Machine. Those on tiles encode known pixels in a ROM layout, convert them, and compare the
 * result with the pixels they began with.
 */
#include "drivers/neogeo_sprites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver.h"
#include "support/machine_sandbox.h"
#include "support/neogeo_tiles.h"

namespace {

using neogeo_tiles::TilePixels;

// As 5 is odd, x * 5 takes 16 different values modulo 16, so each row holds every pen and the
// tile's mask is 0xffff whatever the seed. Consecutive seeds shift the values by 7 or 8, so
// neighbouring tiles differ and a swap shows.
TilePixels pattern(uint32_t seed) {
  TilePixels t{};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) t[y][x] = uint8_t((seed * 7 + y * 3 + x * 5 + (seed >> 3)) & 15);
  return t;
}

TEST(NeogeoSpriteConvert, TileLayoutsGiveThePixelsAndPenMask) {
  for (auto layout : {NeogeoSpriteLayout::mvs, NeogeoSpriteLayout::mgd2}) {
    struct Case {
      TilePixels pixels;
      uint32_t mask;
    } cases[] = {{TilePixels{}, 1u}, {pattern(1), 0xffffu}, {[] {
                                                                // One 9 and one 4 among zeros: bits 0, 4 and 9, a
                                                                // mask of 0x211.
                                                                TilePixels t{};
                                                                t[15][15] = 9;
                                                                t[0][8] = 4;
                                                                return t;
                                                              }(),
                                                              (1u << 0) | (1u << 9) | (1u << 4)}};
    for (const auto& c : cases) {
      auto bytes = neogeo_tiles::encode(c.pixels, layout);
      EXPECT_EQ(neogeo_sprite_tile_convert(bytes.data(), layout), c.mask);
      for (int y = 0; y < 16; ++y)
        for (int k = 0; k < 8; ++k) {
          EXPECT_EQ(bytes[8 * y + k] & 15, c.pixels[y][k]);
          EXPECT_EQ(bytes[8 * y + k] >> 4, c.pixels[y][k + 8]);
        }
    }
  }
}

// The rearrangement against a plain gather, for region sizes of every form
// a set may declare (odd unit counts above 13 included).
TEST(NeogeoSpriteConvert, RearrangementMatchesAPlainInterleave) {
  struct Case {
    size_t bytes;
    size_t unit;
  } cases[] = {{128, 64},      {384, 64},       {64 * 17 * 2, 64}, {0x180000, 64},
               {0x100000, 32}, {32 * 15 * 4, 32}, {0x180000, 32}};
  for (const auto& c : cases) {
    std::vector<uint8_t> a(c.bytes), b(c.bytes);
    for (size_t i = 0; i < c.bytes; ++i) {
      a[i] = uint8_t(i * 131 + (i >> 8));
      b[i] = uint8_t(i * 71 + 3 + (i >> 9));
    }
    std::vector<uint8_t> expected;
    const size_t units = c.bytes / c.unit;
    // Units alternate, A's first. With two units in each buffer, a ends up as A0 B0 and b as A1
    // B1.
    for (size_t t = 0; t < units; ++t) {
      expected.insert(expected.end(), a.begin() + t * c.unit, a.begin() + (t + 1) * c.unit);
      expected.insert(expected.end(), b.begin() + t * c.unit, b.begin() + (t + 1) * c.unit);
    }
    neogeo_sprite_rearrange(a, b, c.unit);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), expected.begin())) << c.bytes << "/" << c.unit;
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected.begin() + c.bytes)) << c.bytes;
  }
}

class NeogeoSpriteRegions : public ::testing::Test {
 protected:
  // Machine gets bare pointers to the vectors, so they must outlive the conversion and keep their
  // size.
  void use(std::vector<uint8_t>& a, std::vector<uint8_t>& b) {
    Machine->memory_region[2] = a.data();
    Machine->memory_region_length[2] = uint32_t(a.size());
    Machine->memory_region[3] = b.data();
    Machine->memory_region_length[3] = uint32_t(b.size());
    Machine->graphics[2] = nullptr;
  }
  MachineSandbox sandbox_;
};

// Whole video starts: tile t must read back as the pixels put in as tile t.
TEST_F(NeogeoSpriteRegions, EveryLayoutYieldsTheTilesInOrder) {
  struct Case {
    NeogeoSpriteLayout layout;
    bool already_interleaved;
    uint32_t tiles;
  } cases[] = {{NeogeoSpriteLayout::mvs, false, 2},     {NeogeoSpriteLayout::mvs, false, 0x6000},
               {NeogeoSpriteLayout::mvs, true, 6},      {NeogeoSpriteLayout::mgd2, false, 2},
               {NeogeoSpriteLayout::mgd2, false, 0x600}, {NeogeoSpriteLayout::mgd2, true, 10}};
  for (const auto& c : cases) {
    // A tile's 128 bytes are split evenly over the two regions, 64 each; 0x6000 tiles make
    // 0x180000 bytes a region.
    const size_t length = 64 * size_t(c.tiles);
    std::vector<uint8_t> a(length), b(length);
    const uint32_t n = c.tiles;
    for (uint32_t t = 0; t < n; ++t) {
      const auto bytes = neogeo_tiles::encode(pattern(t), c.layout);
      // This layout is tested for first, so the already_interleaved flag does not change its
      // input: the conversion has to give the same order with the flag set.
      if (c.layout == NeogeoSpriteLayout::mgd2) {
        // 32-byte units: tile t is A's units t and N + t, then B's.
        std::memcpy(&a[32 * t], &bytes[0], 32);
        std::memcpy(&a[32 * (n + t)], &bytes[32], 32);
        std::memcpy(&b[32 * t], &bytes[64], 32);
        std::memcpy(&b[32 * (n + t)], &bytes[96], 32);
      } else if (c.already_interleaved) {
        // Interleaved data is one run of whole tiles cut in half: of 6 tiles, 0 to 2 lie in A and
        // 3 to 5 in B.
        uint8_t* at = t < n / 2 ? &a[128 * t] : &b[128 * (t - n / 2)];
        std::memcpy(at, bytes.data(), 128);
      } else {
        std::memcpy(&a[64 * t], &bytes[0], 64);
        std::memcpy(&b[64 * t], &bytes[64], 64);
      }
    }
    use(a, b);
    ASSERT_EQ(neogeo_sprite_convert(c.layout, c.already_interleaved), 0);
    ASSERT_EQ(neogeo_sprite_tile_count, n);
    for (uint32_t t = 0; t < n; ++t) {
      const TilePixels want = pattern(t);
      const uint8_t* tile = neogeo_sprite_tile(t);
      bool same = true;
      for (int y = 0; y < 16 && same; ++y)
        for (int k = 0; k < 8; ++k)
          same = same && tile[8 * y + k] == (want[y][k] | want[y][k + 8] << 4);
      ASSERT_TRUE(same) << "tile " << t << " of " << n;
      ASSERT_EQ(neogeo_sprite_pen_masks[t], 0xffffu);
    }
  }
}

TEST_F(NeogeoSpriteRegions, UnequalRegionsAreRefusedUntouched) {
  std::vector<uint8_t> a(256, 0x5a), b(128, 0xa5);
  use(a, b);
  testing::internal::CaptureStdout();
  EXPECT_EQ(neogeo_sprite_convert(NeogeoSpriteLayout::mvs, false), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(a, std::vector<uint8_t>(256, 0x5a));
  EXPECT_EQ(b, std::vector<uint8_t>(128, 0xa5));
}

TEST_F(NeogeoSpriteRegions, HighTileFlagsFollowTheTileCount) {
  struct Case {
    uint32_t tiles;
    bool first;
  } cases[] = {{0x10000, false}, {0x10002, true}};
  // Tile numbers up to 0xffff fit in 16 bits, so 0x10000 tiles need no flag; two more reach
  // 0x10001 and set the first one.
  for (const auto& c : cases) {
    std::vector<uint8_t> a(64 * size_t(c.tiles)), b(a.size());
    use(a, b);
    ASSERT_EQ(neogeo_sprite_convert(NeogeoSpriteLayout::mvs, true), 0);
    EXPECT_EQ(neogeo_high_tile_bits[0], c.first) << c.tiles;
    EXPECT_FALSE(neogeo_high_tile_bits[1]);
    EXPECT_EQ(neogeo_sprite_pen_masks[c.tiles - 1], 1u) << "a blank tile uses pen 0 only";
  }
}

}  // namespace
