// The user interface and the cheat engine as the rest of the program calls
// them: text drawing (uitext.h), the start-up and information screens
// (uiscreens.h), the per-frame work with its menus (uimain.h) and the
// cheat engine's entry points.
#pragma once

#include "ui/uimain.h"
#include "ui/uiscreens.h"
#include "ui/uitext.h"

void cheat_start();
void cheat_stop();
// Once per frame while the cheat option is on.
void cheat_apply_frame();
// The cheat engine's own menu; runs until the user leaves it (1 when left
// with Escape or Tab).
int cheat_main_menu();
// 1 when a cheat has been switched on since cheat_start, else 0.
int cheat_was_used();
