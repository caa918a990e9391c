/*
 * Drives timers and processors on one emulated clock. timer_next_slice picks a processor whose
 * time lies before the earliest timer expiry and returns a cycle budget; the cycles run must then
 * be reported through timer_cpu_account_cycles, which ends the slice. When no processor gets a
 * slice, the due timers fire and the pick is repeated. Timers live in a fixed pool, linked by slot
 * index into a list sorted by expiry or a free list. During a slice the present is worked out from
 * the running processor's cycle counter, so cycles cut from it must be recorded.
 */
#include "machine/timer.h"

#include <array>
#include <climits>
#include <cmath>

#include "cpuintrf.h"
#include "driver.h"
#include "osd.h"

namespace {

// Two keys closer than this count as equal: the earlier-started timer fires first.
constexpr double TIME_TOLERANCE = 1e-9;
// Largest slice handed to a core, so that budget - final counter stays in int.
constexpr int MAX_SLICE_CYCLES = 1 << 30;
constexpr int NO_TIMER = -1;

// A pool slot. The links are slot indexes, next serving the free list as well; times are relative
// to base_time, and a period of 0 marks a one-shot.
struct Timer {
  int next = NO_TIMER;
  int prev = NO_TIMER;
  TimerCallback callback = nullptr;
  int param = 0;
  int enabled = 0;
  double period = 0.0;
  double start = 0.0;
  double expire = 0.0;
  bool active = false;  // on the active list (otherwise on the free list)
};

// A processor's place in time. icount points at the core's own count of cycles left, and time is
// where its accounted cycles end, relative to base_time.
struct CpuTimeRecord {
  int* icount = nullptr;
  int index = 0;
  int suspended = 0;
  int trigger = 0;
  // While suspended: 1 leaves time standing so the missed cycles are run later, 0 lets it move on
  // with the others.
  int keep_time = 0;
  int lost = 0;  // cut cycles
  int stopped_lost = 0;  // cycles of its slice it had not run when suspended inside it
  double time = 0.0;
  double clock = 0.0;
  double seconds_per_cycle = 0.0;
};

// The timers and the processors' time of the running machine;
// timer_system_reset starts them afresh for each run.
struct TimerState {
  std::array<Timer, TIMER_POOL_SIZE> timers;
  int active_head = NO_TIMER;
  int free_head = NO_TIMER;
  // During a slice this is the slice's planned end, not the present; time_now_relative does the
  // conversion.
  double current_time = 0.0;
  double base_time = 0.0;
  int callback_timer = NO_TIMER;
  bool callback_timer_modified = false;
  bool callback_timer_released = false;

  std::array<CpuTimeRecord, MAX_CPU> cpus;
  int cpu_records = 0;  // records in use; the last is cpus[cpu_records - 1]
  CpuTimeRecord* running_cpu = nullptr;
  int last_picked = -1;  // index of the record picked last
};
TimerState state;

// Per slot: the generation its handles carry. Kept apart from the state, as
// it outlives every reset: a handle of an earlier run names no later timer.
std::array<uint32_t, TIMER_POOL_SIZE> handle_generation{};

int int_counter_value(const CpuTimeRecord& r) { return r.icount ? *r.icount : 0; }

// Truncates toward zero and keeps the result in int range.
int cycles_from_double(double value) {
  if (!(value > -static_cast<double>(MAX_SLICE_CYCLES))) return value != value ? 0 : -MAX_SLICE_CYCLES;
  if (value > static_cast<double>(MAX_SLICE_CYCLES)) return MAX_SLICE_CYCLES;
  return static_cast<int>(value);
}

// The time now: the end of the running slice minus what the running
// processor has not run yet.
double time_now_relative() {
  if (state.running_cpu) {
    // Cut cycles and the counter together are what has not run. With 1000 left at 1 MHz and a
    // slice ending at 0.010 s, now is 0.009 s. A core that overran its budget leaves zero or less,
    // and now stays at the end.
    const long long left = static_cast<long long>(state.running_cpu->lost) + int_counter_value(*state.running_cpu);
    if (left > 0) return state.current_time - static_cast<double>(left) * state.running_cpu->seconds_per_cycle;
  }
  return state.current_time;
}

Timer* timer_from_handle(TimerHandle handle) {
  if (handle.slot < 0 || handle.slot >= TIMER_POOL_SIZE) return nullptr;
  Timer& t = state.timers[static_cast<size_t>(handle.slot)];
  if (!t.active || handle_generation[static_cast<size_t>(handle.slot)] != handle.generation) return nullptr;
  return &t;
}

int slot_of(const Timer* t) { return static_cast<int>(t - state.timers.data()); }

// Disabled timers sort to the end and keep their expiry for when they are enabled again.
double sort_key(const Timer& t) { return t.enabled ? t.expire : TIME_NEVER; }

void list_unlink(Timer& t) {
  if (t.prev != NO_TIMER)
    state.timers[static_cast<size_t>(t.prev)].next = t.next;
  else
    state.active_head = t.next;
  if (t.next != NO_TIMER) state.timers[static_cast<size_t>(t.next)].prev = t.prev;
  t.next = t.prev = NO_TIMER;
}

// Before the first entry whose key exceeds ours by more than the tolerance.
void list_insert(Timer& t) {
  // expire and enabled must be final before this call, since the list is not sorted again. Equal
  // keys pass the loop, so the newcomer goes behind them.
  const double key = sort_key(t);
  const int self = slot_of(&t);
  int prev = NO_TIMER;
  int cur = state.active_head;
  while (cur != NO_TIMER) {
    const Timer& c = state.timers[static_cast<size_t>(cur)];
    if (sort_key(c) - key > TIME_TOLERANCE) break;
    prev = cur;
    cur = c.next;
  }
  t.prev = prev;
  t.next = cur;
  if (prev != NO_TIMER)
    state.timers[static_cast<size_t>(prev)].next = self;
  else
    state.active_head = self;
  if (cur != NO_TIMER) state.timers[static_cast<size_t>(cur)].prev = self;
}

// Back to the front of the free list; outstanding handles go stale.
void timer_free(Timer& t) {
  // The timer must be unlinked first, because next is reused for the free list.
  t.active = false;
  t.enabled = 0;
  t.callback = nullptr;
  ++handle_generation[static_cast<size_t>(slot_of(&t))];
  t.prev = NO_TIMER;
  t.next = state.free_head;
  state.free_head = slot_of(&t);
}

// The running processor may run only up to the timer's expiry.
void shorten_slice(const Timer& t, double duration, double now) {
  if (!state.running_cpu || !state.running_cpu->icount || !(t.expire < state.current_time)) return;
  CpuTimeRecord& r = *state.running_cpu;
  // Truncation would stop just short of the expiry, hence the extra cycle: 10.5 cycles away gives
  // 11. A duration of 0 stops the processor at once.
  const int allowed = duration == 0.0 ? 0 : cycles_from_double((t.expire - now) * r.clock) + 1;
  if (*r.icount > allowed) {
    // Moving the cut cycles to lost leaves time_now_relative unchanged and lets the accounting
    // subtract them.
    r.lost += *r.icount - allowed;
    *r.icount = allowed;
  }
}

TimerHandle timer_start(double period, double delay, int param, TimerCallback callback) {
  if (state.free_head == NO_TIMER) return {};
  Timer& t = state.timers[static_cast<size_t>(state.free_head)];
  state.free_head = t.next;
  const double now = time_now_relative();
  t.callback = callback;
  t.param = param;
  t.enabled = 1;
  t.period = period;
  t.start = now;
  t.expire = now + delay;
  t.active = true;
  list_insert(t);
  shorten_slice(t, delay, now);
  return {slot_of(&t), handle_generation[static_cast<size_t>(slot_of(&t))]};
}

CpuTimeRecord* record(int cpu) {
  if (cpu < 0 || cpu >= state.cpu_records) return nullptr;
  return &state.cpus[static_cast<size_t>(cpu)];
}

double head_key() { return state.active_head == NO_TIMER ? TIME_NEVER : sort_key(state.timers[static_cast<size_t>(state.active_head)]); }

int timer_pick_cpu(int* cpu, int* cycles, double target) {
  if (state.cpu_records > 0) {
    // Round robin: the search begins after the processor picked last, so the processors take
    // turns.
    int index = state.last_picked;
    for (int n = 0; n < state.cpu_records; ++n) {
      index = (index + 1) % state.cpu_records;
      CpuTimeRecord& r = state.cpus[static_cast<size_t>(index)];
      if (r.suspended || !(target > r.time)) continue;
      state.last_picked = index;
      state.running_cpu = &r;
      // A gap of 1 ms at 1 MHz gives 1000 cycles. A gap under one cycle gives 0, which ends the
      // search without a slice.
      const int budget = cycles_from_double((target - r.time) * r.clock);
      if (budget > 0) {
        state.current_time = r.time + budget * r.seconds_per_cycle;
        *cpu = r.index;
        *cycles = budget;
        return 1;
      }
      break;
    }
  }
  state.running_cpu = nullptr;
  for (int i = 0; i < state.cpu_records; ++i) {
    CpuTimeRecord& r = state.cpus[static_cast<size_t>(i)];
    // Skipped processors are carried along to the target, so they owe no cycles on waking;
    // deferred ones stay behind.
    if (r.suspended && !r.keep_time) {
      r.lost = 0;
      r.time = target;
    }
  }
  return 0;
}

// Moves one second from the relative times into base_time: 3 + 1.25 becomes 4 + 0.25. Small values
// keep a double fine enough for single cycles, and the order of the active list is not disturbed.
void rebase_times() {
  for (int i = 0; i < state.cpu_records; ++i) state.cpus[static_cast<size_t>(i)].time -= 1.0;
  for (int cur = state.active_head; cur != NO_TIMER; cur = state.timers[static_cast<size_t>(cur)].next) {
    Timer& t = state.timers[static_cast<size_t>(cur)];
    t.start -= 1.0;
    t.expire -= 1.0;
  }
  state.current_time -= 1.0;
  state.base_time += 1.0;
}

}  // namespace

void timer_system_reset() {
  for (size_t i = 0; i < state.timers.size(); ++i)
    if (state.timers[i].active) ++handle_generation[i];
  state = TimerState{};
  // Every timer free, the lowest slot first.
  for (int i = TIMER_POOL_SIZE - 1; i >= 0; --i) {
    state.timers[static_cast<size_t>(i)].next = state.free_head;
    state.free_head = i;
  }
  state.cpu_records = cpu_count();
  if (state.cpu_records > MAX_CPU) state.cpu_records = MAX_CPU;
  for (int i = 0; i < MAX_CPU; ++i) {
    CpuTimeRecord& r = state.cpus[static_cast<size_t>(i)];
    r.index = i;
    r.suspended = 1;
    if (i < state.cpu_records) {
      r.icount = cpu_slot_interface(i)->cycle_counter;
      r.clock = Machine->machine ? Machine->machine->cpu[i].clock : 0;
      r.seconds_per_cycle = 1.0 / r.clock;
    }
  }
  state.last_picked = state.cpu_records - 1;
}

TimerHandle timer_start_periodic(double period, int param, TimerCallback callback) {
  // A period of 0 or less (or NaN) would fire forever at one instant.
  if (!(period > 0.0)) return {};
  return timer_start(period, period, param, callback);
}

TimerHandle timer_start_oneshot(double delay, int param, TimerCallback callback) {
  // A period of 0 makes timer_next_slice free the timer after it fires, which turns its handle
  // stale, unless the callback restarts it.
  return timer_start(0.0, delay, param, callback);
}

void timer_restart(TimerHandle handle, double duration) {
  Timer* t = timer_from_handle(handle);
  if (!t) return;
  const double now = time_now_relative();
  t->start = now;
  t->expire = now + duration;
  list_unlink(*t);
  list_insert(*t);
  shorten_slice(*t, duration, now);
  if (slot_of(t) == state.callback_timer) state.callback_timer_modified = true;
}

void timer_release(TimerHandle handle) {
  Timer* t = timer_from_handle(handle);
  if (!t) return;
  list_unlink(*t);
  // Tells timer_next_slice that the slot is gone, and may already hold another timer.
  if (slot_of(t) == state.callback_timer) state.callback_timer_released = true;
  timer_free(*t);
}

int timer_set_enabled(TimerHandle handle, int enable) {
  Timer* t = timer_from_handle(handle);
  if (!t) return 0;
  const int old = t->enabled;
  t->enabled = enable;
  list_unlink(*t);
  list_insert(*t);
  return old;
}

double timer_since_start(TimerHandle handle) {
  const Timer* t = timer_from_handle(handle);
  return t ? time_now_relative() - t->start : 0.0;
}

double timer_until_expiry(TimerHandle handle) {
  const Timer* t = timer_from_handle(handle);
  return t ? t->expire - time_now_relative() : 0.0;
}

double timer_now() { return state.base_time + time_now_relative(); }

double timer_started_at(TimerHandle handle) {
  const Timer* t = timer_from_handle(handle);
  return t ? state.base_time + t->start : 0.0;
}

double timer_expires_at(TimerHandle handle) {
  const Timer* t = timer_from_handle(handle);
  return t ? state.base_time + t->expire : 0.0;
}

int timer_is_active(TimerHandle handle) { return timer_from_handle(handle) ? 1 : 0; }

int timer_pool_free_count() {
  int n = 0;
  for (int cur = state.free_head; cur != NO_TIMER; cur = state.timers[static_cast<size_t>(cur)].next) ++n;
  return n;
}

int timer_next_slice(int* cpu, int* cycles) {
  if (timer_pick_cpu(cpu, cycles, head_key())) return 1;

  // Fixed before the loop: timers that a callback starts with no delay still fire in this round,
  // while those due later wait for another.
  const double limit = head_key();
  while (state.active_head != NO_TIMER) {
    Timer& t = state.timers[static_cast<size_t>(state.active_head)];
    const double key = sort_key(t);
    if (key > limit || key >= TIME_NEVER) break;
    state.current_time = t.expire;
    state.callback_timer_modified = false;
    state.callback_timer_released = false;
    state.callback_timer = state.active_head;
    if (t.callback) {
      osd_timing_switch(PROFILER_TIMER);
      t.callback(t.param);
      osd_timing_switch(-1);
    }
    state.callback_timer = NO_TIMER;
    // A restarted timer is already in its new place and a released slot may be reused, so t must
    // be left alone.
    if (state.callback_timer_released || state.callback_timer_modified) continue;
    list_unlink(t);
    if (t.period == 0.0) {
      timer_free(t);
    } else {
      // Counting from the expiry avoids drift: a 0.1 s timer is due at 0.1, 0.2, 0.3.
      t.start = t.expire;
      t.expire += t.period;
      list_insert(t);
    }
  }

  state.last_picked = state.cpu_records - 1;
  return timer_pick_cpu(cpu, cycles, head_key());
}

int timer_cpu_account_cycles(int cpu, int cycles_run) {
  CpuTimeRecord* r = record(cpu);
  if (!r) return 0;
  int counted = 0;
  if (!r->suspended) {
    // cycles_run includes cycles cut from the counter. With a budget of 1000 and 400 cut, a final
    // counter of 0 reports 1000, and 600 are counted.
    counted = cycles_run - r->lost;
    r->time += static_cast<double>(counted) * r->seconds_per_cycle;
    r->lost = 0;
  } else {
    // Stopped inside the slice: it ran up to where it was suspended.
    counted = cycles_run - r->stopped_lost;
  }
  // Must come before current_time is set, so that it takes the shifted value.
  if (r->time >= 1.0) rebase_times();
  state.current_time = r->time;
  state.running_cpu = nullptr;
  r->stopped_lost = 0;
  return counted;
}

void timer_cpu_skip(int cpu, int suspend) {
  CpuTimeRecord* r = record(cpu);
  if (!r) return;
  const int was_suspended = r->suspended;
  const int was_keeping = r->keep_time;
  r->suspended = suspend;
  // Cleared on each call, so callers that want a trigger or kept time set them afterwards.
  r->trigger = 0;
  r->keep_time = 0;
  if (r == state.running_cpu && !was_suspended && suspend) {
    const double now = time_now_relative();
    state.current_time = now;
    r->stopped_lost = r->lost + int_counter_value(*r);
    r->lost = 0;
    r->time = now;
    if (r->icount) *r->icount = 0;
  } else if (was_suspended && !suspend && !was_keeping) {
    // After a skip the processor joins at the present and its missed time is dropped: suspended at
    // 0.2 and resumed at 0.5, it goes on from 0.5. A deferred one would go on from 0.2.
    const double now = time_now_relative();
    if (now > r->time) r->time = now;
    r->lost = 0;
  }
}

void timer_cpu_defer(int cpu, int suspend) {
  timer_cpu_skip(cpu, suspend);
  CpuTimeRecord* r = record(cpu);
  if (r && suspend) r->keep_time = 1;
}

int timer_cpu_is_skipped(int cpu) {
  const CpuTimeRecord* r = record(cpu);
  return r && r->suspended && !r->keep_time ? 1 : 0;
}

int timer_cpu_is_deferred(int cpu) {
  const CpuTimeRecord* r = record(cpu);
  return r && r->suspended && r->keep_time ? 1 : 0;
}

void timer_cpu_skip_until_trigger(int cpu, int trigger) {
  timer_cpu_skip(cpu, 1);
  if (CpuTimeRecord* r = record(cpu)) r->trigger = trigger;
}

void timer_cpu_defer_until_trigger(int cpu, int trigger) {
  timer_cpu_skip(cpu, 1);
  if (CpuTimeRecord* r = record(cpu)) {
    r->trigger = trigger;
    r->keep_time = 1;
  }
}

void timer_fire_trigger(int trigger) {
  // Ends the running slice early so that a released processor can be picked; the cycles move to
  // lost, which keeps the present where it is.
  if (state.running_cpu && state.running_cpu->icount && *state.running_cpu->icount > 0) {
    state.running_cpu->lost += *state.running_cpu->icount;
    *state.running_cpu->icount = 0;
  }
  for (int i = 0; i < state.cpu_records; ++i) {
    CpuTimeRecord& r = state.cpus[static_cast<size_t>(i)];
    if (r.suspended && r.trigger == trigger) timer_cpu_skip(i, 0);
  }
}

double timer_cpu_clock(int cpu) {
  const CpuTimeRecord* r = record(cpu);
  return r ? r->clock : 0.0;
}

double timer_cpu_seconds_per_cycle(int cpu) {
  const CpuTimeRecord* r = record(cpu);
  return r ? r->seconds_per_cycle : 0.0;
}

// Relative to base_time, unlike timer_now, and during a slice still at the slice's start unless
// the processor was suspended in it.
double timer_cpu_local_time(int cpu) {
  const CpuTimeRecord* r = record(cpu);
  return r ? r->time : 0.0;
}
