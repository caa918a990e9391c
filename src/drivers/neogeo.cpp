// The Neo-Geo system's static data: the four machines, the memory and port
// maps of the board, the input-port template, the graphics layouts, the
// YM2610 configuration, the ROM lists and the game records of the BIOS, the
// 110 built-in games and the two placeholders "neogeo.drv" fills.
#include "drivers/neogeo.h"

#include <strings.h>

#include <cstdio>

#include "cpuintrf.h"
#include "drivers/neogeo_backup.h"
#include "drivers/neogeo_board.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_init.h"
#include "drivers/neogeo_video.h"
#include "video/graphics_decode.h"
#include "input/input_ports.h"
#include "machine/memory.h"
#include "romset/rom_loader.h"
#include "sound/sndintrf.h"

// Linked tables describe the hardware and the games, and a few lookup functions sit on top. A game
// record names its machine, input ports and ROM list; the machine names its processors, graphics
// decode list and sound chip; each processor names its address maps. Numbered memory regions join
// the parts: a game's ROM list opens them in order from 0, and the processors, graphics entries
// and this sound configuration refer to them by number. Machines are shared by many records, so a
// write to one machine reaches every game that points to it. The driver list and the record
// accessor use the same index and the same storage.
YM2610Config neogeo_ym2610_config = {
    .chip_count = 1,
    .clock = 8000000,
    .ssg_mix = {0x301e, 0},
    .ssg_port_a_in = {},
    .ssg_port_b_in = {},
    .ssg_port_a_out = {},
    .ssg_port_b_out = {},
    .irq_output = {neogeo_ym2610_irq, nullptr},
    .adpcm_b_region = {7, 0},
    .adpcm_a_region = {6, 0},
    .fm_mix = {0x023c013c, 0},
};

namespace {

// ---- Memory and port maps ----

const MemoryMapEntry neogeo_68000_read_map[] = {
    {0x000000, 0x0fffff, MEMORY_ROM},
    {0x100000, 0x10ffff, MEMORY_BANK1},
    {0x200000, 0x2fffff, MEMORY_BANK4},
    {0x300000, 0x300001, neogeo_player1_port_read},
    {0x300080, 0x300081, neogeo_test_switch_read},
    {0x320000, 0x320001, neogeo_status_read},
    {0x340000, 0x340001, neogeo_player2_port_read},
    {0x380000, 0x380001, neogeo_start_select_read},
    {0x3c0000, 0x3c0001, neogeo_vram_word_read},
    {0x3c0002, 0x3c0003, neogeo_vram_word_read},
    {0x3c0004, 0x3c0005, neogeo_vram_step_read},
    {0x3c0006, 0x3c0007, neogeo_lspc_mode_read},
    {0x3c000a, 0x3c000b, neogeo_vram_word_read},
    {0x400000, 0x401fff, neogeo_color_ram_read},
    {0x600000, 0x61ffff, neogeo_vram_window_read},
    {0xc00000, 0xc1ffff, MEMORY_BANK3},
    {0xd00000, 0xd0ffff, neogeo_backup_ram_read},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};

// Ranges are inclusive, so 0x300000-0x300001 is one 16-bit word. Many addresses mean something
// else here than in the read map: 0x300000 reads player 1 but reloads the watchdog when written,
// and 0x320000 reads the status but sends a sound command. The two-state controls use a pair of
// addresses 0x10 apart, one handler for each state, as with 0x3a000c to lock and 0x3a001c to
// unlock the backup RAM. The ROM bank register takes just the last 16 bytes of the 1 MB window
// that the read map shows as MEMORY_BANK4. The backup RAM row alone fills the fourth field.
const MemoryMapEntry neogeo_68000_write_map[] = {
    {0x000000, 0x0fffff, MEMORY_ROM},
    {0x100000, 0x10ffff, MEMORY_BANK1},
    {0x2ffff0, 0x2fffff, neogeo_rom_bank_write},
    {0x300000, 0x300001, watchdog_reload_w},
    {0x320000, 0x320001, neogeo_sound_command_write},
    {0x380000, 0x380001, MEMORY_NOP},
    {0x380030, 0x380031, MEMORY_NOP},
    {0x380040, 0x380041, MEMORY_NOP},
    {0x380050, 0x380051, calendar_port_write},
    {0x380060, 0x380063, MEMORY_NOP},
    {0x3800e0, 0x3800e3, MEMORY_NOP},
    {0x3a0000, 0x3a0001, MEMORY_NOP},
    {0x3a0010, 0x3a0011, MEMORY_NOP},
    {0x3a0002, 0x3a0003, MEMORY_NOP},
    {0x3a0012, 0x3a0013, MEMORY_NOP},
    {0x3a000a, 0x3a000b, neogeo_fix_set1_select},
    {0x3a001a, 0x3a001b, neogeo_fix_set0_select},
    {0x3a000c, 0x3a000d, neogeo_backup_ram_lock},
    {0x3a001c, 0x3a001d, neogeo_backup_ram_unlock},
    {0x3a000e, 0x3a000f, neogeo_color_bank1_select},
    {0x3a001e, 0x3a001f, neogeo_color_bank0_select},
    {0x3c0000, 0x3c0001, neogeo_vram_address_write},
    {0x3c0002, 0x3c0003, neogeo_vram_word_write},
    {0x3c0004, 0x3c0005, neogeo_vram_step_write},
    {0x3c0006, 0x3c0007, neogeo_lspc_mode_write},
    {0x3c0008, 0x3c000b, neogeo_irq2value_write},
    {0x3c000c, 0x3c000d, MEMORY_NOP},
    {0x400000, 0x401fff, neogeo_color_ram_write},
    {0x600000, 0x61ffff, neogeo_vram_window_write},
    {0xd00000, 0xd0ffff, neogeo_backup_ram_write, &neogeo_backup_ram},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};

// Above the fixed 32 KB lie four windows of falling size: 16 KB at 0x8000, 8 KB at 0xc000, 4 KB at
// 0xe000 and 2 KB at 0xf000, then 2 KB of RAM. Each window has its own bank number, so they can
// point to different places. Numbers 5 to 8 stay clear of 1, 3 and 4, which the 68000 maps use;
// keep them distinct when adding a bank.
const MemoryMapEntry neogeo_z80_read_map[] = {
    {0x0000, 0x7fff, MEMORY_ROM},
    {0x8000, 0xbfff, MEMORY_BANK5},
    {0xc000, 0xdfff, MEMORY_BANK6},
    {0xe000, 0xefff, MEMORY_BANK7},
    {0xf000, 0xf7ff, MEMORY_BANK8},
    {0xf800, 0xffff, MEMORY_RAM},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};

// One ROM range spans the fixed program and all four bank windows, 0x0000-0xf7ff, because none of
// them is writable memory. The RAM range has to match the one in the read map, or the sound
// program would not read back what it stored.
const MemoryMapEntry neogeo_z80_write_map[] = {
    {0x0000, 0xf7ff, MEMORY_ROM},
    {0xf800, 0xffff, MEMORY_RAM},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};

// The range runs to 0xffff because the Z80 is declared with CPU_16BIT_PORT, so port numbers carry
// a high byte as well. A range ending at 0x00ff would miss every access whose high byte is not
// zero. One handler takes all ports and has to tell them apart itself.
const PortMapEntry neogeo_z80_port_read_map[] = {
    {0x0000, 0xffff, neogeo_sound_port_in},
    {MEMORY_MAP_END, 0, nullptr},
};

// Covers the same full 16-bit range as the read map, for the same reason; the two must stay in
// step with the CPU_16BIT_PORT flag in neogeo_z80.
const PortMapEntry neogeo_z80_port_write_map[] = {
    {0x0000, 0xffff, neogeo_sound_port_out},
    {MEMORY_MAP_END, 0, nullptr},
};

// ---- Input ports ----

constexpr uint16_t RELEASED_1 = 0xffff;
// Default keys for the three PORT_BITX entries of the template, which are declared as
// IPT_OWN_CODES and so carry their key in the entry itself: SELECT 1, SELECT 2 and the test
// switch.
constexpr uint16_t KEY_6 = 7, KEY_7 = 8, KEY_F2 = 60;

// Opens a new port for one player. The first eight entries take one bit each, and RELEASED_1 makes
// the idle level 1, so a pressed control reads as 0. The last four entries deliberately reuse the
// button bits with wider masks, so that one key works several buttons: 0x30 is 0x10 plus 0x20,
// which are buttons 1 and 2 together. The player flag is merged into each control type, which lets
// the same text serve both players.
#define NEOGEO_PLAYER_PORT(player)                                   \
  PORT_START                                                         \
  PORT_BIT(0x01, RELEASED_1, IPT_JOYSTICK_UP | (player))             \
  PORT_BIT(0x02, RELEASED_1, IPT_JOYSTICK_DOWN | (player))           \
  PORT_BIT(0x04, RELEASED_1, IPT_JOYSTICK_LEFT | (player))           \
  PORT_BIT(0x08, RELEASED_1, IPT_JOYSTICK_RIGHT | (player))          \
  PORT_BIT(0x10, RELEASED_1, IPT_BUTTON1 | (player))                 \
  PORT_BIT(0x20, RELEASED_1, IPT_BUTTON2 | (player))                 \
  PORT_BIT(0x40, RELEASED_1, IPT_BUTTON3 | (player))                 \
  PORT_BIT(0x80, RELEASED_1, IPT_BUTTON4 | (player))                 \
  PORT_BIT(0x30, RELEASED_1, IPT_BUTTON5 | (player))                 \
  PORT_BIT(0xc0, RELEASED_1, IPT_BUTTON6 | (player))                 \
  PORT_BIT(0x70, RELEASED_1, IPT_BUTTON7 | (player))                 \
  PORT_BIT(0x60, RELEASED_1, IPT_BUTTON8 | (player))

// The mask doubles as the default and as the "Off" value, so a set bit means off and a fresh
// configuration has the switch off. For mask 0x40 the stored values are 0x40 for off and 0x00 for
// on. There is no PORT_START here: the caller opens the port, and several switches share it, so
// their masks must not overlap.
#define NEOGEO_ON_OFF(mask, name) \
  PORT_DIPNAME(mask, mask, name)  \
  PORT_DIPSETTING(mask, "Off")    \
  PORT_DIPSETTING(0x00, "On")

// Opens a port whose low four bits hold a choice number, not a mask of buttons: 6 stands for
// "ABC". The choices run from 0 to 13, so 14 and 15 have no setting and default_value must stay
// within 0-13. Renumbering a choice would change the meaning of the defaults passed in below.
#define NEOGEO_COMBINATION(default_value, name)                                          \
  PORT_START                                                                             \
  PORT_DIPNAME(0x0f, default_value, name)                                                \
  PORT_DIPSETTING(0, "AB") PORT_DIPSETTING(1, "CD") PORT_DIPSETTING(2, "AC")             \
  PORT_DIPSETTING(3, "BD") PORT_DIPSETTING(4, "AD") PORT_DIPSETTING(5, "BC")             \
  PORT_DIPSETTING(6, "ABC") PORT_DIPSETTING(7, "ABCD") PORT_DIPSETTING(8, "BCD")         \
  PORT_DIPSETTING(9, "Diagonal U/L") PORT_DIPSETTING(10, "Diagonal U/R")                 \
  PORT_DIPSETTING(11, "Diagonal D/R") PORT_DIPSETTING(12, "Diagonal D/L")                \
  PORT_DIPSETTING(13, "None")

// Each use opens a port of its own with one bit in it. Here 1 means yes and the default is 0, the
// opposite sense to the on/off switches, where a set bit means off.
#define NEOGEO_AUTOFIRE(name) \
  PORT_START                  \
  PORT_DIPNAME(0x01, 0, name) \
  PORT_DIPSETTING(0, "No")    \
  PORT_DIPSETTING(1, "Yes")

// Each PORT_START begins the next port, so the positions are 0 and 1 for the players, 2 start and
// select, 3 the switches, 4 coins, 5 territory and mode, 6 the test key, 7-10 the button
// combinations and 11-14 autofire. A port inserted in the middle shifts the number of every later
// one. Port 5 starts as 0x02 plus 0x04, that is 0x06: Europe, arcade. In port 6 the seven unknown
// bits idle at 0 and the test key at 1, so the idle value is 0x80, unlike the other key ports.
INPUT_PORTS_START(neogeo)
  NEOGEO_PLAYER_PORT(IPF_PLAYER1)
  NEOGEO_PLAYER_PORT(IPF_PLAYER2)

  PORT_START
  PORT_BIT(0x01, RELEASED_1, IPT_START1)
  PORT_BITX(0x02, RELEASED_1, IPT_OWN_CODES, "SELECT 1", KEY_6, IP_JOY_NONE)
  PORT_BIT(0x04, RELEASED_1, IPT_START2)
  PORT_BITX(0x08, RELEASED_1, IPT_OWN_CODES, "SELECT 2", KEY_7, IP_JOY_NONE)
  PORT_BIT(0x10, RELEASED_1, IPT_UNKNOWN)
  PORT_BIT(0x20, RELEASED_1, IPT_UNKNOWN)
  PORT_BIT(0x40, RELEASED_1, IPT_UNKNOWN)
  PORT_BIT(0x80, RELEASED_1, IPT_UNKNOWN)

  PORT_START
  NEOGEO_ON_OFF(0x01, "Test Switch")
  NEOGEO_ON_OFF(0x02, "Unknown")
  NEOGEO_ON_OFF(0x04, "Autofire (in some games)")
  PORT_DIPNAME(0x38, 0x38, "COMM Setting")
  PORT_DIPSETTING(0x38, "Off")
  PORT_DIPSETTING(0x30, "1")
  PORT_DIPSETTING(0x20, "2")
  PORT_DIPSETTING(0x10, "3")
  PORT_DIPSETTING(0x00, "4")
  NEOGEO_ON_OFF(0x40, "Free Play")
  NEOGEO_ON_OFF(0x80, "Freeze")

  PORT_START
  PORT_BIT(0x01, RELEASED_1, IPT_COIN1)
  PORT_BIT(0x02, RELEASED_1, IPT_COIN2)
  PORT_BIT(0x04, RELEASED_1, IPT_COIN3)

  PORT_START
  PORT_DIPNAME(0x03, 0x02, "Territory")
  PORT_DIPSETTING(0x00, "Japan")
  PORT_DIPSETTING(0x01, "USA")
  PORT_DIPSETTING(0x02, "Europe")
  PORT_DIPNAME(0x04, 0x04, "Machine Mode")
  PORT_DIPSETTING(0x00, "Home")
  PORT_DIPSETTING(0x04, "Arcade")

  PORT_START
  PORT_BIT(0x01, 0, IPT_UNKNOWN)
  PORT_BIT(0x02, 0, IPT_UNKNOWN)
  PORT_BIT(0x04, 0, IPT_UNKNOWN)
  PORT_BIT(0x08, 0, IPT_UNKNOWN)
  PORT_BIT(0x10, 0, IPT_UNKNOWN)
  PORT_BIT(0x20, 0, IPT_UNKNOWN)
  PORT_BIT(0x40, 0, IPT_UNKNOWN)
  PORT_BITX(0x80, RELEASED_1, IPT_OWN_CODES, "Test Switch", KEY_F2, IP_JOY_NONE)

  NEOGEO_COMBINATION(0, "Button 5")
  NEOGEO_COMBINATION(1, "Button 6")
  NEOGEO_COMBINATION(6, "Button 7")
  NEOGEO_COMBINATION(7, "Button 8")

  NEOGEO_AUTOFIRE("Autofire A")
  NEOGEO_AUTOFIRE("Autofire B")
  NEOGEO_AUTOFIRE("Autofire C")
  NEOGEO_AUTOFIRE("Autofire D")
INPUT_PORTS_END

#undef NEOGEO_PLAYER_PORT
#undef NEOGEO_ON_OFF
#undef NEOGEO_COMBINATION
#undef NEOGEO_AUTOFIRE

// ---- Graphics ----

// A fix character is 32 bytes of nibbles: bytes 16-23 hold columns 0-1,
// 24-31 columns 2-3, 0-7 columns 4-5 and 8-15 columns 6-7 of rows 0-7.
constexpr ElementLayout neogeo_fix_layout = {
    .width = 8,
    .height = 8,
    .total = 4096,
    .planes = 4,
    .plane_bit_offset = {0, 1, 2, 3},
    .column_bit_offset = {132, 128, 196, 192, 4, 0, 68, 64},
    .row_bit_offset = {0, 8, 16, 24, 32, 40, 48, 56},
    .element_increment = 256,
};

// Lends the sprite drawers a colour table; its pixels are never drawn.
constexpr ElementLayout neogeo_sprite_placeholder_layout = {
    .width = 16,
    .height = 16,
    .total = 20,
    .planes = 4,
    .plane_bit_offset = {8, 0, 8, 0},
    .column_bit_offset = {263, 262, 261, 260, 259, 258, 257, 256, 7, 6, 5, 4, 3, 2, 1, 0},
    .row_bit_offset = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240},
    .element_increment = 512,
};

// The first two entries decode region 1 as two character sets of 4096 characters at 32 bytes,
// which is 0x20000 bytes each; hence the second start. In the game ROM lists the game's own
// characters load at 0 and ng-sfix.rom at 0x20000. With four planes a colour code spans 16
// colours, so the fix sets reach 16 x 16 = 256 colours and the sprite entry 256 x 16 = 4096, the
// whole lookup table. Entries are referred to by position, and region -1 ends the list.
const GraphicsDecodeEntry neogeo_graphics_decode_list[] = {
    {.memory_region = 1, .start = 0, .layout = &neogeo_fix_layout, .color_lookup_start = 0, .color_code_count = 16},
    {.memory_region = 1, .start = 0x20000, .layout = &neogeo_fix_layout, .color_lookup_start = 0, .color_code_count = 16},
    {.memory_region = 1, .start = 0, .layout = &neogeo_sprite_placeholder_layout, .color_lookup_start = 0, .color_code_count = 256},
    {.memory_region = -1, .start = 0, .layout = nullptr, .color_lookup_start = 0, .color_code_count = 0},
};

// ---- Machines ----

constexpr CpuDefinition neogeo_68000(InterruptFunction irq, int irq_count) {
  // At 12 MHz and 60 frames a second this processor gets 200000 cycles a frame. One interrupt call
  // per frame comes once in that time; with 260 calls they are about 769 cycles apart. The port
  // maps are null because a 68000 has no separate port space: its devices sit in the memory map.
  // The clock given here is a default that the start-up option may replace.
  return CpuDefinition{.type_and_flags = CPU_M68000,
                       .clock = 12000000,
                       .memory_region = 0,
                       .read_map = neogeo_68000_read_map,
                       .write_map = neogeo_68000_write_map,
                       .port_read_map = nullptr,
                       .port_write_map = nullptr,
                       .vblank_irq_gen = irq,
                       .vblank_irq_count = irq_count,
                       .periodic_irq_gen = nullptr,
                       .periodic_irq_rate = 0,
                       .reset_arg = nullptr};
}

// Builds the sound processor, which is the same in each machine and therefore takes no arguments.
constexpr CpuDefinition neogeo_z80() {
  // The type sits in the low byte and the flags above it: 1, 0x8000 and 0x4000 combine to 0xc001,
  // so code that wants the type must mask off CPU_FLAGS_MASK first. The call count and the
  // periodic rate are both 0, so the frame timing raises no interrupts here; the YM2610
  // configuration names neogeo_ym2610_irq for the chip's own interrupt line. Region 5 is where the
  // game ROM lists load the sound program.
  return CpuDefinition{.type_and_flags = CPU_Z80 | CPU_AUDIO_CPU | CPU_16BIT_PORT,
                       .clock = 6000000,
                       .memory_region = 5,
                       .read_map = neogeo_z80_read_map,
                       .write_map = neogeo_z80_write_map,
                       .port_read_map = neogeo_z80_port_read_map,
                       .port_write_map = neogeo_z80_port_write_map,
                       .vblank_irq_gen = cpu_gen_none,
                       .vblank_irq_count = 0,
                       .periodic_irq_gen = nullptr,
                       .periodic_irq_rate = 0,
                       .reset_arg = nullptr};
}

// Fills in the board that all machines share and takes as arguments the parts in which they
// differ. irq and irq_count belong together: the count says how often per frame the function is
// called, so a handler written for single scanlines needs a count to match. Being constexpr, it
// lets the machines below be built before any code runs.
constexpr MachineDefinition neogeo_machine(uint32_t screen_flags, InterruptFunction irq, int irq_count,
                                           int (*screen_setup)(),
                                           void (*frame_draw)(PixelBitmap*, int)) {
  // Starts from all zeros, and later steps rely on that. Processor slots 2 and 3 stay at type 0,
  // which is CPU_DUMMY, sound[1] keeps chip type 0, which ends the sound list, and the hooks that
  // are not set below remain null.
  MachineDefinition m{};
  m.cpu[0] = neogeo_68000(irq, irq_count);
  m.cpu[1] = neogeo_z80();
  m.frame_rate = 60;
  m.vblank_duration = 0;
  m.frame_slice_count = 1;
  m.hardware_reset = neogeo_hardware_reset;
  m.bitmap_width = 320;
  m.bitmap_height = 256;
  // Both ends are included, so the picture is 311 - 8 + 1 = 304 pixels wide and 224 high. The
  // bitmap is larger, 320 x 256, which leaves 8 columns on each side and 32 rows at the bottom
  // outside the view.
  m.visible_rect = ClipRect{8, 311, 0, 223};
  m.graphics_decode_list = neogeo_graphics_decode_list;
  // Matches the colour RAM window in the 68000 maps: 0x400000-0x401fff is 0x2000 bytes, or 4096
  // words of 16 bits.
  m.color_count = 4096;
  // Has to cover the largest graphics entry: 256 colour codes of 16 colours each make 4096.
  m.color_lookup_length = 4096;
  m.screen_flags = screen_flags;
  m.screen_setup = screen_setup;
  m.screen_teardown = neogeo_screen_teardown;
  m.frame_draw = frame_draw;
  m.sound_flags = SOUND_SUPPORTS_STEREO;
  // Holds a pointer to the one global configuration, so a change to it applies to every machine.
  m.sound[0] = SoundDefinition{SOUND_TYPE_YM2610, &neogeo_ym2610_config};
  return m;
}

// Written at start: the 68000's clock (the "clock" option) and, with
// "-force16", the screen flags.
constinit MachineDefinition neogeo_mgd2_machine = neogeo_machine(
    VIDEO_MODIFIES_PALETTE, neogeo_frame_interrupt, 1, neogeo_screen_setup_mgd2, neogeo_frame_draw);
// Differs from the machine above in its screen setup alone; timing, interrupts and drawing are the
// same. Choosing the wrong one of the two for a game therefore shows up in the graphics, not in
// the program's behaviour.
constinit MachineDefinition neogeo_mvs_machine = neogeo_machine(
    VIDEO_MODIFIES_PALETTE, neogeo_frame_interrupt, 1, neogeo_screen_setup_mvs, neogeo_frame_draw);
// The MVS machine with VIDEO_SUPPORTS_16BIT added. The flag belongs to the machine, so a game opts
// in by pointing here instead of at neogeo_mvs_machine.
constinit MachineDefinition neogeo_mvs16_machine =
    neogeo_machine(VIDEO_MODIFIES_PALETTE | VIDEO_SUPPORTS_16BIT, neogeo_frame_interrupt, 1,
                   neogeo_screen_setup_mvs, neogeo_frame_draw);
// Calls its interrupt function 260 times a frame, or 15600 times a second at 60 frames, and pairs
// it with a draw function of its own. Change the interrupt, the count and the draw function
// together. Two records use it, ssideki3 and ssideki4.
constinit MachineDefinition neogeo_raster_machine = neogeo_machine(
    VIDEO_MODIFIES_PALETTE, neogeo_scanline_interrupt, 260, neogeo_screen_setup_mvs, neogeo_raster_frame_draw);

// ---- ROM lists ----

#define NEOGEO_BIOS_REGION ROM_REGION(0x20000), \
  ROM_LOAD_WIDE_SWAP("neo-geo.rom", 0x00000, 0x20000, 0x9036d879)

const RomModule neogeo_bios_rom_list[] = {
    NEOGEO_BIOS_REGION,
    ROM_REGION(0x20000),
    ROM_LOAD("ng-sfix.rom", 0x00000, 0x20000, 0x354029fc),
    ROM_LOAD("ng-sm1.rom", 0x20000, 0x20000, 0x97cf998b),
    ROM_END,
};
// The placeholders start with the BIOS's list; "neogeo.drv" replaces it (the
// reader never writes into a list, it makes new ones).
constexpr const RomModule* dummy_rom_list = neogeo_bios_rom_list;
// The same list under a second name. The two placeholder records differ in the machine they point
// to: "dummy" uses the MVS one and "dummymgd" the MGD2 one.
constexpr const RomModule* dummymgd_rom_list = neogeo_bios_rom_list;

// Region order is fixed by the users of the numbers: 0 the 68000 program, 1 the fix characters, 2
// and 3 the sprites, 4 the BIOS, 5 the sound program, 6 and 7 the ADPCM A and B samples. Order
// within region 5 matters too. ng-sm1.rom fills 0x00000-0x1ffff first, then the game's 0x10000
// bytes replace the lower half; reversed, the BIOS file would overwrite the game's program. Each
// sprite file is split: its first 0x40000 bytes and the rest land 0x80000 apart, with the other
// file's halves in the gaps.
const RomModule ridhero_rom_list[] = {
    ROM_REGION(0x100000),
    ROM_LOAD_ODD("n046001a.038", 0x000001, 0x040000, 0xdabfac95),
    ROM_CONTINUE(0x000000, 0x040000 | ROM_FLAG_ALTERNATE),
    ROM_REGION_DISPOSE(0x40000),
    ROM_LOAD("n046001a.378", 0x000000, 0x10000, 0x197d1a28),
    ROM_LOAD("ng-sfix.rom", 0x020000, 0x20000, 0x354029fc),
    ROM_REGION(0x100000),
    ROM_LOAD("n046001a.538", 0x000000, 0x40000, 0x24096241),
    ROM_CONTINUE(0x080000, 0x40000),
    ROM_LOAD("n046001a.53c", 0x040000, 0x40000, 0x7026a3a2),
    ROM_CONTINUE(0x0c0000, 0x40000),
    ROM_REGION(0x100000),
    ROM_LOAD("n046001a.638", 0x000000, 0x40000, 0xdf6a5b00),
    ROM_CONTINUE(0x080000, 0x40000),
    ROM_LOAD("n046001a.63c", 0x040000, 0x40000, 0x15220d51),
    ROM_CONTINUE(0x0c0000, 0x40000),
    NEOGEO_BIOS_REGION,
    ROM_REGION(0x40000),
    ROM_LOAD("ng-sm1.rom", 0x00000, 0x20000, 0x97cf998b),
    ROM_LOAD("n046001a.478", 0x00000, 0x10000, 0xf7196558),
    ROM_REGION_OPTIONAL(0x100000),
    ROM_LOAD("n046001a.178", 0x000000, 0x80000, 0xcdf74a42),
    ROM_LOAD("n046001a.17c", 0x080000, 0x80000, 0xe2fd2371),
    ROM_REGION_OPTIONAL(0x200000),
    ROM_LOAD("n046001a.278", 0x000000, 0x80000, 0x94092bce),
    ROM_LOAD("n046001a.27c", 0x080000, 0x80000, 0x4e2cd7c3),
    ROM_LOAD("n046001b.278", 0x100000, 0x80000, 0x069c71ed),
    ROM_LOAD("n046001b.27c", 0x180000, 0x80000, 0x89fbb825),
    ROM_END,
};

// The first program file fills exactly the 0x100000 bytes the 68000 maps at address 0. The second
// lies beyond that range and is 0x400000 long, four times the 1 MB window at 0x200000.
// Odd-numbered sprite files go to region 2 and even-numbered ones to region 3, four of 0x800000
// bytes in each, so matching pairs share an offset. In region 5 the game's file is 0x40000 long
// and covers ng-sm1.rom completely. The list stops at region 6, so there is no separate region 7
// for ADPCM B samples.
const RomModule kof98_rom_list[] = {
    ROM_REGION(0x500000),
    ROM_LOAD_WIDE_SWAP("kof98_p1.rom", 0x000000, 0x100000, 0x61ac868a),
    ROM_LOAD_WIDE_SWAP("kof98_p2.rom", 0x100000, 0x400000, 0x980aba4c),
    ROM_REGION_DISPOSE(0x40000),
    ROM_LOAD("kof98_s1.rom", 0x000000, 0x20000, 0x7f7b4805),
    ROM_LOAD("ng-sfix.rom", 0x020000, 0x20000, 0x354029fc),
    ROM_REGION(0x2000000),
    ROM_LOAD("kof98_c1.rom", 0x0000000, 0x800000, 0xe564ecd6),
    ROM_LOAD("kof98_c3.rom", 0x0800000, 0x800000, 0x22127b4f),
    ROM_LOAD("kof98_c5.rom", 0x1000000, 0x800000, 0x9d10bed3),
    ROM_LOAD("kof98_c7.rom", 0x1800000, 0x800000, 0xf6d7a38a),
    ROM_REGION(0x2000000),
    ROM_LOAD("kof98_c2.rom", 0x0000000, 0x800000, 0xbd959b60),
    ROM_LOAD("kof98_c4.rom", 0x0800000, 0x800000, 0x0b4fa044),
    ROM_LOAD("kof98_c6.rom", 0x1000000, 0x800000, 0xda07b6a2),
    ROM_LOAD("kof98_c8.rom", 0x1800000, 0x800000, 0xc823e045),
    NEOGEO_BIOS_REGION,
    ROM_REGION(0x40000),
    ROM_LOAD("ng-sm1.rom", 0x00000, 0x20000, 0x97cf998b),
    ROM_LOAD("kof98_m1.rom", 0x00000, 0x40000, 0x4e7a6b1b),
    ROM_REGION_OPTIONAL(0x1000000),
    ROM_LOAD("kof98_v1.rom", 0x000000, 0x400000, 0xb9ea8051),
    ROM_LOAD("kof98_v2.rom", 0x400000, 0x400000, 0xcc11106e),
    ROM_LOAD("kof98_v3.rom", 0x800000, 0x400000, 0x044ea4e1),
    ROM_LOAD("kof98_v4.rom", 0xc00000, 0x400000, 0x7985ea30),
    ROM_END,
};

#undef NEOGEO_BIOS_REGION

// ---- Game records ----

constexpr const char* neogeo_credits = "The VELT team";

// Makes a record from the fields that vary and fills in those common to all. parent must have
// static storage, since its address is kept in the record; it is null just for the BIOS record.
constexpr GameDefinition game(const char* name, const char* description, const char* year,
                              const char* manufacturer, MachineDefinition* machine,
                              const GameDefinition* parent) {
  // Zeroes what is not set below: no flags, orientation 0, null palette and sample pointers, and a
  // null rom_list, which with_roms or the caller sets afterwards.
  GameDefinition g{};
  g.source_path = "src/drivers/neogeo";
  g.clone_of = parent;
  g.name = name;
  g.description = description;
  g.year = year;
  g.manufacturer = manufacturer;
  g.credits = neogeo_credits;
  g.machine = machine;
  g.game_init = neogeo_game_init;
  g.input_ports = input_ports_neogeo;
  // The high-score hooks carry the backup RAM here: its contents are loaded and saved through
  // them.
  g.hiscore_restore = neogeo_backup_ram_load;
  g.hiscore_store = neogeo_backup_ram_save;
  return g;
}

// Works on its own copy of the record and returns it, so it can wrap a game() call directly inside
// the table's initialiser.
constexpr GameDefinition with_roms(GameDefinition g, const RomModule* list) {
  g.rom_list = list;
  return g;
}

// Not in the list and not runnable: the parent whose files every game may
// use. Constant, as nothing rewrites it; the game records below are not:
// "neogeo.drv" rewrites one of them at start (neogeo_game_record).
constexpr GameDefinition neogeo_bios = [] {
  // The record is constexpr and cannot be altered once made, so the lambda adjusts a local copy
  // and returns the finished value. Its parent is null, which ends every clone_of chain: maglordh
  // leads to maglord, and maglord to this record.
  GameDefinition g = game("neogeo", "NeoGeo BIOS - NOT A REAL DRIVER", "19??", "SNK",
                          &neogeo_mvs_machine, nullptr);
  g.credits = "The BIOS record; not to be listed.";
  // Clears the two hooks that game() has just set, so that no backup RAM is loaded or saved under
  // this record.
  g.hiscore_restore = nullptr;
  g.hiscore_store = nullptr;
  g.rom_list = neogeo_bios_rom_list;
  return g;
}();

// Position is identity in this table. maglordh names its parent as neogeo_games[27] and puzzldpr
// as neogeo_games[33], and the driver list takes entries by number, so a record inserted earlier
// means correcting both links. The placeholders come last, at 110 and 111. Within the table,
// records 0-25 use the MGD2 machine, as does 111.
constinit GameDefinition neogeo_games[DRIVER_COUNT] = {
    with_roms(game("ridhero", "Riding Hero", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios), ridhero_rom_list),
    game("bstars", "Baseball Stars Professional", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("lbowling", "League Bowling", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("superspy", "Super Spy", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("2020bb", "2020 Super Baseball", "1991", "SNK / Pallas", &neogeo_mgd2_machine, &neogeo_bios),
    game("alpham2", "Alpha Mission 2 / ASD Last Guardian 2", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("eightman", "Eight Man", "1991", "SNK / Pallas", &neogeo_mgd2_machine, &neogeo_bios),
    game("fatfury1", "Fatal Fury - King of Fighters / Garou Densetsu", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("burningf", "Burning Fight", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("kotm", "King of the Monsters", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("gpilots", "Ghost Pilots", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("lresort", "Last Resort", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("fbfrenzy", "Football Frenzy", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("mutnat", "Mutation Nation", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("aof", "Art of Fighting / Ryuu Ko No Ken", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("3countb", "3 Count Bout / Fire Suplex", "1993", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("ncombat", "Ninja Combat", "1990", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("crsword", "Crossed Swords", "1991", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("trally", "Thrash Rally", "1991", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("sengoku", "Sengoku", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("ncommand", "Ninja Commando", "1992", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("wh1", "World Heroes", "1992", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("sengoku2", "Sengoku 2", "1993", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("androdun", "Andro Dunos", "1992", "Visco", &neogeo_mgd2_machine, &neogeo_bios),
    game("minasan", "Mina Sanno Okagesama Desu! Dai Sugoroku Taikai", "1990", "Monolith Corp.", &neogeo_mgd2_machine, &neogeo_bios),
    game("bakatono", "Baka Tonosama Maajan Manyuuki", "1991", "Monolith Corp.", &neogeo_mgd2_machine, &neogeo_bios),
    game("bjourney", "Blues Journey / Raguy", "1990", "Alpha Denshi Co", &neogeo_mvs_machine, &neogeo_bios),
    game("maglord", "Magician Lord", "1990", "Alpha Denshi Co", &neogeo_mvs_machine, &neogeo_bios),
    game("maglordh", "Magician Lord (Home version)", "1990", "Alpha Denshi Co", &neogeo_mvs_machine, &neogeo_games[27]),
    game("janshin", "Janshin Densetsu - Quest of Jongmaster", "1994", "Aicom", &neogeo_mvs_machine, &neogeo_bios),
    game("pulstar", "Pulstar", "1995", "Aicom", &neogeo_mvs_machine, &neogeo_bios),
    game("blazstar", "Blazing Star", "1998", "Yumekobo", &neogeo_mvs16_machine, &neogeo_bios),
    game("pbobble", "Puzzle Bobble / Bust-A-Move", "1994", "Taito", &neogeo_mvs_machine, &neogeo_bios),
    game("puzzledp", "Puzzle de Pon", "1995", "Taito (Visco license)", &neogeo_mvs_machine, &neogeo_bios),
    game("puzzldpr", "Puzzle de Pon R", "1997", "Taito (Visco license)", &neogeo_mvs_machine, &neogeo_games[33]),
    game("pspikes2", "Power Spikes 2", "1994", "Video System Co.", &neogeo_mvs_machine, &neogeo_bios),
    game("sonicwi2", "Aero Fighters 2 / Sonic Wings 2", "1994", "Video System Co.", &neogeo_mvs_machine, &neogeo_bios),
    game("sonicwi3", "Aero Fighters 3 / Sonic Wings 3", "1995", "Video System Co.", &neogeo_mvs_machine, &neogeo_bios),
    game("goalx3", "Goal! Goal! Goal!", "1995", "Visco", &neogeo_mvs_machine, &neogeo_bios),
    game("neodrift", "Neo Drift Out - New Technology", "1996", "Visco", &neogeo_mvs_machine, &neogeo_bios),
    game("neomrdo", "Neo Mr Do!", "1996", "Visco", &neogeo_mvs_machine, &neogeo_bios),
    game("breakers", "Breakers", "1996", "Visco", &neogeo_mvs16_machine, &neogeo_bios),
    game("spinmast", "Spinmaster / Miracle Adventure", "1993", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("karnovr", "Karnov's Revenge / Fighter's History Dynamite", "1994", "Data East Corporation", &neogeo_mvs16_machine, &neogeo_bios),
    game("wjammers", "Wind Jammers / Flying Power Disc", "1994", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("strhoops", "Street Hoop / Street Slam / Dunk Dream", "1994", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("magdrop2", "Magical Drop 2 / Toretate Zoukangou 2", "1996", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("magdrop3", "Magical Drop 3 / Toretate Zoukangou III", "1997", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("mslug", "Metal Slug", "1996", "Nazca", &neogeo_mvs_machine, &neogeo_bios),
    game("turfmast", "Neo Turf Masters / Big Tournament Golf", "1996", "Nazca", &neogeo_mvs_machine, &neogeo_bios),
    game("kabukikl", "Kabuki Klash / Far East of Eden", "1995", "Hudson", &neogeo_mvs_machine, &neogeo_bios),
    game("panicbom", "Panic Bomber", "1994", "Eighting / Hudson", &neogeo_mvs_machine, &neogeo_bios),
    game("neobombe", "Neo Bomberman", "1997", "Hudson", &neogeo_mvs_machine, &neogeo_bios),
    game("wh2", "World Heroes 2", "1993", "ADK", &neogeo_mvs_machine, &neogeo_bios),
    game("wh2j", "World Heroes 2 Jet", "1994", "ADK/SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("aodk", "Aggressors of Dark Kombat / Tougai Gan San", "1994", "ADK/SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("whp", "World Heroes Perfect", "1995", "ADK/SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("ninjamas", "Ninja Master's", "1996", "ADK/SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("overtop", "Overtop", "1996", "ADK", &neogeo_mvs_machine, &neogeo_bios),
    game("twinspri", "Twinkle Star Sprites", "1996", "ADK", &neogeo_mvs16_machine, &neogeo_bios),
    game("stakwin", "Stakes Winner", "1995", "Saurus", &neogeo_mvs_machine, &neogeo_bios),
    game("stakwin2", "Stakes Winner 2", "1996", "Saurus", &neogeo_mvs_machine, &neogeo_bios),
    game("ragnagrd", "Operation Ragnagard / Shin Oh Ken", "1996", "Saurus", &neogeo_mvs16_machine, &neogeo_bios),
    game("shocktro", "Shock Troopers", "1997", "Saurus", &neogeo_mvs_machine, &neogeo_bios),
    game("tws96", "Tecmo World Soccer 96", "1996", "Tecmo", &neogeo_mvs_machine, &neogeo_bios),
    game("zedblade", "Zed Blade / Operation Ragnarok", "1994", "NMK", &neogeo_mvs_machine, &neogeo_bios),
    game("doubledr", "Double Dragon (Neo Geo)", "1995", "Technos", &neogeo_mvs_machine, &neogeo_bios),
    game("gowcaizr", "Voltage Fighter Gowcaizer", "1995", "Technos", &neogeo_mvs_machine, &neogeo_bios),
    game("galaxyfg", "Galaxy Fight - Universal Warriors", "1995", "Sunsoft", &neogeo_mvs_machine, &neogeo_bios),
    game("wakuwak7", "Waku Waku 7", "1996", "Sunsoft", &neogeo_mvs16_machine, &neogeo_bios),
    game("viewpoin", "Viewpoint", "1992", "Sammy", &neogeo_mvs_machine, &neogeo_bios),
    game("gururin", "Gururin", "1994", "Face", &neogeo_mvs_machine, &neogeo_bios),
    game("miexchng", "Money Puzzle Exchanger", "1997", "Face", &neogeo_mvs_machine, &neogeo_bios),
    game("marukodq", "Maruko Deluxe Quiz", "1995", "Takara", &neogeo_mvs_machine, &neogeo_bios),
    game("nam1975", "NAM 1975", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("joyjoy", "Puzzled / Joy Joy Kid", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("mahretsu", "Mahjong Kyo Retsuden", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("cyberlip", "Cyber-Lip", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("tpgolf", "Top Player's Golf", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("legendos", "Legend of Success Joe / Ashita No Joe Densetsu", "1991", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("socbrawl", "Soccer Brawl", "1991", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("roboarmy", "Robo Army", "1991", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("fatfury2", "Fatal Fury 2", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("bstars2", "Baseball Stars 2", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("ssideki", "Super Sidekicks", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kotm2", "King of the Monsters 2", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("samsho", "Samurai Shodown / Samurai Spirits", "1993", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("fatfursp", "Fatal Fury Special", "1993", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("fatfury3", "Fatal Fury 3", "1995", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("tophuntr", "Top Hunter", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("savagere", "Savage Reign", "1995", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("kof94", "The King of Fighters '94", "1994", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("aof2", "Art of Fighting 2 / Ryuu Ko No Ken 2", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("ssideki2", "Super Sidekicks 2 - The World Championship", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("samsho2", "Samurai Shodown 2 / Samurai Spirits 2", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("ssideki3", "Super Sidekicks 3 - The Next Glory", "1995", "SNK", &neogeo_raster_machine, &neogeo_bios),
    game("samsho3", "Samurai Shodown 3 / Samurai Spirits 3", "1995", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kof95", "The King of Fighters '95", "1995", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("rbff1", "Real Bout Fatal Fury", "1995", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("aof3", "Art of Fighting 3 / Ryuu Ko No Ken 3", "1996", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kof96", "The King of Fighters '96", "1996", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("samsho4", "Samurai Shodown 4 / Samurai Spirits 4", "1996", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("rbffspec", "Real Bout Fatal Fury Special", "1996", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kizuna", "Kizuna Encounter Super Tag Battle", "1996", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("ssideki4", "Super Sidekicks 4 - Ultimate 11", "1996", "SNK", &neogeo_raster_machine, &neogeo_bios),
    game("kof97", "The King of Fighters '97", "1997", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("lastblad", "Last Blade / Gekka No Kenshi", "1997", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("mslug2", "Metal Slug 2", "1998", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("rbff2", "Real Bout Fatal Fury 2 - The Newcomers", "1998", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    with_roms(game("kof98", "The King of Fighters '98", "1998", "SNK", &neogeo_mvs16_machine, &neogeo_bios), kof98_rom_list),
    with_roms(game("dummy", "Dummy entry for dynamic driver loading ...", "1998", "Dummy entry for company name", &neogeo_mvs_machine, &neogeo_bios), dummy_rom_list),
    with_roms(game("dummymgd", "Dummy entry for dynamic driver loading ...", "1998", "Dummy entry for company name", &neogeo_mgd2_machine, &neogeo_bios), dummymgd_rom_list),
};

}  // namespace

// Entry n points to neogeo_games[n] itself, not to a copy, so a record rewritten through
// neogeo_game_record shows its new contents here at once. A new game needs a D(n) line as well as
// a larger DRIVER_COUNT. The final null is what ends a walk through the list.
const GameDefinition* drivers[DRIVER_COUNT + 1] = {
#define D(n) &neogeo_games[n]
    D(0), D(1), D(2), D(3), D(4), D(5), D(6), D(7), D(8), D(9), D(10), D(11), D(12), D(13), D(14),
    D(15), D(16), D(17), D(18), D(19), D(20), D(21), D(22), D(23), D(24), D(25), D(26), D(27),
    D(28), D(29), D(30), D(31), D(32), D(33), D(34), D(35), D(36), D(37), D(38), D(39), D(40),
    D(41), D(42), D(43), D(44), D(45), D(46), D(47), D(48), D(49), D(50), D(51), D(52), D(53),
    D(54), D(55), D(56), D(57), D(58), D(59), D(60), D(61), D(62), D(63), D(64), D(65), D(66),
    D(67), D(68), D(69), D(70), D(71), D(72), D(73), D(74), D(75), D(76), D(77), D(78), D(79),
    D(80), D(81), D(82), D(83), D(84), D(85), D(86), D(87), D(88), D(89), D(90), D(91), D(92),
    D(93), D(94), D(95), D(96), D(97), D(98), D(99), D(100), D(101), D(102), D(103), D(104), D(105),
    D(106), D(107), D(108), D(109), D(110), D(111),
#undef D
    nullptr};

// Walks the list in order and returns the first position whose short name matches, ignoring case,
// so "KOF98" gives 109. The result is valid both for drivers and for neogeo_game_record. The BIOS
// record is not in the list, so its name is not found through it.
int driver_index_by_name(const char* short_name) {
  // strcasecmp must not be given a null pointer, so a missing name is answered like an unknown
  // one.
  if (!short_name) return -1;
  // Stops at the null entry rather than at a count. Names are read afresh on each call, so a
  // placeholder whose name has been replaced is found under the new name and no longer under the
  // old.
  for (int i = 0; drivers[i]; ++i)
    if (strcasecmp(drivers[i]->name, short_name) == 0) return i;
  // Callers have to test for -1 before using the result as an index into drivers;
  // neogeo_game_record turns it into a null pointer.
  return -1;
}

// Gives write access to a record that the driver list exposes as const. What is handed out is the
// table's own entry, so the caller must not free it, and any strings or lists stored in it have to
// live as long as the record is used.
GameDefinition* neogeo_game_record(int index) {
  // Accepts 0 to DRIVER_COUNT - 1. Everything else yields null, including DRIVER_COUNT itself, the
  // position of the closing null in drivers.
  return index >= 0 && index < DRIVER_COUNT ? &neogeo_games[index] : nullptr;
}

// Decided by the arguments alone: the program asks once, and each run a
// test makes starts afresh.
int neogeo_drv_disabled(int argc, char** argv) {
  // Starts at 1 because argv[0] is by convention the program's name. With argc of 0 or 1 the loop
  // does not run and argv is not read. The whole argument has to match, in any case and any
  // position: "-OLDDRV" counts, "-olddrv1" does not. The check does not know which arguments are
  // values of other options, so such a value spelled the same way counts too.
  for (int i = 1; i < argc; ++i)
    if (strcasecmp(argv[i], "-olddrv") == 0) return 1;
  // Without the switch the answer is 0, so "neogeo.drv" stays enabled by default.
  return 0;
}
