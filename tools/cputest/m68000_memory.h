// Flat 16 MB memory map for running the 68000 outside a machine: all of the
// 24-bit space is RAM, reached through the memory system's accessors.
#pragma once

// Builds the map and makes it current; false when it cannot be built.
bool m68000_test_memory_start();
// Frees what start allocated.
void m68000_test_memory_stop();
