// Plain files opened without blocking, names made safe to print, and the
// rule for names that become part of a path.
#pragma once

#include <cstdio>
#include <string>

// Opens a file for reading only when it is a regular file (a FIFO or device
// where a file is expected would block or never end). Returns null, with
// errno set (EINVAL for a file that is not regular), otherwise.
FILE* osd_open_regular_file(const char* path);

// Opens a file for writing, truncated, only when it is a regular file or
// does not exist yet (created 0666 less the umask). Never blocks on a FIFO.
// Returns null, with errno set (EINVAL for a file that is not regular).
FILE* osd_open_regular_file_for_writing(const char* path);

// Opens a file for appending (created when missing), only when it is a
// regular file or does not exist yet. Returns null, with errno set.
FILE* osd_open_regular_file_for_appending(const char* path);

// The path a file name stands for: the name itself when that file exists,
// else an entry of its folder whose name matches ignoring letter case, else
// the name unchanged (for a file still to be made).
std::string regular_file_find_ignoring_case(const char* path);

// The text with every control character (and DEL) written as "\xHH", so
// that names from files and archives cannot send escape sequences to the
// terminal.
std::string printable_text(const char* text);

// 1 for a name that may stand as one component of a path: not empty, no
// separator, no "..". Game and file names from users and files pass it
// before they become part of a path.
int file_name_is_plain(const char* name);
