// The cheat screens' shared widgets and the cheat main menu.
#pragma once

// Draws a text in UI coordinates without presenting (x 0 centres it).
void cheat_text_draw(int x, int y, int color, const char* text);
// Formats and draws a line (x 0 centres), then presents the frame; with
// cursor 1 an inverse "_" follows the text.
void cheat_print(int cursor, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
// 1 when the player left with Escape or Tab, 0 after "Return To Main Menu".
int cheat_main_menu();
// The memory search's continue (view_only 1: the last results only).
void search_continue(int from_menu, int view_only);
