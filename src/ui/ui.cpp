// The user interface's entry points as far as the core needs them today:
// the notices pass, the frame step never asks to quit, and messages are kept
// for the on-screen display.
#include "ui/ui.h"

#include <cstdio>
#include <utility>

#include "driver.h"
#include "gfxdecode.h"
#include "osd.h"

namespace {
char popup_text[80];
int popup_countdown;
}

// The font's cells; the glyph artwork comes with the menus, until then the
// cells are blank so that every caller can already lay text out.
GraphicsSet* ui_glyphs_create() {
  static const uint8_t blank_font[256 * 8] = {};
  ElementLayout layout{};
  layout.width = 8;
  layout.height = 8;
  layout.total = 256;
  layout.planes = 1;
  for (int i = 0; i < 8; ++i) {
    layout.column_bit_offset[i] = static_cast<uint32_t>(i);
    layout.row_bit_offset[i] = static_cast<uint32_t>(i * 8);
  }
  layout.element_increment = 64;
  GraphicsSet* font = decode_graphics_set(blank_font, layout);
  if (!font) return nullptr;
  Machine->ui_glyph_width = 8;
  Machine->ui_glyph_height = 8;
  return font;
}
int ui_disclaimer_screen() { return 0; }
void ui_credits_screen() {}
int ui_warnings_screen() { return 0; }
void ui_adjuster_list_build() {}
constexpr int KEY_ESCAPE_CODE = 1;  // host key codes of Esc and F12
constexpr int KEY_F12_CODE = 88;

int ui_frame_update() {
  if (popup_countdown > 0) --popup_countdown;
  if (osd_key_down_once(KEY_F12_CODE)) osd_screenshot_write();
  // Until the menus exist, Esc is the way out of a game.
  return osd_key_down_once(KEY_ESCAPE_CODE) ? 1 : 0;
}
void ui_draw_string(const char*, int, int) {}
void ui_set_view_rect(int min_x, int min_y, int max_x, int max_y) {
  // The shown rectangle is in screen orientation; the view is kept in game
  // orientation, undoing the flips against the bitmap and then the swap.
  int width = Machine->machine ? static_cast<int>(Machine->machine->bitmap_width) : 0;
  int height = Machine->machine ? static_cast<int>(Machine->machine->bitmap_height) : 0;
  uint32_t o = Machine->orientation;
  if (o & ORIENTATION_SWAP_XY) std::swap(width, height);
  if (o & ORIENTATION_FLIP_X) {
    int t = min_x;
    min_x = width - 1 - max_x;
    max_x = width - 1 - t;
  }
  if (o & ORIENTATION_FLIP_Y) {
    int t = min_y;
    min_y = height - 1 - max_y;
    max_y = height - 1 - t;
  }
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(min_x, min_y);
    std::swap(max_x, max_y);
  }
  Machine->ui_view_left = min_x;
  Machine->ui_view_top = min_y;
  Machine->ui_view_width = max_x - min_x + 1;
  Machine->ui_view_height = max_y - min_y + 1;
}

const char* ui_popup_text() { return popup_countdown > 0 ? popup_text : nullptr; }

void ui_popup_message(const char* text) {
  std::snprintf(popup_text, sizeof popup_text, "%s", text);
  int rate = (Machine && Machine->machine) ? Machine->machine->frame_rate : 60;
  popup_countdown = rate * 2;
}
