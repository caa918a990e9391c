#include "drivers/neogeo_init.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/neogeo.h"
#include "drivers/neogeo_backup.h"
#include "drivers/neogeo_board.h"
#include "drivers/neogeo_calendar.h"
#include "drivers/neogeo_drv.h"
#include "drivers/neogeo_options.h"
#include "machine/memory.h"
#include "machine/timer.h"
#include "support/attached_input_log.h"
#include "support/machine_sandbox.h"
#include "support/toy_cpu.h"

namespace {

class NeogeoInit : public testing::Test {
 protected:
  void SetUp() override {
    saved_opcode_handler_ = memory_opcode_handler;
    memory_opcode_handler = 0;
    for (int b = 0; b < 9; ++b) saved_banks_[b] = memory_bank_base[b];
    game_ = *drivers[driver_index_by_name("dummy")];
    Machine->game = &game_;
  }
  void TearDown() override {
    memory_opcode_handler = saved_opcode_handler_;
    for (int b = 0; b < 9; ++b) memory_bank_base[b] = saved_banks_[b];
    neogeo_drv_sram_hack = -1;
    neogeo_backup_state_reset();
    neogeo_board_state_reset();
    neogeo_autofire_reset();
  }
  std::vector<uint8_t>& region(int n, size_t length, uint8_t fill = 0) {
    regions_[n].assign(length, fill);
    Machine->memory_region[n] = regions_[n].data();
    Machine->memory_region_length[n] = static_cast<uint32_t>(length);
    return regions_[n];
  }
  void run_setup_as(const char* name) {
    game_.name = name;
    neogeo_game_setup();
  }
  static uint16_t word(const std::vector<uint8_t>& data, uint32_t offset) {
    uint16_t w;
    std::memcpy(&w, data.data() + offset, 2);
    return w;
  }

  MachineSandbox sandbox_;
  GameDefinition game_{};
  std::vector<uint8_t> regions_[8];
  int saved_opcode_handler_ = 0;
  uint8_t* saved_banks_[9] = {};
};

TEST_F(NeogeoInit, BlankSampleBlocksAreRepairedTwoMegabytesAtATime) {
  struct Case {
    const char* what;
    size_t length;
    int spoil_odd;  // an odd offset made different from 0xff, or -1
    size_t repaired;  // bytes from the start whose odd bytes become 0x80
  } cases[] = {
      {"2 MB blank", 0x200000, -1, 0x200000},
      {"one odd byte differs", 0x200000, 0x1ffff, 0},
      {"3 MB: only the first block", 0x300000, -1, 0x200000},
      {"1 MB is never examined", 0x100000, -1, 0},
      {"4 MB, second block spoilt", 0x400000, 0x200001, 0x200000},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t>& samples = region(6, c.length, 0xff);
    if (c.spoil_odd >= 0) samples[static_cast<size_t>(c.spoil_odd)] = 0x12;
    neogeo_game_init();
    size_t odd_80 = 0;
    for (size_t i = 1; i < c.length; i += 2) odd_80 += samples[i] == 0x80;
    EXPECT_EQ(odd_80, c.repaired / 2) << c.what;
    EXPECT_EQ(samples[0], 0xff) << c.what << ": even bytes stay";
  }
  Machine->memory_region[6] = nullptr;
}

TEST_F(NeogeoInit, DeltaTSamplesComeFromRegion7WhenThereIsOne) {
  neogeo_game_init();
  EXPECT_EQ(neogeo_ym2610_config.adpcm_b_region[0], 6);
  region(7, 0x1000);
  neogeo_game_init();
  EXPECT_EQ(neogeo_ym2610_config.adpcm_b_region[0], 7);
  Machine->memory_region[7] = nullptr;
}

// What one run leaves in the board, the backup RAM's lock and the autofire
// must not reach the next run's machine.
TEST_F(NeogeoInit, EveryRunStartsTheBoardAsTheFirst) {
  NeogeoBoardState& board = neogeo_board_state();
  board.irq2_enabled = 1;
  board.auto_anim_speed = 9;
  board.sound_reply = 0x55;
  board.ym2610_irq_level = 1;
  neogeo_backup_ram_lock(0, 0);
  neogeo_buttons_at_reset();
  uint16_t held[16] = {};  // A held down, its autofire on
  held[11] = 1;
  neogeo_autofire_tick(held);

  neogeo_game_init();
  EXPECT_EQ(board.irq2_enabled, 0);
  EXPECT_EQ(board.auto_anim_speed, 4u);
  EXPECT_EQ(board.sound_reply, 0);
  EXPECT_EQ(neogeo_ym2610_irq_level(), 0);
  EXPECT_EQ(neogeo_backup_state().locked, 0);
  EXPECT_EQ(neogeo_buttons_ready(), 0);
  uint16_t first[16] = {};
  first[11] = 1;
  neogeo_autofire_tick(first);
  EXPECT_EQ(first[0] & 0x10, 0) << "the first frame of a held button reads pressed";
}

TEST_F(NeogeoInit, BanksPointAtTheirRegions) {
  struct Case {
    size_t program;
    size_t bank4_offset;
  } cases[] = {{0x100000, 0}, {0x200000, 0x100000}, {0x500000, 0x100000}, {0x180000, 0}};
  std::vector<uint8_t>& sound = region(5, 0x40000);
  std::vector<uint8_t>& bios = region(4, 0x20000);
  for (const Case& c : cases) {
    std::vector<uint8_t>& program = region(0, c.program);
    neogeo_game_init();
    EXPECT_EQ(memory_bank_base[4], program.data() + c.bank4_offset) << std::hex << c.program;
  }
  EXPECT_EQ(memory_bank_base[1], neogeo_work_ram);
  EXPECT_EQ(memory_bank_base[3], bios.data());
  EXPECT_EQ(memory_bank_base[5], sound.data() + 0x8000);
  EXPECT_EQ(memory_bank_base[6], sound.data() + 0xc000);
  EXPECT_EQ(memory_bank_base[7], sound.data() + 0xe000);
  EXPECT_EQ(memory_bank_base[8], sound.data() + 0xf000);
}

TEST_F(NeogeoInit, BiosPatchSetFollowsTheWordAt11b00) {
  struct Case {
    uint16_t word_11b00;
    uint32_t jump_offset;
    uint16_t jump_low;
    uint32_t nop_offset;
  } cases[] = {{0x4eba, 0x11b16, 0x1b6a, 0x11c64}, {0x1234, 0x10c40, 0x0c94, 0x10d8e}};
  for (const Case& c : cases) {
    std::vector<uint8_t>& bios = region(4, 0x20000, 0x55);
    std::memcpy(bios.data() + 0x11b00, &c.word_11b00, 2);
    neogeo_game_init();
    EXPECT_EQ(word(bios, c.jump_offset), 0x4ef9);
    EXPECT_EQ(word(bios, c.jump_offset + 2), 0x00c1);
    EXPECT_EQ(word(bios, c.jump_offset + 4), c.jump_low);
    EXPECT_EQ(word(bios, c.nop_offset), 0x4e71);
    EXPECT_EQ(word(bios, 0x400), 0x5555) << "the mode word is the reset's";
  }
  // A region too short for the patches is left alone.
  std::vector<uint8_t>& small = region(4, 0x400, 0x55);
  neogeo_game_init();
  EXPECT_EQ(small[0], 0x55);
  Machine->memory_region[4] = nullptr;
}

TEST_F(NeogeoInit, PerGameTables) {
  struct Case {
    const char* game;
    int drv_hack;
    int sram_offset, game_type, idle_start, z80_idle;
  } cases[] = {
      {"fatfury3", -1, 0x100, -1, 0x10418c, -1},
      {"kof98", -1, 0x100, 9, -1, -1},
      {"mslug2", -1, 0x100, -1, -1, -1},
      {"pulstar", -1, 0x35a, -1, 0x101000, -1},
      {"gururin", -1, -1, 7, 0x101002, -1},
      {"mslug", -1, -1, -1, -1, -1},
      {"mslug", 0x200, 0x200, -1, -1, -1},
      {"kof97", 0x35a, 0x35a, 5, 0x10a784, -1},
      {"ttbb", -1, -1, -1, 0x10000e, -1},
      {"2020bb", -1, -1, -1, -1, -1},
      {"vwpoint", -1, -1, -1, -1, 0xfe46},
      {"puzzledp", -1, -1, -1, 0x100000, 0xfeb1},
      {"fatfury", -1, -1, -1, -1, -1},   // a shorter name never matches
      {"kof98x", -1, -1, -1, -1, -1},    // nor a longer one
      {"KOF98", -1, -1, -1, -1, -1},     // letter case counts
  };
  for (const Case& c : cases) {
    neogeo_drv_sram_hack = c.drv_hack;
    run_setup_as(c.game);
    EXPECT_EQ(neogeo_backup_state().sram_hack_offset, c.sram_offset) << c.game;
    EXPECT_EQ(neogeo_board_state().game_type, c.game_type) << c.game;
    EXPECT_EQ(neogeo_idle_loops().m68000_start, c.idle_start) << c.game;
    EXPECT_EQ(neogeo_idle_loops().z80_address, c.z80_idle) << c.game;
  }
}

// The idle handlers read by a processor at a chosen PC: a toy 68000 with
// ROM below 0x100000 and the work RAM as bank 1 above, the game's rows
// installed by its set-up.
struct IdleRead {
  const char* game;
  int address, bytes;   // bytes 1 or 2
  unsigned pc;
};
struct IdleReadResult {
  int value;
  bool suspended;
};
IdleReadResult idle_read(const IdleRead& read) {
  MachineSandbox sandbox;
  ToyMachine m;
  static const MemoryMapEntry map[] = {
      {0x000000, 0x0fffff, MEMORY_ROM}, {0x100000, 0x10ffff, MEMORY_BANK1}, {MEMORY_MAP_END, 0, MEMORY_NOP}};
  std::vector<uint8_t> rom(0x100000, 0);
  CpuDefinition& cpu = m.add_cpu(CPU_M68000, 0, 12000000);
  cpu.memory_region = 0;
  cpu.read_map = cpu.write_map = map;
  Machine->memory_region[0] = rom.data();
  Machine->memory_region_length[0] = static_cast<uint32_t>(rom.size());
  memory_ram_base = memory_rom_base = rom.data();
  EXPECT_EQ(memory_build(), 1);
  memory_bank_base[1] = neogeo_work_ram;
  // The word 0x1234 under every row's address.
  const uint16_t word = 0x1234;
  std::memcpy(neogeo_work_ram + ((read.address - 0x100000) & ~1), &word, 2);
  m.game.name = read.game;
  neogeo_game_setup();
  m.start();
  IdleReadResult result{.value = -1, .suspended = false};
  toy_cpu_set_hook(0, [&](int) {
    if (result.value >= 0) return;
    toy_cpu_context(0).pc = read.pc;
    result.value = read.bytes == 1 ? memory_a24_read_byte(read.address) : memory_a24_read_word(read.address);
    result.suspended = timer_cpu_is_skipped(0) != 0;
  });
  m.run_until(1e-4);
  memory_teardown();
  Machine->memory_region[0] = nullptr;
  Machine->memory_region_length[0] = 0;
  std::memset(neogeo_work_ram, 0, NEOGEO_WORK_RAM_SIZE);
  return result;
}

// A row on a single byte (cyberlip's and bstars2's) covers that byte only: a
// byte read of the other byte of its word at the idle PC is work RAM and
// leaves the 68000 running; the row's byte and a word read at its address
// answer the row's value and suspend.
TEST(NeogeoIdleLoops, ASingleByteRowCoversItsOwnByte) {
  struct Case {
    const char* what;
    IdleRead read;
    IdleReadResult want;
  } cases[] = {
      {"cyberlip: the other byte at the idle PC", {"cyberlip", 0x107bb5, 1, 0x2218}, {0x34, false}},
      {"cyberlip: the row's byte at the idle PC", {"cyberlip", 0x107bb4, 1, 0x2218}, {0x0f, true}},
      {"cyberlip: the word at the idle PC", {"cyberlip", 0x107bb4, 2, 0x2218}, {0x0f0f, true}},
      {"cyberlip: the row's byte elsewhere", {"cyberlip", 0x107bb4, 1, 0x2000}, {0x12, false}},
      {"bstars2: the other byte at the idle PC", {"bstars2", 0x10001d, 1, 0x7e30}, {0x34, false}},
      {"bstars2: the row's byte at the idle PC", {"bstars2", 0x10001c, 1, 0x7e30}, {0xff, true}},
      {"kotm: a word row covers both bytes", {"kotm", 0x100021, 1, 0x1284}, {0x00, true}},
  };
  for (const Case& c : cases) {
    const IdleReadResult got = idle_read(c.read);
    EXPECT_EQ(got.value, c.want.value) << c.what;
    EXPECT_EQ(got.suspended, c.want.suspended) << c.what;
  }
}

TEST_F(NeogeoInit, BiosModeWordFromTerritoryAndMachineMode) {
  struct Case {
    int port5;
    uint16_t word;
  } cases[] = {{2 | 4, 0x8002}, {0, 0x0000}, {1 | 4, 0x8001}, {2, 0x0002}, {0xff, 0x8003}};
  for (const Case& c : cases) EXPECT_EQ(neogeo_bios_mode_word(c.port5), c.word) << c.port5;
}

bool evening_clock(std::tm* out) {
  *out = std::tm{};
  out->tm_hour = 19;
  out->tm_mday = 27;
  out->tm_mon = 11;
  out->tm_year = 2026 - 1900;
  return true;
}

// What a run can see of the calendar after a reset: the registers, the
// pulse, the first bit of the serial string and the frames to the next second.
std::vector<int> calendar_after_reset() {
  neogeo_hardware_reset();
  const CalendarTime t = calendar_time();
  std::vector<int> seen = {t.seconds, t.minutes, t.hours, t.day, t.month, t.year, t.weekday, calendar_pulse_read()};
  calendar_port_write(0, 0x00);
  seen.push_back(calendar_data_read());
  int frames = 0;
  while (calendar_time().seconds == t.seconds && frames < 100) ++frames, calendar_frame_tick();
  seen.push_back(frames);
  return seen;
}

// An input log does not keep the time: while one is recorded or played back
// every reset starts the calendar from the same instant, whatever the host's
// clock says and wherever the chip was; otherwise it reads the host's time.
TEST_F(NeogeoInit, ResetSeedsTheCalendarFromOneInstantWhileAnInputLogRuns) {
  calendar_set_clock(evening_clock);
  EXPECT_EQ(calendar_after_reset()[2], 0x19) << "no log: the host's hour";
  const std::vector<int> power_on = {0x00, 0x00, 0x00, 0x09, 9, 0x73, 1};
  for (LogRun run : {LogRun::recording, LogRun::playback}) {
    AttachedInputLog log(run);
    const char* what = AttachedInputLog::name(run);
    std::vector<int> first;
    for (int frames_before : {0, 7, 30}) {
      for (int i = 0; i < frames_before; ++i) calendar_frame_tick();
      calendar_port_write(0, 0x02);  // the serial position moved on too
      const std::vector<int> seen = calendar_after_reset();
      EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 7), power_on) << what << " after " << frames_before;
      if (first.empty()) first = seen;
      EXPECT_EQ(seen, first) << what << " after " << frames_before << " frames";
    }
  }
  calendar_set_clock(nullptr);
}

class NeogeoBackup : public testing::Test {
 protected:
  void SetUp() override {
    ram_.assign(NEOGEO_BACKUP_RAM_SIZE, 0);
    neogeo_backup_ram = ram_.data();
    neogeo_backup_state_reset();
    game_ = *drivers[driver_index_by_name("dummy")];
    game_.name = "fixtst";
    Machine->game = &game_;
  }
  void TearDown() override {
    neogeo_backup_ram = nullptr;
    neogeo_backup_state_reset();
  }
  MachineSandbox sandbox_;
  std::vector<uint8_t> ram_;
  GameDefinition game_{};
};

TEST_F(NeogeoBackup, WritesMergeBytesAndTheHackDropsWritesOfOne) {
  struct Case {
    const char* what;
    int hack;
    int offset;
    uint32_t data;
    uint16_t after;  // the word, starting from 0xaaaa
  } cases[] = {
      {"word", -1, 0x100, 0x1234, 0x1234},
      {"byte to the even address", -1, 0x100, 0x00ff0100, 0x01aa},
      {"byte to the odd address", -1, 0x100, 0xff000001, 0xaa01},
      {"hack: word of 1 dropped", 0x100, 0x100, 0x0001, 0xaaaa},
      {"hack: odd byte of 1 dropped", 0x100, 0x100, 0xff000001, 0xaaaa},
      {"hack: word of 2 stored", 0x100, 0x100, 0x0002, 0x0002},
      {"hack: even byte of 1 stored", 0x100, 0x100, 0x00ff0100, 0x01aa},
      {"hack elsewhere", 0x100, 0x102, 0x0001, 0x0001},
      {"no hack: 1 stored", -1, 0x100, 0x0001, 0x0001},
  };
  for (const Case& c : cases) {
    neogeo_backup_state().sram_hack_offset = c.hack;
    uint16_t start = 0xaaaa;
    std::memcpy(ram_.data() + c.offset, &start, 2);
    neogeo_backup_ram_write(c.offset, static_cast<int>(c.data));
    EXPECT_EQ(neogeo_backup_ram_read(c.offset), c.after) << c.what;
  }
}

TEST_F(NeogeoBackup, LockedWritesAreLoggedAndLost) {
  neogeo_backup_ram_lock(0, 0);
  neogeo_backup_ram_write(0x10, 0x1234);
  EXPECT_EQ(neogeo_backup_ram_read(0x10), 0);
  EXPECT_NE(sandbox_.log_text().find("warning: write 1234 to SRAM 0010 while it was protected"), std::string::npos);
  neogeo_backup_ram_unlock(0, 0);
  neogeo_backup_ram_write(0x10, 0x1234);
  EXPECT_EQ(neogeo_backup_ram_read(0x10), 0x1234);
}

}  // namespace
