// Element drawing, bitmap copies and rectangle fill.
//
// Every character, tile, sprite and UI glyph is drawn with draw_element: one
// element of a GraphicsSet in one colour code at a position in game
// coordinates, optionally mirrored, clipped, with one of five transparency
// rules. The screen orientation (Machine->orientation) is hidden here:
// positions, flips and clips are mirrored and exchanged before drawing, while
// the set's pixels are already stored in screen orientation. The bitmap
// copies present a source bitmap as a one-element set without colour table
// and reuse the same drawers. draw_element and bitmap_paint_rect report what
// they draw with osd_region_dirty; the copies do not.
//
// Callers: the Neo-Geo video (fix layer, background fill), the user interface
// (text, the graphics viewer, cheat watches), generic video (its bitmap
// copy) and artwork (its images from pictures and shapes, elements over a
// backdrop). Tile maps and the vector video copy with loops of their own.
#pragma once

#include <cstdint>

#include "driver.h"

struct GraphicsSet;
struct PixelBitmap;

// Transparency modes. s is the stored pixel, t the transparent value:
enum DrawMode : int {
  DRAW_OPAQUE = 0,          // always write
  DRAW_SKIP_PEN = 1,        // write when s != t
  DRAW_SKIP_COLOR = 2,      // write when pen(s) != Machine->pens[t]
  DRAW_ONTO_PEN = 3,        // write where the destination pixel is t
  DRAW_SKIP_PEN_MASK = 4,   // write when bit (s % 32) of t is clear
};

// Draws element `code` (mod the element count) of `set` in colour code
// `color` (mod the colour-code count) with its top-left corner at (x, y).
// A null clip means the whole destination. Nothing is drawn for a null set,
// a set without elements or colour codes, or a source whose depth does not
// fit the destination.
void draw_element(PixelBitmap* dest, const GraphicsSet* set, unsigned code, unsigned color,
                  int flip_x, int flip_y, int x, int y, const ClipRect* clip, int mode,
                  int transparent);
// The two drawers behind draw_element; mark_dirty reports the drawn
// rectangle to osd_region_dirty.
void draw_element_8bit(PixelBitmap* dest, const GraphicsSet* set, unsigned code, unsigned color,
                       int flip_x, int flip_y, int x, int y, const ClipRect* clip, int mode,
                       int transparent, int mark_dirty);
void draw_element_16bit(PixelBitmap* dest, const GraphicsSet* set, unsigned code,
                        unsigned color, int flip_x, int flip_y, int x, int y,
                        const ClipRect* clip, int mode, int transparent, int mark_dirty);
// Scaled by 16.16 factors (0x10000 = natural size). Only DRAW_SKIP_PEN and
// DRAW_SKIP_COLOR draw; the set must have a colour table. The image is
// clipped to the clip and to the destination; a scale that gives no pixel
// draws nothing.
void draw_element_zoomed(PixelBitmap* dest, const GraphicsSet* set, unsigned code,
                         unsigned color, int flip_x, int flip_y, int x, int y,
                         const ClipRect* clip, int mode, int transparent, int scale_x,
                         int scale_y);

// Copies the whole source (same depth as the destination) with its top-left
// corner at (x, y); pixels are copied as they are.
void bitmap_blit(PixelBitmap* dest, PixelBitmap* source, int flip_x, int flip_y, int x, int y,
                 const ClipRect* clip, int mode, int transparent);
// Copies the source wrapped around by per-row-band or per-column-band scroll
// values. A null clip stands for the whole destination. With both counts
// above 1 nothing is drawn.
void bitmap_blit_scrolled(PixelBitmap* dest, PixelBitmap* source, int row_count,
                          const int* row_scroll, int column_count, const int* column_scroll,
                          const ClipRect* clip, int mode, int transparent);
// Copies an 8-bit source scaled by 16.16 factors; only modes 1 and 2 draw.
void bitmap_blit_zoomed(PixelBitmap* dest, PixelBitmap* source, int flip_x, int flip_y, int x,
                        int y, const ClipRect* clip, int mode, int transparent, int scale_x,
                        int scale_y);
// Fills the clip (null: the whole bitmap) with one pen and marks it dirty.
void bitmap_paint_rect(PixelBitmap* dest, int pen, const ClipRect* clip);
