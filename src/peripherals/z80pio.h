// Zilog Z80 PIO (one chip): ports A and B in output, input, bidirectional
// or bit-control mode, with the ready/strobe handshake towards the device
// and interrupts through the Z80 daisy chain (DaisyChainEntry: pio_reset,
// pio_daisy_accept, pio_daisy_reti, param = 0).
//
// The CPU side reaches the registers through pio_0_register_w / _r (offset
// bit 0: control, bit 1: port B); the device side drives and reads the port
// lines through pio_port_w / pio_port_r or the pio_0_port* handlers, which
// act as its strobe. A port's interrupt request is a level recomputed from
// its handshake; the chip's combined state goes to irq_output, which a
// machine hands to the Z80 as (device << 8) | state with cpu_queue_interrupt.
// A port argument of 0 is port A, any other port B; chip numbers other than
// 0 name no chip: those operations do nothing and read 0.
#pragma once

struct StateFile;

using PioIrqCallback = void (*)(int state);
using PioSpareCallback = void (*)(int offset, int data);

struct PioConfig {
  int chip_count;  // 1
  PioIrqCallback irq_output[2];
  // Kept by the chip and never called.
  PioSpareCallback spare_0[2];
  PioSpareCallback spare_1[2];
};

void pio_setup(const PioConfig& config);
void pio_reset(int chip);
void pio_0_reset();

void pio_control_w(int chip, int port, int data);
int pio_control_r(int chip, int port);
void pio_data_w(int chip, int port, int data);
int pio_data_r(int chip, int port);
// Device side: drive (strobe with data) and read (strobe) the port lines.
void pio_port_w(int chip, int port, int data);
int pio_port_r(int chip, int port);

void pio_0_register_w(int offset, int data);
int pio_0_register_r(int offset);
void pio_0_porta_w(int offset, int data);
void pio_0_portb_w(int offset, int data);
int pio_0_porta_r(int offset);
int pio_0_portb_r(int offset);

// Re-evaluates the interrupt request of a port of chip 0.
void pio_update_request(int port);

int pio_daisy_accept(int chip);
void pio_daisy_reti(int chip);

// Both ports under module "z80pio".
void pio_state_save(StateFile* file);
void pio_state_load(StateFile* file);
