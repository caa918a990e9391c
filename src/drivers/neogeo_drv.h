// The "neogeo.drv" loader: at start, before the built-in list is searched,
// the game named on the command line is looked up in that text file; an
// entry found there is written into the "dummy" record (or, with "CLONE",
// into the named master's record), which is then run.
//
// The file is untrusted: every word and text is bounded, the ROM list is
// sized by what its items expand to, every number is checked, and the
// regions of the resulting list are checked against what the Neo-Geo board
// needs. An entry that cannot be used gives a message and NEOGEO_DRV_REFUSED:
// the run ends there, since the user named a game that the file defines.
// What the loader allocates lives until the program ends.
#pragma once

#include <cstdio>

#include "romset/rom_loader.h"

// The SRAMHACK value of the loaded entry, -1 for none.
extern int neogeo_drv_sram_hack;

// Results besides a record's index: the file (or a section for the game) is
// not there, so the built-in list is searched; or the game's entry is there
// but cannot be used (a message said why).
constexpr int NEOGEO_DRV_NOT_DEFINED = -1;
constexpr int NEOGEO_DRV_REFUSED = -2;

// Reads "neogeo.drv" in the current directory for `game_name` (the name as
// typed); *slot holds the record to fill ("dummy"). Returns the filled
// record's index (also stored through slot), NEOGEO_DRV_NOT_DEFINED or
// NEOGEO_DRV_REFUSED.
int neogeo_drv_load(int* slot, const char* game_name);
// The same for a file of any path (tests, fuzzing).
int neogeo_drv_load_file(const char* path, int* slot, const char* game_name);
// The same for a text already in memory.
int neogeo_drv_load_text(const char* text, size_t length, int* slot, const char* game_name);
// Frees what the loads so far kept. Only for a caller that has put every
// game record back as built first (the fuzz targets, between inputs).
void neogeo_drv_release();

// 1 for an entry whose four fields are all 0.
int rom_entry_is_end(const RomModule* entry);
// Index of the first entry whose file name equals name (letter case
// ignored), or -1 when the end entry comes first.
int rom_entry_find(const RomModule* list, const char* name);
// Reads words until the section word "[name]" and skips the rest of its line
// (1), or reaches the end of the file (0).
int neogeo_drv_seek_section(FILE* file, const char* name);

// Checks the regions a Neo-Geo ROM list opens, their sizes and their flags
// (only the fix-layer region may be freed once running, only the sample
// regions may be skipped with sound off); 0 when they suit the board, else 1
// with a message naming the region written to `message` and, when
// faulty_entry is given, the index of the list entry at fault in it (-1 when
// the fault is the list's as a whole, such as too few regions).
int neogeo_rom_list_check(const RomModule* list, char* message, size_t message_size, int* faulty_entry = nullptr);
