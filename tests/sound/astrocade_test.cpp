/*
 * Drives the Astrocade sound chip through its registers and checks the rendered samples for pitch,
 * peak level, silence and repeatable noise. Every case builds a new two-chip machine, so no
 * counter or register value carries over, and only chip 0 is written to. Registers must be set
 * before the frames are rendered.
 */
#include "sound/astrocade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sound/sndintrf.h"
#include "support/chip_machine.h"
#include "cpuintrf.h"
#include "support/toy_cpu.h"

namespace {

constexpr int CLOCK = 1789772;
constexpr int RATE = 44100;

constexpr AstrocadeConfig two_chips{.chip_count = 2, .clock = CLOCK, .volume = 50};

struct AstroMachine : ChipMachine<AstrocadeConfig> {
  explicit AstroMachine(int bits = 16) : ChipMachine(SOUND_TYPE_ASTROCADE, two_chips, RATE, bits) {}
};

TEST(Astrocade, ToneASquareWave) {
  struct Case { int bits, master, tone, peak; };
  // With master 9 and tone 19 a half wave counts 10 * 20 / 40 = 5 steps and holds one more sample,
  // so the pitch is 44100 / 12 = 3675 Hz. The peak of 3840 is the 8-bit peak of 15 times 256.
  for (const Case& c : {Case{16, 9, 19, 3840}, Case{8, 9, 19, 15}, Case{16, 39, 9, 3840}, Case{16, 3, 99, 3840}}) {
    AstroMachine m(c.bits);
    ASSERT_EQ(m.result, 0);
    ASSERT_EQ(astrocade_divider(), CLOCK / RATE);
    astrocade_0_register_w(0, c.master);
    astrocade_0_register_w(1, c.tone);
    astrocade_0_register_w(6, 0x0F);
    const std::vector<int> s = m.frames(4);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), c.peak);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -c.peak);
    const int half = (c.master + 1) * (c.tone + 1) / (CLOCK / RATE);
    const double expected = RATE / (2.0 * (half + 1));  // the counter holds its end for one sample
    EXPECT_NEAR(frequency_by_zero_crossings(s, RATE), expected, expected * 0.01) << c.master << " " << c.tone;
  }
}

TEST(Astrocade, SilentWithoutVolumesAndVibratoSpeed) {
  AstroMachine m;
  ASSERT_EQ(m.result, 0);
  for (int r : {5, 6, 7}) astrocade_0_register_w(r, 0);
  astrocade_0_register_w(4, 0xC0);
  // The register reads back as the decoded speed 8, not as the 0xC0 written.
  EXPECT_EQ(astrocade_register_value(0, 4), 8);
  const std::vector<int> s = m.frames(2);
  EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int v) { return v == 0; }));
}

TEST(Astrocade, NoiseIsTheSameOnEveryRun) {
  std::vector<int> runs[2];
  for (auto& run : runs) {
    AstroMachine m;
    ASSERT_EQ(m.result, 0);
    astrocade_0_register_w(5, 0x30);
    astrocade_0_register_w(7, 0xFF);
    run = m.frames(2);
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Two silent runs would also be equal, so this makes sure that noise was heard.
  EXPECT_GT(*std::max_element(runs[0].begin(), runs[0].end()), 0);
}

TEST(Astrocade, RegisterNumberFromTheProcessorIsBounded) {
  // The high byte of processor register 4, less one, picks the target: 0x0300 reaches register 2,
  // which reads back as the data plus one, 0x43. The other values fall outside the range, so
  // register 2 keeps the 1 that came from writing 0.
  struct Case { unsigned reg4; int tone_b; };
  for (const Case& c : {Case{0x0300, 0x43}, Case{0x0000, 1}, Case{0x0A00, 1}, Case{0x0F00, 1}}) {
    AstroMachine m;
    ASSERT_EQ(m.result, 0);
    astrocade_0_register_w(2, 0);
    cpu_current_set_reg(4, c.reg4);
    ASSERT_EQ(cpu_current_reg(4), c.reg4);
    astrocade_0_register_w(8, 0x42);
    EXPECT_EQ(astrocade_register_value(0, 2), c.tone_b) << std::hex << c.reg4;
  }
}

}  // namespace
