// The board's calendar chip (a uPD4990A): time registers advanced by the
// frame count, seeded from the host's local time at every reset (or from one
// fixed instant, when a run must repeat another), read bit by bit through
// the serial port at 0x380050; its pulse and data-out bits show in the
// status word (bits 6 and 7 of 0x320000).
#pragma once

#include <ctime>

// The registers: seconds, minutes, hours, day and year in BCD; month 1-12
// and weekday 0-6 (0 = Sunday) plain.
struct CalendarTime {
  int seconds, minutes, hours, day, month, year, weekday;
};

void calendar_port_write(int offset, int data);
int calendar_pulse_read();
int calendar_data_read();
void calendar_frame_tick();
void calendar_seed_from_local_time();
// The whole chip as at power-on (00:00:00, day 09 of month 9, year 73), the
// frame count, pulse, data-out bit and serial position included: an input
// log does not keep the time, so its recording and its playbacks all start
// here.
void calendar_seed_fixed_instant();

// The source of the local time: fills the record and returns true, or false
// when the host has none. Null restores the C library's time and localtime.
using CalendarClock = bool (*)(std::tm* out);
void calendar_set_clock(CalendarClock clock);

CalendarTime calendar_time();
// Sets the registers at the start of a second (the frame count restarts).
void calendar_time_set(const CalendarTime& time);
