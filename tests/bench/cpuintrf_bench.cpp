// Scheduling overhead: a machine of two toy processors runs the same work
// cut into slices of 10, 100, 1000 and 10000 cycles through the emulation
// loop's passes; the figure is host time per slice (per_slice). The toy
// instruction is 4 cycles, so the work per slice grows with the slice and
// the 10-cycle case is almost pure overhead.
#include <benchmark/benchmark.h>

#include "cpuintrf.h"
#include "support/toy_cpu.h"
#include "machine/timer.h"

namespace {

constexpr int CLOCK = 6000000;

void BM_SchedulerSlice(benchmark::State& state) {
  const int slice_cycles = static_cast<int>(state.range(0));
  ToyMachine m;
  // One frame a second: the frame step stays out of the measurement.
  m.machine.frame_rate = 1;
  m.machine.frame_slice_count = CLOCK / slice_cycles;
  m.add_cpu(CPU_M68000, 0, CLOCK);
  m.add_cpu(CPU_Z80, 1, CLOCK);
  m.start();
  double next_reset = 0.5;
  int64_t slices = 0;
  for (auto _ : state) {
    cpu_run_pass();
    ++slices;
    if (timer_now() >= next_reset) {
      // A reset rebuilds the frame timers, so no frame is ever drawn.
      machine_request_reset();
      next_reset = timer_now() + 0.5;
    }
  }
  // Seconds per slice (shown with an SI prefix, "n" for nanoseconds).
  state.counters["per_slice"] =
      benchmark::Counter(static_cast<double>(slices), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same work without the scheduler: the toy core's execute alone, for
// the share of the slice figures that is not overhead.
void BM_ToyWorkOnly(benchmark::State& state) {
  const int slice_cycles = static_cast<int>(state.range(0));
  const CpuCoreInterface* row = toy_cpu_row(0, CPU_M68000);
  toy_cpu_reset_all();
  for (auto _ : state) benchmark::DoNotOptimize(row->execute(slice_cycles));
  state.counters["per_slice"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ToyWorkOnly)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SchedulerSlice)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

BENCHMARK_MAIN();
