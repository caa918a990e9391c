#include "cpu/m6800/m6800.h"

#include <cstdio>

#include "memory.h"

namespace {

struct M6800Context {
  unsigned pc, sp, x, a, b, cc;
  int nmi_level;
  int irq_level[2];
  IrqAckCallback ack;
};

// One core serves both types (they name one source file), so one context.
M6800Context m6800;
int m6800_icount;

void m6800_reset(const void*) { m6800 = M6800Context{}; }
void m6800_exit() {}

int m6800_execute(int cycles) {
  m6800_icount = 0;  // runs nothing: the whole slice is used up
  return cycles - m6800_icount;
}

unsigned m6800_export_context(void* buffer) {
  if (buffer) *static_cast<M6800Context*>(buffer) = m6800;
  return sizeof(M6800Context);
}

void m6800_import_context(const void* buffer) {
  if (buffer) m6800 = *static_cast<const M6800Context*>(buffer);
}

unsigned m6800_read_pc() { return m6800.pc; }
void m6800_write_pc(unsigned pc) { m6800.pc = pc & 0xffff; }
unsigned m6800_read_sp() { return m6800.sp; }
void m6800_write_sp(unsigned sp) { m6800.sp = sp & 0xffff; }

unsigned* m6800_register(int regnum) {
  switch (regnum) {
    case 1: return &m6800.pc;
    case 2: return &m6800.sp;
    case 3: return &m6800.a;
    case 4: return &m6800.b;
    case 5: return &m6800.x;
    case 6: return &m6800.cc;
    default: return nullptr;
  }
}

unsigned m6800_read_register(int regnum) {
  const unsigned* reg = m6800_register(regnum);
  return reg ? *reg : 0;
}

void m6800_write_register(int regnum, unsigned value) {
  if (unsigned* reg = m6800_register(regnum)) *reg = value;
}

void m6800_drive_nmi_line(int level) { m6800.nmi_level = level; }

void m6800_drive_irq_line(int line, int level) {
  if (line >= 0 && line < 2) m6800.irq_level[line] = level;
}

void m6800_install_ack_callback(IrqAckCallback callback) { m6800.ack = callback; }
void m6800_state_save(StateFile*) {}
void m6800_state_load(StateFile*) {}

const char* m6800_info_common(const void* context, int code, const char* name) {
  static char text[6][16];
  const M6800Context& c = context ? *static_cast<const M6800Context*>(context) : m6800;
  static const char register_layout[] = {1, 2, 3, 4, 5, 6, 0};
  static const char window_layout[20] = {27, 0, 53, 4, 0, 0, 26, 22, 27, 5, 53, 8, 27, 14, 53, 8, 0, 23, 80, 1};
  switch (code) {
    case 1: std::snprintf(text[0], sizeof text[0], "PC:%04X", c.pc & 0xffff); return text[0];
    case 2: std::snprintf(text[1], sizeof text[1], "S:%04X", c.sp & 0xffff); return text[1];
    case 3: std::snprintf(text[2], sizeof text[2], "A:%02X", c.a & 0xff); return text[2];
    case 4: std::snprintf(text[3], sizeof text[3], "B:%02X", c.b & 0xff); return text[3];
    case 5: std::snprintf(text[4], sizeof text[4], "X:%04X", c.x & 0xffff); return text[4];
    case 6: std::snprintf(text[5], sizeof text[5], "CC:%02X", c.cc & 0xff); return text[5];
    case CPU_INFO_FLAGS: return "........";
    case CPU_INFO_NAME: return name;
    case CPU_INFO_FAMILY: return "Motorola 6800";
    case CPU_INFO_VERSION: return "0.1";
    case CPU_INFO_FILE: return "src/cpu/m6800/m6800.cpp";
    case CPU_INFO_CREDITS: return "Register interface only; no instructions are run.";
    case CPU_INFO_REG_LAYOUT: return register_layout;
    case CPU_INFO_WIN_LAYOUT: return window_layout;
    default: return "";
  }
}

const char* m6800_info(const void* context, int code) { return m6800_info_common(context, code, "M6800"); }
const char* m6808_info(const void* context, int code) { return m6800_info_common(context, code, "M6808"); }

int m6800_instruction_text(const uint8_t* opcodes, char* out, size_t out_size, unsigned) {
  if (out && out_size > 0) std::snprintf(out, out_size, "DB   $%02X", opcodes ? opcodes[0] : 0);
  return 1;
}

// The 6808 has entry points of its own over the same core.
void m6808_reset(const void* param) { m6800_reset(param); }
int m6808_execute(int cycles) { return m6800_execute(cycles); }

}  // namespace

const CpuCoreInterface m6800_interface = {
    CPU_M6800, m6800_reset, m6800_exit, m6800_execute, m6800_export_context, m6800_import_context,
    m6800_read_pc, m6800_write_pc, m6800_read_sp, m6800_write_sp, m6800_read_register,
    m6800_write_register, m6800_drive_nmi_line, m6800_drive_irq_line, m6800_install_ack_callback,
    nullptr, m6800_state_save, m6800_state_load, m6800_info, m6800_instruction_text,
    2, &m6800_icount, 0, 1, 2, memory_a16_read_byte, memory_a16_write_byte, memory_a16_update_opbase,
    16, 1, 1, 4, 12, 4, 0};

const CpuCoreInterface m6808_interface = {
    CPU_M6808, m6808_reset, m6800_exit, m6808_execute, m6800_export_context, m6800_import_context,
    m6800_read_pc, m6800_write_pc, m6800_read_sp, m6800_write_sp, m6800_read_register,
    m6800_write_register, m6800_drive_nmi_line, m6800_drive_irq_line, m6800_install_ack_callback,
    nullptr, m6800_state_save, m6800_state_load, m6808_info, m6800_instruction_text,
    2, &m6800_icount, 0, 1, 2, memory_a16_read_byte, memory_a16_write_byte, memory_a16_update_opbase,
    16, 1, 1, 4, 12, 4, 0};
