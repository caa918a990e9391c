/*
 * Runs the processor interface against toy cores whose register state, event log and
 * per-instruction hooks the tests can inspect. A test builds a ToyMachine, adds processors and
 * settings, starts it, often installs a hook, and then advances emulated time with run_until
 * before comparing the log, contexts and counters with worked-out values. Hooks run inside a
 * slice, so they see the services a running processor sees, while checks after run_until see the
 * state between slices. The processor table, the Machine settings, the event log and the opcode
 * base are reached as globals, so setup that the start depends on has to come before it.
 */
#include "cpuintrf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "machine/memory.h"
#include "support/toy_cpu.h"
#include "machine/timer.h"

namespace {

// One frame in seconds at 60 frames per second. Cycle counts below derive from it: a 6 MHz
// processor gets 6000000 / 60 = 100000 cycles per frame. The watchdog test sets its own frame rate
// and does not use it.
constexpr double FRAME = 1.0 / 60;

// Returns copies in log order, so a result keeps its contents while later slices add to the log. A
// negative cpu matches events from any processor.
std::vector<ToyEvent> events_of(ToyEventKind kind, int cpu = -1) {
  std::vector<ToyEvent> out;
  for (const ToyEvent& e : toy_cpu_events())
    if (e.kind == kind && (cpu < 0 || e.cpu == cpu)) out.push_back(e);
  return out;
}

// ---- The table and the loop ----

TEST(CpuStartupTest, WrongRowEndsTheProgramWithItsMessage) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  cpuintf[CPU_M6808] = toy_cpu_row(0, CPU_M6800);  // carries id 2 in row 3
  // The check ends the process, so it runs in a death-test child. The pattern pins both numbers: 3
  // is the row's position in the table, 2 is the id stored in that row.
  EXPECT_EXIT(cpu_startup(), ::testing::ExitedWithCode(1),
              "CPU #3 \\[ToyA\\] wrong ID 2: check enum CPU_\\.\\.\\. in src/driver!");
}

TEST(CpuStartupTest, BuiltInRowsPassTheCheckAndCarryTheirValues) {
  ToyMachine m;  // no processors, and the table as built
  cpu_startup();
  EXPECT_EQ(cpu_count(), 0);

  struct Case {
    int type, irq_lines, no_int, irq, nmi, address_lines, byte_order, alignment, longest;
  };
  const Case cases[] = {
      {CPU_DUMMY, 1, 0, -1, -1, 16, 0, 1, 1},      {CPU_M6800, 2, 0, 1, 2, 16, 1, 1, 4},
      {CPU_M6808, 2, 0, 1, 2, 16, 1, 1, 4},        {CPU_TMS34010, 2, 0, 2, -1, 29, 0, 16, 80},
  };
  for (const Case& c : cases) {
    const CpuCoreInterface* row = cpuintf[c.type];
    EXPECT_EQ(row->type_id, c.type);
    EXPECT_EQ(row->irq_line_count, c.irq_lines);
    EXPECT_EQ(row->no_interrupt_code, c.no_int);
    EXPECT_EQ(row->irq_code, c.irq);
    EXPECT_EQ(row->nmi_code, c.nmi);
    EXPECT_EQ(row->address_lines, c.address_lines);
    EXPECT_EQ(row->byte_order, c.byte_order);
    EXPECT_EQ(row->instruction_alignment, c.alignment);
    EXPECT_EQ(row->longest_instruction, c.longest);
    // A null destination asks for the context size without copying. Real cores must report
    // something other than zero; for the dummy the check only rules out a size of 1.
    EXPECT_NE(row->export_context(nullptr), c.type == CPU_DUMMY ? 1u : 0u);
  }
  // 6800 and 6808 count as one core; the TMS34010 alone has an internal interrupt.
  EXPECT_STREQ(cpuintf[CPU_M6800]->info(nullptr, CPU_INFO_FILE), cpuintf[CPU_M6808]->info(nullptr, CPU_INFO_FILE));
  // A null function pointer marks a service the core does not offer, so callers have to test it
  // before calling.
  EXPECT_EQ(cpuintf[CPU_M6800]->raise_internal_interrupt, nullptr);
  EXPECT_NE(cpuintf[CPU_TMS34010]->raise_internal_interrupt, nullptr);
  EXPECT_EQ(cpuintf[CPU_TMS34010]->state_save, nullptr);
  EXPECT_NE(cpuintf[CPU_M6808]->state_save, nullptr);
}

TEST(CpuStartupTest, DummyRow) {
  EXPECT_EQ(dummy_interface.execute(100), 100);
  // Without a context every text is empty; with one the row names itself.
  struct Case {
    int code;
    const char* with_context;
  };
  const Case cases[] = {
      {CPU_INFO_NAME, "Dummy"},     {CPU_INFO_FAMILY, "no CPU"}, {CPU_INFO_VERSION, "0.0"},
      {CPU_INFO_FILE, "src/cpuintrf.cpp"}, {CPU_INFO_REG_LAYOUT, ""},
  };
  // Only the address of this int is passed on; it stands for any context that is not null.
  const int context = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(dummy_interface.info(nullptr, c.code), "");
    EXPECT_STREQ(dummy_interface.info(&context, c.code), c.with_context);
  }
  char text[8];
  // The result is the instruction's length in bytes, 1, while the text goes into the caller's
  // buffer within the given size.
  EXPECT_EQ(dummy_interface.instruction_text(nullptr, text, sizeof text, 0), 1);
  EXPECT_STREQ(text, "???");
  EXPECT_EQ(dummy_interface.read_pc(), 0u);
}

TEST(CpuLoopTest, SharedCoresAreMarkedShared) {
  struct Case {
    std::vector<std::pair<int, int>> cpus;  // {type, toy instance}
    std::vector<int> shared;
  };
  const Case cases[] = {
      {{{CPU_Z80, 0}}, {0}},
      {{{CPU_Z80, 0}, {CPU_Z80, 0}}, {1, 1}},
      {{{CPU_Z80, 0}, {CPU_M68000, 1}}, {0, 0}},
      {{{CPU_Z80, 0}, {CPU_M68000, 1}, {CPU_M6800, 0}}, {1, 0, 1}},  // one core under two types
  };
  // Sharing follows the core and not the type number. In the last case a Z80 and an M6800 both sit
  // on toy instance 0 and are marked shared, while the M68000 between them has instance 1 to
  // itself.
  for (const Case& c : cases) {
    ToyMachine m;
    for (auto [type, instance] : c.cpus) m.add_cpu(type, instance, 1000000);
    m.start();
    for (size_t i = 0; i < c.shared.size(); ++i) EXPECT_EQ(cpu_context_is_shared(static_cast<int>(i)), c.shared[i]);
  }
}

TEST(CpuLoopTest, SharedProcessorsKeepTheirOwnContexts) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 1000000);
  m.add_cpu(CPU_Z80, 0, 1000000).type_and_flags = CPU_Z80;
  m.start();
  cpu_slot_set_reg(0, 1, 0x1111);
  cpu_slot_set_reg(1, 1, 0x2222);
  // A handler of processor 0 reads and writes its sibling on the same core.
  bool checked = false;
  uint8_t fetch_window[16];
  toy_cpu_set_hook(0, [&](int cpu) {
    // Both processors run on toy instance 0, so this hook fires for either one. The cpu argument
    // picks processor 0, and the flag limits the checks to one instruction.
    if (cpu != 0 || checked) return;
    checked = true;
    // A distinct pointer makes a lost fetch base visible: reaching the sibling means swapping
    // contexts on the one core, and the swap back has to restore this address too.
    memory_opcode_base = fetch_window;  // where the running core fetches now
    EXPECT_EQ(cpu_slot_reg(1, 1), 0x2222u);
    // Register 2 is written in the sibling only. After the run processor 0 must still hold 0
    // there, which shows that the write did not leak into the running context.
    cpu_slot_set_reg(1, 2, 0x3333);
    // The running context and fetch base are intact.
    EXPECT_EQ(cpu_current_reg(1), 0x1111u);
    EXPECT_EQ(cpu_current_index(), 0);
    EXPECT_EQ(memory_opcode_base, fetch_window);
  });
  m.run_until(FRAME / 2);
  ASSERT_TRUE(checked);
  EXPECT_EQ(cpu_slot_reg(0, 1), 0x1111u);
  EXPECT_EQ(cpu_slot_reg(0, 2), 0u);
  EXPECT_EQ(cpu_slot_reg(1, 2), 0x3333u);
}

TEST(CpuLoopTest, QuitAfterAResetRequestInThePassEndsWithoutASecondReset) {
  static int stores = 0;
  // The callbacks capture nothing, so the counter has to be static. It then outlives the test body
  // and is cleared here for repeated runs in one process.
  stores = 0;
  ToyMachine m;
  m.game.hiscore_restore = [] { return 1; };
  m.game.hiscore_store = [] { ++stores; };
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.host().script("ui_frame_update", 1);  // the first frame's end asks to leave
  bool requested = false;
  toy_cpu_set_hook(0, [&](int) {
    // Frame number 1 is first seen after the first frame's end, when the scripted answer has
    // already asked to leave. The reset request therefore arrives with the quit pending, and the
    // quit must win.
    if (!requested && cpu_frame_number() == 1) {
      requested = true;
      machine_request_reset();
    }
  });
  cpu_startup();
  // Calls the loop directly instead of run_until, because this test is about how the loop ends by
  // itself. The single reset expected below is the one at the start.
  cpu_emulation_loop();
  EXPECT_TRUE(requested);
  EXPECT_EQ(events_of(ToyEventKind::Reset).size(), 1u);
  EXPECT_EQ(stores, 1);  // stored at the request; the quit finds nothing loaded
  EXPECT_EQ(cpu_context_buffer(0), nullptr);
}

TEST(CpuLoopTest, SilentAudioProcessorNeverRuns) {
  ToyMachine m;
  m.add_cpu(CPU_M68000, 0, 12000000);
  m.add_cpu(CPU_Z80, 1, 4000000).type_and_flags = CPU_Z80 | CPU_AUDIO_CPU;
  // Set before the start, since the start decides from the sample rate whether the audio processor
  // may run.
  Machine->sample_rate = 0;
  toy_cpu_log_executes(true);
  m.start();
  cpu_set_running(1, 1);  // ignored while sound is off
  m.run_until(3 * FRAME);
  // Shows that execute logging was on, without which the empty log of processor 1 would prove
  // nothing.
  EXPECT_FALSE(events_of(ToyEventKind::Execute, 0).empty());
  EXPECT_TRUE(events_of(ToyEventKind::Execute, 1).empty());
  EXPECT_EQ(cpu_is_running(1), 0);
}

TEST(CpuLoopTest, HandlerServicesOfTheRunningProcessor) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 6000000);
  m.start();
  int checks = 0;
  toy_cpu_set_hook(0, [&](int) {
    // The counter is compared before it is increased, so the value 10 belongs to the 11th call. At
    // 4 cycles per instruction that is 11 * 4 = 44 cycles, and the toy's pc, which moves by 1 per
    // instruction, is 11.
    if (checks++ != 10) return;  // after the 11th instruction of the first slice
    EXPECT_EQ(cpu_current_cycles_run(), 44);
    EXPECT_EQ(cpu_current_total_cycles(), 44);
    EXPECT_EQ(cpu_current_cycles_left(), 100000 - 44);
    EXPECT_EQ(cpu_current_pc(), 11u);
    EXPECT_EQ(cpu_current_cycles_per_frame(), 100000);
    EXPECT_EQ(cpu_current_cycles_per_scanline(), 390);  // 100000 / 256
    EXPECT_EQ(cpu_current_cycles_to_frame_end(), 100000 - 44);
    EXPECT_STREQ(cpu_current_name(), "ToyA");
  });
  // The time limit is half a frame, yet the slice already begun runs to the next timer event, the
  // frame's end. That gives the full 100000 cycles and a pc of 100000 / 4 = 25000.
  m.run_until(FRAME / 2);
  // Between slices the last slice is in the total once.
  EXPECT_EQ(cpu_current_total_cycles(), 100000);
  EXPECT_STREQ(cpu_current_name(), "");
  EXPECT_EQ(cpu_current_pc(), 25000u);  // processor 0's counter, read with none executing
}

// Long play: the running totals outgrow 32 bits (at 12 MHz after 179 s),
// where an int total overflowed and stopped the sanitizer build.
TEST(CpuLoopTest, RunningTotalsOutgrowThirtyTwoBits) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 2000000000);
  // Large instructions keep the run short: a frame has about 33.3 million cycles, or roughly 32
  // instructions of 1048576 cycles. 140 frames give about 4.67e9 cycles, past 2^32 = 4.29e9.
  toy_cpu_configure(0, {.instruction_cycles = 1 << 20});
  m.start();
  m.run_until(140 * FRAME);
  const int64_t total = cpu_current_total_cycles_64();
  EXPECT_GT(total, int64_t{1} << 32);
  // The tolerance is two instructions, as a slice can end only on an instruction boundary.
  EXPECT_NEAR(static_cast<double>(total), 140 * FRAME * 2e9, 2.0 * (1 << 20));
  EXPECT_EQ(cpu_current_total_cycles(), static_cast<int>(static_cast<uint32_t>(total)));  // the low 32 bits
  EXPECT_GE(cpu_frame_number_64(), 139);
}

TEST(CpuLoopTest, CyclesToTheNextVblankInterrupt) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 6000000, cpu_gen_none, 4);  // a tick every 25000 cycles
  m.start();
  std::vector<std::pair<int, int>> seen;  // {cycles to the interrupt, interrupts left}
  toy_cpu_set_hook(0, [&](int) {
    const unsigned pc = toy_cpu_context(0).pc;
    // Samples 11 instructions after the frame's start and 11 after the first tick, which comes at
    // 25000 / 4 = 6250 instructions. Both points lie 44 cycles into their quarter, so the distance
    // to the next tick is 25000 - 44 each time.
    if (pc == 11 || pc == 6250 + 11)
      seen.push_back({cpu_current_cycles_to_vblank_interrupt(), cpu_current_vblank_interrupts_left()});
  });
  m.run_until(FRAME / 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 25000 - 44);
  EXPECT_EQ(seen[0].second, 3);
  EXPECT_NEAR(seen[1].first, 25000 - 44, 1);  // measured from the first tick
  EXPECT_EQ(seen[1].second, 2);
}

// ---- Frame timing ----

TEST(CpuFrameTest, VblankTicksPerFrameIsTheLeastCommonMultiple) {
  struct Case {
    std::vector<int> counts;
    int ticks;
  };
  // A processor with no interrupts does not affect the multiple, as {260, 0} gives 260, and with
  // none at all the frame still has one tick. For {6, 4, 1} the result is 12, not the product 24.
  const Case cases[] = {{{1, 4}, 4}, {{3, 4}, 12}, {{0, 0}, 1}, {{260, 0}, 260}, {{6, 4, 1}, 12}};
  for (const Case& c : cases) {
    ToyMachine m;
    for (size_t i = 0; i < c.counts.size(); ++i)
      m.add_cpu(i == 0 ? CPU_M68000 : CPU_Z80, static_cast<int>(i & 1), 1000000, cpu_gen_none, c.counts[i]);
    m.start();
    EXPECT_EQ(cpu_vblank_ticks_per_frame(), c.ticks);
  }
}

TEST(CpuFrameTest, TwoProcessorsWithOneAndFourInterruptsPerFrame) {
  ToyMachine m;
  m.add_cpu(CPU_M68000, 0, 12000000, cpu_gen_level1, 1);
  m.add_cpu(CPU_Z80, 1, 4000000, cpu_gen_irq, 4);
  m.start();
  // Up to where both have run past the start of the third frame's second tick.
  m.run_until(2.25 * FRAME + 1e-7);
  const auto first = events_of(ToyEventKind::Irq, 0);
  const auto second = events_of(ToyEventKind::Irq, 1);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 8u);
  // With one interrupt per frame it lands on the frame's end, at 1/60 s and 2/60 s. The tolerance
  // of 1e-6 s allows for an instruction that overruns the tick: 4 cycles at 4 MHz are 1
  // microsecond.
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].value, 1);  // level 1
    EXPECT_EQ(first[i].vector, -1);
    EXPECT_NEAR(first[i].time, (i + 1) * FRAME, 1e-6);
  }
  for (size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(second[i].vector, 0xff);  // cpu_gen_irq on a Z80 after reset
    EXPECT_NEAR(second[i].time, (i + 1) * FRAME / 4, 1e-6);
  }
  EXPECT_EQ(cpu_frame_number(), 2);
}

TEST(CpuFrameTest, HeldLineIsClearedByTheAcknowledge) {
  ToyMachine m;
  m.add_cpu(CPU_M68000, 0, 12000000, cpu_gen_level4, 1);
  m.start();
  int seen_state = -1;
  // The hook runs after an instruction. The core takes the interrupt before the slice's first
  // instruction and the acknowledge drops the held line, so the hook never finds it raised and
  // seen_state keeps its -1.
  toy_cpu_set_hook(0, [&](int) {
    if (seen_state < 0 && toy_cpu_context(0).irq_line[4]) seen_state = cpu_irq_line_state(0, 4);
  });
  m.run_until(FRAME + 1e-4);
  ASSERT_EQ(events_of(ToyEventKind::Irq).size(), 1u);
  EXPECT_EQ(events_of(ToyEventKind::Irq)[0].value, 4);
  EXPECT_EQ(cpu_ack_vector(0, 4), -1);
  EXPECT_EQ(seen_state, -1);  // taken at once at the start of the next slice
  EXPECT_EQ(cpu_irq_line_state(0, 4), CLEAR_LINE);
  EXPECT_EQ(toy_cpu_context(0).irq_line[4], 0);
}

TEST(CpuFrameTest, AssertedLineStaysUntilCleared) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.start();
  toy_cpu_set_hook(0, [](int) {
    static bool once = false;
    if (!once) cpu_queue_irq_line(0, 0, ASSERT_LINE);
    once = true;
  });
  m.run_until(FRAME / 4);
  // The acknowledge releases a HOLD_LINE but leaves an ASSERT_LINE alone. The line therefore stays
  // at 1, while the toy core logs its acceptance only once.
  EXPECT_EQ(events_of(ToyEventKind::Irq).size(), 1u);
  EXPECT_EQ(cpu_irq_line_state(0, 0), ASSERT_LINE);
  EXPECT_EQ(toy_cpu_context(0).irq_line[0], 1);
}

TEST(CpuFrameTest, VblankVisibleToProcessorsOnlyWithAVblankTime) {
  for (int duration : {0, 2500}) {
    ToyMachine m;
    m.machine.vblank_duration = duration;
    m.add_cpu(CPU_Z80, 0, 4000000);
    m.start();
    bool saw_vblank = false;
    toy_cpu_set_hook(0, [&](int) { saw_vblank |= cpu_in_vblank() != 0; });
    m.run_until(2 * FRAME + 1e-4);
    EXPECT_EQ(saw_vblank, duration != 0);
    // The frame number advances at the end of the blank. With a blank of 2500 microseconds the
    // second one is still in progress 100 microseconds after 2 * FRAME, so only one frame is
    // counted; without a blank both are.
    EXPECT_EQ(cpu_frame_number(), duration == 0 ? 2 : 1);
  }
}

TEST(CpuFrameTest, FrameStepAtTheStartOrTheEndOfTheBlank) {
  for (uint32_t flags : {0u, VIDEO_UPDATE_BEFORE_VBLANK}) {
    ToyMachine m;
    m.machine.vblank_duration = 2500;
    m.machine.screen_flags = flags;
    m.add_cpu(CPU_Z80, 0, 4000000);
    m.start();
    m.run_until(FRAME + 1e-4);  // inside the first blank
    // At 0.1 ms into a 2.5 ms blank the frame step has run only if the flag asks for it at the
    // blank's start. By 3 ms it has run in either case, and it counts one frame both times.
    EXPECT_EQ(m.host().called("update_sound_chips"), flags != 0);
    m.run_until(FRAME + 0.003);  // after it
    EXPECT_TRUE(m.host().called("update_sound_chips"));
    EXPECT_EQ(cpu_frame_number(), 1);
  }
}

TEST(CpuFrameTest, SuspendedProcessorReportsNoInterruptsToCome) {
  ToyMachine m;
  m.add_cpu(CPU_M68000, 0, 12000000, cpu_gen_level1, 1);
  m.add_cpu(CPU_Z80, 1, 4000000, cpu_gen_irq, 4);
  m.start();
  cpu_set_running(1, 0);
  m.run_until(FRAME + 1e-4);
  // Outside a slice the current services need an index to say which processor is meant. It is put
  // back to -1, none, after the queries.
  cpu_current_set_index(1);
  // -1 means suspended and differs from the 0 of processor 0, which takes part but has nothing
  // left after its one interrupt.
  EXPECT_EQ(cpu_current_vblank_interrupts_left(), -1);
  cpu_current_set_index(0);
  EXPECT_EQ(cpu_current_vblank_interrupts_left(), 0);
  cpu_current_set_index(-1);
}

TEST(CpuFrameTest, TimedInterruptRates) {
  struct Case {
    int rate;
    size_t interrupts_in_a_frame;
  };
  // Small rates count per second: 600 gives 600 / 60 = 10 in a frame. The large value acts as a
  // period in nanoseconds: 1000000 is 1 ms, which fits 16 times into 16.67 ms. A negative rate
  // starts nothing.
  const Case cases[] = {{60, 1}, {1000000, 16}, {600, 10}, {-5, 0}};
  for (const Case& c : cases) {
    ToyMachine m;
    CpuDefinition& def = m.add_cpu(CPU_Z80, 0, 4000000);
    def.periodic_irq_gen = cpu_gen_nmi;
    def.periodic_irq_rate = c.rate;
    m.start();
    m.run_until(FRAME + 1e-6);
    EXPECT_EQ(events_of(ToyEventKind::Nmi).size(), c.interrupts_in_a_frame) << c.rate;
  }
}

TEST(CpuFrameTest, WatchdogResetsAfterFrameRateFramesUnlessNeverLoaded) {
  for (bool load : {false, true}) {
    ToyMachine m;
    // Ten frames per second make the watchdog's limit of frame_rate frames last one second, so
    // 0.95 s lies before it and 1.15 s after it.
    m.machine.frame_rate = 10;
    m.add_cpu(CPU_Z80, 0, 1000000);
    m.start();
    if (load) watchdog_reload_w(0, 0);
    m.run_until(0.95);
    EXPECT_EQ(events_of(ToyEventKind::Reset).size(), 1u);
    m.run_until(1.15);  // the reset lands at the pass after the tenth frame's end
    EXPECT_EQ(events_of(ToyEventKind::Reset).size(), load ? 2u : 1u);
    EXPECT_EQ(cpu_frame_number(), load ? 0 : 11);
    // A watchdog still counting after the reset would expire again about one second later, well
    // before 2.5 s. It stays off until it is loaded again.
    m.run_until(2.5);  // off again after the reset
    EXPECT_EQ(events_of(ToyEventKind::Reset).size(), load ? 2u : 1u);
  }
}

// ---- Interrupts and deferred requests ----

TEST(CpuInterruptTest, QueuedNmiLandsAtTheNextSchedulingPointAndWakesTheWaiter) {
  ToyMachine m;
  m.add_cpu(CPU_M68000, 0, 12000000);
  m.add_cpu(CPU_Z80, 1, 4000000);
  m.start();
  // Processor 1 waits for an interrupt; processor 0's handler sends one.
  timer_cpu_skip_until_trigger(1, TRIGGER_INT + 1);
  int instructions_after = -1;
  toy_cpu_set_hook(0, [&](int) {
    if (instructions_after >= 0) {
      ++instructions_after;
      return;
    }
    if (toy_cpu_context(0).pc == 100) {
      cpu_queue_interrupt(1, -2);
      // Queuing empties the running core's cycle counter. The slice of processor 0 thus ends
      // early, and the request is delivered near the moment it was made instead of at the frame's
      // end.
      EXPECT_EQ(*cpu_slot_interface(0)->cycle_counter, 0);
      instructions_after = 0;
    }
  });
  m.run_until(FRAME + 1e-4);  // processor 0 runs on to the frame end first
  // Each later call adds one, as does the pc, so the two stay 100 apart: no instruction was lost
  // or repeated when the slice was cut short.
  EXPECT_EQ(instructions_after, 0 + static_cast<int>(toy_cpu_context(0).pc) - 100);
  const auto nmis = events_of(ToyEventKind::Nmi, 1);
  ASSERT_EQ(nmis.size(), 1u);
  // The pc of 100 at 4 cycles each is 400 cycles, or 33.3 microseconds at 12 MHz.
  EXPECT_NEAR(nmis[0].time, 400 / 12e6, 1e-6);  // where processor 0 stopped
  EXPECT_EQ(cpu_is_running(1), 1);
}

TEST(CpuInterruptTest, GateAndVectorLatchClearLinesLater) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.start();
  cpu_apply_interrupt(0, nullptr, 0x38);  // held until acknowledged
  toy_cpu_context(0).irq_taken[0] = 1;    // not yet accepted by the core
  int step = 0;
  toy_cpu_set_hook(0, [&](int) {
    ++step;
    if (step == 1) {
      cpu_irq_gate_w(0, 0);
      EXPECT_EQ(toy_cpu_context(0).irq_line[0], 1);  // not before the scheduling point
    }
  });
  m.run_until(FRAME / 8);
  EXPECT_EQ(toy_cpu_context(0).irq_line[0], 0);
  // With the gate closed the generator returns the type's own code for no interrupt, so applying
  // its result raises nothing.
  EXPECT_EQ(cpu_gen_irq(), cpuintf[CPU_Z80]->no_interrupt_code);
  cpu_irq_gate_w(0, 1);
  m.run_until(FRAME / 4);
  EXPECT_EQ(toy_cpu_context(0).irq_line[0], 0);  // nothing re-asserted
  // Opening the gate restores the generator but not the line cleared earlier. The vector is 0xff
  // until the latch is written.
  EXPECT_EQ(cpu_gen_irq(), 0xff);
  cpu_irq_vector_latch_w(0, 0xd7);
  EXPECT_EQ(cpu_gen_irq(), 0xd7);
}

TEST(CpuInterruptTest, InterruptCodesMapToLinesByType) {
  struct Case {
    int type;
    int code;
    int line;   // -1: NMI pulse, -2: nothing
    int vector;
  };
  const Case cases[] = {
      {CPU_Z80, 0xff, 0, 0xff},    {CPU_Z80, -2, -1, 0},          {CPU_Z80, -1, -2, 0},
      {CPU_M68000, 4, 4, -1},      {CPU_M68000, 9, 0, -1},        {CPU_M68000, 0, -2, 0},
      {CPU_M6800, 4, 1, 4},        {CPU_M6800, 1, 0, 1},          {CPU_M6800, 2, -1, 0},
      {CPU_TMS34010, 2, 0, 2},     {CPU_TMS34010, 4, 1, 4},       {CPU_TMS34010, -1, -1, 0},
  };
  for (const Case& c : cases) {
    ToyMachine m;
    m.add_cpu(c.type, 0, 1000000);
    m.start();
    toy_cpu_events().clear();
    cpu_apply_interrupt(0, nullptr, c.code);
    const ToyContext& ctx = toy_cpu_context(0);
    if (c.line == -2) {
      EXPECT_EQ(std::count(std::begin(ctx.irq_line), std::end(ctx.irq_line), 1), 0);
      EXPECT_EQ(ctx.nmi_pending, 0);
    } else if (c.line == -1) {
      EXPECT_EQ(ctx.nmi_pending, 1);
      // A pulse raises the line and drops it at once. What remains is the pending mark, so the
      // level has to be 0 again.
      EXPECT_EQ(ctx.nmi_line, 0);  // pulsed
    } else {
      EXPECT_EQ(ctx.irq_line[c.line], 1) << c.type << " " << c.code;
      EXPECT_EQ(cpu_irq_line_state(0, c.line), HOLD_LINE);
      EXPECT_EQ(cpu_ack_vector(0, c.line), c.vector);
    }
  }
}

TEST(CpuInterruptTest, AckVectorOutsideTheLinesIsIgnored) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.add_cpu(CPU_M68000, 1, 4000000);
  m.start();
  cpu_set_ack_vector(0, 2, 0x55);
  EXPECT_EQ(cpu_ack_vector(0, 2), 0);
  cpu_set_ack_vector(0, 0, 0x66);
  EXPECT_EQ(cpu_ack_vector(0, 0), 0x66);
  cpu_1_ack_vector_w(6, 0x77);
  EXPECT_EQ(cpu_ack_vector(1, 6), 0x77);
}

TEST(CpuInterruptTest, QueuedRequestsForMissingProcessorsAreDropped) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.start();
  cpu_queue_irq_line(3, 0, ASSERT_LINE);
  cpu_queue_nmi_line(5, PULSE_LINE);
  cpu_queue_interrupt(2, 0x38);
  cpu_queue_reset(3);
  // Queued requests take effect only at a scheduling point, so time has to pass before their
  // absence means anything. The one reset expected is the one from the start.
  m.run_until(FRAME / 8);
  EXPECT_EQ(toy_cpu_context(0).irq_line[0], 0);
  EXPECT_EQ(events_of(ToyEventKind::Reset).size(), 1u);
}

TEST(CpuInterruptTest, QueuedResetAndInternalInterrupt) {
  ToyMachine m;
  m.add_cpu(CPU_TMS34010, 0, 4000000);
  m.start();
  toy_cpu_set_hook(0, [](int) {
    static int n = 0;
    // Counts calls across the reset, so the requests are queued once. A test on the pc could match
    // again, since the program starts over.
    if (++n == 5) {
      cpu_queue_reset(0);
      cpu_queue_internal_interrupt(0, 2);
    }
  });
  m.run_until(FRAME / 8);
  ASSERT_EQ(events_of(ToyEventKind::Reset).size(), 2u);
  EXPECT_NE(toy_cpu_context(0).ack, nullptr);  // installed again after the reset
  ASSERT_EQ(events_of(ToyEventKind::InternalInterrupt).size(), 1u);
  EXPECT_EQ(events_of(ToyEventKind::InternalInterrupt)[0].value, 2);
}

// ---- Suspension services ----

TEST(CpuServiceTest, SkipForTimeUsesRotatingTriggers) {
  // The trigger a wait took: the one of the rotating range that wakes processor 0.
  auto trigger_of_wait = [] {
    // Fires the triggers of the range in turn; only the one the processor waits for makes it run
    // again. A result of 0 means that none did.
    for (int t = TRIGGER_SKIP_FOR_TIME; t < TRIGGER_SKIP_FOR_TIME + 256; ++t) {
      timer_fire_trigger(t);
      if (cpu_is_running(0)) return t;
    }
    return 0;
  };
  std::vector<int> triggers;
  {
    ToyMachine m;
    m.add_cpu(CPU_Z80, 0, 4000000);
    m.start();
    // 257 waits use all 256 triggers and then the first one again. No emulated time passes in
    // between, so the one-second waits cannot end by themselves.
    for (int i = 0; i < 257; ++i) {
      cpu_current_skip_for_time(1.0);
      triggers.push_back(trigger_of_wait());
    }
  }
  EXPECT_EQ(triggers[0], TRIGGER_SKIP_FOR_TIME);
  EXPECT_EQ(triggers[1], TRIGGER_SKIP_FOR_TIME + 1);
  EXPECT_EQ(triggers[256], triggers[0]);
  EXPECT_NE(triggers[255], triggers[0]);
  // A second machine starts the rotation as the first did.
  ToyMachine second;
  second.add_cpu(CPU_Z80, 0, 4000000);
  second.start();
  cpu_current_skip_for_time(1.0);
  EXPECT_EQ(trigger_of_wait(), TRIGGER_SKIP_FOR_TIME);
}

TEST(CpuServiceTest, SkipAndDeferForTime) {
  for (bool defer : {false, true}) {
    ToyMachine m;
    m.add_cpu(CPU_M68000, 0, 10000000);
    m.start();
    toy_cpu_log_executes(true);
    toy_cpu_set_hook(0, [defer](int) {
      static bool done = false;
      // The static flag survives from the first pass of the outer loop. A pc of 1 marks the first
      // instruction of a fresh machine and arms the hook again.
      if (toy_cpu_context(0).pc == 1) done = false;
      if (done) return;
      done = true;
      if (defer)
        cpu_current_defer_for_time(0.001);
      else
        cpu_current_skip_for_time(0.001);
    });
    m.run_until(FRAME / 2);
    // The first slice ran to the end of the frame. Skipped time is lost;
    // deferred time is run after waking.
    const double cycles = cpu_current_total_cycles();
    // A frame at 10 MHz has about 166667 cycles, and 0.001 s is worth 10000. Deferring ends near
    // 166667, skipping near 156667, each within two instructions of 4 cycles.
    if (defer)
      EXPECT_NEAR(cycles, FRAME * 1e7, 8);
    else
      EXPECT_NEAR(cycles, (FRAME - 0.001) * 1e7, 8);
  }
}

TEST(CpuServiceTest, SetRunningIgnoresBadNumbers) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.start();
  cpu_set_running(4, 1);
  cpu_set_running(-1, 0);
  // A number without a processor reads as not running, and the two calls above must not disturb
  // processor 0.
  EXPECT_EQ(cpu_is_running(4), 0);
  EXPECT_EQ(cpu_is_running(0), 1);
  cpu_set_running(0, 0);
  EXPECT_EQ(cpu_is_running(0), 0);
}

TEST(CpuServiceTest, RequestedResetKeepsHighScoresOnce) {
  static int stores = 0;
  stores = 0;
  ToyMachine m;
  m.game.hiscore_restore = [] { return 1; };
  m.game.hiscore_store = [] { ++stores; };
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.start();
  EXPECT_EQ(machine_request_reset(), 0);
  EXPECT_EQ(stores, 1);
  // A second request before the reset is carried out succeeds but stores nothing more, as the
  // first one already marked the scores as no longer loaded. Both lead to a single reset.
  EXPECT_EQ(machine_request_reset(), 0);
  EXPECT_EQ(stores, 1);
  m.run_until(FRAME / 2);
  EXPECT_EQ(events_of(ToyEventKind::Reset).size(), 2u);
}

// ---- Beam and frame ----

TEST(CpuBeamTest, BeamPositionThroughTheFrame) {
  ToyMachine m;
  m.machine.vblank_duration = 0;
  m.add_cpu(CPU_Z80, 0, 6000000);
  m.start();
  struct Sample {
    double at;
    int scale256, scanline, beam_x;
  };
  std::vector<Sample> samples;
  toy_cpu_set_hook(0, [&](int) {
    const int pc = static_cast<int>(toy_cpu_context(0).pc);
    if (pc == 6240 || pc == 12510)  // just before a quarter and after half of the first frame
      samples.push_back({timer_now(), cpu_frame_elapsed_scale(256), cpu_beam_scanline(), cpu_beam_x()});
  });
  m.run_until(FRAME - 1e-4);
  ASSERT_EQ(samples.size(), 2u);
  // At pc 6240 the frame is 24960 of 100000 cycles old: 0.2496 * 256 = 63.9, cut to 63. At pc
  // 12510 it is 50040 cycles old, giving 128.1 and so 128.
  EXPECT_EQ(samples[0].scale256, 63);
  EXPECT_EQ(samples[0].scanline, 63);
  EXPECT_EQ(samples[1].scale256, 128);
  EXPECT_EQ(samples[1].scanline, 128);
  // 40 cycles into line 128 of 390.6: about a tenth of the 320 pixels.
  EXPECT_NEAR(samples[1].beam_x, 32, 1);
  EXPECT_DOUBLE_EQ(cpu_scanline_duration(), FRAME / 256);
}

TEST(CpuBeamTest, ElapsedScaleIsLimitedAtTheEndOfALongBlank) {
  ToyMachine m;
  m.machine.vblank_duration = 5000;
  m.add_cpu(CPU_Z80, 0, 6000000);
  m.start();
  int in_blank = -1;
  toy_cpu_set_hook(0, [&](int) {
    // Keeps the largest value seen during the blank. Near its end the frame is about 21.6 ms old,
    // which would scale to about 331 without the limit. The initial -1 would show that the blank
    // was never reached.
    if (cpu_in_vblank()) in_blank = std::max({in_blank, cpu_frame_elapsed_scale(256)});
  });
  m.run_until(FRAME + 0.0049);
  EXPECT_EQ(in_blank, 256);
  EXPECT_EQ(cpu_frame_elapsed_scale(-256) >= -256, true);
}

TEST(CpuBeamTest, TimeToScanline) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 6000000);
  m.start();
  std::vector<double> results;
  toy_cpu_set_hook(0, [&](int) {
    if (toy_cpu_context(0).pc != 12500) return;  // halfway: on line 127 of 256
    results.push_back(cpu_time_to_scanline(200));
    results.push_back(cpu_time_to_scanline(10));
    results.push_back(cpu_time_to_scanline(cpu_beam_scanline() + 1) - cpu_time_to_scanline(cpu_beam_scanline()));
  });
  m.run_until(FRAME - 1e-4);
  ASSERT_EQ(results.size(), 3u);
  const double now = 50000 / 6e6;
  EXPECT_NEAR(results[0], 200 * FRAME / 256 - now, 1e-9);
  EXPECT_NEAR(results[1], FRAME + 10 * FRAME / 256 - now, 1e-9);
  EXPECT_LT(results[2], 0);  // the line the beam is on is a whole frame away
}

// ---- Information and dumps ----

TEST(CpuInfoTest, ModelAndSlotQueries) {
  ToyMachine m;
  m.add_cpu(CPU_M68000, 0, 12000000);
  m.start();
  m.run_until(1e-3);  // the reset leaves the last processor active until the first slice
  EXPECT_EQ(cpu_model_address_lines(CPU_TMS34010), 29);
  // Flag bits such as CPU_AUDIO_CPU are removed before the table is indexed. The mask follows from
  // the line count: 16 lines give 0xffff, and 24 give 0xffffff below. A type outside the table
  // yields 0 or an empty text.
  EXPECT_EQ(cpu_model_address_mask(CPU_Z80 | CPU_AUDIO_CPU), 0xffffu);
  EXPECT_EQ(cpu_model_address_lines(17), 0);
  EXPECT_STREQ(cpu_model_name(17), "");
  // Compared as raw bytes because the data begins with zeros, where a string comparison would
  // already stop.
  EXPECT_EQ(std::memcmp(cpu_model_debugger_window_placement(17), "\0\0\x50\x05", 4), 0);
  EXPECT_EQ(cpu_slot_address_lines(0), 24);
  EXPECT_EQ(cpu_slot_address_mask(0), 0xffffffu);
  EXPECT_EQ(cpu_slot_address_lines(1), 0);
  EXPECT_STREQ(cpu_slot_name(0), "ToyA");
  EXPECT_STREQ(cpu_slot_name(1), "");
  EXPECT_STREQ(cpu_slot_flags(0), "toyflags");
  EXPECT_EQ(cpu_current_address_lines(), 24);  // processor 0 with none executing
  EXPECT_STREQ(cpu_current_flags(), "");
}

TEST(CpuInfoTest, RegisterDump) {
  ToyMachine m;
  m.add_cpu(CPU_Z80, 0, 4000000);
  m.start();
  uint8_t opcodes[16] = {};
  // The base is redirected to a local array and has to be put back at the end, as the array dies
  // with the test.
  uint8_t* saved_base = memory_opcode_base;
  memory_opcode_base = opcodes;
  cpu_slot_set_reg(0, 1, 0xab);
  cpu_slot_set_reg(0, 4, 0x1234);
  // Within the 16 opcode bytes, so the disassembly line of the dump reads from the array. The pc
  // is printed with four hex digits, as are the registers.
  toy_cpu_context(0).pc = 5;
  EXPECT_STREQ(cpu_slot_register_dump(0), "CPU #0 [ToyA]\nR1:00AB R2:0000 \nR3:0000 R4:1234 \n0005: TOY 5\n\n");
  EXPECT_STREQ(cpu_slot_register_dump(2), "");

  // Every processor to standard error; the running one's through the handler service.
  std::string in_slice;
  toy_cpu_set_hook(0, [&](int) {
    if (in_slice.empty()) in_slice = cpu_current_register_dump();
  });
  m.run_until(1e-4);
  // Only the beginning is compared, since the pc and the disassembly at the end of the dump depend
  // on how far the slice has run.
  EXPECT_EQ(in_slice.rfind("CPU #0 [ToyA]\nR1:00AB", 0), 0u);
  ::testing::internal::CaptureStderr();
  cpu_register_dump_all();
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("CPU #0 [ToyA]\n", 0), 0u);
  char text[32];
  EXPECT_EQ(cpu_current_instruction_text(text, sizeof text, 0), 0);  // nothing executing
  memory_opcode_base = saved_base;
}

}  // namespace
