/*
 * Checks the stream layer mostly with a custom chip whose streams output a running count, so that
 * a lost or repeated sample shows as a break in the sequence. A test passes a StreamPlan to
 * start(), which puts it in a global for the chip's start hook, and the hook leaves the new
 * channel numbers in globals in turn. The test then seeks within a frame, catches the streams up,
 * ends the frame and compares the render calls and the recorded output. The low-pass filter is
 * called directly, without a machine.
 */
#include "sound/streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "sound/sndintrf.h"
#include "support/sound_kit.h"

namespace {

// A custom chip whose start creates the streams a test asks for.
struct StreamPlan {
  int single_bits = 16;     // a counting single stream, 0 = none
  bool multi = false;       // a two-channel counting stream after it
  int reserve_first = 0;    // play channels taken (no buffer) before the streams
};
// Global because the start hook takes no arguments; it must be filled in before the machine
// starts.
StreamPlan plan;
int single_channel = -1, multi_channel = -1;

int plan_start() {
  counting_reset();
  // Reserving comes first so that it shifts the streams: with 2 reserved, the single stream gets
  // channel 2 and the pair gets 3 and 4.
  if (plan.reserve_first) allocate_play_channels(plan.reserve_first);
  // A stream the plan leaves out keeps -1.
  single_channel = multi_channel = -1;
  if (plan.single_bits)
    single_channel = stream_channel_create("count", Machine->sample_rate, plan.single_bits, 0,
                                           plan.single_bits == 16 ? counting_render_16bit : counting_render_8bit);
  if (plan.multi) {
    const char* names[] = {"left", "right"};
    // The result is the left channel; the right one is the next number.
    multi_channel = stream_channel_create_multi(2, names, Machine->sample_rate, 16, 1, counting_render_multi_16bit);
  }
  return 0;
}
const CustomSoundConfig plan_chip{.start = plan_start, .stop = nullptr, .update = nullptr};

class StreamChannels : public ::testing::Test {
 protected:
  void start(const StreamPlan& p) {
    plan = p;
    sound.machine().sound[0] = {SOUND_TYPE_CUSTOM, &plan_chip};
    ASSERT_EQ(sound.start(), 0);
  }
  SoundRecorder recorder;
  SoundMachine sound{22050, 16, 60};
};

// The division drops half a sample, so the effective rate is 367 * 60 = 22020 Hz, not 22050.
constexpr int FRAME = 367;  // 22050 / 60

TEST_F(StreamChannels, CountingStreamStaysContiguousOverAnyCatchUpsAndTheFlush) {
  struct Case {
    std::vector<double> catch_ups;  // frame fractions
    int min_us;
    // Render calls for one stream, counting the flush at the end of the frame if it has anything
    // left to render.
    int renders_first_frame;
  } cases[] = {
      {{}, 0, 1},                      // never written: one piece by the flush
      {{0.0}, 0, 1},                   // right after the flush nothing is pending
      {{0.5}, 0, 2},
      {{0.25, 0.25}, 0, 2},            // same moment: rendered once
      {{0.1, 0.3, 0.9, 1.0}, 0, 4},    // at the frame's end the flush has nothing left
      {{0.001, 0.002, 0.5}, 100, 2},   // small pending amounts wait for later
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.catch_ups.size());
    start({.single_bits = 16, .multi = true});
    recorder.clear();
    for (int frame = 0; frame < 2; ++frame) {
      for (double at : c.catch_ups) {
        sound.seek(at);
        // In the last case, fractions 0.001 and 0.002 of 367 samples make at most one sample due,
        // about 45 us and below the 100 us minimum. Only the catch-up at 0.5 and the flush render,
        // which gives 2.
        stream_channel_catch_up(single_channel, c.min_us);
        stream_channel_catch_up(multi_channel, c.min_us);
      }
      sound.end_frame();
      // Checked after the first frame only, since the call counter keeps running through the
      // second.
      if (frame == 0) {
        EXPECT_EQ(counting_calls(), 2 * c.renders_first_frame);
      }
    }
    const std::vector<int> single = recorder.samples(single_channel);
    const std::vector<int> left = recorder.samples(multi_channel), right = recorder.samples(multi_channel + 1);
    ASSERT_EQ(single.size(), 2u * FRAME);
    ASSERT_EQ(left.size(), 2u * FRAME);
    ASSERT_EQ(right.size(), 2u * FRAME);
    // The count runs on across the frame boundary, so sample 367 must be 367 and not start over.
    for (int i = 0; i < 2 * FRAME; ++i) {
      ASSERT_EQ(single[i], i);
      ASSERT_EQ(left[i], i);
      ASSERT_EQ(right[i], i + 1000);
    }
    // The next case starts the same machine again, so this run has to end first.
    sound.stop();
  }
}

TEST_F(StreamChannels, CountingStreamStaysContiguousOverRandomCatchUps) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(15);
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  std::uniform_int_distribution<int> how_many(0, 12), interval(0, 300);
  start({.single_bits = 16, .multi = true});
  constexpr int FRAMES = 40;
  for (int frame = 0; frame < FRAMES; ++frame) {
    std::vector<double> at(how_many(random));
    for (double& a : at) a = moment(random);
    // Sorted so that the seeks within a frame only move forward in time.
    std::sort(at.begin(), at.end());
    for (double a : at) {
      sound.seek(a);
      stream_channel_catch_up(single_channel, interval(random));
      stream_channel_catch_up(multi_channel, interval(random));
    }
    sound.end_frame();
  }
  const std::vector<int> single = recorder.samples(single_channel), right = recorder.samples(multi_channel + 1);
  ASSERT_EQ(single.size(), size_t{FRAMES} * FRAME);
  ASSERT_EQ(right.size(), size_t{FRAMES} * FRAME);
  for (int i = 0; i < FRAMES * FRAME; ++i) {
    // The count ends at 40 * 367 - 1 = 14679, well inside 16 bits. Casting both sides compares the
    // low 16 bits, so the check also holds for a count that wraps.
    ASSERT_EQ(static_cast<int16_t>(single[i]), static_cast<int16_t>(i)) << i;
    ASSERT_EQ(static_cast<int16_t>(right[i]), static_cast<int16_t>(i + 1000)) << i;
  }
}

TEST_F(StreamChannels, MinimumIntervalLeavesShortPendingOutput) {
  // 22020 Hz: 45 us per sample. 100 us: 2 pending (90) wait, 3 (135) render.
  struct Case {
    // The pending time must exceed the minimum, not just reach it: one sample counts as 45 us, so
    // a minimum of 45 still waits, while two samples (90) render. Nothing pending never renders,
    // even with a minimum of 0.
    int pending, min_us, calls;
  } cases[] = {{2, 100, 0}, {3, 100, 1}, {1, 0, 1}, {0, 0, 0}, {1, 45, 0}, {2, 45, 1}};
  for (const auto& c : cases) {
    start({.single_bits = 16});
    sound.seek_sample(c.pending, FRAME);
    stream_channel_catch_up(single_channel, c.min_us);
    EXPECT_EQ(counting_calls(), c.calls) << c.pending << " pending, " << c.min_us << " us";
    sound.end_frame();
    sound.stop();
  }
}

TEST_F(StreamChannels, FlushHandsEachChannelOverWithItsFormat) {
  // The two reserved channels come first, so the streams under test are channels 2, 3 and 4.
  start({.single_bits = 8, .multi = true, .reserve_first = 2});
  stream_channel_set_volume(multi_channel + 1, 255);
  stream_channel_set_pan(multi_channel + 1, 2);
  sound.end_frame();
  struct Expect {
    // The length is in bytes, which is why the 16-bit channels hand over 2 * 367 = 734 and the
    // 8-bit one 367.
    int channel, bits, length, volume, pan;
  } expect[] = {{2, 8, FRAME, 100, 0}, {3, 16, 2 * FRAME, 100, 0}, {4, 16, 2 * FRAME, 25, 2}};
  ASSERT_EQ(recorder.frames().size(), 3u) << "reserved channels without a buffer are passed over";
  for (size_t i = 0; i < 3; ++i) {
    const RecordedFrame& f = recorder.frames()[i];
    EXPECT_EQ(f.channel, expect[i].channel);
    EXPECT_EQ(f.bits, expect[i].bits);
    EXPECT_EQ(f.length, expect[i].length);
    EXPECT_EQ(f.rate, 22020);
    EXPECT_EQ(f.volume, expect[i].volume);
    EXPECT_EQ(f.pan, expect[i].pan);
  }
  EXPECT_STREQ(stream_channel_name(3), "left");
  EXPECT_EQ(stream_channel_frame_length(2), FRAME);
  EXPECT_EQ(stream_channel_bits(2), 8);
}

TEST_F(StreamChannels, VolumeMappingAndChannelChecks) {
  struct Case {
    // Values up to 100 are stored as they are. Larger ones are taken on a scale of 255 and brought
    // down to 25 at most: 101 * 25 / 255 gives 9 and 255 gives 25.
    int set, stored;
  } cases[] = {{100, 100}, {101, 9}, {255, 25}, {0, 0}, {50, 50}};
  for (const auto& c : cases) {
    stream_channel_set_volume(5, c.set);
    EXPECT_EQ(stream_channel_volume(5), c.stored) << c.set;
  }
  // Channel 16 is the first one past the end. The setters and the catch-up must simply return for
  // such numbers, and the getters must answer 0 or null.
  for (int bad : {-1, 16, 1000}) {
    stream_channel_set_volume(bad, 50);
    stream_channel_set_pan(bad, 1);
    stream_channel_set_rc(bad, 1, 1, 1, 1);
    stream_channel_set_name(bad, "x");
    stream_channel_catch_up(bad, 0);
    EXPECT_EQ(stream_channel_volume(bad), 0);
    EXPECT_EQ(stream_channel_name(bad), nullptr);
    EXPECT_EQ(stream_channel_buffer(bad), nullptr);
    EXPECT_EQ(stream_channel_rate(bad), 0);
  }
}

TEST_F(StreamChannels, CatchUpOnALaterChannelOfAStreamDoesNothing) {
  start({.single_bits = 0, .multi = true});
  sound.seek(0.5);
  // One render call serves both channels of the pair and is tied to the first, so naming the
  // second must not trigger it.
  stream_channel_catch_up(multi_channel + 1, 0);
  EXPECT_EQ(counting_calls(), 0);
  stream_channel_catch_up(multi_channel, 0);
  EXPECT_EQ(counting_calls(), 1);
}

TEST_F(StreamChannels, MoreThanSixteenChannelsAreRefused) {
  // Channels 0 to 14 are now in use and only 15 is free. The pair below does not fit, and refusing
  // it must not use up channel 15, which the next single stream still gets.
  start({.single_bits = 16, .reserve_first = 14});
  EXPECT_EQ(single_channel, 14);
  const char* names[] = {"a", "b"};
  EXPECT_EQ(stream_channel_create_multi(2, names, 22050, 16, 0, counting_render_multi_16bit), -1);
  EXPECT_EQ(stream_channel_create("last", 22050, 16, 0, counting_render_16bit), 15);
  EXPECT_EQ(stream_channel_create("17th", 22050, 16, 0, counting_render_16bit), -1);
  EXPECT_EQ(allocate_play_channels(1), -1);
}

class SoundOffStreams : public StreamChannels {};

TEST_F(SoundOffStreams, NothingReachesTheHostAndNothingIsPending) {
  SoundRecorder quiet;
  // A sample rate of 0 means sound is off. The frame length is then 0, so neither the seek to
  // mid-frame nor the flush finds anything to render.
  SoundMachine off{0, 16, 60};
  plan = {.single_bits = 16};
  off.machine().sound[0] = {SOUND_TYPE_CUSTOM, &plan_chip};
  ASSERT_EQ(off.start(), 0);
  EXPECT_EQ(stream_channel_frame_length(single_channel), 0);
  off.seek(0.5);
  stream_channel_catch_up(single_channel, 0);
  off.end_frame();
  EXPECT_EQ(counting_calls(), 0);
  EXPECT_TRUE(quiet.frames().empty());
}

TEST(RcLowpass, FiltersWithoutOverflowOrDivisionByZero) {
  // Full-scale steps with a slow filter: the products need 64 bits.
  std::vector<int16_t> x = {32767, -32768, 32767, -32768, 0};
  // The filter works in place, so x keeps the input for computing the expected values.
  std::vector<int16_t> y = x;
  // Carries the last output from one call to the next; here it stands for an earlier output at the
  // negative limit.
  int memory = -32768;
  rc_lowpass_16bit(y.data(), int(y.size()), 22050, 1000000, 1000000, 1000000, 1000000, &memory);
  // One resistor in parallel with the other two in series gives 666666.667 ohms, and 1000000
  // stands for 1e-6 farad. The coefficient comes to 65531 out of 65536, which is a very slow
  // filter.
  const double a = std::floor(std::exp(-1.0 / (666666.667 * 1e-6 * 22050)) * 65536.0);
  double prev = -32768;
  for (size_t i = 0; i < x.size(); ++i) {
    // The first step has a difference of -65535; times 65531 that is about -4.29e9, beyond 32
    // bits. Dividing and truncating gives -65530, so the output is 32767 - 65530 = -32763. The
    // truncation matches integer division, which rounds toward zero.
    prev = x[i] + std::trunc(a * (prev - x[i]) / 65536.0);
    EXPECT_EQ(y[i], prev) << i;
  }
  EXPECT_EQ(memory, y.back());

  struct Case {
    // The first row would divide by a resistor sum of 0, and the other two give a time constant of
    // 0. In each case the samples must stay as they were.
    int r1, r2, r3, c;
  } untouched[] = {{0, 0, 0, 1000}, {100, 0, 0, 1000}, {100, 100, 100, 0}};
  for (const auto& c : untouched) {
    std::vector<int8_t> s = {100, -100, 5};
    int m = 0;
    rc_lowpass_8bit(s.data(), 3, 22050, c.r1, c.r2, c.r3, c.c, &m);
    EXPECT_EQ(s, (std::vector<int8_t>{100, -100, 5}));
  }
}

}  // namespace
