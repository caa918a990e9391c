#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// The entry of `dir` whose name equals `name` ignoring case, if exactly one does.
bool find_entry_ignoring_case(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  int matches = 0;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      ++matches;
    }
  }
  closedir(d);
  return matches == 1;
}

}  // namespace

uint64_t host_clock_ticks() { return clock_source ? clock_source() : monotonic_ticks(); }

void host_clock_set_source(uint64_t (*source)()) { clock_source = source; }

bool console_is_interactive() { return isatty(STDIN_FILENO) == 1; }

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
  ssize_t n = read(STDIN_FILENO, &c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return n == 1 ? c : -1;
}

void console_wait_return() {
  if (!console_is_interactive()) return;
  int c;
  do {
    c = std::getchar();
  } while (c != '\n' && c != EOF);
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool file_is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string path_resolve_case(const std::string& path) {
  if (path.empty() || file_exists(path)) return path;
  std::string resolved;
  size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    std::string candidate = resolved.empty() || resolved == "/" ? resolved + part : resolved + "/" + part;
    if (part != "." && part != ".." && !file_exists(candidate)) {
      std::string dir = resolved.empty() ? "." : resolved;
      std::string found;
      if (!find_entry_ignoring_case(dir, part, found)) return path;
      candidate = resolved.empty() || resolved == "/" ? resolved + found : resolved + "/" + found;
    }
    resolved = candidate;
  }
  return resolved;
}

FILE* osd_open_regular_file(const char* path) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  // Blocking reads again: a regular file never blocks, and stdio expects it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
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
