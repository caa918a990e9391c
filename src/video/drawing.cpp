/*
 * Elements and whole bitmaps are drawn by one shared path: the public calls pick a pixel type by
 * destination depth, and draw_element_any checks the set, turns position, flips and clip into
 * screen coordinates and cuts the rectangle down to what is visible. That rectangle travels as a
 * DrawArea through draw_rows_any and draw_rows_mode, which turn run-time choices into template
 * arguments, to the loops of draw_rows. Scrolled copies are made of several clipped pieces sent
 * down the same path. Scaled drawing steps through the source with loops of its own, and the
 * rectangle fill writes rows directly. Orientation and host pens come from the global Machine, so
 * a change there affects the next call.
 */
#include "video/drawing.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "video/graphics_decode.h"
#include "osd.h"

namespace {

// The part of an element that lands inside the destination, in screen
// coordinates, and where its first pixel comes from.
struct DrawArea {
  int ox, ex, oy, ey;      // destination columns and rows, inclusive
  int source_row;          // first source row
  int row_step;            // +1 or -1
  int source_column;       // first source column (the row is read backwards with flip X)
};

// One loop per mode, flip direction and colour-table presence, so that no
// decision is left inside the pixel loop. Every variant follows the same
// per-pixel rule.
template <typename Dest, typename Src, int Mode, bool FlipX, bool Lookup>
void draw_rows(PixelBitmap* dest, const PixelBitmap* source, const DrawArea& area,
               const uint16_t* pens, int t) {
  // Both ends of the area are inclusive, hence the + 1. The caller has already rejected empty
  // areas, so count is at least 1 here.
  const int count = area.ex - area.ox + 1;
  int row = area.source_row;
  // In DRAW_SKIP_PEN_MASK the transparent value is a set of bits, not a number: t = 0x8001 skips
  // pens 0 and 15. Because the pixel is reduced with v & 31, it also skips 32 and 47.
  const uint32_t skip_mask = static_cast<uint32_t>(t);
  for (int y = area.oy; y <= area.ey; ++y, row += area.row_step) {
    Dest* d = reinterpret_cast<Dest*>(dest->rows[y]) + area.ox;
    const Src* s = reinterpret_cast<const Src*>(source->rows[row]) + area.source_column;
    // A row can be copied in one go only when nothing is translated, tested or reversed and both
    // pixel types have the same size. The row step sits in the loop header, so the continue still
    // moves on to the next source row.
    if constexpr (Mode == DRAW_OPAQUE && !Lookup && !FlipX && sizeof(Dest) == sizeof(Src)) {
      std::memcpy(d, s, sizeof(Dest) * count);
      continue;
    }
    // Handles pixel i counted from the left edge of the destination area. With flip X the source
    // pointer stands on the rightmost pixel needed and is read downwards, while the destination is
    // still filled left to right.
    auto pixel = [&](int i) {
      const Src v = FlipX ? s[-i] : s[i];
      uint32_t pen;
      if constexpr (Lookup)
        pen = pens[v];
      else
        pen = v;
      // DRAW_SKIP_PEN tests the stored value and DRAW_SKIP_COLOR the value after the colour table.
      // If pens 2 and 7 both map to the transparent host pen, skip-colour drops both, while
      // skip-pen drops just the one equal to t.
      bool write;
      if constexpr (Mode == DRAW_OPAQUE)
        write = true;
      else if constexpr (Mode == DRAW_SKIP_PEN)
        write = static_cast<int>(v) != t;
      else if constexpr (Mode == DRAW_SKIP_COLOR)
        write = static_cast<int>(pen) != t;
      else if constexpr (Mode == DRAW_ONTO_PEN)
        write = d[i] == static_cast<Dest>(t);
      else
        write = !((skip_mask >> (v & 31)) & 1);
      if (write) d[i] = static_cast<Dest>(pen);
    };
    int i = 0;
    // Where the test is on the source value itself, a group of source
    // pixels that are all transparent (four bytes or two 16-bit pixels, one
    // 32-bit compare) is skipped at once.
    if constexpr (Mode == DRAW_SKIP_PEN || (Mode == DRAW_SKIP_COLOR && !Lookup)) {
      // One 32-bit compare covers four 8-bit or two 16-bit source pixels.
      constexpr int group = 4 / sizeof(Src);
      constexpr int64_t largest = sizeof(Src) == 1 ? 0xff : 0xffff;
      // A t outside the source type's range equals no stored pixel, so there is nothing to skip,
      // and repeating it across the word would give a false pattern. Such calls go straight to the
      // plain loop below.
      if (t >= 0 && t <= largest) {
        // Repeats t in each pixel of the word: t = 5 gives 0x05050505 for bytes and 0x00050005 for
        // 16-bit pixels. As all parts are equal, neither byte order nor the reversed reading of
        // flip X matters.
        const uint32_t pattern =
            static_cast<uint32_t>(t) * (sizeof(Src) == 1 ? 0x01010101u : 0x00010001u);
        for (; i + group <= count; i += group) {
          uint32_t word;
          // memcpy is used because the source position need not be aligned to four bytes. With
          // flip X the group lies below the pointer: for bytes and i = 0 it covers s[-3] to s[0],
          // the same pixels that pixel(0) to pixel(3) would read.
          std::memcpy(&word, FlipX ? s - i - (group - 1) : s + i, sizeof word);
          if (word == pattern) continue;
          for (int k = i; k < i + group; ++k) pixel(k);
        }
      }
    }
    // Finishes the pixels left over from the groups, or the whole row where grouping does not
    // apply. With count 10 and byte pixels, the groups cover 0 to 7 and this loop 8 and 9.
    for (; i < count; ++i) pixel(i);
  }
}

// Turns the presence of a colour table and the flip flag into template arguments. Testing pens
// here is what allows draw_rows to index it without a null check.
template <typename Dest, typename Src, int Mode>
void draw_rows_mode(PixelBitmap* dest, const PixelBitmap* source, const DrawArea& area,
                    const uint16_t* pens, int t, bool flip_x) {
  if (pens) {
    if (flip_x)
      draw_rows<Dest, Src, Mode, true, true>(dest, source, area, pens, t);
    else
      draw_rows<Dest, Src, Mode, false, true>(dest, source, area, pens, t);
  } else {
    if (flip_x)
      draw_rows<Dest, Src, Mode, true, false>(dest, source, area, pens, t);
    else
      draw_rows<Dest, Src, Mode, false, false>(dest, source, area, pens, t);
  }
}

// Turns the run-time mode into a template argument. A new mode needs a case here, a rule in
// draw_rows and a wider range check in draw_element_any; otherwise it draws nothing.
template <typename Dest, typename Src>
void draw_rows_any(PixelBitmap* dest, const PixelBitmap* source, const DrawArea& area,
                   const uint16_t* pens, int mode, int t, bool flip_x) {
  switch (mode) {
    case DRAW_OPAQUE: draw_rows_mode<Dest, Src, DRAW_OPAQUE>(dest, source, area, pens, t, flip_x); break;
    case DRAW_SKIP_PEN: draw_rows_mode<Dest, Src, DRAW_SKIP_PEN>(dest, source, area, pens, t, flip_x); break;
    case DRAW_SKIP_COLOR: draw_rows_mode<Dest, Src, DRAW_SKIP_COLOR>(dest, source, area, pens, t, flip_x); break;
    case DRAW_ONTO_PEN: draw_rows_mode<Dest, Src, DRAW_ONTO_PEN>(dest, source, area, pens, t, flip_x); break;
    case DRAW_SKIP_PEN_MASK: draw_rows_mode<Dest, Src, DRAW_SKIP_PEN_MASK>(dest, source, area, pens, t, flip_x); break;
    default: break;
  }
}

// A game colour as the host pen the skip-colour mode compares with; values
// that name no colour are compared as they are.
int game_color_pen(int color) {
  // The range check keeps the index inside the colour count and also lets values such as -1 pass
  // through unchanged. A value returned as it is gets compared with host pens directly.
  if (Machine && Machine->pens && Machine->machine && color >= 0 &&
      static_cast<uint32_t>(color) < Machine->machine->color_count)
    return Machine->pens[color];
  return color;
}

uint32_t orientation() { return Machine ? Machine->orientation : 0; }

// The clip in screen orientation (a copy; the caller's rectangle is kept).
ClipRect clip_to_screen(const ClipRect& clip, const PixelBitmap* dest) {
  // The exchange has to come before the mirroring, because dest->width and dest->height are
  // already screen sizes and fit only exchanged coordinates.
  ClipRect c = clip;
  const uint32_t o = orientation();
  if (o & ORIENTATION_SWAP_XY) c = {clip.min_y, clip.max_y, clip.min_x, clip.max_x};
  if (o & ORIENTATION_FLIP_X) {
    const int min_x = c.min_x;
    // Mirroring also swaps the roles of the two edges, so the old minimum is saved first. On a
    // 256-pixel-wide destination, columns 0 to 99 become 156 to 255.
    c.min_x = dest->width - 1 - c.max_x;
    c.max_x = dest->width - 1 - min_x;
  }
  if (o & ORIENTATION_FLIP_Y) {
    const int min_y = c.min_y;
    c.min_y = dest->height - 1 - c.max_y;
    c.max_y = dest->height - 1 - min_y;
  }
  return c;
}

// Whether the set's pixels can be read with this destination: through a
// colour table they are 8-bit pens, without one they are copied and must be
// as wide as the destination's. The element rows must exist.
bool set_is_drawable(const PixelBitmap* dest, const GraphicsSet* set, int dest_depth) {
  if (!dest || !dest->rows || !set || !set->pixels || !set->pixels->rows) return false;
  // These lower bounds also protect the callers' modulo operations, which would otherwise divide
  // by zero. A set without a colour table may have no colour codes, which draw_element_any handles
  // separately.
  if (set->element_count < 1 || set->width < 1 || set->height < 1) return false;
  if (set->color_lookup && set->color_code_count < 1) return false;
  const int source_depth = set->color_lookup ? 8 : dest_depth;
  if (set->pixels->depth != source_depth) return false;
  // Elements are stacked vertically in one bitmap, element n starting at row n * height, so the
  // bitmap must be at least height * element_count rows tall. The product is formed in 64 bits
  // because large sets could overflow an int.
  return set->width <= set->pixels->width &&
         static_cast<int64_t>(set->height) * set->element_count <= set->pixels->height;
}

template <typename Dest>
void draw_element_any(PixelBitmap* dest, const GraphicsSet* set, unsigned code, unsigned color,
                      int flip_x, int flip_y, int x, int y, const ClipRect* clip, int mode,
                      int t, int mark_dirty) {
  constexpr int depth = sizeof(Dest) * 8;
  if (!set_is_drawable(dest, set, depth) || mode < DRAW_OPAQUE || mode > DRAW_SKIP_PEN_MASK)
    return;
  // Out-of-range codes wrap around instead of failing: code 260 in a set of 256 draws element 4.
  // This relies on set_is_drawable having ensured a positive count.
  code %= static_cast<unsigned>(set->element_count);
  color = set->color_code_count > 0 ? color % static_cast<unsigned>(set->color_code_count) : 0;
  // The game colour must become a host pen before the pen-usage test and the pixel loops, since
  // both compare it with entries of the colour table.
  if (mode == DRAW_SKIP_COLOR) t = game_color_pen(t);
  // Each colour code owns pens_per_code consecutive entries, so with 16 pens per code, colour 3
  // starts at entry 48.
  const uint16_t* pens =
      set->color_lookup ? set->color_lookup + color * static_cast<unsigned>(set->pens_per_code)
                        : nullptr;

  // Pen-usage shortcut: skip invisible elements, draw those without any
  // transparent pen opaquely.
  if (set->used_pen_masks) {
    // Collects the pens that this mode would leave out, one bit per pen. For DRAW_OPAQUE and
    // DRAW_ONTO_PEN it stays 0, since their rules do not look at the source pixel.
    uint32_t transparent_pens = 0;
    if (mode == DRAW_SKIP_PEN)
      transparent_pens = (t >= 0 && t < 32) ? 1u << t : 0;
    else if (mode == DRAW_SKIP_PEN_MASK)
      transparent_pens = static_cast<uint32_t>(t);
    else if (mode == DRAW_SKIP_COLOR && pens)
      for (int i = set->pens_per_code - 1; i >= 0; --i)
        if (pens[i] == t) transparent_pens |= 1u << i;
    const uint32_t used = set->used_pen_masks[code];
    // With pen 0 transparent (mask 1), an element using only pen 0 has mask 1 and is dropped here.
    // One using pens 1 and 2 has mask 6, shares no bit with it and is drawn opaquely, without a
    // test per pixel.
    if ((used & ~transparent_pens) == 0) return;
    // DRAW_ONTO_PEN depends on what the destination holds, so the pens an element uses can never
    // turn it into an opaque copy.
    if ((used & transparent_pens) == 0 && mode != DRAW_ONTO_PEN) mode = DRAW_OPAQUE;
  }

  // Orientation: exchange, then mirror across the destination. The flip
  // arguments are exchanged but never toggled: the pixels are stored
  // mirrored already.
  int64_t px = x, py = y;
  // The default rectangle is built from the destination's own size and so is already in screen
  // orientation; only a clip given by the caller needs converting.
  ClipRect c = clip ? *clip : ClipRect{0, dest->width - 1, 0, dest->height - 1};
  const uint32_t o = orientation();
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(px, py);
    std::swap(flip_x, flip_y);
  }
  if (clip) c = clip_to_screen(*clip, dest);
  // The set's width is subtracted too, because the position names the left edge, which becomes the
  // right one after mirroring. An 8-pixel element at x = 10 on a 256-pixel-wide destination moves
  // to 238, covering 238 to 245.
  if (o & ORIENTATION_FLIP_X) px = static_cast<int64_t>(dest->width) - set->width - px;
  if (o & ORIENTATION_FLIP_Y) py = static_cast<int64_t>(dest->height) - set->height - py;

  // Intersects the element, the destination and the clip with inclusive edges. The 64-bit sums
  // keep extreme positions from overflowing, and after this step the values fit an int again.
  const int64_t ox = std::max<int64_t>({px, 0, c.min_x});
  const int64_t ex = std::min<int64_t>({px + set->width - 1, dest->width - 1, c.max_x});
  const int64_t oy = std::max<int64_t>({py, 0, c.min_y});
  const int64_t ey = std::min<int64_t>({py + set->height - 1, dest->height - 1, c.max_y});
  if (ox > ex || oy > ey) return;

  // Reported in screen coordinates and after clipping, so an element that is wholly outside marks
  // nothing.
  if (mark_dirty)
    osd_region_dirty(static_cast<int>(ox), static_cast<int>(oy), static_cast<int>(ex),
                     static_cast<int>(ey), 0);

  DrawArea area;
  area.ox = static_cast<int>(ox);
  area.ex = static_cast<int>(ex);
  area.oy = static_cast<int>(oy);
  area.ey = static_cast<int>(ey);
  // Rows and columns cut off at the top and left must also be skipped in the source, or a partly
  // hidden element would slide along the edge instead of disappearing behind it.
  const int skip_rows = static_cast<int>(oy - py);
  const int skip_columns = static_cast<int>(ox - px);
  const int element_top = static_cast<int>(code) * set->height;
  if (flip_y) {
    area.source_row = element_top + set->height - 1 - skip_rows;
    area.row_step = -1;
  } else {
    area.source_row = element_top + skip_rows;
    area.row_step = 1;
  }
  // With flip X, reading starts at the far end. An 8-pixel-wide element at px = -3 skips 3
  // columns, starts at source column 4 and reads down to 0 for the destination columns 0 to 4.
  area.source_column = flip_x ? set->width - 1 - skip_columns : skip_columns;

  if (pens)
    draw_rows_any<Dest, uint8_t>(dest, set->pixels, area, pens, mode, t, flip_x);
  else
    draw_rows_any<Dest, Dest>(dest, set->pixels, area, nullptr, mode, t, flip_x);
}

// Reduces a scroll value to 0 .. size (a negative multiple of size gives
// size, not 0).
int scroll_reduce(int value, int size) {
  // Widened first so that negating the smallest int cannot overflow. For size 256, -1 gives 255
  // and -256 gives 256; in the latter case the second copy, placed at v - size = 0, covers the
  // picture.
  const int64_t v = value;
  if (v >= 0) return static_cast<int>(v % size);
  return static_cast<int>(size - ((-v) % size));
}

// A one-element set without colour table standing for a whole bitmap.
void present_bitmap(GraphicsSet& set, PixelBitmap* source) {
  set.width = source->width;
  set.height = source->height;
  set.pixels = source;
  set.element_count = 1;
  set.pens_per_code = 1;
  set.color_code_count = 1;
  set.color_lookup = nullptr;
  // Without masks the pen-usage shortcut is left out, so pixels of the bitmap are tested one by
  // one. The set only borrows the source bitmap and must not outlive it.
  set.used_pen_masks = nullptr;
}

// Position and clip are still in game orientation here, as the drawer converts them. Dirty marking
// is off, so a scrolled copy leaves reporting to its caller.
void blit_piece(PixelBitmap* dest, const GraphicsSet& set, int x, int y, const ClipRect& clip,
                int mode, int t) {
  if (dest->depth == 16)
    draw_element_16bit(dest, &set, 0, 0, 0, 0, x, y, &clip, mode, t, 0);
  else
    draw_element_8bit(dest, &set, 0, 0, 0, 0, x, y, &clip, mode, t, 0);
}

// Runs of equal consecutive scroll values: calls fn(first, count, value).
template <typename Fn>
void for_each_scroll_run(const int* values, int count, Fn fn) {
  // Joining equal neighbours turns many narrow bands into few wide ones, which means fewer draw
  // calls: the values 5, 5, 0 give fn(0, 2, 5) and fn(2, 1, 0).
  for (int first = 0; first < count;) {
    int n = 1;
    while (first + n < count && values[first + n] == values[first]) ++n;
    fn(first, n, values[first]);
    first += n;
  }
}

}  // namespace

void draw_element_8bit(PixelBitmap* dest, const GraphicsSet* set, unsigned code, unsigned color,
                       int flip_x, int flip_y, int x, int y, const ClipRect* clip, int mode,
                       int transparent, int mark_dirty) {
  draw_element_any<uint8_t>(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, transparent,
                            mark_dirty);
}

void draw_element_16bit(PixelBitmap* dest, const GraphicsSet* set, unsigned code,
                        unsigned color, int flip_x, int flip_y, int x, int y,
                        const ClipRect* clip, int mode, int transparent, int mark_dirty) {
  draw_element_any<uint16_t>(dest, set, code, color, flip_x, flip_y, x, y, clip, mode,
                             transparent, mark_dirty);
}

void draw_element(PixelBitmap* dest, const GraphicsSet* set, unsigned code, unsigned color,
                  int flip_x, int flip_y, int x, int y, const ClipRect* clip, int mode,
                  int transparent) {
  if (!dest) return;
  // Depth 16 selects the 16-bit drawer and other depths the 8-bit one. A set without a colour
  // table whose pixels do not match that choice is rejected further down.
  if (dest->depth == 16)
    draw_element_16bit(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, transparent, 1);
  else
    draw_element_8bit(dest, set, code, color, flip_x, flip_y, x, y, clip, mode, transparent, 1);
}

void draw_element_zoomed(PixelBitmap* dest, const GraphicsSet* set, unsigned code,
                         unsigned color, int flip_x, int flip_y, int x, int y,
                         const ClipRect* clip, int mode, int transparent, int scale_x,
                         int scale_y) {
  if (mode != DRAW_SKIP_PEN && mode != DRAW_SKIP_COLOR) return;
  // The depth is read conditionally because a null dest is only rejected inside set_is_drawable.
  // The colour table is required since the loops below translate each pixel through it.
  if (!set_is_drawable(dest, set, dest ? dest->depth : 8) || !set->color_lookup) return;
  int t = transparent;
  if (mode == DRAW_SKIP_COLOR) t = game_color_pen(t);

  int64_t px = x, py = y;
  int64_t sx = scale_x, sy = scale_y;
  const uint32_t o = orientation();
  if (o & ORIENTATION_SWAP_XY) {
    std::swap(px, py);
    std::swap(flip_x, flip_y);
    // The scales follow the axes: after the exchange, the game's horizontal scale applies to the
    // stored rows.
    std::swap(sx, sy);
  }
  // Scaled size; a scale giving no pixel draws nothing.
  const int64_t sw = (sx * set->width + 0x7fff) >> 16;
  // Rounds to the nearest pixel, with exact halves going down: 16 pixels at 0x8000 give 8, while 3
  // pixels at 0x8000 would be 1.5 and give 1. The test that follows also keeps the step
  // calculation from dividing by zero.
  const int64_t sh = (sy * set->height + 0x7fff) >> 16;
  if (sw <= 0 || sh <= 0) return;
  // Mirroring uses the scaled size, so it has to wait until sw and sh are known.
  if (o & ORIENTATION_FLIP_X) px = dest->width - sw - px;
  if (o & ORIENTATION_FLIP_Y) py = dest->height - sh - py;

  code %= static_cast<unsigned>(set->element_count);
  color %= static_cast<unsigned>(set->color_code_count);
  const uint16_t* pens = set->color_lookup + color * static_cast<unsigned>(set->pens_per_code);

  // Source step per destination pixel in 16.16: shrinking 16 columns to 8 gives 0x20000, every
  // second column. Deriving it from the rounded size rather than from the scale fits the whole
  // element into exactly sw pixels.
  int64_t dx = (static_cast<int64_t>(set->width) << 16) / sw;
  int64_t dy = (static_cast<int64_t>(set->height) << 16) / sh;
  int64_t x_index = 0, y_index = 0;
  if (flip_x) {
    // A flipped image starts at the sample of its last pixel and steps back. For 16 columns shrunk
    // to 8 that is 7 * 0x20000, so columns 14, 12 and so on down to 0 are read.
    x_index = (sw - 1) * dx;
    dx = -dx;
  }
  if (flip_y) {
    y_index = (sh - 1) * dy;
    dy = -dy;
  }
  int64_t ex = px + sw, ey = py + sh;
  // Clip to the caller's rectangle and to the destination itself.
  ClipRect c = clip ? clip_to_screen(*clip, dest) : ClipRect{0, dest->width - 1, 0, dest->height - 1};
  c.min_x = std::max(c.min_x, 0);
  c.min_y = std::max(c.min_y, 0);
  c.max_x = std::min(c.max_x, dest->width - 1);
  c.max_y = std::min(c.max_y, dest->height - 1);
  if (px < c.min_x) {
    // Moves the source index on by the clipped columns. It must happen before px is changed, and
    // since dx carries the direction, the same line serves flipped images.
    x_index += (c.min_x - px) * dx;
    px = c.min_x;
  }
  if (py < c.min_y) {
    y_index += (c.min_y - py) * dy;
    py = c.min_y;
  }
  // Here ex and ey are exclusive, unlike in DrawArea, so one is added to the inclusive clip edge.
  ex = std::min<int64_t>(ex, c.max_x + 1);
  ey = std::min<int64_t>(ey, c.max_y + 1);
  if (px >= ex || py >= ey) return;

  const int element_top = static_cast<int>(code) * set->height;
  const int last_column = set->width - 1;
  const int last_row = set->height - 1;
  for (int64_t row = py; row < ey; ++row, y_index += dy) {
    // The clamp keeps the fixed-point index inside the element, so that rounding cannot reach into
    // the rows of the next element stacked below it.
    const int source_row = std::clamp(static_cast<int>(y_index >> 16), 0, last_row);
    const uint8_t* s = set->pixels->rows[element_top + source_row];
    int64_t xi = x_index;
    if (dest->depth == 16) {
      uint16_t* d = reinterpret_cast<uint16_t*>(dest->rows[row]);
      for (int64_t col = px; col < ex; ++col, xi += dx) {
        const uint8_t v = s[std::clamp(static_cast<int>(xi >> 16), 0, last_column)];
        const uint16_t pen = pens[v];
        // As in draw_rows, skip-pen compares the stored pixel and skip-colour the translated pen.
        // This function does not call osd_region_dirty, so reporting the area is up to the caller.
        if (mode == DRAW_SKIP_PEN ? v != t : pen != t) d[col] = pen;
      }
    } else {
      uint8_t* d = dest->rows[row];
      for (int64_t col = px; col < ex; ++col, xi += dx) {
        const uint8_t v = s[std::clamp(static_cast<int>(xi >> 16), 0, last_column)];
        const uint16_t pen = pens[v];
        if (mode == DRAW_SKIP_PEN ? v != t : pen != t) d[col] = static_cast<uint8_t>(pen);
      }
    }
  }
}

void bitmap_blit(PixelBitmap* dest, PixelBitmap* source, int flip_x, int flip_y, int x, int y,
                 const ClipRect* clip, int mode, int transparent) {
  if (!dest || !source) return;
  GraphicsSet set;
  // The temporary set lives on the stack for the duration of the call. As it has no colour table,
  // a source whose depth differs from the chosen drawer's draws nothing.
  present_bitmap(set, source);
  if (dest->depth == 16)
    draw_element_16bit(dest, &set, 0, 0, flip_x, flip_y, x, y, clip, mode, transparent, 0);
  else
    draw_element_8bit(dest, &set, 0, 0, flip_x, flip_y, x, y, clip, mode, transparent, 0);
}

void bitmap_blit_scrolled(PixelBitmap* dest, PixelBitmap* source, int row_count,
                          const int* row_scroll, int column_count, const int* column_scroll,
                          const ClipRect* clip, int mode, int transparent) {
  if (!dest || !source) return;
  if (row_count < 0 || (row_count > 0 && !row_scroll)) return;
  if (column_count < 0 || (column_count > 0 && !column_scroll)) return;
  GraphicsSet set;
  present_bitmap(set, source);
  // Scroll values, bands and the clip are all in game coordinates while bitmap sizes are in screen
  // orientation, so the sizes are exchanged back here.
  const bool swap = orientation() & ORIENTATION_SWAP_XY;
  const int W = swap ? source->height : source->width;
  const int H = swap ? source->width : source->height;
  if (W < 1 || H < 1) return;
  // The whole destination in game coordinates stands for a missing clip.
  const int dest_w = swap ? dest->height : dest->width;
  const int dest_h = swap ? dest->width : dest->height;
  const ClipRect whole{0, dest_w - 1, 0, dest_h - 1};
  const ClipRect& area = clip ? *clip : whole;
  auto piece = [&](int px, int py, const ClipRect& band) {
    blit_piece(dest, set, px, py, band, mode, transparent);
  };
  // Cuts a band down to the caller's area. A band wholly outside gives a minimum above the
  // maximum, which the drawer treats as nothing to draw.
  auto limit_x = [&](int64_t a, int64_t b) {
    return ClipRect{static_cast<int>(std::max<int64_t>(a, area.min_x)),
                    static_cast<int>(std::min<int64_t>(b, area.max_x)), area.min_y, area.max_y};
  };
  auto limit_y = [&](int64_t a, int64_t b) {
    return ClipRect{area.min_x, area.max_x, static_cast<int>(std::max<int64_t>(a, area.min_y)),
                    static_cast<int>(std::min<int64_t>(b, area.max_y))};
  };

  if (row_count == 0 && column_count == 0) {
    piece(0, 0, area);
  } else if (row_count == 0) {
    // Each column band is W / column_count wide. With W = 256 and 32 columns a band is 8 wide, so
    // a run of three starting at column 2 covers x 16 to 39.
    const int64_t band = W / column_count;
    for_each_scroll_run(column_scroll, column_count, [&](int c, int n, int value) {
      const ClipRect b = limit_x(c * band, (c + n) * band - 1);
      const int v = scroll_reduce(value, H);
      // Two copies one picture height apart close the wrap-around: with H = 256 and v = 10, the
      // first fills rows 10 to 265 and the second rows -246 to 9.
      piece(0, v, b);
      piece(0, v - H, b);
    });
  } else if (column_count == 0) {
    const int64_t band = H / row_count;
    for_each_scroll_run(row_scroll, row_count, [&](int r, int n, int value) {
      const ClipRect b = limit_y(r * band, (r + n) * band - 1);
      const int v = scroll_reduce(value, W);
      piece(v, 0, b);
      piece(v - W, 0, b);
    });
  } else if (row_count == 1 && column_count == 1) {
    const int sx = scroll_reduce(row_scroll[0], W);
    const int sy = scroll_reduce(column_scroll[0], H);
    // Both axes wrap, so four copies meeting at (sx, sy) are needed to fill the picture.
    piece(sx, sy, area);
    piece(sx, sy - H, area);
    piece(sx - W, sy, area);
    piece(sx - W, sy - H, area);
  } else if (row_count == 1) {
    const int sx = scroll_reduce(row_scroll[0], W);
    const int64_t band = W / column_count;
    for_each_scroll_run(column_scroll, column_count, [&](int c, int n, int value) {
      // The bands belong to the source picture and move with the horizontal scroll. With W = 256,
      // band 8 and sx = 10, the last band lands on 258 to 265, and its wrapped part on 2 to 9.
      const int64_t first = c * band + sx, last = (c + n) * band - 1 + sx;
      const int v = scroll_reduce(value, H);
      const ClipRect b = limit_x(first, last);
      piece(sx, v, b);
      piece(sx, v - H, b);
      // The part of the band that wrapped past the right edge.
      const ClipRect wrapped = limit_x(first - W, last - W);
      piece(sx - W, v, wrapped);
      piece(sx - W, v - H, wrapped);
    });
  } else if (column_count == 1) {
    const int sy = scroll_reduce(column_scroll[0], H);
    const int64_t band = H / row_count;
    for_each_scroll_run(row_scroll, row_count, [&](int r, int n, int value) {
      // The same scheme with the axes exchanged: row bands shift by the vertical scroll, and the
      // part past the bottom edge returns at the top, one picture height earlier.
      const int64_t first = r * band + sy, last = (r + n) * band - 1 + sy;
      const int v = scroll_reduce(value, W);
      const ClipRect b = limit_y(first, last);
      piece(v, sy, b);
      piece(v - W, sy, b);
      const ClipRect wrapped = limit_y(first - H, last - H);
      piece(v, sy - H, wrapped);
      piece(v - W, sy - H, wrapped);
    });
  }
  // Scroll values for both rows and columns at once are not drawn.
}

void bitmap_blit_zoomed(PixelBitmap* dest, PixelBitmap* source, int flip_x, int flip_y, int x,
                        int y, const ClipRect* clip, int mode, int transparent, int scale_x,
                        int scale_y) {
  // The identity table has 256 entries, enough for 8-bit pixels only. The destination may still be
  // 16 bits deep.
  if (!dest || !source || source->depth != 8) return;
  uint16_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint16_t>(i);
  GraphicsSet set;
  present_bitmap(set, source);
  // draw_element_zoomed insists on a colour table, so one that maps each pen to itself is
  // supplied. Pixels keep their values, and the array needs to last only until the call returns.
  set.color_lookup = identity;
  draw_element_zoomed(dest, &set, 0, 0, flip_x, flip_y, x, y, clip, mode, transparent, scale_x,
                      scale_y);
}

void bitmap_paint_rect(PixelBitmap* dest, int pen, const ClipRect* clip) {
  if (!dest || !dest->rows) return;
  int x1 = 0, x2 = dest->width - 1, y1 = 0, y2 = dest->height - 1;
  if (clip) {
    const ClipRect c = clip_to_screen(*clip, dest);
    // The converted clip may reach past the bitmap, so it is cut to the edges before rows are
    // indexed.
    x1 = std::max(c.min_x, 0);
    x2 = std::min(dest->width - 1, c.max_x);
    y1 = std::max(c.min_y, 0);
    y2 = std::min(dest->height - 1, c.max_y);
  }
  if (x1 > x2 || y1 > y2) return;
  osd_region_dirty(x1, y1, x2, y2, 0);
  const int count = x2 - x1 + 1;
  if (dest->depth == 16) {
    const uint16_t value = static_cast<uint16_t>(pen);
    // memset repeats a single byte, so it can fill 16-bit pixels only when both halves match:
    // 0x1111 qualifies, 0x1234 needs the std::fill path.
    const bool bytes_equal = (value & 0xff) == (value >> 8);
    for (int y = y1; y <= y2; ++y) {
      uint16_t* d = reinterpret_cast<uint16_t*>(dest->rows[y]) + x1;
      if (bytes_equal)
        std::memset(d, value & 0xff, sizeof(uint16_t) * count);
      else
        std::fill(d, d + count, value);
    }
  } else {
    // Only the low byte of the pen is stored in an 8-bit bitmap, so pen 0x105 fills with 5.
    for (int y = y1; y <= y2; ++y) std::memset(dest->rows[y] + x1, pen & 0xff, count);
  }
}
