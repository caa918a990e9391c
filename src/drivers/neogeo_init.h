// Neo-Geo machine init and per-game set-up. neogeo_game_init (every Neo-Geo
// record's init hook, after the ROMs are loaded and the memory system is
// built) starts the board, its backup RAM and the button options as the
// program starts them, repairs blank sample ROMs, picks the Delta-T sample
// region, sets the memory banks, patches the BIOS and applies the per-game
// table (idle loops, game type, backup-RAM rule). neogeo_hardware_reset
// runs at every reset: work RAM cleared, button options applied, the BIOS's
// territory and machine-mode word written, the calendar seeded.
#pragma once

#include <cstdint>

// The 68000's 64 KB work RAM (bank 1), host-order 16-bit words.
extern uint8_t* const neogeo_work_ram;
constexpr int NEOGEO_WORK_RAM_SIZE = 0x10000;

void neogeo_game_init();
void neogeo_game_setup();
void neogeo_hardware_reset();

// The BIOS word at 0xc00400 for a territory/machine-mode value (input port 5).
uint16_t neogeo_bios_mode_word(int port5);

// Idle loops of the running game (for tests): the 68000 row's address range
// and the Z80 row's address, -1 when the game has none.
struct NeogeoIdleLoops {
  int m68000_start, m68000_end;
  int z80_address;
};
NeogeoIdleLoops neogeo_idle_loops();
