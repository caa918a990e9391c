// The whole machine at the game's speed: the test cartridge run by the
// program with the speed limit on, headless (the memory-only display), for
// 1800 frames after 120 of start-up, once with the silent audio device
// (whose play position then paces the frames) and once with sound off (the
// throttle paces them). Reports how evenly the frames are shown (the
// intervals between shown frames against 1/60 s) and what the run costs the
// machine: CPU time per second of wall time. The figures are wall-time
// figures: the machine's load average is in the report's context.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "cartridge_run.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/platform.h"
#include "host/present.h"
#include "machine/lifecycle_steps.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARM_UP_FRAMES = 120;
constexpr int PACED_FRAMES = 1800;

int frame_number;
std::vector<Clock::time_point> shown;  // when each frame reached the display
rusage usage_started{}, usage_ended{};
Clock::time_point started, ended;
uint64_t audio_idle_started, audio_idle_ended;

const GameLibrary* memory = nullptr;
void present_recorded(const FrameBuffer& fb) {
  if (frame_number >= WARM_UP_FRAMES) shown.push_back(Clock::now());
  memory->present(fb);
}

int counted_frame() {
  ++frame_number;
  if (frame_number == WARM_UP_FRAMES) {
    started = Clock::now();
    getrusage(RUSAGE_SELF, &usage_started);
    audio_idle_started = audio_idle_ticks();
  }
  if (frame_number == WARM_UP_FRAMES + PACED_FRAMES) {
    ended = Clock::now();
    getrusage(RUSAGE_SELF, &usage_ended);
    audio_idle_ended = audio_idle_ticks();
    return 1;
  }
  return 0;
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

void paced_frames(benchmark::State& state, const char* soundcard) {
  cartridge_folder_enter();
  MachineSteps steps = machine_real_steps;
  steps.ui_frame_update = counted_frame;
  machine_set_steps(&steps);
  memory = display_memory_library();
  GameLibrary recording = *memory;
  recording.present = present_recorded;
  display_library_set(&recording);
  std::vector<double> deviations;  // of each interval from 1/60 s, in ms
  double cpu_share = 0, audio_idle_share = 0;
  for (auto _ : state) {
    frame_number = 0;
    shown.clear();
    present_state.speed_limit = 1;
    const int result = cartridge_run("fixtst", {"-soundcard", soundcard, "-samplerate", "22050", "-frameskip", "0"});
    if (result != 0 || frame_number != WARM_UP_FRAMES + PACED_FRAMES || shown.size() < 2) {
      state.SkipWithError("the run did not complete");
      break;
    }
    const double wall = std::chrono::duration<double>(ended - started).count();
    state.SetIterationTime(wall);
    const double cpu = seconds(usage_ended.ru_utime) - seconds(usage_started.ru_utime) +
                       seconds(usage_ended.ru_stime) - seconds(usage_started.ru_stime);
    cpu_share = 100 * cpu / wall;
    audio_idle_share = 100 * double(audio_idle_ended - audio_idle_started) / HOST_CLOCKS_PER_SEC / wall;
    for (size_t i = 1; i < shown.size(); ++i)
      deviations.push_back(std::chrono::duration<double, std::milli>(shown[i] - shown[i - 1]).count() -
                           1000.0 / 60);
  }
  machine_set_steps(nullptr);
  display_library_set(nullptr);
  if (deviations.empty()) return;
  const auto count_if = [&](auto beyond) { return double(std::count_if(deviations.begin(), deviations.end(), beyond)); };
  state.counters["intervals"] = double(deviations.size());
  state.counters["within 1 ms %"] = 100 * count_if([](double d) { return std::abs(d) <= 1; }) / double(deviations.size());
  state.counters["beyond 4 ms"] = count_if([](double d) { return std::abs(d) > 4; });
  double worst = 0;
  for (double d : deviations) worst = std::max(worst, std::abs(d));
  state.counters["worst ms"] = worst;
  state.counters["CPU % of a core"] = cpu_share;
  state.counters["audio wait %"] = audio_idle_share;
  state.counters["stretch us"] = double(host_wait_stretch()) * 1e6 / HOST_CLOCKS_PER_SEC;
}

}  // namespace

BENCHMARK_CAPTURE(paced_frames, silent_device, "2")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(paced_frames, sound_off, "0")
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
