// Shared inside the TMS34010 module only: the register context, the flag
// helpers, the memory and stack paths and the routines one file of the
// core offers the others. Other modules use tms34010.h.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/tms34010/tms34010.h"
#include "machine/memory.h"

namespace tms34010_detail {

using FieldWrite = void (*)(uint32_t address, uint32_t value);
using FieldRead = uint32_t (*)(uint32_t address);
using PixelWrite = int (*)(uint32_t address, uint32_t value);
using PixelRead = uint32_t (*)(uint32_t address);
using RasterOp = uint32_t (*)(uint32_t source, uint32_t destination);
using OpcodeHandler = void (*)();

constexpr uint32_t NO_PIXEL_WORD = 0xffffffe0u;
constexpr uint32_t ENTRY_STATUS = 0x00000010u;
constexpr int SHIFT_REGISTER_WORDS = 1024;  // 2048 bytes

// The record export_context and import_context copy whole.
struct Tms34010Context {
  uint32_t op;
  uint32_t pc;
  uint32_t reserved1;
  // Bn at 16n, An at 225 + n, SP at 240; the slots in between are unused.
  int32_t registers[241];
  uint32_t n, c, notz, v, p, ie, fe0, fe1;
  uint32_t fs0, fs1;
  uint32_t fw0, fw1;
  uint32_t io_registers[32];
  FieldWrite write_field0, write_field1;
  FieldRead read_field0, read_field1;
  PixelWrite pixel_write;
  PixelRead pixel_read;
  uint32_t transparency;
  uint32_t window_mode;
  RasterOp raster_op;
  uint32_t pixel_word_address;
  uint32_t pixel_word;
  uint32_t pixel_word_changed;
  uint32_t y_shift, x_shift;
  uint16_t* shift_register;
  Tms34010ShiftRegisterCallback to_shift_register, from_shift_register;
  // The RAM that holds the stack: its host memory, bus byte address and size.
  uint8_t* stack_memory;
  uint32_t stack_bus_address;
  uint32_t stack_length;
  uint32_t reserved2;
  IrqAckCallback ack_callback;
};

extern Tms34010Context ctx;

// What the driver configured for each processor number for its machine;
// reset reads it, exit forgets it.
struct ProcessorConfig {
  uint8_t* stack_host = nullptr;
  uint32_t stack_bus_address = 0;
  uint32_t stack_length = 0;
  Tms34010ShiftRegisterCallback to_shift_register = nullptr;
  Tms34010ShiftRegisterCallback from_shift_register = nullptr;
};
constexpr int MAX_TMS34010 = 4;
int config_slot(int cpu);
ProcessorConfig& processor_config(int cpu);
extern int tms34010_cycles_left;
extern const std::array<OpcodeHandler, 4096> tms34010_opcode_table;

// I/O register numbers.
enum IoRegister : int {
  REG_DPYCTL = 8,
  REG_DPYSTRT = 9,
  REG_DPYINT = 10,
  REG_CONTROL = 11,
  REG_HSTDATA = 12,
  REG_HSTADRL = 13,
  REG_HSTADRH = 14,
  REG_HSTCTLL = 15,
  REG_HSTCTLH = 16,
  REG_INTENB = 17,
  REG_INTPEND = 18,
  REG_CONVSP = 19,
  REG_CONVDP = 20,
  REG_PSIZE = 21,
  REG_PMASK = 22,
  REG_HCOUNT = 28,
  REG_VCOUNT = 29,
};

// Interrupt bits of INTPEND and INTENB.
constexpr uint32_t INT_X1 = 0x0002, INT_X2 = 0x0004, INT_NMI = 0x0100, INT_HI = 0x0200, INT_DI = 0x0400,
                   INT_WV = 0x0800;

// B-file roles in the graphics instructions.
enum BRegister : int {
  B_SADDR = 0,
  B_SPTCH = 1,
  B_DADDR = 2,
  B_DPTCH = 3,
  B_OFFSET = 4,
  B_WSTART = 5,
  B_WEND = 6,
  B_DYDX = 7,
  B_COLOR0 = 8,
  B_COLOR1 = 9,
  B_COUNT = 10,
  B_ROWS = 11,
  B_DROW = 12,
  B_SROW = 13,
  B_STEP = 14,
};

inline constexpr uint8_t register_slot[2][16] = {
    {225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240},
    {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240},
};

inline int32_t& reg(int file, int number) { return ctx.registers[register_slot[file][number & 15]]; }
inline int32_t& breg(int number) { return ctx.registers[register_slot[1][number]]; }
inline int32_t& sp() { return ctx.registers[240]; }
inline int op_file() { return (ctx.op >> 4) & 1; }
inline int32_t& rd() { return reg(op_file(), ctx.op & 15); }
inline int32_t& rs() { return reg(op_file(), (ctx.op >> 5) & 15); }

// Register arithmetic wraps modulo 2^32.
inline void wrap_add(int32_t& r, uint32_t v) { r = static_cast<int32_t>(static_cast<uint32_t>(r) + v); }
inline void wrap_sub(int32_t& r, uint32_t v) { r = static_cast<int32_t>(static_cast<uint32_t>(r) - v); }

inline void set_nz(uint32_t result) {
  ctx.n = result & 0x80000000u;
  ctx.notz = result;
}
inline bool flag_z() { return ctx.notz == 0; }
inline void set_z(bool z) { ctx.notz = z ? 0 : 1; }

// The 29-bit bus takes byte addresses.
inline uint32_t mem_read16(uint32_t byte) {
  return static_cast<uint32_t>(memory_a29_read_word(static_cast<int>(byte))) & 0xffff;
}
inline uint32_t mem_read32(uint32_t byte) {
  return static_cast<uint32_t>(memory_a29_read_dword(static_cast<int>(byte)));
}
inline void mem_write16(uint32_t byte, uint32_t value) {
  memory_a29_write_word(static_cast<int>(byte), static_cast<int>(value & 0xffff));
}
inline void mem_write32(uint32_t byte, uint32_t value) {
  memory_a29_write_dword(static_cast<int>(byte), static_cast<int>(value));
}

// Instruction stream: the next word at PC, PC advanced past it.
uint16_t fetch_opcode();
uint16_t fetch_word();
uint32_t fetch_long();

// Core (tms34010.cpp).
uint32_t status_word(const Tms34010Context& c);
void apply_status(uint32_t value);
void load_entry_status();
void push(uint32_t value);
uint32_t pop();
void refresh_opcode_base();
void tms34010_arbitrate_interrupts();
void take_trap(int vector, bool save);
void illegal_opcode();
uint32_t vector_address(int n);

// Field access (tms34010_fields.cpp).
void tms34010_select_field_functions();
void write_byte_field(uint32_t address, uint32_t value);
uint32_t read_byte_field(uint32_t address);  // sign-extended
void write_long_field(uint32_t address, uint32_t value);
uint32_t read_long_field(uint32_t address);
// Indexed by field size, 0 standing for 32.
extern const FieldWrite* const tms34010_field_write_table;
extern const FieldRead* const tms34010_field_read_table;
extern const FieldRead* const tms34010_field_read_sext_table;

// Graphics (tms34010_graphics.cpp).
void tms34010_select_pixel_functions();
void select_raster_op();
void fill_graphics_handlers(OpcodeHandler* table);

// I/O (tms34010_io.cpp).
void clear_display_timer_slots();
void restart_display_interrupt(int cpu);

// Instructions (tms34010_ops.cpp).
void fill_instruction_handlers(OpcodeHandler* table);

}  // namespace tms34010_detail
