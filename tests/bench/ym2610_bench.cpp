// YM2610 renderer: host time per output sample (ns_per_sample) and the
// real-time factor (emulated seconds per host second, rtf) for the FM
// channels (4 channels, algorithm 7, feedback 7, all keyed), the six
// ADPCM-A voices, the Delta-T voice at its highest rate, and everything
// together, at 22050, 44100 and 48000 Hz; each with 0, 10, 100 or 1000
// register writes per 60 Hz frame spread over the frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "sound/ym2610.h"
#include "support/ym2610_kit.h"

namespace {

enum Load { FM = 1, ADPCM_A = 2, DELTA_T = 4, ALL = 7 };

constexpr int SAMPLE_BYTES = 1 << 20;

std::vector<uint8_t> noise_samples() {
  std::vector<uint8_t> s(SAMPLE_BYTES);
  uint32_t x = 12345;
  for (auto& b : s) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return s;
}

void start_adpcm_a(Ym2610TestChip& chip) {
  chip.write(0x101, 0x3F);
  for (int n = 0; n < 6; n++) {
    chip.write(0x108 + n, 0xDF);
    chip.write(0x110 + n, 0), chip.write(0x118 + n, 0);
    chip.write(0x120 + n, 0xFF), chip.write(0x128 + n, 0x0F);
  }
  chip.write(0x100, 0x3F);
}

void BM_Ym2610Render(benchmark::State& state) {
  const int load = static_cast<int>(state.range(0));
  const int rate = static_cast<int>(state.range(1));
  const int writes = static_cast<int>(state.range(2));
  const std::vector<uint8_t> samples = noise_samples();
  Ym2610TestChip chip(rate, samples, samples);
  if (load & FM) {
    const int tl[4] = {0, 0, 0, 0};
    for (int c : {1, 2, 4, 5}) chip.four_operators(c, 7, 7, tl);
  }
  if (load & ADPCM_A) start_adpcm_a(chip);
  if (load & DELTA_T) {
    for (int r : {0x12, 0x13}) chip.write(r, 0);
    chip.write(0x11, 0xC0), chip.write(0x14, 0xFF), chip.write(0x15, 0x0F);
    chip.write(0x19, 0xFF), chip.write(0x1A, 0xFF), chip.write(0x1B, 0xFF);
    chip.write(0x10, 0x90);
  }
  const int frame = rate / 60;
  std::vector<int16_t> left(static_cast<size_t>(frame)), right(static_cast<size_t>(frame));
  int64_t rendered = 0;
  double seconds = 0;
  int toggle = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    int done = 0;
    for (int w = 0; w <= writes; w++) {
      const int until = static_cast<int>(static_cast<int64_t>(frame) * (w + 1) / (writes + 1));
      if (until > done) {
        void* buffers[2] = {left.data() + done, right.data() + done};
        YM2610_render(0, buffers, until - done);
        done = until;
      }
      if (w < writes) chip.write(0x42, (toggle++ & 1) ? 0x01 : 0x00);  // a TL write: marks nothing for recalculation
      if (w < writes && (w & 3) == 0) chip.write(0xA1, 0x80 | (toggle & 0x3F));  // a frequency write: recalculation
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(left.data());
    rendered += frame;
    if ((load & ADPCM_A) && ym2610_chip(0)->adpcm.end_flags) {
      chip.write(0x1C, 0x3F), chip.write(0x1C, 0);
      start_adpcm_a(chip);
    }
  }
  state.counters["ns_per_sample"] = seconds * 1e9 / static_cast<double>(rendered);
  state.counters["rtf"] = (static_cast<double>(rendered) / rate) / seconds;
}

void ym2610_cases(benchmark::internal::Benchmark* b) {
  for (int load : {FM, ADPCM_A, DELTA_T, ALL})
    for (int rate : {22050, 44100, 48000})
      for (int writes : {0, 10, 100, 1000}) b->Args({load, rate, writes});
  b->ArgNames({"load", "rate", "writes"});
}

BENCHMARK(BM_Ym2610Render)->Apply(ym2610_cases);

}  // namespace

BENCHMARK_MAIN();
