// User interface and cheat engine as the rest of the program calls them.
#pragma once

struct GraphicsSet;

GraphicsSet* ui_glyphs_create();
int ui_disclaimer_screen();
void ui_credits_screen();
int ui_warnings_screen();
void ui_adjuster_list_build();
// 1 when the user asked to leave the game.
int ui_frame_update();
void cheat_start();
void cheat_stop();
// Set when a cheat has been switched on since cheat_start.
extern int cheat_was_used;
void ui_draw_string(const char* text, int x, int y);
void ui_set_view_rect(int min_x, int min_y, int max_x, int max_y);
void ui_popup_message(const char* text);
// The message being shown, or null when none is.
const char* ui_popup_text();
