#include "host/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drivers/neogeo.h"
#include "host/display.h"
#include "host/options.h"
#include "support/driver_list.h"
#include "support/fake_host.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

namespace {

TEST(GameSelection, FuzzyScores) {
  struct Case {
    const char* argument;
    const char* description;
    int score;
  } cases[] = {
      {"metal", "Metal Slug", 0},
      {"metal", "Metal Slug 2", 0},
      {"slug", "Metal Slug", 1},
      {"xyz", "Metal Slug", 4},
      {"kof", "The King of Fighters '98", 2},
      {"", "Metal Slug", 0},
      {"METAL", "metal slug", 0},
      {"metalx", "Metal", 1},  // one argument character left over
  };
  for (const Case& c : cases)
    EXPECT_EQ(game_name_mismatch_count(c.argument, c.description), c.score) << c.argument << " / " << c.description;
}

TEST(GameSelection, FuzzyPicksTheEarlierOfEqualScores) {
  EXPECT_STREQ(drivers[fuzzy_choose_game("metal")]->name, "mslug");
  EXPECT_STREQ(drivers[fuzzy_choose_game("King of the Monsters 2")]->name, "kotm2");
}

TEST(GameSelection, EqualScoreGoesToAWorkingCloneWhenTheChoiceHasFlags) {
  const int mslug = driver_index_by_name("mslug"), mslug2 = driver_index_by_name("mslug2");
  GameDefinition flagged = *drivers[mslug], later = *drivers[mslug2];
  flagged.flags = GAME_IMPERFECT_SOUND;
  DriverListSwap swap;
  swap.put(mslug, &flagged);
  swap.put(mslug2, &later);
  EXPECT_EQ(fuzzy_choose_game("metal"), mslug2);
  later.flags = GAME_NOT_WORKING;  // not working: the earlier stays
  EXPECT_EQ(fuzzy_choose_game("metal"), mslug);
}

TEST(GameSelection, GameArgumentSkipsOptionValues) {
  struct Case {
    std::vector<const char*> args;
    const char* game;
  } cases[] = {
      {{"velt", "-soundcard", "0", "mslug"}, "mslug"},
      {{"velt", "mslug", "-soundcard", "0"}, "mslug"},
      {{"velt", "-playback", "run1", "kof98"}, "kof98"},
      {{"velt", "-SR", "44100", "-noscanlines", "aof"}, "aof"},
      {{"velt", "-soundcard"}, nullptr},
      {{"velt", "-cheat", "aof"}, "aof"},
      {{"velt"}, nullptr},
  };
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    const char* game = command_line_game_argument(static_cast<int>(argv.size()), argv.data());
    if (c.game) {
      ASSERT_NE(game, nullptr);
      EXPECT_STREQ(game, c.game);
    } else {
      EXPECT_EQ(game, nullptr);
    }
  }
}

// Runs the program's main body in a temporary directory with the fake host.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    *Machine = MachineState{};
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    dir_.mkdir("INP");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_dir_), 0);
    std::free(old_dir_);
  }

  // Where a run stops: right after the game is chosen, at its display that
  // cannot open, or right after its display opened, where the game starts.
  enum class Stop { GameChosen, NoDisplay, WindowOpen };

  // Runs velt with the arguments; returns standard output.
  std::string run(std::vector<std::string> args, int& result, Stop stop = Stop::GameChosen) {
    args.insert(args.begin(), "velt");
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& a : args) storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    FakeHost host;
    if (stop == Stop::WindowOpen) {
      host.pass_through("osd_display_open");
      host.pass_through("osd_display_shutdown");
      host.script("ui_glyphs_create", 0);
    } else if (stop == Stop::NoDisplay) {
      host.script("osd_display_open", 0);
    } else {
      host.script("readroms", 1);
    }
    testing::internal::CaptureStdout();
    result = velt_main(static_cast<int>(args.size()), argv.data());
    return testing::internal::GetCapturedStdout();
  }

  std::string chosen() const { return Machine->game ? Machine->game->name : ""; }

  TempDir dir_;
  char* old_dir_ = nullptr;
  int result_ = -1;
  MachineSandbox sandbox_;
};

TEST_F(Startup, NoGamePrintsBannerAndUsage) {
  int result = -1;
  std::string out = run({}, result);
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("Usage:  VELT gamename [options]"), std::string::npos);
  EXPECT_EQ(chosen(), "");
}

TEST_F(Startup, ChoosesByShortNameOrFuzzyMatch) {
  int result = -1;
  std::string out = run({"-ignorecfg", "-olddrv", "MSLUG"}, result);
  EXPECT_EQ(chosen(), "mslug");
  EXPECT_EQ(out.find("fuzzy"), std::string::npos);
  out = run({"-ignorecfg", "-olddrv", "metal"}, result);
  EXPECT_EQ(chosen(), "mslug");
  EXPECT_NE(out.find("fuzzy name compare, running mslug\n"), std::string::npos);
  // The machine could not start (the fake ROM loader fails): exit code 1.
  EXPECT_EQ(result, 1);
}

TEST_F(Startup, OptionValueIsNotTheGameAndSoundcardZeroTurnsSoundOff) {
  int result = -1;
  run({"-ignorecfg", "-olddrv", "-soundcard", "0", "kof98"}, result);
  EXPECT_EQ(chosen(), "kof98");
  EXPECT_EQ(options.samplerate, 0);
}

TEST_F(Startup, OverlongGameNameIsRefused) {
  int result = -1;
  std::string out = run({"-ignorecfg", "-olddrv", std::string(200, 'x')}, result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("is too long"), std::string::npos);
  EXPECT_EQ(chosen(), "");
}

std::string header_for(const char* name) {
  std::string header(32, '\0');
  header.replace(0, std::string(name).size(), name);
  return header;
}

// Most users have no "neogeo.drv": its absence is no news (before: "Cannot
// open neogeo.drv (No such file or directory)." on every run).
TEST_F(Startup, MissingDefinitionFileIsNotMentionedAndShortNameUsed) {
  int result = -1;
  std::string out = run({"-ignorecfg", "aof"}, result);
  EXPECT_EQ(out.find("Cannot open neogeo.drv"), std::string::npos) << out;
  EXPECT_EQ(chosen(), "aof");
}

// A game that "neogeo.drv" defines but cannot be used ends the run with the
// entry's message: before, the fuzzy match started another game (or the
// built-in game of that name). Names it does not define still fall back.
TEST_F(Startup, UnusableDefinitionEndsTheRunInsteadOfStartingAnotherGame) {
  dir_.write("neogeo.drv",
             "[mygame]\nCLONE nosuch\nMy Game\n2026\nMe\nMVS\n0\n-1\nEND\n"
             "[mslug]\nNOCLONE\nMetal Slug fixed\n1996\nSNK\nMVS\n1\nROM_FROB x\nEND\n");
  struct Case {
    const char* game;
    const char* message;  // null: falls back to the built-in list
    const char* chosen;
  } cases[] = {
      {"mygame", "Clone error : Master driver nosuch does not exist.\n", ""},
      {"MSLUG", "neogeo.drv line 17, [MSLUG]: Unrecognized keyword : ROM_FROB (item 1 of 1)\n", ""},
      {"ridhero", nullptr, "ridhero"},
      {"metal", nullptr, "mslug"},
  };
  for (const Case& c : cases) {
    *Machine = MachineState{};
    int result = -1;
    std::string out = run({"-ignorecfg", c.game}, result);
    EXPECT_EQ(result, 1) << c.game;
    EXPECT_EQ(chosen(), c.chosen) << c.game << ": " << out;
    if (c.message) {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.game << ": " << out;
      EXPECT_EQ(out.find("fuzzy"), std::string::npos) << c.game << ": " << out;
    }
  }
  // A log whose game has such an entry is not played back for it.
  dir_.write("INP/mine.inp", header_for("mygame") + "\x01\x02");
  int result = -1;
  std::string out = run({"-ignorecfg", "-playback", "mine", "aof"}, result);
  EXPECT_NE(out.find("Input log mine is not played back: the neogeo.drv entry of its game cannot be used"),
            std::string::npos)
      << out;
}

TEST_F(Startup, PlaybackHeaderChoosesTheGame) {
  dir_.write("INP/run1.inp", header_for("mslug") + "\x01\x02");
  int result = -1;
  std::string out = run({"-ignorecfg", "-olddrv", "-playback", "run1", "kof98"}, result);
  EXPECT_EQ(chosen(), "mslug");
  EXPECT_NE(out.find("Playing back previously recorded game mslug (Metal Slug) [press return]\n"),
            std::string::npos);
}

TEST_F(Startup, HeaderlessPlaybackLogTakesTheGameFromTheCommandLine) {
  dir_.write("INP/run2.inp", std::string(40, '\0'));
  int result = -1;
  std::string out = run({"-ignorecfg", "-olddrv", "-playback", "run2", "aof"}, result);
  EXPECT_EQ(chosen(), "aof");
  EXPECT_EQ(out.find("Playing back"), std::string::npos);
}

TEST_F(Startup, RecordWritesTheHeaderButNeverIntoThePlaybackLog) {
  int result = -1;
  run({"-ignorecfg", "-olddrv", "kof98", "-record", "rec"}, result, Stop::WindowOpen);
  EXPECT_EQ(test_read_file(dir_.path() + "/INP/rec.inp"), header_for("kof98"));

  const std::string log = header_for("mslug") + "payload";
  std::string path = dir_.write("INP/same.inp", log);
  std::string out = run({"-ignorecfg", "-olddrv", "-playback", "same", "-record", "same"}, result);
  EXPECT_EQ(test_read_file(path), log);
  EXPECT_NE(out.find("Cannot record into same"), std::string::npos);

  run({"-ignorecfg", "-olddrv", "aof", "-record"}, result);  // last argument: nothing opened
  EXPECT_EQ(chosen(), "aof");
}

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A recording starts as the game's display opens: a run that ends before
// leaves an earlier log of that name byte for byte, and no file of its own
// (before: the log was cut to a 32-byte header as soon as the game was chosen).
TEST_F(Startup, ALogIsRecordedOverOnlyWhenTheGameStarts) {
  dir_.write("neogeo.drv", "[mygame]\nCLONE nosuch\nMy Game\n2026\nMe\nMVS\n0\n-1\nEND\n");
  const std::string earlier = header_for("kof98") + std::string(7264, '\x05');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Stop stop;
  } cases[] = {
      {"no ROM list", {"-ignorecfg", "-olddrv", "mslug", "-record", "run1"}, Stop::WindowOpen},
      {"missing ROMs", {"-ignorecfg", "-olddrv", "kof98", "-record", "run1"}, Stop::GameChosen},
      {"no display", {"-ignorecfg", "-olddrv", "kof98", "-record", "run1"}, Stop::NoDisplay},
      {"refused neogeo.drv entry", {"-ignorecfg", "mygame", "-record", "run1"}, Stop::WindowOpen},
  };
  for (const Case& c : cases) {
    const std::string log = dir_.write("INP/run1.inp", earlier);
    *Machine = MachineState{};
    int result = -1;
    const std::string out = run(c.args, result, c.stop);
    EXPECT_EQ(result, 1) << c.what << ": " << out;
    EXPECT_EQ(test_read_file(log), earlier) << c.what;
    EXPECT_EQ(folder_names(dir_.path() + "/INP"), std::vector<std::string>{"run1.inp"}) << c.what;
  }
  // The game starts: the log is recorded over.
  run({"-ignorecfg", "-olddrv", "kof98", "-record", "run1"}, result_, Stop::WindowOpen);
  EXPECT_EQ(test_read_file(dir_.path() + "/INP/run1.inp"), header_for("kof98"));
  EXPECT_EQ(folder_names(dir_.path() + "/INP"), std::vector<std::string>{"run1.inp"});
}

TEST_F(Startup, SlashFormsOfLogAndRecord) {
  int result = -1;
  run({"-ignorecfg", "-olddrv", "kof98", "/log", "/record", "slash"}, result, Stop::WindowOpen);
  EXPECT_FALSE(std::ifstream(dir_.path() + "/error.log").good());
  EXPECT_TRUE(std::ifstream(dir_.path() + "/INP/slash.inp").good());
}

}  // namespace

namespace {

TEST_F(Startup, PlaybackLogThatIsNotUsedIsSaidBeforeTheFallback) {
  dir_.write("INP/empty.inp", "");
  dir_.write("INP/unknown.inp", header_for("nosuchgame") + "\x01\x02");
  ASSERT_EQ(::mkfifo((dir_.path() + "/INP/pipe.inp").c_str(), 0600), 0);
  struct Case {
    const char* log;
    const char* reason;
  } cases[] = {
      {"missing", "No such file or directory"},
      {"empty", "it is empty"},
      {"unknown", "it names a game that is not supported"},
      {"pipe", "not a regular file"},  // before: blocked for ever
  };
  for (const Case& c : cases) {
    int result = -1;
    std::string out = run({"-ignorecfg", "-olddrv", "-playback", c.log, "aof"}, result);
    EXPECT_NE(out.find(std::string("Input log ") + c.log + " is not played back: " + c.reason), std::string::npos)
        << c.log << ": " << out;
    EXPECT_EQ(chosen(), "aof") << c.log;
    EXPECT_EQ(options.playback_file, nullptr);
  }
}

// With no game named, a log that cannot choose one ends the run: before,
// the empty name went to the fuzzy match and started the first game listed.
TEST_F(Startup, PlaybackLogThatChoosesNoGameWithNoGameNamedEndsTheRun) {
  dir_.write("INP/headerless.inp", std::string("\x01\x02", 2));
  const char* logs[] = {"missing", "headerless"};
  for (const char* log : logs) {
    int result = -1;
    std::string out = run({"-ignorecfg", "-olddrv", "-playback", log}, result);
    EXPECT_EQ(result, 1) << log;
    EXPECT_EQ(chosen(), "") << log;
    EXPECT_EQ(out.find("fuzzy"), std::string::npos) << log << ": " << out;
    EXPECT_NE(out.find("No game is named to play the input log back for\n"), std::string::npos) << log << ": " << out;
  }
}

TEST_F(Startup, RecordOpensOnlyTheLastLogAndARefusalEndsTheRun) {
  const std::string first = "earlier recording";
  std::string a = dir_.write("INP/a.inp", first);
  int result = -1;
  run({"-ignorecfg", "-olddrv", "kof98", "-record", "a", "-record", "b"}, result, Stop::WindowOpen);
  EXPECT_EQ(test_read_file(a), first);  // before: truncated
  EXPECT_EQ(test_read_file(dir_.path() + "/INP/b.inp"), header_for("kof98"));

  // "-romdir" renames the ROM set, not the input log: r1 stays the playback log.
  const std::string log = header_for("kof98") + "payload";
  std::string r1 = dir_.write("INP/r1.inp", log);
  run({"-ignorecfg", "-olddrv", "-playback", "r1", "-romdir", "r1", "-record", "other"}, result, Stop::WindowOpen);
  EXPECT_EQ(test_read_file(r1), log);
  EXPECT_EQ(test_read_file(dir_.path() + "/INP/other.inp"), header_for("kof98"));

  ASSERT_EQ(::symlink("r1.inp", (dir_.path() + "/INP/alias.inp").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir_.path() + "/INP/pipe.inp").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-ignorecfg", "-olddrv", "aof", "-record", "../x"}, "Cannot record into ../x"},
      {{"-ignorecfg", "-olddrv", "-playback", "r1", "-record", "alias"}, "Cannot record into alias: it is also named"},
      {{"-ignorecfg", "-olddrv", "aof", "-record", "pipe"}, "Cannot record into pipe"},
  };
  for (const Case& c : cases) {
    *Machine = MachineState{};
    testing::internal::CaptureStderr();
    std::string out = run(c.args, result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1) << c.args.back();  // before: the game ran and exited 0
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(Machine->game, nullptr) << "the game must not start";
  }
  EXPECT_EQ(test_read_file(r1), log);
}

TEST_F(Startup, DiagnosticLogThatCannotBeWrittenIsSaid) {
  ASSERT_EQ(::mkfifo((dir_.path() + "/error.log").c_str(), 0600), 0);
  int result = -1;
  std::string out = run({"-ignorecfg", "-olddrv", "-log", "aof"}, result);  // before: blocked for ever
  EXPECT_NE(out.find("Cannot write error.log (not a regular file)"), std::string::npos) << out;
  EXPECT_EQ(chosen(), "aof");
}

}  // namespace

namespace {

// A game whose short name fills the log's header: the program records the
// name whole and its playback chooses the game again (before: cut to 31
// characters, then "it names a game that is not supported").
TEST_F(Startup, RecordedHeaderHoldsTheWholeNameOrRefusesALongerOne) {
  const int aof = driver_index_by_name("aof");
  const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345", name33 = name32 + "6";
  // A game with a ROM list of its own, so that its recording starts.
  GameDefinition whole = *drivers[driver_index_by_name("kof98")], longer = *drivers[aof];
  whole.name = name32.c_str();
  longer.name = name33.c_str();
  DriverListSwap swap;
  swap.put(aof, &whole);
  swap.put(driver_index_by_name("mslug"), &longer);

  int result = -1;
  run({"-ignorecfg", "-olddrv", name32, "-record", "long"}, result, Stop::WindowOpen);
  EXPECT_EQ(test_read_file(dir_.path() + "/INP/long.inp"), name32);
  *Machine = MachineState{};
  std::string out = run({"-ignorecfg", "-olddrv", "-playback", "long"}, result);
  EXPECT_NE(out.find("Playing back previously recorded game " + name32), std::string::npos) << out;
  EXPECT_EQ(chosen(), name32);

  *Machine = MachineState{};
  out = run({"-ignorecfg", "-olddrv", name33, "-record", "longer"}, result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(out.find("Cannot record into longer: an input log holds a game name of at most 32 characters"),
            std::string::npos)
      << out;
  EXPECT_FALSE(std::ifstream(dir_.path() + "/INP/longer.inp").good()) << "nothing written";
  EXPECT_EQ(Machine->game, nullptr) << "the game must not start";
}

// The log named to be played back is never recorded over, whatever the
// spelling of either option (before: "/record same /playback same" cut the
// log to its header).
TEST_F(Startup, NoSpellingOfTheOptionsRecordsOverTheLogToPlayBack) {
  const std::string log = header_for("mslug") + "payload";
  const std::string path = dir_.write("INP/same.inp", log);
  const std::vector<std::string> cases[] = {
      {"aof", "/record", "same", "/playback", "same"},
      {"aof", "-RECORD", "same", "/PlayBack", "same"},
      {"aof", "/playback", "same", "/Record", "SAME"},
      {"-PLAYBACK", "same", "/record", "same"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> full = {"-ignorecfg", "-olddrv"};
    full.insert(full.end(), args.begin(), args.end());
    *Machine = MachineState{};
    int result = -1;
    std::string out = run(full, result);
    EXPECT_EQ(result, 1) << args[1];
    EXPECT_NE(out.find("it is also named to be played back"), std::string::npos) << out;
    EXPECT_EQ(Machine->game, nullptr) << "the game must not start";
    EXPECT_EQ(test_read_file(path), log);
  }
}

// A log named both to play back and to record is refused in one message that
// says what and why, whatever became of the playback (before: "is not played
// back", then "it is the input log being played back", or the latter where
// nothing played at all).
TEST_F(Startup, OneLogNamedToPlayBackAndToRecordIsOneRefusal) {
  const std::string log = header_for("mslug") + "payload";
  const std::string path = dir_.write("INP/hf.inp", log);
  const std::string refusal = "it is also named to be played back, and recording would overwrite it; nothing is "
                              "played back or recorded\n";
  struct Case {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"aof", "-playback", "missing", "-record", "missing"}, "Cannot record into missing: " + refusal},
      {{"aof", "-playback", "hf", "-record", "hf.inp"}, "Cannot record into hf.inp: " + refusal},
      {{"/playback", "hf", "/record", "hf"},
       "Input log hf is not played back: write -playback, not /playback\nCannot record into hf: " + refusal},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-ignorecfg", "-olddrv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    *Machine = MachineState{};
    int result = -1;
    EXPECT_EQ(run(args, result), c.said);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Machine->game, nullptr) << "the game must not start";
    EXPECT_EQ(test_read_file(path), log);
  }
}

// "/playback" comes too late for the scan that opens the log: said, not ignored.
TEST_F(Startup, PlaybackWithASlashIsSaidNotToBeRead) {
  dir_.write("INP/run1.inp", header_for("mslug") + "\x01\x02");
  int result = -1;
  std::string out = run({"-ignorecfg", "-olddrv", "/playback", "run1", "aof"}, result);
  EXPECT_TRUE(out.starts_with("Input log run1 is not played back: write -playback, not /playback\n")) << out;
  EXPECT_EQ(chosen(), "aof");
}

// A log keeps the controls alone, and cannot tell with what sound or clock
// it was recorded: a playback with sound off or another 68000 clock says the
// replay may differ, on the terminal and in error.log.
TEST_F(Startup, PlaybackWithSoundOffOrAnotherClockSaysTheReplayMayDiffer) {
  dir_.write("INP/run1.inp", header_for("mslug") + "\x01\x02");
  const std::string sound_off = "Input log run1 is played back with sound off; a log does not keep how it was "
                                "recorded, so the replay may differ\n";
  const std::string clock16 = "Input log run1 is played back with the 68000 at 16 MHz; a log does not keep how it "
                              "was recorded, so the replay may differ\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> said;
  } cases[] = {
      {{"-playback", "run1", "-soundcard", "0"}, {sound_off}},
      {{"-playback", "run1", "-clock", "16"}, {clock16}},
      {{"-playback", "run1", "-soundcard", "0", "-clock", "16"}, {sound_off, clock16}},
      {{"-playback", "run1", "-clock", "12", "-soundcard", "2"}, {}},  // the board's own clock, sound on
      {{"aof", "-record", "rec", "-soundcard", "0", "-clock", "16"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-ignorecfg", "-olddrv", "-log"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    *Machine = MachineState{};
    int result = -1;
    const std::string out = run(args, result);
    const std::string log = test_read_file(dir_.path() + "/error.log");
    for (const std::string& text : c.said) {
      EXPECT_NE(out.find(text), std::string::npos) << out;
      EXPECT_NE(log.find(text), std::string::npos) << log;
    }
    size_t said = 0;
    for (size_t at = out.find("the replay may differ"); at != std::string::npos;
         at = out.find("the replay may differ", at + 1))
      ++said;
    EXPECT_EQ(said, c.said.size()) << out;
  }
}

// A second program start in the same process took the file status answers
// of the first as its own: a ROM set put in place in between was not found.
TEST_F(Startup, SecondStartSeesTheFilesAsTheyAreNow) {
  int result = -1;
  std::string out = run({"-ignorecfg", "-verifyroms", "ridhero"}, result);
  EXPECT_NE(out.find("romset ridhero not found"), std::string::npos) << out;
  dir_.write("ROMS/ridhero/n046001a.038", "not the ROM");
  out = run({"-ignorecfg", "-verifyroms", "ridhero"}, result);
  EXPECT_NE(out.find("romset ridhero incorrect"), std::string::npos) << out;
}

// Lists, help and identification on a full disk (here /dev/full) ended with
// exit code 0 and no word: standard output is flushed and checked at the
// end, a failure is said on standard error, and the exit code says so.
// Runs the program with standard output on /dev/full and reports its exit
// code on standard error; ends the (forked) process.
[[noreturn]] void run_onto_a_full_disk(const std::vector<std::string>& command) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) std::_Exit(2);
  std::vector<std::string> args = {"velt", "-ignorecfg"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int result = velt_main(static_cast<int>(args.size()), argv.data());
  std::fprintf(stderr, "exit code %d\n", result);
  std::_Exit(0);
}

TEST_F(Startup, OutputThatCannotBeWrittenIsSaidAndTheExitCodeSaysSo) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string rom = dir_.write("some.bin", "not a ROM of the list");
  const std::vector<std::vector<std::string>> commands = {
      {"-listinfo"}, {"-list"}, {"-listfull"}, {"-listcrc"}, {"-listroms", "mslug"}, {"-romident", rom}, {"-help"},
  };
  for (const auto& command : commands)
    EXPECT_EXIT(run_onto_a_full_disk(command), testing::ExitedWithCode(0),
                "Cannot write the standard output: No space left on device\nexit code 1\n")
        << command[0];
}

}  // namespace

namespace {

// Runs the program in a forked child, in a folder of its own with its
// standard output in "out.txt" there, and ends the child with the program's
// exit code.
[[noreturn]] void program_run(const std::string& folder, std::vector<std::string> args) {
  const int out = ::open((folder + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || chdir(folder.c_str()) != 0) std::_Exit(99);
  args.insert(args.begin(), "velt");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int result = velt_main(static_cast<int>(args.size()), argv.data());
  std::fflush(stdout);
  std::_Exit(result);
}

const std::vector<std::string> cartridge_game = {"fixtst", "-ignorecfg", "-rompath",
                                                 std::string(VELT_NEOGEO_FIXTURE_DIR) + "/roms", "-soundcard", "0"};

// Without an X display the terminal said "No 8-bit 640x480 VESA mode
// available" and gave DOS video-card advice; the reason reached error.log
// alone, with -log. It says now that no window could be opened and why.
TEST(StartupDeathTest, WithoutAnXDisplayTheTerminalSaysWhyNoWindowOpened) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  dir.write("neogeo.drv", test_read_file(std::string(VELT_NEOGEO_FIXTURE_DIR) + "/neogeo.drv"));
  struct Case {
    const char* display;  // null: unset
    const char* said;
  } cases[] = {
      {nullptr, "No window could be opened on the X display: DISPLAY is not set"},
      {":97", "No window could be opened on the X display: the X server that DISPLAY names (:97) cannot be reached"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          unsetenv("VELT_HEADLESS");
          if (c.display)
            setenv("DISPLAY", c.display, 1);
          else
            unsetenv("DISPLAY");
          display_library_set(nullptr);
          program_run(dir.path(), cartridge_game);
        },
        testing::ExitedWithCode(1), "")
        << (c.display ? c.display : "unset");
    const std::string out = test_read_file(dir.path() + "/out.txt");
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find("VESA"), std::string::npos) << out;
    EXPECT_EQ(out.find("Scitech"), std::string::npos) << out;
  }
}

}  // namespace

namespace {

// A signal at the missing-ROM "Press return" wait (no game runs yet) ends
// the program at once, as it does everywhere before a game runs; before, the
// wait returned and the ROM list and "Unable to initialize machine
// emulation" were printed first.
TEST(StartupDeathTest, ASignalAtTheMissingRomWaitEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          // The wait is for Return on a terminal.
          const int master = posix_openpt(O_RDWR | O_NOCTTY);
          if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(2);
          const int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
          if (terminal < 0 || ::dup2(terminal, STDIN_FILENO) < 0) std::_Exit(2);
          std::thread([signal_number] {
            for (int waited = 0; waited < 100; ++waited) {
              usleep(50 * 1000);
              std::ifstream out("out.txt");
              const std::string said((std::istreambuf_iterator<char>(out)), {});
              if (said.find("Press return to continue") != std::string::npos) break;
            }
            kill(getpid(), signal_number);
          }).detach();
          alarm(20);  // a wait that never ends fails instead of hanging
          program_run(dir.path(), {"kof98", "-ignorecfg", "-olddrv", "-rompath", dir.path()});
        },
        testing::KilledBySignal(signal_number), "")
        << signal_number;
    const std::string out = test_read_file(dir.path() + "/out.txt");
    EXPECT_NE(out.find("Press return to continue"), std::string::npos) << out;
    EXPECT_EQ(out.find("This is the list of the ROMs"), std::string::npos) << out;
    EXPECT_EQ(out.find("Unable to initialize machine emulation"), std::string::npos) << out;
  }
}

}  // namespace
