// YM2203 (OPN), sound type 5: three FM channels mixed to one output, the
// SSG on the AY-3-8910 emulation under the same chip number, two timers
// aligned to the chip's timer grid, and an IRQ output.
//
// Chip functions (YM2203_init ... YM2203_shutdown) know nothing of the
// emulator: they call back through the timer and IRQ handlers they were
// given and YM2203_update_stream before they change their sound. The
// interface (YM2203_sound_setup ...) serves up to four chips; a larger count
// is refused. Setup returns 0, or 1 on failure; YM2203_init 0 or -1.
#pragma once

#include <cstdint>

#include "sound/ay8910.h"
#include "sound/fm.h"

constexpr int YM2203_MAX_CHIPS = 4;

using Ym2203IrqOutput = void (*)(int state);

struct YM2203Config {
  int chip_count;
  int clock;  // Hz
  int mix[MAX_8910];  // bits 0-15 the SSG's volume word, bits 16-31 the FM stream's volume
  AY8910PortRead port_a_in[MAX_8910];
  AY8910PortRead port_b_in[MAX_8910];
  AY8910PortWrite port_a_out[MAX_8910];
  AY8910PortWrite port_b_out[MAX_8910];
  Ym2203IrqOutput irq_output[MAX_8910];  // may be null
};

struct YM2203Chip {
  OPNState opn;
  FMChannel channels[3];
};

int YM2203_sound_setup(const YM2203Config* config);
void YM2203_sound_teardown();
void YM2203_sound_each_frame();
int YM2203_chip_count(const void* config);
int YM2203_chip_clock(const void* config);

void YM2203_update_stream(int chip);
void YM2203_irq_callback(int chip, int state);
void YM2203_set_timer(int chip, int timer, int count, double timer_base);
void YM2203_timer_fired(int param);

int YM2203_init(int chips, int clock, int rate, FmTimerHandler timer_handler, FmIrqHandler irq_handler);
void YM2203_shutdown();
void YM2203_hard_reset(int chip);
// Port 0 (even) selects a register, port 1 (odd) writes it. Returns the IRQ level.
int YM2203_port_write(int chip, int port, int value);
int YM2203_port_read(int chip, int port);
int YM2203_timer_event(int chip, int timer);
void YM2203_render(int chip, void* buffer, int count);
// The chip record (tests), or null.
const YM2203Chip* ym2203_chip(int chip);

#define YM2203_HANDLER_DECLS(n)              \
  int YM2203_##n##_status_r(int offset);     \
  int YM2203_##n##_data_r(int offset);       \
  void YM2203_##n##_address_w(int offset, int data); \
  void YM2203_##n##_data_w(int offset, int data);
YM2203_HANDLER_DECLS(0)
YM2203_HANDLER_DECLS(1)
YM2203_HANDLER_DECLS(2)
YM2203_HANDLER_DECLS(3)
YM2203_HANDLER_DECLS(4)
#undef YM2203_HANDLER_DECLS
