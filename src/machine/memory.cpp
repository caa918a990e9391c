// Memory system: tables, built-in handlers, banks, contexts, installation.
// The accessors themselves are in memory_access.cpp; both share the state
// declared in memory_tables.h.
#include "machine/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cpuintrf.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory_tables.h"

// Shared fetch and bank state.
uint8_t* memory_opcode_base = nullptr;
uint8_t* memory_argument_base = nullptr;
int memory_opcode_handler = 0;
uint8_t* memory_bank_base[9] = {};
uint8_t* memory_ram_base = nullptr;
uint8_t* memory_rom_base = nullptr;
uint8_t* memory_read_table = nullptr;

namespace memory_detail {

MemoryState state;
MemoryFetchListener fetch_listener = nullptr;

int log_cpu() { return cpu_current_index(); }

unsigned log_pc() {
  // Reading the PC while no processor executes makes processor 0's memory
  // current; the access being reported goes on in the memory that was.
  const int cpu = state.cpu;
  uint8_t* const ram = memory_ram_base;
  uint8_t* const rom = memory_rom_base;
  uint8_t* const opcodes = memory_opcode_base;
  uint8_t* const arguments = memory_argument_base;
  const int handler = memory_opcode_handler;
  const unsigned pc = cpu_current_pc();
  if (state.cpu != cpu || memory_ram_base != ram || memory_opcode_base != opcodes) {
    memory_switch_cpu_context(cpu);
    memory_ram_base = memory_bank_base[0] = ram;
    memory_rom_base = rom;
  }
  memory_opcode_base = opcodes;
  memory_argument_base = arguments;
  memory_opcode_handler = handler;
  return pc;
}

}  // namespace memory_detail

using namespace memory_detail;

namespace {

// Per CpuType: the address lines and the table geometry of its family.
constexpr Geometry geometry_table[CPU_COUNT] = {
    {16, 12, 4, 0},  // dummy
    {16, 12, 4, 0},  // Z80
    {16, 12, 4, 0},  // 6800
    {16, 12, 4, 0},  // 6808
    {24, 15, 8, 1},  // 68000
    {29, 19, 8, 2},  // TMS34010
};

// The families no processor type of this build uses, by MemoryFamily.
constexpr Geometry family_geometry_a16le = {16, 12, 3, 1};
constexpr Geometry family_geometry_a20 = {20, 12, 8, 0};

// The space every processor sees while nothing is built: all units unmapped.
uint8_t* unmapped_table() {
  static uint8_t* table = [] {
    static uint8_t storage[1u << 19];
    std::memset(storage, MEMORY_UNMAPPED, sizeof(storage));
    return storage;
  }();
  return table;
}

// Zero-filled, read-only memory that covers a whole 24-bit space plus a
// margin; opcode fetches from anything that is not memory read from it.
constexpr size_t DUMMY_PAGE_SIZE = (size_t{1} << 24) + 0x10000;

struct DummyPage {
  uint8_t* data;
  size_t size;
};

const DummyPage& dummy_page() {
  static const DummyPage page = [] {
    void* p = mmap(nullptr, DUMMY_PAGE_SIZE, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      // Without the mapping: a page that covers a 16-bit space and any 64 KB window.
      static uint8_t fallback[0x20000];
      return DummyPage{fallback, sizeof(fallback)};
    }
    return DummyPage{static_cast<uint8_t*>(p), DUMMY_PAGE_SIZE};
  }();
  return page;
}

// A map the tables cannot serve safely: told on standard error as well, since
// the machine then fails to start.
void build_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void build_error(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log_write("%s", text);
  std::fputs(text, stderr);
}

// ---- built-in handlers -----------------------------------------------------

template <int N>
int memory_bank_r(int offset) {
  return memory_bank_base[N][offset];
}
template <int N>
void memory_bank_w(int offset, int data) {
  memory_bank_base[N][offset] = static_cast<uint8_t>(data);
}

int memory_nop_r(int) { return 0; }
void memory_nop_w(int, int) {}

int memory_ram_r(int offset) {
  if (static_cast<uint32_t>(offset) >= state.ram_length) return 0;
  return memory_ram_base[offset];
}
void memory_ram_w(int offset, int data) {
  if (static_cast<uint32_t>(offset) >= state.ram_length) return;
  memory_ram_base[offset] = static_cast<uint8_t>(data);
}

void memory_ramrom_w(int offset, int data) {
  uint32_t o = static_cast<uint32_t>(offset);
  if (o < state.rom_length) memory_rom_base[o] = static_cast<uint8_t>(data);
  if (o < state.ram_length) memory_ram_base[o] = static_cast<uint8_t>(data);
}

void memory_rom_w(int offset, int data) {
  if (log_is_open())
    log_write("CPU #%d PC %04x: warning - write %02x to ROM address %04x\n", log_cpu(), log_pc(),
              data, offset);
}

// 16-bit addresses: the processor's own byte, when it has one there.
int memory_unmapped_r(int offset) {
  uint32_t o = static_cast<uint32_t>(offset);
  int value = o < state.ram_length ? memory_ram_base[o] : 0;
  if (log_is_open())
    log_write("CPU #%d PC %04x: warning - read %02x from unmapped memory address %04x\n", log_cpu(),
              log_pc(), value, offset);
  return value;
}
void memory_unmapped_w(int offset, int data) {
  if (log_is_open())
    log_write("CPU #%d PC %04x: warning - write %02x to unmapped memory address %04x\n", log_cpu(),
              log_pc(), data, offset);
  uint32_t o = static_cast<uint32_t>(offset);
  if (o < state.ram_length) memory_ram_base[o] = static_cast<uint8_t>(data);
}

int memory_unmapped_wide_r(int offset) {
  if (log_is_open())
    log_write("CPU #%d PC %08x: warning - read unmapped memory address %08x\n", log_cpu(), log_pc(),
              offset);
  return 0;
}
void memory_unmapped_wide_w(int offset, int data) {
  if (log_is_open())
    log_write("CPU #%d PC %08x: warning - write %02x to unmapped memory address %08x\n", log_cpu(),
              log_pc(), data, offset);
}

int memory_unmapped_bitaddr_r(int offset) {
  if (log_is_open())
    log_write("CPU #%d PC %08x: warning - read unmapped memory bit addr %08x (byte addr %08x)\n",
              log_cpu(), log_pc(), static_cast<unsigned>(offset) * 8u, offset);
  return 0;
}
void memory_unmapped_bitaddr_w(int offset, int data) {
  if (log_is_open())
    log_write("CPU #%d PC %08x: warning - write %02x to unmapped memory bit addr %08x\n", log_cpu(),
              log_pc(), data, static_cast<unsigned>(offset) * 8u);
}

constexpr MemoryReadHandler bank_read_functions[9] = {
    nullptr,          memory_bank_r<1>, memory_bank_r<2>, memory_bank_r<3>, memory_bank_r<4>,
    memory_bank_r<5>, memory_bank_r<6>, memory_bank_r<7>, memory_bank_r<8>};
constexpr MemoryWriteHandler bank_write_functions[9] = {
    nullptr,          memory_bank_w<1>, memory_bank_w<2>, memory_bank_w<3>, memory_bank_w<4>,
    memory_bank_w<5>, memory_bank_w<6>, memory_bank_w<7>, memory_bank_w<8>};

void enter_builtin_slots(MemoryReadHandler unmapped_r, MemoryWriteHandler unmapped_w) {
  for (auto& s : state.read.slots) s = ReadSlot{};
  for (auto& s : state.write.slots) s = WriteSlot{};
  for (int n = 1; n <= 8; ++n) {
    state.read.slots[n].function = bank_read_functions[n];
    state.write.slots[n].function = bank_write_functions[n];
  }
  state.read.slots[MEMORY_UNMAPPED].function = unmapped_r;
  state.write.slots[MEMORY_UNMAPPED].function = unmapped_w;
  state.read.slots[MEMORY_NOP_NUMBER].function = memory_nop_r;
  state.write.slots[MEMORY_NOP_NUMBER].function = memory_nop_w;
  state.read.slots[MEMORY_RAMROM_NUMBER].function = memory_nop_r;  // no read code gives 11
  state.write.slots[MEMORY_RAMROM_NUMBER].function = memory_ramrom_w;
  state.read.slots[MEMORY_ROM_NUMBER].function = memory_nop_r;  // nor 12
  state.write.slots[MEMORY_ROM_NUMBER].function = memory_rom_w;
}

// The system's one reset: nothing built, every space unmapped and without
// memory, only the built-in slots entered, as a fresh program has it.
void memory_state_reset() {
  state = MemoryState{};
  enter_builtin_slots(memory_unmapped_r, memory_unmapped_w);
  memory_read_table = unmapped_table();
  state.write_table = unmapped_table();
  memory_ram_base = memory_rom_base = nullptr;
  for (uint8_t*& base : memory_bank_base) base = nullptr;
  use_dummy_page(0);
  memory_opcode_handler = 0;
}

// Before the first build, so that nothing an early caller does reaches memory.
struct InitialState {
  InitialState() { memory_state_reset(); }
};
const InitialState initial_state;

// ---- geometry and processors ------------------------------------------------

int cpu_type_of(uint32_t type_and_flags) {
  uint32_t type = type_and_flags & ~CPU_FLAGS_MASK;
  return type < static_cast<uint32_t>(CPU_COUNT) ? static_cast<int>(type) : -1;
}

int count_processors() {
  if (!Machine || !Machine->machine) return 0;
  int n = 0;
  while (n < MAX_CPU && (Machine->machine->cpu[n].type_and_flags & ~CPU_FLAGS_MASK) != 0) ++n;
  return n;
}

uint32_t region_length(int region) {
  if (region < 0 || region >= MAX_MEMORY_REGIONS || !Machine->memory_region[region]) return 0;
  return Machine->memory_region_length[region];
}

// ---- extra blocks --------------------------------------------------------------

int count_entries(const MemoryMapEntry* map) {
  int n = 0;
  if (map)
    while (map[n].start != MEMORY_MAP_END) ++n;
  return n;
}

bool entry_valid(const MemoryMapEntry& e) { return e.start >= 0 && e.end >= e.start; }

ExtraMemoryBlock* find_block(int region, int64_t address) {
  for (auto& b : state.extra_blocks) {
    if (!b.data) break;
    if (b.region == region && address >= b.start && address <= b.end) return &b;
  }
  return nullptr;
}

int memory_alloc_extra_blocks() {
  int used = 0;
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    const CpuDefinition& def = Machine->machine->cpu[cpu];
    const MemoryMapEntry* maps[2] = {def.read_map, def.write_map};
    int region = static_cast<int>(def.memory_region);
    // The allocation is what bounds a direct access, so it sets the threshold.
    int64_t threshold = region_length(region);
    for (;;) {
      int64_t lowest = -1;
      for (const MemoryMapEntry* map : maps)
        for (int i = 0, n = count_entries(map); i < n; ++i)
          if (entry_valid(map[i]) && map[i].end >= threshold &&
              (lowest < 0 || map[i].start < lowest))
            lowest = map[i].start;
      if (lowest < 0) break;
      int64_t bs = lowest, be = lowest;
      for (bool grew = true; grew;) {
        grew = false;
        for (const MemoryMapEntry* map : maps)
          for (int i = 0, n = count_entries(map); i < n; ++i) {
            const MemoryMapEntry& e = map[i];
            if (!entry_valid(e)) continue;
            bool touches = (e.start <= be && e.end >= bs) || e.start == be + 1;
            if (!touches) continue;
            if (e.start < bs) {
              bs = e.start;
              grew = true;
            }
            if (e.end > be) {
              be = e.end;
              grew = true;
            }
          }
      }
      if (used == MAX_EXTRA_BLOCKS) {
        build_error("CPU #%d: more than %d extra memory blocks needed\n", cpu, MAX_EXTRA_BLOCKS);
        return 0;
      }
      ExtraMemoryBlock& b = state.extra_blocks[used];
      size_t size = static_cast<size_t>(be - bs + 1);
      b.data.reset(new (std::nothrow) uint8_t[size]());
      if (!b.data) return 0;
      b.start = static_cast<int32_t>(bs);
      b.end = static_cast<int32_t>(be);
      b.region = region;
      ++used;
      threshold = be + 1;
    }
  }
  return 1;
}

uint8_t* host_address(int cpu, int64_t address) {
  const CpuMemoryContext& c = state.contexts[cpu];
  if (ExtraMemoryBlock* b = find_block(c.region, address))
    return b->data.get() + (address - b->start);
  return c.memory_base + address;
}

// ---- range assignment ------------------------------------------------------------

struct Pool {
  uint8_t* pages;
  int* used;
};

// Returns the sub-table for level-1 entry idx, making one when needed; null
// when the pool is exhausted.
uint8_t* sub_table(uint8_t* level1, uint32_t idx, Pool pool) {
  uint8_t n = level1[idx];
  if (n >= MEMORY_SUBTABLE) return pool.pages + (n - MEMORY_SUBTABLE) * MEMORY_PAGE_SIZE;
  if (*pool.used >= MEMORY_POOL_PAGES) {
    log_write("memory element size over \n");
    return nullptr;
  }
  int page = (*pool.used)++;
  uint8_t* t = pool.pages + page * MEMORY_PAGE_SIZE;
  std::memset(t, n, MEMORY_PAGE_SIZE);
  level1[idx] = static_cast<uint8_t>(MEMORY_SUBTABLE + page);
  return t;
}

void memory_assign_range(const Geometry& g, uint8_t* level1, int64_t s, int64_t e, uint8_t number,
                         Pool pool) {
  if (s > e) return;
  const int64_t per_entry = int64_t{1} << g.level2_bits;
  const uint32_t l1_mask = (1u << g.level1_bits) - 1;
  const uint32_t l2_mask = static_cast<uint32_t>(per_entry - 1);
  int64_t first_full = (s + per_entry - 1) >> g.level2_bits;
  int64_t end_full = (e + 1) >> g.level2_bits;
  for (int64_t i = first_full; i < end_full; ++i)
    level1[static_cast<uint32_t>(i) & l1_mask] = number;

  int64_t s_entry = s >> g.level2_bits;
  int64_t e_entry = e >> g.level2_bits;
  bool s_partial = (s & l2_mask) != 0;
  bool e_partial = ((e + 1) & l2_mask) != 0;
  if (s_entry == e_entry && (s_partial || e_partial)) {
    uint8_t* t = sub_table(level1, static_cast<uint32_t>(s_entry) & l1_mask, pool);
    if (t)
      for (int64_t u = s; u <= e; ++u) t[u & l2_mask] = number;
    return;
  }
  if (s_partial) {
    uint8_t* t = sub_table(level1, static_cast<uint32_t>(s_entry) & l1_mask, pool);
    if (t)
      for (int64_t u = s; u < (s_entry + 1) * per_entry; ++u) t[u & l2_mask] = number;
  }
  if (e_partial) {
    uint8_t* t = sub_table(level1, static_cast<uint32_t>(e_entry) & l1_mask, pool);
    if (t)
      for (int64_t u = e_entry * per_entry; u <= e; ++u) t[u & l2_mask] = number;
  }
}

// The handler number of one unit of a processor's table.
uint8_t unit_number(const Geometry& g, const uint8_t* level1, const uint8_t* pool, uint32_t unit) {
  uint8_t n = level1[(unit >> g.level2_bits) & ((1u << g.level1_bits) - 1)];
  if (n >= MEMORY_SUBTABLE)
    n = pool[(n - MEMORY_SUBTABLE) * MEMORY_PAGE_SIZE + (unit & ((1u << g.level2_bits) - 1))];
  return n;
}

// A direct unit past the end of the processor's memory would be served from
// outside the allocation; returns the first such unit or -1.
int64_t first_unit_beyond(const CpuMemoryContext& c, const uint8_t* level1, const uint8_t* pool,
                          bool is_write) {
  const Geometry& g = c.geometry;
  const uint64_t unit_bytes = uint64_t{1} << g.ignored_low_bits;
  const uint32_t per_entry = 1u << g.level2_bits;
  const uint64_t both = std::min(c.memory_length, c.opcode_length);
  // Bytes a number may reach: direct reads also fetch from the opcode memory.
  auto limit = [&](uint8_t n) -> uint64_t {
    if (n == 0) return is_write ? c.memory_length : both;
    if (is_write && n == MEMORY_RAMROM_NUMBER) return both;
    return UINT64_MAX;
  };
  for (uint32_t idx = 0; idx < (1u << g.level1_bits); ++idx) {
    uint8_t raw = level1[idx];
    uint32_t first = idx << g.level2_bits;
    if (raw < MEMORY_SUBTABLE) {
      // A whole entry of one number: its last unit reaches furthest.
      if ((uint64_t{first} + per_entry) * unit_bytes > limit(raw)) {
        for (uint32_t u = first; u < first + per_entry; ++u)
          if ((uint64_t{u} + 1) * unit_bytes > limit(raw)) return u;
      }
      continue;
    }
    for (uint32_t u = first; u < first + per_entry; ++u)
      if ((uint64_t{u} + 1) * unit_bytes > limit(unit_number(g, level1, pool, u))) return u;
  }
  return -1;
}

// ---- slots -------------------------------------------------------------------------

const char* side_name(const ReadSide&) { return "read"; }
const char* side_name(const WriteSide&) { return "write"; }

// A new slot of the side for f; -1 when all are taken.
template <typename Function>
int take_slot(DispatchSide<Function>& side, Function f, int32_t start) {
  if (side.function_counter >= MEMORY_SLOT_COUNT) {
    log_write("%s memory hardware pattern over !\n", side_name(side));
    return -1;
  }
  int n = side.function_counter++;
  side.slots[n] = Slot<Function>{f, start};
  return n;
}

// The slot of the side that serves f from start already (the last such), or
// else a new one; -1 when there is no function or no slot left.
template <typename Function>
int install_slot(DispatchSide<Function>& side, Function f, int32_t start) {
  if (!f) return -1;
  int number = -1;
  for (int n = 0; n < MEMORY_SLOT_COUNT; ++n)
    if (side.slots[n].function == f && side.slots[n].start == start) {
      log_write("handler match - use old one\n");
      number = n;
    }
  return number >= 0 ? number : take_slot(side, f, start);
}

// A bank range the build met on one side: offsets into the bank count from
// its start.
template <typename Function>
void note_bank_range(DispatchSide<Function>& side, int bank, int32_t start) {
  side.bank_start[bank] = start;
  side.bank_built[bank] = true;
  side.slots[bank].start = start;
}

// memory_set_read_slot/memory_set_write_slot for a function or a bank; false
// for a code, which each side maps itself.
template <typename Function>
bool slot_set_function_or_bank(DispatchSide<Function>& side, int slot, const MemoryHandler& handler,
                               Function function, const Function (&bank_functions)[9]) {
  if (handler.is_function()) {
    if (function) side.slots[slot] = Slot<Function>{function, side.bank_start[slot]};
    return true;
  }
  if (int bank = handler.bank()) {
    side.slots[slot] = Slot<Function>{bank_functions[bank], side.bank_start[bank]};
    return true;
  }
  return false;
}

Pool pool_of(bool is_write) {
  return is_write ? Pool{state.write.pool, &state.write.pages_used}
                  : Pool{state.read.pool, &state.read.pages_used};
}

// Handler number of a code on one side; -1 for a code the side does not know.
int code_number(const MemoryHandler& h, bool is_write) {
  if (int bank = h.bank()) return bank;
  switch (static_cast<MemoryCode>(h.code())) {
    case MemoryCode::nop:
      return MEMORY_NOP_NUMBER;
    case MemoryCode::ram:
      return 0;
    case MemoryCode::rom:
      return is_write ? MEMORY_ROM_NUMBER : 0;
    case MemoryCode::ram_opcodes:
      return is_write ? MEMORY_RAMROM_NUMBER : -1;
    default:
      return -1;
  }
}

template <typename Function>
void log_side_use(const DispatchSide<Function>& side, const char* label) {
  log_write("used %s elements %d/%d , functions %d/%d\n", label, side.pages_used, MEMORY_POOL_PAGES,
            side.function_counter, MEMORY_SLOT_COUNT);
}
void log_used(bool is_write) {
  if (is_write)
    log_side_use(state.write, "write");
  else
    log_side_use(state.read, "read ");
}

void build_map(int cpu, const MemoryMapEntry* map, bool is_write) {
  CpuMemoryContext& c = state.contexts[cpu];
  uint8_t* level1 = is_write ? c.write_table.get() : c.read_table.get();
  Pool pool = pool_of(is_write);
  const int low = c.geometry.ignored_low_bits;
  for (int i = count_entries(map) - 1; i >= 0; --i) {
    const MemoryMapEntry& e = map[i];
    if (!entry_valid(e)) {
      log_write("CPU #%d: memory map entry %d (%08x-%08x) ignored\n", cpu, i, e.start, e.end);
      continue;
    }
    int number;
    const MemoryHandler& h = e.handler;
    if (h.is_function()) {
      if (is_write) {
        number = h.write_function() ? take_slot(state.write, h.write_function(), e.start) : -1;
      } else {
        number = h.read_function() ? take_slot(state.read, h.read_function(), e.start) : -1;
      }
      if (number < 0) {
        if (is_write ? !h.write_function() : !h.read_function())
          log_write("CPU #%d: %s map entry %08x-%08x has no %s function\n", cpu,
                    is_write ? "write" : "read", e.start, e.end, is_write ? "write" : "read");
        number = MEMORY_UNMAPPED;
      }
    } else {
      number = code_number(h, is_write);
      if (number < 0) {
        log_write("CPU #%d: unknown memory code %d in %s map, taken as no-op\n", cpu, h.code(),
                  is_write ? "write" : "read");
        number = MEMORY_NOP_NUMBER;
      }
      if (int bank = h.bank()) {
        if (is_write)
          note_bank_range(state.write, bank, e.start);
        else
          note_bank_range(state.read, bank, e.start);
        memory_bank_base[bank] = host_address(cpu, e.start);
      }
    }
    memory_assign_range(c.geometry, level1, int64_t{e.start} >> low, int64_t{e.end} >> low,
                        static_cast<uint8_t>(number), pool);
  }
}

// Installs a run-time handler on one side.
void add_range(int cpu, int start, int end, MemoryHandler handler, bool is_write) {
  log_write(is_write ? "Install new memory write handler:\n" : "Install new memory read handler:\n");
  log_write("             cpu: %d\n", cpu);
  log_write("           start: 0x%08x\n", start);
  log_write("             end: 0x%08x\n", end);
  // The log shows the low 32 bits of the function's address, or the code.
  uintptr_t address = static_cast<uint32_t>(handler.code());
  if (handler.is_function())
    address = is_write ? reinterpret_cast<uintptr_t>(handler.write_function())
                       : reinterpret_cast<uintptr_t>(handler.read_function());
  log_write(" handler address: 0x%08x\n", static_cast<unsigned>(address));
  if (cpu < 0 || cpu >= state.cpu_total || !state.contexts[cpu].built || start < 0 || end < start) {
    log_write("Failed to install new memory handler.\n");
    return;
  }
  CpuMemoryContext& c = state.contexts[cpu];
  const int low = c.geometry.ignored_low_bits;

  int number = -1;
  if (handler.is_function()) {
    number = is_write ? install_slot(state.write, handler.write_function(), start)
                      : install_slot(state.read, handler.read_function(), start);
    if (number < 0) {
      log_write("Failed to install new memory handler.\n");
      return;
    }
  } else {
    number = code_number(handler, is_write);
    int bank = handler.bank();
    // A bank serves only where the build gave it a range (and a base).
    bool bank_known = bank == 0 || (is_write ? state.write.bank_built[bank] : state.read.bank_built[bank]);
    // Offsets into a bank count from its slot's start; a range below it
    // would index before the bank's memory.
    if (bank_known && bank != 0 &&
        start < (is_write ? state.write.slots[bank].start : state.read.slots[bank].start))
      bank_known = false;
    if (number < 0 || !bank_known) {
      log_write("Failed to install new memory handler.\n");
      return;
    }
    // A direct range must lie inside the processor's memory (and, for reads,
    // which the opcode fetches follow, inside its opcode memory).
    uint64_t last = ((uint64_t{static_cast<uint32_t>(end)} >> low) + 1) << low;
    bool beyond =
        (number == 0 && (last > c.memory_length || (!is_write && last > c.opcode_length))) ||
        (number == MEMORY_RAMROM_NUMBER && (last > c.memory_length || last > c.opcode_length));
    if (beyond) {
      log_write("CPU #%d: direct range %08x-%08x lies beyond its memory (%u bytes)\n", cpu, start,
                end, c.memory_length);
      log_write("Failed to install new memory handler.\n");
      return;
    }
  }
  uint8_t* level1 = is_write ? c.write_table.get() : c.read_table.get();
  Pool pool = pool_of(is_write);
  memory_assign_range(c.geometry, level1, int64_t{start} >> low, int64_t{end} >> low,
                      static_cast<uint8_t>(number), pool);
  if (!is_write) fetch_bases_changed();
  log_write("Done installing new memory handler.\n");
  log_used(is_write);
}

bool inside(const uint8_t* p, size_t length, const uint8_t* base, size_t base_length) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(base);
  return a >= b && a - b <= base_length && length <= base_length - (a - b);
}

}  // namespace

namespace memory_detail {

// Whether the host bytes [p, p + length) may be fetched from: memory the
// machine or this system allocated must hold them whole; memory the system
// does not know (a machine's own bank memory) is trusted.
bool fetch_window_ok(const uint8_t* p, size_t length) {
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    const uint8_t* base = Machine->memory_region[r];
    if (!base) continue;
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    uintptr_t len = Machine->memory_region_length[r];
    if (a >= b && a < b + len) return inside(p, length, base, len);
  }
  for (auto& blk : state.extra_blocks) {
    if (!blk.data) break;
    uintptr_t b = reinterpret_cast<uintptr_t>(blk.data.get());
    uintptr_t len = static_cast<uintptr_t>(blk.end - blk.start) + 1;
    if (a >= b && a < b + len) return inside(p, length, blk.data.get(), len);
  }
  // A window that ends inside a known allocation without starting in one.
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    const uint8_t* base = Machine->memory_region[r];
    if (!base || length == 0) continue;
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    if (a < b && a + length > b) return false;
  }
  return true;
}

void use_dummy_page(uint32_t window_start) {
  const DummyPage& page = dummy_page();
  // Address 0 maps to the dummy's first byte when the whole space up to the
  // window fits; otherwise the window's start does.
  uint8_t* base = page.data;
  if (uint64_t{window_start} + 0x10000 > page.size) base = page.data - window_start;
  memory_argument_base = base;
  memory_opcode_base = base;
}

}  // namespace memory_detail

namespace {

// The phases of memory_build, in order; a phase that fails returns false
// and the build tears everything down.

// Step 2: each processor's memory context: type, geometry, memory and opcode
// memory, the map's base and size outputs, ports.
bool memory_contexts_prepare(uint8_t* machine_opcode_memory) {
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    const CpuDefinition& def = Machine->machine->cpu[cpu];
    CpuMemoryContext& c = state.contexts[cpu];
    c.type = cpu_type_of(def.type_and_flags);
    if (c.type < 0) {
      log_write("CPU #%d: unknown processor type %u\n", cpu, def.type_and_flags);
      return false;
    }
    c.geometry = geometry_table[c.type];
    const MemoryFamily family = state.family_choice[cpu];
    if (family != MemoryFamily::of_type)
      c.geometry = family == MemoryFamily::a16le ? family_geometry_a16le : family_geometry_a20;
    // The accessor families are compiled for these geometries; a processor row
    // that says otherwise is reported, not followed.
    if (const CpuCoreInterface* row = cpuintf[c.type]; row && family == MemoryFamily::of_type) {
      const Geometry& g = c.geometry;
      if (row->address_lines != g.address_lines || row->level1_bits != g.level1_bits ||
          row->level2_bits != g.level2_bits || row->ignored_low_bits != g.ignored_low_bits)
        log_write("CPU #%d: processor row geometry %d/%d/%d/%d differs from the memory family's\n",
                  cpu, row->address_lines, row->level1_bits, row->level2_bits,
                  row->ignored_low_bits);
    }
    c.region = static_cast<int>(def.memory_region);
    c.memory_base = c.region < MAX_MEMORY_REGIONS ? Machine->memory_region[c.region] : nullptr;
    c.memory_length = region_length(c.region);
    c.opcode_memory = c.memory_base;
    c.opcode_length = c.memory_length;
    if (cpu == 0 && machine_opcode_memory && machine_opcode_memory != c.memory_base) {
      // The decoded copy lives in a region slot of its own, which gives its length.
      for (int r = 0; r < MAX_MEMORY_REGIONS; ++r)
        if (Machine->memory_region[r] == machine_opcode_memory) {
          c.opcode_memory = machine_opcode_memory;
          c.opcode_length = Machine->memory_region_length[r];
          break;
        }
      if (c.opcode_memory != machine_opcode_memory)
        log_write("CPU #0: opcode memory is no memory region; opcodes come from region %d\n",
                  c.region);
    }
    for (const MemoryMapEntry* map : {def.read_map, def.write_map})
      for (int i = 0, n = count_entries(map); i < n; ++i) {
        const MemoryMapEntry& e = map[i];
        if (!entry_valid(e)) continue;
        if (e.base_out) *e.base_out = host_address(cpu, e.start);
        if (e.size_out) *e.size_out = e.end - e.start + 1;
      }
    c.port_read_map = def.port_read_map;
    c.port_write_map = def.port_write_map;
    c.port_mask =
        (def.type_and_flags & ~CPU_FLAGS_MASK) == CPU_Z80 && !(def.type_and_flags & CPU_16BIT_PORT)
            ? 0xff
            : 0xffff;
  }
  return true;
}

// Step 3: the built-in slots, with the unmapped handlers the widest
// processor needs.
void memory_builtin_slots_enter() {
  MemoryReadHandler unmapped_r = memory_unmapped_r;
  MemoryWriteHandler unmapped_w = memory_unmapped_w;
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    if (state.contexts[cpu].geometry.address_lines > 23) {
      unmapped_r = memory_unmapped_wide_r;
      unmapped_w = memory_unmapped_wide_w;
    }
    if (state.contexts[cpu].type == CPU_TMS34010) {
      unmapped_r = memory_unmapped_bitaddr_r;
      unmapped_w = memory_unmapped_bitaddr_w;
    }
  }
  enter_builtin_slots(unmapped_r, unmapped_w);
}

// Step 4: each processor's dispatch tables from its read and write maps.
bool memory_tables_fill() {
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    CpuMemoryContext& c = state.contexts[cpu];
    size_t size = size_t{1} << c.geometry.level1_bits;
    c.read_table.reset(new (std::nothrow) uint8_t[size]);
    c.write_table.reset(new (std::nothrow) uint8_t[size]);
    if (!c.read_table || !c.write_table) {
      return false;
    }
    std::memset(c.read_table.get(), MEMORY_UNMAPPED, size);
    std::memset(c.write_table.get(), MEMORY_UNMAPPED, size);
    const CpuDefinition& def = Machine->machine->cpu[cpu];
    build_map(cpu, def.read_map, false);
    build_map(cpu, def.write_map, true);
    c.built = true;
  }
  return true;
}

// Step 5: a bank's offsets count from the start of the range its slot took; a
// range of the same bank that begins lower would index before its memory.
bool memory_banks_check() {
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    const CpuDefinition& def = Machine->machine->cpu[cpu];
    for (bool is_write : {false, true}) {
      const MemoryMapEntry* map = is_write ? def.write_map : def.read_map;
      for (int i = 0, n = count_entries(map); i < n; ++i) {
        int bank = map[i].handler.bank();
        int32_t slot_start = is_write ? state.write.slots[bank].start : state.read.slots[bank].start;
        if (bank && entry_valid(map[i]) && map[i].start < slot_start) {
          build_error("CPU #%d: bank %d range %08x-%08x begins below the bank's start %08x\n", cpu,
                      bank, map[i].start, map[i].end, slot_start);
          return false;
        }
      }
    }
  }
  return true;
}

// Step 6: direct units are served by plain indexing; each must lie in its memory.
bool memory_direct_units_check() {
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    CpuMemoryContext& c = state.contexts[cpu];
    for (bool is_write : {false, true}) {
      int64_t unit = first_unit_beyond(c, is_write ? c.write_table.get() : c.read_table.get(),
                                       is_write ? state.write.pool : state.read.pool, is_write);
      if (unit < 0) continue;
      unsigned address = static_cast<unsigned>(unit << c.geometry.ignored_low_bits);
      build_error("CPU #%d: memory %s at %08x lies beyond its memory region %d (%u bytes)\n", cpu,
                  is_write ? "written directly" : "read directly", address, c.region,
                  c.memory_length);
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- interfaces -------------------------------------------------------------------------

int memory_build() {
  // Step 1: the opcode memory machine initialisation chose for processor 0
  // and the families chosen for this build are kept; the previous tables go
  // before anything points at new ones.
  uint8_t* machine_opcode_memory = memory_rom_base;
  MemoryFamily families[MAX_CPU];
  std::copy(std::begin(state.family_choice), std::end(state.family_choice), families);
  memory_state_reset();
  std::copy(std::begin(families), std::end(families), state.family_choice);
  state.cpu_total = count_processors();
  bool built = memory_alloc_extra_blocks() && memory_contexts_prepare(machine_opcode_memory);
  if (built) {
    memory_builtin_slots_enter();
    built = memory_tables_fill() && memory_banks_check() && memory_direct_units_check();
  }
  if (!built) {
    memory_teardown();
    return 0;
  }

  // Step 7: what the direct units were checked against, the log of used
  // slots, and processor 0's context.
  for (int cpu = 0; cpu < state.cpu_total; ++cpu) {
    state.contexts[cpu].verified_memory = state.contexts[cpu].memory_base;
    state.contexts[cpu].verified_opcodes = state.contexts[cpu].opcode_memory;
  }
  log_used(false);
  log_used(true);
  if (state.cpu_total > 0) memory_switch_cpu_context(0);
  return 1;
}

void memory_family_set(int cpu, MemoryFamily family) {
  if (cpu >= 0 && cpu < MAX_CPU) state.family_choice[cpu] = family;
}

void memory_teardown() {
  memory_state_reset();
  fetch_bases_changed();
}

void memory_add_read_range(int cpu, int start, int end, MemoryHandler handler) {
  add_range(cpu, start, end, handler, false);
}

void memory_add_write_range(int cpu, int start, int end, MemoryHandler handler) {
  add_range(cpu, start, end, handler, true);
}

void memory_set_read_slot(int slot, MemoryHandler handler) {
  if (slot < 1 || slot > 8 ||
      slot_set_function_or_bank(state.read, slot, handler, handler.read_function(), bank_read_functions))
    return;
  switch (static_cast<MemoryCode>(handler.code())) {
    case MemoryCode::ram:
    case MemoryCode::rom:
      state.read.slots[slot] = ReadSlot{memory_ram_r, 0};
      break;
    case MemoryCode::nop:
      state.read.slots[slot] = ReadSlot{memory_nop_r, 0};
      break;
    default:
      break;
  }
}

void memory_set_write_slot(int slot, MemoryHandler handler) {
  if (slot < 1 || slot > 8 ||
      slot_set_function_or_bank(state.write, slot, handler, handler.write_function(), bank_write_functions))
    return;
  switch (static_cast<MemoryCode>(handler.code())) {
    case MemoryCode::ram:
      state.write.slots[slot] = WriteSlot{memory_ram_w, 0};
      break;
    case MemoryCode::rom:
      state.write.slots[slot] = WriteSlot{memory_rom_w, 0};
      break;
    case MemoryCode::ram_opcodes:
      state.write.slots[slot] = WriteSlot{memory_ramrom_w, 0};
      break;
    case MemoryCode::nop:
      state.write.slots[slot] = WriteSlot{memory_nop_w, 0};
      break;
    default:
      break;
  }
}

void memory_switch_cpu_context(int cpu) {
  fetch_bases_changed();
  if (cpu < 0 || cpu >= state.cpu_total || !state.contexts[cpu].built) {
    // Nothing built for it: an unmapped space without memory.
    state.cpu = cpu < 0 ? 0 : cpu;
    memory_read_table = unmapped_table();
    state.write_table = unmapped_table();
    memory_ram_base = memory_rom_base = nullptr;
    state.ram_length = state.rom_length = 0;
    memory_bank_base[0] = nullptr;
    state.port_read = state.port_write = nullptr;
    state.verified_ram_base = state.verified_rom_base = nullptr;
    use_dummy_page(0);
    memory_opcode_handler = 0;
    return;
  }
  CpuMemoryContext& c = state.contexts[cpu];
  state.cpu = cpu;
  memory_read_table = c.read_table.get();
  state.write_table = c.write_table.get();
  memory_ram_base = memory_bank_base[0] = memory_argument_base = c.memory_base;
  memory_rom_base = memory_opcode_base = c.opcode_memory;
  state.ram_length = c.memory_length;
  state.rom_length = c.opcode_length;
  state.port_read = c.port_read_map;
  state.port_write = c.port_write_map;
  state.port_mask = c.port_mask;
  memory_opcode_handler = 0;
  state.verified_ram_base = c.verified_memory;
  state.verified_rom_base = c.verified_opcodes;
}

void memory_save_cpu_context(int cpu) {
  if (cpu < 0 || cpu >= state.cpu_total || !state.contexts[cpu].built) return;
  CpuMemoryContext& c = state.contexts[cpu];
  c.memory_base = memory_ram_base;
  c.memory_length = state.ram_length;
  c.opcode_memory = memory_rom_base;
  c.opcode_length = state.rom_length;
}

void memory_reset_opbase() {
  fetch_bases_changed();
  memory_argument_base = memory_ram_base;
  memory_opcode_base = memory_rom_base;
}

void memory_install_jump_hook(MemoryJumpHook hook) { state.jump_hook = hook; }

void memory_install_fetch_listener(MemoryFetchListener listener) { fetch_listener = listener; }

uint8_t* memory_host_pointer(int cpu, int address) {
  if (cpu < 0 || cpu >= state.cpu_total || !state.contexts[cpu].built || address < 0) return nullptr;
  const CpuMemoryContext& c = state.contexts[cpu];
  if (ExtraMemoryBlock* b = find_block(c.region, address))
    return b->data.get() + (address - b->start);
  if (!c.memory_base || static_cast<uint32_t>(address) >= c.memory_length) return nullptr;
  return c.memory_base + address;
}
