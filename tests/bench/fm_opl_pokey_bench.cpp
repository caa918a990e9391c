// Renderers of the FM, OPL and POKEY chips: host time per output sample
// (ns_per_sample) for one 60 Hz frame at 44100 Hz with every channel
// playing, rendered in one call as the end-of-frame flush does.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/pokey.h"
#include "sound/sndintrf.h"
#include "sound/ym2151.h"
#include "sound/ym2151a.h"
#include "sound/ym2203.h"
#include "sound/ym3812.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

constexpr int RATE = 44100;
// 44100 / 60 is 735 samples, the length of each render call.
constexpr int FRAME = RATE / 60;

// The counter holds a frame's sample count scaled by 1e-9; the flags multiply it by the
// iterations, divide by the time and invert the result. A frame rendered in 7.35 microseconds
// gives 7.35e-6 / 735e-9 = 10 ns per sample.
template <typename Render>
void run(benchmark::State& state, Render render) {
  for (auto _ : state) render();
  state.counters["ns_per_sample"] =
      benchmark::Counter(FRAME * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Ym2203(benchmark::State& state) {
  MachineSandbox sandbox;
  SoundMachine sound(RATE);
  YM2203Config config{};
  config.chip_count = 1;
  config.clock = 3000000;
  sound.machine().sound[0] = {SOUND_TYPE_YM2203, &config};
  sound.start();
  for (int c = 0; c < 3; c++) {
    // Port 0 selects a register and port 1 writes its value, so the writes must stay in pairs. The
    // loop covers 24 registers per channel: six groups for each of four operators.
    for (int r = 0x30; r < 0x90; r += 4) YM2203_port_write(0, 0, r + c), YM2203_port_write(0, 1, r < 0x50 ? 0x01 : 0x1F);
    YM2203_port_write(0, 0, 0xB0 + c), YM2203_port_write(0, 1, 0x3F);
    // The high pitch register goes before the low one, because the chip holds the high bits until
    // the low byte is written.
    YM2203_port_write(0, 0, 0xA4 + c), YM2203_port_write(0, 1, 0x22);
    YM2203_port_write(0, 0, 0xA0 + c), YM2203_port_write(0, 1, 0x69);
    // Keys on all four operators of channel c, last, so that the note starts with its registers
    // already set.
    YM2203_port_write(0, 0, 0x28), YM2203_port_write(0, 1, 0xF0 | c);
  }
  std::vector<int16_t> out(FRAME);
  run(state, [&] { YM2203_render(0, out.data(), FRAME); });
}

// Both cores get the same register writes through the same handlers; type decides which one is
// installed and which renderer is timed, and the two must match.
void ym2151_all_channels(int type, benchmark::State& state) {
  MachineSandbox sandbox;
  SoundMachine sound(RATE);
  YM2151Config config{};
  config.chip_count = 1;
  config.clock = 3579545;
  sound.machine().sound[0] = {type, &config};
  sound.start();
  auto reg = [](int r, int v) { YM2151_0_address_w(0, r), YM2151_0_data_w(0, v); };
  for (int c = 0; c < 8; c++) {
    reg(0x20 + c, 0xFF);
    // The operators of one channel lie 8 registers apart: for c = 7 and s = 3 the first write goes
    // to 0x5F.
    for (int s = 0; s < 4; s++) reg(0x40 + 8 * s + c, 0x01), reg(0x60 + 8 * s + c, 0x10), reg(0x80 + 8 * s + c, 0x1F);
    reg(0x28 + c, 0x4A), reg(0x08, 0x78 | c);
  }
  std::vector<int16_t> left(FRAME), right(FRAME);
  void* buffers[2] = {left.data(), right.data()};
  const auto render = type == SOUND_TYPE_YM2151 ? YM2151_render : YM2151a_render;
  run(state, [&] { render(0, buffers, FRAME); });
}
void BM_Ym2151(benchmark::State& state) { ym2151_all_channels(SOUND_TYPE_YM2151, state); }
void BM_Ym2151a(benchmark::State& state) { ym2151_all_channels(SOUND_TYPE_YM2151A, state); }

// Drives the emulator directly, with no SoundMachine; chip owns the instance for the whole run.
void BM_Ym3812(benchmark::State& state) {
  MachineSandbox sandbox;
  YM3812ChipPtr chip = YM3812emu_create(RATE, 3579545, 1);
  auto reg = [&](int r, int v) { YM3812emu_write_address(chip.get(), r), YM3812emu_write_data(chip.get(), v); };
  // Register offset of each channel's first operator; the second lies 3 higher. Channel 3
  // therefore uses offsets 8 and 11.
  static constexpr int modulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  for (int c = 0; c < 9; c++) {
    for (int o : {modulator[c], modulator[c] + 3}) reg(0x20 + o, 0x21), reg(0x40 + o, 0x10), reg(0x60 + o, 0xF4);
    // The write to 0xB0 + c carries the key-on bit, 0x20, together with the upper pitch bits, so
    // it comes last.
    reg(0xC0 + c, 0x0E), reg(0xA0 + c, 0x44), reg(0xB0 + c, 0x32);
  }
  std::vector<int16_t> out(FRAME);
  run(state, [&] { YM3812emu_render(chip.get(), out.data(), FRAME); });
}

void BM_Pokey(benchmark::State& state) {
  MachineSandbox sandbox;
  SoundMachine sound(RATE);
  PokeyConfig config{};
  config.chip_count = 1;
  config.clock = 1789790;
  config.gain = 4;
  sound.machine().sound[0] = {SOUND_TYPE_POKEY, &config};
  sound.start();
  // Each channel has a pitch register at 2c and a control register at 2c + 1. Pitches are 10, 17,
  // 24 and 31; the control value alternates between 0xAF and 0x8F, both with the volume nibble at
  // 15, so two kinds of waveform are rendered.
  for (int c = 0; c < 4; c++) Pokey_register_w(2 * c, 10 + 7 * c, 0, 4), Pokey_register_w(2 * c + 1, 0xAF - 0x20 * (c & 1), 0, 4);
  std::vector<int8_t> out(FRAME);
  run(state, [&] { Pokey_process(0, out.data(), FRAME); });
}

}  // namespace

BENCHMARK(BM_Ym2203);
BENCHMARK(BM_Ym2151);
BENCHMARK(BM_Ym2151a);
BENCHMARK(BM_Ym3812);
BENCHMARK(BM_Pokey);
BENCHMARK_MAIN();
