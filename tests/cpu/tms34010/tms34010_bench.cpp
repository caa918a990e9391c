// TMS34010 core speed: emulated cycles per host second for a register mix,
// field moves through memory, a 16-bit FILL and an 8-bit PIXBLT, and the
// idle loop (JR to itself).
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "cpu/tms34010/tms34010.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"

namespace {

// Runs short hand-assembled TMS34010 loops on the emulated core inside a minimal one-CPU machine.
// The BM_ functions hand opcodes and starting registers to bench_run, which rebuilds the shared
// RAM, maps and global Machine state, resets the core and then times execution. Google Benchmark
// may call a function several times with different iteration counts, so setup has to start from
// scratch on every call. Maps use byte addresses while registers hold bit addresses, eight times
// larger.
constexpr uint32_t RAM_BYTES = 0x40000;
std::vector<uint8_t> bench_ram(RAM_BYTES);
std::vector<uint8_t> bench_vectors(0x1000);
const MemoryMapEntry bench_map[] = {{0, RAM_BYTES - 1, MEMORY_RAM},
                                    {0x18000000, 0x1800003f, MemoryHandler(tms34010_iospace_read)},
                                    {0x1ffff000, 0x1fffffff, MEMORY_BANK1},
                                    {MEMORY_MAP_END, 0, MEMORY_NOP}};
const MemoryMapEntry bench_write_map[] = {{0, RAM_BYTES - 1, MEMORY_RAM},
                                          {0x18000000, 0x1800003f, MemoryHandler(tms34010_iospace_write)},
                                          {0x1ffff000, 0x1fffffff, MEMORY_BANK1},
                                          {MEMORY_MAP_END, 0, MEMORY_NOP}};
// Lives at file scope because Machine->machine keeps pointing at it after bench_run returns.
MachineDefinition bench_machine;

// The program starts at bit address 0x10000; registers are set as listed.
void bench_run(benchmark::State& state, std::initializer_list<uint16_t> program,
               std::initializer_list<std::pair<int, uint32_t>> registers = {}, uint32_t psize = 16) {
  bench_machine = MachineDefinition{};
  bench_machine.cpu[0].type_and_flags = CPU_TMS34010;
  bench_machine.cpu[0].clock = 6000000;
  bench_machine.cpu[0].read_map = bench_map;
  bench_machine.cpu[0].write_map = bench_write_map;
  bench_machine.frame_rate = 60;
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    Machine->memory_region[r] = nullptr;
    Machine->memory_region_length[r] = 0;
  }
  Machine->memory_region[0] = bench_ram.data();
  Machine->memory_region_length[0] = RAM_BYTES;
  Machine->machine = &bench_machine;
  memory_ram_base = memory_rom_base = bench_ram.data();
  std::fill(bench_ram.begin(), bench_ram.end(), 0);
  // Byte 0x2000 is bit address 0x10000 (0x2000 * 8); opcodes are stored low byte first.
  uint32_t a = 0x2000;
  for (uint16_t w : program) {
    bench_ram[a++] = static_cast<uint8_t>(w);
    bench_ram[a++] = static_cast<uint8_t>(w >> 8);
  }
  memory_build();
  memory_switch_cpu_context(0);
  memory_bank_base[1] = bench_vectors.data();
  // The vector is the top 32 bits of the address space, byte 0x1ffffffc, which is offset 0xffc in
  // the bank at 0x1ffff000. It must be filled before reset, which loads the PC from it.
  bench_vectors[0xffc] = 0x00;
  bench_vectors[0xffd] = 0x00;
  bench_vectors[0xffe] = 0x01;  // reset vector 0x00010000
  bench_vectors[0xfff] = 0x00;
  tms34010_set_stack_base(0, bench_ram.data(), 0, RAM_BYTES);
  tms34010_interface.reset(nullptr);
  tms34010_interface.write_sp(0x100000);
  tms34010_iospace_write(21 * 2, static_cast<int>(psize));
  for (auto [r, v] : registers) tms34010_interface.write_register(r, v);
  int64_t cycles = 0;
  // Sums the cycle counts execute returns rather than assuming 100000 per slice. Setup stays
  // outside the timed loop.
  for (auto _ : state) cycles += tms34010_interface.execute(100000);
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  memory_teardown();
}

// Indices for write_register; Bn is 19 + n, so B7 is 26.
constexpr int A0 = 4, A1 = 5, B2 = 21, B3 = 22, B7 = 26, B0 = 19, B1 = 20;

void BM_Tms34010_RegisterMix(benchmark::State& state) {
  // ADD, SUB, XOR, SLL, ADDK, CMP, JR back to the start.
  bench_run(state, {0x4020, 0x4441, 0x5620, 0x2461, 0x1022, 0x4822, 0xc0f9}, {{A0, 1}, {A1, 7}});
}

// JR's offset of -3 lands on the first MOVE, so SETF runs once. The post-increment and
// pre-decrement of 7 cancel, keeping A1 at 0x80005; the field covers bits 5 to 11 of its word,
// crossing a byte boundary.
void BM_Tms34010_FieldMoves(benchmark::State& state) {
  // SETF 7,0,0; MOVE A0,*A1+,0; MOVE -*A1,A2,0; JR back.
  bench_run(state, {0x0547, 0x9001, 0xa422, 0xc0fd}, {{A0, 0x55}, {A1, 0x80005}});
}

// B7 packs rows above width. The pitch 0x400 is 64 * 16 bits, so rows are contiguous.
void BM_Tms34010_Fill16(benchmark::State& state) {
  // FILL L over 64 x 32 16-bit pixels, then JR back.
  bench_run(state, {0x0fc0, 0xc0fe}, {{B2, 0x100000}, {B3, 0x400}, {B7, (32u << 16) | 64}}, 16);
}

// Copies 64 x 32 pixels; pitch 0x200 is 64 * 8 bits for both source and destination.
void BM_Tms34010_Pixblt8(benchmark::State& state) {
  bench_run(state, {0x0f00, 0xc0fe}, {{B0, 0x100000}, {B1, 0x200}, {B2, 0x180000}, {B3, 0x200}, {B7, (32u << 16) | 64}},
            8);
}

void BM_Tms34010_IdleJr(benchmark::State& state) { bench_run(state, {0xc0ff}); }

}  // namespace

BENCHMARK(BM_Tms34010_RegisterMix);
BENCHMARK(BM_Tms34010_FieldMoves);
BENCHMARK(BM_Tms34010_Fill16);
BENCHMARK(BM_Tms34010_Pixblt8);
BENCHMARK(BM_Tms34010_IdleJr);
BENCHMARK_MAIN();
