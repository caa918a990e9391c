#include "drivers/neogeo_altload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "host/fileio.h"
#include "osd.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

namespace {

// A ROM set directory "altgm" whose files hold bytes that name the file and
// the 64-byte block: byte = file * 64 + block (mod 256).
class NeogeoAltLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    game_.name = "altgm";
    Machine->game = &game_;
    file_cache_setup(dir_.path().c_str(), dir_.path().c_str());
    fileio_set_romdir(nullptr);
    neogeo_alt_rom_queue_clear();
  }
  void TearDown() override { neogeo_alt_rom_queue_clear(); }
  void add_file(const std::string& name, int file, size_t bytes) {
    std::string data(bytes, 0);
    for (size_t i = 0; i < bytes; ++i) data[i] = char(file * 64 + i / 64);
    dir_.write("altgm/" + name, data);
  }
  void regions(size_t bytes) {
    region2_.assign(bytes, 0xee);
    region3_.assign(bytes, 0xee);
    Machine->memory_region[2] = region2_.data();
    Machine->memory_region_length[2] = uint32_t(bytes);
    Machine->memory_region[3] = region3_.data();
    Machine->memory_region_length[3] = uint32_t(bytes);
  }
  int load(bool halves) {
    testing::internal::CaptureStdout();
    int r = halves ? neogeo_sprite_rom_interleave_load_halves() : neogeo_sprite_rom_interleave_load();
    out_ = testing::internal::GetCapturedStdout();
    return r;
  }
  // The (file, block) a 64-byte block of a region came from.
  static int tag(const std::vector<uint8_t>& region, size_t block) { return region[64 * block]; }

  MachineSandbox sandbox_;
  TempDir dir_;
  GameDefinition game_{};
  std::vector<uint8_t> region2_, region3_;
  std::string out_;
};

TEST_F(NeogeoAltLoad, FourFilesSpreadOverTheRegionsInQuarters) {
  // Four files of 8 blocks: quarter q (a whole file here) goes to region
  // 2, 3, 2, 3 at the even blocks, then the odd ones. The length word's flag
  // bits are not part of the length.
  for (int f = 0; f < 4; ++f) {
    const std::string name = "sprite-rom-name-" + std::to_string(f) + ".c";   // 20 characters
    add_file(name, f, 512);
    neogeo_alt_rom_list_add(name.c_str(), 0x80000000u | 512);
  }
  regions(1024);
  ASSERT_EQ(load(false), 0) << out_;
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(tag(region2_, 2 * k), 0 * 64 + k);
    EXPECT_EQ(tag(region3_, 2 * k), 1 * 64 + k);
    EXPECT_EQ(tag(region2_, 2 * k + 1), 2 * 64 + k);
    EXPECT_EQ(tag(region3_, 2 * k + 1), 3 * 64 + k);
  }
  EXPECT_NE(out_.find("Loading sprite-rom-name-3.c\n"), std::string::npos);
  EXPECT_EQ(neogeo_alt_rom_queue_length(), 0) << "the next run queues afresh";
}

TEST_F(NeogeoAltLoad, HalvesReadEachFileFromItsMiddleFirst) {
  // One 16-block file listed as 8 blocks: the stream is blocks 8-15, 0-7.
  add_file("big.c1", 0, 1024);
  neogeo_alt_rom_list_add("big.c1", 512);
  regions(512);
  ASSERT_EQ(load(true), 0) << out_;
  const int stream[16] = {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(tag(region2_, 2 * k), stream[k]);
    EXPECT_EQ(tag(region3_, 2 * k), stream[4 + k]);
    EXPECT_EQ(tag(region2_, 2 * k + 1), stream[8 + k]);
    EXPECT_EQ(tag(region3_, 2 * k + 1), stream[12 + k]);
  }
}

TEST_F(NeogeoAltLoad, FailuresFailTheLoadAndWritesStayInTheRegions) {
  struct Case {
    const char* what;
    size_t file_bytes;      // 0: no file
    uint32_t listed_bytes;
    size_t region_bytes;
  } cases[] = {
      {"missing file", 0, 512, 256},
      {"file shorter than listed", 256, 512, 256},
      {"regions smaller than the stream", 2048, 2048, 256},
  };
  int n = 0;
  for (const auto& c : cases)   // all in place before the first look-up
    if (c.file_bytes) add_file(std::string("s").append(std::to_string(n++)) + ".c1", 1, c.file_bytes);
  n = 0;
  for (const auto& c : cases) {
    const std::string name = std::string("s").append(std::to_string(c.file_bytes ? n++ : 99)) + ".c1";
    neogeo_alt_rom_list_add(name.c_str(), c.listed_bytes);
    regions(c.region_bytes);
    const bool fits = c.file_bytes >= c.listed_bytes;
    EXPECT_EQ(load(false), fits ? 0 : 1) << c.what;
    if (!c.file_bytes) { EXPECT_NE(out_.find("Error loading " + name), std::string::npos) << c.what; }
    // Region 3's odd block 3 is block 1 of the stream's last quarter.
    if (fits) { EXPECT_EQ(tag(region3_, 3), 64 + 3 * 8 + 1) << c.what; }
  }
}

}  // namespace
