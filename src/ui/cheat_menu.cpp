/*
 * Draws the cheat screens as rows of text and turns host keys into moves, numbers, typed text and
 * menu choices. Single lines go through cheat_text_draw, which only draws, or cheat_print, which
 * also presents the frame; menus and list pages go as an item array through cheat_menu_select,
 * which reads one key per call, so its callers loop. View and character sizes come from the shared
 * CheatEngine, and the pending message is the one state kept here. Keys arrive through
 * cheat_key_wait, whose Escape for a missing key ends the input loops.
 */
#include "ui/cheat_menu.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "osd.h"
#include "ui/cheat.h"
#include "ui/cheat_edit.h"
#include "ui/cheat_help.h"
#include "ui/cheat_list.h"
#include "ui/cheat_search.h"
#include "ui/uicodes.h"
#include "ui/uitext.h"

namespace {

// The message row's text, shown until the next key is handled.
struct CheatMenuState {
  // Empty means that no message is up; the redraw and clear functions test for that.
  std::string message;
};
CheatMenuState menu_state;

int centred_x(int length) {
  const CheatEngine& e = cheat_engine();
  // Computed unsigned: a text wider than the view starts at 0.
  unsigned x = static_cast<unsigned>(e.ui_width - length * e.char_width) / 2;
  // In a view 320 wide with characters 8 wide, ten characters start at 120. Fifty give -80, which
  // as an unsigned number stays huge even when halved and so fails this test.
  return x > static_cast<unsigned>(e.ui_width) ? 0 : static_cast<int>(x);
}

void screen_present() { osd_frame_present(); }

}  // namespace

// An x of 0 asks for centring, so callers that want the left edge pass 1. The null text ends the
// item array.
void cheat_text_draw(int x, int y, int color, const char* text) {
  const CheatEngine& e = cheat_engine();
  if (x == 0) x = centred_x(static_cast<int>(std::strlen(text)));
  if (x < 0 || x > e.ui_width) x = 0;
  UiTextItem items[] = {{.text = text, .color = color, .x = x, .y = y}, {.text = nullptr, .color = 0, .x = 0, .y = 0}};
  ui_draw_text_items(items, 0, 0);
}

// The text is cut to 255 characters before it is measured, so the centring and the cursor fit what
// is really drawn.
void cheat_print(int cursor, int x, int y, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const CheatEngine& e = cheat_engine();
  int length = static_cast<int>(std::strlen(text));
  // Worked out here rather than left to cheat_text_draw, because the cursor is placed `length`
  // characters to the right of it.
  int at = x == 0 ? centred_x(length) : x;
  if (at < 0 || at > e.ui_width) at = 0;
  cheat_text_draw(at, y, 0, text);
  if (cursor) cheat_text_draw(at + length * e.char_width, y, 1, "_");
  screen_present();
}

void cheat_title() {
  const CheatEngine& e = cheat_engine();
  if (Machine && Machine->screen) osd_bitmap_wipe(Machine->screen);
  cheat_text_draw(1, e.ui_height - e.line_height, 0, "v0.6");
}

namespace {

// The row just above the title: with a height of 224 and a line height of 8 it starts at 208, the
// title at 216.
int message_row_y() {
  const CheatEngine& e = cheat_engine();
  return e.ui_height - 2 * e.line_height;
}

void message_row_blank() {
  const CheatEngine& e = cheat_engine();
  // A character width of 0 gives no columns instead of a division by zero; 320 / 8 gives 40
  // spaces.
  int columns = e.char_width > 0 ? e.ui_width / e.char_width : 0;
  std::string blank(static_cast<size_t>(std::max(columns, 0)), ' ');
  cheat_text_draw(1, message_row_y(), 0, blank.c_str());
}

}  // namespace

// The row is blanked first, since a shorter centred message would leave both ends of a longer one
// standing. The text is stored so that a list screen can draw it again after its page.
void cheat_message(const char* format, ...) {
  message_row_blank();
  menu_state.message.clear();
  if (format) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    menu_state.message = text;
    cheat_text_draw(0, message_row_y(), 0, text);
  }
  screen_present();
}

bool cheat_message_redraw() {
  if (menu_state.message.empty()) return false;
  cheat_text_draw(0, message_row_y(), 0, menu_state.message.c_str());
  return true;
}

// Does not present: the blanked row shows with the next frame that the caller presents.
void cheat_message_clear() {
  if (menu_state.message.empty()) return;
  menu_state.message.clear();
  message_row_blank();
}

int cheat_key_wait() {
  int key = osd_key_wait();
  return key > 0 ? key : CHEAT_KEY_ESC;
}

int cheat_list_move(int index, int count, int page, int key) {
  // An empty list counts as one line, which keeps the remainders below from dividing by zero.
  count = std::max(count, 1);
  switch (key) {
    case CHEAT_KEY_UP: return (index + count - 1) % count;
    case CHEAT_KEY_DOWN: return (index + 1) % count;
    case CHEAT_KEY_PGUP: return std::max(0, index - page);
    case CHEAT_KEY_PGDN: return std::min(count - 1, index + page);
    case CHEAT_KEY_HOME: return 0;
    case CHEAT_KEY_END: return count - 1;
    default: return -1;
  }
}

// `selected` is a copy, so the move that cheat_menu_select makes on it is lost; the caller has to
// apply the returned key itself, as cheat_list_move does. An x of 0 is the real left edge here,
// because the items bypass cheat_text_draw.
int cheat_page_select(const std::vector<std::string>& lines, int x, int y0, int selected) {
  const CheatEngine& e = cheat_engine();
  if (lines.empty()) {
    // Presents even without lines, so that whatever the caller drew around the list is visible
    // during the wait.
    screen_present();
    return cheat_key_wait();
  }
  std::vector<UiTextItem> items;
  for (size_t i = 0; i < lines.size(); ++i)
    items.push_back({.text = lines[i].c_str(), .color = 0,
                     .x = x >= 0 ? x : centred_x(static_cast<int>(lines[i].size())),
                     .y = y0 + static_cast<int>(i) * e.line_height});
  items.push_back({.text = nullptr, .color = 0, .x = 0, .y = 0});
  int state = 0;
  return cheat_menu_select(selected, items.data(), 1, 0, static_cast<int>(lines.size()) - 1, 0, state);
}

// An empty text is a gap of half a line; other texts move down a full line plus 2. With a line
// height of 8 and y0 12, the texts "A", "" and "B" land at 12, 16 and 26. Gaps keep their index,
// so a selection also indexes `texts`. `items` needs room for one more entry than there are texts.
int cheat_menu_layout(const char* const* texts, UiTextItem* items, int y0) {
  const CheatEngine& e = cheat_engine();
  int n = 0, y = y0;
  for (; texts[n]; ++n) {
    if (n > 0) y += texts[n][0] ? e.line_height + 2 : e.line_height / 2;
    items[n] = {.text = texts[n], .color = 0, .x = centred_x(static_cast<int>(std::strlen(texts[n]))), .y = y};
  }
  items[n] = {.text = nullptr, .color = 0, .x = 0, .y = 0};
  return n;
}

// Runs one round of a menu. The highlight shows the selection as it was on entry, so a move
// becomes visible only when the caller calls again. The range needs at least one item with text,
// because Up and Down step until they land on one.
int cheat_menu_select(int& selection, UiTextItem* items, int pass_home_end, int minimum, int maximum,
                      int redraw_title, int& state) {
  if (redraw_title) cheat_title();
  // An inverted range shows its bounds, waits for a key and leaves as Escape does, with a
  // selection that cannot pass for an index.
  if (maximum < minimum) {
    cheat_print(0, 0, 0, "SM : Mini = %d - Maxi = %d", minimum, maximum);
    cheat_key_wait();
    state = 2;
    selection = CHEAT_VALUE_ESCAPE;
    return CHEAT_KEY_ESC;
  }
  selection = std::clamp(selection, minimum, maximum);
  for (int i = minimum; i <= maximum; ++i) items[i].color = i == selection ? 1 : 0;
  ui_draw_text_items(items, 0, 1);
  int key = cheat_key_wait();
  auto has_text = [&](int i) { return items[i].text && items[i].text[0]; };
  state = 3;
  switch (key) {
    case CHEAT_KEY_HOME:
      // With pass_home_end set the selection stays put, and the caller acts on the returned key
      // instead.
      if (!pass_home_end) selection = minimum;
      break;
    case CHEAT_KEY_END:
      if (!pass_home_end) selection = maximum;
      break;
    case CHEAT_KEY_UP:
      // Steps once, then on past gaps, going round at the ends: in the main menu, Up from item 9
      // skips the empty item 8 and stops at 7.
      do selection = selection <= minimum ? maximum : selection - 1;
      while (!has_text(selection));
      break;
    case CHEAT_KEY_DOWN:
      do selection = selection >= maximum ? minimum : selection + 1;
      while (!has_text(selection));
      break;
    case CHEAT_KEY_ENTER:
      state = 1;
      break;
    case CHEAT_KEY_ESC:
    case CHEAT_KEY_TAB:
      state = 2;
      break;
    default:
      break;
  }
  return key;
}

namespace {

// Brings a low digit of A to F back to 9: one below 0x20 is 0x1F, which becomes 0x19.
int bcd_down(int v) {
  while (v > 0 && (v & 0xf) > 9) --v;
  return v;
}
// The counterpart for stepping up: 0x19 + 1 is 0x1A, which runs on to 0x20.
int bcd_up(int v) {
  while ((v & 0xf) > 9) ++v;
  return v;
}

// BCD values hold one decimal digit in four bits, so printing them as hex shows the decimal
// number. The row is blanked first because the text can get shorter, as from 100 to 99.
void value_show(int value, int bcd, CheatValueFormat format, int y) {
  char text[32];
  if (bcd)
    std::snprintf(text, sizeof text, value >= 256 ? "%03X" : "%02X", value);
  else
    switch (format) {
      // The mask shows a negative value as its byte: -1 prints as -01 and 0xFF.
      case CheatValueFormat::decimal_and_hex: std::snprintf(text, sizeof text, "%03d  (0x%02X)", value, value & 0xff); break;
      case CheatValueFormat::signed_amount: std::snprintf(text, sizeof text, "%+04d", value); break;
      case CheatValueFormat::cpu_digit: std::snprintf(text, sizeof text, "%01X", value); break;
      case CheatValueFormat::decimal: std::snprintf(text, sizeof text, "%03d", value); break;
    }
  const CheatEngine& e = cheat_engine();
  std::string blank(static_cast<size_t>(e.char_width > 0 ? e.ui_width / e.char_width : 0), ' ');
  cheat_text_draw(1, y, 0, blank.c_str());
  cheat_print(0, 0, y, "%s", text);
}

}  // namespace

// Edits the value as it is shown and converts it back only on Enter. Without `wrap` the value
// stops at both ends. The two special results are -256 and -512, so a range must not include them.
int cheat_value_editor(int value, int bcd, int zero_based, int wrap, int minimum, int maximum, CheatValueFormat format,
                       const char* label, int redraw_title, int y) {
  const CheatEngine& e = cheat_engine();
  if (redraw_title) cheat_title();
  if (maximum < minimum) {
    cheat_print(0, 0, y, "SV : Mini = %d - Maxi = %d", minimum, maximum);
    cheat_key_wait();
    if (redraw_title) cheat_title();
    return CHEAT_VALUE_ESCAPE;
  }
  // Rounds the bounds to valid digits, as Home, End and wrapping copy them straight into the
  // value.
  if (bcd) {
    minimum = bcd_down(minimum);
    maximum = bcd_down(maximum);
  }
  // A range from 0 is shown counted from 1 unless the caller asks otherwise: 0 to 9 appears as 1
  // to 10, and a value of 4 as 5.
  bool one_based = minimum == 0 && !zero_based;
  if (one_based) {
    ++minimum;
    ++maximum;
    ++value;
    if (bcd) {
      minimum = bcd_up(minimum);
      maximum = bcd_up(maximum);
      value = bcd_up(value);
    }
  }
  if (label && label[0]) {
    cheat_print(0, 0, y, "%s", label);
    y += e.line_height + 2;
  }
  cheat_print(0, 0, y, "%s", "(Arrow Keys Change Value)");
  int value_y = y + 2 * e.line_height;
  int result = CHEAT_VALUE_ESCAPE;
  for (;;) {
    value_show(value, bcd, format, value_y);
    int key = cheat_key_wait();
    if (key == CHEAT_KEY_UP || key == CHEAT_KEY_RIGHT) {
      if (value < maximum)
        value = bcd ? bcd_up(value + 1) : value + 1;
      else if (wrap)
        value = minimum;
    } else if (key == CHEAT_KEY_DOWN || key == CHEAT_KEY_LEFT) {
      if (value > minimum)
        value = bcd ? bcd_down(value - 1) : value - 1;
      else if (wrap)
        value = maximum;
    } else if (key == CHEAT_KEY_HOME) {
      value = minimum;
    } else if (key == CHEAT_KEY_END) {
      value = maximum;
    } else if (key == CHEAT_KEY_ENTER) {
      // Takes back the shift made for display; in BCD a shown 0x10 becomes 0x0F and then 0x09.
      result = one_based ? (bcd ? bcd_down(value - 1) : value - 1) : value;
      break;
    } else if (key == CHEAT_KEY_ESC || key == CHEAT_KEY_TAB) {
      break;
    } else if (key == CHEAT_KEY_F1) {
      result = CHEAT_VALUE_RESTART;
      break;
    }
  }
  if (redraw_title) cheat_title();
  return result;
}

// Codes in a row run from left to right, so the distance from the row's first key indexes its
// string: key 32 is 2 past 30 and gives 'd', or 'D' shifted. Enter, Backspace and Tab fall between
// the rows and the cursor keys are in neither table, so they give 0.
int cheat_key_character(int key, int shifted) {
  static const char plain_rows[][13] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const char shift_rows[][13] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
  struct Row {
    int first, last, row;
  };
  static constexpr Row rows[] = {{.first = 2, .last = 13, .row = 0},
                                 {.first = 16, .last = 27, .row = 1},
                                 {.first = 30, .last = 41, .row = 2},
                                 {.first = 44, .last = 53, .row = 3}};
  for (const Row& r : rows)
    if (key >= r.first && key <= r.last) return (shifted ? shift_rows : plain_rows)[r.row][key - r.first];
  struct Fixed {
    int key;
    char plain, shift;
  };
  // Keys outside the four rows. Except for 55, they give the same character with and without
  // Shift.
  static constexpr Fixed fixed[] = {
      {.key = 55, .plain = '8', .shift = '*'}, {.key = 57, .plain = ' ', .shift = ' '},
      {.key = 74, .plain = '-', .shift = '-'}, {.key = 76, .plain = '5', .shift = '5'},
      {.key = 78, .plain = '+', .shift = '+'}, {.key = 101, .plain = '1', .shift = '1'},
      {.key = 102, .plain = '2', .shift = '2'}, {.key = 103, .plain = '3', .shift = '3'},
      {.key = 104, .plain = '4', .shift = '4'}, {.key = 106, .plain = '6', .shift = '6'},
      {.key = 107, .plain = '7', .shift = '7'}, {.key = 108, .plain = '8', .shift = '8'},
      {.key = 109, .plain = '9', .shift = '9'}, {.key = 110, .plain = '0', .shift = '0'},
      {.key = 112, .plain = '=', .shift = '='}, {.key = 113, .plain = '/', .shift = '/'},
      {.key = 114, .plain = '*', .shift = '*'},
  };
  for (const Fixed& f : fixed)
    if (f.key == key) return shifted ? f.shift : f.plain;
  return 0;
}

// Works on a copy, so Escape and Tab leave the caller's text as it was. Typing replaces the
// character under the cursor or appends at the end, and the cursor stays between 0 and the text's
// length.
int cheat_text_entry(int x, int y, char* text, int maximum, int hex) {
  const CheatEngine& e = cheat_engine();
  std::string edit(text);
  if (static_cast<int>(edit.size()) > maximum) edit.resize(static_cast<size_t>(maximum));
  size_t cursor = 0;
  std::string blank(static_cast<size_t>(e.char_width > 0 ? e.ui_width / e.char_width : 0), ' ');
  int result = 2;
  for (;;) {
    cheat_text_draw(1, y, 0, blank.c_str());
    // The cursor needs a cell of its own behind the text: five characters with the cursor at the
    // end are centred as six. A centred start shifts as the text grows, hence the blanking of the
    // whole row in each round.
    int start = x ? x : centred_x(static_cast<int>(std::max<size_t>(edit.size(), cursor + 1)));
    cheat_text_draw(start, y, 0, edit.c_str());
    char under[2] = {cursor < edit.size() ? edit[cursor] : ' ', '\0'};
    cheat_text_draw(start + static_cast<int>(cursor) * e.char_width, y, 1, under);
    screen_present();
    int key = cheat_key_wait();
    if (key == CHEAT_KEY_ESC || key == CHEAT_KEY_TAB) break;
    if (key == CHEAT_KEY_ENTER) {
      std::snprintf(text, static_cast<size_t>(maximum) + 1, "%s", edit.c_str());
      result = 1;
      break;
    }
    // `continue` goes on with the outer loop, so the editing keys skip the character code below;
    // other keys break out of the switch and reach it.
    switch (key) {
      case CHEAT_KEY_BACKSPACE:
        if (cursor > 0) edit.erase(--cursor, 1);
        continue;
      case CHEAT_KEY_HOME: cursor = 0; continue;
      case CHEAT_KEY_END: cursor = edit.size(); continue;
      case CHEAT_KEY_LEFT:
        if (cursor > 0) --cursor;
        continue;
      case CHEAT_KEY_RIGHT:
        if (cursor < edit.size()) ++cursor;
        continue;
      case CHEAT_KEY_INSERT:
        // Opens a space to type into, since typing does not push the text along.
        if (static_cast<int>(edit.size()) < maximum && cursor < edit.size()) edit.insert(cursor, 1, ' ');
        continue;
      case CHEAT_KEY_DELETE:
        // Delete empties the whole text, not just one character.
        edit.clear();
        cursor = 0;
        continue;
      default: break;
    }
    int c;
    if (hex) {
      // Read as unshifted with letters made capital, so Shift does not matter. Codes above 53 are
      // refused, which limits hex entry to the four main rows.
      c = cheat_key_character(key, 0);
      if (c >= 'a' && c <= 'f') c -= 'a' - 'A';
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) || key > 53) c = 0;
    } else {
      // Caps acts as Shift on every key: with it down, the 1 key gives '!'.
      bool shifted = osd_key_down(CHEAT_KEY_LSHIFT) || osd_key_down(CHEAT_KEY_RSHIFT) || osd_key_down(CHEAT_KEY_CAPS);
      c = cheat_key_character(key, shifted);
    }
    if (c == 0 || c == ':') continue;
    if (static_cast<int>(edit.size()) >= maximum) continue;
    if (cursor < edit.size())
      edit[cursor] = static_cast<char>(c);
    else
      edit.push_back(static_cast<char>(c));
    ++cursor;
  }
  cheat_text_draw(1, y, 0, blank.c_str());
  screen_present();
  return result;
}

// `name` changes only after Enter. The result is that of cheat_text_entry, and the screen is wiped
// on either way out.
int cheat_file_name_prompt(int mode, int confirm, char* name) {
  const CheatEngine& e = cheat_engine();
  cheat_title();
  int y = (e.ui_height - 7 * e.line_height) / 2;
  if (mode == -1)
    cheat_print(0, 0, y - 2 * e.line_height, "%s", "Enter the Cheat Filename");
  else
    cheat_print(0, 0, y - 2 * e.line_height, "Enter the Filename to %s:", mode == 1 ? "Add" : "Load");
  char edit[CHEAT_FILE_NAME_MAX + 1];
  std::snprintf(edit, sizeof edit, "%s", name);
  int result = cheat_text_entry(0, y, edit, CHEAT_FILE_NAME_MAX, 0);
  if (result == 1) {
    std::snprintf(name, CHEAT_FILE_NAME_MAX + 1, "%s", edit);
    if (confirm) {
      cheat_title();
      cheat_print(0, 0, y - 2 * e.line_height, "%s", "Cheat Filename is now:");
      cheat_print(0, 0, y, "%s", name);
      cheat_print(0, 0, y + 4 * e.line_height, "%s", "Press A Key To Continue...");
      cheat_key_wait();
    }
  }
  cheat_title();
  return result;
}

int cheat_main_menu() {
  CheatEngine& e = cheat_engine();
  static const char* const texts[] = {"Load And/Or Enable A Cheat", "Start A New Cheat Search", "Continue Search",
                                      "View Last Results", "Restore Previous Results", "Memory Watch", "",
                                      "General Help", "", "Return To Main Menu", nullptr};
  // Counts the gap texts too, so this index and the cases of the switch below must follow any
  // change to `texts`.
  constexpr int RETURN_ITEM = 9;
  UiTextItem items[12];
  int count = cheat_menu_layout(texts, items, 3 * e.line_height / 2);
  int left_with_escape = 0;
  int selection = e.main_menu_item;
  osd_frameskip_hold(1);
  osd_key_presses_drop();
  cheat_title();
  for (;;) {
    // The active cheats under the menu.
    int y = items[count - 1].y + 2 * e.line_height;
    cheat_print(0, 0, y, "Active Cheats: %d", e.active_count);
    y += 3 * e.line_height / 2;
    if (e.active_count == 0) cheat_print(0, 0, y, "%-30s", "--- None ---");
    for (int i = 0; i < e.active_count; ++i, y += e.line_height) {
      // Keeps the bottom three lines free, among them the message and title rows: with a height of
      // 224 and lines of 8, the last entry may start at 192. Past that, one character stands for
      // the rest.
      if (y + e.line_height > e.ui_height - 3 * e.line_height) {
        cheat_print(0, 0, y, "%c", 0x19);
        break;
      }
      cheat_print(0, 0, y, "%-30s", e.active[i].description);
    }
    int state = 0;
    cheat_menu_select(selection, items, 0, 0, count - 1, 0, state);
    if (state == 2) {
      left_with_escape = 1;
      break;
    }
    // After a move or an unused key, the next round draws the menu with its new highlight.
    if (state != 1) continue;
    if (selection == RETURN_ITEM) break;
    switch (selection) {
      case 0: cheat_list_menu(); break;
      case 1: search_start(); break;
      case 2: search_continue(1, 0); break;
      case 3: search_continue(1, 1); break;
      case 4: search_restore(); break;
      case 5: watch_editor(); break;
      case 7: cheat_help_browser(); break;
      default:
        cheat_message("%s", "Not available in this build");
        cheat_key_wait();
        break;
    }
    // The chosen screen drew over the menu, so everything is wiped before the next round.
    cheat_title();
  }
  // Kept in the engine, so the menu opens next time on the item it was left on.
  e.main_menu_item = selection;
  if (Machine && Machine->screen) osd_bitmap_wipe(Machine->screen);
  osd_frameskip_hold(0);
  // The menu read its keys from the buffer: the Esc or Tab that closed it may
  // still be held, and the next screen must not take it as a new press (the
  // main menu would close, the game quit).
  osd_key_presses_drop();
  return left_with_escape;
}
