#include "ui/uitext.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "driver.h"
#include "video/drawing.h"
#include "video/graphics_decode.h"
#include "osd.h"
#include "ui/uifont.h"

namespace {

struct UiTextState {
  // Black, white, white, black once the host has set the colours up.
  uint16_t colortable[4] = {};
};
UiTextState text_state;

// Text is drawn in the UI's orientation; the game's is put back afterwards.
class UiOrientation {
 public:
  UiOrientation() : saved_(Machine->orientation) { Machine->orientation = Machine->ui_view_orientation; }
  ~UiOrientation() { Machine->orientation = saved_; }
  UiOrientation(const UiOrientation&) = delete;
  UiOrientation& operator=(const UiOrientation&) = delete;

 private:
  uint32_t saved_;
};

ElementLayout font_layout(int cell_width, int cell_height) {
  ElementLayout layout{};
  layout.width = static_cast<uint16_t>(cell_width);
  layout.height = static_cast<uint16_t>(cell_height);
  layout.total = UI_FONT_GLYPHS;
  layout.planes = 1;
  const int x_repeat = cell_width / 6;
  const int y_repeat = cell_height / 8;
  for (int x = 0; x < cell_width; ++x) layout.column_bit_offset[x] = static_cast<uint32_t>(x / x_repeat);
  for (int y = 0; y < cell_height; ++y) layout.row_bit_offset[y] = static_cast<uint32_t>(8 * (y / y_repeat));
  layout.element_increment = 64;
  return layout;
}

// One glyph at UI (x, y), already in the UI orientation.
void glyph_draw(char c, int color, int x, int y) {
  draw_element(Machine->screen, Machine->ui_glyphs, static_cast<unsigned char>(c), static_cast<unsigned>(color),
               0, 0, x + Machine->ui_view_left, y + Machine->ui_view_top, nullptr, 0, 0);
}

bool can_draw() { return Machine->screen && Machine->ui_glyphs; }

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

}  // namespace

GraphicsSet* ui_glyphs_create() {
  UiOrientation ui_orientation;
  int width = 6, height = 8;
  const uint32_t flags = Machine->machine ? Machine->machine->screen_flags : 0;
  if (flags & VIDEO_PIXEL_ASPECT_RATIO_1_2) {
    width = 12;
  } else if (Machine->ui_view_width >= 420 && Machine->ui_view_height >= 420) {
    width = 12;
    height = 16;
  }
  GraphicsSet* font = decode_graphics_set(ui_font_data(), font_layout(width, height));
  Machine->ui_glyph_width = width;
  Machine->ui_glyph_height = height;
  if (font) {
    text_state.colortable[0] = text_state.colortable[1] = text_state.colortable[2] = text_state.colortable[3] = 0;
    font->color_lookup = text_state.colortable;
    font->color_code_count = 2;
  }
  return font;
}

void ui_set_view_rect(int min_x, int min_y, int max_x, int max_y) {
  int width = Machine->machine ? static_cast<int>(Machine->machine->bitmap_width) : 0;
  int height = Machine->machine ? static_cast<int>(Machine->machine->bitmap_height) : 0;
  if (Machine->orientation & ORIENTATION_SWAP_XY) std::swap(width, height);
  const uint32_t o = Machine->ui_view_orientation;
  if (o & ORIENTATION_FLIP_X) {
    const int t = min_x;
    min_x = width - 1 - max_x;
    max_x = width - 1 - t;
  }
  if (o & ORIENTATION_FLIP_Y) {
    const int t = min_y;
    min_y = height - 1 - max_y;
    max_y = height - 1 - t;
  }
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(min_x, min_y);
    std::swap(max_x, max_y);
  }
  Machine->ui_view_left = min_x;
  Machine->ui_view_width = max_x - min_x + 1;
  Machine->ui_view_top = min_y;
  Machine->ui_view_height = max_y - min_y + 1;
}

void ui_pixel_run(int x, int y, int length, int entry) {
  PixelBitmap* screen = Machine->screen;
  if (!screen || length <= 0) return;
  const uint16_t pen = text_state.colortable[entry & 3];
  const uint32_t o = Machine->ui_view_orientation;
  x += Machine->ui_view_left;
  y += Machine->ui_view_top;
  int min_x = screen->width, min_y = screen->height, max_x = -1, max_y = -1;
  for (int i = 0; i < length; ++i) {
    int px = x + i, py = y;
    if (o & ORIENTATION_SWAP_XY) std::swap(px, py);
    if (o & ORIENTATION_FLIP_X) px = screen->width - 1 - px;
    if (o & ORIENTATION_FLIP_Y) py = screen->height - 1 - py;
    if (px < 0 || py < 0 || px >= screen->width || py >= screen->height) continue;
    if (screen->depth == 16)
      reinterpret_cast<uint16_t*>(screen->rows[py])[px] = pen;
    else
      screen->rows[py][px] = static_cast<uint8_t>(pen);
    min_x = std::min(min_x, px);
    max_x = std::max(max_x, px);
    min_y = std::min(min_y, py);
    max_y = std::max(max_y, py);
  }
  if (max_x >= 0) {
    osd_region_dirty(min_x, min_y, max_x, max_y, 0);
    osd_ui_drawn();
  }
}

void ui_draw_text_items(const UiTextItem* items, int clear_first, int present_after) {
  if (clear_first && Machine->screen) osd_bitmap_wipe(Machine->screen);
  if (can_draw()) {
    osd_region_dirty(0, 0, Machine->ui_view_width - 1, Machine->ui_view_height - 1, 0);
    osd_ui_drawn();
    UiOrientation ui_orientation;
    const int gw = Machine->ui_glyph_width;
    const int gh = Machine->ui_glyph_height;
    for (const UiTextItem* item = items; item && item->text; ++item) {
      int x = item->x, y = item->y;
      for (const char* c = item->text; *c; ++c) {
        if (*c == '\n') {
          x = item->x;
          y += gh + 1;
          continue;
        }
        if (*c == ' ' && x != item->x) {
          int word = 0;
          for (const char* n = c + 1; *n && *n != ' ' && *n != '\n'; ++n) ++word;
          if (x + gw + word * gw > Machine->ui_view_width) {
            x = item->x;
            y += gh + 1;
            continue;
          }
        }
        glyph_draw(*c, item->color, x, y);
        x += gw;
      }
    }
  }
  if (present_after) osd_frame_present();
}

void ui_draw_box(int x, int y, int width, int height) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  // The far edges stay inside the view as well, so that no line falls off it.
  width = std::min({width, Machine->ui_view_width, Machine->ui_view_width - x});
  height = std::min({height, Machine->ui_view_height, Machine->ui_view_height - y});
  if (width <= 0 || height <= 0) return;
  ui_pixel_run(x, y, width, UI_PEN_FOREGROUND);
  ui_pixel_run(x, y + height - 1, width, UI_PEN_FOREGROUND);
  for (int row = y; row < y + height; ++row) {
    ui_pixel_run(x, row, 1, UI_PEN_FOREGROUND);
    ui_pixel_run(x + width - 1, row, 1, UI_PEN_FOREGROUND);
  }
  for (int row = y + 1; row < y + height - 1; ++row) ui_pixel_run(x + 1, row, width - 2, UI_PEN_BACKGROUND);
}

void ui_menu_draw(const char* const* items, const char* const* subitems, const uint8_t* highlight,
                  int selected, int arrow_flags) {
  if (!can_draw() || !items) return;
  const int gw = Machine->ui_glyph_width, gh = Machine->ui_glyph_height;
  const int W = Machine->ui_view_width, H = Machine->ui_view_height;
  int count = 0, width = 0;
  for (; items[count]; ++count) {
    int length = text_length(items[count]);
    if (subitems && subitems[count]) length += 1 + text_length(subitems[count]);
    width = std::max(width, length);
  }
  width += 3;
  if (width * gw > W) width = W / gw;

  int visible = H / ((3 * gh) / 2) - 1;
  int top = 0, lines = count;
  if (visible <= count) {
    top = std::clamp(selected - visible / 2, 0, std::max(count - visible, 0));
    lines = visible;
  }
  const int left = (W - width * gw) / 2;
  const int box_height = ((3 * lines + 1) * gh) / 2;
  const int upper = (H - box_height) / 2;
  ui_draw_box(left, upper, width * gw, box_height);

  static const char arrow_up[] = {UI_GLYPH_ARROW_UP, 0};
  static const char arrow_down[] = {UI_GLYPH_ARROW_DOWN, 0};
  static const char arrow_right[] = {UI_GLYPH_ARROW_RIGHT, 0};
  static const char arrow_left[] = {UI_GLYPH_ARROW_LEFT, 0};
  static const char triangle_left[] = {UI_GLYPH_TRIANGLE_LEFT, 0};
  static const char triangle_right[] = {UI_GLYPH_TRIANGLE_RIGHT, 0};
  // Every line plus the three markers, and the end of the list.
  std::vector<UiTextItem> texts;
  texts.reserve(2 * static_cast<size_t>(lines) + 4);
  for (int i = 0; i < lines; ++i) {
    const int item = top + i;
    const int y = upper + ((3 * i + 1) * gh) / 2;
    if (i == 0 && top > 0) {
      texts.push_back({.text = arrow_up, .color = 0, .x = (W - gw) / 2, .y = y});
    } else if (i == lines - 1 && item < count - 1) {
      texts.push_back({.text = arrow_down, .color = 0, .x = (W - gw) / 2, .y = y});
    } else if (subitems && subitems[item]) {
      const int sub_length = text_length(subitems[item]);
      texts.push_back({.text = items[item], .color = 0, .x = left + (3 * gw) / 2, .y = y});
      texts.push_back({.text = subitems[item],
                       .color = highlight && highlight[item] ? 1 : 0,
                       .x = left + (width - 1 - sub_length) * gw - gw / 2,
                       .y = y});
    } else {
      texts.push_back({.text = items[item], .color = 0, .x = (W - text_length(items[item]) * gw) / 2, .y = y});
    }
  }
  if (selected >= top && selected < top + lines && selected < count) {
    const int y = upper + ((3 * (selected - top) + 1) * gh) / 2;
    const int right_x = left + (width - 1) * gw - gw / 2;
    if (subitems && subitems[selected] && arrow_flags) {
      const int sub_length = text_length(subitems[selected]);
      if (arrow_flags & 1)
        texts.push_back({.text = triangle_left, .color = 0, .x = left + (width - sub_length - 2) * gw - gw / 2 - 1, .y = y});
      if (arrow_flags & 2) texts.push_back({.text = triangle_right, .color = 0, .x = right_x, .y = y});
    } else {
      texts.push_back({.text = arrow_left, .color = 0, .x = right_x, .y = y});
    }
    texts.push_back({.text = arrow_right, .color = 0, .x = left + gw / 2, .y = y});
  }
  texts.push_back({.text = nullptr, .color = 0, .x = 0, .y = 0});
  ui_draw_text_items(texts.data(), 0, 0);
}

void ui_message_window(const char* text) {
  if (!can_draw() || !text) return;
  const int gw = Machine->ui_glyph_width, gh = Machine->ui_glyph_height;
  const int W = Machine->ui_view_width, H = Machine->ui_view_height;
  const int max_chars = std::max(W / gw - 1, 1);
  const int max_lines = (2 * H - gh) / (3 * gh);

  // Wrapped copy: each line ends with a NUL in place of its break, so the
  // lines can be drawn as text items straight from the buffer.
  char buffer[UI_MESSAGE_BUFFER];
  int line_start[UI_MESSAGE_BUFFER];
  int used = 0, lines = 0, longest = 0;
  const char* c = text;
  while (*c && lines < max_lines) {
    int length = 0;
    const char* line = c;
    while (*c && *c != '\n' && length < max_chars) {
      ++c;
      ++length;
    }
    if (*c && *c != '\n' && length == max_chars) {
      if (*c == ' ') {
        ++c;  // the space becomes the break
      } else {
        int back = length;
        while (back > 0 && line[back - 1] != ' ') --back;
        if (back > 0) {
          length = back - 1;  // break at the last space; the word goes on the next line
          c = line + back;
        }
      }
      // A newline right after an inserted break is left for an empty line.
    } else if (*c == '\n') {
      ++c;
    }
    // One line and its terminator must fit; the rest of the text is cut.
    if (used + length + 1 > UI_MESSAGE_BUFFER) break;
    std::memcpy(buffer + used, line, static_cast<size_t>(length));
    buffer[used + length] = 0;
    line_start[lines++] = used;
    used += length + 1;
    longest = std::max(longest, length);
  }

  const int box_width = (longest + 1) * gw;
  const int left = std::max((W - box_width) / 2, 0);
  const int box_height = ((3 * lines + 1) * gh) / 2;
  const int upper = (H - box_height) / 2;
  ui_draw_box(left, upper, box_width, box_height);
  std::vector<UiTextItem> texts;
  texts.reserve(static_cast<size_t>(lines) + 1);
  for (int k = 0; k < lines; ++k) {
    const char* line = buffer + line_start[k];
    const int y = upper + ((3 * k + 1) * gh) / 2;
    if (line[0] == '\t')
      texts.push_back({.text = line + 1, .color = 0, .x = (W - text_length(line + 1) * gw) / 2, .y = y});
    else
      texts.push_back({.text = line, .color = 0, .x = left + gw / 2, .y = y});
  }
  texts.push_back({.text = nullptr, .color = 0, .x = 0, .y = 0});
  ui_draw_text_items(texts.data(), 0, 0);
}

void ui_draw_string(const char* text, int x, int y) {
  if (!can_draw() || !text) return;
  UiOrientation ui_orientation;
  for (int n = 0; text[n]; ++n) glyph_draw(text[n], 0, x + n * Machine->ui_glyph_width, y);
}
