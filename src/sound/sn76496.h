// SN76496 programmable sound generator (sound type 12), up to four chips:
// three square-wave tones and a shift-register noise generator, each with a
// 4-bit attenuator, written through one command port. Each chip renders
// into one stream channel, caught up before every command byte. Starts
// return 0, or 1 when a stream cannot be created (or too many chips).
#pragma once

constexpr int MAX_76496 = 4;

struct Sn76496Config {
  int chip_count;  // at most 4
  int clock;       // Hz, shared by all chips
  int mix[MAX_76496];  // bits 0-7 stream volume, bits 8-15 gain in 0.2 dB steps
};

int SN76496_sound_setup(const Sn76496Config* config);
void SN76496_sound_teardown();
void SN76496_sound_each_frame();
int SN76496_init_chip(int chip, int clock, int sample_rate, int sample_bits);
void SN76496_write(int chip, int data);
void SN76496_set_clock(int chip, int clock);
void SN76496_0_command_w(int offset, int data);
void SN76496_1_command_w(int offset, int data);
void SN76496_2_command_w(int offset, int data);
void SN76496_3_command_w(int offset, int data);
void SN76496_render_8bit(int chip, void* buffer, int count);
void SN76496_render_16bit(int chip, void* buffer, int count);

// Tests and tools: a chip's stream channel, a register, the level of an
// attenuation value, and the noise shift register.
int SN76496_stream_channel(int chip);
int SN76496_register(int chip, int reg);
int SN76496_volume_level(int chip, int attenuation);
unsigned SN76496_noise_register(int chip);
