// 68000 handlers of opcode line 4: single-operand instructions, status
// register moves, NBCD, CHK, LEA, PEA, MOVEM, LINK, UNLK and program control.
#include "cpu/m68000/m68kops.h"

namespace m68k {
namespace {

// decode_line4 splits on bit 8, then on bits 9-11 and the size field, and returns an instance for
// the operand's mode or nullptr; operand-free and register-only control instructions go through
// decode_misc. The handlers share R, where X is held in x_flag apart from the other flags in
// ccr_flags. Privileged handlers test supervisor() before they act. The bool they return matters
// for interrupts: as op_stop shows, true lets the epilogue take a pending one.
enum UnaryOp { U_NEGX, U_CLR, U_NEG, U_NOT, U_TST };

template <int OP, int S, int M>
bool op_unary(uint32_t op) {
  const uint32_t reg = op & 7;
  if constexpr (OP == U_CLR) {
    write_dst<M, S>(reg, 0);
    // Sets Z and clears N, V and C in one store; X lives in x_flag and survives.
    R.ccr_flags = ZF;
  } else if constexpr (OP == U_TST) {
    logic_flags<S>(read_src<M, S>(reg));
  } else {
    rmw<M, S>(reg, [](uint32_t v) {
      if constexpr (OP == U_NEGX) return sub_op<S, true>(0, v, R.x_flag & 1);
      else if constexpr (OP == U_NEG) return sub_op<S>(0, v, 0);
      else {
        const uint32_t r = ~v & size_mask(S);
        logic_flags<S>(r);
        return r;
      }
    });
  }
  if constexpr (OP == U_TST) charge(4 + ea_cycles(M, S));
  else charge((S == 4 ? 6 : 4) + ea_cycles(M, S));
  return is_mem(M);
}

template <int M>
bool op_tas(uint32_t op) {
  const uint32_t reg = op & 7;
  rmw<M, 1>(reg, [](uint32_t v) {
    // The flags describe the byte before bit 7 is set, which is how a program learns whether the
    // lock was free.
    logic_flags<1>(v);
    return v | 0x80;
  });
  charge(M == DN ? 4 : 14 + ea_cycles(M, 1));
  return is_mem(M);
}

bool op_ext_w(uint32_t op) {
  uint32_t& d = R.d[op & 7];
  // Only the low word changes: 0x12340080 becomes 0x1234FF80.
  d = (d & 0xffff0000u) | (sext8(d) & 0xffff);
  logic_flags<2>(d);
  charge(4);
  return false;
}

bool op_ext_l(uint32_t op) {
  uint32_t& d = R.d[op & 7];
  d = sext16(d);
  logic_flags<4>(d);
  charge(4);
  return false;
}

bool op_swap(uint32_t op) {
  uint32_t& d = R.d[op & 7];
  d = (d >> 16) | (d << 16);
  logic_flags<4>(d);
  charge(4);
  return false;
}

template <bool CCR_ONLY, int M>
bool op_move_from_sr(uint32_t op) {
  write_dst<M, 2>(op & 7, CCR_ONLY ? get_ccr() : m68000_get_sr());
  charge(M == DN ? 6 : 8 + ea_cycles(M, 2));
  return is_mem(M);
}

template <int M>
bool op_move_to_ccr(uint32_t op) {
  set_ccr(read_src<M, 2>(op & 7));
  charge(12 + ea_cycles(M, 2));
  return is_mem(M);
}

template <int M>
bool op_move_to_sr(uint32_t op) {
  // In user mode the source is not read, so its extension words and any register step are left
  // undone.
  if (!supervisor()) {
    privilege_violation();
  } else {
    set_sr(read_src<M, 2>(op & 7));
  }
  charge(12 + ea_cycles(M, 2));
  return true;
}

template <int M>
bool op_nbcd(uint32_t op) {
  const uint32_t reg = op & 7;
  bool carry = false;
  // b is the plain binary negation, kept to derive V, which is set when bit 7 is on in b but off
  // in the decimal result. For v = 0x70 with X clear, b is 0x90 and r is 0x30, so V and C are set.
  auto compute = [&carry](uint32_t v) {
    const uint32_t b = (0u - v - (R.x_flag & 1)) & 0xff;
    const uint32_t r = bcd_sub(0, v, R.x_flag & 1, carry);
    // A nonzero result clears Z but a zero result never sets it. If Z is set before a chain of
    // bytes, it ends up telling whether the whole number is zero.
    uint32_t f = R.ccr_flags & ZF;
    if (r) f = 0;
    if (carry) f |= CF;
    if (r & 0x80) f |= NF;
    if (b & ~r & 0x80) f |= VF;
    R.ccr_flags = f;
    R.x_flag = carry ? 1 : 0;
    return r;
  };
  if constexpr (M == IMM) {
    compute(fetch16() & 0xff);
  } else if constexpr (M == DN) {
    write_dreg<1>(reg, compute(R.d[reg] & 0xff));
  } else {
    const uint32_t a = ea_addr<M, 1>(reg);
    const uint32_t v = rd<1>(a);
    wr<1>(a, compute(v));
  }
  charge(M == DN ? 6 : 8 + ea_cycles(M, 1));
  return is_mem(M);
}

template <int M>
bool op_chk(uint32_t op) {
  // The value passes from 0 up to and including the signed bound: 4 against 4 passes, 5 against 4
  // traps. N tells the exception handler which side failed, set below zero and cleared above the
  // bound.
  const int32_t v = static_cast<int16_t>(R.d[(op >> 9) & 7]);
  charge(10 + ea_cycles(M, 2));
  if (v < 0) {
    // The bound is not read: step over its extension words only.
    R.pc += 2 * ext_words(M, 2);
    R.ccr_flags |= NF;
    m68000_exception(6, R.pc);
    return false;
  }
  const int32_t bound = static_cast<int16_t>(read_src<M, 2>(op & 7));
  if (v > bound) {
    R.ccr_flags &= ~NF;
    m68000_exception(6, R.pc);
  }
  return is_mem(M);
}

constexpr int lea_cycles(int m) {
  switch (m) {
    case AI: return 12;
    case DI: return 20;
    case IX: return 26;
    case AW: return 20;
    case AL: return 24;
    case PCDI: return 20;
    default: return 22;  // PCIX
  }
}

template <int M>
bool op_lea(uint32_t op) {
  R.a[(op >> 9) & 7] = ea_addr<M, 4>(op & 7);
  charge(lea_cycles(M));
  return false;
}

template <int M>
bool op_pea(uint32_t op) {
  // Resolved before A7 drops, so an A7-based operand sees the old pointer: with A7 = 0x1000, PEA
  // 4(A7) writes 0x1004 at 0xFFC.
  const uint32_t ea = ea_addr<M, 4>(op & 7);
  R.a[7] -= 4;
  wr<4>(R.a[7], ea);
  charge(lea_cycles(M) + 8);
  return true;
}

constexpr int movem_base_to_mem(int m) {
  switch (m) {
    case AI: return 16;
    case PD: return 8;
    case DI: case AW: return 24;
    default: return 28;  // IX, AL
  }
}
constexpr int movem_base_to_reg(int m) {
  switch (m) {
    case AI: return 16;
    case PI: return 0;
    case DI: case AW: case PCDI: return 24;
    case PCIX: return 26;
    default: return 28;  // IX, AL
  }
}

template <int S, int M>
bool op_movem_to_mem(uint32_t op) {
  const uint32_t mask = fetch16();
  const uint32_t reg = op & 7;
  constexpr int per = S == 4 ? 8 : 4;
  // Predecrement reads the mask backwards, bit 0 for A7 and bit 15 for D0, and fills memory
  // downwards, so registers lie in the same order as in the other modes. Mask 0x8001 at long size
  // with base 0x1000 puts A7 at 0xFFC and D0 at 0xFF8.
  if constexpr (M == PD) {
    uint32_t a = R.a[reg];
    for (uint32_t i = 0; i < 16; ++i) {
      if (!(mask & (1u << i))) continue;
      a -= S;
      wr<S>(a, reg16(15 - i));
      charge(per);
    }
    // Written back after the loop, so a base register that is in the list is stored with its
    // starting value.
    R.a[reg] = a;
  } else {
    uint32_t a = ea_addr<M, S>(reg);
    for (uint32_t i = 0; i < 16; ++i) {
      if (!(mask & (1u << i))) continue;
      wr<S>(a, reg16(i));
      a += S;
      charge(per);
    }
  }
  charge(movem_base_to_mem(M));
  return true;
}

template <int S, int M>
bool op_movem_to_reg(uint32_t op) {
  const uint32_t mask = fetch16();
  const uint32_t reg = op & 7;
  constexpr int per = S == 4 ? 8 : 4;
  uint32_t a = M == PI ? R.a[reg] : ea_addr<(M == PI ? AI : M), S>(reg);
  for (uint32_t i = 0; i < 16; ++i) {
    if (!(mask & (1u << i))) continue;
    const uint32_t v = rd<S>(a);
    // Word loads are sign-extended to 32 bits, for data registers too: 0x8000 becomes 0xFFFF8000.
    reg16(i) = S == 2 ? sext16(v) : v;
    a += S;
    charge(per);
  }
  // Done last, so the stepped address wins over a value the loop loaded into the base register.
  if constexpr (M == PI) R.a[reg] = a;
  charge(movem_base_to_reg(M));
  return true;
}

bool op_trap(uint32_t op) {
  m68000_exception(32 + static_cast<int>(op & 15), R.pc);
  return false;
}

// With A7 = 0x1000 and displacement -8, the old An is stored at 0xFFC, An becomes 0xFFC and A7
// ends at 0xFF4. For LINK A7 the stored value is the lowered pointer, since the decrement comes
// first.
bool op_link(uint32_t op) {
  const uint32_t disp = sext16(fetch16());
  const uint32_t reg = op & 7;
  R.a[7] -= 4;
  wr<4>(R.a[7], R.a[reg]);
  R.a[reg] = R.a[7];
  R.a[7] += disp;
  charge(16);
  return true;
}

bool op_unlk(uint32_t op) {
  const uint32_t reg = op & 7;
  // Kept because loading An destroys the frame address that A7 is still computed from.
  const uint32_t old = R.a[reg];
  R.a[reg] = rd<4>(old);
  R.a[7] = old + 4;
  charge(12);
  return true;
}

bool op_move_to_usp(uint32_t op) {
  if (!supervisor()) privilege_violation();
  else R.usp = R.a[op & 7];
  charge(4);
  return false;
}

bool op_move_from_usp(uint32_t op) {
  if (!supervisor()) privilege_violation();
  else R.a[op & 7] = R.usp;
  charge(4);
  return false;
}

bool op_reset(uint32_t) {
  if (!supervisor()) privilege_violation();
  charge(132);
  return false;
}

bool op_nop(uint32_t) {
  charge(4);
  return false;
}

bool op_stop(uint32_t) {
  if (!supervisor()) {
    privilege_violation();
    charge(4);
    return false;
  }
  // The new SR must be in place first, because the interrupt test below uses its mask.
  set_sr(fetch16());
  // An interrupt the new mask allows is taken at once by the epilogue.
  if (R.pending & m68000_irq_allowed[R.sr_high & 7]) return true;
  R.pending |= M68000_STOPPED;
  m68000_cycles_left = 0;
  charge(4);
  return false;
}

bool op_rte(uint32_t) {
  if (!supervisor()) {
    privilege_violation();
    charge(20);
    return true;
  }
  // The frame is six bytes, SR at +0 and PC at +2. It is read and A7 raised before set_sr runs,
  // since an SR with the supervisor bit clear makes A7 the user stack pointer.
  const uint32_t sp = R.a[7];
  const uint32_t sr = rd<2>(sp);
  const uint32_t pc = rd<4>(sp + 2);
  R.a[7] = sp + 6;
  set_sr(sr);
  jump(pc);
  charge(20);
  return true;
}

bool op_rts(uint32_t) {
  R.previous_pc = R.pc - 2;
  const uint32_t pc = rd<4>(R.a[7]);
  R.a[7] += 4;
  jump(pc);
  charge(16);
  return true;
}

bool op_trapv(uint32_t) {
  if (R.ccr_flags & VF) m68000_exception(7, R.pc);
  charge(4);
  return false;
}

// Pops the same six-byte frame as RTE but applies just the CCR part, so it needs no privilege
// test.
bool op_rtr(uint32_t) {
  const uint32_t sp = R.a[7];
  const uint32_t ccr = rd<2>(sp);
  const uint32_t pc = rd<4>(sp + 2);
  R.a[7] = sp + 6;
  set_ccr(ccr);
  jump(pc);
  charge(20);
  return true;
}

constexpr int jmp_cycles(int m) {
  switch (m) {
    case AI: return 16;
    case DI: return 22;
    case IX: return 28;
    case AW: return 22;
    case AL: return 26;
    case PCDI: return 22;
    default: return 24;  // PCIX
  }
}

template <int M>
bool op_jsr(uint32_t op) {
  // Resolved first for two reasons: an A7-based operand needs the old pointer, and the PC must be
  // past the extension words when it is pushed as the return address.
  const uint32_t ea = ea_addr<M, 4>(op & 7);
  R.a[7] -= 4;
  wr<4>(R.a[7], R.pc);
  jump(ea);
  charge(jmp_cycles(M) + 8);
  return true;
}

template <int M>
bool op_jmp(uint32_t op) {
  jump(ea_addr<M, 4>(op & 7));
  charge(jmp_cycles(M));
  return false;
}

// Data alterable without An: Dn and the alterable memory modes.
constexpr bool alt_mode(int m) { return data_alterable(m); }
constexpr bool data_mode(int m) { return m != AN && m != NO_MODE; }

// The size field must be below 3; callers branch on 3 beforehand, as it encodes other
// instructions.
template <int OP>
m68000_handler unary_for(int size, uint32_t op) {
  return by_size(size, [&](auto S) {
    return by_mode(decode_mode((op >> 3) & 7, op & 7, S), [&](auto M) -> m68000_handler {
      if constexpr (!alt_mode(M) || !size_ok(M, S)) return nullptr;
      else return op_unary<OP, S, M>;
    });
  });
}

m68000_handler decode_misc(uint32_t op) {
  const uint32_t low = op & 0x3f;
  switch (low >> 3) {
    case 0: case 1: return op_trap;
    case 2: return op_link;
    case 3: return op_unlk;
    case 4: return op_move_to_usp;
    case 5: return op_move_from_usp;
    default: break;
  }
  switch (low) {
    case 0x30: return op_reset;
    case 0x31: return op_nop;
    case 0x32: return op_stop;
    case 0x33: return op_rte;
    case 0x35: return op_rts;
    case 0x36: return op_trapv;
    case 0x37: return op_rtr;
    default: return nullptr;
  }
}

}  // namespace

m68000_handler decode_line4(uint32_t op) {
  const int mode = (op >> 3) & 7, reg = op & 7;
  const int size = (op >> 6) & 3;
  if (op & 0x100) {
    if (size == 3)
      return by_mode(decode_mode(mode, reg, 4), [&](auto M) -> m68000_handler {
        if constexpr (!control_mode(M)) return nullptr;
        else return op_lea<M>;
      });
    if (size == 2)
      return by_mode(decode_mode(mode, reg, 2), [&](auto M) -> m68000_handler {
        if constexpr (!data_mode(M)) return nullptr;
        else return op_chk<M>;
      });
    return nullptr;
  }
  switch ((op >> 9) & 7) {
    case 0:
      if (size < 3) return unary_for<U_NEGX>(size, op);
      return by_mode(decode_mode(mode, reg, 2), [&](auto M) -> m68000_handler {
        if constexpr (!alt_mode(M)) return nullptr;
        else return op_move_from_sr<false, M>;
      });
    case 1:
      if (size < 3) return unary_for<U_CLR>(size, op);
      return by_mode(decode_mode(mode, reg, 2), [&](auto M) -> m68000_handler {
        if constexpr (!alt_mode(M)) return nullptr;
        else return op_move_from_sr<true, M>;
      });
    case 2:
      if (size < 3) return unary_for<U_NEG>(size, op);
      return by_mode(decode_mode(mode, reg, 2), [&](auto M) -> m68000_handler {
        if constexpr (!data_mode(M)) return nullptr;
        else return op_move_to_ccr<M>;
      });
    case 3:
      if (size < 3) return unary_for<U_NOT>(size, op);
      return by_mode(decode_mode(mode, reg, 2), [&](auto M) -> m68000_handler {
        if constexpr (!data_mode(M)) return nullptr;
        else return op_move_to_sr<M>;
      });
    case 4:
      if (size == 0)
        return by_mode(decode_mode(mode, reg, 1), [&](auto M) -> m68000_handler {
          if constexpr (!data_mode(M)) return nullptr;
          else return op_nbcd<M>;
        });
      // A data register cannot be the operand of PEA or MOVEM, so those mode 0 encodings hold SWAP
      // and EXT.
      if (mode == 0) return size == 1 ? op_swap : size == 2 ? op_ext_w : op_ext_l;
      if (size == 1)
        return by_mode(decode_mode(mode, reg, 4), [&](auto M) -> m68000_handler {
          if constexpr (!control_mode(M)) return nullptr;
          else return op_pea<M>;
        });
      // by_int<5> also generates sizes that are not 2 or 4, and these must yield nullptr.
      // PC-relative modes are refused because they cannot be written.
      return by_int<5>(size == 2 ? 2 : 4, [&](auto S) {
        return by_mode(decode_mode(mode, reg, S), [&](auto M) -> m68000_handler {
          if constexpr (S != 2 && S != 4) return nullptr;
          else if constexpr (!(control_mode(M) || M == PD) || M == PCDI || M == PCIX) return nullptr;
          else return op_movem_to_mem<S, M>;
        });
      });
    case 5:
      if (size < 3)
        return by_size(size, [&](auto S) {
          return by_mode(decode_mode(mode, reg, S), [&](auto M) -> m68000_handler {
            if constexpr (!alt_mode(M) || !size_ok(M, S)) return nullptr;
            else return op_unary<U_TST, S, M>;
          });
        });
      // The ILLEGAL opcode 0x4AFC lands here with immediate mode and is turned down by alt_mode.
      return by_mode(decode_mode(mode, reg, 1), [&](auto M) -> m68000_handler {
        if constexpr (!alt_mode(M)) return nullptr;
        else return op_tas<M>;
      });
    case 6:
      if (size < 2) return nullptr;
      return by_int<5>(size == 2 ? 2 : 4, [&](auto S) {
        return by_mode(decode_mode(mode, reg, S), [&](auto M) -> m68000_handler {
          if constexpr (S != 2 && S != 4) return nullptr;
          else if constexpr (!(control_mode(M) || M == PI)) return nullptr;
          else return op_movem_to_reg<S, M>;
        });
      });
    default:
      if (size == 1) return decode_misc(op);
      if (size == 0) return nullptr;
      return by_mode(decode_mode(mode, reg, 4), [&](auto M) -> m68000_handler {
        if constexpr (!control_mode(M)) return nullptr;
        else if (size == 2) return op_jsr<M>;
        else return op_jmp<M>;
      });
  }
}

}  // namespace m68k
