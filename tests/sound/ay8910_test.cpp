/*
 * Checks the AY-3-8910 emulation against formulas and reference envelopes: pitch, levels, register
 * masks, port logging and the moment at which writes take effect. Most tests start the fixture's
 * two chips, write registers and render samples directly, while the catch-up test goes through the
 * stream and the recorder. Chip 1 often serves as the reference for chip 0, which works because
 * both begin in the same state after a start. Register 7 switches sources off with set bits, so
 * 0x3f leaves a constant level and 0x3e leaves only tone A.
 */
#include "sound/ay8910.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound/ay8910_fixture.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/sound_kit.h"

namespace {

TEST_F(AY8910Test, TonePitchFollowsTheDataSheetFormula) {
  constexpr int RATE = 44100, CLOCK = 1500000;
  start(CLOCK, RATE);
  for (int tp : {16, 50, 200, 1000, 4095}) {
    // The 12-bit period is split over two registers, the low 8 bits in register 0 and the high 4
    // in register 1: 1000 becomes 0xe8 and 3.
    write_all(0, {{7, 0x3e}, {8, 15}, {0, tp & 0xff}, {1, tp >> 8}});
    const std::vector<int> a = render(0, RATE)[0];
    const double expected = ay_tone_frequency(CLOCK, tp);
    EXPECT_NEAR(frequency_by_zero_crossings(a, RATE), expected, expected * 3e-4) << "TP " << tp;
    // High half the time: the mean is half the full level at any pitch, and
    // the RMS full / sqrt(2) where the edges are a small part of a period.
    double mean = 0;
    for (int s : a) mean += s;
    EXPECT_NEAR(mean / RATE, 32767 / 2.0, 32767 * 1e-3) << "TP " << tp;
    // At period 200 the tone is 1500000 / (16 * 200) = 469 Hz, about 94 samples per cycle. At
    // period 16 a cycle has only 7.5 samples, and the averaged ones at its edges pull the RMS
    // down.
    if (tp >= 200) { EXPECT_NEAR(rms_db(a, 32767), -3.0103, 0.05) << "TP " << tp; }
  }
}

TEST_F(AY8910Test, PeriodZeroActsAsOne) {
  start(1500000);
  write_all(0, {{7, 0x36}, {8, 15}, {0, 0}, {6, 0}});
  write_all(1, {{7, 0x36}, {8, 15}, {0, 1}, {6, 1}});
  EXPECT_EQ(render(0, 2000), render(1, 2000));
}

// With the clock 8 x the sample rate one period unit is one sample.
constexpr int UNIT_RATE = 22050, UNIT_CLOCK = 8 * UNIT_RATE;

// Turns a sample back into its entry in chip 0's volume table. It returns -1 for a value between
// two levels, such as a sample that averages across an edge, so it suits the clock where steps
// fall on whole samples.
int level_index(int value) {
  for (int i = 0; i < 32; ++i)
    if (static_cast<int>(AY8910_volume_level(0, i)) == value) return i;
  return -1;
}

TEST_F(AY8910Test, TheSixteenEnvelopeShapes) {
  start(UNIT_CLOCK, UNIT_RATE);
  constexpr int EP = 3, STEPS = 32 * 4;
  for (int shape = 0; shape < 16; ++shape) {
    write_all(0, {{7, 0x3f}, {8, 0x10}, {11, EP}, {12, 0}, {13, shape}});
    // One step less than the reference is rendered, so that the shift by phase stays inside it:
    // the last index is (380 + 2) / 3 = 127, the final entry of 128. Those entries cover four
    // ramps of 32 steps.
    const std::vector<int> a = render(0, STEPS * EP - EP)[0];
    std::vector<int> levels;
    for (int v : a) levels.push_back(level_index(v));
    const std::vector<int> oracle = ay_envelope_shape(shape, STEPS);
    // The first step may be shorter: allow the phase of the step grid.
    bool matched = false;
    for (int phase = 0; phase < EP && !matched; ++phase) {
      matched = true;
      for (size_t i = 0; i < levels.size() && matched; ++i) matched = levels[i] == oracle[(i + phase) / EP];
    }
    EXPECT_TRUE(matched) << "shape " << shape;
  }
}

TEST_F(AY8910Test, WritingTheSameShapeRestartsTheEnvelope) {
  start(UNIT_CLOCK, UNIT_RATE);
  write_all(0, {{7, 0x3f}, {8, 0x10}, {11, 4}, {12, 0}, {13, 0}});
  // Ten steps have been taken after 40 samples, 31 - 10 = 21. Writing the same shape again must
  // not be skipped as an unchanged value, since the write itself restarts the ramp.
  EXPECT_EQ(level_index(render(0, 40)[0].back()), 21) << "shape 0 falls one step per 4 samples";
  write(0, 13, 0);
  EXPECT_EQ(level_index(render(0, 1)[0][0]), 31) << "back at the top";
}

TEST_F(AY8910Test, EnvelopePeriodZeroIsTwiceAsFastAsOne) {
  start(UNIT_CLOCK, UNIT_RATE);
  struct Case {
    int ep, ramp_samples;
  } cases[] = {{0, 16}, {1, 32}, {2, 64}};
  for (const auto& c : cases) {
    write_all(0, {{7, 0x3f}, {8, 0x10}, {11, c.ep}, {12, 0}, {13, 8}});
    const std::vector<int> a = render(0, 400)[0];
    // Shape 8 falls and repeats, so a rising sample marks a new ramp. Measuring between two
    // restarts leaves out the first ramp, whose first step may be short. Period 1 takes one sample
    // per step, 32 per ramp.
    std::vector<int> restarts;  // samples where the falling ramp starts again
    for (size_t i = 1; i < a.size(); ++i)
      if (a[i] > a[i - 1]) restarts.push_back(static_cast<int>(i));
    ASSERT_GE(restarts.size(), 2u);
    EXPECT_EQ(restarts[1] - restarts[0], c.ramp_samples) << "EP " << c.ep;
  }
}

TEST_F(AY8910Test, VolumeTableAndFixedLevels) {
  start(1500000);
  const unsigned head[] = {0, 184, 218, 260}, tail[] = {16422, 19518, 23197, 27569, 32767};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AY8910_volume_level(0, i), head[i]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AY8910_volume_level(0, 27 + i), tail[i]);
  for (int i = 1; i < 32; ++i)  // 1.5 dB per step below full scale
    EXPECT_NEAR(AY8910_volume_level(0, i), 32767 * std::pow(10.0, -1.5 * (31 - i) / 20), 1.0) << i;

  // Tone and noise off: a constant level, volume v at entry 2v + 1.
  for (int v = 0; v < 16; ++v) {
    write_all(0, {{7, 0x3f}, {8, v}});
    const std::vector<int> a = render(0, 50)[0];
    // Volume 0 is the exception and maps to entry 0, true silence, because 2v + 1 would give entry
    // 1 with its level of 184.
    const int expected = static_cast<int>(AY8910_volume_level(0, v ? 2 * v + 1 : 0));
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [&](int s) { return s == expected; })) << "volume " << v;
  }
  int8_t a8[20], b8[20], c8[20];
  void* buffers[3] = {a8, b8, c8};
  write(0, 8, 15);
  AY8910_render_8bit(0, buffers, 20);
  EXPECT_TRUE(std::all_of(std::begin(a8), std::end(a8), [](int8_t s) { return s == 127; }));

  // The Neo-Geo's gain of 48 steps saturates the top entries.
  AY8910_set_volume_gain(1, 0xff, 48);
  // The gain lifts entry 1 from 184 to 556, about 9.6 dB. Entry 25 lies 6 * 1.5 = 9 dB below full
  // scale and is pushed over the top, while entry 24 at 10.5 dB stays just under it.
  for (int i = 25; i < 32; ++i) EXPECT_EQ(AY8910_volume_level(1, i), 32767u) << i;
  EXPECT_EQ(AY8910_volume_level(1, 24) < 32767u, true);
  EXPECT_EQ(AY8910_volume_level(1, 1), 556u);
  EXPECT_EQ(stream_channel_volume(AY8910_stream_channel(1)), 25);
}

TEST_F(AY8910Test, RegistersReadBackMasked) {
  start(1500000);
  struct Case {
    // Unused high bits are dropped when read back: 4 bits stay for the coarse periods and the
    // shape, 5 for noise and volumes. Register 14 has no reader and returns the last value
    // written, whereas register 15 returns what the port B callback supplies.
    int reg, written, read;
  } cases[] = {{0, 0xff, 0xff}, {1, 0xff, 0x0f}, {3, 0xff, 0x0f}, {5, 0xff, 0x0f}, {6, 0xff, 0x1f},
               {7, 0xff, 0xff}, {8, 0xff, 0x1f}, {10, 0xf3, 0x13}, {12, 0xff, 0xff}, {13, 0xff, 0x0f},
               {14, 0x7e, 0x7e}, {15, 0x11, 0x5c}};
  for (const auto& c : cases) {
    write(0, c.reg, c.written);
    EXPECT_EQ(AY8910_port_read(0), c.read) << "register " << c.reg;
    EXPECT_EQ(AY8910_fetch_register(0, c.reg), c.read) << "register " << c.reg;
  }
  EXPECT_EQ(AY8910_fetch_register(0, 16), 0);
  EXPECT_EQ(AY8910_fetch_register(7, 0), 0);
  AY8910_0_address_w(0, 0x18);  // selects register 8
  AY8910_0_data_w(0, 0x07);
  EXPECT_EQ(AY8910_0_data_r(0), 0x07);
}

TEST_F(AY8910Test, DataWritesCatchTheStreamUpWhenTheyChangeTheSound) {
  // Channel A is loud until its volume is cleared at half the frame, without a catch-up. If the
  // write at a quarter frame renders what is due, 367 / 4 = 91 loud samples are already fixed. If
  // not, the whole frame is rendered later with volume 0. Unchanged values and the two ports need
  // no catch-up.
  struct Case {
    int reg, value;
    bool catches_up;
  } cases[] = {{2, 0, false}, {2, 5, true}, {8, 15, false}, {6, 1, true},
               {13, 0, true} /* same shape: restarts */, {14, 0x12, false}, {15, 0x12, false}};
  for (const auto& c : cases) {
    start(1500000);
    write_all(0, {{7, 0x3f}, {8, 15}});
    sound->end_frame();
    recorder.clear();
    sound->seek(0.25);
    write(0, c.reg, c.value);
    sound->seek(0.5);
    AY8910_store_register(0, 8, 0);  // silences A without a catch-up
    sound->end_frame();
    const std::vector<int> a = recorder.samples(AY8910_stream_channel(0));
    ASSERT_EQ(a.size(), 367u);
    const auto loud = std::count(a.begin(), a.end(), 32767);
    EXPECT_EQ(loud, c.catches_up ? 91 : 0) << "register " << c.reg;
  }
}

TEST_F(AY8910Test, NoiseHasTwoLevels) {
  start(UNIT_CLOCK, UNIT_RATE);
  write_all(0, {{7, 0x37}, {8, 15}, {6, 2}});
  const std::vector<int> a = render(0, 4000)[0];
  const auto high = std::count(a.begin(), a.end(), 32767), low = std::count(a.begin(), a.end(), 0);
  EXPECT_EQ(high + low, 4000);
  EXPECT_GT(high, 1000);
  EXPECT_GT(low, 1000);
}

TEST_F(AY8910Test, PortsLogWrongDirectionsAndMissingCallbacks) {
  start(1500000);
  struct Case {
    int enable, reg, value;
    const char* log;
    int writes;
  } cases[] = {
      {0x00, 14, 0x21, "warning: write to 8910 #0 Port A set as input", 1},
      {0x80, 15, 0x22, "warning - write 22 to 8910 #0 Port B", 0},
  };
  for (const auto& c : cases) {
    port_writes = 0;
    write_all(0, {{7, c.enable}, {c.reg, c.value}});
    EXPECT_NE(sandbox.log_text().find(c.log), std::string::npos) << c.log;
    EXPECT_EQ(port_writes, c.writes);
  }
  EXPECT_EQ(port_last, 0x21) << "the write goes on despite the warning";
  write_all(0, {{7, 0x40}, {14, 0x33}});
  EXPECT_EQ(AY8910_fetch_register(0, 14), 0x33) << "without a port A reader the last value stays";
  EXPECT_NE(sandbox.log_text().find("warning - read 8910 #0 Port A"), std::string::npos);
  EXPECT_NE(sandbox.log_text().find("warning: read from 8910 #0 Port A set as output"), std::string::npos);
}

TEST_F(AY8910Test, ClockZeroIsRefusedAndRenderingGoesOn) {
  start(0);
  EXPECT_NE(sandbox.log_text().find("AY8910 #0: clock 0 Hz refused"), std::string::npos);
  write_all(0, {{7, 0x36}, {8, 0x1f}, {6, 0}, {11, 0}, {13, 10}});
  render(0, 100);  // must end
  AY8910_change_clock(1, 1500000);
  write_all(1, {{7, 0x3e}, {8, 15}, {0, 200}});
  const double before = frequency_by_zero_crossings(render(1, 22050)[0], 22050);
  AY8910_change_clock(1, 0);
  AY8910_change_clock(1, -5);
  // The period is written again after the refused clocks, so that a pitch worked out from them
  // would show up in the next measurement.
  write(1, 0, 200);
  EXPECT_NEAR(frequency_by_zero_crossings(render(1, 22050)[0], 22050), before, before * 1e-4);
}

TEST_F(AY8910Test, MoreThanFiveChipsAreRefused) {
  SoundMachine machine;
  AY8910Config six{.chip_count = 6, .clock = 1500000, .mix = {}, .port_a_in = {}, .port_b_in = {}, .port_a_out = {},
                   .port_b_out = {}};
  machine.machine().sound[0] = {SOUND_TYPE_AY8910, &six};
  EXPECT_EQ(machine.start(), 1);
  EXPECT_NE(sandbox.log_text().find("6 chips asked for"), std::string::npos);
  // The chip number is checked here as well, and 5 is the first one past the valid 0 to 4.
  EXPECT_EQ(AY8910_setup_chip(5, "x", 1, 1, 16, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(AY8910Test, RenderingInPiecesEqualsOneCall) {
  const std::vector<std::pair<int, int>> setups[] = {
      {{7, 0x38}, {8, 15}, {9, 10}, {10, 5}, {0, 37}, {2, 3}, {4, 0}, {5, 1}},
      {{7, 0x00}, {8, 0x10}, {9, 0x10}, {10, 12}, {0, 9}, {6, 3}, {11, 2}, {13, 14}},
      {{7, 0x07}, {8, 0x10}, {9, 0}, {10, 15}, {6, 31}, {11, 0}, {13, 10}},
      {{7, 0x2a}, {8, 15}, {9, 0x10}, {10, 7}, {0, 1}, {1, 0}, {2, 1}, {6, 1}, {11, 40}, {13, 8}},
  };
  for (int bits : {16, 8}) {
    for (const auto& regs : setups) {
      // The restart puts both chips into the same state before they get equal registers, so
      // differences can come only from how the 5000 samples are divided into calls. A result of -1
      // means that none was found.
      start(2000000);
      write_all(0, regs);
      write_all(1, regs);
      const auto render = bits == 16 ? AY8910_render_16bit : AY8910_render_8bit;
      const int mismatch = piecewise_mismatch(
          3, bits / 8, 5000, [&](void** b, int n) { render(0, b, n); }, [&](void** b, int n) { render(1, b, n); },
          static_cast<uint32_t>(regs.size() * 7919 + bits));
      EXPECT_EQ(mismatch, -1) << bits << "-bit, setup with " << regs.size() << " registers";
    }
  }
}

}  // namespace
