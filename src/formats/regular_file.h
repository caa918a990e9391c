// Plain files opened without blocking, names made safe to print, and the
// rule for names that become part of a path.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// Opens a file for reading only when it is a regular file (a FIFO or device
// where a file is expected would block or never end). Returns null, with
// errno set (EINVAL for a file that is not regular), otherwise.
FILE* regular_file_open(const char* path);

// Opens a file for writing, truncated, only when it is a regular file or
// does not exist yet (created 0666 less the umask). Never blocks on a FIFO.
// Returns null, with errno set (EINVAL for a file that is not regular).
FILE* regular_file_open_for_writing(const char* path);

// Opens a file for appending (created when missing), only when it is a
// regular file or does not exist yet. Returns null, with errno set.
FILE* regular_file_open_for_appending(const char* path);

// Replaces the file at `path` whole: `write` fills a new temporary file beside
// it (given by name), which is renamed over the old one only when `write`
// returned true and the data reached the disk. On failure the old file is
// untouched, the temporary file is removed, and -1 is returned with errno set.
// A symbolic link at `path` stays: the file it names is written (made when it
// is not there yet); links that lead nowhere (a loop) fail with ELOOP.
int regular_file_replace(const char* path, const std::function<bool(const char* temporary_path)>& write);

// Writes `length` bytes to a new file at `path` through regular_file_replace.
int regular_file_replace_with(const char* path, const void* data, size_t length);

// Removes the temporary file of a replacement in progress, if there is one.
// Safe in a signal handler (it only calls unlink), so that a program ended
// by a signal leaves no half-written copy beside the user's file.
void regular_file_remove_pending_temporary();

// The text with every control character (and DEL) written as "\xHH", so
// that names from files and archives cannot send escape sequences to the
// terminal.
std::string printable_text(const char* text);

// 1 for a name that may stand as one component of a path: not empty, no
// separator, no "..". Game and file names from users and files pass it
// before they become part of a path.
int file_name_is_plain(const char* name);

bool file_exists(const std::string& path);
bool file_is_directory(const std::string& path);
// The reason to give for a failed write of `path`: the functions above refuse
// every file that is not regular with EINVAL; a folder in its place is EISDIR.
int write_error_of(const std::string& path, int error);

// The path itself when it exists; otherwise, component by component, the
// single directory entry whose name matches ignoring letter case (names that
// users' sets and the upper-case default folders carry from case-blind
// systems). Returns the path unchanged when some component has no such match.
std::string path_resolve_case(const std::string& path);
