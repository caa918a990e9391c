// The YM2610's sample voices: six ADPCM-A voices (fixed rate, 12-bit
// signal, 49-step adaptation) and one Delta-T (ADPCM-B) voice (programmable
// rate, 16-bit signal, multiplicative adaptation, interpolated output,
// optional repeat), their registers and the end-of-sample flags.
//
// The chip owns one YmAdpcmUnit; its renderer calls the per-sample steps,
// which add each voice's output to fm_accumulators[pan]. Every sample fetch
// stays inside the sample region, whatever the address registers say.
#pragma once

#include <array>
#include <cstdint>

constexpr int YM_ADPCM_A_VOICES = 6;
constexpr int YM_DELTAT_VOICE = 6;

struct YM2610AdpcmVoice {
  uint8_t playing;
  uint8_t end_flag_bit;
  uint8_t last_byte;
  uint32_t address;        // nibble address: byte address * 2, high nibble first
  uint32_t step_fraction;  // 16-bit fraction of a nibble period
  uint32_t step;           // nibbles per output sample, 16.16
  uint32_t start;          // first byte
  uint32_t end;            // last byte, inclusive
  int32_t delta_n;
  int32_t level;           // ADPCM-A: 31 - IL
  int32_t volume;
  int32_t pan;             // accumulator: 0 none, 1 right, 2 left, 3 both
  int32_t signal;
  int32_t step_index;      // ADPCM-A: step-table row * 16; Delta-T: step size
  int64_t output;
  int64_t output_rate;
  int32_t midpoint;
  int64_t ramp;
};

// The ADPCM part of a YM2610 chip record.
struct YmAdpcmUnit {
  int chip;                     // for the log
  const uint8_t* deltat_rom;
  const uint8_t* adpcm_a_rom;
  uint32_t deltat_rom_size;
  uint32_t adpcm_a_rom_size;
  int32_t adpcm_a_volume_base;  // index into fm_level_table
  YM2610AdpcmVoice voices[7];
  int32_t registers[2][0x30];   // [0] port A (Delta-T 0x10-0x1F), [1] port B (ADPCM-A)
  int32_t deltat_control;       // start 0x80, repeat 0x10
  int32_t deltat_shift;
  int32_t adpcm_a_shift;
  uint8_t end_flags;            // bit n ADPCM-A voice n, bit 7 Delta-T
  uint8_t end_flag_mask;
};

extern const std::array<int32_t, 49 * 16> adpcm_a_step_table;
extern const int32_t adpcm_a_index_shift[16];
extern const int32_t deltat_step_table[16];
extern const int32_t deltat_scale_table[16];

// The voices and flags as after a chip reset (fm_level_table must exist).
void ym_adpcm_reset(YmAdpcmUnit* unit);
void YM2610_write_adpcm_a(YmAdpcmUnit* unit, int freqbase, int reg, int value);
void YM2610_write_deltat(YmAdpcmUnit* unit, int freqbase, int reg, int value);
// One output sample of every playing ADPCM-A voice / of the Delta-T voice.
void ym_adpcm_a_sample(YmAdpcmUnit* unit);
void ym_deltat_sample(YmAdpcmUnit* unit);
