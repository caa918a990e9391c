// Internal state of the memory system shared by its build/installation code
// (memory.cpp) and its accessors (memory_access.cpp). Not for other modules.
//
// The system keeps its state in one record, `memory_detail::state`, with one
// reset (memory_state_reset: nothing built, every space unmapped). Apart from
// it stand only the values the processor cores read on every access, declared
// in memory.h: memory_opcode_base, memory_argument_base,
// memory_opcode_handler, memory_bank_base, memory_ram_base, memory_rom_base
// and memory_read_table; the reset sets them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver.h"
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
constexpr int MAX_EXTRA_BLOCKS = 64;

// A handler number's function and the address its offsets count from.
template <typename Function>
struct Slot {
  Function function = nullptr;
  int32_t start = 0;
};

// One side of the dispatch, reads or writes: the slots of its handler
// numbers, the pool its sub-tables come from and, for the build, how much of
// both is taken and where the bank ranges begin.
template <typename Function>
struct DispatchSide {
  Slot<Function> slots[MEMORY_SLOT_COUNT];
  uint8_t pool[MEMORY_POOL_PAGES * MEMORY_PAGE_SIZE] = {};
  int function_counter = MEMORY_FIRST_FUNCTION;
  int pages_used = 0;
  // Per bank: the start of the range of this side using it, and whether the
  // build met such a range.
  int32_t bank_start[9] = {};
  bool bank_built[9] = {};
};
using ReadSlot = Slot<MemoryReadHandler>;
using WriteSlot = Slot<MemoryWriteHandler>;
using ReadSide = DispatchSide<MemoryReadHandler>;
using WriteSide = DispatchSide<MemoryWriteHandler>;

struct Geometry {
  int address_lines = 0;
  int level1_bits = 0;
  int level2_bits = 0;
  int ignored_low_bits = 0;
};

// What memory_build made for one processor.
struct CpuMemoryContext {
  bool built = false;
  int type = 0;
  Geometry geometry{};
  uint8_t* memory_base = nullptr;
  uint32_t memory_length = 0;
  uint8_t* opcode_memory = nullptr;
  uint32_t opcode_length = 0;
  std::unique_ptr<uint8_t[]> read_table;
  std::unique_ptr<uint8_t[]> write_table;
  const PortMapEntry* port_read_map = nullptr;
  const PortMapEntry* port_write_map = nullptr;
  int port_mask = 0xffff;
  int region = 0;
  // What the build checked the direct units against.
  uint8_t* verified_memory = nullptr;
  uint8_t* verified_opcodes = nullptr;
};

// Memory the maps address beyond their processor's region.
struct ExtraMemoryBlock {
  int32_t start = 0;
  int32_t end = 0;
  int region = 0;
  std::unique_ptr<uint8_t[]> data;
};

struct MemoryState {
  // First, so that the accessors index the slots from the record's address.
  ReadSide read;
  WriteSide write;

  // The running processor's write table, memory lengths and ports (its read
  // table and memory are the hot-path values of memory.h).
  uint8_t* write_table = nullptr;
  uint32_t ram_length = 0;
  uint32_t rom_length = 0;
  const PortMapEntry* port_read = nullptr;
  const PortMapEntry* port_write = nullptr;
  int port_mask = 0xffff;
  int cpu = 0;
  // The memory and opcode memory the build checked the direct units against.
  uint8_t* verified_ram_base = nullptr;
  uint8_t* verified_rom_base = nullptr;
  MemoryJumpHook jump_hook = nullptr;
  // The byte a 68000 byte read asks of the read handler it calls (-1: none).
  int a24_handler_byte = -1;

  // What memory_build made for the running machine.
  CpuMemoryContext contexts[MAX_CPU];
  ExtraMemoryBlock extra_blocks[MAX_EXTRA_BLOCKS];
  int cpu_total = 0;
  // The families chosen for the next build (memory_family_set).
  MemoryFamily family_choice[MAX_CPU] = {};
};
extern MemoryState state;

// Installed by a processor core that caches its fetch window (the 68000);
// apart from the record because it outlives builds and teardowns.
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
