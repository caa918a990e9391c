/*
 * Programs POKEY chips through their registers and checks the noise polynomials, pitch, output
 * levels, timers and key status. Tests build a fresh PokeyMachine, write registers, then either
 * take samples from frames() or advance the emulated clock and read registers back. Interrupt
 * callbacks land in one global list shared by the tests, which the machine's constructor empties.
 */
#include "sound/pokey.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/chip_machine.h"
#include "support/toy_cpu.h"

namespace {

constexpr int CLOCK = 1789790;
constexpr int RATE = 44100;

std::vector<int> interrupts;
void interrupt_spy(int mask) { interrupts.push_back(mask); }

PokeyConfig config_of(int chips, int gain = 1, int clip = 0) {
  PokeyConfig c{};
  c.chip_count = chips;
  c.clock = CLOCK;
  c.volume = 100;
  c.gain = gain;
  c.clip = clip;
  for (int n = 0; n < POKEY_MAX_CHIPS; n++) c.interrupt_cb[n] = interrupt_spy;
  return c;
}

struct PokeyMachine : ChipMachine<PokeyConfig> {
  // The comma expression empties the interrupt list before the base class is built, so nothing
  // from an earlier test is counted.
  explicit PokeyMachine(PokeyConfig c = config_of(2, 8)) : ChipMachine(SOUND_TYPE_POKEY, (interrupts.clear(), c), RATE) {}
};

TEST(Pokey, PolynomialsRunTheirFullPeriods) {
  PokeyMachine m;
  ASSERT_EQ(m.result, 0);
  const int lengths[4] = {15, 31, 511, 131071};
  for (int kind = 0; kind < 4; kind++) {
    // The walk starts at state 0 and counts the steps back to it. If it never returns, the bound
    // ends the loop with steps one above the length, so the check fails instead of hanging.
    uint32_t x = pokey_poly_next(kind, 0);
    int steps = 1;
    while (x != 0 && steps <= lengths[kind]) {
      x = pokey_poly_next(kind, x);
      steps++;
    }
    EXPECT_EQ(steps, lengths[kind]) << kind;
    // The stored bits have no shorter period either.
    for (int d = 1; d < lengths[kind]; d++) {
      // A shorter period would have to divide the full length, so other distances are skipped: for
      // 15 just 1, 3 and 5 are compared.
      if (lengths[kind] % d) continue;
      bool periodic = true;
      for (int i = 0; i + d < lengths[kind] && periodic; i++)
        periodic = pokey_poly_bit(kind, i) == pokey_poly_bit(kind, i + d);
      EXPECT_FALSE(periodic) << kind << " repeats every " << d;
    }
  }
}

TEST(Pokey, PureTonePitchFollowsTheDivisorForms) {
  struct Case { int audctl, audf1, audf2; int channel; double divisor; };
  const Case cases[] = {
      {0x00, 9, 0, 0, (9 + 1) * 28.0},    {0x00, 39, 0, 0, (39 + 1) * 28.0},  {0x01, 4, 0, 0, (4 + 1) * 114.0},
      {0x40, 200, 0, 0, 200 + 4.0},       {0x50, 0x00, 0x01, 1, 263.0},        {0x10, 0x20, 0x00, 1, (0x20 + 1) * 28.0},
  };
  for (const Case& c : cases) {
    PokeyMachine m;
    ASSERT_EQ(m.result, 0);
    Pokey_0_register_w(8, c.audctl);
    Pokey_0_register_w(0, c.audf1);
    Pokey_0_register_w(2, c.audf2);
    Pokey_0_register_w(2 * c.channel + 1, 0xAF);
    EXPECT_EQ(pokey_channel_divisor(0, c.channel), static_cast<int>(c.divisor));
    const std::vector<int> s = m.frames(4);
    // The output flips once per divisor, so a full wave takes two: AUDF 9 gives 280 cycles and
    // 1789790 / 560, about 3196 Hz.
    const double expected = CLOCK / (2.0 * c.divisor);
    EXPECT_NEAR(frequency_by_zero_crossings(s, RATE), expected, expected * 0.01) << c.audctl << " " << c.audf1;
  }
}

TEST(Pokey, VolumeOnlyShortDivisorAndClipping) {
  struct Case { int audctl, audf, audc, gain, clip; int level; };
  const Case cases[] = {
      {0x00, 40, 0x1F, 1, 0, 7},     // volume only: +volume/2, no transitions
      {0x40, 0, 0xAF, 1, 0, 7},      // shorter than a sample: held high
      {0x00, 40, 0x1A, 10, 0, -56},  // four channels of 100: 200 as a byte
      {0x00, 40, 0x1A, 10, 1, 127},
  };
  for (const Case& c : cases) {
    PokeyMachine m(config_of(1, c.gain, c.clip));
    ASSERT_EQ(m.result, 0);
    Pokey_0_register_w(8, c.audctl);
    // Rows expecting 7 program one channel (15 / 2); the others load all four, where 10 x gain 10
    // halves to 50 a channel, 200 in total.
    for (int ch = 0; ch < (c.level == 7 ? 1 : 4); ch++) {
      Pokey_0_register_w(2 * ch, c.audf);
      Pokey_0_register_w(2 * ch + 1, c.audc);
    }
    const std::vector<int> s = m.frames(1);
    ASSERT_FALSE(s.empty());
    for (int v : s) ASSERT_EQ(v, c.level) << c.audc;
  }
}

TEST(Pokey, TimersInterruptAndStimerReleasesOnlyHeldTimers) {
  PokeyMachine m(config_of(1));
  ASSERT_EQ(m.result, 0);
  Pokey_0_register_w(14, 0x01);
  Pokey_0_register_w(0, 99);  // (99 + 1) x 28 cycles
  Pokey_0_register_w(9, 0);
  Pokey_0_register_w(9, 0);  // channels 2 and 4 hold no timer: nothing to release
  // Ten periods of 2800 cycles; the extra 0.1 microsecond keeps rounding from leaving out the
  // tenth expiry.
  m.sound.advance(10 * 2800.0 / CLOCK + 1e-7);
  EXPECT_EQ(interrupts.size(), 10u);
  EXPECT_EQ(Pokey_0_register_r(14) & 1, 0);  // IRQST held, read inverted
  Pokey_0_register_w(14, 0x00);  // fewer bits than IRQST: only the status clears
  EXPECT_EQ(Pokey_0_register_r(14) & 1, 1);
}

TEST(Pokey, SkctlResetAndRandomHolds) {
  PokeyMachine m(config_of(1));
  ASSERT_EQ(m.result, 0);
  Pokey_0_register_w(14, 0xC0);
  Pokey_set_keycode(0, 0x12, 1);
  Pokey_set_keycode(0, 0x12, 1);
  EXPECT_EQ(Pokey_0_register_r(15) & 0x20, 0);  // SKSTAT bit 5 set, read inverted
  Pokey_0_register_w(15, 0);
  EXPECT_EQ(Pokey_0_register_r(15) & 0xE0, 0xE0);
  // Writing 0 to register 15 also freezes the random register, so about 1790 cycles later it still
  // reads the same.
  const int held = Pokey_0_register_r(10);
  m.sound.advance(1e-3);
  EXPECT_EQ(Pokey_0_register_r(10), held);
}

TEST(Pokey, RenderInPiecesEqualsOneRender) {
  PokeyMachine m;
  ASSERT_EQ(m.result, 0);
  // Rendering advances a chip's state, so the comparison needs two chips with equal registers:
  // chip 0 renders in one go, chip 1 in pieces.
  for (int chip = 0; chip < 2; chip++) {
    const int values[][2] = {{8, 0x04}, {0, 30}, {1, 0xAA}, {2, 47}, {3, 0x06}, {4, 13}, {5, 0xA9}, {6, 90}, {7, 0x48}};
    for (auto& v : values) Pokey_register_w(v[0], v[1], chip, 8);
  }
  const int mismatch = piecewise_mismatch(
      1, 1, 4000, [](void** b, int n) { Pokey_process(0, b[0], n); }, [](void** b, int n) { Pokey_process(1, b[0], n); },
      3);
  EXPECT_EQ(mismatch, -1);
}

}  // namespace
