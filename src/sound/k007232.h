// Konami 007232 PCM controller (sound type 24, one chip): channels A and B
// play 7-bit samples (64 = zero, bit 7 marks the end) from a 17-bit start
// address at a rate set by a 9-bit frequency code, until an end marker or,
// looping, forever. Reading register 5 (A) or 11 (B) keys a channel on.
// One two-channel stream; register writes catch it up first. Register
// numbers are taken modulo 16; reads past a region end play as an end
// marker. Start: 0, or 1 when the stream cannot be created.
#pragma once

struct K007232Config {
  int bank_a_region;
  int bank_b_region;
  int volume;     // stream volume of both channels
  int pcm_limit;  // highest start address plus one that keys on; 0 = 0x20000
};

int K007232_sound_setup(const K007232Config* config);
void K007232_sound_teardown();
void K007232_sound_each_frame();
void K007232_write_reg(int reg, int data);
int K007232_read_reg(int reg);
void K007232_make_fncode();
void K007232_check_param(int value);
void K007232_render(int param, void** buffers, int count);

// Tests: the stream channel (A; B follows), a channel's step and state.
int K007232_stream_channel();
int K007232_step(int channel);
int K007232_playing(int channel);
