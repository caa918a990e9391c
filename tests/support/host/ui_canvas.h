// For the length of a test: a running machine with a memory screen bitmap,
// a UI view on it and the UI font, with the font's colour table set to two
// distinct pens, so that drawn text can be compared with text drawn from the
// font data itself. Also scripted keys pressed for one call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver.h"
#include "support/machine_sandbox.h"

struct PixelBitmap;

constexpr int UI_CANVAS_UNTOUCHED = 0;   // the bitmap's pen before anything is drawn
constexpr int UI_CANVAS_BLACK = 1;
constexpr int UI_CANVAS_WHITE = 2;

class UiCanvas {
 public:
  // A bitmap of width x height with the view at (left, top) of view_width x
  // view_height; depth 8 or 16.
  UiCanvas(int width, int height, int left, int top, int view_width, int view_height, int depth = 8,
           uint32_t screen_flags = 0, uint32_t ui_orientation = 0);
  ~UiCanvas();
  UiCanvas(const UiCanvas&) = delete;
  UiCanvas& operator=(const UiCanvas&) = delete;

  MachineDefinition& machine() { return machine_; }
  GameDefinition& game() { return game_; }
  PixelBitmap* screen() const { return screen_; }
  // The pen at bitmap coordinates (UI_CANVAS_UNTOUCHED outside).
  int pen(int x, int y) const;
  // The pen at UI coordinates of an unrotated view.
  int ui_pen(int x, int y) const;
  // Whether `text` stands at UI (x, y), cell by cell as the font draws it.
  testing::AssertionResult text_at(const std::string& text, int x, int y, int color = 0) const;
  // Pixels of `pen` in UI row y from x0 up to, not including, x1.
  int count_in_row(int y, int x0, int x1, int pen) const;
  void clear();

 private:
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  GameDefinition game_{};
  PixelBitmap* screen_ = nullptr;
};

// Scripted keys for the length of a test.
class UiKeys {
 public:
  UiKeys();
  ~UiKeys();
  UiKeys(const UiKeys&) = delete;
  UiKeys& operator=(const UiKeys&) = delete;
  // Holds the host key for one call of `step`, then lets it go (and lets
  // the key's edge memory see the release); returns what step returned.
  template <typename F>
  auto tap(int host_code, F step) {
    hold(host_code, true);
    auto result = step();
    hold(host_code, false);
    return result;
  }
  void hold(int host_code, bool held);
};

// Host key codes of the UI's keys.
constexpr int HOST_ESC = 1, HOST_TAB = 15, HOST_ENTER = 28, HOST_LEFT = 75, HOST_RIGHT = 77, HOST_UP = 72,
              HOST_DOWN = 80, HOST_P = 25, HOST_O = 24, HOST_K = 37, HOST_F3 = 61, HOST_F6 = 64, HOST_F7 = 65,
              HOST_LSHIFT = 42, HOST_TILDE = 41, HOST_LALT = 56, HOST_LCTRL = 29;

// For the length of a test: `each` runs at every frame presentation (before
// the frame is shown), with the number of the presentation from 1, as a
// player who looks and types while a screen draws itself.
class UiPresents {
 public:
  explicit UiPresents(std::function<void(int)> each);
  ~UiPresents();
  UiPresents(const UiPresents&) = delete;
  UiPresents& operator=(const UiPresents&) = delete;
  int count() const;
};
