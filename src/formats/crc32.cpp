/*
 * Builds eight lookup tables at compile time and folds the input through them eight bytes at a
 * time, then byte by byte for the last zero to seven. The first table is the plain byte-wise one
 * that crc32_table hands out.
 */
#include "formats/crc32.h"

#include <array>

namespace {

// Slicing by eight: eight tables let the loop take eight bytes per step.
constexpr std::array<std::array<uint32_t, 256>, 8> make_tables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  // Each entry is the one below it in t[k - 1] pushed through one more zero byte, so t[0] must be
  // complete first.
  for (uint32_t n = 0; n < 256; n++)
    for (int k = 1; k < 8; k++) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
  return t;
}

constexpr auto tables = make_tables();

}  // namespace

const uint32_t* crc32_table() { return tables[0].data(); }

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  uint32_t c = ~crc;
  while (length >= 8) {
    // Shifts assemble the words, so host byte order and alignment do not matter.
    uint32_t lo = c ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                       uint32_t(data[3]) << 24);
    uint32_t hi = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                  uint32_t(data[7]) << 24;
    c = tables[7][lo & 0xff] ^ tables[6][(lo >> 8) & 0xff] ^ tables[5][(lo >> 16) & 0xff] ^
        tables[4][lo >> 24] ^ tables[3][hi & 0xff] ^ tables[2][(hi >> 8) & 0xff] ^
        tables[1][(hi >> 16) & 0xff] ^ tables[0][hi >> 24];
    data += 8;
    length -= 8;
  }
  while (length--) c = tables[0][(c ^ *data++) & 0xff] ^ (c >> 8);
  return ~c;
}
