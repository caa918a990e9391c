/*
 * Exercises the YM2610 core directly through its port handlers, without the sound interface.
 * Ym2610TestChip supplies the chip and records timer requests and IRQ levels, so the timer tests
 * call YM2610_timer_event by hand instead of letting emulated time pass. The render tests program
 * FM and ADPCM voices and then examine loudness, clipping, log output or equality between two
 * chips. Registers from 0x100 upwards in chip.write stand for port B.
 */
#include "sound/ym2610.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "log.h"
#include "support/sound_kit.h"
#include "support/ym2610_kit.h"

namespace {

constexpr int RATE = 22050;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count as well: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(Ym2610Ports, Reads) {
  Ym2610TestChip chip(RATE);
  struct Case { int address; int expected; };
  // Address 0xFF reads back the chip's identification value 1; the other two addresses read as 0
  // through the data port.
  const Case cases[] = {{0xFF, 1}, {0x10, 0}, {0x30, 0}};
  for (const Case& c : cases) {
    YM2610_port_write(0, 0, c.address);
    EXPECT_EQ(YM2610_port_read(0, 1), c.expected) << std::hex << c.address;
  }
  EXPECT_EQ(YM2610_port_read(0, 3), 0);
  EXPECT_EQ(YM2610_port_read(1, 0), 0) << "a chip that is not configured";
  EXPECT_EQ(YM2610_port_write(1, 1, 0x55), 0);
}

TEST(Ym2610Ports, PortBSplitsAtRegister0x30) {
  Ym2610TestChip chip(RATE);
  chip.write(0x12F, 0x5A);
  chip.write(0x130, 0x07);
  const YM2610Chip* rec = ym2610_chip(0);
  EXPECT_EQ(rec->adpcm.registers[1][0x2F], 0x5A);
  // The multiplier is stored doubled so that MUL 0 can stand for one half: 7 becomes 14, and 0
  // becomes 1 as in the next check.
  EXPECT_EQ(rec->channels[3].slots[0].mul, 14);
  EXPECT_EQ(rec->channels[0].slots[0].mul, 1) << "port A channel 0 keeps MUL 0";
}

TEST(Ym2610Ports, ResetPansEveryChannelToBothSides) {
  Ym2610TestChip chip(RATE);
  for (const FMChannel& ch : ym2610_chip(0)->channels) EXPECT_EQ(ch.pan, 3);
}

TEST(Ym2610Render, YM2610PlaysFourChannelsAndTheBSix) {
  for (bool six : {false, true}) {
    for (int channel = 0; channel < 6; channel++) {
      // A new chip for each channel and variant keeps an earlier note from being heard in a
      // channel that should be silent.
      Ym2610TestChip chip(RATE);
      chip.single_operator_tone(channel, 1000, 4, 1, 0);
      const bool audible = rms_db(chip.render(2000, six), 32768.0) > -40.0;
      // Channels 0 and 3 are the first of each port, and they sound only when the six-channel
      // variant is rendered.
      const bool expected = six || (channel != 0 && channel != 3);
      EXPECT_EQ(audible, expected) << (six ? "YM2610B" : "YM2610") << " channel " << channel;
    }
  }
}

TEST(Ym2610Render, SilentChannelNoteOncePerKeyOn) {
  Ym2610TestChip chip(RATE);
  // Opened after the chip, so the text read back below comes from this log.
  MachineSandbox log_capture;  // opens a log of its own
  ASSERT_TRUE(log_is_open());
  chip.single_operator_tone(0, 1000, 4, 1, 0);
  for (int i = 0; i < 10; i++) chip.render(100);
  chip.single_operator_tone(3, 1000, 4, 1, 0);
  for (int i = 0; i < 10; i++) chip.render(100);
  const std::string text = log_capture.log_text();
  // single_operator_tone keys on twice: the second key on counts afresh.
  EXPECT_EQ(count_of(text, "YM2610-0.CH0 is playing,Check whether the type of the chip is YM2610B\n"), 1);
  EXPECT_EQ(count_of(text, "YM2610-0.CH3 is playing"), 1);
  // A key off followed by a key on allows the note to be logged again, which takes the total from
  // 1 to 2 even though ten renders added just one before.
  chip.key(0, 0);
  chip.key(0, 0xF);
  chip.render(100);
  EXPECT_EQ(count_of(log_capture.log_text(), "CH0 is playing"), 2);
}

TEST(Ym2610Render, EveryVoiceAtFullScaleClampsBothSides) {
  std::vector<uint8_t> samples(6 * 256, 0x77);
  for (size_t i = 0; i < samples.size(); i += 64) samples[i] = 0xFF;
  Ym2610TestChip chip(8000, samples, samples);
  const int tl[4] = {0, 0, 0, 0};
  for (int c = 0; c < 6; c++) chip.four_operators(c, 7, 7, tl, 2047, 7);
  chip.write(0x101, 0x3F);
  for (int n = 0; n < 6; n++) {
    // Each ADPCM-A voice gets a 256-byte page of its own: voice n starts and ends at page n, which
    // uses up the 6 * 256 bytes.
    chip.write(0x108 + n, 0xDF);
    chip.write(0x110 + n, n), chip.write(0x118 + n, 0);
    chip.write(0x120 + n, n), chip.write(0x128 + n, 0);
  }
  // Keying on all six voices comes after their levels and addresses, since a voice starts from the
  // values already written.
  chip.write(0x100, 0x3F);
  for (int r : {0x11, 0x12, 0x13, 0x14, 0x15, 0x19, 0x1A, 0x1B}) chip.write(r, r == 0x11 ? 0xC0 : (r < 0x14 ? 0 : 0xFF));
  // This replaces the 0xFF from the loop, so the ADPCM-B end is page 5, the last page of the
  // sample data.
  chip.write(0x14, 5);
  chip.write(0x15, 0);
  // Bit 7 starts ADPCM-B and bit 4 makes it repeat, so it keeps playing for the length of both
  // passes.
  chip.write(0x10, 0x90);
  for (bool six : {false, true}) {
    std::vector<int> left, right;
    chip.render_both(4000, left, right, six);
    for (const std::vector<int>* side : {&left, &right}) {
      // Reaching both exact limits shows that the sum was clamped; a sum that wrapped would jump
      // to the opposite sign instead.
      EXPECT_EQ(*std::max_element(side->begin(), side->end()), 32767);
      EXPECT_EQ(*std::min_element(side->begin(), side->end()), -32768);
    }
  }
}

TEST(Ym2610Render, OneCallOrManyPiecesGiveTheSameOutput) {
  std::vector<uint8_t> samples(4 * 256);
  // The cast keeps the low eight bits, giving a repeatable pattern: index 8 yields 296 + 1 = 297,
  // stored as 41.
  for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  Ym2610TestChip chips(RATE, samples, samples, 8000000, 2);
  for (int chip = 0; chip < 2; chip++) {
    auto w = [&](int reg, int value) { chips.write(reg, value, chip); };
    // These are the four channels that the plain YM2610 plays.
    for (int c : {1, 2, 4, 5}) {
      // Channels 3 to 5 sit on port B with the same three offsets, so channel 4 has base 0x101.
      const int base = (c >= 3 ? 0x100 : 0) + c % 3;
      w(base + 0xB0, (c << 3) | c), w(base + 0xB4, 0xC0);
      for (int op = 1; op <= 4; op++) {
        const int o = base + ym_operator_offset(op);
        w(o + 0x30, 0x10 * c + op), w(o + 0x40, 8 * op), w(o + 0x50, 0x40 | (16 + 3 * op));
        w(o + 0x60, 5 + op), w(o + 0x70, 3), w(o + 0x80, 0x37);
      }
      w(base + 0xA4, (3 << 3) | 2), w(base + 0xA0, 0x40 + 30 * c);
      // The key-on code skips 3: channel 4 is sent as 4 | 1 = 5, so the value is 0xF5 with all
      // four operators on.
      w(0x28, 0xF0 | (c >= 3 ? 4 : 0) | (c % 3));
    }
    w(0x101, 0x3F), w(0x108, 0xDF), w(0x110, 0), w(0x118, 0), w(0x120, 1), w(0x128, 0), w(0x100, 1);
    w(0x11, 0xC0), w(0x12, 2), w(0x13, 0), w(0x14, 3), w(0x15, 0), w(0x19, 0x34), w(0x1A, 0x92), w(0x1B, 0xC0);
    w(0x10, 0x90);
  }
  const int mismatch = piecewise_mismatch(
      2, 2, 20000, [](void** b, int n) { YM2610_render(0, b, n); }, [](void** b, int n) { YM2610_render(1, b, n); },
      2610);
  EXPECT_EQ(mismatch, -1);
}

// ---- Timers at the chip's handlers ----------------------------------------

TEST(Ym2610Timers, LoadStopAndOverflowRequests) {
  Ym2610TestChip chip(RATE);
  // Construction may already have made requests, so the list is emptied to leave just those of the
  // writes below.
  chip.timer_requests.clear();
  chip.write(0x24, 0xFF);
  chip.write(0x25, 0x03);
  chip.write(0x26, 0xFF);
  chip.write(0x27, 0x03);  // load A and B
  chip.write(0x27, 0x03);  // a running timer is left alone
  struct Expected { int timer, count; };
  // Timer B is requested before timer A. B counts in steps of 16, so 0xFF gives (256 - 255) * 16 =
  // 16, while A at 1023 gives 1; each unit is 144 / 8000000 s = 18 us.
  const Expected started[] = {{1, 16}, {0, 1}};
  ASSERT_EQ(chip.timer_requests.size(), 2u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(chip.timer_requests[i].timer, started[i].timer);
    EXPECT_EQ(chip.timer_requests[i].count, started[i].count);
    EXPECT_DOUBLE_EQ(chip.timer_requests[i].base, 144.0 / 8000000.0);
  }
  // Overflow without the flag enable: restarts, no flag, no IRQ.
  YM2610_timer_event(0, 0);
  EXPECT_EQ(chip.timer_requests.back().count, 1);
  EXPECT_EQ(YM2610_port_read(0, 0), 0);
  EXPECT_TRUE(chip.irq_levels.empty());
  // Without load B timer B stops at once.
  chip.write(0x27, 0x01);
  EXPECT_EQ(chip.timer_requests.back().timer, 1);
  // A count of 0 is the request to stop a timer.
  EXPECT_EQ(chip.timer_requests.back().count, 0);
}

TEST(Ym2610Timers, FlagsAndIrqOutput) {
  Ym2610TestChip chip(RATE);
  chip.write(0x27, 0x0F);  // load and enable both
  YM2610_timer_event(0, 0);
  YM2610_timer_event(0, 1);
  EXPECT_EQ(YM2610_port_read(0, 0), 3);
  chip.write(0x27, 0x1F);  // clear flag A: flag B keeps the IRQ up
  EXPECT_EQ(YM2610_port_read(0, 0), 2);
  chip.write(0x27, 0x2F);
  EXPECT_EQ(YM2610_port_read(0, 0), 0);
  // Two overflows and two clears give just two level changes, because the output rises with the
  // first flag and falls when the last one is cleared.
  EXPECT_EQ(chip.irq_levels, (std::vector<int>{1, 0}));
}

TEST(Ym2610Timers, ResetStopsRunningTimers) {
  Ym2610TestChip chip(RATE);
  chip.write(0x27, 0x03);
  chip.timer_requests.clear();
  YM2610_hard_reset(0);
  ASSERT_EQ(chip.timer_requests.size(), 2u);
  // The reset must send a stop for both timers, otherwise the scheduler would go on firing them.
  for (const TimerRequest& r : chip.timer_requests) EXPECT_EQ(r.count, 0);
}

TEST(Ym2610Timers, CsmKeysTheThirdChannelAtTimerAOverflow) {
  Ym2610TestChip chip(RATE);
  chip.single_operator_tone(2, 1000, 4, 1, 0);
  chip.key(2, 0);
  // Envelopes advance only while rendering, so this lets the released note run down to FM_ENV_OFF
  // before CSM is switched on.
  chip.render(400);
  chip.write(0x27, 0x81);
  chip.key(2, 0xF);  // ignored while CSM is on
  EXPECT_EQ(ym2610_chip(0)->channels[2].slots[3].state, FM_ENV_OFF);
  YM2610_timer_event(0, 0);
  // The overflow keys on all four operators, including the three that the single-operator tone
  // left unused.
  for (const FMSlot& s : ym2610_chip(0)->channels[2].slots) EXPECT_EQ(s.state, FM_ENV_ATTACK);
}

}  // namespace
