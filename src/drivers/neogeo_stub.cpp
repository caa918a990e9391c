// Minimal bodies for neogeo_stub.h; see there.
#include "drivers/neogeo_stub.h"

#include "timer.h"

namespace {
int latch_value;
void latch_deliver(int value) { latch_value = value; }
}  // namespace

void sound_latch_data_w(int, int data) { timer_start_oneshot(0, data, latch_deliver); }
int sound_latch_data_r(int) { return latch_value; }

int YM2610_0_status_A_r(int) { return 0; }
int YM2610_0_status_B_r(int) { return 0; }
int YM2610_0_data_r(int) { return 0; }
void YM2610_0_address_A_w(int, int) {}
void YM2610_0_address_B_w(int, int) {}
void YM2610_0_data_A_w(int, int) {}
void YM2610_0_data_B_w(int, int) {}

int neogeo_vram_word_read(int) { return 0; }
int neogeo_vram_step_read(int) { return 0; }
int neogeo_color_ram_read(int) { return 0; }
int neogeo_vram_window_read(int) { return 0; }
void neogeo_vram_address_write(int, int) {}
void neogeo_vram_word_write(int, int) {}
void neogeo_vram_step_write(int, int) {}
void neogeo_color_ram_write(int, int) {}
void neogeo_vram_window_write(int, int) {}
void neogeo_fix_set1_select(int, int) {}
void neogeo_fix_set0_select(int, int) {}
void neogeo_color_bank1_select(int, int) {}
void neogeo_color_bank0_select(int, int) {}
int neogeo_screen_setup_mgd2() { return 0; }
int neogeo_screen_setup_mvs() { return 0; }
void neogeo_screen_teardown() {}
void neogeo_frame_draw(PixelBitmap*, int) {}
void neogeo_raster_frame_draw(PixelBitmap*, int) {}
void neogeo_draw_until_line(int) {}
