/*
 * Counts coins, blocks coin slots and runs a ticket dispenser, all on one static state that
 * coins_reset clears. The dispenser is driven by a one-shot timer: ticket_hopper_w starts it when
 * the motor goes on, ticket_hopper_callback flips the status line and starts it again, and
 * switching the motor off releases it. ticket_hopper_setup must come after coins_reset, which
 * wipes the period and polarities.
 */
#include "input/coins.h"

#include "osd.h"
#include "machine/timer.h"

namespace {

constexpr int HOPPER_LINE = 0x80;
constexpr int HOPPER_LED = 2;   // Scroll Lock shows the ticket signal

// Counters, lockouts and the dispenser of the running machine; coins_reset
// starts them afresh for each run.
struct CoinsState {
  int coin_counter[COIN_COUNTERS] = {};
  int last_coin_input[COIN_COUNTERS] = {};
  int coin_lockout[COIN_COUNTERS] = {};
  int tickets = 0;

  int hopper_period_ms = 0;
  int hopper_motor_on = 0;
  int hopper_status_on = 0;
  int hopper_status = 0;
  bool hopper_powered = false;
  TimerHandle hopper_timer;
};
CoinsState state;

bool counter_ok(int n) { return n >= 0 && n < COIN_COUNTERS; }

}  // namespace

void coin_tally_w(int counter, int value) {
  if (!counter_ok(counter)) return;
  // Counts the change from zero to non-zero, so a line held on adds one coin: writes of 1, 1, 0, 1
  // count two.
  if (value && !state.last_coin_input[counter]) ++state.coin_counter[counter];
  state.last_coin_input[counter] = value;
}

void coin_slot_lock_w(int slot, int value) {
  if (counter_ok(slot)) state.coin_lockout[slot] = value;
}

void coin_slots_lock_all_w(int, int value) {
  for (int& l : state.coin_lockout) l = value;
}

int coin_slot_locked(int slot) { return counter_ok(slot) ? state.coin_lockout[slot] : 0; }

void coins_reset() { state = CoinsState{}; }

int coin_count(int counter) { return counter_ok(counter) ? state.coin_counter[counter] : 0; }

void coin_count_set(int counter, int count) {
  if (counter_ok(counter)) state.coin_counter[counter] = count;
}

int tickets_dispensed() { return state.tickets; }
void tickets_dispensed_set(int count) { state.tickets = count; }

// Stores each polarity as the bit 7 value that means on, so later code compares directly. The
// status starts as the opposite: active high gives on = 0x80 and a start of 0x00.
void ticket_hopper_setup(int period_ms, int motor_active_high, int status_active_high) {
  state.hopper_period_ms = period_ms;
  state.hopper_motor_on = motor_active_high ? HOPPER_LINE : 0;
  state.hopper_status_on = status_active_high ? HOPPER_LINE : 0;
  state.tickets = 0;
  state.hopper_powered = false;
  state.hopper_timer = TimerHandle{};
  state.hopper_status = state.hopper_status_on ^ HOPPER_LINE;
}

int ticket_hopper_r(int) { return state.hopper_status; }

void ticket_hopper_w(int, int data) {
  if ((data & HOPPER_LINE) == state.hopper_motor_on) {
    // Repeated writes with the motor already on must not start a second timer.
    if (!state.hopper_powered) {
      state.hopper_timer = timer_start_oneshot(state.hopper_period_ms * 0.001, 0, ticket_hopper_callback);
      state.hopper_powered = true;
      state.hopper_status = state.hopper_status_on ^ HOPPER_LINE;
    }
  } else if (state.hopper_powered) {
    timer_release(state.hopper_timer);
    state.hopper_timer = TimerHandle{};
    osd_led_set(HOPPER_LED, 0);
    state.hopper_powered = false;
  }
}

// Restarts the timer before flipping the status and counts a ticket when the status turns on, so a
// ticket takes two periods. At 100 ms, tickets come at 100, 300 and 500 ms.
void ticket_hopper_callback(int) {
  if (state.hopper_powered) {
    state.hopper_timer = timer_start_oneshot(state.hopper_period_ms * 0.001, 0, ticket_hopper_callback);
    state.hopper_status ^= HOPPER_LINE;
  }
  if (state.hopper_status == state.hopper_status_on) {
    osd_led_set(HOPPER_LED, 1);
    ++state.tickets;
  } else {
    osd_led_set(HOPPER_LED, 0);
  }
}
