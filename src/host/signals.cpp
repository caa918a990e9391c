// Signals; see signals.h.
#include "host/signals.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cpuintrf.h"
#include "formats/regular_file.h"
#include "machine/lifecycle.h"

namespace {

constexpr int ending_signals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signals that only ask for an orderly end while a game runs.
bool signal_asks(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

// A signal sent to the program and to its process group (as timeout(1)
// does) arrives twice at once: within this time it is the same request.
constexpr long SAME_REQUEST_NS = 200'000'000;

struct SignalState {
  volatile sig_atomic_t orderly = 0;    // SIGINT, SIGTERM and SIGHUP ask for an orderly end
  volatile sig_atomic_t requested = 0;  // the signal that asked, or 0
  timespec requested_at{};              // written by the handler alone
  int window_closed = 0;                // set on the window library's thread (atomically)
  bool seen = false;                    // signals_run_end_seen answered 1
  // The file to remove when the program ends at once.
  char abrupt_end_removal[PATH_MAX] = {};
  volatile sig_atomic_t abrupt_end_removal_set = 0;
};
SignalState state;

bool soon_after_the_request() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = (now.tv_sec - state.requested_at.tv_sec) * 1'000'000'000LL +
                       (now.tv_nsec - state.requested_at.tv_nsec);
  return ns < SAME_REQUEST_NS;
}

void default_action(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Async-signal-safe: unlink, write, sigaction and raise only. The window
// goes with the process; the terminal is cleared only when it is one.
void end_at_once(int signal_number) {
  regular_file_remove_pending_temporary();
  if (state.abrupt_end_removal_set) ::unlink(state.abrupt_end_removal);
  if (isatty(STDOUT_FILENO)) {
    static const char clear[] = "\033[2J\033[H";
    ssize_t ignored = write(STDOUT_FILENO, clear, sizeof clear - 1);
    (void)ignored;
  }
  default_action(signal_number);
  raise(signal_number);  // delivered with the default action once the handler returns
}

// Async-signal-safe as well (clock_gettime is). The ending signals are held
// back while it runs, so one handler never interrupts another.
void fatal_signal_handler(int signal_number) {
  if (signal_asks(signal_number) && state.orderly) {
    if (state.requested == 0) {
      clock_gettime(CLOCK_MONOTONIC, &state.requested_at);
      state.requested = signal_number;
      return;
    }
    if (soon_after_the_request()) return;
  }
  end_at_once(signal_number);
}

bool window_close_requested() { return std::atomic_ref<int>(state.window_closed).load() != 0; }

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : ending_signals) sigaddset(&set, s);
  return set;
}

}  // namespace

void signals_install() {
  state = SignalState{};
  struct sigaction action {};
  action.sa_handler = fatal_signal_handler;
  const sigset_t ending = ending_signal_set();
  action.sa_mask = ending;
  // Interrupted reads and writes carry on: the waits look at the request
  // themselves, so no output is cut by a signal that only asks.
  action.sa_flags = SA_RESTART;
  for (int s : ending_signals) sigaction(s, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

void signals_hold() {
  const sigset_t held = ending_signal_set();
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

void signals_orderly_end_begin() { state.orderly = 1; }

void signals_window_close_request() { std::atomic_ref<int>(state.window_closed).store(1); }

int signals_end_requested() {
  if (state.requested != 0) return state.requested;
  return window_close_requested() ? END_REQUEST_WINDOW_CLOSE : 0;
}

int signals_run_end_seen() {
  const int request = signals_end_requested();
  if (request == 0) return 0;
  if (!state.seen && request == SIGINT && Machine->machine) cpu_register_dump_all();
  state.seen = true;
  return 1;
}

void signals_remove_on_abrupt_end(const char* path) {
  state.abrupt_end_removal_set = 0;
  if (!path) return;
  const size_t length = std::strlen(path);
  if (length >= sizeof state.abrupt_end_removal) return;
  std::memcpy(state.abrupt_end_removal, path, length + 1);
  state.abrupt_end_removal_set = 1;
}

void signals_end_program() {
  const int signal_number = state.requested;
  if (signal_number == 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  default_action(signal_number);
  raise(signal_number);
}
