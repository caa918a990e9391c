// The calendar chip; see neogeo_calendar.h.
#include "drivers/neogeo_calendar.h"

#include "log.h"

namespace {

constexpr CalendarTime power_on_time{0x00, 0x00, 0x00, 0x09, 9, 0x73, 1};

struct CalendarState {
  CalendarTime time = power_on_time;
  int frame_count = 0;
  int pulse = 0;
  int data_out = 0;
  int shift_position = 0;
  CalendarClock clock = nullptr;
};
CalendarState calendar;

bool library_local_time(std::tm* out) {
  std::time_t now = std::time(nullptr);
  return localtime_r(&now, out) != nullptr;
}

int to_bcd(int value) { return (value / 10) * 16 + value % 10; }

// Returns true when the low digit carried.
bool bcd_increment(int& reg) {
  ++reg;
  if ((reg & 0x0f) != 0x0a) return false;
  reg = (reg & ~0x0f) + 0x10;
  return true;
}

void advance_month() {
  if (++calendar.time.month != 13) return;
  calendar.time.month = 1;
  bcd_increment(calendar.time.year);
  // The increment turns 99 into 0xa0, which is no BCD year.
  if (calendar.time.year == 0xa0) calendar.time.year = 0x00;
}

void advance_day() {
  CalendarTime& t = calendar.time;
  bcd_increment(t.day);
  if (++t.weekday == 7) t.weekday = 0;
  // The first BCD day past the end of each month. February is worked out below: year 72 divides by
  // 4, so day 0x30 is the first invalid one and the 29th stands.
  static constexpr int first_invalid[13] = {0, 0x32, 0, 0x32, 0x31, 0x32, 0x31,
                                            0x32, 0x32, 0x31, 0x32, 0x31, 0x32};
  // A month outside 1-12, which calendar_time_set can store, must not index the table.
  if (t.month < 1 || t.month > 12) return;
  int limit = first_invalid[t.month];
  if (t.month == 2) limit = (((t.year >> 4) * 10 + (t.year & 0x0f)) % 4 == 0) ? 0x30 : 0x29;
  if (t.day == limit) {
    t.day = 1;
    advance_month();
  }
}

// Bit n of the 48-bit time string.
int time_string_bit(int n) {
  const CalendarTime& t = calendar.time;
  // Each field goes out lowest bit first. The month has only four bits, enough because it is plain
  // binary and not BCD.
  if (n < 8) return (t.seconds >> n) & 1;
  if (n < 16) return (t.minutes >> (n - 8)) & 1;
  if (n < 24) return (t.hours >> (n - 16)) & 1;
  if (n < 32) return (t.day >> (n - 24)) & 1;
  if (n < 36) return (t.weekday >> (n - 32)) & 1;
  if (n < 40) return (t.month >> (n - 36)) & 1;
  return (t.year >> (n - 40)) & 1;
}

}  // namespace

// A reader sends 0x04 to rewind, then 0x00 to put out a bit and 0x02 to step to the next. Bits
// come from the running registers, not from a copy, and past bit 47 the output keeps its last
// value.
void calendar_port_write(int, int data) {
  switch (data & 0xff) {
    case 0x00:
      if (calendar.shift_position <= 47) calendar.data_out = time_string_bit(calendar.shift_position);
      break;
    case 0x02:
      if (calendar.shift_position < 48) ++calendar.shift_position;  // further shifts read nothing new
      break;
    case 0x04:
      calendar.shift_position = 0;
      break;
    default:
      break;
  }
}

int calendar_pulse_read() { return calendar.pulse; }
int calendar_data_read() { return calendar.data_out; }

void calendar_frame_tick() {
  // The pulse flips on every call, while the time moves only on every sixtieth.
  calendar.pulse ^= 1;
  if (++calendar.frame_count < 60) return;
  calendar.frame_count = 0;
  CalendarTime& t = calendar.time;
  // Seconds can reach 0x60 only when the low digit carries, so a false return ends the update
  // early.
  if (!bcd_increment(t.seconds) || t.seconds != 0x60) return;
  t.seconds = 0;
  if (!bcd_increment(t.minutes) || t.minutes != 0x60) return;
  t.minutes = 0;
  // The carry result is of no use here: 0x23 becomes 0x24 without one, so the limit is tested each
  // time.
  bcd_increment(t.hours);
  if (t.hours != 0x24) return;
  t.hours = 0;
  advance_day();
}

void calendar_seed_from_local_time() {
  std::tm now{};
  bool known = calendar.clock ? calendar.clock(&now) : library_local_time(&now);
  if (!known) {
    log_write("calendar: no local time, keeping the registers\n");
    return;
  }
  CalendarTime& t = calendar.time;
  t.seconds = to_bcd(now.tm_sec % 60);  // a leap second reads as 00
  t.minutes = to_bcd(now.tm_min);
  t.hours = to_bcd(now.tm_hour);
  t.day = to_bcd(now.tm_mday);
  t.month = now.tm_mon + 1;
  // Only the last two digits are kept; a remainder below zero, from a year before 0, is brought
  // back into 0-99.
  int year = (now.tm_year + 1900) % 100;
  t.year = to_bcd(year < 0 ? year + 100 : year);
  t.weekday = now.tm_wday;
}

void calendar_seed_fixed_instant() {
  const CalendarClock clock = calendar.clock;  // the host's, not the chip's
  calendar = CalendarState{};
  calendar.clock = clock;
}

void calendar_set_clock(CalendarClock clock) { calendar.clock = clock; }
CalendarTime calendar_time() { return calendar.time; }
void calendar_time_set(const CalendarTime& time) {
  calendar.time = time;
  calendar.frame_count = 0;
}
