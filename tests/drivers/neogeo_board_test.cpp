/*
 * Drives the board's register, interrupt and bank functions directly, with no processor running,
 * and checks the values they return, the shared board state and the memory bank pointers. Inputs
 * come from an array through a read hook, while sample rate and memory regions are set on Machine.
 * The fixture resets the board state around each test and puts the global bank pointers back.
 * Several tests depend on call order, because a raster position must be written before the mode
 * write that takes it over.
 */
#include "drivers/neogeo_board.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/neogeo_calendar.h"
#include "machine/memory.h"
#include "support/machine_sandbox.h"

namespace {

// The read hook is a plain function without a context argument, so its values live at namespace
// scope. The mask keeps each port number inside the 16 entries.
int input_values[16];
int read_test_input(int port) { return input_values[port & 15]; }

class NeogeoBoard : public testing::Test {
 protected:
  void SetUp() override {
    neogeo_board_state_reset();
    neogeo_board_set_input_read(read_test_input);
    for (int& v : input_values) v = 0;
    saved_opcode_handler_ = memory_opcode_handler;
    memory_opcode_handler = 0;
    for (int b = 0; b < 9; ++b) saved_banks_[b] = memory_bank_base[b];
  }
  // The bank pointers and the opcode handler are globals that outlast the fixture. Tests aim banks
  // at local vectors, so leaving them in place would hand later tests dangling pointers.
  void TearDown() override {
    neogeo_board_set_input_read(nullptr);
    neogeo_board_state_reset();
    memory_opcode_handler = saved_opcode_handler_;
    for (int b = 0; b < 9; ++b) memory_bank_base[b] = saved_banks_[b];
  }
  // Machine keeps only a pointer into the vector, so the vector must neither be resized nor die
  // while the region is in use.
  void use_region(int n, std::vector<uint8_t>& data) {
    Machine->memory_region[n] = data.data();
    Machine->memory_region_length[n] = static_cast<uint32_t>(data.size());
  }

  MachineSandbox sandbox_;
  int saved_opcode_handler_ = 0;
  uint8_t* saved_banks_[9] = {};
};

// Port 0 fills the high byte of the first word and port 3 its low byte, giving 0x1278. Ports 1 and
// 2 each fill a high byte, and port 6 comes back in a low byte.
TEST_F(NeogeoBoard, InputRegistersPlaceThePortsInTheirBytes) {
  input_values[0] = 0x12;
  input_values[1] = 0x34;
  input_values[2] = 0x56;
  input_values[3] = 0x78;
  input_values[6] = 0x80;
  EXPECT_EQ(neogeo_player1_port_read(0), 0x1278);
  EXPECT_EQ(neogeo_player2_port_read(0), 0x3400);
  EXPECT_EQ(neogeo_start_select_read(0), 0x5600);
  EXPECT_EQ(neogeo_test_switch_read(0), 0x80);
}

TEST_F(NeogeoBoard, StatusWordShowsReplyCoinsAndCalendarBits) {
  input_values[4] = 0x07;
  // The calendar supplies bits 6 and 7 of the low byte. The coin value 0x07 leaves both clear, so
  // the XOR below simply adds them.
  int calendar_bits = (calendar_pulse_read() << 6) | (calendar_data_read() << 7);
  struct Case {
    const char* what;
    int sample_rate, reply, pending, high_byte;
  } cases[] = {
      {"sound off: the Z80 never answers", 0, 0xab, 0, 0x01},
      {"sound off, even with a command pending", 0, 0xab, 1, 0x01},
      {"reply shown", 44100, 0xab, 0, 0xab},
      {"bit 15 low while a command is unread", 44100, 0xab, 1, 0x2b},
      {"reply 0", 44100, 0x00, 0, 0x00},
  };
  for (const Case& c : cases) {
    Machine->sample_rate = c.sample_rate;
    neogeo_board_state().sound_reply = c.reply;
    neogeo_board_state().sound_command_pending = c.pending;
    EXPECT_EQ(neogeo_status_read(0), (c.high_byte << 8) | (0x07 ^ calendar_bits)) << c.what;
  }
}

// 0x5a and 0x3c have bit 7 clear, so the pending flag does not alter how they read. That the flag
// is cleared is therefore checked on the state itself.
TEST_F(NeogeoBoard, ReadingTheCommandPortClearsPendingAndTheReplyStays) {
  Machine->sample_rate = 44100;
  neogeo_board_state().sound_command_pending = 1;
  neogeo_sound_port_out(0x000c, 0x5a);
  EXPECT_EQ(neogeo_status_read(0) >> 8, 0x5a & 0x7f);
  neogeo_sound_port_in(0x0000);
  EXPECT_EQ(neogeo_board_state().sound_command_pending, 0);
  EXPECT_EQ(neogeo_status_read(0) >> 8, 0x5a);
  neogeo_sound_port_out(0x000c, 0x3c);
  EXPECT_EQ(neogeo_status_read(0) >> 8, 0x3c);
}

TEST_F(NeogeoBoard, LspcModeWritesSetRasterCommandsAndAnimationSpeed) {
  struct Case {
    int data;
    int enabled, every_frame;
    uint32_t speed;
    int start, repeat;
  } cases[] = {
      {0x0400, 0, 0, 4, 0, 1000},    // speed 4, raster interrupts off
      {0x0700, 0, 0, 7, 0, 1000},
      {0x0000, 0, 0, 2, 0, 1000},    // speed 0 keeps the speed
      {0x04d0, 1, 1, 2, 171, 1000},  // on, speed left alone
      {0x0090, 0, 0, 2, 0, 171},     // repeat = the line, not enabled
      {0x1400, 0, 0, 2, 0, 1000},    // bits 12-15 set: no speed change
      {0x0055, 0, 0, 2, 0, 1000},    // unknown command
  };
  for (const Case& c : cases) {
    neogeo_board_state_reset();
    neogeo_board_state().auto_anim_speed = 2;
    neogeo_irq2value_write(0, 0x0001);
    neogeo_irq2value_write(2, 0x0000);  // 0x10000: line 171
    neogeo_lspc_mode_write(0, c.data);
    const NeogeoBoardState& s = neogeo_board_state();
    EXPECT_EQ(s.irq2_enabled, c.enabled) << std::hex << c.data;
    EXPECT_EQ(s.irq2_every_frame, c.every_frame) << std::hex << c.data;
    EXPECT_EQ(s.auto_anim_speed, c.speed) << std::hex << c.data;
    EXPECT_EQ(s.irq2_start, c.start) << std::hex << c.data;
    EXPECT_EQ(s.irq2_repeat, c.repeat) << std::hex << c.data;
  }
}

TEST_F(NeogeoBoard, RasterPositionHalvesAndLine) {
  struct Case {
    int offset, data;
    int32_t value;
    int line;
  } cases[] = {
      {2, 0x0180, 0x00000180, 1},        // 384 clocks: line 1
      {2, 0x0181, 0x00000181, 2},        // rounded up
      {0, 0x0002, 0x00020181, 343},      // high half replaced, low kept
      {2, static_cast<int>(0xff000012u), 0x00020112, 343},  // odd byte written, high byte kept
      {0, 0x7fff, 0x7fff0112, 5592236},  // near the top: no overflow
  };
  // The rows run without a reset and build on each other. In the fourth, the upper half 0xff00
  // marks the bits to keep: 0x0181 keeps its 0x01 and takes 0x12, giving 0x0112.
  for (const Case& c : cases) {
    neogeo_irq2value_write(c.offset, c.data);
    EXPECT_EQ(neogeo_board_state().irq2value, c.value) << std::hex << c.data;
    EXPECT_EQ(neogeo_board_state().irq2_line, c.line) << std::hex << c.data;
  }
}

TEST_F(NeogeoBoard, LspcModeReadFollowsTheGameType) {
  struct Case {
    int type, value;
  } cases[] = {{2, 0x2000}, {3, 0x0080}, {4, 0xb801}, {5, 0x7000}, {6, 0x8000},
               {7, 0x8000}, {8, 0xffff}, {9, 0x4000}, {-1, 0x8000}, {1, 0x2000}};
  for (const Case& c : cases) {
    neogeo_board_state().game_type = c.type;
    EXPECT_EQ(neogeo_lspc_mode_read(0), c.value) << c.type;
  }
  neogeo_board_state().game_type = 0;
  // 13 reads back as 5, its low three bits.
  neogeo_auto_anim_frame = 13;
  EXPECT_EQ(neogeo_lspc_mode_read(0), 5);
}

TEST_F(NeogeoBoard, RasterMachineSchedulesIrq2FromStartThenEveryRepeat) {
  neogeo_board_state().raster_partial_draw = 0;
  // The position is written before the mode word, which takes over the line current at that
  // moment. 0x00d0 makes 50 the start, then 0x0090 makes 20 the repeat and leaves the interrupt
  // enabled.
  neogeo_irq2value_write(2, 50 * 384);  // line 50
  neogeo_lspc_mode_write(0, 0x00d0);
  neogeo_irq2value_write(2, 20 * 384);  // then every 20 lines
  neogeo_lspc_mode_write(0, 0x0090);
  ASSERT_EQ(neogeo_board_state().irq2_enabled, 1);
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<int> lines;
    // left counts down, so the line is 260 - left and runs from 1 to 259. After 250 the next
    // interrupt would fall on 270, outside the frame. The second pass shows that the schedule
    // begins again at 50.
    for (int left = 259; left > 0; --left)
      if (neogeo_scanline_step(left) == 2) lines.push_back(260 - left);
    EXPECT_EQ(lines, (std::vector<int>{50, 70, 90, 110, 130, 150, 170, 190, 210, 230, 250})) << frame;
    EXPECT_EQ(neogeo_scanline_step(0), 1) << "the last call is the frame interrupt";
    EXPECT_EQ(neogeo_board_state().irq2_last, 1000);
  }
  neogeo_lspc_mode_write(0, 0x0000);
  for (int left = 259; left > 0; --left) EXPECT_EQ(neogeo_scanline_step(left), 0);
}

// The first step comes one frame after a full period: at speed 4 on frames 5, 9 and 13, so 12
// frames give 2 steps and 13 give 3. Speed 0 steps on each frame.
TEST_F(NeogeoBoard, AutoAnimationAdvancesOnceEverySpeedFrames) {
  struct Case {
    uint32_t speed;
    int frames, steps;
  } cases[] = {{4, 12, 2}, {4, 13, 3}, {1, 12, 11}, {0, 12, 12}, {8, 16, 1}};
  for (const Case& c : cases) {
    neogeo_board_state_reset();
    neogeo_board_state().auto_anim_speed = c.speed;
    for (int i = 0; i < c.frames; ++i) EXPECT_EQ(neogeo_frame_interrupt(), 1);
    EXPECT_EQ(neogeo_auto_anim_frame, c.steps) << "speed " << c.speed;
  }
}

// Bank n starts at (n + 1) * 0x100000, so 3 gives 0x400000. In 0x500000 bytes bank 4 would start
// exactly at the end and falls back to the first bank. With 0x180000 bytes even the first bank
// would end at 0x200000, so the window moves to offset 0.
TEST_F(NeogeoBoard, ProgramBankWindowStaysInsideTheProgram) {
  struct Case {
    uint32_t length;
    int data;
    int64_t offset;  // of bank 4 from region 0; -1: unchanged
  } cases[] = {
      {0x100000, 1, -1},        // 1 MB: no banks
      {0x200000, 0, 0x100000},
      {0x200000, 7, 0x100000},  // past the end: the first bank
      {0x500000, 3, 0x400000},
      {0x500000, 4, 0x100000},  // would start at the end
      {0x500000, 0x0b, 0x400000},  // only bits 0-2 count
      {0x180000, 0, 0},         // half a bank: the window would run past the end
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> program(c.length);
    use_region(0, program);
    uint8_t marker = 0;
    // The address of a local serves as a pointer that no bank switch could produce, so an
    // untouched bank can be recognised.
    memory_bank_base[4] = &marker;
    neogeo_rom_bank_write(0, c.data);
    if (c.offset < 0)
      EXPECT_EQ(memory_bank_base[4], &marker) << std::hex << c.length;
    else
      EXPECT_EQ(memory_bank_base[4] - program.data(), c.offset) << std::hex << c.length << " " << c.data;
  }
  Machine->memory_region[0] = nullptr;
}

// The low byte of the port picks the window and the high byte its number, in steps of 0x4000,
// 0x2000, 0x1000 and 0x800 for banks 5 to 8. Offsets wrap at the region's 0x40000 bytes: 0x12 *
// 0x4000 = 0x48000 becomes 0x8000.
TEST_F(NeogeoBoard, Z80PortsSelectBankWindowsByTheHighByte) {
  std::vector<uint8_t> sound(0x40000);
  use_region(5, sound);
  struct Case {
    int port, bank;
    uint32_t offset;
  } cases[] = {
      {0x120b, 5, 0x8000}, {0xff0b, 5, 0x3c000}, {0x3f0a, 6, 0x3e000},
      {0x0109, 7, 0x1000}, {0x7f08, 8, 0x3f800}, {0xff08, 8, 0x3f800},
  };
  for (const Case& c : cases) {
    memory_bank_base[c.bank] = nullptr;
    EXPECT_EQ(neogeo_sound_port_in(c.port), 0);
    EXPECT_EQ(memory_bank_base[c.bank], sound.data() + c.offset) << std::hex << c.port;
  }
  // A sound region too small for the window leaves the bank alone.
  std::vector<uint8_t> small(0x10000);
  // Window 0x0f would start at 0x3c000, far past the 0x10000 bytes of this region.
  use_region(5, small);
  uint8_t* before = memory_bank_base[5];
  neogeo_sound_port_in(0x0f0b);
  EXPECT_EQ(memory_bank_base[5], before);
  Machine->memory_region[5] = nullptr;
}

// The log shows the low byte of the port alone, so 0x1234 appears as 34.
TEST_F(NeogeoBoard, UnmappedZ80PortsAreLoggedAndReadZero) {
  EXPECT_EQ(neogeo_sound_port_in(0x1234), 0);
  neogeo_sound_port_out(0x0007 + 0x100 * 0, 0);  // YM2610 port B data: mapped
  neogeo_sound_port_out(0x0099, 0x42);
  std::string log = sandbox_.log_text();
  EXPECT_NE(log.find("read unmapped port 34\n"), std::string::npos) << log;
  EXPECT_NE(log.find("write 42 to unmapped port 99\n"), std::string::npos) << log;
}

}  // namespace
