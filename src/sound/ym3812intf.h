// YM3812/YM3526 interface (sound types 10 and 11, and the YM2413's
// translated writes): one chip, on one of two paths chosen at each start by
// the run option ym3812_emulate (run_options.h):
//  - card path (0, "ym3812opl" on): the writes go to the OPL sink
//    (sound/opl_card.h) with the frequencies converted to the card's clock;
//    the timers, status and interrupt are modelled here on emulator timers;
//  - emulated path (1): a YM3812 model rendered into the stream "OPL 1/2/L".
// Setup returns 0, or non-zero on failure.
#pragma once

struct YM3812Config {
  int chip_count;  // only one chip is served
  int clock;       // Hz
  int unused;
  void (*irq_handler)();  // called when a timer overflow raises the interrupt; may be null
};

int YM3812_sound_setup(const YM3812Config* config);
void YM3812_sound_teardown();
void YM3812_sound_each_frame();
int YM3812_chip_count(const void* config);
int YM3812_chip_clock(const void* config);

int YM3812_status_r(int offset);
void YM3812_address_w(int offset, int data);
void YM3812_data_w(int offset, int data);
int YM3812_read_port_r(int offset);

// Card path: the conversion and the four sink writes for one frequency word
// (bits 0-9 number, 12-14 block, 15 key on) of a channel.
void opl_card_write_frequency(int word, int channel);
