// The cheat engine's help: "CHEAT.HLP" in a scrolling window (the general
// help of the cheat menu) and the built-in pages F10 shows on the cheat
// screens.
#pragma once

struct UiTextItem;

constexpr int CHEAT_HELP_LINES_MAX = 1000;
constexpr int CHEAT_HELP_LINE_SIZE = 33;

enum class CheatHelpSet { cheat_list, empty_cheat_list, edit_cheat, search, watch, search_speed };

// Reads the help file into the help-line table (at most 1000 lines of 30
// characters; ';' lines are comments; CRLF or LF). The number of lines, or
// -1 when the file cannot be opened (the table is then left as it was).
int cheat_help_file_load(const char* name);
int cheat_help_line_count();
const char* cheat_help_line(int index);
void cheat_help_release();

void cheat_help_browser();
// Shows one page (a null-ended item list; '@' texts are headings) and waits
// for a key.
void help_page_show(const UiTextItem* items);
void cheat_help_pages_show(CheatHelpSet set);
