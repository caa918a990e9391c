/*
 * Drives the calendar through its public calls: set the registers, tick frames, clock the time out
 * bit by bit through the port, and seed from a host clock. The calendar is one state shared by the
 * tests, so each test that checks a time first sets or seeds it. Seconds, minutes, hours, day and
 * year are BCD, while month and weekday are plain numbers, hence 0x31 beside 12 in the tables.
 */
#include "drivers/neogeo_calendar.h"

#include <gtest/gtest.h>

namespace {

void run_frames(int frames) {
  for (int i = 0; i < frames; ++i) calendar_frame_tick();
}

bool same(const CalendarTime& a, const CalendarTime& b) {
  return a.seconds == b.seconds && a.minutes == b.minutes && a.hours == b.hours && a.day == b.day &&
         a.month == b.month && a.year == b.year && a.weekday == b.weekday;
}

TEST(NeogeoCalendar, SixtyFramesAdvanceOneSecondWithEveryCarry) {
  struct Case {
    const char* what;
    // The year has to be decoded before the leap-year test: 0x10 taken as binary is 16, divisible
    // by 4, and 28 February would wrongly be followed by the 29th.
    CalendarTime before, after;
  } cases[] = {
      {"end of the century", {0x59, 0x59, 0x23, 0x31, 12, 0x99, 5}, {0x00, 0x00, 0x00, 0x01, 1, 0x00, 6}},
      {"leap year 96", {0x59, 0x59, 0x23, 0x28, 2, 0x96, 3}, {0x00, 0x00, 0x00, 0x29, 2, 0x96, 4}},
      {"leap year 00", {0x59, 0x59, 0x23, 0x28, 2, 0x00, 1}, {0x00, 0x00, 0x00, 0x29, 2, 0x00, 2}},
      {"common year 97", {0x59, 0x59, 0x23, 0x28, 2, 0x97, 5}, {0x00, 0x00, 0x00, 0x01, 3, 0x97, 6}},
      {"common year 10 (BCD 0x10 is ten)", {0x59, 0x59, 0x23, 0x28, 2, 0x10, 0}, {0x00, 0x00, 0x00, 0x01, 3, 0x10, 1}},
      {"29 February", {0x59, 0x59, 0x23, 0x29, 2, 0x96, 4}, {0x00, 0x00, 0x00, 0x01, 3, 0x96, 5}},
      {"30 April", {0x59, 0x59, 0x23, 0x30, 4, 0x26, 6}, {0x00, 0x00, 0x00, 0x01, 5, 0x26, 0}},
      {"30 January stays in January", {0x59, 0x59, 0x23, 0x30, 1, 0x26, 2}, {0x00, 0x00, 0x00, 0x31, 1, 0x26, 3}},
      {"BCD day 09 to 10", {0x59, 0x59, 0x23, 0x09, 9, 0x73, 1}, {0x00, 0x00, 0x00, 0x10, 9, 0x73, 2}},
      {"hour 12:59:59", {0x59, 0x59, 0x12, 0x15, 6, 0x26, 1}, {0x00, 0x00, 0x13, 0x15, 6, 0x26, 1}},
      {"hour 09:59:59", {0x59, 0x59, 0x09, 0x15, 6, 0x26, 1}, {0x00, 0x00, 0x10, 0x15, 6, 0x26, 1}},
      {"seconds 09", {0x09, 0x00, 0x00, 0x15, 6, 0x26, 1}, {0x10, 0x00, 0x00, 0x15, 6, 0x26, 1}},
      {"month outside 1-12 never advances", {0x59, 0x59, 0x23, 0x31, 13, 0x26, 1}, {0x00, 0x00, 0x00, 0x32, 13, 0x26, 2}},
  };
  for (const Case& c : cases) {
    calendar_time_set(c.before);
    // 59 ticks must leave every register alone, and the 60th does all the carries at once. Each
    // case thus spends one whole second and passes no odd frames on to the next.
    run_frames(59);
    EXPECT_TRUE(same(calendar_time(), c.before)) << c.what << ": not before 60 frames";
    run_frames(1);
    CalendarTime t = calendar_time();
    EXPECT_TRUE(same(t, c.after)) << c.what << ": got " << std::hex << t.hours << ":" << t.minutes << ":"
                                  << t.seconds << " " << t.day << "/" << std::dec << t.month << "/"
                                  << std::hex << t.year << " wd " << t.weekday;
  }
}

TEST(NeogeoCalendar, PulseBitDiffersFromFrameToFrame) {
  // Taken as found, because earlier tests may have left the pulse in either phase.
  int first = calendar_pulse_read();
  calendar_frame_tick();
  EXPECT_NE(calendar_pulse_read(), first);
  calendar_frame_tick();
  EXPECT_EQ(calendar_pulse_read(), first);
}

TEST(NeogeoCalendar, SerialReadGivesTheTimeString) {
  const CalendarTime t{0x42, 0x17, 0x21, 0x27, 12, 0x26, 0};
  calendar_time_set(t);
  calendar_port_write(0, 0x04);
  uint64_t bits = 0;
  for (int n = 0; n < 48; ++n) {
    calendar_port_write(0, 0x00);
    // Sampled before the write of 0x02 shifts, so pass 0 sees bit 0 of the seconds and the string
    // arrives lowest bit first.
    bits |= uint64_t(calendar_data_read()) << n;
    calendar_port_write(0, 0x02);
  }
  EXPECT_EQ(bits & 0xff, 0x42u);
  EXPECT_EQ((bits >> 8) & 0xff, 0x17u);
  EXPECT_EQ((bits >> 16) & 0xff, 0x21u);
  EXPECT_EQ((bits >> 24) & 0xff, 0x27u);
  // Weekday and month share the fifth byte, weekday in the low nibble: Sunday in December gives
  // 0xc0.
  EXPECT_EQ((bits >> 32) & 0xf, 0u);
  EXPECT_EQ((bits >> 36) & 0xf, 12u);
  EXPECT_EQ((bits >> 40) & 0xff, 0x26u);

  // Past the 48th bit a read command changes nothing, however many shifts.
  int last = calendar_data_read();
  for (int n = 0; n < 1000; ++n) calendar_port_write(0, 0x02);
  calendar_port_write(0, 0x00);
  EXPECT_EQ(calendar_data_read(), last);
  // Other commands are ignored; 0x04 starts again at bit 0 (seconds bit 0 = 0).
  calendar_port_write(0, 0x04);
  calendar_port_write(0, 0x00);
  EXPECT_EQ(calendar_data_read(), 0);
}

bool winter_evening(std::tm* out) {
  *out = std::tm{};
  out->tm_sec = 7;
  out->tm_min = 5;
  out->tm_hour = 19;
  out->tm_mday = 27;
  // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 must come out as month 12 and year
  // 0x26.
  out->tm_mon = 11;
  out->tm_year = 2026 - 1900;
  out->tm_wday = 0;
  return true;
}
bool no_time(std::tm*) { return false; }

TEST(NeogeoCalendar, SeedingTakesTheInjectedLocalTime) {
  calendar_set_clock(winter_evening);
  calendar_seed_from_local_time();
  CalendarTime t = calendar_time();
  EXPECT_EQ(t.seconds, 0x07);
  EXPECT_EQ(t.minutes, 0x05);
  EXPECT_EQ(t.hours, 0x19);
  EXPECT_EQ(t.day, 0x27);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.year, 0x26);
  EXPECT_EQ(t.weekday, 0);

  // A host without local time leaves the registers as they are.
  const CalendarTime before{0x11, 0x22, 0x03, 0x04, 5, 0x06, 3};
  // The values differ from those seeded above, so a register that was seeded anyway would show.
  calendar_time_set(before);
  calendar_set_clock(no_time);
  calendar_seed_from_local_time();
  EXPECT_TRUE(same(calendar_time(), before));
  // The injected clock outlives the test unless removed; nullptr goes back to the host's own.
  calendar_set_clock(nullptr);
}

}  // namespace
