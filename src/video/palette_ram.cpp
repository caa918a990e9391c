/*
 * Keeps the palette RAM that the game program writes and turns each write into one
 * palette_change_color call. A handler stores its data first, then decodes the colour from what
 * memory now holds, so a write to half of a 16-bit colour joins the half stored earlier. Plain
 * 16-bit formats go through change_16 with a layout of shifts; the one-byte and intensity formats
 * work out their components themselves. The two memory pointers are used without a null test, so
 * those a handler touches must be set before its first call.
 */
#include "video/palette_ram.h"

#include <cstring>

#include "video/palette.h"

uint8_t* palette_memory = nullptr;
uint8_t* palette_memory_upper = nullptr;

namespace {

// Where the R, G and B fields of a 16-bit layout start, and their width.
struct Layout16 {
  // Shifts count from bit 0 of the combined word. Layout names list the fields from the top bits
  // down: x4b4g4r4 has red at bit 0 and ignores bits 12-15.
  int r_shift, g_shift, b_shift, bits;
};

constexpr Layout16 x4b4g4r4 = {.r_shift = 0, .g_shift = 4, .b_shift = 8, .bits = 4};
constexpr Layout16 x4b4r4g4 = {.r_shift = 4, .g_shift = 0, .b_shift = 8, .bits = 4};
constexpr Layout16 x4r4b4g4 = {.r_shift = 8, .g_shift = 0, .b_shift = 4, .bits = 4};
constexpr Layout16 x4r4g4b4 = {.r_shift = 8, .g_shift = 4, .b_shift = 0, .bits = 4};
constexpr Layout16 r4g4b4x4 = {.r_shift = 12, .g_shift = 8, .b_shift = 4, .bits = 4};
constexpr Layout16 b4g4r4x4 = {.r_shift = 4, .g_shift = 8, .b_shift = 12, .bits = 4};
constexpr Layout16 x1b5g5r5 = {.r_shift = 0, .g_shift = 5, .b_shift = 10, .bits = 5};
constexpr Layout16 x1r5g5b5 = {.r_shift = 10, .g_shift = 5, .b_shift = 0, .bits = 5};

// Spreads a component over 0-255 so that zero stays 0 and the largest value reaches 255. Four
// bits: 8 * 17 = 136. Five bits: 16 gives 128 | 4 = 132 and 31 gives 248 | 7 = 255. A width other
// than 4 is handled as 5.
uint8_t expand(int value, int bits) {
  return bits == 4 ? uint8_t(value * 17) : uint8_t((value << 3) | (value >> 2));
}

void change_16(int color, int value, const Layout16& l) {
  const int mask = (1 << l.bits) - 1;
  palette_change_color(color, expand((value >> l.r_shift) & mask, l.bits),
                       expand((value >> l.g_shift) & mask, l.bits),
                       expand((value >> l.b_shift) & mask, l.bits));
}

// Resistor weights of the 3-bit and 2-bit components, least significant bit first.
uint8_t weigh3(int v) { return uint8_t(33 * (v & 1) + 71 * ((v >> 1) & 1) + 151 * ((v >> 2) & 1)); }
// Uses the two larger weights of weigh3, so the full value 3 gives 222, while 7 in weigh3 gives
// 255.
uint8_t weigh2(int v) { return uint8_t(71 * (v & 1) + 151 * ((v >> 1) & 1)); }
// The component supplies the upper two bits of a 4-bit value and ii the lower two: component 3
// with ii 1 is 13, giving 221. Component 0 with ii 3 still gives 51.
uint8_t widen_ii(int component, int ii) { return uint8_t(((component << 2) | ii) * 17); }

// Two neighbouring bytes make one colour, and even_high says which of them is the high byte.
// Writing offset 5 rereads bytes 4 and 5 and changes colour 2, so a game that writes both bytes
// causes two colour changes.
void store_pair(int offset, int data, const Layout16& l, bool even_high) {
  palette_memory[offset] = uint8_t(data);
  const int even = offset & ~1;
  const int low = even_high ? palette_memory[even + 1] : palette_memory[even];
  const int high = even_high ? palette_memory[even] : palette_memory[even + 1];
  change_16(offset / 2, low | high << 8, l);
}

// Here the offset is the colour number itself: the low byte comes from palette_memory and the high
// byte from palette_memory_upper, whichever of them was written. Both pointers must therefore be
// set.
void store_split(uint8_t* memory, int offset, int data, const Layout16& l) {
  memory[offset] = uint8_t(data);
  change_16(offset, palette_memory[offset] | palette_memory_upper[offset] << 8, l);
}

// The offset counts bytes. The copy avoids an unaligned or wrongly typed access, and the word is
// in host byte order, as store_word writes it.
uint16_t word_at(const uint8_t* memory, int offset) {
  uint16_t word;
  std::memcpy(&word, memory + offset, sizeof word);
  return word;
}

// Merges a partial write and returns the whole word for decoding. With 0x3456 stored, data
// 0x00ff1200 keeps 0x0056 and gives 0x1256. The kept bits are ORed in, so data must hold zeros
// there.
int store_word(int offset, int data) {
  const uint16_t old = word_at(palette_memory, offset);
  const uint16_t word = uint16_t((old & (uint32_t(data) >> 16)) | (data & 0xffff));
  std::memcpy(palette_memory + offset, &word, sizeof word);
  return word;
}

// Intensity 0 gives black; 1 to 15 give factors 3 to 17, so a component of 15 ranges from 45 to
// 255 and cannot overflow a byte.
void change_intensity(int color, int r, int g, int b, int intensity) {
  const int factor = intensity ? intensity + 2 : 0;
  palette_change_color(color, uint8_t(r * factor), uint8_t(g * factor), uint8_t(b * factor));
}

}  // namespace

int palette_memory_r(int offset) { return palette_memory[offset]; }
int palette_memory_upper_r(int offset) { return palette_memory_upper[offset]; }
int palette_memory_word_r(int offset) { return word_at(palette_memory, offset); }
int palette_memory_upper_word_r(int offset) { return word_at(palette_memory_upper, offset); }

void palette_memory_r3g3b2_w(int offset, int data) {
  palette_memory[offset] = uint8_t(data);
  palette_change_color(offset, weigh3((data >> 5) & 7), weigh3((data >> 2) & 7), weigh2(data & 3));
}
void palette_memory_b2g3r3_w(int offset, int data) {
  palette_memory[offset] = uint8_t(data);
  palette_change_color(offset, weigh3(data & 7), weigh3((data >> 3) & 7), weigh2((data >> 6) & 3));
}
// All three components share the two ii bits, so 0xc0 gives the grey 51, 51, 51.
void palette_memory_i2b2g2r2_w(int offset, int data) {
  palette_memory[offset] = uint8_t(data);
  const int ii = (data >> 6) & 3;
  palette_change_color(offset, widen_ii(data & 3, ii), widen_ii((data >> 2) & 3, ii),
                       widen_ii((data >> 4) & 3, ii));
}
void palette_memory_b2g2r2i2_w(int offset, int data) {
  palette_memory[offset] = uint8_t(data);
  const int ii = data & 3;
  palette_change_color(offset, widen_ii((data >> 2) & 3, ii), widen_ii((data >> 4) & 3, ii),
                       widen_ii((data >> 6) & 3, ii));
}

void palette_memory_x4b4g4r4_w(int offset, int data) { store_pair(offset, data, x4b4g4r4, false); }
void palette_memory_x4b4g4r4_swap_w(int offset, int data) { store_pair(offset, data, x4b4g4r4, true); }
void palette_memory_x4b4g4r4_split1_w(int offset, int data) { store_split(palette_memory, offset, data, x4b4g4r4); }
void palette_memory_x4b4g4r4_split2_w(int offset, int data) { store_split(palette_memory_upper, offset, data, x4b4g4r4); }
void palette_memory_x4b4g4r4_word_w(int offset, int data) { change_16(offset / 2, store_word(offset, data), x4b4g4r4); }
void palette_memory_x4b4r4g4_swap_w(int offset, int data) { store_pair(offset, data, x4b4r4g4, true); }
void palette_memory_x4b4r4g4_split1_w(int offset, int data) { store_split(palette_memory, offset, data, x4b4r4g4); }
void palette_memory_x4b4r4g4_split2_w(int offset, int data) { store_split(palette_memory_upper, offset, data, x4b4r4g4); }
void palette_memory_x4r4b4g4_split1_w(int offset, int data) { store_split(palette_memory, offset, data, x4r4b4g4); }
void palette_memory_x4r4b4g4_split2_w(int offset, int data) { store_split(palette_memory_upper, offset, data, x4r4b4g4); }
void palette_memory_x4r4g4b4_word_w(int offset, int data) { change_16(offset / 2, store_word(offset, data), x4r4g4b4); }
void palette_memory_r4g4b4x4_swap_w(int offset, int data) { store_pair(offset, data, r4g4b4x4, true); }
void palette_memory_r4g4b4x4_split1_w(int offset, int data) { store_split(palette_memory, offset, data, r4g4b4x4); }
void palette_memory_r4g4b4x4_split2_w(int offset, int data) { store_split(palette_memory_upper, offset, data, r4g4b4x4); }
void palette_memory_r4g4b4x4_word_w(int offset, int data) { change_16(offset / 2, store_word(offset, data), r4g4b4x4); }
void palette_memory_b4g4r4x4_swap_w(int offset, int data) { store_pair(offset, data, b4g4r4x4, true); }
void palette_memory_b4g4r4x4_split1_w(int offset, int data) { store_split(palette_memory, offset, data, b4g4r4x4); }
void palette_memory_b4g4r4x4_split2_w(int offset, int data) { store_split(palette_memory_upper, offset, data, b4g4r4x4); }
void palette_memory_b4g4r4x4_word_w(int offset, int data) { change_16(offset / 2, store_word(offset, data), b4g4r4x4); }
void palette_memory_x1b5g5r5_w(int offset, int data) { store_pair(offset, data, x1b5g5r5, false); }
void palette_memory_x1b5g5r5_swap_w(int offset, int data) { store_pair(offset, data, x1b5g5r5, true); }
void palette_memory_x1b5g5r5_word_w(int offset, int data) { change_16(offset / 2, store_word(offset, data), x1b5g5r5); }
void palette_memory_x1r5g5b5_w(int offset, int data) { store_pair(offset, data, x1r5g5b5, false); }
void palette_memory_x1r5g5b5_word_w(int offset, int data) { change_16(offset / 2, store_word(offset, data), x1r5g5b5); }

// The top nibble is the intensity: 0xff00 gives red 255 with no green or blue.
void palette_memory_i4r4g4b4_word_w(int offset, int data) {
  const int w = store_word(offset, data);
  change_intensity(offset / 2, (w >> 8) & 15, (w >> 4) & 15, w & 15, (w >> 12) & 15);
}
// The bottom nibble is the intensity, so 0xf000 is black despite its full red field.
void palette_memory_r4g4b4i4_word_w(int offset, int data) {
  const int w = store_word(offset, data);
  change_intensity(offset / 2, (w >> 12) & 15, (w >> 8) & 15, (w >> 4) & 15, w & 15);
}
