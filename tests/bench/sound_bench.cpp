// Sound speed: the SSG renderer at its worst case (tone period 1, noise
// period 1, tone and noise on for all three channels, envelope running) per
// output sample, and the per-frame sound update (catch-ups left to the
// flush, streams handed to a sink that does nothing) as mean and 99.9th
// percentile over 12 000 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "sound/ay8910.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/sound_kit.h"

namespace {

constexpr int SSG_CLOCK = 2000000;  // the Neo-Geo's SSG: 8 MHz / 4

void discard_8bit(int, const int8_t*, int, int, int, int) {}
void discard_16bit(int, const int16_t* data, int, int, int, int) { benchmark::DoNotOptimize(data); }
constexpr StreamOutput discard{.play_8bit = discard_8bit, .play_16bit = discard_16bit};

struct SsgMachine {
  explicit SsgMachine(int rate) : sound(rate, 16, 60) {
    config = AY8910Config{.chip_count = 1, .clock = SSG_CLOCK, .mix = {0xff}, .port_a_in = {}, .port_b_in = {},
                          .port_a_out = {}, .port_b_out = {}};
    sound.machine().sound[0] = {SOUND_TYPE_AY8910, &config};
    stream_channels_set_output(&discard);
    sound.start();
    const int regs[][2] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 1}, {7, 0x00},
                           {8, 0x10}, {9, 15}, {10, 0x10}, {11, 1}, {12, 0}, {13, 14}};
    for (const auto& r : regs) AY8910_store_register(0, r[0], r[1]);
  }
  ~SsgMachine() { stream_channels_set_output(nullptr); }
  AY8910Config config{};
  SoundMachine sound;
};

void BM_SsgWorstCasePerSample(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  SsgMachine m(rate);
  const int frame = rate / 60;
  std::vector<int16_t> a(frame), b(frame), c(frame);
  void* buffers[3] = {a.data(), b.data(), c.data()};
  for (auto _ : state) {
    AY8910_render_16bit(0, buffers, frame);
    benchmark::DoNotOptimize(a.data());
  }
  // Seconds per output sample (printed with its SI prefix, "n" for ns).
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * frame,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SsgWorstCasePerSample)->Arg(22050)->Arg(44100)->Arg(48000);

void BM_UpdateSoundChipsPerFrame(benchmark::State& state) {
  constexpr int FRAMES = 12000;
  SsgMachine m(static_cast<int>(state.range(0)));
  std::vector<double> ns;
  ns.reserve(FRAMES);
  for (auto _ : state) {
    ns.clear();
    for (int f = 0; f < FRAMES; ++f) {
      m.sound.seek(1.0);
      const auto t0 = std::chrono::steady_clock::now();
      update_sound_chips();
      const auto t1 = std::chrono::steady_clock::now();
      m.sound.frame_started();
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  std::sort(ns.begin(), ns.end());
  double sum = 0;
  for (double v : ns) sum += v;
  state.counters["mean_ns"] = sum / static_cast<double>(ns.size());
  state.counters["p999_ns"] = ns[static_cast<size_t>(0.999 * static_cast<double>(ns.size() - 1))];
  state.counters["frames"] = static_cast<double>(ns.size());
}
BENCHMARK(BM_UpdateSoundChipsPerFrame)->Arg(22050)->Arg(44100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
