// The YM2610 through the real audio layer: a register script reaches the
// WAV writer at its pitch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/audio.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/present.h"
#include "sound/sndintrf.h"
#include "sound/ym2610intf_fixture.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "support/temp_dir.h"

namespace {

uint64_t wav_test_clock = 0;
// Each call moves the clock on by 1000, so time passes for the host layer without any real
// waiting.
uint64_t advancing_clock() { return wav_test_clock += 1000; }

TEST(Ym2610Interface, RegisterScriptThroughTheWavBackendSoundsTheNote) {
  TempDir dir;
  const std::string wav = dir.path() + "/ym2610.wav";
  host_options.soundcard = AUDIO_DEVICE_WAV;
  host_options.stereo = 0;
  host_options.volume = 0;
  present_state.speed_limit = 0;
  // The path has to be set before sound_output_open, which is where the WAV device is brought up.
  audio_wav_output_set_path(wav.c_str());
  host_clock_set_source(advancing_clock);
  {
    MachineSandbox sandbox;
    SoundMachine sound(22050);
    YM2610Config config = neogeo_config();
    sound.machine().sound[0] = {SOUND_TYPE_YM2610, &config};
    ASSERT_EQ(sound_output_open(), 0);
    ASSERT_EQ(sound.start(), 0);
    // Channel 4 (port B), operator 4 alone: F-number 900, block 5, MUL 1.
    const int script[][2] = {
        {0xB1, 0x07}, {0xB5, 0xC0}, {0x41, 0x7F}, {0x45, 0x7F}, {0x49, 0x7F}, {0x4D, 0x00},
        {0x3D, 0x01}, {0x5D, 0x1F}, {0x6D, 0x00}, {0x7D, 0x00}, {0x8D, 0x0F},
        {0xA5, (5 << 3) | (900 >> 8)}, {0xA1, 900 & 0xFF},
    };
    // 900 is 0x384, so block 5 gives 0x2B for 0xA5, followed by 0x84 for 0xA1; the high byte must
    // come first.
    for (const auto& w : script) {
      YM2610_0_address_B_w(0, w[0]);
      YM2610_0_data_B_w(0, w[1]);
    }
    // Key on exists only on port A, even for a port B channel. 0x85 selects operator 4 and channel
    // code 5, which is channel 4.
    reg_a(0x28, 0x85);
    for (int f = 0; f < 60; f++) {
      sound.end_frame();
      sound_output_update();
    }
    sound.stop();
    sound_output_close();
  }
  // These settings are global, so they are put back for tests that run later in the same process.
  audio_wav_output_set_path(nullptr);
  host_clock_set_source(nullptr);
  present_state.speed_limit = 1;
  const WavData data = read_wav_file(wav);
  ASSERT_GT(data.samples.size(), 10000u);
  const std::vector<int> tail(data.samples.begin() + 2000, data.samples.end() - 500);
  // 900 * 16 * 8000000 / (144 * 1048576) is about 762.9 Hz.
  const double expected = 900 * 16.0 * 8000000.0 / (144.0 * 1048576.0);
  EXPECT_NEAR(frequency_by_zero_crossings(tail, data.rate) / expected, 1.0, 0.002);
}

}  // namespace
