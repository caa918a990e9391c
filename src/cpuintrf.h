// Processor interface: binds each processor of the running machine to the
// core that emulates its type through one CpuCoreInterface row per CpuType,
// and runs the emulation loop (see cpu_emulation_loop).
//
// The rows are filled by the cores (src/cpu/...). Services that handlers call
// (active processor, suspension, interrupts, beam position) are declared here
// too; the timers live in timer.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver.h"

struct StateFile;  // state.h

// Interrupt-line states given by callers.
enum LineState : int {
  CLEAR_LINE = 0,
  ASSERT_LINE = 1,
  HOLD_LINE = 2,    // asserted until the processor acknowledges the line
  PULSE_LINE = 3,   // asserted and at once cleared
};

// Called by a core with an IRQ line when it accepts that line; returns the
// vector stored for the line.
using IrqAckCallback = int (*)(int irqline);

struct CpuCoreInterface {
  int type_id;
  void (*reset)(const void* param);
  void (*exit)();
  int (*execute)(int cycles);
  unsigned (*export_context)(void* buffer);
  void (*import_context)(const void* buffer);
  unsigned (*read_pc)();
  void (*write_pc)(unsigned pc);
  unsigned (*read_sp)();
  void (*write_sp)(unsigned sp);
  unsigned (*read_register)(int regnum);
  void (*write_register)(int regnum, unsigned value);
  void (*drive_nmi_line)(int level);
  void (*drive_irq_line)(int irqline, int level);
  void (*install_ack_callback)(IrqAckCallback callback);
  void (*raise_internal_interrupt)(int type);
  void (*state_save)(StateFile* file);
  void (*state_load)(StateFile* file);
  // Information text for `code` (see CPU_INFO_*); context may be null.
  const char* (*info)(const void* context, int code);
  // Writes the mnemonic of the instruction at `opcodes` (at `address`) into
  // out[0..out_size); returns its length in bytes.
  int (*instruction_text)(const uint8_t* opcodes, char* out, size_t out_size, unsigned address);
  int irq_line_count;
  int* cycle_counter;
  int no_interrupt_code;
  int irq_code;           // -1000: the processor's programmed vector
  int nmi_code;
  int (*bus_read_byte)(int address);
  void (*bus_write_byte)(int address, int data);
  void (*update_opcode_base)(int pc);
  int address_lines;
  int byte_order;         // 0 little-endian, 1 big-endian
  int instruction_alignment;
  int longest_instruction;
  int level1_bits;
  int level2_bits;
  int ignored_low_bits;
};

// Codes of CpuCoreInterface::info; 1 .. register count name a register.
enum CpuInfoCode : int {
  CPU_INFO_REG = 0,
  CPU_INFO_FLAGS = 64,
  CPU_INFO_NAME = 65,
  CPU_INFO_FAMILY = 66,
  CPU_INFO_VERSION = 67,
  CPU_INFO_FILE = 68,
  CPU_INFO_CREDITS = 69,
  CPU_INFO_REG_LAYOUT = 70,
  CPU_INFO_WIN_LAYOUT = 71,
};

// The table, indexed by CpuType.
extern const CpuCoreInterface cpuintf[CPU_COUNT];
