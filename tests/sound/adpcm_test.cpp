/*
 * Plays known nibble streams through the ADPCM, OKIM6295 and MSM5205 players and compares the
 * recorded samples with values worked out by hand. A test places bytes in a sound region, starts a
 * machine with one chip entry, sends triggers or command bytes, ends frames and reads back what
 * the recorder caught. The region has to exist before a voice is triggered from it, and samples
 * appear only once a frame ends or time advances. Most checks count non-zero samples: a stream of
 * 7s climbs from the first nibble, so that count equals the nibbles played.
 */
#include "sound/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sound/sndintrf.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

// The Dialogic/OKI ADPCM step sizes as published.
constexpr int PUBLISHED_STEPS[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,   50,   55,   60,  66,  73,
                                     80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337,
                                     371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
constexpr int INDEX_CHANGE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// A test-side OKI encoder: nibbles for 12-bit samples, tracking the
// decoder's prediction from its reset state (signal -2, step 0).
std::vector<uint8_t> oki_encode(const std::vector<int>& samples, std::vector<int>* predicted) {
  // Two samples share a byte, the earlier one in the high nibble. An odd count rounds up to a
  // whole byte and leaves the last low nibble 0.
  std::vector<uint8_t> bytes((samples.size() + 1) / 2, 0);
  int signal = -2, index = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int step = PUBLISHED_STEPS[index];
    // The difference is quantised greedily: bit 3 is the sign, then bits 2, 1 and 0 take a whole,
    // a half and a quarter step if they still fit. From reset with sample 20 the difference is 22:
    // 16 fits, 8 does not fit into the remaining 6, 4 does, so the nibble is 5.
    int diff = samples[i] - signal, nibble = 0;
    if (diff < 0) nibble = 8, diff = -diff;
    if (diff >= step) nibble |= 4, diff -= step;
    if (diff >= step / 2) nibble |= 2, diff -= step / 2;
    if (diff >= step / 4) nibble |= 1;
    // The prediction is rebuilt from the nibble and not from the sample, so that quantising errors
    // do not pile up between encoder and decoder. For nibble 5 at step 16 this gives 2 + 16 + 4 =
    // 22, which moves the signal from -2 to 20 and the index from 0 to 4.
    int delta = step / 8 + ((nibble & 4) ? step : 0) + ((nibble & 2) ? step / 2 : 0) + ((nibble & 1) ? step / 4 : 0);
    signal = std::clamp(signal + ((nibble & 8) ? -delta : delta), -2048, 2047);
    index = std::clamp(index + INDEX_CHANGE[nibble & 7], 0, 48);
    predicted->push_back(signal);
    bytes[i / 2] |= static_cast<uint8_t>((i & 1) ? nibble : nibble << 4);
  }
  return bytes;
}

// Samples that are not silent.
long sounding(const std::vector<int>& samples) {
  return std::count_if(samples.begin(), samples.end(), [](int s) { return s != 0; });
}

// The integer division gives 133 samples per frame, so 60 frames hold 7980 samples and not 8000.
// Lengths in the tests are built from this rounded number.
constexpr int RATE = 8000, FRAME_SAMPLES = RATE / 60;

class AdpcmTest : public ::testing::Test {
 protected:
  // The machine keeps a pointer to the fixture's config, so a test can change a field and start
  // again without registering it anew. The helper returns void because ASSERT_EQ can only be used
  // in such functions.
  void start_players(int channels, int region) {
    config = AdpcmConfig{.channel_count = channels, .frequency = RATE, .region = region, .build_triggers = nullptr,
                         .volume = {100, 100, 100, 100, 100, 100, 100, 100}};
    sound.machine().sound[0] = {SOUND_TYPE_ADPCM, &config};
    ASSERT_EQ(sound.start(), 0);
  }
  void start_oki(int chips) {
    oki = OkiConfig{.chip_count = chips, .frequency = RATE, .region = {1, 2}, .volume = {100, 100}};
    sound.machine().sound[0] = {SOUND_TYPE_OKIM6295, &oki};
    ASSERT_EQ(sound.start(), 0);
  }
  // Voices are numbered from 0 here and shifted to the recorder's host channels. With two OKI
  // chips, voices 4 to 7 belong to chip 1.
  std::vector<int> heard(int channel) const { return recorder.samples(ADPCM_first_host_channel() + channel); }
  std::string new_log() const { return sandbox.log_text(); }

  // Members are built in this order and destroyed in reverse, so the sandbox and the recorder
  // exist before the sound machine and outlive it.
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound{22050, 16, 60};
  AdpcmConfig config{};
  OkiConfig oki{};
};

// A region whose phrase table names `phrases` (start, end) pairs, then data.
std::vector<uint8_t> phrase_rom(size_t size, const std::vector<std::pair<uint32_t, uint32_t>>& phrases,
                                uint8_t fill = 0x77) {
  // Each table entry takes 8 bytes: start and end as 24-bit numbers, high byte first, then two
  // zeros. The pair (0x100, 0x17f) becomes 00 01 00 00 01 7f 00 00. The size must be at least 8
  // times the number of phrases, or the copy runs past the vector.
  std::vector<uint8_t> rom(size, fill);
  for (size_t p = 0; p < phrases.size(); ++p) {
    const auto [start, end] = phrases[p];
    const uint8_t entry[8] = {uint8_t(start >> 16), uint8_t(start >> 8), uint8_t(start), uint8_t(end >> 16),
                              uint8_t(end >> 8),    uint8_t(end),       0,              0};
    std::copy(entry, entry + 8, rom.begin() + static_cast<long>(8 * p));
  }
  return rom;
}

TEST(AdpcmDecoder, StepTableIsThePublishedOne) {
  for (int s = 0; s < 49; ++s) EXPECT_EQ(adpcm_step_size(s), PUBLISHED_STEPS[s]) << "step " << s;
  // A difference is an eighth of the step plus the parts its bits select, each division rounded
  // down. Step 48 with nibble 15 gives -(1552 + 776 + 388 + 194) = -2910.
  struct Case {
    int step, nibble, difference;
  } cases[] = {{0, 0, 2}, {0, 7, 30}, {0, 8, -2}, {0, 15, -30}, {48, 15, -2910}, {10, 5, 41 + 10 + 5}};
  for (const auto& c : cases)
    EXPECT_EQ(adpcm_difference(c.step, c.nibble), c.difference) << c.step << "/" << c.nibble;
}

TEST_F(AdpcmTest, OkiRoundTripOfASine) {
  constexpr double TONE = 1000.0;
  std::vector<int> sine, predicted;
  const int count = 60 * FRAME_SAMPLES;
  for (int i = 0; i < count; ++i) sine.push_back(static_cast<int>(1500 * std::sin(2 * M_PI * TONE * i / RATE)));
  SoundRegion rom(1, oki_encode(sine, &predicted));
  start_players(1, 1);
  // The length argument is one less than the number of nibbles played, hence count - 1. One more
  // would leave the voice playing after the last frame, one less would end it a sample early.
  ADPCM_trigger_offset(0, 0, count - 1);
  for (int f = 0; f < 60; ++f) sound.end_frame();
  const std::vector<int> out = heard(0);
  ASSERT_EQ(out.size(), static_cast<size_t>(count));
  EXPECT_NEAR(frequency_by_zero_crossings(out, RATE), TONE, 1.0);
  double signal_power = 0, error_power = 0;
  for (int i = 0; i < count; ++i) {
    // The decoder works in 12 bits and the output in 16, so the source is scaled by 16 before the
    // two are compared.
    signal_power += std::pow(sine[i] * 16.0, 2);
    error_power += std::pow(out[i] - sine[i] * 16.0, 2);
  }
  EXPECT_GT(10 * std::log10(signal_power / error_power), 20.0);
  EXPECT_EQ(ADPCM_playing(0), 0) << "its last nibble ended the sample with the last frame";
}

TEST_F(AdpcmTest, ReachesAndHoldsTheLimitsAndPlaysLengthPlusOneNibbles) {
  SoundRegion rom(1, std::vector<uint8_t>(64, 0x77));
  // The decoder starts at -2 and nibble 0 at step 16 adds 16 / 8 = 2, which makes the first output
  // exactly 0. This pins down the reset state as well as the nibble order.
  rom.bytes()[0] = 0x07;  // first nibble 0: -2 + 2 = 0
  start_players(2, 1);
  ADPCM_trigger_offset(0, 0, 99);
  ADPCM_trigger_offset(1, 0, 9);
  sound.end_frame();
  const std::vector<int> a = heard(0), b = heard(1);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[99], 2047 * 16) << "a run of 7s saturates";
  EXPECT_EQ(a[100], 0) << "then the sample ends";
  EXPECT_NE(b[9], 0);
  EXPECT_TRUE(std::all_of(b.begin() + 10, b.end(), [](int s) { return s == 0; })) << "length 9: 10 nibbles";
}

TEST_F(AdpcmTest, SamplesAreClippedToTheirRegion) {
  // The region's 64 bytes hold 128 nibbles. From offset 60 only 4 bytes remain, so a length of
  // 1000 is cut to 8 nibbles, and offset 63 leaves 2. An offset of 64 or below 0 has nothing to
  // play and is refused.
  struct Case {
    const char* what;
    int offset, length;
    int nibbles_played;  // -1: refused
  } cases[] = {{"inside", 0, 9, 10},        {"runs past the end", 60, 1000, 8}, {"last byte", 63, 5, 2},
               {"starts at the end", 64, 5, -1}, {"negative offset", -1, 5, -1}};
  SoundRegion rom(1, std::vector<uint8_t>(64, 0x77));
  start_players(1, 1);
  for (const auto& c : cases) {
    recorder.clear();
    // The stop and the extra frame flush whatever the previous case left, and the second clear
    // drops that frame, so the count below covers this case alone.
    ADPCM_stop(0);
    sound.end_frame();
    recorder.clear();
    ADPCM_trigger_offset(0, c.offset, c.length);
    EXPECT_EQ(ADPCM_playing(0), c.nibbles_played < 0 ? 0 : 1) << c.what;
    sound.end_frame();
    EXPECT_EQ(sounding(heard(0)), std::max(c.nibbles_played, 0)) << c.what;
  }
  EXPECT_NE(new_log().find("lies outside region 1"), std::string::npos);
}

int build_two_triggers(const AdpcmConfig*, AdpcmTrigger* list, int max) {
  EXPECT_EQ(max, 256);
  list[0] = {.trigger = 5, .offset = 0, .length = 3};
  list[1] = {.trigger = 9, .offset = 8, .length = 7};
  return 2;
}

TEST_F(AdpcmTest, TriggersFromTheGameListAndFromABuiltList) {
  SoundRegion rom(1, std::vector<uint8_t>(16, 0x77));
  // The list holds triples of trigger, offset and length: trigger 3 plays from byte 4 with length
  // 5, which is 6 nibbles. The 4 is an offset, so using it as a trigger is reported as unknown.
  const int32_t game_list[] = {3, 4, 5, 0, 0, 0};
  sound.game().adpcm_samples = game_list;
  start_players(1, 1);
  ADPCM_trigger(0, 3);
  sound.end_frame();
  EXPECT_EQ(sounding(heard(0)), 6);
  ADPCM_trigger(0, 4);
  EXPECT_NE(new_log().find("unknown trigger = 00000004"), std::string::npos);
  sound.stop();
  recorder.clear();

  // The game's own list is still set at this restart, so trigger 9 can only come from the builder.
  // Its length of 7 gives 8 nibbles.
  config.build_triggers = build_two_triggers;
  ASSERT_EQ(sound.start(), 0);
  ADPCM_trigger(0, 9);
  sound.end_frame();
  EXPECT_EQ(sounding(heard(0)), 8);
}

TEST_F(AdpcmTest, BadChannelsAreLoggedAndIgnored) {
  SoundRegion rom(1, std::vector<uint8_t>(16, 0x77));
  start_players(2, 1);
  ADPCM_trigger_offset(2, 0, 4);
  ADPCM_setvol(-1, 50);
  ADPCM_stop(8);
  EXPECT_EQ(ADPCM_playing(2), 0);
  const std::string log = new_log();
  for (const char* text : {"ADPCM_trigger() called with channel = 2, but only 2 channels",
                           "ADPCM_setvol() called with channel = -1", "ADPCM_stop() called with channel = 8",
                           "ADPCM_playing() called with channel = 2"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
}

TEST_F(AdpcmTest, OkiCommands) {
  SoundRegion rom(1, phrase_rom(0x400, {{0, 0}, {0x100, 0x17f}, {0x200, 0x3ff}}));
  start_oki(1);
  // The cases build on each other, as each status includes voices left running by earlier ones. A
  // byte with bit 7 set latches a phrase, and the high nibble of the next byte is the voice mask.
  // Otherwise bits 3 to 6 stop voices: 0x50 has bits 4 and 6 set, which stops voices 1 and 3 and
  // turns 0xf into 0x5. No frame ends in the loop, so only commands change the status.
  struct Case {
    std::vector<int> bytes;
    int status;
  } cases[] = {
      {{0x81, 0x10}, 0x1},        // start voice 0 on phrase 1
      {{0x08}, 0x0},              // stop voice 0
      {{0x82, 0xf0}, 0xf},        // all four on phrase 2
      {{0x50}, 0x5},              // stop voices 1 and 3
      {{0x78}, 0x0},              // stop all
      {{0x81, 0x2f}, 0x2},        // low bits of the voice byte are not used
      {{0x81}, 0x2},              // a phrase alone starts nothing
      {{0x00}, 0x2},              // ... and the next byte selects voices (none)
  };
  for (const auto& c : cases) {
    for (int b : c.bytes) OKIM6295_0_command_w(0, b);
    EXPECT_EQ(OKIM6295_0_voices_r(0), c.status) << "after " << c.bytes[0];
  }
  OKIM6295_data_w(1, 0x81);
  // A chip number out of range reads as 15, the value that also means all four voices are busy.
  EXPECT_EQ(OKIM6295_status_r(2), 15);
  EXPECT_NE(new_log().find("OKIM6295_data_w() called with chip = 1, but only 1 chips"), std::string::npos);
}

TEST_F(AdpcmTest, OkiPhraseThatEndsPastTheRegionIsClipped) {
  // Phrase 1 starts 4 bytes before the end and claims 0x1000 bytes.
  SoundRegion rom(1, phrase_rom(64, {{0, 0}, {60, 0x1000}}));
  start_oki(1);
  OKIM6295_data_w(0, 0x81);
  OKIM6295_data_w(0, 0x10);
  sound.end_frame();
  EXPECT_EQ(sounding(heard(0)), 8);
  EXPECT_EQ(OKIM6295_status_r(0), 0);
}

TEST_F(AdpcmTest, OkiRefusesPhrasesOutsideTheRegion) {
  // In a 64-byte region the entry of phrase 127 would start at byte 127 * 8 = 1016. The second
  // case starts exactly at the region's size, the first address that no longer exists.
  struct Case {
    const char* what;
    int phrase;
    std::vector<std::pair<uint32_t, uint32_t>> table;
  } cases[] = {{"table entry past the region", 127, {{0, 0}}},
               {"start past the region", 1, {{0, 0}, {64, 80}}},
               {"end before start", 1, {{0, 0}, {40, 30}}}};
  for (const auto& c : cases) {
    SoundRegion rom(1, phrase_rom(64, c.table));
    start_oki(1);
    OKIM6295_data_w(0, 0x80 | c.phrase);
    OKIM6295_data_w(0, 0x10);
    EXPECT_EQ(OKIM6295_status_r(0), 0) << c.what;
    sound.end_frame();
    // The machine is stopped while the region still exists, because the region is destroyed at the
    // end of each pass.
    sound.stop();
  }
  EXPECT_NE(new_log().find("phrase 127 lies outside the sample ROM"), std::string::npos);
}

TEST_F(AdpcmTest, RandomOkiRomsStayInsideTheirRegion) {
  // The fixed seed makes each run use the same ROMs. No output is compared: the test is about
  // reaching the end without a bad access, which a memory checker makes visible. Sizes start at 1
  // byte, less than a single table entry.
  std::mt19937 rng(99);
  for (int round = 0; round < 30; ++round) {
    std::vector<uint8_t> bytes(1 + rng() % 2000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % 4 ? rng() % 8 : rng());  // small addresses, often
    SoundRegion rom(1, bytes);
    start_oki(1);
    for (int phrase = 0; phrase < 128; phrase += 1 + static_cast<int>(rng() % 5)) {
      OKIM6295_data_w(0, 0x80 | phrase);
      OKIM6295_data_w(0, 0xf0);
      sound.end_frame();
    }
    sound.stop();
  }
}

TEST_F(AdpcmTest, EachOkiChipPlaysFromItsOwnRegion) {
  // Phrase 1 of chip 1 lies beyond chip 0's small region.
  SoundRegion rom0(1, phrase_rom(16, {{0, 0}, {0x100, 0x1ff}}, 0x00));
  SoundRegion rom1(2, phrase_rom(0x200, {{0, 0}, {0x100, 0x1ff}}, 0x77));
  start_oki(2);
  OKIM6295_1_command_w(0, 0x81);
  OKIM6295_1_command_w(0, 0x10);
  EXPECT_EQ(OKIM6295_1_voices_r(0), 1);
  EXPECT_EQ(OKIM6295_0_voices_r(0), 0);
  sound.end_frame();
  const std::vector<int> voice4 = heard(4);
  EXPECT_EQ(*std::max_element(voice4.begin(), voice4.end()), 2047 * 16) << "chip 1's data: a run of 7s";
}

class Msm5205Test : public AdpcmTest {
 protected:
  void start_msm() {
    msm = MsmConfig{.chip_count = 1, .frequency = RATE, .sample_callback = nullptr, .volume = {100}};
    sound.machine().sound[0] = {SOUND_TYPE_MSM5205, &msm};
    ASSERT_EQ(sound.start(), 0);
  }
  MsmConfig msm{};
};

// Four nibbles fill four samples of the 133 in a frame, and the rest must repeat the fourth. New
// data then continues from the held level instead of starting over from the reset state.
TEST_F(Msm5205Test, ARunDryVoiceHoldsItsLastOutputAndResumes) {
  start_msm();
  MSM5205_reset_w(0, 0);
  for (int i = 0; i < 4; ++i) MSM5205_data_w(0, 7);
  sound.end_frame();
  std::vector<int> out = heard(0);
  ASSERT_EQ(out.size(), static_cast<size_t>(FRAME_SAMPLES));
  EXPECT_LT(out[2], out[3]);
  EXPECT_TRUE(std::all_of(out.begin() + 4, out.end(), [&](int s) { return s == out[3]; })) << "holds";
  const int held = out[3];
  recorder.clear();
  MSM5205_data_w(0, 7);
  MSM5205_data_w(0, 0xf7);  // only the low four bits count
  sound.end_frame();
  out = heard(0);
  EXPECT_GT(out[0], held);
  EXPECT_GT(out[1], out[0]);
  EXPECT_EQ(out.back(), out[1]);
  MSM5205_reset_w(0, 1);
  recorder.clear();
  sound.end_frame();
  EXPECT_EQ(heard(0).back(), 0) << "reset stops the voice";
  MSM5205_reset_w(3, 0);
  EXPECT_NE(new_log().find("MSM5205_reset_w() called with chip = 3, but only 1 chips"), std::string::npos);
}

// The callback is a plain function without a context pointer, so its count lives in a global that
// the test resets before starting.
int msm_feeds = 0;
void feed_msm(int) {
  ++msm_feeds;
  MSM5205_data_w(0, 1);
}

TEST_F(Msm5205Test, TheSampleCallbackRunsAtTheChipRate) {
  msm_feeds = 0;
  msm = MsmConfig{.chip_count = 1, .frequency = RATE, .sample_callback = feed_msm, .volume = {100}};
  sound.machine().sound[0] = {SOUND_TYPE_MSM5205, &msm};
  ASSERT_EQ(sound.start(), 0);
  sound.advance(0.5);
  EXPECT_NEAR(msm_feeds, RATE / 2, 1);
}

TEST(AdpcmSoundOff, NothingPlaysOrIsHandedOver) {
  MachineSandbox sandbox;
  SoundRecorder recorder;
  // A sample rate of 0 turns sound off. Starting still succeeds, but a trigger leaves the voice
  // idle and the recorder gets no frames.
  SoundMachine sound(0, 16, 60);
  SoundRegion rom(1, std::vector<uint8_t>(16, 0x77));
  AdpcmConfig config{.channel_count = 1, .frequency = RATE, .region = 1, .build_triggers = nullptr, .volume = {}};
  sound.machine().sound[0] = {SOUND_TYPE_ADPCM, &config};
  ASSERT_EQ(sound.start(), 0);
  ADPCM_trigger_offset(0, 0, 10);
  EXPECT_EQ(ADPCM_playing(0), 0);
  sound.end_frame();
  EXPECT_TRUE(recorder.frames().empty());
}

TEST(AdpcmStart, TooManyChannelsFail) {
  MachineSandbox sandbox;
  SoundMachine sound;
  AdpcmConfig config{.channel_count = 9, .frequency = RATE, .region = 1, .build_triggers = nullptr, .volume = {}};
  sound.machine().sound[0] = {SOUND_TYPE_ADPCM, &config};
  EXPECT_EQ(sound.start(), 1);
  OkiConfig oki{.chip_count = 3, .frequency = RATE, .region = {1, 1}, .volume = {}};
  sound.machine().sound[0] = {SOUND_TYPE_OKIM6295, &oki};
  EXPECT_EQ(sound.start(), 1);
}

}  // namespace
