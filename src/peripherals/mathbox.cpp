/*
 * Does fixed-point arithmetic on one shared set of sixteen registers and a latched result.
 * mathbox_start_w decodes the function number, merges the data byte into a register or starts a
 * computation, and the two result handlers then return the latch a byte at a time. Registers keep
 * their values between calls, so operands must be loaded before the function that uses them. R12
 * to R15 are never loaded from data: the computations use them as scratch, and the sign of R15
 * decides how far the rotation chain runs.
 */
#include "peripherals/mathbox.h"

#include "log.h"

namespace {

struct MathBox {
  uint16_t r[16] = {};
  uint16_t result = 0;
};
MathBox box;

// Registers are 16-bit; products, comparisons and shifts see them signed.
int16_t s(int n) { return int16_t(box.r[n]); }
void set(int n, int value) { box.r[n] = uint16_t(value); }
uint16_t high_of(int32_t product) { return uint16_t(uint32_t(product) >> 16); }
uint16_t low_of(int32_t product) { return uint16_t(uint32_t(product)); }
// 0x8000 has no positive counterpart and comes back as 0x8000, which s() still sees as negative.
uint16_t abs16(uint16_t v) { return int16_t(v) < 0 ? uint16_t(-v) : v; }

void load_low(int n, int data) { set(n, (box.r[n] & 0xff00) | (data & 0xff)); }
void load_high(int n, int data) { set(n, (box.r[n] & 0x00ff) | ((data & 0xff) << 8)); }

// Perspective division of high:low by R7, R6 + 1 passes.
uint16_t mathbox_divide(uint16_t high, uint16_t low) {
  set(12, low);
  set(13, high);
  set(14, box.r[7] ^ high);
  uint16_t q = low;
  // The loop below works on magnitudes; the quotient's sign is already held in bit 15 of R14.
  if (int16_t(high) < 0) {
    q = uint16_t(-low);
    set(13, (low >= 1 && low <= 0x7fff) ? uint16_t(-high) : uint16_t(~high));
  }
  const uint16_t d = abs16(box.r[7]);
  set(12, d);
  set(15, box.r[6]);
  // Restoring division: dividend bits leave the top of q while quotient bits enter at the bottom.
  // With R7 = 2, high:low = 3:0 and R6 = 1, the two passes leave remainders 1 and 0 and give q =
  // 3, that is 3 / 2 scaled by 2.
  do {
    const uint16_t carry = q >> 15;
    q = uint16_t(q << 1);
    set(13, box.r[13] - d);
    if (s(13) >= 0)
      q = uint16_t(q + 1);
    else
      set(13, box.r[13] + d);
    set(15, box.r[15] - 1);
    set(13, (box.r[13] << 1) + carry);
  } while (s(15) >= 0);
  return s(14) < 0 ? uint16_t(-q) : q;
}

// Second half of the rotation, R1 * R4 + R0 * R5, left in R8:R9.
void mathbox_step_b() {
  const int32_t p3 = int32_t(s(1)) * s(4);
  const int32_t p4 = int32_t(s(0)) * s(5);
  set(8, high_of(p3) + high_of(p4));
  // Halving both low words first keeps their carry visible in bit 15: 0x8000 + 0x8000 becomes
  // 0x4000 + 0x4000 = 0x8000, so R8 gains 1.
  const uint16_t t = uint16_t((low_of(p3) >> 1) + (low_of(p4) >> 1));
  set(12, low_of(p4) >> 1);
  if (t & 0x8000) set(8, box.r[8] + 1);
  set(9, t << 1);
  box.result = box.r[8];
  // Negative R15 ends here with the plain rotation. Otherwise R3 is added and the sum is divided
  // by R7, which step A has to have prepared; the division leaves R15 negative.
  if (s(15) < 0) return;
  set(8, box.r[8] + box.r[3]);
  set(9, box.r[9] & 0xff00);
  box.result = mathbox_divide(box.r[8], box.r[9]);
}

// First half of the rotation, R0 * R4 - R1 * R5, left in R7. It continues into step B only when
// R15 is not negative.
void mathbox_step_a() {
  const int32_t p1 = int32_t(s(0)) * s(4);
  const int32_t p2 = -int32_t(s(1)) * s(5);
  set(7, high_of(p1) + high_of(p2));
  set(14, low_of(p1) >> 1);
  set(12, low_of(p2) >> 1);
  if (uint16_t(box.r[14] + box.r[12]) & 0x8000) set(7, box.r[7] + 1);
  box.result = box.r[7];
  if (s(15) < 0) return;
  set(7, box.r[7] + box.r[2]);
  mathbox_step_b();
}

// Halves the segment from (R4, R5) to (R7, R8) R6 + 1 times, replacing one end by the midpoint. R6
// is used up and ends negative, so it must be loaded again before the next bisection or division.
void mathbox_bisect() {
  do {
    set(14, (int32_t(s(4)) + s(7)) >> 1);
    set(15, (int32_t(s(5)) + s(8)) >> 1);
    if (s(11) < s(14) && s(15) < s(14) && int32_t(s(14)) + s(15) >= 0) {
      set(7, box.r[14]);
      set(8, box.r[15]);
    } else {
      set(4, box.r[14]);
      set(5, box.r[15]);
    }
    set(6, box.r[6] - 1);
  } while (s(6) >= 0);
  box.result = box.r[8];
}

// Approximates the length as the larger value plus 3/8 of the smaller: 40 and 30 give 40 + 7 + 3 =
// 50.
void mathbox_distance() {
  const int16_t a = s(2), b = s(3);
  set(13, a > b ? a : b);
  set(12, a > b ? b : a);
  set(13, s(13) + (s(12) >> 2) + (s(12) >> 3));
  set(12, s(12) >> 3);
  box.result = box.r[13];
}

}  // namespace

void mathbox_reset() { box = MathBox{}; }
uint16_t mathbox_register(int n) { return box.r[n & 15]; }

void mathbox_start_w(int offset, int data) {
  if (offset < 0 || offset > 0x1f) return;
  // Functions 0x00-0x09: the low and high bytes of R0 to R4.
  if (offset <= 0x09) {
    const int n = offset >> 1;
    (offset & 1) ? load_high(n, data) : load_low(n, data);
    box.result = box.r[n];
    return;
  }
  switch (offset) {
    case 0x0a: load_low(5, data); box.result = box.r[5]; break;
    case 0x0b:
      // R15 = -1 stops the chain after step A, so the result is R7; function 0x12 then yields the
      // matching R8. R2 and R3 are subtracted before rotating here, whereas 0x11 adds them
      // afterwards.
      load_high(5, data);
      set(15, 0xffff);
      set(4, box.r[4] - box.r[2]);
      set(5, box.r[5] - box.r[3]);
      mathbox_step_a();
      break;
    // Replaces all of R6, not just its low byte, so the pass count is 1 to 256.
    case 0x0c: set(6, data & 0xff); box.result = box.r[6]; break;
    case 0x0d: load_low(10, data); box.result = box.r[10]; break;
    case 0x0e: load_high(10, data); box.result = box.r[10]; break;
    case 0x0f: load_low(11, data); box.result = box.r[11]; break;
    case 0x10: load_high(11, data); box.result = box.r[11]; break;
    case 0x11:
      load_high(5, data);
      set(15, 0);
      mathbox_step_a();
      break;
    case 0x12: mathbox_step_b(); break;
    case 0x13: box.result = mathbox_divide(box.r[8], box.r[9]); break;
    case 0x14: box.result = mathbox_divide(box.r[11], box.r[10]); break;
    case 0x15: load_low(7, data); box.result = box.r[7]; break;
    case 0x16: load_high(7, data); box.result = box.r[7]; break;
    case 0x17: box.result = box.r[7]; break;
    case 0x18: box.result = box.r[9]; break;
    case 0x19: box.result = box.r[8]; break;
    case 0x1a: load_low(8, data); box.result = box.r[8]; break;
    case 0x1b: load_high(8, data); box.result = box.r[8]; break;
    case 0x1c:
      load_high(5, data);
      mathbox_bisect();
      break;
    case 0x1d:
      // The differences overwrite R2 and R3, so 0x1e can repeat the estimate without subtracting
      // again.
      load_high(3, data);
      set(2, abs16(uint16_t(box.r[2] - box.r[0])));
      set(3, abs16(uint16_t(box.r[3] - box.r[1])));
      mathbox_distance();
      break;
    case 0x1e: mathbox_distance(); break;
    case 0x1f: log_write("math box function 0x1f\n"); break;
    default: break;
  }
}

int mathbox_busy_r(int) { return 0; }
int mathbox_result_low_r(int) { return box.result & 0xff; }
int mathbox_result_high_r(int) { return box.result >> 8; }
