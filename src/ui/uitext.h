// Text drawing of the user interface: the UI font, the UI view (the part of
// the screen bitmap the player sees, in the UI's own orientation) and the
// primitives every menu and screen draws with: text item lists with word
// wrap, framed boxes, menus with a scrolling window and message windows.
//
// Coordinates are UI coordinates: origin at the top-left of the view as the
// player sees it, in pixels. Drawing goes into Machine->screen over the game
// picture; with no screen (or, for text, no font) nothing is drawn.
#pragma once

#include <cstdint>

struct GraphicsSet;

struct UiTextItem {
  const char* text;   // null ends a list
  int color;          // 0 normal (white on black), 1 inverse
  int x, y;
};

// Colour-table entries of the UI (filled by the host's colour set-up).
constexpr int UI_PEN_BACKGROUND = 0;
constexpr int UI_PEN_FOREGROUND = 1;

// The font as a graphics set for the running machine (cell 6x8, 12x8 for
// double-width pixels, 12x16 for views of at least 420x420); null when the
// set cannot be made. The caller owns it.
GraphicsSet* ui_glyphs_create();
// The rectangle of the screen bitmap the host shows (inclusive).
void ui_set_view_rect(int min_x, int min_y, int max_x, int max_y);
void ui_draw_text_items(const UiTextItem* items, int clear_first, int present_after);
void ui_draw_box(int x, int y, int width, int height);
// items: null-ended; subitems and highlight: null or parallel arrays;
// arrow_flags bit 0 a decrease marker, bit 1 an increase marker.
void ui_menu_draw(const char* const* items, const char* const* subitems, const uint8_t* highlight,
                  int selected, int arrow_flags);
void ui_message_window(const char* text);
void ui_draw_string(const char* text, int x, int y);

// What is drawn between ui_picture_begin and the matching ui_picture_end
// (they nest) is one picture, drawn as the outermost end is reached. A
// picture is not drawn again while the screen bitmap still shows it: the
// same drawing in the same view, font and colours, over pixels that are as
// it left them. Each drawing call here is a picture of its own when none is
// open; a screen that draws several parts (a box and a window over it) makes
// them one picture, so that its unchanged frames cost no drawing. A wipe or
// a frame presented by ui_draw_text_items first draws what is recorded.
void ui_picture_begin();
void ui_picture_end();
class UiPicture {
 public:
  UiPicture() { ui_picture_begin(); }
  ~UiPicture() { ui_picture_end(); }
  UiPicture(const UiPicture&) = delete;
  UiPicture& operator=(const UiPicture&) = delete;
};

// A run of `length` pixels from (x, y) to the right in colour-table entry
// `entry`, clipped to the screen bitmap and marked changed.
void ui_pixel_run(int x, int y, int length, int entry);

// The message window's work buffer; longer wrapped texts are cut.
constexpr int UI_MESSAGE_BUFFER = 2048;
