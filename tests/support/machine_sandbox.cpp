/*
 * Saves the whole running-machine record and the log pointer, points the log at a temporary file,
 * and puts both back on destruction.
 */
#include "support/machine_sandbox.h"

#include "machine/lifecycle.h"
#include "machine/memory.h"

MachineSandbox::MachineSandbox() : saved_state_(*Machine), saved_log_(errorlog), log_(std::tmpfile()) {
  errorlog = log_;
}

MachineSandbox::~MachineSandbox() {
  *Machine = saved_state_;
  // The global pointer moves off the temporary file before that file is closed.
  errorlog = saved_log_;
  if (log_) std::fclose(log_);
}

std::string MachineSandbox::log_text() const {
  if (!log_) return {};
  std::fflush(log_);
  std::rewind(log_);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
  // Back to the end, so that messages written after this read are appended.
  std::fseek(log_, 0, SEEK_END);
  return text;
}

void MachineSandbox::use_machine(MachineDefinition& machine, uint8_t* region0, uint32_t length) {
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    Machine->memory_region[r] = nullptr;
    Machine->memory_region_length[r] = 0;
  }
  Machine->memory_region[0] = region0;
  Machine->memory_region_length[0] = length;
  Machine->machine = &machine;
  memory_ram_base = memory_rom_base = region0;
}
