/*
 * Checks the two-chip YM2203 sound interface for pitch, timers and start-up. Ym2203Machine clears
 * the shared irq_times list and starts the machine, after which reg() drives a chip as a pair of
 * port writes. irq_spy appends the emulated time whenever the IRQ output goes high, and the timer
 * tests compare those times with periods worked out from CLOCK. Pitch tests count zero crossings
 * in the recorded FM stream, so a chip must be programmed before frames are run.
 */
#include "sound/ym2203.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "machine/timer.h"

namespace {

constexpr int CLOCK = 3000000;

std::vector<double> irq_times;
void irq_spy(int state) {
  if (state) irq_times.push_back(timer_now());
}

YM2203Config two_chips() {
  YM2203Config c{};
  c.chip_count = 2;
  c.clock = CLOCK;
  c.mix[0] = c.mix[1] = 0x00FF0000 | 0x20;
  c.irq_output[0] = c.irq_output[1] = irq_spy;
  return c;
}

struct Ym2203Machine {
  explicit Ym2203Machine(YM2203Config c = two_chips(), int rate = 44100) : sound(rate), config(c) {
    irq_times.clear();
    sound.machine().sound[0] = {SOUND_TYPE_YM2203, &config};
    result = sound.start();
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  YM2203Config config;
  int result;
};

// Port 0 latches the register number and port 1 writes to it, so the two writes cannot be swapped.
void reg(int chip, int r, int v) {
  YM2203_port_write(chip, 0, r);
  YM2203_port_write(chip, 1, v);
}

// Operator 4 of channel 0 alone (algorithm 7), full attack, no decay.
void single_operator_tone(int chip, int fnum, int block, int mul) {
  // Total level 0x7F is the strongest attenuation, so all four operators are silenced before the
  // next write brings back operator 4 alone.
  for (int r = 0x40; r <= 0x4C; r += 4) reg(chip, r, 0x7F);
  reg(chip, 0x4C, 0);
  reg(chip, 0x3C, mul);
  reg(chip, 0x5C, 0x1F);
  reg(chip, 0x8C, 0x0F);
  reg(chip, 0xB0, 7);
  // The high byte with the block goes first, because the chip holds it until the low byte arrives.
  // F-number 1000 in block 3 gives 0x1B here and 0xE8 in the next write.
  reg(chip, 0xA4, (block << 3) | (fnum >> 8));
  reg(chip, 0xA0, fnum & 0xFF);
  reg(chip, 0x28, 0x80);
}

TEST(Ym2203, StartsThroughTheSoundInterfaceWithNamedFmStreams) {
  Ym2203Machine m;
  ASSERT_EQ(m.result, 0);
  // Three SSG channels per chip come first, then each chip's FM stream.
  EXPECT_STREQ(stream_channel_name(6), "YM2203 #0 FM");
  EXPECT_STREQ(stream_channel_name(7), "YM2203 #1 FM");
  EXPECT_EQ(stream_channel_volume(6), 25);  // 255 on the 0-255 scale
}

TEST(Ym2203, RefusesAFifthChipAndABadConfig) {
  YM2203Config five = two_chips();
  five.chip_count = 5;
  // The temporary machine lives until the end of this statement, so it is gone before the next
  // configuration is started.
  EXPECT_NE(Ym2203Machine(five).result, 0);
  YM2203Config none = two_chips();
  none.chip_count = 0;
  EXPECT_NE(Ym2203Machine(none).result, 0);
}

TEST(Ym2203, PitchAtEachPrescalerFollowsTheOpnFormula) {
  struct Case { int address; int fm_divisor; int fnum, block, mul; };
  const Case cases[] = {
      {0x2D, 72, 1000, 3, 1}, {0x2E, 36, 1000, 3, 1}, {0x2F, 24, 1000, 3, 1},
      {0x2D, 72, 600, 4, 2},  {0x2F, 24, 700, 2, 1},
  };
  for (const Case& c : cases) {
    Ym2203Machine m;
    ASSERT_EQ(m.result, 0);
    // Selecting the address is enough to switch the prescaler; no data write follows.
    YM2203_port_write(0, 0, c.address);
    single_operator_tone(0, c.fnum, c.block, c.mul);
    for (int f = 0; f < 6; f++) m.sound.end_frame();
    const std::vector<int> s = m.recorder.samples(6);
    // The first 2000 samples are dropped so that the start of the note does not disturb the
    // zero-crossing count.
    const std::vector<int> steady(s.begin() + 2000, s.end());
    // First case: 1000 * 4 * (3000000 / 72) / 1048576 * 1 is about 158.9 Hz. Divisor 24 triples
    // that to about 476.8 Hz.
    const double expected = c.fnum * std::ldexp(1.0, c.block - 1) * (CLOCK / double(c.fm_divisor)) / 1048576.0 * c.mul;
    EXPECT_NEAR(frequency_by_zero_crossings(steady, 44100), expected, expected * 0.005) << c.fm_divisor;
  }
}

TEST(Ym2203, PrescalerAddressAloneChangesFreqbaseAndTimerUnit) {
  Ym2203Machine m;
  ASSERT_EQ(m.result, 0);
  const int before = ym2203_chip(0)->opn.st.freqbase;
  YM2203_port_write(0, 0, 0x2F);
  // 4096 * 3000000 / 44100 / 24 is about 11609.98, and the cast truncates it to 11609.
  EXPECT_EQ(ym2203_chip(0)->opn.st.freqbase, static_cast<int>(4096.0 * CLOCK / 44100 / 24));
  EXPECT_NE(ym2203_chip(0)->opn.st.freqbase, before);
  EXPECT_DOUBLE_EQ(ym2203_chip(0)->opn.st.timer_base, 24.0 / CLOCK);
}

TEST(Ym2203, TimersRunFromTheClockWithSoundOff) {
  Ym2203Machine m(two_chips(), 0);
  ASSERT_EQ(m.result, 0);
  EXPECT_DOUBLE_EQ(ym2203_chip(0)->opn.st.timer_base, 72.0 / CLOCK);
  reg(0, 0x24, 0xFF);
  reg(0, 0x25, 3);
  const double t0 = timer_now();
  reg(0, 0x27, 0x05);
  m.sound.advance(0.001);
  ASSERT_EQ(irq_times.size(), 1u);
  EXPECT_FALSE(std::isnan(irq_times[0]));
  // One timer unit is 24 us and the count is 1024 - 1023 = 1. The start may wait up to one unit
  // for the grid, hence the bound of two units.
  EXPECT_LE(irq_times[0] - t0, 2 * 72.0 / CLOCK + 1e-9);
}

TEST(Ym2203, TimerStartsOnTheChipsGrid) {
  const double unit = 72.0 / CLOCK;
  struct Case { double offset_units; int count; };
  const Case cases[] = {{0.3, 1}, {0.3, 16}, {0.75, 4}};
  for (const Case& c : cases) {
    Ym2203Machine m;
    ASSERT_EQ(m.result, 0);
    // The 10-bit timer value is split into its upper eight and lower two bits. A count of 16 gives
    // 1008, written as 252 and 0.
    reg(0, 0x24, (1024 - c.count) >> 2);
    reg(0, 0x25, (1024 - c.count) & 3);
    // Align the grid with a first run of timer A, then start again off-grid.
    reg(0, 0x27, 0x05);
    m.sound.advance(unit * (c.count + 2));
    ASSERT_EQ(irq_times.size(), 1u);
    // The IRQ has to be lowered here, or the second run would produce no new rising level for
    // irq_spy to record.
    reg(0, 0x27, 0x14);  // clears the flag, no load
    const double grid = irq_times[0];
    // Rounding up and adding one picks a grid point that is still ahead, so the advance below is
    // positive.
    const double k = std::ceil((timer_now() - grid) / unit) + 1;
    m.sound.advance(grid + k * unit + c.offset_units * unit - timer_now());
    const double started = timer_now();
    reg(0, 0x27, 0x05);
    m.sound.advance(unit * (c.count + 2));
    ASSERT_EQ(irq_times.size(), 2u);
    // The timer first waits for the next grid point and then counts. Offset 0.3 with count 16
    // gives 0.7 + 16 = 16.7 units.
    EXPECT_NEAR((irq_times[1] - started) / unit, (1.0 - c.offset_units) + c.count, 1e-3) << c.offset_units;
  }
}

TEST(Ym2203, TimerGridOfAnEarlierRunDoesNotDelayTheNextRun) {
  {
    Ym2203Machine first;
    ASSERT_EQ(first.result, 0);
    first.sound.advance(2.0);
    reg(0, 0x27, 0x05);
    first.sound.advance(0.05);
  }
  Ym2203Machine second;
  ASSERT_EQ(second.result, 0);
  reg(0, 0x24, 0xFF);
  reg(0, 0x25, 3);
  reg(0, 0x27, 0x05);
  second.sound.advance(0.001);
  // Timer A overflows every 24 us, but its flag is not cleared within this millisecond, so just
  // one rise is recorded. A start held back to a grid point near the first machine's two seconds
  // would give none.
  EXPECT_EQ(irq_times.size(), 1u);
}

TEST(Ym2203, RenderInPiecesEqualsOneRender) {
  Ym2203Machine m;
  ASSERT_EQ(m.result, 0);
  for (int chip = 0; chip < 2; chip++) {
    single_operator_tone(chip, 900, 4, 3);
    // Feedback 7 makes the output depend on earlier samples, so state lost between two render
    // calls would show as a mismatch.
    reg(chip, 0xB0, 0x3D);  // feedback and algorithm 5 on top
    for (int r : {0x40, 0x44, 0x48}) reg(chip, r, 0x20);
    reg(chip, 0x28, 0xF0);
  }
  // Both chips received the same registers, so chip 0 and chip 1 can be compared sample by sample;
  // -1 means no difference was found.
  const int mismatch = piecewise_mismatch(
      1, 2, 3000, [](void** b, int n) { YM2203_render(0, b[0], n); },
      [](void** b, int n) { YM2203_render(1, b[0], n); }, 7);
  EXPECT_EQ(mismatch, -1);
}

}  // namespace
