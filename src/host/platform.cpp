#include "host/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/signals.h"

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
  int progress_line_width = 0;  // of the progress line that stands, or 0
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

void standard_descriptors_make_valid() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void console_progress_line(const char* text) {
  // Padded to the width of the line it replaces, which would show through.
  const int width = std::printf("%-*s\r", state.progress_line_width, text) - 1;
  state.progress_line_width = std::max(width, 0);
  std::fflush(stdout);
}

void console_progress_line_end() {
  if (state.progress_line_width == 0) return;
  std::printf("%*s\r", state.progress_line_width, "");
  state.progress_line_width = 0;
  std::fflush(stdout);
}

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
