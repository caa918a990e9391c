/*
 * Tests the two ADPCM decoders of the YM2610: the six ADPCM-A voices and the single Delta-T voice.
 * A test loads a sample region into a Ym2610TestChip, sets a voice up by register writes, starts
 * it through 0x100 or 0x10 and then renders output samples. Results are checked on the rendered
 * sound, on the end flags read from the port, or directly in the chip's voice state. The address,
 * rate and level registers are written before the start, because the start judges them against the
 * region. Several expectations depend on exact sample counts, so the render calls must keep their
 * lengths and order.
 */
#include "sound/ym_adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/fm.h"
#include "sound/ym2610.h"
#include "support/sound_kit.h"
#include "support/ym2610_kit.h"

namespace {

// The output rate is above the ADPCM-A nibble rate of about 18519 per second, so some output
// samples repeat the one before.
constexpr int RATE = 22050;
constexpr double CLOCK = 8000000.0;
constexpr double ADPCM_A_RATE = CLOCK / 432.0;  // nibbles per second

// ADPCM-A voice n: full volume, both sides, the sample at 256-byte units
// [start, end].
void adpcm_a_voice(Ym2610TestChip& chip, int n, int start, int end, int level_bits = 0xDF) {
  // The total level is shared by all ADPCM-A voices, while the registers below are spaced one per
  // voice.
  chip.write(0x101, 0x3F);  // total level 63
  // The default 0xDF is both output sides (0xC0) plus the highest voice level, 31.
  chip.write(0x108 + n, level_bits);
  chip.write(0x110 + n, start & 0xFF);
  chip.write(0x118 + n, start >> 8);
  chip.write(0x120 + n, end & 0xFF);
  // The end unit is inclusive: start 0 and end 0 name the 256 bytes 0 to 255.
  chip.write(0x128 + n, end >> 8);
}

// Prepares the voice without starting it; the caller writes 0x10 afterwards. delta_n is a fraction
// of 0x10000, where the full value would be CLOCK / 144 nibbles per second.
void deltat_voice(Ym2610TestChip& chip, int start, int end, int delta_n, int level = 0xFF) {
  chip.write(0x11, 0xC0);
  chip.write(0x12, start & 0xFF);
  chip.write(0x13, start >> 8);
  chip.write(0x14, end & 0xFF);
  chip.write(0x15, end >> 8);
  chip.write(0x19, delta_n & 0xFF);
  chip.write(0x1A, delta_n >> 8);
  chip.write(0x1B, level);
}

// 16.16 nibbles per output sample of the ADPCM-A voices at 22050 Hz.
constexpr uint32_t ADPCM_A_STEP_22050 = 55034;

// The first nibble is due at sample 0, then one every 65536 / step samples.
int first_sample_with_nibbles_due(uint32_t step, int nibbles) {
  // A whole nibble is due from the outset. With step 55034 the sum is 65536, 120570, 175604, so
  // the second nibble is due at sample 2, not 1.
  uint64_t due = 0x10000;
  for (int i = 0;; i++, due += step)
    if ((due >> 16) >= static_cast<uint64_t>(nibbles)) return i;
}

// Bits 0 to 5 are the ADPCM-A voices and bit 7 is Delta-T.
int end_flags() { return YM2610_port_read(0, 2); }

// Turns held output samples back into one value per nibble. Two neighbouring nibbles that decode
// to the same value would merge, so the test data must avoid that.
std::vector<int> without_repeats(const std::vector<int>& s) {
  std::vector<int> out;
  for (int v : s)
    if (out.empty() || out.back() != v) out.push_back(v);
  return out;
}

TEST(AdpcmATables, StepTableRows) {
  Ym2610TestChip chip(RATE);
  struct Case { int row; int entries[8]; };
  const Case cases[] = {
      {0, {2, 6, 10, 14, 18, 22, 26, 30}},
      {10, {5, 15, 25, 35, 46, 56, 66, 76}},
      {48, {194, 582, 970, 1358, 1746, 2134, 2522, 2910}},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < 8; n++) {
      // A row has 16 entries, eight positive and then the same eight negated. Entry n is step *
      // (2n + 1) / 8 rounded down: row 10 has step 41, so n = 2 gives 205 / 8 = 25.
      EXPECT_EQ(adpcm_a_step_table[c.row * 16 + n], c.entries[n]) << "row " << c.row << " nibble " << n;
      EXPECT_EQ(adpcm_a_step_table[c.row * 16 + 8 + n], -c.entries[n]);
    }
  }
  EXPECT_EQ(ym2610_chip(0)->adpcm.end_flag_mask, 0xBF);
}

TEST(AdpcmA, HandComputedNibbleRun) {
  // Nibbles 7 7 7 0 8 0: steps from the published step sizes 16, 37, 88,
  // 209, 190, 173 (rows 0, 9, 18, 27, 26, 25).
  std::vector<uint8_t> rom(256, 0x00);
  // The high nibble of a byte plays first.
  rom[0] = 0x77, rom[1] = 0x70, rom[2] = 0x80;
  Ym2610TestChip chip(RATE, rom);
  adpcm_a_voice(chip, 0, 0, 0);
  chip.write(0x100, 0x01);
  // Eight samples at 55034 / 65536 nibbles each are just enough for six nibbles.
  const std::vector<int> heard = without_repeats(chip.render(8));
  // Nibble 7 adds 15/8 of the step and nibble 0 adds 1/8: 16 gives 30, then 37 gives 69 for a sum
  // of 99. Nibble 8 is minus 1/8, so 190 takes 23 off 290.
  const int signals[] = {30, 99, 264, 290, 267, 288};
  ASSERT_GE(heard.size(), 6u);
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(heard[i], (signals[i] * 65535) >> 12) << "nibble " << i;
}

TEST(AdpcmA, OneUnitPlaysUntilItsLastByteAndFlagsAtTheRightSample) {
  struct Case { int start, end, nibbles_played; };
  // The last byte is not played: one unit holds 512 nibbles and plays 510, two units hold 1024 and
  // play 1022.
  const Case cases[] = {{0, 0, 510}, {1, 2, 1022}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rom(3 * 256, 0x11);
    Ym2610TestChip chip(RATE, rom);
    adpcm_a_voice(chip, 3, c.start, c.end);
    chip.write(0x100, 1 << 3);
    // The first nibble falls on sample 0; the flag comes with the first
    // sample at which one nibble more than the sample holds is due.
    const int flag_sample = first_sample_with_nibbles_due(ADPCM_A_STEP_22050, c.nibbles_played + 1);
    // Renders up to, but not including, the flag sample. For the one-unit case that is 608
    // samples, numbered 0 to 607.
    std::vector<int> s = chip.render(flag_sample);
    EXPECT_EQ(end_flags(), 0) << "start " << c.start;
    EXPECT_NE(s.back(), 0);
    s = chip.render(1);
    EXPECT_EQ(end_flags(), 1 << 3) << "start " << c.start;
    // A voice that has ended adds nothing, not even its last signal.
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(end_flags(), 1 << 3) << "reading does not clear";
  }
}

TEST(AdpcmA, SineRoundTripThroughAnEncoder) {
  const double period = 50.0;  // nibbles
  const std::vector<int> source = sine_wave(4096, period, 1000.0);
  Ym2610TestChip chip(RATE, encode_adpcm_a(source));
  // 4096 nibbles fill 2048 bytes, which are units 0 to 7.
  adpcm_a_voice(chip, 5, 0, 7);
  chip.write(0x100, 1 << 5);
  // A fifth of a second takes about 3700 of the 4096 nibbles, so the measurement contains no
  // silence after the end.
  const std::vector<int> s(chip.render(RATE / 5));
  const double expected = ADPCM_A_RATE / period;
  EXPECT_NEAR(frequency_by_zero_crossings(s, RATE) / expected, 1.0, 0.001);
  // At full volume the output is signal * 65535 >> 12, about 16 times the decoded amplitude of
  // 1000.
  EXPECT_NEAR(rms_db(s, 32768.0), 20 * std::log10(1000.0 * 16 / std::sqrt(2.0) / 32768.0), 0.5);
  EXPECT_LT(residual_fraction(s, expected, RATE), 0.02);
}

TEST(AdpcmA, KeyOnAndDumpActOnEveryVoiceNamed) {
  std::vector<uint8_t> rom(6 * 256, 0x11);
  Ym2610TestChip chip(RATE, rom);
  for (int n = 0; n < 6; n++) adpcm_a_voice(chip, n, n, n);
  chip.write(0x100, 0x3F);
  const YmAdpcmUnit& unit = ym2610_chip(0)->adpcm;
  for (int n = 0; n < 6; n++) EXPECT_EQ(unit.voices[n].playing, 1) << n;
  // With bit 7 set the write stops the voices named in the low bits, here 0 and 2, and leaves the
  // others playing.
  chip.write(0x100, 0x80 | 0x05);
  const int still[6] = {0, 1, 0, 1, 1, 1};
  for (int n = 0; n < 6; n++) EXPECT_EQ(unit.voices[n].playing, still[n]) << n;
}

TEST(AdpcmA, LowestLevelsAreNinetyFourStepsOfThreeQuartersDecibel) {
  std::vector<uint8_t> rom(256, 0x11);
  Ym2610TestChip chip(RATE, rom);
  adpcm_a_voice(chip, 0, 0, 0, 0xDF);
  const int loudest = ym2610_chip(0)->adpcm.voices[0].volume;
  EXPECT_EQ(loudest, 65535);
  chip.write(0x101, 0x00);
  chip.write(0x108, 0xC0);
  const int quietest = ym2610_chip(0)->adpcm.voices[0].volume;
  // The levels drop by 63 + 31 = 94 steps, or 70.5 dB. The exact volume would be about 19.6, and
  // storing it as a whole number can cost a quarter of a decibel, hence the tolerance.
  EXPECT_NEAR(20 * std::log10(static_cast<double>(quietest) / loudest), -94 * 0.75, 0.3);
}

TEST(AdpcmA, MissingRegionOrStartPastItDoesNotPlay) {
  {
    Ym2610TestChip chip(RATE);
    adpcm_a_voice(chip, 0, 0, 0);
    chip.write(0x100, 1);
    EXPECT_EQ(ym2610_chip(0)->adpcm.voices[0].playing, 0);
  }
  Ym2610TestChip chip(RATE, std::vector<uint8_t>(256, 0x11));
  // Unit 1 begins at byte 256, the first one past this region.
  adpcm_a_voice(chip, 0, 1, 1);
  chip.write(0x100, 1);
  EXPECT_EQ(ym2610_chip(0)->adpcm.voices[0].playing, 0);
  adpcm_a_voice(chip, 1, 0, 9);  // end past the region: pulled back to its last byte
  chip.write(0x100, 2);
  EXPECT_EQ(ym2610_chip(0)->adpcm.voices[1].end, 255u);
}

TEST(AdpcmA, EndRewrittenWhilePlayingStaysInsideTheRegion) {
  // Nibbles 1 and 9 are equal steps up and down, so the signal stays small however long the voice
  // plays.
  Ym2610TestChip chip(RATE, std::vector<uint8_t>(512, 0x19));
  adpcm_a_voice(chip, 2, 0, 0);
  chip.write(0x100, 1 << 2);
  chip.render(10);
  // Raises the end to unit 0xFFFF in two writes while the voice is running, so the region's size
  // has to limit it again without a new start.
  chip.write(0x122, 0xFF);
  chip.write(0x12A, 0xFF);
  chip.render(2 * RATE);  // the sanitizers see any read past the 512 bytes
  EXPECT_EQ(end_flags(), 1 << 2);
  // The address counts nibbles. Byte 511 is the last of the region and stays unplayed, so the
  // voice stops at nibble 1022.
  EXPECT_EQ(ym2610_chip(0)->adpcm.voices[2].address, 2 * 511u + 1 - 1);
}

TEST(DeltaT, DecodeFollowsThePublishedFormula) {
  const std::vector<int> source = sine_wave(1024, 64.0, 8000.0);
  const std::vector<uint8_t> rom = encode_adpcm_b(source);
  // The chip adapts with 57/64, 77/64 ... in place of 0.9, 1.2 ...: the
  // decodes agree closely at first and then drift apart.
  const std::vector<double> reference = decode_adpcm_b(rom, 10);
  Ym2610TestChip chip(RATE, {}, rom);
  deltat_voice(chip, 0, 1, 0x4000);  // under one nibble per sample
  chip.write(0x10, 0x80);
  // A reference to the live voice, so the loop below sees every change that a render makes.
  const YM2610AdpcmVoice& d = ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE];
  std::vector<int> decoded;
  uint32_t address = d.address;
  // At about 0.63 nibbles per sample the address moves by at most one per render, so no decoded
  // value is missed. Samples without a new nibble are skipped.
  while (decoded.size() < reference.size()) {
    chip.render(1);
    if (d.address != address) decoded.push_back(d.signal), address = d.address;
  }
  for (size_t i = 0; i < reference.size(); i++)
    EXPECT_NEAR(decoded[i], reference[i], 0.03 * 8000 + 2) << "nibble " << i;
}

TEST(DeltaT, SineRoundTripThroughAnEncoder) {
  // Up to amplitudes where the chip's integer adaptation factors, a little
  // off the formula's, do not yet leave its decode behind the encoder's.
  for (double AMP : {500.0, 2000.0, 4000.0}) {
  const double period = 80.0;  // nibbles
  const std::vector<int> source = sine_wave(2 * 2048, period, AMP);
  Ym2610TestChip chip(RATE, {}, encode_adpcm_b(source));
  const int delta_n = 0x6000;
  // 4096 nibbles are 2048 bytes, again units 0 to 7.
  deltat_voice(chip, 0, 7, delta_n);
  chip.write(0x10, 0x80);
  const std::vector<int> s = chip.render(4000);  // the sample lasts 4335
  // 0x6000 / 0x10000 of 55556 is about 20833 nibbles per second, which puts the sine near 260 Hz.
  const double nibble_rate = delta_n / 65536.0 * CLOCK / 144.0;
  const double expected = nibble_rate / period;
  EXPECT_NEAR(frequency_by_zero_crossings(s, RATE) / expected, 1.0, 0.002);
  // Output = signal x level x 16 >> 12, here the signal alone.
  EXPECT_NEAR(rms_db(s, 32768.0), 20 * std::log10(AMP * 0.996 / std::sqrt(2.0) / 32768.0), 1.5);
  EXPECT_LT(residual_fraction(s, expected, RATE), 0.05) << AMP;
  }
}

TEST(DeltaT, PlaysThroughTheHighNibbleOfItsLastByte) {
  std::vector<uint8_t> rom(256, 0x11);
  Ym2610TestChip chip(RATE, {}, rom);
  const int delta_n = 0x4000;
  deltat_voice(chip, 0, 0, delta_n);
  chip.write(0x10, 0x80);
  // Follows the chip's own integer arithmetic, giving 41276, because a rounded floating-point step
  // could move the flag by a sample.
  const uint32_t step = static_cast<uint32_t>(delta_n * 10319LL / 4096);  // freqbase 10319 at 22050 Hz
  // Unlike ADPCM-A, this voice plays into its last byte: 511 nibbles sound and the flag comes when
  // the 512th is due, at sample 812.
  const int flag_sample = first_sample_with_nibbles_due(step, 512);
  chip.render(flag_sample);
  EXPECT_EQ(end_flags(), 0);
  EXPECT_EQ(ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE].address, 511u);
  chip.render(1);
  EXPECT_EQ(end_flags(), 0x80);
}

TEST(DeltaT, RepeatLevelAndFlagMask) {
  struct Case { int control, mask; bool playing_after; int flags; };
  // In order: a plain end sets the flag, the repeat bit 0x10 keeps the voice playing with no flag,
  // and mask bit 0x80 holds the flag back although the voice ends.
  const Case cases[] = {
      {0x80, 0x00, false, 0x80},
      {0x90, 0x00, true, 0x00},
      {0x80, 0x80, false, 0x00},
  };
  for (const Case& c : cases) {
    Ym2610TestChip chip(RATE, {}, std::vector<uint8_t>(256, 0x19));
    deltat_voice(chip, 0, 0, 0xC000);
    chip.write(0x1C, c.mask);
    chip.write(0x10, c.control);
    // The sample lasts about 270 output samples, so a quarter of a second covers its end and many
    // repeats.
    chip.render(RATE / 4);
    EXPECT_EQ(ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE].playing != 0, c.playing_after) << c.control;
    EXPECT_EQ(end_flags(), c.flags) << c.control << " mask " << c.mask;
    // Setting the mask bit also clears a flag that is already up.
    chip.write(0x1C, 0x80);
    EXPECT_EQ(end_flags(), 0);
  }
  // Level: half the level is 6 dB down; level 0 is silent.
  const std::vector<uint8_t> rom = encode_adpcm_b(sine_wave(2048, 40.0, 8000.0));
  double loud = 0, soft = 0;
  for (int level : {0xFF, 0x80, 0x00}) {
    Ym2610TestChip chip(RATE, {}, rom);
    deltat_voice(chip, 0, 3, 0x8000, level);
    chip.write(0x10, 0x80);
    const std::vector<int> s = chip.render(4000);
    // Silence must be exact zeros; its decibel value would be the logarithm of 0, so it is not
    // measured.
    if (level == 0) {
      for (int v : s) ASSERT_EQ(v, 0);
    }
    (level == 0xFF ? loud : soft) = level ? rms_db(s, 32768.0) : soft;
  }
  EXPECT_NEAR(loud - soft, 20 * std::log10(255.0 / 128.0), 0.1);
}

TEST(DeltaT, StartRefusals) {
  struct Case { std::vector<uint8_t> rom; int start, delta_n; };
  const Case cases[] = {
      {{}, 0, 0x8000},                          // no region
      {std::vector<uint8_t>(256, 1), 0, 0},     // rate 0
      {std::vector<uint8_t>(256, 1), 1, 0x8000},  // start past the region
  };
  for (const Case& c : cases) {
    Ym2610TestChip chip(RATE, {}, c.rom);
    deltat_voice(chip, c.start, c.start, c.delta_n);
    chip.write(0x10, 0x80);
    EXPECT_EQ(ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE].playing, 0);
    // A refused start must not leave its start bit behind in the control register.
    EXPECT_EQ(ym2610_chip(0)->adpcm.deltat_control, 0);
  }
}

TEST(DeltaT, RewrittenAddressesNeverReadPastTheRegion) {
  Ym2610TestChip chip(RATE, {}, std::vector<uint8_t>(512, 0x19));
  deltat_voice(chip, 0, 0, 0xFFFF);
  chip.write(0x10, 0x90);  // repeat
  chip.render(10);
  chip.write(0x14, 0xFF);  // end far past the region
  chip.write(0x15, 0xFF);
  // About 5500 nibbles, or five passes over the 1024 in the region, so the new end is reached and
  // the repeat taken.
  chip.render(RATE / 10);
  EXPECT_EQ(ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE].playing, 1);
  // Start unit 0x10 is byte 4096, beyond the 512. It is only looked at when the voice next
  // repeats, which then ends it and raises the flag despite the repeat bit.
  chip.write(0x12, 0x10);  // the repeat would restart past the region
  chip.render(RATE / 10);
  EXPECT_EQ(ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE].playing, 0);
  EXPECT_EQ(end_flags(), 0x80);
}

TEST(DeltaT, RateWrittenToZeroWhilePlayingKeepsTheOutputSane) {
  // Long enough for the 65534 nibbles then due at once.
  Ym2610TestChip chip(RATE, {}, std::vector<uint8_t>(256 * 160, 0x19));
  deltat_voice(chip, 0, 159, 0xFFFF);  // over one nibble per sample
  chip.write(0x10, 0x80);  // nibbles are due at the first sample
  // Both halves are cleared with no render between them: the rate passes through 0xFF00 and
  // reaches 0 while nibbles are still pending.
  chip.write(0x19, 0);
  chip.write(0x1A, 0);
  for (int v : chip.render(100)) ASSERT_GT(v, -32768);
}

TEST(DeltaT, StepAtLowSampleRatesIsComputedIn64Bits) {
  for (int rate : {1000, 8000, 22050, 48000}) {
    Ym2610TestChip chip(rate, {}, std::vector<uint8_t>(256, 1));
    deltat_voice(chip, 0, 0, 0xFFFF);
    // At 1000 Hz the base is about 227555, and times 0xFFFF that is 1.49e10 before the division by
    // 4096, well past 32 bits. The tolerance covers the base being cut to a whole number.
    const double expected = 0xFFFF * CLOCK / 144.0 / rate;  // 16.16 nibbles per output sample
    EXPECT_NEAR(ym2610_chip(0)->adpcm.voices[YM_DELTAT_VOICE].step / expected, 1.0, 5e-4) << rate;
  }
}

}  // namespace
