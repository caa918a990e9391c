// The diagnostic log: one stream, open only with "-log" ("error.log").
// Every component writes its diagnostics through log_write; nothing is
// written, and no argument is formatted, while the log is closed.
#pragma once

#include <cstdio>

// The open log, or null. The lifecycle sets it from the run options.
extern FILE* errorlog;

// True while the diagnostic log is open (use it to skip costly formatting).
inline bool log_is_open() { return errorlog != nullptr; }

// printf-style line into the diagnostic log; does nothing while it is closed.
void log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes a diagnostic log stream. A log that could not be written whole is
// said once on standard error, here or at the failing log_write; the result
// is then -1 (else 0).
int log_file_close(FILE* log);
