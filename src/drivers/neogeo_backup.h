// The Neo-Geo's 64 KB battery-backed RAM at 0xd00000: its handlers, its
// write protection, the per-game rule that drops writes of 1 at one offset,
// and the high-score file that keeps its first 8 KB (8192 bytes in the
// 68000's byte order) between runs.
#pragma once

#include <cstdint>

// Host address of the block, stored by the memory system (write-map base).
extern uint8_t* neogeo_backup_ram;

struct NeogeoBackupState {
  int locked;            // writes are dropped (0x3a000c), until 0x3a001c
  int sram_hack_offset;  // byte offset whose writes of 1 are dropped, or -1; set by the game set-up
};
NeogeoBackupState& neogeo_backup_state();
// Unlocked, no offset: as the program starts, and every run with it.
void neogeo_backup_state_reset();

void neogeo_backup_ram_lock(int offset, int data);
void neogeo_backup_ram_unlock(int offset, int data);
int neogeo_backup_ram_read(int offset);
void neogeo_backup_ram_write(int offset, int data);

// High-score hooks: the load clears the block and reads the file (always 1).
int neogeo_backup_ram_load();
void neogeo_backup_ram_save();

constexpr int NEOGEO_BACKUP_RAM_SIZE = 0x10000;
constexpr int NEOGEO_HISCORE_SIZE = 8192;
