/*
 * Tests the YM3812 emulator on chips created directly, with no sound interface in between. Most
 * tests create a chip, program it through write() and either read its fields or collect samples
 * with render(), which continues from the state the previous call left. Pitches are measured by
 * zero crossings and compared with the frequency computed from F-number, block, multiplier and
 * clock. Each test holds a MachineSandbox for as long as its chips exist.
 */
#include "sound/ym3812.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

constexpr int RATE = 44100;
constexpr int CLOCK = 3579545;

void write(YM3812Chip* chip, int reg, int value) {
  YM3812emu_write_address(chip, reg);
  YM3812emu_write_data(chip, value);
}

// Channel c's carrier alone, sustained at full level (both operators heard,
// the modulator at total level 63 adds nothing).
void sustained_tone(YM3812Chip* chip, int c, int fnum, int block, int mult) {
  // Operator offsets are not consecutive: each group of three channels starts 8 higher, and a
  // carrier lies 3 above its modulator. Channel 4 uses 9 and 12.
  static constexpr int modulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  const int m = modulator[c], k = m + 3;
  write(chip, 0x20 + m, 0x20);
  // Bit 5 holds the envelope at its sustain level while the key is down, so the tone does not fade
  // during a measurement.
  write(chip, 0x20 + k, 0x20 | mult);
  write(chip, 0x40 + m, 0x3F);
  write(chip, 0x40 + k, 0x00);
  write(chip, 0x60 + m, 0xFF);
  write(chip, 0x60 + k, 0xFF);
  write(chip, 0x80 + m, 0x0F);
  write(chip, 0x80 + k, 0x0F);
  write(chip, 0xC0 + c, 0x01);
  write(chip, 0xA0 + c, fnum & 0xFF);
  // The key-on bit 0x20 is written last, so the note starts with its voice and low F-number byte
  // in place. F-number 0x244 in block 4 gives 0x32 here.
  write(chip, 0xB0 + c, 0x20 | (block << 2) | (fnum >> 8));
}

// Consecutive blocks are joined into one signal; the default length is 44100 / 60 = 735 samples.
std::vector<int> render(YM3812Chip* chip, int calls, int length = RATE / 60) {
  std::vector<int> out;
  std::vector<int16_t> buffer(static_cast<size_t>(length));
  for (int i = 0; i < calls; i++) {
    YM3812emu_render(chip, buffer.data(), length);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  return out;
}

TEST(Ym3812, OutputCurveAndWaveforms) {
  MachineSandbox sandbox;
  YM3812ChipPtr chip = YM3812emu_create(RATE, CLOCK, 1);
  ASSERT_TRUE(chip);
  struct Case { int index, value; };
  // Entries rise to 119776, well past the 16-bit range, so limiting has to happen after the curve
  // is applied.
  for (const Case& c : {Case{0, 0}, Case{1, 7}, Case{100, 694}, Case{1000, 9226}, Case{2048, 27128},
                        Case{3000, 56678}, Case{4095, 119776}})
    EXPECT_EQ(chip->curve[c.index], c.value) << c.index;
  struct Wave { int table, index, value; };
  // Table 0 peaks at 2048 and bottoms out at 6144. Table 1 is flat where table 0 is negative,
  // table 2 is folded upwards there, and table 3 reaches 23169 at 1024, which is 32767 times the
  // sine of 45 degrees, but is 0 at 2048.
  for (const Wave& w : {Wave{0, 2048, 32767}, Wave{1, 6144, 0}, Wave{2, 6144, 32767}, Wave{3, 2048, 0},
                        Wave{3, 1024, 23169}, Wave{0, 6144, -32767}})
    EXPECT_EQ(ym3812_waveform(w.table, w.index), w.value) << w.table << " " << w.index;
}

TEST(Ym3812, TimerPeriodsFollowTheClockInFloatingPoint) {
  MachineSandbox sandbox;
  struct Case { int clock, value; double period; };
  // Value 0xFF leaves one step of 80 us and 0x00 leaves 256 steps, or 20.48 ms. At 4 MHz the step
  // shrinks to about 71.6 us. Timer 2 runs four times as long in each case.
  const Case cases[] = {
      {CLOCK, 0xFF, 80e-6}, {CLOCK, 0x00, 20.48e-3},
      // Above the reference clock an integer ratio would be 0: no time at all.
      {4000000, 0xFF, 80e-6 * CLOCK / 4000000.0},
  };
  for (const Case& c : cases) {
    YM3812ChipPtr chip = YM3812emu_create(RATE, c.clock, 1);
    write(chip.get(), 2, c.value);
    write(chip.get(), 3, c.value);
    EXPECT_NEAR(chip->timer1_period, c.period, 1e-12) << c.clock;
    EXPECT_NEAR(chip->timer2_period, 4 * c.period, 1e-12) << c.clock;
  }
}

TEST(Ym3812, PitchFollowsThePublishedFormula) {
  MachineSandbox sandbox;
  struct Case { int fnum, block, mult; };
  for (const Case& c : {Case{0x244, 4, 1}, Case{0x16B, 4, 1}, Case{0x200, 3, 2}, Case{0x300, 5, 0}, Case{0x181, 2, 4}}) {
    YM3812ChipPtr chip = YM3812emu_create(RATE, CLOCK, 1);
    sustained_tone(chip.get(), 0, c.fnum, c.block, c.mult);
    const std::vector<int> s = render(chip.get(), 12);
    // Multiplier 0 stands for one half, not for silence.
    const double mul = c.mult == 0 ? 0.5 : c.mult;
    // For 0x244 = 580 in block 4 this is 580 * 49715.9 / 65536, about 440 Hz.
    const double expected = mul * c.fnum * (CLOCK / 72.0) * std::ldexp(1.0, c.block - 20);
    EXPECT_NEAR(frequency_by_zero_crossings(std::vector<int>(s.begin() + 2000, s.end()), RATE), expected,
                expected * 0.004)
        << c.fnum;
  }
}

TEST(Ym3812, NineLoudChannelsSaturateInsteadOfWrapping) {
  MachineSandbox sandbox;
  YM3812ChipPtr chip = YM3812emu_create(RATE, CLOCK, 1);
  for (int c = 0; c < 9; c++) {
    sustained_tone(chip.get(), c, 0x244, 4, 1);
    // The expression yields the same modulator offsets as the table in sustained_tone: channel 4
    // gives 8 + 1 = 9.
    write(chip.get(), 0x20 + (c / 3) * 8 + c % 3, 0x21);  // modulators heard too
    write(chip.get(), 0x40 + (c / 3) * 8 + c % 3, 0x00);
  }
  const std::vector<int> s = render(chip.get(), 6);
  const std::vector<int> steady(s.begin() + 1000, s.end());
  EXPECT_GT(std::count(steady.begin(), steady.end(), 32767), 0);
  EXPECT_GT(std::count(steady.begin(), steady.end(), -32768), 0);
  const double expected = 0x244 * (CLOCK / 72.0) * std::ldexp(1.0, 4 - 20);
  // Clipping flattens the peaks but leaves the zero crossings where they were, whereas wrapped
  // samples would add crossings and raise the measured pitch.
  EXPECT_NEAR(frequency_by_zero_crossings(steady, RATE), expected, expected * 0.01);
}

TEST(Ym3812, DrumReadsStayInsideTheCopyOnALongCall) {
  MachineSandbox sandbox;
  YM3812ChipPtr chip = YM3812emu_create(RATE, CLOCK, 1);
  YM3812Drum& drum = chip->drums[0];
  drum.length = 100;
  drum.frequency = RATE * 16;  // 16 source samples per output sample
  // The copy holds the sample plus its padding, and shrinking it asks for no spare capacity, so a
  // read past the padding would not quietly land in reserved memory.
  drum.copy.assign(static_cast<size_t>(drum.length + YM3812_DRUM_PADDING), 0);
  drum.copy.shrink_to_fit();
  std::fill(drum.copy.begin(), drum.copy.begin() + drum.length, int8_t{100});
  write(chip.get(), 0xBD, 0x10);
  // At 16 source samples per output sample the 100 samples are used up after 7 outputs, so nearly
  // all of the 4000 lie beyond the end of the drum.
  const std::vector<int> s = render(chip.get(), 1, 4000);
  EXPECT_EQ(s[0], 100 * 32 / 2);
  EXPECT_EQ(s.back(), 0);
}

TEST(Ym3812, RegisterEdgeCases) {
  MachineSandbox sandbox;
  YM3812ChipPtr chip = YM3812emu_create(RATE, CLOCK, 1);
  YM3812Chip* c = chip.get();
  EXPECT_EQ(c->ops[0].attack_rate, 8);
  write(c, 0x60, 0x0A);  // high nibble 0 keeps the attack rate
  EXPECT_EQ(c->ops[0].attack_rate, 8);
  EXPECT_EQ(c->ops[0].decay_rate, 10);
  write(c, 0x80, 0x30);
  // The high nibble is scaled by 4, so 3 becomes 12. The low nibble 0 gives release rate 8 rather
  // than 0.
  EXPECT_EQ(c->ops[0].sustain_level, 12);
  EXPECT_EQ(c->ops[0].release_rate, 8);
  // Waveform selection has no effect until bit 5 of register 1 is set, so the same write has to be
  // repeated afterwards.
  write(c, 0xE0, 2);
  EXPECT_EQ(c->ops[0].waveform, 0);
  write(c, 1, 0x20);
  EXPECT_EQ(c->ops[0].waveform, 0);  // the earlier write stays
  write(c, 0xE0, 2);
  EXPECT_EQ(c->ops[0].waveform, 2);
  write(c, 0xB0, 0x20);
  // A marker value: a restarted envelope would overwrite it.
  c->ops[0].envelope_time = 1.0f;
  write(c, 0xB0, 0x20);  // key already on: nothing restarts
  EXPECT_EQ(c->ops[0].envelope_time, 1.0f);
  c->status = 0xE0;
  // With bit 7 set the write only clears the status flags; the low bits 0x03 do not reach
  // timer_control.
  write(c, 4, 0x83);
  EXPECT_EQ(c->status, 0);
  EXPECT_EQ(c->timer_control, 0);
  write(c, 0x40, 0x85);
  YM3812emu_write_address(c, 0x40);
  // Reading returns the register at the latched address as a signed byte, so 0x85 comes back as
  // -123.
  EXPECT_EQ(YM3812emu_read(c), static_cast<int8_t>(0x85));
}

TEST(Ym3812, RenderInPiecesEqualsOneRenderOnASustainedTone) {
  MachineSandbox sandbox;
  YM3812ChipPtr a = YM3812emu_create(RATE, CLOCK, 1);
  YM3812ChipPtr b = YM3812emu_create(RATE, CLOCK, 1);
  for (YM3812Chip* chip : {a.get(), b.get()}) {
    sustained_tone(chip, 2, 0x1C0, 4, 3);
    // 0x0C selects feedback 6 with the connection bit clear, so past modulator output shapes later
    // samples and must survive between calls.
    write(chip, 0xC2, 0x0C);  // feedback, modulator into carrier
    write(chip, 0x42, 0x10);
    // Both chips are run equally far past the start of the note, so the comparison begins from
    // matching states.
    render(chip, 2);
  }
  const int mismatch = piecewise_mismatch(
      1, 2, 3000, [&](void** buf, int n) { YM3812emu_render(a.get(), buf[0], n); },
      [&](void** buf, int n) { YM3812emu_render(b.get(), buf[0], n); }, 5);
  EXPECT_EQ(mismatch, -1);
}

TEST(Ym3812, NothingIsWrittenForZeroLengthOrZeroRate) {
  MachineSandbox sandbox;
  YM3812ChipPtr chip = YM3812emu_create(0, CLOCK, 1);
  sustained_tone(chip.get(), 0, 0x244, 4, 1);
  // The sevens are markers: with a sample rate of 0 the render call must return without touching
  // the buffer.
  int16_t buffer[4] = {7, 7, 7, 7};
  YM3812emu_render(chip.get(), buffer, 4);
  EXPECT_EQ(buffer[0], 7);
}

}  // namespace
