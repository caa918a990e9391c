#include "ui/cheat_menu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drawgfx.h"
#include "driver.h"
#include "log.h"
#include "osd.h"
#include "ui/cheat.h"

void cheat_text_draw(int x, int y, int color, const char* text) {
  const CheatEngine& e = cheat_engine();
  if (!Machine || !Machine->screen || !Machine->ui_glyphs) return;
  int length = static_cast<int>(std::strlen(text));
  if (x == 0) {
    // Computed unsigned: a text wider than the view starts at 0.
    unsigned spare = static_cast<unsigned>(e.ui_width - length * e.char_width) / 2;
    x = spare > static_cast<unsigned>(e.ui_width) ? 0 : static_cast<int>(spare);
  }
  if (x < 0 || x > e.ui_width) x = 0;
  int saved = Machine->orientation;
  Machine->orientation = Machine->ui_view_orientation;
  for (int i = 0; i < length; ++i)
    draw_element(Machine->screen, Machine->ui_glyphs, static_cast<unsigned char>(text[i]), static_cast<unsigned>(color),
                 0, 0, Machine->ui_view_left + x + i * e.char_width, Machine->ui_view_top + y, nullptr, 0, 0);
  Machine->orientation = saved;
}

void cheat_print(int cursor, int x, int y, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  cheat_text_draw(x, y, 0, text);
  if (cursor) {
    const CheatEngine& e = cheat_engine();
    int length = static_cast<int>(std::strlen(text));
    int start = x ? x : (e.ui_width - length * e.char_width) / 2;
    cheat_text_draw(start + length * e.char_width, y, 1, "_");
  }
  osd_frame_present();
}

// The interactive screens need the menus of the user interface; until they
// are joined, the menu and the search's continue return at once.
int cheat_main_menu() {
  log_write("cheat: the cheat menu is not available in this build\n");
  return 1;
}

void search_continue(int, int) { log_write("cheat: the search screens are not available in this build\n"); }
