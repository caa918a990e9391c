// Fuzz target: "velt.cfg", read and updated by the whole program. The input
// is the file; the program runs on it for a built-in game whose ROM set is
// missing, so that it reads every option (the game's section too), stops at
// the ROM check and writes the keys it added back into the file. The file
// must still be there afterwards.
#include <sys/stat.h>

#include <cstdint>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_work_dir();
  fuzz_write_file("velt.cfg", data, size);
  fuzz_program_run({"velt", "ridhero"});
  struct stat status {};
  if (stat("velt.cfg", &status) != 0 || !S_ISREG(status.st_mode)) __builtin_trap();
  return 0;
}
