/*
 * Prints test counts and sums them. A runner prints each group's tally, adds it to a running total
 * and prints that total last, which also yields the exit code. Counts and exclusion names are
 * matched by index alone, so both lists must keep the same order.
 */
#include "report.h"

#include <cstdio>

void cputest_print_group(const std::string& group, const CputestTally& tally,
                         const std::vector<CputestExclusion>& exclusions) {
  std::printf("%s: %ld passed, %ld failed", group.c_str(), tally.passed, tally.failed);
  bool first = true;
  for (size_t i = 0; i < tally.excluded.size() && i < exclusions.size(); ++i) {
    if (tally.excluded[i] == 0) continue;
    std::printf("%s%s %ld", first ? " (excluded: " : ", ", exclusions[i].name, tally.excluded[i]);
    first = false;
  }
  std::printf("%s\n", first ? "" : ")");
}

int cputest_print_total(const CputestTally& total, const std::vector<CputestExclusion>& exclusions) {
  std::printf("%ld passed, %ld failed\n", total.passed, total.failed);
  std::printf("%ld excluded\n", total.excluded_tests);
  for (size_t i = 0; i < exclusions.size(); ++i) {
    // A tally may hold fewer counts than there are exclusions; those beyond its end print as 0.
    long n = i < total.excluded.size() ? total.excluded[i] : 0;
    std::printf("excluded %s: %ld (%s)\n", exclusions[i].name, n, exclusions[i].reason);
  }
  std::fflush(stdout);
  return total.failed == 0 ? 0 : 1;
}

void cputest_tally_add(CputestTally& total, const CputestTally& group) {
  total.passed += group.passed;
  total.failed += group.failed;
  total.excluded_tests += group.excluded_tests;
  // Growing first lets a total with an empty list take in a group's counts.
  if (total.excluded.size() < group.excluded.size()) total.excluded.resize(group.excluded.size());
  for (size_t i = 0; i < group.excluded.size(); ++i) total.excluded[i] += group.excluded[i];
}
