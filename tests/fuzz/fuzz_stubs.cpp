// The few symbols of the rest of the program that the file layer and the
// ROM loader reach, so that the fuzz targets build from these sources alone.
#include <cstdio>

#include "driver.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_altload.h"
#include "machine.h"

namespace {
MachineState machine_record;
}
MachineState* Machine = &machine_record;
const GameDefinition* drivers[DRIVER_COUNT + 1] = {};

void neogeo_alt_rom_list_add(const char*, uint32_t) {}
int neogeo_sprite_rom_interleave_load() { return 0; }
int neogeo_sprite_rom_interleave_load_halves() { return 0; }
void ui_popup_message(const char*) {}
