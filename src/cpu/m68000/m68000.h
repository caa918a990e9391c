// Motorola 68000 core: the register context, the cycle counter, the
// execution kernel (dispatch, interrupt acceptance, exception processing,
// opcode-base upkeep) and the opcode table.
//
// The interface adapter (asmintf.cpp) is the only caller of the kernel's
// operations in the product (the memory system reaches the invalidation only
// as the fetch listener the adapter installs): the processor interface
// reaches the core through the adapter's row alone. One other module of the
// product includes this header: the Neo-Geo quick save, which reads the
// running status register (m68000_get_sr) and sets it in the context
// (m68000_regs), as register 4 of the row is a word of its own. Tests and
// the test runner run the core through the row as well and look into the
// context and the tables directly.
//
// Handlers live in the m68kops*.cpp units and reach the shared state through
// m68kops.h.
//
// The core's mutable state is its hot path, read by every instruction and
// kept in named variables rather than a record: the context m68000_regs,
// the counter m68000_cycles_left, the table m68000_opcode_table and the
// fetch window m68k::m68000_fetch (m68kops.h). Reset clears the context and
// rebuilds the table; the counter belongs to the caller; the window is
// emptied at every reset, PC write, context import, core entry and fetch-base
// change the memory system reports.
#pragma once

#include <cstdint>

#include "cpuintrf.h"

// Exchanged whole by export_context/import_context; every field 32 bits.
struct m68000_context {
  uint32_t d[8];
  uint32_t a[8];          // A7 is the active stack pointer
  uint32_t usp;
  uint32_t isp;
  uint32_t sr_high;       // T (bit 7), S (bit 5), mask (bits 0-2); bits 6, 4, 3 as written
  uint32_t ccr_flags;     // working form: N bit 3, Z bit 2, V bit 1, C bit 0
  uint32_t x_flag;        // X in bit 0
  uint32_t pc;
  uint32_t pending;       // bits 0-6: levels 1-7 requested; bit 7: stopped
  uint32_t sr_word;       // register 4 of the register interface only
  IrqAckCallback ack_callback;
  uint32_t previous_pc;   // address of the last RTS
  uint32_t vbr, sfc, dfc; // register interface only
};

constexpr uint32_t M68000_STOPPED = 0x80;

extern m68000_context m68000_regs;
extern int m68000_cycles_left;

// Handler: runs the instruction for `opcode` with the PC already past the
// opcode word; returns true when the epilogue must test pending interrupts.
using m68000_handler = bool (*)(uint32_t opcode);

struct m68000_opcode_run {
  m68000_handler handler;
  uint16_t count;
};

extern m68000_handler m68000_opcode_table[65536];
extern const uint8_t m68000_irq_allowed[8];
extern const uint8_t m68000_exception_costs[48];

struct m68000_ccr_entry {
  uint8_t flags;  // working form of N, Z, V, C
  uint8_t x;
};
extern const m68000_ccr_entry m68000_ccr_to_flags[32];

// The run-length list, ending with a run of count 0. Built from the decoding
// rule the first time it is asked for, constant afterwards.
const m68000_opcode_run* m68000_opcode_runs();
void m68000_build_opcode_table();

// Runs instructions until m68000_cycles_left drops below zero.
void m68000_run_core();
// Forces the next opcode fetch to re-select the opcode base (after reset, a
// PC write or a context import); also the memory system's fetch listener,
// so that a bank switch or handler installation during an instruction
// reaches the next fetch.
void m68000_invalidate_opcode_page();

// The fallback handlers.
bool m68000_op_illegal(uint32_t opcode);
bool m68000_op_line_a(uint32_t opcode);
bool m68000_op_line_f(uint32_t opcode);

// The status register assembled from the context.
uint32_t m68000_get_sr();
