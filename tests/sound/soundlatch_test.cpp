/*
 * Runs the four sound latches through their write, read and reset functions and checks when a
 * value arrives, when an overwrite is logged and what a clear leaves behind. A written value
 * normally lands only once emulated time moves, so the tests advance the machine by a microsecond
 * before reading it back. Warnings are judged by the text logged since SetUp, which leaves each
 * latch read and holding 0 so that one case cannot cause a warning in the next.
 */
#include "sound/soundlatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "machine/timer.h"

namespace {

struct LatchOps {
  void (*write)(int, int);
  int (*read)(int);
  void (*clear)(int, int);
  const char* warning;  // its text up to the values
};
const LatchOps latches[] = {
    {sound_latch_data_w, sound_latch_data_r, sound_latch_reset_w, "Warning: sound latch written before"},
    {sound_latch2_data_w, sound_latch2_data_r, sound_latch2_reset_w, "Warning: sound latch 2 written before"},
    {sound_latch3_data_w, sound_latch3_data_r, sound_latch3_reset_w, "Warning: sound latch 3 written before"},
    {sound_latch4_data_w, sound_latch4_data_r, sound_latch4_reset_w, "Warning: sound latch 4 written before"},
};

class SoundLatches : public ::testing::Test {
 protected:
  // Brings every latch to a known read state holding 0.
  void SetUp() override {
    for (const LatchOps& l : latches) {
      // The order matters: the advance lets the write land, and the read then marks it as seen, so
      // the first write of a test overwrites nothing unread.
      l.write(0, 0);
      sound.advance(1e-6);
      l.read(0);
    }
    sound_latch_set_reset_value(0);
    // Taken last, so that anything the writes above logged stays out of new_log().
    log_start = sandbox.log_text().size();
  }
  std::string new_log() const { return sandbox.log_text().substr(log_start); }

  MachineSandbox sandbox;
  SoundMachine sound;
  size_t log_start = 0;
};

TEST_F(SoundLatches, AWriteArrivesThroughAZeroDelayTimerInOrder) {
  sound_latch_data_w(0, 0x11);
  EXPECT_EQ(sound_latch_data_r(0), 0) << "not before the writer's slice ends";
  sound_latch_data_w(0, 0x22);
  sound_latch_data_w(0, 0x33);
  sound.advance(1e-6);
  EXPECT_EQ(sound_latch_data_r(0), 0x33) << "several writes are delivered in the order made";
  // 0x11 was read (as 0) before the deliveries; 0x22 and 0x33 overwrote unread values.
  EXPECT_NE(new_log().find("Previous: 11, new: 22"), std::string::npos);
  EXPECT_NE(new_log().find("Previous: 22, new: 33"), std::string::npos);
}

TEST_F(SoundLatches, OverwriteWarningsPerLatch) {
  struct Case {
    std::vector<int> sequence;  // values written, -1 = a read
    std::string expected;       // log lines after the latch's prefix, joined
  } cases[] = {
      {{0x12, 0x34}, "Previous: 12, new: 34"},
      {{0x12, 0x12}, ""},                    // same value twice
      {{0x12, -1, 0x34}, ""},                // read in between
      {{0x12, 0x34, 0x56}, "Previous: 12, new: 34|Previous: 34, new: 56"},
  };
  for (size_t n = 0; n < 4; ++n) {
    const LatchOps& latch = latches[n];
    for (const auto& c : cases) {
      // Run again by hand for each case, because it both returns the latches to a read 0 and moves
      // log_start past the previous case's warnings.
      SetUp();
      for (int v : c.sequence) {
        if (v < 0) {
          latch.read(0);
        } else {
          latch.write(0, v);
          sound.advance(1e-6);
        }
      }
      std::string got;
      const std::string log = new_log();
      // The search resumes one character after the last hit, so each warning is found once.
      // Writing 12, 34, 56 logs two of them, joined here with a bar.
      for (size_t at = log.find(latch.warning); at != std::string::npos; at = log.find(latch.warning, at + 1)) {
        const size_t values = log.find("Previous", at);
        if (!got.empty()) got += "|";
        got += log.substr(values, log.find('\n', values) - values);
      }
      EXPECT_EQ(got, c.expected) << "latch " << n + 1;
      EXPECT_EQ(latch.read(0), c.sequence.back() < 0 ? c.sequence.front() : c.sequence.back());
    }
  }
}

TEST_F(SoundLatches, ClearStoresTheResetValueAndKeepsTheReadState) {
  sound_latch_set_reset_value(0xff);
  sound_latch2_data_w(0, 0x40);
  sound.advance(1e-6);
  // The data argument plays no part: the latch takes the 0xff set above, as the logged previous
  // value shows.
  sound_latch2_reset_w(0, 0x99);
  EXPECT_EQ(sound_latch_data_r(0), 0);
  // Still unread: the next different value warns about the cleared one.
  sound_latch2_data_w(0, 0x41);
  sound.advance(1e-6);
  EXPECT_NE(new_log().find("sound latch 2 written before being read. Previous: ff, new: 41"), std::string::npos);
  sound_latch_reset_w(0, 0);
  EXPECT_EQ(sound_latch_data_r(0), 0xff);
}

TEST_F(SoundLatches, ACommandIsNeverDroppedWhenTheTimerPoolIsEmpty) {
  std::vector<TimerHandle> hogs;
  while (TimerHandle t = timer_start_oneshot(TIME_NEVER, 0, nullptr)) hogs.push_back(t);
  // With every timer taken the write cannot be deferred, so the value is readable without an
  // advance.
  sound_latch_data_w(0, 0x5a);
  EXPECT_EQ(sound_latch_data_r(0), 0x5a) << "delivered at once";
  EXPECT_NE(new_log().find("no timer left, command 5a delivered at once"), std::string::npos);
  for (TimerHandle t : hogs) timer_release(t);
}

}  // namespace
