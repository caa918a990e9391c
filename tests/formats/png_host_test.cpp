// PNG reader: the generator's images decoded against its own pixel arrays,
// palette compaction, orientation, and the hostile files each refused with
// its own log line and without reading out of bounds.
#include "formats/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "host/display.h"
#include "host/options.h"
#include "png/png_fixtures.h"
#include "support/machine_sandbox.h"

namespace {

// Reads the file in blocks of up to 4096 bytes until fread returns 0. A file that cannot be opened
// gives an empty vector rather than a test failure, so a caller that needs the contents has to
// check for that.
std::vector<uint8_t> fixture_bytes(const char* name) {
  std::vector<uint8_t> bytes;
  std::string path = std::string(png_fixture_dir) + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

// Points the artwork directory at the PNG fixtures, so tests can pass bare file names to the
// loading functions. As a member, sandbox_ is constructed before SetUp and destroyed after
// TearDown, so it covers both.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old directory has to be copied out before the next line overwrites it, since TearDown
    // restores it from this copy.
    std::snprintf(saved_dir_, sizeof saved_dir_, "%s", host_options.artwork_dir);
    std::snprintf(host_options.artwork_dir, sizeof host_options.artwork_dir, "%s", png_fixture_dir);
    Machine->orientation = 0;
  }
  void TearDown() override {
    std::snprintf(host_options.artwork_dir, sizeof host_options.artwork_dir, "%s", saved_dir_);
  }
  MachineSandbox sandbox_;
  char saved_dir_[OPTIONS_TEXT_MAX] = {};
};

TEST_F(PngTest, DecodesEveryDepthFilterAndSplitImageData) {
  for (const auto& fx : png_good_fixtures) {
    SCOPED_TRACE(fx.name);
    std::vector<uint8_t> bytes = fixture_bytes(fx.name);
    ASSERT_FALSE(bytes.empty());
    PngImage png;
    ASSERT_EQ(png_read_memory(bytes, &png), 1) << sandbox_.log_text();
    EXPECT_EQ(png.palette_count, fx.palette_count);
    EXPECT_EQ(png.transparency_count, fx.transparency_count);
    std::vector<uint8_t> pixels;
    ASSERT_EQ(png_expand_pixels(png, &pixels), 1) << sandbox_.log_text();
    // Expansion gives one byte per pixel whatever the bit depth. This check has to stop the test
    // on a mismatch, because the memcmp below takes its length from pixels.size() and would
    // otherwise overrun fx.pixels.
    ASSERT_EQ(pixels.size(), size_t(fx.width) * fx.height);
    EXPECT_EQ(0, std::memcmp(pixels.data(), fx.pixels, pixels.size()));
  }
}

TEST_F(PngTest, FourBitRowOfThreePixelsTakesTheThirdFromTheSecondByteHighNibble) {
  std::vector<uint8_t> bytes = fixture_bytes("depth4.png");
  PngImage png;
  ASSERT_EQ(png_read_memory(bytes, &png), 1);
  // Three pixels of 4 bits make 12 bits, rounded up to 2 bytes. The first byte holds pixels 0 and
  // 1, and the high nibble of image[1] holds pixel 2.
  EXPECT_EQ(png.bytes_per_row, 2u);
  EXPECT_EQ(png.image[1] >> 4, png_good_fixtures[2].pixels[2]);
}

TEST_F(PngTest, OptionalChunksAreLoggedAndUnknownOnesIgnored) {
  PngImage png;
  ASSERT_EQ(png_read_memory(fixture_bytes("trns.png"), &png), 1);
  // The gamma chunk stores the value times 100000, so 0.454550 comes from 45455. Lines are
  // searched for one by one, so their order in the log does not matter.
  const std::string log = sandbox_.log_text();
  for (const char* line : {"Source gamma: 0.454550\n", "Keyword: Title\nText: Board\n",
                           "Image last-modification time: 12/27/2026 (19:45:0) GMT\n",
                           "Unit is meter\n", "Ignoring unsupported chunk name zZzZ\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(PngTest, CompactionKeepsUsedEntriesInPaletteOrder) {
  PixelBitmap* bitmap = nullptr;
  std::vector<uint8_t> palette, transparency;
  int palette_count = 0, transparency_count = 0;
  ASSERT_EQ(png_load_artwork_image("compact.png", &bitmap, &palette, &palette_count, &transparency,
                                   &transparency_count), 1) << sandbox_.log_text();
  EXPECT_EQ(palette_count, 5);
  // Old entries 2, 5 and 9 had a transparency byte (10 entries), 12 and 15 not.
  EXPECT_EQ(transparency_count, 3);
  // The position in this list is the new pen: old entry 12 is at index 3, so its colour moves from
  // palette bytes 36-38 to 9-11. Five kept and 11 deleted account for 16 entries.
  const int used[] = {2, 5, 9, 12, 15};
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(0, std::memcmp(&palette[i * 3], &png_compact_fixture_palette[used[i] * 3], 3)) << i;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const int old_pen = png_compact_fixture_pixels[y * 8 + x];
      // An old pen outside the list would give 5, one past the last compacted pen.
      const int new_pen = int(std::find(used, used + 5, old_pen) - used);
      EXPECT_EQ(bitmap->rows[y][x], new_pen) << x << "," << y;
    }
  EXPECT_NE(sandbox_.log_text().find("11 unused pen(s) deleted\n"), std::string::npos);
  osd_bitmap_discard(bitmap);
}

TEST_F(PngTest, BitmapFollowsTheScreenOrientation) {
  const auto& fx = png_good_fixtures[1];  // 7 x 9, depth 2
  struct Case {
    uint32_t orientation;
  };
  const Case cases[] = {{0}, {ORIENTATION_FLIP_X}, {ORIENTATION_FLIP_Y}, {ORIENTATION_SWAP_XY},
                        {ORIENTATION_SWAP_XY | ORIENTATION_FLIP_X | ORIENTATION_FLIP_Y}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    Machine->orientation = c.orientation;
    PngImage png;
    PixelBitmap* b = nullptr;
    ASSERT_EQ(png_to_bitmap(fx.name, &b, &png), 1);
    const bool swap = c.orientation & ORIENTATION_SWAP_XY;
    ASSERT_EQ(b->width, swap ? fx.height : fx.width);
    for (int y = 0; y < fx.height; y++)
      for (int x = 0; x < fx.width; x++) {
        // Maps each source pixel to its place in the bitmap: swap first, then flip using the
        // bitmap's own, already swapped, size. With all three flags, source x=2, y=0 becomes 0,2
        // and then 8,4 in the 9 x 7 result.
        int sx = swap ? y : x, sy = swap ? x : y;
        if (c.orientation & ORIENTATION_FLIP_X) sx = b->width - 1 - sx;
        if (c.orientation & ORIENTATION_FLIP_Y) sy = b->height - 1 - sy;
        ASSERT_EQ(b->rows[sy][sx], fx.pixels[y * fx.width + x]) << x << "," << y;
      }
    osd_bitmap_discard(b);
  }
}

TEST_F(PngTest, MissingFileIsReported) {
  PngImage png;
  EXPECT_EQ(png_load_file("absent.png", &png), 0);
  EXPECT_NE(sandbox_.log_text().find("Unable to open PNG absent.png\n"), std::string::npos);
}

TEST_F(PngTest, HostileFilesAreRefusedWithTheirMessage) {
  for (const auto& fx : png_hostile_fixtures) {
    SCOPED_TRACE(fx.name);
    // The log grows across fixtures, so only text added after this point is searched. Otherwise a
    // message left by an earlier file could satisfy the check.
    const size_t before = sandbox_.log_text().size();
    PixelBitmap* bitmap = nullptr;
    std::vector<uint8_t> palette, transparency;
    int palette_count = -1, transparency_count = -1;
    EXPECT_EQ(png_load_artwork_image(fx.name, &bitmap, &palette, &palette_count, &transparency,
                                     &transparency_count), 0);
    EXPECT_EQ(bitmap, nullptr);
    const std::string log = sandbox_.log_text().substr(before);
    EXPECT_NE(log.find(fx.message), std::string::npos) << log;
  }
}

// A format the reader does not read is refused from its header: before, a
// 130 KB file of 16-bit RGBA was inflated to 128 MB and unfiltered into
// another 128 MB first.
TEST_F(PngTest, FormatsThatAreNotReadAreRefusedBeforeInflating) {
  for (const char* name : png_not_read_fixtures) {
    SCOPED_TRACE(name);
    PngImage png;
    EXPECT_EQ(png_read_memory(fixture_bytes(name), &png), 0);
    // Capacity is checked rather than size because a vector that was filled and then cleared has
    // size 0 but keeps its capacity.
    EXPECT_EQ(png.decompressed.capacity(), 0u);
    EXPECT_EQ(png.image.capacity(), 0u);
  }
}

}  // namespace
