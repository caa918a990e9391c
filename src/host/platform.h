// The platform kit: the few services the program takes from the operating
// system, in one place so that every later module (and every test) uses the
// same ones.
//  - A clock of 1193180 ticks per second, monotonic; tests may inject a source.
//  - Sleeping until a time of that clock, and waiting for one precisely: the
//    scheduler wakes a sleeper late by a delay that varies with the
//    machine's load, so a precise wait sleeps until shortly before and reads
//    the clock for the last stretch only.
//  - The console: one key without echo, and "press return" waits. Without a
//    terminal on standard input (or at its end) every wait returns at once,
//    so no run can hang unattended.
//  - Folder creation and the assertion report.
// File status, the case-blind lookup of names and the whole-file replacement
// that keeps the old file unless the new one was written completely are in
// formats/regular_file.h, which this header includes for the host's modules.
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

// Sleeps until the clock reads `ticks` or later, possibly waking late; at
// once when that time has come. Under a test clock without a test sleeper it
// returns at once, so that waits fall back to reading that clock.
void host_sleep_until(uint64_t ticks);
// Replaces the sleeper (tests); nullptr restores the real one.
void host_sleep_set_source(void (*sleeper)(uint64_t ticks));
// Waits until the clock reads `ticks` and returns the reading (at least
// `ticks`, unless a test clock stands still): sleeps until the last stretch
// before it, then reads the clock.
// The stretch is the clock's resolution plus the wake-up delays the
// scheduler has shown, learnt from every such sleep.
uint64_t host_wait_until(uint64_t ticks);
// The stretch the next precise wait spends reading the clock, in ticks.
uint64_t host_wait_stretch();
// Forgets the learnt wake-up delay (tests).
void host_wait_reset();

// Opens /dev/null on any of descriptors 0-2 that is closed: a file the
// program opens later (the X connection, a log) would otherwise take its
// number and receive what is written to standard output or error, or be
// read as standard input. main does it before anything opens a file.
void standard_descriptors_make_valid();

// A line that shows progress ("loading ...") and is overwritten by the next:
// the text stays with the cursor at its start. A message printed while it
// stands would be printed onto it: console_progress_line_end clears it
// first (nothing when none stands).
void console_progress_line(const char* text);
void console_progress_line_end();

bool console_is_interactive();
// One key without echo; -1 when standard input is not a terminal or at its end.
int console_read_key();





