// A two-processor machine for the cheat tests: a 68000 (ROM 0-0xFFFF, RAM
// 0x10000-0x1FFFF, a register at 0x20000 whose handlers count their calls)
// and a Z80 with RAM over its whole space; the game is "mygame".
#pragma once

#include <cstdint>
#include <vector>

#include "driver.h"
#include "support/machine_sandbox.h"

class CheatMachine {
 public:
  explicit CheatMachine(int cpus = 2);
  ~CheatMachine();
  CheatMachine(const CheatMachine&) = delete;
  CheatMachine& operator=(const CheatMachine&) = delete;

  // The byte as the processor's own accessors see it.
  int bus_read(int cpu, int address);
  void bus_write(int cpu, int address, int value);
  std::string log_text() const { return sandbox_.log_text(); }

  static int register_reads;
  static int register_writes;

 private:
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  GameDefinition game_{};
  std::vector<uint8_t> region0_, region1_;
};
