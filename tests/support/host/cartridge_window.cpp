/*
 * Runs velt_main on the test's thread while a second thread plays the user, typing through xdotool
 * and taking pictures with xwd and convert. SetUp moves into a temporary folder, stops the
 * calendar and copies the game records, which are put back after each run and again in TearDown.
 * The user's function has to call window_find first, because grab crops the root window at the
 * position found there. From then on wait_for repeats grab and shows, which compares pixels with
 * the UI font's own bits, until a text appears.
 */
#include "support/host/cartridge_window.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_init.h"
#include "host/display.h"
#include "host/startup.h"
#include "support/command_output.h"
#include "ui/uifont.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives back what std::system returns, so compare it with 0 only: on Linux an exit code of 1
// arrives as 256.
int window_shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

bool cartridge_fixed_time(std::tm* out) {
  *out = std::tm{};
  // The month stays 0, which is January, and tm_year counts from 1900, so the date is 1 January
  // 2030 at midnight.
  out->tm_mday = 1;
  out->tm_year = 2030 - 1900;
  return true;
}

void CartridgeWindowTest::SetUp() {
  for (int i = 0; i < DRIVER_COUNT; ++i) saved_.push_back(*neogeo_game_record(i));
  // With a null buffer getcwd allocates the path itself, which is why TearDown releases it with
  // std::free.
  old_dir_ = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  calendar_set_clock(cartridge_fixed_time);
  dir_.mkdir("sta");  // the quick-save folder, as the program is shipped
  dir_.write("neogeo.drv", test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/neogeo.drv"));
  display_library_set(nullptr);  // the program's own choice: a window
}

void CartridgeWindowTest::TearDown() {
  if (!old_dir_) return;
  display_library_set(nullptr);
  calendar_set_clock(nullptr);
  game_records_restore();
  // The temporary folder is left here, before dir_ is destroyed along with the fixture.
  EXPECT_EQ(chdir(old_dir_), 0);
  std::free(old_dir_);
}

std::vector<std::string> CartridgeWindowTest::cartridge_arguments(const std::vector<std::string>& sound,
                                                                  const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"velt", "fixtst", "-ignorecfg", "-rompath",
                                   std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms"};
  args.insert(args.end(), sound.begin(), sound.end());
  for (const char* a : {"-nodouble", "-noscanlines", "-nojoy"}) args.push_back(a);
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

int CartridgeWindowTest::program_run(std::vector<std::string> args,
                                     const std::function<void(const std::atomic<bool>& done)>& user) {
  // These pointers lead into the strings of args, which therefore must stay alive and unchanged in
  // number until velt_main returns. The closing null is not counted in argc.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::atomic<bool> done{false};
  // Started before the program, so the user's function begins while there is no window yet and has
  // to wait for one.
  std::thread user_thread([&] { user(done); });
  // The program's output stays in the test's log, beside the user thread's
  // failures (reported as they happen).
  const int result = velt_main(static_cast<int>(args.size()), argv.data());
  // Must come before the join: a user function that waits for done would otherwise never return,
  // and the join would hang.
  done = true;
  user_thread.join();
  game_records_restore();
  return result;
}

void CartridgeWindowTest::game_records_restore() {
  for (size_t i = 0; i < saved_.size(); ++i) *neogeo_game_record(static_cast<int>(i)) = saved_[i];
}

bool CartridgeWindowTest::window_find() {
  // Up to 100 tries with 200 ms before each, so at least 20 seconds pass before the search gives
  // up.
  for (int tries = 0; tries < 100; ++tries) {
    std::this_thread::sleep_for(200ms);
    const DisplayState& d = display_state;
    if (!d.display_ready || d.gfx_width <= 0) continue;
    // Each window reads: "Window id\n  Position: x,y (screen: 0)\n  Geometry: WxH\n".
    const std::string list =
        command_output("xdotool search --onlyvisible --name '.*' getwindowgeometry %@ 2>/dev/null");
    // The closing newline makes the match exact: "320x224" does not match a window of 320x2240.
    const std::string size = "Geometry: " + std::to_string(d.gfx_width) + "x" + std::to_string(d.gfx_height) + "\n";
    const size_t at = list.find(size);
    if (at == std::string::npos) continue;
    // Each window's id and position are listed before its geometry, so searching backwards from
    // the match finds the lines of the same window.
    const size_t position = list.rfind("Position: ", at);
    const size_t window = list.rfind("Window ", at);
    if (position == std::string::npos || window == std::string::npos ||
        std::sscanf(list.c_str() + position, "Position: %d,%d", &window_x_, &window_y_) != 2 ||
        std::sscanf(list.c_str() + window, "Window %ld", &window_id_) != 1)
      continue;
    // With --sync the command waits for the focus to arrive, so that keys typed next reach this
    // window.
    window_shell("xdotool windowfocus --sync " + std::to_string(window_id_));
    return true;
  }
  ADD_FAILURE() << "no game window";
  return false;
}

// The modifier goes down before the key and up after it, so the key is seen with it throughout. At
// 60 frames a second 150 ms is 9 frames; the pause after the release keeps two presses apart.
void CartridgeWindowTest::key(const std::string& keysym, const std::string& modifier) {
  if (!modifier.empty()) window_shell("xdotool keydown " + modifier);
  window_shell("xdotool keydown " + keysym);
  std::this_thread::sleep_for(150ms);
  window_shell("xdotool keyup " + keysym);
  if (!modifier.empty()) window_shell("xdotool keyup " + modifier);
  std::this_thread::sleep_for(150ms);
}

WindowPicture CartridgeWindowTest::grab() {
  WindowPicture p;
  const DisplayState& d = display_state;
  p.width = d.gfx_width;
  p.height = d.gfx_height;
  const fs::path raw = fs::path(dir_.path()) / "window.gray";
  const std::string command = "xwd -root -silent | convert xwd:- -crop " + std::to_string(p.width) + "x" +
                              std::to_string(p.height) + "+" + std::to_string(window_x_) + "+" +
                              std::to_string(window_y_) + " +repage -colorspace gray -depth 8 gray:" + raw.string();
  if (window_shell(command) != 0) return p;
  std::ifstream f(raw, std::ios::binary);
  p.grey.assign(std::istreambuf_iterator<char>(f), {});
  // A picture of the wrong size, such as one cut off at the screen's edge, is replaced by an
  // all-black one of the full size, so that the index in at() stays inside the vector.
  if (p.grey.size() != static_cast<size_t>(p.width) * p.height) p.grey.assign(static_cast<size_t>(p.width) * p.height, 0);
  return p;
}

// Tries every position where the whole text fits, in cells of 6 x 8 pixels, and leaves a position
// at its first wrong pixel.
bool CartridgeWindowTest::shows(const WindowPicture& p, const std::string& text, bool inverse) {
  const auto font = ui_font_data();
  const int cells = static_cast<int>(text.size());
  for (int y0 = 0; y0 + 8 <= p.height; ++y0)
    for (int x0 = 0; x0 + 6 * cells <= p.width; ++x0) {
      bool match = true;
      for (int n = 0; n < cells && match; ++n) {
        const int code = static_cast<unsigned char>(text[static_cast<size_t>(n)]) % UI_FONT_GLYPHS;
        for (int row = 0; row < 8 && match; ++row)
          for (int col = 0; col < 6 && match; ++col) {
            // The leftmost pixel is the highest bit: column 0 reads bit 7 and column 5 reads bit
            // 2. Comparing with inverse swaps ink and ground.
            const bool ink = ((font[static_cast<size_t>(code * 8 + row)] >> (7 - col)) & 1) != inverse;
            const int v = p.at(x0 + n * 6 + col, y0 + row);
            // Grey levels from 60 to 120 count as neither ink nor ground, so a blurred or
            // half-drawn glyph does not match.
            match = ink ? v > 120 : v < 60;
          }
      }
      if (match) return true;
    }
  return false;
}

bool CartridgeWindowTest::wait_for(const std::string& text, bool inverse) {
  // 60 tries with 250 ms after each make 15 seconds, plus the time the screenshots take.
  for (int tries = 0; tries < 60; ++tries) {
    if (shows(grab(), text, inverse)) return true;
    std::this_thread::sleep_for(250ms);
  }
  return false;
}

// Each screen is awaited before its key is typed, or the key could land on the one before. A
// failed ASSERT leaves only this function, so the caller has to check for a fatal failure itself.
void CartridgeWindowTest::start_screens_pass() {
  ASSERT_TRUE(wait_for("If you agree, type OK."));
  key("o");
  key("k");
  ASSERT_TRUE(wait_for("contributed to this driver:")) << "credits";
  key("space");
  ASSERT_TRUE(wait_for("CPU:")) << "game information";
  key("space");
}
