// The cheat list screen: switching the loaded cheats on and off (linked
// cheats together, a value asked for types 60-75), adding, deleting,
// copying and saving them, loading, adding and reloading cheat files.
#pragma once

void cheat_list_menu();
// Switches loaded cheat `index` on or off as Enter on the list does.
void cheat_list_toggle(int index);
