// YM2413 (sound type 8), played on the YM3812 path: its frequency, key,
// rhythm and instrument registers are translated into YM3812 register
// writes through the YM3812 interface's handlers. Instrument 0 is the user
// instrument (registers 0-7), kept for the program's run.
#pragma once

#include "sound/ym3812intf.h"

int YM2413_sound_setup(const YM3812Config* config);
void YM2413_sound_teardown();
void YM2413_sound_each_frame();
int YM2413_chip_count(const void* config);
int YM2413_chip_clock(const void* config);

void YM2413_address_w(int offset, int data);  // offsets 0-8 latch their own register number
void YM2413_data_w(int offset, int data);
int YM2413_status_r(int offset);
void YM2413_load_instrument(int channel, int instrument);
