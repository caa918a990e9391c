// The cheat screens driven by scripted keys: the value editor, text entry,
// menus, and a whole search from the cheat menu that ends in a saved cheat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/present.h"
#include "machine/memory.h"
#include "run_options.h"
#include "support/host/ui_canvas.h"
#include "support/temp_dir.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_edit.h"
#include "ui/cheat_help.h"
#include "ui/cheat_list.h"
#include "ui/cheat_menu.h"
#include "ui/cheat_search.h"
#include "ui/uicodes.h"
#include "ui/uimain.h"
#include "ui/uitext.h"

namespace {

// PC keyboard set 1 scan codes, not characters. The bare numbers in the key lists below are the
// same codes: 2 is the digit 1, 3 the digit 2, 6 the digit 5, 30 the letter a, 18 e, 32 d, 33 f.
constexpr int K_ESC = 1, K_ENTER = 28, K_UP = 72, K_DOWN = 80, K_RIGHT = 77, K_HOME = 71, K_END = 79, K_F1 = 59,
              K_F2 = 60, K_F6 = 64, K_F12 = 88, K_PAD_PLUS = 78, K_SPACE = 57, K_BACKSPACE = 14, K_DELETE = 83,
              K_INSERT = 82, K_LSHIFT = 42;

// Shared fixture: it fits the cheat engine's layout numbers to the test canvas, then lets a test
// queue keys and call a screen directly. The screen runs until its keys make it return, so a
// script normally ends in a key that leaves it. The engine is one global object and keeps its
// counts, watches and selection between tests, which is why the tests below reset what they use.
class CheatScreenTest : public ::testing::Test {
 protected:
  // The canvas must exist before the body runs, since the metrics are copied from Machine.
  // Expected positions below rest on a view of 320 by 224 with glyphs 6 wide and 8 high: text of n
  // characters is centred at x = (320 - n * 6) / 2.
  CheatScreenTest() : canvas_(320, 224, 0, 0, 320, 224) {
    CheatEngine& e = cheat_engine();
    e.ui_width = Machine->ui_view_width;
    e.ui_height = Machine->ui_view_height;
    e.line_height = Machine->ui_glyph_height;
    e.char_width = Machine->ui_glyph_width;
    e.several_cpus = 0;
    // The screens' many presentations need not keep to the game's speed.
    present_state.speed_limit = 0;
  }
  // The limit belongs to the global present_state, so it goes back on for whatever runs next in
  // the process.
  ~CheatScreenTest() override { present_state.speed_limit = 1; }
  // Puts the whole sequence in the buffer before the screen opens. Use typed() instead where the
  // keys must arrive only as a screen waits for them.
  void keys(std::initializer_list<int> codes) {
    for (int c : codes) input_script_push_key(c);
  }
  // Keys typed once a screen is up, one whenever it waits for one.
  void typed(std::initializer_list<int> codes) {
    input_script_window(1);
    for (int c : codes) input_script_type_key(c);
  }
  UiCanvas canvas_;
  UiKeys script_;
};

TEST_F(CheatScreenTest, ValueEditorRangesAndBcd) {
  // The value given and the result are the stored number. With zero_based 0 the screen shows one
  // more, so stored 2 appears as 3 and a maximum of 9 as 10. BCD counts in decimal digits: stored
  // 0x09 shows as 10, ten Ups show 20, and 0x19 comes back. Esc, F1, an empty range and an
  // exhausted key script return special codes instead of a value.
  struct Case {
    const char* name;
    int value, bcd, zero_based, wrap, minimum, maximum;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {.name = "one-based shown 3, 3 accepted", .value = 2, .bcd = 0, .zero_based = 0, .wrap = 0, .minimum = 0, .maximum = 9,
       .keys = {K_ENTER}, .result = 2},
      {.name = "one-based top is 10", .value = 2, .bcd = 0, .zero_based = 0, .wrap = 0, .minimum = 0, .maximum = 9,
       .keys = {K_END, K_ENTER}, .result = 9},
      {.name = "bcd 10 accepted", .value = 0x09, .bcd = 1, .zero_based = 0, .wrap = 0, .minimum = 0, .maximum = 0x99,
       .keys = {K_ENTER}, .result = 0x09},
      {.name = "bcd ten steps from 10 to 20", .value = 0x09, .bcd = 1, .zero_based = 0, .wrap = 0, .minimum = 0,
       .maximum = 0x99, .keys = {K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_UP, K_ENTER}, .result = 0x19},
      {.name = "wrap at the top", .value = 9, .bcd = 0, .zero_based = 1, .wrap = 1, .minimum = 0, .maximum = 9,
       .keys = {K_RIGHT, K_ENTER}, .result = 0},
      {.name = "no wrap at the top", .value = 9, .bcd = 0, .zero_based = 1, .wrap = 0, .minimum = 0, .maximum = 9,
       .keys = {K_RIGHT, K_ENTER}, .result = 9},
      {.name = "escape", .value = 1, .bcd = 0, .zero_based = 1, .wrap = 0, .minimum = 0, .maximum = 9, .keys = {K_ESC},
       .result = CHEAT_VALUE_ESCAPE},
      {.name = "F1", .value = 1, .bcd = 0, .zero_based = 1, .wrap = 0, .minimum = 0, .maximum = 9, .keys = {K_F1},
       .result = CHEAT_VALUE_RESTART},
      {.name = "maximum below minimum", .value = 1, .bcd = 0, .zero_based = 1, .wrap = 0, .minimum = 5, .maximum = 2,
       .keys = {K_SPACE}, .result = CHEAT_VALUE_ESCAPE},
      {.name = "no keyboard leaves", .value = 1, .bcd = 0, .zero_based = 1, .wrap = 0, .minimum = 0, .maximum = 9,
       .keys = {}, .result = CHEAT_VALUE_ESCAPE},
  };
  for (const auto& c : cases) {
    // The case without keys queues nothing, which checks that the editor returns instead of
    // waiting for ever.
    for (int k : c.keys) input_script_push_key(k);
    EXPECT_EQ(cheat_value_editor(c.value, c.bcd, c.zero_based, c.wrap, c.minimum, c.maximum, CheatValueFormat::decimal,
                                 "Value:", 1, 20),
              c.result)
        << c.name;
  }
}

TEST_F(CheatScreenTest, ValueEditorShowsTheOneBasedValue) {
  keys({K_ENTER});
  // Stored 2 with zero_based 0 is drawn as 3, padded to three digits. Those take 18 pixels, so
  // they start at x = 151, and two 8-pixel lines below 40 is y = 56.
  cheat_value_editor(2, 0, 0, 0, 0, 9, CheatValueFormat::decimal, "", 0, 40);
  // "(Arrow Keys Change Value)" at 40, the value two lines lower.
  EXPECT_TRUE(canvas_.text_at("003", (320 - 3 * 6) / 2, 40 + 16));
}

TEST_F(CheatScreenTest, TextEntryKeys) {
  // Entry starts in overwrite mode with the cursor on the first character: in the second case e
  // replaces a and gives "ebcd", while after Insert the 1 goes in before b and gives "a1bc".
  // Delete clears the whole text, not one character. Characters that do not fit or are not allowed
  // are dropped and entry goes on, so g and q vanish from the hex case. Enter returns 1 and Esc 2.
  struct Case {
    const char* name;
    const char* start;
    int maximum, hex;
    bool shift;
    std::vector<int> keys;
    int result;
    const char* text;
  } cases[] = {
      {.name = "typed at the end up to the maximum", .start = "abc", .maximum = 5, .hex = 0, .shift = false,
       .keys = {K_END, 32, 18, 33, K_ENTER}, .result = 1, .text = "abcde"},
      {.name = "at the maximum the cursor still moves and deletes", .start = "abcde", .maximum = 5, .hex = 0,
       .shift = false, .keys = {K_END, 32, K_BACKSPACE, K_HOME, 18, K_ENTER}, .result = 1, .text = "ebcd"},
      {.name = "overwrite and insert", .start = "abc", .maximum = 9, .hex = 0, .shift = false,
       .keys = {K_RIGHT, K_INSERT, 2, K_ENTER}, .result = 1, .text = "a1bc"},
      {.name = "delete empties", .start = "abc", .maximum = 9, .hex = 0, .shift = false, .keys = {K_DELETE, 30, K_ENTER},
       .result = 1, .text = "a"},
      {.name = "shifted letters, no colon", .start = "", .maximum = 9, .hex = 0, .shift = true,
       .keys = {30, 39, 48, K_ENTER}, .result = 1, .text = "AB"},
      {.name = "escape keeps the text", .start = "abc", .maximum = 9, .hex = 0, .shift = false, .keys = {30, K_ESC},
       .result = 2, .text = "abc"},
      {.name = "hex takes digits and A-F", .start = "", .maximum = 4, .hex = 1, .shift = false,
       .keys = {34, 30, 3, 33, 16, K_ENTER}, .result = 1, .text = "A2F"},
  };
  for (const auto& c : cases) {
    // Each case edits its own copy, because the entry writes into the buffer it is given. 32 bytes
    // leave room for the longest maximum here, 9 characters and the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.start);
    // Shift has to be down while the entry reads the letters, and up again before the next case,
    // whose letters are expected in lower case. With Shift the key 39 is a colon, which the entry
    // refuses; a saved cheat line uses colons between its fields.
    if (c.shift) script_.hold(K_LSHIFT, true);
    for (int k : c.keys) input_script_push_key(k);
    EXPECT_EQ(cheat_text_entry(0, 100, text, c.maximum, c.hex), c.result) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
    if (c.shift) script_.hold(K_LSHIFT, false);
  }
}

TEST_F(CheatScreenTest, MenuSelectionSkipsEmptyItemsAndWraps) {
  // Empty strings are gaps that cannot be selected and nullptr ends the list, so only items 0 and
  // 2 can hold the selection. Down from 0 passes over 1 and lands on 2; Down from 2 passes over 3
  // and wraps to 0.
  const char* texts[] = {"One", "", "Three", "", nullptr};
  UiTextItem items[6];
  int count = cheat_menu_layout(texts, items, 10);
  struct Case {
    int from, key, to;
  } cases[] = {
      {.from = 0, .key = K_UP, .to = 2},
      {.from = 2, .key = K_DOWN, .to = 0},
      {.from = 0, .key = K_DOWN, .to = 2},
      {.from = 2, .key = K_HOME, .to = 0},
  };
  for (const auto& c : cases) {
    // Both are passed by reference and changed by the call. The state starts at 0 for each case,
    // so the 3 checked below comes from this one key.
    int selection = c.from, state = 0;
    input_script_push_key(c.key);
    cheat_menu_select(selection, items, 0, 0, count - 2, 0, state);
    EXPECT_EQ(selection, c.to) << c.from << " key " << c.key;
    EXPECT_EQ(state, 3);
  }
}

// A Z80 machine whose RAM holds a lives counter, searched 3 -> 2 -> 1 from
// the cheat menu, added, switched on and saved.
const MemoryMapEntry z80_ram[] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};

TEST_F(CheatScreenTest, SearchFromTheMenuFindsTheLivesCounterAndSavesItsCheat) {
  TempDir dir;
  // All 64 KB of the Z80's address space, zeroed. The machine and the memory system keep bare
  // pointers into this vector, so they must let go of it before it is destroyed at the end of the
  // test.
  std::vector<uint8_t> ram(0x10000, 0);
  Machine->memory_region[0] = ram.data();
  Machine->memory_region_length[0] = static_cast<uint32_t>(ram.size());
  canvas_.machine().cpu[0].type_and_flags = CPU_Z80;
  canvas_.machine().cpu[0].memory_region = 0;
  canvas_.machine().cpu[0].read_map = z80_ram;
  canvas_.machine().cpu[0].write_map = z80_ram;
  canvas_.game().name = "livesgame";
  // ROM and RAM share one base, so an offset into the vector is also the CPU address: ram[0xc123]
  // is the byte the CPU sees at C123.
  memory_ram_base = memory_rom_base = ram.data();
  // The CPU type, region and maps set above have to be in place before this builds the memory
  // tables from them. Without the tables the search has nothing to read, hence ASSERT.
  ASSERT_EQ(memory_build(), 1);
  // options keeps the pointer, not a copy, and list dies with the test; the old pointer is kept
  // here to be put back at the end.
  const char* saved_list = options.cheatfile;
  std::string list = dir.path() + "/CHEAT.DAT";
  options.cheatfile = list.c_str();
  cheat_start();
  // Set after cheat_start() so that the canvas width is the value in force when the menus are laid
  // out.
  cheat_engine().ui_width = 320;  // the canvas view
  search_state().speed = 2;        // as at the program's start
  constexpr int LIVES = 0xc123;
  ram[LIVES] = 3;

  // Starts a new search from the menu: the three Ups bring the value to 3, Enter accepts it, and
  // the last two keys leave the result and the menu. The rest of RAM is zero, so a single address
  // already matches after this first pass.
  typed({K_DOWN, K_ENTER, K_ENTER, K_UP, K_UP, K_UP, K_ENTER, K_SPACE, K_ESC});
  EXPECT_EQ(cheat_main_menu(), 1);
  EXPECT_EQ(search_state().matches, 1);
  // The game loses a life between two visits to the menu. Each later pass compares memory with
  // what the search kept, so the counter must change before the menu is opened again.
  ram[LIVES] = 2;
  typed({K_DOWN, K_ENTER, K_DOWN, K_ENTER, K_ESC, K_ESC});
  cheat_main_menu();
  EXPECT_EQ(search_state().matches, 1);
  ram[LIVES] = 1;
  // This time the menu opens on the item used last, so Enter alone continues the search. F1 on the
  // match then turns it into a cheat in the loaded list.
  typed({K_ENTER, K_DOWN, K_ENTER, K_F1, K_ESC, K_ESC});
  cheat_main_menu();
  ASSERT_EQ(cheat_engine().loaded_count, 1);
  // The cheat takes the value from the start of the search, 3, although the counter now holds 1.
  // The default description is the address and that value in hex.
  EXPECT_STREQ(cheat_engine().loaded[0].description, "C123 = 03");
  // Opens the cheat list, switches the new cheat on with Enter and writes it to the file with F1;
  // the two Escs leave the list and the menu.
  typed({K_UP, K_UP, K_ENTER, K_ENTER, K_F1, K_ESC, K_ESC});
  cheat_main_menu();
  EXPECT_EQ(cheat_engine().active_count, 1);
  EXPECT_EQ(cheat_was_used(), 1);
  // The whole file is compared, so this also shows that the cheat was written once and nothing
  // else with it. The value is 03 and the type 000, each padded with zeros.
  EXPECT_EQ(test_read_file(list), "livesgame:0:C123:03:000:C123 = 03\n");
  // One application of the active cheats puts 3 back over the 1 left in memory, through the tables
  // built above.
  cheat_apply_active();
  EXPECT_EQ(ram[LIVES], 3);

  // Cheats stop first, while the memory they work on is still mapped. The tables and the region
  // pointer go next, before the vector and the path string they refer to are destroyed.
  cheat_stop();
  memory_teardown();
  options.cheatfile = saved_list;
  Machine->memory_region[0] = nullptr;
  Machine->memory_region_length[0] = 0;
}

}  // namespace

namespace {

TEST_F(CheatScreenTest, HelpFileLinesCommentsLineEndsAndTheTableLimit) {
  TempDir dir;
  // Mixes CR LF and bare LF, a comment line, a line of 50 characters and a last line without an
  // end. The comment is not counted, which gives 3 lines, and the long one is cut to 30
  // characters.
  std::string text = "First line\r\n;comment\r\n" + std::string(50, 'w') + "\nlast";
  std::string path = dir.write("cheat.hlp", text);
  // The file was written in lower case and is asked for in upper case, so on a file system that
  // tells the two apart the loader must find it regardless of case.
  EXPECT_EQ(cheat_help_file_load((dir.path() + "/CHEAT.HLP").c_str()), 3);
  EXPECT_STREQ(cheat_help_line(0), "First line");
  EXPECT_EQ(std::string(cheat_help_line(1)), std::string(30, 'w'));
  EXPECT_STREQ(cheat_help_line(2), "last");
  std::string many;
  // 1200 lines are more than the table holds. The surplus is dropped and the return value is the
  // number kept, not the number read.
  for (int i = 0; i < 1200; ++i) many += "line\n";
  EXPECT_EQ(cheat_help_file_load(dir.write("big.hlp", many).c_str()), CHEAT_HELP_LINES_MAX);
  EXPECT_EQ(cheat_help_file_load((dir.path() + "/none.hlp").c_str()), -1);
  EXPECT_EQ(cheat_help_line_count(), CHEAT_HELP_LINES_MAX);  // a missing file leaves the table
  cheat_help_release();
}

}  // namespace

namespace {

constexpr int K_LEFT = 75, K_PGUP = 73, K_PGDN = 81;

// Adds a Z80 as the first CPU and empties both cheat lists before each test. The CPU type matters
// because it sets how many digits an address has and where it wraps.
class CheatEditorTest : public CheatScreenTest {
 protected:
  void SetUp() override {
    canvas_.machine().cpu[0].type_and_flags = CPU_Z80;
    cheat_engine().loaded_count = 0;
    cheat_engine().active_count = 0;
  }
  // Makes a single cheat in slot 0 and returns a reference into the engine's own table.
  // cheat_editor(0) changes that same record, so the test reads the result through the reference.
  CheatRecord& one(int type, int data, int maximum) {
    CheatEngine& e = cheat_engine();
    e.loaded_count = 1;
    e.loaded[0] = cheat_new_record();
    e.loaded[0].type = type;
    e.loaded[0].data = data;
    e.loaded[0].maximum = maximum;
    return e.loaded[0];
  }
};

TEST_F(CheatEditorTest, FieldKeys) {
  // Down moves between the fields: three reach the value, four the type. Right steps through the
  // list of valid types, not by one, so 11 goes to 20, and the last, 144, wraps to 0. Home
  // switches between a type and its partner 100 higher, 2 and 102. For type 60 the value field
  // changes the maximum and leaves the data alone: four Lefts take 9 to 5.
  struct Case {
    const char* name;
    int type, data, maximum;
    std::vector<int> keys;
    int want_type, want_data, want_maximum;
    const char* want_description;
  } cases[] = {
      {.name = "type 11 right", .type = 11, .data = 1, .maximum = 255, .keys = {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_RIGHT, K_ESC},
       .want_type = 20, .want_data = 1, .want_maximum = 255, .want_description = "---- New Cheat ----"},
      {.name = "type 144 right", .type = 144, .data = 1, .maximum = 255, .keys = {K_DOWN, K_DOWN, K_DOWN, K_DOWN, K_RIGHT, K_ESC},
       .want_type = 0, .want_data = 1, .want_maximum = 255, .want_description = "---- New Cheat ----"},
      {.name = "home on type 2", .type = 2, .data = 1, .maximum = 255, .keys = {K_UP, K_UP, K_HOME, K_ESC},
       .want_type = 102, .want_data = 1, .want_maximum = 255, .want_description = "---- New Cheat ----"},
      {.name = "home on type 102", .type = 102, .data = 1, .maximum = 255, .keys = {K_UP, K_UP, K_HOME, K_ESC},
       .want_type = 2, .want_data = 1, .want_maximum = 255, .want_description = "---- New Cheat ----"},
      {.name = "end on type 60", .type = 60, .data = 0, .maximum = 9, .keys = {K_UP, K_UP, K_END, K_ESC},
       .want_type = 60, .want_data = 0, .want_maximum = 9, .want_description = "---- New Cheat ----"},
      {.name = "type 60 value 9 down to 5", .type = 60, .data = 0, .maximum = 9,
       .keys = {K_DOWN, K_DOWN, K_DOWN, K_LEFT, K_LEFT, K_LEFT, K_LEFT, K_ESC}, .want_type = 60, .want_data = 0,
       .want_maximum = 5, .want_description = "---- New Cheat ----"},
      {.name = "name right", .type = 0, .data = 1, .maximum = 255, .keys = {K_RIGHT, K_ESC}, .want_type = 0, .want_data = 1,
       .want_maximum = 255, .want_description = "Infinite Lives"},
      {.name = "name left", .type = 0, .data = 1, .maximum = 255, .keys = {K_LEFT, K_ESC}, .want_type = 0, .want_data = 1,
       .want_maximum = 255, .want_description = "---> <ENTER> To Edit <---"},
  };
  for (const auto& c : cases) {
    CheatRecord& r = one(c.type, c.data, c.maximum);
    for (int k : c.keys) input_script_push_key(k);
    cheat_editor(0);
    EXPECT_EQ(r.type, c.want_type) << c.name;
    EXPECT_EQ(r.data, c.want_data) << c.name;
    EXPECT_EQ(r.maximum, c.want_maximum) << c.name;
    EXPECT_STREQ(r.description, c.want_description) << c.name;
  }
}

TEST_F(CheatEditorTest, WatchAddressKeys) {
  // Address changes wrap within the CPU's address width. Page Down from 0x0050 subtracts 0x100 and
  // keeps the low 16 bits, 0xff50. With 24 bits 0xff80 goes on to 0x10080, and only 0xffff80
  // wraps, to 0x80. A digit key raises that digit alone, counted from the left, without a carry:
  // 0xf234 becomes 0x0234. A digit past the address's length does nothing.
  struct Case {
    const char* name;
    uint32_t cpu_type;
    int address;
    std::vector<int> keys;
    int want;
  } cases[] = {
      {.name = "right on the mask", .cpu_type = CPU_Z80, .address = 0xffff, .keys = {K_RIGHT}, .want = 0},
      {.name = "digit 5 of four", .cpu_type = CPU_Z80, .address = 0x1234, .keys = {6}, .want = 0x1234},
      {.name = "digit 1", .cpu_type = CPU_Z80, .address = 0xf234, .keys = {2}, .want = 0x0234},
      {.name = "page down wraps", .cpu_type = CPU_Z80, .address = 0x0050, .keys = {K_PGDN}, .want = 0xff50},
      {.name = "page up wraps", .cpu_type = CPU_Z80, .address = 0xff50, .keys = {K_PGUP}, .want = 0x0050},
      {.name = "24 bits page up", .cpu_type = CPU_M68000, .address = 0xff80, .keys = {K_PGUP}, .want = 0x10080},
      {.name = "24 bits page up at the top", .cpu_type = CPU_M68000, .address = 0xffff80, .keys = {K_PGUP}, .want = 0x80},
  };
  for (const auto& c : cases) {
    // Set before the watches are filled, since cheat_cpu_mask() depends on the CPU type. An
    // address equal to the mask marks a watch as unused, 0xffff on a Z80.
    canvas_.machine().cpu[0].type_and_flags = c.cpu_type;
    for (CheatWatch& w : cheat_engine().watches) w = {.cpu = 0, .address = static_cast<int>(cheat_cpu_mask(0))};
    cheat_engine().watches[0].address = c.address;
    for (int k : c.keys) input_script_push_key(k);
    input_script_push_key(K_ESC);
    watch_editor();
    EXPECT_EQ(cheat_engine().watches[0].address, c.want) << c.name;
  }
}

// The second F1 finds the list full: its own message, not the full list's,
// is up as the screen waits for the next key.
TEST_F(CheatEditorTest, WatchBecomesTheLastCheatTheListHolds) {
  CheatEngine& e = cheat_engine();
  for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
  e.watches[0].address = 0x10;
  // Leaves one free slot: the first F1 fills it and the second is refused.
  e.loaded_count = CHEAT_LOADED_MAX - 1;
  bool refused_shown = false;
  // Runs at each presentation and overwrites the flag, so what remains is the state of the last
  // picture before Esc closed the editor. A message that had flashed by earlier would not count.
  UiPresents presents([&](int) { refused_shown = canvas_.text_at("0010 Not Added", (320 - 14 * 6) / 2, 224 - 16); });
  keys({K_F1, K_F1, K_ESC});
  watch_editor();
  EXPECT_EQ(e.loaded_count, CHEAT_LOADED_MAX);
  EXPECT_STREQ(e.loaded[CHEAT_LOADED_MAX - 1].description, "0010 = 00");
  EXPECT_TRUE(refused_shown);
}

// A key after a message is handled, not taken as the message's
// acknowledgement.
TEST_F(CheatEditorTest, KeyAfterAWatchMessageIsHandled) {
  // F1 adds the selected watch and F6 adds those in use, here two, skipping the ones at 0xffff.
  // The same address may be added twice, as the F6 case shows. In the Esc case the second F1 must
  // never be read: had the first Esc only cleared the message, a second cheat would appear.
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<std::string> added;
  } cases[] = {
      {.name = "F1, Down, F1", .keys = {K_F1, K_DOWN, K_F1, K_ESC}, .added = {"0010 = 00", "0020 = 00"}},
      {.name = "F6, F1", .keys = {K_F6, K_F1, K_ESC}, .added = {"0010 = 00", "0020 = 00", "0010 = 00"}},
      {.name = "Esc after a message leaves", .keys = {K_F1, K_ESC, K_F1, K_ESC}, .added = {"0010 = 00"}},
  };
  CheatEngine& e = cheat_engine();
  for (const auto& c : cases) {
    for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
    e.watches[0].address = 0x10;
    e.watches[1].address = 0x20;
    e.loaded_count = 0;
    for (int k : c.keys) input_script_push_key(k);
    watch_editor();
    // Removes keys left over when the editor returned early, as the Esc case intends; otherwise
    // they would drive the next case.
    osd_key_presses_drop();
    std::vector<std::string> added;
    for (int i = 0; i < e.loaded_count; ++i) added.emplace_back(e.loaded[i].description);
    EXPECT_EQ(added, c.added) << c.name;
  }
  // Leaves the shared engine with no cheats and no watches in use for later tests.
  e.loaded_count = 0;
  for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
}

}  // namespace

namespace {

TEST_F(CheatScreenTest, FileNamePromptTakesTwentyNineCharacters) {
  char name[CHEAT_FILE_NAME_MAX + 1] = "";
  // The surplus key is dropped and does not end the prompt; the Enter after it still accepts the
  // name.
  for (int i = 0; i < 30; ++i) input_script_push_key(30);  // 'a', one more than fits
  keys({K_ENTER});
  EXPECT_EQ(cheat_file_name_prompt(-1, 0, name), 1);
  EXPECT_EQ(std::string(name), std::string(29, 'a'));
}

}  // namespace

namespace {

// Frame skip as read inside the nested hold. It starts at -1 so that the expected 0 can only come
// from the test's own assignment.
int skip_level_seen = -1;

TEST_F(CheatScreenTest, HotKeySearchHoldsTheFrameSkipAndGivesItBack) {
  // Values other than 0 for both settings, so that a hold which forgot to restore either of them
  // would show.
  present_state.frameskip = 5;
  present_state.frameskip_auto = 1;
  search_state().kind = SEARCH_LIVES;
  keys({K_ESC});  // leaves the value prompt
  // The search started by hot key opens its value prompt and is left at once with Esc. Giving the
  // frame skip back must work on this early way out too.
  search_continue(0, 0);
  EXPECT_EQ(present_state.frameskip, 5);
  EXPECT_EQ(present_state.frameskip_auto, 1);
  // Holds nest. Two are taken here, so the first release still leaves the skip at 0 and only the
  // second restores 5. This matters when one screen opens another.
  osd_frameskip_hold(1);
  osd_frameskip_hold(1);
  skip_level_seen = present_state.frameskip;
  osd_frameskip_hold(0);
  EXPECT_EQ(present_state.frameskip, 0) << "still held by the outer screen";
  osd_frameskip_hold(0);
  EXPECT_EQ(skip_level_seen, 0);
  EXPECT_EQ(present_state.frameskip, 5);
  present_state.frameskip = present_state.frameskip_auto = 0;
  search_state().kind = SEARCH_NONE;
}

}  // namespace

namespace {

TEST_F(CheatScreenTest, F5TogglesCheatsOnlyWhileSomeAreActive) {
  constexpr int K_F5 = 63;
  CheatEngine& e = cheat_engine();
  // The message lasts half a second counted in frames, so the rate fixes the number: 60 / 2 = 30.
  canvas_.machine().frame_rate = 60;
  e.active_count = 0;
  e.enabled = 1;
  e.message_showing = 0;
  // With no active cheat the key is ignored: the switch stays on and no message appears.
  script_.tap(K_F5, [] { cheat_apply_frame(); return 0; });
  EXPECT_EQ(e.enabled, 1);
  EXPECT_EQ(e.message_showing, 0);
  e.active[0] = cheat_new_record();
  e.active[0].type = 999;  // acts on nothing
  e.active_count = 1;
  script_.tap(K_F5, [] { cheat_apply_frame(); return 0; });
  EXPECT_EQ(e.enabled, 0);
  EXPECT_EQ(e.message_showing, 1);
  EXPECT_TRUE(canvas_.text_at("Cheats Off", (320 - 10 * 6) / 2, (224 - 8) / 2));
  // The frame that handled F5 was the first of the 30; these 29 are the rest, and the last of them
  // takes the message down.
  for (int frame = 0; frame < 29; ++frame) cheat_apply_frame();
  EXPECT_EQ(e.message_showing, 0) << "gone after half a second";
  script_.tap(K_F5, [] { cheat_apply_frame(); return 0; });
  EXPECT_EQ(e.enabled, 1);
  EXPECT_TRUE(canvas_.text_at("Cheats On", (320 - 9 * 6) / 2, (224 - 8) / 2));
  e.active_count = 0;
  e.message_showing = 0;
}

}  // namespace

namespace {

// The Esc that closes the cheat menu, still held, is the same press for the
// screen it returns to (the main menu would close, the game quit).
TEST_F(CheatScreenTest, EscThatClosesTheMenuIsNotANewPressAfterIt) {
  cheat_engine().main_menu_item = 0;
  // The key is held physically and also typed into the buffer, as a real press would do both. The
  // menu reads the typed one, while osd_key_down_once() looks at the held one.
  script_.hold(K_ESC, true);
  typed({K_ESC});
  EXPECT_EQ(cheat_main_menu(), 1);
  // Cancel and quit both react to Esc, so the press has to be used up for each of them. The
  // release below ends that press, and the hold after it is a new one that counts.
  EXPECT_EQ(osd_key_down_once(UI_CODE_CANCEL), 0);
  EXPECT_EQ(osd_key_down_once(UI_CODE_QUIT), 0);
  script_.hold(K_ESC, false);
  EXPECT_EQ(osd_key_down_once(UI_CODE_CANCEL), 0);
  script_.hold(K_ESC, true);
  EXPECT_EQ(osd_key_down_once(UI_CODE_CANCEL), 1) << "the next press counts";
  script_.hold(K_ESC, false);
}

}  // namespace

namespace {

// Keys typed while a screen draws itself wait in the buffer for it: ten
// Downs typed during the help's redraws scroll it by ten lines.
TEST_F(CheatScreenTest, KeysTypedWhileAScreenRedrawsCount) {
  TempDir dir;
  std::string help;
  // Labels run from 10 to 69, all with two digits, so that no label is the beginning of another
  // and a text match names one line only.
  for (int i = 0; i < 60; ++i) help += "Line " + std::to_string(10 + i) + "\n";
  dir.write("CHEAT.HLP", help);
  // With a null buffer getcwd() allocates the string, hence the free() at the end. The directory
  // changes because the help browser is given no path and must find CHEAT.HLP in the current one.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int downs = 0;
  std::string top_seen;
  // The window's first line is at 2 lines, each padded to 30 characters.
  const int x = (320 - 30 * 6) / 2;
  UiPresents presents([&](int n) {
    if (n % 5 == 0 && downs < 10) {
      input_script_push_key(K_DOWN);
      ++downs;
    }
    for (int line = 10; line < 70; ++line)
      if (canvas_.text_at("Line " + std::to_string(line), x, 16)) top_seen = "Line " + std::to_string(line);
  });
  // Esc comes only when the browser waits for a key, so it does not overtake the Downs.
  typed({K_ESC});
  cheat_help_browser();
  EXPECT_EQ(downs, 10);
  EXPECT_EQ(top_seen, "Line 20");
  EXPECT_EQ(chdir(cwd), 0);
  std::free(cwd);
}

// The list's messages stay up until the next key, and that key blanks them.
TEST_F(CheatScreenTest, ListMessagesStayUntilTheNextKey) {
  // Each case starts on the first cheat, and the message comes from the key before Esc. The limit
  // and full cases fill the active or the loaded list completely first, so that Enter or Insert is
  // refused.
  struct Case {
    const char* name;
    int type;
    int loaded, active;
    std::vector<int> keys;
    const char* message;   // at the message row when the last key was read
  } cases[] = {
      {.name = "comment", .type = CHEAT_TYPE_COMMENT, .loaded = 2, .active = 0, .keys = {K_ENTER, K_ESC},
       .message = "Comment NOT Activated"},
      {.name = "watch", .type = CHEAT_TYPE_WATCH, .loaded = 2, .active = 0, .keys = {K_ENTER, K_ESC},
       .message = "C000 Added as Watch 1"},
      {.name = "limit", .type = 0, .loaded = 2, .active = CHEAT_ACTIVE_MAX, .keys = {K_ENTER, K_ESC},
       .message = "(Limit Of Active Cheats)"},
      {.name = "full", .type = 0, .loaded = CHEAT_LOADED_MAX, .active = 0, .keys = {K_INSERT, K_ESC},
       .message = "(Cheat List Is Full.)"},
      {.name = "F2", .type = 0, .loaded = 2, .active = 0, .keys = {K_F2, K_ESC}, .message = "C000 Added as Watch 1"},
      {.name = "F12", .type = 0, .loaded = 2, .active = 0, .keys = {K_F12, K_ESC}, .message = "C000 = 01 [Type 0]"},
      {.name = "blanked by the next key", .type = CHEAT_TYPE_COMMENT, .loaded = 2, .active = 0,
       .keys = {K_ENTER, K_DOWN, K_ESC}, .message = nullptr},
  };
  canvas_.machine().cpu[0].type_and_flags = CPU_Z80;
  CheatEngine& e = cheat_engine();
  for (const auto& c : cases) {
    // All watches are freed for each case, so that a newly added one is number 1 as the message
    // expects.
    for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
    e.loaded_count = c.loaded;
    for (int i = 0; i < c.loaded; ++i) {
      e.loaded[i] = cheat_new_record();
      e.loaded[i].address = 0xc000 + i;
      e.loaded[i].data = 1;
    }
    e.loaded[0].type = c.type;
    e.active_count = c.active;
    for (int i = 0; i < c.active; ++i) e.active[i] = cheat_new_record();
    e.list_index = 0;
    // The screen as it waits for the last key.
    const std::string shown = c.message ? c.message : "Comment NOT Activated";
    bool there = false;
    // Made anew for each case because it captures this case's text and flag. The flag follows the
    // last presentation, so it tells what was on screen when Esc was read.
    UiPresents presents(
        [&](int) { there = canvas_.text_at(shown, (320 - static_cast<int>(shown.size()) * 6) / 2, 224 - 16); });
    for (int k : c.keys) input_script_push_key(k);
    cheat_list_menu();
    EXPECT_EQ(there, c.message != nullptr) << c.name;
  }
  e.loaded_count = e.active_count = 0;
  for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
  e.watch_set = e.watches_shown = 0;
}

// A key after a list message is handled, not taken as the message's
// acknowledgement: after each message Down moves the selection, and an Esc
// leaves at once.
TEST_F(CheatScreenTest, KeyAfterAListMessageIsHandled) {
  TempDir dir;
  // Down starts at 0 and must move to 1 in one press; if the message swallowed it, the index would
  // stay 0. In the Esc case it is the other way round: the list closes at the first Esc, and the
  // Down behind it is never read.
  struct Case {
    const char* name;
    std::vector<int> keys;
    int index;   // the selection the list is left on
  } cases[] = {
      {.name = "F1", .keys = {K_F1, K_DOWN, K_ESC}, .index = 1},
      {.name = "F2", .keys = {K_F2, K_DOWN, K_ESC}, .index = 1},
      {.name = "F6", .keys = {K_F6, K_DOWN, K_ESC}, .index = 1},
      {.name = "F12", .keys = {K_F12, K_DOWN, K_ESC}, .index = 1},
      {.name = "keypad plus", .keys = {K_PAD_PLUS, K_DOWN, K_ESC}, .index = 1},
      {.name = "Esc", .keys = {K_F2, K_ESC, K_DOWN, K_ESC}, .index = 0},
  };
  canvas_.machine().cpu[0].type_and_flags = CPU_Z80;
  CheatEngine& e = cheat_engine();
  // F1 saves to the current file, so that is pointed into the temporary directory.
  std::snprintf(e.current_file, sizeof e.current_file, "%s/saved.dat", dir.path().c_str());
  for (const auto& c : cases) {
    for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
    e.loaded_count = 3;
    for (int i = 0; i < 3; ++i) {
      e.loaded[i] = cheat_new_record();
      e.loaded[i].address = 0xc000 + i;
      // Gives keypad plus a text to show.
      std::snprintf(e.loaded[i].more, sizeof e.loaded[i].more, "%s", "More");
    }
    e.active_count = 0;
    e.list_index = 0;
    for (int k : c.keys) input_script_push_key(k);
    cheat_list_menu();
    // Drops the Down and Esc that the last case leaves unread.
    osd_key_presses_drop();
    EXPECT_EQ(e.list_index, c.index) << c.name;
  }
  e.loaded_count = 0;
  for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = 0xffff};
  e.watch_set = e.watches_shown = 0;
}

// A line of the list is 31 characters, as its highlight bar: the mark, "+"
// and the first 29 characters of a description that has up to 39.
TEST_F(CheatScreenTest, ListLineStaysWithinItsBar) {
  // The longest text that fits the description field with its terminator.
  const std::string longest(CHEAT_TEXT_SIZE - 1, 'W');
  CheatEngine& e = cheat_engine();
  e.loaded_count = 2;
  for (int i = 0; i < 2; ++i) e.loaded[i] = cheat_new_record();
  std::snprintf(e.loaded[1].description, sizeof e.loaded[1].description, "%s", longest.c_str());
  std::snprintf(e.loaded[1].more, sizeof e.loaded[1].more, "%s", "More");
  e.list_index = 1;
  // The second line (selected, inverse), below the first at 9 lines, at half
  // the width less 16 characters.
  const int x = 320 / 2 - 16 * 6, y = 10 * 8;
  bool line = false;
  // Stays -1 if the screen is never presented, so the check for 0 cannot pass without a picture.
  int past_the_bar = -1;
  UiPresents presents([&](int) {
    line = canvas_.text_at(" +" + longest.substr(0, 29), x, y, 1);
    past_the_bar = 0;
    // Counts the white pixels from x = 250 to the right edge in each of the line's 8 pixel rows.
    for (int row = y; row < y + 8; ++row) past_the_bar += canvas_.count_in_row(row, x + 31 * 6, 320, UI_CANVAS_WHITE);
  });
  input_script_push_key(K_ESC);
  cheat_list_menu();
  EXPECT_TRUE(line);
  EXPECT_EQ(past_the_bar, 0) << "nothing of the line past its 31 characters";
  e.loaded_count = 0;
}

// While a cheat screen owns the keyboard the presentation's own keys do
// nothing: F10 (help here) leaves the speed limit on, F9 (rename) neither
// changes the frame skip nor puts the speed text up.
TEST_F(CheatScreenTest, PresentationKeysDoNothingInCheatScreens) {
  constexpr int K_F9 = 67, K_F10 = 68;
  // The fixture turned the limit off; it must be on here for a toggle by F10 to be noticed.
  present_state.speed_limit = 1;
  present_state.frameskip = 0;
  present_state.speed_text_countdown = 0;
  int countdown_seen = 0, level_seen = 0;
  // Both keys go down at the first presentation and up at the third, so they are held while the
  // menu redraws. The largest values seen are kept, which catches a change that is undone before
  // the menu closes.
  UiPresents presents([&](int n) {
    if (n == 1) {
      input_script_key(K_F10, 1);
      input_script_key(K_F9, 1);
    }
    if (n == 3) {
      input_script_key(K_F10, 0);
      input_script_key(K_F9, 0);
    }
    countdown_seen = std::max(countdown_seen, present_state.speed_text_countdown);
    level_seen = std::max(level_seen, present_state.frameskip);
  });
  typed({K_ESC});
  cheat_main_menu();
  EXPECT_EQ(level_seen, 0);
  EXPECT_EQ(countdown_seen, 0);
  EXPECT_EQ(present_state.speed_limit, 1);
}

}  // namespace

namespace {

// Esc on a screen reached with the End hot key closes that screen; the next
// frame's keys do not see it again as a new Esc that ends the game.
TEST_F(CheatScreenTest, EscOnAHotKeySearchScreenDoesNotEndTheGame) {
  const int saved_cheat = options.cheat;
  // Cheats must be enabled and a search must be under way for End to open the search screen from
  // the game.
  options.cheat = 1;
  search_state().kind = SEARCH_LIVES;
  typed({});
  // Esc goes down while the value prompt draws itself, and stays down.
  UiPresents presents([](int n) {
    if (n == 2) {
      input_script_key(K_ESC, 1);
      input_script_push_key(K_ESC);
    }
  });
  // The tapped End is seen by this frame update, which runs the search screen and returns after
  // Esc. Esc is still down at that point, and the second update must not take it for a new press;
  // 0 from both means the game continues.
  EXPECT_EQ(script_.tap(K_END, [] { return ui_frame_update(); }), 0) << "the game goes on";
  EXPECT_EQ(ui_frame_update(), 0);
  script_.hold(K_ESC, false);
  search_state().kind = SEARCH_NONE;
  options.cheat = saved_cheat;
}

}  // namespace
