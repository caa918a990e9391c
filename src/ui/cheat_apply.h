// The cheat engine's work in every frame: the memory watches drawn over the
// game picture, the active cheats applied by type while cheats are enabled,
// and the hot keys (F5 on/off, INS/DEL watches, HOME menu, END search).
//
// Cheats, watches and searches reach the game's memory between frames, so a
// byte access never goes through the game's handlers: memory and banks are
// read and written directly, other addresses read 0 and drop writes. A read
// cannot suspend a processor and a write cannot send a command.
#pragma once

#include <cstddef>

int cheat_byte_read(int cpu, int address);
void cheat_byte_write(int cpu, int address, int value);

// Applies the active cheats once (the per-frame step of every type).
void cheat_apply_active();
// The whole per-frame step (watches, cheats, hot keys).
void cheat_apply_frame();

// The watch line's text for the watches not free (values as "%02X" apart by
// blanks, the selected slot between '+' and '-'); selected 20 is none.
void watches_text(char* out, size_t size, int selected);
void watches_draw(int erase_first, int x, int y, char* buffer, int selected, int erase_dx, int erase_dy);
// 1 when the watch slot is free (its address is the processor's full mask).
int watch_is_free(int slot);
