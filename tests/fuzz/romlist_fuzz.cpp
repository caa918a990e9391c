// Fuzz target: the ROM-list loader. The input is read as a ROM list of
// 13-byte entries (name code, offset, length, CRC) ending with the end
// entry; the images come from a small ROM set made at start.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "driver.h"
#include "host/fileio.h"
#include "host/options.h"
#include "machine/lifecycle.h"
#include "romset/rom_loader.h"

namespace {

// The set made at start holds the first three but not "missing.bin", so a list can also ask for a
// file that can't be found.
const char* const names[] = {"a.bin", "b.bin", "odd.bin", "missing.bin"};
constexpr size_t ENTRY = 13;
constexpr size_t MAX_ENTRIES = 48;
std::string crc_name;
std::string set_dir;

// The temporary ROM set goes when the run ends.
void remove_set() {
  // The files go first because rmdir removes only empty folders.
  for (const std::string& name : {std::string("a.bin"), std::string("b.bin"), std::string("odd.bin"), crc_name})
    std::remove((set_dir + "/fgame/" + name).c_str());
  rmdir((set_dir + "/fgame").c_str());
  rmdir(set_dir.c_str());
}

// Little-endian; each byte is widened before its shift so that a high top byte can't overflow a
// signed int.
uint32_t read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/velt-romlist-fuzz-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string set = dir + "/fgame";
  mkdir(set.c_str(), 0755);
  std::vector<uint8_t> a(64), b(1, 0x5a), odd(7, 0x33);
  for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<uint8_t>(i);
  write_file(set + "/a.bin", a);
  write_file(set + "/b.bin", b);
  write_file(set + "/odd.bin", odd);
  // Eight hex digits and the terminating zero.
  char c[9];
  std::snprintf(c, sizeof c, "%08x", crc32(0, a.data(), a.size()));
  crc_name = c;
  write_file(set + "/" + crc_name, a);
  file_cache_setup(dir.c_str(), dir.c_str());
  set_dir = dir;
  std::atexit(remove_set);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A lone control byte is enough: the list is then just the end entry.
  if (size < 1) return 0;
  uint8_t control = data[0];
  data++;
  size--;
  std::vector<RomModule> list;
  // A trailing partial entry is dropped: 30 bytes give entries at 0 and 13, and the last 4 are
  // ignored.
  for (size_t i = 0; i + ENTRY <= size && list.size() < MAX_ENTRIES; i += ENTRY) {
    const uint8_t* p = data + i;
    RomModule e{};
    uint8_t code = p[0] % 6;
    // Codes 2 to 5 index the names; a byte of 9 gives 9 % 6 = 3, so "b.bin".
    e.name = code == 0 ? nullptr : code == 1 ? ROM_RELOAD_NAME : names[code - 2];
    e.offset = read32(p + 1);
    e.length = read32(p + 5);
    e.crc = read32(p + 9);
    // Regions of at most 64 KB keep each run small; the flags stay.
    if (rom_is_region(&e)) e.offset = (e.offset & 0xf0000000) | ((e.offset & 0xffff) | 1);
    // An end entry from the input isn't stored; the one appended after the loop closes the list
    // either way.
    if (rom_is_end(&e)) break;
    list.push_back(e);
  }
  list.push_back(ROM_END);

  static MachineDefinition machine{};
  static GameDefinition parent{};
  static GameDefinition game{};
  parent.name = "fparent";
  game.name = "fgame";
  game.clone_of = &parent;
  game.machine = &machine;
  game.rom_list = list.data();
  Machine->game = &game;
  // Control bits 0 to 2 are independent: 5 gives sound at 22050, the notice not skipped and the
  // alternative loader on.
  Machine->sample_rate = (control & 1) ? 22050 : 0;
  options.skip_notice = (control & 2) ? 1 : 0;
  options.altloader = (control & 4) ? 1 : 0;
  if (readroms() == 0) {
    for (auto& region : Machine->memory_region) {
      // Unused slots may be null, which free accepts; clearing each slot keeps a later run from
      // freeing it twice.
      std::free(region);
      region = nullptr;
    }
  }
  // Runs whether or not the load succeeded, so refused lists are printed too.
  print_required_roms(list.data(), game.name);
  return 0;
}
