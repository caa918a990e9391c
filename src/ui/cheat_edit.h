// The editor of one loaded cheat and the memory-watch editor.
#pragma once

#include <cstdint>

void cheat_editor(int index);
void watch_editor();

// The address with hexadecimal digit `digit` (1 = leftmost of the
// processor's digits) raised by one, F becoming 0 without carry and repeated
// while the address is above the processor's mask; digits beyond the
// processor's width change nothing.
uint32_t cheat_address_digit_step(int cpu, uint32_t address, int digit);
