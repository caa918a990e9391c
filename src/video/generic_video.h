// Generic video: the pieces a character-based board's video code is built
// from. Video RAM and colour RAM writes keep one dirty flag per byte (shared
// by both RAMs) so the update redraws only changed tiles into
// generic_bitmap, which the start hooks allocate and the update copies to
// the screen. Machine definitions name these as their video hooks and put
// the handlers in their memory maps (which set the RAM pointers and
// videoram_size through their base and size out-pointers).
#pragma once

#include <cstdint>
#include <vector>

struct PixelBitmap;

extern uint8_t* videoram;
extern uint8_t* generic_color_ram;
extern uint8_t* generic_sprite_ram;
extern int videoram_size;
// videoram_size flags after generic_vh_start, 1 = redraw; null when stopped.
extern uint8_t* videoram_dirty;
extern PixelBitmap* generic_bitmap;

// 0, or 1 on failure (nothing stays allocated).
int generic_vh_start();
void generic_vh_stop();
int generic_bitmap_only_vh_start();
void generic_bitmap_only_vh_stop();
// Copies generic_bitmap onto the screen on a full refresh only.
void generic_bitmap_only_vh_update(PixelBitmap* bitmap, int full_refresh);

int videoram_r(int offset);
void videoram_w(int offset, int data);
int generic_color_ram_r(int offset);
void generic_color_ram_w(int offset, int data);
int generic_sprite_ram_r(int offset);
void generic_sprite_ram_w(int offset, int data);
