// The PC text screen the text-window engine writes to: an in-memory grid of
// character cells (code page 437 codes and PC text attributes kept as they
// are). The engine writes one cell per call; whoever shows the screen reads
// the grid.
#pragma once

#include <cstdint>

constexpr int TEXT_SCREEN_MAX_COLUMNS = 256;
constexpr int TEXT_SCREEN_MAX_ROWS = 128;

struct TextScreenCell {
  uint8_t character;
  uint8_t attribute;
};

// Writes one cell; cells outside the grid are ignored.
void text_screen_put_char(int character, int attribute, int column, int row);
// The cell as last written ({0, 0} outside the grid or never written).
TextScreenCell text_screen_cell(int column, int row);
// Number of cell writes since the last reset (a measure of redraw work).
long text_screen_write_count();
// Clears the grid and the write count.
void text_screen_reset();
