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
