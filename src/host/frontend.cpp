#include "host/frontend.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/neogeo.h"
#include "host/startup.h"

namespace {

enum ListCommand {
  LIST_NONE = 0, LIST_BRIEF = 1, LIST_INFO = 2, LIST_FULL = 3, LIST_SAMDIR = 4, LIST_ROMS = 5,
  LIST_SAMPLES = 6, LIST_DETAILS = 8, LIST_GAMES = 9, LIST_CLONES = 10, LIST_WRONGORIENTATION = 11,
  LIST_CRC = 12, LIST_DUPCRC = 13,
};

struct CommandWord {
  const char* word;
  int list;
  bool needs_pattern;
};

constexpr CommandWord command_words[] = {
    {"-list", LIST_BRIEF, false},       {"-listinfo", LIST_INFO, false},
    {"-listfull", LIST_FULL, false},    {"-listsamdir", LIST_SAMDIR, false},
    {"-listdetails", LIST_DETAILS, false}, {"-listgames", LIST_GAMES, false},
    {"-listclones", LIST_CLONES, false}, {"-wrongorientation", LIST_WRONGORIENTATION, false},
    {"-listcrc", LIST_CRC, false},      {"-listdupcrc", LIST_DUPCRC, false},
    {"-listroms", LIST_ROMS, true},     {"-listsamples", LIST_SAMPLES, true},
};

void print_help() {
  std::printf("VELT v0.1 - Neo-Geo arcade system emulator\n");
  std::printf("Written by the VELT developers\n\n");
  std::printf(
      "Usage:  VELT gamename [options]\n\n"
      "        VELT -list      for a brief list of supported games\n"
      "        VELT -listfull  for a full list of supported games\n\n"
      "See readme.txt for a complete list of options.\n");
}

}  // namespace

int wildcard_compare(const char* pattern, const char* name) {
  char sides[2][9];
  const char* texts[2] = {pattern, name};
  for (int s = 0; s < 2; ++s) {
    const char* text = *texts[s] ? texts[s] : "*";
    bool star = false;
    for (int i = 0; i < 8; ++i) {
      char c = star ? '?' : (*text ? *text++ : ' ');
      if (c == '*') star = true, c = '?';
      sides[s][i] = c;
    }
    sides[s][8] = '\0';
  }
  for (int i = 0; i < 8; ++i) {
    if (sides[0][i] == '?') sides[0][i] = sides[1][i];
    else if (sides[1][i] == '?') sides[1][i] = sides[0][i];
  }
  return strcasecmp(sides[0], sides[1]);
}

int frontend_dispatch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '/') argv[i][0] = '-';

  const char* game = command_line_game_argument(argc, argv);
  char pattern[9] = {};
  if (game) std::snprintf(pattern, sizeof pattern, "%s", game);

  // A playback log names its own game, so it too asks for a run.
  bool playback = false;
  for (int i = 1; i + 1 < argc; ++i)
    if (strcasecmp(argv[i], "-playback") == 0) playback = true;

  int list = LIST_NONE;
  bool verify_roms = false, verify_samples = false, romident = false, help = false;
  for (int i = 1; i < argc; ++i) {
    for (const CommandWord& c : command_words)
      if (strcasecmp(argv[i], c.word) == 0 && (!c.needs_pattern || game)) list = c.list;
    if (game && strcasecmp(argv[i], "-verifyroms") == 0) verify_roms = true;
    if (game && strcasecmp(argv[i], "-verifysamples") == 0) verify_samples = true;
    if (game && strcasecmp(argv[i], "-romident") == 0) romident = true;
    if (!std::strcmp(argv[i], "-?") || !strcasecmp(argv[i], "-h") || !strcasecmp(argv[i], "-help")) help = true;
  }
  bool audit = verify_roms || verify_samples;
  if (help || (!game && !playback && list == LIST_NONE && !audit)) {
    print_help();
    return 0;
  }
  if (list != LIST_NONE || audit || romident) {
    // The lists, audits and identification come with the game-database work.
    std::printf("This command is not available in this build\n");
    return 1;
  }
  return FRONTEND_RUN_GAME;
}
