// Accessor speed: byte, word and long-word reads and writes of plain memory,
// banks and handler ranges, and the opcode-base refresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "driver.h"
#include "machine/memory.h"

namespace {

// Times the memory accessors by calling them through function pointers. BM_read and BM_write share
// one pattern: setup builds the maps on first use, a CPU context is selected, and an address then
// walks round a window of the map. The two opcode-base benchmarks move a program counter instead.
// The maps, the backing memory and this word, which the handlers read and write, are shared by all
// the benchmarks in the process.
uint16_t handler_word;
// Adding the offset makes the result depend on both the stored word and the address passed in.
int bench_read(int offset) { return handler_word + offset; }
void bench_write(int, int data) { handler_word = static_cast<uint16_t>(data); }

// Both ends of a range are inclusive, and the MEMORY_MAP_END entry closes the table. The range at
// 0x3c0000 is just two bytes long, against 64 KB for the other handler range.
const MemoryMapEntry m68k_read[] = {{0x000000, 0x0fffff, MEMORY_RAM},
                                    {0x100000, 0x10ffff, MEMORY_BANK1},
                                    {0x300000, 0x30ffff, bench_read},
                                    {0x3c0000, 0x3c0001, bench_read},
                                    {MEMORY_MAP_END, 0, MEMORY_NOP}};
const MemoryMapEntry m68k_write[] = {{0x000000, 0x0fffff, MEMORY_RAM},
                                     {0x100000, 0x10ffff, MEMORY_BANK1},
                                     {0x300000, 0x30ffff, bench_write},
                                     {0x3c0000, 0x3c0001, bench_write},
                                     {MEMORY_MAP_END, 0, MEMORY_NOP}};
const MemoryMapEntry z80_read[] = {{0x0000, 0xbfff, MEMORY_ROM},
                                   {0xc000, 0xc00f, bench_read},
                                   {0xf800, 0xffff, MEMORY_RAM},
                                   {MEMORY_MAP_END, 0, MEMORY_NOP}};
const MemoryMapEntry z80_write[] = {
    {0xc000, 0xc00f, bench_write}, {0xf800, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};

// The cost of the loop and the call alone, for reading the figures above it.
[[gnu::noinline]] int bench_identity(int address) {
  // Together with noinline this keeps the call and its argument real; otherwise the baseline could
  // be optimized to nothing.
  benchmark::DoNotOptimize(address);
  return address;
}
[[gnu::noinline]] void bench_discard(int address, int data) {
  benchmark::DoNotOptimize(address);
  benchmark::DoNotOptimize(data);
}

// Sized to the maps: 1 MB for the 68000's range from 0, 64 KB for the Z80's whole address space,
// and 64 KB for the bank at 0x100000.
std::vector<uint8_t> region0(0x100000), region1(0x10000), work_ram(0x10000);
MachineDefinition machine{};

// Builds the tables once for all benchmarks: a 68000 and a Z80.
void setup() {
  // Every benchmark calls setup, in whatever order or selection they are run, so only the first
  // call does the work.
  static bool done = false;
  if (done) return;
  done = true;
  machine.cpu[0].type_and_flags = CPU_M68000;
  machine.cpu[0].read_map = m68k_read;
  machine.cpu[0].write_map = m68k_write;
  machine.cpu[1].type_and_flags = CPU_Z80;
  machine.cpu[1].memory_region = 1;
  machine.cpu[1].read_map = z80_read;
  machine.cpu[1].write_map = z80_write;
  Machine->machine = &machine;
  Machine->memory_region[0] = region0.data();
  Machine->memory_region_length[0] = static_cast<uint32_t>(region0.size());
  Machine->memory_region[1] = region1.data();
  Machine->memory_region_length[1] = static_cast<uint32_t>(region1.size());
  memory_ram_base = memory_rom_base = region0.data();
  if (!memory_build()) std::abort();
  // Entry 1 backs the MEMORY_BANK1 range, so an access at 0x100000 lands at the start of work_ram.
  memory_bank_base[1] = work_ram.data();
}

void BM_read(benchmark::State& state, int (*read)(int), int cpu, int base, int span, int step) {
  setup();
  memory_switch_cpu_context(cpu);
  int offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read(base + offset));
    // The mask wraps the offset only if span is a power of two. A step of 3 with span 0x10000 goes
    // from 0xffff to 0x10002, which wraps to 2, so byte accesses reach odd and even addresses
    // alike.
    offset = (offset + step) & (span - 1);
  }
}

void BM_write(benchmark::State& state, void (*write)(int, int), int cpu, int base, int span,
              int step) {
  setup();
  memory_switch_cpu_context(cpu);
  int offset = 0;
  for (auto _ : state) {
    write(base + offset, offset);
    offset = (offset + step) & (span - 1);
  }
  // Makes the compiler treat the stored data as observed, so the writes count as needed work.
  benchmark::ClobberMemory();
}

void BM_a24_update_opbase(benchmark::State& state) {
  setup();
  memory_switch_cpu_context(0);
  // Steps of 0x10000 give 32 values before wrapping: sixteen below 0x100000, one in the bank range
  // and fifteen above it.
  int pc = 0;
  for (auto _ : state) {
    memory_a24_update_opbase(pc);
    benchmark::DoNotOptimize(memory_opcode_base);
    pc = (pc + 0x10000) & 0x1fffff;  // alternates between ROM and the bank
  }
}

void BM_a16_update_opbase(benchmark::State& state) {
  setup();
  memory_switch_cpu_context(1);
  int pc = 0;
  for (auto _ : state) {
    memory_a16_update_opbase(pc);
    benchmark::DoNotOptimize(memory_opcode_base);
    // The mask clears bit 14: 0x369c + 0x1234 = 0x48d0 becomes 0x08d0. Starting from 0, pc
    // therefore stays below 0x4000, inside the ROM range.
    pc = (pc + 0x1234) & 0xbfff;
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_read, loop_and_call_only, bench_identity, 0, 0, 0x10000, 2);
BENCHMARK_CAPTURE(BM_write, loop_and_call_only, bench_discard, 0, 0, 0x10000, 2);
BENCHMARK_CAPTURE(BM_read, a24_byte_ram, memory_a24_read_byte, 0, 0, 0x10000, 3);
BENCHMARK_CAPTURE(BM_read, a24_word_ram, memory_a24_read_word, 0, 0, 0x10000, 2);
BENCHMARK_CAPTURE(BM_read, a24_dword_ram, memory_a24_read_dword, 0, 0, 0x10000, 4);
BENCHMARK_CAPTURE(BM_read, a24_word_bank, memory_a24_read_word, 0, 0x100000, 0x10000, 2);
BENCHMARK_CAPTURE(BM_read, a24_word_handler, memory_a24_read_word, 0, 0x300000, 0x10000, 2);
// With span and step both 2 the offset wraps straight back to 0, so every read hits 0x3c0000.
BENCHMARK_CAPTURE(BM_read, a24_word_handler_subtable, memory_a24_read_word, 0, 0x3c0000, 2, 2);
BENCHMARK_CAPTURE(BM_read, a24_byte_handler, memory_a24_read_byte, 0, 0x300000, 0x10000, 3);
BENCHMARK_CAPTURE(BM_read, a24_dword_handler, memory_a24_read_dword, 0, 0x300000, 0x10000, 4);
BENCHMARK_CAPTURE(BM_write, a24_byte_ram, memory_a24_write_byte, 0, 0, 0x10000, 3);
BENCHMARK_CAPTURE(BM_write, a24_word_ram, memory_a24_write_word, 0, 0, 0x10000, 2);
BENCHMARK_CAPTURE(BM_write, a24_dword_ram, memory_a24_write_dword, 0, 0, 0x10000, 4);
BENCHMARK_CAPTURE(BM_write, a24_word_handler, memory_a24_write_word, 0, 0x300000, 0x10000, 2);
BENCHMARK_CAPTURE(BM_write, a24_byte_handler, memory_a24_write_byte, 0, 0x300000, 0x10000, 3);
BENCHMARK_CAPTURE(BM_write, a24_dword_handler, memory_a24_write_dword, 0, 0x300000, 0x10000, 4);
BENCHMARK_CAPTURE(BM_read, a16_byte_ram, memory_a16_read_byte, 1, 0, 0x8000, 3);
BENCHMARK_CAPTURE(BM_read, a16_byte_handler, memory_a16_read_byte, 1, 0xc000, 16, 3);
// The span of 0x800 exactly covers 0xf800 to 0xffff; a larger one would run past the 16-bit
// address space.
BENCHMARK_CAPTURE(BM_write, a16_byte_ram, memory_a16_write_byte, 1, 0xf800, 0x800, 3);
BENCHMARK_CAPTURE(BM_write, a16_byte_handler, memory_a16_write_byte, 1, 0xc000, 16, 3);
BENCHMARK(BM_a24_update_opbase);
BENCHMARK(BM_a16_update_opbase);

BENCHMARK_MAIN();
