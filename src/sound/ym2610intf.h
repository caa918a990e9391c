// YM2610 interface (sound type 9): starts the chips named by a machine's
// YM2610Config, runs their SSG on the AY-3-8910 emulation, gives each chip
// one two-channel stream, runs the chip timers on emulator timers and
// passes the chip's IRQ output to the machine's callback.
//
// Setup functions return 0, or 1 on failure (the sound start then fails).
// The port handlers take the chip number from their name; their offset
// argument is ignored.
#pragma once

#include <cstdint>

#include "machine/memory.h"

constexpr int YM2610_MAX_CHIPS = 2;

using Ym2610IrqOutput = void (*)(int state);

struct YM2610Config {
  int32_t chip_count = 0;                            // at most 2
  int32_t clock = 0;                               // Hz
  int32_t ssg_mix[YM2610_MAX_CHIPS]{};               // SSG volume (bits 0-7), gain (8-15)
  MemoryReadHandler ssg_port_a_in[YM2610_MAX_CHIPS]{};
  MemoryReadHandler ssg_port_b_in[YM2610_MAX_CHIPS]{};
  MemoryWriteHandler ssg_port_a_out[YM2610_MAX_CHIPS]{};
  MemoryWriteHandler ssg_port_b_out[YM2610_MAX_CHIPS]{};
  Ym2610IrqOutput irq_output[YM2610_MAX_CHIPS]{};    // 1 asserted, 0 cleared; may be null
  int32_t adpcm_b_region[YM2610_MAX_CHIPS]{};        // memory region of the Delta-T samples
  int32_t adpcm_a_region[YM2610_MAX_CHIPS]{};        // memory region of the ADPCM-A samples
  // Channel 1: volume bits 0-7, pan 8-15; channel 2: volume 16-23, pan 24-31.
  // Pan 0 centre, 1 left, 2 right.
  int32_t fm_mix[YM2610_MAX_CHIPS]{};
};

// Sound type 9 dispatch.
int YM2610_sound_setup(const YM2610Config* config);
void YM2610_sound_teardown();
void YM2610_sound_each_frame();

// The six-channel form; no sound type reaches it, its IRQ output goes nowhere.
int YM2610B_sound_setup(const YM2610Config* config);

// Renders the chip's stream up to the present once more than 100 us of it
// are pending; the chip calls it before register writes and at timer A
// overflow.
void YM2610_update_stream(int chip);

// The chip's handlers and the emulator timers' callback.
void YM2610_irq_callback(int chip, int state);
void YM2610_set_timer(int chip, int timer, int count, double timer_base);
void YM2610_timer_fired(int param);

int YM2610_0_status_A_r(int offset);
int YM2610_0_status_B_r(int offset);
int YM2610_0_data_r(int offset);
void YM2610_0_address_A_w(int offset, int data);
void YM2610_0_address_B_w(int offset, int data);
void YM2610_0_data_A_w(int offset, int data);
void YM2610_0_data_B_w(int offset, int data);

int YM2610_1_status_A_r(int offset);
int YM2610_1_status_B_r(int offset);
int YM2610_1_data_r(int offset);
void YM2610_1_address_A_w(int offset, int data);
void YM2610_1_address_B_w(int offset, int data);
void YM2610_1_data_A_w(int offset, int data);
void YM2610_1_data_B_w(int offset, int data);
