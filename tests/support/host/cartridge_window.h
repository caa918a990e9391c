// The test cartridge run by the program in a real window on the window
// tests' X server: a test folder with the cartridge's "neogeo.drv", the
// window found by the size the display opened, keys typed with xdotool, and
// screenshots in which the UI's text is looked for as its 6x8 font draws it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "support/temp_dir.h"

// A shell command, its output dropped; its exit status.
int window_shell(const std::string& command);

// The calendar stands still, as in the other cartridge runs.
bool cartridge_fixed_time(std::tm* out);

// The game window's picture, grey levels per pixel.
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : grey[static_cast<size_t>(y) * width + x];
  }
};

class CartridgeWindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's arguments for the cartridge in a window, before `extra`.
  static std::vector<std::string> cartridge_arguments(const std::vector<std::string>& sound,
                                                      const std::vector<std::string>& extra);
  // Runs the program with `args` while `user` acts on a thread of its own;
  // `user` must return once `done` is set, when the program has ended. The
  // game records the run may have changed are put back; the exit code.
  int program_run(std::vector<std::string> args, const std::function<void(const std::atomic<bool>& done)>& user);
  // Puts back the game records a run may have changed.
  void game_records_restore();

  // Waits for the game window and focuses it; its id and place on the screen.
  bool window_find();
  // A key held for a few frames, so that the once-a-frame polls see it.
  static void key(const std::string& keysym, const std::string& modifier = "");
  WindowPicture grab();
  // Whether the text stands in the picture in light glyphs on a dark ground
  // (or the inverse).
  static bool shows(const WindowPicture& p, const std::string& text, bool inverse = false);
  // Polls the window until the text shows (or a time limit passes).
  bool wait_for(const std::string& text, bool inverse = false);
  // O, K at the notice, then past the credits and the game information.
  void start_screens_pass();

  TempDir dir_;
  char* old_dir_ = nullptr;
  long window_id_ = 0;
  int window_x_ = 0, window_y_ = 0;

 private:
  std::vector<GameDefinition> saved_;
};
