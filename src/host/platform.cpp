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

int osd_replace_file(const char* path, const std::function<bool(const char* temporary_path)>& write) {
  // Through a symbolic link the file it names is replaced, not the link.
  std::string target = path;
  if (char* real = ::realpath(path, nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  std::string temporary = target + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return -1;
  // The new file keeps the old one's permissions (a new one: 0666 less the umask).
  mode_t mode = existed ? old.st_mode & 07777 : 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }();
  ::fchmod(fd, mode);
  ::close(fd);
  bool written = write(temporary.c_str());
  int saved = errno;
  if (written) {
    // Flushed to the disk before the rename, so a crash leaves old or new whole.
    fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    written = fd >= 0 && ::fsync(fd) == 0;
    saved = errno;
    if (fd >= 0) ::close(fd);
  }
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) return 0;
  if (written) saved = errno;
  ::unlink(temporary.c_str());
  errno = saved != 0 ? saved : EIO;
  return -1;
}

int osd_replace_file_with(const char* path, const void* data, size_t length) {
  return osd_replace_file(path, [&](const char* temporary_path) {
    FILE* out = std::fopen(temporary_path, "wb");
    if (!out) return false;
    bool ok = std::fwrite(data, 1, length, out) == length;
    ok = std::fflush(out) == 0 && ok;
    return std::fclose(out) == 0 && ok;
  });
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
