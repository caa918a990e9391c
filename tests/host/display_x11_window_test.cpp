// Opens a real window (on the window tests' own X server), presents a test
// pattern through the chosen blitter and checks the picture on the X screen
// and in the screenshot file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "support/command_output.h"
#include "host/colors.h"
#include "host/input.h"
#include "support/temp_dir.h"
#include "ui/ui.h"

namespace {

using display_test::DisplayFixture;
namespace fs = std::filesystem;

// The eight colours of the pattern, all components 0 or 255 so that no DAC
// or pixel-format rounding changes them.
constexpr std::array<std::array<uint8_t, 3>, 8> bar_colours = {{
    {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
    {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255},
}};
constexpr int bar_width = 38;  // 8 bars over the 304 visible columns

class DisplayX11 : public DisplayFixture {
 protected:
  std::unique_ptr<TempDir> temp;
  fs::path dir;
  void SetUp() override {
    DisplayFixture::SetUp();
    host_clock_set_source(nullptr);
    const GameLibrary* allegro = display_allegro_library();
    ASSERT_NE(allegro, nullptr) << "Allegro cannot open the X display";
    display_library_set(allegro);
    temp = std::make_unique<TempDir>();
    dir = temp->path();
    display_options.pcx_dir = dir.string();
  }
  void TearDown() override {
    if (!temp) return;
    DisplayFixture::TearDown();
    display_library_set(display_memory_library());
  }

  // Draws the bars into the visible area; `pen` maps a bar to a pixel value.
  template <typename Pixel, typename Pen>
  void pattern_draw(PixelBitmap* screen, Pen pen) {
    const ClipRect& v = machine.visible_rect;
    for (int y = 0; y < screen->height; y++) {
      auto* row = reinterpret_cast<Pixel*>(screen->rows[y]);
      for (int x = 0; x < screen->width; x++)
        row[x] = x >= v.min_x && x <= v.max_x ? static_cast<Pixel>(pen((x - v.min_x) / bar_width)) : 0;
    }
  }

  // The window's picture as r, g, b bytes, found by its size on the screen.
  std::vector<uint8_t> window_grab(int width, int height) {
    // Each window reads: "Window id\n  Position: x,y (screen: 0)\n  Geometry: WxH\n".
    const std::string list =
        command_output("xdotool search --onlyvisible --name '.*' getwindowgeometry %@ 2>/dev/null");
    const std::string size = "Geometry: " + std::to_string(width) + "x" + std::to_string(height) + "\n";
    int abs_x = 0, abs_y = 0;
    const size_t at = list.find(size);
    const size_t position = at == std::string::npos ? at : list.rfind("Position: ", at);
    if (position == std::string::npos ||
        std::sscanf(list.c_str() + position, "Position: %d,%d", &abs_x, &abs_y) != 2) {
      ADD_FAILURE() << "no " << width << "x" << height << " window in:\n" << list;
      return {};
    }
    const std::string x = std::to_string(abs_x), y = std::to_string(abs_y);
    const fs::path raw = dir / "window.rgb";
    const std::string grab = "xwd -root -silent | convert xwd:- -crop " + std::to_string(width) + "x" +
                             std::to_string(height) + "+" + x + "+" + y + " +repage -depth 8 rgb:" +
                             raw.string();
    EXPECT_EQ(std::system(grab.c_str()), 0) << grab;
    std::ifstream f(raw, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
  }

  // Checks the bars at mode scale k from the picture's corner; bar b shows
  // colour (b + shift) % 8.
  void expect_bars(const std::vector<uint8_t>& rgb, int width, int k, const char* what, int shift = 0) {
    const DisplayState& d = display_state;
    ASSERT_FALSE(rgb.empty()) << what;
    for (int bar = 0; bar < 8 && (bar + 1) * bar_width <= d.visible_width; bar++) {
      const int x = d.gfx_picture_left + k * (bar * bar_width + bar_width / 2);
      const int y = d.gfx_picture_top + k * 100;
      const size_t at = (static_cast<size_t>(y) * width + x) * 3;
      ASSERT_LT(at + 2, rgb.size()) << what;
      const auto& colour = bar_colours[(bar + shift) % 8];
      EXPECT_EQ(rgb[at], colour[0]) << what << " bar " << bar;
      EXPECT_EQ(rgb[at + 1], colour[1]) << what << " bar " << bar;
      EXPECT_EQ(rgb[at + 2], colour[2]) << what << " bar " << bar;
    }
  }

  void present_frames() {
    present_state.speed_limit = 0;
    for (int i = 0; i < 3; i++) osd_frame_present();
    command_output("sleep 0.3");
  }
};

TEST_F(DisplayX11, EightBitPatternReachesTheWindowAndTheScreenshot) {
  display_options.depth = 8;
  display_options.scanlines = 0;  // 320 x 240, unscaled
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(display_state.update_screen_name, "blitscreen_dirty0_vesa_1x_1x_8bpp");
  std::vector<uint8_t> palette;
  for (const auto& c : bar_colours) palette.insert(palette.end(), c.begin(), c.end());
  std::vector<uint16_t> pens(8);
  osd_colors_setup(8, palette.data(), pens.data());
  for (int i = 0; i < 256; i++) display_state.pen_needs_write[i] = 1;
  display_state.palette_needs_write = 1;
  pattern_draw<uint8_t>(screen, [&](int bar) { return pens[bar]; });
  present_frames();
  expect_bars(window_grab(320, 240), 320, 1, "window");

  // The screenshot, taken by the F12 key: the view from the picture's corner.
  input_script_begin();
  input_script_key(88, 1);
  ui_frame_update();
  input_script_end();
  const fs::path pcx = dir / "puzzledp.pcx";
  ASSERT_TRUE(fs::exists(pcx));
  EXPECT_EQ(command_output("identify -format '%w %h' " + pcx.string()), "312 224");
  const fs::path raw = dir / "shot.rgb";
  ASSERT_EQ(std::system(("convert " + pcx.string() + " -depth 8 rgb:" + raw.string()).c_str()), 0);
  std::ifstream f(raw, std::ios::binary);
  const std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(rgb.size(), 312u * 224 * 3);
  for (int bar = 0; bar < 8; bar++) {
    const size_t at = (100 * 312 + bar * bar_width + bar_width / 2) * 3;
    EXPECT_EQ(rgb[at], bar_colours[bar][0]) << "pcx bar " << bar;
    EXPECT_EQ(rgb[at + 1], bar_colours[bar][1]) << "pcx bar " << bar;
    EXPECT_EQ(rgb[at + 2], bar_colours[bar][2]) << "pcx bar " << bar;
  }
}

// A frame the same as the last is not sent to the window again; the same
// pixels under a new palette, or a changed picture, still are.
TEST_F(DisplayX11, AFrameShownAgainFollowsItsPaletteAndItsPixels) {
  display_options.depth = 8;
  display_options.scanlines = 0;
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  std::vector<uint16_t> pens(8);
  auto palette_set = [&](int shift) {
    std::vector<uint8_t> palette;
    for (int i = 0; i < 8; i++) palette.insert(palette.end(), bar_colours[(i + shift) % 8].begin(),
                                               bar_colours[(i + shift) % 8].end());
    osd_colors_setup(8, palette.data(), pens.data());
    for (int i = 0; i < 256; i++) display_state.pen_needs_write[i] = 1;
    display_state.palette_needs_write = 1;
  };
  palette_set(0);
  pattern_draw<uint8_t>(screen, [&](int bar) { return pens[bar]; });
  present_frames();
  expect_bars(window_grab(320, 240), 320, 1, "first frame");
  palette_set(3);  // the same pens, other colours
  present_frames();
  expect_bars(window_grab(320, 240), 320, 1, "new palette", 3);
  pattern_draw<uint8_t>(screen, [&](int bar) { return pens[(bar + 2) % 8]; });
  present_frames();
  expect_bars(window_grab(320, 240), 320, 1, "new pixels", 5);
}

TEST_F(DisplayX11, TweakedVgaModeShowsTheVgaMemory) {
  machine.bitmap_width = 256;
  machine.visible_rect = {0, 255, 0, 223};
  display_options.resolution_width = 288;  // below 320 x 240: tweaked VGA
  display_options.resolution_height = 224;
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(display_state.update_screen_name, "blitscreen_dirty0_vga");
  EXPECT_EQ(display_state.gfx_picture_left, 16);
  std::vector<uint8_t> palette;
  for (const auto& c : bar_colours) palette.insert(palette.end(), c.begin(), c.end());
  std::vector<uint16_t> pens(8);
  osd_colors_setup(8, palette.data(), pens.data());
  pattern_draw<uint8_t>(screen, [&](int bar) { return pens[bar]; });
  present_frames();
  expect_bars(window_grab(288, 224), 288, 1, "window");
}

TEST_F(DisplayX11, SixteenBitPatternIsDoubledIntoTheWindow) {
  display_options.depth = 16;
  display_options.scanlines = 0;
  display_options.double_ = 1;
  display_options.resolution_width = 640;
  display_options.resolution_height = 480;
  PixelBitmap* screen = open(VIDEO_SUPPORTS_16BIT);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->depth, 16);
  EXPECT_STREQ(display_state.update_screen_name, "blitscreen_dirty0_vesa_2x_2x_16bpp");
  const GameLibrary* lib = display_library();
  pattern_draw<uint16_t>(screen, [&](int bar) {
    return lib->pixel_pack_rgb(bar_colours[bar][0], bar_colours[bar][1], bar_colours[bar][2]);
  });
  present_frames();
  expect_bars(window_grab(640, 480), 640, 2, "window");

  osd_screenshot_write();
  EXPECT_EQ(command_output("identify -format '%w %h' " + (dir / "puzzledp.pcx").string()), "624 448");
}

}  // namespace
