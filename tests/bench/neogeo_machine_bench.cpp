// The whole machine on the test cartridge's benchmark sets: headless (the
// memory-only display), throttle off, every frame drawn, sound rendered into
// the silent device at 44100 Hz. After 120 frames of start-up the next
// frames are timed: frames per second of host time is the speed against
// the machine's 60 frames per emulated second. Also reports the peak RSS.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "host/display.h"
#include "host/present.h"
#include "host/startup.h"
#include "machine/lifecycle_steps.h"

namespace {

constexpr int WARM_UP_FRAMES = 120;
int timed_frames;
int frame_number;
std::chrono::steady_clock::time_point started, ended;

int timed_frame() {
  present_state.speed_limit = 0;
  ++frame_number;
  if (frame_number == WARM_UP_FRAMES) started = std::chrono::steady_clock::now();
  if (frame_number == WARM_UP_FRAMES + timed_frames) {
    ended = std::chrono::steady_clock::now();
    return 1;
  }
  return 0;
}

std::string run_directory() {
  static std::string dir = [] {
    char name[] = "/tmp/velt-neogeo-bench-XXXXXX";
    std::string d = mkdtemp(name);
    std::string copy = "cp " VELT_NEOGEO_FIXTURE_DIR "/neogeo.drv " + d + "/ && mkdir -p " + d + "/HI";
    if (std::system(copy.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

void machine_frames(benchmark::State& state, const char* game) {
  timed_frames = int(state.range(0));
  if (chdir(run_directory().c_str()) != 0) std::abort();
  MachineSteps steps = machine_real_steps;
  steps.ui_frame_update = timed_frame;
  machine_set_steps(&steps);
  display_library_set(display_memory_library());
  // "neogeo.drv" rewrites a game record for each run: each run starts from
  // the records as built.
  std::vector<GameDefinition> records;
  for (int i = 0; i < DRIVER_COUNT; ++i) records.push_back(*neogeo_game_record(i));
  for (auto _ : state) {
    frame_number = 0;
    std::vector<std::string> args = {"velt", game, "-ignorecfg", "-rompath",
                                     VELT_NEOGEO_FIXTURE_DIR "/roms", "-soundcard", "2",
                                     "-samplerate", "44100", "-frameskip", "0"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program's own messages are not the benchmark's report.
    std::fflush(stdout);
    const int saved_stdout = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const int result = velt_main(int(args.size()), argv.data());
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    close(null);
    close(saved_stdout);
    for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = records[size_t(i)];
    if (result != 0 || frame_number != WARM_UP_FRAMES + timed_frames) {
      state.SkipWithError("the run did not complete");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
  }
  machine_set_steps(nullptr);
  display_library_set(nullptr);
  state.counters["frames/s"] = benchmark::Counter(double(timed_frames) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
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
