// TMS34010 graphics engine: pixel routines and their selection, the pixel
// word buffer, raster operations, XY addressing and the graphics
// instructions (PIXT, DRAV, PIXBLT, FILL, LINE and the XY arithmetic).
#include <algorithm>
#include <array>

#include "cpu/tms34010/tms34010_core.h"
#include "log.h"

namespace tms34010_detail {

namespace {

// ---- raster operations (S the pixel written, D the pixel in memory) ----

inline int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

// Results may have bits set above the pixel, as complements do; write_pixel masks them for sizes
// below 16.
uint32_t rop_and(uint32_t s, uint32_t d) { return s & d; }
uint32_t rop_and_not_d(uint32_t s, uint32_t d) { return s & ~d; }
uint32_t rop_zero(uint32_t, uint32_t) { return 0; }
uint32_t rop_or_not_d(uint32_t s, uint32_t d) { return s | ~d; }
uint32_t rop_xnor(uint32_t s, uint32_t d) { return ~(s ^ d); }
uint32_t rop_not_d(uint32_t, uint32_t d) { return ~d; }
uint32_t rop_nor(uint32_t s, uint32_t d) { return ~(s | d); }
uint32_t rop_or(uint32_t s, uint32_t d) { return s | d; }
uint32_t rop_d(uint32_t, uint32_t d) { return d; }
uint32_t rop_xor(uint32_t s, uint32_t d) { return s ^ d; }
uint32_t rop_not_s_and_d(uint32_t s, uint32_t d) { return ~s & d; }
uint32_t rop_ones(uint32_t, uint32_t) { return 0xffff; }
uint32_t rop_not_s_or_d(uint32_t s, uint32_t d) { return ~s | d; }
uint32_t rop_nand(uint32_t s, uint32_t d) { return ~(s & d); }
uint32_t rop_not_s(uint32_t s, uint32_t) { return ~s; }
uint32_t rop_add(uint32_t s, uint32_t d) { return s + d; }
// Clamps to the largest value PSIZE bits can hold: with 4-bit pixels 9 + 9 = 18 becomes 15.
uint32_t rop_add_saturate(uint32_t s, uint32_t d) {
  const uint32_t size = ctx.io_registers[REG_PSIZE] & 0xffff;
  const int64_t most = size >= 32 ? 0xffffffffLL : (int64_t{1} << size) - 1;
  const uint32_t sum = s + d;
  return as_signed(sum) > most ? static_cast<uint32_t>(most) : sum;
}
uint32_t rop_sub(uint32_t s, uint32_t d) { return d - s; }
uint32_t rop_sub_floor(uint32_t s, uint32_t d) {
  const uint32_t r = d - s;
  return as_signed(r) < 0 ? 0 : r;
}
uint32_t rop_max(uint32_t s, uint32_t d) { return as_signed(s) > as_signed(d) ? s : d; }
uint32_t rop_min(uint32_t s, uint32_t d) { return as_signed(s) < as_signed(d) ? s : d; }

// Entry 0 is null and means plain replacement. The last ten entries are not listed and so are null
// too, which selects the same plain writer.
constexpr RasterOp tms34010_raster_op_table[32] = {
    nullptr, rop_and,       rop_and_not_d,   rop_zero, rop_or_not_d,   rop_xnor, rop_not_d, rop_nor, rop_or,
    rop_d,   rop_xor,       rop_not_s_and_d, rop_ones, rop_not_s_or_d, rop_nand, rop_not_s, rop_add, rop_add_saturate,
    rop_sub, rop_sub_floor, rop_max,         rop_min,
};

// ---- pixel routines ----

enum Group { PLAIN = 0, RASTER = 1, TRANSPARENT = 2, RASTER_TRANSPARENT = 3 };

void commit_pixel_word() { mem_write16(ctx.pixel_word_address, ctx.pixel_word); }

// Pixels below 16 bits gather in a one-word buffer in ctx, which reaches memory when a pixel falls
// in another word or finish_pixels runs. The result is 1 when a buffered word was completed, or
// for every 16-bit pixel, and tells op_block to give up the dispatch.
template <int BITS, int GROUP>
int write_pixel(uint32_t a, uint32_t v) {
  constexpr bool raster = GROUP & RASTER;
  constexpr bool transparent = GROUP & TRANSPARENT;
  const uint32_t w = (a & ~15u) >> 3;
  if constexpr (BITS == 16) {
    uint32_t r = v;
    if constexpr (raster) r = ctx.raster_op(v, mem_read16(w));
    if (!transparent || r != 0) mem_write16(w, r);
    return 1;
  } else {
    constexpr uint32_t ones = (1u << BITS) - 1;
    // Bit position within the word, rounded down to a pixel boundary: a 4-bit pixel at address 1Bh
    // uses position 8.
    const uint32_t p = a & 15 & ~static_cast<uint32_t>(BITS - 1);
    int committed = 0;
    if (w != ctx.pixel_word_address) {
      if (ctx.pixel_word_address != NO_PIXEL_WORD) {
        // With transparency a word in which no pixel was stored need not be written back. It still
        // counts as completed, so the dispatch ends either way.
        if (!transparent || ctx.pixel_word_changed) commit_pixel_word();
        committed = 1;
      }
      ctx.pixel_word = mem_read16(w);
      ctx.pixel_word_address = w;
      ctx.pixel_word_changed = 0;
    }
    uint32_t pixel = v & ones;
    if constexpr (raster) pixel = ctx.raster_op(pixel, (ctx.pixel_word >> p) & ones) & ones;
    // Transparency is judged after the raster operation: a zero result leaves the destination
    // pixel alone.
    if (!transparent || pixel != 0) {
      ctx.pixel_word = (ctx.pixel_word & ~(ones << p)) | (pixel << p);
      if (transparent) ctx.pixel_word_changed = 1;
    }
    return committed;
  }
}

template <int BITS>
uint32_t read_pixel(uint32_t a) {
  const uint32_t word = mem_read16((a & ~15u) >> 3);
  if constexpr (BITS == 16) {
    return word;
  } else {
    return (word >> (a & 15 & ~static_cast<uint32_t>(BITS - 1))) & ((1u << BITS) - 1);
  }
}

// Takes the place of a pixel writer: the address goes to the callback and the pixel value is
// ignored. Returning 1 makes op_block end its dispatch after each transfer.
int tms34010_from_shift_register(uint32_t a, uint32_t) {
  if (ctx.from_shift_register)
    ctx.from_shift_register(a, ctx.shift_register);
  else
    log_write("From ShiftReg function not set. PC = %08X\n", ctx.pc);
  return 1;
}

uint32_t tms34010_to_shift_register(uint32_t a) {
  if (ctx.to_shift_register)
    ctx.to_shift_register(a, ctx.shift_register);
  else
    log_write("To ShiftReg function not set. PC = %08X\n", ctx.pc);
  return ctx.shift_register ? ctx.shift_register[0] : 0;
}

template <int GROUP>
constexpr std::array<PixelWrite, 5> group_writers = {
    write_pixel<1, GROUP>, write_pixel<2, GROUP>, write_pixel<4, GROUP>, write_pixel<8, GROUP>, write_pixel<16, GROUP>};

constexpr std::array<const std::array<PixelWrite, 5>*, 4> pixel_write_groups = {
    &group_writers<PLAIN>, &group_writers<RASTER>, &group_writers<TRANSPARENT>, &group_writers<RASTER_TRANSPARENT>};
constexpr PixelRead pixel_readers[5] = {read_pixel<1>, read_pixel<2>, read_pixel<4>, read_pixel<8>, read_pixel<16>};

int size_index(uint32_t psize) {
  switch (psize) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 0;
  }
}

// ---- XY helpers ----

inline uint32_t ux(uint32_t v) { return v & 0xffff; }
inline uint32_t uy(uint32_t v) { return v >> 16; }
inline int32_t sx(uint32_t v) { return static_cast<int16_t>(v & 0xffff); }
inline int32_t sy(uint32_t v) { return static_cast<int16_t>(v >> 16); }
// Masking x stops its carry from reaching y, and an overflow of y falls off the top. In add_xy, x
// FFFFh plus 1 therefore gives x 0 with y unchanged.
inline uint32_t xy(uint32_t y, uint32_t x) { return (y << 16) | (x & 0xffff); }
inline uint32_t add_xy(uint32_t a, uint32_t b) { return xy(uy(a) + uy(b), ux(a) + ux(b)); }
inline uint32_t next_x(uint32_t v) { return xy(uy(v), ux(v) + 1); }
inline uint32_t next_y(uint32_t v) { return v + 0x10000u; }

inline uint32_t b(int n) { return static_cast<uint32_t>(breg(n)); }
inline void set_b(int n, uint32_t v) { breg(n) = static_cast<int32_t>(v); }
inline uint32_t psize() { return ctx.io_registers[REG_PSIZE]; }
inline uint32_t control() { return ctx.io_registers[REG_CONTROL]; }

// Turns packed XY into a bit address. With y_shift 12, x_shift 3 and offset 0, y 2 and x 5 give
// 2000h + 28h = 2028h. Both halves are taken as unsigned.
uint32_t linear(uint32_t v) { return ((uy(v) << ctx.y_shift) | (ux(v) << ctx.x_shift)) + b(B_OFFSET); }

// Commits the buffered word, empties the buffer and ends the instruction.
void finish_pixels() {
  // Without this the last, partly filled word would never reach memory. Emptying the buffer also
  // makes the next instruction read its word afresh.
  if (ctx.pixel_word_address != NO_PIXEL_WORD) commit_pixel_word();
  ctx.pixel_word_address = NO_PIXEL_WORD;
  ctx.p = 0;
}

void report_window_mode(const char* name) {
  if (ctx.window_mode) log_write("%s  %08X - Window Checking Mode %d not supported\n", name, ctx.pc, ctx.window_mode);
}

void report_corner_adjust(const char* name) {
  if (control() & 0x0300) log_write("%s  %08X - Corner Adjust not supported\n", name, ctx.pc);
}

// ---- block instructions ----

enum class Block { LL, LXY, XYL, XYXY, BL, BXY, FILL_L, FILL_XY };

// Clips the FILL XY rectangle to the window (window mode 3).
void clip_fill_to_window() {
  const uint32_t daddr = b(B_DADDR), dydx = b(B_DYDX), wstart = b(B_WSTART), wend = b(B_WEND);
  const int32_t x0 = std::max(sx(daddr), sx(wstart));
  const int32_t y0 = std::max(sy(daddr), sy(wstart));
  // The window end is inclusive, so 1 is added to compare it with the exclusive end of the
  // rectangle. Start 10, width 20 and a window of 0 to 15 give x0 10, x1 16 and width 6.
  const int32_t x1 = std::min(static_cast<int32_t>(static_cast<int16_t>(ux(daddr) + ux(dydx))), sx(wend) + 1);
  const int32_t y1 = std::min(static_cast<int32_t>(static_cast<int16_t>(uy(daddr) + uy(dydx))), sy(wend) + 1);
  set_b(B_DADDR, xy(static_cast<uint32_t>(y0), static_cast<uint32_t>(x0)));
  // A rectangle outside the window leaves a zero or negative size, which start_block tests as
  // signed for FILL XY.
  set_b(B_DYDX, xy(static_cast<uint32_t>(y1 - y0), static_cast<uint32_t>(x1 - x0)));
}

// First dispatch; false when there is nothing to draw.
template <Block K>
bool start_block() {
  switch (K) {
    case Block::LXY:
      report_window_mode("PIXBLT L,XY");
      report_corner_adjust("PIXBLT L,XY");
      break;
    case Block::XYL: report_corner_adjust("PIXBLT XY,L"); break;
    case Block::XYXY:
      report_window_mode("PIXBLT XY,XY");
      report_corner_adjust("PIXBLT XY,XY");
      break;
    case Block::BXY: report_window_mode("PIXBLT B,XY"); break;
    case Block::FILL_XY:
      if (ctx.window_mode == 3)
        clip_fill_to_window();
      else
        report_window_mode("FILL XY");
      break;
    default: break;
  }
  if (K == Block::LL) {
    set_b(B_STEP, psize());
    // Right to left: the given addresses lie one pixel past the first one drawn, so both step back
    // first. With 8-bit pixels a destination of 100h starts at F8h and moves by -8.
    if (control() & 0x0100) {
      set_b(B_STEP, 0u - psize());
      set_b(B_DADDR, b(B_DADDR) - psize());
      set_b(B_SADDR, b(B_SADDR) - psize());
    }
  }
  const uint32_t dydx = b(B_DYDX);
  // Progress lives in B registers: pixels left in the row, rows left, and the start address of the
  // current row on each side. That is what lets a block stop and resume between dispatches.
  set_b(B_COUNT, ux(dydx));
  set_b(B_ROWS, uy(dydx));
  set_b(B_DROW, b(B_DADDR));
  set_b(B_SROW, b(B_SADDR));
  // An empty rectangle draws nothing: a zero count would otherwise run
  // through 2^32 pixels.
  if (K == Block::FILL_XY ? (sx(dydx) <= 0 || sy(dydx) <= 0) : (ux(dydx) == 0 || uy(dydx) == 0)) return false;
  ctx.p = 1;
  return true;
}

template <Block K>
int draw_one_pixel() {
  const uint32_t daddr = b(B_DADDR), saddr = b(B_SADDR);
  switch (K) {
    case Block::LL: return ctx.pixel_write(daddr, ctx.pixel_read(saddr));
    case Block::LXY: return ctx.pixel_write(linear(daddr), ctx.pixel_read(saddr));
    case Block::XYL: return ctx.pixel_write(daddr, ctx.pixel_read(linear(saddr)));
    case Block::XYXY: return ctx.pixel_write(linear(daddr), ctx.pixel_read(linear(saddr)));
    case Block::BL:
    case Block::BXY: {
      // The source holds one bit per pixel, read as a one-bit field; it picks between two colours
      // and is never copied itself.
      const uint32_t colour = tms34010_field_read_table[1](saddr) ? b(B_COLOR1) : b(B_COLOR0);
      return ctx.pixel_write(K == Block::BL ? daddr : linear(daddr), colour);
    }
    case Block::FILL_L: return ctx.pixel_write(daddr, b(B_COLOR1));
    case Block::FILL_XY: return ctx.pixel_write(linear(daddr), b(B_COLOR1));
  }
  return 0;
}

// An XY operand moves by 1 in x, a linear one by the pixel size in bits, and a one-bit source by a
// single bit.
template <Block K>
void advance_in_row() {
  const uint32_t daddr = b(B_DADDR), saddr = b(B_SADDR);
  switch (K) {
    case Block::LL:
      set_b(B_DADDR, daddr + b(B_STEP));
      set_b(B_SADDR, saddr + b(B_STEP));
      break;
    case Block::LXY:
      set_b(B_DADDR, next_x(daddr));
      set_b(B_SADDR, saddr + psize());
      break;
    case Block::XYL:
      set_b(B_SADDR, next_x(saddr));
      set_b(B_DADDR, daddr + psize());
      break;
    case Block::XYXY:
      set_b(B_DADDR, next_x(daddr));
      set_b(B_SADDR, next_x(saddr));
      break;
    case Block::BL:
      set_b(B_SADDR, saddr + 1);
      set_b(B_DADDR, daddr + psize());
      break;
    case Block::BXY:
      set_b(B_SADDR, saddr + 1);
      set_b(B_DADDR, next_x(daddr));
      break;
    case Block::FILL_L: set_b(B_DADDR, daddr + psize()); break;
    case Block::FILL_XY: set_b(B_DADDR, next_x(daddr)); break;
  }
}

// Works from the saved row starts, not from the addresses reached at the end of the row, so the
// row length does not matter. A linear side moves by its pitch, an XY side by 1 in y.
template <Block K>
void advance_row() {
  const uint32_t drow = b(B_DROW), srow = b(B_SROW);
  switch (K) {
    case Block::LL: {
      const bool upward = control() & 0x0200;
      set_b(B_DROW, upward ? drow - b(B_DPTCH) : drow + b(B_DPTCH));
      set_b(B_SROW, upward ? srow - b(B_SPTCH) : srow + b(B_SPTCH));
      break;
    }
    case Block::LXY:
      set_b(B_DROW, next_y(drow));
      set_b(B_SROW, srow + b(B_SPTCH));
      break;
    case Block::XYL:
      set_b(B_DROW, drow + b(B_DPTCH));
      set_b(B_SROW, next_y(srow));
      break;
    case Block::XYXY:
      set_b(B_DROW, next_y(drow));
      set_b(B_SROW, next_y(srow));
      break;
    case Block::BL:
      set_b(B_DROW, drow + b(B_DPTCH));
      set_b(B_SROW, srow + b(B_SPTCH));
      break;
    case Block::BXY:
      set_b(B_DROW, next_y(drow));
      set_b(B_SROW, srow + b(B_SPTCH));
      break;
    case Block::FILL_L: set_b(B_DROW, drow + b(B_DPTCH)); break;
    case Block::FILL_XY: set_b(B_DROW, next_y(drow)); break;
  }
  set_b(B_DADDR, b(B_DROW));
  set_b(B_SADDR, b(B_SROW));
}

// One dispatch: pixels until a word is committed or the block is done;
// an unfinished block runs its own word again at the next dispatch.
template <Block K>
void op_block() {
  // ctx.p tells a fresh instruction from a resumed one. An empty block returns without stepping pc
  // back, so it is not run again.
  if (!ctx.p && !start_block<K>()) return;
  for (;;) {
    const int committed = draw_one_pixel<K>();
    set_b(B_COUNT, b(B_COUNT) - 1);
    if (b(B_COUNT) != 0) {
      advance_in_row<K>();
    } else {
      set_b(B_ROWS, b(B_ROWS) - 1);
      if (b(B_ROWS) == 0) {
        finish_pixels();
        return;
      }
      set_b(B_COUNT, ux(b(B_DYDX)));
      advance_row<K>();
    }
    // Tested after the registers have moved on, so the next dispatch begins with the next pixel.
    // Stepping pc back over the one-word opcode is what causes that dispatch.
    if (committed) {
      ctx.pc -= 16;
      return;
    }
  }
}

// Draws one pixel per dispatch by Bresenham's method. SADDR holds the error term, the x and y
// halves of DYDX the long and short lengths, DROW the straight step and ROWS the diagonal one. A
// line of n pixels takes n + 1 dispatches, the last of which flushes the buffer.
void op_line() {
  if (!ctx.p) {
    report_window_mode("LINE XY");
    // The error threshold, 0 or 1: the two forms differ in which way a term of exactly 0 steps.
    set_b(B_STEP, (ctx.op >> 7) & 1);
    ctx.p = 1;
  }
  if (static_cast<int32_t>(b(B_COUNT)) <= 0) {
    finish_pixels();
    return;
  }
  set_b(B_COUNT, b(B_COUNT) - 1);
  ctx.pixel_write(linear(b(B_DADDR)), b(B_COLOR1));
  const int32_t d = breg(B_SADDR);
  const uint32_t a = static_cast<uint32_t>(sx(b(B_DYDX))), bb = static_cast<uint32_t>(sy(b(B_DYDX)));
  // With a 5, bb 2, threshold 0 and a term of -1: -1 + 4 = 3 and a straight step, then 3 + 4 - 10
  // = -3 and a diagonal one.
  if (d >= breg(B_STEP)) {
    set_b(B_SADDR, static_cast<uint32_t>(d) + 2 * bb - 2 * a);
    set_b(B_DADDR, add_xy(b(B_DADDR), b(B_ROWS)));
  } else {
    set_b(B_SADDR, static_cast<uint32_t>(d) + 2 * bb);
    set_b(B_DADDR, add_xy(b(B_DADDR), b(B_DROW)));
  }
  ctx.pc -= 16;
}

// ---- XY arithmetic ----

inline uint32_t urd() { return static_cast<uint32_t>(rd()); }
inline uint32_t urs() { return static_cast<uint32_t>(rs()); }

// The flags carry coordinate results: N for x zero, Z for y zero, C for the sign of y and V for
// the sign of x.
void op_addxy() {
  const uint32_t r = add_xy(urd(), urs());
  rd() = static_cast<int32_t>(r);
  ctx.n = ux(r) == 0;
  set_z(uy(r) == 0);
  ctx.c = (r >> 31) & 1;
  ctx.v = (r >> 15) & 1;
}

// Flags come from comparing the operands before Rd is overwritten, so C and V hold the signed
// order even when a difference overflows 16 bits.
void op_subxy() {
  const uint32_t a = urd(), s = urs();
  ctx.n = ux(a) == ux(s);
  set_z(uy(a) == uy(s));
  ctx.c = sy(a) < sy(s);
  ctx.v = sx(a) < sx(s);
  rd() = static_cast<int32_t>(xy(uy(a) - uy(s), ux(a) - ux(s)));
}

// C and V are the sign bits of the 16-bit differences, and Rd is left alone. x 1 against x 2 gives
// FFFFh: V set, N clear.
void op_cmpxy() {
  const uint32_t a = urd(), s = urs();
  const uint32_t dx = (ux(a) - ux(s)) & 0xffff, dy = (uy(a) - uy(s)) & 0xffff;
  ctx.n = dx == 0;
  set_z(dy == 0);
  ctx.c = (dy >> 15) & 1;
  ctx.v = (dx >> 15) & 1;
}

// Builds an outcode, 0 when the point is inside the window, whose edges count as inside. A point
// with both x and y below the start corner gets 20h + 80h = A0h; V says whether any bit is set.
void op_cpw() {
  const uint32_t point = urs(), wstart = b(B_WSTART), wend = b(B_WEND);
  uint32_t code = 0;
  if (sx(point) < sx(wstart)) code |= 0x20;
  if (sx(point) > sx(wend)) code |= 0x40;
  if (sy(point) < sy(wstart)) code |= 0x80;
  if (sy(point) > sy(wend)) code |= 0x100;
  rd() = static_cast<int32_t>(code);
  ctx.v = code != 0;
}

void op_cvxyl() { rd() = static_cast<int32_t>(linear(urs())); }
void op_movx() { rd() = static_cast<int32_t>(xy(uy(urd()), ux(urs()))); }
void op_movy() { rd() = static_cast<int32_t>(xy(uy(urs()), ux(urd()))); }

// ---- single pixels ----

void op_pixt_r_xy() {
  report_window_mode("PIXT R,XY");
  // Pixels below 16 bits stay in the buffer until finish_pixels, which must therefore follow.
  ctx.pixel_write(linear(urd()), urs());
  finish_pixels();
}
void op_pixt_xy_r() {
  const uint32_t v = ctx.pixel_read(linear(urs()));
  rd() = static_cast<int32_t>(v);
  ctx.v = v != 0;
  finish_pixels();
}
void op_pixt_xy_xy() {
  ctx.pixel_write(linear(urd()), ctx.pixel_read(linear(urs())));
  finish_pixels();
}
void op_drav() {
  report_window_mode("DRAV");
  // Draws at the old position; Rd is advanced afterwards.
  ctx.pixel_write(linear(urd()), b(B_COLOR1));
  rd() = static_cast<int32_t>(add_xy(urd(), urs()));
  finish_pixels();
}
void op_pixt_r_ind() {
  ctx.pixel_write(urd(), urs());
  finish_pixels();
}
void op_pixt_ind_r() {
  const uint32_t v = ctx.pixel_read(urs());
  rd() = static_cast<int32_t>(v);
  ctx.v = v != 0;
  finish_pixels();
}
void op_pixt_ind_ind() {
  ctx.pixel_write(urd(), ctx.pixel_read(urs()));
  finish_pixels();
}

// Inclusive range of handler table slots; a slot is the opcode shifted right by 4, so E000h to
// E1FFh are slots E00h to E1Fh.
struct GraphicsRange {
  uint16_t first;
  uint16_t last;
  OpcodeHandler handler;
};

constexpr GraphicsRange graphics_ranges[] = {
    {.first = 0x0f0, .last = 0x0f0, .handler = op_block<Block::LL>},
    {.first = 0x0f2, .last = 0x0f2, .handler = op_block<Block::LXY>},
    {.first = 0x0f4, .last = 0x0f4, .handler = op_block<Block::XYL>},
    {.first = 0x0f6, .last = 0x0f6, .handler = op_block<Block::XYXY>},
    {.first = 0x0f8, .last = 0x0f8, .handler = op_block<Block::BL>},
    {.first = 0x0fa, .last = 0x0fa, .handler = op_block<Block::BXY>},
    {.first = 0x0fc, .last = 0x0fc, .handler = op_block<Block::FILL_L>},
    {.first = 0x0fe, .last = 0x0fe, .handler = op_block<Block::FILL_XY>},
    {.first = 0xdf1, .last = 0xdf1, .handler = op_line},
    {.first = 0xdf9, .last = 0xdf9, .handler = op_line},
    {.first = 0xe00, .last = 0xe1f, .handler = op_addxy},
    {.first = 0xe20, .last = 0xe3f, .handler = op_subxy},
    {.first = 0xe40, .last = 0xe5f, .handler = op_cmpxy},
    {.first = 0xe60, .last = 0xe7f, .handler = op_cpw},
    {.first = 0xe80, .last = 0xe9f, .handler = op_cvxyl},
    {.first = 0xec0, .last = 0xedf, .handler = op_movx},
    {.first = 0xee0, .last = 0xeff, .handler = op_movy},
    {.first = 0xf00, .last = 0xf1f, .handler = op_pixt_r_xy},
    {.first = 0xf20, .last = 0xf3f, .handler = op_pixt_xy_r},
    {.first = 0xf40, .last = 0xf5f, .handler = op_pixt_xy_xy},
    {.first = 0xf60, .last = 0xf7f, .handler = op_drav},
    {.first = 0xf80, .last = 0xf9f, .handler = op_pixt_r_ind},
    {.first = 0xfa0, .last = 0xfbf, .handler = op_pixt_ind_r},
    {.first = 0xfc0, .last = 0xfdf, .handler = op_pixt_ind_ind},
};

}  // namespace

// Has to run before tms34010_select_pixel_functions, which looks at ctx.raster_op to choose the
// writer group.
void select_raster_op() { ctx.raster_op = tms34010_raster_op_table[(ctx.io_registers[REG_CONTROL] >> 10) & 31]; }

void tms34010_select_pixel_functions() {
  if (ctx.io_registers[REG_DPYCTL] & 0x0800) {
    ctx.pixel_write = tms34010_from_shift_register;
    ctx.pixel_read = tms34010_to_shift_register;
    return;
  }
  const int size = size_index(ctx.io_registers[REG_PSIZE]);
  const int group = (ctx.transparency ? TRANSPARENT : 0) | (ctx.raster_op ? RASTER : 0);
  ctx.pixel_write = (*pixel_write_groups[static_cast<size_t>(group)])[static_cast<size_t>(size)];
  ctx.pixel_read = pixel_readers[size];
}

// Slots outside the ranges keep what the caller put there; the table must reach at least slot
// FDFh.
void fill_graphics_handlers(OpcodeHandler* table) {
  for (const GraphicsRange& r : graphics_ranges)
    for (int i = r.first; i <= r.last; ++i) table[i] = r.handler;
}

}  // namespace tms34010_detail
