// Text-window engine: up to 32 overlapping character windows on the PC text
// screen (text_screen.h), with priorities (0 on top), optional borders with
// a title, a drop shadow, a block cursor, scrolling output and formatted
// printing. It keeps a copy of what it last wrote, so only changed cells are
// written again. Nothing else in the program calls it.
//
// Every call that takes a window index stops the program with an assertion
// failure when the index is 32 or more or the engine is not started.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int WIN_MAX_WINDOWS = 32;

constexpr uint32_t WIN_BORDER_LEFT = 0x01;
constexpr uint32_t WIN_BORDER_RIGHT = 0x02;
constexpr uint32_t WIN_BORDER_TOP = 0x04;  // carries the title
constexpr uint32_t WIN_BORDER_BOTTOM = 0x08;
constexpr uint32_t WIN_HIDDEN = 0x10;
constexpr uint32_t WIN_CURSOR = 0x20;
constexpr uint32_t WIN_NO_WRAP = 0x40;    // the cursor may also stand outside the interior
constexpr uint32_t WIN_NO_SCROLL = 0x80;  // used inside the engine
constexpr uint32_t WIN_SHADOW = 0x100;

// Size of the shared buffer the printing calls format into; longer texts are cut.
constexpr int WIN_PRINT_BUFFER = 456;

struct WindowRecord;
using WinOpenCallback = void (*)(int index, WindowRecord* window);
using WinCloseCallback = int (*)(int index, WindowRecord* window);  // 0 refuses

struct WindowRecord {
  uint8_t fill;      // character the window is cleared with
  uint8_t priority;  // 0 is on top
  uint32_t x, y;     // top-left cell, border included
  uint32_t w, h;     // interior size in cells
  uint32_t cursor_x, cursor_y;
  uint32_t flags;
  uint8_t text_attribute;
  uint8_t border_attribute;
  uint8_t title_attribute;
  uint8_t saved_character, saved_attribute;  // the cell under the cursor block
  char* title;                               // owned by the engine while open
  uint8_t* characters;                       // owned by the engine while open
  uint8_t* attributes;
  WinOpenCallback on_open;
  WinCloseCallback on_close;
};

int win_init_engine(uint32_t width, uint32_t height);
void win_exit_engine();

// 1, or 0 when the window is open already.
int win_open(int index, const WindowRecord& templ);
void win_close(int index);

void win_putc(int index, int character);
int win_printf(int index, const char* format, ...) __attribute__((format(printf, 2, 3)));
int win_vprintf(int index, const char* format, va_list args);
void win_clear_eol(int index);
void win_scroll(int index);
// 1 when the window has a top border, else 0.
int win_set_title(int index, const char* format, ...) __attribute__((format(printf, 2, 3)));

void win_move(int index, uint32_t x, uint32_t y);
void win_set_w(int index, uint32_t w);
void win_set_h(int index, uint32_t h);
void win_set_priority(int index, int priority);
void win_hide(int index);
void win_show(int index);
void win_set_cursor(int index, uint32_t x, uint32_t y);
void win_show_cursor(int index, int on);
void win_set_text_attribute(int index, int attribute);
void win_set_title_attribute(int index, int attribute);

// 0 for any index out of range or before the engine is started.
int win_is_open(int index);
uint32_t win_get_cursor_x(int index);
uint32_t win_get_cursor_y(int index);
uint32_t win_get_screen_x(int index);
uint32_t win_get_screen_y(int index);
uint32_t win_get_x(int index);  // the interior's first screen cell
uint32_t win_get_y(int index);
uint32_t win_get_w(int index);
uint32_t win_get_h(int index);
int win_get_priority(int index);

void win_invalidate_screen();
