/*
 * Runs two emulated NES sound chips and checks the pitch and level of a square wave, the cases
 * that must stay silent, and rendering in pieces. A tone starts once registers 2 and 3 are
 * written, as register 3 carries both the top of the period and the length.
 */
#include "sound/nes_psg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sound/sndintrf.h"
#include "support/chip_machine.h"

namespace {

constexpr int CLOCK = 1789772;
constexpr int RATE = 44100;

constexpr NESConfig two_chips{.chip_count = 2, .clock = CLOCK, .mix = {100, 100}};

struct NesMachine : ChipMachine<NESConfig> {
  explicit NesMachine(int bits = 16) : ChipMachine(SOUND_TYPE_NES, two_chips, RATE, bits) {}
};

TEST(NesPsg, SquareWavePitchAndLevel) {
  struct Case { int bits, period_low, period_high, level; };
  for (const Case& c : {Case{16, 0xFD, 0x08, 10922}, Case{8, 0xFD, 0x08, 42}, Case{16, 100, 0xF8, 10922},
                        Case{16, 0x40, 0xF9, 10922}}) {
    NesMachine m(c.bits);
    ASSERT_EQ(m.result, 0);
    NESPSG_0_register_w(2, c.period_low);
    NESPSG_0_register_w(3, c.period_high);
    const std::vector<int> s = m.frames(12);
    // The period has 11 bits: 0x40 with 0xF9 gives 64 + 1 x 256 = 320, and so 1789772 / (256 x
    // 321) = 21.8 Hz.
    const int period = c.period_low + (c.period_high & 7) * 256;
    const double expected = CLOCK / (256.0 * (period + 1));
    EXPECT_NEAR(frequency_by_zero_crossings(s, RATE), expected, expected * 0.01) << period;
    // The 8-bit level is the 16-bit one without its low byte: 10922 / 256 = 42.
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), c.level);
  }
}

TEST(NesPsg, LengthZeroAndUnplayedRegistersStaySilent) {
  NesMachine m;
  ASSERT_EQ(m.result, 0);
  NESPSG_0_register_w(2, 0x40);
  NESPSG_0_register_w(3, 0x01);  // length field 0
  for (int r : {0, 1, 4, 5, 8, 9, 12, 13, 14, 15, 16, 23}) NESPSG_0_register_w(r, 0xFF);
  const std::vector<int> s = m.frames(2);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int v) { return v == 0; }));
  EXPECT_EQ(NESPSG_0_register_r(24), 0);
  EXPECT_NE(m.sandbox.log_text().find("error: read from NES PSG #0 register #24"), std::string::npos);
}

TEST(NesPsg, RenderInPiecesEqualsOneRender) {
  NesMachine m;
  ASSERT_EQ(m.result, 0);
  for (int chip = 0; chip < 2; chip++) {
    NESPSG_write(chip, 2, 0x37);
    NESPSG_write(chip, 3, 0xF9);
    NESPSG_write(chip, 6, 0xA1);
    NESPSG_write(chip, 7, 0xF8);
  }
  // Only chip 1 is rendered early, up to the uneven positions 1, 3, 7, 15, 31 and so on. end_frame
  // then finishes it and renders chip 0 in one go, so the same register writes must give the same
  // samples.
  for (int end = 1; end < RATE / 60; end += 1 + end % 23) NESPSG_render(1, end);
  m.sound.end_frame();
  EXPECT_EQ(m.recorder.samples(0), m.recorder.samples(1));
}

}  // namespace
