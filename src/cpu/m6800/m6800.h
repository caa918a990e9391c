// Motorola 6800 and 6808 core and their processor-interface rows (rows
// CPU_M6800 and CPU_M6808, one core and one register context for both).
//
// The core reads and writes data through the memory system's 16-bit-address
// byte accessors and fetches opcode and operand bytes through
// memory_opcode_base / memory_argument_base (inside the fetch window of the
// region behind them; elsewhere through the accessors). Time is counted in
// cycles against the budget execute is given; interrupt entries are owed and
// charged at the next execute. Interrupt lines act when they are driven and
// at TAP, CLI, RTI, WAI and a context import; nothing is polled between
// instructions.
#pragma once

#include <array>
#include <cstdint>

#include "cpuintrf.h"

// The register context (the shared-core buffer holds one of these).
struct M6800Context {
  uint32_t previous_pc;  // address of the instruction now executing
  uint32_t pc;           // 16 bits used
  uint32_t s;            // points at the next free byte
  uint32_t x;
  uint32_t ab;           // B in bits 0-7, A in bits 8-15
  uint8_t cc;            // C V Z N I H from bit 0; bits 6-7 kept as written
  uint8_t wait_state;    // M6800_WAI while waiting after WAI
  uint8_t nmi_state;
  uint8_t irq_state[2];  // line 0 IRQ, line 1 OCI (output compare)
  IrqAckCallback ack_callback;
  int32_t owed_cycles;   // interrupt entries not yet charged
};

constexpr uint8_t M6800_CC_C = 0x01;
constexpr uint8_t M6800_CC_V = 0x02;
constexpr uint8_t M6800_CC_Z = 0x04;
constexpr uint8_t M6800_CC_N = 0x08;
constexpr uint8_t M6800_CC_I = 0x10;
constexpr uint8_t M6800_CC_H = 0x20;
constexpr uint8_t M6800_WAI = 8;

// Register numbers of read_register / write_register / info.
enum M6800Register : int {
  M6800_PC = 1, M6800_S, M6800_A, M6800_B, M6800_X, M6800_CC,
  M6800_WAI_STATE,  // shown in the register layout; reads 0
  M6800_NMI_STATE, M6800_IRQ_STATE, M6800_OCI_STATE,
  M6800_PREVIOUS_PC = -1,  // -2 and below: stack words
};

// Line numbers of drive_irq_line.
constexpr int M6800_IRQ_LINE = 0;
constexpr int M6800_OCI_LINE = 1;

// Cost of each opcode in cycles (0 for the undefined ones and BRN, JSR
// direct and the immediate stores; execute charges such an instruction one
// cycle of its budget so that it always comes to an end).
extern const std::array<uint8_t, 256> m6800_cycle_table;

// The cycle counter of the running slice (both rows' cycle_counter): the one
// variable of the core outside its state record, as the scheduler reads and
// cuts it through the row while the core runs. exit clears it with the rest.
extern int m6800_cycles_left;

// Stack-routine option read at reset: the bit of value 2 selects the stack
// routines that address the processor's memory directly. Default 0.
void m6800_set_stack_option(int option);

extern const CpuCoreInterface m6800_interface;
extern const CpuCoreInterface m6808_interface;
