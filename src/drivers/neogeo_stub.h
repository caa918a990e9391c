// Stand-ins for the names the board calls in the sound latch and the YM2610
// interface, until those modules are merged in. Each
// declaration has the shape the real module gives it; neogeo_stub.cpp holds
// minimal bodies (the latch and the IRQ hand-off work, the chip is silent).
// Remove both files when the real headers (sound/soundlatch.h,
// sound/ym2610intf.h) land.
#pragma once

#include <cstdint>

struct PixelBitmap;

// Sound latch 1.
void sound_latch_data_w(int offset, int data);
int sound_latch_data_r(int offset);

// YM2610 chip 0.
int YM2610_0_status_A_r(int offset);
int YM2610_0_status_B_r(int offset);
int YM2610_0_data_r(int offset);
void YM2610_0_address_A_w(int offset, int data);
void YM2610_0_address_B_w(int offset, int data);
void YM2610_0_data_A_w(int offset, int data);
void YM2610_0_data_B_w(int offset, int data);

using YM2610PortRead = int (*)(int offset);
using YM2610PortWrite = void (*)(int offset, int data);
using YM2610IrqOutput = void (*)(int state);

struct YM2610Config {
  int chip_count;
  int clock;
  int ssg_mix[2];
  YM2610PortRead ssg_port_a_in[2];
  YM2610PortRead ssg_port_b_in[2];
  YM2610PortWrite ssg_port_a_out[2];
  YM2610PortWrite ssg_port_b_out[2];
  YM2610IrqOutput irq_output[2];
  int adpcm_b_region[2];
  int adpcm_a_region[2];
  int fm_mix[2];
};

// The Neo-Geo video is a module of its own.
#include "drivers/neogeo_video.h"
