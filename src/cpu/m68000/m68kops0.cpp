// 68000 handlers of opcode line 0: ORI, ANDI, SUBI, ADDI, EORI, CMPI (with
// their CCR and SR forms), the bit operations and MOVEP.
#include "cpu/m68000/m68kops.h"

namespace m68k {
namespace {

// decode_line0 turns an opcode into a pointer to a template instance whose operation, size and
// mode are constants, or nullptr for an encoding it does not accept. The instance fetches its
// extension words in instruction order, first an immediate or bit number and then address words,
// works on the shared registers in R and charges its cycles. Its result is true after a memory
// operand or a completed SR form and false for plain register work.
enum ImmOp { I_OR = 0, I_AND = 1, I_SUB = 2, I_ADD = 3, I_EOR = 5, I_CMP = 6 };

template <int OP>
inline uint32_t imm_logic(uint32_t d, uint32_t s) {
  if constexpr (OP == I_OR) return d | s;
  else if constexpr (OP == I_AND) return d & s;
  else return d ^ s;
}

template <int OP, int S, int M>
bool op_imm(uint32_t op) {
  // The immediate precedes the operand's own extension words, so it must be fetched before
  // read_src or rmw runs. A byte immediate fills a whole word and only its low half counts: 0x12FF
  // gives 0xFF.
  const uint32_t imm = S == 4 ? fetch32() : fetch16() & size_mask(S);
  const uint32_t reg = op & 7;
  if constexpr (OP == I_CMP) {
    sub_op<S, false, false>(read_src<M, S>(reg), imm, 0);
    if constexpr (M == DN) charge(S == 4 ? 14 : 8);
    else charge((S == 4 ? 12 : 8) + ea_cycles(M, S));
  } else {
    rmw<M, S>(reg, [imm](uint32_t d) {
      if constexpr (OP == I_ADD) return add_op<S>(d, imm, 0);
      else if constexpr (OP == I_SUB) return sub_op<S>(d, imm, 0);
      else {
        const uint32_t r = imm_logic<OP>(d, imm);
        logic_flags<S>(r);
        return r;
      }
    });
    if constexpr (M == DN) charge(S == 4 ? (OP == I_AND ? 14 : 16) : 8);
    else charge((S == 4 ? 20 : 12) + ea_cycles(M, S));
  }
  return is_mem(M);
}

template <int OP>
bool op_imm_ccr(uint32_t) {
  const uint32_t imm = fetch16() & 0xff;
  // Five flag bits exist, so the rest are masked off: CCR 0x04 ORed with 0xE1 gives 0xE5 and is
  // stored as 0x05.
  set_ccr(imm_logic<OP>(get_ccr(), imm) & 0x1f);
  charge(20);
  return false;
}

template <int OP>
bool op_imm_sr(uint32_t) {
  // Tested first, so that in user mode the immediate is neither fetched nor applied.
  if (!supervisor()) {
    privilege_violation();
    charge(20);
    return false;
  }
  const uint32_t imm = fetch16();
  set_sr(imm_logic<OP>(m68000_get_sr(), imm));
  charge(20);
  return true;
}

// The CMPI encodings with a CCR or SR destination: the immediate is
// consumed and the status register is left as it was.
bool op_cmpi_ccr(uint32_t) {
  fetch16();
  charge(20);
  return false;
}

bool op_cmpi_sr(uint32_t) {
  if (!supervisor()) {
    privilege_violation();
    charge(20);
    return false;
  }
  fetch16();
  charge(20);
  return true;
}

enum BitOp { B_TST = 0, B_CHG = 1, B_CLR = 2, B_SET = 3 };

template <int OP>
inline uint32_t bit_apply(uint32_t v, uint32_t mask) {
  if constexpr (OP == B_CHG) return v ^ mask;
  else if constexpr (OP == B_CLR) return v & ~mask;
  else return v | mask;
}

template <int OP, bool STATIC, int M>
bool op_bit(uint32_t op) {
  uint32_t bit = STATIC ? fetch16() : R.d[(op >> 9) & 7];
  const uint32_t reg = op & 7;
  if constexpr (M == DN) {
    // A data register takes the bit number modulo 32, memory takes it modulo 8: number 13 selects
    // bit 13 of Dn but bit 5 of a memory byte.
    const uint32_t mask = 1u << (bit & 31);
    const uint32_t v = R.d[reg];
    // Z reports the bit as it was before the change, so it comes from the old value; the other
    // flags stay as they were.
    R.ccr_flags = (R.ccr_flags & ~ZF) | ((v & mask) ? 0 : ZF);
    if constexpr (OP != B_TST) R.d[reg] = bit_apply<OP>(v, mask);
    constexpr int base = OP == B_TST ? 6 : OP == B_CLR ? 10 : 8;
    charge(base + (STATIC ? 4 : 0));
  } else {
    const uint32_t mask = 1u << (bit & 7);
    // One address serves both the read and the write, so a register step in the mode happens once.
    const uint32_t a = ea_addr<M, 1>(reg);
    const uint32_t v = rd<1>(a);
    R.ccr_flags = (R.ccr_flags & ~ZF) | ((v & mask) ? 0 : ZF);
    if constexpr (OP != B_TST) wr<1>(a, bit_apply<OP>(v, mask));
    constexpr int base = OP == B_TST ? 4 : 8;
    charge(base + (STATIC ? 4 : 0) + ea_cycles(M, 1));
  }
  return is_mem(M);
}

// Bit 0 of KIND picks long over word, bit 1 picks register to memory. Bytes use every second
// address, highest byte first: 0x11223344 written at 0x1001 puts 0x11, 0x22, 0x33 and 0x44 at
// 0x1001, 0x1003, 0x1005 and 0x1007.
template <int KIND>
bool op_movep(uint32_t op) {
  const uint32_t dx = (op >> 9) & 7;
  const uint32_t a = (R.a[op & 7] + sext16(fetch16())) & 0xffffff;
  if constexpr (KIND == 0) {
    uint32_t v = rd<1>(a) << 8;
    v |= rd<1>(a + 2);
    R.d[dx] = (R.d[dx] & 0xffff0000u) | v;
  } else if constexpr (KIND == 1) {
    uint32_t v = rd<1>(a) << 24;
    v |= rd<1>(a + 2) << 16;
    v |= rd<1>(a + 4) << 8;
    v |= rd<1>(a + 6);
    R.d[dx] = v;
  } else if constexpr (KIND == 2) {
    const uint32_t v = R.d[dx];
    wr<1>(a, v >> 8);
    wr<1>(a + 2, v);
  } else {
    const uint32_t v = R.d[dx];
    wr<1>(a, v >> 24);
    wr<1>(a + 2, v >> 16);
    wr<1>(a + 4, v >> 8);
    wr<1>(a + 6, v);
  }
  charge(KIND & 1 ? 36 : 28);
  return true;
}

// PC-relative operands are open to the test alone, because the other three operations write back.
constexpr bool bit_mode_ok(int op, int m) {
  if (m == AN || m == IMM || m == NO_MODE) return false;
  if (m == PCDI || m == PCIX) return op == B_TST;
  return true;
}

m68000_handler decode_bit(uint32_t op, bool is_static) {
  const int m = decode_mode((op >> 3) & 7, op & 7, 1);
  return by_int<4>((op >> 6) & 3, [&](auto O) {
    return by_mode(m, [&](auto M) -> m68000_handler {
      if constexpr (!bit_mode_ok(O, M)) return nullptr;
      else if (is_static) return op_bit<O, true, M>;
      else return op_bit<O, false, M>;
    });
  });
}

}  // namespace

m68000_handler decode_line0(uint32_t op) {
  if (op & 0x100) {
    if (((op >> 3) & 7) == 1)
      return by_int<4>((op >> 6) & 3, [&](auto K) -> m68000_handler { return op_movep<K>; });
    return decode_bit(op, false);
  }
  const int opnum = (op >> 9) & 7;
  if (opnum == 4) return decode_bit(op, true);
  if (opnum == 7) return nullptr;
  const int size = (op >> 6) & 3;
  // As an operand these mode bits would be an immediate destination. They select CCR at byte size
  // and SR at word size instead, so they are caught before the general decoding.
  if ((op & 0x3f) == 0x3c) {
    if (size == 0) {
      switch (opnum) {
        case I_OR: return op_imm_ccr<I_OR>;
        case I_AND: return op_imm_ccr<I_AND>;
        case I_EOR: return op_imm_ccr<I_EOR>;
        case I_CMP: return op_cmpi_ccr;
        default: return nullptr;
      }
    }
    if (size == 1) {
      switch (opnum) {
        case I_OR: return op_imm_sr<I_OR>;
        case I_AND: return op_imm_sr<I_AND>;
        case I_EOR: return op_imm_sr<I_EOR>;
        case I_CMP: return op_cmpi_sr;
        default: return nullptr;
      }
    }
    return nullptr;
  }
  return by_int<7>(opnum, [&](auto O) -> m68000_handler {
    if constexpr (O == 4) return nullptr;
    else
      return by_size(size, [&](auto S) {
        const int m = decode_mode((op >> 3) & 7, op & 7, S);
        return by_mode(m, [&](auto M) -> m68000_handler {
          if constexpr (!data_alterable(M) || !size_ok(M, S)) return nullptr;
          else return op_imm<O, S, M>;
        });
      });
  });
}

}  // namespace m68k
