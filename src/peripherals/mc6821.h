// Motorola MC6821 peripheral interface adapters (up to eight): two 8-bit
// ports with data-direction registers, two control registers and the
// CA1/CA2/CB1/CB2 control lines with their interrupt flags and strobes.
//
// A machine configures the chips once with mc6821_configure; the CPU reaches
// the registers through mc6821_read / mc6821_write or the per-chip memory
// handlers (the offset is taken modulo 8 and looked up in the register map);
// the peripheral side feeds port values and line levels through the
// mc6821_set_* operations or the per-chip handlers, or is asked through the
// input callbacks. Outputs and interrupts are reported through the output
// callbacks: the IRQ callbacks announce only a newly set, enabled flag.
// Chip numbers are taken modulo 8.
#pragma once

#include <cstdint>

struct StateFile;

constexpr int MC6821_MAX_CHIPS = 8;

// Register map values: what a register offset selects.
enum Mc6821Register : int {
  MC6821_PORT_A = 0,     // data or direction, by control A bit 2
  MC6821_PORT_B = 1,
  MC6821_CONTROL_A = 2,
  MC6821_CONTROL_B = 3,  // any other value selects nothing
};

using PiaInputCallback = int (*)(int offset);
using PiaOutputCallback = void (*)(int offset, int data);
using PiaIrqCallback = void (*)();

// Every callback may be null; callbacks are called with offset 0.
struct PiaConfig {
  int count;  // chips 0 to count - 1
  int register_map[8];
  PiaInputCallback port_a_input[MC6821_MAX_CHIPS];
  PiaInputCallback ca1_input[MC6821_MAX_CHIPS];
  PiaInputCallback ca2_input[MC6821_MAX_CHIPS];
  PiaInputCallback port_b_input[MC6821_MAX_CHIPS];
  PiaInputCallback cb1_input[MC6821_MAX_CHIPS];
  PiaInputCallback cb2_input[MC6821_MAX_CHIPS];
  PiaOutputCallback port_a_output[MC6821_MAX_CHIPS];
  PiaOutputCallback port_b_output[MC6821_MAX_CHIPS];
  PiaOutputCallback ca2_output[MC6821_MAX_CHIPS];
  PiaOutputCallback cb2_output[MC6821_MAX_CHIPS];
  PiaIrqCallback irq_a[MC6821_MAX_CHIPS];
  PiaIrqCallback irq_b[MC6821_MAX_CHIPS];
};

// Clears all eight chips and takes the configuration; returns 1.
int mc6821_configure(const PiaConfig& config);

int mc6821_read(int chip, int offset);
void mc6821_write(int chip, int offset, int data);
void mc6821_set_port_a_input(int chip, int value);
void mc6821_set_port_b_input(int chip, int value);
void mc6821_set_ca1_input(int chip, int level);
void mc6821_set_cb1_input(int chip, int level);
void mc6821_set_ca2_input(int chip, int level);
void mc6821_set_cb2_input(int chip, int level);

// The configured chips' registers, levels and flags under module "mc6821".
void mc6821_state_save(StateFile* file);
void mc6821_state_load(StateFile* file);

// Per-chip handlers in memory-handler form.
#define MC6821_CHIP_HANDLERS(N)                                                   \
  int mc6821_##N##_r(int offset);                                                 \
  void mc6821_##N##_w(int offset, int data);                                      \
  void mc6821_##N##_port_a_w(int offset, int data);                               \
  void mc6821_##N##_port_b_w(int offset, int data);                               \
  int mc6821_##N##_port_a_r(int offset);                                          \
  int mc6821_##N##_port_b_r(int offset);                                          \
  void mc6821_##N##_ca1_w(int offset, int data);                                  \
  void mc6821_##N##_ca2_w(int offset, int data);                                  \
  void mc6821_##N##_cb1_w(int offset, int data);                                  \
  void mc6821_##N##_cb2_w(int offset, int data);                                  \
  int mc6821_##N##_ca1_r(int offset);                                             \
  int mc6821_##N##_ca2_r(int offset);                                             \
  int mc6821_##N##_cb1_r(int offset);                                             \
  int mc6821_##N##_cb2_r(int offset);
MC6821_CHIP_HANDLERS(0)
MC6821_CHIP_HANDLERS(1)
MC6821_CHIP_HANDLERS(2)
MC6821_CHIP_HANDLERS(3)
MC6821_CHIP_HANDLERS(4)
MC6821_CHIP_HANDLERS(5)
MC6821_CHIP_HANDLERS(6)
MC6821_CHIP_HANDLERS(7)
#undef MC6821_CHIP_HANDLERS
