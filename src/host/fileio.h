// Game files: every file that belongs to a game is opened through osd_fopen,
// which knows where each kind lives. ROM and sample sets are searched along
// the "rompath"/"samplepath" lists in directories, ZIP archives and
// directories named like archives; ROM images and archive members are read
// whole into memory with their CRC-32. Other kinds are plain streams in one
// directory each (options "hi", "cfg", "inp", "sta", "artwork").
//
// A game name used in a path must be a plain name (no separator, no ".."):
// osd_fopen and osd_fchecksum refuse other names with a message on stderr.
// osd_fopen returns null on failure; the caller owns the handle and closes it
// with osd_file_close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

enum GameFileKind : int {
  FILETYPE_ROM = 1,
  FILETYPE_SAMPLE = 2,
  FILETYPE_HIGHSCORE = 3,
  FILETYPE_CONFIG = 4,
  FILETYPE_INPUTLOG = 5,
  FILETYPE_STATE = 6,
  FILETYPE_ARTWORK = 7,
};

// GameFile.kind
constexpr uint32_t GAMEFILE_STREAM = 0;
constexpr uint32_t GAMEFILE_WHOLE = 1;   // plain file read whole
constexpr uint32_t GAMEFILE_MEMBER = 2;  // archive member read whole

struct GameFile {
  FILE* file;
  uint8_t* data;
  uint32_t position;
  uint32_t length;
  uint32_t kind;
  uint32_t crc;
};

// Splits both path lists (every call); allocates the status cache on the first.
void file_cache_setup(const char* rompath, const char* samplepath);
// "-romdir": the name that replaces the game name in every path; null clears it.
void fileio_set_romdir(const char* name);
// 0 when the path exists (status filled when given), non-zero otherwise.
int file_stat_cached(const char* path, struct stat* status);

// Opening for writing makes the kind's folder when it is missing (one level,
// see output_file_open); a file that still cannot be opened is reported.
GameFile* osd_fopen(const char* game, const char* filename, int kind, int write);

// Files the program writes ("cfg", "hi", "inp", "pcx", "sta", "savepath"):
// the folder is made on first write, one level with the user's permissions
// (1 when it is there, also under another letter case; 0 when it cannot be
// made). A file that cannot be written is reported, never skipped in
// silence: a log line, a message on the console and, during a game, a
// pop-up.
int output_folder_ready(const char* folder);
void output_write_failed(const char* path, int error);
// Opens folder/file for writing ("wb"), making the folder first; null after
// the report when it cannot.
FILE* output_file_open(const char* folder, const char* file);
int osd_fchecksum(const char* game, const char* filename, unsigned int* length,
                  unsigned int* crc);
int osd_file_exists(const char* game, int kind);
int osd_file_read(GameFile* f, void* buffer, int length);
int osd_file_write(GameFile* f, const void* buffer, int length);
int osd_file_read_swapped(GameFile* f, void* buffer, int length);
int osd_file_write_swapped(GameFile* f, void* buffer, int length);
int osd_file_seek(GameFile* f, int offset, int whence);
void osd_file_close(GameFile* f);
int osd_file_size(GameFile* f);
unsigned int osd_file_crc(GameFile* f);
int osd_rom_progress_line(const char* name);
// Reads a whole file; the buffer (malloc'd, free with std::free) is handed
// over when data is given. 0 on success, -1 on failure.
int file_read_whole(const char* path, uint8_t** data, unsigned int* length, unsigned int* crc);
// 1 when name is a plain file or directory name usable in a path.
int fileio_name_is_safe(const char* name);
