// One TMS34010 on the real memory system for the core's tests: RAM at byte
// addresses 0-0x1FFFF (the program at bit address CODE, the stack below
// STACK), a bank of RAM for the vectors at the top of the space, the I/O registers at
// bit address 0xC0000000, and a traced handler region whose every access is
// recorded. The diagnostic log goes to a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/tms34010/tms34010.h"
#include "driver.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"

struct TraceAccess {
  char kind;   // 'r' or 'w'
  int offset;  // byte offset from the region's start
  int data;    // what a write passed (keep-mask in bits 16-31)
  friend bool operator==(const TraceAccess&, const TraceAccess&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const TraceAccess& a) {
  return os << a.kind << '@' << std::hex << a.offset << '=' << a.data << std::dec;
}

namespace tms_regs {
constexpr int PC = 1, SP = 2, ST = 3;
constexpr int A(int n) { return 4 + n; }
constexpr int B(int n) { return 19 + n; }
}  // namespace tms_regs

class Tms34010Test : public ::testing::Test {
 protected:
  static constexpr uint32_t RAM_BYTES = 0x20000;
  static constexpr uint32_t CODE = 0x10000;   // bit address (byte 0x2000)
  static constexpr uint32_t STACK = 0x80000;  // bit address (byte 0x10000)
  static constexpr uint32_t DATA = 0x40000;   // bit address (byte 0x8000) for data
  static constexpr uint32_t IO_BYTE = 0x18000000;
  static constexpr uint32_t TRACE_BYTE = 0x00100000;
  static constexpr uint32_t TRACE_BIT = TRACE_BYTE * 8;
  static constexpr uint32_t VECTOR_BYTE = 0x1ffff000;
  static constexpr uint16_t PARK = 0xc0ff;  // JR to itself

  static inline std::vector<TraceAccess> trace;
  static inline uint16_t trace_words[2048];
  static inline std::vector<int> acks;

  static int trace_r(int offset) {
    trace.push_back({'r', offset, 0});
    return trace_words[(offset / 2) & 2047];
  }
  static void trace_w(int offset, int data) {
    trace.push_back({'w', offset, data});
    uint16_t& w = trace_words[(offset / 2) & 2047];
    const uint32_t raw = static_cast<uint32_t>(data);
    w = static_cast<uint16_t>((w & (raw >> 16)) | (raw & 0xffff));
  }
  static int ack(int line) {
    acks.push_back(line);
    return 0;
  }

  void SetUp() override {
    ram.assign(RAM_BYTES, 0);
    read_map[0] = {0, static_cast<int32_t>(RAM_BYTES - 1), MEMORY_RAM};
    read_map[1] = {static_cast<int32_t>(TRACE_BYTE), static_cast<int32_t>(TRACE_BYTE + 0xfff), MemoryHandler(trace_r)};
    read_map[2] = {static_cast<int32_t>(IO_BYTE), static_cast<int32_t>(IO_BYTE + 0x3f),
                   MemoryHandler(tms34010_iospace_read)};
    read_map[3] = {static_cast<int32_t>(VECTOR_BYTE), 0x1fffffff, MEMORY_BANK1};
    read_map[4] = {MEMORY_MAP_END, 0, MEMORY_NOP};
    for (int i = 0; i < 5; ++i) write_map[i] = read_map[i];
    write_map[1].handler = MemoryHandler(trace_w);
    write_map[2].handler = MemoryHandler(tms34010_iospace_write);
    machine = MachineDefinition{};
    machine.cpu[0].type_and_flags = CPU_TMS34010;
    machine.cpu[0].clock = 6000000;
    machine.cpu[0].read_map = read_map;
    machine.cpu[0].write_map = write_map;
    machine.frame_rate = 60;
    MachineSandbox::use_machine(machine, ram.data(), RAM_BYTES);
    ASSERT_EQ(memory_build(), 1);
    memory_switch_cpu_context(0);
    vectors.assign(0x1000, 0);
    memory_bank_base[1] = vectors.data();
    tms34010_set_stack_base(0, ram.data(), 0, RAM_BYTES);
    tms34010_set_shift_register_callbacks(0, nullptr, nullptr);
    set_vector(0, CODE);
    trace.clear();
    acks.clear();
    for (uint16_t& w : trace_words) w = 0;
    reset();
  }

  void TearDown() override {
    tms34010_set_stack_base(0, nullptr, 0, 0);
    memory_teardown();
  }

  void reset() {
    tms34010_interface.reset(nullptr);
    tms34010_interface.install_ack_callback(ack);
    set(tms_regs::SP, STACK);
  }

  static uint32_t vector_byte(int n) { return (0xffffffe0u - 32u * static_cast<uint32_t>(n)) >> 3; }
  void set_vector(int n, uint32_t target) {
    memory_a29_write_dword(static_cast<int>(vector_byte(n)), static_cast<int>(target));
  }

  // Words at a bit address (a multiple of 16), then a parking loop.
  void program(std::initializer_list<uint16_t> words, uint32_t at = CODE) {
    uint32_t byte = at / 8;
    for (uint16_t w : words) {
      poke16(byte, w);
      byte += 2;
    }
    poke16(byte, PARK);
  }
  void poke16(uint32_t byte, uint32_t value) { memory_a29_write_word(static_cast<int>(byte), static_cast<int>(value)); }
  uint32_t peek16(uint32_t byte) {
    return static_cast<uint32_t>(memory_a29_read_word(static_cast<int>(byte))) & 0xffff;
  }
  void poke32(uint32_t byte, uint32_t value) {
    memory_a29_write_dword(static_cast<int>(byte), static_cast<int>(value));
  }
  uint32_t peek32(uint32_t byte) { return static_cast<uint32_t>(memory_a29_read_dword(static_cast<int>(byte))); }

  int run(int cycles = 800) { return tms34010_interface.execute(cycles); }
  void set(int reg, uint32_t value) { tms34010_interface.write_register(reg, value); }
  uint32_t get(int reg) { return tms34010_interface.read_register(reg); }
  // N, C, Z, V as the nibble 8 4 2 1.
  uint32_t nczv() { return get(tms_regs::ST) >> 28; }
  void io_write(int reg, uint32_t value) { poke16(IO_BYTE + 2 * static_cast<uint32_t>(reg), value); }
  uint32_t io_read(int reg) { return peek16(IO_BYTE + 2 * static_cast<uint32_t>(reg)); }

  std::string log_text() const { return sandbox.log_text(); }

  std::vector<uint8_t> ram;
  std::vector<uint8_t> vectors;  // bank 1: the top 4 KB of the space
  MachineSandbox sandbox;
  MachineDefinition machine{};
  MemoryMapEntry read_map[5]{};
  MemoryMapEntry write_map[5]{};
};
