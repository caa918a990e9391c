// Game files: every file that belongs to a game is opened through osd_fopen,
// which knows where each kind lives. ROM and sample sets are searched along
// the "rompath"/"samplepath" lists in directories, ZIP archives and
// directories named like archives; ROM images and archive members are read
// whole into memory with their CRC-32. Other kinds are plain streams in one
// directory each (options "hi", "cfg", "inp", "sta", "artwork").
//
// A game name used in a path must be a plain name (no separator, no ".."):
// osd_fopen and osd_fchecksum refuse other names with a message on stderr.
// osd_fopen returns null on failure (errno telling why; EINVAL for a file
// that is not regular: only regular files are opened, never a FIFO or
// device); the caller owns the handle and closes it with osd_file_close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "osd.h"
// Forgets the path lists, the status cache and "-romdir": the program's start
// calls it, so that no status of an earlier start is taken as this one's.
void fileio_reset();
// Splits both path lists (every call); allocates the status cache on the first.
void file_cache_setup(const char* rompath, const char* samplepath);
// "-romdir": the name that replaces the game name in ROM and sample lookups; null clears it.
void fileio_set_romdir(const char* name);
// 0 when the path exists (status filled when given), non-zero otherwise.
int file_stat_cached(const char* path, struct stat* status);

// Files the program writes ("cfg", "hi", "inp", "pcx", "sta", "savepath"):
// the folder is made on first write, one level with the user's permissions
// (1 when it is there, also under another letter case; 0 when it cannot be
// made). A file that cannot be written is reported, never skipped in
// silence: a log line, a message on the console and, during a game, a
// pop-up (output_write_failed, osd.h). output_file_open (osd.h) opens such a
// file.
int output_folder_ready(const char* folder);
// Reads a file: its first `keep` bytes (fewer when it is shorter) into a
// buffer (malloc'd, free with std::free) handed over in *data, the rest only
// through the CRC-32, so memory never grows past `keep`. Sets the bytes kept,
// the file's length and its CRC-32. 0 on success, -1 with errno on failure
// (EFBIG for a file of 4 GB or more).
int file_read_start(const char* path, uint32_t keep, uint8_t** data, uint32_t* kept, uint32_t* length,
                    uint32_t* crc);
// 1 when name is a plain file or directory name usable in a path.
int fileio_name_is_safe(const char* name);
