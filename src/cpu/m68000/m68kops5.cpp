// 68000 handlers of opcode lines 5, 6 and 7: ADDQ, SUBQ, Scc, DBcc, BRA,
// BSR, Bcc and MOVEQ.
#include "cpu/m68000/m68kops.h"

namespace m68k {
namespace {

// The two decoders turn the condition, size, mode and displacement form into template arguments,
// leaving registers and small immediates to be extracted at run time. Branches are relative to the
// PC just after the opcode, so handlers save it before they fetch a displacement word. A branch
// not taken must still leave the PC past that word.
template <bool SUB, int S, int M>
bool op_addq(uint32_t op) {
  uint32_t q = (op >> 9) & 7;
  // Adding zero would be useless, so a zero field encodes 8.
  if (q == 0) q = 8;
  const uint32_t reg = op & 7;
  // An address register changes in all 32 bits whatever the size, and no flag is touched.
  if constexpr (M == AN) {
    R.a[reg] = SUB ? R.a[reg] - q : R.a[reg] + q;
    charge(8);
    return false;
  } else {
    rmw<M, S>(reg, [q](uint32_t v) {
      if constexpr (SUB) return sub_op<S>(v, q, 0);
      else return add_op<S>(v, q, 0);
    });
    if constexpr (M == DN) charge(S == 4 ? 8 : 4);
    else charge((S == 4 ? 12 : 8) + ea_cycles(M, S));
    return is_mem(M);
  }
}

template <int CC, int M>
bool op_scc(uint32_t op) {
  const bool t = cond(CC);
  write_dst<M, 1>(op & 7, t ? 0xff : 0);
  if constexpr (M == DN) charge(t ? 6 : 4);
  else charge(8 + ea_cycles(M, 1));
  return is_mem(M);
}

template <int CC>
bool op_dbcc(uint32_t op) {
  // A true condition ends the loop without touching the counter.
  if (cond(CC)) {
    R.pc += 2;
    charge(12);
    return false;
  }
  uint32_t& d = R.d[op & 7];
  // Counting uses the low word alone and stops at -1, so a start value of 3 branches back three
  // times and runs the loop body four times.
  const uint32_t w = (d - 1) & 0xffff;
  d = (d & 0xffff0000u) | w;
  if (w == 0xffff) {
    R.pc += 2;
    charge(12);
    return false;
  }
  const uint32_t base = R.pc;
  R.pc = base + sext16(fetch16());
  charge(10);
  return false;
}

// FORM 0: 8-bit displacement in the opcode; 1: 16-bit word; 2: 32-bit value.
template <int CC, int FORM>
bool op_bcc(uint32_t op) {
  const uint32_t base = R.pc;
  uint32_t disp;
  if constexpr (FORM == 0) disp = sext8(op);
  else if constexpr (FORM == 1) disp = sext16(fetch16());
  else disp = fetch32();
  // Condition 1 is never true, so its encoding serves as BSR. The displacement is already fetched,
  // so the PC pushed is that of the next instruction.
  if constexpr (CC == 1) {
    R.a[7] -= 4;
    wr<4>(R.a[7], R.pc);
    R.pc = base + disp;
    charge(18);
    return true;
  } else {
    if (cond(CC)) {
      R.pc = base + disp;
      charge(10);
    } else {
      charge(FORM == 1 ? 12 : 8);
    }
    return false;
  }
}

bool op_moveq(uint32_t op) {
  const uint32_t v = sext8(op);
  R.d[(op >> 9) & 7] = v;
  logic_flags<4>(v);
  charge(4);
  return false;
}

}  // namespace

m68000_handler decode_line5(uint32_t op) {
  const int size = (op >> 6) & 3;
  const int mode = (op >> 3) & 7, reg = op & 7;
  if (size == 3) {
    return by_int<16>((op >> 8) & 15, [&](auto CC) -> m68000_handler {
      // Scc cannot write to an address register, so mode 1 encodes DBcc.
      if (mode == 1) return op_dbcc<CC>;
      return by_mode(decode_mode(mode, reg, 1), [&](auto M) -> m68000_handler {
        if constexpr (!data_alterable(M)) return nullptr;
        else return op_scc<CC, M>;
      });
    });
  }
  const bool sub = op & 0x100;
  return by_size(size, [&](auto S) {
    return by_mode(decode_mode(mode, reg, S), [&](auto M) -> m68000_handler {
      if constexpr (!(data_alterable(M) || M == AN) || !size_ok(M, S)) return nullptr;
      else if (sub) return op_addq<true, S, M>;
      else return op_addq<false, S, M>;
    });
  });
}

m68000_handler decode_line67(uint32_t op) {
  if (op & 0x1000) return op_moveq;
  const int d = op & 0xff;
  const int form = d == 0 ? 1 : d == 0xff ? 2 : 0;
  return by_int<16>((op >> 8) & 15, [&](auto CC) {
    return by_int<3>(form, [&](auto F) -> m68000_handler { return op_bcc<CC, F>; });
  });
}

}  // namespace m68k
