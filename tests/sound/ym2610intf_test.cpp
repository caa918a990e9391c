/*
 * Runs the YM2610 through its sound interface, with the real scheduler driving the timers and a
 * recorder receiving the streams. Ym2610Machine empties the shared irq_events list and starts the
 * chip, so each test sees only its own interrupts. Tests write registers with reg_a, move emulated
 * time with advance or end_frame, and then inspect events, stream properties, free timers, log
 * text or recorded samples.
 */
#include "sound/ym2610intf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "sound/ym2610.h"
#include "sound/ym2610intf_fixture.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "support/ym2610_kit.h"
#include "machine/timer.h"

namespace {

// A running YM2610 of the Neo-Geo's configuration against the recording sink.
class Ym2610Machine {
 public:
  explicit Ym2610Machine(int rate = 22050, YM2610Config config = neogeo_config()) : sound(rate), config_(config) {
    irq_events.clear();
    // The machine receives a pointer to config_, which is why the configuration is kept as a
    // member and not left as a constructor argument.
    sound.machine().sound[0] = {SOUND_TYPE_YM2610, &config_};
    result = sound.start();
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  int result;

 private:
  YM2610Config config_;
};

TEST(Ym2610Interface, NeoGeoStartGivesFiveNamedChannels) {
  Ym2610Machine m;
  ASSERT_EQ(m.result, 0);
  struct Case { int channel; const char* name; int volume, pan; };
  // Each half of fm_mix holds a pan in its upper byte and a volume in its lower one: 0x013C is pan
  // 1 at volume 60, and 0x023C is pan 2 at 60. The SSG volume 30 is the 0x1E of 0x301E.
  const Case cases[] = {
      {0, "YM2610(SSG) #0 Ch A", 30, 0}, {1, "YM2610(SSG) #0 Ch B", 30, 0}, {2, "YM2610(SSG) #0 Ch C", 30, 0},
      {3, "YM2610 #0 Ch1(Lt)", 60, 1},   {4, "YM2610 #0 Ch2(Rt)", 60, 2},
  };
  for (const Case& c : cases) {
    ASSERT_NE(stream_channel_name(c.channel), nullptr) << c.channel;
    EXPECT_STREQ(stream_channel_name(c.channel), c.name);
    EXPECT_EQ(stream_channel_volume(c.channel), c.volume) << c.name;
    EXPECT_EQ(stream_channel_pan(c.channel), c.pan) << c.name;
  }
  EXPECT_EQ(stream_channel_name(5), nullptr);
  m.sound.end_frame();
  EXPECT_EQ(m.recorder.frame_count(3), 1);
  EXPECT_EQ(m.recorder.frame_count(4), 1);
}

TEST(Ym2610Interface, OddPanNamesAndRefusedConfigurations) {
  YM2610Config odd = neogeo_config();
  // The lower half 0x003C means pan 0, named Ct. The upper half 0x0364 means pan 3, which has no
  // name of its own.
  odd.fm_mix[0] = 0x0364003C;
  {
    Ym2610Machine m(22050, odd);
    ASSERT_EQ(m.result, 0);
    EXPECT_STREQ(stream_channel_name(3), "YM2610 #0 Ch1(Ct)");
    // The backslash keeps the two question marks and the bracket from being read as a trigraph for
    // a closing square bracket.
    EXPECT_STREQ(stream_channel_name(4), "YM2610 #0 Ch2(?\?)");
    EXPECT_EQ(stream_channel_pan(4), 3);
  }
  YM2610Config three = neogeo_config();
  three.chip_count = 3;
  Ym2610Machine refused(22050, three);
  EXPECT_EQ(refused.result, 1);
}

TEST(Ym2610Interface, ChipBeyondTheConfiguredOnesIsRefused) {
  Ym2610Machine m;
  YM2610_0_address_A_w(0, 0xFF);
  // Chip 1 is not configured, so this write must be dropped; if it landed on chip 0, the read
  // below would no longer find address 0xFF.
  YM2610_1_address_A_w(0, 0x10);
  EXPECT_EQ(YM2610_0_data_r(0), 1) << "chip 0 keeps its own address";
  EXPECT_EQ(YM2610_1_data_r(0), 0);
  YM2610_1_data_B_w(0, 0x12);
  EXPECT_EQ(YM2610_1_status_A_r(0), 0);
}

// Time from load to the first IRQ, over the real scheduler.
double first_irq_after_load(int rate, int ta, int tb, int control) {
  Ym2610Machine m(rate);
  reg_a(0x24, ta >> 2);
  reg_a(0x25, ta & 3);
  reg_a(0x26, tb);
  const double loaded = timer_now();
  reg_a(0x27, control);
  m.sound.advance(0.1);
  // -1 marks that no interrupt came within 0.1 s, which is long enough for the longest period
  // tested, 73.728 ms.
  return irq_events.empty() ? -1.0 : irq_events[0].time - loaded;
}

TEST(Ym2610Interface, TimerPeriods) {
  struct Case { int rate, ta, tb, control; double seconds; };
  // Timer A lasts (1024 - ta) * 18 us and timer B (256 - tb) * 288 us. With both values at 0 that
  // makes 18.432 ms and 73.728 ms.
  const Case cases[] = {
      {22050, 1023, 0, 0x05, 18e-6},  {22050, 0, 0, 0x05, 18.432e-3}, {22050, 0, 255, 0x0A, 288e-6},
      {22050, 0, 0, 0x0A, 73.728e-3}, {0, 1023, 0, 0x05, 18e-6},  // sound off: same clock
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(first_irq_after_load(c.rate, c.ta, c.tb, c.control), c.seconds, 1e-9)
        << "rate " << c.rate << " ta " << c.ta << " tb " << c.tb;
  }
}

TEST(Ym2610Interface, TimerBRunsAThousandPeriodsWithoutDrift) {
  Ym2610Machine m;
  reg_a(0x26, 255);
  const double loaded = timer_now();
  reg_a(0x27, 0x0A);
  const double period = 288e-6;
  std::vector<double> times;
  while (times.size() < 1000) {
    const size_t before = irq_events.size();
    // Steps of a quarter period hold at most one overflow, so each flag is cleared before the next
    // overflow is due.
    m.sound.advance(period / 4);
    if (irq_events.size() > before && irq_events.back().state == 1) {
      // The time comes from the spy at the moment of the interrupt, so the step size does not blur
      // it.
      times.push_back(irq_events.back().time);
      reg_a(0x27, 0x2A);  // clear flag B, keep it loaded
    }
  }
  // The tolerance does not grow with k: overflow 1000 must still fall within 1 ns of 288 ms, so
  // even a tiny error per period would add up and fail.
  for (size_t k = 0; k < times.size(); k++)
    ASSERT_NEAR(times[k] - loaded, (k + 1) * period, 1e-9) << "overflow " << k + 1;
}

TEST(Ym2610Interface, IrqSequenceReachesTheMachine) {
  Ym2610Machine m;
  reg_a(0x24, 0xFF);
  reg_a(0x25, 0x03);
  reg_a(0x27, 0x05);
  // Overflows are due at 18 us and 36 us. This advance passes the first and the next one, ending
  // at 45 us, passes the second, because acknowledging leaves the running timer alone.
  m.sound.advance(30e-6);
  reg_a(0x27, 0x15);  // acknowledge
  m.sound.advance(15e-6);
  reg_a(0x27, 0x15);
  reg_a(0x27, 0x00);  // stop
  m.sound.advance(1e-3);
  std::vector<int> states;
  for (const IrqEvent& e : irq_events) states.push_back(e.state);
  EXPECT_EQ(states, (std::vector<int>{1, 0, 1, 0}));
}

TEST(Ym2610Interface, OneEmulatorTimerPerLoadAndNoneAfterTeardown) {
  Ym2610Machine m;
  const int idle = timer_pool_free_count();
  reg_a(0x27, 0x03);
  reg_a(0x27, 0x03);
  // The repeated load must not claim further timers, so exactly two are in use.
  EXPECT_EQ(timer_pool_free_count(), idle - 2);
  m.sound.advance(0.05);  // both timers re-arm many times
  EXPECT_EQ(timer_pool_free_count(), idle - 2);
  m.sound.stop();
  // At least, and not exactly, because stopping may also hand back timers that were in use when
  // idle was read.
  EXPECT_GE(timer_pool_free_count(), idle);
  m.sound.advance(0.05);  // nothing fires into freed chips
}

TEST(Ym2610Interface, ExpiryOfNoChipTimerChangesNothing) {
  Ym2610Machine m;
  // With flag B enabled, an expiry wrongly credited to timer B would show up in the status and
  // raise an interrupt.
  reg_a(0x27, 0x08);  // flag B enabled, timer B not loaded
  for (int param : {-128, 0x7F, 2 << 7, 1 | (1 << 7)}) {
    YM2610_timer_fired(param);
    EXPECT_EQ(YM2610_0_status_A_r(0), 0) << param;
  }
  EXPECT_TRUE(irq_events.empty());
}

TEST(Ym2610Interface, EmptyTimerPoolIsLogged) {
  Ym2610Machine m;
  std::vector<TimerHandle> hogs;
  while (timer_pool_free_count() > 0) hogs.push_back(timer_start_oneshot(10.0, 0, nullptr));
  reg_a(0x27, 0x01);
  EXPECT_NE(m.sandbox.log_text().find("YM2610 #0: no emulator timer free for timer A"), std::string::npos);
  // The test took these timers itself and has to return them; time is not advanced, so none
  // reaches its ten seconds.
  for (TimerHandle h : hogs) timer_release(h);
}

TEST(Ym2610Interface, RegisterScriptSoundsTheExpectedNote) {
  Ym2610Machine m(44100);
  // Channel 2 (the second of port A), operator 4 alone: F-number 1200, block 4.
  const int script[][2] = {
      {0xB1, 0x07}, {0xB5, 0xC0}, {0x41, 0x7F}, {0x45, 0x7F}, {0x49, 0x7F}, {0x4D, 0x00},
      {0x3D, 0x01}, {0x5D, 0x1F}, {0x6D, 0x00}, {0x7D, 0x00}, {0x8D, 0x0F},
      {0xA5, (4 << 3) | (1200 >> 8)}, {0xA1, 1200 & 0xFF}, {0x28, 0x81},
  };
  m.sound.seek(0.3);
  // 1200 is 0x4B0, so block 4 gives 0x24 and then 0xB0. Key on comes last, once the whole voice is
  // set up.
  for (const auto& w : script) reg_a(w[0], w[1]);
  for (int f = 0; f < 20; f++) m.sound.end_frame();
  const std::vector<int> left = m.recorder.samples(3);
  ASSERT_GT(left.size(), 10000u);
  const std::vector<int> tail(left.begin() + 2000, left.end());
  // 1200 * 8 * 8000000 / (144 * 1048576) is about 508.6 Hz.
  const double expected = 1200 * 8.0 * 8000000.0 / (144.0 * 1048576.0);
  EXPECT_NEAR(frequency_by_zero_crossings(tail, stream_channel_rate(3)) / expected, 1.0, 0.001);
}

}  // namespace
