#include "host/audio.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "driver.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/present.h"
#include "support/temp_dir.h"

namespace {

constexpr int RATE = 22050;
constexpr int FRAME = RATE / 60;  // samples per frame

uint64_t fake_clock = 0;
uint64_t advancing_clock() { return fake_clock += 1000; }
uint64_t frozen_clock() { return fake_clock; }

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;
};

Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0) return w;
  w.channels = b[22];
  w.rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
  w.bits = b[34];
  uint32_t bytes = b[40] | b[41] << 8 | b[42] << 16 | uint32_t(b[43]) << 24;
  w.samples.resize(std::min<size_t>(bytes, b.size() - 44) / 2);
  std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
  return w;
}

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_def = MachineDefinition{};
    machine_def.frame_rate = 60;
    Machine->machine = &machine_def;
    Machine->sample_rate = RATE;
    host_options.soundcard = AUDIO_DEVICE_WAV;
    host_options.stereo = 0;
    host_options.volume = 0;
    present_state.speed_limit = 0;
    wav = dir.path() + "/out.wav";
    audio_wav_output_set_path(wav.c_str());
    host_clock_set_source(advancing_clock);
  }
  void TearDown() override {
    sound_output_close();
    audio_wav_output_set_path(nullptr);
    host_sleep_set_source(nullptr);
    host_clock_set_source(nullptr);
    host_wait_reset();
    Machine->machine = nullptr;
    Machine->sample_rate = 0;
    present_state.speed_limit = 1;
  }
  // One frame of a 1 kHz sine, continuing its phase.
  std::vector<int16_t> sine_frame(int amplitude) {
    std::vector<int16_t> f(FRAME);
    for (int i = 0; i < FRAME; ++i, ++phase) f[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * phase / RATE)));
    return f;
  }
  MachineDefinition machine_def{};
  TempDir dir;
  std::string wav;
  long phase = 0;
};

TEST_F(AudioOutputTest, StreamedSineReachesTheWavFileAtItsRateAndLevel) {
  ASSERT_EQ(sound_output_open(), 0);
  ASSERT_EQ(Machine->sample_rate, RATE);
  constexpr int FRAMES = 120;
  std::vector<int16_t> sent;
  for (int f = 0; f < FRAMES; ++f) {
    std::vector<int16_t> frame = sine_frame(10000);
    sent.insert(sent.end(), frame.begin(), frame.end());
    osd_stream_play_16bit(0, frame.data(), FRAME * 2, RATE, 100, 0);
    EXPECT_EQ(sound_output_update(), 1);
  }
  sound_output_close();

  Wav w = read_wav(wav);
  EXPECT_EQ(w.rate, RATE);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  ASSERT_EQ(w.samples.size(), size_t(FRAMES) * FRAME) << "without throttling one frame is mixed per frame";
  // The card plays each frame one frame after it was handed over.
  for (int i = 0; i < FRAME; ++i) ASSERT_EQ(w.samples[i], 0);
  for (size_t i = FRAME; i < w.samples.size(); ++i) ASSERT_EQ(w.samples[i], sent[i - FRAME]) << i;

  // One second from the middle: 2000 sign changes of a 1 kHz sine, RMS A/sqrt(2).
  int crossings = 0;
  double sum = 0;
  for (int i = RATE / 4; i < RATE / 4 + RATE; ++i) {
    crossings += (w.samples[i] < 0) != (w.samples[i + 1] < 0);
    sum += double(w.samples[i]) * w.samples[i];
  }
  EXPECT_NEAR(crossings, 2000, 2);
  EXPECT_NEAR(std::sqrt(sum / RATE), 10000 / std::sqrt(2.0), 30);
}

TEST_F(AudioOutputTest, VolumePanAndAttenuationScaleTheOutput) {
  machine_def.sound_flags = SOUND_SUPPORTS_STEREO;
  host_options.stereo = 1;
  host_options.volume = -10;
  ASSERT_EQ(sound_output_open(), 0);
  EXPECT_EQ(audio_master_volume(), 80) << "trunc(256 * 0.8912509^10) in single-precision steps";
  EXPECT_EQ(osd_attenuation_get(), -10);
  std::vector<int16_t> ones(FRAME, 8192);
  for (int f = 0; f < 3; ++f) {
    osd_stream_play_16bit(0, ones.data(), FRAME * 2, RATE, 50, 1);  // left, volume halved
    sound_output_update();
  }
  sound_output_close();
  Wav w = read_wav(wav);
  ASSERT_EQ(w.channels, 2);
  ASSERT_GT(w.samples.size(), size_t(4 * FRAME));
  // 8192 * (25 * 64 / 100 = 16) / 64 = 2048, then * 80 / 256 = 640 on the left only.
  EXPECT_EQ(w.samples[2 * FRAME * 2], 640);
  EXPECT_EQ(w.samples[2 * FRAME * 2 + 1], 0);
}

TEST_F(AudioOutputTest, VolumeRuleAndMasterVolume) {
  ASSERT_EQ(sound_output_open(), 0);
  int8_t data[64] = {};
  osd_sample_play_8bit(3, data, sizeof data, RATE, 100, 0);
  struct Case {
    int volume, library;
  };
  for (const Case& c : {Case{255, 25 * 64 / 100}, Case{101, 9 * 64 / 100}, Case{100, 64}, Case{0, 0}}) {
    osd_sample_adjust(3, -1, c.volume);
    EXPECT_EQ(audio_voice_volume(3), c.library) << c.volume;
  }
  for (int frequency : {-5, -1000000, 0x7fffffff}) {  // no rate makes a voice read outside its sample
    osd_sample_adjust(3, frequency, -1);
    sound_output_update();
  }
  osd_attenuation_set(0);
  EXPECT_EQ(audio_master_volume(), 256);
  osd_set_audible(0);
  EXPECT_EQ(audio_master_volume(), 0);
  osd_set_audible(1);
  EXPECT_EQ(audio_master_volume(), 256);
}

TEST_F(AudioOutputTest, SampleOfTheSameLengthRestartsWithoutANewSample) {
  ASSERT_EQ(sound_output_open(), 0);
  int16_t a[100] = {}, b[100] = {};
  osd_sample_play_16bit(2, a, sizeof a, RATE, 100, 1);
  int created = audio_samples_created();
  EXPECT_EQ(osd_sample_status(2), 0);
  osd_sample_play_16bit(2, b, sizeof b, RATE, 100, 0);
  EXPECT_EQ(audio_samples_created(), created);
  EXPECT_EQ(osd_sample_status(2), 0);
  osd_sample_play_16bit(2, b, 50, RATE, 100, 0);
  EXPECT_EQ(audio_samples_created(), created + 1);
  EXPECT_EQ(audio_voice_sample_length(2), 50);
  osd_sample_halt(2);
  EXPECT_EQ(osd_sample_status(2), 1);
  EXPECT_EQ(osd_sample_status(16), -1);
  EXPECT_EQ(osd_sample_status(-1), -1);
}

TEST_F(AudioOutputTest, SoundOffIgnoresEveryChannelOperation) {
  host_options.soundcard = AUDIO_DEVICE_NONE;
  ASSERT_EQ(sound_output_open(), 0);
  EXPECT_EQ(Machine->sample_rate, 0);
  int16_t data[10] = {};
  osd_sample_play_16bit(0, data, sizeof data, RATE, 100, 0);
  osd_stream_play_16bit(0, data, sizeof data, RATE, 100, 0);
  EXPECT_EQ(sound_output_update(), 0);
  EXPECT_EQ(osd_sample_status(0), -1);
}

TEST_F(AudioOutputTest, FrameLongerThanItsRingIsRefused) {
  ASSERT_EQ(sound_output_open(), 0);
  std::vector<int16_t> small(50), big(500, 1000);
  osd_stream_play_16bit(1, small.data(), 100, RATE, 100, 0);
  EXPECT_EQ(sound_output_update(), 1);
  osd_stream_play_16bit(1, big.data(), 1000, RATE, 100, 0);
  EXPECT_EQ(sound_output_update(), 0);
  osd_stream_play_16bit(1, small.data(), 100, RATE, 100, 0);
  EXPECT_EQ(sound_output_update(), 1) << "the channel goes on with frames that fit";
}

TEST_F(AudioOutputTest, ThrottledWritesWaitButNeverHangOnAStuckVoice) {
  host_options.soundcard = AUDIO_DEVICE_SILENT;
  ASSERT_EQ(sound_output_open(), 0);
  EXPECT_NEAR(Machine->sample_rate, RATE, RATE / 100) << "measured on the real-rate device";
  // The clock stops: the silent device's play position never moves again.
  host_clock_set_source(frozen_clock);
  present_state.speed_limit = 1;
  std::vector<int16_t> frame(FRAME);
  for (int f = 0; f < 6; ++f) {
    osd_stream_play_16bit(0, frame.data(), FRAME * 2, RATE, 100, 0);
    EXPECT_EQ(sound_output_update(), 1) << "frame " << f;
  }
}

TEST_F(AudioOutputTest, ThrottledWavOutputStaysInOrderAfterStartUp) {
  present_state.speed_limit = 1;
  ASSERT_EQ(sound_output_open(), 0);
  std::vector<int16_t> sent;
  for (int f = 0; f < 30; ++f) {
    std::vector<int16_t> frame = sine_frame(5000);
    sent.insert(sent.end(), frame.begin(), frame.end());
    osd_stream_play_16bit(0, frame.data(), FRAME * 2, RATE, 100, 0);
    sound_output_update();
  }
  sound_output_close();
  Wav w = read_wav(wav);
  ASSERT_GT(w.samples.size(), size_t(30 * FRAME));
  // One wait at start-up, then the frames follow each other without a gap,
  // each mixed three frames after it was handed over.
  EXPECT_EQ(w.samples.size(), size_t(31 * FRAME));
  size_t last = w.samples.size() - FRAME;
  for (int back = 0; back < 20; ++back)
    ASSERT_EQ(std::memcmp(&w.samples[last - back * FRAME], &sent[(26 - back) * FRAME], FRAME * 2), 0) << back;
}

// A clock that moves on one tick at every read, and a scheduler whose
// sleeps end where they were asked to.
uint64_t clock_reads = 0;
int sleeps = 0;
uint64_t ticking_clock() {
  ++clock_reads;
  return fake_clock++;
}
void scripted_sleep(uint64_t until) {
  ++sleeps;
  fake_clock = std::max(fake_clock, until);
}

TEST_F(AudioOutputTest, SilentDevicePacesBySleepingUntilThePlayPositionLeavesItsThird) {
  host_options.soundcard = AUDIO_DEVICE_SILENT;
  host_clock_set_source(ticking_clock);
  host_sleep_set_source(scripted_sleep);
  host_wait_reset();
  ASSERT_EQ(sound_output_open(), 0);
  ASSERT_NEAR(Machine->sample_rate, RATE, 1);
  std::vector<int16_t> frame(FRAME);
  auto play_frame = [&] {
    osd_stream_play_16bit(0, frame.data(), FRAME * 2, FRAME * 60, 100, 0);
    return sound_output_update();
  };
  // Throttled: the first three frames fill the ring; from then on each one
  // waits until the voice has played a frame (FRAME samples at FRAME * 60
  // Hz: a 60th of a second), asleep but for a few clock reads.
  present_state.speed_limit = 1;
  for (int f = 0; f < 4; ++f) ASSERT_EQ(play_frame(), 1);
  for (int f = 0; f < 12; ++f) {
    const uint64_t before = fake_clock;
    clock_reads = 0;
    sleeps = 0;
    ASSERT_EQ(play_frame(), 1) << f;
    EXPECT_NEAR(double(fake_clock - before), HOST_CLOCKS_PER_SEC / 60.0, 60) << f;  // a device sample: 54 ticks
    EXPECT_GE(sleeps, 1) << f;
    EXPECT_LT(clock_reads, 100u) << f;
  }
  // Without the speed limit no frame waits.
  present_state.speed_limit = 0;
  sleeps = 0;
  for (int f = 0; f < 6; ++f) ASSERT_EQ(play_frame(), 1);
  EXPECT_EQ(sleeps, 0);
}

// At 22050 Hz the sound system hands over 367 samples a frame, a stream of
// 22020 Hz, which the WAV writer resamples; at 44100 Hz (735 a frame) a
// stream plays as it is. A sine resampled comes out as clean, against its
// formula, as one that is not.
TEST_F(AudioOutputTest, ResampledSineIsAsCleanAsOneAtTheOutputsOwnRate) {
  constexpr double AMPLITUDE = 10000;
  // The residual against the formula, in dB below the sine.
  auto residual_db = [&](int rate, double hz) {
    Machine->sample_rate = rate;
    EXPECT_EQ(sound_output_open(), 0);
    const int frame = rate / 60, stream_rate = frame * 60;
    std::vector<int16_t> data(static_cast<size_t>(frame));
    for (int f = 0; f < 90; ++f) {
      for (int i = 0; i < frame; ++i)
        data[size_t(i)] = int16_t(std::lround(AMPLITUDE * std::sin(2 * M_PI * hz * (f * frame + i) / stream_rate)));
      osd_stream_play_16bit(0, data.data(), frame * 2, stream_rate, 100, 0);
      sound_output_update();
    }
    sound_output_close();
    const Wav w = read_wav(wav);
    EXPECT_EQ(w.samples.size(), size_t(90 * frame));
    // Output sample n plays the stream at (n - frame) * stream_rate / rate:
    // the sine at n - frame samples of the output's rate.
    double error = 0, signal = 0;
    for (int n = 10 * frame; n < 80 * frame && n < int(w.samples.size()); ++n) {
      const double expected = AMPLITUDE * std::sin(2 * M_PI * hz * (n - frame) / rate);
      error += (w.samples[size_t(n)] - expected) * (w.samples[size_t(n)] - expected);
      signal += expected * expected;
    }
    return 10 * std::log10(error / signal);
  };
  for (double hz : {440.0, 1000.0}) {
    const double own_rate = residual_db(44100, hz), resampled = residual_db(22050, hz);
    EXPECT_LT(own_rate, -80) << hz << " Hz: no more than the samples' rounding";
    EXPECT_LE(resampled, own_rate + 3) << hz << " Hz";
  }
}

TEST_F(AudioOutputTest, AutomaticChoiceWithoutASoundCardIsTheSilentDevice) {
  // Without a terminal "soundcard" -1 asks nothing. The library's own "no
  // sound" driver does not count as a device: the silent one is taken.
  if (console_is_interactive()) GTEST_SKIP() << "would ask on the terminal";
  bool installed_here = system_driver == nullptr;
  if (installed_here) {
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
  }
  host_options.soundcard = AUDIO_DEVICE_ASK;
  ASSERT_EQ(sound_output_open(), 0);
  EXPECT_EQ(host_options.soundcard, AUDIO_DEVICE_ASK);
  EXPECT_NEAR(Machine->sample_rate, RATE, RATE / 100);
  int8_t data[100] = {};
  osd_sample_play_8bit(0, data, sizeof data, RATE, 100, 1);
  EXPECT_EQ(osd_sample_status(0), 0);
  sound_output_close();
  if (installed_here) allegro_exit();
}

TEST(AudioDevices, ListAndCapabilities) {
  audio_wav_output_set_path(nullptr);
  EXPECT_EQ(audiolib_device_count(), 3);
  AudioDeviceCaps caps;
  ASSERT_EQ(audiolib_device_caps(2, &caps), 0);
  EXPECT_EQ(caps.id, AUDIO_DEVICE_SILENT);
  EXPECT_EQ(caps.realtime, 1);
  EXPECT_NE(audiolib_device_caps(3, &caps), 0);
  EXPECT_NE(audiolib_device_caps(-1, &caps), 0);
}

}  // namespace

// A frame queued when the output closes belongs to a machine that has
// stopped (its stream buffers are freed): the next run never plays it.
TEST_F(AudioOutputTest, AFrameQueuedAtCloseIsNotPlayedByTheNextRun) {
  ASSERT_EQ(sound_output_open(), 0);
  auto frame = std::make_unique<std::vector<int16_t>>(sine_frame(10000));
  osd_stream_play_16bit(0, frame->data(), FRAME * 2, RATE, 100, 0);
  sound_output_close();
  frame.reset();  // under the address sanitizer a stale entry reads freed memory
  ASSERT_EQ(sound_output_open(), 0);
  EXPECT_EQ(sound_output_update(), 0) << "nothing was queued in this run";
}
