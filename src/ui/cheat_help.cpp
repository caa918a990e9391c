/*
 * Shows the help of the cheat screens from two sources: a text file read into a table and scrolled
 * in a window, and pages built into the program. The browser calls the loader, which fills the
 * table, then draws rows from it through the line accessors until a leaving key comes. Built-in
 * pages are picked by set, turned into null-ended item lists and shown one after another, each
 * waiting for a key. The two ways share no data. The table stays filled after the browser closes,
 * until the next successful load or the release.
 */
#include "ui/cheat_help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/regular_file.h"
#include "ui/cheat.h"
#include "ui/cheat_menu.h"
#include "ui/uitext.h"

namespace {

struct HelpLine {
  int number;
  char text[CHEAT_HELP_LINE_SIZE];
};

// The line at index i has the number i. cheat_help_line hands out pointers into this vector, so
// they go stale once a load or the release changes it.
std::vector<HelpLine> help_lines;

constexpr int HELP_TEXT_MAX = 30;  // characters shown per line

// The built-in pages: each a list of texts, '@' marking a heading.
using Page = std::vector<const char*>;

// The sets are function statics, built together on the first call and kept until the program ends,
// so the returned reference stays good while the pages are shown.
const std::vector<Page>& pages_of(CheatHelpSet set) {
  static const std::vector<Page> cheat_list = {
      {"@       Cheat List Help 1", "", "@Delete:", "  Delete the selected Cheat", "  from the Cheat List.",
       "  (Not from the Cheat File!)", "", "@Add:", "  Add a new (blank) Cheat to", "  the Cheat List.", "",
       "@Save (F1):", "  Save the selected Cheat in", "  the Cheat File.", "", "@Watch (F2):",
       "  Activate a Memory Watcher", "  at the address of the Cheat.", "", "@Edit (F3):",
       "  Edit the Properties of the", "  selected Cheat.", "", "@Press any key to continue..."},
      {"@       Cheat List Help 2", "", "@Copy (F4):", "  Copy the selected Cheat", "  to the Cheat List.", "",
       "@Save All (F6):", "  Save all the Cheats in the", "  Cheat File.", "", "@Del All (F7):",
       "  Remove all the active Cheats", "", "@Info (F12):", "  Display Info on a Cheat", "",
       "@More info (+):", "  Display the more text of", "  a Cheat", "", "@Press any key to continue..."},
      {"@       Cheat List Help 3", "", "@Sologame ON/OFF (F11):", "  Skip the cheats of players", "  2 to 4.", "",
       "@Load (F5):", "  Load a Cheat Database", "", "@Add from file (Shift+F5):", "  Add the Cheats of a",
       "  Cheat Database", "", "@Reload (F8):", "  Reload the Cheat Databases", "", "@Rename (F9):",
       "  Rename the Cheat Database", "", "@Help (F10):", "  Display this help", "", "@ Press any key to return..."},
  };
  static const std::vector<Page> empty_list = {
      {"@       Cheat List Help", "", "@Add:", "  Add a new (blank) Cheat to", "  the Cheat List.", "",
       "@Sologame ON/OFF (F11):", "  Skip the cheats of players", "  2 to 4.", "", "@Load (F5):",
       "  Load a Cheat Database", "", "@Reload (F8):", "  Reload the Cheat Databases", "", "@Rename (F9):",
       "  Rename the Cheat Database", "", "@Help (F10):", "  Display this help", "", "@ Press any key to return..."},
  };
  static const std::vector<Page> edit = {
      {"@     Edit Cheat Help 1", "", "@Name:", "  Displays the Name of this", "  Cheat. It can be edited by",
       "  hitting <ENTER> while it is", "  selected.  Cheat Names are", "  limited to 29 characters.", "",
       "@CPU:", "  Specifies the CPU (memory", "  region) that gets affected.", "", "@Address:",
       "  The Address of the location", "  in memory that gets set to", "  the new value.", "",
       "@Press any key to continue..."},
      {"@     Edit Cheat Help 2", "", "@Value:", "  The new value that gets", "  placed into the Address", "",
       "@Type:", "  Specifies how the Cheat", "  acts (see CHEAT.DOC).", "", "@More:",
       "  An extra description", "", "@Notes:", "  Use the Right and Left", "  arrow keys to step values.", "",
       "@ Press any key to return..."},
  };
  static const std::vector<Page> search = {
      {"@   Cheat Search Help 1", "", "@Lives Or Some Other Value:", "  Searches for a specific", "  value that you specify.",
       "", "@Timers:", "  Starts by storing all of", "  the game's memory, and then", "  looks for values that have",
       "  changed by a specific amount", "", "@Energy:", "  Similar to Timers. Searches", "  for values that are",
       "  Greater, Less or Equal", "  to the previous value.", "", "@Press any key to continue..."},
      {"@   Cheat Search Help 2", "", "@Status:", "  Searches for a Bit or Flag", "  that may or may not have",
       "  toggled its value since", "  the start of the search.", "", "@Slow But Sure:",
       "  Compares every byte with", "  its value at the start.", "", "@Select Search Speed:",
       "  Choose which memory areas", "  are scanned.", "", "@ Press any key to return..."},
  };
  static const std::vector<Page> watch = {
      {"@     Choose Watch Help 1", "", "@Delete:", "  Disable the selected watch.", "", "@Copy (Enter):",
       "  Copy the previous watch.", "", "@Notes:", "  Use the Right and Left", "  arrow keys to step the",
       "  address.", "", "@Press any key to continue..."},
      {"@     Choose Watch Help 2", "", "@Save (F1):", "  Add the selected watch as", "  a Cheat.", "",
       "@Far Copy (F4):", "  Copy the watch into the", "  first free slot.", "", "@Save All (F6):",
       "  Add every watch as a Cheat.", "", "@Del All (F7):", "  Disable every watch.", "", "@Help (F10):",
       "  Display this help", "", "@ Press any key to return..."},
  };
  static const std::vector<Page> speed = {
      {"@   Select Search Speed Help", "", "@Slow search:", "  Scan all the memory of", "  the CPU.", "",
       "@Normal search:", "  Scan the RAM and the BANKS", "  of the CPU.", "", "@Fastest search:",
       "  Scan the useful memory", "  area. Used to scan NEOGEO", "  games and the ones with", "  TM34010 CPU(s).", "",
       "@Help (F10):", "  Display this help", "", "@ Press any key to return..."},
  };
  switch (set) {
    case CheatHelpSet::cheat_list: return cheat_list;
    case CheatHelpSet::empty_cheat_list: return empty_list;
    case CheatHelpSet::edit_cheat: return edit;
    case CheatHelpSet::search: return search;
    case CheatHelpSet::watch: return watch;
    case CheatHelpSet::search_speed: return speed;
  }
  return cheat_list;
}

}  // namespace

// A failed open returns before the table is cleared, which is what keeps the earlier lines. A null
// name is looked up as an empty one.
int cheat_help_file_load(const char* name) {
  const CheatEngine& e = cheat_engine();
  cheat_print(0, 0, (e.ui_height - e.line_height) / 2, "%s", "Loading help...");
  FILE* file = regular_file_open(path_resolve_case(name ? name : "").c_str());
  if (!file) {
    cheat_message(nullptr);
    return -1;
  }
  help_lines.clear();
  std::string line;
  int c;
  bool more = true;
  // Comment lines are skipped before they are stored, so they do not count toward the limit.
  while (more && static_cast<int>(help_lines.size()) < CHEAT_HELP_LINES_MAX) {
    line.clear();
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
      any = true;
      if (c == '\n') break;
      // The rest of a long line is read but not kept, so that it does not become a line of its
      // own: 40 characters leave 31 here and 30 after the cut below.
      if (line.size() < HELP_TEXT_MAX + 1) line += static_cast<char>(c);
    }
    // Nothing was read when the file ends right after a line end, so no empty last line is added.
    // A blank line inside the file has read its '\n' and is kept.
    if (!any) break;
    // A last line without a line end is still stored; the loop stops after it.
    more = c != EOF;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() > HELP_TEXT_MAX) line.resize(HELP_TEXT_MAX);
    if (!line.empty() && line[0] == ';') continue;
    HelpLine h{};
    h.number = static_cast<int>(help_lines.size());
    std::snprintf(h.text, sizeof h.text, "%s", line.c_str());
    help_lines.push_back(h);
  }
  std::fclose(file);
  cheat_message(nullptr);
  return static_cast<int>(help_lines.size());
}

int cheat_help_line_count() { return static_cast<int>(help_lines.size()); }
const char* cheat_help_line(int index) {
  return index >= 0 && index < cheat_help_line_count() ? help_lines[static_cast<size_t>(index)].text : nullptr;
}
void cheat_help_release() {
  help_lines.clear();
  help_lines.shrink_to_fit();
}

void cheat_help_browser() {
  const CheatEngine& e = cheat_engine();
  const int l = std::max(1, e.line_height);
  cheat_title();
  cheat_help_file_load("CHEAT.HLP");
  // The count comes from the table and not from the load's result, so lines of an earlier load are
  // still shown when the file cannot be opened this time.
  int count = cheat_help_line_count();
  if (count == 0) {
    cheat_print(0, 0, (e.ui_height - l) / 2 - l, "%s", "No Help Available !");
    cheat_print(0, 0, (e.ui_height - l) / 2, "%s Not Found or Empty", "CHEAT.HLP");
    cheat_key_wait();
    cheat_title();
    return;
  }
  // Six rows are kept off the text. On a screen of 30 rows the window is 24 and fills rows 2 to
  // 25, with the up mark on row 1, the down mark on row 26 and the return line on row 27.
  int window = std::max(1, e.ui_height / l - 6);
  int top_margin = 2 * l;
  // A short text is centred: 10 lines in a window of 24 push the margin down 7 rows. The window
  // then equals the count, so the last start is 0 and no key scrolls.
  if (count < window) {
    top_margin += (window - count) / 2 * l;
    window = count;
  }
  int first = 0;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      cheat_title();
      if (first > 0) cheat_print(0, 0, top_margin - l, "%c", 0x18);
      // The window is at most the count and `first` stays between 0 and count - window, so each
      // index is valid and no null reaches "%-30s".
      for (int i = 0; i < window; ++i) cheat_print(0, 0, top_margin + i * l, "%-30s", cheat_help_line(first + i));
      if (first + window < count) cheat_print(0, 0, top_margin + window * l, "%c", 0x19);
      cheat_print(0, 0, e.ui_height - 3 * l, "%c Return to Main Menu %c", 0x1a, 0x1b);
    }
    int key = cheat_key_wait();
    // The highest start that still fills the window: 100 lines with a window of 24 give 76, where
    // Page Down from 60 stops instead of going to 84.
    int last_first = count - window;
    int was = first;
    switch (key) {
      case CHEAT_KEY_ESC:
      case CHEAT_KEY_TAB:
      case CHEAT_KEY_ENTER:
        cheat_title();
        return;
      case CHEAT_KEY_HOME: first = 0; break;
      case CHEAT_KEY_END: first = last_first; break;
      case CHEAT_KEY_UP: first = std::max(0, first - 1); break;
      case CHEAT_KEY_DOWN: first = std::min(last_first, first + 1); break;
      case CHEAT_KEY_PGUP: first = std::max(0, first - window); break;
      case CHEAT_KEY_PGDN: first = std::min(last_first, first + window); break;
      default: break;
    }
    redraw = first != was;
  }
}

void help_page_show(const UiTextItem* items) {
  const CheatEngine& e = cheat_engine();
  size_t longest = 0;
  int n = 0;
  for (; items[n].text; ++n) longest = std::max(longest, std::strlen(items[n].text));
  std::vector<UiTextItem> laid(items, items + n + 1);
  // Centres the page as a block by its longest text: 28 characters of 8 pixels on a width of 320
  // start at 48. A page wider than the screen starts at 0.
  int x = std::max(0, (e.ui_width - static_cast<int>(longest) * e.char_width) / 2);
  for (int i = 0; i < n; ++i) {
    bool heading = laid[static_cast<size_t>(i)].text[0] == '@';
    // A heading gets colour 1 and a text pointer moved one past its '@'. The changes go into the
    // copy, so the caller's items stay as they were.
    laid[static_cast<size_t>(i)] = {.text = items[i].text + (heading ? 1 : 0), .color = heading ? 1 : 0, .x = x,
                                    .y = i * e.line_height};
  }
  cheat_title();
  ui_draw_text_items(laid.data(), 0, 1);
  cheat_key_wait();
  cheat_title();
}

// The key that ends a page is not looked at, so the pages run in order with no way back or out
// before the last.
void cheat_help_pages_show(CheatHelpSet set) {
  for (const Page& page : pages_of(set)) {
    std::vector<UiTextItem> items;
    for (const char* text : page) items.push_back({.text = text, .color = 0, .x = 0, .y = 0});
    items.push_back({.text = nullptr, .color = 0, .x = 0, .y = 0});
    help_page_show(items.data());
  }
}
