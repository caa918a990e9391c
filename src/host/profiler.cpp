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

bool enabled = false;
uint32_t (*tick_source)() = nullptr;
OpenCategory stack[PROFILER_STACK_DEPTH];
int stack_size = 0;
uint32_t ticks[PROFILER_FRAMES][PROFILER_CATEGORY_COUNT];
uint32_t cpu_switches[PROFILER_FRAMES];
int slot = 0;

uint32_t ticks_read() { return tick_source ? tick_source() : static_cast<uint32_t>(__rdtsc()); }

uint32_t ticks_sum(int category) {
  uint32_t s = 0;
  for (int f = 0; f < PROFILER_FRAMES; f++) s += ticks[f][category];
  return s;
}

}  // namespace

void profiler_enable(bool on) { enabled = on; }
void profiler_set_tick_source(uint32_t (*source)()) { tick_source = source; }
uint32_t profiler_ticks(int category) {
  return category >= 0 && category < PROFILER_CATEGORY_COUNT ? ticks_sum(category) : 0;
}

void profiler_reset() {
  stack_size = 0;
  slot = 0;
  for (auto& frame : ticks)
    for (auto& t : frame) t = 0;
  for (auto& c : cpu_switches) c = 0;
}

void osd_timing_switch(int category) {
  if (!enabled) return;
  if (category >= 0 && category <= PROFILER_CPU4) cpu_switches[slot]++;
  const uint32_t t = ticks_read();
  if (category < 0) {
    if (stack_size == 0) {
      log_write("Profiler error: FILO buffer underflow\n");
      return;
    }
    const OpenCategory& top = stack[--stack_size];
    ticks[slot][top.category] += t - top.start;
    if (stack_size > 0) stack[stack_size - 1].start = t;
    return;
  }
  if (category >= PROFILER_CATEGORY_COUNT) return;
  if (stack_size == PROFILER_STACK_DEPTH) {
    log_write("Profiler error: FILO buffer overflow\n");
    return;
  }
  if (stack_size > 0) {
    const OpenCategory& outer = stack[stack_size - 1];
    ticks[slot][outer.category] += t - outer.start;
  }
  stack[stack_size++] = {category, t};
}

void profiler_display() {
  if (!enabled) return;
  osd_timing_switch(PROFILER_PROFILER);
  uint32_t busy = 0;
  for (int c = 0; c <= PROFILER_USER4; c++) busy += ticks_sum(c);
  const uint32_t total = busy + ticks_sum(PROFILER_PROFILER) + ticks_sum(PROFILER_IDLE);
  // Below 100 ticks the percentages would divide by zero.
  if (total / 100 == 0 || busy / 100 == 0) {
    osd_timing_switch(PROFILER_END);
    return;
  }
  const int line_height = Machine->ui_glyph_height;
  int line = 0;
  char text[40];
  for (int c = 0; c < PROFILER_CATEGORY_COUNT; c++) {
    const uint32_t s = ticks_sum(c);
    if (s == 0) continue;
    if (c <= PROFILER_USER4)
      std::snprintf(text, sizeof text, "%s%3u%%%3u%%", category_names[c],
                    (s + total / 200) / (total / 100), (s + busy / 200) / (busy / 100));
    else
      std::snprintf(text, sizeof text, "%s%3u%%", category_names[c], (s + total / 200) / (total / 100));
    ui_draw_string(text, 0, line++ * line_height);
  }
  uint32_t switches = 0;
  for (uint32_t c : cpu_switches) switches += c;
  std::snprintf(text, sizeof text, "CPU switches%4u", switches / PROFILER_FRAMES);
  ui_draw_string(text, 0, line * line_height);
  slot = (slot + 1) % PROFILER_FRAMES;
  for (auto& t : ticks[slot]) t = 0;
  cpu_switches[slot] = 0;
  osd_timing_switch(PROFILER_END);
}
