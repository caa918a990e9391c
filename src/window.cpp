/*
 * Keeps overlapping text windows on a character screen, each with its own text buffer, optional
 * borders, title, shadow and block cursor. Output goes into the window's buffer first and then
 * through window_write, which uses two per-cell maps to drop covered cells and dim shaded ones,
 * and screen_write, which passes on just the cells that differ from the last write. Changes of
 * position, size, priority or visibility rebuild both maps and redraw everything, while text
 * output reuses the maps as they stand. win_init_engine must run before a window is opened, and a
 * smaller priority number means nearer the front.
 */
#include "window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "log.h"
#include "text_screen.h"

namespace {

// Code page 437 characters of the frame, title brackets, cursor and background.
constexpr uint8_t CORNER_TOP_LEFT = 218, CORNER_TOP_RIGHT = 191;
constexpr uint8_t CORNER_BOTTOM_LEFT = 192, CORNER_BOTTOM_RIGHT = 217;
constexpr uint8_t LINE_HORIZONTAL = 196, LINE_VERTICAL = 179;
constexpr uint8_t TITLE_OPEN = 174, TITLE_CLOSE = 175;
constexpr uint8_t CURSOR_BLOCK = 219, BACKGROUND = 176;
constexpr uint8_t CURSOR_ATTRIBUTE = 15, BACKGROUND_ATTRIBUTE = 7, SHADOW_ATTRIBUTE = 8;
// As the largest byte value it loses every std::min and is never below a priority, so an empty
// cell needs no special case in the comparisons of window_write and maps_compute.
constexpr uint8_t NONE = 255;  // no window / no shadow in a map cell
constexpr uint16_t NOT_WRITTEN = 0xffff;

// The record's title, characters and attributes pointers refer to the vectors held here. Whoever
// replaces one of these vectors must set the matching pointer again, as buffers_resize and
// win_set_title do.
struct WindowSlot {
  WindowRecord record;
  bool open;
  bool cursor_lifted;  // the block is off while output runs
  std::vector<char> title;
  // Both hold interior text in rows of engine.width cells, whatever the window's own width. With
  // an 80-column screen, interior cell (5, 2) is at 2 * 80 + 5 = 165.
  std::vector<uint8_t> characters, attributes;
};

struct Engine {
  bool started;
  uint32_t width, height;
  std::vector<WindowSlot> windows;
  // One byte per screen cell, row by row: the priority of the window that owns the cell, and the
  // smallest priority among the windows casting a shadow on it. They are valid until geometry,
  // priority, visibility or flags that affect them change.
  std::vector<uint8_t> priority_map, shadow_map;
  std::vector<uint16_t> screen_copy;  // character | attribute << 8, or NOT_WRITTEN
  char print_buffer[WIN_PRINT_BUFFER];
} engine;

[[noreturn]] void stop_on_assertion(const char* expression, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file src/window, line %d\n", expression, line);
  std::abort();
}

// Stays active in every build, unlike the standard assert, and ends the process. The do/while
// makes the macro a single statement, so it can stand in an unbraced if with an else.
#define WIN_ASSERT(condition, text) \
  do {                              \
    if (!(condition)) stop_on_assertion(text, __LINE__); \
  } while (0)

// The gate for nearly all public calls: a bad index or an engine that has not been started aborts.
// It does not check that the window is open, so callers test that themselves.
WindowSlot& slot_for(int index) {
  WIN_ASSERT(engine.started, "p_windows");
  WIN_ASSERT(index >= 0 && index < WIN_MAX_WINDOWS, "idx < 32");
  return engine.windows[static_cast<size_t>(index)];
}

uint32_t vertical_borders(uint32_t flags) {
  return ((flags & WIN_BORDER_LEFT) ? 1u : 0u) + ((flags & WIN_BORDER_RIGHT) ? 1u : 0u);
}
uint32_t horizontal_borders(uint32_t flags) {
  return ((flags & WIN_BORDER_TOP) ? 1u : 0u) + ((flags & WIN_BORDER_BOTTOM) ? 1u : 0u);
}
// The sums are taken in 64 bits so that huge unsigned sizes cannot wrap past the check.
bool fits_across(uint32_t x, uint32_t w, uint32_t flags) {
  // On an 80-column screen with both side borders, x = 0 and w = 78 gives exactly 80 and fits; w =
  // 79 gives 81 and does not. Because open windows satisfy this, the 32-bit sums of x and outer
  // width elsewhere cannot wrap.
  return uint64_t{x} + w + vertical_borders(flags) <= engine.width;
}
bool fits_down(uint32_t y, uint32_t h, uint32_t flags) {
  return uint64_t{y} + h + horizontal_borders(flags) <= engine.height;
}
// A record's x and y name the outer corner, borders included, while w and h count the interior
// alone. These four helpers convert between the two views.
uint32_t interior_x(const WindowRecord& r) { return r.x + ((r.flags & WIN_BORDER_LEFT) ? 1u : 0u); }
uint32_t interior_y(const WindowRecord& r) { return r.y + ((r.flags & WIN_BORDER_TOP) ? 1u : 0u); }
uint32_t outer_w(const WindowRecord& r) { return r.w + vertical_borders(r.flags); }
uint32_t outer_h(const WindowRecord& r) { return r.h + horizontal_borders(r.flags); }
bool visible(const WindowSlot& s) { return s.open && !(s.record.flags & WIN_HIDDEN); }

size_t cell_index(uint32_t column, uint32_t row) { return size_t{row} * engine.width + column; }

// A bright attribute loses its intensity bit, so 15 becomes 7. One that is already dark, such as
// 7, becomes the shadow attribute 8 as a whole, which also drops its background colour.
uint8_t dimmed(uint8_t attribute) { return (attribute & 8) ? static_cast<uint8_t>(attribute & ~8) : SHADOW_ATTRIBUTE; }

void screen_write(uint32_t column, uint32_t row, uint8_t character, uint8_t attribute) {
  if (column >= engine.width || row >= engine.height) return;
  // The copy lets a full redraw stay cheap: a cell that already shows the same character and
  // attribute costs no call to the text screen. Anything that writes to the text screen by another
  // route leaves the copy stale until win_invalidate_screen.
  uint16_t& copy = engine.screen_copy[cell_index(column, row)];
  uint16_t cell = static_cast<uint16_t>(character | (attribute << 8));
  if (copy == cell) return;
  copy = cell;
  text_screen_put_char(character, attribute, static_cast<int>(column), static_cast<int>(row));
}

void background_write(uint32_t column, uint32_t row) {
  bool shaded = engine.shadow_map[cell_index(column, row)] != NONE;
  screen_write(column, row, BACKGROUND, shaded ? SHADOW_ATTRIBUTE : BACKGROUND_ATTRIBUTE);
}

// A window writes only where it is on top; under a lower shadow it is dimmed.
void window_write(const WindowSlot& s, uint32_t column, uint32_t row, uint8_t character, uint8_t attribute) {
  if (!visible(s) || column >= engine.width || row >= engine.height) return;
  size_t cell = cell_index(column, row);
  // A smaller number in the map means that another window lies in front, so the cell is dropped.
  // The text is still in the buffer and appears when a later redraw finds the cell uncovered.
  if (engine.priority_map[cell] < s.record.priority) return;
  // The comparison is strict, so a window is shaded by those in front of it but not by its own
  // shadow or by one cast from behind.
  if (engine.shadow_map[cell] < s.record.priority) attribute = dimmed(attribute);
  screen_write(column, row, character, attribute);
}

bool cursor_at(const WindowSlot& s, uint32_t c, uint32_t r) {
  const WindowRecord& w = s.record;
  return (w.flags & WIN_CURSOR) && !s.cursor_lifted && w.cursor_x == c && w.cursor_y == r;
}

void interior_cell_draw(const WindowSlot& s, uint32_t c, uint32_t r) {
  const WindowRecord& w = s.record;
  if (c >= w.w || r >= w.h) return;
  uint32_t column = interior_x(w) + c, row = interior_y(w) + r;
  // The block is painted in place of the buffered character and never stored in the buffer. Taking
  // the cursor away therefore needs nothing more than drawing the cell again with cursor_lifted
  // set.
  if (cursor_at(s, c, r)) {
    window_write(s, column, row, CURSOR_BLOCK, CURSOR_ATTRIBUTE);
    return;
  }
  size_t at = size_t{r} * engine.width + c;
  window_write(s, column, row, s.characters[at], s.attributes[at]);
}

// One bracketed title part of `text` (length n) starting at `column`.
void title_part_draw(const WindowSlot& s, uint32_t column, uint32_t row, const char* text, size_t n) {
  const WindowRecord& w = s.record;
  window_write(s, column++, row, TITLE_OPEN, w.border_attribute);
  for (size_t i = 0; i < n; ++i) window_write(s, column++, row, static_cast<uint8_t>(text[i]), w.title_attribute);
  window_write(s, column, row, TITLE_CLOSE, w.border_attribute);
}

void top_border_draw(const WindowSlot& s) {
  const WindowRecord& w = s.record;
  uint32_t row = w.y, last = w.x + outer_w(w) - 1;
  for (uint32_t column = w.x; column <= last; ++column) {
    uint8_t ch = LINE_HORIZONTAL;
    if (column == w.x && (w.flags & WIN_BORDER_LEFT)) ch = CORNER_TOP_LEFT;
    if (column == last && (w.flags & WIN_BORDER_RIGHT)) ch = CORNER_TOP_RIGHT;
    window_write(s, column, row, ch, w.border_attribute);
  }
  // The title runs from the second interior column; brackets and text stay
  // inside the interior's columns.
  if (w.w < 3) return;
  // A tab splits the title into a left part and a part aligned to the right end. With 20 interior
  // columns starting at column 1, "Log\tF1" puts its left part in columns 2 to 6 and its right
  // part in 17 to 20, brackets included.
  const char* title = s.title.data();
  const char* tab = std::strchr(title, '\t');
  size_t left_length = tab ? static_cast<size_t>(tab - title) : std::strlen(title);
  uint32_t first = interior_x(w) + 1, end = interior_x(w) + w.w;  // end: one past the last interior column
  // Two columns are kept for the brackets. The earlier check for w of at least 3 keeps this from
  // going below zero; at exactly 3 the room is 0 and just the brackets appear.
  size_t room = end - first - 2;
  left_length = std::min<size_t>(left_length, room);
  title_part_draw(s, first, row, title, left_length);
  if (!tab) return;
  const char* right = tab + 1;
  size_t right_length = std::strlen(right);
  uint32_t free_from = first + static_cast<uint32_t>(left_length) + 2;
  // The right part needs two columns for its brackets after the left part, otherwise it is left
  // out. The test also keeps the unsigned subtraction below from wrapping; longer text is cut at
  // its end.
  if (end < free_from + 2) return;
  right_length = std::min<size_t>(right_length, end - free_from - 2);
  title_part_draw(s, end - 2 - static_cast<uint32_t>(right_length), row, right, right_length);
}

// Draws the whole window without looking at what covers it, since window_write decides that cell
// by cell. The maps must already match the current geometry.
void window_draw(const WindowSlot& s) {
  if (!visible(s)) return;
  const WindowRecord& w = s.record;
  if (w.flags & WIN_BORDER_TOP) top_border_draw(s);
  uint32_t last_column = w.x + outer_w(w) - 1;
  for (uint32_t r = 0; r < w.h; ++r) {
    uint32_t row = interior_y(w) + r;
    if (w.flags & WIN_BORDER_LEFT) window_write(s, w.x, row, LINE_VERTICAL, w.border_attribute);
    if (w.flags & WIN_BORDER_RIGHT) window_write(s, last_column, row, LINE_VERTICAL, w.border_attribute);
  }
  if (w.flags & WIN_BORDER_BOTTOM) {
    uint32_t row = w.y + outer_h(w) - 1;
    for (uint32_t column = w.x; column <= last_column; ++column) {
      uint8_t ch = LINE_HORIZONTAL;
      if (column == w.x && (w.flags & WIN_BORDER_LEFT)) ch = CORNER_BOTTOM_LEFT;
      if (column == last_column && (w.flags & WIN_BORDER_RIGHT)) ch = CORNER_BOTTOM_RIGHT;
      window_write(s, column, row, ch, w.border_attribute);
    }
  }
  for (uint32_t r = 0; r < w.h; ++r)
    for (uint32_t c = 0; c < w.w; ++c) interior_cell_draw(s, c, r);
}

void maps_compute() {
  std::fill(engine.priority_map.begin(), engine.priority_map.end(), NONE);
  std::fill(engine.shadow_map.begin(), engine.shadow_map.end(), NONE);
  // Higher values first, so lower ones are written later and cover them.
  for (int p = 255; p >= 0; --p) {
    for (const WindowSlot& s : engine.windows) {
      if (!visible(s) || s.record.priority != p) continue;
      const WindowRecord& w = s.record;
      for (uint32_t row = w.y; row < w.y + outer_h(w) && row < engine.height; ++row)
        for (uint32_t column = w.x; column < w.x + outer_w(w) && column < engine.width; ++column)
          engine.priority_map[cell_index(column, row)] = static_cast<uint8_t>(p);
      break;
    }
  }
  for (int i = WIN_MAX_WINDOWS - 1; i >= 0; --i) {
    const WindowSlot& s = engine.windows[static_cast<size_t>(i)];
    if (!visible(s) || !(s.record.flags & WIN_SHADOW)) continue;
    const WindowRecord& w = s.record;
    // Overlapping shadows keep the smallest priority, that of the frontmost caster, so the shadow
    // falls on every window behind that one.
    auto shade = [&](uint32_t column, uint32_t row) {
      uint8_t& cell = engine.shadow_map[cell_index(column, row)];
      cell = std::min(cell, w.priority);
    };
    // The shadow is one cell thick and shifted by one right and down. A window at (2, 1) with
    // outer size 10 by 4 shades row 5 from column 3 to 12, and column 12 from row 2 to 4. Parts
    // beyond the screen edge are skipped.
    uint32_t below = w.y + outer_h(w), right = w.x + outer_w(w);
    if (below < engine.height)
      for (uint32_t column = w.x + 1; column <= right && column < engine.width; ++column) shade(column, below);
    if (right < engine.width)
      for (uint32_t row = w.y + 1; row < below && row < engine.height; ++row) shade(right, row);
  }
}

// Every change of geometry, priority or visibility ends here: the maps are
// rebuilt and the whole screen is drawn again; the screen copy keeps the
// writes to the cells that changed.
void screen_redraw() {
  // The maps come first because background and windows alike consult them. The background then
  // fills the cells that no window has claimed.
  maps_compute();
  for (uint32_t row = 0; row < engine.height; ++row)
    for (uint32_t column = 0; column < engine.width; ++column)
      if (engine.priority_map[cell_index(column, row)] == NONE) background_write(column, row);
  for (const WindowSlot& s : engine.windows) window_draw(s);
}

// Replaces both buffers, keeps the leading rows that exist in old and new, and fills added rows
// with the window's fill character and text attribute. A fresh slot has empty buffers, so
// everything is filled. The height in the record is left to the caller.
void buffers_resize(WindowSlot& s, uint32_t new_h) {
  WindowRecord& w = s.record;
  size_t rows_new = size_t{new_h} + horizontal_borders(w.flags);
  size_t rows_old = std::min(s.characters.size() / std::max<size_t>(engine.width, 1), rows_new);
  std::vector<uint8_t> characters(rows_new * engine.width, w.fill);
  std::vector<uint8_t> attributes(rows_new * engine.width, w.text_attribute);
  std::copy_n(s.characters.begin(), rows_old * engine.width, characters.begin());
  std::copy_n(s.attributes.begin(), rows_old * engine.width, attributes.begin());
  s.characters = std::move(characters);
  s.attributes = std::move(attributes);
  // The old storage is gone after the moves, so the record must be pointed at the new one.
  w.characters = s.characters.data();
  w.attributes = s.attributes.data();
}

void cursor_pull_inside(WindowRecord& w) {
  // Without wrapping the cursor may lie outside the interior, so it is left where it is.
  if (w.flags & WIN_NO_WRAP) return;
  if (w.cursor_x >= w.w) w.cursor_x = w.w ? w.w - 1 : 0;
  if (w.cursor_y >= w.h) w.cursor_y = w.h ? w.h - 1 : 0;
}

// Output is bracketed by cursor_lift before and cursor_place after. Otherwise the block would be
// left behind on the cell where the cursor started, since the buffers alone do not trigger a
// redraw there.
void cursor_lift(WindowSlot& s) {
  if (!(s.record.flags & WIN_CURSOR)) return;
  s.cursor_lifted = true;
  interior_cell_draw(s, s.record.cursor_x, s.record.cursor_y);
}

void cursor_place(WindowSlot& s) {
  WindowRecord& w = s.record;
  s.cursor_lifted = false;
  if (!(w.flags & WIN_CURSOR) || w.cursor_x >= w.w || w.cursor_y >= w.h) return;
  size_t at = size_t{w.cursor_y} * engine.width + w.cursor_x;
  w.saved_character = s.characters[at];
  w.saved_attribute = s.attributes[at];
  interior_cell_draw(s, w.cursor_x, w.cursor_y);
}

// Moves the interior up one row and blanks the last one with spaces in the current text attribute.
// Whole buffer rows move, including columns beyond the window's present width. The cursor position
// is not changed here.
void contents_scroll(WindowSlot& s) {
  WindowRecord& w = s.record;
  if (w.flags & WIN_NO_SCROLL) return;
  // With no rows, used - row below would wrap below zero.
  if (w.h == 0) return;
  size_t row = engine.width, used = size_t{w.h} * row;
  // Source and target overlap, which a forward copy allows because the target starts before the
  // source.
  std::copy(s.characters.begin() + static_cast<long>(row), s.characters.begin() + static_cast<long>(used), s.characters.begin());
  std::copy(s.attributes.begin() + static_cast<long>(row), s.attributes.begin() + static_cast<long>(used), s.attributes.begin());
  std::fill_n(s.characters.begin() + static_cast<long>(used - row), row, uint8_t{' '});
  std::fill_n(s.attributes.begin() + static_cast<long>(used - row), row, w.text_attribute);
  window_draw(s);
}

void line_advance(WindowSlot& s) {
  WindowRecord& w = s.record;
  // The sum is taken in 64 bits because a window without wrapping accepts any cursor row;
  // 0xffffffff + 1 in 32 bits would be 0 and count as inside.
  if (uint64_t{w.cursor_y} + 1 < w.h) {
    ++w.cursor_y;
    return;
  }
  contents_scroll(s);
  // On the bottom row the cursor stays there after the scroll. If scrolling is disabled, the next
  // output overwrites that same last row.
  if (w.h) w.cursor_y = w.h - 1;
}

void cell_store(WindowSlot& s, uint8_t character) {
  WindowRecord& w = s.record;
  // Output beyond the interior is dropped here, which is how a long line in a window without
  // wrapping is clipped while its cursor keeps advancing.
  if (w.cursor_x >= w.w || w.cursor_y >= w.h) return;
  size_t at = size_t{w.cursor_y} * engine.width + w.cursor_x;
  s.characters[at] = character;
  s.attributes[at] = w.text_attribute;
  interior_cell_draw(s, w.cursor_x, w.cursor_y);
}

void character_output(WindowSlot& s, uint8_t character) {
  WindowRecord& w = s.record;
  switch (character) {
    case 8:
      if (w.cursor_x > 0) --w.cursor_x;
      return;
    case 9:
      // Writes at least one space and stops at the next multiple of 8: from column 3 it writes
      // five, from column 8 eight. A wrap ends it too, because the cursor is then at column 0.
      do character_output(s, ' ');
      while (w.cursor_x % 8 != 0);
      return;
    case 10:
      // A line feed erases the rest of the line before it returns to column 0 and moves down,
      // whereas a carriage return leaves the line's text in place. cell_store writes at the
      // cursor, so the loop moves the cursor along.
      for (uint32_t c = w.cursor_x; c < w.w; ++c) {
        w.cursor_x = c;
        cell_store(s, ' ');
      }
      w.cursor_x = 0;
      line_advance(s);
      return;
    case 13:
      w.cursor_x = 0;
      return;
    default:
      break;
  }
  if (character < 32) return;
  cell_store(s, character);
  ++w.cursor_x;
  // The wrap comes as soon as the last column is filled, not with the next character. In a window
  // 10 wide, ten characters and then a line feed end two rows further down, and filling the bottom
  // right cell scrolls at once.
  if (w.cursor_x >= w.w && !(w.flags & WIN_NO_WRAP)) {
    w.cursor_x = 0;
    line_advance(s);
  }
}

// Geometry changes that would leave the screen are refused.
bool geometry_fits(const WindowRecord& w, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (fits_across(x, width, w.flags) && fits_down(y, height, w.flags)) return true;
  log_write("window: %u,%u size %ux%u does not fit the screen\n", x, y, width, height);
  return false;
}

}  // namespace

int win_init_engine(uint32_t width, uint32_t height) {
  // Starting again discards the previous engine with its windows. Sizes are then clamped, so 0
  // becomes 1.
  win_exit_engine();
  width = std::clamp<uint32_t>(width, 1, TEXT_SCREEN_MAX_COLUMNS);
  height = std::clamp<uint32_t>(height, 1, TEXT_SCREEN_MAX_ROWS);
  engine.width = width;
  engine.height = height;
  engine.windows.assign(WIN_MAX_WINDOWS, WindowSlot{});
  size_t cells = size_t{width} * height;
  engine.priority_map.assign(cells, NONE);
  engine.shadow_map.assign(cells, NONE);
  // Matches no cell drawn at start-up, so the first redraw writes the whole screen.
  engine.screen_copy.assign(cells, NOT_WRITTEN);
  engine.started = true;
  screen_redraw();
  return 1;
}

// Blanks the screen with spaces directly, past the screen copy, then releases everything. Windows
// still open disappear without their on_close being called.
void win_exit_engine() {
  if (!engine.started) return;
  for (uint32_t row = 0; row < engine.height; ++row)
    for (uint32_t column = 0; column < engine.width; ++column) {
      bool shaded = engine.shadow_map[cell_index(column, row)] != NONE;
      text_screen_put_char(' ', shaded ? SHADOW_ATTRIBUTE : BACKGROUND_ATTRIBUTE, static_cast<int>(column),
                           static_cast<int>(row));
    }
  engine = Engine{};
}

int win_open(int index, const WindowRecord& templ) {
  WindowSlot& s = slot_for(index);
  if (s.open) return 0;
  // A window that does not fit aborts the program here, while later moves and size changes that do
  // not fit are logged and refused.
  WIN_ASSERT(fits_across(templ.x, templ.w, templ.flags), "(psWin->x + psWin->w + xadd) <= screen_w");
  WIN_ASSERT(fits_down(templ.y, templ.h, templ.flags), "(psWin->y + psWin->h + yadd) <= screen_h");
  s = WindowSlot{};
  s.record = templ;
  WindowRecord& w = s.record;
  w.cursor_x = w.cursor_y = 0;
  // The title starts empty whatever the template holds, with room for one screen width and the
  // terminator. Title and buffers must exist before the redraw below, which reads them as soon as
  // open is set.
  s.title.assign(size_t{engine.width} + 1, '\0');
  w.title = s.title.data();
  buffers_resize(s, w.h);
  s.open = true;
  screen_redraw();
  cursor_place(s);
  // Called last, when the window is complete and on the screen, so the callback can already print
  // to it.
  if (w.on_open) w.on_open(index, &w);
  return 1;
}

void win_close(int index) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return;
  // A callback that returns 0 keeps the window open.
  if (s.record.on_close && s.record.on_close(index, &s.record) == 0) return;
  s = WindowSlot{};
  screen_redraw();
}

void win_putc(int index, int character) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return;
  cursor_lift(s);
  character_output(s, static_cast<uint8_t>(character));
  cursor_place(s);
}

int win_vprintf(int index, const char* format, va_list args) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return 0;
  int length = std::vsnprintf(engine.print_buffer, sizeof engine.print_buffer, format, args);
  if (length < 0) return 0;
  // vsnprintf reports the full length even when it cut the text, so the count is limited to what
  // the buffer really holds. The caller receives this limited count.
  length = std::min(length, WIN_PRINT_BUFFER - 1);
  cursor_lift(s);
  for (int i = 0; i < length; ++i) character_output(s, static_cast<uint8_t>(engine.print_buffer[i]));
  cursor_place(s);
  return length;
}

int win_printf(int index, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = win_vprintf(index, format, args);
  va_end(args);
  return length;
}

void win_clear_eol(int index) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return;
  WindowRecord& w = s.record;
  // cell_store writes at the cursor, so the column is saved, moved to the end of the line and put
  // back. Nothing wraps or scrolls.
  uint32_t x = w.cursor_x;
  cursor_lift(s);
  for (uint32_t c = x; c < w.w; ++c) {
    w.cursor_x = c;
    cell_store(s, ' ');
  }
  w.cursor_x = x;
  cursor_place(s);
}

void win_scroll(int index) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return;
  contents_scroll(s);
}

int win_set_title(int index, const char* format, ...) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return 0;
  // Formatting into a separate buffer lets the arguments include the window's current title, and
  // allows the comparison that avoids a needless redraw. Longer text is cut to the screen width.
  std::vector<char> title(s.title.size(), '\0');
  va_list args;
  va_start(args, format);
  std::vsnprintf(title.data(), title.size(), format, args);
  va_end(args);
  if (std::strcmp(title.data(), s.title.data()) != 0) {
    s.title = std::move(title);
    s.record.title = s.title.data();
    // A title changes no coverage, so drawing this window is enough and the maps stay valid.
    window_draw(s);
  }
  return (s.record.flags & WIN_BORDER_TOP) ? 1 : 0;
}

void win_move(int index, uint32_t x, uint32_t y) {
  WindowSlot& s = slot_for(index);
  if (!s.open || !geometry_fits(s.record, x, y, s.record.w, s.record.h)) return;
  s.record.x = x;
  s.record.y = y;
  screen_redraw();
}

void win_set_w(int index, uint32_t w) {
  WindowSlot& s = slot_for(index);
  if (!s.open || !geometry_fits(s.record, s.record.x, s.record.y, w, s.record.h)) return;
  // The buffers need no change because their rows span the whole screen width. Columns hidden by
  // narrowing keep their text and can show again when the window is widened.
  s.record.w = w;
  cursor_pull_inside(s.record);
  screen_redraw();
}

void win_set_h(int index, uint32_t h) {
  WindowSlot& s = slot_for(index);
  if (!s.open || !geometry_fits(s.record, s.record.x, s.record.y, s.record.w, h)) return;
  buffers_resize(s, h);
  s.record.h = h;
  cursor_pull_inside(s.record);
  screen_redraw();
}

void win_set_priority(int index, int priority) {
  WindowSlot& s = slot_for(index);
  // Values outside a byte are ignored, as is the present priority, which spares a full redraw.
  if (!s.open || priority < 0 || priority > 255 || s.record.priority == priority) return;
  s.record.priority = static_cast<uint8_t>(priority);
  screen_redraw();
}

void win_hide(int index) {
  WindowSlot& s = slot_for(index);
  if (!s.open || (s.record.flags & WIN_HIDDEN)) return;
  // A hidden window still accepts output into its buffers; win_show then displays the result.
  s.record.flags |= WIN_HIDDEN;
  screen_redraw();
}

void win_show(int index) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return;
  s.record.flags &= ~WIN_HIDDEN;
  screen_redraw();
}

void win_set_cursor(int index, uint32_t x, uint32_t y) {
  WindowSlot& s = slot_for(index);
  WindowRecord& w = s.record;
  if (!s.open) return;
  // A wrapping window refuses positions outside its interior. Without wrapping they are accepted,
  // but no block is drawn there.
  if (!(w.flags & WIN_NO_WRAP) && (x >= w.w || y >= w.h)) return;
  cursor_lift(s);
  w.cursor_x = x;
  w.cursor_y = y;
  cursor_place(s);
}

void win_show_cursor(int index, int on) {
  WindowSlot& s = slot_for(index);
  if (!s.open) return;
  // Must precede the flag change: cursor_lift does nothing once WIN_CURSOR is clear, and the block
  // would stay on the screen.
  cursor_lift(s);
  if (on)
    s.record.flags |= WIN_CURSOR;
  else
    s.record.flags &= ~WIN_CURSOR;
  cursor_place(s);
}

void win_set_text_attribute(int index, int attribute) {
  WindowSlot& s = slot_for(index);
  // Applies to later output and to rows blanked from now on; cells already written keep the
  // attribute stored with them.
  s.record.text_attribute = static_cast<uint8_t>(attribute);
}

void win_set_title_attribute(int index, int attribute) {
  WindowSlot& s = slot_for(index);
  s.record.title_attribute = static_cast<uint8_t>(attribute);
  if (s.open) window_draw(s);
}

int win_is_open(int index) {
  // Answers 0 for a bad index or a stopped engine, where the other queries abort.
  if (!engine.started || index < 0 || index >= WIN_MAX_WINDOWS) return 0;
  return engine.windows[static_cast<size_t>(index)].open ? 1 : 0;
}

uint32_t win_get_cursor_x(int index) { return slot_for(index).record.cursor_x; }
uint32_t win_get_cursor_y(int index) { return slot_for(index).record.cursor_y; }
// Screen column of the cursor: the interior's origin plus the cursor's column within the window.
uint32_t win_get_screen_x(int index) {
  const WindowRecord& w = slot_for(index).record;
  return interior_x(w) + w.cursor_x;
}
uint32_t win_get_screen_y(int index) {
  const WindowRecord& w = slot_for(index).record;
  return interior_y(w) + w.cursor_y;
}
// Gives the interior's origin, not the x that win_move takes. A window at x = 5 with a left border
// reports 6, so passing the result back to win_move would shift it by one.
uint32_t win_get_x(int index) { return interior_x(slot_for(index).record); }
uint32_t win_get_y(int index) { return interior_y(slot_for(index).record); }
uint32_t win_get_w(int index) { return slot_for(index).record.w; }
uint32_t win_get_h(int index) { return slot_for(index).record.h; }
int win_get_priority(int index) { return slot_for(index).record.priority; }

// Draws nothing itself. It makes the screen copy forget what is displayed, so that cells are sent
// again when they are next drawn, even if unchanged.
void win_invalidate_screen() {
  if (!engine.started) return;
  std::fill(engine.screen_copy.begin(), engine.screen_copy.end(), NOT_WRITTEN);
}
