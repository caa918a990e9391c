// Program start and game selection: the body of main. It starts the game
// library and the audio layer, lets the front end handle list and help
// commands, chooses the game (input-log header, "neogeo.drv", short name,
// fuzzy match on the descriptions), reads the options and runs the game.
// Returns the exit code: non-zero as well when a file the user would lose
// could not be written (osd_note_lost_file) or standard output could not
// take what was printed. A run a signal ended returns normally; main then
// ends by that signal (signals.h).
#pragma once

constexpr int GAME_NAME_MAX = 64;  // buffer of the command-line game name

int velt_main(int argc, char** argv);

// The first argument that is neither an option nor an option's value; null
// when there is none.
const char* command_line_game_argument(int argc, char** argv);
// The game name copied from the command line (read by the "neogeo.drv" loader).
const char* game_name_from_command_line();
// Fuzzy score of an argument against a description; lower is closer.
int game_name_mismatch_count(const char* argument, const char* description);
// The game whose description the argument matches best; -1 for an empty list.
int fuzzy_choose_game(const char* argument);
