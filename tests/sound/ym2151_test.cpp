/*
 * Runs shared checks on two YM2151 emulators that answer to the same register functions, the sound
 * type given to Ym2151Machine choosing between them. Tests program registers through reg(), then
 * end frames or advance time, and look at the recorded samples or at the interrupt levels and port
 * values that the spies collect in globals. The constructor empties those lists before it starts
 * the machine, so each test sees its own run alone. Further tests check tables and internal values
 * particular to one emulator.
 */
#include "sound/ym2151.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "sound/ym2151a.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "machine/timer.h"

namespace {

constexpr int CLOCK = 3579545;
constexpr int RATE = 44100;

std::vector<int> irq_levels;
void irq_spy(int state) { irq_levels.push_back(state); }
std::vector<int> port_values;
void port_spy(int, int value) { port_values.push_back(value); }

YM2151Config two_chips() {
  YM2151Config c{};
  c.chip_count = 2;
  c.clock = CLOCK;
  // The low half sets the first channel to pan 1 and volume 0x50, the high half the second to pan
  // 2 and volume 0x50.
  c.mix[0] = c.mix[1] = 0x02500150;
  c.irq_output[0] = c.irq_output[1] = irq_spy;
  c.port_write[0] = c.port_write[1] = port_spy;
  return c;
}

struct Ym2151Machine {
  Ym2151Machine(int type, int rate = RATE, YM2151Config c = two_chips()) : sound(rate), config(c) {
    irq_levels.clear();
    port_values.clear();
    sound.machine().sound[0] = {type, &config};
    result = sound.start();
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  YM2151Config config;
  int result;
};

void reg(int chip, int r, int v) {
  static void (*const address[])(int, int) = {YM2151_0_address_w, YM2151_1_address_w, YM2151_2_address_w};
  static void (*const data[])(int, int) = {YM2151_0_data_w, YM2151_1_data_w, YM2151_2_data_w};
  // The register number is latched first, and the data write then goes to whatever is latched.
  address[chip](0, r);
  data[chip](0, v);
}

// Carrier C2 of channel 0 alone (algorithm 7) on both sides.
void single_operator_tone(int chip, int kc, int kf, int mul, int dt2, int ar = 31) {
  // Turns all four operators of channel 0 down to the lowest level; only C2 is opened again below.
  for (int s = 0; s < 4; s++) reg(chip, 0x60 + 8 * s, 0x7F);
  // Both sides on, no feedback, and algorithm 7, in which no operator modulates another.
  reg(chip, 0x20, 0xC7);
  reg(chip, 0x78, 0);
  reg(chip, 0x58, mul);
  reg(chip, 0x98, ar);
  reg(chip, 0xD8, dt2 << 6);
  reg(chip, 0xF8, 0x0F);
  // The key fraction sits in the upper six bits of its register.
  reg(chip, 0x30, kf << 2);
  reg(chip, 0x28, kc);
  // Keys on C2 of channel 0. It comes last so that the note starts with everything else already
  // set.
  reg(chip, 0x08, 0x40);
}

double measured_pitch(Ym2151Machine& m, int channel = 0) {
  for (int f = 0; f < 8; f++) m.sound.end_frame();
  const std::vector<int> s = m.recorder.samples(channel);
  // Eight frames of 735 samples give 5880. The first 3000 are skipped to leave out the start of
  // the note.
  return frequency_by_zero_crossings(std::vector<int>(s.begin() + 3000, s.end()), RATE);
}

TEST(Ym2151, BothEmulatorsStartThroughTheSoundInterface) {
  for (int type : {SOUND_TYPE_YM2151, SOUND_TYPE_YM2151A}) {
    Ym2151Machine m(type);
    ASSERT_EQ(m.result, 0) << type;
    EXPECT_STREQ(stream_channel_name(0), "YM2151 #0 Ch1(Lt)");
    EXPECT_STREQ(stream_channel_name(3), "YM2151 #1 Ch2(Rt)");
    EXPECT_EQ(stream_channel_pan(1), 2);
    EXPECT_EQ(stream_channel_volume(0), 0x50);
  }
  YM2151Config four = two_chips();
  // More chips than the interface takes, so the start has to fail.
  four.chip_count = 4;
  EXPECT_NE(Ym2151Machine(SOUND_TYPE_YM2151, RATE, four).result, 0);
}

TEST(Ym2151, PitchFollowsTheKeyCodeOnBothEmulators) {
  // Key code 0x4A is the A at 440 Hz and 0x5E the C three semitones above the next A. A fraction
  // of 32 out of 64 adds half a semitone, and dt2 3 adds 9.5.
  struct Case { int kc, kf, mul, dt2; double hz; };
  const Case cases[] = {
      {0x4A, 0, 1, 0, 440.0},
      {0x4A, 0, 1, 3, 440.0 * std::pow(2.0, 9.5 / 12)},
      {0x4A, 0, 2, 0, 880.0},
      {0x3A, 32, 1, 0, 220.0 * std::pow(2.0, 0.5 / 12)},
      {0x5E, 0, 1, 0, 880.0 * std::pow(2.0, 3.0 / 12)},
  };
  for (const Case& c : cases) {
    double pitch[2];
    for (int e = 0; e < 2; e++) {
      Ym2151Machine m(e ? SOUND_TYPE_YM2151A : SOUND_TYPE_YM2151);
      ASSERT_EQ(m.result, 0);
      single_operator_tone(0, c.kc, c.kf, c.mul, c.dt2);
      pitch[e] = measured_pitch(m);
      // 0.3 percent is about 5 cents; the two emulators have to agree three times as closely.
      EXPECT_NEAR(pitch[e], c.hz, c.hz * 0.003) << "emulator " << e << " kc " << c.kc;
    }
    EXPECT_NEAR(pitch[0], pitch[1], pitch[0] * 0.001) << "kc " << c.kc;
  }
}

TEST(Ym2151, KeyFractionWrittenBeforeTheKeyCodeIsKept) {
  Ym2151Machine m(SOUND_TYPE_YM2151);
  ASSERT_EQ(m.result, 0);
  reg(0, 0x30, 40 << 2);
  reg(0, 0x28, 0x4A);
  // Octave 4 at 768 steps each, plus 8 semitones of 64 steps for the note A, plus the fraction 40.
  // Had the key code write dropped the fraction, the 40 would be missing.
  EXPECT_EQ(ym2151_chip(0)->channels[0].fc, 4 * 768 + 512 + 40);
}

TEST(Ym2151, PortBitsAndSoundOffValues) {
  Ym2151Machine m(SOUND_TYPE_YM2151, 0);
  ASSERT_EQ(m.result, 0);
  reg(0, 0x1B, 0xC0);
  ASSERT_FALSE(port_values.empty());
  // The two port bits are the top ones of the register, so 0xC0 arrives as 3.
  EXPECT_EQ(port_values.back(), 3);
  const YM2151Chip* chip = ym2151_chip(0);
  EXPECT_EQ(chip->st.freqbase, 0);
  EXPECT_DOUBLE_EQ(chip->st.timer_base, 64.0 / CLOCK);
  EXPECT_EQ(chip->kc_table[3584], 220);
  // Even with sound off the stream keeps a frame length, 1000 / 60 = 16 samples.
  EXPECT_EQ(stream_channel_frame_length(0), 1000 / 60);
}

TEST(Ym2151, ASecondRunStartsWithNoRegisterLatched) {
  for (int type : {SOUND_TYPE_YM2151, SOUND_TYPE_YM2151A}) {
    {
      Ym2151Machine first(type);
      ASSERT_EQ(first.result, 0);
      YM2151_0_address_w(0, 0x1B);  // the port register, latched when the run ends
    }
    Ym2151Machine second(type);
    ASSERT_EQ(second.result, 0);
    YM2151_0_data_w(0, 0xC0);
    // A latch left over from the first run would send this write to the port register and so reach
    // the spy.
    EXPECT_TRUE(port_values.empty()) << "emulator type " << type;
  }
}

TEST(Ym2151, TimerARaisesTheIrqOnBothEmulators) {
  for (int type : {SOUND_TYPE_YM2151, SOUND_TYPE_YM2151A}) {
    Ym2151Machine m(type, 0);
    ASSERT_EQ(m.result, 0);
    // The two writes make the timer value 0xFF * 4 + 3 = 1023, the shortest period: 64 clocks,
    // about 18 us. The third loads timer A and enables its interrupt.
    reg(0, 0x10, 0xFF);
    reg(0, 0x11, 3);
    reg(0, 0x14, 0x05);
    m.sound.advance(0.001);
    // A millisecond covers many periods, yet the line is reported raised just once.
    EXPECT_EQ(irq_levels, std::vector<int>{1}) << type;
    EXPECT_EQ(YM2151_0_status_r(0) & 1, 1);
    // Clears the timer A flag, which lowers the line, and leaves the load bit off.
    reg(0, 0x14, 0x10);
    EXPECT_EQ(irq_levels.back(), 0);
    m.sound.advance(0.001);  // one-shot: no second overflow without a load
    EXPECT_EQ(irq_levels.size(), 2u) << type;
  }
}

TEST(Ym2151a, TablesAndTimerPeriods) {
  Ym2151Machine m(SOUND_TYPE_YM2151A);
  ASSERT_EQ(m.result, 0);
  struct Case { int index, value; };
  // The values carry 16 fraction bits. The curve is still 0 at index 13, steps to 1 at 14 and has
  // reached its top of 1023 by index 1021.
  for (const Case& c : {Case{0, 0}, Case{13, 0}, Case{14, 1 << 16}, Case{1021, 1023 << 16}, Case{1023, 1023 << 16},
                        Case{1007, 1021 << 16}})
    EXPECT_EQ(ym2151a_attack_curve(c.index), c.value) << c.index;
  // Positions count 64 per semitone and 768 per octave, with octave 0 starting at 768. Note code 3
  // is unused and lands on the same place as 4, three semitones up.
  for (const Case& c : {Case{0x00, 768}, Case{0x03, 768 + 192}, Case{0x04, 768 + 192}, Case{0x4A, 4352},
                        Case{0x4E, 3840 + 704}})
    EXPECT_EQ(ym2151a_key_code_position(c.index), c.value) << c.index;
  // Timer A lasts 64 clocks for each step short of 1024, timer B 1024 clocks for each step short
  // of 256.
  EXPECT_DOUBLE_EQ(ym2151a_timer_a_period(0, 1023), 64.0 / CLOCK);
  EXPECT_DOUBLE_EQ(ym2151a_timer_b_period(0, 0), 256 * 1024.0 / CLOCK);
}

TEST(Ym2151a, AttackRateZeroStaysSilent) {
  Ym2151Machine m(SOUND_TYPE_YM2151A);
  ASSERT_EQ(m.result, 0);
  single_operator_tone(0, 0x4A, 0, 1, 0, 0);
  m.sound.end_frame();
  int peak = 0;
  for (int s : m.recorder.samples(0)) peak = std::max(peak, std::abs(s));
  // Allows one step of rounding around silence.
  EXPECT_LE(peak, 1);
}

TEST(Ym2151a, WorksWithoutAnIrqLine) {
  YM2151Config c = two_chips();
  // The overflow must still set the status bit when there is no interrupt function to call.
  c.irq_output[0] = nullptr;
  Ym2151Machine m(SOUND_TYPE_YM2151A, RATE, c);
  ASSERT_EQ(m.result, 0);
  reg(0, 0x10, 0xFF);
  reg(0, 0x11, 3);
  reg(0, 0x14, 0x05);
  m.sound.advance(0.001);
  EXPECT_EQ(YM2151_0_status_r(0) & 1, 1);
}

TEST(Ym2151, RenderInPiecesEqualsOneRenderOnBothEmulators) {
  for (int type : {SOUND_TYPE_YM2151, SOUND_TYPE_YM2151A}) {
    Ym2151Machine m(type);
    ASSERT_EQ(m.result, 0);
    // Both chips get the same registers, as one renders in a single call and the other in pieces,
    // so neither disturbs the other's state.
    for (int chip = 0; chip < 2; chip++) {
      single_operator_tone(chip, 0x4A, 10, 3, 1);
      // Switches the plain tone to algorithm 4 with feedback 5; the last write of the loop then
      // keys on all four operators.
      reg(chip, 0x20, 0xC0 | (5 << 3) | 4);
      reg(chip, 0x60, 0x10);
      reg(chip, 0x70, 0x18);
      reg(chip, 0x08, 0x78);
    }
    const auto render = type == SOUND_TYPE_YM2151 ? YM2151_render : YM2151a_render;
    const int mismatch = piecewise_mismatch(
        2, 2, 3000, [render](void** b, int n) { render(0, b, n); }, [render](void** b, int n) { render(1, b, n); },
        11);
    EXPECT_EQ(mismatch, -1) << type;
  }
}

}  // namespace
