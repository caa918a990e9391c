// Neo-Geo machine init and per-game set-up; see neogeo_init.h.
#include "drivers/neogeo_init.h"

#include <cstring>
#include <string_view>

#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "drivers/neogeo_backup.h"
#include "drivers/neogeo_board.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_drv.h"
#include "drivers/neogeo_options.h"
#include "input/input_log.h"
#include "input/input_ports.h"
#include "log.h"
#include "machine/memory.h"

namespace {

// Static: the work RAM exists for the whole program, so the init cannot
// fail for want of it.
alignas(2) uint8_t work_ram_storage[NEOGEO_WORK_RAM_SIZE];

enum class IdleAnswer { constant, word_plus_1, word_minus_1, word_low15, constant_when_zero };

struct M68000IdleLoop {
  const char* game;
  int start, end;
  int pcs[5];  // 0 ends the list
  IdleAnswer answer;
  uint16_t value;
};

constexpr M68000IdleLoop m68000_idle_loops[] = {
    {.game = "ridhero", .start = 0x1000ca, .end = 0x1000cb, .pcs = {0xedb0}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "bstars", .start = 0x10000a, .end = 0x10000b, .pcs = {0x133c}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "cyberlip", .start = 0x107bb4, .end = 0x107bb4, .pcs = {0x2218}, .answer = IdleAnswer::constant, .value = 0x0f0f},
    {.game = "lbowling", .start = 0x100098, .end = 0x100099, .pcs = {0x37b0}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "superspy", .start = 0x10108c, .end = 0x10108d, .pcs = {0x7ca}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "ttbb", .start = 0x10000e, .end = 0x10000f, .pcs = {0xa58}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "alpham2", .start = 0x10e2fe, .end = 0x10e2ff, .pcs = {0x76e}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "eightman", .start = 0x10046e, .end = 0x10046f, .pcs = {0x12fa}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "roboarmy", .start = 0x104010, .end = 0x104011, .pcs = {0x8e8}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "fatfury1", .start = 0x104282, .end = 0x104283, .pcs = {0x133c}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "burningf", .start = 0x10000e, .end = 0x10000f, .pcs = {0x736}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "kotm", .start = 0x100020, .end = 0x100021, .pcs = {0x1284}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "gpilots", .start = 0x10a682, .end = 0x10a683, .pcs = {0x474}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "lresort", .start = 0x104102, .end = 0x104103, .pcs = {0x256a}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "fbfrenzy", .start = 0x100020, .end = 0x100021, .pcs = {0x7dc}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "socbrawl", .start = 0x10b20c, .end = 0x10b20d, .pcs = {0xa8dc}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "mutnat", .start = 0x101042, .end = 0x101043, .pcs = {0x1456}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "aof", .start = 0x108100, .end = 0x108101, .pcs = {0x6798}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "ncombat", .start = 0x100206, .end = 0x100207, .pcs = {0xcb3e}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "trally", .start = 0x100206, .end = 0x100207, .pcs = {0x1295c}, .answer = IdleAnswer::word_minus_1, .value = 0},
    {.game = "sengoku", .start = 0x100088, .end = 0x100089, .pcs = {0x12f4}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "wh1", .start = 0x108206, .end = 0x108207, .pcs = {0xf62d4}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "androdun", .start = 0x100080, .end = 0x100081, .pcs = {0x26d6}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "bjourney", .start = 0x100206, .end = 0x100207, .pcs = {0xe8aa}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "maglord", .start = 0x100206, .end = 0x100207, .pcs = {0xb16a}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "pulstar", .start = 0x101000, .end = 0x101001, .pcs = {0x2052}, .answer = IdleAnswer::constant_when_zero, .value = 0xffff},
    {.game = "blazstar", .start = 0x101000, .end = 0x101001, .pcs = {0x3b62}, .answer = IdleAnswer::constant_when_zero, .value = 0xffff},
    {.game = "puzzledp", .start = 0x100000, .end = 0x100001, .pcs = {0x12f2}, .answer = IdleAnswer::constant, .value = 1},
    {.game = "neodrift", .start = 0x100424, .end = 0x100425, .pcs = {0xb76}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "spinmast", .start = 0x100050, .end = 0x100051, .pcs = {0xf6}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "karnovr", .start = 0x103466, .end = 0x103467, .pcs = {0x5b56}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "wjammers", .start = 0x10005a, .end = 0x10005b, .pcs = {0x1362e}, .answer = IdleAnswer::word_low15, .value = 0},
    {.game = "strhoops", .start = 0x101200, .end = 0x101201, .pcs = {0x29a}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "sonicwi2", .start = 0x10e5b6, .end = 0x10e5b7, .pcs = {0x1e6c8}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "sonicwi3", .start = 0x10ea2e, .end = 0x10ea2f, .pcs = {0x20bac}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "goalx3", .start = 0x100006, .end = 0x100007, .pcs = {0x5298}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "turfmast", .start = 0x102e54, .end = 0x102e55, .pcs = {0xd5a8}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "kabukikl", .start = 0x10428a, .end = 0x10428b, .pcs = {0x10b0}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "panicbom", .start = 0x10009c, .end = 0x10009d, .pcs = {0x3ee6}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "neobombe", .start = 0x10448c, .end = 0x10448d, .pcs = {0x9f2}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "wh2", .start = 0x108206, .end = 0x108207, .pcs = {0x2063fc}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "wh2j", .start = 0x108206, .end = 0x108207, .pcs = {0x109f4}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "aodk", .start = 0x108206, .end = 0x108207, .pcs = {0xea62}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "whp", .start = 0x108206, .end = 0x108207, .pcs = {0xeace}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "overtop", .start = 0x108202, .end = 0x108203, .pcs = {0x1736}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "twinspri", .start = 0x108206, .end = 0x108207, .pcs = {0x492e}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "stakwin", .start = 0x100b92, .end = 0x100b93, .pcs = {0x596}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "shocktro", .start = 0x108344, .end = 0x108345, .pcs = {0xdd28}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "tws96", .start = 0x10010e, .end = 0x10010f, .pcs = {0x17f4}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "zedblade", .start = 0x109004, .end = 0x109005, .pcs = {0xa2fa, 0xa2a0, 0xa2ce, 0xa396, 0xa3fa}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "galaxyfg", .start = 0x101858, .end = 0x101859, .pcs = {0x9ea}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "wakuwak7", .start = 0x100bd4, .end = 0x100bd5, .pcs = {0x1a3c}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "mahretsu", .start = 0x1013b2, .end = 0x1013b3, .pcs = {0x1580, 0xf3ba}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "nam1975", .start = 0x1012e0, .end = 0x1012e1, .pcs = {0xa1c}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "tpgolf", .start = 0x1000a4, .end = 0x1000a5, .pcs = {0x105c}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "legendos", .start = 0x100002, .end = 0x100003, .pcs = {0x1864}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "fatfury2", .start = 0x10418c, .end = 0x10418d, .pcs = {0x10ea}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "bstars2", .start = 0x10001c, .end = 0x10001c, .pcs = {0x7e30}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "ssideki", .start = 0x108c84, .end = 0x108c85, .pcs = {0x20b0}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "kotm2", .start = 0x101000, .end = 0x101001, .pcs = {0x45a}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "samsho", .start = 0x100a76, .end = 0x100a77, .pcs = {0x3580, 0xf84}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "fatfursp", .start = 0x10418c, .end = 0x10418d, .pcs = {0x10da}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "fatfury3", .start = 0x10418c, .end = 0x10418d, .pcs = {0x9c50}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "tophuntr", .start = 0x10008e, .end = 0x10008f, .pcs = {0xce0}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "savagere", .start = 0x108404, .end = 0x108405, .pcs = {0x56e}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "aof2", .start = 0x108280, .end = 0x108281, .pcs = {0x8c74}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "ssideki2", .start = 0x104292, .end = 0x104293, .pcs = {0x7850}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "samsho2", .start = 0x100a30, .end = 0x100a31, .pcs = {0x1432}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "samsho3", .start = 0x108408, .end = 0x108409, .pcs = {0x858}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "kof95", .start = 0x10a784, .end = 0x10a785, .pcs = {0x39474}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "rbff1", .start = 0x10418c, .end = 0x10418d, .pcs = {0x80a2}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "ninjamas", .start = 0x108206, .end = 0x108207, .pcs = {0x2436}, .answer = IdleAnswer::word_plus_1, .value = 0},
    {.game = "kof96", .start = 0x10a782, .end = 0x10a783, .pcs = {0x8fc4}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "samsho4", .start = 0x10830c, .end = 0x10830d, .pcs = {0xaffc}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "rbffspec", .start = 0x10418c, .end = 0x10418d, .pcs = {0x8704}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "kizuna", .start = 0x108808, .end = 0x108809, .pcs = {0x840}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "kof97", .start = 0x10a784, .end = 0x10a785, .pcs = {0x9c54}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "rbff2", .start = 0x10418c, .end = 0x10418d, .pcs = {0xc5d0}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "ragnagrd", .start = 0x100042, .end = 0x100043, .pcs = {0xc6c0}, .answer = IdleAnswer::constant, .value = 0},
    {.game = "lastblad", .start = 0x109d4e, .end = 0x109d4f, .pcs = {0x1868}, .answer = IdleAnswer::constant, .value = 0xffff},
    {.game = "gururin", .start = 0x101002, .end = 0x101003, .pcs = {0x604}, .answer = IdleAnswer::constant, .value = 0xffff},
};

struct Z80IdleLoop {
  const char* games[4];  // null ends the list
  int address;
  int pc;
};

constexpr Z80IdleLoop z80_idle_loops[] = {
    {.games = {"puzzledp", "ssideki2"}, .address = 0xfeb1, .pc = 0x137},
    {.games = {"ssideki"}, .address = 0xfef3, .pc = 0x15a},
    {.games = {"aof"}, .address = 0xfef3, .pc = 0x143},
    {.games = {"pbobble", "goalx3", "fatfury1", "mutnat"}, .address = 0xfeef, .pc = 0x143},
    {.games = {"maglord"}, .address = 0xfb91, .pc = 0xd487},
    {.games = {"vwpoint"}, .address = 0xfe46, .pc = 0x143},
};

struct GameType {
  const char* game;
  int type;
};

constexpr GameType game_types[] = {
    {.game = "blazstar", .type = 0}, {.game = "gowcaizr", .type = 1}, {.game = "rbff2", .type = 2},
    {.game = "samsho3", .type = 3},  {.game = "overtop", .type = 4},  {.game = "kof97", .type = 5},
    {.game = "miexchng", .type = 6}, {.game = "gururin", .type = 7},  {.game = "ncommand", .type = 8},
    {.game = "kof98", .type = 9},
};

constexpr const char* sram_hack_games[] = {
    "fatfury3", "samsho3", "samsho4", "aof3",     "rbff1", "rbffspec", "kof95",
    "kof96",    "kof97",   "kof98",   "kizuna",   "lastblad", "rbff2", "mslug2",
};

struct BiosPatch {
  uint32_t offset;
  uint16_t word;
};

// NOPs over the BIOS's ROM checks and a jump past them; set A for the BIOS
// whose word at 0x11b00 is 0x4eba, set B for the other.
constexpr BiosPatch bios_patch_a[] = {
    {.offset = 0x11b00, .word = 0x4e71}, {.offset = 0x11b02, .word = 0x4e71}, {.offset = 0x11b16, .word = 0x4ef9},
    {.offset = 0x11b18, .word = 0x00c1}, {.offset = 0x11b1a, .word = 0x1b6a}, {.offset = 0x11c14, .word = 0x4e71},
    {.offset = 0x11c16, .word = 0x4e71}, {.offset = 0x11c1c, .word = 0x4e71}, {.offset = 0x11c1e, .word = 0x4e71},
    {.offset = 0x11c62, .word = 0x4e71}, {.offset = 0x11c64, .word = 0x4e71},
};
constexpr BiosPatch bios_patch_b[] = {
    {.offset = 0x10c2a, .word = 0x4e71}, {.offset = 0x10c2c, .word = 0x4e71}, {.offset = 0x10c40, .word = 0x4ef9},
    {.offset = 0x10c42, .word = 0x00c1}, {.offset = 0x10c44, .word = 0x0c94}, {.offset = 0x10d3e, .word = 0x4e71},
    {.offset = 0x10d40, .word = 0x4e71}, {.offset = 0x10d46, .word = 0x4e71}, {.offset = 0x10d48, .word = 0x4e71},
    {.offset = 0x10d8c, .word = 0x4e71}, {.offset = 0x10d8e, .word = 0x4e71},
};

// The running game's idle loops, chosen by the game set-up.
struct State {
  const M68000IdleLoop* m68000_loop = nullptr;
  const Z80IdleLoop* z80_loop = nullptr;
};
State state;

bool running_game_is(const char* name) {
  return Machine->game && Machine->game->name && std::strcmp(Machine->game->name, name) == 0;
}

uint16_t work_ram_word(int address) {
  uint32_t offset = static_cast<uint32_t>(address - 0x100000) & (NEOGEO_WORK_RAM_SIZE - 2);
  uint16_t word;
  std::memcpy(&word, neogeo_work_ram + offset, sizeof word);
  return word;
}

int m68000_idle_read(int offset) {
  const M68000IdleLoop* row = state.m68000_loop;
  uint16_t word = work_ram_word(row->start + offset);
  // A row on one byte covers that byte alone, though it is installed on the
  // whole word: a byte read of the other one is work RAM (a word read at the
  // row's address still counts).
  const int byte = memory_a24_handler_byte_address();
  if (byte >= 0 && (byte < row->start || byte > row->end)) return word;
  unsigned pc = cpu_current_pc();
  bool idle = false;
  for (int p : row->pcs)
    if (p != 0 && static_cast<unsigned>(p) == pc) idle = true;
  if (!idle) return word;
  switch (row->answer) {
    case IdleAnswer::word_plus_1:
      cpu_current_skip_until_interrupt();
      return (word + 1) & 0xffff;
    case IdleAnswer::word_minus_1:
      cpu_current_skip_until_interrupt();
      return (word - 1) & 0xffff;
    case IdleAnswer::word_low15:
      cpu_current_skip_until_interrupt();
      return word & 0x7fff;
    case IdleAnswer::constant_when_zero:
      if (word == 0) cpu_current_skip_until_interrupt();
      return row->value;
    case IdleAnswer::constant:
      break;
  }
  cpu_current_skip_until_interrupt();
  return row->value;
}

int z80_idle_read(int) {
  const Z80IdleLoop* row = state.z80_loop;
  if (cpu_current_pc() == static_cast<unsigned>(row->pc)) cpu_current_skip_until_interrupt();
  uint8_t* z80 = Machine->memory_region[5];
  return z80 ? z80[row->address] : 0;
}

void repair_samples(int region) {
  uint8_t* data = Machine->memory_region[region];
  uint32_t length = Machine->memory_region_length[region];
  if (!data) return;
  constexpr uint32_t BLOCK = 0x200000;
  for (uint32_t start = 0; length - start >= BLOCK; start += BLOCK) {
    bool blank = true;
    for (uint32_t i = start + 1; i < start + BLOCK && blank; i += 2) blank = data[i] == 0xff;
    if (!blank) continue;
    log_write("improving bad sample ROM...\n");
    for (uint32_t i = start + 1; i < start + BLOCK; i += 2) data[i] = 0x80;
  }
}

void set_bank(int bank, uint8_t* base) {
  memory_bank_base[bank] = base;
  if (memory_opcode_handler != bank) return;
  memory_opcode_handler = 0xff;
  if (bank <= 4)
    memory_a24_update_opbase(static_cast<int>(cpu_current_pc()));
  else
    memory_a16_update_opbase(static_cast<int>(cpu_current_pc()));
}

void patch_bios() {
  uint8_t* bios = Machine->memory_region[4];
  if (!bios || Machine->memory_region_length[4] < 0x20000) return;
  auto word_at = [bios](uint32_t offset) { return reinterpret_cast<uint16_t*>(bios + offset); };
  const auto& set = *word_at(0x11b00) == 0x4eba ? bios_patch_a : bios_patch_b;
  for (const BiosPatch& p : set) *word_at(p.offset) = p.word;
}

}  // namespace

uint8_t* const neogeo_work_ram = work_ram_storage;

uint16_t neogeo_bios_mode_word(int port5) {
  return static_cast<uint16_t>((port5 & 4) ? ((port5 & 3) | 0x8000) : (port5 & 3));
}

void neogeo_hardware_reset() {
  std::memset(neogeo_work_ram, 0, NEOGEO_WORK_RAM_SIZE);
  neogeo_buttons_at_reset();
  uint8_t* bios = Machine->memory_region[4];
  if (bios && Machine->memory_region_length[4] >= 0x402) {
    uint16_t word = neogeo_bios_mode_word(input_port_fetch(5));
    std::memcpy(bios + 0x400, &word, sizeof word);
  }
  // The time is not in an input log: a run that records one or plays it
  // back reads the same calendar as every other such run.
  if (inplog_active())
    calendar_seed_fixed_instant();
  else
    calendar_seed_from_local_time();
}

void neogeo_game_init() {
  // The board, its backup RAM and the button options start every run as
  // they start the program.
  neogeo_board_state_reset();
  neogeo_backup_state_reset();
  neogeo_autofire_reset();
  repair_samples(6);
  repair_samples(7);
  if (Machine->memory_region[7]) {
    log_write("using memory region 7 for Delta T samples\n");
    neogeo_ym2610_config.adpcm_b_region[0] = 7;
  } else {
    log_write("using memory region 6 for Delta T samples\n");
    neogeo_ym2610_config.adpcm_b_region[0] = 6;
  }
  set_bank(1, neogeo_work_ram);
  set_bank(3, Machine->memory_region[4]);
  // The window shows the second megabyte only when a whole one is there.
  uint8_t* program = Machine->memory_region[0];
  set_bank(4, Machine->memory_region_length[0] >= 0x200000 ? program + 0x100000 : program);
  uint8_t* z80 = Machine->memory_region[5];
  if (z80 && Machine->memory_region_length[5] >= 0x10000) {
    set_bank(5, z80 + 0x8000);
    set_bank(6, z80 + 0xc000);
    set_bank(7, z80 + 0xe000);
    set_bank(8, z80 + 0xf000);
  }
  patch_bios();
  neogeo_game_setup();
}

void neogeo_game_setup() {
  state = State{};
  for (const M68000IdleLoop& row : m68000_idle_loops)
    if (running_game_is(row.game)) {
      state.m68000_loop = &row;
      memory_add_read_range(0, row.start, row.end, m68000_idle_read);
    }
  for (const Z80IdleLoop& row : z80_idle_loops)
    for (const char* game : row.games)
      if (game && running_game_is(game)) {
        state.z80_loop = &row;
        memory_add_read_range(1, row.address, row.address, z80_idle_read);
      }
  NeogeoBoardState& board = neogeo_board_state();
  board.game_type = -1;
  for (const GameType& row : game_types)
    if (running_game_is(row.game)) board.game_type = row.type;
  int& sram_hack_offset = neogeo_backup_state().sram_hack_offset;
  sram_hack_offset = -1;
  for (const char* game : sram_hack_games)
    if (running_game_is(game)) sram_hack_offset = 0x100;
  if (running_game_is("pulstar")) sram_hack_offset = 0x35a;
  if (neogeo_drv_sram_hack != -1) sram_hack_offset = neogeo_drv_sram_hack;
}

NeogeoIdleLoops neogeo_idle_loops() {
  return NeogeoIdleLoops{
      .m68000_start = state.m68000_loop ? state.m68000_loop->start : -1,
      .m68000_end = state.m68000_loop ? state.m68000_loop->end : -1,
      .z80_address = state.z80_loop ? state.z80_loop->address : -1,
  };
}
