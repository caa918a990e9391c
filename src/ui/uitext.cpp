#include "ui/uitext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "driver.h"
#include "video/drawing.h"
#include "video/graphics_decode.h"
#include "osd.h"
#include "ui/uifont.h"

namespace {

// One drawing step of a picture, in UI coordinates (the view's offset and
// orientation are applied as it is drawn).
struct UiDrawStep {
  enum Kind : int32_t { RECT, GLYPH, VIEW_MARK };
  int32_t kind;
  int32_t x, y;
  int32_t width, height;   // RECT
  int32_t value;           // RECT: colour-table entry; GLYPH: character code
  int32_t color;           // GLYPH: 0 normal, 1 inverse
  bool operator==(const UiDrawStep&) const = default;
};

// Everything besides the steps that decides the pixels a picture draws.
struct UiPictureContext {
  const PixelBitmap* screen = nullptr;
  int screen_width = 0, screen_height = 0, screen_depth = 0;
  int view_left = 0, view_top = 0, view_width = 0, view_height = 0;
  uint32_t orientation = 0;
  const GraphicsSet* glyphs = nullptr;
  int glyph_width = 0, glyph_height = 0;
  uint16_t pens[4] = {};
  bool operator==(const UiPictureContext&) const = default;
};

// A picture as it was last drawn: its steps, the screen-bitmap rectangle
// they cover and that rectangle's pixels right after they were drawn.
struct UiShownPicture {
  UiPictureContext context;
  std::vector<UiDrawStep> steps;
  ClipRect area{0, -1, 0, -1};
  std::vector<uint8_t> pixels;
  bool ui_drawn = false;   // its drawing told the host the UI drew
  uint64_t last_use = 0;
};

// Pictures remembered at once; a frame draws a few (a menu, a pop-up, the
// speed text), so more would only be searched for nothing.
constexpr size_t SHOWN_PICTURES = 16;

struct UiTextState {
  // Black, white, white, black once the host has set the colours up.
  uint16_t colortable[4] = {};
  // The picture being recorded (open while picture_depth > 0).
  std::vector<UiDrawStep> recording;
  int picture_depth = 0;
  std::array<UiShownPicture, SHOWN_PICTURES> shown;
  uint64_t use_clock = 0;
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

bool can_draw() { return Machine->screen && Machine->ui_glyphs; }

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

bool area_empty(const ClipRect& r) { return r.min_x > r.max_x || r.min_y > r.max_y; }

ClipRect area_union(const ClipRect& a, const ClipRect& b) {
  if (area_empty(a)) return b;
  if (area_empty(b)) return a;
  return ClipRect{std::min(a.min_x, b.min_x), std::max(a.max_x, b.max_x), std::min(a.min_y, b.min_y),
                  std::max(a.max_y, b.max_y)};
}

constexpr ClipRect no_area{0, -1, 0, -1};

// The part of the rectangle (x0, y0)-(x1, y1) inside the screen bitmap.
ClipRect area_on_screen(const PixelBitmap& screen, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  x0 = std::max<int64_t>(x0, 0);
  y0 = std::max<int64_t>(y0, 0);
  x1 = std::min<int64_t>(x1, screen.width - 1);
  y1 = std::min<int64_t>(y1, screen.height - 1);
  if (x0 > x1 || y0 > y1) return no_area;
  return ClipRect{static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1)};
}

// The screen-bitmap pixels a rectangle of the view covers, as the UI's
// orientation maps it: exchange first, then mirror.
ClipRect rect_on_screen(const PixelBitmap& screen, const UiDrawStep& step) {
  int64_t x0 = int64_t(step.x) + Machine->ui_view_left, y0 = int64_t(step.y) + Machine->ui_view_top;
  int64_t x1 = x0 + step.width - 1, y1 = y0 + step.height - 1;
  const uint32_t o = Machine->ui_view_orientation;
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  if (o & ORIENTATION_FLIP_X) {
    const int64_t t = x0;
    x0 = screen.width - 1 - x1;
    x1 = screen.width - 1 - t;
  }
  if (o & ORIENTATION_FLIP_Y) {
    const int64_t t = y0;
    y0 = screen.height - 1 - y1;
    y1 = screen.height - 1 - t;
  }
  return area_on_screen(screen, x0, y0, x1, y1);
}

// The cell a glyph covers, placed as the element drawer places it.
ClipRect glyph_on_screen(const PixelBitmap& screen, const UiDrawStep& step) {
  const GraphicsSet& set = *Machine->ui_glyphs;
  int64_t x = int64_t(step.x) + Machine->ui_view_left, y = int64_t(step.y) + Machine->ui_view_top;
  const uint32_t o = Machine->ui_view_orientation;
  if (o & ORIENTATION_SWAP_XY) std::swap(x, y);
  if (o & ORIENTATION_FLIP_X) x = int64_t(screen.width) - set.width - x;
  if (o & ORIENTATION_FLIP_Y) y = int64_t(screen.height) - set.height - y;
  return area_on_screen(screen, x, y, x + set.width - 1, y + set.height - 1);
}

ClipRect step_area(const PixelBitmap& screen, const UiDrawStep& step) {
  switch (step.kind) {
    case UiDrawStep::RECT: return step.width > 0 && step.height > 0 ? rect_on_screen(screen, step) : no_area;
    case UiDrawStep::GLYPH: return Machine->ui_glyphs ? glyph_on_screen(screen, step) : no_area;
    default: return no_area;
  }
}

template <typename Pixel>
void area_fill(PixelBitmap& screen, const ClipRect& area, uint16_t pen) {
  for (int y = area.min_y; y <= area.max_y; ++y) {
    Pixel* row = reinterpret_cast<Pixel*>(screen.rows[y]);
    std::fill(row + area.min_x, row + area.max_x + 1, static_cast<Pixel>(pen));
  }
}

// Draws one step; true when it told the host the UI drew.
bool step_draw(PixelBitmap& screen, const UiDrawStep& step) {
  switch (step.kind) {
    case UiDrawStep::RECT: {
      const ClipRect area = step_area(screen, step);
      if (area_empty(area)) return false;
      const uint16_t pen = text_state.colortable[step.value & 3];
      if (screen.depth == 16)
        area_fill<uint16_t>(screen, area, pen);
      else
        area_fill<uint8_t>(screen, area, pen);
      osd_region_dirty(area.min_x, area.min_y, area.max_x, area.max_y, 0);
      osd_ui_drawn();
      return true;
    }
    case UiDrawStep::GLYPH:
      draw_element(&screen, Machine->ui_glyphs, static_cast<unsigned>(step.value), static_cast<unsigned>(step.color), 0,
                   0, step.x + Machine->ui_view_left, step.y + Machine->ui_view_top, nullptr, 0, 0);
      return false;
    case UiDrawStep::VIEW_MARK:
      osd_region_dirty(0, 0, Machine->ui_view_width - 1, Machine->ui_view_height - 1, 0);
      osd_ui_drawn();
      return true;
    default:
      return false;
  }
}

UiPictureContext picture_context() {
  UiPictureContext c;
  const PixelBitmap* screen = Machine->screen;
  c.screen = screen;
  c.screen_width = screen->width;
  c.screen_height = screen->height;
  c.screen_depth = screen->depth;
  c.view_left = Machine->ui_view_left;
  c.view_top = Machine->ui_view_top;
  c.view_width = Machine->ui_view_width;
  c.view_height = Machine->ui_view_height;
  c.orientation = Machine->ui_view_orientation;
  c.glyphs = Machine->ui_glyphs;
  c.glyph_width = Machine->ui_glyph_width;
  c.glyph_height = Machine->ui_glyph_height;
  std::copy(std::begin(text_state.colortable), std::end(text_state.colortable), c.pens);
  return c;
}

size_t pixel_bytes(const PixelBitmap& screen) { return screen.depth == 16 ? 2 : 1; }

// Whether the area's pixels are still those the picture left.
bool area_shows(const PixelBitmap& screen, const UiShownPicture& picture) {
  const ClipRect& a = picture.area;
  const size_t bytes = pixel_bytes(screen);
  const size_t row_bytes = size_t(a.max_x - a.min_x + 1) * bytes;
  const uint8_t* saved = picture.pixels.data();
  for (int y = a.min_y; y <= a.max_y; ++y, saved += row_bytes)
    if (std::memcmp(screen.rows[y] + size_t(a.min_x) * bytes, saved, row_bytes) != 0) return false;
  return true;
}

void area_keep(const PixelBitmap& screen, UiShownPicture& picture) {
  const ClipRect& a = picture.area;
  const size_t bytes = pixel_bytes(screen);
  const size_t row_bytes = size_t(a.max_x - a.min_x + 1) * bytes;
  picture.pixels.resize(row_bytes * size_t(a.max_y - a.min_y + 1));
  uint8_t* saved = picture.pixels.data();
  for (int y = a.min_y; y <= a.max_y; ++y, saved += row_bytes)
    std::memcpy(saved, screen.rows[y] + size_t(a.min_x) * bytes, row_bytes);
}

// Draws the recorded steps, unless the screen bitmap shows them already: the
// same steps in the same setting were drawn last time, and the pixels they
// cover are as they left them. Drawing them again could change nothing (each
// step only writes pens, whatever was there), so nothing is drawn; the host
// is still told that the UI is on the coming frame.
void picture_show() {
  UiTextState& t = text_state;
  if (t.recording.empty()) return;
  if (!Machine->screen) {
    t.recording.clear();
    return;
  }
  PixelBitmap& screen = *Machine->screen;
  const UiPictureContext context = picture_context();
  ClipRect area = no_area;
  for (const UiDrawStep& step : t.recording) area = area_union(area, step_area(screen, step));

  // The same picture as before, else the one unused the longest makes room.
  UiShownPicture* slot = &t.shown[0];
  bool known = false;
  for (UiShownPicture& p : t.shown) {
    if (p.context == context && p.steps == t.recording) {
      slot = &p;
      known = true;
      break;
    }
    if (p.last_use < slot->last_use) slot = &p;
  }
  slot->last_use = ++t.use_clock;
  if (known && !area_empty(area) && area_shows(screen, *slot)) {
    if (slot->ui_drawn) osd_ui_drawn();
    t.recording.clear();
    return;
  }

  UiOrientation ui_orientation;
  bool ui_drawn = false;
  for (const UiDrawStep& step : t.recording) ui_drawn |= step_draw(screen, step);
  slot->context = context;
  slot->steps.swap(t.recording);
  t.recording.clear();
  slot->area = area;
  slot->ui_drawn = ui_drawn;
  if (area_empty(area))
    slot->pixels.clear();
  else
    area_keep(screen, *slot);
}

void step_record(const UiDrawStep& step) { text_state.recording.push_back(step); }

// One glyph at UI (x, y).
void glyph_draw(char c, int color, int x, int y) {
  step_record({.kind = UiDrawStep::GLYPH, .x = x, .y = y, .width = 0, .height = 0,
               .value = static_cast<unsigned char>(c), .color = color});
}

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
  // A new font starts a new display: nothing drawn before counts as shown.
  text_state = UiTextState{};
  if (font) {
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

void ui_picture_begin() { ++text_state.picture_depth; }

void ui_picture_end() {
  if (text_state.picture_depth > 0 && --text_state.picture_depth == 0) picture_show();
}

void ui_pixel_run(int x, int y, int length, int entry) {
  if (!Machine->screen || length <= 0) return;
  UiPicture picture;
  step_record({.kind = UiDrawStep::RECT, .x = x, .y = y, .width = length, .height = 1, .value = entry & 3, .color = 0});
}

void ui_draw_text_items(const UiTextItem* items, int clear_first, int present_after) {
  if (clear_first && Machine->screen) {
    picture_show();  // what an open picture holds was drawn before the wipe
    osd_bitmap_wipe(Machine->screen);
  }
  if (can_draw()) {
    UiPicture picture;
    step_record({.kind = UiDrawStep::VIEW_MARK, .x = 0, .y = 0, .width = 0, .height = 0, .value = 0, .color = 0});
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
  if (present_after) {
    picture_show();  // the frame shows everything drawn so far
    osd_frame_present();
  }
}

void ui_draw_box(int x, int y, int width, int height) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  // The far edges stay inside the view as well, so that no line falls off it.
  width = std::min({width, Machine->ui_view_width, Machine->ui_view_width - x});
  height = std::min({height, Machine->ui_view_height, Machine->ui_view_height - y});
  if (width <= 0 || height <= 0 || !Machine->screen) return;
  UiPicture picture;
  auto rect = [](int rx, int ry, int rw, int rh, int entry) {
    step_record({.kind = UiDrawStep::RECT, .x = rx, .y = ry, .width = rw, .height = rh, .value = entry, .color = 0});
  };
  rect(x, y, width, 1, UI_PEN_FOREGROUND);
  rect(x, y + height - 1, width, 1, UI_PEN_FOREGROUND);
  rect(x, y, 1, height, UI_PEN_FOREGROUND);
  rect(x + width - 1, y, 1, height, UI_PEN_FOREGROUND);
  rect(x + 1, y + 1, width - 2, height - 2, UI_PEN_BACKGROUND);
}

void ui_menu_draw(const char* const* items, const char* const* subitems, const uint8_t* highlight,
                  int selected, int arrow_flags) {
  if (!can_draw() || !items) return;
  UiPicture picture;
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
  UiPicture picture;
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
  UiPicture picture;
  for (int n = 0; text[n]; ++n) glyph_draw(text[n], 0, x + n * Machine->ui_glyph_width, y);
}
