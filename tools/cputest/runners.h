// velt-cputest runners: each runs the single-instruction test files of one
// processor through the real core and prints, per group and in total,
// "N passed, M failed" and the excluded counts. A runner returns 0 when no
// test failed outside the excluded groups, 1 when one did, 2 when a file
// could not be read.
#pragma once

#include <string>
#include <vector>

struct CputestOptions {
  bool verbose = false;
};

int cputest_run_z80(const std::vector<std::string>& files, const CputestOptions& options);
int cputest_run_m68000(const std::vector<std::string>& files, const CputestOptions& options);

// Runs a CP/M program (loaded at 0x0100) on the Z80 with BDOS functions 2 and 9;
// prints its output and the T-states run. 0 when it ended by a jump to 0x0000.
int cputest_run_cpm(const std::string& program, const CputestOptions& options);
