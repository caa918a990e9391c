// Z80 PIO: control words, the CPU and device sides of the handshake, and the
// daisy-chain interrupt states.
#include "peripherals/z80pio.h"

#include "log.h"
#include "machine/state_file.h"

namespace {

// Models both ports of a single chip, whose shared state answers only after pio_setup. Control
// writes set modes, masks and vectors, while the CPU's data accesses and the device's port
// accesses each latch a byte and move the ready flag in opposite directions. From that flag, or
// from the line levels in bit-control mode, update_request derives a port's request as a level and
// reports changes to irq_output. The daisy-chain functions add and remove the in-service bit on
// top, with port A ahead of port B.
constexpr int PORT_A = 0, PORT_B = 1;
constexpr int MODE_OUTPUT = 0, MODE_INPUT = 1, MODE_BIDIRECTIONAL = 2, MODE_BIT_CONTROL = 3;
constexpr int MODE_AWAITING_IO_SELECT = 0x13;  // mode 3 until its I/O select word

// Interrupt control bits.
constexpr int PIO_INT_ENABLE = 0x80;
constexpr int PIO_INT_AND = 0x40;
constexpr int PIO_INT_HIGH = 0x20;
constexpr int PIO_INT_MASK_FOLLOWS = 0x10;

constexpr int REQUESTED = 0x01;
constexpr int IN_SERVICE = 0x02;

struct PioChip {
  int vector[2];
  PioIrqCallback irq_output;
  PioSpareCallback spare_0, spare_1;
  int mode[2];
  // Holds only bits 7 to 4 of the control word, including the flag that a mask byte is still due.
  int interrupt_control[2];
  // A set bit excludes the line from the bit-control condition.
  int mask[2];
  // A set bit makes the line an input, a clear bit an output.
  int io_select[2];
  // 1 while the port waits for the device, 0 once the device has strobed; 0 is what requests an
  // interrupt outside bit-control mode.
  int ready[2];
  int input[2];
  int output[2];
  int interrupt_state[2];
};

// The one chip; pio_setup starts it afresh.
struct PioState {
  PioChip pio;
  bool configured;
};
PioState state;

PioChip* chip_of(int chip) { return state.configured && chip == 0 ? &state.pio : nullptr; }
int port_of(int port) { return port == 0 ? PORT_A : PORT_B; }
char letter(int p) { return p == PORT_A ? 'A' : 'B'; }

// Port A is applied last because it has priority: in service, it hides everything from port B. A
// port in service contributes only that bit, without its own request. A requested and B in service
// give 3; A in service gives 2 whatever B holds.
int combined_state(const PioChip& c) {
  int combined = (c.interrupt_state[PORT_B] & IN_SERVICE) ? IN_SERVICE : c.interrupt_state[PORT_B];
  combined = (c.interrupt_state[PORT_A] & IN_SERVICE) ? IN_SERVICE : combined | c.interrupt_state[PORT_A];
  return combined;
}

void report(const PioChip& c) {
  if (c.irq_output) c.irq_output(combined_state(c));
}

// Bit-control condition: the input lines that are neither masked nor
// outputs, at their active level, all of them (AND) or any (OR). With AND
// and no line taking part nothing is requested.
int bit_control_condition(const PioChip& c, int p) {
  const int lines = c.io_select[p] & ~c.mask[p] & 0xff;
  const int active = ((c.interrupt_control[p] & PIO_INT_HIGH) ? c.input[p] : ~c.input[p]) & lines;
  if (c.interrupt_control[p] & PIO_INT_AND) return lines != 0 && active == lines;
  return active != 0;
}

// The request is recomputed from scratch each time, so it also disappears by itself when the
// handshake moves on or interrupts are disabled. Call it after changing the mode, the ready flag,
// the input or the enable bit.
void update_request(PioChip& c, int p) {
  int request = 0;
  if (c.interrupt_control[p] & PIO_INT_ENABLE) {
    if (c.mode[p] == MODE_BIT_CONTROL) {
      request = bit_control_condition(c, p);
      // While port A is bidirectional, its input handshake uses port B's ready flag, so a byte
      // arriving on A requests through B even though B is in bit-control mode.
      if (p == PORT_B && c.mode[PORT_A] == MODE_BIDIRECTIONAL && c.ready[PORT_B] == 0) request = 1;
    } else {
      request = c.ready[p] == 0;
    }
  }
  const int old = c.interrupt_state[p];
  // The in-service bit must survive here; only pio_daisy_reti or a reset ends a service.
  c.interrupt_state[p] = (old & ~REQUESTED) | request;
  if (c.interrupt_state[p] != old) report(c);
}

}  // namespace

void pio_update_request(int port) { if (state.configured) update_request(state.pio, port_of(port)); }

void pio_setup(const PioConfig& config) {
  state = PioState{};
  state.configured = config.chip_count >= 1;
  if (!state.configured) return;
  state.pio.irq_output = config.irq_output[0];
  state.pio.spare_0 = config.spare_0[0];
  state.pio.spare_1 = config.spare_1[0];
  // Last, because the reset reports through the callback stored above.
  pio_reset(0);
}

// Vector, I/O select and the latched input keep their values.
void pio_reset(int chip) {
  PioChip* c = chip_of(chip);
  if (!c) return;
  for (int p = PORT_A; p <= PORT_B; ++p) {
    // Every line is masked, so none takes part in the bit-control condition until a control word
    // clears the mask.
    c->mask[p] = 0xff;
    c->interrupt_control[p] = 0;
    c->mode[p] = MODE_INPUT;
    c->ready[p] = 0;
    c->output[p] = 0;
    c->interrupt_state[p] = 0;
  }
  report(*c);
}

void pio_0_reset() { pio_reset(0); }

void pio_control_w(int chip, int port, int data) {
  PioChip* c = chip_of(chip);
  if (!c) return;
  const int p = port_of(port);
  data &= 0xff;
  // The two follow-up bytes are tested before decoding, since either may look like a command. The
  // I/O select comes first when both are due.
  if (c->mode[p] == MODE_AWAITING_IO_SELECT) {
    c->io_select[p] = data;
    c->mode[p] = MODE_BIT_CONTROL;
    return;
  }
  if (c->interrupt_control[p] & PIO_INT_MASK_FOLLOWS) {
    c->mask[p] = data;
    c->interrupt_control[p] &= ~PIO_INT_MASK_FOLLOWS;
    if (log_is_open()) log_write("PIO-%c interrupt mask %02x\n", letter(p), data);
    return;
  }
  // The low four bits choose the command. 0x4f selects mode 1, input; 0xcf selects mode 3 and
  // makes the next byte the I/O select; 0x97 enables interrupts and makes the next byte the mask.
  switch (data & 0x0f) {
    case 0x07:  // interrupt control word
      c->interrupt_control[p] = data & 0xf0;
      // Without a mask byte to follow, all input lines are monitored.
      c->mask[p] = 0;
      if (log_is_open()) log_write("PIO-%c Controll %02x\n", letter(p), data);
      break;
    case 0x0f:  // mode word
      c->mode[p] = data >> 6;
      if (c->mode[p] == MODE_BIT_CONTROL) c->mode[p] = MODE_AWAITING_IO_SELECT;
      if (log_is_open()) log_write("PIO-%c Mode %x\n", letter(p), c->mode[p]);
      break;
    case 0x03:  // interrupt enable word
      // Only the enable bit changes: 0x83 enables and 0x03 disables, while the AND and
      // active-level choices stay.
      c->interrupt_control[p] = (c->interrupt_control[p] & 0x7f) | (data & 0x80);
      if (log_is_open()) log_write("PIO-%c enable %02x\n", letter(p), data & 0x80);
      break;
    default:
      // Any even byte is a vector; odd bytes that match no command above are only logged.
      if (!(data & 1)) {
        c->vector[p] = data;
        if (log_is_open()) log_write("PIO-%c vector %02x\n", letter(p), data);
      } else if (log_is_open()) {
        log_write("PIO-%c illegal command %02x\n", letter(p), data);
      }
      break;
  }
  update_request(*c, p);
}

int pio_control_r(int chip, int port) {
  if (!chip_of(chip)) return 0;
  if (log_is_open()) log_write("PIO-%c controll read\n", letter(port_of(port)));
  return 0;
}

void pio_data_w(int chip, int port, int data) {
  PioChip* c = chip_of(chip);
  if (!c) return;
  const int p = port_of(port);
  // Latched in every mode, so a byte written in input mode is already there when the port is
  // switched to output.
  c->output[p] = data & 0xff;
  switch (c->mode[p]) {
    case MODE_OUTPUT:
    case MODE_BIDIRECTIONAL:
      // The byte now waits for the device, which withdraws the request until pio_port_r takes it.
      c->ready[p] = 1;
      update_request(*c, p);
      break;
    case MODE_AWAITING_IO_SELECT:
      if (log_is_open()) log_write("PIO-%c data write,bad mode\n", letter(p));
      break;
    default: break;
  }
}

int pio_data_r(int chip, int port) {
  PioChip* c = chip_of(chip);
  if (!c) return 0;
  const int p = port_of(port);
  switch (c->mode[p]) {
    case MODE_OUTPUT: return c->output[p];
    case MODE_INPUT:
      // Reading empties the port: the request drops, and the next device strobe can raise it
      // again.
      c->ready[p] = 1;
      update_request(*c, p);
      return c->input[p];
    case MODE_BIDIRECTIONAL:
      // The input handshake of bidirectional mode runs on port B's lines.
      if (p == PORT_B && log_is_open()) log_write("PIO-B mode 2 \n");
      // Port B's flag is used whichever port is read, leaving port A's own flag to the output
      // direction.
      c->ready[PORT_B] = 1;
      update_request(*c, PORT_B);
      return c->input[p];
    // Input lines come from the device, the others from the output latch: I/O select 0xf0, input
    // 0xa5 and output 0x3c read as 0xac.
    case MODE_BIT_CONTROL: return (c->io_select[p] & c->input[p]) | (~c->io_select[p] & c->output[p] & 0xff);
    default:
      if (log_is_open()) log_write("PIO-%c data read,bad mode\n", letter(p));
      return 0;
  }
}

void pio_port_w(int chip, int port, int data) {
  PioChip* c = chip_of(chip);
  if (!c) return;
  const int p = port_of(port);
  c->input[p] = data & 0xff;
  switch (c->mode[p]) {
    case MODE_OUTPUT:
      if (log_is_open()) log_write("PIO-%c OUTPUT mode and data write\n", letter(p));
      break;
    case MODE_INPUT:
      // The strobe marks a byte as waiting for the CPU, which requests an interrupt if enabled;
      // pio_data_r clears it.
      c->ready[p] = 0;
      update_request(*c, p);
      break;
    case MODE_BIDIRECTIONAL:
      c->ready[PORT_B] = 0;
      update_request(*c, PORT_B);
      break;
    // No handshake in this mode: the new line levels alone decide the request.
    case MODE_BIT_CONTROL: update_request(*c, p); break;
    default: break;
  }
}

int pio_port_r(int chip, int port) {
  PioChip* c = chip_of(chip);
  if (!c) return 0;
  const int p = port_of(port);
  switch (c->mode[p]) {
    case MODE_OUTPUT:
    case MODE_BIDIRECTIONAL:
      // The device has taken the byte, so the port requests the next one from the CPU. In
      // bidirectional mode this is the output half, on the port's own flag.
      c->ready[p] = 0;
      update_request(*c, p);
      return c->output[p];
    case MODE_INPUT:
      if (log_is_open()) log_write("PIO-%c INPUT mode and data read\n", letter(p));
      return c->output[p];
    case MODE_BIT_CONTROL: return (c->io_select[p] & c->input[p]) | (~c->io_select[p] & c->output[p] & 0xff);
    default: return c->output[p];
  }
}

// Only the low two bits count: 0 is A data, 1 A control, 2 B data and 3 B control.
void pio_0_register_w(int offset, int data) {
  const int port = (offset & 2) ? PORT_B : PORT_A;
  if (offset & 1)
    pio_control_w(0, port, data);
  else
    pio_data_w(0, port, data);
}

int pio_0_register_r(int offset) {
  const int port = (offset & 2) ? PORT_B : PORT_A;
  return (offset & 1) ? pio_control_r(0, port) : pio_data_r(0, port);
}

void pio_0_porta_w(int, int data) { pio_port_w(0, PORT_A, data); }
void pio_0_portb_w(int, int data) { pio_port_w(0, PORT_B, data); }
int pio_0_porta_r(int) { return pio_port_r(0, PORT_A); }
int pio_0_portb_r(int) { return pio_port_r(0, PORT_B); }

int pio_daisy_accept(int chip) {
  PioChip* c = chip_of(chip);
  if (!c) return 0xff;  // no such device: nothing changes
  int chosen = PORT_A;
  // The request bit stays alongside in service, because it follows the handshake and is withdrawn
  // by update_request once the handler serves the port.
  if (c->interrupt_state[PORT_A] == REQUESTED) c->interrupt_state[PORT_A] = REQUESTED | IN_SERVICE;
  // Port B is considered only when A has neither a request nor a service. If neither port
  // requests, A's vector is returned.
  if (c->interrupt_state[PORT_A] == 0) {
    if (c->interrupt_state[PORT_B] == REQUESTED) {
      c->interrupt_state[PORT_B] = REQUESTED | IN_SERVICE;
      chosen = PORT_B;
    } else if (log_is_open()) {
      log_write("PIO entry INT : non IRQ\n");
    }
  }
  report(*c);
  return c->vector[chosen];
}

void pio_daisy_reti(int chip) {
  PioChip* c = chip_of(chip);
  if (!c) return;
  // Port A's service ends first when both are active. A request still standing shows up in the
  // report again and can interrupt anew.
  if (c->interrupt_state[PORT_A] & IN_SERVICE)
    c->interrupt_state[PORT_A] &= ~IN_SERVICE;
  else
    c->interrupt_state[PORT_B] &= ~IN_SERVICE;
  report(*c);
}

void pio_state_save(StateFile* file) {
  if (!state.configured) return;
  const PioChip& c = state.pio;
  for (int p = PORT_A; p <= PORT_B; ++p) {
    // The order of these nine values is the saved format; pio_state_load reads them back by index.
    const int32_t v[9] = {c.vector[p], c.mode[p],  c.interrupt_control[p], c.mask[p],           c.io_select[p],
                          c.ready[p],  c.input[p], c.output[p],            c.interrupt_state[p]};
    state_write_INT32(file, "z80pio", 0, p == PORT_A ? "a" : "b", v, 9);
  }
}

void pio_state_load(StateFile* file) {
  if (!state.configured) return;
  PioChip& c = state.pio;
  for (int p = PORT_A; p <= PORT_B; ++p) {
    int32_t v[9] = {};
    state_load_INT32(file, "z80pio", 0, p == PORT_A ? "a" : "b", v, 9);
    // The file is untrusted: every value is cut to its range.
    c.vector[p] = v[0] & 0xff;
    // Masking 0x13 with 3 would give plain bit control, and the I/O select byte still due would be
    // decoded as a command.
    c.mode[p] = (v[1] == MODE_AWAITING_IO_SELECT) ? v[1] : v[1] & 3;
    // Keeps the mask-follows flag, so a state saved between the control word and its mask resumes
    // correctly.
    c.interrupt_control[p] = v[2] & 0xf0;
    c.mask[p] = v[3] & 0xff;
    c.io_select[p] = v[4] & 0xff;
    c.ready[p] = v[5] ? 1 : 0;
    c.input[p] = v[6] & 0xff;
    c.output[p] = v[7] & 0xff;
    c.interrupt_state[p] = v[8] & (REQUESTED | IN_SERVICE);
  }
  // Once, after both ports are restored, since the combined state depends on both.
  report(c);
}
