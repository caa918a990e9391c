/*
 * Checks how the view rectangle is turned back into game orientation, how long a pop-up lasts and
 * how Escape ends the game. The first two tests point the global Machine at a definition on their
 * own stack, so the old pointer goes back before that definition is gone. Time is counted in
 * ui_frame_update calls, not in seconds.
 */
#include "ui/ui.h"

#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "host/input.h"

namespace {

TEST(UiView, ShownRectangleBackInGameOrientation) {
  MachineDefinition machine{};
  machine.bitmap_width = 320;
  machine.bitmap_height = 256;
  MachineDefinition* saved_machine = Machine->machine;
  uint32_t saved_orientation = Machine->orientation;
  uint32_t saved_ui_orientation = Machine->ui_view_orientation;
  Machine->machine = &machine;
  // The options turned both the game and the view (a game of orientation 0).
  struct Case {
    uint32_t orientation;
    int min_x, min_y, max_x, max_y;  // shown, screen orientation
    int left, top, width, height;    // view, game orientation
  } cases[] = {
      {0, 8, 0, 311, 223, 8, 0, 304, 224},
      {ORIENTATION_FLIP_X, 8, 0, 311, 223, 8, 0, 304, 224},  // symmetric in x
      {ORIENTATION_FLIP_Y, 8, 0, 311, 223, 8, 32, 304, 224},
      {ORIENTATION_SWAP_XY, 0, 8, 223, 311, 8, 0, 304, 224},
      {ORIENTATION_SWAP_XY | ORIENTATION_FLIP_X, 32, 8, 255, 311, 8, 0, 304, 224},
  };
  for (const Case& c : cases) {
    Machine->orientation = c.orientation;
    Machine->ui_view_orientation = c.orientation;
    ui_set_view_rect(c.min_x, c.min_y, c.max_x, c.max_y);
    EXPECT_EQ(Machine->ui_view_left, c.left) << c.orientation;
    EXPECT_EQ(Machine->ui_view_top, c.top) << c.orientation;
    EXPECT_EQ(Machine->ui_view_width, c.width) << c.orientation;
    EXPECT_EQ(Machine->ui_view_height, c.height) << c.orientation;
  }
  Machine->machine = saved_machine;
  Machine->orientation = saved_orientation;
  Machine->ui_view_orientation = saved_ui_orientation;
}

TEST(UiPopup, MessageIsBoundedAndShownForTwoSecondsOfFrames) {
  MachineDefinition machine{};
  machine.frame_rate = 60;
  MachineDefinition* saved_machine = Machine->machine;
  Machine->machine = &machine;
  ui_popup_message(std::string(200, 'x').c_str());
  ASSERT_NE(ui_popup_text(), nullptr);
  EXPECT_EQ(std::string(ui_popup_text()).size(), 79u);
  // Two seconds at 60 frames a second make 120 updates: the text is still there after 119 and gone
  // after one more.
  for (int i = 0; i < 119; ++i) ui_frame_update();
  EXPECT_NE(ui_popup_text(), nullptr);
  ui_frame_update();
  EXPECT_EQ(ui_popup_text(), nullptr);
  Machine->machine = saved_machine;
}

TEST(UiFrame, EscapeLeavesTheGame) {
  input_script_begin();
  EXPECT_EQ(ui_frame_update(), 0);
  input_script_key(1, 1);
  EXPECT_EQ(ui_frame_update(), 1);
  EXPECT_EQ(ui_frame_update(), 0);  // once per press
  input_script_end();
}

}  // namespace
