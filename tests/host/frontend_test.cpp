#include "host/frontend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int dispatch(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), "velt");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int result = frontend_dispatch(static_cast<int>(argv.size()), argv.data());
  std::string text = testing::internal::GetCapturedStdout();
  if (out) *out = text;
  return result;
}

TEST(Frontend, HelpWithoutGameOrForcedAndRunOtherwise) {
  struct Case {
    std::vector<std::string> args;
    int result;
    bool help;
  } cases[] = {
      {{}, 0, true},
      {{"-listroms"}, 0, true},  // needs a game name
      {{"mslug", "-?"}, 0, true},
      {{"mslug", "/HELP"}, 0, true},
      {{"-soundcard", "0"}, 0, true},  // an option value is no game name
      {{"mslug"}, FRONTEND_RUN_GAME, false},
      {{"-playback", "run1"}, FRONTEND_RUN_GAME, false},  // the log names the game
      {{"-playback"}, 0, true},
      {{"-nosound", "mslug", "-log"}, FRONTEND_RUN_GAME, false},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(dispatch(c.args, &out), c.result);
    EXPECT_EQ(out.find("Usage:  VELT gamename [options]\n\n        VELT -list ") != std::string::npos, c.help);
  }
}

TEST(Frontend, SlashBecomesDashInPlace) {
  std::string a0 = "velt", a1 = "/log", a2 = "mslug";
  char* argv[] = {a0.data(), a1.data(), a2.data()};
  testing::internal::CaptureStdout();
  frontend_dispatch(3, argv);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(argv[1], "-log");
}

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

}  // namespace
