// 6800 core speed: emulated cycles per host second for an accumulator mix,
// indexed read-modify-write with a subroutine call, and the idle branch to
// itself, which should cost next to no host time per emulated second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>

#include "cpu/m6800/m6800.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"

namespace {

uint8_t bench_ram[0x10000];
const MemoryMapEntry bench_map[] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};
MachineDefinition bench_machine;

void bench_run(benchmark::State& state, std::initializer_list<int> program) {
  bench_machine = MachineDefinition{};
  bench_machine.cpu[0].type_and_flags = CPU_M6800;
  bench_machine.cpu[0].clock = 1000000;
  bench_machine.cpu[0].read_map = bench_map;
  bench_machine.cpu[0].write_map = bench_map;
  bench_machine.frame_rate = 60;
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    Machine->memory_region[r] = nullptr;
    Machine->memory_region_length[r] = 0;
  }
  Machine->memory_region[0] = bench_ram;
  Machine->memory_region_length[0] = sizeof bench_ram;
  Machine->machine = &bench_machine;
  memory_ram_base = memory_rom_base = bench_ram;
  std::memset(bench_ram, 0, sizeof bench_ram);
  unsigned a = 0x100;
  for (int b : program) bench_ram[a++] = static_cast<uint8_t>(b);
  bench_ram[0xfffe] = 0x01;
  memory_build();
  memory_switch_cpu_context(0);
  m6800_interface.reset(nullptr);
  m6800_interface.write_sp(0x1fff);
  int64_t cycles = 0;
  for (auto _ : state) cycles += m6800_interface.execute(100000);
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  memory_teardown();
}

// LDAA #; ADDA #; SUBB #; ANDA #; ASLA; RORB; DAA; TAB; ABA; BRA to the start.
void BM_M6800_Accumulator(benchmark::State& state) {
  bench_run(state, {0x86, 0x12, 0x8b, 0x34, 0xc0, 0x05, 0x84, 0x7f, 0x48, 0x56, 0x19, 0x16, 0x1b, 0x20, 0xf1});
}

// LDX #$2000; loop: INC 0,X; LDAA 1,X; STAA 2,X; JSR sub; INX; BRA loop; sub: PSHA; PULB; RTS.
void BM_M6800_IndexedAndCalls(benchmark::State& state) {
  bench_run(state, {0xce, 0x20, 0x00, 0x6c, 0x00, 0xa6, 0x01, 0xa7, 0x02, 0xbd, 0x01, 0x0f, 0x08, 0x20, 0xf4,
                    0x36, 0x33, 0x39});
}

void BM_M6800_IdleBranch(benchmark::State& state) { bench_run(state, {0x20, 0xfe}); }

}  // namespace

BENCHMARK(BM_M6800_Accumulator);
BENCHMARK(BM_M6800_IndexedAndCalls);
BENCHMARK(BM_M6800_IdleBranch);
BENCHMARK_MAIN();
