// Tweaked VGA modes: 256-colour modes of sizes the standard modes lack,
// programmed register by register from fixed register sets.
//
// There is no VGA adapter here, so the registers go into a small register
// file of our own (`vga_port_write` / `vga_port_read`) that decodes the
// programmed picture size and line pitch; its 64 KB video memory is the frame
// buffer the VGA blitters write and the game library shows. The display mode
// choice (display.cpp) reads the mode tables; display_mode_set calls
// tweaked_mode_set.
#pragma once

#include <cstdint>

struct TweakedRegister {
  uint32_t port;
  uint8_t index;
  uint8_t value;
};

constexpr int TWEAKED_REGISTER_COUNT = 25;

struct TweakedMode {
  int width;                 // 0 ends a table
  int height;
  const TweakedRegister* regs;  // TWEAKED_REGISTER_COUNT entries; the clock is set at the write
  int vga_clock;             // -1: keep "vgafreq"
  int scanline_row;
};

extern const TweakedMode tweaked_mode_table[];
extern const TweakedMode tweaked_mode_unsynced_table[];

// Register sets by number 1..15 (tests); null outside the range.
const TweakedRegister* tweaked_register_set(int number);

// Chooses the register set for gfx_width x gfx_height, sets the standard
// 320x200 mode and writes the set; points the display's frame buffer into
// the VGA memory. 1 on success, 0 on failure (message printed).
int tweaked_mode_set();

// The VGA register file.
constexpr int VGA_MEMORY_SIZE = 65536;
struct VgaRegisterFile {
  uint8_t misc_output;
  uint8_t crtc_index, crtc[0x19];
  uint8_t sequencer_index, sequencer[5];
  uint8_t graphics_index, graphics[9];
  uint8_t attribute_index, attribute[0x15];
  bool attribute_expect_index;  // the 0x3C0 flip-flop; reading 0x3DA resets it
  uint8_t memory[VGA_MEMORY_SIZE];
};
VgaRegisterFile& vga_registers();
void vga_port_write(uint32_t port, uint8_t value);
uint8_t vga_port_read(uint32_t port);
// Loads the register values of the standard 320x200 256-colour mode.
void vga_standard_mode_load();
// Picture size and bytes per line the registers program (256-colour, chained).
int vga_mode_width();
int vga_mode_height();
int vga_line_pitch();
