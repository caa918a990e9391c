/*
 * Feeds single bits to an emulated HC55516 speech decoder and checks the three values it derives
 * from them: the slope, the integrator and the output level. Runs of equal bits raise the slope,
 * mixed bits lower it, and the integrator moves up on a 1 and down on a 0 before it is scaled to a
 * level around 64. The fixture starts one chip on a sound machine without a processor; the pause
 * test builds its own machine, because it needs processor time to pass.
 */
#include "sound/hc55516.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "support/toy_cpu.h"
#include "machine/timer.h"

namespace {

class HC55516Test : public ::testing::Test {
 protected:
  void SetUp() override {
    config = Hc55516Config{.chip_count = 1, .mix = {100}};
    // The machine receives the address of config, which is why config is a member and not a local
    // of SetUp.
    sound.machine().sound[0] = {SOUND_TYPE_HC55516, &config};
    ASSERT_EQ(sound.start(), 0);
  }
  static void bits(const std::vector<int>& digits) {
    for (int d : digits) HC55516_digit_clock_w(0, d);
  }
  MachineSandbox sandbox;
  SoundMachine sound{22050, 8, 60};
  Hc55516Config config{};
};

TEST_F(HC55516Test, ARunOfOnesRaisesTheSlopeToTheTopAndHoldsTheIntegrator) {
  bits(std::vector<int>(200, 1));
  EXPECT_EQ(HC55516_slope(0), 63);
  EXPECT_EQ(HC55516_integrator(0), 1023);
  // The levels fit one step for 16 integrator units around 64: 1023 / 16 is 63, and 64 + 63 = 127.
  EXPECT_EQ(HC55516_output(0), 127);
}

TEST_F(HC55516Test, AlternatingBitsLowerTheSlopeToTwelve) {
  bits(std::vector<int>(22, 1));  // two clocks to fill the shift register, then one step each
  ASSERT_EQ(HC55516_slope(0), 20);
  std::vector<int> slopes;
  for (int i = 0; i < 12; ++i) {
    HC55516_digit_clock_w(0, i & 1 ? 1 : 0);
    slopes.push_back(HC55516_slope(0));
  }
  // Eight mixed clocks bring the slope from 20 to 12, where it stays.
  EXPECT_EQ(slopes, (std::vector<int>{19, 18, 17, 16, 15, 14, 13, 12, 12, 12, 12, 12}));
  // The last bit was a 1, so the first two zeros still leave mixed bits in the three-bit history;
  // only the third makes it 0, 0, 0 and lifts the slope to 13.
  bits({0, 0, 0});
  EXPECT_EQ(HC55516_slope(0), 13) << "three equal bits raise it again";
}

TEST(HC55516Pause, APauseOfProcessorCyclesResetsIntegratorAndSlope) {
  // The pause is counted in the running processor's cycles: a machine of
  // one toy processor at 1 MHz runs in between.
  MachineSandbox sandbox;
  ToyMachine toy;
  toy.add_cpu(CPU_Z80, 0, 1000000);
  Hc55516Config config{.chip_count = 1, .mix = {100}};
  toy.machine.sound[0] = {SOUND_TYPE_HC55516, &config};
  toy.start();
  ASSERT_EQ(start_sound_chips(), 0);
  struct Case {
    double pause;  // seconds
    int state, integrator, slope;
  } cases[] = {
      {0.040, 1, 1023 - 59, 62},  // 40000 cycles: no reset
      {0.060, 1, -1, 0},          // 60000 cycles: reset, then the bit 0
      {0.060, 0, 0, 0},           // a low clock only resets
  };
  for (const auto& c : cases) {
    // Brings integrator and slope back to 1023 and 63, so each row starts from the same state
    // whatever the previous one left.
    for (int i = 0; i < 200; ++i) HC55516_digit_clock_w(0, 1);
    toy.run_until(timer_now() + c.pause);
    // The digit has to be in place before the clock call, which takes in the bit when the clock is
    // high.
    HC55516_digit_w(0, 0);
    HC55516_clock_w(0, c.state);
    EXPECT_EQ(HC55516_integrator(0), c.integrator) << c.pause << " " << c.state;
    EXPECT_EQ(HC55516_slope(0), c.slope) << c.pause << " " << c.state;
  }
  stop_sound_chips();
}

TEST_F(HC55516Test, SilenceIsLevel64) {
  bits({1, 0});
  EXPECT_EQ(HC55516_integrator(0), 0);
  EXPECT_EQ(HC55516_output(0), 64);
}

TEST_F(HC55516Test, RoundTripOfASine) {
  // A closed-loop encoder: each bit moves the chip's integrator toward the
  // input, as a CVSD encoder's own decoder does.
  constexpr int BIT_RATE = 16000;
  double sum_xy = 0, sum_xx = 0, sum_yy = 0, sum_x = 0, sum_y = 0;
  const int n = BIT_RATE / 4;
  for (int i = 0; i < n; ++i) {
    const double x = 600 * std::sin(2 * M_PI * 250.0 * i / BIT_RATE);
    // The bit is chosen from the integrator before this clock, while the output below is read
    // after it.
    HC55516_digit_clock_w(0, x > HC55516_integrator(0) ? 1 : 0);
    const double y = HC55516_output(0);
    sum_x += x, sum_y += y, sum_xy += x * y, sum_xx += x * x, sum_yy += y * y;
  }
  // Correlation ignores scale and offset, so the output can be compared with the input although it
  // is centred on 64 and much smaller.
  const double cov = sum_xy - sum_x * sum_y / n;
  const double r = cov / std::sqrt((sum_xx - sum_x * sum_x / n) * (sum_yy - sum_y * sum_y / n));
  EXPECT_GT(r, 0.95);
}

TEST_F(HC55516Test, TheStreamRepeatsTheLevelFromTheClock) {
  SoundRecorder recorder;
  const int channel = HC55516_stream_channel(0), length = stream_channel_frame_length(channel);
  sound.seek_sample(100, length);
  bits({1, 0});
  sound.end_frame();
  const std::vector<int> out = recorder.samples(channel);
  ASSERT_EQ(out.size(), static_cast<size_t>(length));
  // Before the first clock the stream holds 0, not the resting level of 64, so sample 100 marks
  // exactly where the bits arrived.
  EXPECT_EQ(out[99], 0);
  EXPECT_EQ(out[100], 64);
  EXPECT_EQ(out.back(), 64);
}

}  // namespace
