// TMS34010 I/O registers, display interrupt, host interface, driver
// configuration and the binary state file.
#include <cstring>

#include "cpu/tms34010/tms34010_core.h"
#include "cpuintrf.h"
#include "driver.h"
#include "log.h"
#include "osd.h"
#include "machine/timer.h"

namespace tms34010_detail {

namespace {

// One handle per processor slot, indexed through config_slot, so that a later write to DPYINT can
// find and release the timer still pending.
TimerHandle display_timers[MAX_TMS34010];

void tms34010_display_interrupt_timer(int cpu);

// Seconds per frame as the machine driver sets it. With no machine, or a rate of zero or less, it
// falls back to 60, or about 0.0167 s.
double frame_period() {
  const int rate = Machine && Machine->machine ? Machine->machine->frame_rate : 0;
  return 1.0 / (rate > 0 ? rate : 60);
}

// Arms itself again one frame ahead before it queues the interrupt, so one start by
// restart_display_interrupt keeps the interrupt coming once a frame.
void tms34010_display_interrupt_timer(int cpu) {
  display_timers[config_slot(cpu)] = timer_start_oneshot(frame_period(), cpu, tms34010_display_interrupt_timer);
  cpu_queue_internal_interrupt(cpu, static_cast<int>(INT_DI));
}

// The context a query or state operation acts on: the saved buffer of a
// processor that shares the core and is not the one running, else the live
// one. Null when the buffer is missing or too small.
Tms34010Context* context_of(int cpu) {
  if (cpu != cpu_current_index() && cpu_context_is_shared(cpu)) {
    if (!cpu_context_buffer(cpu) || cpu_context_size(cpu) < sizeof(Tms34010Context)) return nullptr;
    return reinterpret_cast<Tms34010Context*>(cpu_context_buffer(cpu));
  }
  return &ctx;
}

// Processor 1, as the host interface sees it.
Tms34010Context* host_target() { return context_of(1); }

// The host address counts bits. The data port shifts it right by 3 for a byte address and steps it
// by 16 for a word: 0x1000 is byte 0x200, and the next word, 0x1010, is byte 0x202.
uint32_t host_address(const Tms34010Context& c) {
  return (c.io_registers[REG_HSTADRH] << 16) | (c.io_registers[REG_HSTADRL] & 0xffff);
}

void set_host_address(Tms34010Context& c, uint32_t address) {
  c.io_registers[REG_HSTADRL] = address & 0xffff;
  c.io_registers[REG_HSTADRH] = address >> 16;
}

}  // namespace

// Forgets the handles without releasing the timers behind them; a timer that is still pending
// would fire all the same.
void clear_display_timer_slots() {
  for (TimerHandle& t : display_timers) t = TimerHandle{};
}

// DPYINT is read from the live record, not looked up by cpu, so that processor's registers must be
// in ctx at the call. The pending timer is released first, since two of them would each re-arm and
// double the interrupts.
void restart_display_interrupt(int cpu) {
  TimerHandle& slot = display_timers[config_slot(cpu)];
  if (slot && timer_is_active(slot)) timer_release(slot);
  slot = timer_start_oneshot(cpu_time_to_scanline(static_cast<int>(ctx.io_registers[REG_DPYINT] & 0xffff)), cpu,
                             tms34010_display_interrupt_timer);
}

}  // namespace tms34010_detail

using namespace tms34010_detail;

// The register is stored first and the state derived from it is refreshed afterwards. The byte
// offset covers two bytes per register and wraps at 32 registers, so offset 0x16 reaches register
// 11.
void tms34010_iospace_write(int offset, int data) {
  const int r = (offset / 2) & 31;
  uint32_t& slot = ctx.io_registers[r];
  // A byte write carries the bits to keep in its upper half.
  const uint32_t raw = static_cast<uint32_t>(data);
  // With 0x1234 in the register, data 0xff000056 keeps the high byte and gives 0x1256. A plain
  // word write has a zero upper half and replaces all 16 bits.
  const uint32_t value = (slot & (raw >> 16)) | (raw & 0xffff);
  slot = value;
  const int cpu = cpu_current_index();
  switch (r) {
    case REG_DPYCTL: tms34010_select_pixel_functions(); break;
    case REG_DPYINT: restart_display_interrupt(cpu); break;
    case REG_CONTROL:
      // Bit 5 and bits 6 to 7 are unpacked here so that drawing code need not decode CONTROL
      // again.
      ctx.transparency = value & 0x20;
      ctx.window_mode = (value >> 6) & 3;
      select_raster_op();
      tms34010_select_pixel_functions();
      break;
    case REG_HSTCTLH:
      // Bit 15 halts the processor; clearing the cycle count as well leaves it nothing more to
      // spend in the current run.
      if (value & 0x8000) tms34010_cycles_left = 0;
      cpu_set_running(cpu, !(value & 0x8000));
      if (value & 0x0100) cpu_queue_internal_interrupt(cpu, static_cast<int>(INT_NMI));
      break;
    case REG_INTENB:
      // A bit must be set in both registers for an interrupt to be due, so arbitration is skipped
      // when the new mask enables nothing pending.
      if (ctx.io_registers[REG_INTENB] & ctx.io_registers[REG_INTPEND]) tms34010_arbitrate_interrupts();
      break;
    // The shift is the complement of the low four bits: 0x17 gives 8.
    case REG_CONVDP: ctx.y_shift = ~value & 15; break;
    case REG_PSIZE: {
      // Base-2 logarithm of the pixel size, so 8 bits per pixel gives 3. Sizes that are not a
      // power of two give 0, and the bound below keeps larger values from indexing past the table.
      static constexpr uint32_t shifts[17] = {0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4};
      ctx.x_shift = value <= 16 ? shifts[value] : 0;
      tms34010_select_pixel_functions();
      break;
    }
    case REG_PMASK:
      if (value) log_write("Plane masking not supported. PC=%08X\n", cpu_current_pc());
      break;
    default: break;
  }
}

int tms34010_iospace_read(int offset) {
  const int r = (offset / 2) & 31;
  // The beam counters come from the current screen position; what was last written to these two
  // registers is not returned.
  if (r == REG_HCOUNT) return cpu_beam_x();
  if (r == REG_VCOUNT) return cpu_beam_scanline();
  return static_cast<int>(ctx.io_registers[r]);
}

// Dropping the low four bits keeps the host address on a 16-bit word boundary.
void tms34010_host_address_low_write(int, int data) {
  if (Tms34010Context* c = host_target()) c->io_registers[REG_HSTADRL] = static_cast<uint32_t>(data) & 0xfff0;
}

void tms34010_host_address_high_write(int, int data) {
  if (Tms34010Context* c = host_target()) c->io_registers[REG_HSTADRH] = static_cast<uint32_t>(data) & 0xffff;
}

// Writes at the current address and then advances it by one word if bit 11 of HSTCTLH is set. The
// memory system is switched to processor 1 for the access and back to 0, and the opcode base is
// refreshed to match.
void tms34010_host_data_write(int, int data) {
  Tms34010Context* c = host_target();
  if (!c) return;
  memory_switch_cpu_context(1);
  uint32_t address = host_address(*c);
  mem_write16(address >> 3, static_cast<uint32_t>(data));
  if (c->io_registers[REG_HSTCTLH] & 0x0800) set_host_address(*c, address + 16);
  memory_switch_cpu_context(0);
  refresh_opcode_base();
}

int tms34010_host_data_read(int) {
  Tms34010Context* c = host_target();
  if (!c) return 0;
  memory_switch_cpu_context(1);
  // A read steps the address before the access, unlike a write. With bit 12 set and the address at
  // 0x1000, the word comes from 0x1010, which also stays in the registers.
  if (c->io_registers[REG_HSTCTLH] & 0x1000) set_host_address(*c, host_address(*c) + 16);
  const uint32_t word = mem_read16(host_address(*c) >> 3);
  memory_switch_cpu_context(0);
  refresh_opcode_base();
  return static_cast<int>(word);
}

// The host's side of the halt and NMI bits that tms34010_iospace_write handles for the processor
// itself. The whole register is replaced, with no byte merging.
void tms34010_host_control_write(int, int data) {
  Tms34010Context* c = host_target();
  if (!c) return;
  const uint32_t value = static_cast<uint32_t>(data) & 0xffff;
  c->io_registers[REG_HSTCTLH] = value;
  cpu_set_running(1, !(value & 0x8000));
  if (value & 0x0100) cpu_queue_internal_interrupt(1, static_cast<int>(INT_NMI));
}

void tms34010_set_stack_base(int cpu, uint8_t* host, uint32_t bus_address, uint32_t length) {
  ProcessorConfig& c = processor_config(cpu);
  c.stack_host = host;
  c.stack_bus_address = bus_address;
  // A null host pointer forces the length to zero, so no stale range is left describing memory
  // that is gone.
  c.stack_length = host ? length : 0;
}

void tms34010_set_shift_register_callbacks(int cpu, Tms34010ShiftRegisterCallback to_shift_register,
                                           Tms34010ShiftRegisterCallback from_shift_register) {
  ProcessorConfig& c = processor_config(cpu);
  c.to_shift_register = to_shift_register;
  c.from_shift_register = from_shift_register;
}

// Bit 15 of DPYCTL enables the display. A processor whose context cannot be reached is reported as
// off.
int tms34010_display_is_off(int cpu) {
  const Tms34010Context* c = context_of(cpu);
  return c && (c->io_registers[REG_DPYCTL] & 0x8000) ? 0 : 1;
}

int tms34010_display_start(int cpu) {
  const Tms34010Context* c = context_of(cpu);
  return c ? static_cast<int>(c->io_registers[REG_DPYSTRT]) : 0;
}

// ---- state file: values written one by one, little-endian ----

namespace {

// Bytes covered by walk_state: 308 values of four bytes. The static_assert in the loader adds up
// the same groups in walk order, so a change to the walk has to be made in both places.
constexpr int CONTEXT_BYTES = 1232;

// Moves through the buffer four bytes at a time without a bounds check; the buffer must hold the
// whole walk and the two words after it. The value 0x12345678 is stored as 78 56 34 12.
struct StateCursor {
  uint8_t* bytes;
  int at = 0;
  void put(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint32_t get() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at++]) << (8 * i);
    return v;
  }
};

// The same walk serves both directions: `Io` copies one 32-bit value
// between the record and the file; host bindings take a slot of zeros.
template <typename Io, typename Binding>
void walk_state(Tms34010Context& c, Io&& io, Binding&& binding) {
  io(c.op);
  io(c.pc);
  io(c.reserved1);
  for (int32_t& r : c.registers) {
    // The registers are signed while Io takes an unsigned reference, so each passes through a copy
    // and is stored back for the loading direction.
    uint32_t v = static_cast<uint32_t>(r);
    io(v);
    r = static_cast<int32_t>(v);
  }
  for (uint32_t* f : {&c.n, &c.c, &c.notz, &c.v, &c.p, &c.ie, &c.fe0, &c.fe1, &c.fs0, &c.fs1, &c.fw0, &c.fw1}) io(*f);
  for (uint32_t& r : c.io_registers) io(r);
  for (int i = 0; i < 6; ++i) binding();
  io(c.transparency);
  io(c.window_mode);
  binding();
  io(c.pixel_word_address);
  io(c.pixel_word);
  io(c.pixel_word_changed);
  io(c.y_shift);
  io(c.x_shift);
  for (int i = 0; i < 4; ++i) binding();
  io(c.reserved2);
  binding();
}

}  // namespace

void tms34010_write_state_file(int cpu, GameFile* file) {
  Tms34010Context* source = context_of(cpu);
  if (!source || !file) return;
  uint8_t bytes[TMS34010_STATE_SIZE] = {};
  StateCursor out{bytes};
  // walk_state takes a record it may modify, so saving works on a copy and leaves the processor
  // untouched.
  Tms34010Context copy = *source;
  walk_state(
      copy, [&out](uint32_t& v) { out.put(v); }, [&out] { out.put(0); });
  out.put(static_cast<uint32_t>(tms34010_cycles_left));
  const uint16_t* shift = copy.shift_register;
  // The first two shift register entries share one word, the first in the low half; a null pointer
  // is saved as zero.
  out.put(shift ? (shift[0] | (static_cast<uint32_t>(shift[1]) << 16)) : 0);
  osd_file_write(file, bytes, TMS34010_STATE_SIZE);
}

// Returns 0 on success and 1 on failure. The file is read in full before any state changes, so a
// short file leaves the processor as it was.
int tms34010_read_state_file(int cpu, GameFile* file) {
  uint8_t bytes[TMS34010_STATE_SIZE];
  const int got = file ? osd_file_read(file, bytes, TMS34010_STATE_SIZE) : 0;
  if (got != TMS34010_STATE_SIZE) {
    log_write("TMS34010 state file too short: %d of %d bytes; nothing loaded\n", got < 0 ? 0 : got,
              TMS34010_STATE_SIZE);
    return 1;
  }
  Tms34010Context* target = context_of(cpu);
  if (!target) return 1;
  // A saved context is brought into the live record for the load, so that
  // its routines are chosen the same way, and put back afterwards.
  const bool swapped = target != &ctx;
  Tms34010Context live;
  // Keeps the running processor's record aside, because the selection routines and
  // restart_display_interrupt below work on ctx.
  if (swapped) {
    live = ctx;
    ctx = *target;
  }
  StateCursor in{bytes};
  walk_state(
      ctx, [&in](uint32_t& v) { v = in.get(); }, [&in] { in.get(); });
  static_assert(CONTEXT_BYTES == 12 + 241 * 4 + 12 * 4 + 32 * 4 + 6 * 4 + 8 + 4 + 12 + 8 + 16 + 4 + 4);
  tms34010_cycles_left = static_cast<int32_t>(in.get());
  const uint32_t shift_words = in.get();
  // Values the routines index or shift by are kept in their range.
  ctx.y_shift &= 15;
  ctx.x_shift &= 15;
  ctx.window_mode &= 3;
  ctx.transparency &= 0x20;
  // The opcode base follows the running processor, so it is left alone when the loaded state
  // belongs to another one.
  if (!swapped) refresh_opcode_base();
  tms34010_select_field_functions();
  restart_display_interrupt(cpu);
  select_raster_op();
  tms34010_select_pixel_functions();
  // The pointer itself is not part of the file; the saved words go into whatever buffer the record
  // already has.
  if (ctx.shift_register) {
    ctx.shift_register[0] = static_cast<uint16_t>(shift_words);
    ctx.shift_register[1] = static_cast<uint16_t>(shift_words >> 16);
  }
  if (swapped) {
    *target = ctx;
    ctx = live;
  }
  return 0;
}
