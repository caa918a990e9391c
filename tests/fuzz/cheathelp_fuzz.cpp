// Fuzz target: "CHEAT.HLP" on the running test cartridge (cheats on). The
// input is the file; the cheat menu's help browser reads and shows it, paged
// through with the keys it takes, then its lines are read one by one.
#include <cstdint>

#include "fuzz_harness.h"
#include "ui/cheat_help.h"
#include "ui/cheat_menu.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_machine_start({"-cheat"}, 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_machine_run([&] {
    fuzz_write_file("CHEAT.HLP", data, size);
    fuzz_with_keys({CHEAT_KEY_PGDN, CHEAT_KEY_END, CHEAT_KEY_UP, CHEAT_KEY_ESC}, cheat_help_browser);
    int count = cheat_help_line_count();
    if (count > CHEAT_HELP_LINES_MAX) __builtin_trap();
    for (int i = 0; i < count; ++i)
      if (!cheat_help_line(i) || __builtin_strlen(cheat_help_line(i)) >= CHEAT_HELP_LINE_SIZE) __builtin_trap();
    cheat_help_release();
  }, 1);
  return 0;
}
