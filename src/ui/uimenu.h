// The setting screens of the main menu and the graphics-set viewer.
//
// Each screen is called once per frame by the main menu with its state (1 on
// entry; the selected line + 1) and returns its new state: 0 back to the top
// level, -1 close the whole menu. A state of 257 or more means the screen
// waits for a key for line (state - 1) & 0xff. A screen with nothing to show
// returns 0 at once. What they change lives in the running input ports and
// the default-control table, which the core saves when the machine stops.
#pragma once

int ui_dip_switch_menu(int state);
int ui_default_keys_menu(int state);
int ui_game_keys_menu(int state);
int ui_joystick_menu(int state);
int ui_joystick_calibration(int state);
int ui_analog_menu(int state);
int ui_bookkeeping_screen(int state);
// Runs its own frame loop until F4, Esc or quit.
void ui_graphics_viewer();

// The bookkeeping window's text.
void ui_bookkeeping_text(char* buffer, int size);
// One page of the viewer: elements first.. of graphics set `set` in rows of
// `columns`, at most `page` of them, below the header line; returns the last
// element drawn. A Neo-Geo game's set 2 is drawn as sprite tiles.
int ui_graphics_page_draw(int set, int color, int first, int columns, int page);
// The elements the viewer pages through in a set: the layout's count, or for
// a Neo-Geo game's set 2 every sprite tile of the cartridge.
int ui_graphics_element_total(int set);
