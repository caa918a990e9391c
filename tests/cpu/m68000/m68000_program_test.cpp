// 68000 core through the real processor interface: an assembled program
// (tests/fixtures/m68000/interface.s) with two TRAPs and their RTEs, a JSR
// into another 64 KB page and level-1 interrupts from the frame's
// interrupt generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu/m68000/asmintf.h"
#include "cpu/m68000/m68000.h"
#include "cpuintrf.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

namespace {

class M68000Program : public ::testing::Test {
 protected:
  void TearDown() override { memory_teardown(); }

  MachineSandbox sandbox_;
};

const MemoryMapEntry program_map[] = {{0x000000, 0x01ffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};

TEST_F(M68000Program, TrapsJsrAcrossAPageAndInterruptsRunThroughTheProcessorInterface) {
  const std::string image = test_read_file(VELT_M68000_FIXTURE_DIR "/interface.bin");
  ASSERT_FALSE(image.empty()) << "fixture not built";
  ASSERT_GT(image.size(), 0x10000u);
  ASSERT_LE(image.size(), 0x20000u);
  // The 68000's space is held as host-order words: byte a at offset a ^ 1.
  std::vector<uint8_t> ram(0x20000, 0);
  for (size_t a = 0; a < image.size(); ++a) ram[a ^ 1] = static_cast<uint8_t>(image[a]);

  MachineDefinition machine{};
  machine.cpu[0].type_and_flags = CPU_M68000;
  machine.cpu[0].clock = 12000000;
  machine.cpu[0].read_map = program_map;
  machine.cpu[0].write_map = program_map;
  machine.cpu[0].vblank_irq_gen = cpu_gen_level1;
  machine.cpu[0].vblank_irq_count = 1;
  machine.frame_rate = 60;
  machine.frame_slice_count = 1;
  MachineSandbox::use_machine(machine, ram.data(), static_cast<uint32_t>(ram.size()));

  cpu_startup();
  ASSERT_EQ(memory_build(), 1);
  cpu_run_start();
  auto word = [&](uint32_t a) { return static_cast<uint32_t>(ram[a] | ram[a + 1] << 8); };
  auto dword = [&](uint32_t a) { return word(a) << 16 | word(a + 2); };
  // At 60 frames a second the program needs two frames; allow ten.
  for (int pass = 0; pass < 100000 && word(0x1002) != 0x600d; ++pass) cpu_run_pass();
  cpu_run_stop();

  EXPECT_EQ(word(0x1002), 0x600du);            // reached the end of the program
  EXPECT_GE(word(0x1000), 2u);                 // interrupts counted by the level-1 routine
  EXPECT_EQ(dword(0x1004), 0xbeefu);           // the routine in page 0x010000 ran
  EXPECT_EQ(dword(0x1008), 2u);                // both TRAP #0 routines ran and returned
  EXPECT_EQ(dword(0x100c), 0x12345678u);       // TRAP #1
  // The program idles, or is in its interrupt routine (0x444-0x44b), in
  // supervisor mode.
  const unsigned pc = m68000_interface.read_pc();
  EXPECT_TRUE(pc == 0x436 || (pc >= 0x444 && pc < 0x44c)) << std::hex << pc;
  EXPECT_NE(m68000_get_sr() & 0x2000, 0u);
}

}  // namespace
