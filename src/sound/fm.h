// FM sound core shared by the OPN chips (YM2203, YM2610/B) and the OPM
// (YM2151): the tables, the operator (slot) and channel records, the
// envelope and phase generators, the eight operator connections with
// operator-1 feedback, key on/off, the OPN channel and key registers, the
// prescaler, and the timers, status flags and IRQ output of every family.
//
// The core knows nothing of the emulator: a chip hands it its records and
// the timer and IRQ handlers of its interface. Each chip family's
// initialisation takes its records and the shared tables with
// fm_chips_open and its shutdown gives them back with fm_chips_close; the
// tables live while at least one family is initialised.
//
// Output is summed in 64 bits into fm_accumulators[1..3] (1 right, 2 left,
// 3 both); a voice of pan 0 adds nothing anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

constexpr int FM_LEVEL_TABLE_SIZE = 16384;
constexpr int FM_SINE_TABLE_SIZE = 2048;
constexpr int FM_ENVELOPE_CURVE_SIZE = 8193;
constexpr int FM_RATE_TABLE_SIZE = 94;
constexpr int FM_SILENT_LEVEL = 4095;  // total attenuation at which a slot adds nothing

constexpr int32_t FM_ENV_FULL = 0x10000000;    // end of attack
constexpr int32_t FM_ENV_SILENT = 0x20000000;  // end of release

enum FmEnvelopeState : uint8_t { FM_ENV_OFF = 0, FM_ENV_RELEASE, FM_ENV_SUSTAIN, FM_ENV_DECAY, FM_ENV_ATTACK };

// Built tables (valid between FM_init_tables and the last FM_free_tables).
extern const int32_t* fm_level_table;     // FM_LEVEL_TABLE_SIZE linear levels
extern const int32_t* fm_sine_table;      // FM_SINE_TABLE_SIZE indices into fm_level_table
extern const int32_t* fm_envelope_curve;  // FM_ENVELOPE_CURVE_SIZE attenuations

extern const int8_t fm_detune_data[4][32];
extern const int32_t fm_multipliers[16];
extern const int32_t fm_sustain_levels[16];
extern const uint8_t opn_key_code_table[16];
extern const int32_t fm_key_scale_levels[32];
extern const int32_t fm_zero_rates[32];

using FmTimerHandler = void (*)(int chip, int timer, int count, double timer_base);
using FmIrqHandler = void (*)(int chip, int level);

struct FMState {
  uint8_t index;
  int32_t clock;
  int32_t rate;        // 0 when sound is off
  int32_t freqbase;
  double timer_base;   // seconds per timer count unit
  uint8_t address;
  uint8_t irq;
  uint8_t irq_mask;
  uint8_t status;
  uint32_t mode;
  int32_t ta, tac;
  uint8_t tb;
  int32_t tbc;
  int32_t detune[8][32];
  int32_t attack_rate[FM_RATE_TABLE_SIZE];
  int32_t decay_rate[FM_RATE_TABLE_SIZE];
  FmTimerHandler timer_handler;
  FmIrqHandler irq_handler;
  uint8_t timer_model;  // 1: timers restart on overflow and stop without their load bit
};

struct FMSlot {
  const int32_t* detune;
  int32_t dt2;
  int32_t tl;
  int32_t tll;
  uint8_t ksr_shift;
  const int32_t* attack_rates;
  const int32_t* decay1_rates;
  const int32_t* decay2_rates;
  int32_t sustain_level;
  const int32_t* release_rates;
  uint8_t ssg_eg;
  uint8_t ksr;
  int32_t mul;
  uint32_t phase;
  int32_t incr;  // -1 on slot 0 marks the channel for step recalculation
  uint8_t state;
  int32_t env_counter, env_end, env_step;
  int32_t step_attack, step_decay, step_sustain, step_release;
  uint8_t ams, pms;
};

// Slots are in register order: operator 1, 3, 2, 4.
struct FMChannel {
  FMSlot slots[4];
  uint8_t pan;
  uint8_t algorithm;
  uint8_t feedback_shift;
  int32_t op1_out;
  // Where operators 1-4 add their output: a modulation input, the pan's
  // accumulator, or null (discarded). connect1 is null for algorithm 5,
  // whose operator 1 feeds all three modulation inputs.
  int64_t* connect1;
  int64_t* connect2;
  int64_t* connect3;
  int64_t* connect4;
  int32_t fc;
  uint8_t fn_high;
  uint8_t kcode;
};

constexpr uint8_t OPN_TYPE_SSG = 0x01;
constexpr uint8_t OPN_TYPE_PAN = 0x04;
constexpr uint8_t OPN_TYPE_SIX_CHANNELS = 0x08;
constexpr uint8_t OPN_TYPE_ADPCM = 0x20;

struct OPNState {
  uint8_t type;
  FMState st;
  int32_t special_fc[3];
  uint8_t special_fn_high[3];
  uint8_t special_kcode[3];
  FMChannel* channels;
  int32_t fn_table[2048];
};

// Render scratch: accumulators by pan and the modulation inputs of
// operators 2, 3 and 4.
extern int64_t fm_accumulators[4];
extern int64_t fm_mod_inputs[3];

// 1, or 0 when the tables cannot be allocated.
int FM_init_tables();
void FM_free_tables();

// The records of one chip family's chips, from its initialisation to its
// shutdown; while they exist the family holds the shared tables.
template <class Chip>
struct FmChipTable {
  std::unique_ptr<Chip[]> chips;
  int chip_count = 0;
};

// The record of an initialised chip, or null.
template <class Chip>
Chip* fm_chip_at(const FmChipTable<Chip>& table, int chip) {
  if (!table.chips || chip < 0 || chip >= table.chip_count) return nullptr;
  return &table.chips[chip];
}

// `count` records filled with zero, and the shared tables taken: 0, or -1
// when the records exist already, the count is outside 1 to max_chips, or
// memory runs out.
template <class Chip>
int fm_chips_open(FmChipTable<Chip>& table, int count, int max_chips) {
  if (table.chips || count <= 0 || count > max_chips) return -1;
  std::unique_ptr<Chip[]> records(new (std::nothrow) Chip[count]());
  if (!records) return -1;
  if (!FM_init_tables()) return -1;
  table.chips = std::move(records);
  table.chip_count = count;
  return 0;
}

// Frees the records and gives the shared tables back; nothing without records.
template <class Chip>
void fm_chips_close(FmChipTable<Chip>& table) {
  if (!table.chips) return;
  table.chips.reset();
  table.chip_count = 0;
  FM_free_tables();
}
void FM_init_rate_tables(FMState* state, const int8_t (*detune_data)[32], int attack_constant, int decay_constant);
void FM_reset_channels(FMState* state, FMChannel* channels, int count);

// freqbase, timer_base, rate tables and fn_table from the clock and rate;
// timer_base follows the clock even with sound off. Returns the SSG clock
// (clock * 2 / ssg_divisor), or 0 when ssg_divisor is 0.
int OPN_set_prescaler(OPNState* opn, int fm_divisor, int timer_divisor, int ssg_divisor);
// The envelope and level registers every family shares (OPN 0x40-0x8F,
// OPM 0x60-0xFF): v is the register value; on the CSM channel a TL write
// leaves the level in use alone.
enum FmSlotRegister { FM_SLOT_TL, FM_SLOT_KS_AR, FM_SLOT_D1R, FM_SLOT_D2R, FM_SLOT_SL_RR };
void FM_write_slot_register(FMState* state, FMChannel* channel, FMSlot& slot, FmSlotRegister which, int value,
                            bool csm_channel);
// Registers 0x30-0xB6; 0x130-0x1B6 are channels 3-5 of a six-channel chip.
void OPN_write_register(OPNState* opn, int reg, int value);
// Registers 0x21-0x29: timers, timer control, key register.
void OPN_write_mode(OPNState* opn, int reg, int value);

void FM_key_on(FMChannel* channel, int slot);
void FM_key_off(FMChannel* channel, int slot);
void FM_set_connections(FMChannel* channel);

// One slot's phase step from its base step `fc` (before detune and
// multiple), its rate row from the key code, and its level.
void FM_refresh_slot(FMSlot& slot, int32_t fc, int kcode);
// Step recalculation of a channel marked by a write (slot 0 incr -1). For
// the OPN third channel in 3-slot mode pass the chip's special arrays.
void OPN_refresh_channel(FMChannel* channel, const OPNState* three_slot_source);
inline void OPN_refresh_if_marked(OPNState* opn, int channel_number) {
  FMChannel* ch = &opn->channels[channel_number];
  if (ch->slots[0].incr != -1) return;
  OPN_refresh_channel(ch, (channel_number == 2 && (opn->st.mode & 0xC0)) ? opn : nullptr);
}

// Timers and status (FMState only, so every family shares them).
void FM_status_set(FMState* state, int flag);
void FM_status_reset(FMState* state, int flag);
void FM_set_irq_mask(FMState* state, int mask);
void FM_write_timer_control(FMState* state, int value);
// Timer A overflow after the chip has rendered up to now; csm_channel is
// keyed when CSM is on (may be null).
void FM_timer_a_overflow(FMState* state, FMChannel* csm_channel);
void FM_timer_b_overflow(FMState* state);

// Envelope transition once the counter reaches its end (out of line: rare).
void FM_envelope_advance(FMSlot* slot);

// One sample of one slot: 1 with its output in `out`, 0 when silent.
inline int fm_slot_step(FMSlot& s, uint32_t input, int32_t& out) {
  s.phase += static_cast<uint32_t>(s.incr);
  s.env_counter += s.env_step;
  if (s.env_counter >= s.env_end) FM_envelope_advance(&s);
  const int32_t level = fm_envelope_curve[s.env_counter >> 16] + s.tll;
  if (level >= FM_SILENT_LEVEL) return 0;
  out = fm_level_table[fm_sine_table[((input + s.phase) >> 13) & 0x7FF] + level];
  return 1;
}

// One sample of one channel: the operators add into the connections.
inline void fm_calc_channel(FMChannel& ch) {
  fm_mod_inputs[0] = fm_mod_inputs[1] = fm_mod_inputs[2] = 0;
  int32_t out;
  FMSlot* s = ch.slots;
  if (ch.feedback_shift == 0) {
    if (!fm_slot_step(s[0], 0, out)) goto op2;
  } else {
    int32_t v;
    if (!fm_slot_step(s[0], static_cast<uint32_t>(ch.op1_out >> ch.feedback_shift), v)) goto op2;
    out = (v + ch.op1_out) / 2;
    ch.op1_out = v;
  }
  if (ch.connect1) {
    *ch.connect1 += out;
  } else if (ch.algorithm == 5) {
    fm_mod_inputs[0] = fm_mod_inputs[1] = fm_mod_inputs[2] = out;
  }
op2:
  if (fm_slot_step(s[2], static_cast<uint32_t>(fm_mod_inputs[0]), out) && ch.connect2) *ch.connect2 += out;
  if (fm_slot_step(s[1], static_cast<uint32_t>(fm_mod_inputs[1]), out) && ch.connect3) *ch.connect3 += out;
  if (fm_slot_step(s[3], static_cast<uint32_t>(fm_mod_inputs[2]), out) && ch.connect4) *ch.connect4 += out;
}

// One output side from the accumulator of the side and the both-sides one.
inline int16_t fm_clip_output(int64_t side) {
  const int64_t sum = side + fm_accumulators[3];
  const int64_t clamped = sum < -0x8000000 ? -0x8000000 : (sum > 0x7FFF000 ? 0x7FFF000 : sum);
  return static_cast<int16_t>(clamped >> 12);
}
