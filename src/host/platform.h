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

constexpr uint64_t HOST_CLOCKS_PER_SEC = 1193180;

uint64_t host_clock_ticks();
// Replaces the clock (tests); nullptr restores the real one.
void host_clock_set_source(uint64_t (*source)());

bool console_is_interactive();
// One key without echo; -1 when standard input is not a terminal or at its end.
int console_read_key();
// Waits for Return on a terminal; returns at once otherwise.
void console_wait_return();

bool file_exists(const std::string& path);
bool file_is_directory(const std::string& path);

// The path itself when it exists; otherwise, component by component, the
// single directory entry whose name matches ignoring letter case. Returns the
// path unchanged when some component has no such match.
std::string path_resolve_case(const std::string& path);

// Opens a file for reading only when it is a regular file (a FIFO or device
// where a file is expected would block or never end). Returns null, with
// errno set (EINVAL for a file that is not regular), otherwise.
FILE* osd_open_regular_file(const char* path);

// Creates the folder `path` (one level: its parent must exist) with the
// user's permissions. 0 when it is a folder afterwards, -1 otherwise (errno
// tells why; EEXIST for a file of that name).
int osd_folder_create(const char* path);

// A failed internal check: prints "Assertion failed: <expression>, file
// <file>, line <line>" on standard error and ends the program with exit
// code 3 — through the normal exit, so open files are flushed and closed
// and no core image is written.
[[noreturn]] void assertion_failed(const char* file, int line, const char* expression);
