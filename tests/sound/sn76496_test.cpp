/*
 * Checks SN76496 pitch, register decoding, volume table, noise and stream timing against computed
 * values. start() builds a new machine with two chips, write_all() sends register bytes and
 * render() pulls samples straight from a chip, outside the frame clock; chip state carries over
 * from one render to the next. The mid-frame test instead lets the machine finish a frame and
 * reads what the recorder caught.
 */
#include "sound/sn76496.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

class SN76496Test : public ::testing::Test {
 protected:
  void start(int clock, int rate = 44100, int bits = 16, int gain = 0) {
    // The old machine is destroyed first; assigning alone would build the new one while the old
    // still exists.
    sound.reset();
    sound = std::make_unique<SoundMachine>(rate, bits, 60);
    // The gain sits above the low eight bits of the mixing level: gain 11 gives 0xbff.
    config = Sn76496Config{.chip_count = 2, .clock = clock, .mix = {0xff | gain << 8, 0xff | gain << 8}};
    sound->machine().sound[0] = {SOUND_TYPE_SN76496, &config};
    ASSERT_EQ(sound->start(), 0);
  }
  static void write_all(int chip, const std::vector<int>& bytes) {
    for (int b : bytes) SN76496_write(chip, b);
  }
  static std::vector<int> render(int chip, int count) {
    std::vector<int16_t> raw(static_cast<size_t>(count));
    SN76496_render_16bit(chip, raw.data(), count);
    return {raw.begin(), raw.end()};
  }
  // Tone 1 at period n, full level; the others silent.
  static std::vector<int> tone1(int n) { return {0x80 | (n & 15), (n >> 4) & 0x3f, 0x90, 0xbf, 0xdf, 0xff}; }

  MachineSandbox sandbox;
  SoundRecorder recorder;
  std::unique_ptr<SoundMachine> sound;
  Sn76496Config config{};
};

TEST_F(SN76496Test, TonePitchIsClockOver32N) {
  constexpr int RATE = 44100, CLOCK = 3579545;
  start(CLOCK, RATE);
  for (int n : {20, 100, 254, 1023}) {
    write_all(0, tone1(n));
    const double expected = CLOCK / (32.0 * n);
    EXPECT_NEAR(frequency_by_zero_crossings(render(0, RATE), RATE), expected, expected * 5e-4) << "N " << n;
  }
}

TEST_F(SN76496Test, CommandAndDataBytes) {
  start(3579545);
  // A byte with bit 7 set picks a register in bits 4 to 6 and sets its low four bits: 0xa5 then
  // 0x12 gives register 2 the value 0x12 * 16 + 5 = 0x125.
  struct Case {
    std::vector<int> bytes;
    int reg, value;
  } cases[] = {
      {{0x8f, 0x3f}, 0, 0x3ff},
      {{0x8f, 0x3f, 0x01}, 0, 0x01f},  // data bytes replace bits 4-9 only
      {{0xa5, 0x12}, 2, 0x125},
      {{0xc3, 0x00, 0x9f, 0x3f}, 4, 0x003},  // a data byte after a volume byte changes nothing
      {{0xe5, 0x3f}, 6, 0x005},
      {{0x9f}, 1, 0x00f},
  };
  for (const auto& c : cases) {
    write_all(0, c.bytes);
    EXPECT_EQ(SN76496_register(0, c.reg), c.value) << "first byte " << c.bytes[0];
  }
}

TEST_F(SN76496Test, VolumeTableInTwoDecibelSteps) {
  start(3579545);
  // The top level is a third of 32767, so three tones at full level stay within 16 bits. Entry 15
  // is off rather than 30 dB down.
  const int expected[16] = {10922, 8675, 6891, 5473, 4348, 3453, 2743, 2179, 1731, 1374, 1092, 867, 689, 547, 434, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(SN76496_volume_level(0, i), expected[i]) << i;
  EXPECT_EQ(stream_channel_volume(SN76496_stream_channel(0)), 25);
  start(3579545, 44100, 16, 11);  // +2.2 dB: entries 0 and 1 clip
  EXPECT_EQ(SN76496_volume_level(0, 0), 10922);
  EXPECT_EQ(SN76496_volume_level(0, 1), 10922);
  // Entry 2 is 4 dB down, so the gain brings it to 1.8 dB below the top and it does not clip.
  EXPECT_EQ(SN76496_volume_level(0, 2), 8877);
  EXPECT_EQ(SN76496_volume_level(0, 15), 0);
}

TEST_F(SN76496Test, SilencedAndFullLevels) {
  // Clock 16 x rate: one register unit is one sample; long periods stay high.
  constexpr int RATE = 22050;
  start(16 * RATE, RATE);
  write_all(0, {0x8f, 0x3f, 0xaf, 0x3f, 0xcf, 0x3f, 0x90, 0xb0, 0xd0, 0xff});
  const std::vector<int> out = render(0, 20);
  EXPECT_EQ(out[0], 0);
  // Three tones add up to 32766; times 0x10000 this is 2147352576, which still fits a 32-bit int.
  EXPECT_TRUE(std::all_of(out.begin() + 1, out.end(), [](int s) { return s == 3 * 10922 * 0x10000 >> 16; }));
  write_all(0, {0x9f, 0xbf, 0xdf});
  const std::vector<int> quiet = render(0, 20);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int s) { return s == 0; })) << "attenuation 15";
  start(16 * RATE, RATE, 8);
  write_all(0, {0x8f, 0x3f, 0xaf, 0x3f, 0xcf, 0x3f, 0x90, 0xb0, 0xd0, 0xff});
  int8_t out8[4];
  SN76496_render_8bit(0, out8, 4);
  // The same sum in 8 bits: 32766 >> 8 is 127.
  EXPECT_EQ(out8[3], 127);
}

TEST_F(SN76496Test, PeriodicNoiseRepeatsEvery15Shifts) {
  // Clock 128 x rate: noise mode 0 shifts every 32 register units = 4 samples.
  constexpr int RATE = 22050;
  start(128 * RATE, RATE);
  write_all(0, {0x9f, 0xbf, 0xdf, 0xe0, 0xf0});
  EXPECT_EQ(SN76496_noise_register(0), 0xf35u);
  const std::vector<int> out = render(0, 600);
  for (size_t i = 0; i + 60 < out.size(); ++i) ASSERT_EQ(out[i], out[i + 60]) << i;
  bool shorter = true;
  // 15 shifts of 4 samples make 60. A shorter period in whole shifts would divide that, which
  // leaves 4, 12 and 20; 28 is an extra probe.
  for (int p : {4, 12, 20, 28}) {
    bool periodic = true;
    for (size_t i = 0; i + p < out.size() && periodic; ++i) periodic = out[i] == out[i + static_cast<size_t>(p)];
    shorter = shorter && !periodic;
  }
  EXPECT_TRUE(shorter) << "60 samples is the shortest period";
}

TEST_F(SN76496Test, NoiseClockedByTone3) {
  start(3579545);
  // Tone 3 at 16 units: noise mode 3 runs at 32 units, as mode 0 does.
  write_all(0, {0xdf, 0xc0, 0x01, 0xe7, 0xf0});
  write_all(1, {0xdf, 0xc0, 0x01, 0xe4, 0xf0});
  EXPECT_EQ(render(0, 2000), render(1, 2000));
  write_all(0, {0xc0, 0x02});  // a new tone 3 period moves the noise with it
  // Tone 3 at 32 units clocks mode 3 at 64 units, the same rate as mode 1, so the difference comes
  // from the reloaded shift register.
  write_all(1, {0xc0, 0x02, 0xe5});
  const std::vector<int> a = render(0, 2000), b = render(1, 2000);
  EXPECT_NE(a, b) << "mode 1 (64 units) restarts the shift register; mode 3 does not";
}

TEST_F(SN76496Test, PiecewiseRenderEqualsOneCall) {
  start(3579545);
  for (int chip : {0, 1}) write_all(chip, {0x85, 0x0c, 0x92, 0xa3, 0x21, 0xb4, 0xc7, 0x05, 0xd0, 0xe6, 0xf3});
  const MultiRender whole = [](void** b, int n) { SN76496_render_16bit(0, b[0], n); };
  const MultiRender pieces = [](void** b, int n) { SN76496_render_16bit(1, b[0], n); };
  EXPECT_EQ(piecewise_mismatch(1, 2, 5000, whole, pieces, 7), -1);
}

TEST_F(SN76496Test, AWriteMidFrameIsHeardFromItsSample) {
  constexpr int RATE = 22050;
  start(3579545, RATE);
  const int length = stream_channel_frame_length(SN76496_stream_channel(0));
  sound->seek_sample(100, length);
  // The write must first render the samples up to position 100 with the old registers, or the tone
  // would sound from the start of the frame.
  write_all(0, tone1(50));
  sound->end_frame();
  const std::vector<int> out = recorder.samples(SN76496_stream_channel(0));
  ASSERT_EQ(out.size(), static_cast<size_t>(length));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 100, [](int s) { return s == 0; }));
  // At period 50 a wave lasts 1600 clocks, about 9.9 samples, so ten samples are enough to see it
  // go high.
  EXPECT_TRUE(std::any_of(out.begin() + 100, out.begin() + 110, [](int s) { return s != 0; }));
}

// Stands outside the fixture, whose start() asserts success with two chips.
TEST(SN76496Start, MoreThanFourChipsFail) {
  MachineSandbox sandbox;
  SoundMachine sound;
  Sn76496Config config{.chip_count = 5, .clock = 3579545, .mix = {}};
  sound.machine().sound[0] = {SOUND_TYPE_SN76496, &config};
  EXPECT_EQ(sound.start(), 1);
}

}  // namespace
