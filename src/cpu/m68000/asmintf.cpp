// 68000 interface adapter: the CpuCoreInterface row of CpuType 4, turning
// the processor interface's calls into operations on the core's context and
// kernel.
#include "cpu/m68000/asmintf.h"

#include <cstdio>
#include <cstring>

#include "cpu/m68000/m68000.h"
#include "machine/memory.h"

namespace {

// The adapter's own state (the core's is in m68000.h); reset starts it afresh.
struct AdapterState {
  // Information texts: a ring of buffers, each valid for the next 31 calls.
  char info_ring[32][48] = {};
  // Index of the buffer the next m68000_info call takes; it wraps from 31 to 0.
  unsigned info_next = 0;
};
AdapterState state;

// Register layout (code 70): register numbers in display order, -1 starts a
// new line, 0 ends the list.
const signed char m68000_reg_layout[] = {1,  2,  -1, 4,  3,  -1, 8,  16, -1, 9,  17, -1, 10, 18, -1,
                                         11, 19, -1, 12, 20, -1, 13, 21, -1, 14, 22, -1, 15, 23, 0};
// Window layout (code 71): x, y, width, height of five windows.
const unsigned char m68000_win_layout[] = {48, 0, 32, 13, 0, 0, 47, 13, 0, 14, 47, 8, 48, 14, 32, 8, 0, 23, 80, 1};

// Address of stack slot n (-2 and below), or -1 when the long word would
// not lie inside the 24-bit space.
int64_t m68000_stack_slot(int n) {
  // Slot -2 is the long word at ISP itself and each lower number lies 4 bytes higher: n = -5 gives
  // ISP + 12. The sum is made in 64 bits, so neither a very negative n nor a high ISP can wrap
  // round to a low address that would pass the range test.
  const uint64_t addr = static_cast<uint64_t>(m68000_regs.isp) + 4 * static_cast<uint64_t>(-2 - static_cast<int64_t>(n));
  if (addr > 0xfffffc) return -1;
  return static_cast<int64_t>(addr);
}

// Must run before the first execute, because it fills the opcode table the core dispatches
// through. Clearing the context also drops the acknowledge callback and pending requests, so a
// callback has to be installed after reset to last.
void m68000_reset(const void*) {
  state = AdapterState{};
  m68000_regs = m68000_context{};
  const uint32_t sp = static_cast<uint32_t>(memory_a24_read_dword(0));
  m68000_regs.isp = sp;
  // The core starts in supervisor mode, where A7 is the active stack pointer and isp its stored
  // copy, so both take the vector's value.
  m68000_regs.a[7] = sp;
  m68000_regs.pc = static_cast<uint32_t>(memory_a24_read_dword(4)) & 0xffffff;
  // Supervisor bit set, trace off, interrupt mask 7.
  m68000_regs.sr_high = 0x27;
  m68000_build_opcode_table();
  m68000_invalidate_opcode_page();
  // The window follows every change of the fetch bases the memory system
  // makes, also those a handler makes during an instruction.
  memory_install_fetch_listener(m68000_invalidate_opcode_page);
}

void m68000_exit() {}

// A stopped core with no request above the mask uses up the whole budget without running. With
// mask 3 the allowed bits are 0x78, so only levels 4 to 7 wake it; accepting one clears the stop
// bit.
int m68000_execute(int cycles) {
  if ((m68000_regs.pending & M68000_STOPPED) &&
      !(m68000_regs.pending & m68000_irq_allowed[m68000_regs.sr_high & 7]))
    return cycles;
  m68000_cycles_left = cycles;
  m68000_run_core();
  // The core leaves its loop only once the counter is below zero, so the result exceeds the
  // budget: 100 cycles ending at -6 return 106.
  return cycles - m68000_cycles_left;
}

// A null buffer only asks for the size. The copy includes the acknowledge callback pointer, but
// not the cycle counter.
unsigned m68000_export_context(void* buffer) {
  if (buffer) std::memcpy(buffer, &m68000_regs, sizeof m68000_regs);
  return sizeof m68000_regs;
}

// Replaces the callback and pending requests along with the registers. The fetch window must be
// emptied, since it may still map the memory of the previous context.
void m68000_import_context(const void* buffer) {
  if (!buffer) return;
  std::memcpy(&m68000_regs, buffer, sizeof m68000_regs);
  m68000_invalidate_opcode_page();
}

unsigned m68000_read_pc() { return m68000_regs.pc; }

// The value is stored unmasked; the emptied window sends the next fetch down the slow path, which
// cuts the PC to 24 bits.
void m68000_write_pc(unsigned value) {
  m68000_regs.pc = value;
  m68000_invalidate_opcode_page();
}

// The core copies A7 back to isp when a slice ends in supervisor mode, so between slices this is
// the current supervisor stack pointer.
unsigned m68000_read_sp() { return m68000_regs.isp; }
void m68000_write_sp(unsigned value) { m68000_regs.isp = value; }

unsigned m68000_read_register(int n) {
  if (n >= 8 && n <= 15) return m68000_regs.d[n - 8];
  if (n >= 16 && n <= 23) return m68000_regs.a[n - 16];
  switch (n) {
    case 1: return m68000_regs.pc;
    case 2: return m68000_regs.isp;
    case 3: return m68000_regs.usp;
    // The running status register is assembled by m68000_get_sr from other fields; this word holds
    // just what was written to register 4.
    case 4: return m68000_regs.sr_word;
    case 5: return m68000_regs.vbr;
    case 6: return m68000_regs.sfc;
    case 7: return m68000_regs.dfc;
    case -1: return m68000_regs.previous_pc;
    default: break;
  }
  if (n <= -2) {
    const int64_t addr = m68000_stack_slot(n);
    if (addr >= 0) return static_cast<unsigned>(memory_a24_read_dword(static_cast<int>(addr)));
  }
  return 0;
}

// Numbers without a case, among them -1 (previous PC), are ignored.
void m68000_write_register(int n, unsigned value) {
  if (n >= 8 && n <= 15) {
    m68000_regs.d[n - 8] = value;
    return;
  }
  if (n >= 16 && n <= 23) {
    m68000_regs.a[n - 16] = value;
    return;
  }
  switch (n) {
    case 1:
      m68000_regs.pc = value;
      m68000_invalidate_opcode_page();
      return;
    case 2: m68000_regs.isp = value; return;
    case 3: m68000_regs.usp = value; return;
    case 4: m68000_regs.sr_word = value; return;
    case 5: m68000_regs.vbr = value; return;
    case 6: m68000_regs.sfc = value; return;
    case 7: m68000_regs.dfc = value; return;
    default: break;
  }
  if (n <= -2) {
    const int64_t addr = m68000_stack_slot(n);
    if (addr >= 0) memory_a24_write_dword(static_cast<int>(addr), static_cast<int>(value));
  }
}

void m68000_drive_nmi_line(int) {}

void m68000_drive_irq_line(int line, int state) {
  if (line < 1 || line > 7) return;
  const uint32_t bit = 1u << (line - 1);
  if (state == CLEAR_LINE)
    m68000_regs.pending &= ~bit;
  else
    m68000_regs.pending |= bit;
}

void m68000_install_ack_callback(IrqAckCallback callback) { m68000_regs.ack_callback = callback; }

// Formats from the given saved context, or from the live one when it is null. Each call uses up a
// ring buffer, even when it returns a constant; an unknown code yields an empty text.
const char* m68000_info(const void* context, int code) {
  const m68000_context& r = context ? *static_cast<const m68000_context*>(context) : m68000_regs;
  char* buf = state.info_ring[state.info_next];
  state.info_next = (state.info_next + 1) % 32;
  buf[0] = '\0';
  constexpr size_t n = sizeof state.info_ring[0];
  if (code >= 8 && code <= 15) {
    std::snprintf(buf, n, "D%d:%08X", code - 8, r.d[code - 8]);
    return buf;
  }
  if (code >= 16 && code <= 23) {
    std::snprintf(buf, n, "A%d:%08X", code - 16, r.a[code - 16]);
    return buf;
  }
  switch (code) {
    case 1: std::snprintf(buf, n, "PC:%06X", r.pc); break;
    case 2: std::snprintf(buf, n, "ISP:%08X", r.isp); break;
    case 3: std::snprintf(buf, n, "USP:%08X", r.usp); break;
    case 4: std::snprintf(buf, n, "SR:%08X", r.sr_word); break;
    case 5: std::snprintf(buf, n, "VBR:%08X", r.vbr); break;
    case 6: std::snprintf(buf, n, "SFC:%08X", r.sfc); break;
    case 7: std::snprintf(buf, n, "DFC:%08X", r.dfc); break;
    case CPU_INFO_FLAGS: {
      static constexpr char letters[] = "T?S??III???XNZVC";
      // Bit 15 comes first, so 0x2704 shows as "..S..III.....Z..".
      for (int i = 0; i < 16; ++i) buf[i] = (r.sr_word & (0x8000u >> i)) ? letters[i] : '.';
      buf[16] = '\0';
      break;
    }
    case CPU_INFO_NAME: return "68000";
    case CPU_INFO_FAMILY: return "Motorola 68K";
    case CPU_INFO_VERSION: return "0.11";
    case CPU_INFO_FILE: return "src/cpu/m68000/asmintf";
    case CPU_INFO_CREDITS: return "68000 core of VELT, table-driven opcode handlers";
    // Both layouts are byte tables passed through the text pointer, not printable strings.
    case CPU_INFO_REG_LAYOUT: return reinterpret_cast<const char*>(m68000_reg_layout);
    case CPU_INFO_WIN_LAYOUT: return reinterpret_cast<const char*>(m68000_win_layout);
    default: break;
  }
  return buf;
}

int m68000_instruction_text(const uint8_t*, char* out, size_t out_size, unsigned address) {
  address &= 0xffffff;
  // The table has one entry per 512-byte unit; the opcode base is selected again only when this
  // address's entry differs from the current handler number.
  if (memory_read_table && memory_read_table[address >> 9] != memory_opcode_handler)
    memory_a24_update_opbase(static_cast<int>(address));
  // Read through the memory system, so a handler range answers as for any
  // read; no instruction is decoded.
  const int word = memory_a24_read_word(static_cast<int>(address & ~1u)) & 0xffff;
  // Always one word, so the caller advances by 2; an odd address shows the word at the even
  // address below it.
  if (out && out_size) std::snprintf(out, out_size, "$%04X", static_cast<unsigned>(word));
  return 2;
}

}  // namespace

// The table split must add up to the address width: 15 + 8 + 1 = 24 bits, which matches the shift
// by 9 used to index memory_read_table.
const CpuCoreInterface m68000_interface = {
    .type_id = CPU_M68000,
    .reset = m68000_reset,
    .exit = m68000_exit,
    .execute = m68000_execute,
    .export_context = m68000_export_context,
    .import_context = m68000_import_context,
    .read_pc = m68000_read_pc,
    .write_pc = m68000_write_pc,
    .read_sp = m68000_read_sp,
    .write_sp = m68000_write_sp,
    .read_register = m68000_read_register,
    .write_register = m68000_write_register,
    .drive_nmi_line = m68000_drive_nmi_line,
    .drive_irq_line = m68000_drive_irq_line,
    .install_ack_callback = m68000_install_ack_callback,
    .raise_internal_interrupt = nullptr,
    .state_save = nullptr,
    .state_load = nullptr,
    .info = m68000_info,
    .instruction_text = m68000_instruction_text,
    .irq_line_count = 8,
    .cycle_counter = &m68000_cycles_left,
    .no_interrupt_code = 0,
    .irq_code = -1,
    .nmi_code = -1,
    .bus_read_byte = memory_a24_read_byte,
    .bus_write_byte = memory_a24_write_byte,
    .update_opcode_base = memory_a24_update_opbase,
    .address_lines = 24,
    .byte_order = 1,
    .instruction_alignment = 2,
    .longest_instruction = 10,
    .level1_bits = 15,
    .level2_bits = 8,
    .ignored_low_bits = 1,
};
