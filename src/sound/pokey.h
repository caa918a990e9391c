// Atari POKEY, sound type 13, up to four chips: four square-wave channels
// with dividers, polynomial noise, 16-bit pairing, high-pass filter pairs
// and volume-only mode; three interval timers raising interrupts; keyboard,
// serial and potentiometer ports and the RANDOM register. The renderer
// jumps from one channel transition to the next. Each chip renders into its
// own 8-bit stream "Pokey #%d". Setup returns 0, or 1 on failure.
#pragma once

#include <cstdint>

constexpr int POKEY_MAX_CHIPS = 4;

using PokeyRead = int (*)(int offset);
using PokeyWrite = void (*)(int offset, int data);
using PokeyInterrupt = void (*)(int mask);

struct PokeyConfig {
  int chip_count;  // at most 4
  int clock;       // Hz
  int volume;      // stream volume of every chip
  int gain;        // multiplies each channel's 4-bit volume
  int clip;        // non-zero: samples limited to -128..127
  PokeyRead pot_r[8][POKEY_MAX_CHIPS];
  PokeyRead allpot_r[POKEY_MAX_CHIPS];
  PokeyRead serin_r[POKEY_MAX_CHIPS];
  PokeyWrite serout_w[POKEY_MAX_CHIPS];
  PokeyInterrupt interrupt_cb[POKEY_MAX_CHIPS];
};

int Pokey_sound_setup(const PokeyConfig* config);
int Pokey_start_chips(int clock, int rate, int volume, int chips, int clip);
void Pokey_sound_teardown();
void Pokey_sound_each_frame();
int Pokey_chip_count(const void* config);
int Pokey_chip_clock(const void* config);

void Pokey_process(int chip, void* buffer, int length);
void Pokey_register_w(int offset, int data, int chip, int gain);
int Pokey_register_r(int offset, int chip);

int Pokey_0_register_r(int offset);
int Pokey_1_register_r(int offset);
int Pokey_2_register_r(int offset);
int Pokey_3_register_r(int offset);
void Pokey_0_register_w(int offset, int data);
void Pokey_1_register_w(int offset, int data);
void Pokey_2_register_w(int offset, int data);
void Pokey_3_register_w(int offset, int data);
int Pokey_window_r(int offset);
void Pokey_window_w(int offset, int data);

void Pokey_0_serial_input_due(int cycles);
void Pokey_1_serial_input_due(int cycles);
void Pokey_2_serial_input_due(int cycles);
void Pokey_3_serial_input_due(int cycles);
void Pokey_set_break(int chip, int shift);
void Pokey_0_set_break(int shift);
void Pokey_1_set_break(int shift);
void Pokey_2_set_break(int shift);
void Pokey_3_set_break(int shift);
void Pokey_set_keycode(int chip, int kbcode, int make);
void Pokey_0_set_keycode(int kbcode, int make);
void Pokey_1_set_keycode(int kbcode, int make);
void Pokey_2_set_keycode(int kbcode, int make);
void Pokey_3_set_keycode(int kbcode, int make);

// The polynomial recurrences (0 poly4, 1 poly5, 2 poly9, 3 poly17): the
// next state, and the tables' bit at a position (tests).
uint32_t pokey_poly_next(int kind, uint32_t x);
int pokey_poly_bit(int kind, int position);
int pokey_channel_divisor(int chip, int channel);
