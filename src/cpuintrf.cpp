/*
 * Runs a machine's processors in time slices, calling each core through a table row of function
 * pointers. cpu_startup picks the rows, cpu_run_start allocates the contexts and finds shared
 * cores, and cpu_run_pass then runs one slice at a time until want_quit is set. Periodic timers
 * drive the frame, its interrupts and the watchdog, while the cpu_queue functions turn requests
 * into zero-delay timers. The callbacks and the register services reach a processor through
 * with_cpu, which swaps contexts as needed. The shared state lives in `run`, so cpu_startup has to
 * come first.
 */
#include "cpuintrf.h"

#include <array>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "cpu/m6800/m6800.h"
#include "cpu/m68000/asmintf.h"
#include "cpu/tms34010/tms34010.h"
#include "cpu/z80/z80.h"
#include "input/input_ports.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "osd.h"
#include "machine/timer.h"

namespace {

// Sizes the line arrays and matches the three bits a line number gets in the packed timer
// parameters.
constexpr int MAX_IRQ_LINES = 8;
constexpr int VECTOR_AFTER_RESET = 0xff;

// One slot's core, its interrupt countdown and its saved registers.
struct CpuRunRecord {
  const CpuCoreInterface* intf = &dummy_interface;
  int iloops = 0;               // vertical-blank interrupts still to come in this frame
  int64_t totalcycles = 0;     // since the last reset: 32 bits last 179 s at 12 MHz
  int vblankint_countdown = 0;
  // Frame ticks between two vertical-blank interrupts of this slot; -1 when it has none.
  int vblankint_multiplier = -1;
  // Used as a stopwatch: it is started with TIME_NEVER and restarted at each interrupt, so that
  // its elapsed time can be read.
  TimerHandle vblankint_timer;
  double vblankint_period = 0.0;
  TimerHandle timedint_timer;
  double timedint_period = 0.0;
  int save_context = 0;         // shared core: swap the context around every call
  std::vector<uint8_t> context;
  int core_group = 0;           // lowest slot with the same core
};

// The state of the processors and the frame timing for one machine run;
// cpu_startup starts it afresh for each machine.
struct CpuInterfaceState {
  std::array<CpuRunRecord, MAX_CPU> cpu;
  // The slot that services act on. with_cpu changes it for the length of a call, while
  // executing_cpu stays with the processor whose slice is running.
  int activecpu = -1;
  int executing_cpu = -1;  // the processor inside execute, or -1
  int totalcpu = 0;
  // The budget of the current slice; subtracting the core's cycle counter from it gives the cycles
  // run so far.
  int cycles_running = 0;
  int have_to_reset = 0;
  int want_quit = 0;
  int hiscoreloaded = 0;

  // Interrupt state per slot.
  std::array<int, MAX_CPU> interrupt_enable{};
  std::array<int, MAX_CPU> interrupt_vector{};
  // The last state requested for each line. irq_acknowledge needs it to tell a held line, which it
  // drops, from one that stays asserted.
  std::array<std::array<int, MAX_IRQ_LINES>, MAX_CPU> irq_line_state{};
  std::array<std::array<int, MAX_IRQ_LINES>, MAX_CPU> irq_line_vector{};

  // Frame timing.
  double frame_period = 1.0 / 60;
  double frame_rate = 60.0;
  double scanline_period = 1.0 / 15360;
  double scanlines_per_second = 15360.0;
  // Ticks in a frame: a common multiple of the slots' interrupt counts, so that each interrupt
  // falls on a tick.
  int vblank_ticks_per_frame = 1;
  double vblank_tick_period = 1.0 / 60;
  double timeslice_period = 1.0 / 60;
  int vblank_countdown = 1;
  int vblank_flag = 0;
  int64_t current_frame = 0;
  // Frames left before a reset; -1 keeps the watchdog off until the first reload.
  int watchdog_counter = -1;
  TimerHandle timeslice_timer;
  TimerHandle refresh_timer;
  TimerHandle vblank_timer;

  // The rotating trigger numbers of the timed waits; the timers start
  // afresh with the machine, so no wait of an earlier one is pending.
  int skip_trigger_counter = 0;
  int defer_trigger_counter = 0;

  int dummy_cycles_left = 0;  // the dummy row's counter
  // Two buffers, so that a dump of the current processor survives a later dump of a slot.
  char dump_text[4096] = {};  // the register dumps handed out
  char slot_dump_text[4096] = {};
};
CpuInterfaceState run;

}  // namespace

// ---- The dummy processor and the table ----

namespace {

void dummy_reset(const void*) {}
void dummy_exit() {}
// Reports the whole budget as used, so the slot's time moves on although nothing runs.
int dummy_execute(int cycles) { return cycles; }
unsigned dummy_export_context(void*) { return 0; }
void dummy_import_context(const void*) {}
unsigned dummy_read_unsigned() { return 0; }
void dummy_write_unsigned(unsigned) {}
unsigned dummy_read_register(int) { return 0; }
void dummy_write_register(int, unsigned) {}
void dummy_drive_nmi_line(int) {}
void dummy_drive_irq_line(int, int) {}
void dummy_install_ack_callback(IrqAckCallback) {}

const char* dummy_info(const void* context, int code) {
  // No processor stands behind this row: asked without a context it has
  // nothing to tell; with one it names itself.
  if (!context && code != 0) return "";
  switch (code) {
    case CPU_INFO_NAME: return "Dummy";
    case CPU_INFO_FAMILY: return "no CPU";
    case CPU_INFO_VERSION: return "0.0";
    case CPU_INFO_FILE: return "src/cpuintrf.cpp";
    default: return "";
  }
}

// Claims one byte, so that a caller stepping through memory by the returned length makes progress.
int dummy_instruction_text(const uint8_t*, char* out, size_t out_size, unsigned) {
  if (out && out_size > 0) std::snprintf(out, out_size, "???");
  return 1;
}

}  // namespace

// The row for empty slots and unknown types. Its optional entries are null, which is why the code
// below tests a pointer before calling it.
const CpuCoreInterface dummy_interface = {
    .type_id = CPU_DUMMY,
    .reset = dummy_reset,
    .exit = dummy_exit,
    .execute = dummy_execute,
    .export_context = dummy_export_context,
    .import_context = dummy_import_context,
    .read_pc = dummy_read_unsigned,
    .write_pc = dummy_write_unsigned,
    .read_sp = dummy_read_unsigned,
    .write_sp = dummy_write_unsigned,
    .read_register = dummy_read_register,
    .write_register = dummy_write_register,
    .drive_nmi_line = dummy_drive_nmi_line,
    .drive_irq_line = dummy_drive_irq_line,
    .install_ack_callback = dummy_install_ack_callback,
    .raise_internal_interrupt = nullptr,
    .state_save = nullptr,
    .state_load = nullptr,
    .info = dummy_info,
    .instruction_text = dummy_instruction_text,
    .irq_line_count = 1,
    .cycle_counter = &run.dummy_cycles_left,
    .no_interrupt_code = 0,
    .irq_code = -1,
    .nmi_code = -1,
    .bus_read_byte = memory_a16_read_byte,
    .bus_write_byte = memory_a16_write_byte,
    .update_opcode_base = memory_a16_update_opbase,
    .address_lines = 16,
    .byte_order = 0,
    .instruction_alignment = 1,
    .longest_instruction = 1,
    .level1_bits = 12,
    .level2_bits = 4,
    .ignored_low_bits = 0,
};

// The position is the CPU type, so the order has to follow the type numbers; cpu_startup ends the
// program if a row's type_id differs from its index.
const CpuCoreInterface* cpuintf[CPU_COUNT] = {
    &dummy_interface, &z80_interface,    &m6800_interface,
    &m6808_interface, &m68000_interface, &tms34010_interface,
};

namespace {

const MachineDefinition* running_machine() { return Machine ? Machine->machine : nullptr; }

// Bounded by MAX_CPU, not by the processors in use, so it also answers for empty slots. Null
// without a machine.
const CpuDefinition* cpu_definition(int n) {
  const MachineDefinition* m = running_machine();
  if (!m || n < 0 || n >= MAX_CPU) return nullptr;
  return &m->cpu[n];
}

int cpu_type_of(uint32_t type_and_flags) { return static_cast<int>(type_and_flags & ~CPU_FLAGS_MASK); }

// Falls back to the dummy row and so does not return null; callers use the result unchecked.
const CpuCoreInterface* row_for_type(int type) {
  if (type < 0 || type >= CPU_COUNT || !cpuintf[type]) return &dummy_interface;
  return cpuintf[type];
}

// Every information text goes through here: a row without `info` answers empty texts.
const char* row_info(const CpuCoreInterface* row, const void* context, int code) {
  if (!row->info) return "";
  const char* text = row->info(context, code);
  return text ? text : "";
}

// True for the slots in use, which are numbered from 0 without gaps.
bool valid_slot(int n) { return n >= 0 && n < run.totalcpu; }

// The int view of a 64-bit total: its low 32 bits, so that differences of
// two views taken less than 2^31 apart are still right.
int int_view(int64_t total) { return static_cast<int>(static_cast<uint32_t>(total)); }

// The processor that "active processor" services act on.
int current_or_first() { return run.activecpu >= 0 ? run.activecpu : 0; }

double frame_rate_of_machine() {
  const MachineDefinition* m = running_machine();
  return m ? static_cast<double>(m->frame_rate) : 60.0;
}

// Truncates toward zero, saturating at the int range.
int to_int(double value) {
  // NaN is the one value unequal to itself. It needs its own answer, because converting it, or a
  // value outside the int range, is undefined in C++.
  if (value != value) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

// Does nothing for a processor that has its core to itself, since its registers simply stay in the
// core between slices.
void context_import(int n) {
  CpuRunRecord& r = run.cpu[static_cast<size_t>(n)];
  if (r.save_context && !r.context.empty() && r.intf->import_context) r.intf->import_context(r.context.data());
}

// The counterpart of context_import. Without it, the next processor on the same core would
// overwrite these registers.
void context_export(int n) {
  CpuRunRecord& r = run.cpu[static_cast<size_t>(n)];
  if (r.save_context && !r.context.empty() && r.intf->export_context) r.intf->export_context(r.context.data());
}

// Makes processor n current for the call of `op`, then restores the
// previous one. Between slices the context buffers hold every shared
// processor's registers; inside a slice the core holds the executing one's,
// so its memory pointers are saved first and, when it shares n's core, its
// live context is parked in its buffer: an operation on a sibling never
// loses the running processor's state.
template <typename Op>
void with_cpu(int n, Op&& op) {
  // The executing processor's registers are already live. Importing its buffer here would put back
  // the state from before the slice.
  if (!valid_slot(n) || n == run.executing_cpu) {
    op();
    return;
  }
  const int old = run.activecpu;
  // Parking is needed just for a shared core; a different core keeps its registers while n's is in
  // use.
  const bool park = run.executing_cpu >= 0 &&
                    run.cpu[static_cast<size_t>(run.executing_cpu)].core_group == run.cpu[static_cast<size_t>(n)].core_group;
  // The executing core goes on fetching where it was, which a switch of
  // the memory system back to it would reset to its region's start.
  uint8_t* const opcode_base = memory_opcode_base;
  uint8_t* const argument_base = memory_argument_base;
  const int opcode_handler = memory_opcode_handler;
  // Has to come before the switch below, which makes the memory pointers those of n.
  if (run.executing_cpu >= 0) memory_save_cpu_context(run.executing_cpu);
  if (park) context_export(run.executing_cpu);
  run.activecpu = n;
  memory_switch_cpu_context(n);
  context_import(n);
  op();
  // Keeps what `op` changed; without this a register written to a sibling would be lost at the
  // next import.
  context_export(n);
  run.activecpu = old;
  // Between slices `old` can be -1. Memory then stays with n until the next slice switches it.
  if (old >= 0) memory_switch_cpu_context(old);
  if (run.executing_cpu >= 0) {
    if (park) context_import(run.executing_cpu);
    memory_opcode_base = opcode_base;
    memory_argument_base = argument_base;
    memory_opcode_handler = opcode_handler;
  }
}

// Scores are stored just when they were loaded before, so a machine stopped early does not save a
// table it had not yet filled. Clearing the flag prevents a second store.
void store_hiscores_if_loaded() {
  if (run.hiscoreloaded && Machine && Machine->game && Machine->game->hiscore_store) Machine->game->hiscore_store();
  run.hiscoreloaded = 0;
}

IrqAckCallback ack_callback_of(int n);

// Step 2 of the loop: resets every processor and rebuilds the frame timers.
void machine_reset() {
  // Comes first because it releases the timers of the previous run and sets up the frame lengths
  // that later steps rely on.
  cpu_frame_timing_init();
  run.watchdog_counter = -1;
  for (int i = 0; i < run.totalcpu; ++i) {
    const CpuDefinition* def = cpu_definition(i);
    // An audio processor is not woken while sound is off; cpu_set_running refuses to change it on
    // the same test.
    const bool silent_audio = (def->type_and_flags & CPU_AUDIO_CPU) && Machine->sample_rate == 0;
    if (!silent_audio) timer_cpu_skip(i, 0);
  }
  // Cleared before hardware_reset, so a reset requested from there stays pending and is carried
  // out on the next pass.
  run.have_to_reset = 0;
  run.hiscoreloaded = 0;
  run.vblank_flag = 0;
  log_write("Machine reset\n");
  // Set before hardware_reset runs, so that the machine's own hook can override these defaults.
  run.interrupt_enable.fill(1);
  run.interrupt_vector.fill(VECTOR_AFTER_RESET);
  if (running_machine()->hardware_reset) running_machine()->hardware_reset();
  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    // Memory is switched before the core is reset, because cores such as the 68000 fetch their
    // start address from memory during reset.
    memory_switch_cpu_context(i);
    context_import(i);
    run.activecpu = i;
    if (r.intf->reset) r.intf->reset(cpu_definition(i)->reset_arg);
    if (r.intf->install_ack_callback) r.intf->install_ack_callback(ack_callback_of(i));
    context_export(i);
    r.totalcycles = 0;
  }
  // Needs hiscoreloaded cleared and the skip states set above: it tries to restore the scores and
  // sets each slot's interrupt count.
  cpu_reset_frame_state();
  run.current_frame = 0;
  run.want_quit = 0;
}

}  // namespace

// Usable with any index: one out of range gets the dummy row, so callers need no null test.
const CpuCoreInterface* cpu_slot_interface(int n) {
  if (n < 0 || n >= MAX_CPU) return &dummy_interface;
  return run.cpu[static_cast<size_t>(n)].intf;
}

// ---- Start-up and the emulation loop ----

void cpu_startup() {
  // A table out of step with the type numbers would run programs on the wrong core, so it is
  // checked before anything is set up.
  for (int n = 0; n < CPU_COUNT; ++n) {
    const CpuCoreInterface* row = cpuintf[n];
    if (!row || row->type_id != n) {
      std::fprintf(stderr, "CPU #%d [%s] wrong ID %d: check enum CPU_... in src/driver!\n", n,
                   row ? row_info(row, nullptr, CPU_INFO_NAME) : "", row ? row->type_id : -1);
      std::exit(1);
    }
  }

  // Assigned in place, so the dummy row's pointer to dummy_cycles_left stays valid.
  run = CpuInterfaceState{};
  const MachineDefinition* m = running_machine();
  // Counting stops at the first slot of type 0; a processor defined after such a gap is not run.
  if (m) {
    while (run.totalcpu < MAX_CPU && cpu_type_of(m->cpu[run.totalcpu].type_and_flags) != 0) ++run.totalcpu;
  }
  for (int i = 0; i < MAX_CPU; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    const int type = m ? cpu_type_of(m->cpu[i].type_and_flags) : CPU_DUMMY;
    // The log is the one sign of a bad type, since row_for_type quietly replaces it.
    if (type >= CPU_COUNT) log_write("CPU #%d has unknown type %d; it runs as a dummy\n", i, type);
    r.intf = row_for_type(type);
  }
  timer_system_reset();
}

void cpu_run_start() {
  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    // Called with null, export_context stores nothing and answers the number of bytes it needs.
    const unsigned size = r.intf->export_context ? r.intf->export_context(nullptr) : 0;
    if (size == 0) {
      std::fprintf(stderr, "CPU #%d claims to need no context buffer!\n", i);
      std::raise(SIGABRT);
      // Unlike abort, raise comes back if a handler for the signal returns, so the function has to
      // leave by itself.
      return;
    }
    try {
      r.context.assign(size, 0);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "CPU #%d failed to allocate context buffer (%d bytes)!\n", i, static_cast<int>(size));
      std::raise(SIGABRT);
      return;
    }
  }
  // Processors whose cores name the same source file share one core; a core
  // that names none shares only with processors of its own row.
  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    const char* file = row_info(r.intf, nullptr, CPU_INFO_FILE);
    // Starts as a group of its own. With slots holding core A, core B and core A, slots 0 and 2
    // both end in group 0 and save their contexts, while slot 1 stays alone in group 1 and does
    // not.
    r.core_group = i;
    r.save_context = 0;
    for (int j = 0; j < run.totalcpu; ++j) {
      if (j == i) continue;
      const CpuCoreInterface* other = run.cpu[static_cast<size_t>(j)].intf;
      const bool same = *file ? std::strcmp(file, row_info(other, nullptr, CPU_INFO_FILE)) == 0 : other == r.intf;
      if (!same) continue;
      r.save_context = 1;
      if (j < r.core_group) r.core_group = j;
    }
  }
  machine_reset();
}

// One step of the loop: a pending reset, then at most one slice. Nonzero tells the caller to stop.
int cpu_run_pass() {
  // Resets happen here, between slices, where no core is in the middle of execute.
  if (run.have_to_reset) machine_reset();
  osd_timing_switch(PROFILER_EXTRA);
  int n = 0;
  int budget = 0;
  if (timer_next_slice(&n, &budget)) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(n)];
    run.activecpu = n;
    memory_switch_cpu_context(n);
    // Comes before the opcode base is set, because read_pc has to see this processor's program
    // counter and not a sibling's.
    context_import(n);
    if (r.intf->update_opcode_base && r.intf->read_pc)
      r.intf->update_opcode_base(static_cast<int>(r.intf->read_pc()));
    osd_timing_switch(PROFILER_CPU1 + n);
    // Set before execute, since handlers called during the slice work out elapsed cycles from it.
    run.cycles_running = budget;
    // Tells with_cpu whose registers are live, so it must cover exactly the call of execute.
    run.executing_cpu = n;
    const int ran = r.intf->execute ? r.intf->execute(budget) : budget;
    run.executing_cpu = -1;
    osd_timing_switch(-1);
    // From here the buffer is the valid copy again, and timer callbacks can reach this processor
    // through with_cpu.
    context_export(n);
    memory_save_cpu_context(n);
    // Marks the time between slices, when cpu_current_total_cycles_64 reads the stored total
    // without adding a running slice.
    run.activecpu = -1;
    // Cycles cut away from the slice were not run: they count neither in
    // the local time nor in the total.
    r.totalcycles += timer_cpu_account_cycles(n, ran);
  }
  osd_timing_switch(-1);
  return run.want_quit;
}

void cpu_run_stop() {
  // Done while the cores and contexts still exist, so the store hook can read the machine's state.
  store_hiscores_if_loaded();
  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    if (r.intf->exit) r.intf->exit();
    r.context.clear();
    r.context.shrink_to_fit();
  }
}

void cpu_emulation_loop() {
  cpu_run_start();
  while (!cpu_run_pass()) {
  }
  cpu_run_stop();
}

// ---- Frame timing ----

void cpu_frame_timing_init() {
  const MachineDefinition* m = running_machine();
  // Every machine reset comes through here; without the release, the old periodic timers would go
  // on firing beside the new ones.
  timer_release(run.timeslice_timer);
  timer_release(run.refresh_timer);
  timer_release(run.vblank_timer);

  run.frame_rate = frame_rate_of_machine();
  run.frame_period = 1.0 / run.frame_rate;
  // A count of 0 or 1 both mean one slice per frame.
  const int slices = m->frame_slice_count > 1 ? m->frame_slice_count : 1;
  run.timeslice_period = 1.0 / (run.frame_rate * slices);
  run.timeslice_timer = timer_start_periodic(run.timeslice_period, 0, cpu_timeslice_callback);

  // It is never due and serves as the clock of the frame: the beam position is the time since its
  // last restart.
  run.refresh_timer = timer_start_oneshot(TIME_NEVER, 0, nullptr);

  if (m->vblank_duration != 0) {
    // With a blanking time, the visible lines share what is left of the frame. At 60 Hz with 2500
    // us of blanking and 256 lines, a line lasts (16667 - 2500) / 256, about 55.3 us.
    const double lines = static_cast<double>(m->visible_rect.max_y - m->visible_rect.min_y + 1);
    run.scanline_period = (run.frame_period - m->vblank_duration * 1e-6) / lines;
  } else {
    // Without a blanking time, the whole frame is spread over the bitmap's height: 256 lines at 60
    // Hz give about 65.1 us each.
    run.scanline_period = run.frame_period / m->bitmap_height;
  }
  run.scanlines_per_second = 1.0 / run.scanline_period;

  // Least common multiple of the interrupt counts, by adding the largest.
  int largest = 1;
  for (int i = 0; i < run.totalcpu; ++i)
    if (m->cpu[i].vblank_irq_count > largest) largest = m->cpu[i].vblank_irq_count;
  // `ticks` stays a multiple of the largest count and grows until each other count divides it.
  // Counts 2 and 3 start at 3, which 2 does not divide, and end at 6. Every growth restarts the
  // check from slot 0.
  long long ticks = largest;
  for (bool again = true; again;) {
    again = false;
    for (int i = 0; i < run.totalcpu; ++i) {
      const int count = m->cpu[i].vblank_irq_count;
      if (count >= 1 && ticks % count != 0) {
        ticks += largest;
        again = true;
        break;
      }
    }
  }
  run.vblank_ticks_per_frame = ticks > 0x7fffffff ? 0x7fffffff : static_cast<int>(ticks);

  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    const int count = m->cpu[i].vblank_irq_count;
    // With 6 ticks, a slot with 2 interrupts is due every 3 ticks and one with 3 every 2 ticks.
    // Both are due on the last tick of the frame.
    r.vblankint_multiplier = count >= 1 ? run.vblank_ticks_per_frame / count : -1;
    r.vblankint_countdown = r.vblankint_multiplier;
  }

  run.vblank_tick_period = 1.0 / (run.frame_rate * run.vblank_ticks_per_frame);
  run.vblank_timer = timer_start_periodic(run.vblank_tick_period, 0, cpu_vblank_tick_callback);
  run.vblank_countdown = run.vblank_ticks_per_frame;

  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    const CpuDefinition& def = m->cpu[i];
    timer_release(r.vblankint_timer);
    timer_release(r.timedint_timer);
    r.vblankint_timer = {};
    r.timedint_timer = {};
    // A slot without vertical-blank interrupts gets the full frame as its period, so the cycle
    // countdown works for it too.
    r.vblankint_period = 1.0 / (run.frame_rate * (def.vblank_irq_count > 1 ? def.vblank_irq_count : 1));
    r.vblankint_timer = timer_start_oneshot(TIME_NEVER, 0, nullptr);
    if (def.periodic_irq_rate != 0) {
      const int rate = def.periodic_irq_rate;
      // The number has two units: from 50000 up it is a period in nanoseconds, below that a rate
      // per second. 2000000 means every 2 ms, 400 means 400 times a second.
      r.timedint_period = rate >= 50000 ? rate * 1e-9 : rate >= 1 ? 1.0 / rate : 0.0;
      r.timedint_timer = timer_start_periodic(r.timedint_period, i, cpu_timed_interrupt_callback);
      if (!r.timedint_timer)
        log_write("CPU #%d: timed interrupt rate %d refused\n", i, rate);
    }
  }
}

int cpu_vblank_ticks_per_frame() { return run.vblank_ticks_per_frame; }

void cpu_reset_frame_state() {
  // Tried again every frame until the hook reports success, since the game may first have to set
  // up its score memory.
  if (!run.hiscoreloaded && Machine->game && Machine->game->hiscore_restore)
    run.hiscoreloaded = Machine->game->hiscore_restore();
  input_ports_compute_frame();
  const MachineDefinition* m = running_machine();
  // One less than the count, because the interrupt function runs before iloops is lowered. With 2
  // interrupts per frame it sees 1, then 0, and 0 marks the one at vertical blank. A skipped
  // processor gets -1.
  for (int i = 0; i < run.totalcpu; ++i)
    run.cpu[static_cast<size_t>(i)].iloops = timer_cpu_is_skipped(i) ? -1 : m->cpu[i].vblank_irq_count - 1;
}

// The heartbeat of the frame: raises the interrupts due on this tick and, on the last one, starts
// the vertical blank.
void cpu_vblank_tick_callback(int) {
  const MachineDefinition* m = running_machine();
  for (int i = 0; i < run.totalcpu; ++i) {
    CpuRunRecord& r = run.cpu[static_cast<size_t>(i)];
    if (m->cpu[i].vblank_irq_count >= 1) {
      if (--r.vblankint_countdown == 0) {
        // Runs before iloops drops, so that the function can tell from
        // cpu_current_vblank_interrupts_left which interrupt of the frame it is.
        if (m->cpu[i].vblank_irq_gen) cpu_apply_interrupt(i, m->cpu[i].vblank_irq_gen, 0);
        r.iloops--;
        r.vblankint_countdown = r.vblankint_multiplier;
        timer_restart(r.vblankint_timer, TIME_NEVER);
      }
    } else if (run.vblank_countdown == 1) {
      timer_restart(r.vblankint_timer, TIME_NEVER);
    }
  }

  // Comes after the loop: the last interrupts still see the old iloops before
  // cpu_reset_frame_state reloads it.
  if (--run.vblank_countdown == 0) {
    // The screen is updated either here or in cpu_vblank_end_callback, depending on this flag, so
    // once per frame.
    if (m->screen_flags & VIDEO_UPDATE_BEFORE_VBLANK) run.want_quit = machine_update_frame();
    timer_start_oneshot(m->vblank_duration * 1e-6, 0, cpu_vblank_end_callback);
    // Stays up until the timer just started fires.
    run.vblank_flag = 1;
    cpu_reset_frame_state();
    run.vblank_countdown = run.vblank_ticks_per_frame;
  }
}

void cpu_vblank_end_callback(int) {
  const MachineDefinition* m = running_machine();
  if (!(m->screen_flags & VIDEO_UPDATE_BEFORE_VBLANK)) run.want_quit = machine_update_frame();
  run.vblank_flag = 0;
  input_ports_post_vblank();
  // Counts down once per frame and acts on reaching 0. At -1 or 0 the test fails, so a watchdog
  // that is off or has already fired stays quiet.
  if (run.watchdog_counter > 0 && --run.watchdog_counter == 0) {
    log_write("reset caused by the watchdog\n");
    store_hiscores_if_loaded();
    // Sets the flag and no more: this runs inside a timer callback, and the reset itself waits for
    // the next pass.
    run.have_to_reset = 1;
  }
  run.current_frame++;
  // Makes the end of the blanking the zero point of the frame, so scanline 0 is the first one
  // after it.
  timer_restart(run.refresh_timer, TIME_NEVER);
}

// Wakes the processors that wait for the end of the time slice.
void cpu_timeslice_callback(int) { timer_fire_trigger(TRIGGER_TIMESLICE); }

void cpu_timed_interrupt_callback(int n) {
  const CpuDefinition* def = cpu_definition(n);
  if (def && valid_slot(n) && def->periodic_irq_gen) cpu_apply_interrupt(n, def->periodic_irq_gen, 0);
}

// Reloads with one second of frames: 60 at 60 Hz, with any fraction dropped. The first access also
// turns the watchdog on.
void watchdog_reload_w(int, int) { run.watchdog_counter = static_cast<int>(frame_rate_of_machine()); }

int watchdog_reload_r(int) {
  run.watchdog_counter = static_cast<int>(frame_rate_of_machine());
  return 0;
}

// ---- Interrupt functions ----

namespace {
// Answers 0 while the active processor's interrupt gate is closed. The interrupt functions look at
// the active slot, which cpu_apply_interrupt has made the target.
int level_or_none(int level) { return run.interrupt_enable[static_cast<size_t>(current_or_first() & 3)] ? level : 0; }
}  // namespace

int cpu_gen_irq() {
  const int n = current_or_first();
  const CpuCoreInterface* row = cpu_slot_interface(n);
  if (!run.interrupt_enable[static_cast<size_t>(n & 3)]) return row->no_interrupt_code;
  // An irq_code of -1000 marks a core whose interrupt code is the byte last written to the vector
  // latch.
  if (row->irq_code == -1000) return run.interrupt_vector[static_cast<size_t>(n & 3)];
  return row->irq_code;
}

int cpu_gen_nmi() {
  const int n = current_or_first();
  const CpuCoreInterface* row = cpu_slot_interface(n);
  return run.interrupt_enable[static_cast<size_t>(n & 3)] ? row->nmi_code : row->no_interrupt_code;
}

int cpu_gen_level1() { return level_or_none(1); }
int cpu_gen_level2() { return level_or_none(2); }
int cpu_gen_level3() { return level_or_none(3); }
int cpu_gen_level4() { return level_or_none(4); }
int cpu_gen_level5() { return level_or_none(5); }
int cpu_gen_level6() { return level_or_none(6); }
int cpu_gen_level7() { return level_or_none(7); }
int cpu_gen_none() { return cpu_slot_interface(current_or_first())->no_interrupt_code; }

// ---- Interrupt lines ----

namespace {

// Packs a value above a small index for a timer's single int. The unsigned arithmetic also carries
// negative codes: -1 with shift 3 and slot 2 gives -6, and the callback gets back -6 >> 3 = -1 and
// -6 & 7 = 2.
int encode(int value, int shift, int low) {
  return static_cast<int>(static_cast<unsigned>(value) * (1u << shift) + static_cast<unsigned>(low));
}

// Keeps loops and stores inside the line arrays even when a core has more lines.
int irq_line_limit(const CpuCoreInterface* row) {
  return row->irq_line_count < MAX_IRQ_LINES ? row->irq_line_count : MAX_IRQ_LINES;
}

template <int N>
int irq_acknowledge(int line) {
  if (line < 0 || line >= MAX_IRQ_LINES) return 0;
  // The callback receives just a line number, so the slot has to come from the template parameter,
  // with one instance per processor.
  int& state = run.irq_line_state[N][static_cast<size_t>(line)];
  // A held line lasts until it is acknowledged, so it is dropped here. An asserted line stays up
  // until somebody clears it.
  if (state == HOLD_LINE) {
    const CpuCoreInterface* row = run.cpu[N].intf;
    if (row->drive_irq_line) row->drive_irq_line(line, 0);
    state = CLEAR_LINE;
  }
  return run.irq_line_vector[N][static_cast<size_t>(line)];
}

IrqAckCallback ack_callback_of(int n) {
  static constexpr IrqAckCallback callbacks[MAX_CPU] = {cpu_0_irq_acknowledge, cpu_1_irq_acknowledge,
                                                       cpu_2_irq_acknowledge, cpu_3_irq_acknowledge};
  return callbacks[n & 3];
}

void queue(int param, TimerCallback callback, const char* what) {
  // Even with no delay, the request takes effect when the timer system calls back, not inside the
  // caller. Without a free timer it is dropped and logged.
  if (!timer_start_oneshot(0.0, param, callback)) log_write("%s: no free timer, request lost\n", what);
}

}  // namespace

int cpu_0_irq_acknowledge(int line) { return irq_acknowledge<0>(line); }
int cpu_1_irq_acknowledge(int line) { return irq_acknowledge<1>(line); }
int cpu_2_irq_acknowledge(int line) { return irq_acknowledge<2>(line); }
int cpu_3_irq_acknowledge(int line) { return irq_acknowledge<3>(line); }

// Turns an interrupt code into a driven line. The code comes from `function` when there is one,
// otherwise from `code`.
void cpu_apply_interrupt(int n, InterruptFunction function, int code) {
  if (!valid_slot(n)) return;
  with_cpu(n, [&] {
    const CpuCoreInterface* row = run.cpu[static_cast<size_t>(n)].intf;
    // Called with the target active, because the cpu_gen functions read the gate and the row of
    // the active processor.
    if (function) code = function();
    if (code == row->no_interrupt_code) return;
    if (code == row->nmi_code) {
      cpu_manualnmicallback(encode(PULSE_LINE, 3, n));
      return;
    }
    int line = 0;
    int vector = code;
    switch (cpu_type_of(cpu_definition(n)->type_and_flags)) {
      case CPU_M6800:
      case CPU_M6808:
      case CPU_TMS34010:
        line = code == 4 ? 1 : 0;
        break;
      case CPU_M68000:
        line = code >= 1 && code <= 7 ? code : 0;
        vector = -1;
        break;
      default:
        break;
    }
    // Stored before the line is raised, so that the acknowledge finds the new vector.
    if (line < irq_line_limit(row)) run.irq_line_vector[static_cast<size_t>(n)][static_cast<size_t>(line)] = vector;
    cpu_manualirqcallback(encode(HOLD_LINE, 6, (n & 7) * 8 + line));
  });
}

void cpu_manualnmicallback(int param) {
  // The slot is in bits 0-2 and the line state above them, as packed by encode with shift 3.
  const int n = param & 7;
  const int state = param >> 3;
  if (!valid_slot(n)) {
    log_write("cpu_manualnmicallback cpu #%d does not exist\n", n);
    return;
  }
  with_cpu(n, [&] {
    const CpuCoreInterface* row = run.cpu[static_cast<size_t>(n)].intf;
    if (!row->drive_nmi_line) return;
    switch (state) {
      case CLEAR_LINE: row->drive_nmi_line(0); break;
      case ASSERT_LINE:
      case HOLD_LINE: row->drive_nmi_line(1); break;
      case PULSE_LINE:
        // A pulse is a rise and an immediate fall, enough for an input that reacts to the edge.
        row->drive_nmi_line(1);
        row->drive_nmi_line(0);
        break;
      default: log_write("cpu_manualnmicallback cpu #%d unknown state %d\n", n, state);
    }
  });
  // Wakes a processor waiting for an interrupt, whether or not its program accepts this one.
  // Clearing a line wakes nobody.
  if (state != CLEAR_LINE) timer_fire_trigger(TRIGGER_INT + n);
}

void cpu_manualirqcallback(int param) {
  const int line = param & 7;
  const int n = (param >> 3) & 7;
  const int state = param >> 6;
  if (!valid_slot(n)) {
    log_write("cpu_manualirqcallback cpu #%d does not exist\n", n);
    return;
  }
  with_cpu(n, [&] {
    const CpuCoreInterface* row = run.cpu[static_cast<size_t>(n)].intf;
    // Recorded before the core is driven: if the core accepts the interrupt at once,
    // irq_acknowledge has to find HOLD_LINE here to release it.
    run.irq_line_state[static_cast<size_t>(n)][static_cast<size_t>(line)] = state;
    if (!row->drive_irq_line) return;
    switch (state) {
      case CLEAR_LINE: row->drive_irq_line(line, 0); break;
      case ASSERT_LINE:
      case HOLD_LINE: row->drive_irq_line(line, 1); break;
      case PULSE_LINE:
        row->drive_irq_line(line, 1);
        row->drive_irq_line(line, 0);
        break;
      default:
        log_write("cpu_manualirqcallback cpu #%d, line %d, unknown state %d\n", n, line, state);
    }
  });
  if (state != CLEAR_LINE) timer_fire_trigger(TRIGGER_INT + n);
}

void cpu_apply_internal_interrupt(int n, int type) {
  if (!valid_slot(n)) return;
  with_cpu(n, [&] {
    const CpuCoreInterface* row = run.cpu[static_cast<size_t>(n)].intf;
    if (row->raise_internal_interrupt) row->raise_internal_interrupt(type);
  });
  // Fired even when the core has no such entry, so a waiting processor wakes in either case.
  timer_fire_trigger(TRIGGER_INT + n);
}

// Drops the NMI line and the interrupt lines without firing a trigger, so a waiting processor
// sleeps on.
void cpu_apply_clear_lines(int n) {
  if (!valid_slot(n)) return;
  with_cpu(n, [&] {
    const CpuCoreInterface* row = run.cpu[static_cast<size_t>(n)].intf;
    if (row->drive_nmi_line) row->drive_nmi_line(0);
    if (row->drive_irq_line)
      for (int line = 0; line < irq_line_limit(row); ++line) row->drive_irq_line(line, 0);
  });
}

// Resets one core and leaves its cycle total, interrupt gate and vectors alone, unlike
// machine_reset.
void cpu_apply_reset(int n) {
  if (!valid_slot(n)) return;
  with_cpu(n, [&] {
    const CpuCoreInterface* row = run.cpu[static_cast<size_t>(n)].intf;
    if (row->reset) row->reset(cpu_definition(n)->reset_arg);
    // Put back after the reset, in the same order as in machine_reset, so that acknowledges still
    // reach this slot.
    if (row->install_ack_callback) row->install_ack_callback(ack_callback_of(n));
  });
}

// Undoes the packing of cpu_queue_interrupt. The null function makes cpu_apply_interrupt use the
// code as given.
void cpu_interrupt_callback(int param) { cpu_apply_interrupt(param & 7, nullptr, param >> 3); }
void cpu_internal_interrupt_callback(int param) { cpu_apply_internal_interrupt(param & 7, param >> 3); }
void cpu_clear_lines_callback(int n) { cpu_apply_clear_lines(n); }
void cpu_reset_callback(int n) { cpu_apply_reset(n); }

void cpu_queue_nmi_line(int n, int state) {
  // Just the low three bits of n fit, so 9 would address slot 1; a slot not in use is refused when
  // the timer calls back.
  queue(encode(state, 3, n & 7), cpu_manualnmicallback, "cpu_queue_nmi_line");
}

void cpu_queue_irq_line(int n, int line, int state) {
  queue(encode(state, 6, (n & 7) * 8 + (line & 7)), cpu_manualirqcallback, "cpu_queue_irq_line");
}

void cpu_queue_interrupt(int n, int code) {
  queue(encode(code, 3, n & 7), cpu_interrupt_callback, "cpu_queue_interrupt");
}

void cpu_queue_internal_interrupt(int n, int type) {
  queue(encode(type, 3, n & 7), cpu_internal_interrupt_callback, "cpu_queue_internal_interrupt");
}

// Passes the slot unpacked; the range is checked in cpu_apply_clear_lines.
void cpu_queue_clear_lines(int n) { queue(n, cpu_clear_lines_callback, "cpu_queue_clear_lines"); }
void cpu_queue_reset(int n) { queue(n, cpu_reset_callback, "cpu_queue_reset"); }

void cpu_set_ack_vector(int n, int line, int vector) {
  // Slot and line wrap into range instead of being refused; a line the core does not have is
  // ignored below.
  n &= 3;
  line &= 7;
  if (line >= irq_line_limit(cpu_slot_interface(n))) return;
  run.irq_line_vector[static_cast<size_t>(n)][static_cast<size_t>(line)] = vector;
}

// The offset is the line number, so a handler mapped over eight addresses sets one vector per
// address.
void cpu_0_ack_vector_w(int offset, int data) { cpu_set_ack_vector(0, offset & 7, data); }
void cpu_1_ack_vector_w(int offset, int data) { cpu_set_ack_vector(1, offset & 7, data); }
void cpu_2_ack_vector_w(int offset, int data) { cpu_set_ack_vector(2, offset & 7, data); }
void cpu_3_ack_vector_w(int offset, int data) { cpu_set_ack_vector(3, offset & 7, data); }

void cpu_irq_gate_w(int, int data) {
  const int n = current_or_first() & 3;
  // Any nonzero value opens the gate. Closing it also queues the clearing of the lines, so a
  // request raised earlier does not remain pending.
  run.interrupt_enable[static_cast<size_t>(n)] = data;
  if (data == 0) cpu_queue_clear_lines(n);
}

void cpu_irq_vector_latch_w(int, int data) {
  const int n = current_or_first() & 3;
  // Rewriting the same vector must not cancel a pending interrupt; a different one clears the
  // lines, as the old request belonged to the old vector.
  if (data == run.interrupt_vector[static_cast<size_t>(n)]) return;
  run.interrupt_vector[static_cast<size_t>(n)] = data;
  cpu_queue_clear_lines(n);
}

int cpu_irq_line_state(int n, int line) {
  // Checked against the array sizes, not the processors in use, so empty slots can be read too.
  if (n < 0 || n >= MAX_CPU || line < 0 || line >= MAX_IRQ_LINES) return 0;
  return run.irq_line_state[static_cast<size_t>(n)][static_cast<size_t>(line)];
}

int cpu_ack_vector(int n, int line) {
  if (n < 0 || n >= MAX_CPU || line < 0 || line >= MAX_IRQ_LINES) return 0;
  return run.irq_line_vector[static_cast<size_t>(n)][static_cast<size_t>(line)];
}

// ---- Services for handlers: the active processor ----

namespace {

// Runs `op` with the active processor, or with processor 0 made current
// when none is executing.
template <typename Op>
auto on_current(Op&& op) {
  // The row is looked up before the switch and handed to `op`, which thus does not have to find
  // its processor again.
  const int n = current_or_first();
  const CpuCoreInterface* row = cpu_slot_interface(n);
  // A void result cannot be kept in a variable across with_cpu, so such calls take their own
  // branch.
  if constexpr (std::is_void_v<decltype(op(row))>) {
    with_cpu(n, [&] { op(row); });
  } else {
    decltype(op(row)) result{};
    with_cpu(n, [&] { result = op(row); });
    return result;
  }
}

// Cores without a counter read as having no cycles left.
int counter_of(const CpuCoreInterface* row) { return row->cycle_counter ? *row->cycle_counter : 0; }

}  // namespace

int cpu_count() { return run.totalcpu; }
int cpu_current_index() { return current_or_first(); }
// Changes the index alone: neither registers nor memory are switched, unlike in with_cpu.
void cpu_current_set_index(int index) { run.activecpu = index; }

unsigned cpu_current_pc() {
  return on_current([](const CpuCoreInterface* row) { return row->read_pc ? row->read_pc() : 0u; });
}
void cpu_current_set_pc(unsigned pc) {
  on_current([&](const CpuCoreInterface* row) { if (row->write_pc) row->write_pc(pc); });
}
unsigned cpu_current_sp() {
  return on_current([](const CpuCoreInterface* row) { return row->read_sp ? row->read_sp() : 0u; });
}
void cpu_current_set_sp(unsigned sp) {
  on_current([&](const CpuCoreInterface* row) { if (row->write_sp) row->write_sp(sp); });
}
unsigned cpu_current_reg(int regnum) {
  return on_current([&](const CpuCoreInterface* row) { return row->read_register ? row->read_register(regnum) : 0u; });
}
void cpu_current_set_reg(int regnum, unsigned value) {
  on_current([&](const CpuCoreInterface* row) { if (row->write_register) row->write_register(regnum, value); });
}
// Returns the size the core reports, as cpu_run_start uses it with a null buffer.
unsigned cpu_current_get_context(void* buffer) {
  return on_current([&](const CpuCoreInterface* row) { return row->export_context ? row->export_context(buffer) : 0u; });
}
void cpu_current_set_context(const void* buffer) {
  // A null buffer is ignored, so the registers stay as they are.
  on_current([&](const CpuCoreInterface* row) { if (row->import_context && buffer) row->import_context(buffer); });
}

// With a budget of 1000 and 300 cycles left, 700 have run. The figure is meaningful during a
// slice.
int cpu_current_cycles_run() { return run.cycles_running - counter_of(cpu_slot_interface(current_or_first())); }
int cpu_current_cycles_left() { return counter_of(cpu_slot_interface(current_or_first())); }

int64_t cpu_current_total_cycles_64() {
  const int n = current_or_first();
  const int64_t total = run.cpu[static_cast<size_t>(n)].totalcycles;
  // Between slices the last slice is already in the total.
  if (run.activecpu < 0) return total;
  // Adds the part of the slice already run: 5000 before it, a budget of 1000 and 300 left give
  // 5700.
  return total + run.cycles_running - counter_of(cpu_slot_interface(n));
}

int cpu_current_total_cycles() { return int_view(cpu_current_total_cycles_64()); }

// The fraction is dropped: 4 MHz at 60 Hz gives 66666 cycles.
int cpu_current_cycles_per_frame() { return to_int(run.frame_period * timer_cpu_clock(current_or_first())); }
int cpu_current_cycles_per_scanline() { return to_int(run.scanline_period * timer_cpu_clock(current_or_first())); }

int cpu_current_cycles_to_vblank_interrupt() {
  const int n = current_or_first();
  const CpuRunRecord& r = run.cpu[static_cast<size_t>(n)];
  // The rest of the interrupt period in this processor's cycles. If the interrupt is late the
  // value turns negative, and 0 is returned.
  const int cycles = to_int((r.vblankint_period - timer_since_start(r.vblankint_timer)) * timer_cpu_clock(n));
  return cycles > 0 ? cycles : 0;
}

int cpu_current_cycles_to_frame_end() {
  const int n = current_or_first();
  // Measured from the end of the last vertical blank, where refresh_timer is restarted.
  const int cycles = to_int((run.frame_period - timer_since_start(run.refresh_timer)) * timer_cpu_clock(n));
  return cycles > 0 ? cycles : 0;
}

int cpu_current_vblank_interrupts_left() { return run.cpu[static_cast<size_t>(current_or_first())].iloops; }

namespace {
int instruction_text_of(int n, char* out, size_t out_size, unsigned address) {
  const CpuCoreInterface* row = cpu_slot_interface(n);
  if (!out || out_size == 0) return 0;
  // Every later exit leaves an empty text rather than old bytes in the buffer.
  out[0] = '\0';
  const CpuDefinition* def = cpu_definition(n);
  if (!row->instruction_text || !memory_opcode_base || !def) return 0;
  // The TMS34010 addresses bits, so 0x100 there is byte 0x20. The untouched address still goes to
  // the core as the instruction's own.
  const unsigned offset = cpu_type_of(def->type_and_flags) == CPU_TMS34010 ? address / 8 : address;
  // Reads through the current opcode base, so processor n has to be current when this is called.
  return row->instruction_text(memory_opcode_base + offset, out, out_size, address);
}
}  // namespace

int cpu_current_instruction_text(char* out, size_t out_size, unsigned address) {
  if (run.activecpu < 0) return 0;
  return instruction_text_of(run.activecpu, out, out_size, address);
}

// ---- Suspending and waking ----

void cpu_set_running(int n, int running) {
  if (n < 0 || n >= MAX_CPU) return;
  const CpuDefinition* def = cpu_definition(n);
  // With sound off an audio processor stays as it is, whatever the machine's handlers ask for.
  if (def && (def->type_and_flags & CPU_AUDIO_CPU) && Machine->sample_rate == 0) return;
  timer_cpu_skip(n, running == 0);
}

int cpu_is_running(int n) {
  if (n < 0 || n >= MAX_CPU) return 0;
  return timer_cpu_is_skipped(n) ? 0 : 1;
}

void cpu_current_skip_until_trigger(int trigger) { timer_cpu_skip_until_trigger(current_or_first(), trigger); }
void cpu_current_defer_until_trigger(int trigger) { timer_cpu_defer_until_trigger(current_or_first(), trigger); }
// Each slot has its own trigger, fired when one of its interrupt lines is raised, so one
// processor's interrupt does not wake another.
void cpu_current_skip_until_interrupt() { cpu_current_skip_until_trigger(TRIGGER_INT + current_or_first()); }
void cpu_current_defer_until_interrupt() { cpu_current_defer_until_trigger(TRIGGER_INT + current_or_first()); }
void cpu_current_skip_until_timeslice_end() { cpu_current_skip_until_trigger(TRIGGER_TIMESLICE); }
void cpu_current_defer_until_timeslice_end() { cpu_current_defer_until_trigger(TRIGGER_TIMESLICE); }

void cpu_current_skip_for_time(double seconds) {
  // Each wait takes the next of 256 trigger numbers, so the timer of one wait does not end another
  // that overlaps it.
  const int trigger = TRIGGER_SKIP_FOR_TIME + run.skip_trigger_counter;
  // The wait is set up before its timer is started, so the trigger cannot fire with nobody waiting
  // for it.
  cpu_current_skip_until_trigger(trigger);
  timer_start_oneshot(seconds, trigger, cpu_trigger_timer_callback);
  run.skip_trigger_counter = (run.skip_trigger_counter + 1) & 0xff;
}

void cpu_current_defer_for_time(double seconds) {
  const int trigger = TRIGGER_DEFER_FOR_TIME + run.defer_trigger_counter;
  cpu_current_defer_until_trigger(trigger);
  timer_start_oneshot(seconds, trigger, cpu_trigger_timer_callback);
  run.defer_trigger_counter = (run.defer_trigger_counter + 1) & 0xff;
}

void cpu_trigger_after(double seconds, int trigger) {
  timer_start_oneshot(seconds, trigger, cpu_trigger_timer_callback);
}

void cpu_trigger_timer_callback(int trigger) { timer_fire_trigger(trigger); }

int machine_request_reset() {
  // Stored now, because machine_reset clears the loaded flag without saving.
  store_hiscores_if_loaded();
  run.have_to_reset = 1;
  return 0;
}

// ---- Beam and frame ----

int cpu_frame_elapsed_scale(int value) {
  // Scales the elapsed part of the frame to `value`, held at `value` if the frame overruns. At 60
  // Hz, 7.1 ms into the frame, 100 gives 42.
  const int scaled = to_int(timer_since_start(run.refresh_timer) * value * run.frame_rate);
  if (value >= 0) return scaled > value ? value : scaled;
  return scaled < value ? value : scaled;
}

// Not limited to the visible lines: the count goes on during the blanking, until refresh_timer
// restarts.
int cpu_beam_scanline() { return to_int(timer_since_start(run.refresh_timer) * run.scanlines_per_second); }

double cpu_time_to_scanline(int line) {
  double t = timer_started_at(run.refresh_timer) + run.scanline_period * line;
  const double now = timer_now();
  if (t <= now) t += run.frame_period;
  const double d = t - now;
  // A wait of practically nothing becomes a full frame, so a handler that sets itself up again for
  // the current line does not fire repeatedly at the same moment.
  return d < 1e-9 ? run.frame_period : d;
}

double cpu_scanline_duration() { return run.scanline_period; }

int cpu_beam_x() {
  const double elapsed = timer_since_start(run.refresh_timer);
  const int line = to_int(elapsed * run.scanlines_per_second);
  const MachineDefinition* m = running_machine();
  const double width = m ? m->bitmap_width : 0;
  // The time since the line began, as a part of the line's length, times the bitmap width.
  return to_int((elapsed - run.scanline_period * line) * run.scanlines_per_second * width);
}

int cpu_in_vblank() { return run.vblank_flag; }
int cpu_frame_number() { return int_view(run.current_frame); }
int64_t cpu_frame_number_64() { return run.current_frame; }

// ---- Information ----

namespace {

constexpr char default_window_layout[20] = {0, 0, 80, 5, 0, 5, 24, 17, 25, 5, 55, 8, 25, 14, 55, 8, 0, 23, 80, 1};
// The layout as a text of the info interface; a zero byte inside must not
// end it early, so it is handed out with its own storage.
const char* default_window_text() { return default_window_layout; }

// Accepts a type with its flag bits still on it. Unlike row_for_type it gives null for an unknown
// type, which the callers turn into 0 or an empty text.
const CpuCoreInterface* model_row(int type) {
  type &= ~static_cast<int>(CPU_FLAGS_MASK);
  if (type < 0 || type >= CPU_COUNT) return nullptr;
  return row_for_type(type);
}

const CpuCoreInterface* slot_row(int n) { return valid_slot(n) ? run.cpu[static_cast<size_t>(n)].intf : nullptr; }

unsigned mask_of(int bits) {
  if (bits <= 0) return 0;
  // Shifting a 32-bit value by 32 is undefined, so the full mask needs its own case. 16 bits give
  // 0xffff.
  if (bits >= 32) return 0xffffffffu;
  return (1u << bits) - 1;
}

const char* text_or_empty(const CpuCoreInterface* row, int code) { return row ? row_info(row, nullptr, code) : ""; }

const char* window_text(const CpuCoreInterface* row) {
  // The default layout stands in for a missing row; a row that has no layout of its own answers an
  // empty text.
  return row ? row_info(row, nullptr, CPU_INFO_WIN_LAYOUT) : default_window_text();
}

}  // namespace

int cpu_current_address_lines() { return cpu_slot_interface(current_or_first())->address_lines; }
unsigned cpu_current_address_mask() { return mask_of(cpu_current_address_lines()); }
int cpu_current_byte_order() { return cpu_slot_interface(current_or_first())->byte_order; }
int cpu_current_instruction_alignment() { return cpu_slot_interface(current_or_first())->instruction_alignment; }
int cpu_current_longest_instruction() { return cpu_slot_interface(current_or_first())->longest_instruction; }

const char* cpu_current_info(int code) {
  // Between slices no processor is active, and the answer is empty instead of falling back to slot
  // 0.
  if (run.activecpu < 0) return "";
  return row_info(cpu_slot_interface(run.activecpu), nullptr, code);
}
const char* cpu_current_name() { return cpu_current_info(CPU_INFO_NAME); }
const char* cpu_current_family() { return cpu_current_info(CPU_INFO_FAMILY); }
const char* cpu_current_version() { return cpu_current_info(CPU_INFO_VERSION); }
const char* cpu_current_source_path() { return cpu_current_info(CPU_INFO_FILE); }
const char* cpu_current_credits() { return cpu_current_info(CPU_INFO_CREDITS); }
const char* cpu_current_debugger_register_order() { return cpu_current_info(CPU_INFO_REG_LAYOUT); }
const char* cpu_current_debugger_window_placement() { return cpu_current_info(CPU_INFO_WIN_LAYOUT); }
const char* cpu_current_flags() { return cpu_current_info(CPU_INFO_FLAGS); }

int cpu_model_address_lines(int type) { const auto* r = model_row(type); return r ? r->address_lines : 0; }
unsigned cpu_model_address_mask(int type) { return mask_of(cpu_model_address_lines(type)); }
int cpu_model_byte_order(int type) { const auto* r = model_row(type); return r ? r->byte_order : 0; }
int cpu_model_instruction_alignment(int type) { const auto* r = model_row(type); return r ? r->instruction_alignment : 0; }
int cpu_model_longest_instruction(int type) { const auto* r = model_row(type); return r ? r->longest_instruction : 0; }
const char* cpu_model_name(int type) { return text_or_empty(model_row(type), CPU_INFO_NAME); }
const char* cpu_model_family(int type) { return text_or_empty(model_row(type), CPU_INFO_FAMILY); }
const char* cpu_model_version(int type) { return text_or_empty(model_row(type), CPU_INFO_VERSION); }
const char* cpu_model_source_path(int type) { return text_or_empty(model_row(type), CPU_INFO_FILE); }
const char* cpu_model_credits(int type) { return text_or_empty(model_row(type), CPU_INFO_CREDITS); }
const char* cpu_model_debugger_register_order(int type) { return text_or_empty(model_row(type), CPU_INFO_REG_LAYOUT); }
const char* cpu_model_debugger_window_placement(int type) { return window_text(model_row(type)); }

int cpu_slot_address_lines(int n) { const auto* r = slot_row(n); return r ? r->address_lines : 0; }
unsigned cpu_slot_address_mask(int n) { return mask_of(cpu_slot_address_lines(n)); }
int cpu_slot_byte_order(int n) { const auto* r = slot_row(n); return r ? r->byte_order : 0; }
int cpu_slot_instruction_alignment(int n) { const auto* r = slot_row(n); return r ? r->instruction_alignment : 0; }
int cpu_slot_longest_instruction(int n) { const auto* r = slot_row(n); return r ? r->longest_instruction : 0; }
const char* cpu_slot_name(int n) { return text_or_empty(slot_row(n), CPU_INFO_NAME); }
const char* cpu_slot_family(int n) { return text_or_empty(slot_row(n), CPU_INFO_FAMILY); }
const char* cpu_slot_version(int n) { return text_or_empty(slot_row(n), CPU_INFO_VERSION); }
const char* cpu_slot_source_path(int n) { return text_or_empty(slot_row(n), CPU_INFO_FILE); }
const char* cpu_slot_credits(int n) { return text_or_empty(slot_row(n), CPU_INFO_CREDITS); }
const char* cpu_slot_debugger_register_order(int n) { return text_or_empty(slot_row(n), CPU_INFO_REG_LAYOUT); }
const char* cpu_slot_debugger_window_placement(int n) { return window_text(slot_row(n)); }

const char* cpu_slot_info(int n, int code) {
  const CpuCoreInterface* row = slot_row(n);
  if (!row) return "";
  const char* text = "";
  // With a null context the core tells what it holds itself, so processor n has to be loaded
  // first.
  with_cpu(n, [&] { text = row_info(row, nullptr, code); });
  return text;
}
const char* cpu_slot_flags(int n) { return cpu_slot_info(n, CPU_INFO_FLAGS); }

// ---- Any processor ----

unsigned cpu_slot_reg(int n, int regnum) {
  const CpuCoreInterface* row = slot_row(n);
  if (!row || !row->read_register) return 0;
  unsigned value = 0;
  // Works on a processor that is not running too: its saved registers are loaded for the read and
  // put back afterwards.
  with_cpu(n, [&] { value = row->read_register(regnum); });
  return value;
}

void cpu_slot_set_reg(int n, int regnum, unsigned value) {
  const CpuCoreInterface* row = slot_row(n);
  if (!row || !row->write_register) return;
  // The new value reaches the saved context, because with_cpu exports after the call.
  with_cpu(n, [&] { row->write_register(regnum, value); });
}

int cpu_slot_instruction_text(int n, char* out, size_t out_size, unsigned address) {
  if (!slot_row(n)) return 0;
  int length = 0;
  // Made current first, since the text is read through the memory of the current processor.
  with_cpu(n, [&] { length = instruction_text_of(n, out, out_size, address); });
  return length;
}

// The pointer stays owned by the slot and is valid until cpu_run_stop. For a core that is not
// shared, slices do not export into it, so it does not follow the registers; cpu_context_is_shared
// tells the two cases apart.
uint8_t* cpu_context_buffer(int n) {
  if (!valid_slot(n) || run.cpu[static_cast<size_t>(n)].context.empty()) return nullptr;
  return run.cpu[static_cast<size_t>(n)].context.data();
}

size_t cpu_context_size(int n) { return valid_slot(n) ? run.cpu[static_cast<size_t>(n)].context.size() : 0; }

int cpu_context_is_shared(int n) { return valid_slot(n) ? run.cpu[static_cast<size_t>(n)].save_context : 0; }

// ---- Register dumps ----

namespace {

// Appends formatted text to a fixed buffer. `used` stays below `size`, which leaves room for the
// closing zero.
struct TextOut {
  char* buffer;
  size_t size;
  size_t used = 0;
  void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

void TextOut::add(const char* format, ...) {
  // A full buffer drops further text without an error.
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
  // vsnprintf answers the length it wanted, not what it wrote. With size 4096 and 4090 used, a
  // text of 20 would pass the end, so `used` stops at 4095.
  if (n > 0) used = used + static_cast<size_t>(n) < size ? used + static_cast<size_t>(n) : size - 1;
}

// The dump of processor n, which the caller has made current; the header
// names `shown_index`.
void register_dump_into(int n, int shown_index, char* buffer, size_t size) {
  const CpuCoreInterface* row = cpu_slot_interface(n);
  TextOut out{buffer, size};
  buffer[0] = '\0';
  out.add("CPU #%d [%s]\n", shown_index, row_info(row, nullptr, CPU_INFO_NAME));
  const char* layout = row_info(row, nullptr, CPU_INFO_REG_LAYOUT);
  int column = 0;
  // The layout is a list of register codes ended by 0; the limit of 256 holds if the end mark is
  // missing.
  for (size_t i = 0; i < 256 && layout[i] != 0; ++i) {
    // char may be signed, and 0xff would then read as -1 and miss the line-break test.
    const uint8_t reg = static_cast<uint8_t>(layout[i]);
    if (reg == 0xff) {
      out.add("\n");
      column = 0;
      continue;
    }
    const char* text = row_info(row, nullptr, reg);
    const int length = static_cast<int>(std::strlen(text));
    // Registers without a text take no space in the line.
    if (length == 0) continue;
    // Wraps before the text would pass column 79: at column 72, a text of 8 and its space would
    // reach 81.
    if (column + length + 1 > 79) {
      out.add("\n");
      column = 0;
    }
    out.add("%s ", text);
    column += length + 1;
  }
  const unsigned pc = row->read_pc ? row->read_pc() : 0;
  // One hex digit for every four address lines, rounded up: 16 lines give 4 digits, 24 give 6.
  out.add("\n%0*X: ", (row->address_lines + 3) / 4, pc);
  char text[256];
  text[0] = '\0';
  instruction_text_of(n, text, sizeof text, pc);
  out.add("%s\n\n", text);
}

}  // namespace

const char* cpu_current_register_dump() {
  const int n = current_or_first();
  // The header names the active index as it stands (-1 while none runs).
  const int shown = run.activecpu;
  // `shown` is read beforehand, because with_cpu changes the active index for the length of the
  // call.
  with_cpu(n, [&] { register_dump_into(n, shown, run.dump_text, sizeof run.dump_text); });
  // Points into `run`, so the next call overwrites the text.
  return run.dump_text;
}

const char* cpu_slot_register_dump(int n) {
  // Emptied first, so that a slot not in use returns an empty text and not the previous dump.
  run.slot_dump_text[0] = '\0';
  if (!valid_slot(n)) return run.slot_dump_text;
  with_cpu(n, [&] { register_dump_into(n, n, run.slot_dump_text, sizeof run.slot_dump_text); });
  return run.slot_dump_text;
}

void cpu_register_dump_all() {
  const MachineDefinition* m = running_machine();
  if (!m) return;
  for (int n = 0; n < MAX_CPU && n < run.totalcpu; ++n) {
    if (cpu_type_of(m->cpu[n].type_and_flags) == 0) continue;
    // Each dump is printed before the next one reuses the buffer.
    std::fputs(cpu_slot_register_dump(n), stderr);
  }
  std::fflush(stderr);
}
