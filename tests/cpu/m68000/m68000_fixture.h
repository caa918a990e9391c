// A machine of one 68000 on the real memory system for the core's tests:
// 2 MB of RAM from 0, a 64 KB bank at 0x200000 (memory of its own), a 4 KB
// bank at 0x280000 (bank 2, its memory set by the test), a handler range at 0x300000-0x30ffff that records its accesses, the rest
// unmapped; the diagnostic log in a temporary file. The core is driven
// through its processor-interface row.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "cpu/m68000/asmintf.h"
#include "cpu/m68000/m68000.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"

class M68000Machine : public ::testing::Test {
 protected:
  static inline std::vector<int> acks;          // levels passed to the callback
  static inline std::vector<int> io_writes;     // offsets written in the handler range
  static inline std::vector<int> io_counter;    // cycle counter seen by each io access
  static inline int updates = 0;                // opcode-base updates seen
  static inline uint16_t io_value = 0x4e71;
  static inline std::vector<uint16_t> io_program;  // when set, the words the handler range holds

  static int ack(int level) {
    acks.push_back(level);
    return 0;
  }
  static int io_r(int offset) {
    io_counter.push_back(m68000_cycles_left);
    if (!io_program.empty()) return io_program[static_cast<size_t>(offset / 2) % io_program.size()];
    return io_value;
  }
  static void io_w(int offset, int) {
    io_writes.push_back(offset);
    io_counter.push_back(m68000_cycles_left);
  }
  static int count_update(int address) {
    ++updates;
    return address;
  }

  void SetUp() override {
    ram_.assign(0x200000, 0);
    bank_.assign(0x10000, 0);
    read_map_[0] = {0x000000, 0x1fffff, MEMORY_RAM};
    read_map_[1] = {0x200000, 0x20ffff, MEMORY_BANK1};
    read_map_[2] = {0x300000, 0x30ffff, MemoryHandler(io_r)};
    read_map_[3] = {0x280000, 0x280fff, MEMORY_BANK2};
    read_map_[4] = {MEMORY_MAP_END, 0, MEMORY_NOP};
    write_map_[0] = {0x000000, 0x1fffff, MEMORY_RAM};
    write_map_[1] = {0x200000, 0x20ffff, MEMORY_BANK1};
    write_map_[2] = {0x300000, 0x30ffff, MemoryHandler(io_w)};
    write_map_[3] = {0x280000, 0x280fff, MEMORY_BANK2};
    write_map_[4] = {MEMORY_MAP_END, 0, MEMORY_NOP};
    machine_ = MachineDefinition{};
    machine_.cpu[0].type_and_flags = CPU_M68000;
    machine_.cpu[0].clock = 12000000;
    machine_.cpu[0].read_map = read_map_;
    machine_.cpu[0].write_map = write_map_;
    machine_.frame_rate = 60;
    MachineSandbox::use_machine(machine_, ram_.data(), static_cast<uint32_t>(ram_.size()));
    ASSERT_EQ(memory_build(), 1);
    memory_switch_cpu_context(0);
    memory_bank_base[1] = bank_.data();
    small_bank_.assign(0x1000, 0);
    memory_bank_base[2] = small_bank_.data();
    acks.clear();
    io_writes.clear();
    io_counter.clear();
    updates = 0;
    io_value = 0x4e71;
    io_program.clear();
    // Stack at 0x8000, programs at 0x1000.
    poke32(0, 0x8000);
    poke32(4, 0x1000);
    cpu().reset(nullptr);
    cpu().install_ack_callback(ack);
  }

  void TearDown() override { memory_teardown(); }

  // The helpers are public so table runners outside the fixture can use them.
 public:
  static const CpuCoreInterface& cpu() { return m68000_interface; }

  static void poke16(uint32_t a, uint32_t w) { memory_a24_write_word(static_cast<int>(a), static_cast<int>(w)); }
  static void poke32(uint32_t a, uint32_t v) { memory_a24_write_dword(static_cast<int>(a), static_cast<int>(v)); }
  static uint32_t peek16(uint32_t a) { return static_cast<uint32_t>(memory_a24_read_word(static_cast<int>(a))) & 0xffff; }
  static uint32_t peek32(uint32_t a) { return static_cast<uint32_t>(memory_a24_read_dword(static_cast<int>(a))); }
  static uint32_t peek8(uint32_t a) { return static_cast<uint32_t>(memory_a24_read_byte(static_cast<int>(a))) & 0xff; }
  static void load(uint32_t at, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      poke16(at, w);
      at += 2;
    }
  }
  // Vector v (by number) points at `handler`.
  static void vector(int v, uint32_t handler) { poke32(static_cast<uint32_t>(v) * 4, handler); }

  static m68000_context context() {
    m68000_context c;
    cpu().export_context(&c);
    return c;
  }
  static void set_context(const m68000_context& c) { cpu().import_context(&c); }
  // The status register the core runs with.
  static uint32_t sr() { return m68000_get_sr(); }
  // Sets the running SR (through a context import, as a state load would).
  static void set_sr(uint32_t value) {
    m68000_context c = context();
    const bool was_super = c.sr_high & 0x20, super = value & 0x2000;
    if (was_super && !super) {
      c.isp = c.a[7];
      c.a[7] = c.usp;
    } else if (!was_super && super) {
      c.usp = c.a[7];
      c.a[7] = c.isp;
    }
    c.sr_high = (value >> 8) & 0xff;
    c.ccr_flags = m68000_ccr_to_flags[value & 0x1f].flags;
    c.x_flag = m68000_ccr_to_flags[value & 0x1f].x;
    set_context(c);
  }
  static void set_reg(int n, uint32_t v) { cpu().write_register(n, v); }
  static uint32_t reg(int n) { return cpu().read_register(n); }
  static uint32_t d(int n) { return reg(8 + n); }
  static uint32_t a(int n) { return reg(16 + n); }
  static uint32_t pc() { return cpu().read_pc(); }
  static uint32_t pending() { return context().pending; }

  // One time slice as the processor interface runs it.
  static int run(int cycles) {
    memory_a24_update_opbase(static_cast<int>(pc() & 0xffffff));
    return cpu().execute(cycles);
  }

  std::vector<uint8_t> ram_, bank_, small_bank_;

 protected:
  MemoryMapEntry read_map_[5]{}, write_map_[5]{};
  MachineDefinition machine_{};
  MachineSandbox sandbox_;
};
