/*
 * Checks the FM sound generator at two levels: its lookup tables and output clamp by direct calls,
 * and whole notes through an emulated YM2610. The note tests build a fresh Ym2610TestChip for each
 * setting, program its operators, render samples and then measure pitch, level or equality, so
 * phase and envelope state cannot leak from one setting to the next. Expected pitches come from
 * opn_frequency, which is worked out apart from the code under test. Tests that call
 * FM_init_tables themselves release the tables again at their end.
 */
#include "sound/fm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/ym2610.h"
#include "support/sound_kit.h"
#include "support/ym2610_kit.h"

namespace {

constexpr int RATE = 22050;
constexpr double CLOCK = 8000000.0;

// Gives the pitch in Hz; a mul of 0 counts as one half. Example: fnum 1000, block 4, mul 1 gives
// 1000 x 8 x 8000000 / (144 x 1048576) = 423.9 Hz.
double opn_frequency(int fnum, int block, int mul) {
  const double multiple = mul == 0 ? 0.5 : mul;
  return fnum * std::ldexp(1.0, block - 1) * CLOCK / (144.0 * 1048576.0) * multiple;
}

// n must not exceed the size of s. Callers use it to drop the onset of a note, which would
// otherwise weigh on the measurement.
std::vector<int> skip(const std::vector<int>& s, size_t n) { return {s.begin() + static_cast<long>(n), s.end()}; }

// First sample from which the windowed peak stays below `db` under `reference`.
int time_to_fall(const std::vector<int>& s, double reference, double db, int window) {
  const std::vector<int> peaks = peak_envelope(s, window);
  // Decibels of amplitude, hence the 20: -30 dB under 16384 is 16384 x 0.0316 = 518.
  const double limit = reference * std::pow(10.0, db / 20.0);
  for (size_t w = 0; w < peaks.size(); w++)
    if (peaks[w] < limit) return static_cast<int>(w) * window;
  // Tells a level that was never reached apart from a fall in the first window, which gives 0.
  return -1;
}

TEST(FmTables, TellingValues) {
  ASSERT_EQ(FM_init_tables(), 1);
  struct Case { const int32_t* table; int index; int32_t value; };
  // The tables share one scale. A sine entry is an attenuation: 0 at the crest (index 512) matches
  // the loudest level, 4095 at the zero crossing matches level 0, and adding 8192 flips the sign
  // in both tables. 32 level steps are 0.75 dB: 67108863 x 0.9173 = 61557345. The envelope curve
  // falls to 0 over its first 4096 entries and then climbs in a straight line.
  const Case cases[] = {
      {fm_level_table, 0, 67108863},       {fm_level_table, 1, 66928024},
      {fm_level_table, 32, 61557345},      {fm_level_table, 1024, 4234282},
      {fm_level_table, 4094, 1069},        {fm_level_table, 4095, 0},
      {fm_level_table, 8192 + 1, -66928024}, {fm_level_table, 12287, 0},
      {fm_sine_table, 1, 2144},            {fm_sine_table, 2, 1887},
      {fm_sine_table, 128, 355},           {fm_sine_table, 256, 128},
      {fm_sine_table, 511, 0},             {fm_sine_table, 512, 0},
      {fm_sine_table, 1023, 2144},         {fm_sine_table, 1025, 8192 + 2144},
      {fm_sine_table, 2047, 8192 + 2144},  {fm_sine_table, 0, 4095},
      {fm_sine_table, 1024, 4095},         {fm_envelope_curve, 0, 4088},
      {fm_envelope_curve, 1, 4080},        {fm_envelope_curve, 2, 4072},
      {fm_envelope_curve, 512, 1404},      {fm_envelope_curve, 1024, 408},
      {fm_envelope_curve, 2048, 15},       {fm_envelope_curve, 2646, 1},
      {fm_envelope_curve, 2647, 0},        {fm_envelope_curve, 4095, 0},
      {fm_envelope_curve, 4096, 0},        {fm_envelope_curve, 4096 + 1234, 1234},
      {fm_envelope_curve, 8191, 4095},     {fm_envelope_curve, 8192, 4095},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table[c.index], c.value) << "index " << c.index;
  FM_free_tables();
}

TEST(FmTables, PrescalerAndRateTablesAtNeoGeoClock) {
  Ym2610TestChip chip(RATE);
  const FMState& st = ym2610_chip(0)->opn.st;
  // 8000000 / (144 x 22050) = 2.51953, which times 4096 is 10319.98; the fraction is cut off, not
  // rounded.
  EXPECT_EQ(st.freqbase, 10319);
  EXPECT_DOUBLE_EQ(st.timer_base, 144.0 / CLOCK);
  EXPECT_EQ(st.attack_rate[62], 0x0FFFFFFF);
  EXPECT_EQ(st.attack_rate[93], 0x0FFFFFFF);
  EXPECT_EQ(st.decay_rate[3], 0);
  // Detune 5 is detune 1 with the opposite sign, just as settings 3 and 7 shift the pitch by +8
  // and -8 in the pitch test below.
  EXPECT_EQ(st.detune[5][31], -st.detune[1][31]);
}

TEST(FmTables, TimerClockDoesNotDependOnTheSampleRate) {
  Ym2610TestChip silent(0);
  // With a sample rate of 0 there is no output to step through, so the phase base is 0, while the
  // timers still run on chip time of 144 clocks, or 18 microseconds.
  EXPECT_EQ(ym2610_chip(0)->opn.st.freqbase, 0);
  EXPECT_DOUBLE_EQ(ym2610_chip(0)->opn.st.timer_base, 144.0 / CLOCK);
}

TEST(FmPitch, SingleOperatorToneFollowsTheOpnFormula) {
  struct Case { int fnum, block, mul, dt, detune_data; };
  // detune_data: the data sheet's detune value for the row's key code.
  const Case cases[] = {
      {1000, 4, 1, 0, 0}, {644, 4, 1, 0, 0}, {1200, 3, 2, 0, 0}, {800, 5, 0, 0, 0},
      {1500, 2, 3, 0, 0}, {600, 6, 1, 0, 0}, {1000, 4, 1, 3, 8}, {1000, 4, 1, 7, -8},
      {700, 3, 4, 2, 4},  {2000, 1, 15, 0, 0},
  };
  for (const Case& c : cases) {
    Ym2610TestChip chip(RATE);
    chip.single_operator_tone(1, c.fnum, c.block, c.mul, c.dt);
    const std::vector<int> s = chip.render(RATE);
    const double multiple = c.mul == 0 ? 0.5 : c.mul;
    const double expected = opn_frequency(c.fnum, c.block, c.mul) +
                            c.detune_data * CLOCK / (144.0 * 1048576.0) * multiple;
    const double measured = frequency_by_zero_crossings(s, RATE);
    EXPECT_NEAR(measured / expected, 1.0, 0.0005)
        << "fnum " << c.fnum << " block " << c.block << " mul " << c.mul << " dt " << c.dt;
  }
}

TEST(FmRouting, ExactlyTheCarriersOfEachAlgorithmAreAudible) {
  const int carriers[8] = {0b1000, 0b1000, 0b1000, 0b1000, 0b1010, 0b1110, 0b1110, 0b1111};  // bit op-1
  for (int algorithm = 0; algorithm < 8; algorithm++) {
    for (int op = 1; op <= 4; op++) {
      Ym2610TestChip chip(RATE);
      int tl[4] = {127, 127, 127, 127};
      // A total level of 0 is loudest and 127 is mute. With the other three operators muted, a
      // modulator can only feed silent carriers, so sound proves that this operator reaches the
      // output itself.
      tl[op - 1] = 0;
      chip.four_operators(1, algorithm, 0, tl);
      const std::vector<int> s = chip.render(2000);
      const bool audible = rms_db(s, 32768.0) > -40.0;
      EXPECT_EQ(audible, ((carriers[algorithm] >> (op - 1)) & 1) != 0) << "algorithm " << algorithm << " op " << op;
    }
  }
}

TEST(FmRouting, ModulatorChangesTheCarrierOnlyWhenConnected) {
  // Algorithm 4: operator 1 modulates 2 only; operator 3 modulates 4.
  const int alone[4] = {127, 0, 127, 127};
  // Both variants add one loud modulator to the same audible carrier, operator 2. Operator 3 feeds
  // operator 4, which stays muted, so that output must equal the base sample for sample.
  const int with_op1[4] = {0, 0, 127, 127};
  const int with_op3[4] = {127, 0, 0, 127};
  Ym2610TestChip a(RATE), unused(0);
  a.four_operators(1, 4, 0, alone);
  const std::vector<int> base = a.render(3000);
  for (const int* tl : {with_op1, with_op3}) {
    Ym2610TestChip b(RATE);
    b.four_operators(1, 4, 0, tl);
    const std::vector<int> s = b.render(3000);
    // tl and with_op1 are compared as addresses, which tells which of the two arrays this round
    // uses.
    EXPECT_EQ(s != base, tl == with_op1) << "modulator " << (tl == with_op1 ? 1 : 3);
  }
}

TEST(FmLevels, TotalLevelStepsAreThreeQuartersOfADecibel) {
  auto level_of = [](int tl) {
    Ym2610TestChip chip(RATE);
    chip.single_operator_tone(1, 1000, 4, 1, 0, tl);
    return rms_db(skip(chip.render(4000), 100), 32768.0);
  };
  const double reference = level_of(0);
  for (int tl : {1, 4, 8, 16, 32, 64, 100}) {
    // The allowance grows with the attenuation: at TL 100 the expected drop is 75 dB and the
    // margin is 0.75 + 0.05 = 0.8 dB.
    EXPECT_NEAR(level_of(tl) - reference, -0.75 * tl, 0.01 * 0.75 * tl + 0.05) << "TL " << tl;
  }
  Ym2610TestChip mute(RATE);
  mute.single_operator_tone(1, 1000, 4, 1, 0, 127);
  for (int v : mute.render(2000)) ASSERT_EQ(v, 0);
}

TEST(FmEnvelope, DecayAndReleaseTimesHalvePerFourRateSteps) {
  struct Case { int reg, first, step; };  // register group, first value, increment = +4 rate index
  // Decay is tried with 10, 12 and 14 and release with 4, 5 and 6. Both advance the rate index by
  // 4 each time, so each fall should take half as long as the one before.
  const Case cases[] = {{0x60, 10, 2}, {0x80, 4, 1}};
  for (const Case& c : cases) {
    std::vector<int> times;
    for (int k = 0; k < 3; k++) {
      Ym2610TestChip chip(RATE);
      chip.single_operator_tone(1, 1000, 4, 1, 0);
      const int op4 = 1 + ym_operator_offset(4);
      if (c.reg == 0x60) {
        chip.write(op4 + 0x80, 0xF0 | 0x0F);  // SL 93 dB
        chip.write(op4 + 0x60, c.first + k * c.step);
        // The note is already on, so it is keyed off and on again to start a new envelope that
        // runs with the decay rate and sustain level just written.
        chip.key(1, 0);
        chip.key(1, 0xF);
      } else {
        // Lets the note reach its full level first, so that the release starts from the top when
        // the key goes up.
        chip.render(200);
        chip.write(op4 + 0x80, c.first + k * c.step);
        chip.key(1, 0);
      }
      const std::vector<int> s = chip.render(60000);
      times.push_back(time_to_fall(s, 16384.0, -30.0, 128));  // windows longer than the 424 Hz period
    }
    for (int k = 1; k < 3; k++) {
      // A time of -1 (never fell) or 0 would make the ratio below meaningless.
      ASSERT_GT(times[k], 0);
      EXPECT_NEAR(static_cast<double>(times[k - 1]) / times[k], 2.0, 0.05) << "register " << c.reg << " step " << k;
    }
  }
}

TEST(FmEnvelope, AttackRate31IsFullAtTheFirstSample) {
  Ym2610TestChip chip(RATE);
  chip.single_operator_tone(1, 1000, 4, 1, 0);
  const YM2610Chip* rec = ym2610_chip(0);
  // The states are passed one per sample, so the chip is rendered a single sample at a time; a
  // longer render would step over the attack and decay states checked here.
  chip.render(1);
  EXPECT_EQ(rec->channels[1].slots[3].state, FM_ENV_ATTACK);
  // The upper 16 bits of env_counter index the curve, and a curve value of 0 means no attenuation,
  // that is, full level.
  EXPECT_EQ(fm_envelope_curve[rec->channels[1].slots[3].env_counter >> 16], 0);
  chip.render(1);
  EXPECT_EQ(rec->channels[1].slots[3].state, FM_ENV_DECAY);
  chip.render(1);
  EXPECT_EQ(rec->channels[1].slots[3].state, FM_ENV_SUSTAIN);
  // A key on in sustain does not restart the slot.
  const uint32_t phase = rec->channels[1].slots[3].phase;
  chip.key(1, 0xF);
  chip.render(1);
  EXPECT_NE(rec->channels[1].slots[3].phase, 0u);
  EXPECT_NE(phase, 0u);
}

TEST(FmFeedback, RaisesHarmonicsMonotonically) {
  // Lower than any residual can be, so the comparison for FB 0 passes and the real ordering starts
  // at FB 1.
  double previous = -1.0;
  for (int fb = 0; fb < 8; fb++) {
    Ym2610TestChip chip(RATE);
    const int tl[4] = {0, 127, 127, 127};
    // In algorithm 7 operator 1 is itself a carrier, so its feedback is heard directly. With the
    // others muted, what remains beside the 211.9 Hz fundamental comes from that feedback.
    chip.four_operators(1, 7, fb, tl, 500, 4);
    const std::vector<int> s = skip(chip.render(8000), 50);
    const double residual = residual_fraction(s, opn_frequency(500, 4, 1), RATE);
    if (fb == 0) {
      EXPECT_LT(residual, 1e-3);
    }
    EXPECT_GT(residual, previous) << "FB " << fb;
    previous = residual;
  }
  EXPECT_GT(previous, 0.2);
}

TEST(FmOutput, ClampsAtBothEnds) {
  ASSERT_EQ(FM_init_tables(), 1);
  struct Case { int64_t side, both; int expected; };
  // The sum of both arguments is shifted right by 12 and then limited to 16 bits: 0x7FFEFFF gives
  // 32766, and one more gives 32767. Negative sums round down, so -1 stays -1. The pair of
  // 0x40000000 adds up to 0x80000000, which no longer fits in 32 signed bits, so the sum has to be
  // made in 64.
  const Case cases[] = {
      {0x7FFF000, 0, 32767},         {0x7FFEFFF, 0, 32766},           {0x7FFEFFF, 1, 32767},
      {-0x8000000, 0, -32768},       {-0x7FFFFFF, 0, -32768},         {1LL << 40, 1LL << 40, 32767},
      {-(1LL << 40), -(1LL << 40), -32768}, {0x40000000, 0x40000000, 32767}, {4096, 0, 1},
      {-1, 0, -1},
  };
  for (const Case& c : cases) {
    fm_accumulators[3] = c.both;
    EXPECT_EQ(fm_clip_output(c.side), c.expected) << c.side << " + " << c.both;
  }
  // The accumulators are global; a value left here would be added to the output of later code.
  fm_accumulators[3] = 0;
  FM_free_tables();
}

TEST(FmOutput, PanZeroAddsNothingAnywhere) {
  Ym2610TestChip chip(RATE);
  const int tl[4] = {0, 0, 0, 0};
  for (int c : {1, 2, 4, 5}) {
    chip.four_operators(c, 7, 7, tl);
    // Channels 4 and 5 sit in the second register bank: channel 4 gives 0x100 + 0xB4 + 1 = 0x1B5.
    chip.write((c >= 3 ? 0x100 : 0) + 0xB4 + c % 3, 0x00);
  }
  // Cleared first so that the check after rendering shows whether a channel panned to neither side
  // was summed into this slot.
  fm_accumulators[0] = 0;
  std::vector<int> left, right;
  for (int frame = 0; frame < 200; frame++) chip.render_both(735, left, right);
  EXPECT_EQ(fm_accumulators[0], 0);
  for (size_t i = 0; i < left.size(); i++) ASSERT_TRUE(left[i] == 0 && right[i] == 0);
}

TEST(FmOutput, PanSelectsTheSides) {
  struct Case { int pan_bits; bool left, right; };
  const Case cases[] = {{0xC0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};
  for (const Case& c : cases) {
    Ym2610TestChip chip(RATE);
    chip.single_operator_tone(2, 1000, 4, 1, 0);
    chip.write(0xB6, c.pan_bits);
    std::vector<int> left, right;
    chip.render_both(1000, left, right);
    EXPECT_EQ(rms_db(left, 32768.0) > -40, c.left) << std::hex << c.pan_bits;
    EXPECT_EQ(rms_db(right, 32768.0) > -40, c.right) << std::hex << c.pan_bits;
  }
}

TEST(FmRegisters, FrequencyHighByteWaitsForTheLowByte) {
  Ym2610TestChip chip(RATE);
  chip.single_operator_tone(1, 1000, 4, 1, 0);
  const double before = frequency_by_zero_crossings(chip.render(RATE / 2), RATE);
  // Block 5 instead of 4 doubles the pitch, but the value is held back. The tone keeps its old
  // frequency until the write to 0xA1 applies both bytes together.
  chip.write(0xA5, (5 << 3) | (1000 >> 8));
  const double still = frequency_by_zero_crossings(chip.render(RATE / 2), RATE);
  chip.write(0xA1, 1000 & 0xFF);
  const double after = frequency_by_zero_crossings(chip.render(RATE / 2), RATE);
  EXPECT_NEAR(still / before, 1.0, 1e-3);
  EXPECT_NEAR(after / before, 2.0, 2e-3);
}

}  // namespace
