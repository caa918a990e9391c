// The Neo-Geo board registers, ports and interrupts; see neogeo_board.h.
#include "drivers/neogeo_board.h"

#include "cpuintrf.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_video.h"
#include "sound/soundlatch.h"
#include "sound/ym2610intf.h"
#include "input/input_ports.h"
#include "log.h"
#include "machine/memory.h"
#include "osd.h"

uint32_t neogeo_auto_anim_frame = 0;

namespace {

constexpr NeogeoBoardState board_initial{
    .sound_command_pending = 0,
    .sound_reply = 0,
    .irq2value = 0,
    .irq2_line = 0,
    .irq2_enabled = 0,
    .irq2_start = 0,
    .irq2_repeat = 1000,
    .irq2_last = 1000,
    .irq2_every_frame = 0,
    .raster_partial_draw = 1,
    .auto_anim_speed = 4,
    .frame_step = 0,
    .raster_step = 0,
    .game_type = -1,
    .ym2610_irq_level = 0,
};
NeogeoBoardState board = board_initial;
NeogeoInputRead read_input = input_port_fetch;

constexpr int KEY_F1 = 59;
constexpr int Z80_NMI = -2;
constexpr uint32_t PROGRAM_BANK_SIZE = 0x100000;

// Tests before it counts: from 0 with a speed of 4, the fifth call advances the frame and leaves
// the counter at 1, and from then on every fourth call does.
void auto_anim_step(uint32_t& counter) {
  if (counter >= board.auto_anim_speed) {
    counter = 0;
    ++neogeo_auto_anim_frame;
  }
  ++counter;
}

// Points a Z80 bank window at region 5 + offset.
void z80_bank_select(int bank, uint32_t offset, uint32_t window) {
  uint8_t* region = Machine->memory_region[5];
  // The end of the window is tested, not only its start; a bank that does not fit leaves the
  // previous one in place.
  if (!region || offset + window > Machine->memory_region_length[5]) {
    log_write("warning: Z80 bank %d at %05x lies outside the sound program\n", bank, offset);
    return;
  }
  memory_bank_base[bank] = region + offset;
  // The Z80 may be running code from this very bank. Setting 0xff discards the recorded handler,
  // so the opcode base is worked out again from the current PC and does not stay on the old bank's
  // bytes.
  if (memory_opcode_handler == bank) {
    memory_opcode_handler = 0xff;
    memory_a16_update_opbase(static_cast<int>(cpu_current_pc()));
  }
}

int unmapped_port_read(int port) {
  log_write("CPU #1 PC %04x: read unmapped port %02x\n", cpu_current_pc(), port & 0xff);
  return 0;
}

void unmapped_port_write(int port, int data) {
  log_write("CPU #1 PC %04x: write %02x to unmapped port %02x\n", cpu_current_pc(), data, port & 0xff);
}

}  // namespace

NeogeoBoardState& neogeo_board_state() { return board; }
void neogeo_board_state_reset() {
  board = board_initial;
  neogeo_auto_anim_frame = 0;
}
void neogeo_board_set_input_read(NeogeoInputRead read) { read_input = read ? read : input_port_fetch; }

int neogeo_player1_port_read(int) { return ((read_input(0) << 8) | read_input(3)) & 0xffff; }
int neogeo_test_switch_read(int) { return read_input(6) & 0xffff; }
int neogeo_player2_port_read(int) { return (read_input(1) << 8) & 0xffff; }
int neogeo_start_select_read(int) { return (read_input(2) << 8) & 0xffff; }

int neogeo_status_read(int) {
  // The two calendar bits are merged by exclusive or: they show as they are where port 4 has 0 in
  // bits 6 and 7, and inverted where it has 1.
  int v = read_input(4) ^ (calendar_pulse_read() << 6) ^ (calendar_data_read() << 7);
  if (Machine->sample_rate != 0) {
    v |= board.sound_reply << 8;
    // A reply of 0xc3 reads as 0x43 until the Z80 fetches the command through port 0x00.
    if (board.sound_command_pending) v &= 0x7fff;
  } else {
    v |= 0x0100;
  }
  return v & 0xffff;
}

void neogeo_sound_command_write(int, int data) {
  // The latch is filled before the NMI is queued, so the Z80's handler finds the new command. The
  // 68000 then gives up 50 microseconds, in which the Z80 can take it.
  sound_latch_data_w(0, (data >> 8) & 0xff);
  board.sound_command_pending = 1;
  cpu_queue_interrupt(1, Z80_NMI);
  cpu_current_skip_for_time(0.00005);
}

void neogeo_rom_bank_write(int, int data) {
  uint32_t length = Machine->memory_region_length[0];
  if (length <= PROGRAM_BANK_SIZE) {
    log_write("warning: bankswitch to %02x but no banks available\n", data & 0xffff);
    return;
  }
  uint32_t bank = data & 7;
  // Bank 0 is the second megabyte. In a program of 0x300000 bytes, bank 1 gives 0x200000 and fits,
  // while bank 2 would start at the end and falls back to 0x100000.
  uint32_t address = (bank + 1) * PROGRAM_BANK_SIZE;
  // The whole window must lie inside the program, not only its start.
  if (address + PROGRAM_BANK_SIZE > length) {
    log_write("warning: bankswitch to empty bank %02x\n", bank);
    address = PROGRAM_BANK_SIZE;
    if (address + PROGRAM_BANK_SIZE > length) address = 0;
  }
  memory_bank_base[4] = Machine->memory_region[0] + address;
  if (memory_opcode_handler == 4) {
    memory_opcode_handler = 0xff;
    memory_a24_update_opbase(static_cast<int>(cpu_current_pc()));
  }
}

void neogeo_lspc_mode_write(int, int data) {
  data &= 0xffff;
  log_write("PC %06x: 3c0006 = %02x\n", cpu_current_pc(), data);
  int command = data & 0xff;
  // Set anew by every write, so any command other than 0xd0 ends the extra interrupt of
  // neogeo_frame_interrupt.
  board.irq2_every_frame = command == 0xd0;
  switch (command) {
    case 0x00:
      log_write("IRQ2 disable\n");
      board.irq2_enabled = 0;
      break;
    case 0x90:
      // Commands 0x90 and 0xd0 copy the line computed by the last neogeo_irq2value_write, so the
      // position must be written before the command.
      board.irq2_repeat = board.irq2_line;
      log_write("IRQ2 repeat = %d\n", board.irq2_repeat);
      break;
    case 0xd0:
      // A new start line cancels an earlier repeat; a game that wants one sends 0x90 after 0xd0.
      board.irq2_repeat = 1000;
      board.irq2_enabled = 1;
      board.irq2_start = board.irq2_line;
      log_write("IRQ2 start = %d\n", board.irq2_start);
      break;
    default:
      log_write("IRQ2 unknown command\n");
      break;
  }
  // The speed counts only when the low byte and bits 12-15 are zero: 0x0300 sets speed 3 and, as
  // command 0x00, also disables IRQ2. A speed of 0 leaves the old one.
  if ((data & 0xf0ff) == 0) {
    uint32_t speed = (data >> 8) & 0xf;
    if (speed != 0) board.auto_anim_speed = speed;
  }
}

int neogeo_lspc_mode_read(int) {
  log_write("PC %06x: read 0x3c0006\n", cpu_current_pc());
  switch (board.game_type) {
    case 0: return neogeo_auto_anim_frame & 7;
    case 1: return cpu_current_pc() == 0x1b04 ? 0x8000 : 0x2000;
    case 2: return 0x2000;
    case 3: return 0x0080;
    case 4: return 0xb801;
    case 5: return 0x7000;
    case 8: return 0xffff;
    case 9: return 0x4000;
    default: return 0x8000;
  }
}

void neogeo_irq2value_write(int offset, int data) {
  log_write("PC %06x: %06x = %02x\n", cpu_current_pc(), 0x3c0008 + offset, data & 0xffff);
  uint32_t value = static_cast<uint32_t>(board.irq2value);
  uint32_t keep = static_cast<uint32_t>(data) >> 16;
  // Offset 0 addresses the high half of the 32-bit position and offset 2 the low half; the other
  // half stays as it was, so the line is recomputed from a mixed value between two writes.
  int shift = (offset & 2) ? 0 : 16;
  uint32_t half = (value >> shift) & 0xffff;
  half = (half & keep) | (static_cast<uint32_t>(data) & 0xffff);
  value = (value & ~(0xffffu << shift)) | (half << shift);
  board.irq2value = static_cast<int32_t>(value);
  log_write("irq2value: raster line %d, horiz offset %d\n", board.irq2value / 384 - 36,
            board.irq2value % 384);
  // In 64 bits: a value near the top of the range must not overflow.
  board.irq2_line = static_cast<int>((int64_t{board.irq2value} + 383) / 384);
}

int neogeo_frame_interrupt() {
  calendar_frame_tick();
  auto_anim_step(board.frame_step);
  if (board.irq2_every_frame || osd_key_down(KEY_F1)) cpu_queue_interrupt(0, 2);
  return 1;
}

int neogeo_scanline_interrupt() { return neogeo_scanline_step(cpu_current_vblank_interrupts_left()); }

int neogeo_scanline_step(int left) {
  if (left == 0) {
    if (osd_key_down_once(KEY_F1)) board.raster_partial_draw ^= 1;
    // Forgets the last hit, so the next frame's repeats begin again at irq2_start.
    board.irq2_last = 1000;
    calendar_frame_tick();
    auto_anim_step(board.raster_step);
    log_write("trigger IRQ1\n");
    return 1;
  }
  int line = 260 - left;
  if (!board.irq2_enabled) return 0;
  if (line == board.irq2_start || line == board.irq2_last + board.irq2_repeat) {
    log_write("trigger IRQ2 at line %d (%d)\n", line, line - 36);
    // Draws what lies above the interrupt line before the game's handler can change the video
    // state. The screen begins 36 raster lines down, hence 37 for the last line before it.
    if (board.raster_partial_draw && !osd_frame_is_skipped()) neogeo_draw_until_line(Machine->screen, line - 37);
    board.irq2_last = line;
    return 2;
  }
  return 0;
}

int neogeo_sound_port_in(int port) {
  // The upper half of the port address carries the bank number: port 0x1e08 selects offset 0x1e *
  // 0x800 = 0xf000. Each of the four masks lets its window reach 256 KB of the sound program.
  int h = (port >> 8) & 0xff;
  switch (port & 0xff) {
    case 0x00:
      board.sound_command_pending = 0;
      return sound_latch_data_r(0);
    case 0x04: return YM2610_0_status_A_r(0);
    case 0x05: return YM2610_0_data_r(0);
    case 0x06: return YM2610_0_status_B_r(0);
    case 0x08: z80_bank_select(8, (h & 0x7f) * 0x800u, 0x800); return 0;
    case 0x09: z80_bank_select(7, (h & 0x3f) * 0x1000u, 0x1000); return 0;
    case 0x0a: z80_bank_select(6, (h & 0x1f) * 0x2000u, 0x2000); return 0;
    case 0x0b: z80_bank_select(5, (h & 0x0f) * 0x4000u, 0x4000); return 0;
    default: return unmapped_port_read(port);
  }
}

void neogeo_sound_port_out(int port, int data) {
  switch (port & 0xff) {
    case 0x04: YM2610_0_address_A_w(0, data); break;
    case 0x05: YM2610_0_data_A_w(0, data); break;
    case 0x06: YM2610_0_address_B_w(0, data); break;
    case 0x07: YM2610_0_data_B_w(0, data); break;
    case 0x08:
    case 0x18: break;
    case 0x0c: board.sound_reply = data & 0xff; break;
    default: unmapped_port_write(port, data); break;
  }
}

void neogeo_ym2610_irq(int state) {
  // The line follows the reported level and is not pulsed: it stays asserted until a call with 0.
  board.ym2610_irq_level = state != 0;
  cpu_queue_irq_line(1, 0, state != 0 ? ASSERT_LINE : CLEAR_LINE);
}

int neogeo_ym2610_irq_level() { return board.ym2610_irq_level; }
