/*
 * Checks how the host display builds bitmaps, picks a video mode and a blitter, and places the
 * picture in that mode. The first tests call the bitmap functions directly, with only the
 * machine's orientation set. The later ones use the fixture: a test fills in the options and the
 * machine's visible area, opens the display, and then compares the resulting display state or
 * shown pixels with fixed numbers. Options and machine values must be set between SetUp and open,
 * because SetUp resets them and open reads them.
 */
#include "host/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Sets the orientation for one test and puts the old one back even when a failed ASSERT returns
// early. The member initialiser saves the old value before the constructor body overwrites it. The
// tests using it have no fixture to restore the machine.
struct OrientationGuard {
  uint32_t saved = Machine->orientation;
  explicit OrientationGuard(uint32_t o) { Machine->orientation = o; }
  ~OrientationGuard() { Machine->orientation = saved; }
};

TEST(DisplayBitmap, LayoutHasSpareRowsAndColumnsOnlyWhenWide) {
  OrientationGuard plain(0);
  struct Case { int width, height, depth, margin, stride; };
  // The margin is a count of rows above and below, and a count of bytes at the left. The stride is
  // in bytes: 3 pixels round up to 8, and 320 pixels at 16 bits give (320 + 16) * 2 = 672.
  const Case cases[] = {
      {64, 10, 8, 0, 64},      // no margins up to 64 pixels
      {65, 10, 8, 8, 88},      // (65+7)&~7 = 72, plus 16
      {320, 224, 8, 8, 336},
      {320, 224, 16, 8, 672},  // twice the pixels' bytes
      {3, 2, 8, 0, 8},
  };
  for (const Case& c : cases) {
    PixelBitmap* b = osd_bitmap_build(c.width, c.height, c.depth);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.width);
    EXPECT_EQ(b->height, c.height);
    EXPECT_EQ(b->depth, c.depth);
    if (c.height > 1) {
      EXPECT_EQ(b->rows[1] - b->rows[0], c.stride) << c.width;
    }
    // The first pixel lies below the top spare rows and then past the left spare bytes. At 320 x
    // 224 in 16 bits that is 8 * 672 + 8 = 5384 bytes, so the left offset does not double with the
    // depth.
    EXPECT_EQ(b->rows[0] - b->block, c.margin * c.stride + c.margin) << c.width;
    // The storage includes the spare rows at both ends: 320 x 224 in 8 bits takes 336 * (224 + 16)
    // = 80640 bytes.
    EXPECT_EQ(b->block_storage.size(), static_cast<size_t>(c.stride) * (c.height + 2 * c.margin));
    osd_bitmap_discard(b);
  }
  // A graphics set is one tall bitmap of all its elements.
  PixelBitmap* b = osd_bitmap_build(16, 16 * 65536, 8);
  ASSERT_NE(b, nullptr);
  // At 16 pixels wide there are no margins and the stride is 16, so the last of the 1048576 rows
  // starts 16777200 bytes after the first.
  EXPECT_EQ(b->rows[16 * 65536 - 1] - b->rows[0], 16 * (16 * 65536 - 1));
  osd_bitmap_discard(b);
}

// With the axes swapped, a request for 224 x 320 yields a bitmap of 320 x 224. The unsupported
// depth 12 falls back to 8.
TEST(DisplayBitmap, SwapsSizesForRotatedGamesAndDefaultsDepth) {
  OrientationGuard swapped(ORIENTATION_SWAP_XY);
  PixelBitmap* b = osd_bitmap_build(224, 320, 12);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 320);
  EXPECT_EQ(b->height, 224);
  EXPECT_EQ(b->depth, 8);
  osd_bitmap_discard(b);
  // Discarding null must be accepted, so callers need not test the pointer first.
  osd_bitmap_discard(nullptr);
  EXPECT_EQ(osd_bitmap_build(-1, 10, 8), nullptr);
  // Each size fits an int, but 2^21 * 2^28 pixels of two bytes come to 2^50 bytes, so the size
  // must be checked in a wider type than int.
  EXPECT_EQ(osd_bitmap_build(1 << 21, 1 << 28, 16), nullptr);  // refused, not overflowed
}

TEST(DisplayBitmap, WipeClearsPixelsButNotTheSpareArea) {
  OrientationGuard plain(0);
  PixelBitmap* b = osd_bitmap_build(100, 4, 16);
  ASSERT_NE(b, nullptr);
  // Fills the margins as well as the pixels, so that a wipe reaching too far shows up as a lost
  // 0xAB.
  std::fill(b->block_storage.begin(), b->block_storage.end(), 0xAB);
  osd_bitmap_wipe(b);
  auto* row = reinterpret_cast<uint16_t*>(b->rows[2]);
  for (int x = 0; x < 100; x++) ASSERT_EQ(row[x], 0);
  // Rows are byte pointers. 100 pixels of two bytes take bytes 0 to 199, so -1 and 200 are the
  // nearest spare bytes on either side.
  EXPECT_EQ(b->rows[2][-1], 0xAB);
  EXPECT_EQ(b->rows[2][200], 0xAB);
  EXPECT_EQ(b->block[0], 0xAB);
  osd_bitmap_discard(b);
}

TEST(DisplayBitmap, EmptyBitmapsBuildAndWipe) {
  OrientationGuard plain(0);
  // A zero size is valid, unlike a negative one: the build must return a bitmap, and the wipe must
  // cope with having no rows or no pixels in them.
  for (auto [w, h] : {std::pair{0, 16}, std::pair{16, 0}, std::pair{0, 0}}) {
    PixelBitmap* b = osd_bitmap_build(w, h, 8);
    ASSERT_NE(b, nullptr);
    osd_bitmap_wipe(b);
    osd_bitmap_discard(b);
  }
}

}  // namespace

#include "display_fixture.h"
#include "host/blit.h"
#include "host/vgatweak.h"
#include "ui/uitext.h"

namespace {

using display_test::DisplayFixture;

using DisplayMode = DisplayFixture;

TEST_F(DisplayMode, NeoGeoPictureSizeChoosesVesaAndCentres) {
  struct Case {
    int scanlines;
    int width, height, scale_2x2, left, top;
    const char* blitter;
  };
  // The visible area is 304 x 224. Doubled it is 608 x 448, which leaves (640 - 608) / 2 = 16 and
  // (480 - 448) / 2 = 16. Undoubled in 320 x 240, both borders are 8.
  const Case cases[] = {
      {1, 640, 480, 1, 16, 16, "blitscreen_dirty0_vesa_2x_2xs_8bpp"},
      {0, 320, 240, 0, 8, 8, "blitscreen_dirty0_vesa_1x_1x_8bpp"},
  };
  for (const Case& c : cases) {
    SetUp();
    display_options.scanlines = c.scanlines;
    ASSERT_NE(open(), nullptr);
    const DisplayState& d = display_state;
    EXPECT_EQ(d.vesa_chosen, 1);
    EXPECT_EQ(d.gfx_width, c.width);
    EXPECT_EQ(d.gfx_height, c.height);
    EXPECT_EQ(d.scale_2x2, c.scale_2x2);
    EXPECT_EQ(d.gfx_picture_left, c.left);
    EXPECT_EQ(d.gfx_picture_top, c.top);
    // The visible area starts at column 8 of the bitmap, so that many columns are skipped in
    // either mode.
    EXPECT_EQ(d.skipcolumns, 8);
    EXPECT_STREQ(d.update_screen_name, c.blitter);
    EXPECT_EQ(d.frame_buffer.width, c.width);
    osd_display_shutdown();
  }
}

TEST_F(DisplayMode, ResolutionOptionDecidesBetweenVgaAndVesa) {
  struct Case {
    int w, h;
    int vesa_chosen, scale_1x2;
    const char* blitter;
  };
  machine.visible_rect = {0, 255, 0, 223};  // 256 x 224
  machine.bitmap_width = 256;
  // 256 x 224 doubles both ways in 640 x 480. In 320 x 480 there is room to double only the lines,
  // 448 of 480, while 512 columns would not fit.
  const Case cases[] = {
      {640, 480, 1, 0, "blitscreen_dirty0_vesa_2x_2xs_8bpp"},
      {288, 224, 0, 0, "blitscreen_dirty0_vga"},
      {320, 480, 1, 1, "blitscreen_dirty0_vesa_1x_2xs_8bpp"},
  };
  for (const Case& c : cases) {
    // Only the display's own state is reset here, as a full SetUp would bring back the 320-wide
    // bitmap and its 304-wide visible area.
    display_state = DisplayState{};
    display_options = DisplayOptions{};
    display_options.resolution_width = c.w;
    display_options.resolution_height = c.h;
    ASSERT_NE(open(), nullptr) << c.w;
    EXPECT_EQ(display_state.vesa_chosen, c.vesa_chosen) << c.w;
    EXPECT_EQ(display_state.scale_1x2, c.scale_1x2) << c.w;
    EXPECT_STREQ(display_state.update_screen_name, c.blitter) << c.w;
    osd_display_shutdown();
  }
}

TEST_F(DisplayMode, GameNeedingDeepColourFollowsTheDepthOption) {
  // The depth option wins over the game's flag: a game that supports 16 bits still gets an 8-bit
  // screen when 8 is asked for.
  display_options.depth = 8;
  PixelBitmap* screen = open(VIDEO_SUPPORTS_16BIT);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->depth, 8);
  osd_display_shutdown();

  SetUp();
  // The log must be running before the display is opened, because the message looked for below is
  // written during the open.
  log_start();
  display_options.depth = 16;
  display_options.resolution_width = 288;  // would be tweaked VGA otherwise
  display_options.resolution_height = 224;
  screen = open(VIDEO_SUPPORTS_16BIT);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->depth, 16);
  EXPECT_NE(log_text().find("Game needs 16-bit colors. Using VESA\n"), std::string::npos);
  // A size below 320 x 240 would mean tweaked VGA, which has no 16-bit
  // pixels: the picture stays in a VESA mode of that size.
  EXPECT_EQ(display_state.vesa_chosen, 1);
  EXPECT_STREQ(display_state.update_screen_name, "blitscreen_dirty0_vesa_1x_1x_16bpp");
}

TEST_F(DisplayMode, SmallModeMovesTheFirstShownColumnWithinLimits) {
  display_options.resolution_width = 320;
  display_options.resolution_height = 240;
  machine.visible_rect = {0, 383, 0, 223};  // 384 wide, more than the mode
  machine.bitmap_width = 384;
  display_options.skipcolumns = 500;       // asks past the last column
  ASSERT_NE(open(), nullptr);
  const DisplayState& d = display_state;
  EXPECT_EQ(d.gfx_picture_left, 0);
  EXPECT_EQ(d.gfx_display_columns, 320);
  // 384 visible columns less the 320 shown leave 64 as the furthest start, and the 500 asked for
  // is cut down to that.
  EXPECT_EQ(d.skipcolumns_highest, 64);
  EXPECT_EQ(d.skipcolumns, 64);
}

TEST_F(DisplayMode, FrameSkipLevelIsClampedAtOpen) {
  // The accepted levels run from 0 to 11: values outside are moved to the nearer end, and 5 passes
  // unchanged.
  for (auto [given, used] : {std::pair{15, 11}, std::pair{-3, 0}, std::pair{5, 5}}) {
    display_options.frameskip = given;
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(present_state.frameskip, used);
    osd_display_shutdown();
  }
}

TEST_F(DisplayMode, OneSidedResolutionIsRefused) {
  display_options.resolution_width = 640;
  display_state.vesa_chosen = 1;
  display_options_apply();
  display_state.gfx_height = 0;
  display_state.gfx_width = 0;  // automatic choice fills both
  machine.screen_flags = 0;
  display_mode_choose();
  EXPECT_GT(display_state.gfx_height, 0);
  // Leaves a width without a height. display_mode_set must answer this with a message on standard
  // output and a result of 0.
  display_state.gfx_height = 0;
  PixelBitmap* b = osd_bitmap_build(320, 224, 8);
  testing::internal::CaptureStdout();
  EXPECT_EQ(display_mode_set(320, 224, 0, b), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Please specify height AND width (e.g. -640x480)\n");
  osd_bitmap_discard(b);
}

// A library whose modes fail by a script, recording every attempt.
struct ScriptedLibrary {
  // The members are static because the library's entries are plain function pointers, whose
  // lambdas cannot capture anything. The values therefore outlast a test, so each test clears the
  // attempts and sets accept before opening.
  static inline std::string attempts;
  static inline int depth = 8;
  static inline bool (*accept)(int driver, int w, int h, int depth) = nullptr;
  static GameLibrary make() {
    GameLibrary lib = *display_memory_library();
    lib.gfx_mode_set = [](int driver, int w, int h) {
      // Text mode succeeds without being recorded and without asking accept, so the attempts hold
      // graphics modes only.
      if (driver == DISPLAY_DRIVER_TEXT) return 0;
      // The depth is the one last given to gfx_depth_select, so an entry such as "4:640x480@16 "
      // also shows that the depth was selected before the mode.
      attempts += std::to_string(driver) + ":" + std::to_string(w) + "x" + std::to_string(h) + "@" +
                  std::to_string(depth) + " ";
      return accept(driver, w, h, depth) ? 0 : -1;
    };
    lib.gfx_depth_select = [](int d) { depth = d; };
    lib.error_text = [] { return "no such mode"; };
    return lib;
  }
};

TEST_F(DisplayMode, VesaSearchRetriesFifteenBitThenTheNextDriver) {
  // Static because only its address is handed over, and TearDown shuts the display down after the
  // test body's locals are gone.
  static GameLibrary lib = ScriptedLibrary::make();
  display_library_set(&lib);
  ScriptedLibrary::attempts.clear();
  ScriptedLibrary::accept = [](int driver, int, int, int depth) {
    return driver == DISPLAY_DRIVER_VESA2B && depth == 15;
  };
  display_options.vesa = 1;
  display_options.vesamode = DISPLAY_DRIVER_VESA3;
  display_options.resolution_width = 640;
  display_options.resolution_height = 480;
  ASSERT_NE(open(VIDEO_SUPPORTS_16BIT), nullptr);
  // Each driver is tried at 16 bits and then at 15 before the search steps down to the next one,
  // from 4 through 3 to 2. The last entry is the first that accept allows.
  EXPECT_EQ(ScriptedLibrary::attempts,
            "4:640x480@16 4:640x480@15 3:640x480@16 3:640x480@15 2:640x480@16 2:640x480@15 ");
  EXPECT_EQ(display_state.gfx_driver_id, DISPLAY_DRIVER_VESA2B);
  EXPECT_EQ(display_state.frame_buffer.depth, 15);
}

TEST_F(DisplayMode, AutomaticSizeGrowsUntilAModeIsFoundOrFails) {
  static GameLibrary lib = ScriptedLibrary::make();
  display_library_set(&lib);
  ScriptedLibrary::attempts.clear();
  ScriptedLibrary::accept = [](int, int w, int, int) { return w >= 640; };
  display_options.scanlines = 0;  // 320 x 240 first
  ASSERT_NE(open(), nullptr);
  // 320 x 240 is refused, so the search goes on to 640 x 480. The scale must follow the size
  // finally set: the picture is now doubled, and its left border is (640 - 608) / 2 = 16.
  EXPECT_EQ(ScriptedLibrary::attempts, "0:320x240@8 0:640x480@8 ");
  EXPECT_EQ(display_state.scale_2x2, 1);
  EXPECT_EQ(display_state.gfx_picture_left, 16);
  osd_display_shutdown();

  SetUp();
  // SetUp has put the memory library back, so the scripted one must be chosen again.
  display_library_set(&lib);
  ScriptedLibrary::attempts.clear();
  ScriptedLibrary::accept = [](int, int, int, int) { return false; };
  testing::internal::CaptureStdout();
  EXPECT_EQ(open(), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  // A search limited to position 0 tests that the output starts with this text, leaving the list
  // of causes free to change.
  EXPECT_EQ(out.rfind("\nNo 8-bit 640x480 VESA mode available.\n\nPossible causes:\n", 0), 0u) << out;
}

// The retrace of a display of `rate` Hz on the fake clock.
template <int rate>
void retrace_at() {
  // The division drops the fraction, so the period can be slightly short and the measured rate
  // slightly high. A clock standing exactly on a retrace moves on by a whole period, so every wait
  // takes time.
  constexpr uint64_t period = HOST_CLOCKS_PER_SEC / rate;
  display_test::fake_now = (display_test::fake_now / period + 1) * period;
}

TEST_F(DisplayMode, VsyncMeasuresTheRefreshAndNeverDividesByZero) {
  static GameLibrary lib120 = *display_memory_library();
  lib120.wait_retrace = retrace_at<120>;
  static GameLibrary lib50 = *display_memory_library();
  lib50.wait_retrace = retrace_at<50>;
  display_options.vsync = 1;

  display_library_set(&lib120);
  Machine->sample_rate = 44100;
  ASSERT_NE(open(), nullptr);
  // The 120 Hz display counts as 60 for a game of 60 frames a second. The sample rate is then
  // scaled by the small difference between the game's rate and the measured one.
  EXPECT_EQ(display_state.refresh_rate, 60);
  EXPECT_EQ(Machine->sample_rate, 44099);  // 44100 x 60 / 60.0002, truncated
  osd_display_shutdown();

  SetUp();
  display_options.vsync = 1;
  display_library_set(&lib50);
  // A 50 Hz display cannot keep up with 60 frames a second, so the open is refused.
  EXPECT_EQ(open(), nullptr);

  SetUp();  // no retrace at all and a clock that stands still
  display_options.vsync = 1;
  EXPECT_NE(open(), nullptr);
  // With zero time measured there is no rate to compute, and the result is the game's own 60.
  EXPECT_EQ(display_state.refresh_rate, 60);
}

TEST_F(DisplayMode, BlitterChoiceFollowsDepthScaleAndDirtyAreas) {
  struct Case {
    uint32_t flags;
    int depth, eagle, scanlines, stretch;
    const char* blitter;
  };
  machine.visible_rect = {0, 255, 0, 223};
  machine.bitmap_width = 256;
  // Sixteen bits rule out tweaked VGA even at this small size. Eagle is used only without dirty
  // marking; with it, the ordinary doubling blitter is chosen. Stretch replaces equal doubling by
  // 3 x 2 or 4 x 3, and the 1:2 pixel shape doubles the lines alone. The "s" after the line factor
  // appears with scanlines on.
  const Case cases[] = {
      {VIDEO_SUPPORTS_DIRTY, 8, 0, 1, 0, "blitscreen_dirty1_vga"},
      {VIDEO_SUPPORTS_16BIT, 16, 0, 1, 0, "blitscreen_dirty0_vesa_2x_2xs_16bpp"},
      {VIDEO_SUPPORTS_16BIT, 16, 1, 1, 0, "blitscreen_eagle_16bpp"},
      {VIDEO_SUPPORTS_16BIT | VIDEO_SUPPORTS_DIRTY, 16, 1, 1, 0, "blitscreen_dirty1_vesa_2x_2xs_16bpp"},
      {0, 8, 0, 1, 1, "blitscreen_dirty0_vesa_3x_2xs_8bpp"},
      {VIDEO_SUPPORTS_DIRTY, 8, 0, 0, 2, "blitscreen_dirty1_vesa_4x_3x_8bpp"},
      {VIDEO_PIXEL_ASPECT_RATIO_1_2, 8, 0, 0, 0, "blitscreen_dirty0_vesa_1x_2x_8bpp"},
  };
  for (const Case& c : cases) {
    SetUp();
    // SetUp restores the default area on every pass, so the 256-wide one has to be set again after
    // it.
    machine.visible_rect = {0, 255, 0, 223};
    machine.bitmap_width = 256;
    display_options.depth = c.depth;
    display_options.eagle = c.eagle;
    display_options.scanlines = c.scanlines;
    display_options.stretch = c.stretch;
    ASSERT_NE(open(c.flags), nullptr) << c.blitter;
    EXPECT_STREQ(display_state.update_screen_name, c.blitter);
    osd_display_shutdown();
  }
}

TEST_F(DisplayMode, ScreenWipeMarksEverythingDirty) {
  PixelBitmap* screen = open(VIDEO_SUPPORTS_DIRTY);
  ASSERT_NE(screen, nullptr);
  // Clears whatever marks the open has left, so that those found below can only come from the
  // wipe.
  std::fill(display_state.cells_marked_now.begin(), display_state.cells_marked_now.end(), 0);
  osd_bitmap_wipe(screen);
  EXPECT_EQ(display_state.cells_marked_now[display_cell_index(0, 0)], 1);
  // 303, 223 is the last pixel of the 304 x 224 picture, so the two checks cover opposite corners
  // of the grid.
  EXPECT_EQ(display_state.cells_marked_now[display_cell_index(303, 223)], 1);
}

TEST_F(DisplayMode, DirtyGridsFitLargeModes) {
  display_options.resolution_width = 4096;
  display_options.resolution_height = 3072;
  machine.bitmap_width = 4000;
  machine.bitmap_height = 3000;
  machine.visible_rect = {0, 3999, 0, 2999};
  ASSERT_NE(open(VIDEO_SUPPORTS_DIRTY), nullptr);
  std::fill(display_state.cells_marked_now.begin(), display_state.cells_marked_now.end(), 0);
  // Marks the last ten pixels each way, whose cells lie at the far end of the grid, where a grid
  // sized for smaller modes would be too short.
  osd_region_dirty(3990, 2990, 3999, 2999, 0);
  const size_t cell = display_cell_index(3990, 2990);
  // Has to be an ASSERT: carrying on with a bad index would read outside the vector on the next
  // line.
  ASSERT_LT(cell, display_state.cells_marked_now.size());
  EXPECT_EQ(display_state.cells_marked_now[cell], 1);
  display_state.update_screen();  // the dirty blitter walks the whole grid
}

}  // namespace

#include "host/options.h"

namespace {

TEST_F(DisplayFixture, HostOptionsReachTheDisplayState) {
  const HostOptions saved = host_options;
  host_options.resolution_width = 800;
  host_options.resolution_height = 600;
  host_options.vesa = 1;
  host_options.vesamode = VESA_VBE3;
  host_options.double_ = 0;
  host_options.frameskip = 4;
  host_options.autoframeskip = 1;
  host_options.gamma = 1.5f;
  std::snprintf(host_options.pcx_dir, sizeof host_options.pcx_dir, "%s", "shots");
  display_options_load();
  // Restored before the checks, so the global options are back whatever fails below, and the
  // expected values must already have been copied out.
  host_options = saved;
  EXPECT_EQ(display_state.gfx_width, 800);
  EXPECT_EQ(display_state.gfx_height, 600);
  EXPECT_EQ(display_state.gfx_driver_id, DISPLAY_DRIVER_VESA3);
  EXPECT_EQ(display_state.scale_2x2, 0);
  EXPECT_EQ(present_state.frameskip, 4);
  EXPECT_EQ(present_state.frameskip_auto, 1);
  EXPECT_EQ(colors_state.gamma_value, 1.5f);
  EXPECT_EQ(display_options.pcx_dir, "shots");
}

}  // namespace

namespace {

using display_test::DisplayFixture;

TEST_F(DisplayFixture, CentringTurnsTheVisibleAreaIntoScreenOrientation) {
  struct Case {
    uint32_t orientation;
    int visible_width, visible_height, skipcolumns, skiplines, gfx_width, left, top;
  };
  // Visible area x 0..303, y 16..223 of a 320 x 224 bitmap.
  const Case cases[] = {
      {0, 304, 208, 0, 16, 640, 16, 32},
      {ORIENTATION_FLIP_X, 304, 208, 16, 16, 640, 16, 32},
      {ORIENTATION_FLIP_Y, 304, 208, 0, 0, 640, 16, 32},
      {ORIENTATION_SWAP_XY, 208, 304, 16, 0, 512, 152, 40},
  };
  for (const Case& c : cases) {
    SetUp();
    // Must come after SetUp, which sets the orientation to 0, and before the open, which works out
    // the placement.
    Machine->orientation = c.orientation;
    machine.visible_rect = {0, 303, 16, 223};
    ASSERT_NE(open(), nullptr) << c.orientation;
    const DisplayState& d = display_state;
    EXPECT_EQ(d.visible_width, c.visible_width) << c.orientation;
    EXPECT_EQ(d.visible_height, c.visible_height) << c.orientation;
    EXPECT_EQ(d.skipcolumns, c.skipcolumns) << c.orientation;
    EXPECT_EQ(d.skiplines, c.skiplines) << c.orientation;
    EXPECT_EQ(d.gfx_width, c.gfx_width) << c.orientation;
    EXPECT_EQ(d.gfx_picture_left, c.left) << c.orientation;
    EXPECT_EQ(d.gfx_picture_top, c.top) << c.orientation;
    osd_display_shutdown();
  }
}

TEST_F(DisplayFixture, VectorBitmapFitsTheModeInMultiplesOfFour) {
  struct Case {
    uint32_t orientation;
    int width, height, fit_width, fit_height;
  };
  // The shape is kept and the tighter side decides. Swapped, 300 x 400 on screen grows by 480 /
  // 400 = 1.2 to 360 x 480, which is 480 x 360 in the bitmap's own axes.
  const Case cases[] = {
      {0, 400, 300, 640, 480},
      {ORIENTATION_SWAP_XY, 400, 300, 480, 360},  // 300 x 400 on screen
      {0, 333, 333, 480, 480},
  };
  for (const Case& c : cases) {
    Machine->orientation = c.orientation;
    // The sizes are passed by address and replaced by the fitted ones, so the case itself stays
    // untouched.
    int w = c.width, h = c.height;
    vector_bitmap_fit(640, 480, &w, &h);
    EXPECT_EQ(w, c.fit_width);
    EXPECT_EQ(h, c.fit_height);
  }
}

}  // namespace

namespace {

// With scanlines on, a frame the user interface drew on is shown without
// them, so that its inverse lines stay readable; the game's own frames keep
// them.
TEST_F(DisplayMode, FramesTheUserInterfaceDrewOnAreShownWithoutScanlines) {
  display_options.scanlines = 1;
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  ASSERT_STREQ(display_state.update_screen_name, "blitscreen_dirty0_vesa_2x_2xs_8bpp");
  // ui_draw_box takes no bitmap, so the picture has to be reachable through the machine.
  Machine->screen = screen;
  // Any colour but 0 would do: it tells a drawn line from the black one that scanlines leave.
  for (int y = 0; y < screen->height; ++y) std::fill(screen->rows[y], screen->rows[y] + screen->width, 7);
  const DisplayState& d = display_state;
  // A pixel of the game's picture well away from the box below.
  auto shown = [&](int sub_line) {
    return d.frame_buffer.lines[static_cast<size_t>(d.gfx_picture_top + 2 * 200 + sub_line)][d.gfx_picture_left + 2 * 200];
  };
  struct Case {
    const char* name;
    bool ui_draws;
    int second_line;
  } cases[] = {
      {.name = "the game's frame", .ui_draws = false, .second_line = 0},
      {.name = "a menu's frame", .ui_draws = true, .second_line = 7},
      {.name = "the game's frame again", .ui_draws = false, .second_line = 0},
  };
  // The cases share one open display, and their order matters: the last shows that the change
  // lasts for a single frame and that the second lines become black again.
  for (const Case& c : cases) {
    if (c.ui_draws) ui_draw_box(0, 0, 40, 20);
    display_state.update_screen();
    EXPECT_EQ(shown(0), 7) << c.name;
    EXPECT_EQ(shown(1), c.second_line) << c.name;
  }
  // TearDown shuts the display down before it restores the machine, so the pointer to the screen
  // is dropped first.
  Machine->screen = nullptr;
}

}  // namespace
