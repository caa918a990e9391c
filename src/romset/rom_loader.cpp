// ROM loading; see rom_loader.h.
#include "romset/rom_loader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "drivers/neogeo_altload.h"
#include "formats/regular_file.h"
#include "machine/lifecycle.h"
#include "osd.h"
#include "run_options.h"

namespace {

constexpr size_t REPORT_MAX = 2048;

// The length and CRC complaints of one loading, printed together at the end,
// and the images that could not be loaded.
struct Report {
  std::string text;
  bool truncated = false;
  std::vector<const char*> not_found;  // in list order
  bool unreadable = false;             // an image was found but could not be read whole
  void add(const char* line) {
    if (truncated) return;
    if (text.size() + std::strlen(line) > REPORT_MAX - 32) {
      text += "(more complaints not shown)\n";
      truncated = true;
      return;
    }
    text += line;
  }
};

// What one readroms remembers between regions; it starts afresh each time.
struct RomLoaderState {
  // A continuation entry was met among the files queued for the alternative
  // loader: they are read in halves.
  bool alt_loader_continuation = false;
};
RomLoaderState state;

void free_regions() {
  for (int i = 0; i < MAX_MEMORY_REGIONS; i++) {
    std::free(Machine->memory_region[i]);
    Machine->memory_region[i] = nullptr;
    Machine->memory_region_length[i] = 0;
  }
}

void progress(const char* name) {
  if (!options.skip_notice) osd_rom_progress_line(name);
}

// The entry after an image's continuation and reload entries.
const RomModule* image_end(const RomModule* image) {
  const RomModule* e = image + 1;
  while (!rom_is_end(e) && rom_count(e) != 0 && (e->name == nullptr || rom_is_reload(e))) e++;
  return e;
}

// The bytes an image's file must give: those of the image and its
// continuations, or of a reload and the continuations after it, whichever
// are more.
uint32_t image_bytes_needed(const RomModule* image) {
  uint64_t group = rom_count(image), most = 0;
  const RomModule* const end = image_end(image);
  for (const RomModule* e = image + 1; e != end; e++) {
    if (rom_is_reload(e)) {
      most = std::max(most, group);
      group = 0;
    }
    group += rom_count(e);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(std::max(most, group), UINT32_MAX - 1));
}

// Only what the list needs of a file is read into memory: a huge file where
// a small one belongs costs no more (its length and CRC are still found).
// When none opens, `unusable` tells the first file that was there but could
// not be read.
// The sets a game's files are looked for in: its own, its parent's and the
// parent's parent's (null where there is none).
std::array<const GameDefinition*, 3> lookup_sets(const GameDefinition* game) {
  return {game, game->clone_of, game->clone_of ? game->clone_of->clone_of : nullptr};
}

GameFile* open_image(const GameDefinition* game, const RomModule* e, std::string& unusable) {
  const auto sets = lookup_sets(game);
  char crc_name[9];
  std::snprintf(crc_name, sizeof crc_name, "%08x", e->crc);
  const char* names[2] = {e->name, crc_name};
  for (const char* file : names) {
    for (const GameDefinition* set : sets) {
      if (set == nullptr || set->name == nullptr) continue;
      if (GameFile* f = osd_rom_open(set->name, file, image_bytes_needed(e), &unusable)) return f;
    }
  }
  return nullptr;
}

// The host byte that emulated byte `offset` + 2k of a 16-bit region lands on.
uint64_t alternate_position(uint32_t offset, uint64_t k) { return uint64_t(offset ^ 1) + 2 * k; }

// Highest host index + 1 that a part writes.
uint64_t part_end(const RomModule* e) {
  uint32_t c = rom_count(e);
  uint32_t flags = e->length & ROM_FLAG_MASK;
  if ((flags & ROM_FLAG_NIBBLE_LOW) == 0 && (flags & ROM_FLAG_ALTERNATE) != 0)
    return c == 0 ? 0 : alternate_position(e->offset, c - 1) + 1;
  return uint64_t(e->offset) + c;
}

enum PartResult { PART_OK, PART_FAIL, PART_MISSING };

PartResult load_part(GameFile* f, const RomModule* e, const char* file, uint8_t* region) {
  uint32_t c = rom_count(e);
  uint32_t flags = e->length & ROM_FLAG_MASK;
  uint8_t* dest = region + e->offset;
  bool nibble = (flags & ROM_FLAG_NIBBLE_LOW) != 0;
  bool alternate = !nibble && (flags & ROM_FLAG_ALTERNATE) != 0;
  if (nibble || alternate) {
    std::vector<uint8_t> temp;
    try {
      temp.resize(c);
    } catch (...) {
      progress(nullptr);
      std::printf("Out of memory reading ROM %s\n", file);
      return PART_FAIL;
    }
    if (c > 0 && osd_file_read(f, temp.data(), static_cast<int>(c)) != static_cast<int>(c)) {
      progress(nullptr);
      std::printf("Unable to read ROM %s\n", file);
      return PART_MISSING;
    }
    if (alternate) {
      for (uint32_t k = 0; k < c; k++) region[alternate_position(e->offset, k)] = temp[k];
    } else if (flags == ROM_FLAG_NIBBLE_HIGH) {
      for (uint32_t k = 0; k < c; k++)
        dest[k] = static_cast<uint8_t>((dest[k] & 0x0f) | (temp[k] & 0x0f) << 4);
    } else {
      for (uint32_t k = 0; k < c; k++)
        dest[k] = static_cast<uint8_t>((dest[k] & 0xf0) | (temp[k] & 0x0f));
    }
    return PART_OK;
  }
  // A short read leaves the zeros in place; the length check reports it.
  if (c > 0) osd_file_read(f, dest, static_cast<int>(c));
  if (flags == ROM_FLAG_WIDE) {
    for (uint32_t k = 0; k + 1 < c; k += 2) {
      uint8_t t = dest[k];
      dest[k] = dest[k + 1];
      dest[k + 1] = t;
    }
  }
  return PART_OK;
}

int fail_loading() {
  progress(nullptr);
  free_regions();
  return 1;
}

// Every file not found and every place it was looked for: the sets of the
// game and of its parents (the BIOS's "neogeo" among them) along each
// rompath entry, in the order of the lookup.
void print_not_found(const GameDefinition* game, const std::vector<const char*>& not_found) {
  const size_t count = not_found.size();
  std::printf("%zu ROM file%s of %s %s not found:", count, count == 1 ? "" : "s", printable_text(game->name).c_str(),
              count == 1 ? "was" : "were");
  for (size_t i = 0; i < count; i++) std::printf("%s %s", i == 0 ? "" : ",", printable_text(not_found[i]).c_str());
  std::printf("\nEach was looked for by its name and by its CRC-32 as a name (8 hex digits) in:\n");
  std::vector<std::string> shown;
  for (const GameDefinition* set : lookup_sets(game)) {
    if (set == nullptr || set->name == nullptr) continue;
    for (const RomSetPlace& place : osd_rom_set_places(set->name)) {
      if (std::find(shown.begin(), shown.end(), place.path) != shown.end()) continue;
      shown.push_back(place.path);
      std::printf("  %s%s\n", printable_text(place.path.c_str()).c_str(), place.present ? "" : " (not there)");
    }
  }
  if (shown.empty()) std::printf("  nowhere: the rompath names no folder\n");
}

int fail_missing(const GameDefinition* game, const Report& report) {
  progress(nullptr);
  std::printf("\n");
  print_legal_notice();
  std::printf("Press return to continue\n");
  std::fflush(stdout);
  console_wait_return();
  print_required_roms(game->rom_list, game->name);
  if (!report.not_found.empty()) print_not_found(game, report.not_found);
  return fail_loading();
}

enum LoadResult { LOAD_OK, LOAD_FAIL, LOAD_MISSING };

// Loads the image at `e` and the continuation and reload entries after it,
// each by its own flags, and moves `e` past them; the length and CRC
// complaints go to the report. An image that cannot be found or read is
// LOAD_MISSING, noted in the report, and the loading goes on, so that the
// user learns of every such file at once.
LoadResult load_image(const GameDefinition* game, const RomModule*& e, uint8_t* memory, uint32_t size,
                      Report& report) {
  if (rom_is_continue(e) || rom_is_reload(e)) progress(nullptr);
  if (rom_is_continue(e)) {
    std::printf("Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n");
    return LOAD_FAIL;
  }
  if (rom_is_reload(e)) {
    std::printf("Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n");
    return LOAD_FAIL;
  }
  const RomModule* image = e;
  const RomModule* const end = image_end(image);
  const char* file = image->name;
  progress(file);
  std::string unusable;
  GameFile* f = open_image(game, image, unusable);
  if (f == nullptr) {
    progress(nullptr);
    // A file that is there but cannot be read is not listed as not found:
    // its line says where it is and why.
    if (unusable.empty()) {
      std::fprintf(stderr, "Unable to open ROM %s\n", file);
      report.not_found.push_back(file);
    } else {
      std::fprintf(stderr, "Unable to open ROM %s (%s)\n", file, unusable.c_str());
      report.unreadable = true;
    }
    e = end;
    return LOAD_MISSING;
  }
  uint64_t expected = 0;
  do {
    if (rom_is_reload(e))
      osd_file_seek(f, 0, 0);
    else
      expected += rom_count(e);
    if (part_end(e) > size) {
      progress(nullptr);
      std::printf("Error in RomModule definition: %s out of memory region space\n", file);
      osd_file_close(f);
      return LOAD_FAIL;
    }
    PartResult r = load_part(f, e, file, memory);
    if (r != PART_OK) {
      osd_file_close(f);
      if (r == PART_FAIL) return LOAD_FAIL;
      report.unreadable = true;
      e = end;
      return LOAD_MISSING;
    }
    e++;
  } while (e != end);

  char line[160];
  uint32_t found_size = static_cast<uint32_t>(osd_file_size(f));
  if (found_size != expected) {
    std::snprintf(line, sizeof line, "%-12s WRONG LENGTH (expected: %08x found: %08x)\n", file,
                  unsigned(expected), found_size);
    report.add(line);
  }
  uint32_t found_crc = osd_file_crc(f);
  if (found_crc != image->crc) {
    if (image->crc == 0)
      std::snprintf(line, sizeof line, "%-12s NO GOOD DUMP EXISTS\n", file);
    else
      std::snprintf(line, sizeof line, "%-12s WRONG CRC (expected: %08x found: %08x)\n", file, image->crc,
                    found_crc);
    report.add(line);
  }
  osd_file_close(f);
  return LOAD_OK;
}

// Allocates the region whose entry is at `e` and loads its images (or, in
// the sprite regions with "altloader", queues them); moves `e` to the next
// region entry.
LoadResult load_region(const GameDefinition* game, const RomModule*& e, int region, Report& report) {
  if (!rom_is_region(e)) {
    progress(nullptr);
    std::printf("Error in RomModule definition: expecting ROM_REGION\n");
    return LOAD_FAIL;
  }
  if (region >= MAX_MEMORY_REGIONS) {
    progress(nullptr);
    std::printf("Error in RomModule definition: more than %d memory regions\n", MAX_MEMORY_REGIONS);
    return LOAD_FAIL;
  }
  const RomModule* region_entry = e++;
  if (Machine->sample_rate == 0 && rom_region_is_optional(region_entry)) {
    log_write("readroms():  Ignoring rom region %d\n", region);
    while (!rom_is_end(e) && !rom_is_region(e)) e++;
    return LOAD_OK;
  }
  const uint32_t size = rom_region_size(region_entry);
  auto* memory = static_cast<uint8_t*>(std::calloc(size, 1));
  if (memory == nullptr) {
    progress(nullptr);
    std::printf("readroms():  Unable to allocate %d bytes of RAM\n", int(size));
    return LOAD_FAIL;
  }
  Machine->memory_region[region] = memory;
  Machine->memory_region_length[region] = size;

  const bool queued = options.altloader != 0 && (region == 2 || region == 3);
  while (!rom_is_end(e) && !rom_is_region(e)) {
    if (queued) {
      if (rom_is_image(e))
        neogeo_alt_rom_list_add(e->name, e->length);
      else if (rom_is_continue(e))
        state.alt_loader_continuation = true;
      e++;
      continue;
    }
    if (load_image(game, e, memory, size, report) == LOAD_FAIL) return LOAD_FAIL;
  }
  return LOAD_OK;
}

// After the last region: the complaints and their wait, then the sprite ROMs
// of the alternative loader.
int finish_loading(Report& report) {
  progress(nullptr);
  if (!report.text.empty()) {
    report.text += "WARNING: the game might not run correctly.\n";
    std::printf("%s", report.text.c_str());
    std::printf("Press return to continue\n");
    std::fflush(stdout);
    console_wait_return();
  }
  if (options.altloader != 0) {
    const int failed = state.alt_loader_continuation ? neogeo_sprite_rom_interleave_load_halves()
                                                     : neogeo_sprite_rom_interleave_load();
    if (failed) return fail_loading();
  }
  return 0;
}

}  // namespace

int readroms() {
  const GameDefinition* game = Machine->game;
  state = RomLoaderState{};
  neogeo_alt_rom_queue_clear();  // files a failed load queued are not this set's
  free_regions();
  if (game == nullptr || game->rom_list == nullptr) return 0;
  const RomModule* e = game->rom_list;
  Report report;
  for (int region = 0; !rom_is_end(e); region++)
    if (load_region(game, e, region, report) == LOAD_FAIL) return fail_loading();
  if (!report.not_found.empty() || report.unreadable) return fail_missing(game, report);
  return finish_loading(report);
}

void print_required_roms(const RomModule* list, const char* game_name) {
  std::printf("This is the list of the ROMs required for driver \"%s\".\n"
              "Name              Size       Checksum\n",
              game_name != nullptr ? game_name : "");
  if (list == nullptr) return;
  const RomModule* e = list;
  while (!rom_is_end(e)) {
    if (!rom_is_image(e)) {
      e++;
      continue;
    }
    const RomModule* image = e;
    uint64_t total = rom_count(e++);
    while (!rom_is_end(e) && rom_count(e) != 0 && (e->name == nullptr || rom_is_reload(e))) {
      if (rom_is_reload(e))
        total = rom_count(e);
      else
        total += rom_count(e);
      e++;
    }
    std::printf("%-12s  %7d bytes  %08x\n", image->name, int(total), image->crc);
  }
}

void print_legal_notice() {
  std::printf(
      "VELT is a free, non-commercial program that emulates arcade hardware. It\n"
      "contains no game code: to run a game you need the ROM images of a board that\n"
      "you own. Using ROM images of games that you do not own may be against the law\n"
      "where you live.\n"
      "The ROM images are the property of their copyright holders. VELT may be given\n"
      "away only for free and only in full, with its documentation and its sources,\n"
      "and never together with any ROM image. Selling it, or a machine with it, is\n"
      "not allowed.\n"
      "\n");
}
