// A machine of one Z80 at 4 MHz on the real processor interface for the
// daisy-chain peripherals: 64 KB of RAM holding an assembled fixture, the
// given port maps and daisy chain, and the run of the emulation loop until
// a marker byte is set. Device interrupt states reach the Z80 through
// z80_daisy_irq (device 0).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/z80/z80.h"
#include "cpuintrf.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

// The irq_output of a device listed first in the chain.
inline void z80_daisy_irq(int state) { cpu_queue_interrupt(0, (0 << 8) | state); }

class Z80DaisyMachine {
 public:
  // `setup` configures the devices once the processor interface has started
  // (before the reset that also resets the chain).
  template <typename Setup>
  bool run(const char* fixture, const PortMapEntry* port_read, const PortMapEntry* port_write,
           const DaisyChainEntry* chain, unsigned marker, Setup&& setup) {
    const std::string image = test_read_file(fixture);
    if (image.empty()) return false;
    ram.assign(0x10000, 0);
    for (size_t a = 0; a < image.size() && a < ram.size(); ++a) ram[a] = static_cast<uint8_t>(image[a]);
    machine_.cpu[0].type_and_flags = CPU_Z80;
    machine_.cpu[0].clock = 4000000;
    machine_.cpu[0].read_map = map_;
    machine_.cpu[0].write_map = map_;
    machine_.cpu[0].port_read_map = port_read;
    machine_.cpu[0].port_write_map = port_write;
    machine_.cpu[0].reset_arg = chain;
    machine_.frame_rate = 60;
    machine_.frame_slice_count = 1;
    MachineSandbox::use_machine(machine_, ram.data(), static_cast<uint32_t>(ram.size()));
    cpu_startup();
    if (memory_build() != 1) return false;
    setup();
    cpu_run_start();
    for (int pass = 0; pass < 200000 && ram[marker] != 0x5a; ++pass) cpu_run_pass();
    cpu_run_stop();
    memory_teardown();
    return ram[marker] == 0x5a;
  }

  std::vector<uint8_t> ram;

 private:
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  const MemoryMapEntry map_[2] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};
};
