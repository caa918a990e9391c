// TMS34010 core: context, status word, stack, execution loop, interrupt
// arbitration, reset and the processor-interface row.
#include "cpu/tms34010/tms34010.h"

#include <cstdio>
#include <cstring>

#include "cpu/tms34010/tms34010_core.h"
#include "cpuintrf.h"
#include "log.h"
#include "machine/memory.h"

namespace tms34010_detail {

// Runs TMS34010 code on one live context, which the processor interface swaps through export and
// import when several processors share the core. Execution fetches a word at PC through cached
// memory bases and dispatches on its top 12 bits; interrupts collect in INTPEND, and arbitration
// turns the first eligible one into a trap that stacks PC and status and loads a vector. PC and SP
// are bit addresses, so they are shifted right by 3 before they reach memory. The driver's
// configuration lives outside the context and has to be in place before reset copies it in.
Tms34010Context ctx;
int tms34010_cycles_left;

// Numbers outside 0-3 fall back to slot 0, so the arrays are not indexed out of range.
int config_slot(int cpu) { return cpu >= 0 && cpu < MAX_TMS34010 ? cpu : 0; }

namespace {

// The core's state beside its hot-path context, counter and fetch page;
// exit starts it afresh, so that each machine's driver configures its own.
struct Tms34010State {
  // Survives reset, which wipes the context, and is cleared by exit.
  ProcessorConfig processor_config[MAX_TMS34010];
  // One buffer per processor number; the contexts point into them.
  uint16_t shift_register_buffers[MAX_TMS34010][SHIFT_REGISTER_WORDS] = {};
  // Information texts: a ring of buffers, each valid for the next 31 calls.
  char info_texts[32][64] = {};
  int next_info_text = 0;
};
Tms34010State state;

// The 1 KB page whose fetches the current bases serve; NO_PAGE forces a
// fresh look-up.
constexpr uint32_t NO_PAGE = 0xffffffffu;
// A 29-bit byte address gives a page number of at most 19 bits, so NO_PAGE cannot match a real
// page.
uint32_t fetch_page = NO_PAGE;

// Keeps the fetch bases valid for the word at byte address `byte`: the
// bases serve one page at a time, so a fetch that leaves the page (or
// whose page the memory system now serves differently) looks them up again.
inline void check_fetch_page(uint32_t byte) {
  const uint32_t page = byte >> 10;
  const int entry = memory_read_table[page];
  // The page alone is not enough: the memory system may have changed the handler in force since
  // the last fetch, and the bases would then be out of date.
  if (page == fetch_page && entry == memory_opcode_handler) [[likely]]
    return;
  // The update call takes a bit address, hence the shift back by 3.
  memory_a29_update_opbase(static_cast<int>(byte << 3));
  // Compares with the handler as it stands after the update. If the page's entry still differs,
  // nothing is cached and the next fetch looks it up again.
  fetch_page = entry == memory_opcode_handler ? page : NO_PAGE;
}

// The word at PC from `base` (the opcode or the argument base); PC moves past it.
inline uint16_t read_stream_word(uint8_t* const& base) {
  // Bit address to even byte address: PC 0xFFE00010 becomes 0x1FFC0002.
  const uint32_t byte = (ctx.pc >> 3) & 0x1ffffffeu;
  ctx.pc += 16;
  // Without a memory map the word reads as 0, though PC has already advanced.
  if (!memory_read_table) return 0;
  check_fetch_page(byte);
  const uint8_t* p = base + byte;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

ProcessorConfig& processor_config(int cpu) { return state.processor_config[config_slot(cpu)]; }

uint16_t fetch_opcode() { return read_stream_word(memory_opcode_base); }
uint16_t fetch_word() { return read_stream_word(memory_argument_base); }

// The low word comes first in the stream: 0x5678 then 0x1234 gives 0x12345678. The separate
// statement for the low word fixes the order of the two fetches.
uint32_t fetch_long() {
  const uint32_t low = fetch_word();
  return low | (static_cast<uint32_t>(fetch_word()) << 16);
}

// Call after PC or the live context is replaced from outside the instruction stream. Dropping
// fetch_page makes the next fetch check its page afresh even if the number is the same, since the
// other context may have a different memory map.
void refresh_opcode_base() {
  fetch_page = NO_PAGE;
  if (!memory_read_table) return;
  const uint32_t byte = (ctx.pc >> 3) & 0x1ffffffeu;
  if (memory_read_table[byte >> 10] != memory_opcode_handler) memory_a29_update_opbase(static_cast<int>(ctx.pc));
}

// Flags count as set when nonzero, whatever the value, and notz is inverted: zero there means Z is
// set. Field 0 takes bits 0-5 and field 1 bits 6-11, each a 5-bit size below its extension bit.
uint32_t status_word(const Tms34010Context& c) {
  return (c.n ? 0x80000000u : 0) | (c.c ? 0x40000000u : 0) | (c.notz ? 0 : 0x20000000u) | (c.v ? 0x10000000u : 0) |
         (c.p ? 0x02000000u : 0) | (c.ie ? 0x00200000u : 0) | (c.fe1 ? 0x800u : 0) | ((c.fs1 & 31) << 6) |
         (c.fe0 ? 0x20u : 0) | (c.fs0 & 31);
}

// Flags keep the masked bit rather than 1, so test them for nonzero only. Status bits without a
// field in the context are lost. Setting IE here does not itself take a pending interrupt.
void apply_status(uint32_t value) {
  ctx.n = value & 0x80000000u;
  ctx.c = value & 0x40000000u;
  ctx.notz = (value & 0x20000000u) ? 0 : 1;
  ctx.v = value & 0x10000000u;
  ctx.p = value & 0x02000000u;
  ctx.ie = value & 0x00200000u;
  ctx.fe1 = value & 0x800u;
  ctx.fs1 = (value >> 6) & 31;
  ctx.fe0 = value & 0x20u;
  ctx.fs0 = value & 31;
  // The context caches the field access functions, which must match the sizes and extension bits
  // just loaded.
  tms34010_select_field_functions();
}

// The value 0x10 means field 0 is 16 bits, field 1 has size code 0 (32 bits), nothing is
// sign-extended and interrupts are disabled.
void load_entry_status() { apply_status(ENTRY_STATUS); }

namespace {

// The direct stack path: the byte offset inside the stack RAM, or -1 when
// the four bytes at `byte` are not all inside it.
inline int64_t stack_offset(uint32_t byte) {
  // Lengths under 4 are refused first, as length - 4 would wrap to a huge limit below.
  if (!ctx.stack_memory || ctx.stack_length < 4) return -1;
  // An address below the stack RAM wraps to a large unsigned offset, so one comparison checks both
  // ends. With a length of 0x1000 the last accepted offset is 0xFFC.
  const uint32_t offset = byte - ctx.stack_bus_address;
  return offset <= ctx.stack_length - 4 ? static_cast<int64_t>(offset) : -1;
}

}  // namespace

// The stack grows down: SP drops by 32 bits before the write. Both paths store the value, the
// direct one low byte first, so pop may read it back by either.
void push(uint32_t value) {
  wrap_sub(sp(), 32);
  // The cast makes the shift unsigned; a signed SP in the upper half of the address space would
  // drag sign bits into the byte address.
  const uint32_t byte = static_cast<uint32_t>(sp()) >> 3;
  const int64_t offset = stack_offset(byte);
  if (offset < 0) {
    mem_write32(byte, value);
    return;
  }
  uint8_t* p = ctx.stack_memory + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t pop() {
  // The address is taken before SP moves up, the mirror of push.
  const uint32_t byte = static_cast<uint32_t>(sp()) >> 3;
  wrap_add(sp(), 32);
  const int64_t offset = stack_offset(byte);
  if (offset < 0) return mem_read32(byte);
  const uint8_t* p = ctx.stack_memory + offset;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Vectors run downwards from the top of memory, 32 bits each: 0 is at 0xFFFFFFE0, 8 at 0xFFFFFEE0,
// 30 at 0xFFFFFC20.
uint32_t vector_address(int n) { return 0xffffffe0u - 32u * static_cast<uint32_t>(n); }

// PC goes on the stack first and status on top, so a return has to pop status first. The old
// status must be saved before the entry status replaces it; that also clears IE and so holds off
// maskable interrupts in the handler.
void take_trap(int vector, bool save) {
  if (save) {
    push(ctx.pc);
    push(status_word(ctx));
  }
  load_entry_status();
  ctx.pc = mem_read32(vector_address(vector) >> 3);
}

// PC is already past the opcode word when it is saved.
void illegal_opcode() { take_trap(30, true); }

// Takes at most one interrupt per call. The NMI comes first and ignores both IE and INTENB.
void tms34010_arbitrate_interrupts() {
  uint32_t& pending = ctx.io_registers[REG_INTPEND];
  if (pending == 0) return;
  if (pending & INT_NMI) {
    pending &= ~INT_NMI;
    // Bit 0x0200 of HSTCTLH asks for an NMI that saves nothing, so the interrupted program cannot
    // be resumed from the stack.
    take_trap(8, !(ctx.io_registers[REG_HSTCTLH] & 0x0200));
    refresh_opcode_base();
    return;
  }
  if (!ctx.ie) return;
  struct Source {
    uint32_t bit;
    int vector;
    int ack_line;
  };
  // Array order is the priority: with INT_DI and INT_X1 both ready, vector 10 is taken and INT_X1
  // waits. An ack_line of -1 marks a source with no external line to acknowledge.
  static constexpr Source order[] = {
      {.bit = INT_HI, .vector = 9, .ack_line = -1},  {.bit = INT_DI, .vector = 10, .ack_line = -1},
      {.bit = INT_WV, .vector = 11, .ack_line = -1}, {.bit = INT_X1, .vector = 1, .ack_line = 0},
      {.bit = INT_X2, .vector = 2, .ack_line = 1},
  };
  const uint32_t ready = pending & ctx.io_registers[REG_INTENB];
  for (const Source& s : order) {
    if (!(ready & s.bit)) continue;
    // The pending bit stays set, unlike the NMI's; the cleared IE is what keeps the same request
    // from trapping again at once.
    take_trap(s.vector, true);
    refresh_opcode_base();
    if (s.ack_line >= 0 && ctx.ack_callback) ctx.ack_callback(s.ack_line);
    return;
  }
}

}  // namespace tms34010_detail

using namespace tms34010_detail;

namespace {

void tms34010_reset(const void*) {
  const int cpu = cpu_current_index();
  const ProcessorConfig& config = processor_config(cpu);
  // This also drops the acknowledge callback, so it has to be installed after a reset.
  std::memset(&ctx, 0, sizeof ctx);
  // Zero would be a real word address, so the cleared field needs an explicit "none" value.
  ctx.pixel_word_address = NO_PIXEL_WORD;
  clear_display_timer_slots();
  ctx.pc = mem_read32(vector_address(0) >> 3);
  refresh_opcode_base();
  load_entry_status();
  ctx.shift_register = state.shift_register_buffers[config_slot(cpu)];
  // The size is taken from the array, since ctx.shift_register is a mere pointer.
  std::memset(ctx.shift_register, 0, sizeof state.shift_register_buffers[0]);
  // Until the program picks its own, pixels are drawn as after reset: 1 bit, plain.
  select_raster_op();
  tms34010_select_pixel_functions();
  // Processor 1 starts halted: the halt bit makes tms34010_execute return at once, and the
  // scheduler is told as well.
  if (cpu == 1) {
    ctx.io_registers[REG_HSTCTLH] = 0x8000;
    cpu_set_running(1, 0);
  }
  // Logged but not fatal: with a null stack pointer stack_offset returns -1 and the stack goes
  // through the memory system.
  if (!config.stack_host) log_write("Stack Base not set on CPU #%d\n", cpu);
  ctx.stack_memory = config.stack_host;
  ctx.stack_bus_address = config.stack_bus_address;
  ctx.stack_length = config.stack_length;
  ctx.to_shift_register = config.to_shift_register;
  ctx.from_shift_register = config.from_shift_register;
}

// Assigning in place keeps the shift-register buffers at the same addresses. The configuration is
// gone, so a driver must supply it again before the next reset.
void tms34010_exit() { state = Tms34010State{}; }

inline void step() {
  ctx.op = fetch_opcode();
  // The low four opcode bits are not part of the index; handlers read them from ctx.op, which must
  // therefore be set first.
  tms34010_opcode_table[ctx.op >> 4]();
}

}  // namespace

namespace {

int tms34010_execute(int cycles) {
  // A halted processor reports the whole slice as used, so time still passes for it.
  if (ctx.io_registers[REG_HSTCTLH] & 0x8000) return cycles;
  tms34010_cycles_left = cycles;
  refresh_opcode_base();
  // Every instruction costs 2 cycles, counted once per group of four.
  do {
    step();
    step();
    step();
    step();
    // The budget is tested only after four instructions, so a slice can overrun, and the overrun
    // is included in the result: 10 cycles go to 2, then -6, and 16 is returned.
    tms34010_cycles_left -= 8;
  } while (tms34010_cycles_left > 0);
  return cycles - tms34010_cycles_left;
}

// A null buffer just asks for the size.
unsigned tms34010_export_context(void* buffer) {
  if (buffer) std::memcpy(buffer, &ctx, sizeof ctx);
  return sizeof ctx;
}

void tms34010_import_context(const void* buffer) {
  if (buffer) std::memcpy(&ctx, buffer, sizeof ctx);
  // The fetch bases may still belong to the processor that ran before. Arbitration follows so that
  // an interrupt pending in the incoming context is taken before its next instruction.
  refresh_opcode_base();
  tms34010_arbitrate_interrupts();
}

unsigned tms34010_read_pc() { return ctx.pc; }
void tms34010_write_pc(unsigned pc) {
  ctx.pc = pc;
  refresh_opcode_base();
}
unsigned tms34010_read_sp() { return static_cast<uint32_t>(sp()); }
void tms34010_write_sp(unsigned value) { sp() = static_cast<int32_t>(value); }

// 1 PC, 2 SP, 3 ST, 4-18 A0-A14, 19-33 B0-B14, -2 and below the stack.
unsigned tms34010_read_register(int number) {
  if (number == 1) return ctx.pc;
  if (number == 2) return static_cast<uint32_t>(sp());
  if (number == 3) return status_word(ctx);
  if (number >= 4 && number <= 18) return static_cast<uint32_t>(reg(0, number - 4));
  if (number >= 19 && number <= 33) return static_cast<uint32_t>(reg(1, number - 19));
  if (number <= -2) {
    // Number -2 is the top of the stack, -3 the long 32 bits above it, and so on.
    const uint32_t k = static_cast<uint32_t>(-2 - number);
    return mem_read32((static_cast<uint32_t>(sp()) + 32 * k) >> 3);
  }
  return 0;
}

void tms34010_write_register(int number, unsigned value) {
  if (number == 1) {
    ctx.pc = value;
  } else if (number == 2) {
    sp() = static_cast<int32_t>(value);
  } else if (number == 3) {
    apply_status(value);
    // The new status may have enabled interrupts, so one already pending can trap here and change
    // PC and SP again.
    tms34010_arbitrate_interrupts();
  } else if (number >= 4 && number <= 18) {
    reg(0, number - 4) = static_cast<int32_t>(value);
  } else if (number >= 19 && number <= 33) {
    reg(1, number - 19) = static_cast<int32_t>(value);
  } else if (number <= -2) {
    const uint32_t k = static_cast<uint32_t>(-2 - number);
    mem_write32((static_cast<uint32_t>(sp()) + 32 * k) >> 3, value);
  }
}

// The NMI comes through the host control register.
void tms34010_drive_nmi_line(int) {}

void tms34010_drive_irq_line(int line, int state) {
  if (state != CLEAR_LINE) {
    if (line == 0) ctx.io_registers[REG_INTPEND] |= INT_X1;
    if (line == 1) ctx.io_registers[REG_INTPEND] |= INT_X2;
  } else if (line == 0 || line == 1) {
    return;
  }
  tms34010_arbitrate_interrupts();
}

void tms34010_install_ack_callback(IrqAckCallback callback) { ctx.ack_callback = callback; }

// Takes INTPEND bit masks, not line numbers; raising a bit that is already pending adds nothing.
void tms34010_raise_internal_interrupt(int bits) {
  ctx.io_registers[REG_INTPEND] |= static_cast<uint32_t>(bits);
  tms34010_arbitrate_interrupts();
}

const char* tms34010_info(const void* context, int code) {
  static const char tms34010_register_layout[] = {1,  2,  -1, 4,  19, -1, 5,  20, -1, 6,  21, -1, 7,  22, -1, 8,
                                                  23, -1, 9,  24, -1, 10, 25, -1, 11, 26, -1, 12, 27, -1, 13, 28,
                                                  -1, 14, 29, -1, 15, 30, -1, 16, 31, -1, 17, 32, -1, 18, 33, 0};
  static const char tms34010_window_layout[] = {46, 0, 34, 22, 0, 0, 45, 8, 0, 9, 45, 8, 0, 18, 45, 4, 0, 23, 80, 1};
  // A null context means the live one; otherwise a saved copy is shown.
  const Tms34010Context& c = context ? *static_cast<const Tms34010Context*>(context) : ctx;
  char* text = state.info_texts[state.next_info_text];
  state.next_info_text = (state.next_info_text + 1) % 32;
  text[0] = '\0';
  // Reads through c because reg() would show the live context even when a saved one was asked for.
  auto file_register = [&c](int file, int n) { return static_cast<uint32_t>(c.registers[register_slot[file][n]]); };
  switch (code) {
    case 1: std::snprintf(text, 64, "PC :%08X", c.pc); break;
    case 2: std::snprintf(text, 64, "SP :%08X", static_cast<uint32_t>(c.registers[240])); break;
    case 3: std::snprintf(text, 64, "ST :%08X", status_word(c)); break;
    case CPU_INFO_FLAGS: {
      static const char letters[] = "NCZV??P???I?????????EFFFFFEFFFFF";
      const uint32_t st = status_word(c);
      // The leftmost letter is bit 31. The entry status 0x10 shows a single F at position 27, with
      // dots elsewhere.
      for (int i = 0; i < 32; ++i) text[i] = (st >> (31 - i)) & 1 ? letters[i] : '.';
      text[32] = '\0';
      break;
    }
    case CPU_INFO_NAME: return "TMS34010";
    case CPU_INFO_FAMILY: return "Texas Instruments 34010";
    case CPU_INFO_VERSION: return "1.0";
    case CPU_INFO_FILE: return "src/cpu/tms34010/tms34010.c";
    case CPU_INFO_CREDITS: return "TMS34010 core of VELT, written from TI's user's guide.";
    case CPU_INFO_REG_LAYOUT: return tms34010_register_layout;
    case CPU_INFO_WIN_LAYOUT: return tms34010_window_layout;
    default:
      if (code >= 4 && code <= 18) {
        // One-digit register numbers get a space before the colon, so the values line up with
        // those of A10 to A14.
        std::snprintf(text, 64, code - 4 < 10 ? "A%d :%08X" : "A%d:%08X", code - 4, file_register(0, code - 4));
      } else if (code >= 19 && code <= 33) {
        std::snprintf(text, 64, code - 19 < 10 ? "B%d :%08X" : "B%d:%08X", code - 19, file_register(1, code - 19));
      }
      break;
  }
  // An unknown code gives an empty string, not null.
  return text;
}

// Gives the raw word at the bit address in hex and returns 2 whatever the instruction is.
int tms34010_instruction_text(const uint8_t*, char* out, size_t out_size, unsigned address) {
  const int word = memory_a29_read_word(static_cast<int>(address >> 3));
  if (out && out_size > 0) std::snprintf(out, out_size, "$%04X", static_cast<unsigned>(word) & 0xffff);
  return 2;
}

}  // namespace

// Alignment and longest instruction are in bits, matching PC, while address_lines counts
// byte-address bits: 32 less the 3 that select a bit. The two table levels and the ignored low
// bits add up to the same 29 (19 + 8 + 2).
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
    .cycle_counter = &tms34010_cycles_left,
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

// The address stays fixed while the contents change with each import, so it shows whichever
// processor is live.
void* tms34010_context_address() { return &ctx; }
