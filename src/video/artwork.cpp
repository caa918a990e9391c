/*
 * Builds pictures that lie behind or over the game screen, from a PNG or a list of shapes, and
 * merges them into 8-bit bitmaps. An image keeps its own colour numbers in index_image; adding
 * first_pen gives the entry in the game's colour table, and artwork_pens_assign turns that into
 * host pens in pens_image. Drawing reads pens_image, so pens must be assigned after every change
 * of Machine->pens. For overlays, artwork_build_overlay_alpha has to run before
 * overlay_pens_assign, which resolves the shade table it made. Backdrop drawing depends on a
 * shared table of black pens that artwork_black_pens_update refreshes.
 */
#include "video/artwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "video/drawing.h"
#include "video/graphics_decode.h"
#include "run_options.h"
#include "log.h"
#include "osd.h"
#include "video/palette.h"
#include "formats/png.h"

namespace {

// Indexed by host pen, nonzero where the pen reads back as pure black. It is all zero until the
// first artwork_black_pens_update, and until then artwork_copy_onto_black replaces nothing.
uint8_t black_pens[256] = {};

bool swapping() { return Machine->orientation & ORIENTATION_SWAP_XY; }

// A bitmap of the screen's size (osd_bitmap_build takes game orientation).
PixelBitmap* bitmap_like_screen() {
  const PixelBitmap* s = Machine->screen;
  if (s == nullptr) return nullptr;
  // The screen's own sizes are already swapped, so they are exchanged again here: a swapped screen
  // of 224x288 is requested as 288x224.
  return swapping() ? osd_bitmap_build(s->height, s->width, 8) : osd_bitmap_build(s->width, s->height, 8);
}

// Sets one byte per pixel, so the bitmap must be 8 bits deep.
void clear_bitmap(PixelBitmap* b, uint8_t pen) {
  for (int y = 0; y < b->height; y++) std::memset(b->rows[y], pen, size_t(b->width));
}

// Gives either a complete image or null, also when there is no screen yet. Only vector machines
// get a vector_image; for others it stays null, and later code tests for that.
ArtworkImage* artwork_new() {
  // Owned by the caller from here on; artwork_release frees it.
  ArtworkImage* a = std::make_unique<ArtworkImage>().release();
  a->index_image = bitmap_like_screen();
  a->pens_image = bitmap_like_screen();
  const bool vector = Machine->machine && (Machine->machine->screen_flags & VIDEO_TYPE_VECTOR);
  if (vector) a->vector_image = bitmap_like_screen();
  if (a->index_image == nullptr || a->pens_image == nullptr || (vector && a->vector_image == nullptr)) {
    log_write("Not enough memory for artwork!\n");
    artwork_release(a);
    return nullptr;
  }
  // Pixels that no picture or shape covers keep index 0, which is the artwork's first colour and
  // not a "no artwork" mark.
  clear_bitmap(a->index_image, 0);
  clear_bitmap(a->pens_image, 0);
  if (a->vector_image) clear_bitmap(a->vector_image, 0);
  return a;
}

bool modifies_palette() {
  return Machine->machine && (Machine->machine->screen_flags & VIDEO_MODIFIES_PALETTE);
}

// Exactly max_colors is still accepted; the limit is the last allowed count.
bool too_many_colors(int found, int max_colors) {
  if (found <= max_colors) return false;
  log_write("Too many colors in overlay.\n");
  log_write("Colors found: %d  Max Allowed: %d\n", found, max_colors);
  return true;
}

struct Hsv {
  double h, s, v;
};

// Takes components from 0 to 1 and gives hue in degrees from 0 up to 360, saturation and value
// from 0 to 1. Black and greys return early with hue 0, which also keeps both divisions away from
// zero.
Hsv rgb_to_hsv(double r, double g, double b) {
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  Hsv out{0, 0, max};
  if (max <= 0) return out;
  out.s = (max - min) / max;
  if (max == min) return out;
  const double delta = max - min;
  // The exact comparisons work because max is a copy of one of the components. On a tie either
  // branch gives the same hue: red and green both at max, blue at min, is 1 or 2 - 1, so 60
  // degrees.
  if (max == r) out.h = (g - b) / delta;
  else if (max == g) out.h = 2 + (b - r) / delta;
  else out.h = 4 + (r - g) / delta;
  out.h *= 60;
  // Hues between magenta and red come out negative: (1, 0, 0.5) gives -0.5, then -30, and wraps to
  // 330.
  if (out.h < 0) out.h += 360;
  return out;
}

void hsv_to_rgb(const Hsv& c, uint8_t* rgb) {
  double r, g, b;
  if (c.s <= 0) {
    r = g = b = c.v;
  } else {
    const double h = c.h / 60;
    // The remainder maps a hue of exactly 360 back to sector 0.
    const int sector = int(h) % 6;
    const double f = h - int(h);
    const double p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
    switch (sector) {
      case 0: r = c.v, g = t, b = p; break;
      case 1: r = q, g = c.v, b = p; break;
      case 2: r = p, g = c.v, b = t; break;
      case 3: r = p, g = q, b = c.v; break;
      case 4: r = t, g = p, b = c.v; break;
      default: r = c.v, g = p, b = q; break;
    }
  }
  // Clamped first, because converting a double outside the byte range is undefined. The conversion
  // truncates: 0.5 becomes 127.
  rgb[0] = uint8_t(std::clamp(r, 0.0, 1.0) * 255);
  rgb[1] = uint8_t(std::clamp(g, 0.0, 1.0) * 255);
  rgb[2] = uint8_t(std::clamp(b, 0.0, 1.0) * 255);
}

// Shades per translucent colour: a base share, plus a share of the rest of
// the budget by the colour's pixel count.
std::vector<int> artwork_count_shades(const ArtworkImage* a, int budget) {
  std::vector<long> pixels(size_t(a->alpha_count), 0);
  long total = 0;
  for (int y = 0; y < a->index_image->height; y++)
    for (int x = 0; x < a->index_image->width; x++) {
      // Translucent colours hold the lowest indices, so this one comparison leaves out the opaque
      // pixels.
      const int i = a->index_image->rows[y][x];
      if (i < a->alpha_count) {
        pixels[size_t(i)]++;
        total++;
      }
    }
  int base = 3;
  if (budget - a->palette_count - 3 * a->alpha_count < 0) {
    base = 0;
    log_write("Too many colors in overlay. Vector colors may be wrong.\n");
  }
  // The base shares are taken off the budget, but alpha_count is added back because each colour's
  // first shade is its own palette entry, already counted in palette_count. With budget 256, 10
  // colours, 4 of them translucent and base 3, the divisor is 238; 76800 translucent pixels give a
  // quotient of 322, so a colour covering 32200 pixels gets 3 + 100 shades.
  const long divisor = long(budget) - a->palette_count + a->alpha_count - long(base) * a->alpha_count;
  const long quotient = divisor > 0 ? total / divisor : 0;
  std::vector<int> shades(size_t(a->alpha_count), base);
  // No translucent pixels, or a budget without room: the base share only.
  if (quotient > 0)
    for (size_t i = 0; i < shades.size(); i++) shades[i] += int(pixels[i] / quotient);
  return shades;
}

}  // namespace

void artwork_release(ArtworkImage* artwork) {
  if (artwork == nullptr) return;
  osd_bitmap_discard(artwork->pens_image);
  osd_bitmap_discard(artwork->index_image);
  osd_bitmap_discard(artwork->vector_image);
  std::unique_ptr<ArtworkImage> owner(artwork);
}

// Returns null when artwork is switched off, memory runs out, the picture fails to load or it has
// too many colours. Otherwise the caller owns the image and frees it with artwork_release.
ArtworkImage* artwork_from_png(const char* file_name, int first_pen, int max_colors) {
  if (!options.artwork) return nullptr;
  ArtworkImage* a = artwork_new();
  if (a == nullptr) return nullptr;
  a->first_pen = first_pen;
  PixelBitmap* picture = nullptr;
  // The loader fills the palette and alpha straight into the image, and the colour count is known
  // only after loading, so the failure path has to drop both the picture and the image.
  if (!png_load_artwork_image(file_name, &picture, &a->palette, &a->palette_count, &a->alpha,
                              &a->alpha_count) ||
      too_many_colors(a->palette_count, max_colors)) {
    osd_bitmap_discard(picture);
    artwork_release(a);
    return nullptr;
  }
  // Scale factors in game orientation, as the copy takes them.
  const int target_w = swapping() ? a->index_image->height : a->index_image->width;
  const int target_h = swapping() ? a->index_image->width : a->index_image->height;
  const int image_w = swapping() ? picture->height : picture->width;
  const int image_h = swapping() ? picture->width : picture->height;
  // An empty picture would divide by zero; it is skipped and the image stays at index 0.
  if (image_w > 0 && image_h > 0) {
    // Factors are 16.16 fixed point: a 640 pixel picture on a 320 pixel target gives 32768, one
    // half. The shift is done in 64 bits because widths from 32768 up would overflow an int.
    const int scale_x = int((int64_t(target_w) << 16) / image_w);
    const int scale_y = int((int64_t(target_h) << 16) / image_h);
    // Skipping pen 0 loses nothing, since the target already holds 0 everywhere.
    bitmap_blit_zoomed(a->index_image, picture, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0, scale_x,
                       scale_y);
  }
  osd_bitmap_discard(picture);
  // A machine that changes its palette while running takes the artwork colours at once. For others
  // pens_image stays zero until the pens are assigned later.
  if (modifies_palette()) artwork_apply_palette(a);
  return a;
}

// Returns a square of 2 * radius pixels with a filled disc in `pen` and 255 outside it, so a
// caller can skip 255 when copying. The caller discards the bitmap; null means a radius out of
// range or no memory.
PixelBitmap* artwork_circle_bitmap(int radius, int pen) {
  if (radius < 1 || radius > 4096) return nullptr;
  PixelBitmap* b = osd_bitmap_build(2 * radius, 2 * radius, 8);
  if (b == nullptr) {
    log_write("Not enough memory for artwork!\n");
    return nullptr;
  }
  clear_bitmap(b, 255);
  auto span = [&](int row, int col, int length) {
    if (row < 0 || row >= b->height) return;
    const int from = std::max(col, 0), to = std::min(col + length, b->width);
    if (from < to) std::memset(b->rows[row] + from, pen, size_t(to - from));
  };
  int x = radius, y = 0, decision = 1 - radius;
  // Midpoint circle: x and y walk one eighth of the outline, and symmetry turns each step into
  // four full rows. A negative decision keeps x, otherwise x moves inward. Radius 2 fills columns
  // 1 to 2 of the outer rows and 0 to 3 of the two middle rows.
  while (y < x) {
    y++;
    if (decision < 0) {
      decision += 2 * y + 1;
    } else {
      x--;
      decision += 2 * (y - x) + 1;
    }
    span(radius - x, radius - y, 2 * y);
    span(radius + x - 1, radius - y, 2 * y);
    span(radius - y, radius - x, 2 * x);
    span(radius + y - 1, radius - x, 2 * x);
  }
  return b;
}

// The list ends at the first element with a negative left; a null list gives an image without
// colours. Two walks over the list are needed, because an element's final index is known only once
// all colours have been collected. Later elements paint over earlier ones.
ArtworkImage* artwork_from_elements(const OverlayElement* elements, int first_pen, int max_colors) {
  ArtworkImage* a = artwork_new();
  if (a == nullptr) return nullptr;
  a->first_pen = first_pen;
  // The per-colour arrays hold 256 colours.
  const int limit = std::min(max_colors, 256);
  // One entry per colour: r, g, b and alpha (255 opaque) all alike.
  struct Colour {
    // Alpha is part of the comparison, so the same red at two opacities counts as two colours.
    uint8_t r, g, b, alpha;
    bool operator==(const Colour&) const = default;
  };
  std::vector<Colour> colours;
  std::vector<size_t> element_colour;
  for (const OverlayElement* e = elements; e && e->left >= 0; e++) {
    const Colour c = {e->r, e->g, e->b, e->alpha};
    size_t found = size_t(std::find(colours.begin(), colours.end(), c) - colours.begin());
    if (found == colours.size()) {
      if (too_many_colors(int(colours.size()) + 1, limit)) {
        artwork_release(a);
        return nullptr;
      }
      colours.push_back(c);
    }
    element_colour.push_back(found);
  }
  // The translucent colours take the first indices, in the order they came:
  // the overlay's shade tables cover indices 0 .. alpha_count - 1.
  std::vector<int> index(colours.size());
  // The first pass numbers the translucent colours, the second the opaque ones. Alphas 255, 128,
  // 255, 64 receive indices 2, 0, 3, 1.
  for (int pass = 0; pass < 2; pass++)
    for (size_t i = 0; i < colours.size(); i++) {
      const bool translucent = colours[i].alpha != 255;
      if (translucent != (pass == 0)) continue;
      index[i] = a->palette_count++;
      a->palette.insert(a->palette.end(), {colours[i].r, colours[i].g, colours[i].b});
      if (translucent) {
        a->alpha.push_back(colours[i].alpha);
        a->alpha_count++;
      }
    }
  // Pads with zeros so that alpha has an entry for every palette colour; shade building reads only
  // those below alpha_count.
  a->alpha.resize(size_t(a->palette_count));
  size_t k = 0;
  for (const OverlayElement* e = elements; e && e->left >= 0; e++, k++) {
    const int color = index[element_colour[k]];
    // A bottom of -1 marks a circle: left and top are its centre and right is its radius. Centre
    // (100, 50) with radius 10 is placed at (90, 40). If no circle can be made, the element is
    // left out.
    if (e->bottom == -1) {
      PixelBitmap* circle = artwork_circle_bitmap(e->right, color);
      if (circle) {
        bitmap_blit(a->index_image, circle, 0, 0, e->left - e->right, e->top - e->right, nullptr,
                    DRAW_SKIP_PEN, 255);
        osd_bitmap_discard(circle);
      }
    } else {
      const ClipRect r = {.min_x = e->left, .max_x = e->right, .min_y = e->top, .max_y = e->bottom};
      bitmap_paint_rect(a->index_image, color, &r);
    }
  }
  if (modifies_palette()) artwork_apply_palette(a);
  return a;
}

// The first element sets the reference size, from its right and bottom plus one, and the whole
// list is rescaled in place to the given screen size. With a reference width of 256 and a target
// of 512 the factor is 131072, so left 100 becomes 200. The factors are computed before the loop
// because the first element is rescaled too.
void artwork_fit_elements(OverlayElement* elements, int width, int height) {
  if (elements == nullptr || elements[0].left < 0) return;
  if (swapping()) std::swap(width, height);
  const int64_t ref_w = int64_t(elements[0].right) + 1, ref_h = int64_t(elements[0].bottom) + 1;
  if (ref_w <= 0 || ref_h <= 0) return;
  const int64_t fx = (int64_t(width) << 16) / ref_w, fy = (int64_t(height) << 16) / ref_h;
  for (OverlayElement* e = elements; e->left >= 0; e++) {
    e->left = int((e->left * fx) >> 16);
    e->right = int((e->right * fx) >> 16);
    e->top = int((e->top * fy) >> 16);
    // The circle mark must survive: doubling -1 would give -2 and turn the circle into a
    // rectangle. A circle's radius lies in right, so it follows the horizontal factor.
    if (e->bottom != -1) e->bottom = int((e->bottom * fy) >> 16);
  }
}

// Must run again whenever Machine->pens changes, as pens_image keeps copies of the pens. Colours
// beyond the game's colour table become pen 0 instead of reading past its end.
void artwork_pens_assign(ArtworkImage* a) {
  if (a == nullptr || Machine->pens == nullptr) return;
  const int colors = Machine->machine ? int(Machine->machine->color_count) : 0;
  for (int y = 0; y < a->index_image->height; y++)
    for (int x = 0; x < a->index_image->width; x++) {
      const int c = a->first_pen + a->index_image->rows[y][x];
      a->pens_image->rows[y][x] = c < colors ? uint8_t(Machine->pens[c]) : 0;
    }
}

void artwork_apply_palette(ArtworkImage* a) {
  if (a == nullptr) return;
  for (int i = 0; i < a->palette_count; i++)
    palette_change_color(a->first_pen + i, a->palette[size_t(i) * 3], a->palette[size_t(i) * 3 + 1],
                         a->palette[size_t(i) * 3 + 2]);
  // The pens are looked up last, so that pens_image reflects the table after the palette update.
  palette_update_pens();
  artwork_pens_assign(a);
}

// Writes the overlay's colours into `palette`, three bytes for each game colour, and fills
// alpha_colors with a row of 256 levels for each translucent colour. These are colour numbers, not
// pens; overlay_pens_assign resolves them later. Returns 0 for a null argument, else 1.
int artwork_build_overlay_alpha(ArtworkImage* a, uint8_t* palette, int budget) {
  if (a == nullptr || palette == nullptr) return 0;
  const int colors = Machine->machine ? int(Machine->machine->color_count) : 0;
  a->alpha_colors.assign(size_t(a->alpha_count) * 256, 0);
  a->alpha_table.assign(size_t(a->alpha_count) * 256, 0);
  const std::vector<int> shades = artwork_count_shades(a, budget);
  for (int i = 0; i < a->palette_count && a->first_pen + i < colors; i++)
    std::memcpy(&palette[size_t(a->first_pen + i) * 3], &a->palette[size_t(i) * 3], 3);
  int next = a->first_pen + a->palette_count;   // where the extra shades go
  for (int i = 0; i < a->alpha_count; i++) {
    const uint8_t* p = &a->palette[size_t(i) * 3];
    Hsv c = rgb_to_hsv(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
    // Alpha dims the colour to its darkest shade: full value with alpha 128 gives about 0.5. This
    // replaces the undimmed entry copied above.
    c.v = c.v * a->alpha[size_t(i)] / 255.0;
    if (a->first_pen + i < colors) hsv_to_rgb(c, &palette[size_t(a->first_pen + i) * 3]);
    // Shades beyond the game palette are not made.
    const int n = std::max(1, std::min(shades[size_t(i)], colors - next + 1));
    const int first_extra = next;
    // Extra shades rise evenly to full value: from 0.5 with n = 3 they are 0.75 and 1.0. With n =
    // 1 the loop does not run, so n - 1 is never a zero divisor.
    for (int k = 1; k < n; k++) {
      Hsv shade = c;
      shade.v = c.v + (1 - c.v) * k / (n - 1);
      hsv_to_rgb(shade, &palette[size_t(next) * 3]);
      next++;
    }
    for (int b = 0; b < 256; b++) {
      // Splits the 256 levels evenly over the shades. With n = 4, levels 0 to 63 use the colour's
      // own entry, 64 to 127 the first extra one and 192 to 255 the brightest.
      const int m = n * b / 256;
      a->alpha_colors[size_t(i) * 256 + size_t(b)] =
          uint16_t(m == 0 ? a->first_pen + i : first_extra + m - 1);
    }
  }
  return 1;
}

// Refreshes everything that depends on host pens: pens_image, the pen form of the shade table and
// the brightness of each pen. It also resets vector_image to the background pen, so anything drawn
// there is lost.
void overlay_pens_assign(ArtworkImage* a) {
  if (a == nullptr) return;
  artwork_pens_assign(a);
  if (Machine->pens == nullptr) return;
  for (size_t j = 0; j < a->alpha_colors.size(); j++)
    a->alpha_table[j] = uint8_t(Machine->pens[a->alpha_colors[j]]);
  for (int pen = 0; pen < 256; pen++) {
    uint8_t r, g, b;
    osd_pen_read(pen, &r, &g, &b);
    // The weights add up to 1000, so white stays 255 and the result fits a byte; pure green gives
    // 180.
    a->brightness[pen] = uint8_t((222 * r + 707 * g + 71 * b) / 1000);
  }
  if (a->vector_image) clear_bitmap(a->vector_image, uint8_t(Machine->pens[0]));
}

// Returns 1 if any pen became black or stopped being black since the last call. The loop does not
// stop at the first change, because the whole table has to be current.
int artwork_black_pens_update() {
  int changed = 0;
  for (int pen = 0; pen < 256; pen++) {
    uint8_t r, g, b;
    osd_pen_read(pen, &r, &g, &b);
    const uint8_t black = (r | g | b) == 0;
    if (black_pens[pen] != black) changed = 1;
    black_pens[pen] = black;
  }
  return changed;
}

const uint8_t* artwork_black_pens() { return black_pens; }

// Replaces only those pixels of dest whose pen is black. x, y and clip are in game orientation,
// while source must already be in screen orientation, as its pixels are copied without turning.
void artwork_copy_onto_black(PixelBitmap* dest, PixelBitmap* source, int x, int y,
                             const ClipRect* clip) {
  if (dest == nullptr || source == nullptr || dest->depth != 8 || source->depth != 8) return;
  const uint32_t o = Machine->orientation;
  // Into screen coordinates, as the element drawers do.
  int left = x, top = y;
  ClipRect c = clip ? *clip : ClipRect{0, (o & ORIENTATION_SWAP_XY) ? dest->height - 1 : dest->width - 1,
                                       0, (o & ORIENTATION_SWAP_XY) ? dest->width - 1 : dest->height - 1};
  // The swap comes before the flips, since those mirror within dest's real width and height.
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(left, top);
    c = {c.min_y, c.max_y, c.min_x, c.max_x};
  }
  // Mirroring exchanges the clip's ends. In a 320 pixel wide dest, a 100 pixel source at 10 moves
  // to 210, and a clip of 10 to 109 becomes 210 to 309.
  if (o & ORIENTATION_FLIP_X) {
    left = dest->width - source->width - left;
    c = {dest->width - 1 - c.max_x, dest->width - 1 - c.min_x, c.min_y, c.max_y};
  }
  if (o & ORIENTATION_FLIP_Y) {
    top = dest->height - source->height - top;
    c = {c.min_x, c.max_x, dest->height - 1 - c.max_y, dest->height - 1 - c.min_y};
  }
  // Intersecting position, clip and dest keeps the row and column indices valid in both bitmaps,
  // even for a source partly off screen.
  const int x1 = std::max({left, c.min_x, 0});
  const int x2 = std::min({left + source->width - 1, c.max_x, dest->width - 1});
  const int y1 = std::max({top, c.min_y, 0});
  const int y2 = std::min({top + source->height - 1, c.max_y, dest->height - 1});
  if (x1 > x2 || y1 > y2) return;
  for (int sy = y1; sy <= y2; sy++)
    for (int sx = x1; sx <= x2; sx++)
      if (black_pens[dest->rows[sy][sx]]) dest->rows[sy][sx] = source->rows[sy - top][sx - left];
  osd_region_dirty(x1, y1, x2, y2, 0);
}

void artwork_draw_element_backdrop(PixelBitmap* dest, const GraphicsSet* set, unsigned code,
                                   unsigned color, int flip_x, int flip_y, int x, int y,
                                   const ClipRect* clip, PixelBitmap* backdrop) {
  if (dest == nullptr || set == nullptr || backdrop == nullptr) return;
  // Drawn opaque, so that the element's black pixels first overwrite whatever backdrop or older
  // element was there.
  draw_element(dest, set, code, color, flip_x, flip_y, x, y, clip, DRAW_OPAQUE, 0);
  // The element's pens are in place: its black ones show the backdrop,
  // which covers the screen from game position (0, 0).
  const int w = swapping() ? set->height : set->width, h = swapping() ? set->width : set->height;
  // Limits the copy to this element's cell, so black pixels elsewhere on the screen are not
  // touched.
  ClipRect area = {.min_x = x, .max_x = x + w - 1, .min_y = y, .max_y = y + h - 1};
  if (clip) {
    area.min_x = std::max(area.min_x, clip->min_x);
    area.max_x = std::min(area.max_x, clip->max_x);
    area.min_y = std::max(area.min_y, clip->min_y);
    area.max_y = std::min(area.max_y, clip->max_y);
  }
  if (area.min_x > area.max_x || area.min_y > area.max_y) return;
  artwork_copy_onto_black(dest, backdrop, 0, 0, &area);
}

// Every pixel that differs from the background pen takes the overlay's colour at that place,
// whatever its own colour was. The overlay's pens must have been assigned before.
void artwork_overlay_simple(PixelBitmap* dest, const ArtworkImage* a) {
  if (dest == nullptr || a == nullptr || dest->depth != 8 || Machine->pens == nullptr) return;
  const uint8_t background = uint8_t(Machine->pens[0]);
  const int w = std::min(dest->width, a->pens_image->width);
  const int h = std::min(dest->height, a->pens_image->height);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (dest->rows[y][x] != background) dest->rows[y][x] = a->pens_image->rows[y][x];
}
