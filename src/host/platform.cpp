#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/signals.h"

namespace {

uint64_t (*clock_source)() = nullptr;

uint64_t monotonic_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Split into whole seconds and the rest so the product cannot overflow.
  uint64_t seconds = static_cast<uint64_t>(ts.tv_sec);
  uint64_t nanos = static_cast<uint64_t>(ts.tv_nsec);
  return seconds * HOST_CLOCKS_PER_SEC + nanos * HOST_CLOCKS_PER_SEC / 1000000000ULL;
}

}  // namespace

uint64_t host_clock_ticks() { return clock_source ? clock_source() : monotonic_ticks(); }

void host_clock_set_source(uint64_t (*source)()) { clock_source = source; }

bool console_is_interactive() { return isatty(STDIN_FILENO) == 1; }

namespace {

// Waits until standard input has something to read (true) or a signal asks
// the program to end (false), looking at the request every tenth of a second.
bool console_input_ready() {
  for (;;) {
    if (signals_end_requested()) return false;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int n = ::poll(&in, 1, 100);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

int console_read_key() {
  if (!console_is_interactive()) return -1;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char c = 0;
  ssize_t n = console_input_ready() ? read(STDIN_FILENO, &c, 1) : -1;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return n == 1 ? c : -1;
}

void console_wait_return() {
  if (!console_is_interactive()) return;
  // Read without the C library's buffer, so that the wait can look at the
  // end request between the lines typed.
  char typed[256];
  while (console_input_ready()) {
    ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::memchr(typed, '\n', static_cast<size_t>(n))) return;
  }
}

int osd_folder_create(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  // The process's file-creation mask narrows this to the user's choice.
  if (mkdir(path, 0777) == 0) return 0;
  const int error = errno;
  if (error == EEXIST && file_is_directory(path)) return 0;
  errno = error;
  return -1;
}

void assertion_failed(const char* file, int line, const char* expression) {
  std::fflush(stdout);
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression ? expression : "?",
               file ? file : "?", line);
  std::exit(3);
}
