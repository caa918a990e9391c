// The memory search's screens driven by scripted keys: the list of memory
// areas the manual speed scans, a manual search that finds a lives counter,
// and the prompts of a continue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/input.h"
#include "host/present.h"
#include "machine/memory.h"
#include "support/host/ui_canvas.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_menu.h"
#include "ui/cheat_search.h"

namespace {

constexpr int K_ESC = 1, K_ENTER = 28, K_SPACE = 57, K_UP = 72, K_DOWN = 80, K_END = 79, K_PGDN = 81, K_F1 = 59,
              K_F2 = 60, K_F6 = 64, K_F7 = 65, K_F8 = 66, K_F12 = 88;

// A Z80 whose write map has a ROM, two RAM areas and a handler.
void handler_write(int, int) {}
const MemoryMapEntry z80_read[] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};
const MemoryMapEntry z80_write[] = {{0x0000, 0x7fff, MEMORY_ROM},
                                    {0x8000, 0xbfff, MEMORY_RAM},
                                    {0xc000, 0xefff, MEMORY_RAM},
                                    {0xf000, 0xf0ff, handler_write},
                                    {0xf100, 0xffff, MEMORY_BANK2},
                                    {MEMORY_MAP_END, 0, MEMORY_NOP}};

class SearchScreenTest : public ::testing::Test {
 protected:
  SearchScreenTest() : canvas_(320, 224, 0, 0, 320, 224), ram_(0x10000, 0) {
    Machine->memory_region[0] = ram_.data();
    Machine->memory_region_length[0] = static_cast<uint32_t>(ram_.size());
    canvas_.machine().cpu[0].type_and_flags = CPU_Z80;
    canvas_.machine().cpu[0].memory_region = 0;
    canvas_.machine().cpu[0].read_map = z80_read;
    canvas_.machine().cpu[0].write_map = z80_write;
    canvas_.game().name = "searchgame";
    memory_ram_base = memory_rom_base = ram_.data();
    EXPECT_EQ(memory_build(), 1);
    cheat_start();
    cheat_engine().ui_width = 320;
    search_state().speed = 2;   // kept for the program's run: as at its start
    present_state.speed_limit = 0;   // the screens need not keep to the game's speed
  }
  ~SearchScreenTest() override {
    present_state.speed_limit = 1;
    search_state().speed = 2;
    cheat_stop();
    memory_teardown();
    Machine->memory_region[0] = nullptr;
    Machine->memory_region_length[0] = 0;
  }
  void typed(std::initializer_list<int> codes) {
    input_script_window(1);
    for (int c : codes) input_script_type_key(c);
  }
  // Whether a centred line of the screen was drawn at y at some presentation.
  bool centred_at(const std::string& text, int y) const {
    return canvas_.text_at(text, (320 - static_cast<int>(text.size()) * 6) / 2, y);
  }
  UiCanvas canvas_;
  UiKeys script_;
  std::vector<uint8_t> ram_;
};

TEST_F(SearchScreenTest, AreaListKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<int> enabled;
    int configured, reallocate;
    bool warned;
  } cases[] = {
      {.name = "enter and space toggle", .keys = {K_DOWN, K_ENTER, K_DOWN, K_SPACE, K_DOWN, K_ENTER, K_ENTER, K_ESC},
       .enabled = {0, 1, 1, 0, 0}, .configured = 1, .reallocate = 1, .warned = false},
      {.name = "all on", .keys = {K_F6, K_ESC}, .enabled = {1, 1, 1, 1, 1}, .configured = 1, .reallocate = 1,
       .warned = false},
      {.name = "all off warns; nothing changed", .keys = {K_F6, K_F7, K_ESC, K_SPACE}, .enabled = {0, 0, 0, 0, 0},
       .configured = 0, .reallocate = 0, .warned = true},
      {.name = "up from the first is the last", .keys = {K_UP, K_ENTER, K_ESC}, .enabled = {0, 0, 0, 0, 1},
       .configured = 1, .reallocate = 1, .warned = false},
      {.name = "end, page down", .keys = {K_END, K_PGDN, K_ENTER, K_ESC}, .enabled = {0, 0, 0, 0, 1}, .configured = 1,
       .reallocate = 1, .warned = false},
  };
  for (const auto& c : cases) {
    search_areas_build();
    search_state().reallocation_needed = 0;
    bool warned = false;
    UiPresents presents([&](int) {
      warned |= centred_at("No Memory Area Selected !", (224 - 64) / 2 + 16);
    });
    for (int k : c.keys) input_script_push_key(k);
    search_areas_menu();
    ASSERT_EQ(search_state().area_count, 5) << c.name;
    EXPECT_EQ(std::vector<int>(search_state().area_enabled, search_state().area_enabled + 5), c.enabled) << c.name;
    EXPECT_EQ(search_state().areas_configured, c.configured) << c.name;
    EXPECT_EQ(search_state().reallocation_needed, c.reallocate) << c.name;
    EXPECT_EQ(warned, c.warned) << c.name;
  }
}

TEST_F(SearchScreenTest, AreaListShowsMarksAndWhatAnAreaIs) {
  struct Case {
    int line;
    const char* info;
  } cases[] = {
      {.line = 0, .info = "0000 -> 7FFF : ROM"},
      {.line = 2, .info = "C000 -> EFFF : RAM"},
      {.line = 3, .info = "F000 -> F0FF : user-defined"},
      {.line = 4, .info = "F100 -> FFFF : BANK2"},
  };
  for (const auto& c : cases) {
    search_areas_build();
    search_state().area_enabled[1] = 1;
    // The screen as the wait for the key after F12 found it: the info at
    // the message row, area 1 ticked, the selected line inverse.
    const std::string selected = std::string(c.line == 1 ? "\x8c " : "  ") + search_state().area_text[c.line];
    bool info = false, header = false, ticked = false, inverse = false;
    UiPresents presents([&](int) {
      info = centred_at(c.info, 224 - 16);
      header = centred_at("for CPU 0 (5 Total)", 40);
      ticked = centred_at("\x8c 8000 -> BFFF", 64 + 8) || c.line == 1;
      inverse = canvas_.text_at(selected, (320 - static_cast<int>(selected.size()) * 6) / 2, 64 + 8 * c.line, 1);
    });
    for (int i = 0; i < c.line; ++i) input_script_push_key(K_DOWN);
    input_script_push_key(K_F12);
    input_script_push_key(K_ESC);
    search_areas_menu();
    EXPECT_TRUE(info) << c.info;
    EXPECT_TRUE(header) << c.info;
    EXPECT_TRUE(ticked) << c.info;
    EXPECT_TRUE(inverse) << c.info;
  }
}

// At the manual speed with no area chosen a new search opens the area list;
// the search then scans only the chosen area and finds the counter there.
TEST_F(SearchScreenTest, ManualSearchOpensTheAreaListAndScansTheChosenAreas) {
  search_state().speed = 3;
  ram_[0x9000] = 3;   // in the first RAM area, left out
  ram_[0xc123] = 3;   // the lives counter, in the second
  bool list_opened = false;
  UiPresents presents([&](int) { list_opened |= centred_at("Select Memory Areas to Scan", 32); });
  // Lives; the area list: the second RAM area; the value 3; the report.
  typed({K_ENTER, K_DOWN, K_DOWN, K_ENTER, K_ESC, K_UP, K_UP, K_UP, K_ENTER, K_SPACE});
  search_start();
  EXPECT_TRUE(list_opened);
  EXPECT_EQ(search_state().matches, 1);
  int address = 0, value = 0;
  ASSERT_TRUE(search_match(0, address, value));
  EXPECT_EQ(address, 0xc123);
  ram_[0xc123] = 2;
  typed({K_DOWN, K_ENTER, K_ESC});
  search_continue(1, 0);
  EXPECT_EQ(search_state().matches, 1);
  EXPECT_EQ(search_state().allocated_cpu, 0);
}

// With no area chosen the warning comes, and the search finds nothing
// (rather than scanning the areas of another speed).
TEST_F(SearchScreenTest, ManualSearchWithoutAreasFindsNothing) {
  ram_[0xc123] = 3;
  typed({K_ENTER, K_UP, K_UP, K_UP, K_ENTER, K_SPACE});
  search_start();   // the fastest speed: the RAM areas and banks
  EXPECT_EQ(search_state().matches, 1);
  // Change Search Speed, manual, leave the list empty (warned), then Lives.
  typed({K_UP, K_UP, K_ENTER, K_DOWN, K_ENTER, K_ESC, K_SPACE, K_DOWN, K_DOWN, K_ENTER, K_ESC, K_SPACE, K_UP, K_UP,
         K_UP, K_ENTER, K_SPACE});
  search_start();
  EXPECT_EQ(search_state().speed, 3);
  EXPECT_EQ(search_state().areas_configured, 0);
  EXPECT_EQ(search_state().matches, 0);
}

// The continue prompts: each starts a blank line under "<F1>: Start A New
// Search"; the amount's label first, then what it is counted from; the
// energy rule's own header.
TEST_F(SearchScreenTest, ContinuePromptsReadInOrder) {
  struct Case {
    int kind, compare_with_start;
    std::vector<std::pair<std::string, int>> lines;
  } cases[] = {
      {.kind = SEARCH_LIVES, .compare_with_start = 0,
       .lines = {{"<F1>: Start A New Search", 12}, {"Enter The New Value:", 28}, {"(Arrow Keys Change Value)", 38}}},
      {.kind = SEARCH_TIMERS, .compare_with_start = 1,
       .lines = {{"Enter How Much The Value", 28}, {"Has Changed Since You", 38}, {"Started The Search:", 48},
                 {"(Arrow Keys Change Value)", 58}}},
      {.kind = SEARCH_TIMERS, .compare_with_start = 0,
       .lines = {{"Enter How Much The Value", 28}, {"Has Changed Since The", 38}, {"Last Check:", 48}}},
      {.kind = SEARCH_ENERGY, .compare_with_start = 1,
       .lines = {{"<F1>: Start A New Search", 12}, {"Choose The Expression That", 28},
                 {"Specifies What Occured Since", 38}, {"You Started The Search:", 48}}},
      {.kind = SEARCH_ENERGY, .compare_with_start = 0,
       .lines = {{"Choose The Expression That", 28}, {"The Last Check:", 48}}},
      {.kind = SEARCH_SLOW, .compare_with_start = 0,
       .lines = {{"<F1>: Start A New Search", 12}, {"Choose One Of The Following:", 28}}},
  };
  for (const auto& c : cases) {
    search_state().kind = c.kind;
    search_state().compare_with_start = c.compare_with_start;
    std::vector<bool> seen(c.lines.size());
    UiPresents presents([&](int) {
      for (size_t i = 0; i < c.lines.size(); ++i) seen[i] = seen[i] || centred_at(c.lines[i].first, c.lines[i].second);
    });
    input_script_push_key(K_ESC);
    search_continue(1, 0);
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_TRUE(seen[i]) << c.lines[i].first;
  }
  search_state().kind = SEARCH_NONE;
}

// A key after a message in the results browser is handled, not taken as the
// message's acknowledgement: five commands make five additions, and an Esc
// after a message leaves at once. The last message is up as the screen
// waits for the next key.
TEST_F(SearchScreenTest, EveryResultsCommandAfterAMessageCounts) {
  ram_[0x8100] = 3;
  ram_[0xc123] = 3;
  typed({K_ENTER, K_UP, K_UP, K_UP, K_ENTER, K_SPACE});   // lives, 3
  search_start();
  ASSERT_EQ(search_state().matches, 2);
  struct Case {
    const char* name;
    std::vector<int> keys;
    int cheats, watches;
    const char* last_message;
  } cases[] = {
      {.name = "F2 F1 F1 F2 F1", .keys = {K_F2, K_F1, K_F1, K_F2, K_F1, K_ESC}, .cheats = 3, .watches = 2,
       .last_message = "8100 = 03 Added to List"},
      {.name = "F1 F6 F2 F8", .keys = {K_F1, K_F6, K_F2, K_F8, K_ESC}, .cheats = 3, .watches = 3,
       .last_message = "2 Added as Watches"},
      {.name = "Esc after a message", .keys = {K_F1, K_ESC, K_F1, K_ESC}, .cheats = 1, .watches = 0,
       .last_message = "8100 = 03 Added to List"},
  };
  CheatEngine& e = cheat_engine();
  for (const auto& c : cases) {
    e.loaded_count = 0;
    for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) e.watches[slot] = {.cpu = 0, .address = 0xffff};
    bool message_up = false;
    UiPresents presents([&](int) { message_up = centred_at(c.last_message, 224 - 64); });
    for (int k : c.keys) input_script_push_key(k);
    search_continue(1, 1);
    osd_key_presses_drop();
    int watches = 0;
    for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) watches += !watch_is_free(slot);
    EXPECT_EQ(e.loaded_count, c.cheats) << c.name;
    EXPECT_EQ(watches, c.watches) << c.name;
    EXPECT_TRUE(message_up) << c.name;
  }
}

}  // namespace
