// The platform kit: the few services the program takes from the operating
// system, in one place so that every later module (and every test) uses the
// same ones.
//  - A clock of 1193180 ticks per second, monotonic; tests may inject a source.
//  - The console: one key without echo, and "press return" waits. Without a
//    terminal on standard input (or at its end) every wait returns at once,
//    so no run can hang unattended.
//  - Whole-file replacement that keeps the old file unless the new one was
//    written completely, folder creation and the assertion report.
// File status and the case-blind lookup of names are in
// formats/regular_file.h, which this header includes for the host's modules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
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



// Replaces the file at `path` whole: `write` fills a new temporary file beside
// it (given by name), which is renamed over the old one only when `write`
// returned true and the data reached the disk. On failure the old file is
// untouched, the temporary file is removed, and -1 is returned with errno set.
int osd_replace_file(const char* path, const std::function<bool(const char* temporary_path)>& write);

// Writes `length` bytes to a new file at `path` through osd_replace_file.
int osd_replace_file_with(const char* path, const void* data, size_t length);

