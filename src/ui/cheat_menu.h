// The cheat screens' shared widgets and the cheat main menu. Every cheat
// screen is drawn into the screen bitmap with the UI font and waits for keys
// with osd_key_wait; the game does not run meanwhile. A run without a
// keyboard (osd_key_wait gives 0) leaves every screen as Escape would.
#pragma once

#include <string>
#include <vector>

struct UiTextItem;

// Host key codes the cheat screens read.
constexpr int CHEAT_KEY_ESC = 1, CHEAT_KEY_BACKSPACE = 14, CHEAT_KEY_TAB = 15, CHEAT_KEY_ENTER = 28,
              CHEAT_KEY_LSHIFT = 42, CHEAT_KEY_RSHIFT = 54, CHEAT_KEY_SPACE = 57, CHEAT_KEY_CAPS = 58,
              CHEAT_KEY_F1 = 59, CHEAT_KEY_F2 = 60, CHEAT_KEY_F3 = 61, CHEAT_KEY_F4 = 62, CHEAT_KEY_F5 = 63,
              CHEAT_KEY_F6 = 64, CHEAT_KEY_F7 = 65, CHEAT_KEY_F8 = 66, CHEAT_KEY_F9 = 67, CHEAT_KEY_F10 = 68,
              CHEAT_KEY_F11 = 87, CHEAT_KEY_F12 = 88, CHEAT_KEY_HOME = 71, CHEAT_KEY_UP = 72, CHEAT_KEY_PGUP = 73,
              CHEAT_KEY_PAD_MINUS = 74, CHEAT_KEY_LEFT = 75, CHEAT_KEY_RIGHT = 77, CHEAT_KEY_PAD_PLUS = 78,
              CHEAT_KEY_END = 79, CHEAT_KEY_DOWN = 80, CHEAT_KEY_PGDN = 81, CHEAT_KEY_INSERT = 82,
              CHEAT_KEY_DELETE = 83;

constexpr int CHEAT_VALUE_ESCAPE = -256;
constexpr int CHEAT_VALUE_RESTART = -512;  // F1

// The display formats of the value editor.
enum class CheatValueFormat {
  decimal_and_hex,  // "%03d  (0x%02X)"
  signed_amount,    // "%+04d"
  cpu_digit,        // "%01X"
  decimal,          // "%03d"
};

// Draws a text in UI coordinates without presenting (x 0 centres it).
void cheat_text_draw(int x, int y, int color, const char* text);
// Formats and draws a line (x 0 centres), then presents the frame; with
// cursor 1 an inverse "_" follows the text.
void cheat_print(int cursor, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Wipes the screen and draws the title on the bottom row.
void cheat_title();
// Blanks the message row, then shows the message there (null: blank only).
// The list screens keep it up through their redraws until the next key is
// handled: they redraw it after their page and clear it once a key came, and
// handle that key (no key only acknowledges a message).
void cheat_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Draws the message again; false when none is up.
bool cheat_message_redraw();
// Forgets the message and blanks its row (nothing when none is up).
void cheat_message_clear();
// A key from osd_key_wait; Escape when no key can come.
int cheat_key_wait();

// The selection of a paged list of `count` lines after a move key: Up and
// Down one line (round from the last to the first and back), Page Up and
// Page Down a page (held at the ends), Home and End the first and the last.
// -1 for any other key.
int cheat_list_move(int index, int count, int page, int key);
// Draws one page of a list from y0, one line each (x < 0 centres each line),
// the line `selected` inverse, presents it and returns the next key.
int cheat_page_select(const std::vector<std::string>& lines, int x, int y0, int selected);

// One centred item per text of the null-ended list from y0; the count.
int cheat_menu_layout(const char* const* texts, UiTextItem* items, int y0);
// Draws the items (the selected inverse), reads a key and moves the
// selection; state 1 Enter, 2 Escape/Tab, 3 other. Returns the key.
int cheat_menu_select(int& selection, UiTextItem* items, int pass_home_end, int minimum, int maximum,
                      int redraw_title, int& state);
// The value, CHEAT_VALUE_ESCAPE or CHEAT_VALUE_RESTART.
int cheat_value_editor(int value, int bcd, int zero_based, int wrap, int minimum, int maximum, CheatValueFormat format,
                       const char* label, int redraw_title, int y);
// Edits `text` (buffer of at least maximum + 1) on row y (x 0 centres);
// 1 Enter (text replaced), 2 Escape or Tab. ':' is refused: it separates the
// fields of a cheat file.
int cheat_text_entry(int x, int y, char* text, int maximum, int hex);
// The character of a key for text entry (0 for none).
int cheat_key_character(int key, int shifted);
// mode -1 rename, 0 load, 1 add; name holds at least CHEAT_FILE_NAME_MAX + 1.
int cheat_file_name_prompt(int mode, int confirm, char* name);

// 1 when the player left with Escape or Tab, 0 after "Return To Main Menu".
// The keys typed before it opened are dropped, and its own keys are no
// presses for the screen it returns to.
int cheat_main_menu();
