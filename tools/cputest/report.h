// Result counting shared by the velt-cputest runners, so that every runner
// prints the same lines: per group "<group>: N passed, M failed", then the
// totals as "N passed, M failed" on a line of its own, then the number of
// excluded tests and one line per exclusion group with its count and reason.
#pragma once

#include <string>
#include <vector>

struct CputestExclusion {
  const char* name;
  const char* reason;
};

struct CputestTally {
  long passed = 0;
  long failed = 0;
  std::vector<long> excluded;  // per exclusion group, indexed as the runner's list
  long excluded_tests = 0;     // tests excluded (one may count in several groups)
};

// Prints "<group>: N passed, M failed" with the non-zero excluded counts.
void cputest_print_group(const std::string& group, const CputestTally& tally,
                         const std::vector<CputestExclusion>& exclusions);
// Prints the totals line and the exclusion groups; returns 0 when nothing
// failed, else 1.
int cputest_print_total(const CputestTally& total, const std::vector<CputestExclusion>& exclusions);
// Adds `group` into `total`.
void cputest_tally_add(CputestTally& total, const CputestTally& group);
