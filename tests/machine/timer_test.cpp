#include "machine/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cpuintrf.h"
#include "support/toy_cpu.h"

namespace {

std::vector<int> fired;
void record_fire(int param) { fired.push_back(param); }

// Processors on toy cores, their timers and records reset, all of them
// resumed; slices are run by hand so a test can act "inside" one.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fired.clear();
    machine_.add_cpu(CPU_Z80, 0, 1000000);
    machine_.add_cpu(CPU_M68000, 1, 2000000);
    cpu_startup();
    timer_cpu_skip(0, 0);
    timer_cpu_skip(1, 0);
  }

  static int* counter(int cpu) { return cpu_slot_interface(cpu)->cycle_counter; }

  struct Slice {
    int cpu = -1;
    int budget = 0;
  };

  // One scheduling step: the picked processor runs its slice out, with
  // `during` called at the start of the slice as a handler would be (it
  // lowers the counter by the cycles it pretends to have run).
  Slice step(const std::function<void()>& during = nullptr) {
    Slice s;
    if (!timer_next_slice(&s.cpu, &s.budget)) return {};
    *counter(s.cpu) = s.budget;
    if (during) during();
    *counter(s.cpu) = 0;
    timer_cpu_account_cycles(s.cpu, s.budget);
    return s;
  }

  ToyMachine machine_;
};

TEST_F(TimerTest, EqualAndNearlyEqualExpiriesFireInStartOrder) {
  struct Case {
    std::vector<double> delays;
    std::vector<int> order;
  };
  const Case cases[] = {
      {{0.01, 0.01, 0.01}, {0, 1, 2}},
      {{0.01, 0.01 + 3e-10, 0.01 - 3e-10}, {0, 1, 2}},
      {{0.02, 0.01, 0.01 + 2e-9}, {1, 2, 0}},
      {{0.03, 0.02, 0.01}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    cpu_startup();  // processors stay suspended: only the timers count
    fired.clear();
    for (size_t i = 0; i < c.delays.size(); ++i) timer_start_oneshot(c.delays[i], static_cast<int>(i), record_fire);
    Slice s;
    while (fired.size() < c.delays.size() && !timer_next_slice(&s.cpu, &s.budget)) {
    }
    EXPECT_EQ(fired, c.order);
  }
}

TEST_F(TimerTest, ZeroDelayTimerFromAHandlerCutsTheSliceAndFiresAtTheNextPoint) {
  timer_start_oneshot(0.01, 0, nullptr);
  Slice first = step([] {
    *counter(0) -= 40;  // some instructions ran
    timer_start_oneshot(0.0, 7, record_fire);
    EXPECT_EQ(*counter(0), 0);
  });
  ASSERT_EQ(first.cpu, 0);
  EXPECT_TRUE(fired.empty());
  // Processor 0 ran only 40 cycles; processor 1 catches up to that point, then it fires.
  EXPECT_NEAR(timer_cpu_local_time(0), 40 / 1e6, 1e-12);
  Slice second = step();
  EXPECT_EQ(second.cpu, 1);
  EXPECT_NEAR(second.budget, 80, 1);
  step();
  EXPECT_EQ(fired, std::vector<int>{7});
}

TEST_F(TimerTest, StartingATimerWhileRunningShortensTheSlice) {
  timer_start_oneshot(0.01, 0, nullptr);  // the target: 10000 cycles for processor 0
  step([] {
    EXPECT_EQ(*counter(0), 10000);
    *counter(0) -= 1000;  // 1 ms in
    timer_start_oneshot(0.002, 1, record_fire);
    EXPECT_NEAR(*counter(0), 2001, 1);  // (int)(0.002 * 1e6) + 1
  });
}

TEST_F(TimerTest, ProcessorLessThanACycleBehindIsNotRun) {
  // Processor 0 at 1 MHz: the target is 0.4 cycles ahead.
  timer_cpu_skip(1, 1);
  timer_start_oneshot(0.4e-6, 3, record_fire);
  timer_start_oneshot(0.01, 4, record_fire);
  Slice s;
  ASSERT_EQ(timer_next_slice(&s.cpu, &s.budget), 1);
  EXPECT_EQ(fired, std::vector<int>{3});  // fired before anything ran
  EXPECT_EQ(s.cpu, 0);
  EXPECT_EQ(s.budget, 10000);
  EXPECT_DOUBLE_EQ(timer_cpu_local_time(0), 0.0);
}

TEST_F(TimerTest, RebaseAtOneSecondKeepsAbsoluteTimes) {
  TimerHandle later = timer_start_oneshot(1.5, 0, nullptr);
  timer_start_periodic(0.25, 1, record_fire);
  const double before_expiry = timer_expires_at(later);
  double last_now = 0;
  while (timer_now() < 1.2) {
    step();
    EXPECT_GE(timer_now(), last_now);
    last_now = timer_now();
  }
  EXPECT_LT(timer_cpu_local_time(0), 0.5);  // one second moved into the base
  EXPECT_LT(timer_cpu_local_time(1), 0.5);
  EXPECT_DOUBLE_EQ(timer_expires_at(later), before_expiry);
  EXPECT_NEAR(timer_until_expiry(later), 1.5 - timer_now(), 1e-9);
  EXPECT_EQ(fired.size(), 4u);  // 0.25, 0.5, 0.75, 1.0
}

TEST_F(TimerTest, SuspensionKeepsOrSkipsTime) {
  struct Case {
    bool keep_time;
    double wake_local_time;  // processor 0's local time right after waking
  };
  for (const Case c : {Case{true, 0.0}, Case{false, 0.010}}) {
    cpu_startup();
    timer_cpu_skip(0, 0);
    if (c.keep_time)
      timer_cpu_defer(0, 1);
    else
      timer_cpu_skip(0, 1);
    timer_start_oneshot(0.010, 0, [](int) { timer_cpu_skip(0, 0); });
    timer_start_oneshot(0.020, 1, record_fire);
    Slice s;
    EXPECT_EQ(timer_next_slice(&s.cpu, &s.budget), 1);  // woken at 10 ms, then picked
    EXPECT_EQ(s.cpu, 0);
    EXPECT_DOUBLE_EQ(timer_cpu_local_time(0), c.wake_local_time);
    // Either way it runs up to the 20 ms timer.
    EXPECT_EQ(s.budget, static_cast<int>((0.020 - c.wake_local_time) * 1e6));
  }
}

TEST_F(TimerTest, PeriodicTimerRestartedInItsCallbackIsNotRearmedAgain) {
  static TimerHandle self;
  static std::vector<double> times;
  times.clear();
  self = timer_start_periodic(0.01, 0, [](int) {
    times.push_back(timer_now());
    if (times.size() == 1) timer_restart(self, 0.05);
  });
  while (times.size() < 3) step();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[0], 0.01, 1e-9);
  EXPECT_NEAR(times[1], 0.06, 1e-9);  // restart, not restart + period
  EXPECT_NEAR(times[2], 0.07, 1e-9);  // the period stays
}

TEST_F(TimerTest, StaleHandlesAreHarmless) {
  TimerHandle once = timer_start_oneshot(0.001, 1, record_fire);
  while (fired.empty()) step();
  EXPECT_FALSE(timer_is_active(once));
  // The slot is handed out again; the old handle must not reach the new timer.
  TimerHandle fresh = timer_start_oneshot(0.5, 2, record_fire);
  EXPECT_EQ(fresh.slot, once.slot);
  timer_release(once);
  timer_restart(once, 0.0);
  EXPECT_EQ(timer_set_enabled(once, 0), 0);
  EXPECT_TRUE(timer_is_active(fresh));
  EXPECT_DOUBLE_EQ(timer_since_start(once), 0.0);
  timer_release(fresh);
  timer_release(fresh);  // twice
  timer_release(TimerHandle{});
  EXPECT_EQ(timer_pool_free_count(), TIMER_POOL_SIZE);
}

TEST_F(TimerTest, RefusedStarts) {
  EXPECT_FALSE(timer_start_periodic(0.0, 0, record_fire));
  EXPECT_FALSE(timer_start_periodic(-1.0, 0, record_fire));
  std::vector<TimerHandle> all;
  for (int i = 0; i < TIMER_POOL_SIZE; ++i) all.push_back(timer_start_oneshot(1.0, i, nullptr));
  for (const TimerHandle& h : all) EXPECT_TRUE(h);
  EXPECT_FALSE(timer_start_oneshot(0.5, 0, record_fire));
  EXPECT_FALSE(timer_start_periodic(0.5, 0, record_fire));
  EXPECT_EQ(timer_pool_free_count(), 0);
  timer_release(all[17]);
  EXPECT_TRUE(timer_start_oneshot(0.5, 0, record_fire));
}

TEST_F(TimerTest, DisabledTimerDoesNotFireUntilEnabled) {
  TimerHandle t = timer_start_periodic(0.01, 5, record_fire);
  EXPECT_EQ(timer_set_enabled(t, 0), 1);
  timer_start_oneshot(0.05, 6, record_fire);
  while (fired.empty()) step();
  EXPECT_EQ(fired, std::vector<int>{6});
  EXPECT_EQ(timer_set_enabled(t, 1), 0);
  while (fired.size() < 2) step();
  EXPECT_EQ(fired.back(), 5);
}

TEST_F(TimerTest, CallbackMayReleaseItsOwnTimer) {
  static TimerHandle self;
  self = timer_start_periodic(0.01, 1, [](int p) {
    fired.push_back(p);
    timer_release(self);
  });
  timer_start_oneshot(0.05, 2, record_fire);
  while (fired.size() < 2) step();
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  EXPECT_EQ(timer_pool_free_count(), TIMER_POOL_SIZE);
}

TEST_F(TimerTest, TriggersEndTheSliceAndWakeOnlyTheirWaiters) {
  timer_cpu_skip_until_trigger(1, 1234);
  timer_cpu_defer_until_trigger(0, 99);  // suspended itself, kept its time
  EXPECT_TRUE(timer_cpu_is_skipped(1));
  EXPECT_TRUE(timer_cpu_is_deferred(0));
  timer_fire_trigger(99);
  EXPECT_FALSE(timer_cpu_is_deferred(0));
  EXPECT_TRUE(timer_cpu_is_skipped(1));

  timer_start_oneshot(0.01, 0, nullptr);
  step([] {
    *counter(0) -= 100;
    timer_fire_trigger(1234);
    EXPECT_EQ(*counter(0), 0);  // the runner stops whoever waits
  });
  EXPECT_FALSE(timer_cpu_is_skipped(1));
  EXPECT_NEAR(timer_cpu_local_time(0), 100 / 1e6, 1e-12);
}

TEST_F(TimerTest, SuspendingTheRunningProcessorStopsItWhereItIs) {
  timer_start_oneshot(0.01, 0, nullptr);
  step([] {
    *counter(0) -= 300;
    timer_cpu_skip(0, 1);
    EXPECT_EQ(*counter(0), 0);
  });
  EXPECT_NEAR(timer_cpu_local_time(0), 300 / 1e6, 1e-12);
  Slice s = step();
  EXPECT_EQ(s.cpu, 1);
}

}  // namespace
