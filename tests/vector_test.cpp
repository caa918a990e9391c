/*
 * Checks that a finite gamma above zero is stored and passed once to the installed rebuild
 * function, while other values change nothing.
 */
#include "vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<float> rebuilds;
void record_rebuild(float gamma) { rebuilds.push_back(gamma); }

TEST(VectorGamma, SetKeepsTheValueAndRebuildsTheTables) {
  EXPECT_EQ(vector_gamma_get(), 1.0f) << "the gamma before any change";
  rebuilds.clear();
  vector_gamma_rebuild_install(record_rebuild);
  struct Case {
    float value;
    float kept;
    bool rebuilt;
  };
  const Case cases[] = {
      {1.5f, 1.5f, true},
      {0.5f, 0.5f, true},
      {0.0f, 0.5f, false},
      {-2.0f, 0.5f, false},
      {std::numeric_limits<float>::quiet_NaN(), 0.5f, false},
      {std::numeric_limits<float>::infinity(), 0.5f, false},
      {2.25f, 2.25f, true},
  };
  // The rows depend on their order: a refused value must leave the 0.5 set by the second row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    rebuilds.clear();
    vector_gamma_set(c.value);
    EXPECT_EQ(vector_gamma_get(), c.kept);
    ASSERT_EQ(rebuilds.size(), c.rebuilt ? 1u : 0u);
    if (c.rebuilt) EXPECT_EQ(rebuilds[0], c.kept);
  }
  rebuilds.clear();
  // Without a rebuild function the value is still stored. This also restores the 1.0 that the
  // first check expects.
  vector_gamma_rebuild_install(nullptr);
  vector_gamma_set(1.0f);
  EXPECT_TRUE(rebuilds.empty());
  EXPECT_EQ(vector_gamma_get(), 1.0f);
}

}  // namespace
