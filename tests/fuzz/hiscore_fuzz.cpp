// Fuzz target: the high-score file (the first 8 KB of the Neo-Geo backup
// RAM) on the running test cartridge. The input is the file; it is read
// through the game's high-score hook, written back through its store hook
// (which must give the file's first 8 KB again, short files padded with
// zeros), then the machine is reset so that the cartridge boots on it.
#include <cstdint>
#include <string>

#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo_backup.h"
#include "fuzz_harness.h"
#include "osd.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_machine_start({}, 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_machine_run([&] {
    const std::string path = game_file_path(Machine->game->name, FILETYPE_HIGHSCORE);
    fuzz_write_file(path, data, size);
    Machine->game->hiscore_restore();
    Machine->game->hiscore_store();
    std::string expected(reinterpret_cast<const char*>(data), size < NEOGEO_HISCORE_SIZE ? size : NEOGEO_HISCORE_SIZE);
    expected.resize(NEOGEO_HISCORE_SIZE, '\0');
    if (fuzz_read_file(path) != expected) __builtin_trap();
    machine_request_reset();
  }, 3);
  return 0;
}
