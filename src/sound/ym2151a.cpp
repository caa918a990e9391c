/*
 * Turns register writes into stereo samples for eight channels of four operators, with levels kept
 * as logarithms so that gains are added, not multiplied. Init builds the tables, installs the chip
 * records and resets each chip. A register write stores decoded fields and, where pitch or
 * envelope rates are touched, sets a flag; the next render call derives the per-sample steps from
 * them, then advances every operator and sums the channels. Timers run apart from rendering and
 * drive the status bits and the IRQ handler. Everything shares one module record, so before init
 * writes do nothing and render gives silence.
 */
#include "sound/ym2151a.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "log.h"
#include "machine/timer.h"
#include "sound/fm_interface.h"

namespace {

constexpr int ATTENUATION_STEPS = 7168;
constexpr int SINE_STEPS = 4096;
constexpr int ATTACK_CURVE_SIZE = 1024;
constexpr int FREQUENCY_TABLE_SIZE = 8448;
constexpr int RATE_TABLE_SIZE = 96;
// Envelopes are attenuations in 16.16 fixed point, 0 being loudest. 1024 is one past the last
// audible level, so an operator here is silent whatever its total level.
constexpr int32_t ENV_SILENT = 1024 << 16;

enum : uint8_t { OP_OFF = 0, OP_RELEASE, OP_DECAY2, OP_DECAY1, OP_ATTACK };

struct Tables {
  // The second half holds the negated values, so adding ATTENUATION_STEPS to an index flips the
  // sign. Entries from 1024 up in each half are 0, so a sine and an envelope attenuation can be
  // added without a range check: their sum is at most 2046.
  int32_t attenuation[2 * ATTENUATION_STEPS];
  int32_t log_sine[SINE_STEPS];
  int32_t attack_curve[ATTACK_CURVE_SIZE];
  int32_t sustain_levels[16];
  int32_t key_code_position[128];
};

constexpr uint8_t multiplier_table[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
constexpr int32_t dt2_offsets[4] = {0, 384, 500, 608};
constexpr uint8_t dt1_data[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};
constexpr int16_t attack_steps[73] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  16,  18,  20,  22,
    24,  26,  28,  31,  34,  37,  40,  43,  46,  50,  54,  58,  63,  68,  73,  78,  84,  90,  97,
    104, 111, 120, 129, 138, 148, 158, 168, 180, 193, 207, 222, 238, 254, 271, 289, 308, 329, 352,
    377, 404, 433, 464, 498, 535, 575, 618, 664, 713, 766, 823, 884, 950, 1021, 1023};

// Where an operator adds its output (indices into the channel scratch).
enum Sink : int8_t { SINK_NONE = -1, SINK_A0 = 0, SINK_A1, SINK_A2, SINK_OUT };

struct Operator {
  // The upper 16 bits count sine table steps, 4096 to a cycle. Wrapping at 32 bits keeps the
  // position, as 65536 is a multiple of 4096.
  uint32_t phase;
  uint32_t phase_step;
  int32_t modulation;
  int32_t envelope;
  // Falls from 1024 << 16 to 0 during the attack; its upper half indexes attack_curve, which
  // supplies the envelope.
  int32_t attack_counter;
  int32_t total_level;
  int32_t attack_step, decay1_step, decay2_step, release_step;
  uint32_t sustain_level;
  uint8_t state;
  int32_t am_enable;
  int8_t sink;
  int32_t feedback_memory;
  int32_t feedback_shift;
  // Written for M1 alone; recalculate applies M1's pitch to all four operators of the channel.
  int32_t key_code, key_fraction;
  int32_t pms, ams;
  int32_t routing;
  uint8_t key_on;
  int32_t key_scale_shift;
  // Rates as indices into the rate tables before key scaling: five-bit register values doubled,
  // the four-bit release value times 4 plus 2.
  int32_t attack_rate2, decay1_rate2, decay2_rate2, release_rate4;
  int32_t multiplier;
  int32_t dt1;
  int32_t dt2_offset;
};

struct Chip {
  // Bit 0 is timer A's flag and bit 1 timer B's; the IRQ handler is told when the first is set and
  // when the last is cleared.
  int status;
  Operator operators[32];
  int lfo_phase, lfo_step;
  int pmd, amd;
  int lfo_waveform;
  int lfo_amplitude_out, lfo_phase_out;
  int reg_1b, reg_0f, reg_14;
  TimerHandle timer_a, timer_b;
  double timer_a_periods[1024];
  double timer_b_periods[256];
  int timer_a_value, timer_b_value;
  Ym2151aIrqLine irq;
  Ym2151aPortWriter port_writer;
  int32_t frequency[FREQUENCY_TABLE_SIZE];
  int32_t dt1_table[256];
  int32_t lfo_table[256];
  int32_t attack_rates[RATE_TABLE_SIZE], decay_rates[RATE_TABLE_SIZE];
  int clock, rate;
  bool recalculate;
};

struct Module {
  std::unique_ptr<Chip[]> chips;
  std::unique_ptr<Tables> tables;
  int chip_count = 0;
  bool sixteen_bit = true;
};
Module opm;

// Truncates toward zero but saturates outside the int32 range, where a plain cast would be
// undefined. NaN fails the first comparison and gives the minimum.
int32_t trunc_int(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

Chip* lookup(int chip) {
  if (!opm.chips || chip < 0 || chip >= opm.chip_count) return nullptr;
  return &opm.chips[chip];
}

void build_shared_tables(Tables& t) {
  for (int j = 0; j < ATTENUATION_STEPS; j++) {
    // A step is 20 x 0.0046875 = 0.09375 dB, so 1024 steps span 96 dB. Step 64 is 6 dB and gives
    // 8210, about half of 16383.
    t.attenuation[j] = j < 1024 ? trunc_int(16383.0 / std::pow(10.0, j * 0.0046875)) : 0;
    t.attenuation[ATTENUATION_STEPS + j] = -t.attenuation[j];
  }
  for (int i = 0; i < SINE_STEPS; i++) {
    const double s = std::sin(i * 0.0015339807878856412);
    // A zero crossing has no finite logarithm, so it takes 1023, whose attenuation entry truncates
    // to 0. The factor 10.67 below turns decibels into 0.09375 dB steps.
    if (s > -0.0001 && s < 0.0001) t.log_sine[i] = 1023;
    else if (s > 0) t.log_sine[i] = trunc_int(20.0 * std::log10(1.0 / s) * 10.666666666666666);
    else t.log_sine[i] = trunc_int(20.0 * std::log10(-1.0 / s) * 10.666666666666666) + ATTENUATION_STEPS;
  }
  // Each of the 73 points is held for 14 indices, which fills entries 0 to 1021 and leaves the
  // last two to be set separately.
  for (int k = 0; k < 73; k++)
    for (int i = 0; i < 14; i++) t.attack_curve[14 * k + i] = attack_steps[k] << 16;
  t.attack_curve[1022] = t.attack_curve[1023] = 1023 << 16;
  // A sustain step of 32 is 3 dB. Value 15 leaves the even spacing and jumps to 992, or 93 dB.
  for (int m = 0; m < 15; m++) t.sustain_levels[m] = (m * 32) << 16;
  t.sustain_levels[15] = 992 << 16;
  for (int k = 0; k < 128; k++) {
    int d = 0;
    // Codes ending in binary 11 do not count as notes, so code 3 shares the pitch of code 4. Code
    // 0x4A is octave 4 with 8 notes below it: 768 + 3072 + 512 = 4352.
    for (int note = 0; note < (k & 15); note++)
      if ((note & 3) != 3) d++;
    t.key_code_position[k] = 768 + (k >> 4) * 768 + d * 64;
  }
}

void build_chip_tables(Chip& c) {
  const double clock = c.clock;
  const double rate = c.rate;
  for (int i = 0; i < FREQUENCY_TABLE_SIZE; i++) {
    // Position 4352 gives 6.875 x 2^6 = 440 Hz at a 3579545 Hz clock, here as a 16.16 phase step
    // per sample. The next line halves it because multiplier_table holds doubled factors, 1
    // standing for one half.
    const double f = 6.875 * std::pow(2.0, (i + 256) / 768.0) * (clock / 3579545.0) * 4096.0 * 65536.0 / rate;
    c.frequency[i] = trunc_int(0.5 * trunc_int(f));
  }
  for (int j = 0; j < 4; j++) {
    for (int k = 0; k < 32; k++) {
      c.dt1_table[32 * j + k] = trunc_int(dt1_data[j][k] * 0.25 * clock * std::ldexp(1.0, -24) * 4096.0 / rate * 65536.0);
      c.dt1_table[128 + 32 * j + k] = -c.dt1_table[32 * j + k];
    }
  }
  for (int j = 0; j < 256; j++) {
    const double div = std::ldexp(1.0, j >> 4);
    const double v = std::fabs(clock * std::ldexp(1.0, -16) / div - clock * std::ldexp(1.0, -21) * ((j & 15) + 1) / div);
    // Filled backwards, so register value 255 is the fastest; going 16 values down halves the
    // speed.
    c.lfo_table[255 - j] = trunc_int(v * 256.0 / rate * std::ldexp(1.0, 24));
  }
  for (int r = 0; r < 4; r++) c.attack_rates[r] = c.decay_rates[r] = 0;
  for (int r = 4; r < 64; r++) {
    const double fraction = r <= 59 ? 1.0 + (r & 3) / 4.0 : 1.0;
    // The step doubles every four rates with quarter steps between, except that 60 to 63 share one
    // fraction. Rates below 4 stay 0, which freezes the envelope.
    const double step = (clock / rate) * fraction * std::ldexp(1.0, (r >> 2) - 1) * 65536.0;
    const double m = r <= 51 ? 3.587315253264457e-5
                     : r <= 55 ? 3.2679738562091506e-5
                     : r <= 59 ? 3.1055900621118014e-5
                               : 3.289473684210526e-5;
    c.attack_rates[r] = trunc_int(m * step);
    c.decay_rates[r] = trunc_int(2.5953600153645313e-6 * step);
  }
  // Equal to ENV_SILENT, so at this rate the attack counter reaches 0 on its first sample and the
  // attack is over at once.
  c.attack_rates[63] = 1 << 26;
  // Key scaling can raise a rate to 62 + 31 = 93, so the tables repeat rate 63 beyond it.
  for (int r = 64; r < RATE_TABLE_SIZE; r++) {
    c.attack_rates[r] = c.attack_rates[63];
    c.decay_rates[r] = c.decay_rates[63];
  }
  // Periods are in seconds and shrink as the value grows: at 3579545 Hz, value 0 lasts 65536
  // clocks or about 18.3 ms, value 1023 just 64 clocks.
  for (int n = 0; n < 1024; n++) c.timer_a_periods[n] = (1024 - n) * 64.0 / clock;
  for (int n = 0; n < 256; n++) c.timer_b_periods[n] = (256 - n) * 1024.0 / clock;
}

// Operator slots of channel c: M1, M2, C1, C2.
Operator& op(Chip& c, int channel, int which) { return c.operators[channel + 8 * which]; }
// These follow bits 3-4 of the operator registers, so register & 0x1F is directly an index into
// operators.
constexpr int M1 = 0, M2 = 1, C1 = 2, C2 = 3;

// Chooses where each operator adds its output. channel_output feeds A0 to C1, A1 to M2 and A2 to
// C2, in that order, so algorithm 0 is the chain M1, C1, M2, C2 and algorithm 7 sends all four to
// the output. SINK_NONE, used for M1 in algorithm 5, means all three inputs at once.
void set_connection(Chip& c, int channel, int algorithm) {
  struct Route { Sink m1, c1, m2; };
  static constexpr Route routes[8] = {
      {.m1 = SINK_A0, .c1 = SINK_A1, .m2 = SINK_A2},   {.m1 = SINK_A1, .c1 = SINK_A1, .m2 = SINK_A2},
      {.m1 = SINK_A2, .c1 = SINK_A1, .m2 = SINK_A2},   {.m1 = SINK_A0, .c1 = SINK_A2, .m2 = SINK_A2},
      {.m1 = SINK_A0, .c1 = SINK_OUT, .m2 = SINK_A2},  {.m1 = SINK_NONE, .c1 = SINK_OUT, .m2 = SINK_OUT},
      {.m1 = SINK_A0, .c1 = SINK_OUT, .m2 = SINK_OUT}, {.m1 = SINK_OUT, .c1 = SINK_OUT, .m2 = SINK_OUT},
  };
  const Route& r = routes[algorithm & 7];
  op(c, channel, M1).sink = r.m1;
  op(c, channel, C1).sink = r.c1;
  op(c, channel, M2).sink = r.m2;
  op(c, channel, C2).sink = SINK_OUT;
}

void irq_out(Chip& c, int state) {
  if (c.irq) c.irq(state);
}

void recalculate(Chip& c) {
  const Tables& t = *opm.tables;
  for (int ch = 0; ch < 8; ch++) {
    const Operator& m1 = op(c, ch, M1);
    const int k = m1.key_code & 0x7F;
    const int p = t.key_code_position[k] + m1.key_fraction;
    const int ks = k >> 2;
    for (int w = 0; w < 4; w++) {
      Operator& o = op(c, ch, w);
      // The registers can reach at most 6912 + 63 + 608 = 7583, so the clamp below only guards the
      // table's end.
      int index = p + o.dt2_offset;
      if (index >= FREQUENCY_TABLE_SIZE) index = FREQUENCY_TABLE_SIZE - 1;
      // Detune is added after the multiplier and so does not scale with it. Unsigned arithmetic
      // lets a negative detune subtract and a large product wrap.
      o.phase_step = static_cast<uint32_t>(c.frequency[index]) * static_cast<uint32_t>(o.multiplier) +
                     static_cast<uint32_t>(c.dt1_table[(o.dt1 + ks) & 0xFF]);
      // ks runs from 0 to 31. A shift of 3 leaves at most 3 of it and a shift of 0 keeps it whole,
      // so higher notes get faster envelopes.
      const int kr = (ks >> o.key_scale_shift) & 0xFF;
      auto rate_at = [](const int32_t* table, int i) { return table[i < RATE_TABLE_SIZE ? i : RATE_TABLE_SIZE - 1]; };
      o.attack_step = rate_at(c.attack_rates, o.attack_rate2 + kr);
      o.decay1_step = rate_at(c.decay_rates, o.decay1_rate2 + kr);
      o.decay2_step = rate_at(c.decay_rates, o.decay2_rate2 + kr);
      o.release_step = rate_at(c.decay_rates, o.release_rate4 + kr);
    }
  }
  c.recalculate = false;
}

// The envelope and phase of one sample; the attenuation in use, or -1 when
// the operator is silent for this sample.
int operator_step(Operator& o, const Tables& t) {
  o.phase += o.phase_step;
  switch (o.state) {
    case OP_ATTACK:
      o.attack_counter -= o.attack_step;
      if (o.attack_counter > 0xFFFE) {
        // An attack step of 0 leaves the counter at its start, one past the curve.
        const int index = o.attack_counter >> 16;
        o.envelope = t.attack_curve[index < ATTACK_CURVE_SIZE ? index : ATTACK_CURVE_SIZE - 1];
      } else {
        o.envelope = 0xFFFF;
        o.state = OP_DECAY1;
      }
      break;
    case OP_DECAY1:
      o.envelope += o.decay1_step;
      // The attack ends at 0xFFFF, so with a sustain level of 0 this already holds on the first
      // decay sample.
      if (static_cast<uint32_t>(o.envelope) > o.sustain_level) o.state = OP_DECAY2;
      break;
    case OP_DECAY2:
    case OP_RELEASE:
      o.envelope += o.state == OP_DECAY2 ? o.decay2_step : o.release_step;
      if (o.envelope > (1023 << 16)) {
        o.state = OP_OFF;
        o.envelope = ENV_SILENT;
      }
      break;
    default:
      break;
  }
  // Both terms are attenuations and simply add. Any sum above 1023 would look up 0, so -1 lets the
  // caller skip the lookup.
  const int attenuation = (o.envelope >> 16) + o.total_level;
  return attenuation > 1023 ? -1 : attenuation;
}

int32_t operator_output(const Operator& o, const Tables& t, int32_t modulation, int attenuation) {
  // Modulation counts sine table steps, so a full output of 16383 shifts the phase by almost four
  // cycles. The mask makes negative modulation wrap backwards.
  const int index = static_cast<int>(((o.phase >> 16) + static_cast<uint32_t>(modulation)) & 4095);
  return t.attenuation[t.log_sine[index] + attenuation];
}

int32_t channel_output(Chip& c, int ch, const Tables& t) {
  int32_t acc[4] = {0, 0, 0, 0};  // A0, A1, A2, OUT
  Operator& m1 = op(c, ch, M1);
  const int e1 = operator_step(m1, t);
  if (e1 >= 0) {
    int32_t out;
    if (m1.feedback_shift) {
      // The previous raw output, shifted right by 1 to 7, modulates this one. What goes out is the
      // average of the two, while the raw value is remembered for the next sample.
      const int32_t x = operator_output(m1, t, m1.feedback_memory >> m1.feedback_shift, e1);
      out = (m1.feedback_memory + x) / 2;
      m1.feedback_memory = x;
    } else {
      out = operator_output(m1, t, 0, e1);
    }
    if (m1.sink == SINK_NONE) acc[SINK_A0] = acc[SINK_A1] = acc[SINK_A2] = out;
    else acc[m1.sink] += out;
  }
  // Operator i reads acc[i], so this order must match the routes: C1 may feed M2 or C2, and M2 may
  // feed C2, within the same sample.
  static constexpr int order[3] = {C1, M2, C2};
  for (int i = 0; i < 3; i++) {
    Operator& o = op(c, ch, order[i]);
    const int e = operator_step(o, t);
    if (e >= 0 && o.sink != SINK_NONE) acc[o.sink] += operator_output(o, t, acc[i], e);
  }
  return acc[SINK_OUT];
}

// A key that is already down is left alone, so repeated key-on writes do not restart the note. A
// new note starts at phase 0, from silence and without old feedback.
void key_on(Operator& o) {
  if (o.key_on) return;
  o.phase = 0;
  o.key_on = 1;
  o.envelope = o.attack_counter = ENV_SILENT;
  o.feedback_memory = 0;
  o.state = OP_ATTACK;
}

void key_off(Operator& o) {
  if (!o.key_on) return;
  o.key_on = 0;
  o.state = OP_RELEASE;
}

// The old timer is stopped first, since overwriting its handle would leave it running with nothing
// to stop it by.
void start_timer(int chip, TimerHandle& handle, double period, TimerCallback callback) {
  fm_timer_stop(handle);
  handle = timer_start_oneshot(period, chip, callback);
  if (!handle) log_write("YM2151 #%d: no emulator timer free\n", chip);
}

void write_timer_control(Chip& c, int chip, int v) {
  if (v & 0x80) log_write("YM2151 CSM ON\n");
  c.reg_14 = v;
  if (v & 0x20) {
    // The line drops only when the last flag goes. With status 3 and both reset bits set, clearing
    // B leaves 1 and stays quiet; clearing A then lowers the line once.
    const bool only_b = c.status == 2;
    c.status &= ~2;
    if (only_b) irq_out(c, 0);
  }
  if (v & 0x10) {
    const bool only_a = c.status == 1;
    c.status &= ~1;
    if (only_a) irq_out(c, 0);
  }
  if (v & 2) start_timer(chip, c.timer_b, c.timer_b_periods[c.timer_b_value & 0xFF], [](int n) { YM2151a_timer_b_expired(n); });
  else fm_timer_stop(c.timer_b);
  if (v & 1) start_timer(chip, c.timer_a, c.timer_a_periods[c.timer_a_value & 0x3FF], [](int n) { YM2151a_timer_a_expired(n); });
  else fm_timer_stop(c.timer_a);
}

// The one-shot is over, so its handle is cleared before anything else. Without the enable bit (4
// for A, 8 for B) no flag is set, and the line rises only if no flag was set before.
void timer_expired(int chip, bool timer_a) {
  Chip* c = lookup(chip);
  if (!c) return;
  (timer_a ? c->timer_a : c->timer_b) = TimerHandle{};
  if (!(c->reg_14 & (timer_a ? 4 : 8))) return;
  const int before = c->status;
  c->status |= timer_a ? 1 : 2;
  if (before == 0) irq_out(*c, 1);
}

}  // namespace

int YM2151a_init(int chips, int clock, int rate, int sample_bits) {
  if (opm.chips) return -1;
  if (chips <= 0) return 1;
  // Value initialisation matters: the reset below stops both timers and needs their handles to be
  // empty. Nothing is installed until both allocations have succeeded.
  std::unique_ptr<Chip[]> records(new (std::nothrow) Chip[chips]());
  std::unique_ptr<Tables> tables(new (std::nothrow) Tables());
  if (!records || !tables) return 1;
  build_shared_tables(*tables);
  // Installed before the loop because YM2151a_reset_chip finds its chip through opm.
  opm.chips = std::move(records);
  opm.tables = std::move(tables);
  opm.chip_count = chips;
  opm.sixteen_bit = sample_bits == 16;
  for (int n = 0; n < chips; n++) {
    Chip& c = opm.chips[n];
    c.clock = clock > 0 ? clock : 3579545;
    c.rate = rate > 0 ? rate : 10000;
    c.irq = nullptr;
    c.port_writer = nullptr;
    build_chip_tables(c);
    YM2151a_reset_chip(n);
  }
  return 0;
}

void YM2151a_shutdown() {
  if (opm.chips) {
    for (int n = 0; n < opm.chip_count; n++) {
      fm_timer_stop(opm.chips[n].timer_a);
      fm_timer_stop(opm.chips[n].timer_b);
    }
  }
  opm.chips.reset();
  opm.tables.reset();
  opm.chip_count = 0;
}

void YM2151a_reset_chip(int chip) {
  Chip* c = lookup(chip);
  if (!c) return;
  for (int ch = 0; ch < 8; ch++) {
    for (int w = 0; w < 4; w++) {
      Operator& o = op(*c, ch, w);
      // Clears everything, which also sets the state to OP_OFF. The fields set after it are those
      // where a register value of 0 decodes to something other than 0.
      o = Operator{};
      o.envelope = o.attack_counter = ENV_SILENT;
      o.multiplier = multiplier_table[0];
      o.release_rate4 = 2;
      o.key_scale_shift = 3;
    }
    set_connection(*c, ch, 0);
  }
  c->lfo_phase = c->lfo_step = c->pmd = c->amd = c->lfo_waveform = 0;
  c->lfo_amplitude_out = c->lfo_phase_out = 0;
  c->timer_a_value = c->timer_b_value = 0;
  fm_timer_stop(c->timer_a);
  fm_timer_stop(c->timer_b);
  c->reg_0f = c->reg_14 = c->reg_1b = 0;
  c->status = 0;
  irq_out(*c, 0);
  c->recalculate = true;
}

void YM2151a_store_register(int chip, int reg, int value) {
  Chip* cp = lookup(chip);
  if (!cp) return;
  Chip& c = *cp;
  const int r = reg & 0xFF;
  const int v = value & 0xFF;
  // Covers key code, key fraction, detune, multiplier and rates. Total level (0x60-0x7F) and
  // routing are read directly while rendering and need no new steps.
  if (r >= 0x80 || (r >= 0x28 && r <= 0x37) || (r >= 0x40 && r <= 0x5F)) c.recalculate = true;
  if (r < 0x20) {
    switch (r) {
      case 0x01:
        if (v & 2) c.lfo_phase = 0;
        if (v & 0xFD) log_write("YM2151 TEST MODE ON (%02x)\n", v);
        break;
      case 0x08: {
        const int ch = v & 7;
        // The key bits run M1, C1, M2, C2, unlike the slot order M1, M2, C1, C2: value 0x12 keys
        // on C1 of channel 2 and releases its other three operators.
        static constexpr int op_of_bit[4] = {M1, C1, M2, C2};  // bits 3-6
        for (int b = 0; b < 4; b++) {
          Operator& o = op(c, ch, op_of_bit[b]);
          if (v & (0x08 << b)) key_on(o);
          else key_off(o);
        }
        break;
      }
      case 0x0F: c.reg_0f = v; break;
      // Register 0x10 holds the upper eight bits of the ten-bit value and 0x11 the lower two. A
      // running timer keeps its period until 0x14 is written.
      case 0x10: c.timer_a_value = (c.timer_a_value & 3) | (v << 2); break;
      case 0x11: c.timer_a_value = (c.timer_a_value & 0x3FC) | (v & 3); break;
      case 0x12: c.timer_b_value = v; break;
      case 0x14: write_timer_control(c, chip, v); break;
      case 0x18: c.lfo_step = c.lfo_table[v]; break;
      case 0x19:
        if (v & 0x80) c.pmd = v & 0x7F;
        else c.amd = (v & 0x7F) * 2 + 1;
        if (c.pmd) log_write("PMDAMD %02x\n", v);
        break;
      case 0x1B:
        c.reg_1b = v;
        c.lfo_waveform = v & 3;
        if (c.port_writer) c.port_writer(0, v >> 6);
        break;
      default:
        log_write("Write %02x to undocumented YM2151 register #%02x\n", v, r);
        break;
    }
    return;
  }
  if (r < 0x40) {
    const int ch = r & 7;
    Operator& m1 = op(c, ch, M1);
    switch (r & 0x38) {
      case 0x20: {
        m1.routing = v;
        const int fb = (v >> 3) & 7;
        // Feedback 7 shifts by 1 and is strongest, 1 shifts by 7; 0 is kept as 0, which
        // channel_output takes as no feedback.
        m1.feedback_shift = fb ? 8 - fb : 0;
        set_connection(c, ch, v & 7);
        break;
      }
      case 0x28: m1.key_code = v & 0x7F; break;
      case 0x30: m1.key_fraction = v >> 2; break;
      default:
        m1.pms = (v >> 4) & 7;
        m1.ams = v & 3;
        if (m1.pms) log_write("PMS CH %02x =%02x\n", ch, m1.pms);
        break;
    }
    return;
  }
  Operator& o = c.operators[r & 0x1F];
  switch (r & 0xE0) {
    case 0x40:
      // Moves bits 4-6 to 5-7, so the value is a row offset in dt1_table: 0x50 gives 160, the
      // negated second row.
      o.dt1 = (v * 2) & 0xE0;
      o.multiplier = multiplier_table[v & 15];
      break;
    case 0x60: o.total_level = (v & 0x7F) * 8; break;
    case 0x80:
      o.key_scale_shift = 3 - (v >> 6);
      o.attack_rate2 = (v & 0x1F) * 2;
      break;
    case 0xA0:
      o.am_enable = (v & 0x80) ? -1 : 0;
      o.decay1_rate2 = (v & 0x1F) * 2;
      break;
    case 0xC0:
      o.dt2_offset = dt2_offsets[v >> 6];
      o.decay2_rate2 = (v & 0x1F) * 2;
      break;
    default:
      o.sustain_level = static_cast<uint32_t>(opm.tables->sustain_levels[v >> 4]);
      o.release_rate4 = (v & 15) * 4 + 2;
      break;
  }
}

int YM2151a_status_byte(int chip) {
  const Chip* c = lookup(chip);
  return c ? c->status : 0;
}

void YM2151a_attach_irq_line(int chip, Ym2151aIrqLine handler) {
  if (Chip* c = lookup(chip)) c->irq = handler;
}
void YM2151a_attach_port_writer(int chip, Ym2151aPortWriter handler) {
  if (Chip* c = lookup(chip)) c->port_writer = handler;
}

void YM2151a_render(int chip, void** buffers, int length) {
  Chip* c = lookup(chip);
  if (!c || !opm.tables) {
    const size_t bytes = static_cast<size_t>(length > 0 ? length : 0) * (opm.sixteen_bit ? 2 : 1);
    for (int b = 0; b < 2; b++) std::memset(buffers[b], 0, bytes);
    return;
  }
  if (c->recalculate) recalculate(*c);
  const Tables& t = *opm.tables;
  // All-ones or zero masks turn routing into an AND, with no branch per sample. They are fixed for
  // the whole call.
  int32_t mask_first[8], mask_second[8];
  for (int ch = 0; ch < 8; ch++) {
    const int routing = op(*c, ch, M1).routing;
    mask_first[ch] = (routing & 0x40) ? -1 : 0;
    mask_second[ch] = (routing & 0x80) ? -1 : 0;
  }
  for (int i = 0; i < length; i++) {
    int32_t first = 0, second = 0;
    for (int ch = 0; ch < 8; ch++) {
      const int32_t out = channel_output(*c, ch, t);
      first += out & mask_first[ch];
      second += out & mask_second[ch];
    }
    if (opm.sixteen_bit) {
      // Eight channels of up to four carriers can far exceed 16 bits, though not 32, so clipping
      // waits until the full sum is made.
      static_cast<int16_t*>(buffers[0])[i] = static_cast<int16_t>(std::clamp(first, -32768, 32767));
      static_cast<int16_t*>(buffers[1])[i] = static_cast<int16_t>(std::clamp(second, -32768, 32767));
    } else {
      static_cast<int8_t*>(buffers[0])[i] = static_cast<int8_t>(std::clamp(first >> 8, -128, 127));
      static_cast<int8_t*>(buffers[1])[i] = static_cast<int8_t>(std::clamp(second >> 8, -128, 127));
    }
  }
}

void YM2151a_timer_a_expired(int chip) { timer_expired(chip, true); }
void YM2151a_timer_b_expired(int chip) { timer_expired(chip, false); }

// Advances every chip's LFO by one step; the top eight bits of the phase are the position x in the
// cycle.
void YM2151a_lfo_step() {
  for (int n = 0; n < opm.chip_count; n++) {
    Chip& c = opm.chips[n];
    c.lfo_phase += c.lfo_step;
    const int x = (static_cast<uint32_t>(c.lfo_phase) >> 24) & 0xFF;
    switch (c.lfo_waveform) {
      case 0:
        c.lfo_phase_out = 0;
        c.lfo_amplitude_out = std::max(0, c.amd - x);
        break;
      case 1:
        if (x > 127) { c.lfo_amplitude_out = 0; c.lfo_phase_out = -c.pmd; }
        else { c.lfo_amplitude_out = c.amd; c.lfo_phase_out = c.pmd; }
        break;
      case 2:
        // A triangle: with amd 255, x = 64 and x = 192 both give 127.
        c.lfo_amplitude_out = x > 127 ? std::max(0, c.amd - (512 - 2 * x)) : std::max(0, c.amd - 2 * x);
        c.lfo_phase_out = 0;
        break;
      default: {
        const int y = (((x & 1) ^ ((x >> 2) & 1)) << 7) | (x >> 1);
        c.lfo_amplitude_out = std::max(0, c.amd - y);
        const int p = c.pmd - y;
        c.lfo_phase_out = std::abs(p) > c.pmd ? 0 : p;
        break;
      }
    }
  }
}

int ym2151a_attack_curve(int index) {
  if (!opm.tables || index < 0 || index >= ATTACK_CURVE_SIZE) return 0;
  return opm.tables->attack_curve[index];
}
int ym2151a_key_code_position(int key_code) {
  return opm.tables && key_code >= 0 && key_code < 128 ? opm.tables->key_code_position[key_code] : 0;
}
double ym2151a_timer_a_period(int chip, int value) {
  const Chip* c = lookup(chip);
  return c ? c->timer_a_periods[value & 0x3FF] : 0.0;
}
double ym2151a_timer_b_period(int chip, int value) {
  const Chip* c = lookup(chip);
  return c ? c->timer_b_periods[value & 0xFF] : 0.0;
}
