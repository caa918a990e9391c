// The memory search's screens: starting a search, continuing it, browsing
// and adding its results, and undoing the last continue.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "osd.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_help.h"
#include "ui/cheat_menu.h"
#include "ui/cheat_search.h"
#include "ui/uicodes.h"
#include "ui/uitext.h"

namespace {

constexpr int HELP_ASKED = -10;

int line() { return cheat_engine().line_height; }
int ui_height() { return cheat_engine().ui_height; }

void press_a_key(int y) {
  cheat_print(0, 0, y, "%s", "Press A Key To Continue...");
  cheat_key_wait();
}

// A menu of texts from y0; the chosen index, or -1 for Escape/Tab. F1 and
// F10 come back as -512 and -10.
int menu_choose(const char* const* texts, int y0, int& selection, const char* const* header, const int* header_y) {
  // Sixteen places hold the longest menu here, the nine texts of search_start and their
  // terminator; a menu of more than fifteen texts needs a larger array.
  UiTextItem items[16];
  int count = cheat_menu_layout(texts, items, y0);
  // Title and header are drawn again on each pass, since a key that settles nothing comes back
  // here. selection belongs to the caller and follows the cursor, so a menu given a lasting
  // variable reopens on the row last used.
  for (;;) {
    cheat_title();
    for (int i = 0; header && header[i]; ++i) cheat_print(0, 0, header_y[i], "%s", header[i]);
    int state = 0;
    int key = cheat_menu_select(selection, items, 0, 0, count - 1, 0, state);
    if (state == 1) return selection;
    if (state == 2) return -1;
    if (key == CHEAT_KEY_F1) return CHEAT_VALUE_RESTART;
    if (key == CHEAT_KEY_F10) return HELP_ASKED;
  }
}

void match_text(int address, int value, char* out, size_t size) {
  cheat_value_text(search_state().cpu, address, value, out, size);
}

// Either refusal, a full list or a text too long, returns before loaded_count moves. The record is
// built aside in r and copied in last, so a failed add leaves the list as it was.
bool add_match_as_cheat(int address, int value, const char* text) {
  CheatEngine& e = cheat_engine();
  if (e.loaded_count >= CHEAT_LOADED_MAX) return false;
  CheatRecord r = cheat_new_record();
  r.cpu = search_state().cpu;
  r.address = address;
  r.data = value;
  // The match's text is the description: one that does not fit is refused, not cut.
  const int length = std::snprintf(r.description, sizeof r.description, "%s", text);
  // snprintf returns the length the whole text needs, without the terminator. A result equal to
  // the size of description therefore already means that a character was cut.
  if (length < 0 || static_cast<size_t>(length) >= sizeof r.description) return false;
  e.loaded[e.loaded_count++] = r;
  return true;
}

int free_watch() {
  for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot)
    if (watch_is_free(slot)) return slot;
  return -1;
}

void add_match_as_watch(int slot, int address) {
  CheatEngine& e = cheat_engine();
  // Replaces the whole watch: members not named here take their defaults, so nothing of the slot's
  // former content stays. slot indexes the array unchecked, so callers must rule out the -1 of
  // free_watch first.
  e.watches[slot] = {.cpu = search_state().cpu, .address = address};
  e.watch_set = e.watches_shown = 1;
}

// Allocates the search buffers for the search processor when they are not
// for it (or for the present areas); false after the out-of-memory report.
bool buffers_ready() {
  SearchState& s = search_state();
  // An out_of_memory of 1 forces another attempt even when nobody has asked for new buffers since
  // the failure.
  if (!s.reallocation_needed && s.out_of_memory != 1) return true;
  cheat_title();
  cheat_print(0, 0, (ui_height() - line()) / 2, "%s", "Allocating Memory...");
  long missing = 0;
  if (search_buffers_allocate(&missing)) {
    cheat_title();
    int y = (ui_height() - 10 * line()) / 2;
    cheat_print(0, 0, y, "%s", "Error while allocating memory !");
    cheat_print(0, 0, y + 2 * line(), "You need %ld more bytes", missing);
    cheat_print(0, 0, y + 3 * line(), "(0x%lX) of free memory", static_cast<unsigned long>(missing));
    cheat_print(0, 0, y + 5 * line(), "No search available for CPU %d", s.cpu);
    press_a_key(y + 9 * line());
    cheat_title();
    return false;
  }
  // Only a successful allocation records its processor and withdraws the request; the failure path
  // above leaves both fields alone, so the next search tries again.
  s.allocated_cpu = s.cpu;
  s.reallocation_needed = 0;
  cheat_message(nullptr);
  return true;
}

// One line of the area list: the ticked box (the UI font's symbol 0x0c) or
// a blank, a blank and the area's addresses.
std::string area_line(int i) {
  const SearchState& s = search_state();
  return std::string(1, s.area_enabled[i] ? '\x8c' : ' ') + " " + s.area_text[i];
}

void areas_header_draw() {
  const SearchState& s = search_state();
  const int l = line();
  cheat_print(0, 0, 0, "%s", "<F6>: All on  <F7>: All off");
  cheat_print(0, 0, l, "%s", "<F12>: Display Info on Area");
  cheat_print(0, 0, 2 * l, "%s", "<ENTER>: Enable/Disable");
  cheat_print(0, 0, 4 * l, "%s", "Select Memory Areas to Scan");
  cheat_print(0, 0, 5 * l, "for CPU %d (%d Total)", s.cpu, s.area_count);
}

// Relies on areas_configured, which the caller must have worked out just before. It only warns:
// the empty choice stands, and search_start opens the list again at the next manual search.
void areas_warn_when_none() {
  const SearchState& s = search_state();
  if (s.areas_configured) return;
  cheat_title();
  const int y = (ui_height() - 8 * line()) / 2;
  cheat_print(0, 0, y, "%s", "WARNING !");
  cheat_print(0, 0, y + 2 * line(), "%s", "No Memory Area Selected !");
  press_a_key(y + 6 * line());
  cheat_title();
}

}  // namespace

void search_areas_menu() {
  SearchState& s = search_state();
  const int count = s.area_count;
  // The ticks on entry, compared with those on leaving: an area turned off and on again does not
  // cost a new allocation.
  std::vector<int> before(s.area_enabled, s.area_enabled + count);
  // Ten rows are kept for the header and the margins, and at least one area is listed. With 30
  // lines on the screen a page is 20 areas, drawn on rows 8 to 27.
  const int page = std::max(1, ui_height() / std::max(1, line()) - 10);
  int index = 0;
  for (;;) {
    cheat_title();
    areas_header_draw();
    // Integer division finds the page that holds the index: with pages of 20, index 45 gives first
    // 40 and puts the cursor on row 5 of that page.
    const int first = index / page * page;
    std::vector<std::string> lines;
    for (int i = first; i < std::min(first + page, count); ++i) lines.push_back(area_line(i));
    cheat_message_redraw();
    const int key = cheat_page_select(lines, -1, 8 * line(), index - first);
    cheat_message_clear();
    if (key == CHEAT_KEY_ESC || key == CHEAT_KEY_TAB) break;
    if (int moved = cheat_list_move(index, count, page, key); moved >= 0) {
      index = moved;
      continue;
    }
    // In an empty list no index is valid, so the keys below, which use area_enabled[index], must
    // not be reached.
    if (count == 0) continue;
    switch (key) {
      case CHEAT_KEY_ENTER:
      case CHEAT_KEY_SPACE: s.area_enabled[index] = !s.area_enabled[index]; break;
      case CHEAT_KEY_F6: std::fill(s.area_enabled, s.area_enabled + count, 1); break;
      case CHEAT_KEY_F7: std::fill(s.area_enabled, s.area_enabled + count, 0); break;
      case CHEAT_KEY_F12: cheat_message("%s : %s", s.area_text[index], search_area_kind(s.area_code[index])); break;
      default: break;
    }
  }
  if (!std::equal(before.begin(), before.end(), s.area_enabled)) s.reallocation_needed = 1;
  s.areas_configured = std::any_of(s.area_enabled, s.area_enabled + count, [](int on) { return on != 0; });
  areas_warn_when_none();
}

// The first four rows are also the values of s.speed, so the row chosen is stored as it is and the
// cursor opens on the present speed. The blank row counts as well, which makes the return row 5;
// it, Escape and F1 leave the speed unchanged.
void search_speed_menu() {
  SearchState& s = search_state();
  static const char* const texts[] = {"Scan All Memory (Slow But Sure)", "Scan all RAM and BANKS (Normal)",
                                      "Scan one BANK (Fastest Search)", "Select Memory Areas (Manual Search)", "",
                                      "Return To Start Search Menu", nullptr};
  static const char* const header[] = {"<F10>: Show Help", "Choose One Of The Following:", nullptr};
  const int header_y[] = {3 * line() / 2, 7 * line() / 2};
  int selection = s.speed;
  int choice;
  while ((choice = menu_choose(texts, 11 * line() / 2, selection, header, header_y)) == HELP_ASKED)
    cheat_help_pages_show(CheatHelpSet::search_speed);
  if (choice < 0 || choice > 3) return;
  if (choice == 3) {
    // The buffers hold the areas of another speed until the manual ones
    // are allocated.
    if (s.speed != 3) s.reallocation_needed = 1;
    s.speed = 3;
    search_areas_menu();
    return;
  }
  if (choice != s.speed) {
    s.speed = choice;
    // Another speed covers other areas, so the present buffers are given up: -1 marks them as
    // belonging to no processor, and the flag makes buffers_ready allocate again.
    s.allocated_cpu = -1;
    s.reallocation_needed = 1;
    search_areas_build();
  }
}

namespace {

// One page of matches: the lines as shown, with their addresses and start
// values.
struct ResultsPage {
  std::vector<std::string> texts;
  std::vector<int> addresses, values;
};

// first counts from 0 over all matches, not over the page. search_match fails past the last match,
// which ends a short page early: with 40 matches and pages of 17, first 34 gives six lines.
ResultsPage results_page_build(int first, int page) {
  ResultsPage r;
  for (int n = first; n < first + page; ++n) {
    int address, value;
    if (!search_match(n, address, value)) break;
    char text[48];
    match_text(address, value, text, sizeof text);
    r.texts.emplace_back(text);
    r.addresses.push_back(address);
    r.values.push_back(value);
  }
  return r;
}

// Each key hint is shown only while its key can have an effect, by the same limits that
// results_browse and results_add apply. The rows lie below the message, which results_browse draws
// 8 lines above the bottom.
void results_footer_draw(int first, int page) {
  const SearchState& s = search_state();
  const CheatEngine& e = cheat_engine();
  const int footer = ui_height() - 7 * line();
  if (e.loaded_count >= CHEAT_LOADED_MAX) cheat_print(0, 0, footer, "%s", "(Cheat List Is Full.)");
  if (s.matches > page && first > 0) cheat_print(0, 0, footer + 2 * line(), "%s", "<HOME>: First page");
  if (first + page < s.matches) cheat_print(0, 0, footer + 3 * line(), "%s", "<PAGE DOWN>: Scroll");
  if (free_watch() >= 0) cheat_print(0, 0, footer + 4 * line(), "%s", "<F2>/<F8>: Add One/All To Watches");
  if (e.loaded_count < CHEAT_LOADED_MAX) cheat_print(0, 0, footer + 5 * line(), "%s", "<F1>/<F6>: Add One/All To List");
}

// F1/F6: the chosen match or every match to the cheat list; F2/F8: to the
// watches. Returns what it did, for the message row (empty for other keys).
std::string results_add(int key, const ResultsPage& r, int selection) {
  const CheatEngine& e = cheat_engine();
  const size_t chosen = static_cast<size_t>(selection);
  char message[96];
  int added = 0, address, value, slot;
  switch (key) {
    case CHEAT_KEY_F1:
      // The format follows the result of the add, so a full list and a text too long for the
      // description both report "Not Added".
      std::snprintf(message, sizeof message,
                    add_match_as_cheat(r.addresses[chosen], r.values[chosen], r.texts[chosen].c_str())
                        ? "%s Added to List"
                        : "%s Not Added to List",
                    r.texts[chosen].c_str());
      break;
    case CHEAT_KEY_F6:
      // Covers every match, not just the page in r. A match whose text is refused counts 0 and the
      // loop goes on. e refers to the live engine, so the test sees loaded_count grow and stops
      // when the list is full.
      for (int n = 0; search_match(n, address, value) && e.loaded_count < CHEAT_LOADED_MAX; ++n) {
        char text[48];
        match_text(address, value, text, sizeof text);
        added += add_match_as_cheat(address, value, text);
      }
      std::snprintf(message, sizeof message, "%d Added to List", added);
      break;
    case CHEAT_KEY_F2:
      if ((slot = free_watch()) < 0) return {};
      add_match_as_watch(slot, r.addresses[chosen]);
      std::snprintf(message, sizeof message, "%s Added as Watch %d", r.texts[chosen].c_str(), slot + 1);
      break;
    case CHEAT_KEY_F8:
      // The slot is looked for anew before each match, so the loop ends at whichever runs out
      // first, the free watches or the matches.
      for (int n = 0; (slot = free_watch()) >= 0 && search_match(n, address, value); ++n, ++added)
        add_match_as_watch(slot, address);
      std::snprintf(message, sizeof message, "%d Added as Watches", added);
      break;
    default: return {};
  }
  return message;
}

void results_browse() {
  SearchState& s = search_state();
  // Thirteen rows go to the heading, the message and the footer. With 30 lines a page is 17
  // matches on rows 4 to 20, with the message on row 22 and the footer from row 23.
  const int page = std::max(1, ui_height() / std::max(1, line()) - 13);
  int first = 0, selection = 0;
  // The last key's message, up until the next key is handled.
  std::string message;
  for (;;) {
    cheat_title();
    cheat_print(0, 0, 0, "Matches Found: %d", s.matches);
    if (s.matches == 0) {
      cheat_print(0, 0, 2 * line(), "%s", "(No Matches Found)");
      press_a_key(6 * line());
      // With no candidate left there is nothing to continue: SEARCH_NONE makes the next
      // search_continue open search_start, while saved_kind remembers the kind that ran.
      s.saved_kind = s.kind;
      s.kind = SEARCH_NONE;
      return;
    }
    cheat_print(0, 0, 2 * line(), "%s", s.matches > page ? "Here Are some Matches:" : "Here Is The List:");
    const ResultsPage r = results_page_build(first, page);
    results_footer_draw(first, page);
    if (!message.empty()) cheat_text_draw(0, ui_height() - 8 * line(), 0, message.c_str());
    selection = std::min(selection, static_cast<int>(r.texts.size()) - 1);
    const int key = cheat_page_select(r.texts, -1, 4 * line(), selection);
    message.clear();
    if (key == CHEAT_KEY_ESC || key == CHEAT_KEY_TAB) return;
    // The selection moves within the page; Home and Page Down turn pages.
    if (key == CHEAT_KEY_UP || key == CHEAT_KEY_DOWN) {
      // The limit is the number of rows on this page, not s.matches, because selection indexes the
      // vectors of r.
      selection = cheat_list_move(selection, static_cast<int>(r.texts.size()), 0, key);
    } else if (key == CHEAT_KEY_HOME) {
      if (s.matches > page && first > 0) first = selection = 0;
    } else if (key == CHEAT_KEY_PGDN) {
      if (first + page < s.matches) {
        first += page;
        selection = 0;
      }
    } else if (!ui_shift_held()) {
      message = results_add(key, r, selection);
    }
  }
}

}  // namespace

// Kind, starting point and processor are settled first; then the buffers are made ready and
// search_begin runs. s.kind is set early, so leaving a later prompt has to put saved_kind back. In
// the loop, continue returns to the menu of kinds and return leaves the screen.
void search_start() {
  SearchState& s = search_state();
  CheatEngine& e = cheat_engine();
  static const char* const kinds[] = {"Lives, Or Some Other Value", "Timers (+/- Some Value)", "Energy (Greater Or Less)",
                                      "Status (A Bit Or Flag)", "Slow But Sure (Changed Or Not)", "",
                                      "Change Search Speed", "", "Return To Cheat Menu", nullptr};
  static const char* const header[] = {"<F10>: Show Help", "Choose One Of The Following:", nullptr};
  const int header_y[] = {3 * line() / 2, 7 * line() / 2};
  for (;;) {
    int choice = menu_choose(kinds, 11 * line() / 2, s.start_choice, header, header_y);
    if (choice == CHEAT_VALUE_RESTART) continue;
    if (choice == HELP_ASKED) {
      cheat_help_pages_show(CheatHelpSet::search);
      continue;
    }
    // Blank rows count as indices, so the speed menu is 6 and the return row 8. A row added to
    // kinds shifts both numbers.
    if (choice < 0 || choice == 8) return;
    if (choice == 6) {
      search_speed_menu();
      continue;
    }
    bool ask_value = choice == 0;
    s.saved_kind = s.kind;
    // The first five rows follow SearchKind from 1 on: row 2, Energy, becomes SEARCH_ENERGY, which
    // is 3.
    s.kind = choice + 1;
    if (choice >= 1 && choice <= 4) {
      static const char* const starts[] = {"Unknown starting value", "Select starting value", nullptr};
      static const char* const start_header[] = {"Choose One Of The Following:", nullptr};
      const int start_header_y[] = {7 * line() / 2};
      int start_choice = 0;
      int c = menu_choose(starts, 11 * line() / 2, start_choice, start_header, start_header_y);
      if (c < 0) {
        s.kind = s.saved_kind;
        continue;
      }
      ask_value = c == 1;
    }
    if (e.several_cpus) {
      int cpu = cheat_value_editor(s.cpu, 0, 1, 1, 0, cheat_cpu_total() - 1, CheatValueFormat::cpu_digit,
                                   "Enter CPU To Search In:", 1, 3 * line() / 2);
      if (cpu == CHEAT_VALUE_ESCAPE) {
        s.kind = s.saved_kind;
        return;
      }
      if (cpu == CHEAT_VALUE_RESTART) {
        s.kind = s.saved_kind;
        continue;
      }
      s.cpu = cpu;
    }
    s.rule_choice = 0;
    if (s.cpu != s.allocated_cpu) {
      s.reallocation_needed = 1;
      // The area list is the last processor's.
      if (s.allocated_cpu != -1) search_areas_build();
    }
    if (s.speed == 3 && !s.areas_configured) search_areas_menu();
    if (!buffers_ready()) {
      // The new kind has no buffers to work on, so no search is left running and the next continue
      // begins at search_start.
      s.kind = SEARCH_NONE;
      return;
    }
    int value = 0;
    if (ask_value) {
      value = cheat_value_editor(0, 0, 1, 1, 0, 255, CheatValueFormat::decimal_and_hex, "Enter Value To Search For:", 1,
                                 3 * line() / 2);
      if (value == CHEAT_VALUE_ESCAPE) {
        s.kind = s.saved_kind;
        return;
      }
      if (value == CHEAT_VALUE_RESTART) {
        s.kind = s.saved_kind;
        continue;
      }
    }
    cheat_title();
    cheat_print(0, 0, (ui_height() - line()) / 2 - line(), "%s", "Search in Progress...");
    int count = search_begin(s.kind, ask_value ? 1 : 0, value);
    cheat_title();
    int y = (ui_height() - line()) / 2 - line();
    if (count) {
      cheat_print(0, 0, y, "%s", "Search Initialized.");
      cheat_print(0, 0, y + line(), "(Matches Found: %d)", count);
    } else {
      cheat_print(0, 0, y, "%s", "No Matches Found");
    }
    press_a_key(y + 4 * line());
    cheat_title();
    return;
  }
}

namespace {
void search_continue_held(int view_only);
}

void search_continue(int from_menu, int view_only) {
  // From the hot key (in the game) the frame skip is held however the
  // screens return, the game's keys are not typed into them, and theirs,
  // the Esc that closes them among them, are not presses for the game.
  if (!from_menu) {
    osd_frameskip_hold(1);
    osd_key_presses_drop();
  }
  // The screens return from several places; kept in a function of their own, they all pass through
  // the release of the frame skip below.
  search_continue_held(view_only);
  if (!from_menu) {
    osd_key_presses_drop();
    osd_frameskip_hold(0);
  }
}

namespace {

// What the continue prompts answer besides a value or a choice.
constexpr int CONTINUE_LEFT = -1000, CONTINUE_NEW_SEARCH = -1001;
// Every continue prompt starts at 3.5 lines, a blank line under "<F1>:
// Start A New Search" (at 1.5 lines), as the other search screens do.
int continue_prompt_y() { return 7 * line() / 2; }

// Kinds 1 and 2: the new value, or the amount of change (its label first,
// then what the amount is counted from).
int continue_value_ask() {
  // A value is 0 to 255 and an amount -127 to 128, so CONTINUE_LEFT, -1000, and
  // CONTINUE_NEW_SEARCH, -1001, cannot be mistaken for an answer.
  SearchState& s = search_state();
  const int l = line();
  int value;
  if (s.kind == SEARCH_LIVES) {
    value = cheat_value_editor(s.parameter, 0, 1, 1, 0, 255, CheatValueFormat::decimal_and_hex, "Enter The New Value:",
                               0, continue_prompt_y());
  } else {
    // y moves down by a line and two pixels for each text, and the editor takes the next row: with
    // a line of 8 the texts are at 28, 38 and 48 and the editor at 58.
    int y = continue_prompt_y();
    cheat_print(0, 0, y, "%s", "Enter How Much The Value");
    cheat_print(0, 0, y += l + 2, "%s", s.compare_with_start ? "Has Changed Since You" : "Has Changed Since The");
    cheat_print(0, 0, y += l + 2, "%s", s.compare_with_start ? "Started The Search:" : "Last Check:");
    value = cheat_value_editor(std::clamp(s.parameter, -127, 128), 0, 1, 0, -127, 128, CheatValueFormat::signed_amount,
                               "", 0, y + l + 2);
  }
  if (value == CHEAT_VALUE_RESTART) {
    s.kind = s.saved_kind;
    return CONTINUE_NEW_SEARCH;
  }
  return value == CHEAT_VALUE_ESCAPE ? CONTINUE_LEFT : value;
}

// Kinds 3 to 5: the rule chosen from a menu.
int continue_rule_ask() {
  // The row chosen is itself the parameter for search_step: 0 less, 1 equal, 2 greater for energy;
  // 0 same, 1 opposite or different for the others. The texts must keep that order.
  SearchState& s = search_state();
  const int l = line();
  static const char* const energy[] = {"New Value is Less", "New Value is Equal", "New Value is Greater", "",
                                       "Return To Cheat Menu", nullptr};
  static const char* const status[] = {"Bit is Same as Start", "Bit is Opposite from Start", "",
                                       "Return To Cheat Menu", nullptr};
  static const char* const slow[] = {"Memory is Same as Start", "Memory is Different from Start", "",
                                     "Return To Cheat Menu", nullptr};
  const char* const* texts = s.kind == SEARCH_ENERGY ? energy : s.kind == SEARCH_STATUS ? status : slow;
  const int last = s.kind == SEARCH_ENERGY ? 4 : 3;
  // Room for four headings and the null that ends them. For status and slow the null at index 2
  // ends the header early, so the zeros in header_y are not used.
  const char* header[] = {"<F1>: Start A New Search", "Choose One Of The Following:", nullptr, nullptr, nullptr};
  int header_y[] = {3 * l / 2, continue_prompt_y(), 0, 0};
  int menu_y = 11 * l / 2;
  if (s.kind == SEARCH_ENERGY) {
    header[1] = "Choose The Expression That";
    header[2] = "Specifies What Occured Since";
    header[3] = s.compare_with_start ? "You Started The Search:" : "The Last Check:";
    // With a line of 8 these rows fall at 28, 38 and 48 and the menu starts at 64, two lines below
    // the last; the other kinds keep their menu at 44.
    for (int i = 1; i <= 3; ++i) header_y[i] = continue_prompt_y() + (i - 1) * (l + 2);
    menu_y = header_y[3] + 2 * l;
  }
  const int choice = menu_choose(texts, menu_y, s.rule_choice, header, header_y);
  if (choice == CHEAT_VALUE_RESTART) return CONTINUE_NEW_SEARCH;
  // There is no help at this prompt, so F10 leaves it just as Escape does.
  if (choice < 0 || choice == HELP_ASKED || choice == last) return CONTINUE_LEFT;
  return choice;
}

void search_continue_held(int view_only) {
  SearchState& s = search_state();
  cheat_title();
  if (view_only) {
    results_browse();
    cheat_title();
    return;
  }
  if (s.kind == SEARCH_NONE) {
    search_start();
    return;
  }
  int l = line();
  cheat_print(0, 0, 3 * l / 2, "%s", "<F1>: Start A New Search");
  // Both functions fold their prompt into one number, so the two tests below serve all five kinds
  // and whatever passes them is a parameter for search_step.
  const int answer = s.kind == SEARCH_LIVES || s.kind == SEARCH_TIMERS ? continue_value_ask() : continue_rule_ask();
  if (answer == CONTINUE_NEW_SEARCH) {
    search_start();
    return;
  }
  if (answer == CONTINUE_LEFT) {
    cheat_title();
    return;
  }
  cheat_title();
  cheat_print(0, 0, 23 * l / 2, "%s", "Search in Progress...");
  // The count returned is not needed here: results_browse reads s.matches and also deals with an
  // empty result.
  search_step(answer);
  results_browse();
  cheat_title();
}

}  // namespace

void search_restore() {
  cheat_title();
  int y = (ui_height() - 8 * line()) / 2;
  static const char* const reports[] = {"Search not initialised", "No Previous Values Saved",
                                        "Previous Values Already Restored", "Previous Values Correctly Restored"};
  int found = search_undo();
  // The texts stand in the order of the restore states, and the clamp keeps a state outside 0 to 3
  // from indexing past them. Only 3 means that values were put back.
  cheat_print(0, 0, y, "%s", reports[std::clamp(found, 0, 3)]);
  cheat_print(0, 0, y + 2 * line(), "%s", found == 3 ? "Restoration Successful :)" : "Restoration Unsuccessful :(");
  press_a_key(y + 6 * line());
  cheat_title();
}
