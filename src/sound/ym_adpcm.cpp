/*
 * Turns 4-bit ADPCM nibbles from sample memory into voice outputs and adds them to the shared
 * accumulators. Register writes set up addresses, steps and volumes, and a start write rewinds the
 * voice. The per-sample functions then advance a 16.16 position, decode the nibbles that have come
 * due and mix the result. Reset has to run before any write, since it sets the address shifts and
 * the end-flag bits that the other functions rely on.
 */
#include "sound/ym_adpcm.h"

#include <algorithm>
#include <cmath>

#include "log.h"
#include "sound/fm.h"

namespace {

std::array<int32_t, 49 * 16> adpcm_a_step_table_build() {
  std::array<int32_t, 49 * 16> table{};
  for (int s = 0; s < 49; s++) {
    const int size = static_cast<int>(std::floor(16.0 * std::pow(1.1, s)));
    for (int n = 0; n < 16; n++) {
      // The low three bits give an odd number of eighths of the step size and bit 3 the sign. In
      // row 0 the size is 16, so nibble 0 adds 2, nibble 7 adds 30 and nibble 15 subtracts 30.
      const int value = ((n & 7) * 2 + 1) * size / 8;
      table[s * 16 + n] = (n & 8) ? -value : value;
    }
  }
  return table;
}

}  // namespace

const std::array<int32_t, 49 * 16> adpcm_a_step_table = adpcm_a_step_table_build();
// Counted in table entries, 16 to a row: small nibbles go back one row, the largest goes up nine.
const int32_t adpcm_a_index_shift[16] = {-16, -16, -16, -16, 32, 80, 112, 144,
                                         -16, -16, -16, -16, 32, 80, 112, 144};
const int32_t deltat_step_table[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
// Factors in 64ths: 57 shrinks the step to about 0.89 of its size, 153 raises it to about 2.39.
const int32_t deltat_scale_table[16] = {57, 57, 57, 57, 77, 102, 128, 153, 57, 57, 57, 57, 77, 102, 128, 153};

namespace {

// The voices read samples only below this byte (inclusive end), whatever
// end register was written while they play.
uint32_t ym_adpcm_last_byte(uint32_t end, uint32_t rom_size) { return std::min(end, rom_size - 1); }

// Next nibble of a voice: high nibble of an even address, then the low one.
int ym_adpcm_fetch(YM2610AdpcmVoice& v, const uint8_t* rom) {
  int nibble;
  if (!(v.address & 1)) {
    v.last_byte = rom[v.address >> 1];
    nibble = v.last_byte >> 4;
  } else {
    nibble = v.last_byte & 15;
  }
  v.address++;
  return nibble;
}

void ym_adpcm_a_refresh_volume(const YmAdpcmUnit* u, YM2610AdpcmVoice& v) {
  v.volume = fm_level_table[u->adpcm_a_volume_base + v.level * 32] / 1024;
  // Recomputed here so that a new level is heard on the next sample and not only when the next
  // nibble is decoded.
  v.output = static_cast<int64_t>(v.signal) * v.volume;
}

void ym_adpcm_a_key_on(YmAdpcmUnit* u, int freqbase, int n) {
  YM2610AdpcmVoice& v = u->voices[n];
  // The factor is 1/12288: a freqbase of 4096 gives 21845, about one nibble every three samples.
  v.step = static_cast<uint32_t>(65536.0 * freqbase * 8.138020833333333e-05);
  v.address = v.start * 2;
  v.signal = 0;
  v.step_index = 0;
  v.output = 0;
  // Adding the step once gives exactly 0x10000, even for a step above that, because the unsigned
  // subtraction wraps and the addition wraps back.
  v.step_fraction = 0x10000 - v.step;  // the first nibble falls on the first sample
  v.playing = 1;
  if (!u->adpcm_a_rom || u->adpcm_a_rom_size == 0) {
    log_write("YM2610: Attempting to play regular adpcm but no rom is mapped?\n");
    v.playing = 0;
    return;
  }
  if (v.end >= u->adpcm_a_rom_size) v.end = u->adpcm_a_rom_size - 1;
  if (v.start >= u->adpcm_a_rom_size) v.playing = 0;
}

// Volume times the part of a nibble that one sample covers: the output change per sample for a
// midpoint difference of 1. Step 0x8000 and volume 4080 give 2040.
uint32_t ym_deltat_output_rate(const YM2610AdpcmVoice& v) {
  return static_cast<uint32_t>(static_cast<uint64_t>(v.step) * static_cast<uint32_t>(v.volume) / 65536);
}

void ym_deltat_stop(YmAdpcmUnit* u, YM2610AdpcmVoice& v) {
  u->end_flags |= v.end_flag_bit & u->end_flag_mask;
  v.playing = 0;
  v.output = 0;
}

}  // namespace

void ym_adpcm_reset(YmAdpcmUnit* u) {
  for (int n = 0; n < 7; n++) {
    YM2610AdpcmVoice& v = u->voices[n];
    v.pan = 3;
    v.address = v.step_fraction = v.step = v.start = v.end = 0;
    v.volume = v.signal = v.midpoint = 0;
    v.output = v.output_rate = 0;
    v.step_index = 127;
    v.playing = 0;
    v.end_flag_bit = static_cast<uint8_t>(n < YM_ADPCM_A_VOICES ? 1 << n : 0x80);
  }
  u->deltat_control = 0;
  u->adpcm_a_volume_base = 0x3F * 32;
  u->end_flags = 0;
  // Shifts of 8 make the start and end registers count in units of 256 bytes.
  u->deltat_shift = 8;
  u->adpcm_a_shift = 8;
  u->end_flag_mask = 0xBF;
}

void YM2610_write_adpcm_a(YmAdpcmUnit* u, int freqbase, int reg, int value) {
  if (reg < 0 || reg >= 0x30) return;
  const int v = value & 0xFF;
  int32_t* regs = u->registers[1];
  regs[reg] = v;
  const int n = reg & 7;
  if (reg == 0x00) {
    for (int voice = 0; voice < YM_ADPCM_A_VOICES; voice++) {
      if (!(v & (1 << voice))) continue;
      // Bit 7 turns the write into a stop for the selected voices: 0x05 starts voices 0 and 2,
      // 0x85 stops them.
      if (v & 0x80) u->voices[voice].playing = 0;
      else ym_adpcm_a_key_on(u, freqbase, voice);
    }
    return;
  }
  if (reg == 0x01) {
    u->adpcm_a_volume_base = ((v & 0x3F) ^ 0x3F) * 32;
    for (int voice = 0; voice < YM_ADPCM_A_VOICES; voice++) ym_adpcm_a_refresh_volume(u, u->voices[voice]);
    return;
  }
  if (n >= YM_ADPCM_A_VOICES) return;  // voices 6 and 7 of a group: stored only
  YM2610AdpcmVoice& voice = u->voices[n];
  switch (reg & 0x38) {
    case 0x08:
      voice.level = (v & 0x1F) ^ 0x1F;
      voice.pan = (v >> 6) & 3;
      ym_adpcm_a_refresh_volume(u, voice);
      break;
    case 0x10:
    case 0x18:
      // Either half rebuilds the address from both stored registers, so they may be written in any
      // order. A playing voice keeps its position; the new start counts from the next key on.
      voice.start = static_cast<uint32_t>((regs[0x18 + n] << 8) | regs[0x10 + n]) << u->adpcm_a_shift;
      break;
    case 0x20:
    case 0x28:
      // The end is inclusive, so the low bits are filled with ones: 0x0120 becomes 0x120FF at a
      // shift of 8.
      voice.end = (static_cast<uint32_t>((regs[0x28 + n] << 8) | regs[0x20 + n]) << u->adpcm_a_shift) +
                  (1u << u->adpcm_a_shift) - 1;
      break;
    default:
      break;
  }
}

void YM2610_write_deltat(YmAdpcmUnit* u, int freqbase, int reg, int value) {
  if (reg < 0x10 || reg >= 0x20) return;
  const int v = value & 0xFF;
  int32_t* regs = u->registers[0];
  regs[reg] = v;
  YM2610AdpcmVoice& d = u->voices[YM_DELTAT_VOICE];
  switch (reg) {
    case 0x10:
      if (v & 0x80) {
        u->deltat_control = v & 0x90;
        d.output_rate = ym_deltat_output_rate(d);
        d.signal = 0;
        d.output = 0;
        d.address = d.start * 2;
        d.midpoint = 0;
        d.step_fraction = 0x10000 - d.step;
        d.step_index = 127;
        d.playing = 1;
        if (d.step == 0) {
          d.playing = 0;
          u->deltat_control = 0;
        }
        if (u->deltat_rom && u->deltat_rom_size) {
          if (d.end >= u->deltat_rom_size) d.end = u->deltat_rom_size - 1;
          // Leaves the switch with the start accepted; a missing region or a start beyond it falls
          // through to the stop below.
          if (d.start < u->deltat_rom_size) break;
        }
        d.playing = 0;
        u->deltat_control = 0;
      } else if (v & 1) {
        d.playing = 0;
        u->deltat_control = 0;
      }
      break;
    case 0x11:
      d.pan = (v >> 6) & 3;
      break;
    case 0x12:
    case 0x13:
      d.start = static_cast<uint32_t>((regs[0x13] << 8) | regs[0x12]) << u->deltat_shift;
      break;
    case 0x14:
    case 0x15:
      d.end = (static_cast<uint32_t>((regs[0x15] << 8) | regs[0x14]) << u->deltat_shift) +
              (1u << u->deltat_shift) - 1;
      break;
    case 0x19:
    case 0x1A:
      d.delta_n = (regs[0x1A] << 8) | regs[0x19];
      // 64-bit: delta_n * freqbase passes 2^31 at low sample rates.
      d.step = static_cast<uint32_t>(static_cast<int64_t>(d.delta_n) * freqbase / 4096);
      d.output_rate = ym_deltat_output_rate(d);
      break;
    case 0x1B: {
      const int32_t old = d.volume;
      d.volume = v * 16;
      // Output and ramp already contain the old volume, so both are scaled by new / old to carry
      // on in mid-nibble. From 0 there is no ratio, and the next decoded nibble brings the new
      // volume in.
      if (old != 0) {
        d.output = static_cast<int64_t>(static_cast<double>(d.output) / old * d.volume);
        d.ramp = static_cast<int64_t>(static_cast<double>(d.ramp) / old * d.volume);
      }
      d.output_rate = ym_deltat_output_rate(d);
      break;
    }
    case 0x1C:
      // A set bit clears that voice's flag and keeps it from being raised again until a later
      // write has the bit at 0.
      u->end_flag_mask = static_cast<uint8_t>(~v);
      u->end_flags &= static_cast<uint8_t>(~v);
      break;
    case 0x1F:
      log_write("YM2610: Write PCM data\n");
      break;
    default:
      break;
  }
}

void ym_adpcm_a_sample(YmAdpcmUnit* u) {
  for (int n = 0; n < YM_ADPCM_A_VOICES; n++) {
    YM2610AdpcmVoice& v = u->voices[n];
    if (!v.playing) continue;
    v.step_fraction += v.step;
    if (v.step_fraction >= 0x10000) {
      const uint32_t due = v.step_fraction >> 16;
      v.step_fraction &= 0xFFFF;
      // Checked for all due nibbles before any is fetched, so the loop cannot run past the limit
      // partway.
      if (v.address + due > ym_adpcm_last_byte(v.end, u->adpcm_a_rom_size) * 2) {
        v.playing = 0;
        u->end_flags |= v.end_flag_bit & u->end_flag_mask;
        continue;
      }
      for (uint32_t i = 0; i < due; i++) {
        const int nibble = ym_adpcm_fetch(v, u->adpcm_a_rom);
        // The nibble is scaled by the current row and only then moves it: from signal 0 in row 0,
        // nibble 7 gives 30 and goes on to row 9.
        v.signal = std::clamp(v.signal + adpcm_a_step_table[v.step_index + nibble], -1024, 1023);
        v.step_index = std::clamp(v.step_index + adpcm_a_index_shift[nibble], 0, 768);
      }
      v.output = static_cast<int64_t>(v.signal) * v.volume;
    }
    // Between nibbles the last output is added again, which holds the level.
    if (v.pan) fm_accumulators[v.pan] += v.output;
  }
}

void ym_deltat_sample(YmAdpcmUnit* u) {
  YM2610AdpcmVoice& d = u->voices[YM_DELTAT_VOICE];
  if (!d.playing) return;
  d.step_fraction += d.step;
  if (d.step_fraction >= 0x10000) {
    const uint32_t due = d.step_fraction >> 16;
    d.step_fraction &= 0xFFFF;
    const uint32_t last_nibble = ym_adpcm_last_byte(d.end, u->deltat_rom_size) * 2;
    int32_t m0 = d.midpoint;
    for (uint32_t i = 0; i < due; i++) {
      if (d.address > last_nibble) {
        // A start moved past the region while playing ends the sample too.
        if (!(u->deltat_control & 0x10) || d.start >= u->deltat_rom_size) {
          ym_deltat_stop(u, d);
          return;
        }
        d.signal = 0;
        d.step_index = 127;
        d.address = d.start * 2;
        d.midpoint = 0;
      }
      const int nibble = ym_adpcm_fetch(d, u->deltat_rom);
      const int32_t previous = d.signal;
      // From signal 0 and step 127, nibble 7 gives 15 * 127 / 8 = 238, and the step then grows to
      // 127 * 153 / 64 = 303.
      d.signal = std::clamp(previous + deltat_step_table[nibble] * d.step_index / 8, -32768, 32767);
      d.step_index = std::clamp(d.step_index * deltat_scale_table[nibble] / 64, 127, 24576);
      // Kept inside the loop so that, with several nibbles due, the line starts from the midpoint
      // before the last one.
      m0 = d.midpoint;
      d.midpoint = previous + (d.signal - previous) / 2;
    }
    // The output runs in a straight line from m0 to the new midpoint. With m0 = 0, midpoint 119,
    // step 0x8000 and volume 4080 the ramp is 242760; two samples reach 485520 = 119 * 4080 just
    // before the next nibble is due.
    d.ramp = static_cast<int64_t>(d.midpoint - m0) * d.output_rate;
    // A rate written to 0 while nibbles are still due interpolates nothing.
    const double progress = d.step ? static_cast<double>(d.step_fraction) / d.step : 0.0;
    d.output = static_cast<int64_t>(progress * static_cast<double>(d.ramp)) + static_cast<int64_t>(m0) * d.volume;
  }
  d.output += d.ramp;
  if (d.pan) fm_accumulators[d.pan] += d.output;
}
