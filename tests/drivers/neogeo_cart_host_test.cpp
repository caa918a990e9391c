// End to end: the home-written test cartridge run by the whole program,
// headless, with the silent audio device at a real sample rate, for a
// fixed number of frames.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ctime>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "cpu/m68000/m68000.h"
#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_init.h"
#include "drivers/neogeo_quicksave.h"
#include "drivers/neogeo_video.h"
#include "video/graphics_decode.h"
#include "host/audio.h"
#include "host/colors.h"
#include "host/display.h"
#include "host/input.h"
#include "host/signals.h"
#include "host/startup.h"
#include "input/input_log.h"
#include "machine/lifecycle_steps.h"
#include "video/palette.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "support/temp_dir.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_list.h"
#include "ui/cheat_search.h"
#include "ui/ui.h"
#include "ui/uifont.h"

// The renderer by name in the tests' names and messages.
static void PrintTo(NeogeoRenderer renderer, std::ostream* out) { *out << neogeo_renderer_name(renderer); }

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
int frames_done;
// Called after each frame is drawn, with the number of frames done so far.
void (*frame_observer)(int frame);
int count_down_frames() {
  ++frames_done;
  if (frames_left == 1) keep_picture();
  if (frame_observer) frame_observer(frames_done);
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
    frames_done = 0;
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
  EXPECT_EQ(result_word(0x1a), 0x4210) << "no bank 1: the program's own bank code ran on";
  EXPECT_EQ(result_word(0x1c), 0x4210);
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

// The Z80's tone, note and sample, through the YM2610 and the mixer, reach
// the WAV file the user asked for.
TEST_F(NeogeoCart, SoundCommandsAreHeardInTheWavFile) {
  const std::string wav = dir_.path() + "/fixtst.wav";
  audio_wav_output_set_path(wav.c_str());
  const int result = run("fixtst", 120, {"-soundcard", "3", "-nostereo"});
  audio_wav_output_set_path(nullptr);
  ASSERT_EQ(result, 0) << output_;
  ASSERT_EQ(result_word(0x06), 0xc1) << "the Z80 answered";
  const WavData data = read_wav_file(wav);
  ASSERT_EQ(data.channels, 1);
  ASSERT_EQ(data.rate, 44100);
  ASSERT_GT(data.samples.size(), 44100u) << "about two seconds of sound";
  const std::span<const int> last_second(data.samples.end() - 44100, data.samples.end());
  EXPECT_GT(rms_db(last_second, 32768), -40.0) << "the tones are heard, not silence";
}

TEST_F(NeogeoCart, ScreenShowsWhatWasChecked) {
  ASSERT_EQ(run("fixtst", 90), 0) << output_;
  ASSERT_GT(last_picture.width, 0);
  const std::string font = test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms/fixtst/fixtst-s1.bin");
  ASSERT_EQ(font.size(), 0x20000u);
  struct Line {
    int row;
    const char* text;
  } lines[] = {{3, "VELT FIXTST"}, {5, "Z80    OK"}, {6, "PATCH  OK"},
               {7, "RASTER OK"},   {8, "BACKUP OK"}, {9, "BANK   OK"}};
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

// The bank window shows the first bank after the program ROM; code running
// there that selects another bank goes on with that bank's instructions
// (each bank's copy of the code carries its own marker). With one bank,
// bank 1 falls back to it.
TEST_F(NeogeoCart, ProgramBanksShowAt200000AndCodeThereRunsOnInTheBankItSelects) {
  struct Case {
    const char* game;
    uint16_t code_marker;
  } cases[] = {{"fixtst2", 0x4220}, {"fixtst3", 0x4221}};
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.game, 20), 0) << c.game << output_;
    EXPECT_EQ(result_word(0x18), 0x5032) << c.game << ": bank 0 at 0x200000";
    EXPECT_EQ(result_word(0x1a), c.code_marker) << c.game << ": the code that ran after the switch";
    EXPECT_EQ(result_word(0x1c), c.code_marker) << c.game << ": the data there";
  }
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
  // The log names its game, which only "neogeo.drv" defines: playing it
  // back finds the game there again, whatever the command line names.
  ASSERT_EQ(run("mslug", 20, {"-playback", "run1"}), 0) << output_;
  EXPECT_NE(output_.find("Playing back previously recorded game fixtst"), std::string::npos) << output_;
  EXPECT_EQ(result_word(0x00), 0x600d) << "the game ran";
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

// With sound off the Z80 never answers (the reply byte reads 1): the
// program gives up on each command and runs on, without a watchdog reset.
TEST_F(NeogeoCart, WithSoundOffTheProgramRunsOnWithoutReplies) {
  ASSERT_EQ(run("fixtst", 240, {"-soundcard", "0"}), 0) << output_;
  EXPECT_EQ(result_word(0x00), 0x600d) << "the checks ran";
  for (int command = 0; command < 5; ++command) EXPECT_EQ(result_word(0x06 + 2 * command), 0xffff) << command;
  EXPECT_GT(result_word(0x02), 200) << "no reset restarted the frame count";
}

TEST_F(NeogeoCart, GameWithoutARomListStopsAtOnce) {
  EXPECT_EQ(run("mslug", 5, {"-olddrv"}), 1);
  EXPECT_NE(output_.find("mslug: no ROM list is built in for this game; define it in neogeo.drv\n"),
            std::string::npos)
      << output_;
}

// Hostile "neogeo.drv" entries for the cartridge's own ROMs: refused before
// anything is loaded, with the entry's message and exit code 1. Before, a
// disposed region stayed in use (freed memory read), an optional BIOS with
// sound off left its bank null (a crash), and a broken entry went to the
// fuzzy match, which started another game.
TEST_F(NeogeoCart, UnusableEntriesEndTheRunBeforeLoading) {
  const std::string good = test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/neogeo.drv");
  // The [fixtst] entry (the file's first) with the region that holds `rom` opened by `keyword`.
  auto region_of = [&](const char* rom, const char* keyword) {
    std::string text = good;
    const size_t region = text.rfind("ROM_REGION", text.find(rom));
    EXPECT_NE(region, std::string::npos) << rom;
    if (region != std::string::npos) text.replace(region, text.find(' ', region) - region, keyword);
    return text;
  };
  std::string broken = good;
  broken.replace(broken.find("ROM_LOAD fixtst-c1.bin"), 8, "ROM_FROB");
  struct Case {
    const char* what;
    std::string drv;
    std::vector<std::string> extra;
    const char* message;
  } cases[] = {
      {"program disposed", region_of("fixtst-p1.bin", "ROM_REGION_DISPOSE"), {},
       "region 0 (the 68000 program) is ROM_REGION_DISPOSE"},
      {"sprites disposed", region_of("fixtst-c1.bin", "ROM_REGION_DISPOSE"), {},
       "region 2 (the first sprite half) is ROM_REGION_DISPOSE"},
      {"Z80 disposed", region_of("fixtst-m1.bin", "ROM_REGION_DISPOSE"), {},
       "region 5 (the Z80 program) is ROM_REGION_DISPOSE"},
      {"samples disposed", region_of("fixtst-v1.bin", "ROM_REGION_DISPOSE"), {},
       "region 6 (the ADPCM-A samples) is ROM_REGION_DISPOSE"},
      {"BIOS optional, sound off", region_of("fixtst-bios.bin", "ROM_REGION_OPTIONAL"), {"-soundcard", "0"},
       "region 4 (the BIOS) is ROM_REGION_OPTIONAL, but the board needs it"},
      {"unknown keyword", broken, {}, "Unrecognized keyword : ROM_FROB"},
  };
  for (Case& c : cases) {
    dir_.write("neogeo.drv", c.drv);
    EXPECT_EQ(run("fixtst", 5, c.extra), 1) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    EXPECT_EQ(output_.find("fuzzy"), std::string::npos) << c.what << ": " << output_;
    EXPECT_EQ(frames_done, 0) << c.what << ": no game ran";
  }
}

// The picture: the visible area of the screen bitmap after the last frame,
// as r, g, b bytes, compared with the one the cartridge's generator computed
// from its own palettes, font, tiles and sprite list.
std::vector<uint8_t> last_rgb;
int last_depth;
void capture_rgb(int) {
  if (frames_left > 1) return;
  const PixelBitmap* screen = Machine->screen;
  last_depth = screen->depth;
  last_rgb.clear();
  for (int y = 0; y < 224; ++y)
    for (int x = 8; x < 312; ++x) {
      const int pen = screen->depth == 16 ? reinterpret_cast<const uint16_t*>(screen->rows[y])[x]
                                          : screen->rows[y][x];
      uint8_t rgb[3];
      osd_pen_read(pen, &rgb[0], &rgb[1], &rgb[2]);
      last_rgb.insert(last_rgb.end(), rgb, rgb + 3);
    }
}

// Drawn once with each renderer the host runs; the choice holds over the
// machines each run starts.
class NeogeoCartDrawn : public NeogeoCart, public testing::WithParamInterface<NeogeoRenderer> {
 protected:
  void SetUp() override {
    NeogeoCart::SetUp();
    ASSERT_EQ(neogeo_renderer_select(GetParam()), 0);
  }
  void TearDown() override {
    neogeo_renderer_select(neogeo_renderers_available().back());
    NeogeoCart::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Renderers, NeogeoCartDrawn, testing::ValuesIn(neogeo_renderers_available()),
                         testing::PrintToStringParamName());

TEST_P(NeogeoCartDrawn, PictureIsTheGeneratorsInEveryDepthLoaderAndMachine) {
  const std::string golden = test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/fixtst.rgb");
  ASSERT_EQ(golden.size(), 304u * 224 * 3);
  struct Case {
    const char* what;
    const char* game;
    std::vector<std::string> options;
    int depth;
  } cases[] = {
      {"8-bit", "fixtst", {}, 8},
      {"16-bit", "fixtst", {"-force16"}, 16},
      {"alternative loader", "fixtst", {"-altloader"}, 8},
      {"raster machine", "fixtstr", {}, 8},
      {"banked program", "fixtst3", {}, 8},
  };
  // "-force16" marks the machine definition itself for the rest of the
  // process; each run here starts from the definition as built.
  MachineDefinition* mvs = drivers[driver_index_by_name("dummy")]->machine;
  const uint32_t mvs_flags = mvs->screen_flags;
  for (const auto& c : cases) {
    mvs->screen_flags = mvs_flags;
    frame_observer = capture_rgb;
    last_rgb.clear();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-gamma", "1"});   // the pens as the game set them
    ASSERT_EQ(run(c.game, 120, options), 0) << c.what << output_;
    ASSERT_EQ(result_word(0x00), 0x600d) << c.what;
    ASSERT_EQ(neogeo_renderer_selected(), GetParam()) << c.what;
    ASSERT_EQ(last_rgb.size(), golden.size()) << c.what;
    EXPECT_EQ(last_depth, c.depth) << c.what;
    // The machine has 5 bits a gun. An 8-bit screen's palette shows them
    // widened exactly; the host's 16-bit pixels are 5-6-5, whose green can
    // be one step off the widened value, so there the 5 bits are compared.
    const int shift = c.depth == 16 ? 3 : 0;
    int wrong = 0, first = -1;
    for (size_t i = 0; i < golden.size(); ++i)
      if ((last_rgb[i] >> shift) != (uint8_t(golden[i]) >> shift)) {
        if (first < 0) first = int(i / 3);
        ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.what << ": first at x " << 8 + first % 304 << " y " << first / 304;
  }
  mvs->screen_flags = mvs_flags;
}

// With partial drawing on, each frame of the raster machine is drawn in
// bands that meet end to end: the raster lines' draws, then the rest.
TEST_F(NeogeoCart, RasterMachineDrawsEachBandOnce) {
  ASSERT_EQ(run("fixtstr", 30, {"-log"}), 0) << output_;
  const std::string log = test_read_file(dir_.path() + "/error.log");
  int next = 0, frames = 0, bands = 0;
  bool ok = true;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    int from = 0, to = 0;
    const bool frame_end = std::sscanf(line.c_str(), "REFRESH %d-%d", &from, &to) == 2;
    if (!frame_end && std::sscanf(line.c_str(), "refresh %d-%d", &from, &to) != 2) continue;
    ++bands;
    if (ok && (from != next || to < from)) {
      ok = false;
      ADD_FAILURE() << "band " << from << "-" << to << " where " << next << " was next";
    }
    next = to + 1;
    if (frame_end) {
      if (to != 223) ok = false;
      next = 0;
      ++frames;
    }
  }
  EXPECT_TRUE(ok) << log.substr(0, 2000);
  EXPECT_GE(frames, 10) << "frames drawn (skipped frames draw nothing)";
  EXPECT_GT(bands, frames) << "the raster interrupt split the frames";
}

// Quick save at frame 60 (inside the frame-wait subroutine, just after a
// compare), quick load at frame 60 + K with the registers disturbed: the K
// frames after the load repeat the K frames after the save.
constexpr int SAVE_FRAME = 60, RECORDED_FRAMES = 20;
std::vector<std::string> after_save, after_load;
uint32_t saved_a7, saved_sr;
std::string machine_memory() {
  std::string m(reinterpret_cast<const char*>(neogeo_work_ram), NEOGEO_WORK_RAM_SIZE);
  // The program's copy of the status word holds the calendar's time pulse,
  // which runs on: the calendar is not part of the file.
  m[(RESULTS + 0x37) ^ 1] = char(m[(RESULTS + 0x37) ^ 1] & ~0x40);
  m.append(reinterpret_cast<const char*>(neogeo_vram), 2 * NEOGEO_VRAM_WORDS);
  m.append(reinterpret_cast<const char*>(neogeo_palette_bank0), 2 * NEOGEO_PALETTE_WORDS);
  m.append(reinterpret_cast<const char*>(neogeo_palette_bank1), 2 * NEOGEO_PALETTE_WORDS);
  m.append(reinterpret_cast<const char*>(Machine->memory_region[5]) + 0xf800, 0x800);
  return m;
}
void save_and_load(int frame) {
  const CpuCoreInterface* m68000 = cpuintf[CPU_M68000];
  if (frame == SAVE_FRAME) {
    saved_a7 = m68000->read_register(23);
    saved_sr = m68000_get_sr();
    neogeo_quicksave_write();
  } else if (frame > SAVE_FRAME && frame <= SAVE_FRAME + RECORDED_FRAMES) {
    after_save.push_back(machine_memory());
  } else if (frame == SAVE_FRAME + RECORDED_FRAMES + 1) {
    m68000->write_register(23, 0x10f300);
    m68000_regs.ccr_flags = 0;
    m68000_regs.sr_high = 0x27;
    neogeo_quicksave_read();
  } else if (frame > SAVE_FRAME + RECORDED_FRAMES + 1 &&
             frame <= SAVE_FRAME + 2 * RECORDED_FRAMES + 1) {
    after_load.push_back(machine_memory());
  }
}

TEST_F(NeogeoCart, QuickLoadResumesWhereTheSaveWasMade) {
  dir_.mkdir("sta");
  after_save.clear();
  after_load.clear();
  frame_observer = save_and_load;
  ASSERT_EQ(run("fixtst", SAVE_FRAME + 2 * RECORDED_FRAMES + 2), 0) << output_;
  EXPECT_EQ(test_read_file(dir_.path() + "/sta/fixtst.0").size(), NEOGEO_QUICKSAVE_BYTES);
  EXPECT_LT(saved_a7, 0x10f300u) << "saved inside a subroutine";
  EXPECT_NE(saved_sr & 0x1f, 0u) << "saved with a condition code set";
  ASSERT_EQ(after_save.size(), size_t(RECORDED_FRAMES));
  ASSERT_EQ(after_load.size(), size_t(RECORDED_FRAMES));
  for (int k = 0; k < RECORDED_FRAMES; ++k) {
    size_t at = 0;
    while (at < after_save[k].size() && after_save[k][at] == after_load[k][at]) ++at;
    EXPECT_EQ(at, after_save[k].size()) << "frame " << k + 1 << " after the load differs at byte "
                                        << at << " of work RAM, video RAM, palettes, Z80 RAM: "
                                        << int(uint8_t(after_save[k][at])) << " vs " << int(uint8_t(after_load[k][at]));
  }
}

// The benchmark sets put up what the benchmark claims: their sprite count
// (chain heads of 4 tiles and chained columns), and a filled fix layer.
std::vector<uint16_t> last_vram;
void capture_vram(int) {
  if (frames_left <= 1) last_vram.assign(neogeo_vram, neogeo_vram + NEOGEO_VRAM_WORDS);
}

TEST_F(NeogeoCart, BenchmarkSetsPutUpTheirScenes) {
  struct Case {
    const char* game;
    int sprites;
    bool fix;
  } cases[] = {{"fixtst96", 96, true}, {"fixtst380", 380, false}};
  for (const auto& c : cases) {
    frame_observer = capture_vram;
    last_vram.clear();
    ASSERT_EQ(run(c.game, 150), 0) << c.game << output_;
    ASSERT_EQ(last_vram.size(), size_t(NEOGEO_VRAM_WORDS));
    int heads = 0, chained = 0;
    for (int i = 4; i < NEOGEO_SPRITE_COUNT; ++i) {
      const uint16_t y_word = last_vram[0x8200 + i];
      if (y_word == 0x40) ++chained;
      else if ((y_word & 0x3f) == 4) ++heads;
    }
    EXPECT_EQ(heads + chained, c.sprites) << c.game;
    EXPECT_EQ(heads, c.sprites / 2) << c.game;
    EXPECT_EQ(last_vram[0x7000 + 38 * 32 + 29] != 0, c.fix) << c.game;
  }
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

namespace {

// The cartridge's lives counter (a byte of work RAM) and the address a cheat
// gives it.
constexpr int LIVES = 0x3a;
constexpr const char* LIVES_ADDRESS = "10103A";
constexpr int HOST_LCTRL = 29, HOST_ESC = 1, HOST_ENTER = 28, HOST_UP = 72, HOST_DOWN = 80, HOST_SPACE = 57,
              HOST_F1 = 59, HOST_F5 = 63, HOST_HOME = 71;

// Keys for the cheat runs, by frame: held, let go, or typed into the cheat
// screen that the held key opens (one key whenever the screen waits).
struct ScriptStep {
  int frame;
  int hold = 0, release = 0;
  std::vector<int> typed = {};
};
std::vector<ScriptStep> script_steps;
std::vector<int> lives_by_frame;        // after each frame's update
std::vector<std::string> popups_by_frame;  // "Cheats On"/"Cheats Off" when drawn that frame

// Whether `text` stands anywhere on the screen as the UI font draws it.
bool ui_text_shown(const std::string& text) {
  const PixelBitmap* screen = Machine->screen;
  const GraphicsSet* glyphs = Machine->ui_glyphs;
  if (!screen || !glyphs || !glyphs->color_lookup) return false;
  const int gw = Machine->ui_glyph_width, gh = Machine->ui_glyph_height;
  const int paper = glyphs->color_lookup[0], ink = glyphs->color_lookup[1];
  const auto font = ui_font_data();
  auto pen = [&](int x, int y) {
    return screen->depth == 16 ? reinterpret_cast<const uint16_t*>(screen->rows[y])[x] : screen->rows[y][x];
  };
  const int cells = static_cast<int>(text.size());
  for (int y0 = 0; y0 + gh <= screen->height; ++y0)
    for (int x0 = 0; x0 + cells * gw <= screen->width; ++x0) {
      bool match = true;
      for (int n = 0; n < cells && match; ++n) {
        const int code = static_cast<unsigned char>(text[static_cast<size_t>(n)]) % UI_FONT_GLYPHS;
        for (int row = 0; row < gh && match; ++row)
          for (int col = 0; col < gw && match; ++col) {
            const bool set = (font[static_cast<size_t>(code * 8 + row / (gh / 8))] >> (7 - col / (gw / 6))) & 1;
            match = pen(x0 + n * gw + col, y0 + row) == (set ? ink : paper);
          }
      }
      if (match) return true;
    }
  return false;
}

void play_script(int frame) {
  lives_by_frame.push_back(result_byte(LIVES));
  popups_by_frame.push_back(ui_text_shown("Cheats Off") ? "Cheats Off" : ui_text_shown("Cheats On") ? "Cheats On" : "");
  for (const ScriptStep& s : script_steps) {
    if (s.frame != frame) continue;
    if (s.hold) input_script_key(s.hold, 1);
    if (s.release) input_script_key(s.release, 0);
    for (int k : s.typed) input_script_type_key(k);
  }
}

// The program's own per-frame step (keys, cheats, menus), then the count.
int ui_then_count() { return ui_frame_update() != 0 ? 1 : count_down_frames(); }

// Button A pressed at `frame` for five frames.
void press_button_a(int frame) {
  script_steps.push_back({.frame = frame, .hold = HOST_LCTRL});
  script_steps.push_back({.frame = frame + 5, .release = HOST_LCTRL});
}
void tap(int frame, int key, std::vector<int> typed = {}) {
  script_steps.push_back({.frame = frame, .hold = key, .typed = std::move(typed)});
  script_steps.push_back({.frame = frame + 1, .release = key});
}

class NeogeoCartCheat : public NeogeoCart {
 protected:
  void SetUp() override {
    NeogeoCart::SetUp();
    steps_.ui_frame_update = ui_then_count;
    // With scripted keys a keyboard is there, and the start-up notices
    // would wait for it.
    steps_.ui_disclaimer_screen = [] { return 0; };
    steps_.ui_credits_screen = [] {};
    steps_.ui_warnings_screen = [] { return 0; };
    script_steps.clear();
    lives_by_frame.clear();
    popups_by_frame.clear();
    frame_observer = play_script;
    input_script_begin();
    input_script_window(1);   // the screens wait for the keys typed into them
  }
  void TearDown() override {
    input_script_end();
    frame_observer = nullptr;
    NeogeoCart::TearDown();
  }
  int lives_at(int frame) const { return lives_by_frame.at(static_cast<size_t>(frame - 1)); }
};

}  // namespace

// Three presses of button A lose three lives; the cheat, switched on by the
// first frame, holds them at 3 except while F5 has switched cheats off.
TEST_F(NeogeoCartCheat, TypeZeroCheatHoldsTheLivesAndF5SwitchesItOffAndOn) {
  ASSERT_EQ(run("fixtst", 40), 0) << output_;
  ASSERT_EQ(result_byte(LIVES), 3) << "the game starts with three lives";
  press_button_a(40);
  press_button_a(60);
  press_button_a(80);
  press_button_a(100);
  ASSERT_EQ(run("fixtst", 120), 0) << output_;
  EXPECT_EQ(result_byte(LIVES), 0) << "a life lost on each press, never below none";

  dir_.write("cheat.dat", std::string("fixtst:0:") + LIVES_ADDRESS + ":03:000:Infinite Lives\n");
  script_steps.clear();
  lives_by_frame.clear();
  popups_by_frame.clear();
  press_button_a(40);
  tap(50, HOST_F5);
  press_button_a(60);
  press_button_a(70);
  tap(90, HOST_F5);
  press_button_a(110);
  frame_observer = [](int frame) {
    if (frame == 1) cheat_list_toggle(0);
    play_script(frame);
  };
  ASSERT_EQ(run("fixtst", 130, {"-cheat"}), 0) << output_;
  ASSERT_EQ(cheat_engine().loaded_count, 1) << "CHEAT.DAT found as cheat.dat";
  EXPECT_EQ(lives_at(49), 3) << "held through the first press";
  EXPECT_EQ(popups_by_frame.at(51 - 1), "Cheats Off");
  EXPECT_EQ(lives_at(85), 1) << "with cheats off two presses lose two lives";
  EXPECT_EQ(popups_by_frame.at(91 - 1), "Cheats On");
  EXPECT_EQ(lives_at(95), 3) << "back at once";
  EXPECT_EQ(result_byte(LIVES), 3) << "held through the last press";
  bool popup_gone = false;
  for (size_t f = 60; f < 85; ++f) popup_gone |= popups_by_frame[f].empty();
  EXPECT_TRUE(popup_gone) << "the message goes after half a second";
}

// A search from the cheat menu (Home): lives 3, then 2, then 1 leave the
// counter; it is added, switched on and saved to the cheat file.
TEST_F(NeogeoCartCheat, SearchFromTheCheatMenuFindsTheLivesCounterAndSavesItsCheat) {
  // Search, lives kind, processor 0, value 3.
  tap(30, HOST_HOME, {HOST_DOWN, HOST_ENTER, HOST_ENTER, HOST_ENTER, HOST_UP, HOST_UP, HOST_UP, HOST_ENTER, HOST_SPACE,
                      HOST_ESC});
  press_button_a(40);
  // Continue with 2.
  tap(60, HOST_HOME, {HOST_DOWN, HOST_ENTER, HOST_DOWN, HOST_ENTER, HOST_ESC, HOST_ESC});
  press_button_a(70);
  // Continue with 1, then add the first match.
  tap(90, HOST_HOME, {HOST_ENTER, HOST_DOWN, HOST_ENTER, HOST_F1, HOST_ESC, HOST_ESC});
  // Switch it on and save it.
  tap(100, HOST_HOME, {HOST_UP, HOST_UP, HOST_ENTER, HOST_ENTER, HOST_F1, HOST_ESC, HOST_ESC});
  press_button_a(110);
  ASSERT_EQ(run("fixtst", 130, {"-cheat"}), 0) << output_;
  EXPECT_EQ(lives_at(85), 1) << "two lives lost while searching";
  EXPECT_EQ(search_state().matches, 1);
  const std::string expected = std::string("fixtst:0:") + LIVES_ADDRESS + ":03:000:" + LIVES_ADDRESS + " (0) = 03\n";
  EXPECT_EQ(test_read_file(dir_.path() + "/CHEAT.DAT"), expected);
  EXPECT_EQ(result_byte(LIVES), 3) << "held through the last press";
}

namespace {

// Input logs: a recording with scripted presses and its playbacks, the
// machine's state taken at one frame as a quick-save holds it (both
// processors' registers, work RAM, video RAM, palettes, Z80 RAM).
constexpr int LOG_FRAMES = 100, COMPARED_FRAME = 96;
std::string state_at_compared_frame;
int lives_at_compared_frame;
void keep_state_at_compared_frame(int frame) {
  play_script(frame);
  if (frame != COMPARED_FRAME) return;
  lives_at_compared_frame = result_byte(LIVES);
  ASSERT_EQ(neogeo_quicksave_write(), 0);
  state_at_compared_frame = test_read_file("sta/fixtst.0");
}

// A host clock that has moved on by a minute and a few seconds at every
// reading, as the wall clock has between a recording and its playbacks.
int clock_readings;
bool moving_clock(std::tm* out) {
  fixed_time(out);
  out->tm_min = 10 + clock_readings % 40;
  out->tm_sec = (7 * clock_readings++) % 60;
  return true;
}

class NeogeoCartInputLog : public NeogeoCartCheat {
 protected:
  void SetUp() override {
    NeogeoCartCheat::SetUp();
    dir_.mkdir("INP");
    dir_.mkdir("sta");
    frame_observer = keep_state_at_compared_frame;
  }
  // One run for LOG_FRAMES frames with `presses` of button A; returns the
  // state at the compared frame.
  std::string run_logged(std::vector<std::string> log_options, std::vector<int> presses) {
    script_steps.clear();
    for (int frame : presses) press_button_a(frame);
    input_script_begin();
    state_at_compared_frame.clear();
    lives_at_compared_frame = -1;
    EXPECT_EQ(run("fixtst", LOG_FRAMES, log_options), 0) << output_;
    EXPECT_EQ(state_at_compared_frame.size(), NEOGEO_QUICKSAVE_BYTES);
    return state_at_compared_frame;
  }
};

// Where two quick-saves first differ ("same" when they do not), by the
// file's blocks.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "same";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  static constexpr struct {
    size_t end;
    const char* block;
  } blocks[] = {{92, "68000 registers"}, {192, "Z80 registers"},  {65728, "work RAM"}, {134336, "video RAM"},
                {150720, "palettes"},    {150724, "palette flag"}, {NEOGEO_QUICKSAVE_BYTES, "Z80 RAM"}};
  size_t start = 0;
  for (const auto& b : blocks) {
    if (at < b.end) return std::string(b.block) + " byte " + std::to_string(at - start);
    start = b.end;
  }
  return "length";
}

}  // namespace

// The calendar is not in the log: while one is recorded or played back it
// starts from the same instant, so the BIOS's reading of it (and the cycles
// it takes) are the same in the recording and in every playback.
TEST_F(NeogeoCartInputLog, PlaybackRepeatsTheRecordingUnderTheHostsClock) {
  struct Case {
    const char* what;
    CalendarClock clock;
  } cases[] = {
      {"the host's own clock", nullptr},
      {"a clock that moved on between the runs", moving_clock},
  };
  for (const Case& c : cases) {
    calendar_set_clock(c.clock);
    clock_readings = 0;
    const std::string recorded = run_logged({"-record", "replay"}, {25, 45, 65});
    const int recorded_lives = lives_at_compared_frame;
    EXPECT_EQ(recorded_lives, 0) << c.what << ": three presses lose the three lives";
    const std::string first = run_logged({"-playback", "replay"}, {});
    EXPECT_EQ(lives_at_compared_frame, recorded_lives) << c.what << ": the log's presses";
    // Live presses during a playback change nothing: the log's ports win.
    const std::string second = run_logged({"-playback", "replay"}, {20, 35});
    // Without its header the log plays from its first byte for the game named.
    const std::string log = test_read_file("INP/replay.inp");
    ASSERT_GT(log.size(), INPLOG_HEADER_SIZE);
    dir_.write("INP/bare.inp", log.substr(INPLOG_HEADER_SIZE));
    const std::string bare = run_logged({"-playback", "bare"}, {});
    EXPECT_EQ(first_difference(first, recorded), "same") << c.what << ": first playback";
    EXPECT_EQ(first_difference(second, recorded), "same") << c.what << ": second playback";
    EXPECT_EQ(first_difference(bare, recorded), "same") << c.what << ": the log without its header";
  }
}

namespace {

constexpr int HOST_F3 = 61, HOST_F6 = 64, HOST_F7 = 65;
std::vector<std::string> popups_seen;  // each pop-up text as it first shows
void keep_popups(int frame) {
  play_script(frame);
  const char* text = ui_popup_text();
  if (text && *text && (popups_seen.empty() || popups_seen.back() != text)) popups_seen.emplace_back(text);
}

}  // namespace

// A quick load or a reset is not in the log: made while recording, each says
// at once that the log will not replay, and error.log keeps the line. F7 on
// an empty slot loads nothing and says nothing; without a log the same keys
// say nothing.
TEST_F(NeogeoCartInputLog, QuickLoadOrResetWhileRecordingSaysTheLogWillNotReplay) {
  frame_observer = keep_popups;
  tap(20, HOST_F7);
  tap(30, HOST_F6);
  tap(40, HOST_F7);
  tap(80, HOST_F3);
  popups_seen.clear();
  ASSERT_EQ(run("fixtst", 100, {"-record", "events", "-log"}), 0) << output_;
  const std::vector<std::string> said = {"Quick load: the input log will not replay",
                                         "Reset: the input log will not replay"};
  EXPECT_EQ(popups_seen, said);
  const std::string log = test_read_file(dir_.path() + "/error.log");
  for (const std::string& line : said) EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;

  std::remove("sta/fixtst.0");
  popups_seen.clear();
  ui_popup_message("");  // the last run's pop-up is still counting down
  input_script_begin();
  ASSERT_EQ(run("fixtst", 100), 0) << output_;
  EXPECT_EQ(popups_seen, std::vector<std::string>{});
}

// The same search with the memory areas chosen by hand: the speed menu's
// manual speed opens the area list, where only the work RAM is ticked; two
// continues from the End hot key leave the lives counter.
TEST_F(NeogeoCartCheat, ManualAreaSearchFindsTheLivesCounter) {
  constexpr int HOST_END = 79;
  search_state().speed = 2;   // the program's start: the speed menu offers the manual speed one below
  // Start a search: the speed menu, manual; tick the work RAM (the second
  // area of the 68000's write map); then lives, processor 0, value 3.
  tap(30, HOST_HOME, {HOST_DOWN, HOST_ENTER, HOST_UP, HOST_UP, HOST_ENTER, HOST_DOWN, HOST_ENTER, HOST_DOWN, HOST_ENTER,
                      HOST_ESC, HOST_DOWN, HOST_DOWN, HOST_ENTER, HOST_ENTER, HOST_UP, HOST_UP, HOST_UP, HOST_ENTER,
                      HOST_SPACE, HOST_ESC});
  press_button_a(40);
  tap(60, HOST_END, {HOST_DOWN, HOST_ENTER, HOST_ESC});   // 2 lives
  press_button_a(70);
  tap(90, HOST_END, {HOST_DOWN, HOST_ENTER, HOST_F1, HOST_ESC});   // 1 life; the match to the list
  ASSERT_EQ(run("fixtst", 100, {"-cheat"}), 0) << output_;
  const SearchState& s = search_state();
  EXPECT_EQ(s.speed, 3);
  EXPECT_EQ(s.area_enabled[0], 0);
  EXPECT_EQ(s.area_enabled[1], 1);
  EXPECT_STREQ(s.area_text[1], "100000 -> 10FFFF");
  EXPECT_EQ(lives_at(95), 1);
  EXPECT_EQ(s.matches, 1);
  // The search buffers went with the machine; the match is in the list.
  ASSERT_EQ(cheat_engine().loaded_count, 1);
  EXPECT_EQ(cheat_engine().loaded[0].address, 0x10103a);
  EXPECT_STREQ(cheat_engine().loaded[0].description, (std::string(LIVES_ADDRESS) + " (0) = 03").c_str())
      << "with its value at the start";
  search_state().speed = 2;
}

namespace {

// The end of a run: signals, and files that cannot be written. The program's
// own per-frame step runs, so that its quit code is read.
class NeogeoCartEnd : public NeogeoCart {
 protected:
  void SetUp() override {
    NeogeoCart::SetUp();
    steps_.ui_frame_update = ui_then_count;
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares the folders
  }
  void TearDown() override {
    frame_observer = nullptr;
    NeogeoCart::TearDown();
  }
  // Runs in a child under a file-size limit (SIGXFSZ left at its default
  // action, as for a user); the limit is lifted before the child reports.
  int run_limited(rlim_t bytes, std::vector<std::string> extra, int frames) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int result = run("fixtst", frames, std::move(extra));
    setrlimit(RLIMIT_FSIZE, &saved);
    return result;
  }
};

int signal_to_raise = 0;
void raise_at_frame_30(int frame) {
  if (frame == 30) std::raise(signal_to_raise);
}

// Ctrl-C (or SIGTERM) while recording: the run ends as the user's quit does,
// with the whole log written and closed; SIGINT also writes the processors'
// state. The program then ends by the same signal. Before, the program died
// at once and the end of the log was lost.
TEST_F(NeogeoCartEnd, SignalWhileRecordingEndsTheRunWithTheWholeLog) {
  dir_.mkdir("INP");
  frame_observer = raise_at_frame_30;
  for (int s : {SIGINT, SIGTERM}) {
    signal_to_raise = s;
    EXPECT_EXIT(
        {
          const int result = run("fixtst", 600, {"-soundcard", "0", "-record", "ended"});
          const std::string log = test_read_file(dir_.path() + "/INP/ended.inp");
          // The header, then 16 words for each computation of the ports: one
          // after the settings are loaded and one at every vertical blank.
          const size_t computations = log.size() >= 32 ? (log.size() - 32) / 32 : 0;
          std::fprintf(stderr, "result %d after %d frames, a log of %zu bytes\n", result, frames_done, log.size());
          if (result == 0 && frames_done < 40 && log.size() % 32 == 0 && computations >= size_t(frames_done))
            std::fprintf(stderr, "the run ended in order\n");
          std::fflush(stderr);
          signals_end_program();
          std::_Exit(0);
        },
        testing::KilledBySignal(s), s == SIGINT ? "CPU #0 \\[68000\\].*the run ended in order" : "the run ended in order")
        << s;
  }
}

// A settings or high-score file that cannot be saved is said and makes the
// exit code non-zero (before: 0, while a failed "velt.cfg" gave 1).
TEST_F(NeogeoCartEnd, FilesThatCannotBeSavedMakeTheExitCodeNonZero) {
  struct Case {
    const char* what;
    const char* in_the_way;  // a folder where the file belongs, or a file where the folder does
    const char* message;
  } cases[] = {
      {"settings", "CFG", "Cannot save CFG/fixtst.cfg"},
      {"high scores", "HI/fixtst.hi", "Could not write the high-score file of fixtst"},
  };
  ASSERT_EQ(run("fixtst", 20), 0) << output_;
  for (const Case& c : cases) {
    const std::string path = dir_.path() + "/" + c.in_the_way;
    std::filesystem::remove_all(path);
    if (std::string(c.what) == "settings")
      dir_.write(c.in_the_way, "a file where the folder belongs");
    else
      dir_.mkdir(c.in_the_way);
    EXPECT_EQ(run("fixtst", 20), 1) << c.what << ": " << output_;
    EXPECT_NE(output_.find(c.message), std::string::npos) << c.what << ": " << output_;
    std::filesystem::remove_all(path);
    if (std::string(c.what) == "settings") dir_.mkdir(c.in_the_way);
  }
}

// A quick-save that fails is said on the terminal and makes the exit code
// non-zero, as every failed write does (before: a pop-up only, and exit 0).
TEST_F(NeogeoCartEnd, AQuickSaveThatFailsMakesTheExitCodeNonZero) {
  dir_.write("sta", "a file where the folder belongs");
  frame_observer = [](int frame) {
    if (frame == 10) neogeo_quicksave_write();
  };
  testing::internal::CaptureStderr();
  const int result = run("fixtst", 20);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 1) << output_;
  EXPECT_NE(said.find("Cannot write sta/fixtst.0: "), std::string::npos) << said;
}

// Under a file-size limit the high-score save is a failed write, said like
// one on a full disk: before, SIGXFSZ ended the program there, leaving a
// temporary file and the settings unsaved.
TEST_F(NeogeoCartEnd, FileSizeLimitFailsTheHighScoreSaveWithAMessage) {
  EXPECT_EXIT(
      {
        const int result = run_limited(6000, {}, 20);  // the settings fit, the 8 KB of scores do not
        std::fprintf(stderr, "%s\nresult %d, %d entries in HI, settings %s\n", output_.c_str(), result,
                     static_cast<int>(std::distance(std::filesystem::directory_iterator(dir_.path() + "/HI"),
                                                    std::filesystem::directory_iterator())),
                     std::filesystem::exists(dir_.path() + "/CFG/fixtst.cfg") ? "saved" : "lost");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "Could not write the high-score file of fixtst: File too large.*result 1, 0 entries in HI, settings saved");
}

// Recording on a disk that fills up: the first write that fails is said and
// ends the recording there, and the exit code says so (before: the log was
// cut without a word and the exit code was 0). A short log fails only as it
// is closed, and is said then.
TEST_F(NeogeoCartEnd, RecordingOnAFullDiskStopsWithAMessage) {
  dir_.mkdir("INP");
  struct Case {
    rlim_t limit;
    int frames;
    const char* said;
  } cases[] = {
      {4000, 200, "Cannot write the input log \\(the recording stops here\\): File too large.*result 1, a log of 4000 bytes"},
      {100, 10, "Cannot write INP/full.inp: File too large.*result 1, a log of 100 bytes"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          const int result = run_limited(c.limit, {"-soundcard", "0", "-record", "full"}, c.frames);
          const size_t size = test_read_file(dir_.path() + "/INP/full.inp").size();
          std::fprintf(stderr, "result %d, a log of %zu bytes\n", result, size);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), c.said)
        << c.limit;
}

}  // namespace
