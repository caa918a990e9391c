// Plain files opened by every side of the program (ROM archives, settings,
// "neogeo.drv", the diagnostic log): only regular files are opened, and the
// open never blocks, so a FIFO or a device where a file is expected cannot
// hang the program.
#include "formats/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A stream of a descriptor opened without blocking, only when it is a regular
// file (emptied first when `truncate`); the descriptor is closed otherwise.
FILE* regular_file_stream(int fd, const char* mode, bool truncate) {
  if (fd < 0) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO nobody reads, or a device
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) errno = EINVAL;
  else if (!truncate || ::ftruncate(fd, 0) == 0) {
    // Blocking again: a regular file never blocks, and stdio expects it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (FILE* file = ::fdopen(fd, mode)) return file;
  }
  int saved = errno;
  ::close(fd);
  errno = saved;
  return nullptr;
}

// The temporary file of the replacement in progress. The name is complete
// before the flag is set, so a signal handler never sees half of it.
struct PendingTemporary {
  char path[PATH_MAX + 16] = {};
  volatile sig_atomic_t set = 0;
};
PendingTemporary pending;

// Makes the temporary file and records it with the signals that end the
// program held back, so that no such signal can come between the two.
int temporary_file_create(std::string& temporary) {
  sigset_t ending, saved;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, &saved);
  int fd = ::mkstemp(temporary.data());
  if (fd >= 0 && temporary.size() < sizeof pending.path) {
    std::memcpy(pending.path, temporary.c_str(), temporary.size() + 1);
    pending.set = 1;
  }
  int error = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  errno = error;
  return fd;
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

// The file a replacement writes: the path itself, or through symbolic links
// the file they name, whether it exists yet or not. False, with errno set,
// for links that lead nowhere (a loop, a folder that is missing).
bool replacement_target(const char* path, std::string& target) {
  target = path;
  for (int links = 0;; links++) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
      return true;
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return links == 0 || errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;  // the error is the write's to report
    if (links == 40) {
      errno = ELOOP;
      return false;
    }
    // A link whose file is not there yet: follow it by hand.
    std::string text(PATH_MAX, '\0');
    ssize_t n = ::readlink(target.c_str(), text.data(), text.size());
    if (n <= 0) {
      if (n == 0) errno = ENOENT;
      return false;
    }
    if (static_cast<size_t>(n) >= text.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    text.resize(static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    target = text.front() == '/' || slash == std::string::npos ? text : target.substr(0, slash + 1) + text;
  }
}

}  // namespace

int regular_file_replace(const char* path, const std::function<bool(const char* temporary_path)>& write) {
  // Through a symbolic link the file it names is replaced, never the link.
  std::string target;
  if (!replacement_target(path, target)) return -1;
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  std::string temporary = target + ".XXXXXX";
  int fd = temporary_file_create(temporary);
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
  int result = -1;
  if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
    result = 0;
  } else {
    if (written) saved = errno;
    ::unlink(temporary.c_str());
    errno = saved != 0 ? saved : EIO;
  }
  pending.set = 0;
  return result;
}

int regular_file_replace_with(const char* path, const void* data, size_t length) {
  return regular_file_replace(path, [&](const char* temporary_path) {
    FILE* out = std::fopen(temporary_path, "wb");
    if (!out) return false;
    bool ok = std::fwrite(data, 1, length, out) == length;
    ok = std::fflush(out) == 0 && ok;
    return std::fclose(out) == 0 && ok;
  });
}

void regular_file_remove_pending_temporary() {
  if (pending.set) ::unlink(pending.path);
}

FILE* regular_file_open(const char* path) {
  return regular_file_stream(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC), "rb", false);
}

FILE* regular_file_open_for_writing(const char* path) {
  // No O_TRUNC: a device or FIFO must be refused before anything changes.
  return regular_file_stream(::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666), "wb", true);
}

FILE* regular_file_open_for_appending(const char* path) {
  return regular_file_stream(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666), "ab", false);
}

std::string printable_text(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int file_name_is_plain(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return 0;
  if (std::strstr(name, "..") != nullptr) return 0;
  return 1;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool file_is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int write_error_of(const std::string& path, int error) {
  return error == EINVAL && file_is_directory(path) ? EISDIR : error;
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
