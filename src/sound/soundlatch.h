// Sound latches: four one-value mailboxes from a main processor to a sound
// processor, as memory/port handlers. A write reaches its latch through a
// zero-delay timer, so the value changes at the writer's point in emulated
// time; when the timer pool is empty the value is delivered at once (and
// logged) rather than lost. A value overwritten before it was read is
// reported in the diagnostic log. The latches live for the whole run.
#pragma once

void sound_latch_data_w(int offset, int data);
void sound_latch_deliver(int value);
int sound_latch_data_r(int offset);
void sound_latch_reset_w(int offset, int data);

void sound_latch2_data_w(int offset, int data);
void sound_latch2_deliver(int value);
int sound_latch2_data_r(int offset);
void sound_latch2_reset_w(int offset, int data);

void sound_latch3_data_w(int offset, int data);
void sound_latch3_deliver(int value);
int sound_latch3_data_r(int offset);
void sound_latch3_reset_w(int offset, int data);

void sound_latch4_data_w(int offset, int data);
void sound_latch4_deliver(int value);
int sound_latch4_data_r(int offset);
void sound_latch4_reset_w(int offset, int data);

// The value every clear handler stores (all four latches).
void sound_latch_set_reset_value(int value);
