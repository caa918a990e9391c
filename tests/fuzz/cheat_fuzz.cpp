// Fuzz target: the cheat file on the running test cartridge (started with
// cheats on and this file as its list). The input is the file; the cheat
// engine starts over on it, every loaded cheat is switched on as the cheat
// list does, the list is shown with a few keys, and the machine runs three
// frames applying the cheats. Every loaded cheat must name a processor of
// the machine and hold its texts whole. Only the first cheats are switched:
// the list holds 15 active ones, and every switch draws a message.
#include <cstdint>
#include <cstring>

#include "fuzz_harness.h"
#include "host/input.h"
#include "ui/cheat.h"
#include "ui/cheat_list.h"
#include "ui/cheat_menu.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_machine_start({"-cheat", "-cheatfile", "fuzz.dat"}, 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_machine_run([&] {
    fuzz_write_file("fuzz.dat", data, size);
    cheat_stop();
    cheat_start();
    CheatEngine& engine = cheat_engine();
    if (engine.loaded_count < 0 || engine.loaded_count > CHEAT_LOADED_MAX) __builtin_trap();
    for (int i = 0; i < engine.loaded_count; ++i) {
      const CheatRecord& r = engine.loaded[i];
      if (r.cpu < 0 || r.cpu >= cheat_cpu_total() || !std::memchr(r.description, 0, sizeof r.description) ||
          !std::memchr(r.more, 0, sizeof r.more))
        __builtin_trap();
    }
    for (int i = 0; i < engine.loaded_count && i < 2 * CHEAT_ACTIVE_MAX; ++i) cheat_list_toggle(i);
    fuzz_with_keys({CHEAT_KEY_DOWN, CHEAT_KEY_F12, CHEAT_KEY_PAD_PLUS, CHEAT_KEY_END, CHEAT_KEY_ESC}, cheat_list_menu);
    engine.enabled = 1;
  }, 3);
  return 0;
}
