// Z80 PIO: control words, modes 0-3 and their handshakes, interrupt control
// and mask, the daisy-chain states, the state file, and a Z80 program
// serving the output handshake by interrupts through the real core.
#include "peripherals/z80pio.h"

#include <gtest/gtest.h>

#include <vector>

#include "peripherals/z80_daisy_machine.h"
#include "machine/state_file.h"
#include "support/machine_sandbox.h"
#include "support/state_dir.h"

namespace {

constexpr int A = 0, B = 1;
// Register offsets of pio_0_register_w / _r.
constexpr int DATA_A = 0, CONTROL_A = 1, DATA_B = 2, CONTROL_B = 3;

class Pio : public ::testing::Test {
 protected:
  static inline std::vector<int> irq_states;
  static void irq(int state) { irq_states.push_back(state); }

  void SetUp() override {
    PioConfig config{};
    config.chip_count = 1;
    config.irq_output[0] = irq;
    pio_setup(config);
    irq_states.clear();
  }
  void w(int offset, int data) { pio_0_register_w(offset, data); }
  int r(int offset) { return pio_0_register_r(offset); }
  int last_state() const { return irq_states.empty() ? -1 : irq_states.back(); }
  std::string log_text() const { return sandbox_.log_text(); }

  MachineSandbox sandbox_;
};

TEST_F(Pio, AfterResetPortsAreInputsWithoutInterrupts) {
  pio_0_porta_w(0, 0x3c);  // device writes: no request while disabled
  EXPECT_TRUE(irq_states.empty());
  EXPECT_EQ(r(DATA_A), 0x3c);
  EXPECT_EQ(r(CONTROL_A), 0);
  EXPECT_NE(log_text().find("PIO-A controll read\n"), std::string::npos);
  // Mode 1 device-side read: logged, gives the output latch.
  w(DATA_A, 0x77);
  EXPECT_EQ(pio_0_porta_r(0), 0x77);
  EXPECT_NE(log_text().find("PIO-A INPUT mode and data read\n"), std::string::npos);
}

TEST_F(Pio, ControlWordsAreDecodedByTheirLowBits) {
  struct Case {
    std::vector<int> words;  // to control A
    const char* log;
  };
  const Case cases[] = {
      {{0xcf}, "PIO-A Mode 13\n"},
      {{0xcf, 0x0f}, nullptr},  // the I/O select word, not a mode word
      {{0x97, 0x0f}, "PIO-A interrupt mask 0f\n"},
      {{0x97}, "PIO-A Controll 97\n"},
      {{0x83}, "PIO-A enable 80\n"},
      {{0x44}, "PIO-A vector 44\n"},
      {{0x05}, "PIO-A illegal command 05\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    MachineSandbox sandbox;
    for (int word : c.words) w(CONTROL_A, word);
    if (c.log) { EXPECT_NE(sandbox.log_text().find(c.log), std::string::npos) << c.log << sandbox.log_text(); }
  }
  // Mode 3 after its select word; the select word does not log a mode.
  SetUp();
  w(CONTROL_A, 0xcf);
  w(DATA_A, 0x12);  // awaiting the select word: latch only
  EXPECT_EQ(r(DATA_A), 0);
  w(CONTROL_A, 0xf0);
  pio_0_porta_w(0, 0xab);
  w(DATA_A, 0xcd);
  EXPECT_EQ(r(DATA_A), 0xad);
  EXPECT_EQ(pio_0_porta_r(0), 0xad);
}

TEST_F(Pio, InterruptControlAndEnableWords) {
  // Enabled, active high, mask follows: the mask becomes 0 until the next byte.
  w(CONTROL_B, 0xcf);
  w(CONTROL_B, 0xff);  // all lines inputs
  w(CONTROL_B, 0xb7);  // enable, OR, high, mask follows
  pio_0_portb_w(0, 0x01);
  EXPECT_EQ(last_state(), 1);  // every line takes part while the mask is 0
  w(CONTROL_B, 0xfe);  // mask word: only line 0 takes part
  pio_0_portb_w(0, 0x02);
  EXPECT_EQ(last_state(), 0);
  pio_0_portb_w(0, 0x03);
  EXPECT_EQ(last_state(), 1);
  w(CONTROL_B, 0x03);  // disable: bit 7 only
  EXPECT_EQ(last_state(), 0);
  w(CONTROL_B, 0x83);
  EXPECT_EQ(last_state(), 1);
}

TEST_F(Pio, BitControlConditions) {
  struct Case {
    int control, mask, io_select, input;
    int request;
  };
  const Case cases[] = {
      {0x97, 0xf0, 0xff, 0x00, 1},  // OR, low: a line at 0
      {0x97, 0xf0, 0xff, 0x0f, 0},
      {0xb7, 0xf0, 0xff, 0x04, 1},  // OR, high
      {0xf7, 0xf0, 0xff, 0x07, 0},  // AND, high: not all
      {0xf7, 0xf0, 0xff, 0x0f, 1},
      {0xf7, 0xf0, 0x0f, 0xf0, 0},  // AND over the inputs only
      {0xb7, 0x00, 0x00, 0xff, 0},  // no input lines
  };
  for (const Case& c : cases) {
    SetUp();
    w(CONTROL_A, 0xcf);
    w(CONTROL_A, c.io_select);
    w(CONTROL_A, c.control);
    w(CONTROL_A, c.mask);
    pio_0_porta_w(0, c.input);
    EXPECT_EQ(last_state() == 1, c.request == 1) << std::hex << c.control << " " << c.input;
  }
}

TEST_F(Pio, OutputHandshakeInterrupts) {
  w(CONTROL_A, 0x60);  // vector
  w(CONTROL_A, 0x0f);  // mode 0
  w(CONTROL_A, 0x87);  // enabled
  EXPECT_EQ(last_state(), 1);  // not ready yet: requests
  w(DATA_A, 0x11);     // CPU write: ready, request cleared
  EXPECT_EQ(last_state(), 0);
  EXPECT_EQ(pio_0_porta_r(0), 0x11);  // device read: ready drops, request
  EXPECT_EQ(last_state(), 1);
  EXPECT_EQ(pio_daisy_accept(0), 0x60);
  EXPECT_EQ(last_state(), 2);
  w(DATA_A, 0x22);     // during service: the request clears
  pio_daisy_reti(0);
  EXPECT_EQ(last_state(), 0);
  // Without a write during service the port requests again after the return.
  pio_0_porta_r(0);
  pio_daisy_accept(0);
  pio_daisy_reti(0);
  EXPECT_EQ(last_state(), 1);
  EXPECT_EQ(r(DATA_A), 0x22);  // mode 0 reads the output latch
}

TEST_F(Pio, InputHandshakeAndPortPriority) {
  w(CONTROL_A, 0x60);
  w(CONTROL_B, 0x62);
  w(CONTROL_A, 0x4f);  // mode 1
  w(CONTROL_B, 0x4f);
  w(CONTROL_A, 0x87);
  w(CONTROL_B, 0x87);
  r(DATA_A);
  r(DATA_B);  // both ready
  EXPECT_EQ(last_state(), 0);
  pio_0_portb_w(0, 0x5b);  // device strobes B
  EXPECT_EQ(last_state(), 1);
  EXPECT_EQ(pio_daisy_accept(0), 0x62);
  pio_0_porta_w(0, 0x5a);  // A requests while B is in service: A wins
  EXPECT_EQ(last_state(), 3);  // B in service, A of higher priority requests
  EXPECT_EQ(pio_daisy_accept(0), 0x60);
  EXPECT_EQ(last_state(), 2);
  pio_daisy_reti(0);  // A returns first and, not read, requests again
  EXPECT_EQ(last_state(), 3);
  pio_daisy_reti(0);  // then B: both still request
  EXPECT_EQ(last_state(), 1);
  EXPECT_EQ(r(DATA_B), 0x5b);
  EXPECT_EQ(r(DATA_A), 0x5a);
  EXPECT_EQ(last_state(), 0);
  // Port B requesting while A is in service waits for A's return.
  pio_0_porta_w(0, 1);
  pio_daisy_accept(0);
  pio_0_portb_w(0, 2);
  EXPECT_EQ(last_state(), 2);
  r(DATA_A);
  pio_daisy_reti(0);
  EXPECT_EQ(last_state(), 1);
  EXPECT_EQ(pio_daisy_accept(0), 0x62);
}

TEST_F(Pio, BidirectionalPortARunsItsInputHandshakeOnPortB) {
  w(CONTROL_B, 0x4f);
  w(CONTROL_B, 0x87);
  r(DATA_B);  // B ready
  EXPECT_EQ(last_state(), 0);
  w(CONTROL_A, 0x8f);  // mode 2
  pio_0_porta_w(0, 0x99);  // device writes A: B's ready drops
  EXPECT_EQ(last_state(), 1);
  EXPECT_EQ(r(DATA_A), 0x99);  // CPU reads A: B ready again
  EXPECT_EQ(last_state(), 0);
  w(DATA_A, 0x44);
  EXPECT_EQ(pio_0_porta_r(0), 0x44);
}

TEST_F(Pio, MisuseIsLoggedAndAbsentChipsDoNothing) {
  w(CONTROL_A, 0x0f);
  pio_0_porta_w(0, 1);
  EXPECT_NE(log_text().find("PIO-A OUTPUT mode and data write\n"), std::string::npos);
  EXPECT_EQ(pio_daisy_accept(0), 0);
  EXPECT_NE(log_text().find("PIO entry INT : non IRQ\n"), std::string::npos);
  irq_states.clear();
  EXPECT_EQ(pio_daisy_accept(1), 0xff);
  pio_daisy_reti(3);
  pio_control_w(1, 0, 0x87);
  pio_port_w(-1, 0, 1);
  EXPECT_EQ(pio_data_r(2, 1), 0);
  EXPECT_TRUE(irq_states.empty());
  // Any port number other than 0 is port B.
  pio_control_w(0, 7, 0x0f);
  pio_data_w(0, 7, 0x5e);
  EXPECT_EQ(r(DATA_B), 0x5e);
}

TEST_F(Pio, StateFileRoundTrip) {
  StateDir dir;
  w(CONTROL_A, 0x60);
  w(CONTROL_A, 0x0f);
  w(CONTROL_A, 0x87);
  w(DATA_A, 0x42);
  pio_0_porta_r(0);
  pio_daisy_accept(0);
  w(CONTROL_B, 0xcf);
  w(CONTROL_B, 0xf0);
  pio_0_portb_w(0, 0xab);
  StateFile* out = state_file_create("pio");
  ASSERT_NE(out, nullptr);
  pio_state_save(out);
  state_file_close(out);
  SetUp();
  StateFile* in = state_file_open("pio");
  ASSERT_NE(in, nullptr);
  pio_state_load(in);
  state_file_close(in);
  EXPECT_EQ(last_state(), 2);  // port A in service
  EXPECT_EQ(r(DATA_A), 0x42);
  EXPECT_EQ(r(DATA_B), 0xa0);
  pio_daisy_reti(0);
  EXPECT_EQ(last_state(), 1);
}

// ---- A Z80 program on the real core ----

const PortMapEntry pio_reads[] = {{0x00, 0x03, PortHandler(pio_0_register_r)},
                                  {0x10, 0x10, PortHandler(pio_0_porta_r)},
                                  {MEMORY_MAP_END, 0, nullptr}};
const PortMapEntry pio_writes[] = {{0x00, 0x03, PortHandler(pio_0_register_w)}, {MEMORY_MAP_END, 0, nullptr}};
const DaisyChainEntry pio_chain[] = {{pio_reset, pio_daisy_accept, pio_daisy_reti, 0}, {nullptr, nullptr, nullptr, -1}};

TEST(PioProgram, OutputHandshakeServedByInterrupts) {
  Z80DaisyMachine m;
  const bool finished = m.run(VELT_Z80_FIXTURE_DIR "/pio.bin", pio_reads, pio_writes, pio_chain, 0x4020, [] {
    PioConfig config{};
    config.chip_count = 1;
    config.irq_output[0] = z80_daisy_irq;
    pio_setup(config);
  });
  ASSERT_TRUE(finished) << "fixture missing or the program did not finish";
  EXPECT_EQ(m.ram[0x4000], 3);
  const std::vector<uint8_t> want = {0x11, 0x21, 0x22};
  EXPECT_EQ(std::vector<uint8_t>(m.ram.begin() + 0x4010, m.ram.begin() + 0x4013), want);
}

}  // namespace
