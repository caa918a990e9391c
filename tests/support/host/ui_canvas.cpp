/*
 * Sets up a machine in memory and lets a test read back the pens the UI drew into its bitmap.
 * UiCanvas points the global Machine at its own definitions, bitmap and glyphs, and text_at
 * compares the result with the font data. UiKeys scripts the host's keys, and UiPresents replaces
 * the audio step of a presentation to call the test's function. That function and its counter are
 * file-wide, so only one UiPresents may be alive at a time.
 */
#include "support/host/ui_canvas.h"

#include <algorithm>

#include "video/graphics_decode.h"
#include "host/display.h"
#include "host/input.h"
#include "host/present.h"
#include "ui/uifont.h"
#include "ui/uitext.h"

UiCanvas::UiCanvas(int width, int height, int left, int top, int view_width, int view_height, int depth,
                   uint32_t screen_flags, uint32_t ui_orientation) {
  machine_.bitmap_width = static_cast<uint32_t>(width);
  machine_.bitmap_height = static_cast<uint32_t>(height);
  machine_.screen_flags = screen_flags;
  machine_.frame_rate = 60;
  game_.name = "uitest";
  game_.machine = &machine_;
  Machine->machine = &machine_;
  Machine->game = &game_;
  // Set before the bitmap is built, so that its width and height are not swapped.
  Machine->orientation = 0;
  Machine->ui_view_orientation = ui_orientation;
  screen_ = osd_bitmap_build(width, height, depth);
  Machine->screen = screen_;
  Machine->ui_view_left = left;
  Machine->ui_view_top = top;
  Machine->ui_view_width = view_width;
  Machine->ui_view_height = view_height;
  Machine->ui_glyphs = ui_glyphs_create();
  if (Machine->ui_glyphs) {
    uint16_t* table = Machine->ui_glyphs->color_lookup;
    // Two entries per color, ground then ink: color 0 is white on black, color 1 black on white.
    // Neither uses pen 0, so drawn ground differs from untouched bitmap.
    table[0] = UI_CANVAS_BLACK;
    table[1] = UI_CANVAS_WHITE;
    table[2] = UI_CANVAS_WHITE;
    table[3] = UI_CANVAS_BLACK;
  }
  clear();
}

UiCanvas::~UiCanvas() {
  free_graphics_set(Machine->ui_glyphs);
  // Cleared so that Machine does not keep a pointer to the freed glyphs.
  Machine->ui_glyphs = nullptr;
  Machine->screen = nullptr;
  osd_bitmap_discard(screen_);
}

void UiCanvas::clear() {
  if (screen_) osd_bitmap_wipe(screen_);
}

int UiCanvas::pen(int x, int y) const {
  if (!screen_ || x < 0 || y < 0 || x >= screen_->width || y >= screen_->height) return UI_CANVAS_UNTOUCHED;
  if (screen_->depth == 16) return reinterpret_cast<const uint16_t*>(screen_->rows[y])[x];
  return screen_->rows[y][x];
}

int UiCanvas::ui_pen(int x, int y) const { return pen(x + Machine->ui_view_left, y + Machine->ui_view_top); }

testing::AssertionResult UiCanvas::text_at(const std::string& text, int x, int y, int color) const {
  const int gw = Machine->ui_glyph_width, gh = Machine->ui_glyph_height;
  const auto font = ui_font_data();
  const int ink = color ? UI_CANVAS_BLACK : UI_CANVAS_WHITE;
  const int paper = color ? UI_CANVAS_WHITE : UI_CANVAS_BLACK;
  for (size_t n = 0; n < text.size(); ++n) {
    const int code = static_cast<unsigned char>(text[n]) % UI_FONT_GLYPHS;
    for (int row = 0; row < gh; ++row)
      for (int col = 0; col < gw; ++col) {
        // Scales the cell back to the 6 x 8 font, so glyphs must be at least that size. In a 12 x
        // 16 cell, row 5 reads font row 5 / 2 = 2 and column 7 reads font column 3, which is bit
        // 4.
        const uint8_t bits = font[static_cast<size_t>(code * 8 + row / (gh / 8))];
        const bool set = (bits >> (7 - col / (gw / 6))) & 1;
        const int got = ui_pen(x + static_cast<int>(n) * gw + col, y + row);
        if (got != (set ? ink : paper))
          return testing::AssertionFailure() << "character " << n << " ('" << text[n] << "') of \"" << text
                                             << "\" differs at cell pixel (" << col << ", " << row << ")";
      }
  }
  return testing::AssertionSuccess();
}

int UiCanvas::count_in_row(int y, int x0, int x1, int wanted) const {
  int count = 0;
  // The comparison adds 1 or 0; x0 = 10 and x1 = 14 look at four pixels.
  for (int x = x0; x < x1; ++x) count += ui_pen(x, y) == wanted;
  return count;
}

UiKeys::UiKeys() { input_script_begin(); }
UiKeys::~UiKeys() { input_script_end(); }

void UiKeys::hold(int host_code, bool held) {
  input_script_key(host_code, held ? 1 : 0);
  if (!held) osd_key_down_once(host_code);
}

namespace {
// Kept outside the class because the hook is a plain function pointer, and a lambda that captures
// cannot become one.
std::function<void(int)> present_each;
int present_count = 0;
int (*saved_sound_update)() = nullptr;
}  // namespace

UiPresents::UiPresents(std::function<void(int)> each) {
  present_each = std::move(each);
  present_count = 0;
  saved_sound_update = present_services.sound_output_update;
  // The audio step opens every presentation.
  present_services.sound_output_update = [] {
    // Counted up before the call, so the first presentation is number 1.
    present_each(++present_count);
    return 0;
  };
}

UiPresents::~UiPresents() {
  // Restored before present_each is emptied, since calling an empty std::function throws.
  present_services.sound_output_update = saved_sound_update;
  present_each = nullptr;
}

int UiPresents::count() const { return present_count; }
