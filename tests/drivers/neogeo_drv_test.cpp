/*
 * Feeds neogeo.drv texts to the loader and checks the game record it fills, what it prints and
 * which result it returns. One sample entry is the base: a test swaps a piece of it for a good
 * variant or a single fault, loads it, and compares the outcome. Loading writes into the shared
 * driver table, so the fixture copies the records first and puts them back afterwards. Tests that
 * load several entries in a row also restore between loads, because a successful load renames the
 * record that the next one has to find. The last test leaves the loader out and runs the ROM list
 * check on two built-in lists.
 */
#include "drivers/neogeo_drv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "support/temp_dir.h"

namespace {

// Keeps every game record as it was before the test.
class NeogeoDrv : public testing::Test {
 protected:
  void SetUp() override {
    // The copies are shallow: rom_list is saved as a pointer, which lets tests compare pointers to
    // see whether a record's list was replaced.
    for (int i = 0; i < DRIVER_COUNT; ++i) saved_.push_back(*neogeo_game_record(i));
    // -1 means no SRAM hack is set; a loaded offset such as 0x100 replaces it.
    neogeo_drv_sram_hack = -1;
  }
  // Also called by hand between loads inside a test. Running it again is harmless, since saved_ is
  // only read here.
  void TearDown() override {
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = saved_[static_cast<size_t>(i)];
    neogeo_drv_sram_hack = -1;
  }

  // Loads `text` for `game` into "dummy"; returns the result, output in out.
  int load(const std::string& text, const char* game, std::string* out = nullptr) {
    // Looked up by name on each call, so the record must bear the name "dummy" at this point.
    // After a successful load it is called after the game instead, and needs TearDown() before the
    // next load.
    int slot = driver_index_by_name("dummy");
    testing::internal::CaptureStdout();
    int r = neogeo_drv_load_text(text.data(), text.size(), &slot, game);
    // Collected before any expectation runs: googletest allows one stdout capture at a time, and
    // its own failure messages go to stdout too.
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    // The loader reports the record it filled both as its result and through slot. For a clone
    // that is the master's record, not the dummy one passed in.
    if (r >= 0) { EXPECT_EQ(slot, r); }
    return r;
  }

  // Indexed like the driver table, so saved_[110] is the untouched copy of the dummy record.
  std::vector<GameDefinition> saved_;
};

// Ten items that make seven regions: 0 program, 1 fix layer, 2 and 3 sprite halves, 4 BIOS, 5 Z80
// program, 6 samples. Regions 1, 4 and 5 come from the two NEO_ items, which expand into several
// entries. The numbers are hexadecimal, so 100000 is 1 MB. The tests quote item counts, region
// numbers and line numbers taken from this text, so a change here moves them all.
const char* const cart_items =
    "ROM_REGION 100000\n"
    "ROM_LOAD_WIDE_SWAP fixtst-p1.bin 0 100000 aaaa\n"
    "NEO_SFIX_128K fixtst-s1.bin bbbb\n"
    "ROM_REGION 100000\n"
    "ROM_LOAD fixtst-c1.bin 0 100000 cccc\n"
    "ROM_REGION 100000\n"
    "ROM_LOAD fixtst-c2.bin 0 100000 dddd\n"
    "NEO_BIOS_SOUND_64K fixtst-m1.bin eeee\n"
    "ROM_REGION_OPTIONAL 100000\n"
    "ROM_LOAD fixtst-v1.bin 0 100000 ffff\n";

// Puts another section in front, so the loader has to skip to [fixtst], and adds words after the
// bracket that it must ignore. The count is not derived from the items: a caller that adds or
// removes items passes its own count, unless the mismatch is what it tests. An empty tail gives an
// entry without END.
std::string entry(const std::string& items = cart_items, const std::string& count = "10",
                  const std::string& head = "NOCLONE\nFixture Test\n2026\nVELT\n",
                  const std::string& type = "MVS", const std::string& tail = "END\n") {
  return "[other]\nx\n\n[fixtst] the rest of the line\n" + head + type + "\n" + count + "\n" + items + tail;
}

// Changes the first match only. Callers that want a later region therefore include the start of
// the following line in the pattern, for example "ROM_REGION 100000\nROM_LOAD fixtst-c2" for the
// second sprite half.
std::string replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  // A pattern that no longer occurs fails the test, rather than letting a case pass on an
  // unchanged entry.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(NeogeoDrv, EntryBecomesTheDummyRecord) {
  std::string out;
  int r = load(entry(), "fixtst", &out);
  // The lookup by the new name has to lead to the record that was just filled.
  ASSERT_EQ(r, driver_index_by_name("fixtst"));
  const GameDefinition* g = drivers[r];
  EXPECT_STREQ(g->name, "fixtst");
  EXPECT_STREQ(g->description, "Fixture Test");
  EXPECT_STREQ(g->year, "2026");
  EXPECT_STREQ(g->manufacturer, "VELT");
  EXPECT_EQ(out, "desc=Fixture Test\nyear=2026\nmanufacturer=VELT\nDriver type : MVS\nNumber of items : 10\n");

  // Every item expands into its entries, and the list ends.
  const RomModule* e = g->rom_list;
  int entries = 0;
  while (!rom_entry_is_end(&e[entries])) ++entries;
  // Eight items give one entry each, NEO_SFIX_128K gives three (2 to 4) and NEO_BIOS_SOUND_64K
  // gives five (9 to 13): 8 + 3 + 5 = 16.
  EXPECT_EQ(entries, 16);
  // Flags share a word with the number: a ROM's load flags sit in its length, a region's flags in
  // its offset field, which holds the region size.
  EXPECT_EQ(e[1].length, 0x100000u | ROM_FLAG_WIDE_SWAP);
  // The fix region made by NEO_SFIX_128K is 0x40000 bytes and is freed after use, the one region
  // where the board allows that.
  EXPECT_EQ(e[2].offset, 0x40000u | ROM_REGION_DISPOSE_FLAG);
  EXPECT_STREQ(e[4].name, "ng-sfix.rom");
  EXPECT_EQ(e[10].length, 0x20000u | ROM_FLAG_WIDE_SWAP);
  EXPECT_STREQ(e[13].name, "fixtst-m1.bin");
  EXPECT_EQ(e[13].length, 0x10000u);
  EXPECT_EQ(e[14].offset, 0x100000u | ROM_REGION_OPTIONAL_FLAG);
  // Names are found whatever their case. The index counts expanded entries, not items: the second
  // sprite ROM is item 7 of the file but entry 8 of the list.
  EXPECT_EQ(rom_entry_find(e, "FIXTST-C2.BIN"), 8);
  EXPECT_EQ(rom_entry_find(e, "nosuch.bin"), -1);
}

TEST_F(NeogeoDrv, FormsOfAGoodFile) {
  // The machine pointers are read while this table is built, before any load, so they are the
  // built-in ones: 110 is the dummy record and 111 supplies the MGD2 machine. The first case
  // changes just two line ends, which mixes both styles in one file. The count 0xa is 10. In the
  // fix region case two items stand in for one, hence 11, and the size has 14 digits to show that
  // leading zeros do not count towards the limit of 8.
  struct Case {
    const char* what;
    std::string text;
    const char* game;
    const char* description;
    const char* year;
    const MachineDefinition* machine;
  } cases[] = {
      {"CRLF line ends", replace(replace(entry(), "\n", "\r\n"), "Fixture Test\n", "Fixture Test\r\n"), "fixtst",
       "Fixture Test", "2026", drivers[110]->machine},
      {"whole file in CRLF", [] {
         std::string t = entry();
         std::string crlf;
         // Converts each line end, which replace() cannot do as it stops after the first match.
         for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(), "fixtst", "Fixture Test", "2026", drivers[110]->machine},
      {"section in capitals, name as typed", replace(entry(), "[fixtst]", "[FIXTST]"), "FixTst",
       "Fixture Test", "2026", drivers[110]->machine},
      {"a long description is cut, the next lines stay", replace(entry(), "Fixture Test", std::string(200, 'd')),
       "fixtst", "dddddddddddddddddddddddddddddddddddddddddddddddddd", "2026", drivers[110]->machine},
      {"MGD2 takes the MGD2 machine", entry(cart_items, "10", "NOCLONE\nFixture Test\n2026\nVELT\n", "mgd2"),
       "fixtst", "Fixture Test", "2026", drivers[111]->machine},
      {"another type keeps the machine", entry(cart_items, "10", "NOCLONE\nFixture Test\n2026\nVELT\n", "AES"),
       "fixtst", "Fixture Test", "2026", drivers[110]->machine},
      {"item count in hexadecimal", entry(cart_items, "0xa"), "fixtst", "Fixture Test", "2026",
       drivers[110]->machine},
      {"fix region kept, leading zeros", entry(replace(cart_items, "NEO_SFIX_128K fixtst-s1.bin bbbb",
                                                       "ROM_REGION 00000000040000\nROM_LOAD fixtst-s1.bin 0 20000 bbbb"),
                                               "11"),
       "fixtst", "Fixture Test", "2026", drivers[110]->machine},
      {"a huge word before the section", std::string(100000, 'w') + "\n" + entry(), "fixtst", "Fixture Test",
       "2026", drivers[110]->machine},
      // Before: the mark made the first section word "\xef\xbb\xbf[fixtst]", which matched no game.
      {"UTF-8 byte-order mark", "\xef\xbb\xbf" + entry().substr(entry().find("[fixtst]")), "fixtst", "Fixture Test",
       "2026", drivers[110]->machine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int r = load(c.text, c.game);
    // Has to be an ASSERT: a negative result would be used as an index into drivers below.
    ASSERT_GE(r, 0);
    EXPECT_STREQ(drivers[r]->name, c.game);
    EXPECT_STREQ(drivers[r]->description, c.description);
    EXPECT_STREQ(drivers[r]->year, c.year);
    EXPECT_EQ(drivers[r]->machine, c.machine);
    // Gives the record its name "dummy" back, which load() looks up for the next case.
    TearDown();
  }
}

TEST_F(NeogeoDrv, HostileOrBrokenEntriesGiveAMessageAndNoRecord) {
  // Forty extra items on top of the ten, matching the count of 50 that the case passes. The list
  // has to be refused while it is being expanded, since a short text can ask for far more entries
  // than it has lines.
  const std::string many_sound_items = [] {
    std::string items = cart_items;
    for (int i = 0; i < 40; ++i) items += "NEO_BIOS_SOUND_256K m.bin 1\n";
    return items;
  }();
  // Each text departs from the good entry in one place, so the message shows which check fired.
  // Some values sit just past a limit: 123456789 has nine hexadecimal digits where eight fit,
  // 180000 is 1.5 MB where whole megabytes are needed, and SRAMHACK 10000 is one past the last
  // offset of a 64 KB RAM. The count 2147483647 is a valid int, so the loader reads on until the
  // text runs out, while 99999999999 does not fit an int and is refused as a number.
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // expected in the output; "" for silence
  } cases[] = {
      {"no section", "[other]\nx\n", ""},
      {"empty file", "", ""},
      {"long clone word", replace(entry(), "NOCLONE", std::string(5000, 'C')), "clone word is longer than 63"},
      {"long master name", replace(entry(), "NOCLONE", "CLONE " + std::string(300, 'm')), "master name is longer"},
      {"unknown master", replace(entry(), "NOCLONE", "CLONE nosuch"),
       "Clone error : Master driver nosuch does not exist.\n"},
      {"long ROM name", replace(entry(), "fixtst-c1.bin", std::string(21, 'r')), "ROM name is longer than 20"},
      {"ROM name with a path", replace(entry(), "fixtst-c1.bin", "../../x.bin"), "is not a plain file name"},
      {"unknown keyword", replace(entry(), "ROM_LOAD fixtst-c1.bin", "ROM_FROB fixtst-c1.bin"),
       "Unrecognized keyword : ROM_FROB (item 5 of 10)\n"},
      {"long keyword", replace(entry(), "ROM_LOAD fixtst-c1.bin", std::string(1000, 'K')), "keyword is longer"},
      {"huge item count", entry(cart_items, "2147483647", "NOCLONE\nFixture Test\n2026\nVELT\n", "MVS", ""),
       "ends before its item keyword"},
      {"item count past int", entry(cart_items, "99999999999"), "item count \"99999999999\" is not a number"},
      {"item count not a number", entry(cart_items, "ten"), "is not a number"},
      {"hex operand not hex", replace(entry(), "0 100000 cccc", "0 100000 zz"), "CRC \"zz\" is not a hexadecimal"},
      {"hex operand too long", replace(entry(), "0 100000 cccc", "0 100000 123456789"),
       "CRC 123456789 is too long: at most 8 hexadecimal digits"},
      {"region size 0", replace(entry(), "ROM_REGION_OPTIONAL 100000", "ROM_REGION_OPTIONAL 0"), "a region of size 0"},
      {"region size huge", replace(entry(), "ROM_REGION_OPTIONAL 100000", "ROM_REGION_OPTIONAL ffffffff"),
       "region size ffffffff is larger"},
      {"length with flag bits", replace(entry(), "0 100000 cccc", "0 f0000000 cccc"), "length f0000000 is larger"},
      {"ROM of length 0", replace(entry(), "0 100000 cccc", "0 0 cccc"), "has length 0"},
      {"part of length 0", replace(entry(), "ROM_LOAD fixtst-c1.bin 0 100000 cccc", "ROM_CONTINUE 0 0"),
       "a part of length 0"},
      {"many expanding items", entry(many_sound_items, "50"), "more than 8 regions"},
      {"program not whole megabytes", replace(entry(), "ROM_REGION 100000\nROM_LOAD_WIDE", "ROM_REGION 180000\nROM_LOAD_WIDE"),
       "region 0 (size 180000) must be a multiple of 1 MB"},
      {"fix region too small", replace(entry(), "NEO_SFIX_128K fixtst-s1.bin bbbb", "ROM_REGION 20000"),
       "region 1 (size 20000) must be at least 0x40000"},
      {"sprite halves differ", replace(entry(), "ROM_REGION 100000\nROM_LOAD fixtst-c2", "ROM_REGION 200000\nROM_LOAD fixtst-c2"),
       "region 3 (size 200000) must be as large as region 2"},
      {"too few regions", entry("ROM_REGION 100000\nROM_LOAD p.bin 0 100000 1\n", "2"), "has 1 regions, at least 6"},
      {"list without a region first", entry("ROM_LOAD p.bin 0 100000 1\n", "1"), "does not begin with a region"},
      {"ends inside an item", entry("ROM_REGION 100000\nROM_LOAD p.bin 0", "2", "NOCLONE\nFixture Test\n2026\nVELT\n", "MVS", ""),
       "ends before its length"},
      {"ends before the texts", "[fixtst]\nNOCLONE\nonly a description\n", "ends before its texts"},
      {"SRAMHACK past the backup RAM", entry(cart_items, "10", "NOCLONE\nFixture Test\n2026\nVELT\n", "MVS", "SRAMHACK 10000\n"),
       "SRAMHACK offset 10000 is larger"},
      {"SRAMHACK too long", entry(cart_items, "10", "NOCLONE\nFixture Test\n2026\nVELT\n", "MVS", "SRAMHACK 123456789\n"),
       "SRAMHACK offset 123456789 is too long"},
  };
  for (const Case& c : cases) {
    std::string out;
    // Without a section the game is not defined here; any other fault refuses the entry.
    EXPECT_EQ(load(c.text, "fixtst", &out), c.message[0] == '\0' ? NEOGEO_DRV_NOT_DEFINED : NEOGEO_DRV_REFUSED)
        << c.what;
    if (c.message[0] == '\0')
      EXPECT_EQ(out, "") << c.what;
    else
      EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    // A refused entry must leave the record as it was, list, name and SRAM hack alike. This loop
    // does not call TearDown(), so the next case also relies on that.
    EXPECT_EQ(drivers[110]->rom_list, saved_[110].rom_list) << c.what;
    EXPECT_STREQ(drivers[110]->name, "dummy") << c.what;
    EXPECT_EQ(neogeo_drv_sram_hack, -1) << c.what;
  }
}

// Every fault names the line of the statement at fault (before: the region
// checks gave the line after the entry's END, and an item count larger than
// the items "Unrecognized keyword : END" without a line; one smaller than them
// dropped the last items without a word).
TEST_F(NeogeoDrv, FaultsNameTheLineOfTheirStatement) {
  // entry(): the section on line 4, CLONE/NOCLONE on 5, the item count on 10, items from 11, END after them.
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"operand", replace(entry(), "0 100000 cccc", "0 100000 zz"), "line 15, [fixtst]: CRC \"zz\" is not"},
      {"unknown master", replace(entry(), "NOCLONE", "CLONE nosuch"),
       "line 5, [fixtst]: Clone error : Master driver nosuch does not exist.\n"},
      {"region size", replace(entry(), "ROM_REGION 100000\nROM_LOAD fixtst-c2", "ROM_REGION 200000\nROM_LOAD fixtst-c2"),
       "line 16, [fixtst]: region 3 (size 200000) must be as large as region 2\n"},
      {"region flags", replace(entry(), "ROM_REGION_OPTIONAL 100000", "ROM_REGION_DISPOSE 100000"),
       "line 19, [fixtst]: region 6 (the ADPCM-A samples) is ROM_REGION_DISPOSE"},
      {"region of an expanding item", replace(entry(), "NEO_SFIX_128K fixtst-s1.bin bbbb", "ROM_REGION 20000"),
       "line 13, [fixtst]: region 1 (size 20000) must be at least 0x40000"},
      {"the first program region", replace(entry(), "ROM_REGION 100000\nROM_LOAD_WIDE", "ROM_REGION 180000\nROM_LOAD_WIDE"),
       "line 11, [fixtst]: region 0 (size 180000)"},
      {"a ninth region", entry(std::string(cart_items) + "ROM_REGION_OPTIONAL 100000\nROM_REGION_OPTIONAL 100000\n", "12"),
       "line 22, [fixtst]: more than 8 regions"},
      {"too few regions: the entry", entry("ROM_REGION 100000\nROM_LOAD p.bin 0 100000 1\n", "2"),
       "line 4, [fixtst]: the entry has 1 regions"},
      {"count larger than the items", entry(cart_items, "11"),
       "line 10, [fixtst]: the item count 11 is more than the entry's 10 items (END on line 21)\n"},
      {"count smaller than the items", entry(cart_items, "9"),
       "line 10, [fixtst]: the item count 9 is less than the entry's items (ROM_LOAD follows them on line 20)\n"},
      {"CRC patch", entry("ridhero_zz.rom 1 -1\n", "0", "CLONE ridhero\nx\ny\nz\n"),
       "line 11, [fixtst]: Cannot find rom ridhero_zz.rom to patch CRC.\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(load(c.text, "fixtst", &out), NEOGEO_DRV_REFUSED) << c.what;
    // The prefix ties the line number to the file name, so a matching text without its position
    // does not pass.
    EXPECT_NE(out.find(std::string("neogeo.drv ") + c.message), std::string::npos) << c.what << ": " << out;
    TearDown();
  }
}

// The board keeps pointers into every region but the fix layer's source, and
// reads all but the samples with sound off: other flags are refused before
// anything is loaded (before: freed memory in use, or a null BIOS bank).
TEST_F(NeogeoDrv, RegionFlagsTheBoardCannotHonourAreRefused) {
  // The same two regions that NEO_BIOS_SOUND_64K creates, written out by hand, because the short
  // item leaves no place to put region flags.
  const std::string explicit_bios_sound =
      "ROM_REGION 20000\nROM_LOAD_WIDE_SWAP neo-geo.rom 0 20000 1\nROM_REGION 40000\nROM_LOAD fixtst-m1.bin 0 10000 eeee\n";
  // Swaps the region lines inside the small block first and then puts the block into the item
  // list. Four items take the place of one, so the count is 10 - 1 + 4 = 13.
  auto bios_sound = [&](const std::string& bios_region, const std::string& z80_region) {
    std::string items = replace(cart_items, "NEO_BIOS_SOUND_64K fixtst-m1.bin eeee\n",
                                replace(replace(explicit_bios_sound, "ROM_REGION 20000", bios_region),
                                        "ROM_REGION 40000", z80_region));
    return entry(items, "13");
  };
  // DISPOSE is tried on regions 0, 3, 4, 5 and 6, and OPTIONAL on 0, 1 and 4. The fix layer may be
  // freed but not left out; the samples are the other way round, optional in the good entry but
  // never freed.
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"program disposed", replace(entry(), "ROM_REGION 100000\nROM_LOAD_WIDE", "ROM_REGION_DISPOSE 100000\nROM_LOAD_WIDE"),
       "region 0 (the 68000 program) is ROM_REGION_DISPOSE, but the board keeps using it; only region 1 (the fix "
       "layer) may be freed"},
      {"sprites disposed", replace(entry(), "ROM_REGION 100000\nROM_LOAD fixtst-c2", "ROM_REGION_DISPOSE 100000\nROM_LOAD fixtst-c2"),
       "region 3 (the second sprite half) is ROM_REGION_DISPOSE"},
      {"BIOS disposed", bios_sound("ROM_REGION_DISPOSE 20000", "ROM_REGION 40000"), "region 4 (the BIOS) is ROM_REGION_DISPOSE"},
      {"Z80 disposed", bios_sound("ROM_REGION 20000", "ROM_REGION_DISPOSE 40000"), "region 5 (the Z80 program) is ROM_REGION_DISPOSE"},
      {"samples disposed", replace(entry(), "ROM_REGION_OPTIONAL 100000", "ROM_REGION_DISPOSE 100000"),
       "region 6 (the ADPCM-A samples) is ROM_REGION_DISPOSE"},
      {"BIOS optional", bios_sound("ROM_REGION_OPTIONAL 20000", "ROM_REGION 40000"),
       "region 4 (the BIOS) is ROM_REGION_OPTIONAL, but the board needs it, so it is never optional"},
      {"fix layer optional", entry(replace(cart_items, "NEO_SFIX_128K fixtst-s1.bin bbbb",
                                           "ROM_REGION_OPTIONAL 40000\nROM_LOAD fixtst-s1.bin 0 20000 bbbb"), "11"),
       "region 1 (the fix layer) is ROM_REGION_OPTIONAL"},
      {"program optional", replace(entry(), "ROM_REGION 100000\nROM_LOAD_WIDE", "ROM_REGION_OPTIONAL 100000\nROM_LOAD_WIDE"),
       "region 0 (the 68000 program) is ROM_REGION_OPTIONAL"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(load(c.text, "fixtst", &out), NEOGEO_DRV_REFUSED) << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(drivers[110]->rom_list, saved_[110].rom_list) << c.what;
  }
  // The same regions without the flags suit the board.
  EXPECT_GE(load(bios_sound("ROM_REGION 20000", "ROM_REGION 40000"), "fixtst"), 0);
}

TEST_F(NeogeoDrv, UnsafeGameNamesAreRefused) {
  for (const char* name : {"../fixtst", "a/b", ""}) {
    std::string out;
    // The section carries the same odd name that is asked for, so the entry would be found and the
    // name itself is the only reason to refuse it.
    EXPECT_EQ(load(std::string("[").append(name).append("]\n").append(entry().substr(entry().find("NOCLONE"))), name, &out), -1);
    EXPECT_NE(out.find("is not a plain game name"), std::string::npos) << name;
  }
}

TEST_F(NeogeoDrv, SramHackIsKeptAndAnnounced) {
  std::string out;
  // The SRAMHACK line takes the place of END, and its keyword is accepted in small letters. The
  // offset is hexadecimal: 100 becomes 0x100, or 256.
  ASSERT_GE(load(entry(cart_items, "10", "NOCLONE\nFixture Test\n2026\nVELT\n", "MVS", "sramhack 100\n"), "fixtst", &out), 0);
  EXPECT_EQ(neogeo_drv_sram_hack, 0x100);
  EXPECT_NE(out.find("SRAM : 100\n"), std::string::npos);
}

TEST_F(NeogeoDrv, CrcPatchesACopyOfTheMastersList) {
  // Kept from before the load, because the record is called "fixtst" afterwards and a lookup of
  // "kof98" would no longer find it.
  int kof98 = driver_index_by_name("kof98");
  const RomModule* own = drivers[kof98]->rom_list;
  std::string out;
  // With CLONE and an item count of 0, the lines after the count are pairs of ROM name and new
  // CRC, ended by -1. The -1 may follow on the same line as the last pair.
  int r = load(entry("kof98_c1.rom 12345678\nKOF98_V4.ROM abcdef01 -1\n", "0", "CLONE kof98\nKOF 98 fixed\n1998\nSNK\n"),
               "fixtst", &out);
  // A clone is written into its master's record, so the result is the index of kof98 although
  // load() passed in the dummy slot.
  ASSERT_EQ(r, kof98) << out;
  EXPECT_NE(out.find("Clone of kof98.\n"), std::string::npos);
  const RomModule* patched = drivers[kof98]->rom_list;
  // The patched list has to be a new one: the record is restored from a saved pointer, so a CRC
  // written into the built-in list would outlast this test.
  EXPECT_NE(patched, own);
  EXPECT_EQ(patched[rom_entry_find(patched, "kof98_c1.rom")].crc, 0x12345678u);
  EXPECT_EQ(patched[rom_entry_find(patched, "kof98_v4.rom")].crc, 0xabcdef01u);
  EXPECT_EQ(own[rom_entry_find(own, "kof98_c1.rom")].crc, 0xe564ecd6u) << "the built-in list is not written";
  EXPECT_STREQ(drivers[kof98]->name, "fixtst");
  // The name changes but the link to the parent set stays that of the master.
  EXPECT_EQ(drivers[kof98]->clone_of, saved_[static_cast<size_t>(kof98)].clone_of);

  // Brings back the name kof98, without which the next entry would fail for its unknown master and
  // not for the missing ROM.
  TearDown();
  EXPECT_EQ(load(entry("kof98_zz.rom 1 -1\n", "0", "CLONE kof98\nx\ny\nz\n"), "fixtst", &out), NEOGEO_DRV_REFUSED);
  EXPECT_NE(out.find("Cannot find rom kof98_zz.rom to patch CRC.\n"), std::string::npos);

  // An immediate "-1" changes only the texts, the machine and the name.
  TearDown();
  r = load(entry("-1\n", "0", "CLONE ridhero\nRiding\n1990\nSNK\n", "MVS"), "fixtst", &out);
  ASSERT_EQ(r, driver_index_by_name("fixtst"));
  // With no pair to apply there is nothing to copy, so the record keeps pointing at the built-in
  // list.
  EXPECT_EQ(drivers[r]->rom_list, saved_[static_cast<size_t>(r)].rom_list);
  // The ridhero record was rewritten, not the dummy one, so drivers[110] still holds the machine
  // that type MVS selects.
  EXPECT_EQ(drivers[r]->machine, drivers[110]->machine);
  EXPECT_STREQ(drivers[r]->description, "Riding");
}

// A file that is there and cannot be read gives the system's reason; no
// file at all is the usual case and gives no word (before: "Cannot open
// neogeo.drv (No such file or directory)." on every run of a built-in game).
TEST_F(NeogeoDrv, FileReaderSaysWhyAFileThatIsThereCannotBeRead) {
  TempDir dir;
  std::string path = dir.write("neogeo.drv", entry());
  // The link exists while its target does not. That separates it from the absent path: both end in
  // "No such file or directory", but only the link is reported.
  ASSERT_EQ(::symlink("nowhere", (dir.path() + "/dangling").c_str()), 0);
  // A link that points to itself, which makes the system fail with its error for too many links.
  ASSERT_EQ(::symlink("loop", (dir.path() + "/loop").c_str()), 0);
  struct Case {
    std::string path;
    int result;
    const char* said;  // "" for nothing
  } cases[] = {
      {path, 110, "desc=Fixture Test\n"},
      {dir.path() + "/absent", NEOGEO_DRV_NOT_DEFINED, ""},
      {dir.path(), NEOGEO_DRV_NOT_DEFINED, "Cannot open neogeo.drv (not a regular file).\n"},
      {dir.path() + "/dangling", NEOGEO_DRV_NOT_DEFINED, "Cannot open neogeo.drv (No such file or directory).\n"},
      {dir.path() + "/loop", NEOGEO_DRV_NOT_DEFINED, "Cannot open neogeo.drv (Too many levels of symbolic links).\n"},
  };
  for (const Case& c : cases) {
    int slot = driver_index_by_name("dummy");
    testing::internal::CaptureStdout();
    // An unreadable file counts as not defining the game, like an absent one; the two differ only
    // in what is printed.
    EXPECT_EQ(neogeo_drv_load_file(c.path.c_str(), &slot, "fixtst"), c.result) << c.path;
    std::string out = testing::internal::GetCapturedStdout();
    if (c.said[0] == '\0')
      EXPECT_EQ(out, "") << c.path;
    else
      EXPECT_TRUE(out.starts_with(c.said)) << c.path << ": " << out;
    TearDown();
  }
  // A regular file whose read fails: the process's own memory at offset 0 is not mapped.
  struct stat st {};
  // /proc/self/mem is found on Linux. Elsewhere just this last part is skipped; the cases above
  // have already run.
  if (::stat("/proc/self/mem", &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP() << "no /proc/self/mem";
  int slot = driver_index_by_name("dummy");
  testing::internal::CaptureStdout();
  EXPECT_EQ(neogeo_drv_load_file("/proc/self/mem", &slot, "fixtst"), NEOGEO_DRV_NOT_DEFINED);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot read neogeo.drv (Input/output error).\n");
}

// Needs no fixture, as it only reads the records. It does rely on the other tests having restored
// them, since they rename kof98 and ridhero.
TEST(NeogeoRomList, BuiltInListsSuitTheBoard) {
  for (const char* name : {"ridhero", "kof98"}) {
    char message[120] = "";
    // 0 means the list meets the board's rules; otherwise message holds the reason, which the
    // failure prints.
    EXPECT_EQ(neogeo_rom_list_check(drivers[driver_index_by_name(name)]->rom_list, message, sizeof message), 0)
        << name << ": " << message;
  }
}

}  // namespace
