// Internal state of the memory system shared by its build/installation code
// (memory.cpp) and its accessors (memory_access.cpp). Not for other modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/memory.h"

namespace memory_detail {

constexpr int MEMORY_SLOT_COUNT = 64;
constexpr int MEMORY_FIRST_FUNCTION = 13;
constexpr int MEMORY_UNMAPPED = 9;
constexpr int MEMORY_NOP_NUMBER = 10;
constexpr int MEMORY_RAMROM_NUMBER = 11;
constexpr int MEMORY_ROM_NUMBER = 12;
constexpr int MEMORY_SUBTABLE = 64;
constexpr int MEMORY_POOL_PAGES = 64;
constexpr int MEMORY_PAGE_SIZE = 256;

struct ReadSlot {
  MemoryReadHandler function = nullptr;
  int32_t start = 0;
};
struct WriteSlot {
  MemoryWriteHandler function = nullptr;
  int32_t start = 0;
};

extern ReadSlot read_slots[MEMORY_SLOT_COUNT];
extern WriteSlot write_slots[MEMORY_SLOT_COUNT];
extern uint8_t read_pool[MEMORY_POOL_PAGES * MEMORY_PAGE_SIZE];
extern uint8_t write_pool[MEMORY_POOL_PAGES * MEMORY_PAGE_SIZE];

// The running processor's write table, memory lengths and ports.
extern uint8_t* current_write_table;
extern uint32_t current_ram_length;
extern uint32_t current_rom_length;
extern const PortMapEntry* current_port_read;
extern const PortMapEntry* current_port_write;
extern int current_port_mask;
extern int current_cpu;
// The memory and opcode memory the build checked the direct units against.
extern uint8_t* verified_ram_base;
extern uint8_t* verified_rom_base;
extern MemoryJumpHook jump_hook;
extern MemoryFetchListener fetch_listener;

// Tells the fetch listener that the fetch bases or the read table changed.
inline void fetch_bases_changed() {
  if (fetch_listener) fetch_listener();
}

// Processor number and PC for diagnostic lines.
int log_cpu();
unsigned log_pc();

bool fetch_window_ok(const uint8_t* p, size_t length);
// Points both fetch bases at the zero-filled dummy page for a window that
// begins at the given emulated address.
void use_dummy_page(uint32_t window_start);

}  // namespace memory_detail
