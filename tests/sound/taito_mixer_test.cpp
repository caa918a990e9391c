/*
 * Starts two DAC streams and then the mixer, and checks that a mixer finds its source by name,
 * copies it to a second channel and controls the volume and pan of both. The mixer runs from the
 * machine's sound_setup hook because the streams it searches must already exist. Failed starts are
 * recognised by the return value together with the logged text.
 */
#include "sound/taito_mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/dac.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

// The mixer starts from the machine's own sound hook, after the chips.
TaitoMixerConfig mixer_config{};
int start_mixer() { return taito_mixer_start(&mixer_config); }

class TaitoMixerTest : public ::testing::Test {
 protected:
  int start(const TaitoMixerConfig& mixers) {
    // Kept in a global because the setup hook is a plain function without arguments.
    mixer_config = mixers;
    sound.machine().sound[0] = {SOUND_TYPE_DAC, &dacs};
    sound.machine().sound_setup = start_mixer;
    return sound.start();
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound{22050, 8, 60};
  // The machine is given this object's address, so it is a member and lives as long as the
  // fixture.
  DacConfig dacs{.dac_count = 2, .mix = {0xff, 0xff}};
};

TEST_F(TaitoMixerTest, TheCopyEqualsItsSourceSampleForSample) {
  // In each mix value the high byte is the pan and the low byte the level: 0x01ff means pan 1 at
  // 255, which the stream stores as volume 25.
  ASSERT_EQ(start({.count = 1, .source_name = {"DAC #1"}, .ch1_mix = {0x01ff}, .ch2_mix = {0x02ff}}), 0);
  const int source = DAC_stream_channel(1), copy = taito_mixer_channel(0, 1);
  ASSERT_EQ(taito_mixer_channel(0, 0), source);
  const int length = stream_channel_frame_length(source);
  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 6; ++i) {
      // Six writes spread evenly over the frame make the level change mid-frame, so a copy that is
      // late or rendered in different pieces would differ from its source.
      sound.seek_sample(i * length / 6, length);
      DAC_data_w(1, (frame * 6 + i) * 37 & 0xff);
    }
    sound.end_frame();
  }
  const std::vector<int> heard = recorder.samples(source);
  ASSERT_EQ(heard.size(), static_cast<size_t>(3 * length));
  EXPECT_EQ(recorder.samples(copy), heard);
  EXPECT_STREQ(stream_channel_name(source), "Mixer #0 Ch1(DAC #1)");
  EXPECT_STREQ(stream_channel_name(copy), "Mixer #0 Ch2(DAC #1)");
  EXPECT_EQ(stream_channel_rate(copy), stream_channel_rate(source));
  EXPECT_EQ(stream_channel_pan(source), 1);
  EXPECT_EQ(stream_channel_pan(copy), 2);
  EXPECT_EQ(stream_channel_volume(source), 25);
  EXPECT_EQ(stream_channel_volume(copy), 25);
  taito_mixer_0_ch1_w(0, 128);
  // 128 out of 255 is about half, which takes 25 down to 12.
  EXPECT_EQ(stream_channel_volume(source), 12);
  // High byte 0 is pan 0, and a level of 0x40 = 64 is below 100 and therefore stored unscaled.
  taito_mixer_set_mix(0, 1, 0x0040);
  EXPECT_EQ(stream_channel_volume(copy), 64);
  EXPECT_EQ(stream_channel_pan(copy), 0);
  EXPECT_NE(sandbox.log_text().find("taito controller 0 source =1"), std::string::npos);
}

TEST_F(TaitoMixerTest, ASourceNameMatchesTheFirstChannelItBegins) {
  ASSERT_EQ(start({.count = 2, .source_name = {"DAC", "DAC #1"}, .ch1_mix = {0xff, 0xff}, .ch2_mix = {0xff, 0xff}}),
            0);
  // "DAC" begins the names of both streams, and the lower channel wins; only the longer name
  // reaches the second.
  EXPECT_EQ(taito_mixer_channel(0, 0), DAC_stream_channel(0));
  EXPECT_EQ(taito_mixer_channel(1, 0), DAC_stream_channel(1));
}

TEST_F(TaitoMixerTest, StartFailures) {
  struct Case {
    TaitoMixerConfig config;
    const char* log;
  } cases[] = {
      {{.count = 1, .source_name = {"YM2610"}, .ch1_mix = {}, .ch2_mix = {}},
       "taito controller source stream'YM2610' was not found"},
      {{.count = 5, .source_name = {"DAC"}, .ch1_mix = {}, .ch2_mix = {}}, "taito controller start"},
  };
  for (const auto& c : cases) {
    // An error from the setup hook makes the whole start return 1. A count of 5 is refused even
    // though its first source exists.
    EXPECT_EQ(start(c.config), 1) << c.log;
    EXPECT_NE(sandbox.log_text().find(c.log), std::string::npos) << c.log;
  }
}

}  // namespace
