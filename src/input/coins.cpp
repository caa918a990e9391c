#include "input/coins.h"

#include "osd.h"
#include "machine/timer.h"

namespace {

int coin_counter[COIN_COUNTERS];
int last_coin_input[COIN_COUNTERS];
int coin_lockout[COIN_COUNTERS];
int tickets = 0;

constexpr int HOPPER_LINE = 0x80;
constexpr int HOPPER_LED = 2;   // Scroll Lock shows the ticket signal
int hopper_period_ms = 0;
int hopper_motor_on = 0;
int hopper_status_on = 0;
int hopper_status = 0;
bool hopper_powered = false;
TimerHandle hopper_timer;

bool counter_ok(int n) { return n >= 0 && n < COIN_COUNTERS; }

}  // namespace

void coin_tally_w(int counter, int value) {
  if (!counter_ok(counter)) return;
  if (value && !last_coin_input[counter]) ++coin_counter[counter];
  last_coin_input[counter] = value;
}

void coin_slot_lock_w(int slot, int value) {
  if (counter_ok(slot)) coin_lockout[slot] = value;
}

void coin_slots_lock_all_w(int, int value) {
  for (int& l : coin_lockout) l = value;
}

int coin_slot_locked(int slot) { return counter_ok(slot) ? coin_lockout[slot] : 0; }

void coins_reset() {
  for (int i = 0; i < COIN_COUNTERS; ++i) coin_counter[i] = last_coin_input[i] = coin_lockout[i] = 0;
  tickets = 0;
}

int coin_count(int counter) { return counter_ok(counter) ? coin_counter[counter] : 0; }

void coin_count_set(int counter, int count) {
  if (counter_ok(counter)) coin_counter[counter] = count;
}

int tickets_dispensed() { return tickets; }
void tickets_dispensed_set(int count) { tickets = count; }

void ticket_hopper_setup(int period_ms, int motor_active_high, int status_active_high) {
  hopper_period_ms = period_ms;
  hopper_motor_on = motor_active_high ? HOPPER_LINE : 0;
  hopper_status_on = status_active_high ? HOPPER_LINE : 0;
  tickets = 0;
  hopper_powered = false;
  hopper_timer = TimerHandle{};
  hopper_status = hopper_status_on ^ HOPPER_LINE;
}

int ticket_hopper_r(int) { return hopper_status; }

void ticket_hopper_w(int, int data) {
  if ((data & HOPPER_LINE) == hopper_motor_on) {
    if (!hopper_powered) {
      hopper_timer = timer_start_oneshot(hopper_period_ms * 0.001, 0, ticket_hopper_callback);
      hopper_powered = true;
      hopper_status = hopper_status_on ^ HOPPER_LINE;
    }
  } else if (hopper_powered) {
    timer_release(hopper_timer);
    hopper_timer = TimerHandle{};
    osd_led_set(HOPPER_LED, 0);
    hopper_powered = false;
  }
}

void ticket_hopper_callback(int) {
  if (hopper_powered) {
    hopper_timer = timer_start_oneshot(hopper_period_ms * 0.001, 0, ticket_hopper_callback);
    hopper_status ^= HOPPER_LINE;
  }
  if (hopper_status == hopper_status_on) {
    osd_led_set(HOPPER_LED, 1);
    ++tickets;
  } else {
    osd_led_set(HOPPER_LED, 0);
  }
}
