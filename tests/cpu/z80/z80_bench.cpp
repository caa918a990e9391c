// Z80 core speed: emulated T-states per host second for ALU, (HL) and
// (IX+d) mixes, a 64 KB LDIR, port I/O through the port map, and the idle
// scenarios (JR to itself, the DEC BC count-down, HALT), which should cost
// next to no host time per emulated second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "cpu/z80/z80.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"

namespace {

// Times a Z80 at 4 MHz over 64 KB of RAM running short hand-assembled programs. Each benchmark
// hands its machine code to bench_run, which has bench_start set up the machine, executes
// 100000-cycle slices in the timed loop and reports the cycles as a rate. The programs never
// finish, so registers and memory carry over from slice to slice and no setup falls inside the
// timing. RAM and machine definition are shared by the whole program, so bench_start renews both
// before each run.
uint8_t bench_ram[0x10000];
uint8_t bench_port_value;

int bench_port_r(int) { return bench_port_value; }
void bench_port_w(int, int data) { bench_port_value = static_cast<uint8_t>(data); }

const MemoryMapEntry bench_map[] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};
const PortMapEntry bench_port_read[] = {{0x0000, 0xffff, PortHandler(bench_port_r)}, {MEMORY_MAP_END, 0, nullptr}};
const PortMapEntry bench_port_write[] = {{0x0000, 0xffff, PortHandler(bench_port_w)}, {MEMORY_MAP_END, 0, nullptr}};
MachineDefinition bench_machine;

void bench_start(std::initializer_list<int> program) {
  bench_machine = MachineDefinition{};
  bench_machine.cpu[0].type_and_flags = CPU_Z80;
  bench_machine.cpu[0].clock = 4000000;
  bench_machine.cpu[0].read_map = bench_map;
  bench_machine.cpu[0].write_map = bench_map;
  bench_machine.cpu[0].port_read_map = bench_port_read;
  bench_machine.cpu[0].port_write_map = bench_port_write;
  bench_machine.frame_rate = 60;
  // Emptying the whole table first leaves region 0 as the only one set, whatever was there before.
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    Machine->memory_region[r] = nullptr;
    Machine->memory_region_length[r] = 0;
  }
  Machine->memory_region[0] = bench_ram;
  Machine->memory_region_length[0] = sizeof bench_ram;
  Machine->machine = &bench_machine;
  memory_ram_base = memory_rom_base = bench_ram;
  std::memset(bench_ram, 0, sizeof bench_ram);
  unsigned a = 0;
  for (int b : program) bench_ram[a++] = static_cast<uint8_t>(b);
  // memory_build takes no arguments, so the maps, region and base pointers have to be in place
  // before it.
  memory_build();
  memory_switch_cpu_context(0);
  z80_reset(nullptr);
  z80_write_sp(0xf000);
  z80_set_idle_detection(true);
}

void bench_run(benchmark::State& state, std::initializer_list<int> program) {
  bench_start(program);
  int64_t cycles = 0;
  // The returned counts are summed, not the requests: an instruction once begun is finished, so a
  // slice can run past 100000.
  for (auto _ : state) cycles += z80_execute(100000);
  // Emulated T-states per host second; a 4 MHz Z80 costs 4e6 / this host
  // seconds per emulated second.
  state.counters["T-states/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  memory_teardown();
}

void BM_Z80_Alu(benchmark::State& state) {
  bench_run(state, {0x80, 0x91, 0xa2, 0xb3, 0xac, 0x8d, 0x3c, 0x05, 0xfe, 0x12, 0x9f, 0xc6, 0x07, 0x17, 0x2f,
                    0x81, 0xc3, 0x00, 0x00});
}

void BM_Z80_MemoryHL(benchmark::State& state) {
  // The closing JP 0003 skips the LD HL,8000, so INC HL moves the address on by one byte per pass.
  bench_run(state, {0x21, 0x00, 0x80, 0x86, 0x77, 0x34, 0x46, 0x96, 0x70, 0x35, 0x4e, 0xb6, 0x71, 0xbe, 0x23,
                    0xc3, 0x03, 0x00});
}

void BM_Z80_MemoryIX(benchmark::State& state) {
  bench_run(state, {0xdd, 0x21, 0x00, 0x80, 0xdd, 0x86, 0x01, 0xdd, 0x77, 0x02, 0xdd, 0x34, 0x03, 0xdd, 0x46,
                    0xfe, 0xdd, 0x70, 0x05, 0xdd, 0xcb, 0x06, 0xc6, 0xdd, 0x23, 0xc3, 0x04, 0x00});
}

void BM_Z80_Ldir64K(benchmark::State& state) {
  // HL and DE are equal, so each byte is copied onto itself and the program survives; BC = 0
  // counts as 65536.
  bench_run(state, {0x21, 0x00, 0x00, 0x11, 0x00, 0x00, 0x01, 0x00, 0x00, 0xed, 0xb0, 0xc3, 0x00, 0x00});
}

void BM_Z80_PortIO(benchmark::State& state) {
  bench_run(state, {0x01, 0x04, 0x00, 0xdb, 0x06, 0xd3, 0x07, 0xed, 0x78, 0xed, 0x79, 0xc3, 0x03, 0x00});
}

void BM_Z80_IdleJr(benchmark::State& state) { bench_run(state, {0x18, 0xfe}); }

void BM_Z80_IdleDecBc(benchmark::State& state) {
  // The displacement FB is -5, from 0008 back to the DEC BC at 0003.
  bench_run(state, {0x01, 0xff, 0xff, 0x0b, 0x78, 0xb1, 0x20, 0xfb, 0xc3, 0x00, 0x00});
}

void BM_Z80_IdleHalt(benchmark::State& state) { bench_run(state, {0x76}); }

}  // namespace

BENCHMARK(BM_Z80_Alu);
BENCHMARK(BM_Z80_MemoryHL);
BENCHMARK(BM_Z80_MemoryIX);
BENCHMARK(BM_Z80_Ldir64K);
BENCHMARK(BM_Z80_PortIO);
BENCHMARK(BM_Z80_IdleJr);
BENCHMARK(BM_Z80_IdleDecBc);
BENCHMARK(BM_Z80_IdleHalt);
BENCHMARK_MAIN();
