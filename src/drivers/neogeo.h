// The Neo-Geo system as the core sees it: the built-in game list and the
// board's hooks into the generic parts (definition file, clock, 16-bit
// colour, autofire). The alternative sprite-ROM loader is neogeo_altload.h.
#pragma once

#include <cstdint>

#include "driver.h"

// The built-in game list, ended by a null pointer: 110 games, then the
// placeholders "dummy" and "dummymgd".
extern const GameDefinition* drivers[];
constexpr int DRIVER_COUNT = 112;

int driver_index_by_name(const char* short_name);
int neogeo_drv_disabled(int argc, char** argv);
int neogeo_drv_load(int* game_index);
void neogeo_cpu_clock_apply();
void neogeo_force_16bit_video();
void neogeo_autofire_tick(uint16_t port_values[16]);
