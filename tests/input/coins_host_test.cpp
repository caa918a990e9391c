/*
 * Checks coin counters, coin slot locks and the ticket hopper through their write handlers and
 * getters. They keep global state, so the tests begin with a reset or a setup call. The hopper is
 * tested twice, first by calling its callback directly and then with the timer system running it.
 */
#include "input/coins.h"

#include <gtest/gtest.h>

#include "driver.h"
#include "host/input.h"
#include "machine/timer.h"

namespace {

TEST(Coins, CounterCountsRisingInputs) {
  coins_reset();
  // Only a change from 0 to 1 counts: the first and the last value here, so 2.
  for (int v : {1, 1, 0, 1}) coin_tally_w(1, v);
  EXPECT_EQ(coin_count(1), 2);
  coin_tally_w(4, 1);
  coin_tally_w(-1, 1);
  EXPECT_EQ(coin_count(4), 0);
  EXPECT_EQ(coin_count(0) + coin_count(2) + coin_count(3), 0);
}

TEST(Coins, LockoutsPerSlotAndAll) {
  coins_reset();
  coin_slot_lock_w(2, 1);
  coin_slot_lock_w(7, 1);
  EXPECT_EQ(coin_slot_locked(2), 1);
  EXPECT_EQ(coin_slot_locked(1), 0);
  EXPECT_EQ(coin_slot_locked(7), 0);
  coin_slots_lock_all_w(0, 1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(coin_slot_locked(s), 1);
  coin_slots_lock_all_w(0, 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(coin_slot_locked(s), 0);
}

TEST(Coins, TicketHopperIdlesUntilTheMotorRuns) {
  ticket_hopper_setup(100, 1, 0);
  EXPECT_EQ(ticket_hopper_r(0), 0x80) << "status active low: idle is high";
  EXPECT_EQ(tickets_dispensed(), 0);
  input_script_begin();
  // A callback while the motor is on flips the status to "ticket" and counts.
  ticket_hopper_w(0, 0x80);
  ticket_hopper_callback(0);
  EXPECT_EQ(ticket_hopper_r(0), 0x00);
  EXPECT_EQ(tickets_dispensed(), 1);
  EXPECT_NE(input_script_led_flags(), 0);
  // The status flips back without a count, so one ticket takes two callbacks.
  ticket_hopper_callback(0);
  EXPECT_EQ(tickets_dispensed(), 1);
  ticket_hopper_w(0, 0);
  EXPECT_EQ(input_script_led_flags(), 0);
  input_script_end();
}

bool second_over = false;
void end_of_second(int) { second_over = true; }

TEST(Coins, TicketHopperDispensesEverySecondPeriod) {
  MachineDefinition machine{};
  machine.frame_rate = 60;
  Machine->machine = &machine;
  timer_system_reset();
  input_script_begin();
  ticket_hopper_setup(100, 1, 1);
  ticket_hopper_w(0, 0x80);
  ticket_hopper_w(0, 0x80);  // already running: no second timer
  second_over = false;
  timer_start_oneshot(1.0, 0, end_of_second);
  int cpu, cycles;
  for (int i = 0; i < 100 && !second_over; ++i) timer_next_slice(&cpu, &cycles);
  EXPECT_TRUE(second_over);
  // With a period of 100 ms and two callbacks to a ticket, one comes every 200 ms, about 5 in the
  // second; the margin of 1 absorbs where the second ends.
  EXPECT_NEAR(tickets_dispensed(), 5, 1);
  ticket_hopper_w(0, 0);
  int tickets = tickets_dispensed();
  second_over = false;
  timer_start_oneshot(1.0, 0, end_of_second);
  for (int i = 0; i < 100 && !second_over; ++i) timer_next_slice(&cpu, &cycles);
  EXPECT_EQ(tickets_dispensed(), tickets) << "the motor is off";
  input_script_end();
  timer_system_reset();
  // The global must not keep pointing at the local machine.
  Machine->machine = nullptr;
}

}  // namespace
