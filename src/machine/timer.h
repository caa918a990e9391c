// Timers and the scheduler.
//
// Emulated time is kept in double seconds relative to a base time; once a
// processor's local time reaches 1.0 s, one second moves from every stored
// time into the base (timer_now and the *_at queries add the base back).
//
// Timers come from a fixed pool of 256 and sit in one list sorted by expiry
// (ties within 1e-9 s fire in the order started). A one-shot timer returns
// to the pool when it fires; a handle then goes stale: every operation on a
// stale, released or empty handle does nothing (queries return 0), so old
// handles kept by callers cannot corrupt the lists.
//
// One time record per processor holds its local time, clock and suspension.
// timer_next_slice (called by the emulation loop) picks the processor that
// runs next and its cycle budget, firing due timers when none lags behind.
// Starting a timer or firing a trigger while a processor runs shortens its
// slice so it stops at the right moment.
//
// Triggers: -1000 end of time slice, -2000 + n an interrupt delivered to
// processor n, -3000 + k / -4000 + k (k 0-255) timed waits; other numbers
// are free for callers.
#pragma once

#include <cstdint>

constexpr int TIMER_POOL_SIZE = 256;
// A time that is never reached.
constexpr double TIME_NEVER = 1e30;

constexpr int TRIGGER_TIMESLICE = -1000;
constexpr int TRIGGER_INT = -2000;          // + processor
constexpr int TRIGGER_DEFER_FOR_TIME = -3000;  // + rotating counter
constexpr int TRIGGER_SKIP_FOR_TIME = -4000;   // + rotating counter

using TimerCallback = void (*)(int param);

// A timer of the pool, named by its slot and the generation it was handed
// out with. A default-constructed handle names no timer.
struct TimerHandle {
  int slot = -1;
  uint32_t generation = 0;
  explicit operator bool() const { return slot >= 0; }
  friend bool operator==(const TimerHandle&, const TimerHandle&) = default;
};

// Empties the pool and the lists, sets current and base time to 0 and makes
// one suspended time record per processor of the running machine.
void timer_system_reset();

// A timer that fires every period, first one period from now. Refused (empty
// handle) when the pool is empty or the period is not above 0.
TimerHandle timer_start_periodic(double period, int param, TimerCallback callback);
// A timer that fires once, `delay` from now, then returns to the pool.
// Empty handle when the pool is empty.
TimerHandle timer_start_oneshot(double delay, int param, TimerCallback callback);
// start := now, expire := now + duration; the period stays.
void timer_restart(TimerHandle timer, double duration);
// Takes the timer off the active list and returns it to the pool.
void timer_release(TimerHandle timer);
// Returns the previous enabled value; a disabled timer sorts as never.
int timer_set_enabled(TimerHandle timer, int enable);
double timer_since_start(TimerHandle timer);
double timer_until_expiry(TimerHandle timer);
double timer_now();
double timer_started_at(TimerHandle timer);
double timer_expires_at(TimerHandle timer);
// 1 when the handle names a timer that is still live.
int timer_is_active(TimerHandle timer);
// Number of timers in the pool that are free.
int timer_pool_free_count();

// 1 with a processor and its cycle budget, or 0 when no processor runs now.
int timer_next_slice(int* cpu, int* cycles);
// Advances the processor's local time by the cycles it ran (execute's
// result, less the cycles cut from its slice); returns the cycles counted.
int timer_cpu_account_cycles(int cpu, int cycles_run);

// Suspend (1) or resume (0); time while suspended is skipped.
void timer_cpu_skip(int cpu, int suspend);
// The same, but a suspension keeps the time, which is run after waking.
void timer_cpu_defer(int cpu, int suspend);
int timer_cpu_is_skipped(int cpu);
int timer_cpu_is_deferred(int cpu);
void timer_cpu_skip_until_trigger(int cpu, int trigger);
void timer_cpu_defer_until_trigger(int cpu, int trigger);
// Ends the running slice and wakes the processors waiting for the trigger.
void timer_fire_trigger(int trigger);

// Clock (Hz) and seconds per cycle of a processor; 0 for unknown numbers.
double timer_cpu_clock(int cpu);
double timer_cpu_seconds_per_cycle(int cpu);
// Local time of a processor relative to the base time (tests, dumps).
double timer_cpu_local_time(int cpu);
