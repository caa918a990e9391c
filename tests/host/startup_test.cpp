#include <gtest/gtest.h>

#include "host/startup.h"

TEST(Startup, NoGamePrintsUsageAndSucceeds) {
  char prog[] = "velt";
  char* argv[] = {prog, nullptr};
  EXPECT_EQ(velt_main(1, argv), 0);
}
