// ROM and sample audit; see audit.h.
#include "romset/audit.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "drivers/neogeo.h"
#include "osd.h"
#include "romset/rom_loader.h"

namespace {

// The collectors' tables, kept until the program ends (audit.h).
struct AuditState {
  std::vector<RomAuditEntry> rom_table;
  std::vector<MissingSample> sample_table;
};
AuditState state;

// The game at a list position, or null past the end of the list.
const GameDefinition* audit_game(int game) {
  if (game < 0) return nullptr;
  for (int i = 0; i < game; ++i)
    if (drivers[i] == nullptr) return nullptr;
  return drivers[game];
}

// A table is reserved at its first use; it grows only for a game that needs
// more. false when the memory cannot be had.
template <typename Table>
bool audit_table_ready(Table& table, size_t first_size) {
  try {
    if (table.capacity() == 0) table.reserve(first_size);
    table.clear();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

template <typename Table, typename Record>
bool audit_table_add(Table& table, const Record& record) {
  try {
    table.push_back(record);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void audit_copy_name(char (&dest)[AUDIT_NAME_LENGTH], const char* name) {
  std::snprintf(dest, sizeof dest, "%s", name);
}

// Looks for one image in the game's set, then its parent's, then its
// grandparent's; fills the found length and CRC. false when none has it.
bool audit_find_image(const GameDefinition* g, const char* file, RomAuditEntry* r) {
  for (int level = 0; g != nullptr && level < 3; ++level, g = g->clone_of) {
    if (g->name == nullptr) break;
    // Every attempt starts from the listed CRC, which an archive may be searched by.
    uint64_t length = 0;
    unsigned int crc = r->expected_crc;
    if (osd_fchecksum(g->name, file, &length, &crc) != -1) {
      r->found_length = length;
      r->found_crc = crc;
      return true;
    }
  }
  return false;
}

bool audit_crc_in_list(const RomModule* list, uint32_t crc) {
  for (const RomModule* e = list; e != nullptr && !rom_is_end(e); ++e)
    if (rom_is_image(e) && e->crc == crc) return true;
  return false;
}

}  // namespace

int audit_collect_roms(int game, const RomAuditEntry** table) {
  if (table) *table = nullptr;
  const GameDefinition* g = audit_game(game);
  if (g == nullptr || g->name == nullptr) return 0;
  if (!audit_table_ready(state.rom_table, AUDIT_ROM_TABLE_SIZE)) return 0;
  if (osd_file_exists(g->name, FILETYPE_ROM) == 0) {
    const GameDefinition* parent = g->clone_of;
    if (parent == nullptr || parent->name == nullptr ||
        osd_file_exists(parent->name, FILETYPE_ROM) == 0)
      return 0;
  }
  const RomModule* e = g->rom_list;
  if (e == nullptr || !rom_is_region(e)) return 0;

  // e is at an entry whose length is 0: a region, or the end of the list.
  while (!rom_is_end(e)) {
    if (!rom_is_region(e)) return 0;  // a named entry without a length
    ++e;
    while (e->length != 0) {
      if (!rom_is_image(e)) return 0;  // an image cannot begin with a continuation or a reload
      RomAuditEntry r{};
      audit_copy_name(r.name, e->name);
      const char* file = e->name;
      // The file holds the image and its continuations; a reload only reads it again.
      int64_t expected = rom_count(e);
      r.expected_crc = r.found_crc = e->crc;
      for (++e; e->length != 0 && (rom_is_continue(e) || rom_is_reload(e)); ++e)
        if (rom_is_continue(e)) expected += rom_count(e);
      r.expected_length = expected > INT32_MAX ? INT32_MAX : static_cast<int32_t>(expected);
      if (!audit_find_image(g, file, &r))
        r.status = AUDIT_STATUS_NOT_FOUND;
      else if (r.found_length != static_cast<uint64_t>(r.expected_length))
        r.status = AUDIT_STATUS_BAD_LENGTH;
      else if (r.found_crc != r.expected_crc)
        r.status = AUDIT_STATUS_BAD_CHECKSUM;
      else
        r.status = AUDIT_STATUS_GOOD;
      if (!audit_table_add(state.rom_table, r)) return 0;
    }
  }
  if (table) *table = state.rom_table.data();
  return static_cast<int>(state.rom_table.size());
}

int audit_verify_roms(int game, AuditPrintFunction print) {
  const RomAuditEntry* table = nullptr;
  int n = audit_collect_roms(game, &table);
  if (n == 0) return AUDIT_NOT_FOUND;
  const GameDefinition* g = audit_game(game);

  if (g->clone_of != nullptr) {
    // A clone of which only its parent's images were found has no set of its own.
    int own = 0;
    for (int i = 0; i < n; ++i)
      if (table[i].status != AUDIT_STATUS_NOT_FOUND &&
          !audit_crc_in_list(g->clone_of->rom_list, table[i].expected_crc))
        ++own;
    if (own == 0) return AUDIT_CLONE_NOTHING_OWN;
  }

  bool printed = false;
  for (int i = 0; i < n; ++i) {
    const RomAuditEntry& r = table[i];
    if (r.status == AUDIT_STATUS_GOOD) continue;
    printed = true;
    if (r.status == AUDIT_STATUS_NOT_FOUND) {
      print("%-8s: %-12s %7d bytes %08x NOT FOUND\n", g->name, r.name, r.expected_length,
            r.expected_crc);
    } else if (r.expected_crc == 0) {
      print("%-8s: %-12s %7d bytes NO GOOD DUMP EXISTS\n", g->name, r.name, r.expected_length);
    } else if (r.status == AUDIT_STATUS_BAD_CHECKSUM) {
      print("%-8s: %-12s %7d bytes %08x INCORRECT CHECKSUM: %08x\n", g->name, r.name,
            r.expected_length, r.expected_crc, r.found_crc);
    } else {
      print("%-8s: %-12s %7d bytes %08x INCORRECT LENGTH: %8llu\n", g->name, r.name,
            r.expected_length, r.expected_crc, static_cast<unsigned long long>(r.found_length));
    }
  }
  return printed ? AUDIT_INCORRECT : AUDIT_CORRECT;
}

int audit_collect_missing_samples(int game, const MissingSample** table) {
  if (table) *table = nullptr;
  const GameDefinition* g = audit_game(game);
  if (g == nullptr || g->name == nullptr) return 0;
  const char* const* names = g->sample_files;
  if (names == nullptr || names[0] == nullptr) return 0;
  // A first name "*x" names the shared set x, tried after the game's own.
  const char* shared = nullptr;
  if (names[0][0] == '*') {
    shared = names[0][1] != '\0' ? names[0] + 1 : nullptr;
    ++names;
  }
  if (osd_file_exists(g->name, FILETYPE_SAMPLE) == 0 &&
      (shared == nullptr || osd_file_exists(shared, FILETYPE_SAMPLE) == 0))
    return -1;
  if (!audit_table_ready(state.sample_table, AUDIT_SAMPLE_TABLE_SIZE)) return 0;

  for (; *names != nullptr; ++names) {
    if ((*names)[0] == '\0') continue;
    GameFile* f = osd_fopen(g->name, *names, FILETYPE_SAMPLE, 0);
    if (f == nullptr && shared != nullptr) f = osd_fopen(shared, *names, FILETYPE_SAMPLE, 0);
    if (f != nullptr) {
      osd_file_close(f);
      continue;
    }
    MissingSample missing{};
    audit_copy_name(missing.name, *names);
    if (!audit_table_add(state.sample_table, missing)) return 0;
  }
  if (table) *table = state.sample_table.data();
  return static_cast<int>(state.sample_table.size());
}

int audit_verify_samples(int game, AuditPrintFunction print) {
  const MissingSample* table = nullptr;
  int r = audit_collect_missing_samples(game, &table);
  if (r == 0) return AUDIT_CORRECT;
  if (r < 0) return AUDIT_NOT_FOUND;
  const GameDefinition* g = audit_game(game);
  for (int i = 0; i < r; ++i) print("%-8s: %s NOT FOUND\n", g->name, table[i].name);
  return AUDIT_INCORRECT;
}
