/*
 * Holds one grid of cells and a write counter shared by the functions below; writes and reads pass
 * the same bounds test, so a write outside the grid changes neither the cells nor the count.
 */
#include "text_screen.h"

namespace {
struct TextScreenState {
  TextScreenCell cells[TEXT_SCREEN_MAX_ROWS][TEXT_SCREEN_MAX_COLUMNS];
  long writes;
} screen;

bool on_grid(int column, int row) {
  return column >= 0 && row >= 0 && column < TEXT_SCREEN_MAX_COLUMNS && row < TEXT_SCREEN_MAX_ROWS;
}
}  // namespace

void text_screen_put_char(int character, int attribute, int column, int row) {
  if (!on_grid(column, row)) return;
  screen.cells[row][column] = {static_cast<uint8_t>(character), static_cast<uint8_t>(attribute)};
  ++screen.writes;
}

TextScreenCell text_screen_cell(int column, int row) {
  if (!on_grid(column, row)) return {0, 0};
  return screen.cells[row][column];
}

long text_screen_write_count() { return screen.writes; }

void text_screen_reset() { screen = TextScreenState{}; }
