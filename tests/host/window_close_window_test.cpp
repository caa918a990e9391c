// The window's close button (the desktop's WM_DELETE_WINDOW, sent here as a
// window manager sends it) ends the program in order, as Esc does at that
// moment: at a screen waiting for a key, in a menu and in the game, with the
// settings, high scores, input log and error.log written. Before, the
// request was ignored and only Esc ended the game.
#include <gtest/gtest.h>
#include <unistd.h>
// After GoogleTest, whose names Xlib's macros would take.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drivers/neogeo.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_init.h"
#include "host/display.h"
#include "host/startup.h"
#include "input/input_log.h"
#include "support/command_output.h"
#include "support/temp_dir.h"
#include "ui/uifont.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool fixed_time(std::tm* out) {
  *out = std::tm{};
  out->tm_mday = 1;
  out->tm_year = 2030 - 1900;
  return true;
}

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

class WindowClose : public testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    calendar_set_clock(fixed_time);
    dir_.write("neogeo.drv", test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/neogeo.drv"));
    display_library_set(nullptr);  // the program's own choice: a window
  }
  void TearDown() override {
    if (!old_dir_) return;
    display_library_set(nullptr);
    calendar_set_clock(nullptr);
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = saved_[static_cast<size_t>(i)];
    EXPECT_EQ(chdir(old_dir_), 0);
    std::free(old_dir_);
  }

  // Runs the program while `script` types and looks, then sends the close
  // request. A program that does not end by it is ended by Esc, and fails.
  int run(const std::function<void()>& script, std::vector<std::string> extra) {
    std::vector<std::string> args = {"velt", "fixtst", "-ignorecfg", "-rompath",
                                     std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms", "-soundcard", "0",
                                     "-nodouble", "-noscanlines", "-nojoy"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::atomic<bool> done{false};
    std::thread user([&] {
      if (window_find()) {
        script();
        close_request_send(window_id_);
      }
      for (int waited = 0; !done && waited < 100; ++waited) std::this_thread::sleep_for(100ms);
      if (!done) ADD_FAILURE() << "the close request did not end the program";
      while (!done) {
        shell("xdotool key Escape");
        std::this_thread::sleep_for(300ms);
      }
    });
    const int result = velt_main(static_cast<int>(args.size()), argv.data());
    done = true;
    user.join();
    return result;
  }

  bool window_find() {
    for (int tries = 0; tries < 100; ++tries) {
      std::this_thread::sleep_for(200ms);
      const DisplayState& d = display_state;
      if (!d.display_ready || d.gfx_width <= 0) continue;
      const std::string list =
          command_output("xdotool search --onlyvisible --name '.*' getwindowgeometry %@ 2>/dev/null");
      const std::string size = "Geometry: " + std::to_string(d.gfx_width) + "x" + std::to_string(d.gfx_height) + "\n";
      const size_t at = list.find(size);
      if (at == std::string::npos) continue;
      const size_t position = list.rfind("Position: ", at);
      const size_t window = list.rfind("Window ", at);
      if (position == std::string::npos || window == std::string::npos ||
          std::sscanf(list.c_str() + position, "Position: %d,%d", &window_x_, &window_y_) != 2 ||
          std::sscanf(list.c_str() + window, "Window %ld", &window_id_) != 1)
        continue;
      shell("xdotool windowfocus --sync " + std::to_string(window_id_));
      return true;
    }
    ADD_FAILURE() << "no game window";
    return false;
  }

  static void key(const std::string& keysym) {
    shell("xdotool keydown " + keysym);
    std::this_thread::sleep_for(150ms);
    shell("xdotool keyup " + keysym);
    std::this_thread::sleep_for(150ms);
  }

  // Whether the text shows in the window as the UI's 6x8 font draws it.
  bool shows(const std::string& text) {
    const DisplayState& d = display_state;
    const int width = d.gfx_width, height = d.gfx_height;
    const fs::path raw = fs::path(dir_.path()) / "window.gray";
    const std::string grab = "xwd -root -silent | convert xwd:- -crop " + std::to_string(width) + "x" +
                             std::to_string(height) + "+" + std::to_string(window_x_) + "+" +
                             std::to_string(window_y_) + " +repage -colorspace gray -depth 8 gray:" + raw.string();
    if (shell(grab) != 0) return false;
    std::ifstream f(raw, std::ios::binary);
    const std::vector<uint8_t> grey((std::istreambuf_iterator<char>(f)), {});
    if (grey.size() != static_cast<size_t>(width) * height) return false;
    const auto font = ui_font_data();
    const int cells = static_cast<int>(text.size());
    for (int y0 = 0; y0 + 8 <= height; ++y0)
      for (int x0 = 0; x0 + 6 * cells <= width; ++x0) {
        bool match = true;
        for (int n = 0; n < cells && match; ++n) {
          const int code = static_cast<unsigned char>(text[static_cast<size_t>(n)]) % UI_FONT_GLYPHS;
          for (int row = 0; row < 8 && match; ++row)
            for (int col = 0; col < 6 && match; ++col) {
              const bool ink = (font[static_cast<size_t>(code * 8 + row)] >> (7 - col)) & 1;
              const int v = grey[static_cast<size_t>(y0 + row) * width + x0 + n * 6 + col];
              match = ink ? v > 120 : v < 60;
            }
        }
        if (match) return true;
      }
    return false;
  }

  bool wait_for(const std::string& text) {
    for (int tries = 0; tries < 60; ++tries) {
      if (shows(text)) return true;
      std::this_thread::sleep_for(250ms);
    }
    return false;
  }

  // O, K at the notice, then past the credits and the game information.
  void start_screens_pass() {
    ASSERT_TRUE(wait_for("If you agree, type OK."));
    key("o");
    key("k");
    ASSERT_TRUE(wait_for("contributed to this driver:")) << "credits";
    key("space");
    ASSERT_TRUE(wait_for("CPU:")) << "game information";
    key("space");
    std::this_thread::sleep_for(1s);
  }

  static std::string file(const std::string& path) { return fs::exists(path) ? test_read_file(path) : ""; }

  std::vector<GameDefinition> saved_ = [] {
    std::vector<GameDefinition> v;
    for (int i = 0; i < DRIVER_COUNT; ++i) v.push_back(*neogeo_game_record(i));
    return v;
  }();
  TempDir dir_;
  char* old_dir_ = nullptr;
  long window_id_ = 0;
  int window_x_ = 0, window_y_ = 0;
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
