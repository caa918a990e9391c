/*
 * Checks how port definitions and scripted host input turn into the values a program reads. Tests
 * install a list of entries with use(), hold keys or sticks through the input script, compute a
 * frame and compare the fetched port. Digital entries are settled by the frame's computation,
 * while a dial or paddle moves as it is fetched, so the number of reads matters there. The port
 * list, coin locks, options and script are globals that the fixture sets up anew.
 */
#include "input/input_ports.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/coins.h"
#include "driver.h"
#include "host/input.h"
#include "host/options.h"
#include "input/input_log.h"

namespace {

// Host key codes used below.
constexpr int KEY_UP = 0x48, KEY_DOWN = 0x50, KEY_LEFT = 0x4b, KEY_RIGHT = 0x4d;
constexpr int KEY_CTRL = 0x1d, KEY_COIN1 = 0x04;

class InputPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_def = MachineDefinition{};
    machine_def.frame_rate = 60;
    machine_def.vblank_duration = 2500;
    Machine->machine = &machine_def;
    inputport_defaults_reset();
    coins_reset();
    inplog_detach();
    // Cleared here because the bindings test turns it on and leaves it on.
    options.cheat = 0;
    input_script_begin();
  }
  void TearDown() override {
    input_script_end();
    Machine->input_ports = nullptr;
    Machine->machine = nullptr;
  }
  // Installs a live copy of a definition and starts its analog values anew.
  void use(std::vector<InputPort> ports) {
    // Machine->input_ports points into this vector's buffer, so live must not grow or be replaced
    // without setting the pointer again.
    live = std::move(ports);
    Machine->input_ports = live.data();
    input_ports_state_reset();
  }
  // One frame: the computation, then the end of the vertical blank.
  int frame(int port = 0) {
    // The fetch sits between the two calls because input_ports_post_vblank turns the vblank bits
    // back.
    input_ports_compute_frame();
    int v = input_port_fetch(port);
    input_ports_post_vblank();
    return v;
  }
  MachineDefinition machine_def{};
  std::vector<InputPort> live;
};

InputPort entry(uint16_t mask, uint16_t def, uint32_t type, uint16_t key = IP_KEY_DEFAULT,
                uint16_t joy = IP_JOY_DEFAULT) {
  return {mask, def, type, IP_NAME_DEFAULT, key, joy};
}
InputPort port_start() { return {0, 0, IPT_PORT, nullptr, 0, 0}; }
InputPort port_end() { return {0, 0, IPT_END, nullptr, 0, 0}; }
// An extension follows its analog entry and reuses the fields: the mask holds the minimum, the
// default the maximum. Sensitivity, delta and clip take one byte each above the type's low byte,
// so they must stay within 0 to 255; 100 and 4 add 0x046400.
InputPort extension(uint16_t min, uint16_t max, int sensitivity, int delta, int clip = 0) {
  return {min, max, IPT_EXTENSION | uint32_t(sensitivity) << 8 | uint32_t(delta) << 16 | uint32_t(clip) << 24,
          IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT};
}

TEST_F(InputPortTest, ActiveLowButtonReadsClearedBitWhileHeld) {
  // The first entry holds the other fifteen bits at 1. A held button inverts its own bit of the
  // default: 0xffff ^ 0x10 = 0xffef.
  use({port_start(), entry(0xffef, 0xffff, IPT_UNKNOWN), entry(0x10, 0xffff, IPT_BUTTON1), port_end()});
  EXPECT_EQ(frame(), 0xffff);
  input_script_key(KEY_CTRL, 1);
  EXPECT_EQ(frame(), 0xffef);
  input_script_key(KEY_CTRL, 0);
  EXPECT_EQ(frame(), 0xffff);
}

TEST_F(InputPortTest, JoystickDirectionsFollowPressStamps) {
  // Bits: up 1, down 2, left 4, right 8; active high for readability.
  struct Step {
    std::vector<int> press, release;
    int expected;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"opposites cancel", 0, {{{KEY_UP, KEY_DOWN}, {}, 0}}},
      {"opposites cancel after one is held", 0, {{{KEY_LEFT}, {}, 4}, {{KEY_RIGHT}, {}, 0}}},
      {"eight-way diagonal", 0, {{{KEY_UP}, {}, 1}, {{KEY_RIGHT}, {}, 9}}},
      {"four-way: the later direction wins", IPF_4WAY, {{{KEY_UP}, {}, 1}, {{KEY_RIGHT}, {}, 8}}},
      {"four-way: same frame, up counts as latest", IPF_4WAY, {{{KEY_UP, KEY_RIGHT}, {}, 1}}},
      {"four-way: release returns to the held one", IPF_4WAY,
       {{{KEY_UP}, {}, 1}, {{KEY_RIGHT}, {}, 8}, {{}, {KEY_RIGHT}, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the keys still held from the case before.
    input_script_begin();
    use({port_start(), entry(1, 0, IPT_JOYSTICK_UP | c.flags), entry(2, 0, IPT_JOYSTICK_DOWN | c.flags),
         entry(4, 0, IPT_JOYSTICK_LEFT | c.flags), entry(8, 0, IPT_JOYSTICK_RIGHT | c.flags), port_end()});
    // A frame with nothing held, so that the first step is a new press.
    frame();
    // Steps build on each other: a key stays held until a release list names it, which is how UP
    // and then RIGHT give 1 | 8 = 9 in the eight-way case.
    for (const Step& s : c.steps) {
      for (int k : s.press) input_script_key(k, 1);
      for (int k : s.release) input_script_key(k, 0);
      EXPECT_EQ(frame(), s.expected);
    }
  }
}

TEST_F(InputPortTest, JoystickStickCodesDriveDirections) {
  use({port_start(), entry(1, 0, IPT_JOYSTICK_UP), entry(8, 0, IPT_JOYSTICK_RIGHT),
       entry(0x10, 0, IPT_BUTTON1), port_end()});
  input_script_joystick_count(1);
  input_script_joystick(0)->up = 1;
  input_script_joystick(0)->buttons[0] = 1;
  EXPECT_EQ(frame(), 0x11);
}

TEST_F(InputPortTest, ImpulseGivesOnePulsePerPress) {
  // 2 << 8 is the pulse length in frames; the default of 0xff makes an active bit read 0.
  use({port_start(), entry(0x01, 0xff, IPT_BUTTON1 | IPF_IMPULSE | (2 << 8)), port_end()});
  // Frames in which the bit is active, for a press held `held` of `total` frames.
  auto pulse_frames = [&](int held, int total) {
    int active = 0;
    for (int i = 0; i < total; ++i) {
      input_script_key(KEY_CTRL, i < held);
      active += (frame() & 1) == 0;
    }
    return active;
  };
  EXPECT_EQ(pulse_frames(10, 10), 2);
  // One frame released, since the key was held to the end of the run above and a pulse needs a
  // fresh press.
  EXPECT_EQ(pulse_frames(0, 1), 0);
  EXPECT_EQ(pulse_frames(1, 4), 2) << "a short press still gives the whole pulse";
  EXPECT_EQ(pulse_frames(10, 12), 2) << "a new press after a release pulses again";
}

TEST_F(InputPortTest, ToggleFlipsOnEachPressAndHolds) {
  use({port_start(), entry(0x04, 0x04, IPT_BUTTON1 | IPF_TOGGLE), port_end()});
  const int held[] = {0, 1, 1, 1, 0, 0, 1, 0, 1};
  // Presses start at frames 1, 6 and 8, and each flips the bit: 4 to 0, back to 4, then 0. Holding
  // and releasing change nothing.
  const int expected[] = {4, 0, 0, 0, 0, 0, 4, 4, 0};
  for (size_t i = 0; i < std::size(held); ++i) {
    input_script_key(KEY_CTRL, held[i]);
    EXPECT_EQ(frame(), expected[i]) << "frame " << i;
  }
  EXPECT_EQ(live[1].default_value, 0) << "the live entry keeps the toggled state";
}

TEST_F(InputPortTest, LockedCoinSlotIgnoresPresses) {
  use({port_start(), entry(0x01, 0x01, IPT_COIN1), port_end()});
  input_script_key(KEY_COIN1, 1);
  coin_slot_lock_w(0, 1);
  // The key stays down across both frames; only the lock differs.
  EXPECT_EQ(frame(), 1);
  coin_slot_lock_w(0, 0);
  EXPECT_EQ(frame(), 0);
}

TEST_F(InputPortTest, VblankBitsAreInvertedUntilTheEndOfTheVblank) {
  // The mask spans bits 7 and 8, so restoring just the low byte would give 0x0080.
  use({port_start(), entry(0x0180, 0xffff, IPT_VBLANK), port_end()});
  input_ports_compute_frame();
  EXPECT_EQ(input_port_fetch(0), 0x0000);
  input_ports_post_vblank();
  EXPECT_EQ(input_port_fetch(0), 0x0180) << "bits above the low byte come back too";
}

TEST_F(InputPortTest, DialKeepsItsValueWithinAFrame) {
  use({port_start(), entry(0xff, 0x80, IPT_DIAL), extension(0, 0xff, 100, 4), port_end()});
  input_ports_compute_frame();
  EXPECT_EQ(input_port_fetch(0), 0x80);
  EXPECT_EQ(input_port_fetch(0), 0x80);
  input_script_key(KEY_RIGHT, 1);
  // No new frame is computed here: the fetch itself looks at the key and adds the delta of 4.
  EXPECT_EQ(input_port_fetch(0), 0x84);
  EXPECT_EQ(input_port_fetch(0), 0x88) << "each read with the key held moves by the delta";
}

TEST_F(InputPortTest, PaddleStaysInsideItsRange) {
  use({port_start(), entry(0xff, 0x80, IPT_PADDLE), extension(0x10, 0xf0, 100, 7), port_end()});
  input_ports_compute_frame();
  for (int key : {KEY_RIGHT, KEY_LEFT}) {
    input_script_key(key, 1);
    int last = 0;
    // From 0x80 the upper end is 112 away, 16 steps of 7, and from there down to 0x10 it is 224,
    // 32 steps. 100 reads go well past either end and show that the value stays there.
    for (int i = 0; i < 100; ++i) {
      last = input_port_fetch(0);
      ASSERT_GE(last, 0x10);
      ASSERT_LE(last, 0xf0);
    }
    EXPECT_EQ(last, key == KEY_RIGHT ? 0xf0 : 0x10);
    input_script_key(key, 0);
  }
}

TEST_F(InputPortTest, AnalogSensitivityCentringReverseAndClip) {
  struct Case {
    const char* name;
    uint32_t flags;
    int sensitivity, delta, clip;
    int presses;  // reads with RIGHT held
    int expected_held, expected_after_release;
  };
  // Three reads of 4 add 12, 0x80 to 0x8c. Half sensitivity adds 6, reverse subtracts the 12, and
  // the clip cuts 10 to 3 in each of two reads, so 6. Centring starts every read from the default,
  // so three reads still give 0x84 and one without the key gives 0x80.
  const Case cases[] = {
      {"full sensitivity", 0, 100, 4, 0, 3, 0x8c, 0x8c},
      {"half sensitivity moves the field half as far", 0, 50, 4, 0, 3, 0x86, 0x86},
      {"reverse", IPF_REVERSE, 100, 4, 0, 3, 0x74, 0x74},
      {"clip limits each step", 0, 100, 10, 3, 2, 0x86, 0x86},
      {"centring returns to the default", IPF_CENTER, 100, 4, 0, 3, 0x84, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input_script_begin();
    use({port_start(), entry(0xff, 0x80, IPT_DIAL | c.flags), extension(0, 0xff, c.sensitivity, c.delta, c.clip),
         port_end()});
    input_ports_compute_frame();
    input_script_key(KEY_RIGHT, 1);
    int v = 0;
    for (int i = 0; i < c.presses; ++i) v = input_port_fetch(0);
    EXPECT_EQ(v, c.expected_held);
    input_script_key(KEY_RIGHT, 0);
    EXPECT_EQ(input_port_fetch(0), c.expected_after_release);
  }
}

TEST_F(InputPortTest, AnalogStickAndTrackballFollowTheHost) {
  // Stick: the position (out of 128) sets the field along the curve between
  // the default and the end of the range.
  struct Case {
    int position, expected;
  };
  // The range has 127 steps above the default and 128 below: 64 gives 0x80 + 127 * 64 / 128 = 0xbf
  // with the fraction dropped, and -128 reaches 0.
  for (const Case& c : {Case{64, 0xbf}, Case{127, 0xfe}, Case{-128, 0x00}, Case{-64, 0x40}}) {
    input_script_begin();
    use({port_start(), entry(0xff, 0x80, IPT_AD_STICK_X), extension(0, 0xff, 100, 4), port_end()});
    input_script_joystick_count(1);
    input_script_joystick(0)->x = c.position;
    input_ports_post_vblank();
    input_ports_post_vblank();
    input_ports_compute_frame();
    EXPECT_EQ(input_port_fetch(0), c.expected) << c.position;
  }
  // Trackball: the mouse motion of a frame is added to the field.
  input_script_begin();
  use({port_start(), entry(0xff, 0x20, IPT_TRACKBALL_X), extension(0, 0xff, 100, 1), port_end()});
  input_ports_compute_frame();
  // The motion is scripted once and must count once: after three frames and an extra read the
  // field is 0x20 + 10 = 0x2a, not 10 more per frame.
  input_script_mouse(0, 10, 0);
  for (int f = 0; f < 3; ++f) {
    input_ports_post_vblank();
    input_ports_compute_frame();
    input_port_fetch(0);
  }
  EXPECT_EQ(input_port_fetch(0), 0x2a);
}

TEST_F(InputPortTest, ZeroSensitivityDoesNotDivideByZero) {
  use({port_start(), entry(0xff, 0x40, IPT_PADDLE), extension(0, 0xff, 0, 1), port_end()});
  input_ports_compute_frame();
  EXPECT_EQ(input_port_fetch(0), 0x40);
}

TEST_F(InputPortTest, BindingsResolvePreviousDefaultAndDisabledEntries) {
  use({port_start(),
       entry(1, 0, IPT_BUTTON2 | IPF_PLAYER2),                   // 1: default row
       entry(2, 0, IPT_BUTTON1, 0x2c, 7),                        // 2: own codes
       entry(4, 0, IPT_BUTTON3, IP_KEY_PREVIOUS, IP_JOY_PREVIOUS),  // 3: repeats 2
       entry(8, 0, IPT_BUTTON1 | IPF_UNUSED),                    // 4: no control
       entry(16, 0, IPT_BUTTON1 | IPF_CHEAT),                    // 5: cheat only
       entry(0xff, 0, IPT_TRACKBALL_Y), extension(0, 0xff, 100, 1),  // 6, 7
       {0, 0, IPT_PORT, nullptr, IP_KEY_PREVIOUS, 0},            // 8: stops the walk
       entry(1, 0, IPT_BUTTON1, IP_KEY_PREVIOUS, 0),             // 9
       port_end()});
  EXPECT_EQ(input_port_key_binding(&live[1]), 0x1f);
  EXPECT_EQ(input_port_joystick_binding(&live[1]), 21);
  // PREVIOUS walks back to entry 2 and takes its key and stick codes.
  EXPECT_EQ(input_port_key_binding(&live[3]), 0x2c);
  EXPECT_EQ(input_port_joystick_binding(&live[3]), 7);
  EXPECT_EQ(input_port_key_binding(&live[4]), IP_KEY_NONE);
  EXPECT_EQ(input_port_key_binding(&live[5]), IP_KEY_NONE);
  options.cheat = 1;
  EXPECT_EQ(input_port_key_binding(&live[5]), 0x1d);
  EXPECT_EQ(input_port_key_binding(&live[6]), 0x48) << "decrease: the analog kind's row";
  EXPECT_EQ(input_port_key_binding(&live[7]), 0x50) << "increase: the row after it";
  EXPECT_STREQ(input_port_display_name(&live[7]), "Track Y");
  EXPECT_STREQ(input_port_display_name(&live[1]), "P2 Button 2");
  // The walk back from entry 9 ends at the port start, although that row itself says PREVIOUS, so
  // no code is found.
  EXPECT_EQ(input_port_key_binding(&live[9]), IP_KEY_NONE);
}

TEST_F(InputPortTest, DefinitionWithoutPortStartComputesNothing) {
  use({entry(1, 1, IPT_BUTTON1), port_end()});
  input_ports_compute_frame();
  // The button's default is 1, but without a port start it belongs to no port. Port numbers
  // outside 0 to 15 read as 0 too.
  EXPECT_EQ(input_port_fetch(0), 0);
  EXPECT_EQ(input_port_fetch(-1), 0);
  EXPECT_EQ(input_port_fetch(16), 0);
}

TEST_F(InputPortTest, PortsBeyondSixteenAndEntriesBeyondTheStateTableAreSafe) {
  std::vector<InputPort> ports;
  // 20 ports of 101 entries: the button of port p is entry p * 101 + 1.
  // (Bit 8: clear of the autofire switches and buttons.)
  for (int p = 0; p < 20; ++p) {
    ports.push_back(port_start());
    ports.push_back(entry(0x100, 0x100, IPT_BUTTON1 | IPF_IMPULSE | (1 << 8)));
    for (int i = 0; i < 99; ++i) ports.push_back({0, 0, IPT_DIPSWITCH_SETTING, "x", IP_KEY_NONE, IP_JOY_NONE});
  }
  ports.push_back(port_end());
  // Port 10's button is entry 10 * 101 + 1 = 1011 and port 11's is 1112, so the state table ends
  // between them. Past its end the held key has no effect and the default 0x100 stays.
  use(ports);
  input_script_key(KEY_CTRL, 1);
  input_ports_compute_frame();
  EXPECT_EQ(input_port_fetch(0), 0);
  EXPECT_EQ(input_port_fetch(10), 0) << "entry 1011 still has its state";
  EXPECT_EQ(input_port_fetch(11), 0x100) << "entries past the state table have no control";
}

TEST_F(InputPortTest, DefaultTableHasItsRowsInOrder) {
  int rows = 0;
  while (inputport_defaults[rows].type != IPT_END) ++rows;
  EXPECT_EQ(rows, INPUT_PORT_DEFAULT_ROWS);
  EXPECT_STREQ(inputport_defaults[0].name, "Coin A");
  EXPECT_STREQ(inputport_defaults[9].name, "P1 Up");
  EXPECT_STREQ(inputport_defaults[rows - 1].name, "UNKNOWN");
  // The last analog row is the increase half of its pair, marked by IPT_EXTENSION added to the
  // type.
  EXPECT_EQ(inputport_defaults[rows - 2].type, (IPT_AD_STICK_Y + IPT_EXTENSION) | IPF_PLAYER4);
}

}  // namespace
