// The Neo-Geo system as the core sees it: the built-in game list, the
// YM2610 configuration the machines name, and the board's hooks into the
// generic parts (definition file, clock, 16-bit colour, autofire). The
// alternative sprite-ROM loader is neogeo_altload.h.
#pragma once

#include <cstdint>

#include "driver.h"
#include "sound/ym2610intf.h"

// The built-in game list, ended by a null pointer: 110 games, then the
// placeholders "dummy" and "dummymgd".
extern const GameDefinition* drivers[];
constexpr int DRIVER_COUNT = 112;

// The machines' YM2610; the game init picks its Delta-T region (7 or 6).
extern YM2610Config neogeo_ym2610_config;

int driver_index_by_name(const char* short_name);
// The writable record behind drivers[index] ("neogeo.drv"); null when out of range.
GameDefinition* neogeo_game_record(int index);
int neogeo_drv_disabled(int argc, char** argv);
void neogeo_cpu_clock_apply();
void neogeo_force_16bit_video();
void neogeo_autofire_tick(uint16_t port_values[16]);
