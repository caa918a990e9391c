// 68000 core benchmark: emulated cycles per host second for instruction
// mixes run through the core's processor-interface row on the real memory
// system (2 MB of RAM, a handler-mapped range at 0x300000).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "cpu/m68000/asmintf.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"

namespace {

uint16_t bench_io[0x8000];
int bench_io_read(int offset) { return bench_io[(offset >> 1) & 0x7fff]; }
void bench_io_write(int offset, int data) {
  uint16_t& w = bench_io[(offset >> 1) & 0x7fff];
  const uint16_t keep = static_cast<uint16_t>(static_cast<uint32_t>(data) >> 16);
  w = static_cast<uint16_t>((w & keep) | (data & 0xffff));
}

const MemoryMapEntry bench_read_map[] = {{0x000000, 0x1fffff, MEMORY_RAM},
                                         {0x300000, 0x30ffff, bench_io_read},
                                         {MEMORY_MAP_END, 0, MEMORY_NOP}};
const MemoryMapEntry bench_write_map[] = {{0x000000, 0x1fffff, MEMORY_RAM},
                                          {0x300000, 0x30ffff, bench_io_write},
                                          {MEMORY_MAP_END, 0, MEMORY_NOP}};

std::vector<uint8_t> bench_ram(0x200000);
MachineDefinition bench_machine{};

void poke16(uint32_t a, uint16_t w) {
  memory_a24_write_word(static_cast<int>(a), w);
}
void poke32(uint32_t a, uint32_t v) {
  memory_a24_write_dword(static_cast<int>(a), static_cast<int>(v));
}
void program(uint32_t at, std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) {
    poke16(at, w);
    at += 2;
  }
}

void bench_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  bench_machine.cpu[0].type_and_flags = CPU_M68000;
  bench_machine.cpu[0].read_map = bench_read_map;
  bench_machine.cpu[0].write_map = bench_write_map;
  Machine->machine = &bench_machine;
  Machine->memory_region[0] = bench_ram.data();
  Machine->memory_region_length[0] = static_cast<uint32_t>(bench_ram.size());
  memory_ram_base = memory_rom_base = bench_ram.data();
  if (!memory_build()) std::abort();
  memory_switch_cpu_context(0);
}

int bench_ack(int) {
  m68000_interface.drive_irq_line(1, CLEAR_LINE);
  return 0;
}

// Resets the core onto the program at 0x1000 with the stack at 0x8000, the
// interrupt and trap handlers (RTE at 0x400) and the registers the mixes use.
void bench_start() {
  poke32(0, 0x8000);
  poke32(4, 0x1000);
  poke32(25 * 4, 0x400);  // level 1 autovector
  poke32(32 * 4, 0x400);  // TRAP #0
  program(0x400, {0x4e73});  // rte
  m68000_interface.reset(nullptr);
  m68000_interface.install_ack_callback(bench_ack);
  const unsigned regs[][2] = {{16 + 0, 0x20000}, {16 + 1, 0x21000}, {16 + 2, 0x22000},
                              {16 + 3, 0x20000}, {16 + 4, 0x21000}, {16 + 5, 0x12000},
                              {16 + 6, 0x300000}, {8 + 2, 7}, {8 + 0, 3}};
  for (const auto& r : regs) m68000_interface.write_register(static_cast<int>(r[0]), r[1]);
}

void run_mix(benchmark::State& state, std::initializer_list<uint16_t> words, bool irq = false) {
  bench_setup();
  program(0x1000, words);
  // Subroutines across a 64 KB page boundary and beside the loop.
  program(0x12000, {0x4e75});  // rts at 0x12000 (page 0x010000)
  program(0x1800, {0x4e75});   // rts at 0x1800
  bench_start();
  {
    // Unmask interrupts: move #0x2000,sr runs first.
    const uint32_t pc = 0xff0;
    program(pc, {0x46fc, 0x2000, 0x4ef9, 0x0000, 0x1000});
    m68000_interface.write_pc(pc);
  }
  int64_t cycles = 0;
  constexpr int slice = 20000;
  for (auto _ : state) {
    if (irq) m68000_interface.drive_irq_line(1, ASSERT_LINE);
    memory_a24_update_opbase(static_cast<int>(m68000_interface.read_pc()));
    cycles += m68000_interface.execute(slice);
  }
  state.counters["emulated_cycles_per_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

// moveq #1,d0; addq.l #1,d2; dbf d1,loop; bra.s loop
void BM_dispatch(benchmark::State& state) { run_mix(state, {0x7001, 0x5282, 0x51c9, 0xfffa, 0x60f6}); }

// add.l d0,d1; sub.w d2,d3; lsl.l #3,d4; asr.w d0,d5; eor.l d0,d7; and.w d1,d6;
// not.l d3; ror.l #4,d1; dbf d1,loop; bra.s loop
void BM_alu_shift(benchmark::State& state) {
  run_mix(state, {0xd280, 0x9642, 0xe78c, 0xe065, 0xb187, 0xcc41, 0x4683, 0xe899, 0x51c9, 0xffee, 0x60ea});
}

// lea (a3),a0; lea (a4),a1; move.l (a0)+,(a1)+ x4; movem.l d0-d3,(a2); movem.l (a2),d0-d3;
// bra.s loop
void BM_memory_ram(benchmark::State& state) {
  run_mix(state, {0x41d3, 0x43d4, 0x22d8, 0x22d8, 0x22d8, 0x22d8, 0x48d2, 0x000f, 0x4cd2, 0x000f, 0x60ea});
}

// The same moves with the destination and the MOVEM block on the handler
// range: lea (a3),a0; lea (a6),a1; move.l (a0)+,(a1)+ x4; movem.l d0-d3,(a6);
// movem.l (a6),d0-d3; bra.s loop
void BM_memory_handler(benchmark::State& state) {
  run_mix(state, {0x41d3, 0x43d6, 0x22d8, 0x22d8, 0x22d8, 0x22d8, 0x48d6, 0x000f, 0x4cd6, 0x000f, 0x60ea});
}

// mulu d0,d1; muls d2,d3; divu d2,d4 (d2 = 7); divs d2,d5; moveq #3,d0; bra.s loop
void BM_muldiv(benchmark::State& state) {
  run_mix(state, {0xc2c0, 0xc7c2, 0x88c2, 0x8bc2, 0x7003, 0x60f4});
}

// jsr (a5) to 0x12000 (another 64 KB page); bsr.w 0x1800; bra.s loop
void BM_calls(benchmark::State& state) { run_mix(state, {0x4e95, 0x6100, 0x07fc, 0x60f8}); }

// trap #0 (handler: rte); bra.s loop
void BM_trap_rte(benchmark::State& state) { run_mix(state, {0x4e40, 0x60fc}); }

// Autovectored level-1 interrupts, one per slice of 20000 cycles, over NOPs:
// nop; nop; bra.s loop
void BM_interrupts(benchmark::State& state) {
  bench_setup();
  run_mix(state, {0x4e71, 0x4e71, 0x60fa}, true);
}

// Interrupt acceptance itself: a slice of 50 cycles per level-1 request.
void BM_interrupt_acceptance(benchmark::State& state) {
  bench_setup();
  program(0x1000, {0x4e71, 0x60fc});
  bench_start();
  program(0xff0, {0x46fc, 0x2000, 0x4ef9, 0x0000, 0x1000});
  m68000_interface.write_pc(0xff0);
  int64_t cycles = 0;
  for (auto _ : state) {
    m68000_interface.drive_irq_line(1, ASSERT_LINE);
    cycles += m68000_interface.execute(50);
  }
  state.counters["emulated_cycles_per_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_dispatch);
BENCHMARK(BM_alu_shift);
BENCHMARK(BM_memory_ram);
BENCHMARK(BM_memory_handler);
BENCHMARK(BM_muldiv);
BENCHMARK(BM_calls);
BENCHMARK(BM_trap_rte);
BENCHMARK(BM_interrupts);
BENCHMARK(BM_interrupt_acceptance);

}  // namespace

BENCHMARK_MAIN();
