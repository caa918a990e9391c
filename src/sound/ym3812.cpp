/*
 * Emulates a YM3812: register writes fill in two-operator channels and sampled drums, and
 * YM3812emu_render turns them into signed 8-bit or 16-bit samples. Envelope, vibrato and tremolo
 * are worked out once per render call, so shorter calls follow them more closely. Writes do not
 * render anything themselves; a caller that wants a change at the right sample must render up to
 * it first. Timers are requested through a callback and reported back by YM3812emu_timer_overflow,
 * or driven by YM3812emu_timer_advance and the poll functions.
 */
#include "sound/ym3812.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "romset/sample_sets.h"

namespace {

// One full cycle. It must stay a power of two, since table indexes wrap by masking with 8191.
constexpr int WAVE_SIZE = 8192;
constexpr int REFERENCE_CLOCK = 3579545;

struct SharedTables {
  int16_t wave[4][WAVE_SIZE];
  float attack_times[16];
  float decay_times[16];
};

// Twice the real frequency multiple, so that the half selected by register value 0 is still an
// integer.
constexpr int multiplier_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Low five bits of an operator register to operator 0-17 (-1: none).
constexpr int8_t operator_map[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                                     12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The order must match the drum bits of register 0xBD, tested as 0x10 >> d: the bass drum is 0x10,
// the hi-hat 0x01.
const char* const drum_names[] = {"bassdrum.sam", "snardrum.sam", "tomtom.sam", "topcmbal.sam", "hihat.sam",
                                  nullptr};

SharedTables build_shared_tables() {
  SharedTables tables{};
  for (int k = 0; k < WAVE_SIZE; k++) {
    // The factor is 2 pi / 8192, one turn over the table.
    const int16_t s = static_cast<int16_t>(std::sin(k * 0.0007669903939428206) * 32767);
    tables.wave[0][k] = s;
    tables.wave[1][k] = k <= 4095 ? s : 0;
    tables.wave[2][k] = static_cast<int16_t>(s < 0 ? -s : s);
    tables.wave[3][k] = (k & 0x800) ? 0 : s;
  }
  tables.attack_times[0] = tables.decay_times[0] = 0.0f;
  // Seconds, halving with each rate step: attack takes about 1.9 s at rate 1 and 0.116 ms at rate
  // 15.
  for (int r = 1; r < 16; r++) {
    tables.attack_times[r] = static_cast<float>(0.11597e-3 * std::ldexp(1.0, 15 - r));
    tables.decay_times[r] = static_cast<float>(0.6311e-3 * std::ldexp(1.0, 15 - r));
  }
  return tables;
}
// The same for every chip: built once, at program start.
const SharedTables shared = build_shared_tables();

// Fills an exponential curve from the top down, each entry 0.9994 times the one above. Subtracting
// p, the value after 4096 steps, brings curve[0] to about 0, so silence stays silent. The 4096 has
// to match YM3812_CURVE_SIZE.
void build_curve(int* curve) {
  const float b = 0.9994f;
  const float p = static_cast<float>(131072.0 * std::pow(0.9994, 4096));
  long double v = 131072.0L;
  for (int j = YM3812_CURVE_SIZE - 1; j >= 0; j--) {
    v *= b;
    curve[j] = static_cast<int>(v - p);
  }
}

// Drums are kept as signed 8-bit data; of a 16-bit sample only the high byte, at 2 * i + 1, is
// used. A missing sample or another resolution leaves the copy empty, and the renderer then skips
// that drum. The zero padding makes reads just past the end silent.
void load_drums(YM3812Chip& chip) {
  SampleSet* set = load_samples(drum_names, "ym3812");
  if (!set) return;
  for (int d = 0; d < YM3812_DRUMS && d < static_cast<int>(set->sample.size()); d++) {
    const Sample* s = set->sample[d].get();
    if (!s || (s->resolution != 8 && s->resolution != 16)) continue;
    const size_t bytes = std::min<size_t>(s->length, s->data.size());
    const size_t count = s->resolution == 16 ? bytes / 2 : bytes;
    YM3812Drum& drum = chip.drums[d];
    drum.copy.assign(count + YM3812_DRUM_PADDING, 0);
    for (size_t i = 0; i < count; i++)
      drum.copy[i] = static_cast<int8_t>(s->resolution == 16 ? s->data[2 * i + 1] : s->data[i]);
    drum.length = static_cast<int>(count);
    drum.frequency = static_cast<int>(s->frequency);
  }
  unload_samples(set);
}

// The reference clock over the chip's, in floating point: an integer
// quotient would make every timer of a faster chip last no time at all.
double clock_ratio(const YM3812Chip& chip) { return static_cast<double>(REFERENCE_CLOCK) / chip.clock; }

// remove is 0 to start the timer and 1 to cancel it.
void request_timer(YM3812Chip* chip, int timer, double period, int remove) {
  if (chip->timer_request) chip->timer_request(timer, period, chip, remove);
}

void key_on_channel(YM3812Chip* chip, int c) {
  YM3812ChannelRegs& ch = chip->channels[c];
  // A repeated key on is ignored, so a pitch change written to 0xB0-0xB8 with the key bit still
  // set does not restart the envelope.
  if (ch.key_on) return;
  ch.key_on = 1;
  for (int o = 2 * c; o <= 2 * c + 1; o++) {
    chip->ops[o].envelope_time = 0.0f;
    chip->ops[o].envelope_phase = 1;
  }
}

void write_timer_control(YM3812Chip* chip, int v) {
  // Bit 7 only clears the flags: the other bits of such a write are ignored, and running timers go
  // on.
  if (v & 0x80) {
    chip->status &= ~0xE0;
    return;
  }
  const int old = chip->timer_control;
  chip->timer_control = v;
  chip->status &= ~(v & 0x60);
  // Only a change of a start bit starts or cancels a timer. Going from 1 to 3 starts timer 2 and
  // leaves timer 1 undisturbed.
  if ((v & 1) && !(old & 1)) {
    chip->timer1_elapsed = 0.0;
    request_timer(chip, 1, chip->timer1_period, 0);
  } else if (!(v & 1) && (old & 1)) {
    request_timer(chip, 1, chip->timer1_period, 1);
  }
  if ((v & 2) && !(old & 2)) {
    chip->timer2_elapsed = 0.0;
    request_timer(chip, 2, chip->timer2_period, 0);
  } else if (!(v & 2) && (old & 2)) {
    request_timer(chip, 2, chip->timer2_period, 1);
  }
}

void write_operator(YM3812Chip* chip, int r, int v) {
  // Operator o belongs to channel o / 2; even ones modulate, odd ones carry. Register 0x43 has low
  // bits 3, which map to operator 1, the carrier of channel 0.
  const int index = operator_map[r & 0x1F];
  if (index < 0) return;
  YM3812Operator& op = chip->ops[index];
  switch (r & 0xE0) {
    case 0x20:
      op.am_flag = v & 0x80;
      op.vibrato_flag = v & 0x40;
      op.sustain_flag = v & 0x20;
      op.ksr_flag = v & 0x10;
      op.multiplier = v & 0x0F;
      break;
    case 0x40:
      op.total_level = v & 0x3F;
      op.key_scale_level = v >> 6;
      break;
    case 0x60:
      // A zero nibble keeps the former rate. With the 8 set at creation, rates therefore stay
      // within 1-15 and the zero entries of the time tables are not reached.
      if (v >> 4) op.attack_rate = v >> 4;
      if (v & 15) op.decay_rate = v & 15;
      break;
    case 0x80:
      if (v >> 4) op.sustain_level = 15 - (v >> 4);
      if (v & 15) op.release_rate = v & 15;
      break;
    case 0xE0:
      // Checked when written, not when played: changing wave_select later leaves the stored
      // waveform alone.
      op.waveform = chip->wave_select ? (v & 3) : 0;
      break;
    default:
      break;
  }
}

// The envelope value at the end of this block (an integer; x 65536 is the
// 16.16 envelope), moving the operator through its phases.
int envelope_value(YM3812Operator& op, const YM3812ChannelRegs& ch, int am) {
  static constexpr double key_scale[4] = {0.0, 512.0 / 63, 256.0 / 63, 1024.0 / 63};
  double level = 252 - 4 * op.total_level + ch.block * key_scale[op.key_scale_level & 3];
  if (op.am_flag) level += am;
  // The limit of 255 keeps the result at or below 255 * 64 = 16320, so that both result * 65536
  // and its product with a wave sample fit in 32 bits.
  level = std::clamp(level, 0.0, 255.0);
  const double s = op.sustain_level;
  double t = op.envelope_time;
  int e = 0;
  // Phases are 1 attack, 2 decay, 3 sustain, 4 release and 0 off. Time left over from attack
  // carries into decay: at attack rate 8 (14.8 ms), an envelope time of 20 ms ends the attack and
  // leaves 5.2 ms of decay.
  switch (op.envelope_phase) {
    case 1: {
      const double attack = shared.attack_times[op.attack_rate & 15];
      if (t < attack) return static_cast<int>(level * t * 64 / attack);
      op.envelope_phase = 2;
      t -= attack;
      op.envelope_time = static_cast<float>(t);
    }
      [[fallthrough]];
    case 2:
      // With sustain_flag set, releasing the key cuts the decay short. Without it, decay runs its
      // full time and release follows, whether or not the key is held.
      if (!(op.sustain_flag && !ch.key_on)) {
        const double decay = shared.decay_times[op.decay_rate & 15];
        if (t < decay) return static_cast<int>(level * 64 * ((1 - t / decay) * (15 - s) + s)) >> 4;
        op.envelope_phase = 3;
        t -= decay;
        op.envelope_time = static_cast<float>(t);
      }
      [[fallthrough]];
    case 3:
      if (op.sustain_flag && ch.key_on) return static_cast<int>(level * 64 * s) >> 4;
      // Time keeps adding up while a note is held, so it is cleared here or the release would seem
      // long over.
      op.envelope_time = 0.0f;
      op.envelope_phase = 4;
      t = 0.0;
      [[fallthrough]];
    case 4: {
      const double release = shared.decay_times[op.release_rate & 15];
      if (t < release) return static_cast<int>((1 - t / release) * 64 * level * s) >> 4;
      op.envelope_phase = 0;
      op.envelope_time = 0.0f;
      return 0;
    }
    default:
      return e;
  }
}

// A working copy for one render call. The sample loop advances it freely, because the drum's own
// position has already been moved by the length of the whole call.
struct PlayingDrum {
  const int8_t* data;
  int size;  // bytes readable from the copy's start
  int offset;
  int inc, fraction;
};

}  // namespace

YM3812ChipPtr YM3812emu_create(int sample_rate, int clock, int is_16bit) {
  YM3812ChipPtr chip(new (std::nothrow) YM3812Chip());
  if (!chip) return nullptr;
  chip->clock = clock > 0 ? clock : REFERENCE_CLOCK;
  chip->clock_72 = chip->clock / 72;
  chip->rate = sample_rate;
  chip->is_16bit = is_16bit;
  chip->timer1_period = chip->timer2_period = 0.01;
  chip->blocks = 1;
  build_curve(chip->curve);
  for (YM3812Operator& op : chip->ops) op.attack_rate = op.decay_rate = op.release_rate = op.sustain_level = 8;
  for (YM3812ChannelRegs& ch : chip->channels) ch.frequency_number = 256;
  // -1 marks an idle drum; a position of 0 would play every loaded drum at the first render.
  for (YM3812Drum& d : chip->drums) d.position = -1;
  load_drums(*chip);
  return chip;
}

void YM3812emu_destroy(YM3812ChipPtr& chip) { chip.reset(); }

void YM3812emu_write_address(YM3812Chip* chip, int value) {
  if (chip) chip->address = static_cast<uint8_t>(value);
}

void YM3812emu_write_data(YM3812Chip* chip, int value) {
  if (!chip) return;
  const int v = value & 0xFF;
  const int r = chip->address;
  // Stored before decoding, so that YM3812emu_read can return the last byte written to any
  // register.
  chip->shadow[r] = static_cast<uint8_t>(v);
  switch (r) {
    case 1: chip->wave_select = v & 0x20; return;
    case 2:
      // Counts up from v to 256 in steps of 80 us at the reference clock: v = 156 gives 100 * 80
      // us = 8 ms. A running timer is cancelled and requested again, since the pending request
      // still has the old period.
      chip->timer1_period = clock_ratio(*chip) * 1e-6 * (256 - v) * 80;
      if (chip->timer_control & 1) {
        request_timer(chip, 1, chip->timer1_period, 1);
        request_timer(chip, 1, chip->timer1_period, 0);
      }
      return;
    case 3:
      chip->timer2_period = clock_ratio(*chip) * 1e-6 * (256 - v) * 320;
      if (chip->timer_control & 2) {
        request_timer(chip, 2, chip->timer2_period, 1);
        request_timer(chip, 2, chip->timer2_period, 0);
      }
      return;
    case 4: write_timer_control(chip, v); return;
    case 8: chip->register8 = v; return;
    case 0xBD:
      // Only a bit going from 0 to 1 starts a drum, so it must be cleared before the same drum can
      // be struck again.
      for (int d = 0; d < YM3812_DRUMS; d++) {
        const int bit = 0x10 >> d;
        if ((v & bit) && !(chip->rhythm & bit)) chip->drums[d].position = 0;
      }
      chip->rhythm = v;
      return;
    default:
      break;
  }
  const int c = r & 0x0F;
  if (c <= 8 && (r & 0xF0) >= 0xA0 && (r & 0xF0) <= 0xC0) {
    YM3812ChannelRegs& ch = chip->channels[c];
    switch (r & 0xF0) {
      case 0xA0: ch.frequency_number = (ch.frequency_number & 0x300) | v; break;
      case 0xB0:
        ch.frequency_number = (ch.frequency_number & 0xFF) | ((v & 3) << 8);
        ch.block = (v >> 2) & 7;
        if (v & 0x20) key_on_channel(chip, c);
        else ch.key_on = 0;
        break;
      default:
        ch.connection = v & 1;
        // 0 means no feedback. Otherwise a larger field gives a smaller shift and stronger
        // feedback: 1 gives 14, 7 gives 8.
        ch.feedback_shift = (v >> 1) ? 15 - ((v >> 1) & 7) : 0;
        break;
    }
    return;
  }
  write_operator(chip, r, v);
}

int YM3812emu_status(const YM3812Chip* chip) { return chip ? chip->status : 0; }

int YM3812emu_read(const YM3812Chip* chip) {
  // Sign-extended, so a stored 0xFF reads as -1.
  return chip ? static_cast<int8_t>(chip->shadow[chip->address]) : 0;
}

// Maps a channel's sum to the output curve, symmetrically around zero. The limit 0x7FF80000 >> 19
// is 4095, the last index used. INT32_MIN is handled apart because negating it would overflow.
int YM3812emu_shape_output(int value, const int* curve) {
  if (value >= 0) return curve[std::min(value, 0x7FF80000) >> 19];
  const int magnitude = value == INT32_MIN ? 0x7FF80000 : std::min(-value, 0x7FF80000);
  return -curve[magnitude >> 19];
}

void YM3812emu_render(YM3812Chip* chip, void* buffer, int length) {
  if (!chip || length <= 0 || chip->rate <= 0) return;
  const int blocks = 1;  // one block covers the whole call
  const int rate = chip->rate;
  // Length of the call in seconds as 16.16 fixed point: 441 samples at 44100 Hz give 655, about
  // 0.01 s.
  const int step = static_cast<int>((static_cast<int64_t>(length) * 65536) / rate);

  PlayingDrum playing[YM3812_DRUMS];
  int playing_count = 0;
  for (YM3812Drum& d : chip->drums) {
    if (d.position < 0) continue;
    if (!d.copy.empty() && d.position < d.length) {
      // Sample bytes per output sample in 8.8 fixed point: a 22050 Hz drum at an output rate of
      // 44100 Hz gives 128, half a byte.
      const int inc = (d.frequency * 256) / rate;
      playing[playing_count++] = {.data = d.copy.data(), .size = static_cast<int>(d.copy.size()),
                                  .offset = d.position, .inc = inc, .fraction = inc / 2};
      d.position += static_cast<int>(((static_cast<int64_t>(step) * d.frequency) / blocks) >> 16);
    } else {
      d.position = -1;
    }
  }

  // Both phases walk the 8192-entry sine by elapsed time. At the reference clock this gives about
  // 6.4 vibrato and 3.7 tremolo cycles per second.
  chip->vibrato_phase =
      (chip->vibrato_phase + (static_cast<int>(0.014646777732924159 * chip->clock / blocks * step) >> 16)) & 8191;
  chip->am_phase = (chip->am_phase + (static_cast<int>(0.008467668376846779 * chip->clock / blocks * step) >> 16)) & 8191;
  const int s_vib = shared.wave[0][chip->vibrato_phase] + 32767;
  const int s_am = shared.wave[0][chip->am_phase] + 32767;
  // Zero or negative, down to -458, so vibrato lowers the pitch by at most 458 / 32768, about
  // 1.4%, or twice that with bit 0x40. Tremolo likewise only lowers the level, by up to 5 or 26.
  int vibrato = -static_cast<int>(s_vib * 0.007f);
  if (chip->rhythm & 0x40) vibrato *= 2;
  const int am = (chip->rhythm & 0x80) ? -(s_am * 48 / 120015) : -(s_am * 10 / 120015);

  uint32_t phase_inc[YM3812_OPERATORS];
  int32_t env_start[YM3812_OPERATORS], env_inc[YM3812_OPERATORS];
  bool active[YM3812_CHANNELS] = {};
  for (int o = 0; o < YM3812_OPERATORS; o++) {
    const int c = o / 2;
    const YM3812ChannelRegs& ch = chip->channels[c];
    YM3812Operator& op = chip->ops[o];
    // A wave cycle is 2^21 phase units, as the index drops 8 bits and keeps 13. Multiplier entry
    // 2, frequency number 580 and block 4 at 44100 Hz give 1307 << 4 = 20912, about 440 Hz. The
    // product needs 64 bits.
    int64_t inc = (static_cast<int64_t>(multiplier_table[op.multiplier & 15]) * ch.frequency_number * chip->clock_72 /
                   rate) << ch.block;
    if (op.vibrato_flag) inc += (inc * vibrato) >> 15;
    phase_inc[o] = static_cast<uint32_t>(inc);

    if ((o & 1) == 0) active[c] = false;
    env_start[o] = chip->last_envelope[o];
    env_inc[o] = 0;
    if (op.envelope_phase == 0) {
      env_start[o] = 0;
      continue;
    }
    const int e = envelope_value(op, ch, am);
    op.envelope_time += static_cast<float>(step / 65536.0 / blocks);
    // One sounding operator is enough to have the channel mixed. A channel with neither is
    // skipped, and its phases stand still.
    if (e > 0) {
      active[c] = true;
      chip->last_envelope[o] = e * 65536;
      // Ramps from the level where the last call ended to the new one, which avoids a step between
      // calls; length / 2 rounds the division.
      env_inc[o] = (e * 65536 - env_start[o] + length / 2) / length;
    }
  }

  auto* out16 = static_cast<int16_t*>(buffer);
  auto* out8 = static_cast<int8_t*>(buffer);
  for (int i = 0; i < length; i++) {
    int32_t acc = 0;
    for (int c = YM3812_CHANNELS - 1; c >= 0; c--) {
      if (!active[c]) continue;
      const int m = 2 * c, k = 2 * c + 1;
      const YM3812ChannelRegs& ch = chip->channels[c];
      uint32_t index = chip->phase[m];
      if (ch.feedback_shift) index -= static_cast<uint32_t>(chip->feedback[m] >> ch.feedback_shift);
      const int32_t mo = (env_start[m] >> 16) * shared.wave[chip->ops[m].waveform & 3][(index >> 8) & 8191];
      // Averaging with the previous value smooths the feedback; the 64-bit sum cannot overflow.
      chip->feedback[m] = static_cast<int32_t>((static_cast<int64_t>(mo) + chip->feedback[m]) / 2);
      const uint32_t carrier_index = (chip->phase[k] >> 8) & 8191;
      const int32_t env_k = env_start[k] >> 16;
      const int16_t* wave_k = shared.wave[chip->ops[k].waveform & 3];
      int64_t sum;
      // Connection 1 adds the two operators. Otherwise the modulator shifts the carrier's table
      // index, by up to 16319 entries, almost two cycles.
      if (ch.connection) sum = static_cast<int64_t>(mo) + env_k * wave_k[carrier_index];
      else sum = static_cast<int64_t>(env_k) * wave_k[(carrier_index + static_cast<uint32_t>(mo / 32768)) & 8191];
      // The curve is not linear, so it is applied to each channel before mixing, not to the total.
      acc += YM3812emu_shape_output(static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN + 1, INT32_MAX)),
                                    chip->curve);
      chip->phase[m] += phase_inc[m];
      chip->phase[k] += phase_inc[k];
      env_start[m] += env_inc[m];
      env_start[k] += env_inc[k];
    }
    for (int d = 0; d < playing_count; d++) {
      PlayingDrum& p = playing[d];
      // The padding covers a normal call; a long call at a high drum rate
      // could run past it, so every read is checked.
      if (p.offset >= p.size) continue;
      // Drums bypass the curve; a full-scale -128 adds -4096, which is -2048 in 16-bit output.
      acc += p.data[p.offset] * 32;
      p.offset += p.fraction >> 8;
      p.fraction = (p.fraction & 0xFF) + p.inc;
    }
    // Saturated: a wrapped sum would flip sign.
    if (chip->is_16bit) out16[i] = static_cast<int16_t>(std::clamp(acc / 2, -32768, 32767));
    else out8[i] = static_cast<int8_t>(std::clamp(acc / 512, -128, 127));
  }
}

// Returns 1 when the expiry should raise the interrupt. A masked timer leaves the status alone and
// returns 0. The timer is not requested again here.
int YM3812emu_timer_overflow(YM3812Chip* chip, int timer) {
  if (!chip) return 0;
  if (timer == 1 && !(chip->timer_control & 0x40)) {
    chip->status |= 0xC0;
    return 1;
  }
  if (timer == 2 && !(chip->timer_control & 0x20)) {
    chip->status |= 0xA0;
    return 1;
  }
  return 0;
}

void YM3812emu_timer_advance(YM3812Chip* chip, float seconds) {
  if (!chip) return;
  if (chip->timer_control & 1) chip->timer1_elapsed += seconds;
  if (chip->timer_control & 2) chip->timer2_elapsed += seconds;
}

namespace {
int timer_poll(YM3812Chip* chip, int run_bit, int mask_bit, int flags, double& elapsed, double period) {
  if (!chip || !(chip->timer_control & run_bit) || (chip->timer_control & mask_bit) || !(elapsed > period)) return 0;
  chip->status |= flags;
  elapsed -= period;
  if (elapsed > 0.25) elapsed = 0.0;
  return 1;
}
}  // namespace

int YM3812emu_timer1_poll(YM3812Chip* chip) {
  return chip ? timer_poll(chip, 1, 0x40, 0xC0, chip->timer1_elapsed, chip->timer1_period) : 0;
}
int YM3812emu_timer2_poll(YM3812Chip* chip) {
  return chip ? timer_poll(chip, 2, 0x20, 0xA0, chip->timer2_elapsed, chip->timer2_period) : 0;
}

// Acts like the key bit of registers 0xB0-0xB8 but leaves pitch and block as they are.
void YM3812emu_key_on(YM3812Chip* chip, int channel) {
  if (chip && channel >= 0 && channel < YM3812_CHANNELS) key_on_channel(chip, channel);
}
void YM3812emu_key_off(YM3812Chip* chip, int channel) {
  if (chip && channel >= 0 && channel < YM3812_CHANNELS) chip->channels[channel].key_on = 0;
}

// Both arguments wrap, so no value reads outside the tables.
int ym3812_waveform(int table, int index) { return shared.wave[table & 3][index & (WAVE_SIZE - 1)]; }
