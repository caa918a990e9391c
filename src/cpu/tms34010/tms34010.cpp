#include "cpu/tms34010/tms34010.h"

#include <cstdio>

#include "memory.h"

namespace {

struct Tms34010Context {
  unsigned pc, sp, st;
  unsigned a[15], b[15];
  int nmi_level;
  int irq_level[2];
  int pending_internal;
  IrqAckCallback ack;
};

Tms34010Context tms;
int tms34010_icount;

void tms34010_reset(const void*) { tms = Tms34010Context{}; }
void tms34010_exit() {}

int tms34010_execute(int cycles) {
  tms34010_icount = 0;  // runs nothing: the whole slice is used up
  return cycles - tms34010_icount;
}

unsigned tms34010_export_context(void* buffer) {
  if (buffer) *static_cast<Tms34010Context*>(buffer) = tms;
  return sizeof(Tms34010Context);
}

void tms34010_import_context(const void* buffer) {
  if (buffer) tms = *static_cast<const Tms34010Context*>(buffer);
}

unsigned tms34010_read_pc() { return tms.pc; }
void tms34010_write_pc(unsigned pc) { tms.pc = pc; }
unsigned tms34010_read_sp() { return tms.sp; }
void tms34010_write_sp(unsigned sp) { tms.sp = sp; }

// 1 PC, 2 SP, 3 ST, 4-18 A0-A14, 19-33 B0-B14.
unsigned* tms34010_register(int regnum) {
  if (regnum == 1) return &tms.pc;
  if (regnum == 2) return &tms.sp;
  if (regnum == 3) return &tms.st;
  if (regnum >= 4 && regnum < 19) return &tms.a[regnum - 4];
  if (regnum >= 19 && regnum < 34) return &tms.b[regnum - 19];
  return nullptr;
}

unsigned tms34010_read_register(int regnum) {
  const unsigned* reg = tms34010_register(regnum);
  return reg ? *reg : 0;
}

void tms34010_write_register(int regnum, unsigned value) {
  if (unsigned* reg = tms34010_register(regnum)) *reg = value;
}

void tms34010_drive_nmi_line(int level) { tms.nmi_level = level; }

void tms34010_drive_irq_line(int line, int level) {
  if (line >= 0 && line < 2) tms.irq_level[line] = level;
}

void tms34010_install_ack_callback(IrqAckCallback callback) { tms.ack = callback; }
void tms34010_raise_internal_interrupt(int type) { tms.pending_internal |= type; }

const char* tms34010_info(const void* context, int code) {
  static char text[34][16];
  static const char register_layout[] = {1, 2, 3, 0};
  static const char window_layout[20] = {40, 0, 40, 15, 0, 0, 39, 22, 40, 16, 40, 6, 0, 23, 80, 1, 0, 0, 0, 0};
  const Tms34010Context& c = context ? *static_cast<const Tms34010Context*>(context) : tms;
  switch (code) {
    case 1: std::snprintf(text[0], sizeof text[0], "PC:%08X", c.pc); return text[0];
    case 2: std::snprintf(text[1], sizeof text[1], "SP:%08X", c.sp); return text[1];
    case 3: std::snprintf(text[2], sizeof text[2], "ST:%08X", c.st); return text[2];
    case CPU_INFO_FLAGS: return "................................";
    case CPU_INFO_NAME: return "TMS34010";
    case CPU_INFO_FAMILY: return "Texas Instruments 34010";
    case CPU_INFO_VERSION: return "0.1";
    case CPU_INFO_FILE: return "src/cpu/tms34010/tms34010.cpp";
    case CPU_INFO_CREDITS: return "Register interface only; no instructions are run.";
    case CPU_INFO_REG_LAYOUT: return register_layout;
    case CPU_INFO_WIN_LAYOUT: return window_layout;
    default:
      if (code >= 4 && code < 34) {
        const unsigned value = code < 19 ? c.a[code - 4] : c.b[code - 19];
        std::snprintf(text[code - 1], sizeof text[0], "%c%d:%08X", code < 19 ? 'A' : 'B',
                      code < 19 ? code - 4 : code - 19, value);
        return text[code - 1];
      }
      return "";
  }
}

int tms34010_instruction_text(const uint8_t* opcodes, char* out, size_t out_size, unsigned) {
  const unsigned word = opcodes ? static_cast<unsigned>(opcodes[0] | (opcodes[1] << 8)) : 0;
  if (out && out_size > 0) std::snprintf(out, out_size, "DW   %04Xh", word);
  return 2;
}

}  // namespace

const CpuCoreInterface tms34010_interface = {
    .type_id = CPU_TMS34010,
    .reset = tms34010_reset,
    .exit = tms34010_exit,
    .execute = tms34010_execute,
    .export_context = tms34010_export_context,
    .import_context = tms34010_import_context,
    .read_pc = tms34010_read_pc,
    .write_pc = tms34010_write_pc,
    .read_sp = tms34010_read_sp,
    .write_sp = tms34010_write_sp,
    .read_register = tms34010_read_register,
    .write_register = tms34010_write_register,
    .drive_nmi_line = tms34010_drive_nmi_line,
    .drive_irq_line = tms34010_drive_irq_line,
    .install_ack_callback = tms34010_install_ack_callback,
    .raise_internal_interrupt = tms34010_raise_internal_interrupt,
    .state_save = nullptr,
    .state_load = nullptr,
    .info = tms34010_info,
    .instruction_text = tms34010_instruction_text,
    .irq_line_count = 2,
    .cycle_counter = &tms34010_icount,
    .no_interrupt_code = 0,
    .irq_code = 2,
    .nmi_code = -1,
    .bus_read_byte = memory_a29_read_byte,
    .bus_write_byte = memory_a29_write_byte,
    .update_opcode_base = memory_a29_update_opbase,
    .address_lines = 29,
    .byte_order = 0,
    .instruction_alignment = 16,
    .longest_instruction = 80,
    .level1_bits = 19,
    .level2_bits = 8,
    .ignored_low_bits = 2,
};
