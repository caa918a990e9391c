/*
 * Checks the speech chip in both modes: in mode 1 it plays samples chosen from a ROM table, in
 * mode 0 it is fed byte by byte while a timer asks for more. A message write picks the sample or
 * the ROM base, and a start write begins the voice or delivers data. The busy read gives 0 while a
 * voice plays and 1 when it is idle. Each call of start() replaces the ROM and restarts the
 * machine, so a test can go through many ROMs.
 */
#include "sound/upd7759.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "machine/timer.h"

namespace {

// 1600000 / 80 gives 20000 output samples a second.
constexpr int CLOCK = 1600000, OUTPUT_RATE = CLOCK / 80;

// A sample ROM: the table of contents, then each sample (header and data)
// at a 16-bit word boundary. `size` 0 makes the ROM just long enough.
std::vector<uint8_t> sample_rom(const std::vector<std::vector<uint8_t>>& samples, size_t size = 0) {
  std::vector<uint8_t> rom(5 + 2 * samples.size(), 0);
  // Holds the highest sample number rather than the count, so there must be at least one sample.
  rom[0] = static_cast<uint8_t>(samples.size() - 1);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (rom.size() & 1) rom.push_back(0);
    // Starts are stored as word numbers, high byte first, which is why odd lengths are padded.
    // With one sample the table is 7 bytes, padded to 8, and the entry is word 4.
    const size_t words = rom.size() / 2;
    rom[5 + 2 * i] = static_cast<uint8_t>(words >> 8);
    rom[6 + 2 * i] = static_cast<uint8_t>(words);
    rom.insert(rom.end(), samples[i].begin(), samples[i].end());
  }
  if (size) rom.resize(size, 0);
  return rom;
}

std::vector<uint8_t> sample_with(std::vector<uint8_t> header, size_t data_bytes) {
  header.insert(header.end(), data_bytes, 0x71);
  return header;
}

int requests = 0;
void count_request(int chip) {
  EXPECT_EQ(chip, 0);
  ++requests;
}

class Upd7759Test : public ::testing::Test {
 protected:
  void start(int mode, std::vector<uint8_t> rom) {
    // The machine stops before its ROM is freed, and the old region is gone before the new one
    // claims the same region number.
    sound.stop();
    region.reset();
    region = std::make_unique<SoundRegion>(1, std::move(rom));
    config = Upd7759Config{.chip_count = 1, .clock = CLOCK, .volume = 100, .region = 1, .mode = mode,
                           .data_request = count_request};
    sound.machine().sound[0] = {SOUND_TYPE_UPD7759, &config};
    ASSERT_EQ(sound.start(), 0);
    // Cleared after the start, so that only requests made by the test itself count.
    requests = 0;
  }
  // Renders one sample at a time until the voice stops; the samples played.
  static int samples_until_idle(int limit) {
    int16_t s;
    for (int n = 0; n < limit; ++n) {
      // Nonzero means idle. A voice that never stops returns the limit, so callers check for less
      // than that.
      if (upd7759_busy_r(0)) return n;
      upd7759_update(0, &s, 1);
    }
    return limit;
  }
  MachineSandbox sandbox;
  SoundMachine sound{22050, 16, 60};
  std::unique_ptr<SoundRegion> region;
  Upd7759Config config{};
};

TEST_F(Upd7759Test, RomModeRatesAndResampling) {
  constexpr int BYTES = 40;
  struct Case {
    std::vector<uint8_t> header;
    int rate;
  } cases[] = {{{0x00, 'S'}, 8000}, {{0x00, 'Y'}, 6000}, {{0x00, 0x12, 0x34}, 5000}, {{0x53}, 8000}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> s = sample_with(c.header, BYTES);
    // The sample is stored twice so that the start of the second marks the end of the first.
    start(1, sample_rom({s, s}));
    int offset = 0, length = 0, rate = 0;
    ASSERT_EQ(upd7759_find_sample(0, &offset, &length, &rate), 1);
    EXPECT_EQ(rate, c.rate);
    // Includes the padding byte: the 43 bytes of the 5000 Hz case are found as 44.
    EXPECT_EQ(length, static_cast<int>(s.size() + (s.size() & 1)));
    upd7759_message_w(0, 0);
    upd7759_start_w(0, 0);
    EXPECT_EQ(upd7759_busy_r(0), 0);
    // Two nibbles a byte plus one more. 42 bytes give 85 nibbles, and at 8000 Hz each lasts 20000
    // / 8000 = 2.5 output samples, 212.5 in all.
    const double nibbles = 2.0 * length + 1;
    EXPECT_NEAR(samples_until_idle(100000), nibbles * OUTPUT_RATE / c.rate, 1.0) << c.rate;
  }
}

TEST_F(Upd7759Test, EachNibbleGivesTwoOrThreeSamplesAt8000Hz) {
  // Nibbles alternately raise and lower the level, so every nibble's
  // samples form one run.
  std::vector<uint8_t> s = {0x00, 'S'};
  s.insert(s.end(), 30, 0x08);
  start(1, sample_rom({s}));
  upd7759_message_w(0, 0);
  upd7759_start_w(0, 0);
  std::vector<int16_t> out(150);
  upd7759_update(0, out.data(), 150);
  std::vector<int> runs;
  int run = 1;
  // At 2.5 samples per nibble, 130 samples hold about 52 runs, and the data lasts well beyond
  // them.
  for (size_t i = 1; i < 130; ++i) {
    if (out[i] == out[i - 1]) {
      ++run;
    } else {
      runs.push_back(run);
      run = 1;
    }
  }
  ASSERT_GT(runs.size(), 40u);
  // Run 0 is left out because it covers the start of the voice.
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == 2 || runs[i] == 3) << i << ": " << runs[i];
}

TEST_F(Upd7759Test, SamplesStayInsideTheRom) {
  // The last sample runs to byte 0x20000, or to the end of a shorter ROM.
  std::vector<uint8_t> big = sample_rom({sample_with({0x00, 'S'}, 8), sample_with({0x00, 'S'}, 8)}, 0x20000);
  start(1, big);
  int offset = 0, length = 0, rate = 0;
  ASSERT_EQ(upd7759_find_sample(1, &offset, &length, &rate), 1);
  EXPECT_EQ(offset + length, 0x20000);
  EXPECT_EQ(upd7759_find_sample(2, &offset, &length, &rate), 0) << "beyond the table";

  start(1, sample_rom({sample_with({0x00, 'S'}, 8), sample_with({0x00, 'S'}, 8)}));
  ASSERT_EQ(upd7759_find_sample(1, &offset, &length, &rate), 1);
  EXPECT_EQ(static_cast<size_t>(offset + length), region->bytes().size());
  upd7759_message_w(0, 1);
  upd7759_start_w(0, 0);
  EXPECT_LT(samples_until_idle(1000), 1000);

  // The first byte promises six samples, but the ROM ends before the table begins.
  start(1, {0x05, 0x00});  // a table that claims samples the ROM does not hold
  EXPECT_EQ(upd7759_find_sample(3, &offset, &length, &rate), 0);
}

TEST_F(Upd7759Test, DataModeStopSequence) {
  struct Case {
    // The voice stops on ff followed by four 00 bytes, given enough bytes before them. The 01 in
    // the last case breaks the sequence.
    std::vector<int> bytes;  // after the first, which starts the voice
    bool stops;
  } cases[] = {
      {{0x11, 0x22, 0xff, 0x00, 0x00, 0x00, 0x00}, true},
      {{0xff, 0x00, 0x00, 0x00, 0x00}, false},  // only four bytes before the 00
      {{0x11, 0x22, 0xff, 0x00, 0x00, 0x01, 0x00}, false},
  };
  for (const auto& c : cases) {
    start(0, std::vector<uint8_t>(0x20000, 0));
    // In this mode the first byte starts the voice, which takes a timer and holds it until the
    // stop.
    upd7759_start_w(0, 0x55);
    EXPECT_EQ(upd7759_timer_held(0), 1);
    for (int b : c.bytes) upd7759_start_w(0, b);
    EXPECT_EQ(upd7759_busy_r(0), c.stops ? 1 : 0);
    EXPECT_EQ(upd7759_timer_held(0), c.stops ? 0 : 1);
  }
}

TEST_F(Upd7759Test, DataModeTimerAsksForDataAtHalfTheRate) {
  start(0, std::vector<uint8_t>(0x20000, 0));
  upd7759_start_w(0, 0);
  sound.advance(0.1);
  // Half of 20000 is 10000 requests a second, so 1000 in a tenth of a second; the 2 allows for the
  // edges.
  EXPECT_NEAR(requests, OUTPUT_RATE / 20, 2);
}

TEST_F(Upd7759Test, AStoppedVoiceReleasesOnlyItsOwnTimer) {
  start(0, std::vector<uint8_t>(0x20000, 0));
  upd7759_start_w(0, 0);
  upd7759_message_w(0, 0xc0);  // stops the voice and releases its timer
  EXPECT_EQ(upd7759_timer_held(0), 0);
  EXPECT_EQ(upd7759_busy_r(0), 1);
  // This timer may get the slot just released, so a voice that kept its old handle would release a
  // timer that is not its own.
  const TimerHandle other = timer_start_oneshot(10.0, 0, nullptr);
  upd7759_start_w(0, 0);  // idle again: must not release `other`
  EXPECT_EQ(timer_is_active(other), 1);
  EXPECT_EQ(upd7759_timer_held(0), 1);
  timer_release(other);
}

TEST_F(Upd7759Test, DataModeBasesAndRomReads) {
  std::vector<uint8_t> rom(0x20000, 0);
  rom[0x10000] = 0xa0;
  rom[0x14000] = 0xa1;
  start(0, rom);
  struct Case {
    // Messages 0 and 56 both select the base 0x10000, and 1 and 57 both select 0x14000, where the
    // two marker bytes sit.
    int message, byte;
  } cases[] = {{0, 0xa0}, {56, 0xa0}, {1, 0xa1}, {57, 0xa1}, {15, 0} /* base past the ROM */};
  for (const auto& c : cases) {
    upd7759_message_w(0, c.message);
    EXPECT_EQ(upd7759_0_rom_r(0), c.byte) << c.message;
  }
  // Only one chip is configured, so chip 1 must read as 0 and idle.
  EXPECT_EQ(upd7759_rom_r(1, 0), 0);
  EXPECT_EQ(upd7759_busy_r(1), 1);
  upd7759_message_w(0, 0x7e);
  EXPECT_NE(sandbox.log_text().find("upd7759_message_w unhandled $7e"), std::string::npos);
}

TEST_F(Upd7759Test, PiecewiseRenderEqualsOneCall) {
  std::vector<uint8_t> s = {0x00, 'Y'};
  for (int i = 0; i < 600; ++i) s.push_back(static_cast<uint8_t>(i * 37));
  const std::vector<uint8_t> rom = sample_rom({s});
  auto play = [&] {
    start(1, rom);
    upd7759_message_w(0, 0);
    upd7759_start_w(0, 0);
  };
  play();
  const MultiRender whole = [](void** b, int n) { upd7759_update(0, b[0], n); };
  bool restarted = false;
  const MultiRender pieces = [&](void** b, int n) {
    // Both renders use chip 0, so the first piece starts the voice over to begin from the same
    // state. This relies on the whole render coming first.
    if (!restarted) play(), restarted = true;
    upd7759_update(0, b[0], n);
  };
  // -1 means that no sample differed.
  EXPECT_EQ(piecewise_mismatch(1, 2, 4000, whole, pieces, 3), -1);
}

TEST_F(Upd7759Test, RandomRomsStayInsideTheirRegion) {
  // Whatever a ROM holds, lookups and playback read only its own bytes
  // (the region is exactly sized, so a stray read shows under ASan).
  std::mt19937 rng(1234);
  int played = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> rom(1 + rng() % 600);
    for (uint8_t& b : rom) b = static_cast<uint8_t>(rng());
    // Mostly small tables of small start words, so that samples are found.
    if (rom.size() > 20 && round % 4) {
      rom[0] = static_cast<uint8_t>(rng() % 6);
      // Clears the high bytes of the first seven entries, so these samples start no later than
      // word 255, byte 510.
      for (size_t i = 5; i < 19; i += 2) rom[i] = 0;
    }
    start(1, rom);
    for (int n = 0; n < 256; ++n) {
      int offset = 0, length = 0, rate = 0;
      if (!upd7759_find_sample(n, &offset, &length, &rate)) continue;
      EXPECT_LE(static_cast<size_t>(offset) + static_cast<size_t>(length), rom.size());
      // Idles the voice, so that each sample starts fresh whatever the one before it did.
      upd7759_reset_w(0, 0);
      upd7759_message_w(0, n);
      upd7759_start_w(0, 0);
      EXPECT_LT(samples_until_idle(20000), 20000);
      ++played;
    }
  }
  // Makes sure that the loop really found samples to play, since it would otherwise pass without
  // testing anything.
  EXPECT_GT(played, 40);
}

}  // namespace
