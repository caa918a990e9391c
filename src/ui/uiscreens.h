// Start-up and information screens: the distribution notice with its "type
// OK" gate, the credits page, the known-problem warnings, the game
// information and the game history from "history.dat".
//
// The lifecycle calls ui_disclaimer_screen and ui_credits_screen on a game's
// first run and ui_warnings_screen at every start; the main menu reaches the
// pages through its submenu protocol (state 1 on entry; result 0 back to the
// menu, -1 close the menu, else stay). State 0 asks for the start-up variant
// of the credits and game-information pages (1 while shown, 0 after a key).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct GameDefinition;

// 1 when the user refused (Esc), 0 once "OK" was typed.
int ui_disclaimer_screen();
void ui_credits_screen();
// 1 when the user quit at the warnings, else 0.
int ui_warnings_screen();
int ui_credits_page(int state);
int ui_game_info_screen(int state);
int ui_history_screen(int state);

// One pass of the OK gate: "O" (or Left) then "K" (or Right). state starts at
// 0 and is 2 once passed; returns 1 when the user refused.
int ui_ok_gate_step(int* state);
// The texts the screens show, for the running game.
void ui_game_info_text(char* buffer, size_t size);
void ui_warnings_text(char* buffer, size_t size);

struct HistoryIndexEntry {
  uint32_t offset;               // file position of the section's first line
  const GameDefinition* game;    // null ends the index
};
// Indexes the sections of games of the built-in list; returns their number
// (the index then ends with an entry of null game).
int history_index_build(FILE* file, std::vector<HistoryIndexEntry>& index);
// The game's section into the buffer (at most size - 1 bytes, whole lines).
// 0 when read, 1 when the game has no section or the file fails.
int history_text_load(const GameDefinition* game, char* buffer, size_t size, FILE* file,
                      const std::vector<HistoryIndexEntry>& index);
void ui_scroll_text_draw(int* scroll, int width, int height, const char* text);
// Frees the index built from "history.dat" (a fresh start, tests).
void history_index_forget();

constexpr size_t HISTORY_TEXT_BYTES = 8192;
// A larger "history.dat" is not read (the screen says so): far beyond any
// real one, and reading it would hold the user interface.
constexpr long HISTORY_FILE_MAX = 64l << 20;
