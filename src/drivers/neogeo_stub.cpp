// Minimal bodies for neogeo_stub.h; see there.
#include "drivers/neogeo_stub.h"

// The sound latches themselves are the sound module's (sound/soundlatch.cpp).
int YM2610_0_status_A_r(int) { return 0; }
int YM2610_0_status_B_r(int) { return 0; }
int YM2610_0_data_r(int) { return 0; }
void YM2610_0_address_A_w(int, int) {}
void YM2610_0_address_B_w(int, int) {}
void YM2610_0_data_A_w(int, int) {}
void YM2610_0_data_B_w(int, int) {}
