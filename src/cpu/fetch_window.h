// Fetch windows of the cores that read opcode and operand bytes straight
// through memory_opcode_base / memory_argument_base: the range of program
// addresses for which base + address stays inside one memory region of the
// running machine. A core fetches through the base only inside its window
// and through the memory system's accessors elsewhere, so a program that
// runs off the end of a region never reads outside host memory.
#pragma once

#include <cstdint>

// base[a] is valid for lo <= a < lo + len (an empty window: len 0).
struct FetchWindow {
  const uint8_t* base;
  uint32_t lo;
  uint32_t len;
};

// Sets `w` to the window of `base` around `address` of a 16-bit space: the
// addresses whose bytes lie in the region that holds base + address.
void fetch_window_compute(FetchWindow& w, const uint8_t* base, uint32_t address);
