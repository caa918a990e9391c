// Settings files: the user's input settings kept between runs, in the
// settings directory through the game files (kind 4, "<name>.cfg").
//  - "default": the user's codes of the default-control table, for all games
//    ("VELTDEF", version 2, then 8-byte records {type, key, joystick}).
//  - the game's short name: the game's live input-port entries with the
//    template they belong to, the coin counters and the tickets dispensed
//    ("VELTCFG", version 4).
// Numbers are big-endian. The lifecycle loads both at machine start and
// saves both when the machine stops. A game file is applied only when it is
// whole and every live record fits the running definition: a file of another
// version or definition is ignored silently, a damaged one with a message.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

void default_controls_load();
void default_controls_save();
// 1 when the game's settings file could be opened (whatever its content).
int cfg_files_load();
void cfg_files_save();

// The file images, also used by the readers and writers above.
std::vector<uint8_t> default_controls_image();
void default_controls_apply(std::span<const uint8_t> image);
std::vector<uint8_t> game_settings_image();
// Applies a game settings image to the live ports, coins and tickets.
// Returns 0 when applied, 1 when ignored as another version or definition,
// 2 when refused as damaged (nothing is changed in either case).
int game_settings_apply(std::span<const uint8_t> image);
