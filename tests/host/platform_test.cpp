#include "host/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace {

uint64_t fake_now;
uint64_t fake_clock() { return fake_now; }

TEST(PlatformClock, InjectedSourceAndRestore) {
  host_clock_set_source(fake_clock);
  fake_now = 12345;
  EXPECT_EQ(host_clock_ticks(), 12345u);
  host_clock_set_source(nullptr);
  uint64_t a = host_clock_ticks();
  uint64_t b = host_clock_ticks();
  EXPECT_LE(a, b);
  EXPECT_GT(a, 0u);
}

TEST(PlatformConsole, WaitsReturnAtOnceWithoutTerminal) {
  // The test runner gives no terminal on standard input.
  if (console_is_interactive()) GTEST_SKIP() << "standard input is a terminal";
  EXPECT_EQ(console_read_key(), -1);
  console_wait_return();  // must not block
}

TEST(PlatformFiles, CaseBlindLookup) {
  TempDir dir;
  dir.write("ROMS/MsLug/201-P1.BIN", "x");
  dir.write("twin/a.bin", "1");
  dir.write("TWIN/b.bin", "2");
  const std::string root = dir.path() + "/";
  struct Case {
    std::string asked, expected;
  } cases[] = {
      {"ROMS/MsLug/201-P1.BIN", "ROMS/MsLug/201-P1.BIN"},  // exact
      {"roms/mslug/201-p1.bin", "ROMS/MsLug/201-P1.BIN"},  // every component folded
      {"roms/mslug", "ROMS/MsLug"},                        // directories too
      {"roms/nothere.bin", "roms/nothere.bin"},            // no match: unchanged
      {"Twin/a.bin", "Twin/a.bin"},                        // two candidates: no guess
  };
  for (const auto& c : cases) EXPECT_EQ(path_resolve_case(root + c.asked), root + c.expected) << c.asked;
  EXPECT_TRUE(file_is_directory(root + "ROMS"));
  EXPECT_FALSE(file_is_directory(root + "ROMS/MsLug/201-P1.BIN"));
  EXPECT_TRUE(file_exists(root + "ROMS/MsLug/201-P1.BIN"));
  EXPECT_FALSE(file_exists(root + "none"));
}

TEST(PlatformFiles, RelativePathsResolve) {
  TempDir dir;
  dir.write("CFG/x.cfg", "1");
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(path_resolve_case("cfg/X.CFG"), "CFG/x.cfg");
  EXPECT_EQ(path_resolve_case("./cfg"), "./CFG");
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

}  // namespace

TEST(PlatformFiles, RegularFileOpensAndSpecialFilesAreRefused) {
  TempDir dir;
  std::string regular = dir.path() + "/plain.txt";
  FILE* out = std::fopen(regular.c_str(), "w");
  ASSERT_NE(out, nullptr);
  std::fputs("text", out);
  std::fclose(out);
  FILE* in = osd_open_regular_file(regular.c_str());
  ASSERT_NE(in, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 4u);
  std::fclose(in);

  std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(osd_open_regular_file(fifo.c_str()), nullptr);  // must not block
  EXPECT_EQ(osd_open_regular_file(dir.path().c_str()), nullptr);
  EXPECT_EQ(osd_open_regular_file((dir.path() + "/missing").c_str()), nullptr);
}

TEST(PlatformFiles, FolderCreationMakesOneLevel) {
  TempDir dir;
  dir.write("plain", "x");
  dir.mkdir("there");
  struct Case {
    const char* rel;
    int result;
    bool folder_after;
  };
  const Case cases[] = {
      {"cfg", 0, true},
      {"there", 0, true},       // already a folder
      {"deep/er", -1, false},   // the parent is missing: one level only
      {"plain", -1, false},     // a file of that name stays a file
      {"plain/sub", -1, false},
  };
  const mode_t saved_mask = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    const std::string path = dir.path() + "/" + c.rel;
    EXPECT_EQ(osd_folder_create(path.c_str()), c.result);
    EXPECT_EQ(file_is_directory(path), c.folder_after);
  }
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the user's permissions, narrowed by the creation mask";
  umask(saved_mask);
  EXPECT_EQ(osd_folder_create(""), -1);
  EXPECT_EQ(osd_folder_create(nullptr), -1);
}

TEST(PlatformDeathTest, AssertionFailedReportsAndExitsWithoutACoreImage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(assertion_failed("text.cpp", 42, "window != nullptr"), testing::ExitedWithCode(3),
              "Assertion failed: window != nullptr, file text.cpp, line 42");
  EXPECT_EXIT(assertion_failed(nullptr, 0, nullptr), testing::ExitedWithCode(3),
              "Assertion failed: \\?, file \\?, line 0");
}
