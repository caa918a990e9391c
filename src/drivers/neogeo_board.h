// The Neo-Geo board as its processors see it: the 68000's input, status,
// sound-command, program-bank, LSPC-mode and raster-position registers, the
// Z80's ports (command, YM2610, reply, bank windows), the two 68000
// interrupt functions and the YM2610's IRQ hand-off to the Z80.
//
// Sound commands: the 68000 writes the command in bits 8-15 of 0x320000;
// it reaches the Z80 through sound latch 1 with an NMI, and the Z80's reply
// on port 0x0c shows in bits 8-15 of the same address, bit 15 held low
// while a command is unread.
#pragma once

#include <cstdint>

int neogeo_player1_port_read(int offset);
int neogeo_test_switch_read(int offset);
int neogeo_status_read(int offset);
int neogeo_player2_port_read(int offset);
int neogeo_start_select_read(int offset);
int neogeo_lspc_mode_read(int offset);

void neogeo_rom_bank_write(int offset, int data);
void neogeo_sound_command_write(int offset, int data);
void neogeo_lspc_mode_write(int offset, int data);
void neogeo_irq2value_write(int offset, int data);

int neogeo_frame_interrupt();
int neogeo_scanline_interrupt();
// The raster machine's step for a call with `left` calls still to come in
// the frame (259 on the first, 0 on the last, at the start of vertical blank).
int neogeo_scanline_step(int left);

int neogeo_sound_port_in(int port);
void neogeo_sound_port_out(int port, int data);
void neogeo_ym2610_irq(int state);
// The YM2610's IRQ output as last reported (1 asserted).
int neogeo_ym2610_irq_level();

// Auto-animation counter, read by the sprite renderer for every tile;
// reset with the board's state.
extern uint32_t neogeo_auto_anim_frame;  // wraps: only its low bits count

// The board's state, for the game set-up, the sprite renderer and tests.
struct NeogeoBoardState {
  int sound_command_pending;
  int sound_reply;
  int32_t irq2value;
  int irq2_line;
  int irq2_enabled;
  int irq2_start;
  int irq2_repeat;
  int irq2_last;
  int irq2_every_frame;
  int raster_partial_draw;
  uint32_t auto_anim_speed;
  uint32_t frame_step;
  uint32_t raster_step;
  int game_type;         // set per game by the game set-up: selects the values read at 0x3c0006
  int ym2610_irq_level;  // the YM2610's IRQ output as last reported
};
NeogeoBoardState& neogeo_board_state();
// The values the program starts with; the game set-up starts every run so.
void neogeo_board_state_reset();

// Where the board reads its input ports; tests put a table in its place.
using NeogeoInputRead = int (*)(int port);
void neogeo_board_set_input_read(NeogeoInputRead read);
