#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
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

// A scripted clock for the precise wait: every read moves it on one tick,
// and a sleep moves it to the time asked plus the wake-up delay the test
// chose for the scheduler.
uint64_t script_now;
uint64_t script_delay;
std::vector<uint64_t> sleeps_asked;
uint64_t script_clock() { return script_now++; }
void script_sleep(uint64_t until) {
  sleeps_asked.push_back(until);
  script_now = std::max(script_now, until) + script_delay;
}

class PlatformWait : public testing::Test {
 protected:
  void SetUp() override {
    script_now = 1000000;
    script_delay = 0;
    sleeps_asked.clear();
    host_clock_set_source(script_clock);
    host_sleep_set_source(script_sleep);
    host_wait_reset();
  }
  void TearDown() override {
    host_sleep_set_source(nullptr);
    host_clock_set_source(nullptr);
    host_wait_reset();
  }
  // One wait for `span` ticks from now: where its sleep was to end, and how
  // far past its target it returned.
  struct Wait {
    int64_t sleep_before_target = -1;  // -1: it did not sleep
    uint64_t past_target = 0;
  };
  Wait wait_for(uint64_t span) {
    const uint64_t target = script_now + span;
    const size_t sleeps = sleeps_asked.size();
    const uint64_t reached = host_wait_until(target);
    Wait w;
    if (sleeps_asked.size() > sleeps) w.sleep_before_target = int64_t(target - sleeps_asked.back());
    w.past_target = reached - target;
    return w;
  }
};

TEST_F(PlatformWait, SleepsToTheLastStretchAndReadsTheClockOntoTheTarget) {
  const uint64_t frame = HOST_CLOCKS_PER_SEC / 60;
  // Until a sleep shows the scheduler's delay the stretch is a millisecond
  // (and the clock's resolution, one tick here).
  EXPECT_EQ(host_wait_stretch(), 1u + HOST_CLOCKS_PER_SEC / 1000);
  script_delay = 100;
  EXPECT_EQ(wait_for(frame).sleep_before_target, int64_t(1 + HOST_CLOCKS_PER_SEC / 1000));
  // Steady delays: the stretch is the delay and a quarter, and every wait
  // ends on its target.
  for (int i = 0; i < 40; ++i) {
    const Wait w = wait_for(frame);
    EXPECT_EQ(w.past_target, 0u) << i;
    if (i > 0) { EXPECT_EQ(w.sleep_before_target, 1 + 100 + 25) << i; }
  }
  // Three late wake-ups in the last 32 leave it alone (they end late), a
  // fourth widens it.
  script_delay = 1000;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wait_for(frame).past_target, 1000u - 126) << i;
  EXPECT_EQ(host_wait_stretch(), 126u);
  wait_for(frame);
  EXPECT_EQ(host_wait_stretch(), 1u + 1000 + 250);
  // However late the scheduler, the stretch stays a small part of a frame.
  script_delay = frame;
  for (int i = 0; i < 32; ++i) wait_for(frame);
  EXPECT_EQ(host_wait_stretch(), 1u + HOST_CLOCKS_PER_SEC / 500);
}

TEST_F(PlatformWait, ShortOrPassedWaitsDoNotSleep) {
  script_delay = 100;
  for (int i = 0; i < 8; ++i) wait_for(HOST_CLOCKS_PER_SEC / 60);
  const Wait shorter_than_the_stretch = wait_for(100);
  EXPECT_EQ(shorter_than_the_stretch.sleep_before_target, -1);
  EXPECT_EQ(shorter_than_the_stretch.past_target, 0u);
  const size_t sleeps = sleeps_asked.size();
  const uint64_t passed = script_now - 10;
  EXPECT_GE(host_wait_until(passed), passed);
  EXPECT_EQ(sleeps_asked.size(), sleeps);
}

TEST(PlatformClock, WaitsOnATestClockThatStandsStillEnd) {
  fake_now = 5000;
  host_clock_set_source(fake_clock);
  host_sleep_until(fake_now + 100000);  // without a test sleeper: at once
  EXPECT_EQ(host_wait_until(fake_now + 100000), 5000u);
  host_clock_set_source(nullptr);
  host_wait_reset();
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
  FILE* in = regular_file_open(regular.c_str());
  ASSERT_NE(in, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 4u);
  std::fclose(in);

  std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(regular_file_open(fifo.c_str()), nullptr);  // must not block
  EXPECT_EQ(regular_file_open(dir.path().c_str()), nullptr);
  EXPECT_EQ(regular_file_open((dir.path() + "/missing").c_str()), nullptr);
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

TEST(PlatformFiles, WritingOpensOnlyRegularFiles) {
  TempDir dir;
  std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(regular_file_open_for_writing(fifo.c_str()), nullptr);  // must not block
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(regular_file_open_for_writing(dir.path().c_str()), nullptr);
  std::string old = dir.write("old.txt", "previous");
  FILE* out = regular_file_open_for_writing(old.c_str());
  ASSERT_NE(out, nullptr);
  std::fputs("new", out);
  std::fclose(out);
  EXPECT_EQ(test_read_file(old), "new");  // truncated first
}

TEST(PlatformFiles, ReplacementKeepsTheOldFileUnlessTheNewOneIsWhole) {
  struct Case {
    const char* what;
    bool limit_size;   // as on a full disk
    bool writer_fails;
    const char* expected;
  } cases[] = {
      {"written", false, false, "replacement"},
      {"disk full", true, false, "original"},
      {"writer reports a failure", false, true, "original"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.write("settings.cfg", "original");
    ::chmod(path.c_str(), 0640);
    int result;
    {
      std::optional<FileSizeLimit> limit;
      if (c.limit_size) limit.emplace();
      result = c.writer_fails ? regular_file_replace(path.c_str(), [](const char*) { return false; })
                              : regular_file_replace_with(path.c_str(), "replacement", 11);
    }
    EXPECT_EQ(result, std::string(c.expected) == "original" ? -1 : 0) << c.what;
    EXPECT_EQ(test_read_file(path), c.expected) << c.what;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << c.what;
    // No temporary file is left beside it.
    DIR* d = opendir(dir.path().c_str());
    int entries = 0;
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 1) << c.what;
  }
}

namespace {

// A closed standard descriptor took the next file the program opened (the X
// connection): its text went into that file, and the program hung inside
// the window library. Each closed one gets /dev/null; an open one is kept.
TEST(PlatformConsoleDeathTest, ClosedStandardDescriptorsGetDevNull) {
  GTEST_FLAG_SET(death_test_style, "fast");
  auto target = [](int fd) {
    char link[64], path[256] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return readlink(link, path, sizeof path - 1) > 0 ? std::string(path) : std::string("closed");
  };
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{1}, {2}, {0, 1}, {0, 1, 2}}) {
    EXPECT_EXIT(
        {
          const std::string kept = target(STDERR_FILENO);
          for (int fd : closed) ::close(fd);
          standard_descriptors_make_valid();
          const int opened = ::open("/proc/self/exe", O_RDONLY);
          bool right = opened > STDERR_FILENO;
          for (int fd = 0; fd <= 2; ++fd) {
            const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
            right = right && (was_closed ? target(fd) == "/dev/null" : fd != 2 || target(fd) == kept);
          }
          std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << closed.size() << " closed, the first " << closed[0];
  }
}

}  // namespace
