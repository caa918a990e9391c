// Processor interface: binds each processor of the running machine to the
// core that emulates its type through one CpuCoreInterface row per CpuType,
// runs the emulation loop, derives the frame timers (vertical blank, time
// slice, timed interrupts, watchdog), drives interrupt lines and offers the
// services that memory, port and chip handlers call.
//
// The rows are filled by the cores (src/cpu/...); cpu_startup checks that
// row N carries type N. "Making a processor current" (every operation on a
// processor other than the executing one) switches in its index, its memory
// tables and, when two processors share one core, its register context,
// and switches back afterwards.
//
// Handlers run inside a core's execute and must use the cpu_queue_* forms:
// the change then lands at the next scheduling point (a zero-delay timer).
// Services that act on "the active processor" use processor 0 when none is
// executing. The timers live in machine/timer.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver.h"

struct StateFile;  // machine/state_file.h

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

// The table, indexed by CpuType: pointers to the rows the cores define, so
// the table is complete before any dynamic initialisation runs. Tests may
// put a row of their own into an entry for the length of a test.
extern const CpuCoreInterface* cpuintf[CPU_COUNT];
// The dummy processor's row (type 0).
extern const CpuCoreInterface dummy_interface;

// ---- Lifecycle (machine initialisation and run) ----

// Checks the table (a wrong row ends the program with exit code 1), counts
// the machine's processors, selects their rows and resets the timers.
void cpu_startup();
// Runs the machine until the user quits.
void cpu_emulation_loop();
// The loop in its three steps, for callers that drive it pass by pass:
// cpu_run_start allocates the context buffers and resets the machine;
// cpu_run_pass honours a pending reset request, runs one slice or fires the
// due timers, and returns 1 when a quit was requested; cpu_run_stop stores
// the high scores and frees the context buffers.
void cpu_run_start();
int cpu_run_pass();
void cpu_run_stop();

// The row of processor slot n (the dummy row for slots without a processor).
const CpuCoreInterface* cpu_slot_interface(int cpu);

// ---- Frame timing ----

void cpu_frame_timing_init();
void cpu_reset_frame_state();
void cpu_vblank_tick_callback(int param);
void cpu_vblank_end_callback(int param);
void cpu_timeslice_callback(int param);
void cpu_timed_interrupt_callback(int cpu);
// Least common multiple of the processors' vertical-blank interrupt counts.
int cpu_vblank_ticks_per_frame();

void watchdog_reload_w(int offset, int data);
int watchdog_reload_r(int offset);

// Interrupt functions for CpuDefinition.vblank_irq_gen / periodic_irq_gen.
int cpu_gen_irq();
int cpu_gen_nmi();
int cpu_gen_level1();
int cpu_gen_level2();
int cpu_gen_level3();
int cpu_gen_level4();
int cpu_gen_level5();
int cpu_gen_level6();
int cpu_gen_level7();
int cpu_gen_none();

// ---- Interrupt lines ----

// Applied at once (from timer callbacks and interrupt functions).
void cpu_apply_interrupt(int cpu, InterruptFunction function, int code);
void cpu_manualnmicallback(int param);   // param: state * 8 + processor
void cpu_manualirqcallback(int param);   // param: state * 64 + processor * 8 + line
void cpu_apply_internal_interrupt(int cpu, int type);
void cpu_apply_clear_lines(int cpu);
void cpu_apply_reset(int cpu);
void cpu_interrupt_callback(int param);
void cpu_internal_interrupt_callback(int param);
void cpu_clear_lines_callback(int cpu);
void cpu_reset_callback(int cpu);

// Deferred to the next scheduling point (for handlers).
void cpu_queue_nmi_line(int cpu, int state);
void cpu_queue_irq_line(int cpu, int line, int state);
void cpu_queue_interrupt(int cpu, int code);
void cpu_queue_internal_interrupt(int cpu, int type);
void cpu_queue_clear_lines(int cpu);
void cpu_queue_reset(int cpu);

void cpu_set_ack_vector(int cpu, int line, int vector);
void cpu_0_ack_vector_w(int offset, int data);
void cpu_1_ack_vector_w(int offset, int data);
void cpu_2_ack_vector_w(int offset, int data);
void cpu_3_ack_vector_w(int offset, int data);
void cpu_irq_gate_w(int offset, int data);
void cpu_irq_vector_latch_w(int offset, int data);

int cpu_0_irq_acknowledge(int line);
int cpu_1_irq_acknowledge(int line);
int cpu_2_irq_acknowledge(int line);
int cpu_3_irq_acknowledge(int line);

// Recorded state and acknowledge vector of an IRQ line (0 for bad numbers).
int cpu_irq_line_state(int cpu, int line);
int cpu_ack_vector(int cpu, int line);

// ---- Services for handlers ----

int cpu_count();
int cpu_current_index();
void cpu_current_set_index(int index);
unsigned cpu_current_pc();
void cpu_current_set_pc(unsigned pc);
unsigned cpu_current_sp();
void cpu_current_set_sp(unsigned sp);
unsigned cpu_current_reg(int regnum);
void cpu_current_set_reg(int regnum, unsigned value);
unsigned cpu_current_get_context(void* buffer);
void cpu_current_set_context(const void* buffer);
int cpu_current_cycles_run();
int cpu_current_cycles_left();
// Cycles the active processor has run since the last reset, this slice's
// included. The int form is the low 32 bits of the 64-bit total (it wraps
// after 179 s at 12 MHz); compare totals with the 64-bit form.
int cpu_current_total_cycles();
int64_t cpu_current_total_cycles_64();
int cpu_current_cycles_per_frame();
int cpu_current_cycles_per_scanline();
int cpu_current_cycles_to_vblank_interrupt();
int cpu_current_cycles_to_frame_end();
int cpu_current_vblank_interrupts_left();
// 0 when no processor is executing.
int cpu_current_instruction_text(char* out, size_t out_size, unsigned address);

void cpu_set_running(int cpu, int running);
int cpu_is_running(int cpu);
void cpu_current_skip_until_trigger(int trigger);
void cpu_current_defer_until_trigger(int trigger);
void cpu_current_skip_until_interrupt();
void cpu_current_defer_until_interrupt();
void cpu_current_skip_until_timeslice_end();
void cpu_current_defer_until_timeslice_end();
void cpu_current_skip_for_time(double seconds);
void cpu_current_defer_for_time(double seconds);
void cpu_trigger_after(double seconds, int trigger);
void cpu_trigger_timer_callback(int trigger);
int machine_request_reset();

int cpu_frame_elapsed_scale(int value);
int cpu_beam_scanline();
double cpu_time_to_scanline(int line);
double cpu_scanline_duration();
int cpu_beam_x();
int cpu_in_vblank();
// Frames since the last reset; the int form is the low 32 bits.
int cpu_frame_number();
int64_t cpu_frame_number_64();

// Information of the active processor (processor 0 for the values, the empty
// text for the texts when none is executing).
int cpu_current_address_lines();
unsigned cpu_current_address_mask();
int cpu_current_byte_order();
int cpu_current_instruction_alignment();
int cpu_current_longest_instruction();
const char* cpu_current_name();
const char* cpu_current_family();
const char* cpu_current_version();
const char* cpu_current_source_path();
const char* cpu_current_credits();
const char* cpu_current_debugger_register_order();
const char* cpu_current_debugger_window_placement();
const char* cpu_current_flags();
const char* cpu_current_info(int code);

// Information of a processor type (defaults for unknown types).
int cpu_model_address_lines(int type);
unsigned cpu_model_address_mask(int type);
int cpu_model_byte_order(int type);
int cpu_model_instruction_alignment(int type);
int cpu_model_longest_instruction(int type);
const char* cpu_model_name(int type);
const char* cpu_model_family(int type);
const char* cpu_model_version(int type);
const char* cpu_model_source_path(int type);
const char* cpu_model_credits(int type);
const char* cpu_model_debugger_register_order(int type);
const char* cpu_model_debugger_window_placement(int type);

// Information of processor slot n (defaults for slots without a processor).
int cpu_slot_address_lines(int cpu);
unsigned cpu_slot_address_mask(int cpu);
int cpu_slot_byte_order(int cpu);
int cpu_slot_instruction_alignment(int cpu);
int cpu_slot_longest_instruction(int cpu);
const char* cpu_slot_name(int cpu);
const char* cpu_slot_family(int cpu);
const char* cpu_slot_version(int cpu);
const char* cpu_slot_source_path(int cpu);
const char* cpu_slot_credits(int cpu);
const char* cpu_slot_debugger_register_order(int cpu);
const char* cpu_slot_debugger_window_placement(int cpu);
const char* cpu_slot_flags(int cpu);
const char* cpu_slot_info(int cpu, int code);

unsigned cpu_slot_reg(int cpu, int regnum);
void cpu_slot_set_reg(int cpu, int regnum, unsigned value);
int cpu_slot_instruction_text(int cpu, char* out, size_t out_size, unsigned address);
const char* cpu_slot_register_dump(int cpu);
// The context buffer (null before the loop has allocated it) and its size.
uint8_t* cpu_context_buffer(int cpu);
size_t cpu_context_size(int cpu);
int cpu_context_is_shared(int cpu);

const char* cpu_current_register_dump();
// Every processor's dump to standard error (the fatal-signal handler).
void cpu_register_dump_all();
