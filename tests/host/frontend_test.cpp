/*
 * Feeds made-up command lines to frontend_dispatch and compares the exit code and the text on
 * standard output. Most tests go through dispatch, which adds the program name and captures the
 * output; the two that look at argv afterwards call frontend_dispatch themselves. Tests that need
 * known rows build machines, ROM lists and games as locals and put them into the driver list with
 * a DriverListSwap, so these locals are declared before the swap and outlive it. ROM images,
 * archives and samples go into temporary directories, and the audit fixture appends those
 * directories to the command line as search paths.
 */
#include "host/frontend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "drivers/neogeo.h"
#include "host/options.h"
#include "romset/rom_loader.h"
#include "sound/sndintrf.h"
#include "support/driver_list.h"
#include "support/temp_dir.h"

namespace {

// Runs one command line and returns the front end's result; `out`, if given, receives what was
// printed. The arguments are taken by value because the front end may rewrite them in place, and
// the caller's case table must stay as written for the failure messages.
int dispatch(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), "velt");
  std::vector<char*> argv;
  // The pointers are taken after the insert above, since inserting moves the strings and would
  // leave earlier pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  // Googletest allows one stdout capture at a time, so a caller must not have its own open.
  // Standard error is free, and the audit fixture captures it around this call.
  testing::internal::CaptureStdout();
  int result = frontend_dispatch(static_cast<int>(argv.size()), argv.data());
  std::string text = testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return result;
}

// Everything not set here stays zero from the braces, so the machine has two CPUs and no sound
// chip until a test adds one. The details list shows the result: 68000, then the audio-flagged Z80
// in brackets, then two blank CPU columns.
MachineDefinition test_machine(int width, int height, uint32_t screen_flags = 0) {
  MachineDefinition m{};
  m.cpu[0].type_and_flags = CPU_M68000;
  m.cpu[1].type_and_flags = CPU_Z80 | CPU_AUDIO_CPU | CPU_16BIT_PORT;
  // The rectangle's bounds are inclusive: 304 x 224 is stored as 0..303 and 0..223, and
  // "-wrongorientation" prints 224x304 for a rectangle of 0..223 by 0..303.
  m.visible_rect = ClipRect{0, width - 1, 0, height - 1};
  m.screen_flags = screen_flags;
  return m;
}

// The machine, ROM list and parent are kept as pointers, so they must live as long as the game is
// used. A null ROM list makes a game known by name alone, and sample_files stays null until the
// test sets it.
GameDefinition test_game(const char* name, const char* description, MachineDefinition* machine,
                         const RomModule* roms = nullptr, const GameDefinition* parent = nullptr) {
  GameDefinition g{};
  // The list columns show the last part of this path, "neogeo", as the driver's name.
  g.source_path = "src/drivers/neogeo";
  g.clone_of = parent;
  g.name = name;
  g.description = description;
  g.year = "1990";
  g.manufacturer = "SNK";
  g.machine = machine;
  g.rom_list = roms;
  return g;
}

// A ZIP archive of stored members.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  // `out` takes the local headers and data while `directory` collects the central entries on the
  // side, because ZIP puts the central directory after all the members. One pass over the members
  // fills both.
  std::string out, directory;
  // Appends the low `bytes` bytes of v, lowest first, as ZIP wants its numbers: 0x04034b50 in 4
  // bytes becomes 50 4b 03 04, the "PK" mark at the start of a member.
  auto put = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  for (const auto& [name, data] : members) {
    uint32_t crc = crc32(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    // Must be read before the header is appended, as the central entry points back to the header's
    // first byte. A header is 30 bytes plus name and data, so after an empty "dir/" at 0 the next
    // member starts at 34.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // Version 2.0, no flags, method 0 (stored) and a zero time and date. Stored data has the same
    // compressed and uncompressed size, which is why the size is written twice.
    put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 4);
    put(out, crc, 4), put(out, data.size(), 4), put(out, data.size(), 4);
    put(out, name.size(), 2), put(out, 0, 2);
    out += name + data;
    // The central entry repeats the local fields and adds lengths, disk number, attributes and the
    // header offset: 46 bytes before the name. The sizes and CRC have to agree with the local
    // header.
    put(directory, 0x02014b50, 4), put(directory, 20, 2), put(directory, 20, 2);
    put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 4), put(directory, crc, 4);
    put(directory, data.size(), 4), put(directory, data.size(), 4), put(directory, name.size(), 2);
    put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 2);
    put(directory, 0, 4), put(directory, offset, 4);
    directory += name;
  }
  // Taken before the directory is appended, since the end record must name where the directory
  // begins. That record is 22 bytes with an empty archive comment, a length the damaged-archive
  // case below depends on.
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, members.size(), 2);
  put(out, members.size(), 2), put(out, directory.size(), 4), put(out, directory_offset, 4);
  put(out, 0, 2);
  return out;
}

constexpr const char* brief_heading = "\nVELT currently supports the following games:\n\n";

// FRONTEND_RUN_GAME means that the command line asks for a game to be started, which is left to
// the caller; the help cases return 0 instead.
TEST(Frontend, HelpWithoutGameOrForcedAndRunOtherwise) {
  struct Case {
    std::vector<std::string> args;
    int result;
    bool help;
  } cases[] = {
      {{}, 0, true},
      {{"-listroms"}, 0, true},  // needs a game name
      {{"-listsamples", "-romident"}, 0, true},
      {{"mslug", "-?"}, 0, true},
      {{"mslug", "/HELP"}, 0, true},
      {{"-list", "-h"}, 0, true},
      {{"-soundcard", "0"}, 0, true},  // an option value is no game name
      {{"mslug"}, FRONTEND_RUN_GAME, false},
      {{"-playback", "run1"}, FRONTEND_RUN_GAME, false},  // the log names the game
      {{"-playback"}, 0, true},
      {{"-nosound", "mslug", "-log"}, FRONTEND_RUN_GAME, false},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch(c.args, &out), c.result);
    // Compared with c.help in both directions, so a run case fails if the help is printed and a
    // help case fails if it is not.
    EXPECT_EQ(out.find("Usage:  VELT gamename [options]\n\n        VELT -list ") != std::string::npos, c.help);
    if (c.help) {
      EXPECT_NE(out.find("ROM images"), std::string::npos) << "the distribution notice";
      // The file that exists (before: "readme.txt", which does not).
      EXPECT_TRUE(out.ends_with("See README.md for a complete list of options.\n")) << out;
    }
  }
}

TEST(Frontend, SlashBecomesDashInPlaceExceptInPaths) {
  // Held in strings because the front end writes the dash into the argument itself, and writing to
  // a string literal is undefined. The slash of "/tmp/run.inp" has to survive, as it is the value
  // of "-playback".
  std::string a0 = "velt", a1 = "/log", a2 = "mslug", a3 = "-playback", a4 = "/tmp/run.inp";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data()};
  testing::internal::CaptureStdout();
  frontend_dispatch(5, argv);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(argv[1], "-log");
  EXPECT_STREQ(argv[4], "/tmp/run.inp");
}

// A result of 0 means a match, as with strcmp. Case is ignored, an empty pattern matches anything,
// and '?' also accepts the end of the name, so "kof9?" takes both "kof98" and "kof9". "mslug"
// rejects "mslug2" at the sixth character, while "samsho2x" has used up all 8 by the time the
// names differ.
TEST(Frontend, WildcardCompare) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "mslug", true},       {"", "anything", true},      {"puzz*", "puzzledp", true},
      {"puzz*", "pbobble", false}, {"m?lug", "mslug", true},   {"MSLUG", "mslug", true},
      {"mslug", "mslug2", false}, {"samsho2x", "samsho2xyz", true},  // only 8 characters count
      {"kof9?", "kof98", true},   {"kof9?", "kof9", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcard_compare(c.pattern, c.name) == 0, c.match) << c.pattern << " " << c.name;
}

// The pair "-listfull /List" and its reverse show that position decides, not the kind of list or
// the way the word is written. Comparing the beginning alone keeps these cases independent of the
// games that follow.
TEST(Frontend, CommandWordsInEveryFormAndTheLastWins) {
  struct Case {
    std::vector<std::string> args;
    const char* starts;
  } cases[] = {
      {{"-list"}, brief_heading},
      {{"/list"}, brief_heading},
      {{"-LIST"}, brief_heading},
      {{"-listfull", "/List"}, brief_heading},
      {{"-list", "-ListFull"}, "Name:     Description:\n"},
      {{"/listclones"}, "Name:    Clone of:\n"},
      {{"-listsamdir"}, "Name:     Samples dir:\n"},
      {{"-listdetails"}, " romname driver     cpu 1    cpu 2    cpu 3    cpu 4    sound 1     "},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch(c.args, &out), 0);
    // rfind with position 0 can match at the start only, so this is a starts-with check that does
    // not search the rest of a long list.
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << c.args[0] << ": " << out.substr(0, 60);
  }
}

TEST(Frontend, BriefListRowsAndTotals) {
  // The supported total counts the whole driver list whatever the pattern or "-noclones" hides, so
  // it is the same in each case. It must be updated when a built-in game is added or removed.
  const std::string supported = "Total ROM sets supported:  112\n";
  struct Case {
    std::vector<std::string> args;
    // A row that is not full keeps the spaces after its last name and gets its own line end; with
    // no name at all only the blank line before the total is left.
    std::string body;  // after the heading
  } cases[] = {
      {{"puzz*", "-list"}, "puzzledp  puzzldpr  \n\nTotal ROM sets displayed:    2 - " + supported},
      {{"puzz*", "-list", "-noclones"}, "puzzledp  \n\nTotal ROM sets displayed:    1 - " + supported},
      {{"zzz*", "-list"}, "\nTotal ROM sets displayed:    0 - " + supported},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch(c.args, &out), 0);
    EXPECT_EQ(out, brief_heading + c.body);
  }

  std::string all;
  dispatch({"-list"}, &all);
  EXPECT_EQ(all.rfind(std::string(brief_heading) +
                          "ridhero   bstars    lbowling  superspy  2020bb    alpham2   eightman  fatfury1\n"
                          "burningf  ",
                      0),
            0u);
  // With 8 names to a row, 112 games fill exactly 14 rows, so the last row ends without trailing
  // spaces. A different number of games would change this ending as well as the total.
  EXPECT_NE(all.find("kof98     dummy     dummymgd\n\n" + supported), std::string::npos);
  // With neither a pattern nor a filter nothing is hidden, so the "displayed" part of the total is
  // left out.
  EXPECT_EQ(all.find("displayed"), std::string::npos);

  // 112 games less the two clones gives 110.
  dispatch({"-list", "-noclones"}, &all);  // maglordh and puzzldpr are clones
  EXPECT_NE(all.find("Total ROM sets displayed:  110 - " + supported), std::string::npos);
}

// A leading "The " moves behind the title but stays in front of the bracket, and "-noclones" drops
// the bracket. "Theatre(s) of War" is the counterexample for both: it starts with the letters
// "The" and contains a bracket, yet must come out whole.
TEST(Frontend, DescriptionsInFullListAndGameList) {
  MachineDefinition machine = test_machine(304, 224);
  GameDefinition spy = test_game("tspy", "The Super Spy (set 1)", &machine);
  GameDefinition plain = test_game("tplain", "Theatre(s) of War", &machine);
  DriverListSwap swap({&spy, &plain});
  // "-listgames" takes a pattern for the description, not the short name, and compares it with the
  // text as stored: "The Supe" finds the game although the row prints "Super Spy, The". Its 8
  // characters are as many as a pattern compares, so no star is needed.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"tspy", "-listfull"}, "Name:     Description:\ntspy      \"Super Spy, The (set 1)\"\n"},
      {{"tspy", "-listfull", "-noclones"}, "Name:     Description:\ntspy      \"Super Spy, The\"\n"},
      {{"tplain", "-listfull", "-noclones"}, "Name:     Description:\ntplain    \"Theatre(s) of War\"\n"},
      {{"mslug", "-listfull"}, "Name:     Description:\nmslug     \"Metal Slug\"\n"},
      {{"The Supe", "-listgames"},
       "1990 SNK                                  Super Spy, The (set 1)\n"},
      {{"The Supe", "-listgames", "-noclones"},
       "1990 SNK                                  Super Spy, The\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch(c.args, &out), 0);
    EXPECT_EQ(out, c.out);
  }
}

TEST(Frontend, RomAndSampleListsOfOneGame) {
  MachineDefinition machine = test_machine(304, 224);
  const RomModule roms[] = {ROM_REGION(0x20000), ROM_LOAD("tspy-p1.bin", 0, 0x10000, 0x12345678),
                            ROM_END};
  // A first entry with a star names the directory that the samples are shared from. "-listsamples"
  // prints it as it is, while "-listsamdir" prints "shared" without the star; a game that has no
  // such entry, like "town", gets its own name.
  const char* const samples[] = {"*shared", "boom.wav", nullptr};
  const char* const own_samples[] = {"bang.wav", nullptr};
  GameDefinition spy = test_game("tspy", "Spy", &machine, roms);
  spy.sample_files = samples;
  GameDefinition own = test_game("town", "Own", &machine);
  own.sample_files = own_samples;
  DriverListSwap swap({&spy, &own});
  // An unknown name is an error with result 1, but a known game without samples succeeds and
  // prints nothing. "-listsamdir" leaves such games out, so without a pattern just the two test
  // games appear.
  struct Case {
    std::vector<std::string> args;
    int result;
    std::string out;
  } cases[] = {
      {{"zzz", "-listroms"}, 1, "Game \"zzz\" not supported!\n"},
      {{"zzz", "-listsamples"}, 1, "Game \"zzz\" not supported!\n"},
      {{"TSPY", "-listsamples"}, 0, "*shared\nboom.wav\n"},
      {{"mslug", "-listsamples"}, 0, ""},
      {{"-listsamdir"}, 0, "Name:     Samples dir:\ntspy      shared\ntown      town\n"},
      {{"town", "-listsamdir"}, 0, "Name:     Samples dir:\ntown      town\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch(c.args, &out), c.result);
    EXPECT_EQ(out, c.out);
  }
  std::string out;
  EXPECT_EQ(dispatch({"tspy", "-listroms"}, &out), 0);
  EXPECT_NE(out.find("required for driver \"tspy\""), std::string::npos);
  EXPECT_NE(out.find("tspy-p1.bin"), std::string::npos);
  EXPECT_EQ(dispatch({"mslug", "-listroms"}, &out), 0);  // no ROM list yet: the heading alone
  EXPECT_NE(out.find("required for driver \"mslug\""), std::string::npos);
}

TEST(Frontend, DetailsList) {
  MachineDefinition machine = test_machine(304, 224);
  // The first number is the chip count that the list prints, here "2xYM-2610". The samples entry
  // has no interface to read a count from and is printed as a plain name.
  const int two_chips[] = {2, 8000000};
  machine.sound[0] = SoundDefinition{SOUND_TYPE_YM2610, two_chips};
  machine.sound[1] = SoundDefinition{SOUND_TYPE_SAMPLES, nullptr};
  GameDefinition g = test_game("tdet", "Detail Test", &machine);
  DriverListSwap swap({&g});
  // An unused CPU slot takes 9 characters and an unused sound slot 12, separator included. Keeping
  // the blanks is what holds the game's description in the last column.
  const std::string blank_cpu(9, ' '), blank_sound(12, ' ');
  struct Case {
    const char* pattern;
    std::string line;
  } cases[] = {
      {"mslug", "mslug    neogeo     68000    [Z80   ] " + blank_cpu + blank_cpu + "1xYM-2610   " +
                    blank_sound + blank_sound + blank_sound + "Metal Slug\n"},
      {"tdet", "tdet     neogeo     68000    [Z80   ] " + blank_cpu + blank_cpu + "2xYM-2610   " +
                   "Samples     " + blank_sound + blank_sound + "Detail Test\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch({c.pattern, "-listdetails"}, &out), 0);
    EXPECT_EQ(out,
              " romname driver     cpu 1    cpu 2    cpu 3    cpu 4    sound 1     sound 2     "
              "sound 3     sound 4     name\n"
              "-------- ---------- -------- -------- -------- -------- ----------- ----------- "
              "----------- ----------- --------------------------\n" +
                  c.line);
  }
}

// The second column is the parent, and "neogeo" appears there for games that are not clones of
// another game. "-noclones" does not hide those, as "puzzledp" in the brief list shows. "maglord"
// has no star and would not match "maglordh" by name; that row comes from its parent.
TEST(Frontend, ClonesList) {
  struct Case {
    const char* pattern;
    std::string rows;
  } cases[] = {
      {"puzz*", "puzzledp neogeo  \npuzzldpr puzzledp\n"},
      {"maglord", "maglord  neogeo  \nmaglordh maglord \n"},  // the parent's name matches too
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch({c.pattern, "-listclones"}, &out), 0);
    EXPECT_EQ(out, "Name:    Clone of:\n" + c.rows);
  }
}

// A game is listed when its height is at least its width, so the 256x256 one counts as well. The
// clone and the vector game have the same 224x304 size as the listed parent, so their absence
// comes from the clone link and the screen flag alone.
TEST(Frontend, WrongOrientationListsTallParentsOnly) {
  MachineDefinition tall = test_machine(224, 304), square = test_machine(256, 256);
  MachineDefinition vector = test_machine(224, 304, VIDEO_TYPE_VECTOR);
  GameDefinition parent = test_game("ttall", "Tall", &tall);
  GameDefinition clone = test_game("ttallc", "Tall clone", &tall, nullptr, &parent);
  GameDefinition vec = test_game("tvec", "Vector", &vector);
  GameDefinition sq = test_game("tsq", "Square", &square);
  DriverListSwap swap({&parent, &clone, &vec, &sq});
  std::string out;
  EXPECT_EQ(dispatch({"-wrongorientation"}, &out), 0);
  EXPECT_EQ(out, "ttall 224x304\ntsq 256x256\n");  // every built-in game is wide
}

// ROM_CONTINUE and ROM_RELOAD place more data of the same file, so "a-p1.bin" must get one row
// despite its three entries. A checksum of 0 is still listed by "-listcrc".
TEST(Frontend, CrcAndDuplicateCrcLists) {
  MachineDefinition machine = test_machine(304, 224);
  const RomModule roms_a[] = {ROM_REGION(0x40000),
                              ROM_LOAD("a-p1.bin", 0, 0x10000, 0x11111111),
                              ROM_CONTINUE(0x20000, 0x10000),
                              ROM_RELOAD(0x30000, 0x10000),
                              ROM_LOAD("a-s1.bin", 0x10000, 0x100, 0x22222222),
                              ROM_LOAD("a-nd.bin", 0x10100, 0x100, 0),
                              ROM_END};
  const RomModule roms_b[] = {ROM_REGION(0x20000),
                              ROM_LOAD("b-p1.bin", 0, 0x10000, 0x11111111),
                              ROM_LOAD("a-s1.bin", 0x10000, 0x100, 0x22222222),  // same name: shared
                              ROM_LOAD("b-nd.bin", 0x10100, 0x100, 0),
                              ROM_END};
  GameDefinition a = test_game("ta", "Game A", &machine, roms_a);
  GameDefinition b = test_game("tb", "Game B", &machine, roms_b);
  DriverListSwap swap({&a, &b, nullptr});  // the list ends there: no built-in ROM lists
  std::string out;
  EXPECT_EQ(dispatch({"-listcrc"}, &out), 0);
  EXPECT_EQ(out,
            "11111111 a-p1.bin     Game A\n22222222 a-s1.bin     Game A\n00000000 a-nd.bin     Game A\n"
            "11111111 b-p1.bin     Game B\n22222222 a-s1.bin     Game B\n00000000 b-nd.bin     Game B\n");
  // Three checksums occur in both games, but one pair is reported. 22222222 belongs to the same
  // file name in both, and two images with checksum 0 are not taken as equal. The pair is printed
  // once, from the earlier game's side.
  EXPECT_EQ(dispatch({"-listdupcrc"}, &out), 0);
  EXPECT_EQ(out, "11111111 a-p1.bin     ta       <-> b-p1.bin     tb      \n");
}

// One checksum is shared by two games, so each identified file must print both matches. Besides
// "a.bin" and "b.bin", the directory holds entries that must leave no row: an empty file, a hidden
// one, a subdirectory, a pipe, an oversized file and a directory entry inside the archive.
TEST(Frontend, RomIdentOverADirectory) {
  MachineDefinition machine = test_machine(304, 224);
  const uint32_t digits_crc = 0xcbf43926;  // "123456789"
  const RomModule roms_a[] = {ROM_REGION(0x10000), ROM_LOAD("id-p1.bin", 0, 9, digits_crc), ROM_END};
  const RomModule roms_b[] = {ROM_REGION(0x10000), ROM_LOAD("other.bin", 0, 9, digits_crc), ROM_END};
  GameDefinition a = test_game("tida", "Ident A", &machine, roms_a);
  GameDefinition b = test_game("tidb", "Ident B", &machine, roms_b);
  DriverListSwap swap({&a, &b});

  TempDir dir;
  dir.write("a.bin", "123456789");
  dir.write("b.bin", "unknown");
  dir.write("empty.bin", "");
  dir.write(".hidden", "123456789");
  dir.write("sub/c.bin", "123456789");  // one level only
  dir.write("set.zip", stored_zip({{"dir/", ""}, {"dir/m.bin", "123456789"}, {"n.bin", "x"}}));
  // Opening a pipe for reading waits until a writer appears, and none does here, so a scan that
  // opened it would hang the whole test program instead of failing this test.
  ASSERT_EQ(mkfifo((dir.path() + "/pipe").c_str(), 0600), 0);  // must not block
  // Too big to read: a sparse file costs nothing on disk.
  ASSERT_EQ(truncate(dir.write("huge.bin", "1").c_str(), static_cast<off_t>(ROMIDENT_MAX_FILE_SIZE + 1)), 0);

  // The second match goes on a line of its own, indented by the 13 characters of the file name
  // column so that the equal signs stand below each other.
  const std::string match = "= id-p1.bin     Ident A\n             = other.bin     Ident B\n";
  struct Case {
    std::string path;
    std::string out;
    int result;  // 1 when some file could not be read
  } cases[] = {
      {dir.path(), "a.bin        " + match + "b.bin        NO MATCH\nm.bin        " + match +
                       "n.bin        NO MATCH\n", 0},
      {dir.path() + "/a.bin", "a.bin        " + match, 0},
      {dir.path() + "/sub", "c.bin        " + match, 0},
      {dir.path() + "/missing", dir.path() + "/missing: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch({"-romident", c.path}, &out), c.result) << c.path;
    EXPECT_EQ(out, c.out) << c.path;
  }

  // A damaged archive gets the archive reader's message, nothing is reported
  // from it, and the run fails (before: exit code 0).
  TempDir bad;
  std::string zip = stored_zip({{"m.bin", "123456789"}});
  // Cutting 10 bytes leaves 12 of the 22-byte end record. The member and its directory entry are
  // still whole, so a reader that went on regardless could find the match that the check below
  // rules out.
  bad.write("cut.zip", zip.substr(0, zip.size() - 10));
  std::string out;
  EXPECT_EQ(dispatch({"-romident", bad.path()}, &out), 1);
  EXPECT_EQ(out.find("= id-p1.bin"), std::string::npos) << out;
}

// File and member names are printed to a terminal, where an escape byte would be obeyed as a
// command. Each control byte must come out as visible text instead: 0x1b as the four characters
// \x1b, 0x07 as \x07.
TEST(Frontend, RomIdentPrintsNamesWithoutControlCharacters) {
  MachineDefinition machine = test_machine(304, 224);
  const RomModule roms[] = {ROM_REGION(0x10000), ROM_LOAD("id-p1.bin", 0, 9, 0xcbf43926), ROM_END};
  GameDefinition a = test_game("tida", "Ident A", &machine, roms);
  DriverListSwap swap({&a});
  TempDir dir;
  dir.write("x\x1b[2J.bin", "123456789");
  // A hex escape in C++ takes in every hex digit after it. The ']' and the '.' end the two escapes
  // here; with a letter from a to f directly behind, the byte would be a different one.
  dir.write("set.zip", stored_zip({{"m\x1b]0;owned\x07.bin", "123456789"}}));
  std::string out;
  EXPECT_EQ(dispatch({"-romident", dir.path()}, &out), 0);
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_NE(out.find("m\\x1b]0;owned\\x07.bin"), std::string::npos) << out;
  EXPECT_NE(out.find("x\\x1b[2J.bin"), std::string::npos) << out;
}

// "/list" is "-list", but a path is never turned into an option ("/dev" is no "-dev").
TEST(Frontend, LeadingSlashIsADashOnlyForKnownOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* first;  // the first argument afterwards
  } cases[] = {
      {{"/romident", "/dev"}, "-romident"},
      {{"/noscanlines", "x"}, "-noscanlines"},
      {{"/640x480", "x"}, "-640x480"},
      {{"/dev", "-romident"}, "/dev"},
      {{"/tmp", "-romident"}, "/tmp"},
  };
  // Not const, because the pointers passed below lead into these strings and the rewriting is read
  // back from c.args.
  for (Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("velt")};
    for (std::string& a : c.args) argv.push_back(a.data());
    // The list is closed with a null pointer as for main, and the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    frontend_dispatch(static_cast<int>(argv.size()) - 1, argv.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.args[0], c.first);
    EXPECT_NE(c.args[1], "-dev");  // before: "/dev" became "-dev"
  }
}

// Pins the first game, one further game and the end of the output, so the rows between may change
// freely. The sample set of the YM-3812 follows the games and closes the database.
TEST(Frontend, DatabaseOfTheGameList) {
  std::string out;
  EXPECT_EQ(dispatch({"-listinfo"}, &out), 0);
  EXPECT_EQ(out.rfind("game (\n\tname ridhero\n\tdescription \"Riding Hero\"\n", 0), 0u) << out.substr(0, 80);
  EXPECT_NE(out.find("game (\n\tname dummymgd\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("\tname ym3812\n\tdescription \"YM-3812 samples\"\n\tsample bassdrum.sam\n"
                            "\tsample snardrum.sam\n\tsample tomtom.sam\n\tsample topcmbal.sam\n"
                            "\tsample hihat.sam\n)\n\n"));
}

// The audits read the search paths from the command line here: no configuration file.
class FrontendAudit : public ::testing::Test {
 protected:
  // ignorecfg is a global, so the old value is saved here and put back in TearDown; otherwise
  // later tests in the same process would also run without their configuration.
  void SetUp() override {
    saved_ignorecfg_ = ignorecfg;
    ignorecfg = 1;
  }
  void TearDown() override { ignorecfg = saved_ignorecfg_; }
  // Appends the two search paths and runs the command. The report arrives in `out` and the
  // progress percentages in `err`, which keeps the expected texts of the two apart.
  int audit(std::vector<std::string> args, std::string* out, std::string* err) {
    args.insert(args.end(), {"-rompath", roms_.path(), "-samplepath", samples_.path()});
    testing::internal::CaptureStderr();
    int r = dispatch(args, out);
    *err = testing::internal::GetCapturedStderr();
    return r;
  }
  int saved_ignorecfg_ = 0;
  // Googletest builds a new fixture object for each test, so the directories start empty and sets
  // written by one test are not seen by another.
  TempDir roms_, samples_;
};

TEST_F(FrontendAudit, RomSetsCountedAndSummedUp) {
  MachineDefinition machine = test_machine(304, 224);
  roms_.write("tv1/a.bin", "aaaa");
  // As long as the expected "bbbb", so the size agrees and the checksum is what fails.
  roms_.write("tv2/b.bin", "bbbx");
  // Takes exactly 4 bytes, the length given in the ROM lists, so the strings passed in must be at
  // least that long.
  auto crc = [](const char* s) { return crc32(0, reinterpret_cast<const uint8_t*>(s), 4); };
  const RomModule list1[] = {ROM_REGION(0x1000), ROM_LOAD("a.bin", 0, 4, crc("aaaa")), ROM_END};
  const RomModule list2[] = {ROM_REGION(0x1000), ROM_LOAD("b.bin", 0, 4, crc("bbbb")), ROM_END};
  const RomModule list4[] = {ROM_REGION(0x1000), ROM_LOAD("a.bin", 0, 4, crc("aaaa")),
                             ROM_LOAD("own.bin", 4, 4, 0x4444), ROM_END};
  GameDefinition tv1 = test_game("tv1", "V1", &machine, list1);
  GameDefinition tv2 = test_game("tv2", "V2", &machine, list2);
  GameDefinition tv3 = test_game("tv3", "V3", &machine, list1);        // no set
  GameDefinition tv4 = test_game("tv4", "V4", &machine, list4, &tv1);  // only its parent's image
  DriverListSwap swap({&tv1, &tv2, &tv3, &tv4});
  char bad_line[96];
  std::snprintf(bad_line, sizeof bad_line, "tv2     : b.bin              4 bytes %08x INCORRECT CHECKSUM: %08x\n",
                crc("bbbb"), crc("bbbx"));
  // The result is 0 when all sets found are good, 1 when none was found and 2 when one is
  // incorrect. Under "tv*" the two absent sets are passed over in silence, giving 2 found and 1
  // OK, while the progress still counts all four games in steps of 25%.
  struct Case {
    const char* pattern;
    int result;
    std::string out, err;
  } cases[] = {
      {"tv*", 2, bad_line + std::string("romset tv2 incorrect\n\n2 romsets found, 1 were OK.\n"),
       "25%\r50%\r75%\r100%\r"},
      {"tv1", 0, "1 romsets found, 1 were OK.\n", "100%\r"},
      {"tv3", 1, "romset tv3 not found\n\nGame \"tv3\" not found!\n", "100%\r"},  // named: audited
      {"tv4", 1, "Game \"tv4\" not found!\n", "100%\r"},
      {"zzz", 1, "Game \"zzz\" not supported!\n", ""},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(audit({c.pattern, "-verifyroms"}, &out, &err), c.result) << c.pattern;
    EXPECT_EQ(out, c.out) << c.pattern;
    EXPECT_EQ(err, c.err) << c.pattern;
  }
}

TEST_F(FrontendAudit, GamesWithoutARomListAreNotMissingSets) {
  MachineDefinition machine = test_machine(304, 224);
  roms_.write("tn1/a.bin", "aaaa");
  const RomModule list1[] = {ROM_REGION(0x1000), ROM_LOAD("a.bin", 0, 4, crc32(0, reinterpret_cast<const uint8_t*>("aaaa"), 4)),
                             ROM_END};
  GameDefinition tn1 = test_game("tn1", "N1", &machine, list1);
  GameDefinition tn2 = test_game("tn2", "N2", &machine);  // known by name only
  DriverListSwap swap({&tn1, &tn2});
  // A game without a ROM list is neither found nor missing. Asked for alone it gives 1, since
  // nothing was checked; beside a good set the result is 0 and the summary counts that set alone.
  // It still takes its share of the progress.
  struct Case {
    const char* pattern;
    int result;
    std::string out, err;
  } cases[] = {
      // Nothing was verified: said, and no success (before: exit 0 without a summary).
      {"tn2", 1, "romset tn2 has no ROM list built in; define it in neogeo.drv\nGame \"tn2\" has no ROM list to verify\n",
       "100%\r"},
      {"tn*", 0, "romset tn2 has no ROM list built in; define it in neogeo.drv\n1 romsets found, 1 were OK.\n",
       "50%\r100%\r"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(audit({c.pattern, "-verifyroms"}, &out, &err), c.result) << c.pattern;
    EXPECT_EQ(out, c.out) << c.pattern;
    EXPECT_EQ(err, c.err) << c.pattern;
  }
}

TEST_F(FrontendAudit, SampleSetsOfGamesWithSamples) {
  MachineDefinition machine = test_machine(304, 224);
  roms_.write("ts1/p.bin", "p");
  roms_.write("ts2/p.bin", "p");
  roms_.write("ts3/p.bin", "p");
  samples_.write("ts1/x.sam", "x");
  samples_.write("ts2/y.sam", "y");
  const char* const names[] = {"x.sam", nullptr};
  GameDefinition ts1 = test_game("ts1", "S1", &machine);
  GameDefinition ts2 = test_game("ts2", "S2", &machine);
  GameDefinition ts3 = test_game("ts3", "S3", &machine);  // no samples: not counted
  // Both games expect "x.sam", but the directory of ts2 holds just "y.sam". The missing sample is
  // reported and the extra file is not mentioned.
  ts1.sample_files = ts2.sample_files = names;
  DriverListSwap swap({&ts1, &ts2, &ts3});
  std::string out, err;
  EXPECT_EQ(audit({"ts*", "/verifysamples"}, &out, &err), 2);
  EXPECT_EQ(out, "ts2     : x.sam NOT FOUND\nsampleset ts2 incorrect\n\n2 samplesets found, 1 were OK.\n");
  // Percentages are of the three games the pattern matches, rounded down: 1 of 3 is 33 and 2 of 3
  // is 66. The third game has no samples and prints no step, so 100% does not appear.
  EXPECT_EQ(err, "33%\r66%\r");
}

}  // namespace
