// The backup RAM's high-score file through the real host's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "drivers/neogeo.h"
#include "drivers/neogeo_backup.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

namespace {

// Gives the board a cleared backup RAM and a game named "fixtst", which decides the file name
// HI/fixtst.hi. The global pointer is reset afterwards because ram_ dies with the fixture.
class NeogeoBackupFile : public testing::Test {
 protected:
  void SetUp() override {
    ram_.assign(NEOGEO_BACKUP_RAM_SIZE, 0);
    neogeo_backup_ram = ram_.data();
    // A copy, so the renaming below leaves the shared driver entry as it was.
    game_ = *drivers[driver_index_by_name("dummy")];
    game_.name = "fixtst";
    Machine->game = &game_;
  }
  void TearDown() override { neogeo_backup_ram = nullptr; }
  MachineSandbox sandbox_;
  std::vector<uint8_t> ram_;
  GameDefinition game_{};
};

class InDirectory {
 public:
  // getcwd with a null buffer allocates the string, which the destructor frees. Declare it after
  // the TempDir, so that it is destroyed first and the process has left the folder by then.
  explicit InDirectory(const std::string& path) : old_(getcwd(nullptr, 0)) { EXPECT_EQ(chdir(path.c_str()), 0); }
  ~InDirectory() {
    EXPECT_EQ(chdir(old_), 0);
    std::free(old_);
  }

 private:
  char* old_;
};

TEST_F(NeogeoBackupFile, HighScoreFileHoldsTheFirst8KInTheProcessorsByteOrder) {
  TempDir dir;
  dir.mkdir("HI");
  InDirectory here(dir.path());
  // The words are stored in the host's order, yet the file must hold the high byte first. 0x1ffe
  // is the last word of the 8192 bytes and 0x2000 the first one past them.
  uint16_t first = 0x1234, last = 0xbeef, beyond = 0x7777;
  std::memcpy(ram_.data(), &first, 2);
  std::memcpy(ram_.data() + 0x1ffe, &last, 2);
  std::memcpy(ram_.data() + 0x2000, &beyond, 2);
  neogeo_backup_ram_save();
  std::string file = test_read_file(dir.path() + "/HI/fixtst.hi");
  ASSERT_EQ(file.size(), 8192u);
  EXPECT_EQ(file.substr(0, 2), "\x12\x34");
  EXPECT_EQ(file.substr(8190, 2), "\xbe\xef");

  EXPECT_EQ(neogeo_backup_ram_load(), 1);
  EXPECT_EQ(neogeo_backup_ram_read(0), 0x1234);
  EXPECT_EQ(neogeo_backup_ram_read(0x1ffe), 0xbeef);
  EXPECT_EQ(neogeo_backup_ram_read(0x2000), 0) << "beyond 8 KB the block starts cleared";

  // A save that fails keeps the scores already there.
  ram_[0] = 0x99;
  // Mode 0500 forbids creating or renaming entries in HI. Root is exempt from that, hence the
  // geteuid check, and the mode is restored for the write below.
  ASSERT_EQ(chmod((dir.path() + "/HI").c_str(), 0500), 0);
  testing::internal::CaptureStdout();
  neogeo_backup_ram_save();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(chmod((dir.path() + "/HI").c_str(), 0700), 0);
  if (geteuid() != 0) { EXPECT_EQ(test_read_file(dir.path() + "/HI/fixtst.hi").substr(0, 2), "\x12\x34"); }

  // A short file fills only its length.
  dir.write("HI/fixtst.hi", std::string("\x01\x02\x03", 3));
  // The bytes 01 02 03 give the words 0x0102 and 0x0300; the rest reads zero, not the earlier
  // scores.
  EXPECT_EQ(neogeo_backup_ram_load(), 1);
  EXPECT_EQ(neogeo_backup_ram_read(0), 0x0102);
  EXPECT_EQ(neogeo_backup_ram_read(2), 0x0300);
  EXPECT_EQ(neogeo_backup_ram_read(4), 0);
}

// HI is a plain file here, so opening a path below it fails for root as well.
TEST_F(NeogeoBackupFile, AFileThatCannotBeCreatedIsReported) {
  TempDir dir;
  dir.write("HI", "a file where the directory should be");
  InDirectory here(dir.path());
  testing::internal::CaptureStdout();
  neogeo_backup_ram_save();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Could not write the high-score file of fixtst"), std::string::npos) << out;
}

}  // namespace
