// Profiler: with the "profiler" option on, code brackets its work with
// osd_timing_switch(category) and osd_timing_switch(-1); the time-stamp
// counter ticks between switches are charged to the innermost open category
// (exclusively), six frames of history are kept, and profiler_display draws
// the percentages when the frame presentation asks for it. With the option
// off both return at once.
#pragma once

#include <cstdint>

#include "osd.h"
constexpr int PROFILER_CATEGORY_COUNT = 15;
constexpr int PROFILER_STACK_DEPTH = 10;
constexpr int PROFILER_FRAMES = 6;

void profiler_display();

// Whether the profiler runs (the "profiler" option); the figures start
// afresh (the display's open sets it for every run).
void profiler_enable(bool on);
// Test seams: the tick source (null restores the time-stamp counter) and the
// accumulated ticks of a category summed over the six frame slots.
void profiler_set_tick_source(uint32_t (*source)());
uint32_t profiler_ticks(int category);
// Forgets the figures and switches the profiler off.
void profiler_reset();
