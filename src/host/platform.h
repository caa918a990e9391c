// The platform kit: the few services the program takes from the operating
// system, in one place so that every later module (and every test) uses the
// same ones.
//  - A clock of 1193180 ticks per second, monotonic; tests may inject a source.
//  - The console: one key without echo, and "press return" waits. Without a
//    terminal on standard input (or at its end) every wait returns at once,
//    so no run can hang unattended.
//  - File status, and a case-blind lookup for names that users' ROM sets and
//    the upper-case default directories ("ROMS", "CFG", "HI") carry from
//    case-blind systems.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "osd.h"
#include "formats/regular_file.h"

constexpr uint64_t HOST_CLOCKS_PER_SEC = 1193180;

uint64_t host_clock_ticks();
// Replaces the clock (tests); nullptr restores the real one.
void host_clock_set_source(uint64_t (*source)());

bool console_is_interactive();
// One key without echo; -1 when standard input is not a terminal or at its end.
int console_read_key();





