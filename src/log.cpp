#include "log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

FILE* errorlog = nullptr;

namespace {

struct LogState {
  FILE* failure_said_for = nullptr;  // the stream whose failed write was said
};
LogState log_state;

// A disk that is full (or a size limit) would leave the log short without a
// word: it is said once per log, on standard error, since the log cannot say it.
void say_log_failure(int error) {
  std::fprintf(stderr, "Cannot write error.log (%s): the diagnostic log is incomplete\n",
              std::strerror(error != 0 ? error : EIO));
  std::fflush(stderr);
}

void log_failure_say(FILE* log, int error) {
  if (log_state.failure_said_for == log) return;
  log_state.failure_said_for = log;
  say_log_failure(error);
}

}  // namespace

void log_write(const char* format, ...) {
  if (!errorlog) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(errorlog, format, args);
  va_end(args);
  if (std::ferror(errorlog)) log_failure_say(errorlog, errno);
}

int log_file_close(FILE* log) {
  if (!log) return 0;
  // A failed write was said when it failed; the close writes the last buffer.
  const bool failed = std::ferror(log) != 0;
  const bool said = log_state.failure_said_for == log;
  errno = 0;
  const bool closed = std::fclose(log) == 0;
  if ((!closed || failed) && !said) say_log_failure(errno);
  log_state = LogState{};
  return closed && !failed ? 0 : -1;
}
