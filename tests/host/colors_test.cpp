/*
 * Checks how game colours become pens, how gamma and brightness turn them into six-bit hardware
 * values, and how the screen is saved as numbered PCX pictures. The tests set display_options
 * first, call the fixture's `open` where a display is needed, and then read colors_state or the
 * files written. Pen changes are gathered until `colors_palette_flush`, so tests that count writes
 * flush and clear their record beforehand. Screenshots go to a folder of the test's own and are
 * read back by the small decoder `pcx_read`.
 */
#include "host/colors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "display_fixture.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

using display_test::DisplayFixture;
namespace fs = std::filesystem;

using Colors = DisplayFixture;

// Colour i takes pen 255 - i, so colour 199 lands on pen 56 and pens 0 and 1 stay free for the
// UI's black and white.
TEST_F(Colors, FewColoursTakePensFromTheTopLeavingBlackAndWhiteToTheUi) {
  std::vector<uint8_t> palette(200 * 3);
  // Red holds the colour's own index, so the 199 found at pen 56 proves which colour went there.
  for (int i = 0; i < 200; i++) palette[3 * i] = static_cast<uint8_t>(i);
  std::vector<uint16_t> pens(200);
  osd_colors_setup(200, palette.data(), pens.data());
  EXPECT_EQ(pens[0], 255);
  EXPECT_EQ(pens[199], 56);
  const auto& copy = colors_state.hardware_palette_copy;
  EXPECT_EQ(copy[0][0] + copy[0][1] + copy[0][2], 0);
  EXPECT_EQ(copy[1][0] + copy[1][1] + copy[1][2], 3 * 255);
  EXPECT_EQ(copy[56][0], 199);
  EXPECT_EQ(colors_state.ui_colortable[0], 0);
  EXPECT_EQ(colors_state.ui_colortable[1], 1);
}

// 256 colours leave no pen spare for the UI, so it borrows the darkest and the brightest game
// colour. Colour 5 trades places with colour 0: it moves to pen 0, and pen 5 then holds colour 0's
// grey of 100. The brightest, colour 9, keeps its pen.
TEST_F(Colors, FullPaletteSwapsTheDarkestColourOntoPenZero) {
  std::vector<uint8_t> palette(256 * 3, 100);
  palette[5 * 3] = palette[5 * 3 + 1] = palette[5 * 3 + 2] = 0;         // black
  palette[9 * 3] = palette[9 * 3 + 1] = palette[9 * 3 + 2] = 250;       // brightest
  std::vector<uint16_t> pens(256);
  osd_colors_setup(256, palette.data(), pens.data());
  EXPECT_EQ(pens[5], 0);
  EXPECT_EQ(pens[0], 5);
  EXPECT_EQ(pens[9], 9);
  EXPECT_EQ(colors_state.ui_colortable[0], 0);
  EXPECT_EQ(colors_state.ui_colortable[1], 9);
  EXPECT_EQ(colors_state.hardware_palette_copy[0][0], 0);
  EXPECT_EQ(colors_state.hardware_palette_copy[5][0], 100);
}

TEST_F(Colors, GammaAndBrightnessGiveSixBitValuesWithoutOverflow) {
  struct Case {
    float gamma;
    int brightness, component, dac;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The corrected value is held within 0 to 255 and then shifted right by 2: at 50 percent 255
  // becomes 127 and then 31, while 128 at 400 percent is cut to 255 and gives 63. A gamma of 0
  // leaves 128 uncorrected, hence 32, and a gamma that is not a number leaves 255 at 63.
  const Case cases[] = {
      {1.0f, 100, 255, 63}, {1.0f, 100, 0, 0},   {1.0f, 50, 255, 31},
      {1.0f, 400, 255, 63}, {1.0f, 400, 128, 63}, {1.0f, -20, 255, 0},
      {0.0f, 100, 128, 32}, {-2.0f, 100, 0, 0},   {nan, 100, 255, 63},
      {2.0f, 100, 64, 31},  // sqrt(64/255) * 255 = 127.7 -> 127 >> 2
  };
  for (const Case& c : cases) {
    colors_state.gamma_value = c.gamma;
    colors_state.brightness_percent = c.brightness;
    EXPECT_EQ(colors_component_correct(c.component), c.dac) << c.gamma << " " << c.brightness;
  }
}

TEST_F(Colors, PenChangesReachTheHardwarePaletteAtTheFlush) {
  // Static, because the lambda below captures nothing and can still reach it. The library copy is
  // static too, so its address remains valid while the fixture shuts down.
  static std::vector<std::array<int, 4>> writes;
  static GameLibrary lib = *display_memory_library();
  lib.palette_write_entry = [](int i, int r, int g, int b) { writes.push_back({i, r, g, b}); };
  display_library_set(&lib);
  display_options.depth = 8;
  ASSERT_NE(open(), nullptr);
  // Writes still pending from opening the display go out here and are then dropped, so the count
  // below covers the pen changes alone.
  colors_palette_flush();
  writes.clear();
  osd_modify_pen(7, 255, 0, 128);
  osd_modify_pen(7, 255, 0, 128);  // unchanged: nothing more to write
  osd_modify_pen(300, 1, 2, 3);    // not a pen
  colors_state.gamma_value = 1.0f;
  colors_palette_flush();
  ASSERT_EQ(writes.size(), 1u);
  // The hardware gets six-bit values, 255 >> 2 = 63 and 128 >> 2 = 32, while `osd_pen_read` below
  // returns the full eight-bit components.
  EXPECT_EQ(writes[0], (std::array<int, 4>{7, 63, 0, 32}));
  uint8_t r, g, b;
  osd_pen_read(7, &r, &g, &b);
  EXPECT_EQ(r + g + b, 255 + 128);

  // Brightness marks every pen but the UI's white one.
  writes.clear();
  osd_brightness_store(50);
  EXPECT_EQ(osd_brightness_fetch(), 50);
  colors_palette_flush();
  EXPECT_EQ(writes.size(), 255u);
}

TEST_F(Colors, DeepColourScreenBuildsItsTableOnceAndIgnoresAdjusters) {
  ASSERT_NE(open(VIDEO_SUPPORTS_16BIT), nullptr);
  ASSERT_EQ(display_state.screen_bitmap->depth, 16);
  // One entry for each colour of five bits per component, red on top: index 31 * 1024 has full red
  // and nothing else. White, 32767, must fill green's sixth bit as well to reach 0xFFFF.
  std::vector<uint16_t> pens(32768);
  colors_state.gamma_value = 1.0f;
  osd_colors_setup(32768, nullptr, pens.data());
  EXPECT_EQ(pens[0], 0);
  EXPECT_EQ(pens[32767], 0xFFFF);
  EXPECT_EQ(pens[31 * 1024], 0xF800);  // pure red in 565
  uint8_t r, g, b;
  osd_pen_read(0xF800, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g + b, 0);
  // The table is already built, so the new gamma is not taken over and the old value is read back.
  osd_gamma_store(2.0f);
  EXPECT_EQ(osd_gamma_fetch(), 1.0f);
  log_start();
  osd_modify_pen(3, 1, 2, 3);
  EXPECT_EQ(log_text(), "error: osd_modify_pen() doesn't work with 16 bit video modes.\n");
}

// Decodes an 8-bit PCX: the picture and the palette.
struct Pcx {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
};
// Expects a 128-byte header, run-length coded lines and a 769-byte palette block at the end. The
// header stores the last column and line, hence the + 1; the picture is taken to start at 0,0. A
// file too short for header and palette gives width 0, which callers use as the sign of a missing
// picture.
Pcx pcx_read(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), {});
  Pcx p;
  if (data.size() < 128 + 769) return p;
  p.width = data[8] + data[9] * 256 + 1;
  p.height = data[10] + data[11] * 256 + 1;
  const int bpl = data[66] + data[67] * 256;
  size_t at = 128;
  for (int y = 0; y < p.height; y++) {
    std::vector<uint8_t> line;
    while (static_cast<int>(line.size()) < bpl && at < data.size()) {
      uint8_t v = data[at++];
      int n = 1;
      // Two set top bits mark a run, with its length in the low six bits and its value in the next
      // byte: 0xC5 0x07 stands for five pixels of 7. A single pixel of 0xC0 or more has to be
      // stored as a run of one.
      if ((v & 0xC0) == 0xC0) {
        n = v & 0x3F;
        v = data[at++];
      }
      line.insert(line.end(), n, v);
    }
    // A stored line may be padded beyond the picture's width; the padding is dropped here.
    p.pixels.insert(p.pixels.end(), line.begin(), line.begin() + p.width);
  }
  // `at` now stands just behind the last line, where the byte 12 introduces 256 colours of three
  // bytes. Without it the palette stays empty.
  if (data[at] == 12) p.palette.assign(data.begin() + at + 1, data.begin() + at + 769);
  return p;
}

TEST_F(Colors, ScreenshotNamesCountUpAndThePictureReadsBack) {
  TempDir temp;
  const fs::path dir = temp.path();
  display_options.pcx_dir = dir.string();
  display_options.depth = 8;
  display_options.scanlines = 0;  // 320 x 240, no doubling
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  // Gives runs of eight equal pixels and, further down, values from 0xC0 up, so both uses of the
  // run code occur in the picture.
  for (int y = 0; y < screen->height; y++)
    for (int x = 0; x < screen->width; x++) screen->rows[y][x] = static_cast<uint8_t>((x / 8 + y) & 0xFF);
  colors_state.hardware_colours[3][0] = 63;  // pen 3 pure red
  display_state.update_screen();

  osd_screenshot_write();
  EXPECT_TRUE(fs::exists(dir / "puzzledp.pcx"));
  { std::ofstream(dir / "puzz0002.pcx") << "taken"; }
  osd_screenshot_write();
  osd_screenshot_write();
  EXPECT_TRUE(fs::exists(dir / "puzz0001.pcx"));
  EXPECT_TRUE(fs::exists(dir / "puzz0003.pcx"));
  // The first shot has the full game name; later ones have four letters and a number. Number 2 is
  // taken, so the third shot moves on to 3 and leaves 4 as the next to try.
  EXPECT_EQ(colors_state.snapshot_number, 4);

  const Pcx p = pcx_read(dir / "puzzledp.pcx");
  // The view from the picture's corner: the bitmap less the skipped columns.
  EXPECT_EQ(p.width, 320 - 8);
  EXPECT_EQ(p.height, 224);
  ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.width) * p.height);
  const DisplayState& d = display_state;
  EXPECT_EQ(p.pixels[0], screen->rows[d.skiplines][d.skipcolumns]);
  EXPECT_EQ(p.pixels[5 * p.width + 100], screen->rows[d.skiplines + 5][d.skipcolumns + 100]);
  ASSERT_EQ(p.palette.size(), 768u);
  // Byte 9 is the red of pen 3; the six-bit 63 set above is stored as a full 255.
  EXPECT_EQ(p.palette[9], 255);

  // A short name from a definition file cannot point elsewhere.
  game.name = "../../x";
  // Back at 0, the next shot uses the whole name again, where each dot and slash must have become
  // an underscore.
  colors_state.snapshot_number = 0;
  osd_screenshot_write();
  EXPECT_TRUE(fs::exists(dir / "______x.pcx"));
}

// The next run of the same process (another game) started with the earlier
// run's brightness and went on with its screenshot numbers.
TEST_F(Colors, ASecondRunStartsWithItsOwnBrightnessAndScreenshotNames) {
  TempDir temp;
  const fs::path dir = temp.path();
  display_options.pcx_dir = dir.string();
  display_options.depth = 8;
  ASSERT_NE(open(), nullptr);
  osd_brightness_store(50);
  osd_screenshot_write();
  ASSERT_TRUE(fs::exists(dir / "puzzledp.pcx"));
  // colors_state is not reset by hand between the runs, so the shutdown or the next open has to
  // bring back brightness 100 and the unnumbered name.
  osd_display_shutdown();

  game.name = "kof98";
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(osd_brightness_fetch(), 100);
  osd_screenshot_write();
  EXPECT_TRUE(fs::exists(dir / "kof98.pcx"));
}

// A FIFO (or any special file) on the picture's name froze the game at the
// snapshot key; on a full disk a cut or empty picture was left behind.
TEST_F(Colors, ScreenshotsSkipSpecialFilesAndLeaveNothingCutShort) {
  TempDir temp;
  const fs::path dir = temp.path();
  display_options.pcx_dir = dir.string();
  display_options.depth = 8;
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(::mkfifo((dir / "puzzledp.pcx").c_str(), 0600), 0);
  // The link's target does not exist, so a test that follows links would call the name free. It
  // must count as taken, which makes puzz0002 the first usable name.
  ASSERT_EQ(::symlink("nowhere", (dir / "puzz0001.pcx").c_str()), 0);
  osd_screenshot_write();  // before: blocked for ever on the FIFO
  EXPECT_TRUE(fs::is_fifo(dir / "puzzledp.pcx"));
  EXPECT_TRUE(fs::is_symlink(dir / "puzz0001.pcx"));
  EXPECT_GT(pcx_read(dir / "puzz0002.pcx").width, 0);

  {
    FileSizeLimit full_disk;
    testing::internal::CaptureStderr();  // (the message cannot reach a file now)
    osd_screenshot_write();
    testing::internal::GetCapturedStderr();
  }
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir)) entries += entry.path().filename() != "";
  // The three are the FIFO, the link and puzz0002.pcx.
  EXPECT_EQ(entries, 3) << "no cut picture, no temporary file";
  EXPECT_FALSE(fs::exists(dir / "puzz0003.pcx"));
}

TEST_F(Colors, ScreenshotFolderIsMadeOnTheFirstShot) {
  const fs::path dir = fs::temp_directory_path() / ("velt_pcx_new_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    const char* folder;
    bool made;  // the picture is there afterwards
  };
  // Just the last folder of the path is made: "PCX" has an existing parent, while "deep" is
  // missing, so the second shot must fail with a message.
  const Case cases[] = {{"PCX", true}, {"deep/PCX", false}};
  display_options.depth = 8;
  PixelBitmap* screen = open();
  ASSERT_NE(screen, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    display_options.pcx_dir = (dir / c.folder).string();
    // Starting from 0 makes both cases look for the same unnumbered picture.
    colors_state.snapshot_number = 0;
    testing::internal::CaptureStderr();
    osd_screenshot_write();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::exists(dir / c.folder / "puzzledp.pcx"), c.made);
    EXPECT_EQ(err.find("Cannot write ") != std::string::npos, !c.made) << "never skipped in silence";
  }
  fs::remove_all(dir);
}

}  // namespace
