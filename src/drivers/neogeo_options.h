// Options this build adds to the Neo-Geo: four extra buttons per player that
// press a chosen combination (the "Button 5".."Button 8" settings of input
// ports 7-10), autofire for buttons A-D (ports 11-14), the 68000's clock
// from the "clock" option and forced 16-bit colour ("force16").
#pragma once

#include <cstdint>

// Port bits (active low) each "Button N" setting value presses; values 14
// and 15, which the settings do not offer, press nothing.
extern const uint16_t neogeo_button_combinations[16];

// The hardware reset's step: the buttons are ready from then on, and the
// set-up runs. While they are ready the user interface calls
// neogeo_autofire_setup every frame.
void neogeo_buttons_at_reset();
int neogeo_buttons_ready();

void neogeo_autofire_setup();
void neogeo_button_combination_apply(int port, int entry);
void neogeo_value_store(int* pointer, int value);
// Not ready, autofire off and its phases cleared: as the program starts,
// and every run with it.
void neogeo_autofire_reset();

// The board's own 68000 clock, the "clock" option's default.
constexpr int NEOGEO_DEFAULT_CLOCK_MHZ = 12;
// The 68000 clock the "clock" option (MHz) asks for, in Hz; 0 when the value
// is refused (0, negative, or too large for the clock field).
int32_t neogeo_clock_hz(int mhz);
