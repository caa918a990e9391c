// Math box: the coprocessor of some Atari vector boards. The game writes a
// byte to one of 32 function addresses, which loads a register or runs a
// rotation, perspective division, bisection or distance computation at
// once; the 16-bit result is read back as two bytes and the box is never
// busy. Machine definitions put these handlers in their memory maps.
#pragma once

#include <cstdint>

// Offsets 32 and above do nothing.
void mathbox_start_w(int offset, int data);
int mathbox_busy_r(int offset);
int mathbox_result_low_r(int offset);
int mathbox_result_high_r(int offset);
// Back to the power-on state (all registers and the result 0).
void mathbox_reset();
// Register n (0-15) as stored, for inspection.
uint16_t mathbox_register(int n);
