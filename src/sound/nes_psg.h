// NES processor sound, sound type 14, up to two chips: of the 24 registers
// only the period and length fields of the first three channels sound, each
// a band-limited square wave of fixed level while its length lasts. Each
// chip keeps its own frame buffer (the machine's sample bits), handed to the
// host once per frame. Setup returns 0, or 1 on failure.
#pragma once

constexpr int NESPSG_MAX_CHIPS = 2;
constexpr int NESPSG_REGISTERS = 24;

struct NESConfig {
  int chip_count;  // at most 2
  int clock;       // Hz
  int mix[NESPSG_MAX_CHIPS];  // low byte stream volume, second byte gain
};

int NESPSG_sound_setup(const NESConfig* config);
void NESPSG_sound_teardown();
void NESPSG_sound_each_frame();
int NESPSG_chip_count(const void* config);
int NESPSG_chip_clock(const void* config);

int NESPSG_start_chips(int chips, int clock, int rate, int sample_bits, int samples_per_frame, void** buffers);
void NESPSG_stop_chips();
void NESPSG_set_clock(int chip, int clock, int rate);
void NESPSG_render_all();
void NESPSG_reset_chip(int chip);
void NESPSG_set_gain(int chip, int gain);
void NESPSG_write(int chip, int reg, int data);
int NESPSG_read(int chip, int reg);
void NESPSG_render(int chip, int end);

int NESPSG_0_register_r(int offset);
int NESPSG_1_register_r(int offset);
void NESPSG_0_register_w(int offset, int data);
void NESPSG_1_register_w(int offset, int data);
