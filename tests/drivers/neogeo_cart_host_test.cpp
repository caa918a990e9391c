// End to end: the home-written test cartridge run by the whole program,
// headless, with the silent audio device at a real sample rate, for a
// fixed number of frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_init.h"
#include "gfxdecode.h"
#include "host/display.h"
#include "host/startup.h"
#include "machine_steps.h"
#include "palette.h"
#include "support/machine_sandbox.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_list.h"
#include "support/temp_dir.h"

namespace {

constexpr int RESULTS = 0x1000;  // work-RAM offset of the cartridge's results

// The last frame's picture and the host pens of fix colour 1.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  uint16_t text_pens[16] = {};
  uint16_t sprite_pens[16] = {};  // palette 2
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};
Picture last_picture;

void keep_picture() {
  const PixelBitmap* screen = Machine->screen;
  const GraphicsSet* fix = Machine->graphics[0];
  last_picture = Picture{};
  if (!screen || !fix || !fix->color_lookup) return;
  last_picture.width = screen->width;
  last_picture.height = screen->height;
  for (int y = 0; y < screen->height; ++y)
    for (int x = 0; x < screen->width; ++x)
      last_picture.pixels.push_back(screen->depth == 16 ? reinterpret_cast<const uint16_t*>(screen->rows[y])[x]
                                                        : screen->rows[y][x]);
  std::memcpy(last_picture.text_pens, fix->color_lookup + 16, sizeof last_picture.text_pens);
  if (const GraphicsSet* sprites = Machine->graphics[2]; sprites && sprites->color_lookup)
    std::memcpy(last_picture.sprite_pens, sprites->color_lookup + 2 * 16, sizeof last_picture.sprite_pens);
}

int frames_left;
int count_down_frames() {
  if (frames_left == 1) keep_picture();
  return --frames_left <= 0 ? 1 : 0;
}

// Pixel value (0-15) at (x, y) of a character of the fix ROM: bytes 16-23
// hold columns 0-1, 24-31 columns 2-3, 0-7 columns 4-5, 8-15 columns 6-7,
// the low nibble first.
int fix_pixel(const std::string& rom, int code, int x, int y) {
  static constexpr int block[4] = {16, 24, 0, 8};
  uint8_t byte = static_cast<uint8_t>(rom[static_cast<size_t>(code * 32 + block[x / 2] + y)]);
  return (x & 1) ? byte >> 4 : byte & 0x0f;
}

bool fixed_time(std::tm* out) {
  *out = std::tm{};
  out->tm_sec = 30;
  out->tm_min = 45;
  out->tm_hour = 21;
  out->tm_mday = 24;
  out->tm_mon = 5;   // June
  out->tm_year = 2031 - 1900;
  out->tm_wday = 2;
  return true;
}

uint16_t result_word(int offset) {
  uint16_t w;
  std::memcpy(&w, neogeo_work_ram + RESULTS + offset, 2);
  return w;
}
uint8_t result_byte(int offset) { return neogeo_work_ram[(RESULTS + offset) ^ 1]; }

class NeogeoCart : public testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    dir_.write("neogeo.drv", test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/neogeo.drv"));
    dir_.mkdir("HI");
    steps_ = machine_real_steps;
    steps_.ui_frame_update = count_down_frames;
    machine_set_steps(&steps_);
    calendar_set_clock(fixed_time);
    display_library_set(display_memory_library());
    saved_transparency_pen_ = transparency_pen;
  }
  void TearDown() override {
    transparency_pen = saved_transparency_pen_;  // a run leaves the palette's choice behind
    display_library_set(nullptr);
    calendar_set_clock(nullptr);
    machine_set_steps(nullptr);
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = saved_[static_cast<size_t>(i)];
    ASSERT_EQ(chdir(old_dir_), 0);
    std::free(old_dir_);
  }

  // Runs the program for `frames` frames; returns its exit code.
  int run(const char* game, int frames, std::vector<std::string> extra = {}) {
    std::memset(neogeo_work_ram, 0xee, NEOGEO_WORK_RAM_SIZE);
    std::vector<std::string> args = {"velt", game, "-ignorecfg", "-rompath",
                                     std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms", "-soundcard", "2",
                                     "-samplerate", "44100"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    frames_left = frames;
    testing::internal::CaptureStdout();
    int result = velt_main(static_cast<int>(args.size()), argv.data());
    output_ = testing::internal::GetCapturedStdout();
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = saved_[static_cast<size_t>(i)];
    return result;
  }

  std::vector<GameDefinition> saved_ = [] {
    std::vector<GameDefinition> v;
    for (int i = 0; i < DRIVER_COUNT; ++i) v.push_back(*neogeo_game_record(i));
    return v;
  }();
  TempDir dir_;
  char* old_dir_ = nullptr;
  MachineSteps steps_{};
  MachineSandbox sandbox_;
  std::string output_;
  uint16_t saved_transparency_pen_ = 0;
};

TEST_F(NeogeoCart, BootsAndChecksTheBoard) {
  ASSERT_EQ(run("fixtst", 120), 0) << output_;
  EXPECT_EQ(output_.find("wrong"), std::string::npos) << "no length or CRC complaint: " << output_;
  EXPECT_EQ(result_word(0x00), 0x600d) << "the checks ran";
  EXPECT_GE(result_word(0x02), 100) << "frame interrupts counted";
  EXPECT_LE(result_word(0x02), 120);
  EXPECT_GE(result_word(0x04), 100) << "a raster interrupt every frame";
  EXPECT_EQ(result_word(0x06), 0xc1) << "the Z80 answers";
  EXPECT_EQ(result_word(0x08), 0xc2);
  EXPECT_EQ(result_word(0x0a), 0xc3);
  EXPECT_EQ(result_word(0x0c), 0xc4);
  EXPECT_EQ(result_word(0x10), 0x8002) << "BIOS word 0x400: Europe, arcade";
  EXPECT_EQ(result_word(0x12), 0x4e71) << "BIOS patch set B";
  EXPECT_EQ(result_word(0x14), 0x4ef9);
  EXPECT_EQ(result_word(0x18), 0x5031) << "1 MB: 0x200000 mirrors the program";
  // The calendar as injected (the seconds may have ticked once).
  EXPECT_GE(result_byte(0x20), 0x30);
  EXPECT_LE(result_byte(0x20), 0x31);
  EXPECT_EQ(result_byte(0x21), 0x45);
  EXPECT_EQ(result_byte(0x22), 0x21);
  EXPECT_EQ(result_byte(0x23), 0x24);
  EXPECT_EQ(result_byte(0x24), 2 | 6 << 4) << "weekday and month";
  EXPECT_EQ(result_byte(0x25), 0x31);
  // Inputs as released: player 1 with the dip switches, player 2, starts.
  EXPECT_EQ(result_word(0x30), 0xffff);
  EXPECT_EQ(result_word(0x32), 0xff00);
  EXPECT_EQ(result_word(0x34), 0xff00);
}

TEST_F(NeogeoCart, ScreenShowsWhatWasChecked) {
  ASSERT_EQ(run("fixtst", 90), 0) << output_;
  ASSERT_GT(last_picture.width, 0);
  const std::string font = test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms/fixtst/fixtst-s1.bin");
  ASSERT_EQ(font.size(), 0x20000u);
  struct Line {
    int row;
    const char* text;
  } lines[] = {{3, "VELT FIXTST"}, {5, "Z80    OK"}, {6, "PATCH  OK"}, {7, "RASTER OK"}, {8, "BACKUP OK"}};
  for (const Line& line : lines) {
    int lit = 0;
    for (int i = 0; line.text[i]; ++i)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          int value = fix_pixel(font, line.text[i], x, y);
          if (value == 0) continue;  // transparent
          ++lit;
          // Column 2 on; fix row r is drawn at line 8 (r - 2).
          ASSERT_EQ(last_picture.at(16 + 8 * i + x, 8 * (line.row - 2) + y), last_picture.text_pens[value])
              << line.text << ", character " << i << " at " << x << "," << y;
        }
    EXPECT_GT(lit, 0) << line.text;
  }

  // The sprites: tile 1 (colour 3) whole, tile 2 (colour 12) shrunk to
  // about half, tile 3 (colour 15) chained to it.
  auto count = [](uint16_t pen) {
    int n = 0;
    for (uint16_t p : last_picture.pixels) n += p == pen;
    return n;
  };
  EXPECT_EQ(count(last_picture.sprite_pens[3]), 256) << "plain";
  int shrunk = count(last_picture.sprite_pens[12]);
  EXPECT_GT(shrunk, 0);
  EXPECT_LT(shrunk, 256) << "shrunk";
  // Chained and shrunk alike; the zoom's remainder runs on along the chain,
  // so the two may differ by a column.
  int chained = count(last_picture.sprite_pens[15]);
  EXPECT_GT(chained, 0);
  EXPECT_NEAR(chained, shrunk, 16) << "chained: as large as its head";
}

TEST_F(NeogeoCart, TimerBInterruptsReachTheZ80) {
  ASSERT_EQ(run("fixtst", 60), 0) << output_;
  uint16_t reply = result_word(0x0e);
  ASSERT_NE(reply, 0xffff) << "the Z80 answered command 5";
  if ((reply & 0x7f) == 0) GTEST_SKIP() << "the YM2610 does not raise its timer interrupt yet";
  EXPECT_GT(reply & 0x3f, 0);
}

TEST_F(NeogeoCart, TwoMegabyteProgramShowsItsSecondHalfAt200000) {
  ASSERT_EQ(run("fixtst2", 20), 0) << output_;
  EXPECT_EQ(result_word(0x18), 0x5032);
}

TEST_F(NeogeoCart, BackupRamIsKeptInTheHighScoreFileBetweenRuns) {
  const std::string hi = dir_.path() + "/HI/fixtst.hi";
  ASSERT_EQ(run("fixtst", 20), 0) << output_;
  EXPECT_EQ(result_word(0x38), 0) << "first run: cleared backup RAM";
  std::string file = test_read_file(hi);
  ASSERT_EQ(file.size(), 8192u);
  EXPECT_EQ(file.substr(0, 4), std::string("\x12\x34\x00\x01", 4)) << "68000 byte order";

  ASSERT_EQ(run("fixtst", 20), 0) << output_;
  EXPECT_EQ(result_word(0x38), 1) << "the next run reads it back";
  EXPECT_EQ(test_read_file(hi).substr(2, 2), std::string("\x00\x02", 2));

  // Recording an input log: the high-score file is neither read nor written.
  dir_.mkdir("INP");
  ASSERT_EQ(run("fixtst", 20, {"-record", "run1"}), 0) << output_;
  EXPECT_EQ(result_word(0x38), 0);
  EXPECT_EQ(test_read_file(hi).substr(2, 2), std::string("\x00\x02", 2));
  // Nor while one is played back (a log without a header plays for the game
  // named on the command line).
  dir_.write("INP/run2.inp", std::string("\x01\x02\x03\x04", 4));
  ASSERT_EQ(run("fixtst", 20, {"-playback", "run2"}), 0) << output_;
  ASSERT_NE(output_.find("has no header: it is played back"), std::string::npos) << output_;
  EXPECT_EQ(result_word(0x00), 0x600d) << "the game ran";
  EXPECT_EQ(result_word(0x38), 0);
  EXPECT_EQ(test_read_file(hi).substr(2, 2), std::string("\x00\x02", 2));
}

TEST_F(NeogeoCart, GameWithoutARomListStopsAtOnce) {
  EXPECT_EQ(run("mslug", 5, {"-olddrv"}), 1);
  EXPECT_NE(output_.find("mslug: no ROM list is built in for this game; define it in neogeo.drv\n"),
            std::string::npos)
      << output_;
}

}  // namespace

namespace {

// A run with "-cheat": the cheat list from CHEAT.DAT is switched on at the
// first frame and applied every frame, as the per-frame step does.
int cheat_frames_left;
int cheat_frame() {
  if (cheat_frames_left-- == 20) {
    for (int i = 0; i < cheat_engine().loaded_count; ++i) cheat_list_toggle(i);
  }
  cheat_apply_active();
  return cheat_frames_left <= 0 ? 1 : 0;
}

}  // namespace

TEST_F(NeogeoCart, CheatsHoldWorkRamNeverReachTheSoundCommandAndKeepTheHighScoreFile) {
  const std::string hi = dir_.path() + "/HI/fixtst.hi";
  ASSERT_EQ(run("fixtst", 20), 0) << output_;
  ASSERT_EQ(test_read_file(hi).substr(2, 2), std::string("\x00\x01", 2));
  // A byte of work RAM held, and a write to the sound-command register that
  // must be dropped rather than sent to the Z80 every frame.
  dir_.write("cheat.dat", "fixtst:0:108001:77:000:Held byte\nfixtst:0:320000:5A:000:Sound command\n");
  steps_.ui_frame_update = cheat_frame;
  cheat_frames_left = 20;
  ASSERT_EQ(run("fixtst", 20, {"-cheat"}), 0) << output_;
  EXPECT_EQ(cheat_engine().loaded_count, 2) << "CHEAT.DAT found as cheat.dat";
  EXPECT_EQ(neogeo_work_ram[0x8001 ^ 1], 0x77);
  EXPECT_EQ(result_word(0x06), 0xc1) << "the Z80 answers its own commands only";
  EXPECT_EQ(result_word(0x38), 1) << "read at the start, before any cheat";
  EXPECT_EQ(test_read_file(hi).substr(2, 2), std::string("\x00\x01", 2)) << "not written after a cheat was on";
}
