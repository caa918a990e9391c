#include "log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/fake_osd.h"

namespace {

// On a full disk the diagnostic log ended up empty without a word: the
// failure is said once on the terminal and counts as a lost file.
TEST(LogTest, ALogThatCannotBeWrittenIsSaidOnce) {
  struct Case {
    const char* what;
    int lines;  // written before the close
  } cases[] = {
      {"a long log: a write fails on the way", 2000},
      {"a short log: the close writes it", 1},
  };
  for (const Case& c : cases) {
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const int lost_before = fake_osd_lost_files();
    testing::internal::CaptureStderr();
    errorlog = full;
    for (int i = 0; i < c.lines; i++) log_write("line %d of the diagnostic log\n", i);
    errorlog = nullptr;
    log_file_close(full);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Cannot write error.log (No space left on device): the diagnostic log is incomplete\n") << c.what;
    EXPECT_EQ(fake_osd_lost_files() - lost_before, 1) << c.what;
  }
}

TEST(LogTest, ALogWrittenWholeSaysNothing) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int lost_before = fake_osd_lost_files();
  testing::internal::CaptureStderr();
  errorlog = file;
  log_write("one line\n");
  errorlog = nullptr;
  log_file_close(file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake_osd_lost_files(), lost_before);
}

}  // namespace
