#include "formats/zip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "files/fixtures.h"
#include "machine/lifecycle.h"

namespace {

std::string zip_path(const char* name) {
  return std::string(VELT_BINARY_DIR) + "/fixtures/files/zip/" + name;
}

// Loads a member; returns the result, and its CRC and length when found.
int load(const std::string& archive, const char* member, uint32_t* crc = nullptr,
         uint32_t* length = nullptr) {
  uint8_t* data = nullptr;
  uint32_t n = 0;
  int r = zip_member_load(archive.c_str(), member, &data, &n);
  if (r == 0) {
    if (crc) *crc = crc32(0, data, n);
    if (length) *length = n;
    std::free(data);
  }
  return r;
}

// The diagnostic log during a test, read back as text.
struct LogCapture {
  FILE* saved = errorlog;
  LogCapture() { errorlog = std::tmpfile(); }
  ~LogCapture() {
    std::fclose(errorlog);
    errorlog = saved;
  }
  std::string text() {
    std::fflush(errorlog);
    std::rewind(errorlog);
    std::string s;
    int c;
    while ((c = std::fgetc(errorlog)) != EOF) s.push_back(static_cast<char>(c));
    return s;
  }
};

void copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream(to, std::ios::binary) << in.rdbuf();
}

}  // namespace

TEST(UnzipTest, FindsMembersByNameAndByCrc) {
  zip_cache_clear();
  struct Case {
    const char* archive;
    const char* request;
    int result;
    uint32_t crc;
  };
  const Case cases[] = {
      {"plain.zip", "stored.bin", 0, FIXTURE_ROM_A_CRC},
      {"plain.zip", "DEFLATED.BIN", 0, FIXTURE_ROM_B_CRC},  // under "dir/", case ignored
      {"plain.zip", "dir", -1, 0},
      {"plain.zip", "missing.bin", -1, 0},
      {"crcname.zip", FIXTURE_CRC_NAME, 0, FIXTURE_CRC_ROM_CRC},
      {"comment.zip", "a.bin", 0, FIXTURE_ROM_A_CRC},  // end record found after retries
  };
  for (const Case& c : cases) {
    uint32_t crc = 0;
    EXPECT_EQ(load(zip_path(c.archive), c.request, &crc), c.result) << c.request;
    if (c.result == 0) {
      EXPECT_EQ(crc, c.crc) << c.request;
    }
  }
  // The CRC name in upper case does not match.
  std::string upper = FIXTURE_CRC_NAME;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper != FIXTURE_CRC_NAME) {
    EXPECT_EQ(load(zip_path("crcname.zip"), upper.c_str()), -1);
  }

  // Checksums without reading: by name, else by the CRC carried in.
  uint32_t length = 0, crc = 0;
  ASSERT_EQ(zip_member_checksum(zip_path("plain.zip").c_str(), "Stored.bin", &length, &crc), 0);
  EXPECT_EQ(length, FIXTURE_ROM_A_SIZE);
  EXPECT_EQ(crc, FIXTURE_ROM_A_CRC);
  crc = FIXTURE_ROM_B_CRC;
  ASSERT_EQ(zip_member_checksum(zip_path("plain.zip").c_str(), "renamed.bin", &length, &crc), 0);
  EXPECT_EQ(length, FIXTURE_ROM_B_SIZE);
  crc = 0;
  EXPECT_EQ(zip_member_checksum(zip_path("plain.zip").c_str(), "renamed.bin", &length, &crc), -1);
}

TEST(UnzipTest, WalksTheCentralDirectory) {
  ZipArchive* z = zip_archive_open(zip_path("plain.zip").c_str());
  ASSERT_NE(z, nullptr);
  std::vector<std::string> names;
  while (const ZipEntry* e = zip_next_entry(z)) names.push_back(e->name);
  EXPECT_EQ(names, (std::vector<std::string>{"stored.bin", "dir/deflated.bin"}));
  zip_archive_close(z);
}

TEST(UnzipTest, RefusesBrokenArchivesWithMessages) {
  zip_cache_clear();
  struct Case {
    const char* archive;
    const char* reason;  // on standard output
    const char* step;    // in the diagnostic log
  };
  const Case cases[] = {
      {"empty.zip", "The format of this zipfile is not supported, please recompress it",
       "Cannot span disks"},
      {"notzip.zip", "The zipfile seems to be corrupt, please check it",
       "Reading ECD (end of central directory)"},
      {"badcd.zip", "The zipfile seems to be corrupt, please check it",
       "Seeking to central directory"},
      {"badstored.zip", "The zipfile seems to be corrupt, please check it",
       "Wrong uncompressed size in store compression"},
      {"hugesize.zip", "The zipfile seems to be corrupt, please check it", "Wrong uncompressed size"},
      // The real reason, not a damaged file system.
      {"nonexistent.zip", "No such file or directory", "Opening for reading"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(zip_path(c.archive), "x.bin"), -1) << c.archive;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error in zipfile " + zip_path(c.archive) + "\n" + c.reason + "\n");
    EXPECT_NE(log.text().find(std::string(": ") + c.step), std::string::npos) << c.archive;
  }
  {
    LogCapture log;
    EXPECT_EQ(load(zip_path("comment.zip"), "a.bin"), 0);
    EXPECT_NE(log.text().find("Retry reading of zip ecd for 2048 bytes\n"), std::string::npos);
  }
}

// Two archives stay cached: a third evicts the least recently used one, so
// a change on disk is seen only after that.
TEST(UnzipTest, CacheKeepsTwoArchives) {
  zip_cache_clear();
  char tmpl[] = "/tmp/velt-unzip-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string x = dir + "/x.zip", y = dir + "/y.zip", z = dir + "/z.zip";
  copy_file(zip_path("a.zip"), x);
  copy_file(zip_path("b.zip"), y);
  copy_file(zip_path("c.zip"), z);
  ASSERT_EQ(load(x, "a.bin"), 0);
  copy_file(zip_path("b.zip"), x);  // x now holds b.bin on disk
  testing::internal::CaptureStdout();
  EXPECT_EQ(load(x, "b.bin"), -1);  // the cached directory still lists a.bin
  EXPECT_EQ(load(y, "b.bin"), 0);
  EXPECT_EQ(load(x, "b.bin"), -1);  // x is most recent again
  EXPECT_EQ(load(y, "b.bin"), 0);
  EXPECT_EQ(load(z, "c.bin"), 0);   // evicts x
  EXPECT_EQ(load(x, "b.bin"), 0);   // reopened from disk
  testing::internal::GetCapturedStdout();
  zip_cache_clear();
  for (const std::string& p : {x, y, z}) std::remove(p.c_str());
  std::remove(dir.c_str());
}

// Archives small on disk that claim huge sizes are refused before anything
// of that size is allocated or read.
TEST(UnzipTest, StatedSizesAreBoundedBeforeAllocating) {
  zip_cache_clear();
  char tmpl[] = "/tmp/velt-unzip-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // A sparse 64 MB file whose end record claims a 60 MB central directory.
  std::string sparse = dir + "/sparse.zip";
  {
    std::FILE* f = std::fopen(sparse.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const uint32_t length = 64u << 20, directory = 60u << 20;
    ASSERT_EQ(ftruncate(fileno(f), length - 22), 0);
    std::fseek(f, 0, SEEK_END);
    uint8_t ecd[22] = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0};
    for (int i = 0; i < 4; i++) ecd[12 + i] = uint8_t(directory >> (8 * i));
    std::fwrite(ecd, 1, sizeof ecd, f);
    std::fclose(f);
  }
  {
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zip_archive_open(sparse.c_str()), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(log.text().find(": Central directory size"), std::string::npos);
  }
  // A member larger than the caller can use is not read.
  uint8_t* data = nullptr;
  uint32_t length = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zip_member_load(zip_path("plain.zip").c_str(), "stored.bin", &data, &length, FIXTURE_ROM_A_SIZE - 1), -1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(zip_member_load(zip_path("plain.zip").c_str(), "stored.bin", &data, &length, FIXTURE_ROM_A_SIZE), 0);
  std::free(data);
  std::remove(sparse.c_str());
  std::remove(dir.c_str());
  zip_cache_clear();
}
