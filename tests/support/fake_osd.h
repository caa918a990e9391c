// A memory-only host for the core tests: every service of osd.h, with no
// display, files, devices or sound. Bitmaps are real (the core draws into
// them); the display opens one screen bitmap of the asked size; files never
// open; keys and joysticks are never held; sound channels answer "no sound".
// Only the core test program links it; the host tests link the real host.
#pragma once

#include "osd.h"

// The screen bitmap osd_display_open made, or null.
PixelBitmap* fake_osd_screen();
