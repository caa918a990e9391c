#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Until sleeps show the real wake-up delays, the first precise wait reads
// the clock for this long.
constexpr uint64_t STRETCH_FIRST = HOST_CLOCKS_PER_SEC / 1000;  // 1 ms
// A scheduler later than this (a machine under heavy load) makes a late
// frame rather than have every wait read the clock for most of a frame.
constexpr uint64_t WAKE_DELAY_LIMIT = HOST_CLOCKS_PER_SEC / 500;   // 2 ms
// The stretch allows for nine in ten of the latest wake-up delays, and a
// quarter more: the rarer late wake-ups of a busy machine are too few to
// spend every wait on (and few are later than a frame may be).
constexpr int DELAYS_KEPT = 32;

// Reads of a test clock without a change after which a wait gives up.
constexpr int TEST_CLOCK_STILL_READS = 1000;

struct WaitState {
  uint64_t clock_resolution = 0;      // ticks; 0 until measured
  uint64_t delays[DELAYS_KEPT] = {};  // the latest wake-up delays, a ring
  int delays_seen = 0;
};

struct State {
  uint64_t (*clock_source)() = nullptr;
  void (*sleeper)(uint64_t ticks) = nullptr;
  bool timer_slack_set = false;
  WaitState wait;
};
State state;

uint64_t monotonic_ticks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Split into whole seconds and the rest so the product cannot overflow.
  uint64_t seconds = static_cast<uint64_t>(ts.tv_sec);
  uint64_t nanos = static_cast<uint64_t>(ts.tv_nsec);
  return seconds * HOST_CLOCKS_PER_SEC + nanos * HOST_CLOCKS_PER_SEC / 1000000000ULL;
}

void monotonic_sleep_until(uint64_t ticks) {
  // The kernel lets a sleep end up to 50 us late by default, to gather
  // wake-ups; this thread's sleeps are few and are to end on time.
  if (!state.timer_slack_set) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    state.timer_slack_set = true;
  }
  // Rounded up, so that the clock reads at least `ticks` on waking.
  const uint64_t rest = ticks % HOST_CLOCKS_PER_SEC;
  timespec until{};
  until.tv_sec = static_cast<time_t>(ticks / HOST_CLOCKS_PER_SEC);
  until.tv_nsec = static_cast<long>((rest * 1000000000ULL + HOST_CLOCKS_PER_SEC - 1) / HOST_CLOCKS_PER_SEC);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

uint64_t clock_resolution() {
  uint64_t& resolution = state.wait.clock_resolution;
  if (resolution == 0) {
    timespec res{};
    resolution = 1;
    if (!state.clock_source && clock_getres(CLOCK_MONOTONIC, &res) == 0) {
      const uint64_t nanos = uint64_t(res.tv_sec) * 1000000000ULL + uint64_t(res.tv_nsec);
      resolution = std::max<uint64_t>(1, (nanos * HOST_CLOCKS_PER_SEC + 999999999ULL) / 1000000000ULL);
    }
  }
  return resolution;
}

void wake_delay_learn(uint64_t late) {
  WaitState& w = state.wait;
  w.delays[w.delays_seen % DELAYS_KEPT] = std::min(late, WAKE_DELAY_LIMIT);
  if (++w.delays_seen == 2 * DELAYS_KEPT) w.delays_seen = DELAYS_KEPT;
}

}  // namespace

uint64_t host_clock_ticks() { return state.clock_source ? state.clock_source() : monotonic_ticks(); }

void host_clock_set_source(uint64_t (*source)()) {
  state.clock_source = source;
  state.wait.clock_resolution = 0;
}

void host_sleep_until(uint64_t ticks) {
  if (state.sleeper)
    state.sleeper(ticks);
  else if (!state.clock_source && monotonic_ticks() < ticks)
    monotonic_sleep_until(ticks);
}

void host_sleep_set_source(void (*sleeper)(uint64_t ticks)) { state.sleeper = sleeper; }

uint64_t host_wait_stretch() {
  const WaitState& w = state.wait;
  if (w.delays_seen == 0) return clock_resolution() + STRETCH_FIRST;
  const int kept = std::min(w.delays_seen, DELAYS_KEPT);
  uint64_t delays[DELAYS_KEPT];
  std::copy(w.delays, w.delays + kept, delays);
  uint64_t* const ninth_tenth = delays + kept * 9 / 10;
  std::nth_element(delays, ninth_tenth, delays + kept);
  return clock_resolution() + std::min(*ninth_tenth + *ninth_tenth / 4, WAKE_DELAY_LIMIT);
}

uint64_t host_wait_until(uint64_t ticks) {
  uint64_t now = host_clock_ticks();
  if (now >= ticks) return now;
  const uint64_t stretch = host_wait_stretch();
  if (ticks - now > stretch) {
    const uint64_t wake = ticks - stretch;
    host_sleep_until(wake);
    now = host_clock_ticks();
    wake_delay_learn(now > wake ? now - wake : 0);
  }
  // A test clock may stand still: then the wait gives up rather than hang.
  for (int still = 0; now < ticks;) {
    const uint64_t next = host_clock_ticks();
    still = next == now ? still + 1 : 0;
    if (state.clock_source && still >= TEST_CLOCK_STILL_READS) break;
    now = next;
  }
  return now;
}

void host_wait_reset() { state.wait = WaitState{}; }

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
