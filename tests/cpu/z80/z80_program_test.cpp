// Z80 core through the real processor interface: an assembled program
// (tests/fixtures/z80/interface.asm) taking the frame's interrupts in mode 1,
// running a count-down loop, waiting for interrupts and halting.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu/z80/z80.h"
#include "cpuintrf.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

namespace {

class Z80Program : public ::testing::Test {
 protected:
  void TearDown() override { memory_teardown(); }

  MachineSandbox sandbox_;
};

const MemoryMapEntry program_map[] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};

TEST_F(Z80Program, FrameInterruptsCountDownAndHaltThroughTheProcessorInterface) {
  const std::string image = test_read_file(VELT_Z80_FIXTURE_DIR "/interface.bin");
  ASSERT_FALSE(image.empty()) << "fixture not built";
  ASSERT_GT(image.size(), 0x100u);
  std::vector<uint8_t> ram(0x10000, 0);
  for (size_t a = 0; a < image.size() && a < ram.size(); ++a) ram[a] = static_cast<uint8_t>(image[a]);

  MachineDefinition machine{};
  machine.cpu[0].type_and_flags = CPU_Z80;
  machine.cpu[0].clock = 4000000;
  machine.cpu[0].read_map = program_map;
  machine.cpu[0].write_map = program_map;
  machine.cpu[0].vblank_irq_gen = cpu_gen_irq;
  machine.cpu[0].vblank_irq_count = 1;
  machine.frame_rate = 60;
  machine.frame_slice_count = 1;
  MachineSandbox::use_machine(machine, ram.data(), static_cast<uint32_t>(ram.size()));

  cpu_startup();
  ASSERT_EQ(memory_build(), 1);
  cpu_run_start();
  // The count-down takes about half a frame, three interrupts three frames;
  // allow many more.
  for (int pass = 0; pass < 100000 && ram[0x4003] != 0x0d; ++pass) cpu_run_pass();
  for (int pass = 0; pass < 200; ++pass) cpu_run_pass();  // halted, interrupts go on
  cpu_run_stop();

  EXPECT_EQ(ram[0x4002], 0x5a);  // the count-down loop ended
  EXPECT_EQ(ram[0x4003], 0x0d);  // three interrupts were taken and returned from
  EXPECT_GE(ram[0x4000], 4);     // and more while halted
  const unsigned pc = z80_interface.read_pc();
  EXPECT_TRUE(pc == 0x0120 || (pc >= 0x38 && pc < 0x44)) << std::hex << pc;  // on the HALT or in the routine
  EXPECT_EQ(z80_read_register(Z80_BC), 0u);
}

}  // namespace
