// Z80 CTC: timer and counter modes, prescalers, time constants, triggers,
// zero-count outputs, daisy-chain states and vectors, the state file, and a
// Z80 program taking the chip's interrupts through the real core.
#include "peripherals/z80ctc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "peripherals/z80_daisy_machine.h"
#include "machine/state_file.h"
#include "support/state_dir.h"
#include "support/toy_cpu.h"
#include "machine/timer.h"

namespace {

class Ctc : public ::testing::Test {
 protected:
  static inline std::vector<int> irq_states;
  static inline int pulses[3];
  static inline std::vector<int> levels_0;

  static void irq(int state) { irq_states.push_back(state); }
  static void zero_0(int, int data) {
    levels_0.push_back(data);
    if (data) ++pulses[0];
  }
  static void zero_1(int, int data) { pulses[1] += data ? 1 : 0; }
  static void zero_2(int, int data) { pulses[2] += data ? 1 : 0; }

  void SetUp() override {
    machine_.add_cpu(CPU_Z80, 0, 4000000);
    machine_.start();
    run(1e-6);  // the first pass of a machine runs a slice of its own
    setup(0);
  }
  void setup(int timerless) {
    CtcConfig config{};
    config.chip_count = 1;
    config.clock[0] = 4000000;
    config.timerless_channels[0] = timerless;
    config.irq_output[0] = irq;
    config.zero_count_0[0] = zero_0;
    config.zero_count_1[0] = zero_1;
    config.zero_count_2[0] = zero_2;
    ctc_setup(config);
    irq_states.clear();
    levels_0.clear();
    pulses[0] = pulses[1] = pulses[2] = 0;
  }
  void w(int channel, int data) { ctc_0_register_w(channel, data); }
  // Runs the machine for `seconds` more; a timer of its own ends the last
  // slice right there.
  void run(double seconds) {
    const double end = timer_now() + seconds;
    timer_start_oneshot(seconds, 0, [](int) {});
    machine_.run_until(end);
  }

  ToyMachine machine_;
};

TEST_F(Ctc, PeriodsFollowPrescalerAndTimeConstant) {
  struct Case {
    int control, constant;
    double period;
  };
  const Case cases[] = {
      {0x05, 0, 0.001024},            // constant 0 counts as 256
      {0x05, 1, 16 / 4e6},
      {0x25, 100, 256 * 100 / 4e6},   // prescaler 256
      {0x45, 10, 0},                  // counter mode: no period
  };
  for (const Case& c : cases) {
    setup(0);
    EXPECT_EQ(ctc_channel_period(0, 2), 0.0);  // reset after set-up
    w(2, c.control);
    w(2, c.constant);
    EXPECT_DOUBLE_EQ(ctc_channel_period(0, 2), c.period) << std::hex << c.control;
  }
}

TEST_F(Ctc, TimerModeZeroCountsPulseTheOutputAndRequestOnce) {
  w(0, 0x85);  // timer, prescaler 16, interrupt
  w(0, 250);   // 1 ms
  run(0.0105);
  EXPECT_EQ(pulses[0], 10);
  ASSERT_GE(levels_0.size(), 2u);
  EXPECT_EQ(levels_0[0], 1);  // one pulse: high, then low
  EXPECT_EQ(levels_0[1], 0);
  EXPECT_EQ(irq_states, std::vector<int>{1});  // the request stays until accepted
  // A new time constant restarts the timer with the new period at once.
  w(0, 0x05);
  w(0, 125);
  pulses[0] = 0;
  run(0.0101);
  EXPECT_EQ(pulses[0], 20);
  // A software reset releases the timer and reports the cleared state.
  w(0, 0x03);
  EXPECT_EQ(irq_states.back(), 0);
  pulses[0] = 0;
  run(0.005);
  EXPECT_EQ(pulses[0], 0);
}

TEST_F(Ctc, TimerReadsCountsLeftPlusOne) {
  w(1, 0x05);
  w(1, 100);  // 400 us period, 4 us per count
  EXPECT_EQ(ctc_0_counter_r(1), 101);
  run(0.000041);
  const int left = ctc_0_counter_r(1);
  EXPECT_GE(left, 90);
  EXPECT_LE(left, 91);
  w(1, 0x05);
  w(1, 0);  // 256: (256 + 1) & 0xFF at the start
  EXPECT_EQ(ctc_0_counter_r(1), 1);
}

TEST_F(Ctc, CounterModeCountsActiveEdgesOnly) {
  struct Case {
    const char* name;
    int control, constant;
    std::vector<int> levels;  // trigger levels, from 0
    int zero_counts;
    int counter_after;
  };
  const Case cases[] = {
      {"constant 1, rising", 0x55, 1, {1, 0, 1, 0, 1}, 3, 1},
      {"same level twice counts once", 0x55, 1, {1, 1, 1}, 1, 1},
      {"falling edges on a rising channel are only recorded", 0x55, 3, {0, 1, 0, 1}, 0, 1},
      {"falling edges", 0x45, 2, {1, 0, 1, 0}, 1, 2},
  };
  for (const Case& c : cases) {
    setup(0);
    w(0, c.control);
    w(0, c.constant);
    for (int l : c.levels) ctc_0_trigger0_w(0, l);
    EXPECT_EQ(pulses[0], c.zero_counts) << c.name;
    EXPECT_EQ(ctc_0_counter_r(0), c.counter_after) << c.name;
  }
}

TEST_F(Ctc, ZeroCountChainsIntoTheNextChannel) {
  CtcConfig config{};
  config.chip_count = 1;
  config.clock[0] = 4000000;
  config.zero_count_0[0] = ctc_0_trigger1_w;
  config.zero_count_1[0] = zero_1;
  ctc_setup(config);
  pulses[1] = 0;
  w(1, 0x45);  // counter, falling edge
  w(1, 5);
  w(0, 0x05);
  w(0, 25);    // 100 us
  run(0.00101);
  EXPECT_EQ(pulses[1], 2);  // ten zero counts of channel 0
}

TEST_F(Ctc, TriggerStartsAWaitingTimer) {
  w(3, 0x0d);  // timer, trigger start on a falling edge
  w(3, 10);
  run(0.001);
  EXPECT_EQ(ctc_0_counter_r(3), 0);  // no timer yet
  ctc_0_trigger3_w(0, 1);            // rising: only recorded
  EXPECT_EQ(ctc_0_counter_r(3), 0);
  ctc_0_trigger3_w(0, 0);
  EXPECT_EQ(ctc_0_counter_r(3), 11);
  EXPECT_DOUBLE_EQ(ctc_channel_period(0, 3), 10 * 16 / 4e6);
}

TEST_F(Ctc, TimerlessChannelsAndChipResetGiveNoZeroCounts) {
  setup(0x1);
  w(0, 0x85);
  w(0, 10);
  run(0.001);
  EXPECT_EQ(pulses[0], 0);
  EXPECT_EQ(ctc_0_counter_r(0), 0);
  setup(0);
  w(0, 0x05);
  w(0, 10);
  ctc_0_reset();
  run(0.001);
  EXPECT_EQ(pulses[0], 0);
  // Interrupts disabled: the output still pulses and the counter reloads.
  w(2, 0x45);
  w(2, 1);
  ctc_0_trigger2_w(0, 1);
  ctc_0_trigger2_w(0, 0);
  EXPECT_EQ(pulses[2], 1);
  EXPECT_EQ(ctc_0_counter_r(2), 1);
  EXPECT_EQ(irq_states, std::vector<int>{0});  // the reset's report only
}

TEST_F(Ctc, DaisyChainStatesVectorsAndPriority) {
  w(0, 0x46);  // vector word: base 0x40
  w(1, 0x46);  // ignored on channels 1-3
  for (int ch = 0; ch < 4; ++ch) {
    w(ch, 0xc5);  // counter, interrupt
    w(ch, 1);
  }
  auto zero_count = [](int ch) { ctc_count_end(ch); };
  zero_count(3);
  EXPECT_EQ(irq_states.back(), 1);
  EXPECT_EQ(ctc_daisy_accept(0), 0x46);
  EXPECT_EQ(irq_states.back(), 2);
  zero_count(3);  // a new request while in service
  EXPECT_EQ(irq_states.back(), 3);
  ctc_daisy_reti(0);
  EXPECT_EQ(irq_states.back(), 1);
  EXPECT_EQ(ctc_daisy_accept(0), 0x46);
  ctc_daisy_reti(0);
  EXPECT_EQ(irq_states.back(), 0);
  // Channel 1 in service blocks a request of channel 2 but not of channel 0.
  zero_count(1);
  EXPECT_EQ(ctc_daisy_accept(0), 0x42);
  zero_count(2);
  EXPECT_EQ(irq_states.back(), 2);
  EXPECT_EQ(ctc_daisy_accept(0), 0x42);  // channel 1 again, nothing changes
  EXPECT_EQ(irq_states.back(), 2);
  zero_count(0);
  EXPECT_EQ(irq_states.back(), 3);
  EXPECT_EQ(ctc_daisy_accept(0), 0x40);
  ctc_daisy_reti(0);  // channel 0 returns
  ctc_daisy_reti(0);  // channel 1 returns: channel 2 requests
  EXPECT_EQ(irq_states.back(), 1);
  EXPECT_EQ(ctc_daisy_accept(0), 0x44);
  // A software reset of a requesting channel clears it and reports.
  ctc_daisy_reti(0);
  zero_count(3);
  w(3, 0x03);
  EXPECT_EQ(irq_states.back(), 0);
}

TEST_F(Ctc, IndexesAreMaskedAndAbsentChipsDoNothing) {
  ctc_register_w(0, 4 + 1, 0x45);  // offset 5: channel 1
  ctc_register_w(2, 1, 7);         // chip 2: chip 0
  EXPECT_EQ(ctc_counter_r(0, 9), 7);
  ctc_trigger_w(0, 5, 0, 1);       // channel 5: channel 1
  ctc_trigger_w(0, 5, 0, 0);
  EXPECT_EQ(ctc_counter_r(0, 1), 6);
  // Chip 1 was not configured.
  irq_states.clear();
  ctc_1_register_w(0, 0x85);
  ctc_1_register_w(0, 1);
  ctc_count_end(4);
  EXPECT_EQ(ctc_daisy_accept(1), 0xff);
  ctc_daisy_reti(1);
  EXPECT_EQ(ctc_1_counter_r(0), 0);
  EXPECT_EQ(ctc_channel_period(1, 0), 0.0);
  EXPECT_TRUE(irq_states.empty());
}

TEST_F(Ctc, NoRequestAtAcceptIsLoggedAndAnswersChannelZero) {
  MachineSandbox sandbox;
  w(0, 0x20);
  EXPECT_EQ(ctc_daisy_accept(0), 0x20);
  EXPECT_NE(sandbox.log_text().find("CTC entry INT : non IRQ\n"), std::string::npos);
  EXPECT_NE(sandbox.log_text().find("CTC Vector = 20\n"), std::string::npos);
}

TEST_F(Ctc, StateFileRoundTrip) {
  StateDir dir;
  w(0, 0x46);
  w(0, 0x85);
  w(0, 100);
  w(2, 0x45);
  w(2, 9);
  ctc_0_trigger2_w(0, 1);
  ctc_0_trigger2_w(0, 0);
  run(0.0002);
  run(0.00016);
  const int timer_read = ctc_0_counter_r(0);
  ASSERT_GT(timer_read, 1);  // inside a period
  ASSERT_LT(timer_read, 101);
  StateFile* out = state_file_create("ctc");
  ASSERT_NE(out, nullptr);
  ctc_state_save(out);
  state_file_close(out);
  setup(0);
  StateFile* in = state_file_open("ctc");
  ASSERT_NE(in, nullptr);
  ctc_state_load(in);
  state_file_close(in);
  EXPECT_EQ(ctc_0_counter_r(0), timer_read);
  EXPECT_EQ(ctc_0_counter_r(2), 8);
  EXPECT_EQ(irq_states.back(), 1);  // channel 0 had reached zero once
  EXPECT_EQ(ctc_daisy_accept(0), 0x40);
  // The timer runs on.
  pulses[0] = 0;
  run(0.001);
  EXPECT_GE(pulses[0], 2);
}

// ---- A Z80 program on the real core ----

const PortMapEntry ctc_reads[] = {{0x00, 0x03, PortHandler(ctc_0_counter_r)}, {MEMORY_MAP_END, 0, nullptr}};
const PortMapEntry ctc_writes[] = {{0x00, 0x03, PortHandler(ctc_0_register_w)}, {MEMORY_MAP_END, 0, nullptr}};
const DaisyChainEntry ctc_chain[] = {{ctc_reset, ctc_daisy_accept, ctc_daisy_reti, 0}, {nullptr, nullptr, nullptr, -1}};

TEST(CtcProgram, ChainedChannelsInterruptInPriorityOrder) {
  Z80DaisyMachine m;
  const bool finished = m.run(VELT_Z80_FIXTURE_DIR "/ctc.bin", ctc_reads, ctc_writes, ctc_chain, 0x40f3, [] {
    CtcConfig config{};
    config.chip_count = 1;
    config.clock[0] = 4000000;
    config.irq_output[0] = z80_daisy_irq;
    config.zero_count_0[0] = ctc_0_trigger1_w;
    ctc_setup(config);
  });
  ASSERT_TRUE(finished) << "fixture missing or the program did not finish";
  // Channel 0 every 100 us; channel 1 at every second of them, served after
  // channel 0's routine has returned.
  const std::vector<uint8_t> want = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(m.ram.begin() + 0x4000, m.ram.begin() + 0x4009), want);
  EXPECT_EQ(m.ram[0x40f2], 3);
}

}  // namespace
