/*
 * Finds which 16-bit addresses can be read straight through a base pointer, by searching the
 * running machine's memory regions for the one that holds base + address; a failed search leaves
 * the window empty.
 */
#include "cpu/fetch_window.h"

#include "machine/lifecycle.h"

void fetch_window_compute(FetchWindow& w, const uint8_t* base, uint32_t address) {
  w.base = base;
  w.lo = 0;
  w.len = 0;
  if (base == nullptr || Machine == nullptr) return;
  uintptr_t b = reinterpret_cast<uintptr_t>(base);
  uintptr_t p = b + address;
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    const uint8_t* start = Machine->memory_region[r];
    uint32_t length = Machine->memory_region_length[r];
    if (start == nullptr || length == 0) continue;
    uintptr_t s = reinterpret_cast<uintptr_t>(start);
    // Below s the unsigned difference wraps to a huge value, so one test covers both ends.
    if (p - s >= length) continue;
    // Addresses a in [0, 0x10000) with s <= b + a < s + length.
    intptr_t lo = static_cast<intptr_t>(s - b);
    intptr_t hi = lo + static_cast<intptr_t>(length);
    if (lo < 0) lo = 0;
    if (hi > 0x10000) hi = 0x10000;
    if (hi <= lo) return;
    w.lo = static_cast<uint32_t>(lo);
    w.len = static_cast<uint32_t>(hi - lo);
    return;
  }
}
