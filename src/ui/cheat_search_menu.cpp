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
  UiTextItem items[16];
  int count = cheat_menu_layout(texts, items, y0);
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

bool add_match_as_cheat(int address, int value, const char* text) {
  CheatEngine& e = cheat_engine();
  if (e.loaded_count >= CHEAT_LOADED_MAX) return false;
  CheatRecord r = cheat_new_record();
  r.cpu = search_state().cpu;
  r.address = address;
  r.data = value;
  std::snprintf(r.description, sizeof r.description, "%s", text);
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
  e.watches[slot] = {.cpu = search_state().cpu, .address = address};
  e.watch_set = e.watches_shown = 1;
}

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
    // Choosing the areas by hand needs the area list screen, which this
    // build does not have: every area of the processor is taken instead.
    s.speed = 3;
    for (int i = 0; i < s.area_count; ++i) s.area_enabled[i] = 1;
    s.areas_configured = s.area_count > 0;
    s.allocated_cpu = -1;
    return;
  }
  if (choice != s.speed) {
    s.speed = choice;
    s.allocated_cpu = -1;
    search_areas_build();
  }
}

bool buffers_ready() {
  SearchState& s = search_state();
  if (s.cpu == s.allocated_cpu && s.out_of_memory != 1) return true;
  if (s.allocated_cpu != -1 && s.cpu != s.allocated_cpu) search_areas_build();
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
  s.allocated_cpu = s.cpu;
  return true;
}

void results_browse(int from_menu) {
  (void)from_menu;
  SearchState& s = search_state();
  CheatEngine& e = cheat_engine();
  int page = std::max(1, ui_height() / std::max(1, line()) - 13);
  int first = 0, selection = 0;
  for (;;) {
    cheat_title();
    cheat_print(0, 0, 0, "Matches Found: %d", s.matches);
    if (s.matches == 0) {
      cheat_print(0, 0, 2 * line(), "%s", "(No Matches Found)");
      press_a_key(6 * line());
      s.saved_kind = s.kind;
      s.kind = SEARCH_NONE;
      return;
    }
    cheat_print(0, 0, 2 * line(), "%s", s.matches > page ? "Here Are some Matches:" : "Here Is The List:");
    std::vector<std::string> texts;
    std::vector<int> addresses, values;
    for (int n = first; n < first + page; ++n) {
      int address, value;
      if (!search_match(n, address, value)) break;
      char text[48];
      match_text(address, value, text, sizeof text);
      texts.emplace_back(text);
      addresses.push_back(address);
      values.push_back(value);
    }
    std::vector<UiTextItem> items;
    for (size_t i = 0; i < texts.size(); ++i)
      items.push_back({.text = texts[i].c_str(), .color = 0, .x = 0, .y = 4 * line() + static_cast<int>(i) * line()});
    for (UiTextItem& item : items)
      item.x = std::max(0, (e.ui_width - static_cast<int>(std::string(item.text).size()) * e.char_width) / 2);
    items.push_back({.text = nullptr, .color = 0, .x = 0, .y = 0});
    int footer = ui_height() - 7 * line();
    bool more = first + page < s.matches;
    if (e.loaded_count >= CHEAT_LOADED_MAX) cheat_print(0, 0, footer, "%s", "(Cheat List Is Full.)");
    if (s.matches > page && first > 0) cheat_print(0, 0, footer + 2 * line(), "%s", "<HOME>: First page");
    if (more) cheat_print(0, 0, footer + 3 * line(), "%s", "<PAGE DOWN>: Scroll");
    if (free_watch() >= 0) cheat_print(0, 0, footer + 4 * line(), "%s", "<F2>/<F8>: Add One/All To Watches");
    if (e.loaded_count < CHEAT_LOADED_MAX) cheat_print(0, 0, footer + 5 * line(), "%s", "<F1>/<F6>: Add One/All To List");
    int state = 0;
    selection = std::min(selection, static_cast<int>(texts.size()) - 1);
    int key = cheat_menu_select(selection, items.data(), 1, 0, static_cast<int>(texts.size()) - 1, 0, state);
    if (state == 2) return;
    bool shift = ui_shift_held();
    int message_y = ui_height() - 8 * line();
    switch (key) {
      case CHEAT_KEY_F1:
        if (shift) break;
        if (add_match_as_cheat(addresses[static_cast<size_t>(selection)], values[static_cast<size_t>(selection)],
                               texts[static_cast<size_t>(selection)].c_str()))
          cheat_print(0, 0, message_y, "%s Added to List", texts[static_cast<size_t>(selection)].c_str());
        else
          cheat_print(0, 0, message_y, "%s Not Added to List", texts[static_cast<size_t>(selection)].c_str());
        cheat_key_wait();
        break;
      case CHEAT_KEY_F6: {
        if (shift) break;
        int added = 0, address, value;
        for (int n = 0; search_match(n, address, value) && e.loaded_count < CHEAT_LOADED_MAX; ++n) {
          char text[48];
          match_text(address, value, text, sizeof text);
          added += add_match_as_cheat(address, value, text);
        }
        cheat_print(0, 0, message_y, "%d Added to List", added);
        cheat_key_wait();
        break;
      }
      case CHEAT_KEY_F2: {
        if (shift) break;
        int slot = free_watch();
        if (slot < 0) break;
        add_match_as_watch(slot, addresses[static_cast<size_t>(selection)]);
        cheat_print(0, 0, message_y, "%s Added as Watch %d", texts[static_cast<size_t>(selection)].c_str(), slot + 1);
        cheat_key_wait();
        break;
      }
      case CHEAT_KEY_F8: {
        if (shift) break;
        int added = 0, address, value, slot;
        for (int n = 0; (slot = free_watch()) >= 0 && search_match(n, address, value); ++n, ++added)
          add_match_as_watch(slot, address);
        cheat_print(0, 0, message_y, "%d Added as Watches", added);
        cheat_key_wait();
        break;
      }
      case CHEAT_KEY_HOME:
        if (s.matches > page && first > 0) first = selection = 0;
        break;
      case CHEAT_KEY_PGDN:
        if (more) {
          first += page;
          selection = 0;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void search_start() {
  SearchState& s = search_state();
  CheatEngine& e = cheat_engine();
  static const char* const kinds[] = {"Lives, Or Some Other Value", "Timers (+/- Some Value)", "Energy (Greater Or Less)",
                                      "Status (A Bit Or Flag)", "Slow But Sure (Changed Or Not)", "",
                                      "Change Search Speed", "", "Return To Cheat Menu", nullptr};
  static const char* const header[] = {"<F10>: Show Help", "Choose One Of The Following:", nullptr};
  const int header_y[] = {3 * line() / 2, 7 * line() / 2};
  static int last_choice = 0;
  for (;;) {
    int choice = menu_choose(kinds, 11 * line() / 2, last_choice, header, header_y);
    if (choice == CHEAT_VALUE_RESTART) continue;
    if (choice == HELP_ASKED) {
      cheat_help_pages_show(CheatHelpSet::search);
      continue;
    }
    if (choice < 0 || choice == 8) return;
    if (choice == 6) {
      search_speed_menu();
      continue;
    }
    bool ask_value = choice == 0;
    s.saved_kind = s.kind;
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
    if (!buffers_ready()) {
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
void search_continue_held(int from_menu, int view_only);
}

void search_continue(int from_menu, int view_only) {
  // From the hot key the frame skip is held however the screens return.
  if (!from_menu) osd_frameskip_hold(1);
  search_continue_held(from_menu, view_only);
  if (!from_menu) osd_frameskip_hold(0);
}

namespace {
void search_continue_held(int from_menu, int view_only) {
  SearchState& s = search_state();
  cheat_title();
  if (view_only) {
    results_browse(from_menu);
    cheat_title();
    return;
  }
  if (s.kind == SEARCH_NONE) {
    search_start();
    return;
  }
  int l = line();
  cheat_print(0, 0, 3 * l / 2, "%s", "<F1>: Start A New Search");
  int parameter = 0;
  if (s.kind == SEARCH_LIVES || s.kind == SEARCH_TIMERS) {
    const char* label = s.kind == SEARCH_LIVES ? "Enter The New Value:" : "Enter How Much The Value";
    if (s.kind == SEARCH_TIMERS) {
      cheat_print(0, 0, 5 * l / 2 + 2, "%s", s.compare_with_start ? "Has Changed Since You" : "Has Changed Since The");
      cheat_print(0, 0, 7 * l / 2 + 4, "%s", s.compare_with_start ? "Started The Search:" : "Last Check:");
    }
    int value = s.kind == SEARCH_LIVES
                    ? cheat_value_editor(s.parameter, 0, 1, 1, 0, 255, CheatValueFormat::decimal_and_hex, label, 0,
                                         5 * l / 2 + (s.kind == SEARCH_TIMERS ? 3 * l : 0))
                    : cheat_value_editor(std::clamp(s.parameter, -127, 128), 0, 1, 0, -127, 128,
                                         CheatValueFormat::signed_amount, label, 0, 11 * l / 2);
    if (value == CHEAT_VALUE_RESTART) {
      s.kind = s.saved_kind;
      search_start();
      return;
    }
    if (value == CHEAT_VALUE_ESCAPE) {
      cheat_title();
      return;
    }
    parameter = value;
  } else {
    static const char* const energy[] = {"New Value is Less", "New Value is Equal", "New Value is Greater", "",
                                         "Return To Cheat Menu", nullptr};
    static const char* const status[] = {"Bit is Same as Start", "Bit is Opposite from Start", "",
                                         "Return To Cheat Menu", nullptr};
    static const char* const slow[] = {"Memory is Same as Start", "Memory is Different from Start", "",
                                       "Return To Cheat Menu", nullptr};
    const char* const* texts = s.kind == SEARCH_ENERGY ? energy : s.kind == SEARCH_STATUS ? status : slow;
    int last = s.kind == SEARCH_ENERGY ? 4 : 3;
    static const char* const header[] = {"<F1>: Start A New Search", "Choose One Of The Following:", nullptr};
    const int header_y[] = {3 * l / 2, 7 * l / 2};
    static int choice_memory = 0;
    int choice = menu_choose(texts, 11 * l / 2, choice_memory, header, header_y);
    if (choice == CHEAT_VALUE_RESTART) {
      search_start();
      return;
    }
    if (choice < 0 || choice == HELP_ASKED || choice == last) {
      cheat_title();
      return;
    }
    parameter = choice;
  }
  cheat_title();
  cheat_print(0, 0, 23 * l / 2, "%s", "Search in Progress...");
  search_step(parameter);
  results_browse(from_menu);
  cheat_title();
}

}  // namespace

void search_restore() {
  cheat_title();
  int y = (ui_height() - 8 * line()) / 2;
  static const char* const reports[] = {"Search not initialised", "No Previous Values Saved",
                                        "Previous Values Already Restored", "Previous Values Correctly Restored"};
  int found = search_undo();
  cheat_print(0, 0, y, "%s", reports[std::clamp(found, 0, 3)]);
  cheat_print(0, 0, y + 2 * line(), "%s", found == 3 ? "Restoration Successful :)" : "Restoration Unsuccessful :(");
  press_a_key(y + 6 * line());
  cheat_title();
}
