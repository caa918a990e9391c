// Palette RAM handlers: ready-made memory handlers for the palette RAM of
// boards that keep their colours in memory the game program writes. Each
// write stores the byte (or word) into palette_memory or
// palette_memory_upper and turns the colour it belongs to into a
// palette_change_color call with 8-bit components. Machine definitions put
// them in their memory maps and set the two pointers through the range's
// base out-pointer.
//
// Word handlers take the value in bits 0-15 and, for a byte write, the mask
// of the bits to keep in bits 16-31 (0 for a whole word).
#pragma once

#include <cstdint>

extern uint8_t* palette_memory;
extern uint8_t* palette_memory_upper;

int palette_memory_r(int offset);
int palette_memory_upper_r(int offset);
int palette_memory_word_r(int offset);
int palette_memory_upper_word_r(int offset);

void palette_memory_r3g3b2_w(int offset, int data);
void palette_memory_b2g3r3_w(int offset, int data);
void palette_memory_i2b2g2r2_w(int offset, int data);
void palette_memory_b2g2r2i2_w(int offset, int data);
void palette_memory_x4b4g4r4_w(int offset, int data);
void palette_memory_x4b4g4r4_swap_w(int offset, int data);
void palette_memory_x4b4g4r4_split1_w(int offset, int data);
void palette_memory_x4b4g4r4_split2_w(int offset, int data);
void palette_memory_x4b4g4r4_word_w(int offset, int data);
void palette_memory_x4b4r4g4_swap_w(int offset, int data);
void palette_memory_x4b4r4g4_split1_w(int offset, int data);
void palette_memory_x4b4r4g4_split2_w(int offset, int data);
void palette_memory_x4r4b4g4_split1_w(int offset, int data);
void palette_memory_x4r4b4g4_split2_w(int offset, int data);
void palette_memory_x4r4g4b4_word_w(int offset, int data);
void palette_memory_r4g4b4x4_swap_w(int offset, int data);
void palette_memory_r4g4b4x4_split1_w(int offset, int data);
void palette_memory_r4g4b4x4_split2_w(int offset, int data);
void palette_memory_r4g4b4x4_word_w(int offset, int data);
void palette_memory_b4g4r4x4_swap_w(int offset, int data);
void palette_memory_b4g4r4x4_split1_w(int offset, int data);
void palette_memory_b4g4r4x4_split2_w(int offset, int data);
void palette_memory_b4g4r4x4_word_w(int offset, int data);
void palette_memory_x1b5g5r5_w(int offset, int data);
void palette_memory_x1b5g5r5_swap_w(int offset, int data);
void palette_memory_x1b5g5r5_word_w(int offset, int data);
void palette_memory_x1r5g5b5_w(int offset, int data);
void palette_memory_x1r5g5b5_word_w(int offset, int data);
void palette_memory_i4r4g4b4_word_w(int offset, int data);
void palette_memory_r4g4b4i4_word_w(int offset, int data);
