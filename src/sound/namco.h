// Namco wave sound generator (sound type 16): up to eight voices, each
// playing a 32-step 4-bit waveform at a 20-bit frequency with a 4-bit
// volume (left and right in stereo), mixed through a clipping table into
// one stream (mono) or two (stereo). The waveforms come from a memory
// region (one step per byte) or from the wave RAM (two steps per byte).
// The machine supplies the register area and the wave RAM through
// namco_soundregs and namco_wavedata; writes before it has are ignored, and
// a waveform that does not lie in its source plays as silence. Start: 0, or
// 1 when a buffer or a stream cannot be had.
#pragma once

#include <cstdint>

constexpr int NAMCO_MAX_VOICES = 8;
constexpr int NAMCO_REGISTERS = 64;

struct NamcoConfig {
  int sample_rate;
  int voices;  // 1-8
  int gain;
  int volume;
  int region;  // -1: the wave RAM
  int stereo;
};

// The machine's areas: the sound registers (at least namco_soundregs_size
// bytes, up to 64) and the wave RAM.
extern uint8_t* namco_soundregs;
extern int namco_soundregs_size;
extern uint8_t* namco_wavedata;
extern int namco_wavedata_size;

int namco_sound_setup(const NamcoConfig* config);
void namco_sound_teardown();
void namco_sound_each_frame();
void namco_sound_enable_w(int offset, int data);
void namco_sound_enable(int data);
void namco_nibble_regs_w(int offset, int data);
void namco_byte_regs_w(int offset, int data);
void namcos1_sound_w(int offset, int data);
void namcos1_wavedata_w(int offset, int data);
int namcos1_wavedata_r(int offset);
int namcos1_sound_r(int offset);
void namco_render_mono(int param, void* buffer, int count);
void namco_render_stereo(int param, void** buffers, int count);

// Tests: the stream channel (left in stereo) and a voice's frequency.
int namco_stream_channel();
int namco_voice_frequency(int voice);
