/*
 * Picks one of fifteen fixed register sets for the wanted picture size and options, plays it into
 * a software VGA and lays the display's frame buffer over that VGA's memory. tweaked_mode_set
 * drives the path: choose set and clock, open 320x200 in the game library, load the standard
 * registers, unlock the CRTC, write the set, then work out the picture size from what was written.
 * Because the size comes from the registers and not from the tables, the port decoder and the
 * three size functions have to agree with the sets. Everything shares one static state, so the
 * order of port writes matters.
 */
#include "host/vgatweak.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "host/display.h"
#include "machine/lifecycle.h"

namespace {

using RegisterSet = std::array<TweakedRegister, TWEAKED_REGISTER_COUNT>;

// Builds one set in the order it will be written: 1 miscellaneous entry, 10 for CRTC 0x00-0x09, 8
// for CRTC 0x10-0x17 and 6 fixed ones, which makes the 25 of TWEAKED_REGISTER_COUNT. The low CRTC
// registers must come before 0x11: the sets' values for 0x11 have bit 7 set, which locks registers
// 0-7 again.
constexpr RegisterSet register_set_make(std::array<uint8_t, 10> crtc_low,
                                        std::array<uint8_t, 8> crtc_high,
                                        uint8_t clocking_mode = 0x01) {
  RegisterSet set{};
  int n = 0;
  set[n++] = {0x3C2, 0x00, 0xE3};
  for (int i = 0; i < 10; i++) set[n++] = {0x3D4, static_cast<uint8_t>(i), crtc_low[i]};
  for (int i = 0; i < 8; i++) set[n++] = {0x3D4, static_cast<uint8_t>(0x10 + i), crtc_high[i]};
  set[n++] = {0x3C4, 0x01, clocking_mode};
  set[n++] = {0x3C4, 0x04, 0x0E};
  set[n++] = {0x3CE, 0x05, 0x40};
  set[n++] = {0x3CE, 0x06, 0x05};
  set[n++] = {0x3C0, 0x10, 0x41};
  set[n++] = {0x3C0, 0x13, 0x00};
  return set;
}

// The clock bits of the first entry are the mode set's to fill, at the write.
constexpr RegisterSet register_sets[16] = {
    {},
    register_set_make({0x5F, 0x3F, 0x40, 0x82, 0x4A, 0x9A, 0x23, 0x1D, 0x00, 0x60},
                      {0x0A, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x5F, 0x47, 0x47, 0x82, 0x50, 0x9A, 0x0B, 0x19, 0x00, 0x40},
                      {0xF5, 0xAC, 0xDF, 0x24, 0x40, 0xC7, 0x04, 0xA3}),
    register_set_make({0x5F, 0x37, 0x38, 0x82, 0x4A, 0x9A, 0x43, 0x1F, 0x00, 0x60},
                      {0x2A, 0xAC, 0x1F, 0x1C, 0x40, 0x27, 0x3A, 0xA3}),
    register_set_make({0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41},
                      {0x9C, 0x8E, 0x97, 0x28, 0x40, 0x96, 0xB9, 0xA3}),
    register_set_make({0x62, 0x3F, 0x40, 0x82, 0x4A, 0x9A, 0x42, 0xB2, 0x00, 0x61},
                      {0x14, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x56, 0x47, 0x80, 0x90, 0x50, 0x80, 0x3F, 0x3E, 0x00, 0x41},
                      {0xDA, 0x9C, 0xBF, 0x24, 0x40, 0xC7, 0x04, 0xA3}),
    register_set_make({0x5F, 0x37, 0x38, 0x82, 0x4A, 0x9A, 0x55, 0xF0, 0x00, 0x61},
                      {0x40, 0xAC, 0x3F, 0x1C, 0x40, 0x40, 0x4A, 0xA3}),
    register_set_make({0x5F, 0x31, 0x38, 0x82, 0x4A, 0x9A, 0x4E, 0x1F, 0x00, 0x40},
                      {0x40, 0x90, 0x3F, 0x19, 0x40, 0x80, 0x40, 0xA3}),
    register_set_make({0x5F, 0x3F, 0x40, 0x82, 0x4A, 0x9A, 0x23, 0xB2, 0x00, 0x61},
                      {0x14, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x5F, 0x47, 0x50, 0x82, 0x50, 0x80, 0x0B, 0x3E, 0x00, 0x41},
                      {0xDA, 0x9C, 0xBF, 0x24, 0x40, 0xC7, 0x04, 0xA3}),
    register_set_make({0x55, 0x3F, 0x80, 0x90, 0x49, 0x80, 0x61, 0xB2, 0x00, 0x61},
                      {0x20, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x54, 0x3F, 0x80, 0x90, 0x49, 0x80, 0x33, 0x1D, 0x00, 0x60},
                      {0x0A, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x52, 0x3F, 0x80, 0x90, 0x49, 0x80, 0x55, 0xB2, 0x00, 0x61},
                      {0x20, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x52, 0x3F, 0x80, 0x90, 0x49, 0x80, 0x2B, 0x1D, 0x00, 0x60},
                      {0x0A, 0xAC, 0xFF, 0x20, 0x40, 0x07, 0x1A, 0xA3}),
    register_set_make({0x5D, 0x47, 0x47, 0x90, 0x4C, 0x16, 0x09, 0x11, 0x00, 0x40},
                      {0xEB, 0xA2, 0xDF, 0x24, 0x40, 0xE2, 0x02, 0xA3}, 0x09),
};

// Does no range check, so callers pass 1 to 15; entry 0 is an empty filler that lets the numbers
// start at 1.
constexpr const TweakedRegister* set_of(int number) { return register_sets[number].data(); }

// The VGA adapter: its registers and its memory, which is the frame buffer
// of a tweaked mode. Loading the standard mode starts it afresh.
struct State {
  VgaRegisterFile vga;
};
// Static storage keeps the address of the video memory fixed, so the frame buffer's line pointers
// stay valid even when the standard mode is loaded again.
State state;

}  // namespace

// Row order matters, because the first match wins and a scanline_row of 0 matches either setting.
// For 256x256 with scanlines at 1, set 1 is found first; with scanlines at 0 that row is passed
// over and set 5 is taken. Putting the set 5 row first would hide set 1.
const TweakedMode tweaked_mode_table[] = {
    {256, 256, set_of(1), 1, 1},  {288, 224, set_of(2), 0, 1}, {224, 288, set_of(3), 2, 1},
    {320, 204, set_of(4), -1, 0}, {256, 256, set_of(5), 1, 0}, {288, 224, set_of(6), 0, 0},
    {224, 288, set_of(7), 1, 0},  {200, 320, set_of(8), -1, 0}, {0, 0, nullptr, 0, 0},
};

// Searched before the table above when no kind of syncing is asked for. It has no 320x204 or
// 200x320 row, so those sizes fall through to the other table.
const TweakedMode tweaked_mode_unsynced_table[] = {
    {256, 256, set_of(1), 0, 1}, {288, 224, set_of(2), 0, 1}, {224, 288, set_of(3), 0, 1},
    {256, 256, set_of(9), 0, 0}, {288, 224, set_of(10), 0, 0}, {224, 288, set_of(7), 0, 0},
    {0, 0, nullptr, 0, 0},
};

const TweakedRegister* tweaked_register_set(int number) {
  return number >= 1 && number <= 15 ? set_of(number) : nullptr;
}

VgaRegisterFile& vga_registers() { return state.vga; }

void vga_port_write(uint32_t port, uint8_t value) {
  VgaRegisterFile& vga = state.vga;
  switch (port) {
    case 0x3C0:
      // Port 0x3C0 takes index and data in turn, and each write flips the phase, even one whose
      // data is dropped for an index out of range. The mask strips bit 5 from the index: 0x30
      // selects register 0x10.
      if (vga.attribute_expect_index) {
        vga.attribute_index = value & 0x1F;
      } else if (vga.attribute_index < sizeof vga.attribute) {
        vga.attribute[vga.attribute_index] = value;
      }
      vga.attribute_expect_index = !vga.attribute_expect_index;
      break;
    case 0x3C2: vga.misc_output = value; break;
    case 0x3C3: break;  // video subsystem enable
    case 0x3C4: vga.sequencer_index = value; break;
    case 0x3C5:
      // The index is stored as written and checked when data arrives, so data for a register the
      // file does not hold is ignored instead of running past the array.
      if (vga.sequencer_index < sizeof vga.sequencer) vga.sequencer[vga.sequencer_index] = value;
      break;
    case 0x3CE: vga.graphics_index = value; break;
    case 0x3CF:
      if (vga.graphics_index < sizeof vga.graphics) vga.graphics[vga.graphics_index] = value;
      break;
    case 0x3D4: vga.crtc_index = value; break;
    case 0x3D5: {
      const uint8_t i = vga.crtc_index;
      if (i >= sizeof vga.crtc) break;
      // Bit 7 of register 0x11 protects registers 0-7 (only bit 4 of 7 stays writable).
      if ((vga.crtc[0x11] & 0x80) && i <= 7) {
        // With 0x1F stored and 0x20 written, the result is 0x0F: bit 4 follows the new value and
        // the other bits stay.
        if (i == 7) vga.crtc[7] = (vga.crtc[7] & ~0x10) | (value & 0x10);
        break;
      }
      vga.crtc[i] = value;
      break;
    }
    default: break;
  }
}

// Data ports return 0 while their index is out of range; a port not decoded here, such as 0x3C4,
// returns 0xFF. Reading is not free of side effects, because 0x3DA changes the attribute phase.
uint8_t vga_port_read(uint32_t port) {
  VgaRegisterFile& vga = state.vga;
  switch (port) {
    case 0x3C0: return vga.attribute_index;
    case 0x3C1: return vga.attribute_index < sizeof vga.attribute ? vga.attribute[vga.attribute_index] : 0;
    case 0x3C5: return vga.sequencer_index < sizeof vga.sequencer ? vga.sequencer[vga.sequencer_index] : 0;
    case 0x3CC: return vga.misc_output;
    case 0x3CF: return vga.graphics_index < sizeof vga.graphics ? vga.graphics[vga.graphics_index] : 0;
    case 0x3D4: return vga.crtc_index;
    case 0x3D5: return vga.crtc_index < sizeof vga.crtc ? vga.crtc[vga.crtc_index] : 0;
    case 0x3DA: vga.attribute_expect_index = true; return 0;
    default: return 0xFF;
  }
}

// Copies straight into the register arrays, past the port decoder, so the CRTC lock cannot block
// it. It also clears the video memory and leaves the CRTC locked, since register 0x11 becomes 0x8E
// with bit 7 set.
void vga_standard_mode_load() {
  static constexpr uint8_t crtc[0x19] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                         0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                         0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
  static constexpr uint8_t sequencer[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
  static constexpr uint8_t graphics[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
  state = State{};
  VgaRegisterFile& vga = state.vga;
  std::memcpy(vga.crtc, crtc, sizeof crtc);
  std::memcpy(vga.sequencer, sequencer, sizeof sequencer);
  std::memcpy(vga.graphics, graphics, sizeof graphics);
  for (int i = 0; i < 16; i++) vga.attribute[i] = static_cast<uint8_t>(i);
  vga.attribute[0x10] = 0x41;
  vga.attribute[0x11] = 0x00;
  vga.attribute[0x12] = 0x0F;
  vga.attribute[0x13] = 0x00;
  vga.attribute[0x14] = 0x00;
  vga.misc_output = 0x63;
  vga.attribute_expect_index = true;
}

// Register 0x01 holds the character count less one, and one character is four pixels in this mode:
// 0x4F gives 80 * 4 = 320.
int vga_mode_width() { return (state.vga.crtc[0x01] + 1) * 4; }

// The line count less one is ten bits wide: the low eight in register 0x12, bits 8 and 9 in bits 1
// and 6 of register 0x07. Standard mode: 0x8F with 0x1F gives 143 + 256 + 1 = 400 lines; register
// 0x09 is 0x41, so each row is shown twice and the height is 200.
int vga_mode_height() {
  const VgaRegisterFile& vga = state.vga;
  int lines = vga.crtc[0x12] | ((vga.crtc[0x07] >> 1) & 1) << 8 | ((vga.crtc[0x07] >> 6) & 1) << 9;
  lines += 1;
  if (vga.crtc[0x09] & 0x80) lines /= 2;
  return lines / ((vga.crtc[0x09] & 0x1F) + 1);
}

// Register 0x13 counts units of eight bytes: 0x28 gives 320 bytes per line.
int vga_line_pitch() { return state.vga.crtc[0x13] * 8; }

namespace {

// Walks the table to its zero-width row and returns the first row of the exact size whose
// scanline_row is 0 or equals the setting; null when nothing fits.
const TweakedMode* tweaked_row_find(const TweakedMode* table, int width, int height, int scanlines) {
  for (const TweakedMode* row = table; row->width != 0; row++) {
    if (row->width == width && row->height == height &&
        (!row->scanline_row || row->scanline_row == scanlines))
      return row;
  }
  return nullptr;
}

}  // namespace

int tweaked_mode_set() {
  DisplayState& d = display_state;
  const DisplayOptions& o = display_options;
  const int frame_rate = Machine->machine ? Machine->machine->frame_rate : 60;
  const bool swapped = (Machine->orientation & ORIENTATION_SWAP_XY) != 0;
  const bool square = d.gfx_width == 256 && d.gfx_height == 256;
  // Starts from the user's clock; -1 means that the chosen row may supply one. The fixed choices
  // below override it with 0.
  d.vga_clock = o.vgafreq;
  const TweakedRegister* regs = nullptr;
  const TweakedMode* row = nullptr;
  // The tests run from most to least specific, and the first that holds decides. This one ignores
  // the requested size: set 15 programs 288x224.
  if (o.ntsc == 1) {
    regs = set_of(15);
  } else if (square && o.vsync && frame_rate == 57) {
    regs = swapped ? set_of(9) : (o.scanlines ? set_of(12) : set_of(11));
    d.vga_clock = 0;
  } else if (square && !swapped) {
    regs = o.scanlines ? set_of(14) : set_of(13);
    d.vga_clock = 0;
  } else if (!o.vsync && !o.alwayssynced && !o.waitvsync &&
             (row = tweaked_row_find(tweaked_mode_unsynced_table, d.gfx_width, d.gfx_height,
                                     o.scanlines))) {
    regs = row->regs;
    d.vga_clock = 0;
  } else if ((row = tweaked_row_find(tweaked_mode_table, d.gfx_width, d.gfx_height, o.scanlines))) {
    regs = row->regs;
    if (d.vga_clock == -1) d.vga_clock = row->vga_clock;
  }
  if (!regs) {
    std::printf("\nNo %dx%d tweaked VGA mode available.\n", d.gfx_width, d.gfx_height);
    return 0;
  }
  d.tweaked_regs = regs;
  d.tweaked_reg_count = TWEAKED_REGISTER_COUNT;
  // A row may itself say -1, as 320x204 does, so the clock can still be negative here. It must end
  // up in 0-3 because it fills a two-bit field below.
  if (d.vga_clock < 0) d.vga_clock = 0;
  if (d.vga_clock > 3) d.vga_clock = 3;

  const GameLibrary* lib = display_library();
  lib->gfx_depth_select(8);
  if (lib->gfx_mode_set(DISPLAY_DRIVER_VGA, 320, 200) != 0) return 0;
  // Has to precede the unlocking and the set: it resets every register, and the set does not cover
  // them all.
  vga_standard_mode_load();

  // Clears bit 7 of CRTC register 0x11, turning 0x8E into 0x0E. Without this the set's values for
  // registers 0-7 would be dropped, apart from one bit of register 7, and the picture would keep
  // the standard width.
  vga_port_write(0x3D4, 0x11);
  const uint8_t protect = vga_port_read(0x3D5);
  vga_port_write(0x3D4, 0x11);
  vga_port_write(0x3D5, protect & 0x7F);
  for (int i = 0; i < d.tweaked_reg_count; i++) {
    const TweakedRegister& r = regs[i];
    if (r.port == 0x3C0) {
      // Forces the index phase, so that the next write to 0x3C0 is taken as an index whatever came
      // before. Bit 5 in that index keeps the display enabled on a VGA; the decoder here masks it
      // off.
      vga_port_read(0x3DA);
      vga_port_write(0x3C0, r.index | 0x20);
      vga_port_write(0x3C0, r.value);
    } else if (r.port == 0x3C2) {
      // The miscellaneous output carries the clock in bits 2 and 3.
      vga_port_write(r.port, static_cast<uint8_t>((r.value & 0xF3) | (d.vga_clock * 4)));
    } else if (r.port == 0x3C3) {
      vga_port_write(r.port, r.value);
    } else {
      // The other ports are index and data pairs, with the data port one above the index port.
      vga_port_write(r.port, r.index);
      vga_port_write(r.port + 1, r.value);
    }
  }

  // The frame buffer is the VGA memory, as the registers now lay it out.
  const int width = vga_mode_width(), height = vga_mode_height(), pitch = vga_line_pitch();
  // Refuses a layout whose lines would overlap or run past the video memory. 256x256 needs exactly
  // 65536 bytes and just fits.
  if (width > pitch || static_cast<long>(pitch) * height > VGA_MEMORY_SIZE) return 0;
  FrameBuffer& fb = d.frame_buffer;
  fb.width = width;
  fb.height = height;
  fb.depth = 8;
  // The buffer owns no pixels in this mode; each line points into the VGA memory, one pitch after
  // the line before.
  fb.storage.clear();
  fb.lines.resize(height);
  for (int y = 0; y < height; y++) fb.lines[y] = state.vga.memory + static_cast<size_t>(y) * pitch;
  // The monitor follows the new timing: show the programmed size.
  return lib->gfx_mode_set(DISPLAY_DRIVER_VGA, width, height) == 0 ? 1 : 0;
}
