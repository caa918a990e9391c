/*
 * Plays samples and Votrax phonemes on the host's silent audio device and checks the result
 * through host voice queries and log text. The fixture starts a sample player with two channels,
 * opens the output and attaches a three-entry sample set to Machine. Player channels map onto host
 * voices from samples_first_host_channel() on, while votrax_start() takes a host voice number
 * directly, which lets both drive the same voice.
 */
#include "run_options.h"
#include "sound/sample_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/audio.h"
#include "host/fileio.h"
#include "host/options.h"
#include "romset/sample_sets.h"
#include "sound/sndintrf.h"
#include "sound/votrax.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "support/temp_dir.h"

namespace {

std::unique_ptr<Sample> make_sample(int bits, uint32_t bytes) {
  auto s = std::make_unique<Sample>();
  // The length counts bytes, also for 16-bit samples, so the 16-bit entry of the set reports 2000
  // and not 1000.
  s->length = bytes;
  s->frequency = 11025;
  s->resolution = static_cast<uint8_t>(bits);
  s->volume = 100;
  s->data.assign(bytes, 0x20);
  return s;
}

// Two player channels on the host's silent device; a set of three samples,
// the second of which was missing.
class SamplePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set.total = 3;
    set.sample.push_back(make_sample(8, 1000));
    set.sample.push_back(nullptr);
    set.sample.push_back(make_sample(16, 2000));
    saved_soundcard = host_options.soundcard;
    host_options.soundcard = AUDIO_DEVICE_SILENT;
    sound.machine().sound[0] = {SOUND_TYPE_SAMPLES, &channels};
    ASSERT_EQ(sound.start(), 0);
    ASSERT_EQ(sound_output_open(), 0);
    Machine->samples = &set;
  }
  // The set is a member of the fixture, so the global pointer to it is cleared before it goes
  // away.
  void TearDown() override {
    Machine->samples = nullptr;
    sound_output_close();
    host_options.soundcard = saved_soundcard;
  }
  int host(int channel) const { return samples_first_host_channel() + channel; }

  MachineSandbox sandbox;
  SoundMachine sound{22050, 16, 60};
  SampleSet set{};
  int channels = 2;
  int saved_soundcard = 0;
};

TEST_F(SamplePlayerTest, PlaysStopsAndReports) {
  sample_start(1, 2, 0);
  EXPECT_EQ(audio_voice_sample_length(host(1)), 2000);
  EXPECT_EQ(sample_playing(1), 1);
  sample_adjust(1, -1, 50);
  EXPECT_EQ(audio_voice_volume(host(1)), 32) << "volume 50 of 64";
  sample_stop(1);
  EXPECT_EQ(sample_playing(1), 0);
  sample_start(0, 1, 0);  // a missing file plays nothing
  EXPECT_EQ(sample_playing(0), 0);
  sample_start(0, 0, 1);
  EXPECT_EQ(audio_voice_sample_length(host(0)), 1000);
  const std::string log = sandbox.log_text();
  EXPECT_NE(log.find("play 16 bit sample 2, channel 1"), std::string::npos);
  EXPECT_NE(log.find("play 8 bit sample 0, channel 0"), std::string::npos);
}

TEST_F(SamplePlayerTest, BadNumbersAreRefusedWithALogLine) {
  // Channels run from 0 to 1 and samples from 0 to 2; the calls below step over both ends of each
  // range.
  sample_start(2, 0, 0);
  sample_start(-1, 0, 0);
  sample_start(0, 3, 0);
  sample_start(0, -5, 0);
  sample_adjust(7, 100, 100);
  sample_stop(2);
  EXPECT_EQ(sample_playing(9), 0);
  EXPECT_EQ(sample_playing(0), 0);
  const std::string log = sandbox.log_text();
  for (const char* text : {"sample_start() called with channel = 2, but only 2 channels",
                           "sample_start() called with channel = -1", "sample_start() called with samplenum = 3, but only 3",
                           "sample_start() called with samplenum = -5", "sample_adjust() called with channel = 7",
                           "sample_stop() called with channel = 2", "sample_playing() called with channel = 9"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
}

TEST_F(SamplePlayerTest, NothingWithoutASetOrWithSoundOff) {
  Machine->samples = nullptr;
  sample_start(0, 0, 0);
  Machine->samples = &set;
  const int rate = Machine->sample_rate;
  Machine->sample_rate = 0;
  sample_start(0, 0, 0);
  EXPECT_EQ(sample_playing(0), 0);
  Machine->sample_rate = rate;
  // Asked again with the rate restored: this shows that the start was dropped, not just hidden by
  // the zero rate.
  EXPECT_EQ(sample_playing(0), 0);
  EXPECT_EQ(sandbox.log_text().find("play "), std::string::npos);
}

TEST_F(SamplePlayerTest, VotraxRefusesABadChannelAndHaltsOnStop) {
  votrax_start(16);
  // The refused channel leaves the speech without a voice: even after a write the status is -1,
  // neither 0 (busy) nor 1 (idle).
  votrax_w(0x05);
  EXPECT_EQ(votrax_status_r(), -1);
  EXPECT_NE(sandbox.log_text().find("votrax_start() called with channel = 16"), std::string::npos);
  sample_start(0, 0, 1);
  votrax_start(host(0));
  EXPECT_EQ(votrax_status_r(), 0) << "the looping sample still plays";
  // The low six bits pick the phoneme and the top two the intonation: 0xff is phoneme 63, STOP, at
  // intonation 3.
  votrax_w(0xff);
  EXPECT_EQ(votrax_status_r(), 1) << "STOP halts the channel";
  EXPECT_NE(sandbox.log_text().find("Speech : STOP at intonation 3"), std::string::npos);
  votrax_stop();
  EXPECT_STREQ(votrax_phoneme_names[63], "STOP");
  EXPECT_EQ(votrax_phoneme_names[64], nullptr);
}

TEST_F(SamplePlayerTest, VotraxPlaysTheStopPhonemeWithItsIntonation) {
  TempDir dir;
  // A 16-byte header is built by hand: the mark, two 32-bit numbers, then width, volume and two
  // zero bytes. The explicit count of 4 keeps those zeros, which would otherwise end the string.
  std::string stop("VELT", 4);
  for (uint32_t v : {300u, 8000u}) stop.append(reinterpret_cast<const char*>(&v), 4);  // length, Hz
  stop += std::string("\x08\x64\0\0", 4);  // 8 bits, volume 100
  stop += std::string(300, '\x10');
  dir.write("votrax/STOP", stop);
  file_cache_setup(dir.path().c_str(), dir.path().c_str());
  fileio_set_romdir(nullptr);
  // Options are global. The checks below are all EXPECT, so a failed one still reaches the line
  // that restores the value.
  const int saved_samples = options.samples;
  options.samples = 1;
  votrax_start(host(1));
  votrax_w(0xff);  // phoneme 63 at intonation 3: 8768 Hz, volume 254 (24 on the host's scale)
  EXPECT_EQ(votrax_status_r(), 0);
  EXPECT_EQ(audio_voice_sample_length(host(1)), 300);
  // In integer steps 254 * 25 / 255 is 24, and 24 * 64 / 100 is 15.
  EXPECT_EQ(audio_voice_volume(host(1)), 254 * 25 / 255 * 64 / 100);
  votrax_w(0x05);  // a phoneme whose file is missing plays nothing new
  EXPECT_EQ(audio_voice_sample_length(host(1)), 300);
  votrax_stop();
  options.samples = saved_samples;
}

}  // namespace
