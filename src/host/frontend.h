// Command-line front end: help, game lists, audits and ROM identification,
// handled before any game is chosen. Returns the exit code (0 done, 1 game
// not supported or not found, 2 audit found incorrect sets), or 1234 when a
// game is to be run. Turns a leading "/" into "-" (not in paths: "/a/b").
// Everything goes to standard output except the audit's progress line.
#pragma once

#include <cstdint>

constexpr int FRONTEND_RUN_GAME = 1234;

int frontend_dispatch(int argc, char** argv);
// 0 when the 8-character wildcard pattern matches the name.
int wildcard_compare(const char* pattern, const char* name);

// ROM identification: prints each file's name and the games whose ROM lists
// hold an image of its CRC-32. A directory is read (one level) only when
// descend is set; "*.zip" members are reported by their directory CRC.
// A path or file that cannot be read prints "path: error" (an archive, the
// archive reader's message) and makes the result 1; special files and files
// over ROMIDENT_MAX_FILE_SIZE are passed over silently. Names are printed
// with their control characters escaped.
constexpr uint64_t ROMIDENT_MAX_FILE_SIZE = 256u << 20;
int romident_path(const char* path, int descend);
int romident_file(const char* path);
void romident_report(const char* file_name, uint32_t crc);

// The processor model's name for a type (the low byte of type_and_flags);
// empty for an unknown type.
const char* machine_cpu_name(int type);
