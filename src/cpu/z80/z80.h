// Zilog Z80 core: the Neo-Geo's sound processor.
//
// One register context (Z80Context) lives in the core; the processor
// interface copies it in and out when two Z80s share the core. The core
// reaches memory only through the memory system's 16-bit-address accessors
// and ports (machine/memory.h), fetching opcode and operand bytes through
// memory_opcode_base / memory_argument_base; a fetch outside the memory area
// behind a base is served through memory_a16_read_byte instead, so a program
// running off a bank or region end never reads outside host memory.
//
// Everything else is reached through the CpuCoreInterface row z80_interface
// (row CPU_Z80 of the processor table).
#pragma once

#include <cstdint>

#include "cpuintrf.h"

// A device of a Z80 interrupt daisy chain (the CTC and PIO provide them).
// A list of these is the Z80's reset parameter; param −1 ends the list.
struct DaisyChainEntry {
  void (*on_reset)(int param);   // may be null
  int (*on_accept)(int param);   // returns the vector
  void (*on_reti)(int param);
  int param;
};

// Daisy-chain device states (the acknowledge callback's low byte with a chain).
constexpr int Z80_INT_REQ = 0x01;  // interrupt requested
constexpr int Z80_INT_IEO = 0x02;  // interrupt in service
constexpr int Z80_MAX_DAISY = 4;

union Z80Pair {
  uint16_t w;
  struct {
    uint8_t l, h;
  } b;
};

struct Z80Context {
  int32_t instruction_pc;  // address of the running instruction; −1 after an interrupt
  Z80Pair pc, sp, af, bc, de, hl, ix, iy;
  Z80Pair af2, bc2, de2, hl2;
  uint8_t r;      // refresh counter, all eight bits counted
  uint8_t r2;     // bit 7 of the value last loaded into R
  uint8_t iff1, iff2;
  uint8_t halt;   // 1 while sitting on a HALT (PC on its opcode)
  uint8_t im;
  uint8_t i;
  uint8_t irq_max;        // daisy-chain devices installed, 0-4
  int8_t request_irq;     // device whose interrupt is due, −1 none
  int8_t service_irq;     // device in service, −1 none
  uint8_t nmi_state;
  uint8_t irq_state;
  uint8_t int_state[Z80_MAX_DAISY];
  DaisyChainEntry daisy_chain[Z80_MAX_DAISY];
  int (*ack_callback)(int irqline);
  int32_t owed_cycles;    // interrupt cycles still to be charged
  int32_t nmi_nesting;    // NMIs taken and not yet left
};

// Register numbers of read_register / write_register / info.
enum Z80Register : int {
  Z80_PC = 1, Z80_SP, Z80_AF, Z80_BC, Z80_DE, Z80_HL, Z80_IX, Z80_IY,
  Z80_AF2, Z80_BC2, Z80_DE2, Z80_HL2, Z80_R, Z80_I, Z80_IM, Z80_IFF1, Z80_IFF2,
  Z80_HALT, Z80_NMI_STATE, Z80_IRQ_STATE, Z80_DC0, Z80_DC1, Z80_DC2, Z80_DC3,
  Z80_NMI_NESTING,
  Z80_PREVIOUS_PC = -1,  // −2 and below: stack slots
};

// The row operations.
void z80_reset(const void* param);
void z80_exit();
int z80_execute(int cycles);
unsigned z80_export_context(void* buffer);
void z80_import_context(const void* buffer);
unsigned z80_read_pc();
void z80_write_pc(unsigned pc);
unsigned z80_read_sp();
void z80_write_sp(unsigned sp);
unsigned z80_read_register(int regnum);
void z80_write_register(int regnum, unsigned value);
void z80_drive_nmi_line(int state);
void z80_drive_irq_line(int irqline, int state);
void z80_install_ack_callback(IrqAckCallback callback);
void z80_state_save(StateFile* file);
void z80_state_load(StateFile* file);
const char* z80_info(const void* context, int code);
int z80_instruction_text(const uint8_t* opcodes, char* out, size_t out_size, unsigned address);

// Takes a maskable interrupt when one may be taken.
void z80_accept_interrupt();

// Idle-loop detection is on by default; off runs every pass of the loops
// (used to check that both give the same machine state).
void z80_set_idle_detection(bool on);

// The cycle counter of the running slice (the row's cycle_counter).
extern int z80_cycles_left;

extern const CpuCoreInterface z80_interface;
