// For the drawing benchmarks: a set of 256 random 4-plane elements of the
// given size (one byte per pixel in the source, low nibble), decoded in the
// current orientation, with 16 colour codes whose table entries count up
// from first_pen.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "video/graphics_decode.h"

inline GraphicsSet* bench_element_set(int size, std::vector<uint16_t>& lookup, uint16_t first_pen) {
  ElementLayout layout{};
  layout.width = layout.height = static_cast<uint16_t>(size);
  layout.total = 256;
  layout.planes = 4;
  for (int p = 0; p < 4; ++p) layout.plane_bit_offset[p] = 4 + p;
  for (int i = 0; i < size; ++i) {
    layout.column_bit_offset[i] = i * 8;
    layout.row_bit_offset[i] = i * size * 8;
  }
  layout.element_increment = static_cast<int16_t>(size * size * 8);
  std::vector<uint8_t> source(256 * size * size);
  std::mt19937 rng(1);
  for (uint8_t& b : source) b = static_cast<uint8_t>(rng() % 16);
  GraphicsSet* set = decode_graphics_set(source, layout);
  lookup.resize(16 * 16);
  for (size_t i = 0; i < lookup.size(); ++i) lookup[i] = static_cast<uint16_t>(first_pen + i);
  set->color_lookup = lookup.data();
  set->color_code_count = 16;
  return set;
}
