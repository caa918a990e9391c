/*
 * Checks how DAC data bytes become output levels and from which sample a new level is heard. The
 * fixture starts two DACs with different mixes. One test reads the level tables directly, and the
 * other moves through a frame, writes data and compares the recorded channel sample by sample.
 */
#include "sound/dac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

class DacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second mix carries a gain of 0x10 in its high byte and volume 50 in its low byte.
    config = DacConfig{.dac_count = 2, .mix = {0xff, 0x1000 | 50}};
    sound.machine().sound[0] = {SOUND_TYPE_DAC, &config};
    ASSERT_EQ(sound.start(), 0);
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound{22050, 16, 60};
  DacConfig config{};
};

TEST_F(DacTest, LevelTables) {
  // Unsigned data is halved, so 255 gives 127. Signed data has its zero at 0x80, and 0x00 is held
  // at -127 instead of -128. With the doubled slope, signed 0xa0 gives 32 * 2 = 64.
  struct Case {
    int dac, data, is_signed, level;
  } cases[] = {
      {0, 0, 0, 0},       {0, 1, 0, 0},       {0, 2, 0, 1},       {0, 3, 0, 1},     {0, 128, 0, 64},
      {0, 254, 0, 127},   {0, 255, 0, 127},   {0, 0x80, 1, 0},    {0, 0x00, 1, -127}, {0, 0x01, 1, -127},
      {0, 0x7f, 1, -1},   {0, 0xff, 1, 127},  {0, 0x81, 1, 1},
      // Gain 0x10: twice the slope, clipped to 127 from data 128 on.
      {1, 64, 0, 64},     {1, 127, 0, 127},   {1, 128, 0, 127},   {1, 0x00, 1, -127}, {1, 0xa0, 1, 64},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DAC_level(c.dac, c.data, c.is_signed), c.level) << c.dac << " " << c.data << " " << c.is_signed;
  EXPECT_STREQ(stream_channel_name(DAC_stream_channel(1)), "DAC #1");
  EXPECT_EQ(stream_channel_volume(DAC_stream_channel(0)), 25);
  EXPECT_EQ(stream_channel_volume(DAC_stream_channel(1)), 50);
}

TEST_F(DacTest, ALevelIsHeardFromTheSampleItWasWritten) {
  const int channel = DAC_stream_channel(0), length = stream_channel_frame_length(channel);
  // Samples are listed in rising order because time only moves forward. The repeated 200 at sample
  // 120 must leave the level at 100.
  struct Write {
    int sample, data;
    bool is_signed;
  } writes[] = {{50, 200, false}, {120, 200, false}, {200, 0x00, true}, {300, 0x80, true}};
  for (const auto& w : writes) {
    sound.seek_sample(w.sample, length);
    if (w.is_signed)
      DAC_signed_data_w(0, w.data);
    else
      DAC_data_w(0, w.data);
  }
  sound.end_frame();
  const std::vector<int> out = recorder.samples(channel);
  ASSERT_EQ(out.size(), static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    const int expected = i < 50 ? 0 : i < 200 ? 100 : i < 300 ? -127 : 0;
    ASSERT_EQ(out[static_cast<size_t>(i)], expected) << i;
  }
}

TEST(DacStart, MoreThanFourFail) {
  MachineSandbox sandbox;
  SoundMachine sound;
  DacConfig config{.dac_count = 5, .mix = {}};
  sound.machine().sound[0] = {SOUND_TYPE_DAC, &config};
  EXPECT_EQ(sound.start(), 1);
}

}  // namespace
