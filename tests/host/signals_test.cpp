#include "host/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/platform.h"
#include "osd.h"
#include "support/temp_dir.h"

namespace {

// Each case runs in a forked child (the handlers stay installed there),
// which shares the test's folders.
class SignalsDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

int entries_in(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += !e.path().empty();
  return n;
}

// A signal that ends the program at once (before a game runs, or a fatal
// one) while a file is being replaced leaves the user's file as it was and
// no temporary file beside it; before, the temporary copy stayed.
TEST_F(SignalsDeathTest, EndingAtOnceRemovesTheTemporaryFileOfAReplacement) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
    TempDir dir;
    const std::string path = dir.write("velt.cfg", "[config]\n");
    EXPECT_EXIT(
        {
          signals_install();
          regular_file_replace(path.c_str(), [&](const char*) {
            std::raise(signal_number);
            return true;
          });
          std::_Exit(0);
        },
        testing::KilledBySignal(signal_number), "")
        << signal_number;
    EXPECT_EQ(entries_in(dir.path()), 1) << signal_number;
    EXPECT_EQ(test_read_file(path), "[config]\n") << signal_number;
  }
}

// An input log whose recording has not started yet (the game's window is
// not open) goes when a signal ends the program at once; the file named
// before it, and a forgotten one, stay.
TEST_F(SignalsDeathTest, EndingAtOnceRemovesARecordingThatHasNotStarted) {
  TempDir dir;
  const std::string kept = dir.write("kept.inp", "earlier"), forgotten = dir.write("forgotten.inp", "log");
  const std::string recording = dir.write("run1.inp.recording-1", "header");
  EXPECT_EXIT(
      {
        signals_install();
        signals_remove_on_abrupt_end(kept.c_str());
        signals_remove_on_abrupt_end(forgotten.c_str());
        signals_remove_on_abrupt_end(nullptr);
        signals_remove_on_abrupt_end(recording.c_str());
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(test_read_file(kept), "earlier");
  EXPECT_EQ(test_read_file(forgotten), "log");
  EXPECT_FALSE(std::filesystem::exists(recording));
}

// While a game runs, SIGINT, SIGTERM and SIGHUP (the terminal closed) only
// ask for an orderly end: the quit code reads as held, no screen waits for
// a key, the replacement in progress completes, and the program then ends
// by the same signal. A second signal ends it at once. Before, SIGHUP ended
// the program at once and lost the input log's end, settings and scores.
TEST_F(SignalsDeathTest, DuringAGameASignalAsksForAnOrderlyEndAndASecondEndsAtOnce) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const std::string path = dir.write("fixtst.cfg", "old");
    EXPECT_EXIT(
        {
          signals_install();
          signals_orderly_end_begin();
          const bool quiet = osd_key_down_once(128) == 0 && osd_keyboard_present() == 0;
          const int written = regular_file_replace(path.c_str(), [&](const char* temporary) {
            std::raise(signal_number);
            FILE* out = std::fopen(temporary, "wb");
            return out && std::fputs("new", out) >= 0 && std::fclose(out) == 0;
          });
          if (quiet && written == 0 && signals_end_requested() == signal_number && osd_key_down_once(128) &&
              osd_key_down(128) && osd_keyboard_present() == 0 && osd_key_wait() == 0)
            std::fprintf(stderr, "ended in order\n");
          std::fflush(stderr);
          signals_end_program();
          std::_Exit(0);
        },
        testing::KilledBySignal(signal_number), "ended in order")
        << signal_number;
    EXPECT_EQ(test_read_file(path), "new") << signal_number;
    EXPECT_EQ(entries_in(dir.path()), 1) << signal_number;

    // The same signal twice at once (to the program and to its group) is
    // one request; one that comes later ends the program at once.
    EXPECT_EXIT(
        {
          signals_install();
          signals_orderly_end_begin();
          std::raise(signal_number);
          std::raise(signal_number);
          std::fprintf(stderr, "one request\n");
          usleep(300 * 1000);
          std::raise(signal_number);
          std::_Exit(0);
        },
        testing::KilledBySignal(signal_number), "one request")
        << signal_number;
  }
}

// The window's close button asks for the same orderly end, at any time,
// and the program then ends normally: no signal is raised.
TEST_F(SignalsDeathTest, TheCloseButtonAsksForAnOrderlyEndWithoutASignal) {
  EXPECT_EXIT(
      {
        signals_install();
        const bool quiet = osd_key_down_once(128) == 0 && signals_end_requested() == 0;
        signals_window_close_request();
        if (quiet && signals_end_requested() == END_REQUEST_WINDOW_CLOSE && osd_key_down_once(128) &&
            osd_key_down(128) && osd_keyboard_present() == 0 && osd_key_wait() == 0)
          std::fprintf(stderr, "ended in order\n");
        std::fflush(stderr);
        signals_end_program();
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "ended in order");
}

// The console waits (for Return, for a key) return once a signal asks for
// the end, although nothing is typed; before, they waited for ever.
TEST_F(SignalsDeathTest, ConsoleWaitsReturnWhenASignalAsksForTheEnd) {
  EXPECT_EXIT(
      {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(2);
        const int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::dup2(terminal, STDIN_FILENO) < 0) std::_Exit(2);
        signals_install();
        signals_orderly_end_begin();
        alarm(20);  // a wait that does not return ends the child otherwise
        std::raise(SIGTERM);
        console_wait_return();
        const int key = console_read_key();
        std::_Exit(console_is_interactive() && key == -1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A size limit makes a write fail (reported as on a full disk) instead of
// ending the program by SIGXFSZ.
TEST_F(SignalsDeathTest, FileSizeLimitMakesWritesFailInsteadOfEndingTheProgram) {
  TempDir dir;
  const std::string path = dir.write("fixtst.hi", "old scores");
  EXPECT_EXIT(
      {
        signals_install();
        rlimit none{};
        getrlimit(RLIMIT_FSIZE, &none);
        none.rlim_cur = 4;
        setrlimit(RLIMIT_FSIZE, &none);
        const int result = regular_file_replace_with(path.c_str(), "new scores", 10);
        const int error = errno;
        none.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_FSIZE, &none);
        std::fprintf(stderr, "result %d errno %d\n", result, error);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "result -1 errno 27");  // EFBIG
  EXPECT_EQ(test_read_file(path), "old scores");
  EXPECT_EQ(entries_in(dir.path()), 1);
}

}  // namespace
