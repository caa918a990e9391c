// YM3812 (OPL2) model: nine two-operator channels, four waveforms, two
// timers and the rhythm register, whose five drum bits play the recorded
// drums of the "ym3812" sample set. Envelopes are straight-line segments
// worked out once per render call; each channel's sum goes through one
// output curve. One mono stream of signed 8- or 16-bit samples.
//
// The chip knows nothing of the emulator's timers: it asks for them through
// its timer-request callback (null: its timers are not driven). Created by
// YM3812emu_create (null when memory runs out), freed by YM3812emu_destroy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct YM3812Chip;
// timer 1 or 2; remove 1 stops it, 0 starts it as a periodic timer.
using YM3812TimerRequestFn = void (*)(int timer, double period, YM3812Chip* chip, int remove);

constexpr int YM3812_OPERATORS = 18;
constexpr int YM3812_CHANNELS = 9;
constexpr int YM3812_DRUMS = 5;
constexpr int YM3812_CURVE_SIZE = 4096;
constexpr int YM3812_DRUM_PADDING = 1024;

struct YM3812Operator {
  int sustain_flag, vibrato_flag, am_flag, ksr_flag;
  int total_level, key_scale_level, multiplier, waveform;
  int attack_rate, decay_rate, sustain_level, release_rate;  // sustain level held as 15 - register
  int envelope_phase;  // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
  float envelope_time;
};

struct YM3812ChannelRegs {
  int frequency_number, block, feedback_shift, connection, key_on;
};

struct YM3812Drum {
  std::vector<int8_t> copy;  // the sound, then YM3812_DRUM_PADDING zero bytes; empty when missing
  int length = 0;
  int position = -1;  // -1 idle
  int frequency = 0;
};

struct YM3812Chip {
  uint8_t address;
  int status;
  double timer1_period, timer2_period;
  int timer_control;
  double timer1_elapsed, timer2_elapsed;
  int clock;
  int clock_72;
  int wave_select;
  int rhythm;
  int register8;
  YM3812Operator ops[YM3812_OPERATORS];
  YM3812ChannelRegs channels[YM3812_CHANNELS];
  uint32_t phase[YM3812_OPERATORS];
  int vibrato_phase, am_phase;
  int32_t feedback[YM3812_OPERATORS];
  int32_t last_envelope[YM3812_OPERATORS];
  uint8_t shadow[256];
  int blocks;
  int is_16bit;
  int curve[YM3812_CURVE_SIZE];
  YM3812Drum drums[YM3812_DRUMS];
  int rate;
  YM3812TimerRequestFn timer_request;
  void* user;  // the owner's tag, for its timer callbacks
};

using YM3812ChipPtr = std::unique_ptr<YM3812Chip>;

YM3812ChipPtr YM3812emu_create(int sample_rate, int clock, int is_16bit);
void YM3812emu_destroy(YM3812ChipPtr& chip);
void YM3812emu_write_address(YM3812Chip* chip, int value);
void YM3812emu_write_data(YM3812Chip* chip, int value);
int YM3812emu_status(const YM3812Chip* chip);
int YM3812emu_read(const YM3812Chip* chip);
void YM3812emu_render(YM3812Chip* chip, void* buffer, int length);
// 1 when the overflow raised the interrupt (the timer is not masked).
int YM3812emu_timer_overflow(YM3812Chip* chip, int timer);
void YM3812emu_timer_advance(YM3812Chip* chip, float seconds);
int YM3812emu_timer1_poll(YM3812Chip* chip);
int YM3812emu_timer2_poll(YM3812Chip* chip);
void YM3812emu_key_on(YM3812Chip* chip, int channel);
void YM3812emu_key_off(YM3812Chip* chip, int channel);
int YM3812emu_shape_output(int value, const int* curve);

// The shared waveform tables (4 x 8192), valid after the first create.
int ym3812_waveform(int table, int index);
