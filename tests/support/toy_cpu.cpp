/*
 * Provides processors that tests can script in place of emulated ones. An instruction only uses up
 * cycles, advances the program counter and calls the test's hook. Two instances keep separate
 * contexts but write to one event list, which shows resets, interrupts and, on request, execute
 * calls in the order they happened. ToyMachine installs its definitions and processor rows in the
 * global tables and restores the earlier ones at the end; processors are added before start().
 */
#include "support/toy_cpu.h"

#include <array>
#include <cstdio>

#include "machine/timer.h"

namespace {

std::vector<ToyEvent> events;
bool log_executes = false;

void record(ToyEventKind kind, int value, int vector) {
  // The index is that of the scheduler's current processor, not of the toy instance, which several
  // processors can share.
  events.push_back({cpu_current_index(), kind, value, vector, timer_now()});
}

// The core interface holds plain function pointers with no object to pass, so the state is static.
// The parameter gives each instance its own copy.
template <int I>
struct Toy {
  static inline ToyContext ctx;
  static inline int icount = 0;
  static inline ToyConfig config;
  static inline std::function<void(int)> hook;

  // Lines changed since the last look; keeps the per-instruction cost low
  // for the benchmarks.
  static inline bool lines_changed = false;

  static void take_interrupts() {
    if (!lines_changed) return;
    lines_changed = false;
    if (ctx.nmi_pending) {
      ctx.nmi_pending = 0;
      record(ToyEventKind::Nmi, 0, 0);
      return;
    }
    for (int line = 0; line < 8; ++line) {
      // A line is taken once each time it is raised; while it stays up, irq_taken keeps it from
      // being taken again.
      if (!ctx.irq_line[line] || ctx.irq_taken[line]) continue;
      // Marked before the callback runs: if that lowers the line, drive_irq_line clears the mark,
      // and setting it afterwards would block the next request.
      ctx.irq_taken[line] = 1;
      const int vector = ctx.ack ? ctx.ack(line) : 0;
      record(ToyEventKind::Irq, line, vector);
      lines_changed = true;  // another line may be waiting
      return;
    }
  }

  static void reset(const void*) {
    // Only the reset count survives. The acknowledge callback is cleared with the rest of the
    // context, so it has to be installed after a reset.
    const int resets = ctx.resets + 1;
    ctx = ToyContext{};
    ctx.resets = resets;
    record(ToyEventKind::Reset, 0, 0);
  }
  static void exit() {}
  static int execute(int cycles) {
    icount = cycles;
    if (log_executes) record(ToyEventKind::Execute, cycles, 0);
    take_interrupts();
    // At least one instruction runs, and the last may overrun: 10 cycles in steps of 4 go 6, 2,
    // -2, and 12 is returned. The configuration decides whether to stop at exactly 0: 8 cycles end
    // after two instructions, or after three with stop_below_zero.
    do {
      icount -= config.instruction_cycles;
      ctx.pc++;
      // The hook runs before the interrupt check, so a line it raises can be taken before the next
      // instruction.
      if (hook) hook(cpu_current_index());
      take_interrupts();
    } while (config.stop_below_zero ? icount >= 0 : icount > 0);
    // The interface exposes icount as the cycle counter, so a change made to it during the run
    // also changes this result.
    return cycles - icount;
  }
  static unsigned export_context(void* buffer) {
    // A null buffer only asks for the size.
    if (buffer) *static_cast<ToyContext*>(buffer) = ctx;
    return sizeof(ToyContext);
  }
  static void import_context(const void* buffer) {
    ctx = *static_cast<const ToyContext*>(buffer);
    // The loaded context may bring waiting lines with it, so the next check must look at them.
    lines_changed = true;
  }
  static unsigned read_pc() { return ctx.pc; }
  static void write_pc(unsigned pc) { ctx.pc = pc; }
  static unsigned read_sp() { return ctx.sp; }
  static void write_sp(unsigned sp) { ctx.sp = sp; }
  static unsigned read_register(int n) { return n >= 1 && n <= 4 ? ctx.reg[n - 1] : 0; }
  static void write_register(int n, unsigned v) {
    if (n >= 1 && n <= 4) ctx.reg[n - 1] = v;
  }
  static void drive_nmi_line(int level) {
    // Only the change from low to high makes an NMI pending; holding the line up adds no second
    // one.
    if (level && !ctx.nmi_line) ctx.nmi_pending = 1;
    ctx.nmi_line = level;
    lines_changed = true;
  }
  static void drive_irq_line(int line, int level) {
    if (line < 0 || line >= 8) return;
    ctx.irq_line[line] = level;
    if (!level) ctx.irq_taken[line] = 0;
    lines_changed = true;
  }
  static void install_ack_callback(IrqAckCallback callback) { ctx.ack = callback; }
  static void raise_internal_interrupt(int type) { record(ToyEventKind::InternalInterrupt, type, 0); }
  static const char* info(const void* context, int code) {
    // Each register has its own buffer, so the texts of all four can be used together. Asking for
    // the same register again overwrites its text.
    static char text[4][16];
    const ToyContext& c = context ? *static_cast<const ToyContext*>(context) : ctx;
    static const char layout[] = {1, 2, static_cast<char>(0xff), 3, 4, 0};
    if (code >= 1 && code <= 4) {
      std::snprintf(text[code - 1], sizeof text[0], "R%d:%04X", code, c.reg[code - 1]);
      return text[code - 1];
    }
    switch (code) {
      case CPU_INFO_FLAGS: return "toyflags";
      case CPU_INFO_NAME: return I == 0 ? "ToyA" : "ToyB";
      case CPU_INFO_FAMILY: return "Toy";
      case CPU_INFO_VERSION: return "1.0";
      case CPU_INFO_FILE: return I == 0 ? "tests/support/toy_cpu.cpp#a" : "tests/support/toy_cpu.cpp#b";
      case CPU_INFO_REG_LAYOUT: return layout;
      default: return "";
    }
  }
  static int instruction_text(const uint8_t*, char* out, size_t size, unsigned address) {
    std::snprintf(out, size, "TOY %X", address);
    // One byte per instruction, matching the step of pc in execute.
    return 1;
  }
  static void update_opcode_base(int) {}
};

struct TypeValues {
  int irq_lines, no_int, irq, nmi, address_lines, byte_order, alignment, longest, l1, l2, ignored;
};
// Indexed by processor type, so the entries must follow the order of the type numbers.
constexpr TypeValues type_values[CPU_COUNT] = {
    {1, 0, -1, -1, 16, 0, 1, 1, 12, 4, 0},     {1, -1, -1000, -2, 16, 0, 1, 4, 12, 4, 0},
    {2, 0, 1, 2, 16, 1, 1, 4, 12, 4, 0},        {2, 0, 1, 2, 16, 1, 1, 4, 12, 4, 0},
    {8, 0, -1, -1, 24, 1, 2, 10, 15, 8, 1},     {2, 0, 2, -1, 29, 0, 16, 80, 19, 8, 2},
};

template <int I>
CpuCoreInterface make_row(int type) {
  using T = Toy<I>;
  // Behaviour comes from the toy instance, traits from the type, so one toy can take the place of
  // any type.
  const TypeValues& v = type_values[type];
  return CpuCoreInterface{
      .type_id = type,
      .reset = T::reset,
      .exit = T::exit,
      .execute = T::execute,
      .export_context = T::export_context,
      .import_context = T::import_context,
      .read_pc = T::read_pc,
      .write_pc = T::write_pc,
      .read_sp = T::read_sp,
      .write_sp = T::write_sp,
      .read_register = T::read_register,
      .write_register = T::write_register,
      .drive_nmi_line = T::drive_nmi_line,
      .drive_irq_line = T::drive_irq_line,
      .install_ack_callback = T::install_ack_callback,
      .raise_internal_interrupt = T::raise_internal_interrupt,
      .state_save = nullptr,
      .state_load = nullptr,
      .info = T::info,
      .instruction_text = T::instruction_text,
      .irq_line_count = v.irq_lines,
      .cycle_counter = &T::icount,
      .no_interrupt_code = v.no_int,
      .irq_code = v.irq,
      .nmi_code = v.nmi,
      .bus_read_byte = nullptr,
      .bus_write_byte = nullptr,
      .update_opcode_base = T::update_opcode_base,
      .address_lines = v.address_lines,
      .byte_order = v.byte_order,
      .instruction_alignment = v.alignment,
      .longest_instruction = v.longest,
      .level1_bits = v.l1,
      .level2_bits = v.l2,
      .ignored_low_bits = v.ignored,
  };
}

template <int I>
std::array<CpuCoreInterface, CPU_COUNT> make_rows() {
  std::array<CpuCoreInterface, CPU_COUNT> rows{};
  for (int t = 0; t < CPU_COUNT; ++t) rows[static_cast<size_t>(t)] = make_row<I>(t);
  return rows;
}

const std::array<CpuCoreInterface, CPU_COUNT>& rows_of(int instance) {
  // Built on first use and kept until the program ends, so pointers from toy_cpu_row stay valid.
  static const auto rows0 = make_rows<0>();
  static const auto rows1 = make_rows<1>();
  return instance == 0 ? rows0 : rows1;
}

}  // namespace

const CpuCoreInterface* toy_cpu_row(int instance, int type) {
  // The type is not checked and must be from 0 to CPU_COUNT - 1.
  return &rows_of(instance & 1)[static_cast<size_t>(type)];
}

ToyContext& toy_cpu_context(int instance) { return instance == 0 ? Toy<0>::ctx : Toy<1>::ctx; }

void toy_cpu_configure(int instance, const ToyConfig& config) {
  (instance == 0 ? Toy<0>::config : Toy<1>::config) = config;
}

void toy_cpu_set_hook(int instance, std::function<void(int)> hook) {
  (instance == 0 ? Toy<0>::hook : Toy<1>::hook) = std::move(hook);
}

// The static state outlives a test, so ToyMachine calls this both when it is made and when it is
// destroyed.
void toy_cpu_reset_all() {
  Toy<0>::ctx = {};
  Toy<1>::ctx = {};
  Toy<0>::config = {};
  Toy<1>::config = {};
  Toy<0>::hook = nullptr;
  Toy<1>::hook = nullptr;
  events.clear();
  log_executes = false;
}

std::vector<ToyEvent>& toy_cpu_events() { return events; }
void toy_cpu_log_executes(bool on) { log_executes = on; }

ToyMachine::ToyMachine()
    : saved_machine_(Machine->machine), saved_game_(Machine->game), saved_sample_rate_(Machine->sample_rate) {
  // All rows are saved because add_cpu may later replace the row of any type.
  for (int t = 0; t < CPU_COUNT; ++t) saved_rows_[t] = cpuintf[t];
  toy_cpu_reset_all();
  machine.frame_rate = 60;
  machine.vblank_duration = 0;
  machine.frame_slice_count = 1;
  machine.bitmap_width = 320;
  machine.bitmap_height = 256;
  machine.visible_rect = {0, 319, 16, 239};
  game.name = "toy";
  game.machine = &machine;
  Machine->machine = &machine;
  Machine->game = &game;
  Machine->sample_rate = 44100;
}

ToyMachine::~ToyMachine() {
  // The run is stopped while the toy rows and definitions are still installed; the earlier ones
  // return only after that.
  cpu_run_stop();
  for (int t = 0; t < CPU_COUNT; ++t) cpuintf[t] = saved_rows_[t];
  Machine->machine = saved_machine_;
  Machine->game = saved_game_;
  Machine->sample_rate = saved_sample_rate_;
  toy_cpu_reset_all();
}

CpuDefinition& ToyMachine::add_cpu(int type, int instance, int clock, InterruptFunction vblank_gen,
                                   int vblank_count) {
  // Slots fill in the order of the calls, and the caller must not add more than machine.cpu holds.
  CpuDefinition& def = machine.cpu[cpus_++];
  def = CpuDefinition{};
  def.type_and_flags = static_cast<uint32_t>(type);
  def.clock = clock;
  def.vblank_irq_gen = vblank_gen;
  def.vblank_irq_count = vblank_count;
  // The row belongs to the type, not the slot: two processors of one type both use the instance
  // named in the later call.
  cpuintf[type] = toy_cpu_row(instance, type);
  return def;
}

void ToyMachine::start() {
  cpu_startup();
  cpu_run_start();
}

int ToyMachine::run_until(double seconds) {
  int passes = 0;
  // Time is checked only between passes, so the clock may end beyond the target. The pass that
  // asks to stop is counted too.
  while (timer_now() < seconds) {
    ++passes;
    if (cpu_run_pass()) break;
  }
  return passes;
}
