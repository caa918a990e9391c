// Sound chip renderers at their busiest, per output sample: the SN76496
// with three tones and white noise, the K007232 with both channels
// looping, the Namco generator with eight voices, the uPD7759 resampling a
// ROM sample, and the ADPCM players with eight channels decoding.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/adpcm.h"
#include "sound/k007232.h"
#include "sound/namco.h"
#include "sound/sn76496.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "sound/upd7759.h"
#include "support/sound_kit.h"

namespace {

// Runs five sound chip emulations, each for one 60th of a second of output (735 samples) per
// iteration. Each benchmark puts a chip configuration in slot 0 of a SoundMachine, starts it, and
// then sets up or triggers the voices so that the loop has sound to render. The first four call a
// renderer directly, while the ADPCM one goes through the stream output, replaced here by a sink.
// per_sample turns the iteration count into a time per sample.
constexpr int RATE = 44100, FRAME = RATE / 60;

void discard_8bit(int, const int8_t*, int, int, int, int) {}
void discard_16bit(int, const int16_t* data, int, int, int, int) { benchmark::DoNotOptimize(data); }
constexpr StreamOutput discard{.play_8bit = discard_8bit, .play_16bit = discard_16bit};

void per_sample(benchmark::State& state, int samples_per_iteration) {
  // Inverting the rate gives seconds per sample: 1000 iterations of 735 samples in 7.35 ms come
  // out as 10 ns.
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * samples_per_iteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SN76496(benchmark::State& state) {
  SoundMachine sound(RATE, 16, 60);
  Sn76496Config config{.chip_count = 1, .clock = 3579545, .mix = {0xff}};
  sound.machine().sound[0] = {SOUND_TYPE_SN76496, &config};
  sound.start();
  // The order matters: on this chip a byte with its top bit clear continues the register selected
  // by the byte before it.
  for (int b : {0x81, 0x00, 0x90, 0xa3, 0x00, 0xb0, 0xc5, 0x00, 0xd0, 0xe4, 0xf0}) SN76496_write(0, b);
  std::vector<int16_t> out(FRAME);
  for (auto _ : state) {
    SN76496_render_16bit(0, out.data(), FRAME);
    benchmark::DoNotOptimize(out.data());
  }
  per_sample(state, FRAME);
}
BENCHMARK(BM_SN76496);

void BM_K007232(benchmark::State& state) {
  SoundMachine sound(RATE, 16, 60);
  std::vector<uint8_t> wave(0x10000, 0x50);
  // The last byte is the only one with bit 7 set, the chip's end mark, so a channel plays through
  // the 64 KB before it loops.
  wave.back() = 0x80;
  SoundRegion a(1, wave), b(2, wave);
  K007232Config config{.bank_a_region = 1, .bank_b_region = 2, .volume = 100, .pcm_limit = 0};
  sound.machine().sound[0] = {SOUND_TYPE_K007232, &config};
  sound.start();
  for (auto [reg, value] : {std::pair{0, 0xff}, {1, 1}, {6, 0x80}, {7, 1}, {12, 0xff}, {13, 3}})
    K007232_write_reg(reg, value);
  // The results are dropped because these reads are made for their effect: on this chip, reading
  // register 5 or 11 starts a channel.
  K007232_read_reg(5);
  K007232_read_reg(11);
  std::vector<int16_t> l(FRAME), r(FRAME);
  void* buffers[2] = {l.data(), r.data()};
  for (auto _ : state) {
    K007232_render(16 * 256, buffers, FRAME);
    benchmark::DoNotOptimize(l.data());
  }
  per_sample(state, FRAME);
}
BENCHMARK(BM_K007232);

void BM_Namco8Voices(benchmark::State& state) {
  SoundMachine sound(RATE, 16, 60);
  SoundRegion waves(1, std::vector<uint8_t>(256, 0x0c));
  uint8_t regs[NAMCO_REGISTERS] = {};
  namco_soundregs = regs;
  namco_soundregs_size = sizeof regs;
  NamcoConfig config{.sample_rate = RATE, .voices = 8, .gain = 16, .volume = 100, .region = 1, .stereo = 0};
  sound.machine().sound[0] = {SOUND_TYPE_NAMCO, &config};
  sound.start();
  // Each voice has its own group of eight registers; voice 7 uses 59, 60 and 62. The values
  // written differ from voice to voice.
  for (int k = 0; k < 8; ++k) {
    namco_byte_regs_w(8 * k + 3, 15);
    namco_byte_regs_w(8 * k + 4, 0x34 + k);
    namco_byte_regs_w(8 * k + 6, 0x11 + k);
  }
  std::vector<int16_t> out(FRAME);
  for (auto _ : state) {
    namco_render_mono(0, out.data(), FRAME);
    benchmark::DoNotOptimize(out.data());
  }
  per_sample(state, FRAME);
  // regs is declared after sound and so goes away first. The chip is stopped and the global
  // pointer cleared while the array still exists.
  sound.stop();
  namco_soundregs = nullptr;
  namco_soundregs_size = 0;
}
BENCHMARK(BM_Namco8Voices);

void BM_Upd7759Rom(benchmark::State& state) {
  SoundMachine sound(RATE, 16, 60);
  std::vector<uint8_t> rom(0x20000, 0x19);
  rom[0] = 0;
  rom[5] = 0x00, rom[6] = 0x04;  // sample 0 at byte 8, running to 0x20000
  rom[8] = 0x00, rom[9] = 'S';
  SoundRegion region(1, rom);
  Upd7759Config config{.chip_count = 1, .clock = 640000 * 80 / 20, .volume = 100, .region = 1, .mode = 1,
                       .data_request = nullptr};
  sound.machine().sound[0] = {SOUND_TYPE_UPD7759, &config};
  sound.start();
  std::vector<int16_t> out(FRAME);
  for (auto _ : state) {
    // The chip's busy signal is active low, so a nonzero result means idle. Restarting the sample
    // then keeps the renderer from timing silence.
    if (upd7759_busy_r(0)) upd7759_start_w(0, 0);
    upd7759_update(0, out.data(), FRAME);
    benchmark::DoNotOptimize(out.data());
  }
  per_sample(state, FRAME);
}
BENCHMARK(BM_Upd7759Rom);

void BM_Adpcm8ChannelsPerFrame(benchmark::State& state) {
  SoundMachine sound(RATE, 16, 60);
  // Set before the chip starts and cleared at the end, since the output is global and would
  // otherwise stay in place for later benchmarks.
  stream_channels_set_output(&discard);
  SoundRegion region(1, std::vector<uint8_t>(0x100000, 0x3c));
  AdpcmConfig config{.channel_count = 8, .frequency = RATE, .region = 1, .build_triggers = nullptr,
                     .volume = {100, 100, 100, 100, 100, 100, 100, 100}};
  sound.machine().sound[0] = {SOUND_TYPE_ADPCM, &config};
  sound.start();
  for (auto _ : state) {
    // Only channels that have run out are triggered again, so all eight are playing at each
    // update. The length 0x1fffff is one less than the number of 4-bit samples in the 1 MB region.
    for (int c = 0; c < 8; ++c)
      if (!ADPCM_playing(c)) ADPCM_trigger_offset(c, 0, 0x1fffff);
    // Moves to the end of the frame before the update, so a full frame is due; frame_started then
    // opens the next one.
    sound.seek(1.0);
    ADPCM_sound_each_frame();
    sound.frame_started();
  }
  // Eight channels of 735 samples make 5880 per iteration, so the figure is per channel sample,
  // not per mixed output sample.
  per_sample(state, FRAME * 8);
  stream_channels_set_output(nullptr);
}
BENCHMARK(BM_Adpcm8ChannelsPerFrame);

}  // namespace

BENCHMARK_MAIN();
