#include "host/options.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "drivers/neogeo.h"
#include "host/frontend.h"
#include "machine/lifecycle.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

std::string read_text_file(const std::string& path) {
  std::ifstream f(path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A configuration file of the test's own, opened as the program opens velt.cfg.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system_driver == nullptr) install_allegro(SYSTEM_NONE, &errno, std::atexit);
    dir_ = temp_.path();
    path_ = dir_ + "/velt.cfg";
    ignorecfg = 0;
  }
  void TearDown() override { ignorecfg = 0; }
  void use_config(const std::string& text) {
    std::ofstream(path_) << text;
    config_file_open(path_.c_str());
  }
  // Reads every option with these arguments (the program name first).
  void read(std::initializer_list<const char*> args, int game = -1) {
    args_.assign({"velt"});
    for (const char* a : args) args_.push_back(a);
    argv_.clear();
    for (std::string& a : args_) argv_.push_back(a.data());
    options_read(static_cast<int>(argv_.size()), argv_.data(), game);
  }
  TempDir temp_;
  std::string dir_, path_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

TEST_F(OptionsTest, CommandLineForms) {
  use_config("");
  struct Case {
    std::initializer_list<const char*> args;
    const char* what;
    int (*value)();
    int expected;
  };
  const Case cases[] = {
      {{"-cheat", "-nocheat"}, "later -nocheat wins", [] { return int(options.cheat); }, 0},
      {{"-nocheat", "-CHEAT"}, "case ignored", [] { return int(options.cheat); }, 1},
      {{"-autodouble"}, "auto prefix", [] { return host_options.double_; }, -1},
      {{"-nodouble"}, "no prefix", [] { return host_options.double_; }, 0},
      {{"-sr", "44100"}, "alias", [] { return options.samplerate; }, 44100},
      {{"-samplerate", "11025"}, "key", [] { return options.samplerate; }, 11025},
      {{"-samplerate"}, "last argument takes nothing", [] { return options.samplerate; }, 22050},
      {{"-joystick", "3"}, "joystick by row", [] { return host_options.joystick; }, JOYSTICK_4BUTTON},
      {{"-joy", "SideWinder"}, "joystick by name", [] { return host_options.joystick; }, JOYSTICK_SIDEWINDER},
      {{"-joy", "bogus"}, "bad joystick", [] { return host_options.joystick; }, JOYSTICK_NONE},
      {{"-640x480"}, "resolution width", [] { return host_options.resolution_width; }, 640},
      {{"-640x480"}, "resolution height", [] { return host_options.resolution_height; }, 480},
      {{"-resolution", "800X600", "-1024x768"}, "dash form wins", [] { return host_options.resolution_width; }, 1024},
      {{"-volume", "-5"}, "volume value", [] { return host_options.volume; }, -5},
      {{"-volume", "-5"}, "not a resolution", [] { return host_options.resolution_width; }, 0},
      {{"-skiplines", "-8"}, "skiplines not a resolution", [] { return host_options.resolution_width; }, 0},
      {{"-fs", "3"}, "frameskip level", [] { return host_options.frameskip * 10 + host_options.autoframeskip; }, 30},
      {{}, "frameskip auto", [] { return host_options.frameskip * 10 + host_options.autoframeskip; }, 1},
      {{"-beam", "0.5"}, "beam at least 1", [] { return options.beam; }, 65536},
      {{"-beam", "20"}, "beam at most 16", [] { return options.beam; }, 1048576},
      {{"-beam", "2.5"}, "beam fixed point", [] { return options.beam; }, 163840},
      {{"-flicker", "50"}, "flicker scaled", [] { return options.flicker; }, 127},
      {{"-flicker", "-3"}, "flicker at least 0", [] { return options.flicker; }, 0},
      {{"-flicker", "200"}, "flicker at most 255", [] { return options.flicker; }, 255},
      {{"-eagle"}, "eagle sets force16", [] { return host_options.force16 + host_options.scanlines + host_options.double_; }, 3},
      {{"-vesa", "-vesamode", "VESA3"}, "vesa mode", [] { return host_options.vesamode; }, VESA_VBE3},
      {{"-vesa", "-vesamode", "vga"}, "bad vesa mode", [] { return host_options.vesamode; }, VESA_VB2L},
      {{"-stretch", "800x600"}, "stretch", [] { return host_options.stretch; }, 1},
      {{"-clock", "16"}, "clock", [] { return host_options.clock; }, 16},
      {{"-noartwork"}, "artwork off", [] { return int(options.artwork); }, 0},
      {{"-artwork", "mslug"}, "artwork switch", [] { return int(options.artwork); }, 1},
      {{"-artwork", "mslug"}, "switch is not the directory",
       [] { return int(std::string(host_options.artwork_dir) == "ARTWORK"); }, 1},
  };
  for (const Case& c : cases) {
    read(c.args);
    EXPECT_EQ(c.value(), c.expected) << c.what;
  }
}

TEST_F(OptionsTest, FileSectionsAndDefaultsWrittenBack) {
  int mslug = driver_index_by_name("mslug");
  ASSERT_GE(mslug, 0);
  use_config(
      "[config]\nsamplerate = 44100\ndepth = -777\ncheat = yes\ndouble = auto\n"
      "vgafreq = 0x10\n[mslug]\nsamplerate = 11025\n[directory]\nrompath = /r1;/r2\n");
  read({}, mslug);
  EXPECT_EQ(options.samplerate, 11025);  // the game's section
  EXPECT_EQ(host_options.depth, 16);     // -777 is out of range
  EXPECT_EQ(options.cheat, 1);
  EXPECT_EQ(host_options.double_, -1);
  EXPECT_EQ(host_options.vgafreq, 16);   // the file accepts hexadecimal
  EXPECT_STREQ(host_options.rompath, "/r1;/r2");
  read({"-samplerate", "8000"}, mslug);
  EXPECT_EQ(options.samplerate, 8000);   // the command line still wins
  read({}, -1);
  EXPECT_EQ(options.samplerate, 44100);  // other games: the config section

  ASSERT_EQ(config_file_save(), 0);
  std::string text = read_text_file(path_);
  for (const char* line : {"depth = -777", "scanlines = yes", "vsync = no", "frameskip = auto",
                           "gamma = 1.2", "hi = HI", "samplepath = .;SAMPLES", "eagle = no"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Missing keys go to their own section, not the game's.
  size_t game_section = text.find("[mslug]");
  ASSERT_NE(game_section, std::string::npos);
  size_t next_section = text.find('[', game_section + 1);
  std::string game_text = text.substr(game_section, next_section - game_section);
  EXPECT_EQ(game_text.find("depth"), std::string::npos);
}

// Every stored number is the user's: absence is told by the key itself, so
// -777 and 9999 (once the marks of an absent key) are read as they are and
// the file keeps them.
TEST_F(OptionsTest, NumbersThatOnceMarkedAbsenceAreTheUsersValues) {
  int mslug = driver_index_by_name("mslug");
  use_config("[config]\nskiplines = -777\nflicker = 9999\n[mslug]\nskipcolumns = -777\n");
  testing::internal::CaptureStdout();
  read({}, mslug);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(host_options.skiplines, -777);
  EXPECT_EQ(host_options.skipcolumns, -777) << "from the game's section";
  EXPECT_EQ(options.flicker, 0);  // 9999 is out of range: said, and the default used
  EXPECT_NE(out.find("The flicker value 9999 is out of range"), std::string::npos) << out;
  ASSERT_EQ(config_file_save(), 0);
  const std::string text = read_text_file(path_);
  EXPECT_NE(text.find("skiplines = -777"), std::string::npos) << text;
  EXPECT_NE(text.find("flicker = 9999"), std::string::npos) << text;
  EXPECT_EQ(text.find("skiplines = 0"), std::string::npos) << text;
  read({"-skiplines", "-777"}, -1);
  EXPECT_EQ(host_options.skiplines, -777) << "from the command line";
}

TEST_F(OptionsTest, IgnoreConfigReadsNothingAndWritesNothing) {
  const std::string original = "[config]\nsamplerate = 44100\ncheat = yes\n";
  use_config(original);
  ignorecfg = 1;
  read({"-nostereo"});
  EXPECT_EQ(options.samplerate, 22050);
  EXPECT_EQ(options.cheat, 0);
  EXPECT_EQ(host_options.stereo, 0);
  ASSERT_EQ(config_file_save(), 0);
  EXPECT_EQ(read_text_file(path_), original);
}

TEST_F(OptionsTest, InputDirectoryAndSplitList) {
  use_config("[directory]\ninp = logs\n[config]\ninp = wrong\n");
  options_read_input_dir();
  EXPECT_STREQ(host_options.inp_dir, "logs");

  char buffer[OPTIONS_TEXT_MAX];
  char* entries[20];
  ASSERT_EQ(options_split_list("a;;b;c;", buffer, entries, 20), 3);
  EXPECT_STREQ(entries[2], "c");
  std::string many;
  for (int i = 0; i < 30; i++) many += "d;";
  EXPECT_EQ(options_split_list(many.c_str(), buffer, entries, 20), 20);
  std::string long_text(OPTIONS_TEXT_MAX + 100, 'x');
  ASSERT_EQ(options_split_list(long_text.c_str(), buffer, entries, 20), 1);
  EXPECT_EQ(std::string(entries[0]).size(), size_t{OPTIONS_TEXT_MAX - 1});
}

}  // namespace

namespace {

// The configuration file as the program opens it (config_file_open).
class ConfigFileTest : public OptionsTest {
 protected:
  void open_file(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary) << bytes;
    testing::internal::CaptureStdout();
    config_file_open(path_.c_str());
    opened_output_ = testing::internal::GetCapturedStdout();
  }
  int save() {
    testing::internal::CaptureStdout();
    int result = config_file_save();
    saved_output_ = testing::internal::GetCapturedStdout();
    return result;
  }
  std::string opened_output_, saved_output_;
};

TEST_F(ConfigFileTest, BytesTheLibraryCannotReadNeverHangItAndTheFileIsKept) {
  std::string random(256 * 1024, '\0');
  uint32_t seed = 12345;
  for (char& c : random) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"six-byte sequence in a comment", "#\xfd\x80\x80\x80\x80\x80\n[config]\nsamplerate = 11025\n"},
      {"five-byte sequence", "[config]\nsamplerate = 11025\n\xf8\x88\x80\x80\x80\n"},
      {"truncated sequence at the end", "[config]\nsamplerate = 11025\n\xe2\x82"},
      {"NUL bytes", std::string("[config]\nsamplerate = 11025\n\0\0x", 31)},
      {"random binary", random},
  };
  for (const Case& c : cases) {
    open_file(c.bytes);
    read({});  // returns: before, the library's reader looped for ever
    if (c.what != std::string("random binary")) { EXPECT_EQ(options.samplerate, 11025) << c.what; }
    EXPECT_NE(opened_output_.find("is not UTF-8 text"), std::string::npos) << c.what;
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(read_text_file(path_), c.bytes) << c.what;  // never rewritten with the '?'s
  }
}

TEST_F(ConfigFileTest, MissingKeysAreAddedOnlyByAWholeReplacement) {
  const std::string original = "# mine: caf\xc3\xa9\n[directory]\nrompath = /home/me/roms\n";
  open_file(original);
  EXPECT_EQ(opened_output_, "");
  read({});
  {
    FileSizeLimit full_disk;  // (the message cannot reach the captured output either)
    EXPECT_EQ(config_file_save(), -1);
  }
  EXPECT_EQ(read_text_file(path_), original);  // before: left at 0 bytes

  EXPECT_EQ(save(), 0);
  std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("# mine: caf\xc3\xa9\n", 0), 0u);
  for (const char* line : {"rompath = /home/me/roms", "depth = 16", "samplerate = 22050"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A byte-order mark at the start hid the first section (its header read as
// a key named after the mark) and the rewrite added a second one.
TEST_F(ConfigFileTest, ByteOrderMarkIsSkippedOnReadingAndKeptOnWriting) {
  const std::string bom = "\xef\xbb\xbf";
  open_file(bom + "[directory]\nrompath = /mine\n[config]\nsamplerate = 11025\n");
  EXPECT_EQ(opened_output_, "");
  read({});
  EXPECT_STREQ(host_options.rompath, "/mine");  // before: the default
  EXPECT_EQ(options.samplerate, 11025);
  ASSERT_EQ(save(), 0);
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind(bom + "[directory]\nrompath = /mine\n", 0), 0u) << text;
  EXPECT_EQ(text.find("[directory]"), text.rfind("[directory]")) << "one section: " << text;
  EXPECT_EQ(text.find(bom, 1), std::string::npos) << "no key named after the mark: " << text;

  // Read again, the file is complete: nothing is added, nothing changes.
  open_file(text);
  read({});
  EXPECT_STREQ(host_options.rompath, "/mine");
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(read_text_file(path_), text);
}

// Added keys go under their own section, whatever the layout of the file;
// the user's own lines stay as they are.
TEST_F(ConfigFileTest, AddedKeysGoIntoTheirSectionAndTheUsersLinesStay) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"sections without blank lines", "[config]\nsamplerate=11025\n[mslug]\nsamplerate = 8000\n[directory]\nrompath=/r\n"},
      {"line ends of two bytes", "[config]\r\nsamplerate=11025\r\n\r\n[directory]\r\nrompath=/r\r\n"},
      {"no line end at the end", "[directory]\nrompath=/r\n[config]\nsamplerate=11025"},
      {"comments and blank lines", "# mine\n[config] # the options\nsamplerate=11025\n\n# later\n[directory]\nrompath=/r\n"},
      {"no section of its own", "# only a comment"},
      {"a header of the same name later", "[config]\nsamplerate=11025\n[CONFIG]\ndepth=8\n"},
  };
  for (const Case& c : cases) {
    open_file(c.text);
    read({});
    ASSERT_EQ(save(), 0) << c.what;
    const std::string text = read_text_file(path_);
    // Every line of the file is still there, in order.
    size_t at = 0;
    for (size_t begin = 0; begin < c.text.size();) {
      size_t end = c.text.find('\n', begin);
      end = end == std::string::npos ? c.text.size() : end + 1;
      std::string line = c.text.substr(begin, end - begin);
      if (line.back() != '\n') line += c.text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
      at = text.find(line, at);
      ASSERT_NE(at, std::string::npos) << c.what << ": " << line << " missing from\n" << text;
      at += line.size();
      begin = end;
    }
    if (c.text.find("\r\n") != std::string::npos) {
      EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << c.what;
    }
    // Read back by the library, each key is in its section and no other.
    set_config_file(path_.c_str());
    EXPECT_STREQ(get_config_string("config", "samplerate", "?"), c.text.find("11025") != std::string::npos ? "11025" : "22050")
        << c.what;
    EXPECT_STREQ(get_config_string("config", "stereo", "?"), "yes") << c.what;
    EXPECT_STREQ(get_config_string("directory", "hi", "?"), "HI") << c.what;
    EXPECT_STREQ(get_config_string("directory", "stereo", "none"), "none") << c.what;
    EXPECT_STREQ(get_config_string("mslug", "stereo", "none"), "none") << c.what;
    EXPECT_STREQ(get_config_string("mslug", "samplerate", "none"), c.text.find("8000") != std::string::npos ? "8000" : "none")
        << c.what;
    set_config_file("/dev/null");
  }
}

// Many game sections (here 10 000, well under the size limit): every key
// is added in one pass, and the sections are kept.
TEST_F(ConfigFileTest, FileWithManySectionsKeepsThemAll) {
  std::string text = "[config]\nsamplerate = 11025\n";
  for (int i = 0; i < 10000; i++) text += "[game" + std::to_string(i) + "]\nsamplerate = " + std::to_string(i) + "\n";
  open_file(text);
  read({});
  EXPECT_EQ(options.samplerate, 11025);
  ASSERT_EQ(save(), 0);
  const std::string saved = read_text_file(path_);
  EXPECT_EQ(saved.find("[config]\nsamplerate = 11025\nscanlines = yes\n"), 0u);
  EXPECT_NE(saved.find("[game9999]\nsamplerate = 9999\n"), std::string::npos);
  EXPECT_NE(saved.find("[directory]\nhi = HI\n"), std::string::npos);
}

TEST_F(ConfigFileTest, FilesThatCannotBeReadGiveTheDefaultsAndAreNotTouched) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  testing::internal::CaptureStdout();
  config_file_open(path_.c_str());  // a FIFO: must not block
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Cannot read"), std::string::npos);
  read({});
  EXPECT_EQ(options.samplerate, 22050);
  EXPECT_EQ(save(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::remove(path_.c_str());

  ignorecfg = 1;  // nothing read, nothing written
  open_file("#\xfd\x80\x80\x80\x80\x80\n");
  EXPECT_EQ(opened_output_, "");
  read({});
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(read_text_file(path_), "#\xfd\x80\x80\x80\x80\x80\n");
}

}  // namespace

namespace {

// Each numeric option has a range: a value outside it (or no number at all)
// is said and the default used, before it reaches a conversion or product.
TEST_F(OptionsTest, ValuesOutOfRangeGiveTheDefaultWithAMessage) {
  use_config("");
  struct Case {
    std::initializer_list<const char*> args;
    int (*value)();
    int expected;
  };
  const Case cases[] = {
      {{"-clock", "3000"}, [] { return host_options.clock; }, 12},  // before: overflow in the clock product
      {{"-skipcolumns", "2147483647"}, [] { return host_options.skipcolumns; }, 0},
      {{"-skiplines", "-99999999999"}, [] { return host_options.skiplines; }, 0},
      {{"-sr", "2147483647"}, [] { return options.samplerate; }, 22050},
      {{"-sb", "0"}, [] { return options.samplebits; }, 8},
      {{"-depth", "1000"}, [] { return host_options.depth; }, 16},
      {{"-fs", "99999"}, [] { return host_options.frameskip; }, 0},
      {{"-beam", "inf"}, [] { return options.beam; }, 65536},  // before: float-to-int overflow
      {{"-beam", "nan"}, [] { return options.beam; }, 65536},
      {{"-beam", "1e30"}, [] { return options.beam; }, 65536},
      {{"-beam", "1e300"}, [] { return options.beam; }, 65536},
      {{"-flicker", "nan"}, [] { return options.flicker; }, 0},
      {{"-flicker", "-1e30"}, [] { return options.flicker; }, 0},
      {{"-gamma", "nan"}, [] { return int(host_options.gamma * 10 + 0.5f); }, 12},
      {{"-resolution", "30000x30000"}, [] { return host_options.resolution_width; }, 0},
      {{"-30000x200"}, [] { return host_options.resolution_height; }, 0},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    read(c.args);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.value(), c.expected) << *c.args.begin() << " " << *(c.args.end() - 1);
    bool said = out.find("out of range") != std::string::npos || out.find("larger than a display") != std::string::npos;
    EXPECT_TRUE(said) << *c.args.begin() << " " << *(c.args.end() - 1) << ": " << out;
  }
  // Edges inside the ranges stay as given, with no message.
  testing::internal::CaptureStdout();
  read({"-clock", "1000", "-skipcolumns", "-4096", "-sr", "192000", "-4096x4096"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(host_options.clock, 1000);
  EXPECT_EQ(host_options.skipcolumns, -4096);
  EXPECT_EQ(options.samplerate, 192000);
  EXPECT_EQ(host_options.resolution_width, 4096);
}

}  // namespace

namespace {

// The value of "-resolution" is the text as given: before, "-1x-1" was
// also taken as the dash form of a size and reported as "1x-1".
TEST_F(OptionsTest, ResolutionIsReportedAsGiven) {
  use_config("");
  struct Case {
    std::initializer_list<const char*> args;
    const char* message;
  } cases[] = {
      {{"-resolution", "-1x-1"}, "The resolution -1x-1 is not a screen size: auto is used\n"},
      {{"-resolution", "-640x480"}, "The resolution -640x480 is not a screen size: auto is used\n"},
      {{"-resolution", "9000x10"}, "The resolution 9000x10 is larger than a display can show"},
      {{"-1x-1"}, "The resolution 1x-1 is not a screen size: auto is used\n"},  // the dash form itself
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    read(c.args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(host_options.resolution_width, 0) << out;
    EXPECT_EQ(host_options.resolution_height, 0) << out;
  }
}

TEST_F(OptionsTest, Ym3812OplChoosesTheYm3812Path) {
  use_config("[config]\nym3812opl = no\n");
  struct Case { std::initializer_list<const char*> args; int emulate; };
  const Case cases[] = {{{}, 1}, {{"-ym3812opl"}, 0}, {{"-noym3812opl"}, 1}};
  for (const Case& c : cases) {
    read(c.args);
    EXPECT_EQ(options.ym3812_emulate, c.emulate);
  }
  options.ym3812_emulate = 0;
}

}  // namespace

namespace {

// The value of any option that takes one is that option's value, whatever it
// looks like; only an argument that stands alone is the "-WxH" shorthand.
// Before, a negative number after most value options was taken for a size
// ("-vgafreq -1" gave a 1-pixel-wide screen request over "-resolution").
TEST_F(OptionsTest, ValuesOfOptionsAreNeverScreenSizes) {
  use_config("");
  struct Case {
    std::initializer_list<const char*> args;
    const char* what;
    int (*value)();
    int expected;
  };
  const Case cases[] = {
      {{"-resolution", "800x600", "-vgafreq", "-1"}, "vgafreq's value", [] { return host_options.vgafreq; }, -1},
      {{"-resolution", "800x600", "-vgafreq", "-1"}, "the resolution stays", [] { return host_options.resolution_width; }, 800},
      {{"-soundcard", "-1"}, "soundcard", [] { return host_options.soundcard * 10000 + host_options.resolution_width; }, -10000},
      {{"-flicker", "-5"}, "flicker", [] { return host_options.resolution_width; }, 0},
      {{"-gamma", "-2"}, "gamma (out of range)", [] { return host_options.resolution_width; }, 0},
      {{"-sr", "-8000"}, "an alias", [] { return host_options.resolution_width; }, 0},
      {{"-romdir", "-9x9"}, "a start-up option", [] { return host_options.resolution_width; }, 0},
      {{"-record", "-9x9"}, "the log's name", [] { return host_options.resolution_width; }, 0},
      // A value that looks like an option is a value too: "-cfg" is the
      // high-score folder here, and the size after it stands alone.
      {{"-hi", "-cfg", "-640x480"}, "a value like an option", [] { return host_options.resolution_width; }, 640},
      {{"-hi", "-cfg", "-640x480"}, "its own value", [] { return int(std::string(host_options.hi_dir) == "-cfg"); }, 1},
      {{"-hi", "-cfg", "-640x480"}, "not the next option's", [] { return int(std::string(host_options.cfg_dir) == "CFG"); }, 1},
      {{"-hi", "-nocheat", "-cheat"}, "a value is no switch", [] { return int(options.cheat); }, 1},
      {{"-hi", "-cheat"}, "a value is no switch either", [] { return int(options.cheat); }, 0},
      {{"-640x480", "-nocheat"}, "the shorthand alone", [] { return host_options.resolution_height; }, 480},
      {{"-artwork", "-800x600"}, "-artwork is a switch", [] { return host_options.resolution_width; }, 800},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    read(c.args);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.value(), c.expected) << c.what;
  }
  struct Word {
    const char* argument;
    int takes_value;
  };
  for (const Word& w : {Word{"-soundcard", 1}, Word{"-SR", 1}, Word{"-romdir", 1}, Word{"-playback", 1},
                        Word{"-resolution", 1}, Word{"-artwork", 0}, Word{"-inp", 0}, Word{"-nocheat", 0},
                        Word{"-log", 0}, Word{"soundcard", 0}})
    EXPECT_EQ(options_argument_takes_value(w.argument), w.takes_value) << w.argument;
}

// An unknown option, or one missing its value, gets one line and the run
// goes on as before (before: nothing was said).
TEST_F(OptionsTest, UnknownOptionsAndMissingValuesAreSaidOnce) {
  use_config("");
  auto dispatch = [](std::initializer_list<const char*> args, int* result) {
    std::vector<std::string> strings{"velt"};
    for (const char* a : args) strings.emplace_back(a);
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    testing::internal::CaptureStdout();
    *result = frontend_dispatch(static_cast<int>(argv.size()), argv.data());
    return testing::internal::GetCapturedStdout();
  };
  struct Case {
    std::initializer_list<const char*> args;
    const char* said;  // the first line; null: no such line at all
    int result;        // -1: any
  };
  const Case cases[] = {
      {{"-lsit"}, "Unknown option -lsit: ignored\nVELT", 0},  // then the usage, as before
      {{"ridhero", "-soundcrd", "0", "-list"}, "Unknown option -soundcrd: ignored\n", 0},
      {{"-help", "/soundcrd"}, nullptr, 0},  // not a slash form of anything: a path
      {{"ridhero", "-5"}, nullptr, FRONTEND_RUN_GAME},  // a dash and a digit: the screen size shorthand
      // An option's value is never a slash form: this is a ROM folder, not "-list".
      {{"ridhero", "/rompath", "/list"}, nullptr, FRONTEND_RUN_GAME},
      {{"ridhero", "-rompath"}, "Option -rompath is missing its value: ignored\n", FRONTEND_RUN_GAME},
      {{"ridhero", "-sr"}, "Option -sr is missing its value: ignored\n", FRONTEND_RUN_GAME},
      {{"ridhero", "-nosound\x1b[2J"}, "Unknown option -nosound\\x1b[2J: ignored\n", FRONTEND_RUN_GAME},
      // Everything the program knows, in every form, says nothing.
      {{"ridhero", "-nocheat", "-autodouble", "-EAGLE", "-640x480", "-sr", "1", "-soundcard", "-1", "-cf", "x",
        "-ignorecfg", "-log", "-olddrv", "-playback", "p", "-record", "r", "-romdir", "d", "/noclones"},
       nullptr, FRONTEND_RUN_GAME},
      {{"-listroms", "ridhero", "-verifyroms", "-verifysamples", "-noclones", "-romident", "-?", "-h", "-help"},
       nullptr, 0},
  };
  for (const Case& c : cases) {
    int result = -2;
    const std::string out = dispatch(c.args, &result);
    if (c.said) {
      EXPECT_EQ(out.rfind(c.said, 0), 0u) << *c.args.begin() << ": " << out;
      EXPECT_EQ(out.find(": ignored\n", out.find(": ignored\n") + 1), std::string::npos) << "once: " << out;
    } else {
      EXPECT_EQ(out.find("Unknown option"), std::string::npos) << *c.args.begin() << ": " << out;
      EXPECT_EQ(out.find("missing its value"), std::string::npos) << *c.args.begin() << ": " << out;
    }
    if (c.result != -1) { EXPECT_EQ(result, c.result) << *c.args.begin(); }
  }
}

// Texts and paths are held whole (before: cut at 255 bytes, so a long -hi
// read and wrote the high scores in another folder and a long -rompath lost
// its last entry); what cannot be held is refused, naming the option.
TEST_F(OptionsTest, LongTextsAreHeldWholeOrRefusedNamingTheOption) {
  use_config("");
  const std::string long_dir = "/tmp/" + std::string(297, 'h');
  std::string rompath;
  for (int i = 0; i < 12; i++) rompath += "/roms/collection" + std::to_string(i) + "/" + std::string(20, 'r') + ";";
  rompath += "/last";
  testing::internal::CaptureStdout();
  read({"-hi", long_dir.c_str(), "-rompath", rompath.c_str(), "-pcx", long_dir.c_str()});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(host_options.hi_dir, long_dir);
  EXPECT_EQ(host_options.pcx_dir, long_dir);
  EXPECT_EQ(host_options.rompath, rompath);

  const std::string too_long(5000, 's');
  const std::string cheat_files = std::string(200, 'c') + ".dat";
  testing::internal::CaptureStdout();
  read({"-sta", too_long.c_str(), "-cf", cheat_files.c_str()});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(host_options.sta_dir, "STA");
  EXPECT_NE(out.find("The sta value is longer than"), std::string::npos) << out;
  EXPECT_STREQ(host_options.cheatfile, "CHEAT.DAT");
  EXPECT_NE(out.find("The cheatfile value is longer than"), std::string::npos) << out;
}

}  // namespace

namespace {

// Allegro's own reader writes a byte past its line buffer on lines near 256
// bytes that end in a character of several bytes: it is handed only lines
// it reads safely, while the program's reader holds every line whole.
TEST_F(ConfigFileTest, LongLinesAreReadWholeAndNeverReachAllegrosReader) {
  const std::string long_value = std::string(246, 'v') + "\xc3\xa9\xc3\xa9\xc3\xa9";
  const std::string long_path = std::string(1, '/') + std::string(700, 'p');
  open_file("[directory]\nrompath = " + long_path + "\n[joystick]\njoytype = 1\nk = " + long_value +
            "\n[" + std::string(300, 'g') + "]\ncal = 2\n");
  // What Allegro's joystick calibration reads is still there; the long line
  // (and the keys under a header too long to pass) are said, by line.
  EXPECT_STREQ(get_config_string("joystick", "joytype", "none"), "1");
  EXPECT_STREQ(get_config_string("joystick", "k", "none"), "none");
  EXPECT_STREQ(get_config_string(std::string(300, 'g').c_str(), "cal", "none"), "none");
  EXPECT_NE(opened_output_.find(" line 5 "), std::string::npos) << opened_output_;
  EXPECT_NE(opened_output_.find(" line 6 "), std::string::npos) << opened_output_;
  EXPECT_EQ(opened_output_.find(" line 2 "), std::string::npos) << "the program's own: " << opened_output_;
  read({});
  EXPECT_EQ(host_options.rompath, long_path);
  EXPECT_EQ(config_read_string("joystick", "k", nullptr, "none"), long_value);
}

// The keys added at the exit go into the file as it is then: an edit made
// while the game ran is kept, and a key the user added meanwhile is not
// added a second time.
TEST_F(ConfigFileTest, KeysAreAddedToTheFileAsItIsAtTheExit) {
  open_file("[config]\nsamplerate = 11025\n");
  read({});
  std::ofstream(path_, std::ios::binary) << "# edited\n[config]\nsamplerate = 44100\ndepth = 8\n[directory]\nhi = mine\n";
  ASSERT_EQ(save(), 0) << saved_output_;
  const std::string text = read_text_file(path_);
  EXPECT_EQ(text.rfind("# edited\n[config]\nsamplerate = 44100\ndepth = 8\n", 0), 0u) << text;
  EXPECT_EQ(text.find("depth"), text.rfind("depth")) << text;
  EXPECT_EQ(text.find("hi ="), text.rfind("hi =")) << text;
  EXPECT_NE(text.find("hi = mine\n"), std::string::npos) << text;
  EXPECT_NE(text.find("scanlines = yes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("rompath = .;ROMS\n"), std::string::npos) << text;

  // Removed meanwhile: the file is made again, with the keys alone.
  open_file("[config]\nsamplerate = 11025\n");
  read({});
  std::remove(path_.c_str());
  ASSERT_EQ(save(), 0) << saved_output_;
  EXPECT_EQ(read_text_file(path_).rfind("[config]\nscanlines = yes\n", 0), 0u) << read_text_file(path_);
}

// A symbolic link at velt.cfg whose file is not there yet: the file is
// written where the link points and the link stays (before: the link was
// replaced by a regular file). A link that leads nowhere is refused with a
// message: a loop when the file is read, a missing folder when it is written.
TEST_F(ConfigFileTest, ALinkAtTheFileIsWrittenThroughAndNeverReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name, its text
    const char* written;  // the file that receives the keys; null: refused
    int result;           // config_file_save's
  } cases[] = {
      {"relative", {{"velt.cfg", "settings/real.cfg"}}, "settings/real.cfg", 0},
      {"a chain of links", {{"velt.cfg", "second"}, {"second", "settings/third.cfg"}}, "settings/third.cfg", 0},
      {"a loop", {{"velt.cfg", "other"}, {"other", "velt.cfg"}}, nullptr, 0},
      {"into a missing folder", {{"velt.cfg", "nowhere/real.cfg"}}, nullptr, -1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    path_ = dir.path() + "/velt.cfg";
    dir.mkdir("settings");
    for (const auto& [name, target] : c.links) ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/" + name).c_str()), 0);
    testing::internal::CaptureStdout();
    config_file_open(path_.c_str());
    opened_output_ = testing::internal::GetCapturedStdout();
    read({});
    const int result = save();
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what;
    EXPECT_EQ(result, c.result) << c.what << ": " << saved_output_;
    if (c.written) {
      EXPECT_NE(read_text_file(dir.path() + "/" + c.written).find("scanlines = yes"), std::string::npos) << c.what;
    } else {
      const std::string said = opened_output_ + saved_output_;
      EXPECT_NE(said.find("Cannot "), std::string::npos) << c.what << ": " << said;
    }
  }
}

}  // namespace
