// Coins and tickets: the coin counters and coin-slot lockouts that machine
// definitions put into their memory maps, and a ticket dispenser.
// The counters and the tickets dispensed are saved with the game's settings
// (settings_files.h); the lockouts block the coin inputs of the input ports.
// Counter and slot numbers outside 0-3 are ignored.
#pragma once

constexpr int COIN_COUNTERS = 4;

void coin_tally_w(int counter, int value);
void coin_slot_lock_w(int slot, int value);
void coin_slots_lock_all_w(int offset, int value);
// Non-zero while the slot (0-3) is blocked; 0 for other numbers.
int coin_slot_locked(int slot);

// Starts a run afresh: clears the counters, their last inputs, the lockouts,
// the tickets and the dispenser (which ticket_hopper_setup then fits).
void coins_reset();
int coin_count(int counter);
void coin_count_set(int counter, int count);
int tickets_dispensed();
void tickets_dispensed_set(int count);

// The dispenser's line is bit 7. Active high: the motor (or the status) is
// on when the bit is 1.
void ticket_hopper_setup(int period_ms, int motor_active_high, int status_active_high);
int ticket_hopper_r(int offset);
void ticket_hopper_w(int offset, int data);
void ticket_hopper_callback(int param);
