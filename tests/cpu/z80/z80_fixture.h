// A machine of one Z80 on the real memory system for the core's tests: a
// region of `region_size` bytes mapped as RAM from 0 (the rest of the space
// unmapped; with banked_ 0x8000-0xBFFF reads bank 1 instead), ports answering `port_value` and recording every access, and
// the diagnostic log in a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/z80/z80.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"

struct Z80PortAccess {
  int port;
  int value;
  char dir;
};

class Z80Machine : public ::testing::Test {
 protected:
  static inline std::vector<Z80PortAccess> ports_seen;
  static inline int port_value = 0xff;
  static inline int ack_vector = 0xff;
  static inline int ack_calls = 0;

  static int port_r(int port) {
    ports_seen.push_back({port, port_value, 'r'});
    return port_value;
  }
  static void port_w(int port, int data) { ports_seen.push_back({port, data, 'w'}); }
  static int ack(int) {
    ++ack_calls;
    return ack_vector;
  }

  void start(uint32_t region_size = 0x10000) {
    ram_.assign(region_size, 0);
    if (banked_) {
      // 0x8000-0xBFFF read through bank 1; writes there are dropped.
      map_[0] = {0x0000, 0x7fff, MEMORY_RAM};
      map_[1] = {0x8000, 0xbfff, MEMORY_BANK1};
      map_[2] = {MEMORY_MAP_END, 0, MEMORY_NOP};
      write_map_[0] = {0x0000, 0x7fff, MEMORY_RAM};
      write_map_[1] = {0x8000, 0xbfff, MEMORY_NOP};
      write_map_[2] = {MEMORY_MAP_END, 0, MEMORY_NOP};
    } else {
      map_[0] = {0, static_cast<int32_t>(region_size > 0x10000 ? 0xffff : region_size - 1), MEMORY_RAM};
      map_[1] = {MEMORY_MAP_END, 0, MEMORY_NOP};
      write_map_[0] = map_[0];
      write_map_[1] = map_[1];
    }
    port_read_[0] = {0, 0xffff, PortHandler(port_r)};
    port_read_[1] = {MEMORY_MAP_END, 0, nullptr};
    port_write_[0] = {0, 0xffff, PortHandler(port_w)};
    port_write_[1] = {MEMORY_MAP_END, 0, nullptr};
    machine_ = MachineDefinition{};
    machine_.cpu[0].type_and_flags = CPU_Z80 | CPU_16BIT_PORT;
    machine_.cpu[0].clock = 4000000;
    machine_.cpu[0].read_map = map_;
    machine_.cpu[0].write_map = write_map_;
    machine_.cpu[0].port_read_map = port_read_;
    machine_.cpu[0].port_write_map = port_write_;
    machine_.frame_rate = 60;
    MachineSandbox::use_machine(machine_, ram_.data(), region_size);
    ASSERT_EQ(memory_build(), 1);
    memory_switch_cpu_context(0);
    ports_seen.clear();
    port_value = 0xff;
    ack_vector = 0xff;
    ack_calls = 0;
    z80_set_idle_detection(true);
    Z80Context blank{};
    z80_import_context(&blank);
    z80_reset(nullptr);
    z80_install_ack_callback(ack);
  }

  void SetUp() override { start(); }

  void TearDown() override {
    z80_set_idle_detection(true);
    memory_teardown();
  }

  void load(unsigned address, std::initializer_list<int> bytes) {
    for (int b : bytes) ram_.at(address++) = static_cast<uint8_t>(b);
  }
  void set(int reg, unsigned value) { z80_write_register(reg, value); }
  unsigned get(int reg) { return z80_read_register(reg); }
  Z80Context context() {
    Z80Context c;
    z80_export_context(&c);
    return c;
  }
  // Runs `count` instructions (loop iterations) and returns their cycles.
  int step(int count = 1) {
    int total = 0;
    for (int i = 0; i < count; ++i) total += z80_execute(1);
    return total;
  }
  std::string log_text() const { return sandbox_.log_text(); }

  std::vector<uint8_t> ram_;
  bool banked_ = false;

 private:
  // Kept from the fixture's construction to its end; start() may run twice.
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  MemoryMapEntry map_[3]{};
  MemoryMapEntry write_map_[3]{};
  PortMapEntry port_read_[2]{};
  PortMapEntry port_write_[2]{};
};
