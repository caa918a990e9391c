// The configuration file "velt.cfg", read and written by the program's own
// reader: sections in square brackets, one "key = value" line per key, '#'
// comments, an optional UTF-8 byte-order mark. config_file_open (the
// program's start) reads it whole; the option readers (options.*) look keys
// up and name the keys it lacks; config_file_save (the exit) adds those to
// the file as it is then, replacing it whole. With "-ignorecfg" nothing is
// read or written.
//
// Allegro reads its own settings (joystick calibration, its drivers') from
// the same file: it is handed a copy of the file's lines that its reader
// takes safely (lines of at most 250 bytes; a longer one outside the
// program's own sections is said, by its line).
#pragma once

#include <string>
#include <string_view>

// Reads the file: one that cannot be read (or is not a regular file, or is
// over 1 MB) gives the defaults with a message; bytes that are not UTF-8
// text are read as '?', said, and such a file is never rewritten.
void config_file_open(const char* path);

// The value of the first line of `key` in `section` (letters' case ignored
// in both; a section may have several blocks), or null when the file has no
// such line. An empty value is a value: the reader uses the default then.
const std::string* config_file_value(std::string_view section, std::string_view key);

// Notes that `key` = `value` is to be added to `section` at the save, unless
// the file has the key by then.
void config_file_add_missing(std::string_view section, std::string_view key, std::string_view value);

// Adds the noted keys to the file as it is now, replacing it only once the
// new file is complete (through a symbolic link, the file it names). Returns
// 0 (also when nothing is to be added), or -1 after a message.
int config_file_save();
