// A new user's first run of the test cartridge in a real window (on the
// window tests' own X server): keys typed with xdotool, every screen checked
// from a screenshot by finding the expected text, drawn from the UI's own
// font data, in the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_init.h"
#include "drivers/neogeo_quicksave.h"
#include "host/colors.h"
#include "host/display.h"
#include "host/startup.h"
#include "input/input_ports.h"
#include "sound/sndintrf.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/uimain.h"
#include "support/command_output.h"
#include "support/temp_dir.h"
#include "ui/uifont.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The game window's picture, grey levels per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : grey[static_cast<size_t>(y) * width + x];
  }
};

// The calendar stands still, as in the other cartridge runs.
bool fixed_time(std::tm* out) {
  *out = std::tm{};
  out->tm_mday = 1;
  out->tm_year = 2030 - 1900;
  return true;
}

class UiFirstRun : public testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    calendar_set_clock(fixed_time);
    dir_.mkdir("sta");   // the quick-save folder, as the program is shipped
    dir_.write("neogeo.drv", test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/neogeo.drv"));
    display_library_set(nullptr);   // the program's own choice: a window
  }
  void TearDown() override {
    if (!old_dir_) return;
    display_library_set(nullptr);
    calendar_set_clock(nullptr);
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = saved_[static_cast<size_t>(i)];
    EXPECT_EQ(chdir(old_dir_), 0);
    std::free(old_dir_);
  }

  // Runs the program while `script` types and looks; when the script ends
  // (or fails) Esc is typed until the program has ended.
  template <typename Script>
  int run(Script script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"velt", "fixtst", "-ignorecfg", "-rompath",
                                     std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms", "-soundcard", "2", "-samplerate", "44100",
                                     "-nodouble", "-noscanlines", "-nojoy"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::atomic<bool> done{false};
    std::thread typist([&] {
      if (window_find()) script();
      while (!done) {
        key("Escape");
        std::this_thread::sleep_for(300ms);
      }
    });
    // The program's output stays in the test's log, beside the script's
    // failures (which the other thread reports as they happen).
    const int result = velt_main(static_cast<int>(args.size()), argv.data());
    done = true;
    typist.join();
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = saved_[static_cast<size_t>(i)];
    return result;
  }

  // Waits for the game window; its id and place on the screen.
  bool window_find() {
    for (int tries = 0; tries < 100; ++tries) {
      std::this_thread::sleep_for(200ms);
      const DisplayState& d = display_state;
      if (!d.display_ready || d.gfx_width <= 0) continue;
      const std::string list = command_output("xdotool search --onlyvisible --name '.*' getwindowgeometry %@ 2>/dev/null");
      const std::string size = "Geometry: " + std::to_string(d.gfx_width) + "x" + std::to_string(d.gfx_height) + "\n";
      const size_t at = list.find(size);
      if (at == std::string::npos) continue;
      const size_t position = list.rfind("Position: ", at);
      const size_t window = list.rfind("Window ", at);
      if (position == std::string::npos || window == std::string::npos ||
          std::sscanf(list.c_str() + position, "Position: %d,%d", &window_x_, &window_y_) != 2 ||
          std::sscanf(list.c_str() + window, "Window %ld", &window_id_) != 1)
        continue;
      shell("xdotool windowfocus --sync " + std::to_string(window_id_));
      return true;
    }
    ADD_FAILURE() << "no game window";
    return false;
  }

  // A key held for a few frames, so that the once-a-frame polls see it.
  void key(const std::string& keysym, const std::string& modifier = "") {
    if (!modifier.empty()) shell("xdotool keydown " + modifier);
    shell("xdotool keydown " + keysym);
    std::this_thread::sleep_for(150ms);
    shell("xdotool keyup " + keysym);
    if (!modifier.empty()) shell("xdotool keyup " + modifier);
    std::this_thread::sleep_for(150ms);
  }

  Picture grab() {
    Picture p;
    const DisplayState& d = display_state;
    p.width = d.gfx_width;
    p.height = d.gfx_height;
    const fs::path raw = fs::path(dir_.path()) / "window.gray";
    const std::string command = "xwd -root -silent | convert xwd:- -crop " + std::to_string(p.width) + "x" +
                                std::to_string(p.height) + "+" + std::to_string(window_x_) + "+" +
                                std::to_string(window_y_) + " +repage -colorspace gray -depth 8 gray:" + raw.string();
    if (shell(command) != 0) return p;
    std::ifstream f(raw, std::ios::binary);
    p.grey.assign(std::istreambuf_iterator<char>(f), {});
    if (p.grey.size() != static_cast<size_t>(p.width) * p.height) p.grey.assign(static_cast<size_t>(p.width) * p.height, 0);
    return p;
  }

  // Whether the text stands somewhere in the picture as the 6x8 font draws
  // it, in light glyphs on a dark ground (or the inverse).
  static bool shows(const Picture& p, const std::string& text, bool inverse = false) {
    const auto font = ui_font_data();
    const int cells = static_cast<int>(text.size());
    for (int y0 = 0; y0 + 8 <= p.height; ++y0)
      for (int x0 = 0; x0 + 6 * cells <= p.width; ++x0) {
        bool match = true;
        for (int n = 0; n < cells && match; ++n) {
          const int code = static_cast<unsigned char>(text[static_cast<size_t>(n)]) % UI_FONT_GLYPHS;
          for (int row = 0; row < 8 && match; ++row)
            for (int col = 0; col < 6 && match; ++col) {
              const bool ink = ((font[static_cast<size_t>(code * 8 + row)] >> (7 - col)) & 1) != inverse;
              const int v = p.at(x0 + n * 6 + col, y0 + row);
              match = ink ? v > 120 : v < 60;
            }
        }
        if (match) return true;
      }
    return false;
  }

  // Polls the window until the text shows (or a time limit passes).
  bool wait_for(const std::string& text, bool inverse = false) {
    for (int tries = 0; tries < 60; ++tries) {
      if (shows(grab(), text, inverse)) return true;
      std::this_thread::sleep_for(250ms);
    }
    return false;
  }

  static int brightest(const Picture& p) {
    int most = 0;
    for (uint8_t v : p.grey) most = std::max(most, static_cast<int>(v));
    return most;
  }

  static bool file_there(const std::string& path) { return fs::exists(path); }

  // OK at the notice, then past the credits and the game information.
  void start_screens_pass() {
    ASSERT_TRUE(wait_for("If you agree, type OK."));
    key("o");
    key("k");
    ASSERT_TRUE(wait_for("contributed to this driver:")) << "credits";
    key("space");
    ASSERT_TRUE(wait_for("CPU:")) << "game information";
    key("space");
  }

  std::vector<GameDefinition> saved_ = [] {
    std::vector<GameDefinition> v;
    for (int i = 0; i < DRIVER_COUNT; ++i) v.push_back(*neogeo_game_record(i));
    return v;
  }();
  TempDir dir_;
  char* old_dir_ = nullptr;
  long window_id_ = 0;
  int window_x_ = 0, window_y_ = 0;
};

// A word of work RAM past the cartridge's results, which it never touches.
constexpr int WORK_RAM_MARK = 0x1100;
int work_ram_mark(int value = -1) {
  uint16_t w = static_cast<uint16_t>(value);
  if (value >= 0) std::memcpy(neogeo_work_ram + WORK_RAM_MARK, &w, 2);
  std::memcpy(&w, neogeo_work_ram + WORK_RAM_MARK, 2);
  return w;
}

// The first dip switch's current setting name, read from the running ports.
std::string first_dip_setting() {
  for (const InputPort* in = Machine->input_ports; in && (in->type & IPT_KIND_MASK) != IPT_END; ++in) {
    if ((in->type & IPT_KIND_MASK) != IPT_DIPSWITCH_NAME || (in->type & (IPF_UNUSED | IPF_CHEAT))) continue;
    for (const InputPort* s = in + 1; (s->type & IPT_KIND_MASK) == IPT_DIPSWITCH_SETTING; ++s)
      if (s->default_value == in->default_value && s->name) return s->name;
    return "INVALID";
  }
  return "";
}

TEST_F(UiFirstRun, EscAtTheNoticeRefusesAndSavesNothing) {
  bool notice = false;
  const int result = run([&] {
    notice = wait_for("If you agree, type OK.");
    key("Escape");
  });
  EXPECT_TRUE(notice);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(file_there("CFG/fixtst.cfg")) << "no settings after a refusal";
}

TEST_F(UiFirstRun, WholeFirstRunThenASecondRunWithoutTheNotice) {
  const int result = run([&] {
    ASSERT_TRUE(wait_for("IF YOU DON'T AGREE WITH THE ABOVE, PRESS ESC."));
    key("k");   // K before O does not count
    key("o");
    key("k");
    ASSERT_TRUE(wait_for("contributed to this driver:")) << "credits";
    key("space");
    ASSERT_TRUE(wait_for("CPU:")) << "game information";
    const Picture info = grab();
    EXPECT_TRUE(shows(info, std::string(cpu_model_name(CPU_M68000)) + " 12.000000 MHz"));
    EXPECT_TRUE(shows(info, cpu_model_name(CPU_Z80)));
    EXPECT_TRUE(shows(info, "Sound (stereo):"));
    EXPECT_TRUE(shows(info, sound_chip_name(&Machine->machine->sound[0])));
    EXPECT_TRUE(shows(info, "pixel aspect ratio 56:57"));
    EXPECT_TRUE(shows(info, "colors"));
    EXPECT_TRUE(shows(info, "Press any key"));
    key("space");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(shows(grab(), "Press any key")) << "the game runs";

    // TAB, Dip Switches, change one, back, and Esc from the menu.
    key("Tab");
    ASSERT_TRUE(wait_for("Dip Switches"));
    EXPECT_TRUE(shows(grab(), "Return to Game"));
    key("Return");
    ASSERT_TRUE(wait_for("Return to Main Menu"));
    const std::string before = first_dip_setting();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(shows(grab(), before)) << before;
    key("Right");
    std::this_thread::sleep_for(300ms);
    const std::string after = first_dip_setting();
    EXPECT_NE(after, before);
    EXPECT_TRUE(wait_for(after)) << after;
    key("Escape");
    EXPECT_TRUE(wait_for("Dip Switches")) << "back on the top level";
    key("Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(shows(grab(), "Dip Switches")) << "the menu closed";

    // P pauses (dimmed) and resumes (brightness back).
    const int brightness = osd_brightness_fetch();
    const int lightest = brightest(grab());
    key("p");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(osd_brightness_fetch(), static_cast<int>(brightness * 0.65));
    EXPECT_GT(lightest, 60) << "the game shows light pixels";
    EXPECT_LT(brightest(grab()), lightest) << "the picture dims";
    key("p");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(osd_brightness_fetch(), brightness);
    EXPECT_EQ(brightest(grab()), lightest) << "and comes back";

    // F6 saves, F7 loads the quick-save of slot 0: a work-RAM word the
    // cartridge leaves alone, changed after the save, is back after the load.
    work_ram_mark(0x1234);
    key("F6");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(file_there("sta/fixtst.0"));
    if (file_there("sta/fixtst.0")) { EXPECT_EQ(fs::file_size("sta/fixtst.0"), NEOGEO_QUICKSAVE_BYTES); }
    work_ram_mark(0x5678);
    key("F7");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(work_ram_mark(), 0x1234) << "the saved state is back";
    EXPECT_EQ(ui_popup_text(), nullptr) << "no complaint: " << (ui_popup_text() ? ui_popup_text() : "");

    // F12 writes a screenshot.
    key("F12");
    std::this_thread::sleep_for(500ms);
    bool screenshot = false;
    if (fs::exists("PCX"))
      for (const auto& e : fs::directory_iterator("PCX")) screenshot |= e.path().extension() == ".pcx";
    EXPECT_TRUE(screenshot);
    key("Escape");
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(file_there("CFG/fixtst.cfg")) << "settings saved";

  bool notice = true, info = false;
  const int second = run([&] {
    info = wait_for("CPU:");
    notice = shows(grab(), "If you agree, type OK.");
    key("space");
    std::this_thread::sleep_for(500ms);
    key("Escape");
  });
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(info) << "the game information shows at every start";
  EXPECT_FALSE(notice) << "no notice once settings exist";
}

// With "-cheat" the main menu offers the cheat menu, which opens in the
// window and gives the main menu back on Esc.
class CheatWindow : public UiFirstRun {};

TEST_F(CheatWindow, CheatMenuIsReachedFromTheMainMenu) {
  bool main_menu_back = false, closed = false;
  const int result = run(
      [&] {
        start_screens_pass();
        if (HasFatalFailure()) return;
        key("Tab");
        ASSERT_TRUE(wait_for("Dip Switches"));
        key("Up");   // from the top round to "Return to Game", "Reset Game", "Cheat"
        key("Up");
        key("Up");
        key("Return");
        ASSERT_TRUE(wait_for("Start A New Cheat Search")) << "the cheat menu";
        const Picture menu = grab();
        EXPECT_TRUE(shows(menu, "Load And/Or Enable A Cheat", true)) << "its first entry chosen";
        EXPECT_TRUE(shows(menu, "Active Cheats: 0"));
        key("Escape");
        main_menu_back = wait_for("Dip Switches");
        EXPECT_FALSE(shows(grab(), "Start A New Cheat Search"));
        key("Escape");
        std::this_thread::sleep_for(500ms);
        closed = !shows(grab(), "Dip Switches");
      },
      {"-cheat"});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(main_menu_back) << "Esc gives the main menu back";
  EXPECT_TRUE(closed) << "and Esc again closes it";
}

// The memory search with the areas chosen by hand, in the window: the
// manual speed opens the area list, the work RAM is ticked, and a search
// for the lives (3, then 2 and 1 after presses of button A, continued with
// the End hot key) leaves the cartridge's lives counter. Esc on the results
// goes back to the game, which still runs.
TEST_F(CheatWindow, ManualAreaSearchFindsTheLivesCounter) {
  constexpr int LIVES = 0x103a;   // work-RAM byte of the counter
  auto lives = [] { return neogeo_work_ram[LIVES ^ 1]; };
  int lives_after_search = -1;
  const int result = run(
      [&] {
        start_screens_pass();
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(500ms);
        key("Home");
        ASSERT_TRUE(wait_for("Start A New Cheat Search"));
        key("Down");
        key("Return");
        ASSERT_TRUE(wait_for("Change Search Speed"));
        key("Up");
        key("Up");
        key("Return");
        ASSERT_TRUE(wait_for("Select Memory Areas (Manual Search)"));
        key("Down");
        key("Return");
        ASSERT_TRUE(wait_for("Select Memory Areas to Scan")) << "the area list";
        EXPECT_TRUE(shows(grab(), "<F6>: All on  <F7>: All off"));
        key("Down");
        key("Return");
        EXPECT_TRUE(wait_for("\x8c 100000 -> 10FFFF", true)) << "ticked and chosen";
        key("F12");
        EXPECT_TRUE(wait_for("100000 -> 10FFFF : BANK1"));
        key("Escape");
        ASSERT_TRUE(wait_for("Change Search Speed", true)) << "back at the kind menu, on the speed";
        key("Down");
        key("Down");
        key("Return");
        ASSERT_TRUE(wait_for("Enter CPU To Search In:"));
        key("Return");
        ASSERT_TRUE(wait_for("Enter Value To Search For:"));
        key("Up");
        key("Up");
        key("Up");
        key("Return");
        ASSERT_TRUE(wait_for("Search Initialized."));
        key("space");
        ASSERT_TRUE(wait_for("Start A New Cheat Search", true)) << "back at the cheat menu";
        key("Escape");
        std::this_thread::sleep_for(500ms);
        for (int press = 0; press < 2; ++press) {
          key("Control_L");
          std::this_thread::sleep_for(300ms);
          key("End");
          ASSERT_TRUE(wait_for("Enter The New Value:"));
          key("Down");
          key("Return");
          ASSERT_TRUE(wait_for("Matches Found:"));
          if (press == 1) {
            EXPECT_TRUE(wait_for("Matches Found: 1"));
            EXPECT_TRUE(shows(grab(), "10103A (0) = 03", true)) << "the counter (chosen), 3 at the start";
          }
          key("Escape");
          std::this_thread::sleep_for(500ms);
        }
        lives_after_search = lives();
        key("Control_L");
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(lives(), lives_after_search - 1) << "the game runs on after Esc on the results";
      },
      {"-cheat"});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lives_after_search, 1);
}

// A key pressed after a message of the cheat list is acted on: F2 puts the
// chosen cheat in a watch ("... Added as Watch 1"), and the Down that follows
// moves the selection to the next cheat (it does not just blank the message).
TEST_F(CheatWindow, DownAfterAListMessageMovesTheSelection) {
  dir_.write("CHEAT.DAT", "fixtst:0:10103A:03:000:First cheat\nfixtst:0:101040:01:000:Second cheat\n");
  bool moved = false;
  const int result = run(
      [&] {
        start_screens_pass();
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(500ms);
        key("Home");
        ASSERT_TRUE(wait_for("Load And/Or Enable A Cheat", true));
        key("Return");
        ASSERT_TRUE(wait_for("Select a Cheat (2 Total)")) << "the cheat list";
        ASSERT_TRUE(wait_for("First cheat", true)) << "the first cheat chosen";
        key("F2");
        ASSERT_TRUE(wait_for("10103A Added as Watch 1"));
        key("Down");
        moved = wait_for("Second cheat", true);
        EXPECT_TRUE(shows(grab(), "First cheat")) << "the first no longer chosen";
        EXPECT_FALSE(shows(grab(), "10103A Added as Watch 1")) << "the message went with the key";
        key("Escape");
        ASSERT_TRUE(wait_for("Load And/Or Enable A Cheat", true)) << "one Esc leaves the list";
        key("Escape");
      },
      {"-cheat"});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(moved);
}

// Five commands typed one after another in the results of a search, each
// answered by a message, make five additions: F2, F1, F1, F2, F1 add three
// cheats and two watches.
TEST_F(CheatWindow, FiveResultsCommandsMakeFiveAdditions) {
  int cheats = -1, watches = -1;
  const int result = run(
      [&] {
        start_screens_pass();
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(500ms);
        key("Home");
        ASSERT_TRUE(wait_for("Start A New Cheat Search"));
        key("Down");
        key("Return");
        ASSERT_TRUE(wait_for("Lives, Or Some Other Value", true));
        key("Return");
        ASSERT_TRUE(wait_for("Enter CPU To Search In:"));
        key("Return");
        ASSERT_TRUE(wait_for("Enter Value To Search For:"));
        key("Up");
        key("Up");
        key("Up");
        key("Return");
        ASSERT_TRUE(wait_for("Search Initialized."));
        key("space");
        ASSERT_TRUE(wait_for("Start A New Cheat Search", true)) << "back at the cheat menu";
        key("Down");
        key("Down");
        ASSERT_TRUE(wait_for("View Last Results", true));
        key("Return");
        ASSERT_TRUE(wait_for("Matches Found:"));
        ASSERT_TRUE(wait_for("<F1>/<F6>: Add One/All To List"));
        for (const char* command : {"F2", "F1", "F1", "F2", "F1"}) key(command);
        EXPECT_TRUE(wait_for("Added to List")) << "the last command's message";
        // The last key may still be on its way: the counts are read once
        // they stop growing.
        auto count = [&] {
          cheats = cheat_engine().loaded_count;
          watches = 0;
          for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) watches += !watch_is_free(slot);
        };
        for (int tries = 0, before = -1; tries < 20; ++tries) {
          count();
          if (cheats + watches == before) break;
          before = cheats + watches;
          std::this_thread::sleep_for(500ms);
        }
        key("Escape");
        ASSERT_TRUE(wait_for("Start A New Cheat Search")) << "one Esc leaves the results";
        key("Escape");
      },
      {"-cheat"});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cheats, 3);
  EXPECT_EQ(watches, 2);
}

}  // namespace
