// Per-frame costs of the controls and the audio output: the input-port
// computation of a Neo-Geo-sized definition, and one audio update of the
// stream channels a YM2610 game feeds (mixed by the WAV device).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "driver.h"
#include "host/audio.h"
#include "host/input.h"
#include "host/options.h"
#include "host/present.h"
#include "input/input_log.h"
#include "input/input_ports.h"

namespace {

// Measures two per-frame jobs: working out the input ports and mixing four audio streams. This
// builder makes a list of 15 ports, which the first benchmark hands to Machine and evaluates with
// two scripted keys held down. The second opens the WAV output on /dev/null and gives every
// channel one frame of a sine before each update. Both pass their setup through the global
// Machine.
std::vector<InputPort> neogeo_sized_ports() {
  std::vector<InputPort> p;
  auto bit = [&](uint16_t mask, uint32_t type) {
    p.push_back({mask, 0xffff, type, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT});
  };
  for (int port = 0; port < 15; ++port) {
    p.push_back({0, 0, IPT_PORT, nullptr, 0, 0});
    uint32_t player = (port & 1) ? IPF_PLAYER2 : 0;
    bit(0x01, IPT_JOYSTICK_UP | player);
    bit(0x02, IPT_JOYSTICK_DOWN | player);
    bit(0x04, IPT_JOYSTICK_LEFT | player);
    bit(0x08, IPT_JOYSTICK_RIGHT | player);
    for (int b = 0; b < 4; ++b) bit(uint16_t(0x10 << b), (IPT_BUTTON1 + b) | player);
    // The four settings below take the values 0, 0x100, 0x200 and 0x300 within this mask; the last
    // one equals the default.
    p.push_back({0x0300, 0x0300, IPT_DIPSWITCH_NAME, "Dip", IP_KEY_NONE, IP_JOY_NONE});
    for (int s = 0; s < 4; ++s) p.push_back({0, uint16_t(s << 8), IPT_DIPSWITCH_SETTING, "x", IP_KEY_NONE, IP_JOY_NONE});
    bit(0x1000, IPT_COIN1);
    bit(0x2000, IPT_START1);
    bit(0xc000, IPT_UNKNOWN);
  }
  // Machine gets only a pointer to the entries, without a count, so this entry has to close the
  // list.
  p.push_back({0, 0, IPT_END, nullptr, 0, 0});
  return p;
}

void BM_InputPortsComputeFrame(benchmark::State& state) {
  MachineDefinition machine{};
  machine.frame_rate = 60;
  Machine->machine = &machine;
  std::vector<InputPort> ports = neogeo_sized_ports();
  Machine->input_ports = ports.data();
  inplog_detach();
  input_script_begin();
  // Both keys go down once, before the loop, and stay down, so each iteration computes the same
  // pressed state.
  input_script_key(0x48, 1);
  input_script_key(0x1d, 1);
  input_ports_state_reset();
  for (auto _ : state) {
    input_ports_compute_frame();
    benchmark::DoNotOptimize(input_port_fetch(0));
    input_ports_post_vblank();
  }
  input_script_end();
  // ports and machine are locals, so the global must drop its pointers to them before they go
  // away.
  Machine->input_ports = nullptr;
  Machine->machine = nullptr;
}
BENCHMARK(BM_InputPortsComputeFrame);

void BM_AudioUpdateFourStreams(benchmark::State& state) {
  MachineDefinition machine{};
  machine.frame_rate = 60;
  machine.sound_flags = SOUND_SUPPORTS_STEREO;
  Machine->machine = &machine;
  Machine->sample_rate = 44100;
  host_options.soundcard = AUDIO_DEVICE_WAV;
  host_options.stereo = 1;
  present_state.speed_limit = 0;
  audio_wav_output_set_path("/dev/null");
  if (sound_output_open() != 0) {
    state.SkipWithError("audio output did not open");
    return;
  }
  // 44100 / 60 = 735 samples, one emulated frame. The length passed below is in bytes, hence frame
  // * 2 = 1470.
  const int frame = 44100 / 60;
  std::vector<int16_t> data(frame);
  for (int i = 0; i < frame; ++i) data[i] = int16_t(8000 * std::sin(i * 0.05));
  for (auto _ : state) {
    for (int channel = 0; channel < 4; ++channel)
      osd_stream_play_16bit(channel, data.data(), frame * 2, 44100, 100, channel & 1 ? 2 : 1);
    benchmark::DoNotOptimize(sound_output_update());
  }
  sound_output_close();
  audio_wav_output_set_path(nullptr);
  Machine->machine = nullptr;
  Machine->sample_rate = 0;
}
BENCHMARK(BM_AudioUpdateFourStreams);

}  // namespace

BENCHMARK_MAIN();
