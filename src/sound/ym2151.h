// YM2151 (OPM), sound types 6 and 7: eight stereo FM channels, two timers
// and an IRQ output, and the register 0x1B output bits. Type 6 plays on the
// FM core's OPM (YM2151_init ... YM2151_shutdown, here), type 7 on the
// second emulator (sound/ym2151a.h); one interface drives either.
//
// The chip functions call back through the handlers given to YM2151_init
// and YM2151_update_stream before they change their sound. The interface
// serves up to three chips; setup returns 0, or 1 on failure.
#pragma once

#include <cstdint>

#include "sound/fm.h"

constexpr int YM2151_MAX_CHIPS = 3;
constexpr int OPM_KC_TABLE_SIZE = 7094;

using Ym2151IrqOutput = void (*)(int state);
using Ym2151PortWriter = void (*)(int offset, int data);

struct YM2151Config {
  int chip_count;  // at most 3
  int clock;       // Hz
  // Channel 1: volume bits 0-7, pan 8-15; channel 2: volume 16-23, pan 24-31.
  int mix[YM2151_MAX_CHIPS];
  Ym2151IrqOutput irq_output[YM2151_MAX_CHIPS];
  Ym2151PortWriter port_write[YM2151_MAX_CHIPS];  // register 0x1B bits 6-7
};

// On the OPM a channel's fc is a key-code index in 1/64 semitones (octave
// x 768 + semitone x 64 + key fraction); fn_high holds the key fraction and
// each slot's dt2 adds to the index.
struct YM2151Chip {
  FMState st;
  FMChannel channels[8];
  uint8_t noise;
  uint8_t pmd, amd;
  uint8_t ct;
  int32_t kc_table[OPM_KC_TABLE_SIZE];
  Ym2151PortWriter port_writer;
};

extern const int32_t opm_semitone_table[16];
extern const int32_t opm_dt2_table[4];

int YM2151_sound_setup(const YM2151Config* config, int emulator);
void YM2151_sound_teardown();
void YM2151_sound_each_frame();
int YM2151_chip_count(const void* config);
int YM2151_chip_clock(const void* config);

void YM2151_update_stream(int chip);
void YM2151_irq_callback(int chip, int state);
void YM2151_set_timer(int chip, int timer, int count, double timer_base);
void YM2151_timer_fired(int param);

int YM2151_init(int chips, int clock, int rate, FmTimerHandler timer_handler, FmIrqHandler irq_handler);
void YM2151_shutdown();
void YM2151_hard_reset(int chip);
void OPM_init_tables(int chip);
void OPM_write_register(int chip, int reg, int value);
// Even port: select a register; odd port: write it. Returns the IRQ level.
int YM2151_port_write(int chip, int port, int value);
int YM2151_port_read(int chip, int port);
int YM2151_status_byte(int chip);
void YM2151_attach_port_writer(int chip, Ym2151PortWriter writer);
int YM2151_timer_event(int chip, int timer);
// buffers[0] takes pan bit 6, buffers[1] pan bit 7; 16-bit samples.
void YM2151_render(int chip, void** buffers, int count);
const YM2151Chip* ym2151_chip(int chip);

int YM2151_0_status_r(int offset);
int YM2151_1_status_r(int offset);
int YM2151_2_status_r(int offset);
void YM2151_0_address_w(int offset, int data);
void YM2151_1_address_w(int offset, int data);
void YM2151_2_address_w(int offset, int data);
void YM2151_0_data_w(int offset, int data);
void YM2151_1_data_w(int offset, int data);
void YM2151_2_data_w(int offset, int data);
