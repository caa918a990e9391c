/*
 * Finds the addresses where a game keeps a value by comparing snapshots of one CPU's memory.
 * search_buffers_allocate picks areas from the CPU's write map and gives each a buffer in all five
 * tables; search_begin fills the snapshots and marks the candidates, and each search_step reads
 * memory again and clears the marks that no longer fit. A step first saves the last values and
 * marks, from which search_undo can take back that one step. search_match then reads out the
 * surviving addresses.
 */
#include "ui/cheat_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "driver.h"
#include "machine/memory.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"

namespace {

// The five parallel tables; each holds at most SEARCH_AREA_MAX entries and
// ends at the first null buffer (or at the end of the table).
enum Table { START_VALUES, LAST_VALUES, MARKS, LAST_BACKUP, MARKS_BACKUP, TABLE_COUNT };

// An area index means the same address range in every table. `storage` owns the bytes and `areas`
// points into them, so the two must be replaced together.
struct SearchTables {
  SearchArea areas[TABLE_COUNT][SEARCH_AREA_MAX + 1];  // one spare entry always ends a table
  std::unique_ptr<uint8_t[]> storage[TABLE_COUNT][SEARCH_AREA_MAX];
  int used;  // entries filled in each table
};

// The search's state (reached by the menus through search_state()) and its
// tables; search_reset starts both afresh but for the speed.
struct CheatSearchState {
  SearchState search = [] {
    SearchState s{};
    s.speed = 2;  // kept for the program's run
    s.allocated_cpu = -1;
    return s;
  }();
  SearchTables tables{};
};
CheatSearchState state;

// Null without a machine or with a CPU out of range; the loops over the map treat that as an empty
// map.
const MemoryMapEntry* write_map() {
  if (!Machine || !Machine->machine || state.search.cpu < 0 || state.search.cpu >= cheat_cpu_total()) return nullptr;
  return Machine->machine->cpu[state.search.cpu].write_map;
}

int cpu_type(int cpu) {
  if (!Machine || !Machine->machine || cpu < 0 || cpu > 3) return 0;
  return static_cast<int>(Machine->machine->cpu[cpu].type_and_flags & 0xff);
}

bool parent_is_neogeo_bios() {
  const GameDefinition* g = Machine ? Machine->game : nullptr;
  return g && g->clone_of && g->clone_of->name && std::strcmp(g->clone_of->name, "neogeo") == 0;
}

int entry_code(const MemoryMapEntry& e) { return e.handler.is_function() ? SEARCH_AREA_HANDLER : e.handler.code(); }

// `index` is the entry's place in the write map. It matters only for speeds other than 0 to 2,
// where area_enabled decides.
bool area_scanned(const MemoryMapEntry& e, int index) {
  int code = entry_code(e);
  bool ram_or_bank = code == -1 || (code <= -10 && code >= -17);
  switch (state.search.speed) {
    case 0: return true;
    case 1: return ram_or_bank;
    case 2:
      // Speed 2 narrows the scan to a single bank on these machines, -10 being BANK1 and -11
      // BANK2; elsewhere it scans the same areas as speed 1.
      if (cpu_type(1) == CPU_TMS34010 || parent_is_neogeo_bios()) return code == -10;
      if (cpu_type(0) == CPU_TMS34010) return code == -11;
      return ram_or_bank;
    default: return index < SEARCH_AREA_MAX && state.search.area_enabled[index];
  }
}

// Hands over the area index, the offset in its buffer and the CPU address. `end` belongs to the
// area, hence the <=: 0x100 to 0x1FF is 256 bytes.
template <typename F>
void each_byte(F&& f) {
  for (int a = 0; a < state.tables.used; ++a) {
    const SearchArea& area = state.tables.areas[START_VALUES][a];
    if (!area.buffer) break;
    for (int o = 0; o <= area.end - area.start; ++o) f(a, o, area.start + o);
  }
}

// Both tables describe the same areas, so the source's length also fits the target's buffer.
void table_copy(Table from, Table to) {
  for (int a = 0; a < state.tables.used; ++a) {
    const SearchArea& area = state.tables.areas[from][a];
    if (!area.buffer) break;
    std::memcpy(state.tables.areas[to][a].buffer, area.buffer, static_cast<size_t>(area.end - area.start + 1));
  }
}

void snapshot(Table t) {
  for (int a = 0; a < state.tables.used; ++a) {
    SearchArea& area = state.tables.areas[t][a];
    if (!area.buffer) break;
    for (int o = 0; o <= area.end - area.start; ++o)
      area.buffer[o] = static_cast<uint8_t>(cheat_byte_read(state.search.cpu, area.start + o));
  }
}

}  // namespace

SearchState& search_state() { return state.search; }

const char* search_area_kind(int code) {
  static const char* const banks[] = {"BANK1", "BANK2", "BANK3", "BANK4", "BANK5", "BANK6", "BANK7", "BANK8"};
  switch (code) {
    case 0: return "NOP";
    case -1: return "RAM";
    case -2: return "ROM";
    case -3: return "RAMROM";
    // Codes count downwards from -10: -12 gives index 2, BANK3.
    default: return code <= -10 && code >= -17 ? banks[-10 - code] : "user-defined";
  }
}

void search_release() { state.tables = SearchTables{}; }

// Replacing the whole state frees the buffers too, so a search finds nothing until
// search_buffers_allocate has run again. out_of_memory stays -1 until then.
void search_reset() {
  const int speed = state.search.speed;  // kept for the program's run
  state = CheatSearchState{};
  state.search.speed = speed;
  state.search.out_of_memory = -1;
}

// Each map entry gets a row, whether it would be scanned or not, so a row number equals the map
// index that area_scanned looks up. Building the rows again clears the earlier choice of areas.
void search_areas_build() {
  state.search.area_count = 0;
  state.search.areas_configured = 0;
  const MemoryMapEntry* map = write_map();
  for (const MemoryMapEntry* e = map; e && e->start != MEMORY_MAP_END && state.search.area_count < SEARCH_AREA_MAX;
       ++e) {
    int i = state.search.area_count++;
    state.search.area_enabled[i] = 0;
    state.search.area_code[i] = entry_code(*e);
    char from[10], to[10];  // 8 digits at most
    cheat_address_text(state.search.cpu, static_cast<uint32_t>(e->start) & 0xfffffffu, from, sizeof from);
    cheat_address_text(state.search.cpu, static_cast<uint32_t>(e->end) & 0xfffffffu, to, sizeof to);
    std::snprintf(state.search.area_text[i], sizeof state.search.area_text[i], "%s -> %s", from, to);
  }
}

// All or nothing: after a failure the rest of the map is still walked to add up the missing bytes,
// then everything is released and the result is 1.
int search_buffers_allocate(long* missing_out) {
  if (state.search.out_of_memory != 1) search_release();
  state.search.out_of_memory = 0;
  long missing = 0;
  const MemoryMapEntry* map = write_map();
  int index = 0;
  for (const MemoryMapEntry* e = map; e && e->start != MEMORY_MAP_END; ++e, ++index) {
    if (!area_scanned(*e, index) || e->end < e->start) continue;
    long n = static_cast<long>(e->end) - e->start + 1;
    if (state.search.out_of_memory || state.tables.used >= SEARCH_AREA_MAX) {
      // Once an allocation has failed no more are tried, and each later area counts with all five
      // buffers: 2048 bytes add 10240. The failing area itself adds only the buffers it did not
      // get.
      if (state.search.out_of_memory) missing += 5 * n;
      continue;
    }
    int a = state.tables.used;
    for (int t = 0; t < TABLE_COUNT; ++t) {
      state.tables.storage[t][a].reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]());
      if (!state.tables.storage[t][a]) {
        state.search.out_of_memory = 1;
        missing += n;
      }
    }
    if (state.search.out_of_memory) continue;
    for (int t = 0; t < TABLE_COUNT; ++t)
      state.tables.areas[t][a] = {.start = e->start, .end = e->end,
                                  .region = static_cast<int>(Machine->machine->cpu[state.search.cpu].memory_region),
                                  .buffer = state.tables.storage[t][a].get()};
    // Raised only once all five buffers exist, as the walks over the tables go by this count.
    ++state.tables.used;
  }
  if (missing_out) *missing_out = missing;
  if (state.search.out_of_memory) {
    search_release();
    return 1;
  }
  return 0;
}

int search_begin(int kind, int with_value, int value) {
  state.search.kind = kind;
  state.search.parameter = with_value ? value : 0;
  snapshot(START_VALUES);
  snapshot(LAST_VALUES);
  int count = 0;
  each_byte([&](int a, int o, int) {
    uint8_t& mark = state.tables.areas[MARKS][a].buffer[o];
    // All bits are set because a status search treats the mark as eight separate candidates; the
    // other kinds only ask whether it is zero.
    mark = 0xff;
    if (with_value) {
      int v = state.tables.areas[START_VALUES][a].buffer[o];
      // A game may store one life fewer than it shows, so a value of 3 keeps bytes holding 3 or 2.
      if (!(v == value || (kind == SEARCH_LIVES && v == value - 1))) mark = 0;
    }
    count += mark != 0;
  });
  if (!with_value) state.search.compare_with_start = 1;
  table_copy(LAST_VALUES, LAST_BACKUP);
  table_copy(MARKS, MARKS_BACKUP);
  // No match ends the search, but its kind is put aside in saved_kind.
  if (count == 0) {
    state.search.saved_kind = state.search.kind;
    state.search.kind = SEARCH_NONE;
  }
  // State 1 makes search_undo change nothing, as there is no step to take back yet.
  state.search.restore_state = 1;
  state.search.matches = state.search.previous_matches = count;
  return count;
}

// The meaning of `p` depends on the kind: the value itself for lives, the change for timers, and a
// choice of comparison for the rest.
int search_step(int p) {
  // Must come before the loop clears marks and before the new snapshot, or an undo would bring
  // back the new state.
  table_copy(LAST_VALUES, LAST_BACKUP);
  table_copy(MARKS, MARKS_BACKUP);
  state.search.previous_matches = state.search.matches;
  state.search.restore_state = 3;
  state.search.parameter = p;
  int kind = state.search.kind;
  int count = 0;
  each_byte([&](int a, int o, int address) {
    uint8_t& mark = state.tables.areas[MARKS][a].buffer[o];
    if (!mark) return;
    int v = cheat_byte_read(state.search.cpu, address);
    int s = state.tables.areas[START_VALUES][a].buffer[o];
    int l = state.tables.areas[LAST_VALUES][a].buffer[o];
    bool keep = true;
    switch (kind) {
      case SEARCH_LIVES: keep = v == p || v == p - 1; break;
      // 20 in the last snapshot and p -1 keep a byte that now holds 19.
      case SEARCH_TIMERS: keep = v == l + p; break;
      case SEARCH_ENERGY: keep = p == 0 ? v < l : p == 1 ? v == l : v > l; break;
      case SEARCH_STATUS:
        // s ^ v has a 1 for each bit that differs from the start. With s 0x0F and v 0x0D that is
        // 0x02: p 0 keeps the equal bits, turning 0xFF into 0xFD, and any other p keeps only 0x02.
        mark = static_cast<uint8_t>(p == 0 ? (mark & ~(s ^ v)) : (mark & (s ^ v)));
        keep = mark != 0;
        break;
      case SEARCH_SLOW: keep = p == 0 ? v == s : v != s; break;
      default: keep = false; break;
    }
    if (!keep) mark = 0;
    count += mark != 0;
  });
  if (kind >= SEARCH_TIMERS) state.search.compare_with_start = 0;
  // These two kinds compare with the previous step, so the current memory becomes the base for the
  // next one.
  if (kind == SEARCH_TIMERS || kind == SEARCH_ENERGY) snapshot(LAST_VALUES);
  state.search.matches = count;
  if (count == 0) {
    state.search.saved_kind = state.search.kind;
    state.search.kind = SEARCH_NONE;
  }
  return count;
}

// Goes back one step only: a second call finds state 2 and returns it without a change, while 3
// reports a step taken back. START_VALUES needs no backup because steps never write it.
int search_undo() {
  if (state.search.restore_state != 3) return state.search.restore_state;
  table_copy(LAST_BACKUP, LAST_VALUES);
  table_copy(MARKS_BACKUP, MARKS);
  state.search.matches = state.search.previous_matches;
  state.search.restore_state = 2;
  // Only a continue that left no match ended the search; undoing it resumes
  // that search. Otherwise the search goes on with its own kind.
  if (state.search.kind == SEARCH_NONE) state.search.kind = state.search.saved_kind;
  return 3;
}

// `n` counts the surviving bytes from 0 in table order. When there are not that many, the result
// is false and both outputs keep their values.
bool search_match(int n, int& address, int& start_value) {
  int seen = 0;
  bool found = false;
  each_byte([&](int a, int o, int at) {
    // each_byte cannot be stopped early, so after the hit the remaining calls return at once.
    if (found || !state.tables.areas[MARKS][a].buffer[o]) return;
    if (seen++ == n) {
      address = at;
      start_value = state.tables.areas[START_VALUES][a].buffer[o];
      found = true;
    }
  });
  return found;
}
