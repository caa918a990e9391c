/*
 * Plays short byte samples on the two channels of an emulated K007232 and checks pitch, end
 * handling, volume and register decoding. The order matters: start loads the sample regions and
 * sets full volume, register writes set frequency code, start address and looping, and a read of
 * register 5 or 11 keys on channel A or B. Most tests then call the renderer directly, while the
 * last one lets the sound machine run a frame to see when a write takes effect.
 */
#include "sound/k007232.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

constexpr int RATE = 22050;
// The sample width in bits goes into the parameter's upper byte; the 8-bit render further down
// passes 8 * 256.
constexpr int PARAM_16BIT = 16 * 256;

class K007232Test : public ::testing::Test {
 protected:
  // Channel A plays region 1, B region 2; both at full volume.
  void start(std::vector<uint8_t> a, std::vector<uint8_t> b = {0x80}, int pcm_limit = 0) {
    // Assigning a new region alone would build it first and destroy the old one afterwards, which
    // would clear the number the new one had just taken.
    bank_a.reset();  // its destructor clears the region number
    bank_b.reset();
    bank_a = std::make_unique<SoundRegion>(1, std::move(a));
    bank_b = std::make_unique<SoundRegion>(2, std::move(b));
    config = K007232Config{.bank_a_region = 1, .bank_b_region = 2, .volume = 100, .pcm_limit = pcm_limit};
    sound.machine().sound[0] = {SOUND_TYPE_K007232, &config};
    ASSERT_EQ(sound.start(), 0);
    // The high nibble is the volume of channel A and the low nibble that of B.
    K007232_write_reg(12, 0xff);
  }
  static void set_code(int channel, int code) {
    K007232_write_reg(6 * channel, code & 0xff);
    K007232_write_reg(6 * channel + 1, code >> 8);
  }
  static void set_start(int channel, int address) {
    // Lowest byte first: address 0x100 writes 0, 1 and 0 to registers 2, 3 and 4 of channel A.
    for (int i = 0; i < 3; ++i) K007232_write_reg(6 * channel + 2 + i, (address >> (8 * i)) & 0xff);
  }
  static std::vector<std::vector<int>> render(int count) {
    std::vector<int16_t> a(static_cast<size_t>(count)), b(static_cast<size_t>(count));
    void* buffers[2] = {a.data(), b.data()};
    K007232_render(PARAM_16BIT, buffers, count);
    return {{a.begin(), a.end()}, {b.begin(), b.end()}};
  }
  static long sounding(const std::vector<int>& s) {
    return std::count_if(s.begin(), s.end(), [](int v) { return v != 0; });
  }

  MachineSandbox sandbox;
  SoundMachine sound{RATE, 16, 60};
  std::unique_ptr<SoundRegion> bank_a, bank_b;
  K007232Config config{};
};

// 32 bytes of a square wave, then the end marker.
std::vector<uint8_t> square_loop() {
  // Bytes hold seven-bit samples centred on 0x40, so 0x00 and 0x7f are the two extremes and
  // neither is silent. Bit 7 marks the end.
  std::vector<uint8_t> w(33, 0x00);
  std::fill(w.begin() + 16, w.begin() + 32, 0x7f);
  w[32] = 0x80;
  return w;
}

TEST_F(K007232Test, PlaybackRateFollowsTheFrequencyCode) {
  start(square_loop());
  struct Case {
    // The step is in 1/4096 byte per output sample and grows as 512 - code shrinks: 512, 256, 128
    // and 64 give about double the step each time. At code 0 the 32-byte wave repeats at 22050 x
    // 326 / 4096 / 32 = 54.8 Hz.
    int code, step;
  } cases[] = {{0, 326}, {256, 652}, {384, 1305}, {448, 2610}};
  K007232_write_reg(13, 1);
  for (const auto& c : cases) {
    set_code(0, c.code);
    EXPECT_EQ(K007232_step(0), c.step) << "code " << c.code;
    K007232_read_reg(5);
    const double expected = RATE * (c.step / 4096.0) / 32.0;
    EXPECT_NEAR(frequency_by_zero_crossings(render(RATE)[0], RATE), expected, expected * 0.025) << "code " << c.code;
  }
}

TEST_F(K007232Test, EndMarkers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int code, loop;
    long sounding;  // samples not silent in 100
  } cases[] = {
      {"marker at the start", {0x80, 0x50}, 0, 0, 0},
      {"stops at the marker", {0x50, 0x50, 0x50, 0x50, 0x80}, 448, 0, 7},
      {"a big step still finds the marker", {0x50, 0x50, 0x50, 0x50, 0x80, 0x50, 0x50, 0x50}, 480, 0, 4},
      {"looping never plays the marker", {0x50, 0x50, 0x80}, 448, 1, 100},
      {"no marker: stops at the region end", {0x50, 0x50, 0x50, 0x50}, 448, 0, 7},
  };
  for (const auto& c : cases) {
    start(c.data);
    K007232_write_reg(13, c.loop);
    set_code(0, c.code);
    K007232_read_reg(5);
    const std::vector<int> out = render(100)[0];
    EXPECT_EQ(sounding(out), c.sounding) << c.what;
    // 0x50 lies 16 above the centre, so at volume 15 the level is 16 x 34 x 15 = 8160.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int s) { return s == 0 || s == 16 * 34 * 15; })) << c.what;
    EXPECT_EQ(K007232_playing(0), c.loop) << c.what;
    sound.stop();
  }
}

TEST_F(K007232Test, VolumesAndKeyOn) {
  start({0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x80}, {0x30, 0x30, 0x80});
  K007232_write_reg(12, 0xf0);
  K007232_read_reg(5);
  K007232_read_reg(11);
  std::vector<std::vector<int>> out = render(4);
  EXPECT_EQ(out[0][0], 16 * 34 * 15);
  EXPECT_EQ(sounding(out[1]), 0) << "B at volume 0";
  K007232_write_reg(12, 0x3c);
  // At 0.637 bytes a sample, the eight bytes take 12.6 samples, which gives the 13 counted after
  // the restart below.
  set_code(0, 448);
  out = render(1);
  EXPECT_EQ(out[0][0], 16 * 34 * 3);
  EXPECT_EQ(out[1][0], -16 * 34 * 12);
  (void)render(2);
  K007232_read_reg(5);  // while playing: back to the start
  out = render(20);
  EXPECT_EQ(sounding(out[0]), 13) << "the whole sample again (8 bytes at 0.64 bytes a sample)";
  int8_t a8[1], b8[1];
  void* buffers[2] = {a8, b8};
  K007232_write_reg(12, 0xff);
  K007232_read_reg(11);
  K007232_render(8 * 256, buffers, 1);
  // The 8-bit output is the 16-bit value shifted right: -8160 / 256 = -31.9, which rounds down to
  // -32.
  EXPECT_EQ(b8[0], (-16 * 34 * 15) >> 8);
}

TEST_F(K007232Test, StartAtOrAbovePcmLimitDoesNotKeyOn) {
  // The region is longer than the limit and holds playable data at 0x100, so only the limit can
  // prevent the key-on there.
  start(std::vector<uint8_t>(0x120, 0x50), {0x80}, 0x100);
  set_start(0, 0x100);
  K007232_read_reg(5);
  EXPECT_EQ(K007232_playing(0), 0);
  set_start(0, 0xff);
  K007232_read_reg(5);
  EXPECT_EQ(K007232_playing(0), 1);
}

TEST_F(K007232Test, RegisterNumbersAreMasked) {
  start({0x50, 0x80});
  K007232_write_reg(16 + 12, 0x0f);  // register 12
  // Only the low four bits count: 1000 is register 8, part of B's start address, so A is
  // unaffected. By the same rule the read of -11 below is register 5.
  K007232_write_reg(1000, 0);
  K007232_read_reg(5);
  EXPECT_EQ(sounding(render(2)[0]), 0) << "A's volume is now 0";
  EXPECT_EQ(K007232_read_reg(-11), 0);
}

TEST_F(K007232Test, PiecewiseRenderEqualsOneCall) {
  std::vector<uint8_t> wave = square_loop();
  start(wave, wave);
  K007232_write_reg(13, 3);
  set_code(0, 300);
  set_code(1, 450);
  const MultiRender whole = [](void** b, int n) {
    K007232_read_reg(5);
    K007232_read_reg(11);
    K007232_render(PARAM_16BIT, b, n);
  };
  bool keyed = false;
  const MultiRender pieces = [&](void** b, int n) {
    // The one-call render leaves both channels in mid-sample. Calling it with a count of 0 only
    // keys them on again, so the pieces start from the same position.
    if (!keyed) whole(b, 0), keyed = true;
    K007232_render(PARAM_16BIT, b, n);
  };
  EXPECT_EQ(piecewise_mismatch(2, 2, 3000, whole, pieces, 11), -1);
}

TEST_F(K007232Test, WritesCatchTheStreamUp) {
  start(square_loop());
  K007232_write_reg(13, 1);
  const int length = stream_channel_frame_length(K007232_stream_channel());
  SoundRecorder recorder;
  K007232_read_reg(5);
  sound.seek_sample(200, length);
  // The write has to render the first 200 samples at the old volume before it changes it;
  // otherwise the whole frame would fall silent.
  K007232_write_reg(12, 0x00);
  sound.end_frame();
  const std::vector<int> out = recorder.samples(K007232_stream_channel());
  EXPECT_EQ(sounding({out.begin(), out.begin() + 200}), 200);
  // Sample 200 itself is left unchecked, so the test does not depend on which side of the write it
  // falls.
  EXPECT_EQ(sounding({out.begin() + 201, out.end()}), 0);
}

}  // namespace
