// AY-3-8910 programmable sound generator, up to five chips: three square
// tone channels, a noise generator, one shared envelope and two 8-bit ports.
// Each chip renders into one three-channel stream (A, B, C) and is caught up
// before any data write that changes its sound. It is also the SSG of the
// YM2203/YM2610: their set-ups call AY8910_setup_chip, their ports
// AY8910_port_write/read, their resets AY8910_hard_reset and their prescaler
// AY8910_change_clock. Start functions return 0, or 1 on failure; chip
// numbers outside 0-4 are refused (start) or ignored.
#pragma once

constexpr int MAX_8910 = 5;

using AY8910PortRead = int (*)(int offset);
using AY8910PortWrite = void (*)(int offset, int data);

// Sound type 4's configuration.
struct AY8910Config {
  int chip_count;  // at most 5
  int clock;       // Hz
  int mix[MAX_8910];  // bits 0-7 stream volume, bits 8-15 gain in 0.2 dB steps
  AY8910PortRead port_a_in[MAX_8910];
  AY8910PortRead port_b_in[MAX_8910];
  AY8910PortWrite port_a_out[MAX_8910];
  AY8910PortWrite port_b_out[MAX_8910];
};

int AY8910_sound_setup(const AY8910Config* config, const char* name);
void AY8910_sound_teardown();
void AY8910_sound_each_frame();
int AY8910_chip_count(const void* config);
int AY8910_chip_clock(const void* config);

int AY8910_setup_chip(int chip, const char* name, int clock, int sample_rate, int sample_bits,
                      AY8910PortRead port_a_in, AY8910PortRead port_b_in, AY8910PortWrite port_a_out,
                      AY8910PortWrite port_b_out);
// Even port: select a register; odd port: write it (with the catch-up rule).
void AY8910_port_write(int chip, int port, int value);
int AY8910_port_read(int chip);
void AY8910_store_register(int chip, int reg, int value);
void AY8910_store_register_synced(int chip, int reg, int value);
int AY8910_fetch_register(int chip, int reg);
void AY8910_hard_reset(int chip);
// A clock of 0 or below is refused (logged); the old step stays.
void AY8910_change_clock(int chip, int clock);
void AY8910_set_volume_gain(int chip, int volume, int gain);

// The stream callbacks: count samples into the A, B and C buffers.
void AY8910_render_8bit(int chip, void** buffers, int count);
void AY8910_render_16bit(int chip, void** buffers, int count);

// First stream channel of a chip, -1 when not started.
int AY8910_stream_channel(int chip);
// The chip's output level per volume step (tests, the FM chips' mixing).
unsigned AY8910_volume_level(int chip, int step);

void AY8910_0_address_w(int offset, int data);
void AY8910_1_address_w(int offset, int data);
void AY8910_2_address_w(int offset, int data);
void AY8910_3_address_w(int offset, int data);
void AY8910_4_address_w(int offset, int data);
void AY8910_0_data_w(int offset, int data);
void AY8910_1_data_w(int offset, int data);
void AY8910_2_data_w(int offset, int data);
void AY8910_3_data_w(int offset, int data);
void AY8910_4_data_w(int offset, int data);
int AY8910_0_data_r(int offset);
int AY8910_1_data_r(int offset);
int AY8910_2_data_r(int offset);
int AY8910_3_data_r(int offset);
int AY8910_4_data_r(int offset);
