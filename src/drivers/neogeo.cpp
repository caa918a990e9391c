#include "drivers/neogeo.h"

#include <cstdio>
#include <strings.h>

const GameDefinition* drivers[DRIVER_COUNT + 1] = {};

int driver_index_by_name(const char* short_name) {
  for (int i = 0; drivers[i]; ++i)
    if (strcasecmp(drivers[i]->name, short_name) == 0) return i;
  return -1;
}
int neogeo_drv_disabled(int, char**) { return 0; }
int neogeo_drv_load(int*) { return -1; }
void neogeo_cpu_clock_apply() {}
void neogeo_force_16bit_video() {}
void neogeo_autofire_tick(uint16_t*) {}
void neogeo_alt_rom_list_add(const char*, uint32_t) {}
void neogeo_sprite_rom_interleave_load() {}
void neogeo_sprite_rom_interleave_load_halves() {}
