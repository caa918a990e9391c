#include "log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>


namespace {

// On a full disk the diagnostic log ended up empty without a word: the
// failure is said once on standard error, and the close says it failed.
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
    testing::internal::CaptureStderr();
    errorlog = full;
    for (int i = 0; i < c.lines; i++) log_write("line %d of the diagnostic log\n", i);
    errorlog = nullptr;
    EXPECT_EQ(log_file_close(full), -1) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Cannot write error.log (No space left on device): the diagnostic log is incomplete\n") << c.what;
  }
}

TEST(LogTest, ALogWrittenWholeSaysNothing) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  testing::internal::CaptureStderr();
  errorlog = file;
  log_write("one line\n");
  errorlog = nullptr;
  EXPECT_EQ(log_file_close(file), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
