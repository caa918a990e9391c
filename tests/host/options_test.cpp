#include "host/options.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "machine.h"
#include "support/temp_dir.h"

namespace {

std::string read_text_file(const std::string& path) {
  std::ifstream f(path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A configuration file of the test's own, selected as Allegro's.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system_driver == nullptr) install_allegro(SYSTEM_NONE, &errno, std::atexit);
    dir_ = temp_.path();
    path_ = dir_ + "/velt.cfg";
    ignorecfg = 0;
  }
  void TearDown() override {
    ignorecfg = 0;
    set_config_file("/dev/null");
  }
  void use_config(const std::string& text) {
    std::ofstream(path_) << text;
    set_config_file(path_.c_str());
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
  EXPECT_EQ(host_options.depth, 16);     // -777 counts as absent
  EXPECT_EQ(options.cheat, 1);
  EXPECT_EQ(host_options.double_, -1);
  EXPECT_EQ(host_options.vgafreq, 16);   // the file accepts hexadecimal
  EXPECT_STREQ(host_options.rompath, "/r1;/r2");
  read({"-samplerate", "8000"}, mslug);
  EXPECT_EQ(options.samplerate, 8000);   // the command line still wins
  read({}, -1);
  EXPECT_EQ(options.samplerate, 44100);  // other games: the config section

  flush_config_file();
  std::string text = read_text_file(path_);
  for (const char* line : {"depth = 16", "scanlines = yes", "vsync = no", "frameskip = auto",
                           "gamma = 1.2", "hi = HI", "samplepath = .;SAMPLES", "eagle = no"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Missing keys go to their own section, not the game's.
  size_t game_section = text.find("[mslug]");
  ASSERT_NE(game_section, std::string::npos);
  size_t next_section = text.find('[', game_section + 1);
  std::string game_text = text.substr(game_section, next_section - game_section);
  EXPECT_EQ(game_text.find("depth"), std::string::npos);
}

TEST_F(OptionsTest, IgnoreConfigReadsNothingAndWritesNothing) {
  const std::string original = "[config]\nsamplerate = 44100\ncheat = yes\n";
  use_config(original);
  ignorecfg = 1;
  read({"-nostereo"});
  EXPECT_EQ(options.samplerate, 22050);
  EXPECT_EQ(options.cheat, 0);
  EXPECT_EQ(host_options.stereo, 0);
  flush_config_file();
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
  std::string long_text(400, 'x');
  ASSERT_EQ(options_split_list(long_text.c_str(), buffer, entries, 20), 1);
  EXPECT_EQ(std::string(entries[0]).size(), 255u);
}

}  // namespace
