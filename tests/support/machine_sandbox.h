// For the length of a test: keeps the running-machine record and the
// diagnostic log as they were before it, and gives the test a log of its
// own in a temporary file that it can read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver.h"

class MachineSandbox {
 public:
  MachineSandbox();
  ~MachineSandbox();
  MachineSandbox(const MachineSandbox&) = delete;
  MachineSandbox& operator=(const MachineSandbox&) = delete;

  // Makes `machine` the running machine with `region0` as its only memory
  // region, which is also the first processor's memory and opcode memory.
  static void use_machine(MachineDefinition& machine, uint8_t* region0, uint32_t length);

  // Everything written to the diagnostic log since the sandbox began.
  std::string log_text() const;

 private:
  MachineState saved_state_;
  FILE* saved_log_;
  FILE* log_;
};
