#include "ui/uiscreens.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo.h"
#include "host/input.h"
#include "support/temp_dir.h"
#include "support/host/ui_canvas.h"

namespace {

// A processor row with only its type and clock, the rest empty.
CpuDefinition processor(uint32_t type_and_flags, int32_t clock) {
  CpuDefinition row{};
  row.type_and_flags = type_and_flags;
  row.clock = clock;
  return row;
}

TEST(UiScreens, OkGateWantsOThenK) {
  struct Case {
    std::vector<int> keys;
    int result;   // of the last step
    int state;
  } cases[] = {
      {.keys = {HOST_K, HOST_O, HOST_K}, .result = 0, .state = 2},
      {.keys = {HOST_O, HOST_ESC}, .result = 1, .state = 1},
      {.keys = {HOST_K}, .result = 0, .state = 0},
      {.keys = {HOST_O, HOST_ENTER, HOST_K}, .result = 0, .state = 2},
      {.keys = {HOST_LEFT, HOST_RIGHT}, .result = 0, .state = 2},
      {.keys = {HOST_ESC}, .result = 1, .state = 0},
  };
  for (const Case& c : cases) {
    UiKeys keys;
    int state = 0, result = 0;
    for (int key : c.keys) {
      result = keys.tap(key, [&] { return ui_ok_gate_step(&state); });
      ui_ok_gate_step(&state);   // a pass with the key let go
    }
    EXPECT_EQ(result, c.result) << c.keys.size();
    EXPECT_EQ(state, c.state) << c.keys.size();
  }
}

TEST(UiScreens, GameInformationListsProcessorsSoundAndScreen) {
  struct Case {
    int width, height;
    uint32_t sound_flags, orientation;
    const char* expect;
  } cases[] = {
      {.width = 304, .height = 224, .sound_flags = SOUND_SUPPORTS_STEREO, .orientation = 0,
       .expect = "304 x 224 (H) 60 Hz\npixel aspect ratio 56:57\n"},
      {.width = 320, .height = 240, .sound_flags = 0, .orientation = ORIENTATION_SWAP_XY,
       .expect = "320 x 240 (V) 60 Hz\npixel aspect ratio 1:1\n"},
      {.width = 304, .height = 224, .sound_flags = SOUND_SUPPORTS_STEREO, .orientation = 0, .expect = "\nSound (stereo):\n"},
      {.width = 304, .height = 224, .sound_flags = 0, .orientation = 0, .expect = "\nSound:\n"},
  };
  for (const Case& c : cases) {
    UiCanvas canvas(320, 256, 8, 16, 304, 224);
    MachineDefinition& m = canvas.machine();
    m.cpu[0] = processor(CPU_M68000, 12000000);
    m.cpu[1] = processor(CPU_Z80 | CPU_AUDIO_CPU, 4000000);
    m.visible_rect = {.min_x = 8, .max_x = 8 + c.width - 1, .min_y = 16, .max_y = 16 + c.height - 1};
    m.sound_flags = c.sound_flags;
    m.color_count = 4096;
    m.screen_flags = VIDEO_MODIFIES_PALETTE;
    canvas.game().description = "Fixture Test";
    canvas.game().year = "2026";
    canvas.game().manufacturer = "VELT";
    canvas.game().orientation = c.orientation;
    char text[2048];
    ui_game_info_text(text, sizeof text);
    const std::string info = text;
    EXPECT_NE(info.find(c.expect), std::string::npos) << info;
    const std::string cpus = std::string("Fixture Test\n2026 VELT\n\nCPU:\n") + cpu_model_name(CPU_M68000) +
                             " 12.000000 MHz\n" + cpu_model_name(CPU_Z80) + " 4.000000 MHz (sound)\n";
    EXPECT_EQ(info.rfind(cpus, 0), 0u) << info;
    EXPECT_NE(info.find("4096 colors (dynamic)\n"), std::string::npos) << info;
  }
}

TEST(UiScreens, WarningsOfAGameThatDoesNotWorkNameOnlyThatAndWorkingClones) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  struct Case {
    uint32_t flags;
    const char* present;
    const char* absent;
  } cases[] = {
      {.flags = GAME_NOT_WORKING | GAME_IMPERFECT_COLORS, .present = "THIS GAME DOESN'T WORK PROPERLY", .absent = "colors"},
      {.flags = GAME_IMPERFECT_COLORS | GAME_NO_SOUND,
       .present = "There are known problems with this game:\n\nThe colors aren't 100% accurate.\nThe game lacks sound.\n\n\nType OK to continue",
       .absent = "WORK"},
      {.flags = GAME_IMPERFECT_SOUND, .present = "The sound emulation isn't 100% accurate.\n", .absent = "colors"},
  };
  for (const Case& c : cases) {
    canvas.game().flags = c.flags;
    char text[2048];
    ui_warnings_text(text, sizeof text);
    EXPECT_NE(std::string(text).find(c.present), std::string::npos) << text;
    EXPECT_EQ(std::string(text).find(c.absent), std::string::npos) << text;
  }
}

TEST(UiScreens, GameInformationPageDrawsItsTextInABoxOverTheView) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  canvas.machine().cpu[0] = processor(CPU_M68000, 12000000);
  canvas.machine().visible_rect = {.min_x = 0, .max_x = 303, .min_y = 0, .max_y = 223};
  canvas.game().description = "Fixture Test";
  UiKeys keys;
  EXPECT_EQ(ui_game_info_screen(0), 1);
  EXPECT_EQ(canvas.ui_pen(0, 0), UI_CANVAS_WHITE);
  EXPECT_EQ(canvas.ui_pen(303, 223), UI_CANVAS_WHITE);
  // Longest line "ZUDVELT 0.1" or "pixel aspect ratio 56:57": the first line
  // starts half a glyph inside the message box.
  char text[2048];
  ui_game_info_text(text, sizeof text);
  int found = 0;
  for (int x = 0; x < 304 && !found; ++x)
    for (int y = 0; y < 40 && !found; ++y)
      if (canvas.text_at("Fixture Test", x, y)) found = 1;
  EXPECT_TRUE(found);
  input_script_push_key(HOST_ENTER);
  input_script_key(HOST_ENTER, 1);
  EXPECT_EQ(ui_game_info_screen(0), 0);
}

class HistoryFile : public testing::Test {
 protected:
  // Two games of the built-in list, one a clone of the other when the list
  // has such a pair.
  void SetUp() override {
    for (int i = 0; i < DRIVER_COUNT && drivers[i]; ++i)
      for (int j = 0; j < DRIVER_COUNT && drivers[j]; ++j)
        if (drivers[j]->clone_of == drivers[i]) {
          parent_ = drivers[i];
          clone_ = drivers[j];
        }
    if (!parent_) GTEST_SKIP() << "no clone in the game list";
  }
  FILE* write(const std::string& text) {
    dir_.write("history.dat", text);
    return std::fopen((dir_.path() + "/history.dat").c_str(), "rb");
  }
  // The history screen run from the test folder (its "history.dat"), the
  // index read afresh and forgotten after; what the screen returns.
  int history_screen_in_folder() {
    char* cwd = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
    history_index_forget();
    const int result = ui_history_screen(1);
    history_index_forget();
    EXPECT_EQ(chdir(cwd), 0);
    std::free(cwd);
    return result;
  }
  // Where text line k of the history box stands on a 224-line canvas: lines
  // from the box's top, one and a half glyphs apart.
  static int history_line_y(int k) {
    const int height = (2 * 224 - 8) / (3 * 8) - 8;
    const int upper = (224 - ((3 * height + 1) * 8) / 2) / 2;
    return upper + ((3 * k + 1) * 8) / 2;
  }
  std::string upper(const char* name) {
    std::string s = name;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  TempDir dir_;
  const GameDefinition* parent_ = nullptr;
  const GameDefinition* clone_ = nullptr;
};

TEST_F(HistoryFile, SectionsAreFoundWithEitherLineEnd) {
  struct Case {
    const char* end;
  } cases[] = {{.end = "\n"}, {.end = "\r\n"}};
  for (const Case& c : cases) {
    const std::string e = c.end;
    FILE* f = write("# comment" + e + "[" + upper(parent_->name) + "]" + e + "#skipped" + e + "Line one" + e +
                    "Line two" + e + "[unknownname]" + e + "other" + e + "[" + clone_->name + "]" + e + ".end" + e +
                    "never" + e);
    ASSERT_NE(f, nullptr);
    std::vector<HistoryIndexEntry> index;
    EXPECT_EQ(history_index_build(f, index), 2) << "line end " << e.size();
    char text[256];
    EXPECT_EQ(history_text_load(parent_, text, sizeof text, f, index), 0);
    EXPECT_EQ(std::string(text), "Line one\nLine two\n");
    EXPECT_EQ(history_text_load(clone_, text, sizeof text, f, index), 0);
    EXPECT_EQ(std::string(text), "");   // begins with a "." line
    EXPECT_EQ(history_text_load(drivers[0] == parent_ || drivers[0] == clone_ ? nullptr : drivers[0], text,
                                sizeof text, f, index),
              1);
    std::fclose(f);
  }
}

TEST_F(HistoryFile, NamesAreMatchedWholeAndLongTextsCutAtAWholeLine) {
  std::string body;
  for (int i = 0; i < 200; ++i) body += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
  // A longer name that begins with the game's name is another game.
  FILE* f = write(std::string("[") + parent_->name + "xxxxxxxxxxxx]\nwrong\n[" + parent_->name + "]\n" + body);
  ASSERT_NE(f, nullptr);
  std::vector<HistoryIndexEntry> index;
  EXPECT_EQ(history_index_build(f, index), 1);
  std::vector<char> text(HISTORY_TEXT_BYTES);
  EXPECT_EQ(history_text_load(parent_, text.data(), text.size(), f, index), 0);
  const std::string loaded = text.data();
  EXPECT_EQ(loaded.size(), 81u * 100u);   // 82 lines would reach 8192
  EXPECT_EQ(loaded.back(), '\n');
  EXPECT_EQ(loaded.find("wrong"), std::string::npos);
  std::fclose(f);
}

TEST(UiScreens, ScrolledTextShowsArrowsAndHoldsItsPosition) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Line " + std::to_string(10 + i) + "\n";
  // Five slots of 12 pixels in a box of 64 from 80.
  auto slot_y = [](int k) { return 80 + ((3 * k + 1) * 8) / 2; };
  struct Case {
    int scroll, held;
    std::string first;   // in slot 1 (slot 0 holds the arrow up once scrolled)
  } cases[] = {
      {.scroll = 0, .held = 0, .first = "Line 11"},
      {.scroll = 3, .held = 3, .first = "Line 13"},
      {.scroll = 50, .held = 16, .first = "Line 26"},
  };
  for (const Case& c : cases) {
    canvas.clear();
    int scroll = c.scroll;
    ui_scroll_text_draw(&scroll, 30, 5, text.c_str());
    EXPECT_EQ(scroll, c.held);
    EXPECT_TRUE(canvas.text_at(c.first, (304 - 31 * 6) / 2 + 3, slot_y(1))) << c.scroll;
    if (c.scroll > 0) { EXPECT_TRUE(canvas.text_at("\x18", (304 - 6) / 2, slot_y(0))) << c.scroll; }
    if (c.held < 16) { EXPECT_TRUE(canvas.text_at("\x19", (304 - 6) / 2, slot_y(4))) << c.scroll; }
  }
}

}  // namespace

namespace {

TEST(UiScreens, WithoutAKeyboardTheStartUpScreensDoNotWait) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  canvas.game().flags = GAME_IMPERFECT_SOUND;
  EXPECT_EQ(ui_disclaimer_screen(), 0);
  ui_credits_screen();
  EXPECT_EQ(ui_warnings_screen(), 0);
}

}  // namespace

namespace {

// A tap too short for any frame to see the key held still passes a "Press
// any key" screen.
TEST(UiScreens, AShortTapPassesPressAnyKey) {
  struct Case {
    const char* name;
    int (*page)(int);
  } cases[] = {{.name = "credits", .page = ui_credits_page}, {.name = "game information", .page = ui_game_info_screen}};
  for (const Case& c : cases) {
    UiCanvas canvas(304, 224, 0, 0, 304, 224);
    UiKeys keys;
    EXPECT_EQ(c.page(0), 1) << c.name;
    input_script_key(HOST_ENTER, 1);   // down and up between two frames
    input_script_key(HOST_ENTER, 0);
    EXPECT_EQ(c.page(0), 0) << c.name;
  }
}

// A huge "history.dat" (here 1 GB, sparse) is not read through: the screen
// says why there is no history (before: the screen froze for seconds while
// the index was built from the whole file).
TEST_F(HistoryFile, AFileLargerThanTheBoundIsNotReadAndTheScreenSaysSo) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  Machine->game = parent_;
  const std::string path = dir_.write("history.dat", std::string("[") + parent_->name + "]\nThe story\n");
  ASSERT_EQ(::truncate(path.c_str(), 1l << 30), 0);
  EXPECT_EQ(history_screen_in_folder(), 1);
  const std::string said = "history.dat is larger than 64 MB";
  bool found = false;
  for (int y = 0; y < 224 && !found; ++y)
    for (int x = 0; x < 304 && !found; ++x) found = canvas.text_at(said, x, y);
  EXPECT_TRUE(found);
}

// A word longer than the history window's lines is broken inside its box.
TEST_F(HistoryFile, AWordLongerThanALineIsBrokenInsideTheBox) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  Machine->game = parent_;
  const std::string word(60, 'w');
  dir_.write("history.dat", std::string("[") + parent_->name + "]\nA " + word + " end\n");
  EXPECT_EQ(history_screen_in_folder(), 1);
  // 47 characters a line in a box from x 8.
  EXPECT_TRUE(canvas.text_at("A", 11, history_line_y(0)));
  EXPECT_TRUE(canvas.text_at(word.substr(0, 47), 11, history_line_y(1)));
  EXPECT_TRUE(canvas.text_at(word.substr(47) + " end", 11, history_line_y(2)));
}

// A NUL byte in a section is shown as the other unprintable bytes are, by its
// blank glyph: the text goes on after it and the way out still shows.
TEST_F(HistoryFile, ANulByteHidesNeitherTheRestNorTheReturnLine) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  Machine->game = parent_;
  dir_.write("history.dat", std::string("[") + parent_->name + "]\nBefore" + std::string(1, '\0') + "after\nLast\n");
  EXPECT_EQ(history_screen_in_folder(), 1);
  EXPECT_TRUE(canvas.text_at("Before after", 11, history_line_y(0)));
  EXPECT_TRUE(canvas.text_at("Last", 11, history_line_y(1)));
  // After the text: an empty line, then the centred return line.
  const std::string back = "\x1a Return to Main Menu \x1b";
  EXPECT_TRUE(canvas.text_at(back, (304 - static_cast<int>(back.size()) * 6) / 2, history_line_y(3)));
}

}  // namespace
