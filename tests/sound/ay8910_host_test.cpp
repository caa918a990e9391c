// AY-3-8910 through the real audio layer: a tone reaches the WAV writer.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "host/audio.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/present.h"
#include "sound/ay8910_fixture.h"
#include "sound/streams.h"
#include "support/sound_kit.h"
#include "support/temp_dir.h"

namespace {

// Through the audio layer's WAV writer: the stream's pitch and level arrive.
uint64_t fake_clock = 0;
uint64_t advancing_clock() { return fake_clock += 1000; }

TEST_F(AY8910Test, AToneReachesTheWavFileAtItsPitchAndLevel) {
  constexpr int RATE = 22050, CLOCK = 1500000, TP = 94, FRAMES = 90;
  stream_channels_set_output(nullptr);  // the real host
  TempDir dir;
  const std::string wav = dir.path() + "/ay.wav";
  host_options.soundcard = AUDIO_DEVICE_WAV;
  host_options.stereo = 0;
  host_options.volume = 0;
  present_state.speed_limit = 0;
  audio_wav_output_set_path(wav.c_str());
  host_clock_set_source(advancing_clock);
  start(CLOCK, RATE, 2);
  ASSERT_EQ(sound_output_open(), 0);
  AY8910_set_volume_gain(0, 100, 0);
  write_all(0, {{7, 0x3e}, {8, 15}, {0, TP}, {1, 0}});
  write_all(1, {{7, 0x3e}, {8, 15}, {0, TP}, {1, 0}});
  const double direct_db = rms_db(render(1, RATE)[0], 32767);  // the same tone, by hand
  write_all(1, {{7, 0x3f}, {8, 0}});  // then chip 1's stream stays silent
  for (int f = 0; f < FRAMES; ++f) {
    sound->end_frame();
    sound_output_update();
  }
  sound_output_close();
  audio_wav_output_set_path(nullptr);
  host_clock_set_source(nullptr);
  present_state.speed_limit = 1;

  const WavData w = read_wav_file(wav);
  ASSERT_EQ(w.channels, 1);
  ASSERT_GT(w.samples.size(), size_t(RATE));
  const std::span<const int> middle(w.samples.data() + RATE / 4, RATE);
  // The stream runs at 367 x 60 = 22020 Hz while the chip counts in 22050ths
  // of a second: the pitch is lower by that ratio.
  const double expected = ay_tone_frequency(CLOCK, TP) * 22020.0 / 22050.0;
  EXPECT_NEAR(frequency_by_zero_crossings(middle, w.rate), expected, expected * 1e-3);
  // Resampled to 22050 Hz the square wave's edges are rounded (its top
  // harmonics lose a little, 0.07 dB); a volume one step off (63/64) would
  // be 0.14 dB.
  EXPECT_NEAR(rms_db(middle, 32767), direct_db, 0.1) << "volume 100 passes the level unchanged";
}

}  // namespace
