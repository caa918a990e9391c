// A new user's first run of the test cartridge in a real window (on the
// window tests' own X server): keys typed with xdotool, every screen checked
// from a screenshot by finding the expected text, drawn from the UI's own
// font data, in the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "input/input_ports.h"
#include "sound/sndintrf.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/uimain.h"
#include "support/host/cartridge_window.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Picture = WindowPicture;

class UiFirstRun : public CartridgeWindowTest {
 protected:
  // Runs the program while `script` types and looks; when the script ends
  // (or fails) Esc is typed until the program has ended.
  template <typename Script>
  int run(Script script, std::vector<std::string> extra = {}) {
    return program_run(cartridge_arguments({"-soundcard", "2", "-samplerate", "44100"}, extra),
                       [&](const std::atomic<bool>& done) {
                         if (window_find()) script();
                         while (!done) {
                           key("Escape");
                           std::this_thread::sleep_for(300ms);
                         }
                       });
  }

  static int brightest(const Picture& p) {
    int most = 0;
    for (uint8_t v : p.grey) most = std::max(most, static_cast<int>(v));
    return most;
  }

  // Past the start screens into the game, then the cheat menu's key.
  void cheat_menu_open() {
    start_screens_pass();
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(500ms);
    key("Home");
  }

  // A lives search from its processor prompt: the first processor, the
  // value 3 (the cartridge's lives), then back at the cheat menu.
  void lives_search_start() {
    ASSERT_TRUE(wait_for("Enter CPU To Search In:"));
    key("Return");
    ASSERT_TRUE(wait_for("Enter Value To Search For:"));
    for (int press = 0; press < 3; ++press) key("Up");
    key("Return");
    ASSERT_TRUE(wait_for("Search Initialized."));
    key("space");
    ASSERT_TRUE(wait_for("Start A New Cheat Search", true)) << "back at the cheat menu";
  }

  static bool file_there(const std::string& path) { return fs::exists(path); }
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
        cheat_menu_open();
        if (HasFatalFailure()) return;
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
        lives_search_start();
        if (HasFatalFailure()) return;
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
        cheat_menu_open();
        if (HasFatalFailure()) return;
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
        cheat_menu_open();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wait_for("Start A New Cheat Search"));
        key("Down");
        key("Return");
        ASSERT_TRUE(wait_for("Lives, Or Some Other Value", true));
        key("Return");
        lives_search_start();
        if (HasFatalFailure()) return;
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
