// A host without devices for the core tests: every service of osd.h, with no
// display, input devices or sound. Bitmaps are real (the core draws into
// them); the display opens one screen bitmap of the asked size; state files
// are plain files in a folder a test names (StateDir), other files never
// open; keys and joysticks are never held; sound channels answer "no sound".
// Only the core test program links it; the host tests link the real host.
#pragma once

#include "osd.h"

// The screen bitmap osd_display_open made, or null.
PixelBitmap* fake_osd_screen();
// The folder of the state files; null or empty: state files do not open.
void fake_osd_state_folder(const char* folder);
// How many writes were reported as failed (output_write_failed,
// osd_note_lost_file) since the test program started.
int fake_osd_lost_files();
