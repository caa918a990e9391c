// The window's close button (the desktop's WM_DELETE_WINDOW, sent here as a
// window manager sends it) ends the program in order, as Esc does at that
// moment: at a screen waiting for a key, in a menu and in the game, with the
// settings, high scores, input log and error.log written. Before, the
// request was ignored and only Esc ended the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/neogeo.h"
#include "host/display.h"
#include "input/input_log.h"
#include "support/host/cartridge_window.h"
#include "support/temp_dir.h"
// Last: Xlib's macros would take names of GoogleTest and of the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a window manager sends when the user clicks the close button.
void close_request_send(long window) {
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, static_cast<Window>(window), False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
}

class WindowClose : public CartridgeWindowTest {
 protected:
  // Runs the program while `script` types and looks, then sends the close
  // request. A program that does not end by it is ended by Esc, and fails.
  int run(const std::function<void()>& script, std::vector<std::string> extra) {
    return program_run(cartridge_arguments({"-soundcard", "0"}, extra), [&](const std::atomic<bool>& done) {
      if (window_find()) {
        script();
        close_request_send(window_id_);
      }
      for (int waited = 0; !done && waited < 100; ++waited) std::this_thread::sleep_for(100ms);
      if (!done) ADD_FAILURE() << "the close request did not end the program";
      while (!done) {
        window_shell("xdotool key Escape");
        std::this_thread::sleep_for(300ms);
      }
    });
  }

  // Past the start screens, and a second for the game to run.
  void start_screens_pass() {
    CartridgeWindowTest::start_screens_pass();
    std::this_thread::sleep_for(1s);
  }

  static std::string file(const std::string& path) { return fs::exists(path) ? test_read_file(path) : ""; }
};

// At the notice Esc refuses it: the program ends with nothing saved but
// what the run writes whatever happens (the input log, error.log).
TEST_F(WindowClose, AtTheNoticeTheRunEndsAsEscRefusingIt) {
  bool notice = false;
  const int result = run([&] { notice = wait_for("If you agree, type OK."); }, {"-record", "closed", "-log"});
  EXPECT_TRUE(notice);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists("CFG/fixtst.cfg")) << "no settings, as after Esc at the notice";
  EXPECT_EQ(file("INP/closed.inp").substr(0, 7), std::string("fixtst\0", 7)) << "the log's header";
  EXPECT_NE(file("error.log").find("width"), std::string::npos) << "error.log written";
}

// In a menu and in the game the close request ends the game, not only the
// menu: the settings are saved, and the high scores or the input log.
TEST_F(WindowClose, InAMenuOrInTheGameTheGameEndsInOrder) {
  bool menu = false;
  int result = run(
      [&] {
        start_screens_pass();
        key("Tab");
        menu = wait_for("Return to Game");
      },
      {"-record", "menu"});
  EXPECT_TRUE(menu);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::exists("CFG/fixtst.cfg")) << "settings saved";
  const std::string log = file("INP/menu.inp");
  EXPECT_GT(log.size(), INPLOG_HEADER_SIZE + 32) << "the log holds the frames that ran";
  EXPECT_FALSE(fs::exists("HI/fixtst.hi")) << "a recording keeps the high scores as they are";

  // The notice is passed now: the game information, then the game.
  const auto saved_before = fs::exists("CFG/fixtst.cfg") ? fs::last_write_time("CFG/fixtst.cfg") : fs::file_time_type{};
  result = run(
      [&] {
        ASSERT_TRUE(wait_for("CPU:")) << "game information";
        key("space");
        std::this_thread::sleep_for(1s);
      },
      {});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::exists("CFG/fixtst.cfg") && fs::last_write_time("CFG/fixtst.cfg") > saved_before)
      << "settings saved";
  EXPECT_TRUE(fs::exists("HI/fixtst.hi")) << "high scores saved";
}

}  // namespace
