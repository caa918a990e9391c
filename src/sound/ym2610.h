// YM2610 chip (and the YM2610B): four FM channels played of six (all six on
// the B), the SSG on the AY-3-8910 emulation, six ADPCM-A voices, one
// Delta-T voice, two timers and an IRQ output.
//
// The chip records exist from YM2610_init to YM2610_shutdown. The chip asks
// its interface for timers and reports its IRQ level through the handlers
// given to YM2610_init, and calls YM2610_update_stream before it changes
// its sound. Chip numbers beyond the initialised chips are refused.
#pragma once

#include <cstdint>

#include "sound/fm.h"
#include "sound/ym_adpcm.h"

struct YM2610Chip {
  OPNState opn;
  FMChannel channels[6];  // 0-2 on port A, 3-5 on port B
  int32_t address_b;
  YmAdpcmUnit adpcm;
  bool silent_channel_logged[2];  // channels 0 and 3: "is playing" logged since the last key on
};

// 0, or -1 when already initialised or out of memory. Region numbers name
// the machine's memory regions of the Delta-T and ADPCM-A samples per chip.
int YM2610_init(int chips, int clock, int rate, const int* deltat_regions, const int* adpcm_a_regions,
                FmTimerHandler timer_handler, FmIrqHandler irq_handler);
void YM2610_shutdown();
void YM2610_hard_reset(int chip);
// Ports: 0 address A, 1 data A, 2 address B, 3 data B. Returns the IRQ level.
int YM2610_port_write(int chip, int port, int value);
int YM2610_port_read(int chip, int port);
// Timer 0 = A, 1 = B expired; returns the IRQ level.
int YM2610_timer_event(int chip, int timer);
// Stream callbacks: count signed 16-bit samples into buffers[0] (left) and
// buffers[1] (right).
void YM2610_render(int chip, void** buffers, int count);
void YM2610B_render(int chip, void** buffers, int count);

// The chip record (tests and diagnostics), or null.
const YM2610Chip* ym2610_chip(int chip);
