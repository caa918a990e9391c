// Neo-Geo backup RAM and high-score files; see neogeo_backup.h.
#include "drivers/neogeo_backup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "log.h"
#include "machine/lifecycle.h"
#include "osd.h"

uint8_t* neogeo_backup_ram = nullptr;

namespace {

constexpr NeogeoBackupState backup_initial{.locked = 0, .sram_hack_offset = -1};
NeogeoBackupState backup = backup_initial;

uint16_t* backup_word(int offset) {
  // The mask 0xfffe wraps the offset into the block and clears bit 0, so 0x10003 reaches the word
  // at 0x0002.
  return reinterpret_cast<uint16_t*>(neogeo_backup_ram + (offset & (NEOGEO_BACKUP_RAM_SIZE - 2)));
}

}  // namespace

NeogeoBackupState& neogeo_backup_state() { return backup; }
void neogeo_backup_state_reset() { backup = backup_initial; }

void neogeo_backup_ram_lock(int, int) { backup.locked = 1; }
void neogeo_backup_ram_unlock(int, int) { backup.locked = 0; }

int neogeo_backup_ram_read(int offset) {
  if (!neogeo_backup_ram) return 0;
  return *backup_word(offset);
}

void neogeo_backup_ram_write(int offset, int data) {
  if (!neogeo_backup_ram) return;
  if (backup.locked) {
    log_write("PC %06x: warning: write %02x to SRAM %04x while it was protected\n", cpu_current_pc(),
              data, offset);
    return;
  }
  // The second form is a byte write of 1: the upper half 0xff00 keeps the high byte. An offset of
  // -1 matches no ordinary offset, which turns the rule off.
  if (offset == backup.sram_hack_offset &&
      (data == 1 || static_cast<uint32_t>(data) == 0xff000001u))
    return;
  uint16_t* word = backup_word(offset);
  // The upper 16 bits of data mark the bits to keep. With 0x1234 in memory, data 0xff000056 keeps
  // 0x12 and stores 0x1256; a plain word write has zeros there and replaces everything.
  uint32_t keep = static_cast<uint32_t>(data) >> 16;
  *word = static_cast<uint16_t>((*word & keep) | (data & 0xffff));
}

int neogeo_backup_ram_load() {
  if (!neogeo_backup_ram) return 1;
  // Cleared first, so a missing or short file leaves zeros and not the contents of an earlier
  // game.
  std::memset(neogeo_backup_ram, 0, NEOGEO_BACKUP_RAM_SIZE);
  if (GameFile* f = osd_fopen(Machine->game->name, nullptr, FILETYPE_HIGHSCORE, 0)) {
    osd_file_read_swapped(f, neogeo_backup_ram, NEOGEO_HISCORE_SIZE);
    osd_file_close(f);
  }
  return 1;
}

void neogeo_backup_ram_save() {
  if (!neogeo_backup_ram) return;
  // Recording, playback and cheats keep the file as it is, by design.
  if (!hiscore_files_allowed()) return;
  // The file holds the bytes in the 68000's order; it is replaced whole, so a
  // failed write leaves the previous scores in place.
  uint8_t file[NEOGEO_HISCORE_SIZE];
  // The index i ^ 1 swaps the bytes of each word: file byte 0 comes from RAM byte 1 and file byte
  // 1 from RAM byte 0.
  for (int i = 0; i < NEOGEO_HISCORE_SIZE; ++i) file[i] = neogeo_backup_ram[i ^ 1];
  if (osd_file_replace(Machine->game->name, FILETYPE_HIGHSCORE, file, sizeof file) != 0) {
    // Taken before the logging calls, which may change errno.
    const char* reason = std::strerror(errno);
    log_write("%s: high-score file not written: %s\n", Machine->game->name, reason);
    std::printf("Could not write the high-score file of %s: %s\n", Machine->game->name, reason);
    osd_note_lost_file();
  }
}
