// MC6821 PIA: the register table, control-line edges, C2 output modes,
// interrupt outputs and the state file.
#include "peripherals/mc6821.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/state_file.h"
#include "support/machine_sandbox.h"
#include "support/state_dir.h"

namespace {

// Offsets: 0 port A, 1 control A, 2 port B, 3 control B, 4-7 nothing.
constexpr int PA = 0, CRA = 1, PB = 2, CRB = 3, NONE = 4;

class Pia : public ::testing::Test {
 protected:
  static inline std::vector<std::string> events;
  static inline int port_a_pins = 0;

  static void note(const char* what, int value) { events.push_back(std::string(what) + std::to_string(value)); }
  static int port_a_in(int) { return port_a_pins; }
  static void port_a_out(int, int data) { note("A=", data); }
  static void port_b_out(int, int data) { note("B=", data); }
  static void ca2_out(int, int data) { note("CA2=", data); }
  static void cb2_out(int, int data) { note("CB2=", data); }
  static void irq_a() { events.push_back("IRQA"); }
  static void irq_b() { events.push_back("IRQB"); }

  void SetUp() override { configure(false); }
  void configure(bool with_port_a_input) {
    PiaConfig config{};
    config.count = 2;
    const int map[8] = {MC6821_PORT_A, MC6821_CONTROL_A, MC6821_PORT_B, MC6821_CONTROL_B, 7, -1, 4, 99};
    for (int i = 0; i < 8; ++i) config.register_map[i] = map[i];
    config.port_a_input[0] = with_port_a_input ? port_a_in : nullptr;
    config.port_a_output[0] = port_a_out;
    config.port_b_output[0] = port_b_out;
    config.ca2_output[0] = ca2_out;
    config.cb2_output[0] = cb2_out;
    config.irq_a[0] = irq_a;
    config.irq_b[0] = irq_b;
    ASSERT_EQ(mc6821_configure(config), 1);
    events.clear();
  }
  void w(int offset, int data) { mc6821_write(0, offset, data); }
  int r(int offset) { return mc6821_read(0, offset); }
  using Events = std::vector<std::string>;
};

TEST_F(Pia, DirectionAndDataRegistersShareAnOffset) {
  w(PA, 0xf0);  // control A = 0: the direction register
  EXPECT_EQ(r(PA), 0xf0);
  EXPECT_EQ(events, (Events{"A=0"}));  // output register 0 on the new output bits
  w(CRA, 0x04);
  w(PA, 0x55);
  EXPECT_EQ(events, (Events{"A=0", "A=80"}));  // 0x55 & 0xF0
  mc6821_set_port_a_input(0, 0x0a);
  EXPECT_EQ(r(PA), 0x5a);
  // The offset is taken modulo 8; map values outside 0-3 select nothing.
  EXPECT_EQ(mc6821_read(0, 8 + CRA), 0x04);
  EXPECT_EQ(mc6821_read(8, CRA), 0x04);  // chip numbers too
  events.clear();
  for (int offset = NONE; offset < 8; ++offset) {
    w(offset, 0xff);
    EXPECT_EQ(r(offset), 0);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(r(CRA), 0x04);
}

TEST_F(Pia, DirectionWritesTellTheOutputOnlyOnAChange) {
  struct Case {
    std::vector<int> directions;
    Events want;
  };
  const Case cases[] = {
      {{0x0f, 0x0f}, {"B=0"}},
      {{0x00}, {}},
      {{0x0f, 0x00, 0xff}, {"B=0", "B=0"}},
  };
  for (const Case& c : cases) {
    configure(false);
    for (int d : c.directions) w(PB, d);
    EXPECT_EQ(events, c.want);
  }
  // Data writes are told the output bits only while some bit is an output.
  configure(false);
  w(CRB, 0x04);
  w(PB, 0x12);
  EXPECT_TRUE(events.empty());
}

TEST_F(Pia, PortInputCallbackIsAskedOnDataReads) {
  configure(true);
  w(PA, 0x0f);
  w(CRA, 0x04);
  w(PA, 0x03);
  port_a_pins = 0xa0;
  EXPECT_EQ(r(PA), 0xa3);
  EXPECT_EQ(mc6821_0_port_a_r(0), 0xa0);  // the stored pins
}

TEST_F(Pia, C1EdgesSetTheFlagAndCallTheIrqOnceWhenEnabled) {
  struct Case {
    const char* name;
    int control;
    std::vector<int> levels;  // CA1, starting from 0
    bool flag;
    int irqs;
  };
  const Case cases[] = {
      {"rising, enabled", 0x07, {1, 0}, true, 1},
      {"rising, disabled", 0x06, {1}, true, 0},
      {"falling on a rising channel", 0x07, {0, 0}, false, 0},
      {"falling, enabled", 0x05, {1, 0, 0}, true, 1},
      {"same level twice", 0x07, {1, 1}, true, 1},
  };
  for (const Case& c : cases) {
    configure(false);
    w(CRA, c.control);
    for (int l : c.levels) mc6821_0_ca1_w(0, l);
    const int irqs = static_cast<int>(std::count(events.begin(), events.end(), "IRQA"));
    EXPECT_EQ(irqs, c.irqs) << c.name;
    EXPECT_EQ((r(CRA) & 0x80) != 0, c.flag) << c.name;
  }
  // Reading the data register clears the flag; the direction register does not.
  configure(false);
  w(CRA, 0x07);
  mc6821_set_ca1_input(0, 1);
  EXPECT_EQ(r(CRA), 0x87);
  r(PA);
  EXPECT_EQ(r(CRA), 0x07);
  configure(false);
  w(CRA, 0x03);
  mc6821_set_ca1_input(0, 1);
  r(PA);
  EXPECT_EQ(r(CRA), 0x83);
  // Enabling a pending flag calls nothing.
  configure(false);
  w(CRB, 0x00);
  mc6821_set_cb1_input(0, 1);
  mc6821_set_cb1_input(0, 0);
  w(CRB, 0x01);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(r(CRB), 0x81);
}

TEST_F(Pia, C2InputEdgesAndFlagBit6) {
  w(CRB, 0x18);  // CB2 input, rising, enabled
  mc6821_0_cb2_w(0, 1);
  EXPECT_EQ(events, (Events{"IRQB"}));
  EXPECT_EQ(r(CRB), 0x58);
  w(CRB, 0x1c);
  r(PB);  // data read clears both flags
  EXPECT_EQ(r(CRB), 0x1c);
  // As an output, a CA2 level change is stored but sets no flag.
  configure(false);
  w(CRA, 0x38);
  events.clear();
  mc6821_0_ca2_w(0, 1);
  mc6821_0_ca2_w(0, 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(mc6821_0_ca2_r(0), 0);
  EXPECT_EQ(r(CRA) & 0x40, 0);
}

TEST_F(Pia, C2OutputModes) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, int>> steps;  // 'w' control A write, 'r' port A read, '1' CA1 level, 'c' control B, 'b' CB1, 'B' port B write, 'R' port B read
    Events want;
  };
  const Case cases[] = {
      {"strobe restored by CA1", {{'w', 0x24}, {'1', 1}, {'1', 0}, {'r', 0}}, {"CA2=1", "CA2=0"}},
      {"strobe restored at once", {{'w', 0x2c}, {'r', 0}}, {"CA2=1", "CA2=0", "CA2=1"}},
      {"CB2 strobe by a port B write", {{'c', 0x24}, {'b', 1}, {'b', 0}, {'R', 0}, {'B', 0}}, {"CB2=1", "CB2=0"}},
      {"manual levels", {{'w', 0x38}, {'w', 0x30}, {'w', 0x30}}, {"CA2=1", "CA2=0"}},
  };
  for (const Case& c : cases) {
    configure(false);
    for (auto [what, value] : c.steps) {
      switch (what) {
        case 'w': w(CRA, value); break;
        case 'r': r(PA); break;
        case '1': mc6821_set_ca1_input(0, value); break;
        case 'c': w(CRB, value); break;
        case 'b': mc6821_set_cb1_input(0, value); break;
        case 'B': w(PB, value); break;
        case 'R': r(PB); break;
      }
    }
    EXPECT_EQ(events, c.want) << c.name;
  }
}

TEST_F(Pia, StateFileRoundTrip) {
  MachineSandbox sandbox;
  StateDir dir;
  w(PA, 0xf0);
  w(CRA, 0x07);
  w(PA, 0x5a);
  mc6821_set_ca1_input(0, 1);
  mc6821_set_port_b_input(1, 0x33);
  StateFile* out = state_file_create("pia");
  ASSERT_NE(out, nullptr);
  mc6821_state_save(out);
  state_file_close(out);
  configure(false);
  StateFile* in = state_file_open("pia");
  ASSERT_NE(in, nullptr);
  mc6821_state_load(in);
  state_file_close(in);
  EXPECT_EQ(r(CRA), 0x87);
  EXPECT_EQ(r(PA), 0x50);
  EXPECT_EQ(mc6821_1_port_b_r(0), 0x33);
  EXPECT_EQ(mc6821_0_ca1_r(0), 1);
}

}  // namespace
