/*
 * Follows cheats from text files into the engine's loaded list, back out to a file, and from the
 * loaded list into the active one. Loading is driven by the semicolon-separated names in
 * options.cheatfile; lines refused for the running game are reported on standard output, and a
 * save that fails on standard error. Saving appends to the first file of the list, either one
 * record or all of them. The toggle tests need no files: they fill the loaded list by hand and
 * check which records become active. Engine and options are global, so the fixtures set or restore
 * what they use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "machine/lifecycle.h"
#include "run_options.h"
#include "support/cheat_machine.h"
#include "support/fake_osd.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "ui/cheat.h"
#include "ui/cheat_list.h"

namespace {

class CheatFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old pointer is put back in TearDown, before list_ is destroyed, so the options do not
    // keep pointing into a dead string.
    saved_list_ = options.cheatfile;
    cheat_engine().sologame = 0;
  }
  void TearDown() override {
    options.cheatfile = saved_list_;
    cheat_engine().sologame = 0;
  }
  void load_list(const std::string& list) {
    // options.cheatfile is a plain pointer, so the text is copied into a member that outlives the
    // call.
    list_ = list;
    options.cheatfile = list_.c_str();
    cheat_files_load_all(0);
  }
  CheatMachine machine_;
  TempDir dir_;
  std::string list_;
  const char* saved_list_ = nullptr;
};

TEST_F(CheatFileTest, LinesLoadAsRecordsAndHostileLinesAreSkipped) {
  // The prefix has 19 characters, so with 70 letters the first 89 end exactly where the second
  // record begins. A reader that took the remainder for a new line would load a cheat at 10001.
  std::string long_line = "mygame:0:10000:1:0:" + std::string(70, 'L') + "mygame:0:10001:2:0:Tail";
  std::string file =
      "mygame:0:FF12:3:0:Lives\n"
      "mygame2:0:FF12:3:0:Other game\n"
      "MyGame:0:FF12:3:0:Case differs\n"
      ";mygame:0:FF12:3:0:Comment line\n"
      "mygame:1:c000:09:060:Pick:more text\r\n"
      "mygame:0:1234:5:999:A comment\n"
      "mygame:0:1234:5:998:A watch\n"
      "mygame::0::1000::1::002:::Runs\n"
      "mygame:2:1000:1:0:No such processor\n"
      "mygame:0:XYZ:1:0:Bad address\n"
      "mygame:0:10:1z:0:Bad data\n"
      "mygame:0:10:1:0\n"
      "mygame:0:20:FFFFFFFF:0:More than a byte\n"
      "mygame:0:21:100:060:A choice above a byte\n"
      "mygame:0:22:FF:0:Fits\n"
      "mygame:0:23:FFFF:999:A comment holds no value\n"
      "mygame:0:10:1:062:" + std::string(45, 'D') + ":" + std::string(25, 'M') + "\n" +
      "mygame:0:11:1:0:d:" + std::string(45, 'M') + "\n" + long_line + "\n";
  testing::internal::CaptureStdout();
  load_list(dir_.write("CHEAT.DAT", file));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find(": 6 cheat lines for mygame skipped:\n"), std::string::npos) << said;
  // The expected records show what loading changes. For type 60 the data 09 becomes the maximum
  // and the value starts at 0; type 62 does the same but with a minimum of 1. A type 999 record
  // loses its address and data, and an over-long description or extra text is cut. Repeated colons
  // count as one separator, as the "Runs" line shows.
  struct Case {
    int cpu, address, data, type, minimum, maximum;
    const char* description;
    const char* more;
  } cases[] = {
      {.cpu = 0, .address = 0xff12, .data = 3, .type = 0, .minimum = 0, .maximum = 255, .description = "Lives", .more = ""},
      {.cpu = 1, .address = 0xc000, .data = 0, .type = 60, .minimum = 0, .maximum = 9, .description = "Pick", .more = "more text"},
      {.cpu = 0, .address = 0, .data = 0, .type = 999, .minimum = 0, .maximum = 255, .description = "A comment", .more = ""},
      {.cpu = 0, .address = 0x1234, .data = 0, .type = 998, .minimum = 0, .maximum = 255, .description = "A watch", .more = ""},
      {.cpu = 0, .address = 0x1000, .data = 1, .type = 2, .minimum = 0, .maximum = 255, .description = "Runs", .more = ""},
      {.cpu = 0, .address = 0x22, .data = 0xff, .type = 0, .minimum = 0, .maximum = 255, .description = "Fits", .more = ""},
      {.cpu = 0, .address = 0, .data = 0, .type = 999, .minimum = 0, .maximum = 255,
       .description = "A comment holds no value", .more = ""},
      {.cpu = 0, .address = 0x10, .data = 0, .type = 62, .minimum = 1, .maximum = 1,
       .description = "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD", .more = "MMMMMMMMMMMMMMMMMMMMMMMMM"},
      {.cpu = 0, .address = 0x11, .data = 1, .type = 0, .minimum = 0, .maximum = 255, .description = "d",
       .more = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"},
      // 89 characters are read; the rest of the line is not a line of its own.
      {.cpu = 0, .address = 0x10000, .data = 1, .type = 0, .minimum = 0, .maximum = 255,
       .description = "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", .more = ""},
  };
  const CheatEngine& e = cheat_engine();
  // The count must match before the loop, which indexes both lists in file order.
  ASSERT_EQ(e.loaded_count, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const CheatRecord& r = e.loaded[i];
    EXPECT_EQ(r.cpu, c.cpu) << i;
    EXPECT_EQ(r.address, c.address) << i;
    EXPECT_EQ(r.data, c.data) << i;
    EXPECT_EQ(r.type, c.type) << i;
    EXPECT_EQ(r.minimum, c.minimum) << i;
    EXPECT_EQ(r.maximum, c.maximum) << i;
    EXPECT_STREQ(r.description, c.description) << i;
    EXPECT_STREQ(r.more, c.more) << i;
  }
  // The log gives the reason for each refusal. Numbers count all lines of the file, including
  // those of other games.
  EXPECT_NE(machine_.log_text().find("processor 2 does not exist"), std::string::npos);
  EXPECT_NE(machine_.log_text().find("line 10: a number does not parse"), std::string::npos);
  EXPECT_NE(machine_.log_text().find("line 13: data FFFFFFFF does not fit in a byte"), std::string::npos);
  EXPECT_NE(machine_.log_text().find("line 14: data 100 does not fit in a byte"), std::string::npos);
}

// The player who wrote a line that is refused is told so on the terminal
// once the file is read: how many lines, the first three with their line
// numbers and why. A file with nothing refused says nothing.
TEST_F(CheatFileTest, RefusedLinesAreToldOnTheTerminal) {
  const std::string path = dir_.write("CHEAT.DAT",
                                      "mygame:0:10:1:0:Fine\n"
                                      "other:0:10:FFFFFFFF:0:Not this game's\n"
                                      "mygame:0:20:FFFFFFFF:0:Too big\n"
                                      "mygame:5:20:1:0:No such processor\n"
                                      "mygame:0:20:1:0\n"
                                      "mygame:0:zz:1:0:Bad address\n"
                                      "mygame:0:11:1:0:Fine too\n");
  testing::internal::CaptureStdout();
  load_list(path);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(cheat_engine().loaded_count, 2);
  EXPECT_EQ(said, path + ": 4 cheat lines for mygame skipped:\n"
                         "  line 3: data FFFFFFFF does not fit in a byte\n"
                         "  line 4: processor 5 does not exist\n"
                         "  line 5: fewer than six fields\n"
                         "  and 1 more\n");
  // The log still has the refusal that the terminal shortened away.
  EXPECT_NE(machine_.log_text().find("line 6: a number does not parse, line skipped"), std::string::npos);
  testing::internal::CaptureStdout();
  load_list(dir_.write("one.dat", "mygame:0:10:1:0:Fine\nmygame:0:10:1:0\n"));
  // With a single refusal the wording is singular and there is no "more" line.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), dir_.path() + "/one.dat: 1 cheat line for mygame skipped:\n"
                                                                   "  line 2: fewer than six fields\n");
  testing::internal::CaptureStdout();
  // The incomplete line is for another game, so it must not cause a message.
  load_list(dir_.write("fine.dat", "mygame:0:10:1:0:Fine\nother:0:10:1:0\n"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(CheatFileTest, SologameSkipsOtherPlayersAndTheListStopsAt200) {
  std::string file = "mygame:0:10:1:0:Lives 1UP\nmygame:0:11:1:0:Lives 2UP\nmygame:0:12:1:0:Energy pl3\n";
  std::string path = dir_.write("solo.dat", file);
  // With sologame set, descriptions naming player 2 or 3 ("2UP", "pl3") are dropped, while "1UP"
  // stays.
  cheat_engine().sologame = 1;
  load_list(path);
  EXPECT_EQ(cheat_engine().loaded_count, 1);
  cheat_engine().sologame = 0;
  std::string many;
  // The address is printed in decimal but read as hexadecimal, so entry 199 lands at 0x199. That
  // is why the check below does not compare with 199.
  for (int i = 0; i < 205; ++i) many += "mygame:0:" + std::to_string(i) + ":1:0:Cheat\n";
  load_list(dir_.write("many.dat", many));
  // 205 lines are offered; loading stops at the limit and keeps the first ones, so index 199 is
  // the last.
  EXPECT_EQ(cheat_engine().loaded_count, CHEAT_LOADED_MAX);
  EXPECT_EQ(cheat_engine().loaded[199].address, 0x199);
}

TEST_F(CheatFileTest, ListOptionLoadsEveryEntryAndNamesIgnoreCase) {
  std::string a = dir_.write("a.dat", "mygame:0:1:1:0:From A\n");
  std::string b = dir_.write("b.dat", "mygame:0:2:1:0:From B\n");
  // The list names the files in upper case; they exist in lower case.
  load_list(dir_.path() + "/A.DAT;;" + dir_.path() + "/B.DAT");
  // The empty entry between the two semicolons is skipped, and the files load in list order.
  ASSERT_EQ(cheat_engine().loaded_count, 2);
  EXPECT_STREQ(cheat_engine().loaded[0].description, "From A");
  EXPECT_STREQ(cheat_engine().loaded[1].description, "From B");
  char resolved[512];
  // Resolving yields the name as it exists on disk, in lower case, not the name that was asked
  // for.
  cheat_file_path_resolve((dir_.path() + "/A.DAT").c_str(), resolved, sizeof resolved);
  EXPECT_EQ(std::string(resolved), a);
}

TEST_F(CheatFileTest, SavedLinesReadBackTheSame) {
  // The name buffer holds a short path; the files live in the current folder.
  std::string lines =
      "mygame:0:010002:05:000:Lives\n"
      "mygame:0:01FFFF:0F:002:Every second\n"
      "mygame:1:C000:03:005:Back after change:one more\n"
      "mygame:1:0010:09:060:Choose:range\n"
      "mygame:1:0011:99:064:Choose BCD\n"
      "mygame:0:010010:80:020:Set bit\n"
      "mygame:0:010010:01:141:Clear bit linked\n"
      "mygame:0:000000:00:999:Just a comment\n"
      "mygame:1:0400:00:998:Watch here\n";
  // The folder is remembered from the environment, which chdir does not change, so the test can
  // return there at the end.
  std::string cwd = std::string(getenv("PWD") ? getenv("PWD") : ".");
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  dir_.write("in.dat", lines);
  // out.dat does not exist yet, so all nine records come from in.dat. The first name in the list
  // is nevertheless the current file, and so the target of the saves.
  load_list("out.dat;in.dat");
  EXPECT_EQ(cheat_engine().loaded_count, 9);
  EXPECT_STREQ(cheat_engine().current_file, "out.dat");
  // An index saves that one record, here the third line; -1 saves all. Both return the number of
  // lines written.
  EXPECT_EQ(cheat_file_save(2), 1);
  EXPECT_EQ(cheat_file_save(-1), 9);
  std::string saved = test_read_file(dir_.path() + "/out.dat");
  // The second save appends to the first, so the third line stands in front of the full set. The
  // text equals the input because the lines are already in the form the saver writes: address
  // padded to the processor's width, two-digit data and three-digit type.
  EXPECT_EQ(saved, "mygame:1:C000:03:005:Back after change:one more\n" + lines);
  EXPECT_EQ(chdir(cwd.c_str()), 0);
}

// "Save all" on a disk that fills up appended a cut line to the user's
// file and said only "0 Cheats Saved": the lines are added whole or not at
// all, and a failure is said on the terminal and counts for the exit code.
TEST_F(CheatFileTest, SavingAddsWholeLinesOrLeavesTheFileAsItWasAndSaysWhy) {
  const std::string line = "mygame:0:010002:05:000:Lives\n";
  // The line is 29 bytes long. With 10 bytes of room not even one fits, and the file must stay at
  // its old 29 bytes. When the save succeeds, the file's own cheat and the one from in.dat are
  // both appended, which makes three lines out of one. If the old last line lacks its newline, one
  // is added first so that the next record does not run into it.
  struct Case {
    const char* what;
    std::string before;  // "/" for a folder in the file's place
    int room;            // bytes the file may grow by; -1: no limit
    int saved;           // every loaded cheat: the file's own and the one of the other file
    std::string after;
    const char* reason;  // said on the terminal when nothing was saved
  } cases[] = {
      {"disk full halfway through the lines", line, 10, 0, line, "File too large"},
      {"no room at all", line, 0, 0, line, "File too large"},
      {"a folder in the file's place", "/", -1, 0, "", "Is a directory"},
      {"room enough", line, -1, 2, line + line + line, nullptr},
      {"a last line without its end", "mygame:0:010002:05:000:Lives", -1, 2, line + line + line, nullptr},
      {"no file yet", "", -1, 1, line, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + "/mine.dat";
    if (c.before == "/")
      dir.mkdir("mine.dat");
    else if (!c.before.empty())
      dir.write("mine.dat", c.before);
    list_ = dir.write("in.dat", line);
    // mine.dat comes first in the list and is therefore the file saved to; in.dat provides a cheat
    // even when mine.dat is absent or a folder.
    load_list(path + ";" + list_);
    // The counter runs on across the cases, so the difference is checked below.
    const int lost_before = fake_osd_lost_files();
    int saved;
    StderrPipe terminal;
    {
      std::optional<FileSizeLimit> limit;
      // The limit is on the total size, hence the existing bytes plus the room: 29 + 10 = 39. It
      // is lifted at the end of this block, before the results are read.
      if (c.room >= 0) limit.emplace(c.before.size() + static_cast<size_t>(c.room));
      saved = cheat_file_save(-1);
    }
    const std::string said = terminal.take();
    EXPECT_EQ(saved, c.saved) << c.what;
    // A folder in the file's place has no contents to compare.
    if (c.before != "/") {
      EXPECT_EQ(test_read_file(path), c.after) << c.what;
    }
    // A successful save must print nothing at all.
    EXPECT_EQ(said, c.reason ? "Cannot write " + path + ": " + c.reason + "\n" : "") << c.what;
    // A failed save counts as one lost file, however many lines it held.
    EXPECT_EQ(fake_osd_lost_files() - lost_before, c.saved == 0 ? 1 : 0) << c.what;
    int entries = 0;
    // Two entries are expected, mine.dat and in.dat; a temporary file left behind would make a
    // third.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += !entry.path().empty();
    EXPECT_EQ(entries, 2) << c.what << ": no temporary file left";
  }
}

// Processor 0 has 24 address bits and gets six hexadecimal digits, processor 1 has 16 and gets
// four. The masks below come from the same widths.
TEST_F(CheatFileTest, AddressFormatFollowsTheAddressWidth) {
  struct Case {
    int cpu, labelled;
    const char* format;
  } cases[] = {
      {.cpu = 0, .labelled = 0, .format = "%06X"},
      {.cpu = 1, .labelled = 0, .format = "%04X"},
      {.cpu = 1, .labelled = 1, .format = "Addr:     %04X"},
  };
  for (const auto& c : cases) EXPECT_STREQ(cheat_address_format(c.cpu, c.labelled), c.format);
  EXPECT_EQ(cheat_cpu_mask(0), 0xffffffu);
  EXPECT_EQ(cheat_cpu_mask(1), 0xffffu);
}

}  // namespace

namespace {

class CheatToggleTest : public ::testing::Test {
 protected:
  // Appends a record to the loaded list as a file would, settling it first so that its fields suit
  // its type. The position in the order of calls is the index that cheat_list_toggle takes.
  void add(int type, int address, int data) {
    CheatRecord r = cheat_new_record();
    r.type = type;
    r.address = address;
    r.data = data;
    cheat_record_settle(r);
    CheatEngine& e = cheat_engine();
    e.loaded[e.loaded_count++] = r;
  }
  void SetUp() override {
    // Both lists and the used flag are global and would otherwise carry over from an earlier test.
    cheat_engine().loaded_count = cheat_engine().active_count = 0;
    cheat_engine().was_used = 0;
  }
  CheatMachine machine_;
};

// Types 102 and 140 are linked to the cheat before them, so toggling index 0 takes indexes 0 to 2.
// Type 3 is not linked and ends the group, which leaves 3 active and not 4.
TEST_F(CheatToggleTest, LinkedCheatsGoOnAndOffTogether) {
  add(2, 0x10000, 1);
  add(102, 0x10002, 2);
  add(140, 0x10004, 4);
  add(3, 0x10006, 5);
  cheat_list_toggle(0);
  EXPECT_EQ(cheat_engine().active_count, 3);
  // Switching a cheat on also enables the engine, without a separate step.
  EXPECT_EQ(cheat_engine().enabled, 1);
  cheat_list_toggle(0);
  EXPECT_EQ(cheat_engine().active_count, 0);
}

// Type and address are equal here, so a match on those two alone would confuse the records.
// Switching index 1 off must remove the one with data 0x02 and leave 0x01.
TEST_F(CheatToggleTest, BitCheatsOnOneAddressAreToldApartByTheirData) {
  add(20, 0x10000, 0x01);
  add(20, 0x10000, 0x02);
  cheat_list_toggle(0);
  cheat_list_toggle(1);
  EXPECT_EQ(cheat_engine().active_count, 2);
  cheat_list_toggle(1);
  ASSERT_EQ(cheat_engine().active_count, 1);
  EXPECT_EQ(cheat_engine().active[0].data, 0x01);
}

// The used flag is set when a cheat goes on and is independent of how many are active now, so an
// empty active list does not bring high-score files back.
TEST_F(CheatToggleTest, HighScoreFilesStayClosedOnceACheatWasOn) {
  EXPECT_EQ(hiscore_files_allowed(), 1);
  add(0, 0x10000, 1);
  cheat_list_toggle(0);
  EXPECT_EQ(cheat_was_used(), 1);
  EXPECT_EQ(hiscore_files_allowed(), 0);
  cheat_list_toggle(0);  // switching it off again does not reopen them
  EXPECT_EQ(hiscore_files_allowed(), 0);
}

}  // namespace
