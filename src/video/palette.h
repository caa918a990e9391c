// Palette: gives every game colour a host pen (Machine->pens) and every
// colour-table entry a host pen (Machine->color_lookup, the table drawing
// uses), and keeps both right while the game changes its colours.
//
// Regimes, chosen once per run from the running machine:
//   1. 16-bit colour (VIDEO_SUPPORTS_16BIT): pens computed from the RGB (a
//      5-5-5 table on a 16-bit screen, a fixed 3-3-2 palette on an 8-bit one);
//   2. 8-bit, at most 254 colours: one host pen per colour;
//   3. 8-bit, more than 254 colours: a static palette merged once into at most
//      256 pens, or (VIDEO_MODIFIES_PALETTE) 254 pens shared dynamically by
//      the colours the video code marks as used in color_usage_flags.
//
// The display opening calls palette_alloc before decoding and
// palette_init_pens once the display is open; the video code calls
// palette_update_pens once per frame; palette_free runs when the machine
// stops (after the display has closed) or when the opening fails.
#pragma once

#include <cstdint>

// Views of the module's state that the video code reads and writes in place
// (the state itself is the module's one record; palette_free resets it):
// Usage flags, one byte per game colour, written by the video code before
// each update: 0 not used, 1 visible, 2 transparent. Null unless the machine
// modifies its palette and has more than 254 colours.
extern uint8_t* const& color_usage_flags;
// The game colour the video code declares transparent (-1 none) and the host
// pen used for transparent colours.
extern int& transparency_color;
extern uint16_t& transparency_pen;

// 0, or 1 when memory runs out (nothing stays allocated).
int palette_alloc();
void palette_init_pens();
// Sets one game colour's RGB (0-255 each) at run time.
void palette_change_color(int color, uint8_t r, uint8_t g, uint8_t b);
// Null, or one byte per game colour (1: its pen changed) when pens were
// reassigned and what was drawn with the old pens must be redrawn.
const uint8_t* palette_update_pens();
void palette_add_color_usage(int first_entry, uint32_t pen_mask);
void palette_remove_color_usage(int first_entry, uint32_t pen_mask);
void palette_refresh_used_flags();
// Frees everything; clears Machine->pens and Machine->color_lookup.
void palette_free();
