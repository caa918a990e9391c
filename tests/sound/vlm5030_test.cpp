#include "sound/vlm5030.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/sndintrf.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

constexpr int CLOCK = 3579545;
constexpr int REGION = 3;
constexpr int SAMPLES_PER_FRAME = (CLOCK / 440) / 60;

struct VlmMachine {
  explicit VlmMachine(std::vector<uint8_t> speech) : sound(44100), rom(std::move(speech)) {
    rom.shrink_to_fit();
    Machine->memory_region[REGION] = rom.data();
    Machine->memory_region_length[REGION] = static_cast<uint32_t>(rom.size());
    sound.machine().sound[0] = {SOUND_TYPE_VLM5030, &config};
    result = sound.start();
  }
  // Samples from the start pin's fall until busy drops (polled every 5);
  // a phrase of -1 leaves the latch as it is.
  int busy_samples(int phrase) {
    if (phrase >= 0) vlm5030_latch_w(0, phrase * 2);
    vlm5030_start_w(1);
    sound.end_frame();
    vlm5030_start_w(0);
    for (int f = 0; f < 20; f++) {
      for (int s = 5; s <= SAMPLES_PER_FRAME; s += 5) {
        sound.seek_sample(s - 1, SAMPLES_PER_FRAME);
        if (!vlm5030_busy_r()) return f * SAMPLES_PER_FRAME + s;
      }
      sound.end_frame();
    }
    return -1;
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  std::vector<uint8_t> rom;
  VLM5030Config config{.clock = CLOCK, .volume = 100, .memory_region = REGION, .vcu = 0};
  int result;
};

TEST(Vlm5030, BusyLastsForTheFramesOfThePhrase) {
  struct Case { std::vector<uint8_t> rom; int phrase; int samples; };
  const Case cases[] = {
      {{0x00, 0x02, 0x03}, 0, 160},              // end frame first
      {{0x00, 0x02, 0x05, 0x03}, 0, 640 + 160},  // 4 silent frames, then the end
  };
  for (const Case& c : cases) {
    VlmMachine m(c.rom);
    ASSERT_EQ(m.result, 0);
    const int busy = m.busy_samples(c.phrase);
    EXPECT_GE(busy, c.samples);
    EXPECT_LE(busy, c.samples + 15);
  }
}

TEST(Vlm5030, ReadsOutsideTheSpeechRomEndThePhrase) {
  struct Case { std::vector<uint8_t> rom; int phrase; };
  const Case cases[] = {
      {{0x00, 0x02, 0x03}, 100},          // phrase-table entry beyond the ROM
      {{0xFF, 0xF0, 0x03}, 0},            // phrase address beyond the ROM
      {{0x00, 0x02, 0x80, 0x05}, 0},      // a voice frame cut short by the ROM's end
  };
  for (const Case& c : cases) {
    VlmMachine m(c.rom);
    ASSERT_EQ(m.result, 0);
    EXPECT_GT(m.busy_samples(c.phrase), 0);
  }
}

TEST(Vlm5030, ASecondRunStartsWithNothingLatched) {
  // Phrase 0 is the end frame alone, phrase 1 four silent frames first.
  const std::vector<uint8_t> rom = {0x00, 0x04, 0x00, 0x05, 0x03, 0x05, 0x03};
  {
    VlmMachine first(rom);
    ASSERT_EQ(first.result, 0);
    EXPECT_GE(first.busy_samples(1), 640 + 160);
  }
  VlmMachine second(rom);
  ASSERT_EQ(second.result, 0);
  EXPECT_LE(second.busy_samples(-1), 160 + 15);
}

TEST(Vlm5030, StartPinHighTwiceChangesNothing) {
  VlmMachine m({0x00, 0x02, 0x03});
  ASSERT_EQ(m.result, 0);
  vlm5030_start_w(1);
  m.sound.end_frame();
  vlm5030_start_w(1);
  EXPECT_EQ(vlm5030_busy_r(), 1);
  EXPECT_NE(m.sandbox.log_text().find("VLM5030 BSY=H"), std::string::npos);
}

}  // namespace
