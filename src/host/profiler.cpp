/*
 * Charges elapsed ticks to nested categories of work and draws their shares as text.
 * osd_timing_switch keeps a stack of open categories and adds each finished stretch to the current
 * history slot. profiler_display sums all slots, draws the lines and then moves to the next slot,
 * so a slot covers the time between two completed displays, not a fixed period.
 */
#include "host/profiler.h"

#include <x86intrin.h>

#include <cstdio>

#include "driver.h"
#include "machine/lifecycle.h"
#include "ui/ui.h"

namespace {

constexpr const char* category_names[PROFILER_CATEGORY_COUNT] = {
    "CPU 1", "CPU 2", "CPU 3", "CPU 4", "Video", "Blit ", "Sound", "Cllbk",
    "Extra", "User1", "User2", "User3", "User4", "Prflr", "Idle ",
};

struct OpenCategory {
  int category;
  uint32_t start;
};

// The figures of this run; switching the profiler on or off starts them
// afresh.
struct State {
  bool enabled = false;
  OpenCategory stack[PROFILER_STACK_DEPTH] = {};
  int stack_size = 0;
  uint32_t ticks[PROFILER_FRAMES][PROFILER_CATEGORY_COUNT] = {};
  uint32_t cpu_switches[PROFILER_FRAMES] = {};
  int slot = 0;
};
State state;

// A test's stand-in for the time-stamp counter, kept across restarts.
uint32_t (*tick_source)() = nullptr;

// Only the low 32 bits are kept; unsigned subtraction still gives the right length across a wrap,
// provided one stretch stays under 2^32 ticks.
uint32_t ticks_read() { return tick_source ? tick_source() : static_cast<uint32_t>(__rdtsc()); }

uint32_t ticks_sum(int category) {
  uint32_t s = 0;
  for (int f = 0; f < PROFILER_FRAMES; f++) s += state.ticks[f][category];
  return s;
}

}  // namespace

void profiler_enable(bool on) {
  // The reset also clears enabled, so it has to come before the assignment.
  profiler_reset();
  state.enabled = on;
}
void profiler_set_tick_source(uint32_t (*source)()) { tick_source = source; }
uint32_t profiler_ticks(int category) {
  return category >= 0 && category < PROFILER_CATEGORY_COUNT ? ticks_sum(category) : 0;
}

void profiler_reset() { state = State{}; }

void osd_timing_switch(int category) {
  State& p = state;
  if (!p.enabled) return;
  if (category >= 0 && category <= PROFILER_CPU4) p.cpu_switches[p.slot]++;
  const uint32_t t = ticks_read();
  if (category < 0) {
    if (p.stack_size == 0) {
      log_write("Profiler error: FILO buffer underflow\n");
      return;
    }
    const OpenCategory& top = p.stack[--p.stack_size];
    p.ticks[p.slot][top.category] += t - top.start;
    // The outer category resumes from now, so nested time is not charged twice: outer opened at
    // 100, inner from 150 to 180, outer closed at 200 gives outer 50 + 20 and inner 30.
    if (p.stack_size > 0) p.stack[p.stack_size - 1].start = t;
    return;
  }
  if (category >= PROFILER_CATEGORY_COUNT) return;
  if (p.stack_size == PROFILER_STACK_DEPTH) {
    log_write("Profiler error: FILO buffer overflow\n");
    return;
  }
  if (p.stack_size > 0) {
    const OpenCategory& outer = p.stack[p.stack_size - 1];
    p.ticks[p.slot][outer.category] += t - outer.start;
  }
  p.stack[p.stack_size++] = {category, t};
}

void profiler_display() {
  State& p = state;
  if (!p.enabled) return;
  osd_timing_switch(PROFILER_PROFILER);
  uint32_t busy = 0;
  for (int c = 0; c <= PROFILER_USER4; c++) busy += ticks_sum(c);
  const uint32_t total = busy + ticks_sum(PROFILER_PROFILER) + ticks_sum(PROFILER_IDLE);
  // Below 100 ticks the percentages would divide by zero.
  if (total / 100 == 0 || busy / 100 == 0) {
    // The slot does not advance here, so ticks keep gathering in it until there are enough to
    // show.
    osd_timing_switch(PROFILER_END);
    return;
  }
  const int line_height = Machine->ui_glyph_height;
  int line = 0;
  char text[40];
  for (int c = 0; c < PROFILER_CATEGORY_COUNT; c++) {
    const uint32_t s = ticks_sum(c);
    if (s == 0) continue;
    // Adding half the divisor rounds to nearest: 337 of 1000 ticks gives (337 + 5) / 10 = 34. The
    // second figure leaves out profiler and idle time.
    if (c <= PROFILER_USER4)
      std::snprintf(text, sizeof text, "%s%3u%%%3u%%", category_names[c],
                    (s + total / 200) / (total / 100), (s + busy / 200) / (busy / 100));
    else
      std::snprintf(text, sizeof text, "%s%3u%%", category_names[c], (s + total / 200) / (total / 100));
    ui_draw_string(text, 0, line++ * line_height);
  }
  uint32_t switches = 0;
  for (uint32_t c : p.cpu_switches) switches += c;
  std::snprintf(text, sizeof text, "CPU switches%4u", switches / PROFILER_FRAMES);
  ui_draw_string(text, 0, line * line_height);
  p.slot = (p.slot + 1) % PROFILER_FRAMES;
  // The slot entered holds the oldest figures, which must go before new ticks are added.
  for (auto& t : p.ticks[p.slot]) t = 0;
  p.cpu_switches[p.slot] = 0;
  osd_timing_switch(PROFILER_END);
}
