/*
 * Drives the Namco waveform generator through its three register layouts (byte, nibble and stereo)
 * and compares rendered samples with values worked out by hand. Waveforms come either from a
 * memory region or from wave RAM, while registers and wave RAM are reached through global
 * pointers. Those pointers therefore have to be set before the sound machine starts, and TearDown
 * clears them. Each call of start builds a new machine, so the waveform counters begin at 0 again.
 */
#include "sound/namco.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

// Deliberately differs from the 22050 Hz given to the sound machine, so the pitch checks show that
// the voices step at the configured rate.
constexpr int RATE = 24000;

// Eight region waveforms (one step per byte, low nibble): 0 a square,
// 1 a ramp 0-15 twice, the rest flat at 8 (silence).
std::vector<uint8_t> waveform_region() {
  std::vector<uint8_t> w(8 * 32, 0x08);
  for (int i = 0; i < 32; ++i) {
    w[static_cast<size_t>(i)] = i < 16 ? 15 : 0;
    w[static_cast<size_t>(32 + i)] = static_cast<uint8_t>(0xf0 | (i & 15));  // high nibble is not read
  }
  return w;
}

class NamcoTest : public ::testing::Test {
 protected:
  void start(int voices, int gain, int region, int stereo, int bits = 16, bool supply_registers = true) {
    // Ends the old machine before a new one is built; assignment alone would let both exist at
    // once.
    sound.reset();
    sound = std::make_unique<SoundMachine>(22050, bits, 60);
    if (supply_registers) {
      namco_soundregs = regs;
      namco_soundregs_size = sizeof regs;
    }
    config = NamcoConfig{.sample_rate = RATE, .voices = voices, .gain = gain, .volume = 100, .region = region,
                         .stereo = stereo};
    sound->machine().sound[0] = {SOUND_TYPE_NAMCO, &config};
    ASSERT_EQ(sound->start(), 0);
  }
  void TearDown() override {
    sound.reset();
    // The pointers are global, while the memory behind them belongs to the fixture or to a local
    // array of the test. Left set, they would dangle in the next test.
    namco_soundregs = nullptr;
    namco_soundregs_size = 0;
    namco_wavedata = nullptr;
    namco_wavedata_size = 0;
  }
  // Byte layout, voice k: frequency, volume, waveform.
  static void byte_voice(int k, int frequency, int volume, int wave) {
    namco_byte_regs_w(8 * k + 4, frequency & 0xff);
    namco_byte_regs_w(8 * k + 5, (frequency >> 8) & 0xff);
    namco_byte_regs_w(8 * k + 6, ((frequency >> 16) & 15) | wave << 4);
    namco_byte_regs_w(8 * k + 3, volume);
  }
  static std::vector<int> mono(int count) {
    std::vector<int16_t> raw(static_cast<size_t>(count));
    namco_render_mono(0, raw.data(), count);
    return {raw.begin(), raw.end()};
  }

  MachineSandbox sandbox;
  SoundRegion waves{1, waveform_region()};
  uint8_t regs[NAMCO_REGISTERS] = {};
  std::unique_ptr<SoundMachine> sound;
  NamcoConfig config{};
};

TEST_F(NamcoTest, PitchIsFrequencyTimesRateOver2To20) {
  start(1, 16, 1, 0);
  for (int f : {0x1000, 0x4000, 0x9abc, 0x2f123}) {
    byte_voice(0, f, 15, 0);
    // One cycle of the waveform is 2^20 counter units, so 0x4000 gives 16384 x 24000 / 1048576 =
    // 375 Hz.
    const double expected = f * static_cast<double>(RATE) / (1 << 20);
    EXPECT_NEAR(frequency_by_zero_crossings(mono(RATE), RATE), expected, expected * 1e-3) << f;
  }
}

TEST_F(NamcoTest, StepsPerSampleAndLevels) {
  start(1, 16, 1, 0, 8);
  struct Case {
    int frequency;
    std::vector<int> steps;  // ramp values of the first samples
  } cases[] = {{0x8000, {1, 2, 3, 4, 5}}, {0x10000, {2, 4, 6, 8, 10}}};
  for (const auto& c : cases) {
    start(1, 16, 1, 0, 8);  // counters from 0
    byte_voice(0, c.frequency, 15, 1);
    int8_t out[5];
    namco_render_mono(0, out, 5);
    // Step value 8 is the zero line: ramp value 1 at volume 15 gives (1 - 8) x 15 = -105.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], (c.steps[static_cast<size_t>(i)] - 8) * 15) << c.frequency << " " << i;
  }
  // The counter keeps running from the last row: five samples of two steps reached step 10, so the
  // next sample is step 11, still in the high half of the square.
  byte_voice(0, 0x8000, 15, 0);
  int8_t high[1];
  namco_render_mono(0, high, 1);
  EXPECT_EQ(high[0], 105) << "(15 - 8) x 15 through a gain of 16";
}

TEST_F(NamcoTest, SilentVoicesAndDisabling) {
  start(2, 16, 1, 0);
  byte_voice(0, 0x4000, 0, 0);  // volume 0
  byte_voice(1, 0, 15, 0);      // frequency 0
  EXPECT_EQ(mono(100), std::vector<int>(100, 0));
  byte_voice(0, 0x4000, 15, 0);
  const std::vector<int> heard = mono(10);
  EXPECT_NE(heard, std::vector<int>(10, 0));
  namco_sound_enable(0);
  EXPECT_EQ(mono(100), std::vector<int>(100, 0));
  // Disabling only stops the output, so the voice can be heard again below without its registers
  // being rewritten.
  EXPECT_EQ(namco_voice_frequency(0), 0x4000) << "disabling keeps the voices";
  namco_sound_enable_w(0, 1);
  EXPECT_NE(mono(10), std::vector<int>(10, 0));
}

TEST_F(NamcoTest, WaveformsOutsideTheirSourceAreSilent) {
  SoundRegion small(2, std::vector<uint8_t>(32, 15));  // one waveform only
  start(1, 16, 2, 0);
  // Waveform 1 would begin at byte 32, just past the end of the region, and must be silent rather
  // than read from there.
  byte_voice(0, 0x4000, 15, 1);
  EXPECT_EQ(mono(100), std::vector<int>(100, 0));
  // Waveform 0 is flat at 15, which is above the zero line of 8, so it gives a constant level
  // other than 0.
  byte_voice(0, 0x4000, 15, 0);
  EXPECT_NE(mono(10), std::vector<int>(10, 0));

  start(1, 16, -1, 1);  // wave RAM mode without wave RAM
  namcos1_sound_w(0, 15);
  namcos1_sound_w(3, 0x00);
  namcos1_sound_w(2, 0x40);
  std::vector<int16_t> l(50), r(50);
  void* buffers[2] = {l.data(), r.data()};
  namco_render_stereo(0, buffers, 50);
  EXPECT_EQ(l, std::vector<int16_t>(50, 0));
  EXPECT_NE(sandbox.log_text().find("no wave RAM supplied"), std::string::npos);
}

TEST_F(NamcoTest, WritesBeforeTheRegistersAreSuppliedAreIgnored) {
  // With the last argument false the register pointer stays null, so writes have nowhere to go and
  // reads give 0.
  start(1, 16, 1, 0, 16, false);
  byte_voice(0, 0x4000, 15, 0);
  namcos1_sound_w(0, 15);
  EXPECT_EQ(namco_voice_frequency(0), 0);
  EXPECT_EQ(mono(20), std::vector<int>(20, 0));
  EXPECT_EQ(namcos1_sound_r(0), 0);
  EXPECT_NE(sandbox.log_text().find("no sound registers supplied"), std::string::npos);
}

TEST_F(NamcoTest, StereoLayoutFromWaveRam) {
  uint8_t wave_ram[16 * 8] = {};
  // Wave RAM packs two steps into a byte, high nibble first, so the 32 steps of a waveform take 16
  // bytes and waveform 1 starts at byte 16.
  for (int i = 0; i < 16; ++i) wave_ram[16 + i] = 0xf0;  // waveform 1: steps alternate 15 and 0
  namco_wavedata = wave_ram;
  namco_wavedata_size = sizeof wave_ram;
  start(8, 16, -1, 1);
  EXPECT_EQ(stream_channel_pan(namco_stream_channel()), 1);
  EXPECT_EQ(stream_channel_pan(namco_stream_channel() + 1), 2);
  EXPECT_STREQ(stream_channel_name(namco_stream_channel() + 1), "NAMCO sound right");
  // Voice 7: left volume 15, right 5, waveform 1, frequency 0x8000.
  namcos1_sound_w(56 + 0, 15);
  // In this layout a voice has two volumes, offset 0 for left and 4 for right, and the frequency
  // runs from offset 3 (lowest byte) up to the low nibble of offset 1.
  namcos1_sound_w(56 + 4, 5);
  namcos1_sound_w(56 + 3, 0x00);
  namcos1_sound_w(56 + 2, 0x80);
  namcos1_sound_w(56 + 1, 0x10);
  EXPECT_EQ(namco_voice_frequency(7), 0x8000);
  std::vector<int16_t> l(4), r(4);
  void* buffers[2] = {l.data(), r.data()};
  namco_render_stereo(0, buffers, 4);
  // Step 1 (odd): low nibble 0; step 2: high nibble 15. 16-bit: 16 x sum x gain / voices.
  EXPECT_EQ(l[0], 16 * (-8 * 15) * 16 / 8);
  EXPECT_EQ(l[1], 16 * (7 * 15) * 16 / 8);
  EXPECT_EQ(r[1], 16 * (7 * 5) * 16 / 8);
  namcos1_wavedata_w(17, 0xff);
  EXPECT_EQ(namcos1_wavedata_r(17), 0xff);
  // Eight voices of 8 registers end at 63, so 64 is the first number out of range.
  namcos1_sound_w(64, 1);
  EXPECT_NE(sandbox.log_text().find("Attempting to write past the 64 registers segment"), std::string::npos);
}

TEST_F(NamcoTest, NibbleLayoutFrequencies) {
  start(3, 16, 1, 0);
  struct Write {
    int reg, value;
  } writes[] = {{0x10, 0x1}, {0x11, 0x2}, {0x12, 0x3}, {0x13, 0x4}, {0x14, 0x5}, {0x15, 0xf},
                {0x16, 0x6}, {0x17, 0x7}, {0x18, 0x8}, {0x19, 0xf9}, {0x1a, 0x3}};
  for (const auto& w : writes) namco_nibble_regs_w(w.reg, w.value);
  EXPECT_EQ(namco_voice_frequency(0), 0x54321) << "the first voice takes register 0x10 as its lowest nibble";
  // The second voice has four nibbles, 6, 7, 8 and 9 from low to high, and they start one place
  // up, so its lowest digit is 0.
  EXPECT_EQ(namco_voice_frequency(1), 0x98760) << "only the low nibble of a write is kept";
  EXPECT_EQ(regs[0x19], 0x9);
}

TEST_F(NamcoTest, PiecewiseRenderEqualsOneCall) {
  auto setup = [this] {
    start(3, 20, 1, 0);
    byte_voice(0, 0x1234, 15, 0);
    byte_voice(1, 0x5678, 9, 1);
    byte_voice(2, 0x9abc, 4, 0);
  };
  setup();
  const MultiRender whole = [](void** b, int n) { namco_render_mono(0, b[0], n); };
  bool restarted = false;
  const MultiRender pieces = [&](void** b, int n) {
    // Without the restart the pieces would continue from the counters the one-call render left
    // behind, and the two outputs could not match.
    if (!restarted) setup(), restarted = true;
    namco_render_mono(0, b[0], n);
  };
  EXPECT_EQ(piecewise_mismatch(1, 2, 3000, whole, pieces, 5), -1);
}

}  // namespace
