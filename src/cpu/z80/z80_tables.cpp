// Flag, decimal-adjust and cycle tables of the Z80 core.
#include <array>
#include <bit>

#include "cpu/z80/z80_core.h"

namespace z80_core {

namespace {

// Selects what flags_build adds to S and Z.
enum class FlagTable { sz, szp, inc, dec };

// S and Z of every byte, with P (even parity), or with the V and H an
// increment or a decrement to that byte leaves.
constexpr std::array<uint8_t, 256> flags_build(FlagTable kind) {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    // SF is the mask of bit 7, so the sign is copied straight from the value; Z is set for 0
    // alone.
    int f = (v & SF) | (v == 0 ? ZF : 0);
    switch (kind) {
      case FlagTable::sz: break;
      case FlagTable::szp: f |= (std::popcount(static_cast<unsigned>(v)) & 1) == 0 ? PF : 0; break;
      // The index is the result, not the operand. 0x7f + 1 = 0x80 is the one increment that
      // overflows, and a low nibble of 0 means a carry out of bit 3, as in 0x0f + 1 = 0x10.
      case FlagTable::inc: f |= (v == 0x80 ? VF : 0) | ((v & 0x0f) == 0 ? HF : 0); break;
      // The mirror case: 0x80 - 1 = 0x7f overflows, and a low nibble of 0x0f means a borrow, as in
      // 0x10 - 1 = 0x0f.
      case FlagTable::dec: f |= NF | (v == 0x7f ? VF : 0) | ((v & 0x0f) == 0x0f ? HF : 0); break;
    }
    t[static_cast<size_t>(v)] = static_cast<uint8_t>(f);
  }
  return t;
}

}  // namespace

// These four tables leave C, X and Y at 0, so an entry alone is not the complete F register.
constexpr std::array<uint8_t, 256> flags_sz = flags_build(FlagTable::sz);
constexpr std::array<uint8_t, 256> flags_szp = flags_build(FlagTable::szp);
constexpr std::array<uint8_t, 256> flags_inc = flags_build(FlagTable::inc);
constexpr std::array<uint8_t, 256> flags_dec = flags_build(FlagTable::dec);

namespace {

constexpr std::array<uint16_t, 2048> daa_build() {
  std::array<uint16_t, 2048> t{};
  for (int i = 0; i < 2048; ++i) {
    // The index holds A in bits 0-7, C in bit 8, H in bit 9 and N in bit 10, hence 2048 entries. A
    // lookup with another bit order reads a wrong result.
    int a = i & 0xff, c = (i >> 8) & 1, h = (i >> 9) & 1, n = (i >> 10) & 1;
    int lo = a & 0x0f, corr = 0, c_new = 0;
    if (h || lo > 9) corr |= 0x06;
    // Tests the uncorrected A, so 0x9a to 0x9f need both corrections. A carry that came in stays
    // set.
    if (c || a > 0x99) {
      corr |= 0x60;
      c_new = 1;
    }
    int res = (n ? a - corr : a + corr) & 0xff;
    // Subtracting 6 borrows from the high nibble when the low one is below 6; adding 6 carries out
    // of it when it is above 9.
    int h_new = n ? (h && lo < 6) : (lo > 9);
    int parity = 1;
    for (int b = 0; b < 8; ++b) parity ^= (res >> b) & 1;
    // Parity starts at 1 and flips per set bit, so 1 means even; c_new already sits in the C
    // position. A = 0x9a with C, H and N clear gives corr 0x66, result 0x00 and flags Z, H, P and
    // C: entry 0x0055.
    int f = (res & SF) | (res == 0 ? ZF : 0) | (parity ? PF : 0) | (res & (XF | YF)) | (h_new ? HF : 0) |
            (n ? NF : 0) | c_new;
    t[static_cast<size_t>(i)] = static_cast<uint16_t>((res << 8) | f);
  }
  return t;
}

}  // namespace

constexpr std::array<uint16_t, 2048> daa_table = daa_build();

// Base opcodes: the Zilog T-states; conditional forms hold their not-taken
// time, CALL nn and RET hold 10 and 4 (the rest is charged when they run),
// the prefixes hold 0.
constexpr std::array<uint8_t, 256> cycles_base = {
    4, 10, 7,  6, 4,  4,  7,  4,  4,  11, 7,  6,  4,  4,  7,  4,   // 00
    8, 10, 7,  6, 4,  4,  7,  4,  12, 11, 7,  6,  4,  4,  7,  4,   // 10
    7, 10, 16, 6, 4,  4,  7,  4,  7,  11, 16, 6,  4,  4,  7,  4,   // 20
    7, 10, 13, 6, 11, 11, 10, 4,  7,  11, 13, 6,  4,  4,  7,  4,   // 30
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 40
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 50
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 60
    7, 7,  7,  7, 7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,   // 70
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 80
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // 90
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // A0
    4, 4,  4,  4, 4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,   // B0
    5, 10, 10, 10, 10, 11, 7, 11, 5,  4,  10, 0,  10, 10, 7,  11,  // C0
    5, 10, 10, 11, 10, 11, 7, 11, 5,  4,  10, 11, 10, 0,  7,  11,  // D0
    5, 10, 10, 19, 10, 11, 7, 11, 5,  4,  10, 4,  10, 0,  7,  11,  // E0
    5, 10, 10, 4, 10, 11, 7,  11, 5,  6,  10, 4,  10, 0,  7,  11,  // F0
};

namespace {

constexpr std::array<uint8_t, 256> cb_build() {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; ++op) {
    bool hl = (op & 7) == 6;
    bool bit = (op & 0xc0) == 0x40;
    // Operand 6 is (HL): BIT just reads it and takes 12, the others write it back and take 15.
    t[static_cast<size_t>(op)] = static_cast<uint8_t>(!hl ? 8 : bit ? 12 : 15);
  }
  return t;
}

constexpr std::array<uint8_t, 256> ed_build() {
  std::array<uint8_t, 256> t{};
  for (int op = 0; op < 256; ++op) {
    int c = 8;  // undefined bytes, NEG, RETN, RETI, IM
    if (op >= 0x40 && op <= 0x7f) {
      switch (op & 7) {
        case 0: case 1: c = 12; break;                 // IN r,(C) / OUT (C),r
        case 2: c = 15; break;                         // SBC/ADC HL,ss
        case 3: c = 20; break;                         // LD (nn),ss / LD ss,(nn)
        case 4: case 5: case 6: c = 8; break;          // NEG, RETN/RETI, IM
        default:                                       // I/R transfers, RRD, RLD
          c = (op == 0x67 || op == 0x6f) ? 18 : (op == 0x77 || op == 0x7f) ? 8 : 9;
          break;
      }
    } else if (op >= 0xa0 && op <= 0xbb && (op & 0x04) == 0) {
      // The mask picks 0xa0-0xa3, 0xa8-0xab, 0xb0-0xb3 and 0xb8-0xbb. The 5 extra T-states of a
      // repeating form that goes round again are not included.
      c = 16;                                          // block instructions
    }
    t[static_cast<size_t>(op)] = static_cast<uint8_t>(c);
  }
  return t;
}

constexpr std::array<uint8_t, 256> xy_build() {
  std::array<uint8_t, 256> t{};
  // 4 is the prefix fetch alone, while the values set below cover the whole instruction with its
  // prefix: 0x21 takes 4 + 10 = 14.
  for (auto& c : t) c = 4;  // meaningless prefix
  auto set = [&t](std::initializer_list<int> ops, int c) {
    for (int op : ops) t[static_cast<size_t>(op)] = static_cast<uint8_t>(c);
  };
  set({0x09, 0x19, 0x29, 0x39}, 15);
  set({0x21}, 14);
  set({0x22, 0x2a}, 20);
  set({0x23, 0x2b}, 10);
  set({0x24, 0x25, 0x26, 0x2c, 0x2d, 0x2e}, 9);
  set({0x34, 0x35}, 23);
  set({0x36}, 19);
  set({0x44, 0x4c, 0x54, 0x5c, 0x7c, 0x45, 0x4d, 0x55, 0x5d, 0x7d}, 9);
  set({0x46, 0x4e, 0x56, 0x5e, 0x66, 0x6e, 0x7e}, 19);
  set({0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6f}, 9);
  set({0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}, 19);
  // The eight arithmetic and logic groups: base and base + 1 use the halves of the index register,
  // base + 2 the indexed memory byte.
  for (int base : {0x84, 0x8c, 0x94, 0x9c, 0xa4, 0xac, 0xb4, 0xbc}) {
    t[static_cast<size_t>(base)] = 9;
    t[static_cast<size_t>(base + 1)] = 9;
    t[static_cast<size_t>(base + 2)] = 19;
  }
  set({0xcb}, 0);
  set({0xe1}, 14);
  set({0xe3}, 23);
  set({0xe5}, 15);
  set({0xe9}, 8);
  set({0xf9}, 10);
  return t;
}

constexpr std::array<uint8_t, 256> xycb_build() {
  std::array<uint8_t, 256> t{};
  // Every operand here is in memory, so the low three bits do not change the time; BIT saves the
  // write.
  for (int op = 0; op < 256; ++op) t[static_cast<size_t>(op)] = static_cast<uint8_t>((op & 0xc0) == 0x40 ? 20 : 23);
  return t;
}

}  // namespace

constexpr std::array<uint8_t, 256> cycles_cb = cb_build();
constexpr std::array<uint8_t, 256> cycles_ed = ed_build();
constexpr std::array<uint8_t, 256> cycles_xy = xy_build();
constexpr std::array<uint8_t, 256> cycles_xycb = xycb_build();

}  // namespace z80_core
