// TMS34010 I/O registers, the display interrupt on the real timers, the
// host interface between two processors, and the state file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cpu/tms34010/tms34010_core.h"
#include "cpu/tms34010/tms34010_fixture.h"
#include "cpuintrf.h"
#include "host/fileio.h"
#include "host/options.h"
#include "support/temp_dir.h"
#include "support/toy_cpu.h"
#include "machine/timer.h"

using namespace tms_regs;

namespace {

constexpr double FRAME = 1.0 / 60;
constexpr uint16_t EINT = 0x0d60, RETI = 0x0940, PARK = 0xc0ff;

// MOVE Rn,@L,0 to I/O register r (bit address 0xC0000000 + 16r).
std::vector<uint16_t> move_to_io(int reg, int r) {
  return {static_cast<uint16_t>(0x0580 + reg), static_cast<uint16_t>(16 * r), 0xc000};
}

// ---- the register side ----

TEST_F(Tms34010Test, IoRegistersStoreAndAct) {
  io_write(21, 8);
  EXPECT_EQ(io_read(21), 8u);
  io_write(13, 0x1237);
  EXPECT_EQ(io_read(13), 0x1237u);  // the processor's own view keeps the value
  io_write(18, 0x0006);
  io_write(18, 0);
  EXPECT_EQ(io_read(18), 0u);
  // A byte write keeps the other byte.
  io_write(9, 0x1234);
  memory_a29_write_byte(static_cast<int>(IO_BYTE + 18 + 1), 0xab);
  EXPECT_EQ(io_read(9), 0xab34u);
  // The beam registers are not stored values.
  io_write(29, 0x7777);
  EXPECT_NE(io_read(29), 0x7777u);
  EXPECT_EQ(tms34010_display_is_off(0), 1);
  io_write(8, 0x8000);
  EXPECT_EQ(tms34010_display_is_off(0), 0);
  io_write(9, 0x0042);
  EXPECT_EQ(tms34010_display_start(0), 0x42);
}

TEST_F(Tms34010Test, ShiftRegisterTransfersCallTheDriver) {
  static std::vector<uint32_t> calls;
  static std::vector<uint16_t*> buffers;
  calls.clear();
  io_write(8, 0x0800);
  set(A(0), 5);
  set(A(1), 0x1230);
  program({0xf801, 0xfa22});  // PIXT A0,*A1 (to memory), PIXT *A1,A2 (from memory)
  run(8);
  EXPECT_NE(log_text().find("From ShiftReg function not set. PC = "), std::string::npos);
  EXPECT_NE(log_text().find("To ShiftReg function not set. PC = "), std::string::npos);
  tms34010_set_shift_register_callbacks(
      0,
      [](uint32_t a, uint16_t* sr) {
        calls.push_back(a);
        buffers.push_back(sr);
        sr[0] = 0x4321;
      },
      [](uint32_t a, uint16_t*) { calls.push_back(a | 0x80000000u); });
  reset();
  io_write(8, 0x0800);
  set(A(0), 5);
  set(A(1), 0x1230);
  program({0xf801, 0xfa22});
  run(8);
  EXPECT_EQ(calls, (std::vector<uint32_t>{0x80001230u, 0x1230u}));
  EXPECT_EQ(get(A(2)), 0x4321u);
  // One buffer for the life of the program, whatever the number of resets.
  reset();
  io_write(8, 0x0800);
  run(8);
  ASSERT_EQ(buffers.size(), 2u);
  EXPECT_EQ(buffers[0], buffers[1]);
}

// ---- state files ----

class Tms34010StateTest : public Tms34010Test {
 protected:
  void SetUp() override {
    Tms34010Test::SetUp();
    std::snprintf(host_options.sta_dir, OPTIONS_TEXT_MAX, "%s", dir.path().c_str());
  }
  void TearDown() override {
    host_options.sta_dir[0] = '\0';
    Tms34010Test::TearDown();
  }
  std::string save(const char* name) {
    GameFile* f = osd_fopen(name, nullptr, FILETYPE_STATE, 1);
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    tms34010_write_state_file(0, f);
    osd_file_close(f);
    return test_read_file(dir.path() + "/" + name + ".sta");
  }
  int load(const char* name) {
    GameFile* f = osd_fopen(name, nullptr, FILETYPE_STATE, 0);
    EXPECT_NE(f, nullptr);
    if (!f) return -1;
    const int result = tms34010_read_state_file(0, f);
    osd_file_close(f);
    return result;
  }
  TempDir dir;
};

TEST_F(Tms34010StateTest, SaveLoadSaveIsByteIdentical) {
  // Some state worth keeping: registers, fields, pixel set-up, a field move.
  io_write(21, 4);
  io_write(11, (10 << 10) | 0x20);
  io_write(20, 0x0007);
  set(A(3), 0x01020304);
  set(B(9), 0xcafe);
  program({0x0565, 0x0748, 0x0de0});  // SETF 5,1,0; SETF 8,0,1; SETC
  run(8);
  const std::string first = save("one");
  ASSERT_EQ(first.size(), static_cast<size_t>(TMS34010_STATE_SIZE));
  reset();
  EXPECT_EQ(load("one"), 0);
  EXPECT_EQ(get(A(3)), 0x01020304u);
  EXPECT_EQ(get(B(9)), 0xcafeu);
  EXPECT_EQ(get(ST) & 0x40000fffu, 0x40000000u | (8 << 6) | 0x25);
  EXPECT_EQ(save("two"), first);
  // The loaded field sizes choose their routines again: a 5-bit signed read.
  poke16(0x8000, 0x0016);
  set(A(1), 0x40000);
  program({0x8422});
  set(PC, CODE);
  run(1);
  EXPECT_EQ(get(A(2)), 0xfffffff6u);
}

TEST_F(Tms34010StateTest, ShortOrOddFilesAreRefusedOrMasked) {
  set(A(0), 0x1111);
  const std::string full = save("good");
  ASSERT_EQ(full.size(), static_cast<size_t>(TMS34010_STATE_SIZE));
  // A short file changes nothing and says so.
  dir.write("short.sta", full.substr(0, 1000));
  set(A(0), 0x2222);
  EXPECT_EQ(load("short"), 1);
  EXPECT_EQ(get(A(0)), 0x2222u);
  EXPECT_NE(log_text().find("TMS34010 state file too short: 1000 of 1240 bytes"), std::string::npos);
  // Field sizes beyond 31 are masked.
  std::string odd = full;
  odd[1008] = static_cast<char>(0xff);
  odd[1009] = static_cast<char>(0xff);
  dir.write("odd.sta", odd);
  EXPECT_EQ(load("odd"), 0);
  EXPECT_EQ(get(ST) & 31, 31u);
}

TEST_F(Tms34010StateTest, AnyFullFileLoadsAndRunsSafely) {
  for (uint32_t seed : {1u, 0x5eedu, 0xffffffffu}) {
    SCOPED_TRACE(seed);
    std::string junk(TMS34010_STATE_SIZE, '\0');
    uint32_t x = seed;
    for (char& ch : junk) {
      x = x * 1664525u + 1013904223u;
      ch = static_cast<char>(x >> 24);
    }
    dir.write("junk.sta", junk);
    reset();
    EXPECT_EQ(load("junk"), 0);
    run(400);
  }
}

// ---- the real timers and the host interface ----

// TMS34010s on the processor interface: ToyMachine's timing with the real
// row in the table and memory of their own for each.
class Tms34010MachineTest : public ::testing::Test {
 protected:
  static constexpr uint32_t RAM_BYTES = 0x20000;
  static constexpr uint32_t CODE = 0x10000;
  static constexpr uint32_t HOST_BYTE = 0x200000;  // processor 0's window onto processor 1

  void build(int processors) {
    vectors.assign(0x1000, 0);
    for (int p = 0; p < processors; ++p) {
      ram[p].assign(RAM_BYTES, 0);
      MemoryMapEntry* map = maps[p];
      MemoryMapEntry* wmap = write_maps[p];
      int n = 0;
      map[n] = wmap[n] = {0, static_cast<int32_t>(RAM_BYTES - 1), MEMORY_RAM};
      ++n;
      map[n] = wmap[n] = {0x1ffff000, 0x1fffffff, MEMORY_BANK1};
      ++n;
      map[n] = {0x18000000, 0x1800003f, MemoryHandler(tms34010_iospace_read)};
      wmap[n++] = {0x18000000, 0x1800003f, MemoryHandler(tms34010_iospace_write)};
      int w = n;
      if (p == 0) {
        // Reads anywhere in the window are host data reads.
        map[n++] = {HOST_BYTE, HOST_BYTE + 15, MemoryHandler(tms34010_host_data_read)};
        wmap[w++] = {HOST_BYTE, HOST_BYTE + 3, MemoryHandler(tms34010_host_address_low_write)};
        wmap[w++] = {HOST_BYTE + 4, HOST_BYTE + 7, MemoryHandler(tms34010_host_address_high_write)};
        wmap[w++] = {HOST_BYTE + 8, HOST_BYTE + 11, MemoryHandler(tms34010_host_data_write)};
        wmap[w++] = {HOST_BYTE + 12, HOST_BYTE + 15, MemoryHandler(tms34010_host_control_write)};
      }
      map[n] = {MEMORY_MAP_END, 0, MEMORY_NOP};
      wmap[w] = {MEMORY_MAP_END, 0, MEMORY_NOP};
      CpuDefinition& def = m.add_cpu(CPU_TMS34010, 0, 6000000);
      def.memory_region = static_cast<uint32_t>(p);
      def.read_map = map;
      def.write_map = write_maps[p];
      Machine->memory_region[p] = ram[p].data();
      Machine->memory_region_length[p] = RAM_BYTES;
      tms34010_set_stack_base(p, ram[p].data(), 0, RAM_BYTES);
    }
    cpuintf[CPU_TMS34010] = &tms34010_interface;
    memory_ram_base = memory_rom_base = ram[0].data();
    ASSERT_EQ(memory_build(), 1);
    memory_bank_base[1] = vectors.data();
    // Reset vector: CODE; display interrupt: 0x30000.
    poke_vector(0, CODE);
    poke_vector(10, 0x30000);
  }
  void poke_vector(int n, uint32_t target) {
    const uint32_t byte = ((0xffffffe0u - 32u * static_cast<uint32_t>(n)) >> 3) - 0x1ffff000;
    for (int i = 0; i < 4; ++i) vectors[byte + i] = static_cast<uint8_t>(target >> (8 * i));
  }
  void code(int p, uint32_t bit, std::vector<uint16_t> words) {
    uint32_t byte = bit / 8;
    for (uint16_t w : words) {
      ram[p][byte++] = static_cast<uint8_t>(w);
      ram[p][byte++] = static_cast<uint8_t>(w >> 8);
    }
  }
  void TearDown() override {
    for (int p = 0; p < 2; ++p) tms34010_set_stack_base(p, nullptr, 0, 0);
    memory_teardown();
  }

  MachineSandbox sandbox;
  ToyMachine m;
  std::vector<uint8_t> ram[2];
  std::vector<uint8_t> vectors;
  MemoryMapEntry maps[2][10]{};
  MemoryMapEntry write_maps[2][10]{};
};

std::vector<uint16_t> join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Tms34010MachineTest, DisplayInterruptComesOncePerFrameAtItsLine) {
  build(1);
  // Handler: ADDK 1,A10; MOVE A11,@INTPEND (A11 = 0); RETI.
  code(0, 0x30000, join({{0x102a}, move_to_io(11, 18), {RETI}}));
  // Main: DPYINT := A1; DPYINT := A2 (the second write wins); INTENB := A3; EINT; park.
  code(0, CODE, join({move_to_io(1, 10), move_to_io(2, 10), move_to_io(3, 17), {EINT, PARK}}));
  m.start();
  cpu_slot_set_reg(0, A(1), 40);
  cpu_slot_set_reg(0, A(2), 128);
  cpu_slot_set_reg(0, A(3), 0x0400);
  cpu_slot_set_reg(0, A(11), 0);
  const int free_timers = timer_pool_free_count();
  struct Step {
    double until;  // in frames
    uint32_t count;
  };
  const Step steps[] = {{0.3, 0}, {0.6, 1}, {1.3, 1}, {1.6, 2}, {3.7, 4}};
  for (const Step& s : steps) {
    m.run_until(s.until * FRAME);
    EXPECT_EQ(cpu_slot_reg(0, A(10)), s.count) << "at frame " << s.until;
  }
  EXPECT_GE(timer_pool_free_count(), free_timers - 1);
}

TEST_F(Tms34010MachineTest, HostReleasesTheSecondProcessorAndWritesItsMemory) {
  build(2);
  constexpr uint32_t HOST_BIT = HOST_BYTE * 8;
  auto move_to_host = [](int reg, uint32_t offset_bytes) -> std::vector<uint16_t> {
    const uint32_t bit = HOST_BIT + offset_bytes * 8;
    return {static_cast<uint16_t>(0x0580 + reg), static_cast<uint16_t>(bit & 0xffff), static_cast<uint16_t>(bit >> 16)};
  };
  // Processor 1's program: MOVK 7,A1; MOVE A1,@0x40000,0; park.
  const std::vector<uint16_t> guest = {0x18e1, 0x0581, 0x0000, 0x0004, PARK};
  // Processor 0: halt with increment-after-write, set the address, write the
  // five words, release, then read the first word back.
  code(0, CODE,
       join({move_to_host(0, 12),
             move_to_host(1, 0),
             move_to_host(2, 4),
             move_to_host(3, 8),
             move_to_host(4, 8),
             move_to_host(5, 8),
             move_to_host(6, 8),
             move_to_host(7, 8),
             move_to_host(8, 12),
             move_to_host(1, 0),
             move_to_host(2, 4),
             {0x05a9, static_cast<uint16_t>(HOST_BIT & 0xffff), static_cast<uint16_t>(HOST_BIT >> 16)},
             {PARK}}));
  m.start();
  EXPECT_EQ(cpu_is_running(1), 0);  // processor 1 starts halted
  const uint32_t values[] = {0x8800,   CODE & 0xffff, CODE >> 16, guest[0], guest[1],
                             guest[2], guest[3],      guest[4],   0x0800};
  for (int i = 0; i < 9; ++i) cpu_slot_set_reg(0, A(i), values[i]);
  m.run_until(2 * FRAME);
  for (size_t i = 0; i < guest.size(); ++i)
    EXPECT_EQ(ram[1][CODE / 8 + 2 * i] | (ram[1][CODE / 8 + 2 * i + 1] << 8), guest[i]) << i;
  EXPECT_EQ(cpu_is_running(1), 1);
  EXPECT_EQ(ram[1][0x8000], 7);  // processor 1 ran its program
  EXPECT_EQ(ram[0][0x8000], 0);
  EXPECT_EQ(cpu_slot_reg(0, A(9)), guest[0]);

  // Between slices, straight through the handlers: the address registers
  // of processor 1 and their increments.
  const auto* guest_context = reinterpret_cast<const tms34010_detail::Tms34010Context*>(cpu_context_buffer(1));
  ASSERT_NE(guest_context, nullptr);
  auto address = [&] { return std::pair(guest_context->io_registers[13], guest_context->io_registers[14]); };
  tms34010_host_address_low_write(0, 0x1237);
  tms34010_host_address_high_write(0, 0);
  EXPECT_EQ(address(), std::pair(0x1230u, 0u));
  tms34010_host_control_write(0, 0x0800);
  tms34010_host_address_low_write(0, 0xfff0);
  tms34010_host_data_write(0, 0xabcd);
  EXPECT_EQ(address(), std::pair(0x0000u, 0x0001u));
  EXPECT_EQ(ram[1][0x1ffe] | (ram[1][0x1fff] << 8), 0xabcd);
  tms34010_host_control_write(0, 0x1000);  // increment before a read
  tms34010_host_address_low_write(0, (CODE - 16) & 0xffff);
  tms34010_host_address_high_write(0, (CODE - 16) >> 16);
  EXPECT_EQ(tms34010_host_data_read(0), guest[0]);
  EXPECT_EQ(address(), std::pair(CODE & 0xffff, CODE >> 16));
  tms34010_host_control_write(0, 0x8000);
  EXPECT_EQ(cpu_is_running(1), 0);

  // Released with an NMI request: processor 1 runs its NMI handler
  // (MOVK 9,A1; MOVE A1,@0x40000,0; park).
  poke_vector(8, 0x30000);
  code(1, 0x30000, {0x1921, 0x0581, 0x0000, 0x0004, PARK});
  tms34010_host_control_write(0, 0x0100);
  m.run_until(4 * FRAME);
  EXPECT_EQ(ram[1][0x8000], 9);
}

}  // namespace
