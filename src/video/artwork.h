// Artwork: backdrops and overlays of vector cabinets, as images of screen
// size taken from a PNG file or built from coloured rectangles and circles.
// Their colours occupy game colours from first_pen on. A backdrop is copied
// behind the picture; an overlay tints the vector beams passing under its
// translucent colours through tables of brighter shades. Made only with the
// "artwork" option on; the vector video and the Atari vector generators
// create, remap, draw and release them.
#pragma once

#include <cstdint>
#include <vector>

#include "driver.h"

struct GraphicsSet;
struct PixelBitmap;

struct ArtworkImage {
  PixelBitmap* pens_image = nullptr;    // host pens, ready to copy
  PixelBitmap* index_image = nullptr;   // artwork colour indices
  PixelBitmap* vector_image = nullptr;  // vector machines only
  std::vector<uint8_t> palette;         // r, g, b per artwork colour
  int palette_count = 0;
  std::vector<uint8_t> alpha;           // one per translucent colour
  int alpha_count = 0;                  // colours 0 .. alpha_count - 1 are translucent
  int first_pen = 0;
  uint8_t brightness[256] = {};         // luminance of each host pen
  // alpha_count x 256: for translucent colour i and beam brightness b, the
  // game colour to show (alpha_colors) and its host pen (alpha_table).
  std::vector<uint16_t> alpha_colors;
  std::vector<uint8_t> alpha_table;
};

// Ended by an element whose first field is negative; bottom -1 marks a
// circle (left = centre x, right = radius, top = centre y). Game orientation.
struct OverlayElement {
  int left, right, top, bottom;
  uint8_t r, g, b, alpha;   // alpha 255 = opaque
};

ArtworkImage* artwork_from_png(const char* file_name, int first_pen, int max_colors);
ArtworkImage* artwork_from_elements(const OverlayElement* elements, int first_pen, int max_colors);
// Scales a list whose first element spans the reference screen.
void artwork_fit_elements(OverlayElement* elements, int width, int height);
// A 2r x 2r bitmap of pen 255 with a filled circle of `pen`; null for r < 1.
PixelBitmap* artwork_circle_bitmap(int radius, int pen);
void artwork_apply_palette(ArtworkImage* artwork);
// Builds the shade tables and writes the shades into the game palette under
// construction (r, g, b per game colour, Machine->machine->color_count
// entries); 1 on success.
int artwork_build_overlay_alpha(ArtworkImage* artwork, uint8_t* palette, int budget);
void artwork_pens_assign(ArtworkImage* artwork);
void overlay_pens_assign(ArtworkImage* artwork);
void artwork_release(ArtworkImage* artwork);
// 1 when the table of black host pens changed.
int artwork_black_pens_update();
const uint8_t* artwork_black_pens();
// Copies `source` (game position x, y) where the destination shows black.
void artwork_copy_onto_black(PixelBitmap* dest, PixelBitmap* source, int x, int y,
                             const ClipRect* clip);
// Draws an element like draw_element (opaque); where its pen is black the
// backdrop's pixel is written instead.
void artwork_draw_element_backdrop(PixelBitmap* dest, const GraphicsSet* set, unsigned code,
                                   unsigned color, int flip_x, int flip_y, int x, int y,
                                   const ClipRect* clip, PixelBitmap* backdrop);
// Every destination pixel other than game colour 0's pen takes the artwork's.
void artwork_overlay_simple(PixelBitmap* dest, const ArtworkImage* artwork);
