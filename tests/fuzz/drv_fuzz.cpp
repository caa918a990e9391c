// Fuzz target: the "neogeo.drv" reader. The input is the file's text, read
// for the game "fixtst" into a small list of placeholder records that every
// run starts from afresh.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "driver.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_drv.h"
#include "romload.h"

namespace {

MachineDefinition mvs_machine, mgd2_machine;
const RomModule kept_list[] = {ROM_REGION(0x100000), ROM_LOAD("p1.rom", 0, 0x100000, 0x1234), ROM_END};
GameDefinition records[DRIVER_COUNT];

void reset_records() {
  for (GameDefinition& g : records) g = GameDefinition{};
  records[0].name = "kof98";
  records[0].rom_list = kept_list;
  records[0].machine = &mvs_machine;
  records[110].name = "dummy";
  records[110].machine = &mvs_machine;
  records[111].name = "dummymgd";
  records[111].machine = &mgd2_machine;
}

}  // namespace

int driver_index_by_name(const char* short_name) {
  for (int i = 0; i < DRIVER_COUNT; ++i)
    if (records[i].name && strcasecmp(records[i].name, short_name) == 0) return i;
  return -1;
}

GameDefinition* neogeo_game_record(int index) {
  return index >= 0 && index < DRIVER_COUNT ? &records[index] : nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_records();
  int slot = 110;
  int r = neogeo_drv_load_text(reinterpret_cast<const char*>(data), size, &slot, "fixtst");
  if (r >= 0) {
    // What a loaded record holds must be readable to its end.
    const GameDefinition& g = records[r];
    size_t total = std::strlen(g.name) + std::strlen(g.description) + std::strlen(g.year) +
                   std::strlen(g.manufacturer);
    for (const RomModule* e = g.rom_list; e && !rom_entry_is_end(e); ++e)
      if (e->name && e->name != ROM_RELOAD_NAME) total += std::strlen(e->name);
    if (total == 0) __builtin_trap();
  }
  return 0;
}
