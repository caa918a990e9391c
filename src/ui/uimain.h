// The user interface's work in every frame of a running game: save slots and
// quick-save/quick-load, screenshots, leaving the game, the main menu, the
// on-screen display with its adjusters (drawn as a slider), reset, pause,
// pop-up messages and the graphics-set viewer.
//
// The lifecycle calls ui_adjuster_list_build once when a machine starts
// running and ui_frame_update once per frame after the game's frame is drawn.
#pragma once

// 1 when the user leaves the game, else 0.
int ui_frame_update();
void ui_main_menu_build();
void ui_adjuster_list_build();
int ui_main_menu(int state);
int ui_on_screen_display(int state);
int ui_main_menu_state();
int ui_on_screen_display_state();

// Shows a text (cut at 79 characters) for two seconds' worth of frames.
void ui_popup_message(const char* text);
// The message being shown, or null when none is.
const char* ui_popup_text();

void ui_slider_draw(const char* text, int percent);
void ui_draw_bar(int x, int y, int width, int height, int percent);

// Adjusters: apply step (-1, 0, +1), then draw the slider.
void ui_adjust_master_volume(int step, int parameter);
void ui_adjust_stream_volume(int step, int channel);
void ui_adjust_brightness(int step, int parameter);
void ui_adjust_gamma(int step, int parameter);

// The main-menu entries' actions.
enum UiMenuAction : int {
  UI_MENU_DIP_SWITCHES = 0,
  UI_MENU_DEFAULT_KEYS = 1,
  UI_MENU_GAME_KEYS = 2,
  UI_MENU_JOYSTICK = 3,
  UI_MENU_ANALOG = 4,
  UI_MENU_CALIBRATION = 5,
  UI_MENU_BOOKKEEPING = 6,
  UI_MENU_CREDITS = 7,
  UI_MENU_GAME_INFO = 8,
  UI_MENU_HISTORY = 9,
  UI_MENU_CHEAT = 10,
  UI_MENU_RESET = 11,
  UI_MENU_RETURN = 12,
};
// Entry i of the main menu (null past the end), and its action.
const char* ui_main_menu_entry(int i);

// The pause, one pass at a time: begin mutes and dims, a pass returns 1 when
// the user leaves the game (the brightness and volume are given back first),
// 2 when the pause ends, 0 to go on; end gives back brightness and volume.
void ui_pause_begin();
int ui_pause_pass();
void ui_pause_end();
// The save-slot text's frame counter (0 = not shown).
int ui_save_slot_counter();
