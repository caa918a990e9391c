// Game list writer ("-listinfo"): a text database of every game of a game
// list (names, titles, ROM images with sizes and CRC-32s, samples,
// processors and sound chips, screen, controls, emulation status), then the
// fixed blocks of the Neo-Geo BIOS files and the YM-3812 drum samples.
// Programs that manage ROM collections read it, so the grammar is fixed to
// the character. Only the static definitions are read: no machine need
// exist. Null lists, pointers and texts are accepted everywhere.
#pragma once

#include <cstdio>

#include "driver.h"

// Every game of the null-ended list in order, then the two resource blocks.
void listinfo_write_all(FILE* out, const GameDefinition* const* games);
void listinfo_write_game(FILE* out, const GameDefinition* game);

// The pieces of a game block.
void listinfo_write_quoted(FILE* out, const char* text);
void listinfo_write_roms(FILE* out, const GameDefinition* game);
void listinfo_write_samples(FILE* out, const GameDefinition* game);
void listinfo_write_chips(FILE* out, const GameDefinition* game);
void listinfo_write_input(FILE* out, const GameDefinition* game);
void listinfo_write_driver(FILE* out, const GameDefinition* game);
