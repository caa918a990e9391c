/*
 * Runs readroms() on real files in a temporary set directory and checks the bytes it puts into
 * Machine->memory_region, its return value and what it prints. The fixture points the file cache
 * at that directory and at a prepared ROM tree, and puts its own game record into the global
 * Machine. A test writes files with add_file, quotes the returned CRC in a list, passes the list
 * to load, and then looks at region(n), out_ and err_. The regions of a successful load stay
 * allocated, so they belong to the test until TearDown or a loop inside the test frees them.
 */
#include "romset/rom_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "files/fixtures.h"
#include "host/fileio.h"
#include "host/options.h"
#include "machine/lifecycle.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"

namespace {

// A ROM set directory of the test's own, a game record and the list it loads.
class RomloadTest : public ::testing::Test {
 protected:
  // The order matters: the search paths need the directory made first, and Machine has to be
  // copied before any of its fields change.
  void SetUp() override {
    dir_ = temp_.path();
    temp_.mkdir("tgame");
    // Two search entries split by a semicolon, the test's directory first. The list of places
    // expected for missing images names them in this same order.
    std::string paths = dir_ + ";" + std::string(VELT_BINARY_DIR) + "/fixtures/files/tree/ROMS";
    file_cache_setup(paths.c_str(), paths.c_str());
    fileio_set_romdir(nullptr);
    saved_ = *Machine;
    game_.name = "tgame";
    game_.machine = &machine_;
    Machine->game = &game_;
    // A rate above zero means that sound is on, so optional regions are loaded. The test for
    // skipped regions sets it to 0.
    Machine->sample_rate = 22050;
    // The options are global and TearDown does not restore them, so each test starts by clearing
    // what an earlier one may have left set.
    options.skip_notice = 0;
    options.altloader = 0;
  }
  void TearDown() override {
    // This has to come before Machine is restored, as the assignment overwrites the only pointers
    // to these blocks. Free accepts the null entries of regions that were not loaded.
    for (auto& region : Machine->memory_region) std::free(region);
    *Machine = saved_;
  }
  // Writes a file into the game's folder and returns the CRC of its bytes, ready for the matching
  // list entry. The stream is a temporary, so the file is flushed and closed before the CRC is
  // computed.
  uint32_t add_file(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/tgame/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return crc32(0, bytes.data(), bytes.size());
  }
  // Runs readroms with the list; stdout and stderr are kept in out_/err_.
  int load(std::vector<RomModule> list) {
    // The list is kept in a member because the game record points into it, and that record stays
    // reachable through Machine after load returns. Callers leave out ROM_END, which is added
    // here.
    list_ = std::move(list);
    list_.push_back(ROM_END);
    // The pointer is taken only after ROM_END is appended, because push_back can move the storage.
    game_.rom_list = list_.data();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int r = readroms();
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }
  // Copies a region so that it can be compared as a whole. A region that was not loaded gives an
  // empty vector, so a comparison fails cleanly instead of reading through null.
  std::vector<uint8_t> region(int n) {
    uint8_t* p = Machine->memory_region[n];
    return p ? std::vector<uint8_t>(p, p + Machine->memory_region_length[n]) : std::vector<uint8_t>{};
  }
  TempDir temp_;
  std::string dir_, out_, err_;
  MachineState saved_;
  MachineDefinition machine_{};
  GameDefinition game_{};
  std::vector<RomModule> list_;
};

// Each row loads small files whose CRCs are right and compares all of region 0. The two bytes of a
// 16-bit word lie exchanged in memory: an even load from offset 0 fills addresses 1, 3, 5 and 7,
// and an odd load from offset 1 fills 0, 2, 4 and 6. Addresses that no image covers are expected
// to be 0.
TEST_F(RomloadTest, LoadKindsPlaceTheRightBytes) {
  uint32_t f4 = add_file("f4.bin", {0x11, 0x22, 0x33, 0x44});
  uint32_t w2 = add_file("w2.bin", {0x12, 0x34});
  // The upper half of each byte in the nibble files is f, to show that it is dropped. The a of
  // 0xfa and the 1 of 0xf1 combine to 0x1a, then b and 2 to 0x2b.
  uint32_t lo = add_file("lo.bin", {0xfa, 0xfb});
  uint32_t hi = add_file("hi.bin", {0xf1, 0xf2});
  // The bytes count upwards, so their places show how a file is split. In the "even continue" row
  // bytes 0 to 3 go to addresses 0, 2, 4 and 6, and the continuation puts bytes 4 to 7 at 1, 3, 5
  // and 7.
  uint32_t f8 = add_file("f8.bin", {0, 1, 2, 3, 4, 5, 6, 7});
  struct Case {
    const char* what;
    std::vector<RomModule> list;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"even", {ROM_REGION(8), ROM_LOAD_EVEN("f4.bin", 0, 4, f4)},
       {0, 0x11, 0, 0x22, 0, 0x33, 0, 0x44}},
      {"odd", {ROM_REGION(8), ROM_LOAD_ODD("f4.bin", 1, 4, f4)},
       {0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0}},
      {"plain", {ROM_REGION(6), ROM_LOAD("f4.bin", 2, 4, f4)}, {0, 0, 0x11, 0x22, 0x33, 0x44}},
      {"wide", {ROM_REGION(2), ROM_LOAD_WIDE("w2.bin", 0, 2, w2)}, {0x34, 0x12}},
      {"wide swap", {ROM_REGION(2), ROM_LOAD_WIDE_SWAP("w2.bin", 0, 2, w2)}, {0x12, 0x34}},
      {"nibbles",
       {ROM_REGION(2), ROM_LOAD_NIB_LOW("lo.bin", 0, 2, lo), ROM_LOAD_NIB_HIGH("hi.bin", 0, 2, hi)},
       {0x1a, 0x2b}},
      {"continue", {ROM_REGION(8), ROM_LOAD("f8.bin", 4, 4, f8), ROM_CONTINUE(0, 4)},
       {4, 5, 6, 7, 0, 1, 2, 3}},
      {"even continue",
       {ROM_REGION(8), ROM_LOAD_ODD("f8.bin", 1, 4, f8), ROM_CONTINUE(0, 4 | ROM_FLAG_ALTERNATE)},
       {0, 4, 1, 5, 2, 6, 3, 7}},
      {"reload", {ROM_REGION(8), ROM_LOAD("f4.bin", 0, 4, f4), ROM_RELOAD(4, 4)},
       {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44}},
      {"two regions", {ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION(2), ROM_LOAD("w2.bin", 0, 2, w2)},
       {0x11, 0x22, 0x33, 0x44}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(load(c.list), 0) << c.what << out_;
    EXPECT_EQ(region(0), c.expected) << c.what;
    // The lengths and CRCs in the rows are right, so a warning would mean they were added up
    // wrongly. In the "even continue" row the flag shares the length field and must not count
    // towards the 8 bytes.
    EXPECT_EQ(out_.find("WARNING"), std::string::npos) << c.what << out_;
    // The pointers are nulled as well as freed, since TearDown frees whatever is still there and
    // would otherwise free the last row's block twice.
    for (auto& r : Machine->memory_region) {
      std::free(r);
      r = nullptr;
    }
  }
}

// Wrong lengths and CRCs are complaints, not errors, so the load still returns 0. One file can
// earn two of them, as the first entry does, and a CRC of 0 in the list is reported as having no
// good dump.
TEST_F(RomloadTest, ReportsLengthAndCrc) {
  uint32_t f8 = add_file("f8.bin", std::vector<uint8_t>(8, 7));
  // Flipping one bit of the true CRC guarantees a mismatch whatever the file holds.
  ASSERT_EQ(load({ROM_REGION(16), ROM_LOAD("f8.bin", 0, 4, f8 ^ 1), ROM_LOAD("f8.bin", 8, 8, 0)}), 0);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "f8.bin       WRONG LENGTH (expected: 00000004 found: 00000008)\n"
                "f8.bin       WRONG CRC (expected: %08x found: %08x)\n"
                "f8.bin       NO GOOD DUMP EXISTS\n"
                "WARNING: the game might not run correctly.\n"
                "Press return to continue\n",
                f8 ^ 1, f8);
  // The text is searched for as one block, so this also fixes the order of the complaints and that
  // nothing is printed between them.
  EXPECT_NE(out_.find(expected), std::string::npos) << out_;
  // A continuation counts towards the length; a reload does not.
  ASSERT_EQ(load({ROM_REGION(16), ROM_LOAD("f8.bin", 0, 4, f8), ROM_CONTINUE(4, 4), ROM_RELOAD(8, 8)}), 0);
  EXPECT_EQ(out_.find("WARNING"), std::string::npos) << out_;

  // A report of many complaints stays bounded.
  options.skip_notice = 1;  // no progress lines
  // Each entry would add a line of 33 characters, about 9,900 for all 300. The limit below shows
  // that the report is cut, and the closing warning has to survive the cut.
  std::vector<RomModule> many = {ROM_REGION(16)};
  for (int i = 0; i < 300; i++) many.push_back(ROM_LOAD("f8.bin", 0, 8, 0));
  ASSERT_EQ(load(many), 0);
  EXPECT_LT(out_.size(), 2200u);
  EXPECT_NE(out_.find("WARNING: the game might not run correctly.\n"), std::string::npos);
}

// A file far longer than its entry (sparse: 64 MB here, 3.5 GB in the
// field) was read whole before its wrong length was reported. Only what the
// list needs is held; the length and CRC are the whole file's.
TEST_F(RomloadTest, LongerFileIsHeldOnlyAsFarAsTheListNeeds) {
  std::vector<uint8_t> start(1024);
  // The pattern differs from the zeros that follow it in the file, so bytes taken from the wrong
  // part would show.
  for (size_t i = 0; i < start.size(); i++) start[i] = static_cast<uint8_t>(i * 7);
  add_file("big.bin", start);
  const uint32_t size = 64u << 20;
  // Truncating to a larger size extends the file with a hole that reads as zeros and takes up next
  // to no disk space.
  ASSERT_EQ(::truncate((dir_ + "/tgame/big.bin").c_str(), size), 0);
  uint32_t crc = crc32(0, start.data(), start.size());
  const std::vector<uint8_t> zeros(1 << 20);
  // Carries the CRC on over the zero tail without holding 64 MB here: 63 full blocks of 1 MB, then
  // a last one of 1,047,552 bytes, because the first 1,024 are already counted.
  for (uint32_t left = size - 1024; left > 0; left -= std::min<uint32_t>(left, 1 << 20))
    crc = crc32(crc, zeros.data(), std::min<uint32_t>(left, 1 << 20));
  struct Case {
    const char* what;
    std::vector<RomModule> list;
  } cases[] = {
      {"image", {ROM_REGION(1024), ROM_LOAD("big.bin", 0, 1024, crc)}},
      {"image and reload", {ROM_REGION(2048), ROM_LOAD("big.bin", 0, 512, crc), ROM_CONTINUE(512, 512), ROM_RELOAD(1024, 1024)}},
  };
  for (const Case& c : cases) {
    // The peak is measured anew for each row, starting just before the load. Where it cannot be
    // reset the growth says nothing, so the test is skipped instead of failing.
    PeakMemory peak;
    if (!peak.ready()) GTEST_SKIP() << "the memory peak cannot be reset here";
    ASSERT_EQ(load(c.list), 0) << c.what << out_;
    // The limit of 16 MB is far above the 1 or 2 KB a row needs and far below the 64 MB of the
    // file, so ordinary allocations do not disturb the result.
    EXPECT_LT(peak.grown_kb(), 16 * 1024) << c.what << ": before, the whole file was read";
    const std::vector<uint8_t> loaded = region(0);
    // Only the first 1,024 bytes are compared, because the reload row has a region twice that
    // size.
    EXPECT_EQ(std::vector<uint8_t>(loaded.begin(), loaded.begin() + 1024), start) << c.what;
    EXPECT_NE(out_.find("big.bin      WRONG LENGTH (expected: 00000400 found: 04000000)\n"), std::string::npos)
        << c.what << out_;
    // The rows quote the CRC of all 64 MB, so a CRC taken over just the part that is held would be
    // reported as wrong.
    EXPECT_EQ(out_.find("WRONG CRC"), std::string::npos) << c.what << out_;
    for (auto& r : Machine->memory_region) {
      std::free(r);
      r = nullptr;
    }
  }
}

TEST_F(RomloadTest, FindsImagesInParentSetsByCrcName) {
  // The record is static because game_ keeps a pointer to it until the fixture is destroyed, after
  // the test body has ended.
  static GameDefinition parent{};
  parent.name = "tparent";
  game_.clone_of = &parent;
  game_.name = "tchild";  // no set of its own
  ASSERT_EQ(load({ROM_REGION(0x1000), ROM_LOAD("lost.bin", 0, 2048, FIXTURE_CRC_ROM_CRC)}), 0);
  EXPECT_EQ(out_.find("WARNING"), std::string::npos) << out_;
  // Checks the content too: the bytes in the region must have the CRC the list asked for, not
  // merely come from a file that could be opened.
  EXPECT_EQ(crc32(0, Machine->memory_region[0], 2048), FIXTURE_CRC_ROM_CRC);
}

// A span may end exactly at the region's end but not beyond it. Four interleaved bytes loaded even
// from offset 0 reach address 7 and need a region of 8, while an odd load from offset 1 stops at
// address 6 and fits in 7. Near 4 GB the sum must not wrap: 0xfffffffe plus 4 is 2 in 32 bits,
// which would seem to lie inside a region of 4.
TEST_F(RomloadTest, DefinitionErrorsAndBounds) {
  add_file("f4.bin", {1, 2, 3, 4});
  struct Case {
    const char* what;
    std::vector<RomModule> list;
    int result;
    const char* message;
  };
  // One region more than the ten that the loader accepts.
  std::vector<RomModule> eleven;
  for (int i = 0; i < 11; i++) eleven.push_back(ROM_REGION(4));
  const Case cases[] = {
      {"ends at the region end", {ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, 0)}, 0, ""},
      {"one byte beyond", {ROM_REGION(4), ROM_LOAD("f4.bin", 1, 4, 0)}, 1,
       "Error in RomModule definition: f4.bin out of memory region space\n"},
      {"even spans twice its length", {ROM_REGION(7), ROM_LOAD_EVEN("f4.bin", 0, 4, 0)}, 1,
       "out of memory region space"},
      {"odd fits", {ROM_REGION(7), ROM_LOAD_ODD("f4.bin", 1, 4, 0)}, 0, ""},
      {"offset near 4 GB", {ROM_REGION(4), ROM_LOAD("f4.bin", 0xfffffffe, 4, 0)}, 1,
       "out of memory region space"},
      {"even offset near 4 GB", {ROM_REGION(4), ROM_LOAD_EVEN("f4.bin", 0xfffffffe, 4, 0)}, 1,
       "out of memory region space"},
      {"continuation beyond", {ROM_REGION(4), ROM_LOAD("f4.bin", 0, 2, 0), ROM_CONTINUE(3, 2)}, 1,
       "out of memory region space"},
      {"no region", {ROM_LOAD("f4.bin", 0, 4, 0)}, 1,
       "Error in RomModule definition: expecting ROM_REGION\n"},
      {"lone continue", {ROM_REGION(4), ROM_CONTINUE(0, 4)}, 1,
       "Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n"},
      {"lone reload", {ROM_REGION(4), ROM_RELOAD(0, 4)}, 1,
       "Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n"},
      {"eleven regions", eleven, 1, "more than 10 memory regions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.list), c.result) << c.what;
    EXPECT_NE(out_.find(c.message), std::string::npos) << c.what << ": " << out_;
    // A message ends the "loading" line first: before, it was printed onto it.
    const size_t line = out_.find("loading ");
    // The blanking is checked only if a progress line was printed, since a definition rejected
    // before that has no line to clear.
    if (c.result != 0 && line != std::string::npos) {
      EXPECT_NE(out_.find("\r" + std::string(20, ' ') + "\rError in RomModule"), std::string::npos)
          << c.what << ": " << out_;
    }
    if (c.result != 0) {
      // A failed load must leave no region behind, including those it had already allocated before
      // the faulty entry.
      for (int i = 0; i < MAX_MEMORY_REGIONS; i++) EXPECT_EQ(Machine->memory_region[i], nullptr);
    }
    for (auto& r : Machine->memory_region) {
      std::free(r);
      r = nullptr;
    }
  }
}

// Every image not found is named, with every place it was looked for: the
// set's folder and ZIP name along each rompath entry, for the game and its
// parent (before: the first missing file alone, and no place).
TEST_F(RomloadTest, MissingImagesAreAllNamedWithThePlacesSearched) {
  static GameDefinition bios{};
  bios.name = "tbios";
  // The parent link doubles the search: each path entry is tried for tgame and then again for
  // tbios, which gives the eight places below.
  game_.clone_of = &bios;
  add_file("f4.bin", {1, 2, 3, 4});
  // The continuation adds to its image, so gone.bin is listed with 0x800 + 0x800 = 4096 bytes. The
  // file f4.bin exists and must appear in the list of required ROMs but not among the missing
  // ones.
  ASSERT_EQ(load({ROM_REGION(0x2000), ROM_LOAD("gone.bin", 0, 0x800, 0xabcdef01), ROM_CONTINUE(0x800, 0x800),
                  ROM_LOAD("f4.bin", 0x1000, 4, 0), ROM_REGION(0x10), ROM_LOAD("lost.bin", 0, 0x10, 0x12345678)}),
            1);
  // Both names in list order prove that the loader goes on after the first missing image instead
  // of stopping there.
  EXPECT_EQ(err_, "Unable to open ROM gone.bin\nUnable to open ROM lost.bin\n");
  EXPECT_NE(out_.find("Press return to continue\n"), std::string::npos);
  EXPECT_NE(out_.find("This is the list of the ROMs required for driver \"tgame\".\n"
                      "Name              Size       Checksum\n"
                      "gone.bin         4096 bytes  abcdef01\n"
                      "f4.bin              4 bytes  00000000\n"
                      "lost.bin           16 bytes  12345678\n"),
            std::string::npos)
      << out_;
  const std::string roms = std::string(VELT_BINARY_DIR) + "/fixtures/files/tree/ROMS";
  const std::string places = "2 ROM files of tgame were not found: gone.bin, lost.bin\n"
                             "Each was looked for by its name and by its CRC-32 as a name (8 hex digits) in:\n"
                             "  " + dir_ + "/tgame/\n"
                             "  " + dir_ + "/tgame.zip (not there)\n"
                             "  " + roms + "/tgame/\n"
                             "  " + roms + "/tgame.zip\n"
                             "  " + dir_ + "/tbios/ (not there)\n"
                             "  " + dir_ + "/tbios.zip (not there)\n"
                             "  " + roms + "/tbios/ (not there)\n"
                             "  " + roms + "/tbios.zip (not there)\n";
  // The search includes the last line of the ROM list, so the places must follow it directly.
  EXPECT_NE(out_.find("lost.bin           16 bytes  12345678\n" + places), std::string::npos) << out_;
  for (int i = 0; i < MAX_MEMORY_REGIONS; i++) EXPECT_EQ(Machine->memory_region[i], nullptr);
  // A short interleaved read is a missing image too; it was found, so no places are given.
  ASSERT_EQ(load({ROM_REGION(0x20), ROM_LOAD_EVEN("f4.bin", 0, 8, 0)}), 1);
  // The entry asks for 8 bytes of a file of 4, so the open succeeds and the read falls short.
  EXPECT_NE(out_.find("Unable to read ROM f4.bin\n"), std::string::npos);
  EXPECT_EQ(out_.find("not found"), std::string::npos) << out_;
  for (int i = 0; i < MAX_MEMORY_REGIONS; i++) EXPECT_EQ(Machine->memory_region[i], nullptr);
}

// A file that is there but cannot be read is not a missing file: the
// message says what stands in its place (before: no reason, and a file of
// 4 GB or more in a sound region looked just like a missing one).
TEST_F(RomloadTest, AnImageThatCannotBeReadSaysWhy) {
  // Each row puts something unreadable at this one path and expects the reason in the error line.
  const std::string path = dir_ + "/tgame/x.bin";
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* reason;
  } cases[] = {
      {"a folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }, "a folder, not a file"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "a FIFO, not a file"},
      {"a link loop", [](const std::string& p) { ASSERT_EQ(::symlink("x.bin", p.c_str()), 0); },
       "Too many levels of symbolic links"},
      {"a sparse file of 5 GB",
       [](const std::string& p) {
         // The byte creates the file, and truncate then stretches it to 5 GB without filling the
         // disk. The constant is a long long because 5 << 30 does not fit in an int.
         std::ofstream(p).put('x');
         ASSERT_EQ(::truncate(p.c_str(), 5ll << 30), 0);
       },
       "4 GB or more"},
      {"mode 000",
       [](const std::string& p) {
         std::ofstream(p).put('x');
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    if (std::string(c.what) == "mode 000" && ::geteuid() == 0) continue;  // root reads it all the same
    // The path has to be free first, as mkdir, mkfifo and symlink fail on a name that exists. For
    // the link loop the link itself is removed, since remove_all does not follow links.
    std::filesystem::remove_all(path);
    c.make(path);
    // In a sound region, which is loaded while sound is on.
    EXPECT_EQ(load({ROM_REGION(4), ROM_REGION_OPTIONAL(4), ROM_LOAD("x.bin", 0, 4, 0x12345678)}), 1) << c.what;
    // The whole of stderr is compared, so a second message or a different path would fail as well.
    EXPECT_EQ(err_, "Unable to open ROM x.bin (" + path + ": " + c.reason + ")\n") << c.what;
    EXPECT_EQ(out_.find("not found"), std::string::npos) << c.what << ": it is there\n" << out_;
    std::filesystem::remove_all(path);
  }
}

TEST_F(RomloadTest, OptionalRegionSkippedWhileSoundIsOff) {
  uint32_t f4 = add_file("f4.bin", {1, 2, 3, 4});
  // With sound off the optional region is passed over together with its images. The file
  // missing.bin does not exist, so the result of 0 shows that it was not needed.
  Machine->sample_rate = 0;
  ASSERT_EQ(load({ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION_OPTIONAL(4),
                  ROM_LOAD("missing.bin", 0, 4, 0), ROM_REGION_DISPOSE(4), ROM_LOAD("f4.bin", 0, 4, f4)}),
            0);
  EXPECT_NE(Machine->memory_region[0], nullptr);
  EXPECT_EQ(Machine->memory_region[1], nullptr);
  // A skipped region still uses up its number: the third region in the list stays region 2 and
  // does not move down to 1.
  EXPECT_EQ(region(2), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace

namespace {

// With the alternative loader on, the images of regions 2 and 3 are handed
// to the Neo-Geo's loader instead of being opened here.
TEST_F(RomloadTest, AltLoaderTakesTheSpriteRegions) {
  uint32_t f4 = add_file("f4.bin", {1, 2, 3, 4});
  options.altloader = 1;
  // Neither c1.bin nor c2.bin is written by this test, yet the load succeeds. Regions 0 and 1
  // still take the ordinary path, and regions 2 and 3 get their full length from the list.
  ASSERT_EQ(load({ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION(4),
                  ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION(0x40), ROM_LOAD("c1.bin", 0, 0x20, 0),
                  ROM_CONTINUE(0x20, 0x20), ROM_REGION(0x40), ROM_LOAD("c2.bin", 0, 0x40, 0)}),
            0);
  options.altloader = 0;
  EXPECT_EQ(err_.find("Unable to open ROM"), std::string::npos) << err_;
  EXPECT_EQ(region(1), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(Machine->memory_region_length[2], 0x40u);
  EXPECT_EQ(Machine->memory_region_length[3], 0x40u);
}

// A load starts afresh: neither a continuation entry of the set before (its
// files read in halves) nor the files a failed load queued reach this set.
TEST_F(RomloadTest, AltLoaderForgetsTheSetBefore) {
  uint32_t f4 = add_file("f4.bin", {1, 2, 3, 4});
  std::vector<uint8_t> sprites(0x400);
  // Each block of 64 bytes is filled with its own number, 1 to 16, so one byte tells which block
  // of the file it came from.
  for (size_t i = 0; i < sprites.size(); i++) sprites[i] = uint8_t(i / 64 + 1);
  uint32_t s = add_file("s.bin", sprites);
  struct Case {
    const char* before;
    std::vector<RomModule> list;
    int result;
  };
  // The second set fails on missing.bin in region 4, which is opened in the ordinary way. By then
  // gone.bin has been handed over for region 2, so a file is still queued when the load gives up.
  const Case cases[] = {
      {"a set with a continuation",
       {ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4),
        ROM_REGION(0x40), ROM_LOAD("c1.bin", 0, 0x20, 0), ROM_CONTINUE(0x20, 0x20), ROM_REGION(0x40)},
       0},
      {"a set that failed after queuing",
       {ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4),
        ROM_REGION(0x40), ROM_LOAD("gone.bin", 0, 0x400, 0), ROM_REGION(0x40), ROM_REGION(4),
        ROM_LOAD("missing.bin", 0, 4, 0)},
       1},
  };
  options.altloader = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_EQ(load(c.list), c.result) << out_;
    // The one file of 0x400 bytes is listed under region 2 but fills both regions of 0x200, which
    // is why region 3 has no entry of its own.
    ASSERT_EQ(load({ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4), ROM_REGION(4), ROM_LOAD("f4.bin", 0, 4, f4),
                    ROM_REGION(0x200), ROM_LOAD("s.bin", 0, 0x400, s), ROM_REGION(0x200)}),
              0)
        << out_;
    // 64-byte blocks: the stream's first and third quarters into region 2, the others into region 3.
    EXPECT_EQ(region(2)[0], 1);
    // A quarter of the file is four blocks, so the second quarter starts with block 5 and the
    // third with block 9.
    EXPECT_EQ(region(3)[0], 5);
    EXPECT_EQ(region(2)[64], 9);
  }
  options.altloader = 0;
}

}  // namespace
