/*
 * Turns register writes into slot state ready for rendering, and runs the timers and the IRQ line.
 * FM_init_tables and OPN_set_prescaler must come before any note, because levels come from the
 * shared tables and every pitch and envelope step derives from freqbase. Slots hold pointers into
 * the FMState's own detune and rate tables, so that record must not move while they are in use.
 * Pitch writes only mark the channel, by setting slot 0's incr to -1; the later refresh recomputes
 * its four slots. Key events start and release an envelope, and FM_envelope_advance carries its
 * counter from stage to stage.
 */
#include "sound/fm.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "log.h"

const int32_t* fm_level_table = nullptr;
const int32_t* fm_sine_table = nullptr;
const int32_t* fm_envelope_curve = nullptr;

int64_t fm_accumulators[4];
int64_t fm_mod_inputs[3];

const int8_t fm_detune_data[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Twice the real frequency ratio, so that the half ratio of setting 0 stays an integer: 1 is x0.5,
// 2 is x1, 30 is x15.
const int32_t fm_multipliers[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};

// Envelope counter values in the linear half above FM_ENV_FULL. A step of 0x800000 is 128 curve
// entries, or 3 dB; the last setting jumps to 31 steps, 93 dB.
const int32_t fm_sustain_levels[16] = {
    0x10000000 + 0 * 0x800000,  0x10000000 + 1 * 0x800000,  0x10000000 + 2 * 0x800000,
    0x10000000 + 3 * 0x800000,  0x10000000 + 4 * 0x800000,  0x10000000 + 5 * 0x800000,
    0x10000000 + 6 * 0x800000,  0x10000000 + 7 * 0x800000,  0x10000000 + 8 * 0x800000,
    0x10000000 + 9 * 0x800000,  0x10000000 + 10 * 0x800000, 0x10000000 + 11 * 0x800000,
    0x10000000 + 12 * 0x800000, 0x10000000 + 13 * 0x800000, 0x10000000 + 14 * 0x800000,
    0x1F800000,
};

// Indexed by the top four bits of the 11-bit F-number; gives the low two bits of the key code.
const uint8_t opn_key_code_table[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
const int32_t fm_key_scale_levels[32] = {};
// Stands in for a rate of 0, so that the key-scaled index cannot turn a stopped stage into a slow
// one.
const int32_t fm_zero_rates[32] = {};

namespace {

struct FmTables {
  int32_t level[FM_LEVEL_TABLE_SIZE];
  int32_t sine[FM_SINE_TABLE_SIZE];
  int32_t envelope[FM_ENVELOPE_CURVE_SIZE];
};

struct FmCoreState {
  std::unique_ptr<FmTables> tables;
  int users = 0;  // initialised chip families
};
FmCoreState fm_core;

// Float to int by truncation, saturated so that extreme clocks and rates
// cannot leave the int range.
int32_t fm_trunc(double v) {
  // Written as a negated comparison so that NaN also ends here instead of reaching the cast, which
  // is undefined for it.
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

void fm_build_tables(FmTables& t) {
  std::memset(&t, 0, sizeof t);
  for (int i = 0; i < 4095; i++) {
    // One index step is 0.0234375 dB, so 256 steps roughly halve the level. Entries from 4095 up
    // to 8191 stay zero from the memset, so a sine index plus a level that runs past the end of
    // the curve reads silence. The negative copy starts at 8192.
    t.level[i] = static_cast<int32_t>(67108863.0 / std::pow(10.0, i * 0.0011718750000000002));
    t.level[8192 + i] = -t.level[i];
  }
  for (int j = 1; j <= 512; j++) {
    // The sine is stored as attenuation, 42.67 steps per dB, so that applying a level is an
    // addition. One quarter wave is mirrored into four; the added 8192 selects the negative half
    // of the level table. The peak, j = 512, gives 0, and j = 1 gives about 2144, so adding a
    // level below 4095 stays inside its half.
    const double attenuation = 20.0 * std::log10(1.0 / std::sin(j * M_PI / 1024.0)) * 42.666666666666664;
    const int32_t a = static_cast<int32_t>(attenuation);
    t.sine[j] = t.sine[1024 - j] = a;
    t.sine[1024 + j] = t.sine[2048 - j] = 8192 + a;
  }
  // The zero crossings have no finite logarithm and are set by hand.
  t.sine[0] = t.sine[1024] = FM_SILENT_LEVEL;
  for (int i = 0; i < 4096; i++) {
    // The lower half is the attack curve, falling steeply from 4088 to 0; the upper half is a
    // straight ramp for decay and release.
    t.envelope[i] = static_cast<int32_t>(std::pow((4095 - i) / 4096.0, 8) * 4096.0);
    t.envelope[4096 + i] = i;
  }
  // A counter of exactly FM_ENV_SILENT indexes this extra entry, 0x20000000 >> 16 = 8192.
  t.envelope[8192] = FM_SILENT_LEVEL;
}

void fm_key_on_slot(FMChannel* ch, int s) {
  FMSlot& slot = ch->slots[s];
  // A key that is already down does not restart its envelope; only an idle or releasing slot is
  // keyed.
  if (slot.state != FM_ENV_OFF && slot.state != FM_ENV_RELEASE) return;
  slot.state = FM_ENV_ATTACK;
  slot.phase = 0;
  slot.env_counter = 0;
  slot.env_end = FM_ENV_FULL;
  slot.env_step = slot.step_attack;
  // Clears the feedback history, so the new note does not start modulated by the previous one.
  if (s == 0) ch->op1_out = 0;
}

void fm_key_off_slot(FMSlot& slot) {
  if (slot.state < FM_ENV_SUSTAIN) return;  // off or release
  slot.state = FM_ENV_RELEASE;
  // Release runs on the linear half, so a key lifted during attack moves to the point there with
  // the same attenuation. A counter of 0x08000000 reads curve entry 2048, which is 15, and becomes
  // 0x100F0000, which reads 15 again.
  if (slot.env_counter < FM_ENV_FULL)
    slot.env_counter = (fm_envelope_curve[slot.env_counter >> 16] << 16) + FM_ENV_FULL;
  slot.env_end = FM_ENV_SILENT;
  slot.env_step = slot.step_release;
}

// One F-number write: the key code and the base phase step.
void opn_frequency(const OPNState* opn, int fn_high, int low, int32_t* fc, uint8_t* kcode) {
  // fn_high holds the block in bits 3-5 and the F-number's top three bits below. With fn_high 0x22
  // and low 0x69, fn is 0x269 = 617 and block 4, so the key code is 16 and the step is
  // fn_table[617] >> 3. Callers mask fn_high to six bits, which keeps the shift from going
  // negative and the key code below 32.
  const int fn = ((fn_high & 7) << 8) | low;
  const int block = fn_high >> 3;
  *kcode = static_cast<uint8_t>((block << 2) | opn_key_code_table[fn >> 7]);
  *fc = opn->fn_table[fn] >> (7 - block);
}

bool opn_csm_on(const OPNState* opn) { return (opn->st.mode & 0x80) != 0; }

}  // namespace

int FM_init_tables() {
  if (fm_core.users == 0) {
    std::unique_ptr<FmTables> t(new (std::nothrow) FmTables);
    // Fails before the user count changes, so a failed call needs no matching FM_free_tables.
    if (!t) return 0;
    fm_build_tables(*t);
    fm_core.tables = std::move(t);
    fm_level_table = fm_core.tables->level;
    fm_sine_table = fm_core.tables->sine;
    fm_envelope_curve = fm_core.tables->envelope;
  }
  fm_core.users++;
  return 1;
}

void FM_free_tables() {
  // A surplus call is ignored rather than driving the count negative.
  if (fm_core.users == 0 || --fm_core.users > 0) return;
  fm_core.tables.reset();
  fm_level_table = fm_sine_table = fm_envelope_curve = nullptr;
}

void FM_init_rate_tables(FMState* st, const int8_t (*detune_data)[32], int attack_constant, int decay_constant) {
  for (int d = 0; d < 4; d++) {
    for (int k = 0; k < 32; k++) {
      st->detune[d][k] = fm_trunc(static_cast<double>(st->freqbase) * detune_data[d][k] / 512.0);
      // Rows 4-7 mirror rows 0-3 with the sign reversed, so the three-bit detune setting can index
      // the table directly.
      st->detune[d + 4][k] = -st->detune[d][k];
    }
  }
  for (int i = 0; i < 4; i++) st->attack_rate[i] = st->decay_rate[i] = 0;
  // Four entries make an octave: the low two bits add quarters and the rest doubles. With freqbase
  // 4096, entry 4 gives an attack step of 672 and a decay step of 48, and entry 8 twice the rate
  // of entry 4. Entries below 4 do not move at all.
  for (int i = 4; i < 64; i++) {
    const double fraction = i <= 59 ? 1.0 + (i & 3) * 0.25 : 1.0;
    const double r = (st->freqbase / 4096.0) * fraction * std::ldexp(1.0, (i >> 2) - 1) * std::ldexp(1.0, 28);
    // A step beyond full scale would only overshoot the envelope counter.
    st->attack_rate[i] = std::min(fm_trunc(r / attack_constant), FM_ENV_FULL - 1);
    st->decay_rate[i] = std::min(fm_trunc(r / decay_constant), FM_ENV_FULL - 1);
  }
  // One short of FM_ENV_FULL: the first sample already reads attack entry 4095, attenuation 0, and
  // the second one ends the attack.
  st->attack_rate[62] = st->attack_rate[63] = 0x0FFFFFFF;
  // Key scaling can index past 63. The highest index is 2 * 31 + 31 = 93, the table's last, so the
  // tail repeats the fastest rate.
  for (int i = 64; i < FM_RATE_TABLE_SIZE; i++) {
    st->attack_rate[i] = st->attack_rate[63];
    st->decay_rate[i] = st->decay_rate[63];
  }
}

void FM_reset_channels(FMState* st, FMChannel* channels, int count) {
  st->mode = 0;
  st->status = 0;
  // Lowers the line through the handler only if it was raised; irq_mask is kept.
  if (st->irq) {
    st->irq = 0;
    if (st->irq_handler) st->irq_handler(st->index, 0);
  }
  st->ta = st->tac = 0;
  st->tb = 0;
  st->tbc = 0;
  for (int c = 0; c < count; c++) {
    FMChannel& ch = channels[c];
    ch.pan = 3;
    ch.fc = 0;
    for (FMSlot& s : ch.slots) {
      s.ssg_eg = 0;
      s.state = FM_ENV_OFF;
      s.env_counter = FM_ENV_SILENT;
      // With a step of 0 and the end one above the counter, an idle slot never triggers
      // FM_envelope_advance.
      s.env_end = FM_ENV_SILENT + 1;
      s.env_step = 0;
      // Freshly zeroed records have null rate pointers, which FM_refresh_slot would dereference;
      // pointers set by earlier writes are kept.
      if (!s.attack_rates) s.attack_rates = fm_zero_rates;
      if (!s.decay1_rates) s.decay1_rates = fm_zero_rates;
      if (!s.decay2_rates) s.decay2_rates = fm_zero_rates;
      if (!s.release_rates) s.release_rates = fm_zero_rates;
      if (!s.detune) s.detune = st->detune[0];
    }
    FM_set_connections(&ch);
  }
}

int OPN_set_prescaler(OPNState* opn, int fm_divisor, int timer_divisor, int ssg_divisor) {
  FMState& st = opn->st;
  // Must be set first, as the rate tables and fn_table below read it. It is 4096 when the output
  // rate equals clock / fm_divisor; a rate of 0 gives 0 instead of dividing by zero.
  st.freqbase = st.rate ? fm_trunc(4096.0 * st.clock / st.rate / fm_divisor) : 0;
  // From the clock alone: with sound off the timers still run in time.
  st.timer_base = st.clock > 0 ? 1.0 / (static_cast<double>(st.clock) / timer_divisor) : 0.0;
  FM_init_rate_tables(&st, fm_detune_data, 399128, 5514396);
  // Steps for block 7, the highest octave; opn_frequency shifts them down for the others.
  for (int i = 0; i < 2048; i++) opn->fn_table[i] = fm_trunc(st.freqbase * static_cast<double>(i) * 0.125);
  // The product is taken in 64 bits because twice the clock may not fit an int.
  return ssg_divisor ? static_cast<int>(static_cast<int64_t>(st.clock) * 2 / ssg_divisor) : 0;
}

void FM_key_on(FMChannel* ch, int slot) { fm_key_on_slot(ch, slot); }
void FM_key_off(FMChannel* ch, int slot) { fm_key_off_slot(ch->slots[slot]); }

void FM_set_connections(FMChannel* ch) {
  // The routes are cached as pointers, so this must run again after every change of pan or
  // algorithm.
  int64_t* out = ch->pan ? &fm_accumulators[ch->pan & 3] : nullptr;
  int64_t* in2 = &fm_mod_inputs[0];
  int64_t* in3 = &fm_mod_inputs[1];
  int64_t* in4 = &fm_mod_inputs[2];
  struct Route { int64_t *c1, *c2, *c3; };
  // Row 0 is the chain 1-2-3-4, row 4 the two pairs 1-2 and 3-4, and row 7 four separate carriers.
  // Operators are computed in numeric order, so a modulator's output arrives within the same
  // sample.
  const Route routes[8] = {
      {.c1 = in2, .c2 = in3, .c3 = in4}, {.c1 = in3, .c2 = in3, .c3 = in4},
      {.c1 = in4, .c2 = in3, .c3 = in4}, {.c1 = in2, .c2 = in4, .c3 = in4},
      {.c1 = in2, .c2 = out, .c3 = in4}, {.c1 = nullptr, .c2 = out, .c3 = out},
      {.c1 = in2, .c2 = out, .c3 = out}, {.c1 = out, .c2 = out, .c3 = out},
  };
  const Route& r = routes[ch->algorithm & 7];
  ch->connect1 = r.c1;
  ch->connect2 = r.c2;
  ch->connect3 = r.c3;
  ch->connect4 = out;
}

void FM_refresh_slot(FMSlot& slot, int32_t fc, int kcode) {
  // Unsigned arithmetic lets a negative detune or a large product wrap instead of overflowing a
  // signed int.
  const uint32_t step = static_cast<uint32_t>(fc) + static_cast<uint32_t>(slot.detune[kcode & 31]);
  slot.incr = static_cast<int32_t>(step * static_cast<uint32_t>(slot.mul));
  const int ksr = kcode >> slot.ksr_shift;
  // The row is reloaded only when the scaled key code changes, since register writes update the
  // step_ fields themselves. Key code 20 with shift 3 gives row 2, with shift 0 row 20.
  if (slot.ksr != ksr) {
    slot.ksr = static_cast<uint8_t>(ksr);
    slot.step_attack = slot.attack_rates[ksr];
    slot.step_decay = slot.decay1_rates[ksr];
    slot.step_sustain = slot.decay2_rates[ksr];
    slot.step_release = slot.release_rates[ksr];
  }
  slot.tll = slot.tl + fm_key_scale_levels[kcode & 31];
}

// Recomputing slot 0 overwrites its -1, which also clears the channel's mark.
void OPN_refresh_channel(FMChannel* ch, const OPNState* three_slot_source) {
  for (int s = 0; s < 4; s++) {
    FMSlot& slot = ch->slots[s];
    int32_t fc = ch->fc;
    int kcode = ch->kcode;
    // Operator 4 keeps the channel's own frequency even in 3-slot mode.
    if (three_slot_source && s != 3) {
      // Operators 1, 3, 2 take registers 0xA9, 0xAA, 0xA8.
      static constexpr int entry_of_slot[3] = {1, 2, 0};
      fc = three_slot_source->special_fc[entry_of_slot[s]];
      kcode = three_slot_source->special_kcode[entry_of_slot[s]];
    }
    FM_refresh_slot(slot, fc, kcode);
  }
}

void FM_envelope_advance(FMSlot* s) {
  switch (s->state) {
    case FM_ENV_ATTACK:
      s->state = FM_ENV_DECAY;
      // Drops any overshoot, so decay starts from exactly full level however large the attack step
      // was.
      s->env_counter = FM_ENV_FULL;
      s->env_step = s->step_decay;
      s->env_end = s->sustain_level;
      break;
    case FM_ENV_DECAY:
      s->state = FM_ENV_SUSTAIN;
      s->env_counter = s->sustain_level;
      s->env_end = FM_ENV_SILENT;
      s->env_step = s->step_sustain;
      break;
    case FM_ENV_SUSTAIN:
    case FM_ENV_RELEASE:
      // A sustain that has faded out stays in its state, because the key is still down: a new
      // key-on is ignored until a key-off. Only release leads to off.
      if (s->state == FM_ENV_RELEASE) s->state = FM_ENV_OFF;
      s->env_counter = FM_ENV_SILENT;
      s->env_end = FM_ENV_SILENT + 1;
      s->env_step = 0;
      break;
    default:
      break;
  }
}

void FM_write_slot_register(FMState* st, FMChannel* ch, FMSlot& slot, FmSlotRegister which, int v,
                            bool csm_channel) {
  switch (which) {
    case FM_SLOT_TL:
      // Scales 7 bits to the level table's steps: 127 * 129 >> 2 = 4095, exactly silent, and 8
      // gives 258, about 6 dB.
      slot.tl = ((v & 0x7F) * 129) >> 2;
      // On the CSM channel the new level waits in tl until FM_timer_a_overflow copies it.
      if (!csm_channel) slot.tll = slot.tl + fm_key_scale_levels[ch->kcode & 31];
      break;
    case FM_SLOT_KS_AR:
      // The new shift changes ksr only at the next refresh, hence the mark on slot 0 below; until
      // then the step uses the old row.
      slot.ksr_shift = static_cast<uint8_t>(3 - (v >> 6));
      slot.attack_rates = (v & 31) ? &st->attack_rate[2 * (v & 31)] : fm_zero_rates;
      slot.step_attack = slot.attack_rates[slot.ksr];
      // The running stage works from its own copy of the step, so a write to the current stage
      // must update that as well.
      if (slot.state == FM_ENV_ATTACK) slot.env_step = slot.step_attack;
      ch->slots[0].incr = -1;
      break;
    case FM_SLOT_D1R:
      slot.decay1_rates = (v & 31) ? &st->decay_rate[2 * (v & 31)] : fm_zero_rates;
      slot.step_decay = slot.decay1_rates[slot.ksr];
      if (slot.state == FM_ENV_DECAY) slot.env_step = slot.step_decay;
      break;
    case FM_SLOT_D2R:
      slot.decay2_rates = (v & 31) ? &st->decay_rate[2 * (v & 31)] : fm_zero_rates;
      slot.step_sustain = slot.decay2_rates[slot.ksr];
      if (slot.state == FM_ENV_SUSTAIN) slot.env_step = slot.step_sustain;
      break;
    case FM_SLOT_SL_RR:
      slot.sustain_level = fm_sustain_levels[v >> 4];
      // A 4-bit rate is widened to the 5-bit scale as 2 * RR + 1, then doubled like the others. RR
      // 15 with row 31 reaches entry 93, still in range.
      slot.release_rates = &st->decay_rate[4 * (v & 15) + 2];
      slot.step_release = slot.release_rates[slot.ksr];
      if (slot.state == FM_ENV_RELEASE) slot.env_step = slot.step_release;
      break;
  }
}

void OPN_write_register(OPNState* opn, int reg, int value) {
  // Bits 0-1 pick the channel and bits 2-3 the slot; a channel of 3 does not exist. Register 0x13D
  // is channel 1 + 3 = 4, slot 3.
  int c = reg & 3;
  if (c == 3) return;
  const bool port_b = reg >= 0x100;
  if (port_b) {
    if (!(opn->type & OPN_TYPE_SIX_CHANNELS)) return;
    c += 3;
  }
  const int r = reg & 0xFF;
  const int v = value & 0xFF;
  FMChannel* ch = &opn->channels[c];
  FMSlot& slot = ch->slots[(r >> 2) & 3];
  const bool csm_channel = c == 2 && opn_csm_on(opn);

  switch (r & 0xF0) {
    case 0x30:
      slot.mul = fm_multipliers[v & 15];
      slot.detune = opn->st.detune[(v >> 4) & 7];
      ch->slots[0].incr = -1;
      break;
    case 0x40: FM_write_slot_register(&opn->st, ch, slot, FM_SLOT_TL, v, csm_channel); break;
    case 0x50: FM_write_slot_register(&opn->st, ch, slot, FM_SLOT_KS_AR, v, csm_channel); break;
    case 0x60: FM_write_slot_register(&opn->st, ch, slot, FM_SLOT_D1R, v, csm_channel); break;
    case 0x70: FM_write_slot_register(&opn->st, ch, slot, FM_SLOT_D2R, v, csm_channel); break;
    case 0x80: FM_write_slot_register(&opn->st, ch, slot, FM_SLOT_SL_RR, v, csm_channel); break;
    case 0x90:
      slot.ssg_eg = static_cast<uint8_t>(v & 15);
      if (v & 8)
        log_write("OPN %d,%d,%d :SSG-TYPE envelope selected (not supported )\n", opn->st.index, c, (r >> 2) & 3);
      break;
    case 0xA0:
      switch (r & 0x0C) {
        case 0x00:
          // The low byte commits the pitch, using the high bits latched by the earlier 0xA4 write;
          // writing the high part alone changes nothing audible.
          opn_frequency(opn, ch->fn_high, v, &ch->fc, &ch->kcode);
          ch->slots[0].incr = -1;
          break;
        case 0x04:
          ch->fn_high = static_cast<uint8_t>(v & 0x3F);
          break;
        case 0x08:
          // The separate operator frequencies exist once per chip, so the second register bank has
          // none.
          if (port_b) break;
          opn_frequency(opn, opn->special_fn_high[r & 3], v, &opn->special_fc[r & 3], &opn->special_kcode[r & 3]);
          opn->channels[2].slots[0].incr = -1;
          break;
        default:
          if (port_b) break;
          opn->special_fn_high[r & 3] = static_cast<uint8_t>(v & 0x3F);
          break;
      }
      break;
    case 0xB0:
      switch (r & 0x0C) {
        case 0x00: {
          ch->algorithm = static_cast<uint8_t>(v & 7);
          const int feedback = (v >> 3) & 7;
          // Stronger feedback means a smaller shift: setting 1 shifts by 7, setting 7 by 1. A
          // shift of 0 is reserved for no feedback.
          ch->feedback_shift = static_cast<uint8_t>(feedback ? 8 - feedback : 0);
          FM_set_connections(ch);
          break;
        }
        case 0x04:
          if (!(opn->type & OPN_TYPE_PAN)) break;
          ch->pan = static_cast<uint8_t>(v >> 6);
          ch->slots[1].ams = static_cast<uint8_t>(v & 3);
          ch->slots[1].pms = static_cast<uint8_t>((v >> 4) & 7);
          FM_set_connections(ch);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// Timers, status and IRQ.

void FM_status_set(FMState* st, int flag) {
  st->status |= static_cast<uint8_t>(flag);
  // The handler is called only when the line changes, not for each flag. A flag of 0 just
  // re-evaluates the line.
  if (!st->irq && (st->status & st->irq_mask)) {
    st->irq = 1;
    if (st->irq_handler) st->irq_handler(st->index, 1);
  }
}

void FM_status_reset(FMState* st, int flag) {
  st->status &= static_cast<uint8_t>(~flag);
  if (st->irq && !(st->status & st->irq_mask)) {
    st->irq = 0;
    if (st->irq_handler) st->irq_handler(st->index, 0);
  }
}

void FM_set_irq_mask(FMState* st, int mask) {
  st->irq_mask = static_cast<uint8_t>(mask);
  // A new mask may raise or lower the line; at most one of these two calls acts.
  FM_status_set(st, 0);
  FM_status_reset(st, 0);
}

namespace {

void fm_timer_request(FMState* st, int timer, int count) {
  if (st->timer_handler) st->timer_handler(st->index, timer, count, st->timer_base);
}

}  // namespace

void FM_write_timer_control(FMState* st, int value) {
  st->mode = static_cast<uint32_t>(value);
  if (value & 0x20) FM_status_reset(st, 2);
  if (value & 0x10) FM_status_reset(st, 1);
  if (value & 2) {
    // A nonzero count means the timer is running, so setting the load bit again does not restart
    // it. The count cannot be 0: tb = 200 gives 56 * 16 = 896, and tb = 255 still gives 16.
    if (st->tbc == 0) {
      st->tbc = (256 - st->tb) * 16;
      fm_timer_request(st, 1, st->tbc);
    }
  } else if (st->timer_model == 1 && st->tbc != 0) {
    st->tbc = 0;
    fm_timer_request(st, 1, 0);
  }
  if (value & 1) {
    if (st->tac == 0) {
      st->tac = 1024 - st->ta;
      fm_timer_request(st, 0, st->tac);
    }
  } else if (st->timer_model == 1 && st->tac != 0) {
    st->tac = 0;
    fm_timer_request(st, 0, 0);
  }
}

void FM_timer_a_overflow(FMState* st, FMChannel* csm_channel) {
  if (st->mode & 4) FM_status_set(st, 1);
  if (st->timer_model == 1) {
    st->tac = 1024 - st->ta;
    fm_timer_request(st, 0, st->tac);
  } else {
    // Marks the timer as stopped, so the next control write with the load bit starts it again.
    st->tac = 0;
  }
  if ((st->mode & 0x80) && csm_channel) {
    // Key-off must come first, as key-on ignores slots that are still sounding. The levels are
    // updated in between, so the new note starts with the latest TL.
    for (FMSlot& s : csm_channel->slots) fm_key_off_slot(s);
    for (FMSlot& s : csm_channel->slots) s.tll = s.tl + fm_key_scale_levels[csm_channel->kcode & 31];
    for (int s = 0; s < 4; s++) fm_key_on_slot(csm_channel, s);
  }
}

void FM_timer_b_overflow(FMState* st) {
  if (st->mode & 8) FM_status_set(st, 2);
  if (st->timer_model == 1) {
    st->tbc = (256 - st->tb) * 16;
    fm_timer_request(st, 1, st->tbc);
  } else {
    st->tbc = 0;
  }
}

void OPN_write_mode(OPNState* opn, int reg, int value) {
  FMState& st = opn->st;
  const int v = value & 0xFF;
  switch (reg) {
    // Timer A's 10-bit value arrives in two writes, upper eight bits here and lower two next. A
    // running count is not changed; the value counts from the next load.
    case 0x24: st.ta = (st.ta & 3) | (v << 2); break;
    case 0x25: st.ta = (st.ta & 0x3FC) | (v & 3); break;
    case 0x26: st.tb = static_cast<uint8_t>(v); break;
    case 0x27: FM_write_timer_control(&st, v); break;
    case 0x28: {
      int c = v & 3;
      if (c == 3) break;
      if ((v & 4) && (opn->type & OPN_TYPE_SIX_CHANNELS)) c += 3;
      // In CSM mode timer A keys this channel, so key writes to it are ignored.
      if (c == 2 && opn_csm_on(opn)) break;
      FMChannel* ch = &opn->channels[c];
      static constexpr int slot_of_bit[4] = {0, 2, 1, 3};  // bits 4-7: operators 1-4
      // Each write sets all four operators: 0xF1 keys the whole of channel 1, 0x11 keys operator 1
      // and releases the rest.
      for (int b = 0; b < 4; b++) {
        if (v & (0x10 << b)) fm_key_on_slot(ch, slot_of_bit[b]);
        else fm_key_off_slot(ch->slots[slot_of_bit[b]]);
      }
      break;
    }
    default:
      break;  // 0x21-0x23 and 0x29: accepted, no effect
  }
}
