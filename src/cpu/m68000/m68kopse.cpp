// 68000 handlers of opcode line E: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL, ROR
// on data registers and on memory words.
#include "cpu/m68000/m68kops.h"

namespace m68k {
namespace {

enum ShiftKind { K_AS = 0, K_LS = 1, K_ROX = 2, K_RO = 3 };

// Shifts the S-byte value v by n (0-63); sets N, Z, V, C and X (X only where
// the instruction defines it) and returns the result.
template <int KIND, bool LEFT, int S>
inline uint32_t shift_op(uint32_t v, uint32_t n) {
  constexpr uint32_t W = S * 8;
  constexpr uint32_t mask = size_mask(S), msb = size_msb(S);
  v &= mask;
  uint32_t res = v, c = 0, vflag = 0;
  if (n == 0) {
    if constexpr (KIND == K_ROX) c = R.x_flag & 1;
    R.ccr_flags = nz_flags<S>(res) | (c ? CF : 0);
    return res;
  }
  if constexpr (KIND == K_AS || KIND == K_LS) {
    if constexpr (LEFT) {
      if (n < W) {
        res = (v << n) & mask;
        c = (v >> (W - n)) & 1;
      } else {
        res = 0;
        c = n == W ? (v & 1) : 0;
      }
      if constexpr (KIND == K_AS) {
        // The top n + 1 bits of the operand (at most all of them) must be
        // equal for the sign to survive.
        const uint32_t k = n + 1 < W ? n + 1 : W;
        const uint32_t top = static_cast<uint32_t>((static_cast<uint64_t>(mask) << (W - k)) & mask);
        const uint32_t bits = v & top;
        vflag = (bits != 0 && bits != top) ? 1 : 0;
      }
    } else if constexpr (KIND == K_LS) {
      if (n < W) {
        res = v >> n;
        c = (v >> (n - 1)) & 1;
      } else {
        res = 0;
        c = n == W ? (v >> (W - 1)) & 1 : 0;
      }
    } else {
      const bool neg = v & msb;
      if (n < W) {
        res = v >> n;
        if (neg) res |= mask & ~(mask >> n);
        c = (v >> (n - 1)) & 1;
      } else {
        res = neg ? mask : 0;
        c = neg ? 1 : 0;
      }
    }
    R.x_flag = c;
  } else if constexpr (KIND == K_RO) {
    const uint32_t r = n % W;
    if (r) res = LEFT ? ((v << r) | (v >> (W - r))) & mask : ((v >> r) | (v << (W - r))) & mask;
    c = LEFT ? (res & 1) : ((res & msb) ? 1 : 0);
  } else {
    const uint32_t r = n % (W + 1);
    c = R.x_flag & 1;
    if (r) {
      const uint64_t wide = static_cast<uint64_t>(c) << W | v;
      const uint64_t all = (uint64_t{1} << (W + 1)) - 1;
      const uint64_t rot = LEFT ? ((wide << r) | (wide >> (W + 1 - r))) & all
                                : ((wide >> r) | (wide << (W + 1 - r))) & all;
      res = static_cast<uint32_t>(rot) & mask;
      c = static_cast<uint32_t>(rot >> W) & 1;
    }
    R.x_flag = c;
  }
  R.ccr_flags = nz_flags<S>(res) | (c ? CF : 0) | (vflag ? VF : 0);
  return res;
}

// Register forms; REGCOUNT: count in the data register of bits 9-11.
template <int KIND, bool LEFT, int S, bool REGCOUNT>
bool op_shift_reg(uint32_t op) {
  const uint32_t reg = op & 7;
  uint32_t n = (op >> 9) & 7;
  if constexpr (REGCOUNT) n = R.d[n] & 63;
  else if (n == 0) n = 8;
  write_dreg<S>(reg, shift_op<KIND, LEFT, S>(R.d[reg], n));
  charge((S == 4 ? 8 : 6) + 2 * static_cast<int>(n));
  return false;
}

// ASL by the immediate count 1.
template <int S>
bool op_asl1(uint32_t op) {
  const uint32_t reg = op & 7;
  write_dreg<S>(reg, shift_op<K_AS, true, S>(R.d[reg], 1));
  charge(8);
  return false;
}

template <int KIND, bool LEFT, int M>
bool op_shift_mem(uint32_t op) {
  rmw<M, 2>(op & 7, [](uint32_t v) { return shift_op<KIND, LEFT, 2>(v, 1); });
  charge(8 + ea_cycles(M, 2));
  return true;
}

}  // namespace

m68000_handler decode_line_e(uint32_t op) {
  const int size = (op >> 6) & 3;
  const bool left = op & 0x100;
  if (size == 3) {
    const int kind = (op >> 9) & 7;
    if (kind > 3) return nullptr;
    return by_int<4>(kind, [&](auto K) {
      return by_mode(decode_mode((op >> 3) & 7, op & 7, 2), [&](auto M) -> m68000_handler {
        if constexpr (!mem_alterable(M)) return nullptr;
        else if (left) return op_shift_mem<K, true, M>;
        else return op_shift_mem<K, false, M>;
      });
    });
  }
  const int kind = (op >> 3) & 3;
  const bool regcount = op & 0x20;
  if (kind == K_AS && left && !regcount && ((op >> 9) & 7) == 1)
    return by_size(size, [&](auto S) -> m68000_handler { return op_asl1<S>; });
  return by_int<4>(kind, [&](auto K) {
    return by_size(size, [&](auto S) -> m68000_handler {
      if (left) return regcount ? op_shift_reg<K, true, S, true> : op_shift_reg<K, true, S, false>;
      return regcount ? op_shift_reg<K, false, S, true> : op_shift_reg<K, false, S, false>;
    });
  });
}

}  // namespace m68k
