// MC6821 PIA: register access, control lines, strobes and interrupt flags.
#include "peripherals/mc6821.h"

#include <cstring>

#include "machine/state_file.h"

namespace {

// One side of a chip: port A with CA1/CA2, or port B with CB1/CB2.
struct PiaSide {
  // Kept between reads: without a port_in callback, reads use the value stored by the set_port
  // functions.
  uint8_t input;      // last value on the port's input pins
  uint8_t c1_input;   // last C1 level
  uint8_t c2_input;   // last C2 level (C2 an input)
  uint8_t output;     // output register
  uint8_t c2_output;  // level driven on C2 (C2 an output)
  uint8_t direction;  // 1 bits are outputs
  uint8_t control;    // as last written
  uint8_t irq1;       // set by an active C1 transition
  uint8_t irq2;       // set by an active C2 transition
  // Each callback may be null, and is tested before it is called.
  PiaInputCallback port_in, c1_in, c2_in;
  PiaOutputCallback port_out, c2_out;
  PiaIrqCallback irq;
};

struct PiaChip {
  PiaSide a, b;
};

// Control register bits.
constexpr uint8_t C1_IRQ_ENABLE = 0x01;
constexpr uint8_t C1_RISING = 0x02;
// Selects what the port address reaches: the data when set, the direction register when clear.
constexpr uint8_t DATA_SELECT = 0x04;
constexpr uint8_t C2_BIT3 = 0x08;  // input: IRQ enable; output: level / strobe restore
constexpr uint8_t C2_BIT4 = 0x10;  // input: rising edge; output: manual level
constexpr uint8_t C2_OUTPUT = 0x20;

// The configured chips; mc6821_configure starts them afresh.
struct Mc6821State {
  PiaChip chips[MC6821_MAX_CHIPS];
  int register_map[8];
  int configured_count;
};
Mc6821State state;

// The mask keeps every chip number inside the array, which works only while MC6821_MAX_CHIPS is a
// power of two.
PiaChip& chip_of(int chip) { return state.chips[chip & (MC6821_MAX_CHIPS - 1)]; }

// Calls the callback even when the level is unchanged; callers that want changes only test
// c2_output first.
void drive_c2(PiaSide& s, uint8_t level) {
  if (s.c2_out) s.c2_out(0, level);
  s.c2_output = level;
}

// The strobe of C2 in strobe mode made by a data access: C2 goes low, and
// back high at once when bit 3 asks for it.
void strobe_c2(PiaSide& s) {
  // Strobe mode is C2 as output with bit 4 clear. Control 0x2c gives a low-high pulse, while 0x24
  // leaves C2 low until c1_step sees the active C1 edge.
  if ((s.control & (C2_OUTPUT | C2_BIT4)) != C2_OUTPUT) return;
  if (s.c2_output == 1 && s.c2_out) s.c2_out(0, 0);
  s.c2_output = 0;
  if (s.control & C2_BIT3) drive_c2(s, 1);
}

// Takes a new C1 level. Only a change in the direction chosen by C1_RISING is active, so repeating
// a level does nothing. As the stored level starts at 0, a first high level counts as a rising
// edge.
void c1_step(PiaSide& s, int level) {
  const uint8_t l = level ? 1 : 0;
  if (l != s.c1_input && (l == 1) == ((s.control & C1_RISING) != 0)) {
    // The flag is set even with the interrupt disabled, so a program can poll it through the
    // control register.
    s.irq1 = 1;
    if ((s.control & C1_IRQ_ENABLE) && s.irq) s.irq();
    // Strobe mode restored by C1.
    if ((s.control & (C2_OUTPUT | C2_BIT4 | C2_BIT3)) == C2_OUTPUT) {
      if (s.c2_output == 0 && s.c2_out) s.c2_out(0, 1);
      s.c2_output = 1;
    }
  }
  s.c1_input = l;
}

// Works like c1_step for C2, but edges count only while C2 is an input.
void c2_step(PiaSide& s, int level) {
  const uint8_t l = level ? 1 : 0;
  if (!(s.control & C2_OUTPUT) && l != s.c2_input && (l == 1) == ((s.control & C2_BIT4) != 0)) {
    s.irq2 = 1;
    if ((s.control & C2_BIT3) && s.irq) s.irq();
  }
  // Stored in output mode too, so after a switch back to input the next level is compared with the
  // latest one, not an outdated one.
  s.c2_input = l;
}

// Reads the direction register or the data, depending on DATA_SELECT. Only a data read polls the
// pins and clears the interrupt flags.
int read_port(PiaSide& s) {
  if (!(s.control & DATA_SELECT)) return s.direction;
  if (s.port_in) s.input = static_cast<uint8_t>(s.port_in(0));
  // Output bits read back the register, input bits the pins: direction 0x0f, output 0xa5 and input
  // 0x3c give 0x05 | 0x30 = 0x35.
  const int value = (s.output & s.direction) | (s.input & ~s.direction & 0xff);
  s.irq1 = s.irq2 = 0;
  return value;
}

void write_port(PiaSide& s, int data) {
  const uint8_t d = static_cast<uint8_t>(data);
  if (s.control & DATA_SELECT) {
    // Stored in full even if some or all bits are inputs; those bits reach the callback once the
    // direction turns them into outputs.
    s.output = d;
    if (s.port_out && s.direction != 0) s.port_out(0, d & s.direction);
    return;
  }
  // A new direction exposes different register bits, so the output is sent again; an unchanged
  // direction sends nothing.
  if (d == s.direction) return;
  s.direction = d;
  if (s.port_out && d != 0) s.port_out(0, s.output & d);
}

int read_control(PiaSide& s) {
  // Polling comes first so that an edge since the last look shows in this very read; it may also
  // call the irq callback.
  if (s.c1_in) c1_step(s, s.c1_in(0));
  if (s.c2_in) c2_step(s, s.c2_in(0));
  int value = s.control;
  if (s.irq1) value |= 0x80;
  // irq2 is hidden while C2 is an output. Reading control clears neither flag; read_port does
  // that.
  if (s.irq2 && !(s.control & C2_OUTPUT)) value |= 0x40;
  return value;
}

void write_control(PiaSide& s, int data) {
  const uint8_t d = static_cast<uint8_t>(data);
  if (d & C2_OUTPUT) {
    // Bit 3 sets the line at once in both output modes, and the callback hears only changes.
    const uint8_t level = (d & C2_BIT3) ? 1 : 0;
    if (level != s.c2_output && s.c2_out) s.c2_out(0, level);
    s.c2_output = level;
  }
  s.control = d;
}

// Saves or loads one side as nine bytes. Their order is the stored format, so it must match
// between v and the assignments below. Callbacks are not saved, and loading calls none.
void state_side(StateFile* file, int chip, const char* name, PiaSide& s, bool load) {
  uint8_t v[9] = {s.input, s.c1_input, s.c2_input, s.output, s.c2_output, s.direction, s.control, s.irq1, s.irq2};
  if (!load) {
    state_write_UINT8(file, "mc6821", chip, name, v, 9);
    return;
  }
  state_load_UINT8(file, "mc6821", chip, name, v, 9);
  s.input = v[0];
  // Levels and flags are cut to 0 or 1 because the code compares them with exactly those values,
  // as strobe_c2 does with c2_output == 1.
  s.c1_input = v[1] & 1;
  s.c2_input = v[2] & 1;
  s.output = v[3];
  s.c2_output = v[4] & 1;
  s.direction = v[5];
  s.control = v[6];
  s.irq1 = v[7] & 1;
  s.irq2 = v[8] & 1;
}

}  // namespace

int mc6821_configure(const PiaConfig& config) {
  // Clears registers, flags and callbacks of all chips, so nothing of an earlier setup survives.
  state = Mc6821State{};
  // Clamped to 0..MC6821_MAX_CHIPS, which bounds the loops here and in the state functions. Chips
  // beyond the count keep null callbacks.
  state.configured_count = config.count < 0 ? 0 : config.count > MC6821_MAX_CHIPS ? MC6821_MAX_CHIPS : config.count;
  for (int i = 0; i < state.configured_count; ++i) {
    PiaChip& c = state.chips[i];
    c.a.port_in = config.port_a_input[i];
    c.a.c1_in = config.ca1_input[i];
    c.a.c2_in = config.ca2_input[i];
    c.a.port_out = config.port_a_output[i];
    c.a.c2_out = config.ca2_output[i];
    c.a.irq = config.irq_a[i];
    c.b.port_in = config.port_b_input[i];
    c.b.c1_in = config.cb1_input[i];
    c.b.c2_in = config.cb2_input[i];
    c.b.port_out = config.port_b_output[i];
    c.b.c2_out = config.cb2_output[i];
    c.b.irq = config.irq_b[i];
  }
  // Maps the low three bits of an offset to a register, so boards can wire the registers in a
  // different order.
  std::memcpy(state.register_map, config.register_map, sizeof state.register_map);
  return 1;
}

int mc6821_read(int chip, int offset) {
  PiaChip& c = chip_of(chip);
  switch (state.register_map[offset & 7]) {
    case MC6821_PORT_A: {
      // Noted before the read, because callbacks run inside read_port; the value is also taken
      // before the strobe can make a device change its pins.
      const bool data = c.a.control & DATA_SELECT;
      const int value = read_port(c.a);
      if (data) strobe_c2(c.a);  // reading port A data strobes CA2
      return value;
    }
    // Reading port B makes no strobe; CB2 is strobed by writes.
    case MC6821_PORT_B: return read_port(c.b);
    case MC6821_CONTROL_A: return read_control(c.a);
    case MC6821_CONTROL_B: return read_control(c.b);
    default: return 0;
  }
}

void mc6821_write(int chip, int offset, int data) {
  PiaChip& c = chip_of(chip);
  switch (state.register_map[offset & 7]) {
    case MC6821_PORT_A: write_port(c.a, data); break;
    case MC6821_PORT_B: {
      const bool data_selected = c.b.control & DATA_SELECT;
      // The data goes out before the strobe, so a device triggered by CB2 finds the new byte on
      // the port.
      write_port(c.b, data);
      if (data_selected) strobe_c2(c.b);  // writing port B data strobes CB2
      break;
    }
    case MC6821_CONTROL_A: write_control(c.a, data); break;
    case MC6821_CONTROL_B: write_control(c.b, data); break;
    default: break;
  }
}

// Stores pin levels without touching flags or callbacks. With a port_in callback, the next data
// read overwrites them.
void mc6821_set_port_a_input(int chip, int value) { chip_of(chip).a.input = static_cast<uint8_t>(value); }
void mc6821_set_port_b_input(int chip, int value) { chip_of(chip).b.input = static_cast<uint8_t>(value); }
// The control line setters go through the edge logic, so they can set flags, call irq and, for C1,
// end a strobe.
void mc6821_set_ca1_input(int chip, int level) { c1_step(chip_of(chip).a, level); }
void mc6821_set_cb1_input(int chip, int level) { c1_step(chip_of(chip).b, level); }
void mc6821_set_ca2_input(int chip, int level) { c2_step(chip_of(chip).a, level); }
void mc6821_set_cb2_input(int chip, int level) { c2_step(chip_of(chip).b, level); }

void mc6821_state_save(StateFile* file) {
  for (int i = 0; i < state.configured_count; ++i) {
    state_side(file, i, "a", state.chips[i].a, false);
    state_side(file, i, "b", state.chips[i].b, false);
  }
}

// Covers only the configured chips, so mc6821_configure must run first; it would also wipe what
// was loaded.
void mc6821_state_load(StateFile* file) {
  for (int i = 0; i < state.configured_count; ++i) {
    state_side(file, i, "a", state.chips[i].a, true);
    state_side(file, i, "b", state.chips[i].b, true);
  }
}

// Makes the handlers of one chip with its number built in. The port_a_r and port_b_r forms return
// the stored pin value without polling or clearing flags, unlike mc6821_read. N indexes the array
// unmasked, so MC6821_MAX_CHIPS must exceed the highest number used below.
#define MC6821_CHIP_HANDLERS(N)                                                                 \
  int mc6821_##N##_r(int offset) { return mc6821_read(N, offset); }                             \
  void mc6821_##N##_w(int offset, int data) { mc6821_write(N, offset, data); }                  \
  void mc6821_##N##_port_a_w(int, int data) { mc6821_set_port_a_input(N, data); }               \
  void mc6821_##N##_port_b_w(int, int data) { mc6821_set_port_b_input(N, data); }               \
  int mc6821_##N##_port_a_r(int) { return state.chips[N].a.input; }                             \
  int mc6821_##N##_port_b_r(int) { return state.chips[N].b.input; }                             \
  void mc6821_##N##_ca1_w(int, int data) { c1_step(state.chips[N].a, data); }                   \
  void mc6821_##N##_ca2_w(int, int data) { c2_step(state.chips[N].a, data); }                   \
  void mc6821_##N##_cb1_w(int, int data) { c1_step(state.chips[N].b, data); }                   \
  void mc6821_##N##_cb2_w(int, int data) { c2_step(state.chips[N].b, data); }                   \
  int mc6821_##N##_ca1_r(int) { return state.chips[N].a.c1_input; }                             \
  int mc6821_##N##_ca2_r(int) { return state.chips[N].a.c2_input; }                             \
  int mc6821_##N##_cb1_r(int) { return state.chips[N].b.c1_input; }                             \
  int mc6821_##N##_cb2_r(int) { return state.chips[N].b.c2_input; }
MC6821_CHIP_HANDLERS(0)
MC6821_CHIP_HANDLERS(1)
MC6821_CHIP_HANDLERS(2)
MC6821_CHIP_HANDLERS(3)
MC6821_CHIP_HANDLERS(4)
MC6821_CHIP_HANDLERS(5)
MC6821_CHIP_HANDLERS(6)
MC6821_CHIP_HANDLERS(7)
#undef MC6821_CHIP_HANDLERS
