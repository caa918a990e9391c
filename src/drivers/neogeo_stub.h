// Stand-ins for the names the board calls in the sound latch, the YM2610
// interface and the Neo-Geo video, until those modules are merged in. Each
// declaration has the shape the real module gives it; neogeo_stub.cpp holds
// minimal bodies (the latch and the IRQ hand-off work, the chip and the
// video registers are silent). Remove both files when the real headers
// (sound/soundlatch.h, sound/ym2610intf.h, drivers/neogeo_video.h) land.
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

// Neo-Geo video registers and screen hooks.
int neogeo_vram_word_read(int offset);
int neogeo_vram_step_read(int offset);
int neogeo_color_ram_read(int offset);
int neogeo_vram_window_read(int offset);
void neogeo_vram_address_write(int offset, int data);
void neogeo_vram_word_write(int offset, int data);
void neogeo_vram_step_write(int offset, int data);
void neogeo_color_ram_write(int offset, int data);
void neogeo_vram_window_write(int offset, int data);
void neogeo_fix_set1_select(int offset, int data);
void neogeo_fix_set0_select(int offset, int data);
void neogeo_color_bank1_select(int offset, int data);
void neogeo_color_bank0_select(int offset, int data);
int neogeo_screen_setup_mgd2();
int neogeo_screen_setup_mvs();
void neogeo_screen_teardown();
void neogeo_frame_draw(PixelBitmap* bitmap, int full_refresh);
void neogeo_raster_frame_draw(PixelBitmap* bitmap, int full_refresh);
void neogeo_draw_until_line(int line);
