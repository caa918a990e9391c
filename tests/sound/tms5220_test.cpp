/*
 * Sends bit-packed speech frames to the chip's FIFO and checks the status bits, the interrupt, the
 * FIFO limits and the voice that comes out. Each TmsMachine is a complete sound machine with this
 * one chip and sets the shared interrupt counter back to 0. The speech tests write the command
 * 0x60 first, so that the bytes after it are taken as speech data.
 */
#include "sound/tms5220.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/sndintrf.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

constexpr int CLOCK = 640000;

int irq_count = 0;
void irq_counter() { irq_count++; }

struct TmsMachine {
  TmsMachine() : sound(44100) {
    irq_count = 0;
    sound.machine().sound[0] = {SOUND_TYPE_TMS5220, &config};
    result = sound.start();
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  TMS5220Config config{.clock = CLOCK, .volume = 100, .irq_callback = irq_counter};
  int result;
};

// Speech data as the chip reads it: fields first bit highest, bytes from bit 0.
struct BitPacker {
  std::vector<uint8_t> bytes;
  int bits = 0;
  void put(int value, int width) {
    // The value 12 in 4 bits goes out as 1, 1, 0, 0 into bits 0 to 3, which makes the byte 0x03.
    for (int b = width - 1; b >= 0; b--) {
      if (bits % 8 == 0) bytes.push_back(0);
      bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> b) & 1) << (bits % 8)));
      bits++;
    }
  }
  // A full frame has a clear repeat bit and carries all ten coefficients: 11 bits of header plus
  // 39, so 50 bits.
  void voiced(int energy, int pitch) {
    put(energy, 4);
    put(0, 1);
    put(pitch, 6);
    static constexpr int k[10][2] = {{16, 5}, {18, 5}, {8, 4}, {9, 4}, {7, 4}, {8, 4}, {8, 4}, {4, 3}, {3, 3}, {4, 3}};
    for (const auto& field : k) put(field[0], field[1]);
  }
  // The set repeat bit keeps the previous coefficients, so the frame is only 11 bits long.
  void repeat(int energy, int pitch) {
    put(energy, 4);
    put(1, 1);
    put(pitch, 6);
  }
};

TEST(Tms5220, StatusAfterResetAndTheInterruptFlag) {
  TmsMachine m;
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(tms5220_status_r(0), 0x40);
  tms5220_fifo_w(0, 0x60);
  m.sound.seek(0.5);
  EXPECT_EQ(tms5220_status_r(0) & 0x20, 0x20);  // speak external: buffer empty, an interrupt
  EXPECT_EQ(irq_count, 1);
  EXPECT_EQ(tms5220_irq_r(0), 0);  // the status read cleared it
}

TEST(Tms5220, TalksOnlyWithMoreThanEightBytesQueued) {
  for (int bytes : {8, 9}) {
    TmsMachine m;
    ASSERT_EQ(m.result, 0);
    BitPacker p;
    p.voiced(12, 32);
    // 50 + 4 * 11 = 94 bits fill 12 bytes, enough for the nine sent at most.
    for (int i = 0; i < 4; i++) p.repeat(12, 32);
    tms5220_fifo_w(0, 0x60);
    for (int i = 0; i < bytes; i++) tms5220_fifo_w(0, p.bytes[static_cast<size_t>(i)]);
    m.sound.seek(0.5);
    EXPECT_EQ(tms5220_status_r(0) & 0x80, bytes == 9 ? 0x80 : 0) << bytes;
  }
}

TEST(Tms5220, FullFifoDropsAndRoomFollowsTheCount) {
  TmsMachine m;
  ASSERT_EQ(m.result, 0);
  for (int i = 0; i < 15; i++) tms5220_fifo_put(i);
  // Room reaches 0 one byte early: the put of 15 below is the sixteenth byte and still fits.
  EXPECT_EQ(tms5220_fifo_room(), 0);
  tms5220_fifo_put(15);
  tms5220_fifo_put(16);  // dropped
  // This bit is set for an empty FIFO after reset and must be clear with the FIFO full.
  EXPECT_EQ(tms5220_status_byte() & 0x40, 0);
}

TEST(Tms5220, VoicedFramesRepeatAtThePitchPeriodAndEnergy15Stops) {
  TmsMachine m;
  ASSERT_EQ(m.result, 0);
  BitPacker p;
  p.voiced(12, 32);  // pitch entry 32: 51 samples
  for (int i = 0; i < 12; i++) p.repeat(12, 32);
  p.put(15, 4);
  tms5220_fifo_w(0, 0x60);
  size_t next = 0;
  // The speech takes 50 + 12 * 11 + 4 = 186 bits, or 24 bytes, more than the FIFO holds, so it is
  // topped up before each frame while the chip reports ready.
  for (int f = 0; f < 30; f++) {
    while (next < p.bytes.size() && tms5220_ready_r(0)) tms5220_fifo_w(0, p.bytes[next++]);
    m.sound.end_frame();
  }
  ASSERT_EQ(next, p.bytes.size());
  EXPECT_EQ(tms5220_status_r(0) & 0x80, 0);  // stopped
  const std::vector<int> s = m.recorder.samples(0);
  ASSERT_GT(s.size(), 1500u);
  int start = 0;
  while (start < static_cast<int>(s.size()) && s[static_cast<size_t>(start)] == 0) start++;
  ASSERT_LT(start + 1400, static_cast<int>(s.size()));
  // Skips 400 samples after the first sound so that the onset does not disturb the period.
  const std::vector<int> w(s.begin() + start + 400, s.begin() + start + 1400);
  int best = 0;
  double best_value = -1e300;
  for (int lag = 20; lag <= 150; lag++) {
    double sum = 0;
    // Autocorrelation: the sum peaks when the lag equals the pitch period. It is divided by the
    // number of products, so that longer lags, which have fewer, are compared fairly.
    for (size_t i = 0; i + static_cast<size_t>(lag) < w.size(); i++) sum += double(w[i]) * w[i + static_cast<size_t>(lag)];
    sum /= double(w.size() - static_cast<size_t>(lag));
    if (sum > best_value) best_value = sum, best = lag;
  }
  EXPECT_EQ(best, 51);
  EXPECT_GE(irq_count, 2);
}

}  // namespace
