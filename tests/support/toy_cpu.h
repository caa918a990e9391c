// A scriptable toy processor core for the processor-interface tests and
// benchmarks. Each "instruction" takes a fixed number of cycles and adds 1
// to the PC; the core takes an NMI on a rising edge of its NMI line and an
// IRQ once per assertion of a line (lowest line first, through the
// acknowledge callback), at the start of execute and after every
// instruction. A hook, called after every instruction, lets a test act at a
// chosen point of a slice as a memory handler would.
//
// Two independent cores exist (instance 0 and 1, with different source-file
// texts); each offers a row for every CpuType with that type's interrupt
// codes and line count, so toy rows can stand in for any table entry.
#pragma once

#include <functional>
#include <vector>

#include "cpuintrf.h"
#include "support/fake_host.h"

constexpr int TOY_INSTANCES = 2;

struct ToyContext {
  unsigned pc = 0;
  unsigned sp = 0;
  unsigned reg[4] = {};
  int nmi_line = 0;
  int nmi_pending = 0;
  int irq_line[8] = {};
  int irq_taken[8] = {};
  IrqAckCallback ack = nullptr;
  int resets = 0;
};

enum class ToyEventKind { Nmi, Irq, Reset, Execute, InternalInterrupt };

struct ToyEvent {
  int cpu;             // cpu_current_index() when it happened
  ToyEventKind kind;
  int value;           // IRQ: line; Execute: cycles asked
  int vector;          // IRQ: what the acknowledge callback returned
  double time;         // timer_now()
};

struct ToyConfig {
  int instruction_cycles = 4;
  bool stop_below_zero = false;  // 68000 style: run while the counter is >= 0
};

const CpuCoreInterface* toy_cpu_row(int instance, int type);
ToyContext& toy_cpu_context(int instance);
void toy_cpu_configure(int instance, const ToyConfig& config);
// Called after every instruction with the processor index; null to clear.
void toy_cpu_set_hook(int instance, std::function<void(int cpu)> hook);
// Clears contexts, hooks, configs and the event log of both instances.
void toy_cpu_reset_all();
// Records of interrupts, resets and execute calls (when logging is on).
std::vector<ToyEvent>& toy_cpu_events();
void toy_cpu_log_executes(bool on);

// A machine of toy processors, installed as the running machine for the
// life of the object (the previous machine, game and table are restored).
// 60 frames per second, 256 lines, no vertical-blank time, one slice. The
// frame step runs on a fake host (nothing drawn or presented; scriptable).
class ToyMachine {
 public:
  ToyMachine();
  ~ToyMachine();
  ToyMachine(const ToyMachine&) = delete;
  ToyMachine& operator=(const ToyMachine&) = delete;

  // Adds a processor of `type` served by toy core `instance`.
  CpuDefinition& add_cpu(int type, int instance, int clock, InterruptFunction vblank_gen = nullptr,
                         int vblank_count = 0);
  // cpu_startup and cpu_run_start.
  void start();
  // Runs passes of the emulation loop until timer_now() reaches `seconds`
  // (absolute) or a quit is requested; returns the number of passes.
  int run_until(double seconds);

  FakeHost& host() { return host_; }

  MachineDefinition machine{};
  GameDefinition game{};

 private:
  FakeHost host_;
  MachineDefinition* saved_machine_;
  const GameDefinition* saved_game_;
  int saved_sample_rate_;
  const CpuCoreInterface* saved_rows_[CPU_COUNT];
  int cpus_ = 0;
};
