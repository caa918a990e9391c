// Z80 runner of velt-cputest (being built).
#include <cstdio>

#include "runners.h"

int cputest_run_z80(const std::vector<std::string>&, const CputestOptions&) {
  std::fprintf(stderr, "Z80 runner not built\n");
  return 2;
}

int cputest_run_cpm(const std::string&, const CputestOptions&) {
  std::fprintf(stderr, "Z80 runner not built\n");
  return 2;
}
