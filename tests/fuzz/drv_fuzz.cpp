// Fuzz target: the "neogeo.drv" reader. The input is the file's text, read
// for the game "fixtst" into the "dummy" record; every run starts from the
// game list as built, and what the loader kept for the records is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_drv.h"
#include "romset/rom_loader.h"

namespace {

std::vector<GameDefinition> built_records() {
  std::vector<GameDefinition> records;
  for (int i = 0; i < DRIVER_COUNT; ++i) records.push_back(*neogeo_game_record(i));
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<GameDefinition> built = built_records();
  int slot = driver_index_by_name("dummy");
  int r = neogeo_drv_load_text(reinterpret_cast<const char*>(data), size, &slot, "fixtst");
  if (r >= 0) {
    // What a loaded record holds must be readable to its end.
    const GameDefinition& g = *drivers[r];
    size_t total = std::strlen(g.name) + std::strlen(g.description) + std::strlen(g.year) +
                   std::strlen(g.manufacturer);
    for (const RomModule* e = g.rom_list; e && !rom_entry_is_end(e); ++e)
      if (e->name && e->name != ROM_RELOAD_NAME) total += std::strlen(e->name);
    if (total == 0) __builtin_trap();
  }
  for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = built[static_cast<size_t>(i)];
  neogeo_drv_release();
  return 0;
}
