// Zilog Z80 CTC (up to two chips): four counter/timer channels each, timed
// by the system clock through a prescaler (timer mode) or by edges on their
// trigger inputs (counter mode), with zero-count outputs on channels 0-2 and
// interrupts through the Z80 daisy chain (DaisyChainEntry: ctc_reset,
// ctc_daisy_accept, ctc_daisy_reti, param = chip).
//
// A machine calls ctc_setup at start, maps the register handlers on four
// Z80 ports (the low two offset bits select the channel) and passes every
// combined interrupt state its irq_output receives to the Z80 as the code
// (device << 8) | state with cpu_queue_interrupt. Timer-mode zero counts come
// from periodic timers (machine/timer.h). Chip and channel numbers are masked to
// their ranges; operations on a chip that was not configured do nothing and
// read 0.
#pragma once

#include "machine/memory.h"

struct StateFile;

constexpr int CTC_MAX_CHIPS = 2;

using CtcIrqCallback = void (*)(int state);

struct CtcConfig {
  int chip_count;                          // 1 or 2
  int clock[CTC_MAX_CHIPS];                // Hz
  int timerless_channels[CTC_MAX_CHIPS];   // bit n: channel n never starts a timer
  CtcIrqCallback irq_output[CTC_MAX_CHIPS];
  MemoryWriteHandler zero_count_0[CTC_MAX_CHIPS];
  MemoryWriteHandler zero_count_1[CTC_MAX_CHIPS];
  MemoryWriteHandler zero_count_2[CTC_MAX_CHIPS];
};

void ctc_setup(const CtcConfig& config);
void ctc_reset(int chip);
void ctc_0_reset();
void ctc_1_reset();

void ctc_register_w(int chip, int offset, int data);
void ctc_0_register_w(int offset, int data);
void ctc_1_register_w(int offset, int data);
int ctc_counter_r(int chip, int offset);
int ctc_0_counter_r(int offset);
int ctc_1_counter_r(int offset);

// Trigger input level of a channel (data non-zero = high).
void ctc_trigger_w(int chip, int channel, int offset, int data);
void ctc_0_trigger0_w(int offset, int data);
void ctc_0_trigger1_w(int offset, int data);
void ctc_0_trigger2_w(int offset, int data);
void ctc_0_trigger3_w(int offset, int data);
void ctc_1_trigger0_w(int offset, int data);
void ctc_1_trigger1_w(int offset, int data);
void ctc_1_trigger2_w(int offset, int data);
void ctc_1_trigger3_w(int offset, int data);

// Zero count of channel (param & 3) of chip (param >> 2).
void ctc_count_end(int param);
// Seconds between zero counts in timer mode; 0 otherwise.
double ctc_channel_period(int chip, int channel);

int ctc_daisy_accept(int chip);
void ctc_daisy_reti(int chip);

// The configured chips' channels under module "z80ctc"; loading restarts
// the running timers with the time they had left.
void ctc_state_save(StateFile* file);
void ctc_state_load(StateFile* file);
