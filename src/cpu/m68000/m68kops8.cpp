// 68000 handlers of opcode lines 8, 9, B, C and D: OR, AND, EOR, ADD, SUB,
// CMP and their address, extended and memory forms, MULU, MULS, DIVU, DIVS,
// ABCD, SBCD and EXG.
#include "cpu/m68000/m68kops.h"

namespace m68k {
namespace {

enum AluOp { A_ADD, A_SUB, A_CMP, A_OR, A_AND, A_EOR };

// Cycles of the forms with a register destination, by source and size.
constexpr int to_reg_cycles(int m, int s) {
  const bool l = s == 4;
  if (m == DN) return l ? 8 : 4;
  if (m == AN) return l ? 6 : 8;
  if (m == IMM) return l ? 6 : 4;
  return (l ? 6 : 4) + ea_cycles(m, s);
}

// CMP shares this path but drops the difference, so just the flags remain. For SUB and CMP the
// register is the minuend and the source is what gets subtracted.
template <int OP, int S, int M>
bool op_alu_to_d(uint32_t op) {
  const uint32_t s = read_src<M, S>(op & 7);
  const uint32_t reg = (op >> 9) & 7;
  const uint32_t d = R.d[reg];
  if constexpr (OP == A_ADD) write_dreg<S>(reg, add_op<S>(d, s, 0));
  else if constexpr (OP == A_SUB) write_dreg<S>(reg, sub_op<S>(d, s, 0));
  else if constexpr (OP == A_CMP) sub_op<S, false, false>(d, s, 0);
  else {
    const uint32_t r = OP == A_OR ? (d | s) : (d & s);
    logic_flags<S>(r);
    write_dreg<S>(reg, r);
  }
  charge(to_reg_cycles(M, S));
  return is_mem(M);
}

// The whole 32-bit address register takes part whatever the operand size, so a word source is
// sign-extended first: ADDA.W with 0x8000 adds 0xFFFF8000, which lowers the register by 32768.
// ADDA and SUBA leave the flags alone; CMPA compares all 32 bits.
template <int OP, int S, int M>
bool op_alu_to_a(uint32_t op) {
  const uint32_t s = sext<S>(read_src<M, S>(op & 7));
  uint32_t& a = R.a[(op >> 9) & 7];
  if constexpr (OP == A_ADD) a += s;
  else if constexpr (OP == A_SUB) a -= s;
  else sub_op<4, false, false>(a, s, 0);
  charge(to_reg_cycles(M, S));
  return is_mem(M);
}

// Operand order is the reverse of op_alu_to_d: the value m from the effective address is the left
// operand, so SUB computes m - d. The register is copied before rmw runs, so EOR with the same
// data register on both sides still sees the old value.
template <int OP, int S, int M>
bool op_alu_to_ea(uint32_t op) {
  const uint32_t d = R.d[(op >> 9) & 7];
  rmw<M, S>(op & 7, [d](uint32_t m) {
    if constexpr (OP == A_ADD) return add_op<S>(m, d, 0);
    else if constexpr (OP == A_SUB) return sub_op<S>(m, d, 0);
    else {
      const uint32_t r = OP == A_OR ? (m | d) : OP == A_AND ? (m & d) : (m ^ d);
      logic_flags<S>(r);
      return r;
    }
  });
  if constexpr (M == DN) charge(S == 4 ? 12 : 8);
  else charge((S == 4 ? 12 : 8) + ea_cycles(M, S));
  return is_mem(M);
}

// A byte access through A7 moves it by 2, which keeps the stack pointer even; other registers and
// sizes step by the operand size.
inline uint32_t byte_step(uint32_t reg, int s) { return (s == 1 && reg == 7) ? 2 : static_cast<uint32_t>(s); }

// X is sampled before the arithmetic helper replaces it, and it carries the chain from one part of
// a multi-precision number to the next, lowest part first.
template <bool SUB, int S, bool MEM>
bool op_addx(uint32_t op) {
  const uint32_t rx = (op >> 9) & 7, ry = op & 7;
  const uint32_t x = R.x_flag & 1;
  if constexpr (!MEM) {
    const uint32_t d = R.d[rx], s = R.d[ry];
    write_dreg<S>(rx, SUB ? sub_op<S, true>(d, s, x) : add_op<S, true>(d, s, x));
    charge(S == 4 ? 8 : 4);
    return false;
  } else {
    // Source first, then destination. When both fields name the same register it is decremented
    // twice: from A0 = 0x1004, a byte form reads its source at 0x1003 and its destination at
    // 0x1002.
    R.a[ry] -= byte_step(ry, S);
    const uint32_t s = rd<S>(R.a[ry]);
    R.a[rx] -= byte_step(rx, S);
    const uint32_t a = R.a[rx];
    const uint32_t d = rd<S>(a);
    wr<S>(a, SUB ? sub_op<S, true>(d, s, x) : add_op<S, true>(d, s, x));
    charge(S == 4 ? 30 : 18);
    return true;
  }
}

// With rx equal to ry the destination is the element after the source, since the first increment
// is done before the second read. Nothing is written to memory.
template <int S>
bool op_cmpm(uint32_t op) {
  const uint32_t rx = (op >> 9) & 7, ry = op & 7;
  const uint32_t s = rd<S>(R.a[ry]);
  R.a[ry] += byte_step(ry, S);
  const uint32_t d = rd<S>(R.a[rx]);
  R.a[rx] += byte_step(rx, S);
  sub_op<S, false, false>(d, s, 0);
  charge(S == 4 ? 20 : 12);
  return true;
}

// Multiplies the low words and replaces all 32 bits of the register. Neither form can overflow:
// -32768 * -32768 is 0x40000000 and 0xFFFF * 0xFFFF is 0xFFFE0001. The time charged does not
// depend on the operand values.
template <bool SIGNED, int M>
bool op_mul(uint32_t op) {
  const uint32_t s = read_src<M, 2>(op & 7);
  const uint32_t reg = (op >> 9) & 7;
  uint32_t p;
  if constexpr (SIGNED)
    p = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(R.d[reg])) *
                              static_cast<int32_t>(static_cast<int16_t>(s)));
  else
    p = (R.d[reg] & 0xffff) * s;
  R.d[reg] = p;
  logic_flags<4>(p);
  charge(70 + ea_cycles(M, 2));
  return is_mem(M);
}

template <bool SIGNED, int M>
bool op_div(uint32_t op) {
  constexpr int ea = M == IX ? 12 : M == IMM ? 4 : ea_cycles(M, 2);
  constexpr int base = SIGNED ? 150 : 133;
  // Charged before the divisor is read.
  charge(base + ea);
  const uint32_t s = read_src<M, 2>(op & 7);
  const uint32_t reg = (op >> 9) & 7;
  if (s == 0) {
    // Swaps the full division time for the trap's: unsigned, 133 + ea - 95 leaves 38 + ea. The
    // destination register is not touched.
    charge(38 - base);
    m68000_exception(5, R.pc);
    return is_mem(M);
  }
  const uint32_t d = R.d[reg];
  // 64 bits let the signed case 0x80000000 / -1 yield 2147483648, which then fails the range test;
  // in 32 bits that division would be undefined.
  int64_t q, r;
  if constexpr (SIGNED) {
    const int64_t dv = static_cast<int32_t>(d), sv = static_cast<int16_t>(s);
    q = dv / sv;
    // The remainder takes the sign of the dividend: -7 / 2 gives quotient -3 and remainder -1,
    // stored as 0xFFFFFFFD.
    r = dv % sv;
  } else {
    q = d / s;
    r = d % s;
  }
  const bool overflow = SIGNED ? (q < -32768 || q > 32767) : (q > 0xffff);
  if (overflow) {
    // The quotient does not fit in 16 bits, so the register keeps the dividend and V reports it.
    R.ccr_flags = VF | nz_flags<2>(static_cast<uint32_t>(q));
  } else {
    // Remainder in the high word, quotient in the low word: 100000 / 7 is 14285 remainder 5,
    // stored as 0x000537CD.
    R.d[reg] = (static_cast<uint32_t>(r) & 0xffff) << 16 | (static_cast<uint32_t>(q) & 0xffff);
    R.ccr_flags = nz_flags<2>(static_cast<uint32_t>(q));
  }
  return is_mem(M);
}

// Works on one byte, two packed decimal digits, with X as the incoming carry or borrow. The memory
// form predecrements source then destination as op_addx does, and writes back to the saved
// destination address.
template <bool SUB, bool MEM>
bool op_bcd(uint32_t op) {
  const uint32_t rx = (op >> 9) & 7, ry = op & 7;
  const uint32_t x = R.x_flag & 1;
  bool carry = false;
  if constexpr (!MEM) {
    const uint32_t d = R.d[rx] & 0xff, s = R.d[ry] & 0xff;
    const uint32_t r = SUB ? bcd_sub(d, s, x, carry) : bcd_add(d, s, x, carry);
    bcd_flags(r, carry);
    write_dreg<1>(rx, r);
    charge(6);
    return false;
  } else {
    R.a[ry] -= byte_step(ry, 1);
    const uint32_t s = rd<1>(R.a[ry]);
    R.a[rx] -= byte_step(rx, 1);
    const uint32_t a = R.a[rx];
    const uint32_t d = rd<1>(a);
    const uint32_t r = SUB ? bcd_sub(d, s, x, carry) : bcd_add(d, s, x, carry);
    bcd_flags(r, carry);
    wr<1>(a, r);
    charge(18);
    return true;
  }
}

// KIND 0 swaps two data registers, 1 two address registers, 2 data register rx with address
// register ry. All 32 bits move and the flags stay as they were.
template <int KIND>
bool op_exg(uint32_t op) {
  const uint32_t rx = (op >> 9) & 7, ry = op & 7;
  uint32_t& x = KIND == 1 ? R.a[rx] : R.d[rx];
  uint32_t& y = KIND == 0 ? R.d[ry] : R.a[ry];
  const uint32_t t = x;
  x = y;
  y = t;
  charge(6);
  return false;
}

// Sources that OR, AND, multiply and divide accept: an address register is refused.
constexpr bool data_src(int m) { return m != AN && m != NO_MODE; }

template <int OP>
m68000_handler to_d_for(uint32_t op, int size, bool allow_an_byte) {
  return by_size(size, [&](auto S) {
    return by_mode(decode_mode((op >> 3) & 7, op & 7, S), [&](auto M) -> m68000_handler {
      // Decided at compile time, so no handler is instantiated for a size and mode that do not go
      // together.
      if constexpr (!size_ok(M, S)) return nullptr;
      else if constexpr (OP == A_OR || OP == A_AND) {
        if constexpr (!data_src(M)) return nullptr;
        else return op_alu_to_d<OP, S, M>;
      } else {
        if (M == AN && S == 1 && !allow_an_byte) return nullptr;
        return op_alu_to_d<OP, S, M>;
      }
    });
  });
}

template <int OP>
m68000_handler to_a_for(uint32_t op, int s) {
  // Here s is already a byte count, 2 or 4, unlike the two-bit size code the by_size callers pass;
  // the other values by_int covers yield nullptr.
  return by_int<5>(s, [&](auto S) {
    return by_mode(decode_mode((op >> 3) & 7, op & 7, 2), [&](auto M) -> m68000_handler {
      if constexpr ((S != 2 && S != 4) || a7_variant(M)) return nullptr;
      else return op_alu_to_a<OP, S, M>;
    });
  });
}

template <int OP>
m68000_handler to_ea_for(uint32_t op, int size) {
  return by_size(size, [&](auto S) {
    return by_mode(decode_mode((op >> 3) & 7, op & 7, S), [&](auto M) -> m68000_handler {
      if constexpr (!size_ok(M, S)) return nullptr;
      else if constexpr (OP == A_EOR) {
        // EOR may target a data register, as it has no other register form. For the remaining
        // operations register modes are refused, because those encodings belong to ADDX, SUBX,
        // ABCD, SBCD and EXG.
        if constexpr (!data_alterable(M)) return nullptr;
        else return op_alu_to_ea<OP, S, M>;
      } else {
        if constexpr (!mem_alterable(M)) return nullptr;
        else return op_alu_to_ea<OP, S, M>;
      }
    });
  });
}

template <bool SUB>
m68000_handler addx_for(int size, bool mem) {
  return by_size(size, [&](auto S) -> m68000_handler {
    return mem ? op_addx<SUB, S, true> : op_addx<SUB, S, false>;
  });
}

template <bool DIV, bool SIGNED>
m68000_handler muldiv_for(uint32_t op) {
  return by_mode(decode_mode((op >> 3) & 7, op & 7, 2), [&](auto M) -> m68000_handler {
    if constexpr (!data_src(M)) return nullptr;
    else if constexpr (DIV) return op_div<SIGNED, M>;
    else return op_mul<SIGNED, M>;
  });
}

}  // namespace

m68000_handler decode_line8to_d(uint32_t op) {
  const int line = static_cast<int>(op >> 12);
  const int opmode = (op >> 6) & 7;
  const int mode = (op >> 3) & 7;
  // The low two opmode bits are the size code and bit 2 the direction, so opmodes 2 and 6 are both
  // long. Opmodes 3 and 7 carry no size code and must be sorted out before size is used.
  const int size = opmode & 3;
  if (line == 0x8 || line == 0xC) {
    const bool is_and = line == 0xC;
    if (opmode == 3) return is_and ? muldiv_for<false, false>(op) : muldiv_for<true, false>(op);
    if (opmode == 7) return is_and ? muldiv_for<false, true>(op) : muldiv_for<true, true>(op);
    if (opmode == 4 && mode <= 1) {
      if (is_and) return mode ? op_bcd<false, true> : op_bcd<false, false>;
      return mode ? op_bcd<true, true> : op_bcd<true, false>;
    }
    // EXG hides in AND encodings with a register as destination, so it is tested before the
    // general forms: 0xC141 has opmode 5, mode 0 and swaps D0 with D1.
    if (is_and && opmode == 5 && mode == 0) return op_exg<0>;
    if (is_and && opmode == 5 && mode == 1) return op_exg<1>;
    if (is_and && opmode == 6 && mode == 1) return op_exg<2>;
    if (opmode < 3) return is_and ? to_d_for<A_AND>(op, size, false) : to_d_for<A_OR>(op, size, false);
    return is_and ? to_ea_for<A_AND>(op, size) : to_ea_for<A_OR>(op, size);
  }
  if (line == 0x9 || line == 0xD) {
    const bool sub = line == 0x9;
    if (opmode == 3 || opmode == 7) {
      const int s = opmode == 3 ? 2 : 4;
      return sub ? to_a_for<A_SUB>(op, s) : to_a_for<A_ADD>(op, s);
    }
    if (opmode < 3) return sub ? to_d_for<A_SUB>(op, size, false) : to_d_for<A_ADD>(op, size, false);
    // Opmodes 4 to 6 are left here; a register mode means ADDX or SUBX, with mode 1 selecting the
    // predecrement memory form.
    if (mode <= 1) return sub ? addx_for<true>(size, mode == 1) : addx_for<false>(size, mode == 1);
    return sub ? to_ea_for<A_SUB>(op, size) : to_ea_for<A_ADD>(op, size);
  }
  if (line == 0xB) {
    if (opmode == 3) return to_a_for<A_CMP>(op, 2);
    if (opmode == 7) return to_a_for<A_CMP>(op, 4);
    if (opmode < 3) return to_d_for<A_CMP>(op, size, true);
    // Must precede EOR, which shares opmodes 4 to 6: 0xB308 has opmode 4, mode 1 and is CMPM.B
    // (A0)+,(A1)+.
    if (mode == 1) return by_size(size, [&](auto S) -> m68000_handler { return op_cmpm<S>; });
    return to_ea_for<A_EOR>(op, size);
  }
  return nullptr;
}

}  // namespace m68k
