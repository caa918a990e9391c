// The sound tests trust these measures and oracles: check them on signals
// whose answers are known.
#include "support/sound_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int> sine(double frequency, double rate, int count, double amplitude) {
  std::vector<int> s(count);
  // Rounded to the nearest integer, so the error stays within half a unit against an amplitude of
  // 20000.
  for (int i = 0; i < count; ++i) s[i] = static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
  return s;
}

TEST(SoundKit, ZeroCrossingFrequencyAndRmsOnKnownSignals) {
  struct Case {
    double frequency, rate;
  } cases[] = {{1000.3, 44100}, {93.75, 22050}, {5859.375, 44100}, {440, 48000}};
  for (const auto& c : cases) {
    const std::vector<int> s = sine(c.frequency, c.rate, static_cast<int>(c.rate), 20000);
    EXPECT_NEAR(frequency_by_zero_crossings(s, c.rate), c.frequency, c.frequency * 1e-4) << c.frequency;
    // A sine's RMS is its peak divided by the square root of 2: 20 * log10(0.7071) is -3.0103 dB.
    EXPECT_NEAR(rms_db(s, 20000), -3.0103, 0.01) << c.frequency;
  }
  // Inputs without a usable measure: a constant has no crossings and gives 0, silence gives an
  // infinite level.
  EXPECT_EQ(frequency_by_zero_crossings(std::vector<int>(100, 7), 44100), 0.0);
  EXPECT_TRUE(std::isinf(rms_db(std::vector<int>(10, 0), 1)));
  // Peaks are taken in blocks of 2, and the short last block still counts: {1, 5}, {2, 9}, {3}.
  EXPECT_EQ(peak_envelope(std::vector<int>{1, 5, 2, 9, 3}, 2), (std::vector<int>{5, 9, 3}));
}

TEST(SoundKit, EnvelopeShapesFollowTheDataSheet) {
  // One period of 32 steps, from 0 up to 31 or from 31 down to 0.
  auto ramp = [](bool up) {
    std::vector<int> r(32);
    for (int i = 0; i < 32; ++i) r[i] = up ? i : 31 - i;
    return r;
  };
  auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<int> low(32, 0), high(32, 31);
  struct Case {
    int shape;
    std::vector<int> first_three_periods;
  } cases[] = {
      {0, join({ramp(false), low, low})},        {4, join({ramp(true), low, low})},
      {8, join({ramp(false), ramp(false), ramp(false)})},
      {9, join({ramp(false), low, low})},        {10, join({ramp(false), ramp(true), ramp(false)})},
      {11, join({ramp(false), high, high})},     {12, join({ramp(true), ramp(true), ramp(true)})},
      {13, join({ramp(true), high, high})},      {14, join({ramp(true), ramp(false), ramp(true)})},
      {15, join({ramp(true), low, low})},
  };
  // 96 steps are three periods: the first shows the ramp, the others whether the shape repeats,
  // alternates or holds.
  for (const auto& c : cases) EXPECT_EQ(ay_envelope_shape(c.shape, 96), c.first_three_periods) << c.shape;
  // Period 0 counts as period 1. For 125 the pitch is 2000000 / (16 * 125) = 1000 Hz.
  EXPECT_DOUBLE_EQ(ay_tone_frequency(2000000, 0), ay_tone_frequency(2000000, 1));
  EXPECT_DOUBLE_EQ(ay_tone_frequency(2000000, 125), 1000.0);
}

}  // namespace
