// The cheat engine's entry points, until the engine itself is built: no
// cheat is ever on, and its menu returns at once.
#include "ui/ui.h"

int cheat_was_used = 0;

void cheat_start() { cheat_was_used = 0; }
void cheat_stop() {}
void cheat_apply_frame() {}
void cheat_main_menu() {}
