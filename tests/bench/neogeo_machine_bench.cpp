// The whole machine on the test cartridge's benchmark sets: headless (the
// memory-only display), throttle off, every frame drawn, sound rendered into
// the silent device at 44100 Hz. After 120 frames of start-up the next
// frames are timed: frames per second of host time is the speed against
// the machine's 60 frames per emulated second. Also reports the time the
// audio output spent waiting for its device within that (none is to be
// spent with the throttle off), the emulation's own speed without it, and
// the peak RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "cartridge_run.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/platform.h"
#include "host/present.h"
#include "machine/lifecycle_steps.h"

namespace {

constexpr int WARM_UP_FRAMES = 120;
int timed_frames;
int frame_number;
std::chrono::steady_clock::time_point started, ended;
uint64_t audio_idle_started, audio_idle_ended;

int timed_frame() {
  present_state.speed_limit = 0;
  ++frame_number;
  if (frame_number == WARM_UP_FRAMES) {
    started = std::chrono::steady_clock::now();
    audio_idle_started = audio_idle_ticks();
  }
  if (frame_number == WARM_UP_FRAMES + timed_frames) {
    ended = std::chrono::steady_clock::now();
    audio_idle_ended = audio_idle_ticks();
    return 1;
  }
  return 0;
}

void machine_frames(benchmark::State& state, const char* game) {
  timed_frames = int(state.range(0));
  cartridge_folder_enter();
  MachineSteps steps = machine_real_steps;
  steps.ui_frame_update = timed_frame;
  machine_set_steps(&steps);
  display_library_set(display_memory_library());
  double timed_seconds = 0, audio_wait_seconds = 0;
  for (auto _ : state) {
    frame_number = 0;
    const int result = cartridge_run(game, {"-soundcard", "2", "-samplerate", "44100", "-frameskip", "0"});
    if (result != 0 || frame_number != WARM_UP_FRAMES + timed_frames) {
      state.SkipWithError("the run did not complete");
      break;
    }
    const double timed = std::chrono::duration<double>(ended - started).count();
    state.SetIterationTime(timed);
    timed_seconds += timed;
    audio_wait_seconds += double(audio_idle_ended - audio_idle_started) / HOST_CLOCKS_PER_SEC;
  }
  machine_set_steps(nullptr);
  display_library_set(nullptr);
  state.counters["frames/s"] = benchmark::Counter(double(timed_frames) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  if (timed_seconds > 0) {
    state.counters["audio wait %"] = 100 * audio_wait_seconds / timed_seconds;
    state.counters["emulation frames/s"] =
        double(timed_frames) * double(state.iterations()) / (timed_seconds - audio_wait_seconds);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak RSS MB"] = double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK_CAPTURE(machine_frames, sprites96_fix, "fixtst96")
    ->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(machine_frames, sprites380, "fixtst380")
    ->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
