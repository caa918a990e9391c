// Math box: each computation with explicit 16-bit values worked out by hand.
#include "peripherals/mathbox.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Function numbers of the low-byte loads (the high byte is the next one).
constexpr int R0 = 0x00, R1 = 0x02, R2 = 0x04, R3 = 0x06, R4 = 0x08, R7 = 0x15, R8 = 0x1a,
              R10 = 0x0d, R11 = 0x0f;

void load(int function, int value) {
  mathbox_start_w(function, value & 0xff);
  mathbox_start_w(function + 1, (value >> 8) & 0xff);
}
int result() { return mathbox_result_high_r(0) << 8 | mathbox_result_low_r(0); }

struct Case {
  std::initializer_list<std::pair<int, int>> loads;  // (low-byte function, value)
  int r5_low;    // via function 0x0a
  int r6;        // via function 0x0c
  int function, data;
  int expected;
};

void run(const Case& c) {
  mathbox_reset();
  for (auto [function, value] : c.loads) load(function, value);
  mathbox_start_w(0x0a, c.r5_low);
  mathbox_start_w(0x0c, c.r6);
  mathbox_start_w(c.function, c.data);
}

TEST(MathBox, Computations) {
  const Case cases[] = {
      // 0x0b: R4 -= R2 (0x210 - 0x10), R5 = 0x100; R7 = hi(0x4000 * 0x200) + hi(-0x2000 * 0x100)
      // = 0x80 + 0xffe0 = 0x60, R2 not added since R15 is negative.
      {.loads = {{R0, 0x4000}, {R1, 0x2000}, {R2, 0x10}, {R4, 0x210}}, .r5_low = 0, .r6 = 0,
       .function = 0x0b, .data = 0x01, .expected = 0x0060},
      // 0x0b rounding: 3 * 0x5555 = 0xffff, -(1) * -3 = 3; halves 0x7fff + 1 set bit 15.
      {.loads = {{R0, 3}, {R1, 1}, {R4, 0x5555}}, .r5_low = 0xfd, .r6 = 0, .function = 0x0b,
       .data = 0xff, .expected = 1},
      // One pass of the division (R6 = 0): 3 << 1 plus 1 since 1 - |1| is not negative.
      {.loads = {{R11, 1}, {R10, 3}, {R7, 1}}, .r5_low = 0, .r6 = 0, .function = 0x14, .data = 0,
       .expected = 7},
      {.loads = {{R11, 1}, {R10, 3}, {R7, 2}}, .r5_low = 0, .r6 = 0, .function = 0x14, .data = 0,
       .expected = 6},
      // A negative divisor negates the quotient.
      {.loads = {{R11, 1}, {R10, 3}, {R7, 0xfffe}}, .r5_low = 0, .r6 = 0, .function = 0x14,
       .data = 0, .expected = 0xfffa},
      // A negative dividend: q = -2, remainder -H = 1; the sign rule then negates 0xfffd.
      {.loads = {{R11, 0xffff}, {R10, 2}, {R7, 1}}, .r5_low = 0, .r6 = 0, .function = 0x14,
       .data = 0, .expected = 3},
      // 0x12 first in a run: R15 is 0, so step B goes on into the division of 2:0 by 1.
      {.loads = {{R0, 0x100}, {R3, 2}, {R4, 0x100}, {R7, 1}}, .r5_low = 0, .r6 = 0,
       .function = 0x12, .data = 0, .expected = 1},
      // Distance: |0 - 16| and |64 - 0|: 64 + 16/4 + 16/8.
      {.loads = {{R0, 0x10}, {R3, 0x40}}, .r5_low = 0, .r6 = 0, .function = 0x1d, .data = 0,
       .expected = 70},
      // Each eighth truncated separately: 100 + 13/4 + 13/8 = 100 + 3 + 1.
      {.loads = {{R2, 100}, {R3, 13}}, .r5_low = 0, .r6 = 0, .function = 0x1e, .data = 0,
       .expected = 104},
      // |0x8000| stays 0x8000: the smaller, -32768, adds -8192 and -4096 to 0.
      {.loads = {{R2, 0x8000}}, .r5_low = 0, .r6 = 0, .function = 0x1d, .data = 0,
       .expected = 0xd000},
      // Bisection, one pass: the midpoint (50, 5) replaces (R7, R8).
      {.loads = {{R7, 100}, {R8, 10}, {R11, 10}}, .r5_low = 0, .r6 = 0, .function = 0x1c,
       .data = 0, .expected = 5},
      // Two passes: (25, 2) fails R11 < 25 and replaces (R4, R5) instead.
      {.loads = {{R7, 100}, {R8, 10}, {R11, 30}}, .r5_low = 0, .r6 = 1, .function = 0x1c,
       .data = 0, .expected = 5},
      {.loads = {{R7, 100}, {R8, 10}, {R11, 10}}, .r5_low = 0, .r6 = 1, .function = 0x1c,
       .data = 0, .expected = 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "function " << c.function << " expected " << c.expected);
    run(c);
    EXPECT_EQ(result(), c.expected);
  }
  EXPECT_EQ(mathbox_busy_r(0), 0);
}

TEST(MathBox, RegisterLoadsAndFunctionsBeyondTheRange) {
  mathbox_reset();
  load(R7, 0x1234);
  EXPECT_EQ(result(), 0x1234);
  mathbox_start_w(0x15, 0xff);  // a low-byte load keeps the high byte
  EXPECT_EQ(mathbox_register(7), 0x12ff);
  for (int offset : {32, 33, 255, -1}) {
    mathbox_start_w(offset, 0x55);
    EXPECT_EQ(result(), 0x12ff);
    for (int n = 0; n < 16; n++) EXPECT_EQ(mathbox_register(n), n == 7 ? 0x12ff : 0) << n;
  }
}

}  // namespace
