// Second YM2151 (OPM) model, sound type 7 ("YM-2151a"): eight channels of
// four operators with integer phase accumulators and log-sine/attenuation
// tables, its own timers on emulator timers, and stereo routing. The YM2151
// interface drives it; nothing here knows the streams.
//
// YM2151a_init: 0, -1 when already initialised, 1 when memory runs out.
// The LFO and PMS/AMS registers are stored without effect on the sound.
#pragma once

#include <cstdint>

using Ym2151aIrqLine = void (*)(int state);
using Ym2151aPortWriter = void (*)(int offset, int data);

int YM2151a_init(int chips, int clock, int rate, int sample_bits);
void YM2151a_shutdown();
void YM2151a_reset_chip(int chip);
void YM2151a_store_register(int chip, int reg, int value);
int YM2151a_status_byte(int chip);
void YM2151a_attach_irq_line(int chip, Ym2151aIrqLine handler);
void YM2151a_attach_port_writer(int chip, Ym2151aPortWriter handler);
// Two buffers of the sample bits given to init (first: routing bit 6).
void YM2151a_render(int chip, void** buffers, int length);
void YM2151a_timer_a_expired(int chip);
void YM2151a_timer_b_expired(int chip);
void YM2151a_lfo_step();

// Table values and timer periods (tests).
int ym2151a_attack_curve(int index);
int ym2151a_key_code_position(int key_code);
double ym2151a_timer_a_period(int chip, int value);
double ym2151a_timer_b_period(int chip, int value);
