// Shared inline machinery of the 68000 opcode handlers: opcode-base fetches,
// effective addresses, bus access, flags and cycle additions. Included only by
// the core's own units (m68000.cpp and the m68kops*.cpp handler units).
//
// Handlers are templates over the operation, the size (1, 2 or 4 bytes) and
// the addressing mode of each operand, so one instantiation serves one opcode
// pattern and decodes nothing but register numbers at run time.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "cpu/m68000/m68000.h"
#include "machine/memory.h"

namespace m68k {

// Addressing modes that select handlers. PI7/PD7 are the byte-size (A7)+ and
// -(A7) operands, which step A7 by 2.
enum Mode : int { DN, AN, AI, PI, PD, DI, IX, AW, AL, PCDI, PCIX, IMM, PI7, PD7, NO_MODE };

constexpr bool is_mem(int m) { return m != DN && m != AN && m != IMM; }

// Cycles an operand adds (byte/word column or long column).
constexpr int ea_cycles(int m, int size) {
  const bool l = size == 4;
  switch (m) {
    case AI: case PI: case PI7: return l ? 8 : 4;
    case PD: case PD7: return l ? 10 : 6;
    case DI: case AW: case PCDI: return l ? 12 : 8;
    case IX: case PCIX: return l ? 14 : 10;
    case AL: return l ? 16 : 12;
    default: return 0;
  }
}

// Decodes mode field `mode` and register field `reg` (6-bit EA), with the
// byte A7 variants when size is 1; NO_MODE for mode 7 with register 5-7.
constexpr int decode_mode(int mode, int reg, int size) {
  if (mode < 7) {
    if (size == 1 && reg == 7 && mode == 3) return PI7;
    if (size == 1 && reg == 7 && mode == 4) return PD7;
    return mode;
  }
  switch (reg) {
    case 0: return AW;
    case 1: return AL;
    case 2: return PCDI;
    case 3: return PCIX;
    case 4: return IMM;
    default: return NO_MODE;
  }
}

constexpr uint32_t size_mask(int s) { return s == 1 ? 0xffu : s == 2 ? 0xffffu : 0xffffffffu; }
constexpr uint32_t size_msb(int s) { return s == 1 ? 0x80u : s == 2 ? 0x8000u : 0x80000000u; }

inline constexpr m68000_context& R = m68000_regs;

// The fetch window, a hot-path value of the core read by every opcode and
// extension-word fetch: the emulated range [lo, lo + len) that the opcode
// base backs with host memory, from `host`, the host address of lo (the
// word at a PC inside is at host + (PC - lo), which the range check has
// computed already); and [handler_lo, handler_lo + handler_len), a range
// whose units a handler serves, fetched through the accessors. A PC in
// neither re-selects the opcode base; m68000_invalidate_opcode_page empties
// both.
struct M68000FetchWindow {
  const uint8_t* host;
  uint32_t lo;
  uint32_t len;
  uint32_t handler_lo;
  uint32_t handler_len;
};
extern M68000FetchWindow m68000_fetch;
// A fetch outside the memory window: re-selects the opcode base, or reads
// through the memory accessors where the PC's units are served by a handler.
uint32_t fetch16_slow(uint32_t pc);

inline uint32_t fetch16() {
  const uint32_t pc = R.pc;
  const uint32_t off = pc - m68000_fetch.lo;
  if (off >= m68000_fetch.len) [[unlikely]]
    return fetch16_slow(pc);
  // An odd PC fetches the word of its even address: no address error here,
  // and the window's even bounds hold.
  uint16_t w;
  std::memcpy(&w, m68000_fetch.host + (off & ~1u), 2);
  R.pc = pc + 2;
  return w;
}
inline uint32_t fetch32() {
  uint32_t hi = fetch16();
  return hi << 16 | fetch16();
}

// Exception processing: stacks SR and `stacked_pc`, enters supervisor mode,
// loads the vector and performs the opcode-page step for the new PC.
void m68000_exception(int vector, uint32_t stacked_pc);
// The status-register write and the condition-code write.
void set_sr(uint32_t sr);
inline void set_ccr(uint32_t c) {
  R.ccr_flags = c & 0x0f;
  R.x_flag = (c >> 4) & 1;
}
inline uint32_t get_ccr() { return (R.x_flag & 1) << 4 | (R.ccr_flags & 0x0f); }
inline bool supervisor() { return (R.sr_high & 0x20) != 0; }
// Opcode-page step for a PC loaded from memory or an effective address.
void jump(uint32_t pc);
// Illegal instruction and privilege violation: the stacked PC is the opcode's.
inline void privilege_violation() { m68000_exception(8, R.pc - 2); }

inline void charge(int cycles) { m68000_cycles_left -= cycles; }

// Bus access, each address masked to 24 bits; the PC is current in R.pc.
template <int S>
inline uint32_t rd(uint32_t a) {
  a &= 0xffffff;
  if constexpr (S == 1) return static_cast<uint32_t>(memory_a24_read_byte(static_cast<int>(a))) & 0xff;
  else if constexpr (S == 2) return static_cast<uint32_t>(memory_a24_read_word(static_cast<int>(a))) & 0xffff;
  else return static_cast<uint32_t>(memory_a24_read_dword(static_cast<int>(a)));
}
template <int S>
inline void wr(uint32_t a, uint32_t v) {
  a &= 0xffffff;
  if constexpr (S == 1) memory_a24_write_byte(static_cast<int>(a), static_cast<int>(v & 0xff));
  else if constexpr (S == 2) memory_a24_write_word(static_cast<int>(a), static_cast<int>(v & 0xffff));
  else memory_a24_write_dword(static_cast<int>(a), static_cast<int>(v));
}

inline uint32_t& reg16(uint32_t i) { return (i & 8) ? R.a[i & 7] : R.d[i & 7]; }

// d8(base,Xn) from the extension word.
inline uint32_t index_ea(uint32_t base) {
  uint32_t ext = fetch16();
  uint32_t x = reg16(ext >> 12);
  if (!(ext & 0x800)) x = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x)));
  return base + x + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ext & 0xff)));
}

inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }
inline uint32_t sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
template <int S>
inline uint32_t sext(uint32_t v) {
  if constexpr (S == 1) return sext8(v);
  else if constexpr (S == 2) return sext16(v);
  else return v;
}

// Address of a memory operand of mode M (register `reg`, size S), with the
// (An)+ / -(An) step applied.
template <int M, int S>
inline uint32_t ea_addr(uint32_t reg) {
  if constexpr (M == AI) return R.a[reg];
  else if constexpr (M == PI || M == PI7) {
    uint32_t r = M == PI7 ? 7 : reg;
    uint32_t a = R.a[r];
    R.a[r] = a + (M == PI7 ? 2 : S);
    return a;
  } else if constexpr (M == PD || M == PD7) {
    uint32_t r = M == PD7 ? 7 : reg;
    R.a[r] -= (M == PD7 ? 2 : S);
    return R.a[r];
  } else if constexpr (M == DI) return R.a[reg] + sext16(fetch16());
  else if constexpr (M == IX) return index_ea(R.a[reg]);
  else if constexpr (M == AW) return sext16(fetch16());
  else if constexpr (M == AL) return fetch32();
  else if constexpr (M == PCDI) {
    uint32_t base = R.pc;
    return base + sext16(fetch16());
  } else if constexpr (M == PCIX) {
    uint32_t base = R.pc;
    return index_ea(base);
  } else {
    static_assert(M == AI, "not a memory mode");
    return 0;
  }
}

// Reads a source operand of mode M at size S (register low bits, immediate,
// or memory).
template <int M, int S>
inline uint32_t read_src(uint32_t reg) {
  if constexpr (M == DN) return R.d[reg] & size_mask(S);
  else if constexpr (M == AN) return R.a[reg] & size_mask(S);
  else if constexpr (M == IMM) {
    if constexpr (S == 4) return fetch32();
    else return fetch16() & size_mask(S);
  } else return rd<S>(ea_addr<M, S>(reg));
}

template <int S>
inline void write_dreg(uint32_t reg, uint32_t v) {
  if constexpr (S == 4) R.d[reg] = v;
  else R.d[reg] = (R.d[reg] & ~size_mask(S)) | (v & size_mask(S));
}

// Working flags.
constexpr uint32_t CF = 1, VF = 2, ZF = 4, NF = 8;

template <int S>
inline uint32_t nz_flags(uint32_t res) {
  res &= size_mask(S);
  return ((res & size_msb(S)) ? NF : 0) | (res == 0 ? ZF : 0);
}
// N, Z from the result, V and C clear (X untouched).
template <int S>
inline void logic_flags(uint32_t res) { R.ccr_flags = nz_flags<S>(res); }

// Addition d + s + x at size S: sets N Z V C (Z cleared only when
// `keep_z` and the result is zero keeps the old Z) and X.
template <int S, bool KEEP_Z = false>
inline uint32_t add_op(uint32_t d, uint32_t s, uint32_t x) {
  const uint32_t m = size_mask(S), msb = size_msb(S);
  d &= m;
  s &= m;
  uint64_t wide = static_cast<uint64_t>(d) + s + x;
  uint32_t res = static_cast<uint32_t>(wide) & m;
  uint32_t f = 0;
  if (wide >> (S * 8)) f |= CF;
  if ((s ^ res) & (d ^ res) & msb) f |= VF;
  if (res & msb) f |= NF;
  if (res == 0) f |= KEEP_Z ? (R.ccr_flags & ZF) : ZF;
  R.ccr_flags = f;
  R.x_flag = f & CF;
  return res;
}

// Subtraction d - s - x; C is the borrow. SET_X false leaves X (CMP).
template <int S, bool KEEP_Z = false, bool SET_X = true>
inline uint32_t sub_op(uint32_t d, uint32_t s, uint32_t x) {
  const uint32_t m = size_mask(S), msb = size_msb(S);
  d &= m;
  s &= m;
  uint64_t wide = static_cast<uint64_t>(d) - s - x;
  uint32_t res = static_cast<uint32_t>(wide) & m;
  uint32_t f = 0;
  if ((wide >> (S * 8)) & 1) f |= CF;
  if ((s ^ d) & (res ^ d) & msb) f |= VF;
  if (res & msb) f |= NF;
  if (res == 0) f |= KEEP_Z ? (R.ccr_flags & ZF) : ZF;
  R.ccr_flags = f;
  if constexpr (SET_X) R.x_flag = f & CF;
  return res;
}

// Condition test on the working flags (condition codes 0-15).
inline bool cond(uint32_t cc) {
  const uint32_t f = R.ccr_flags;
  const bool c = f & CF, v = f & VF, z = f & ZF, n = f & NF;
  switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !c && !z;
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
  }
}


// Read-modify-write of a destination operand of mode M at size S: `f` maps
// the old value to the new one.
template <int M, int S, typename F>
inline void rmw(uint32_t reg, F&& f) {
  if constexpr (M == DN) {
    write_dreg<S>(reg, f(R.d[reg] & size_mask(S)));
  } else {
    const uint32_t a = ea_addr<M, S>(reg);
    const uint32_t v = rd<S>(a);
    wr<S>(a, f(v));
  }
}

// Writes a destination operand (data register bits or memory).
template <int M, int S>
inline void write_dst(uint32_t reg, uint32_t v) {
  if constexpr (M == DN) write_dreg<S>(reg, v);
  else wr<S>(ea_addr<M, S>(reg), v);
}


// Extension words of an operand of mode M at size S.
constexpr int ext_words(int m, int s) {
  switch (m) {
    case DI: case IX: case AW: case PCDI: case PCIX: return 1;
    case AL: return 2;
    case IMM: return s == 4 ? 2 : 1;
    default: return 0;
  }
}

// Decimal addition and subtraction of bytes with X; the carry comes back in
// `carry`.
inline uint32_t bcd_add(uint32_t d, uint32_t s, uint32_t x, bool& carry) {
  const uint32_t sum = d + s + x;
  const uint32_t b = sum & 0xff;
  const bool c = sum > 0xff;
  const bool h = (d & 0xf) + (s & 0xf) + x > 0xf;
  uint32_t r = b;
  if ((b & 0xf) > 9 || h) r = (r + 6) & 0xff;
  if (b > 0x99 || c) {
    r = (r + 0x60) & 0xff;
    carry = true;
  } else {
    carry = false;
  }
  return r;
}

inline uint32_t bcd_sub(uint32_t d, uint32_t s, uint32_t x, bool& carry) {
  const uint32_t b = (d - s - x) & 0xff;
  const bool c = s + x > d;
  const bool h = (s & 0xf) + x > (d & 0xf);
  uint32_t r = b;
  bool k = false;
  if ((b & 0xf) > 9 || h) {
    k = c || b < 6;
    r = (r - 6) & 0xff;
  }
  if (b > 0x99 || c) {
    r = (r - 0x60) & 0xff;
    carry = true;
  } else {
    carry = k;
  }
  return r;
}

// Flags of ABCD and SBCD: C and X from the carry, Z cleared by a non-zero
// result, N cleared, V kept.
inline void bcd_flags(uint32_t r, bool carry) {
  uint32_t f = R.ccr_flags & (ZF | VF);
  if (r) f &= ~ZF;
  if (carry) f |= CF;
  R.ccr_flags = f;
  R.x_flag = carry ? 1 : 0;
}

// Handler selection: calls f(std::integral_constant<int, I>) for the I equal
// to the run-time value v in [0, N), so decoders turn opcode fields into
// template arguments; each f returns a handler or nullptr.
template <int N, typename F>
inline m68000_handler by_int(int v, F&& f) {
  return [&]<int... I>(std::integer_sequence<int, I...>) {
    m68000_handler r = nullptr;
    ((v == I ? (r = f(std::integral_constant<int, I>{}), 0) : 0), ...);
    return r;
  }(std::make_integer_sequence<int, N>{});
}
template <typename F>
inline m68000_handler by_mode(int m, F&& f) { return by_int<NO_MODE>(m, f); }
// Size field 0, 1, 2 -> 1, 2, 4 bytes.
template <typename F>
inline m68000_handler by_size(int field, F&& f) {
  switch (field) {
    case 0: return f(std::integral_constant<int, 1>{});
    case 1: return f(std::integral_constant<int, 2>{});
    case 2: return f(std::integral_constant<int, 4>{});
    default: return nullptr;
  }
}

// Mode sets.
constexpr bool data_alterable(int m) { return m == DN || (is_mem(m) && m != PCDI && m != PCIX); }
constexpr bool mem_alterable(int m) { return m != DN && data_alterable(m); }
constexpr bool control_mode(int m) { return m == AI || m == DI || m == IX || m == AW || m == AL || m == PCDI || m == PCIX; }
constexpr bool a7_variant(int m) { return m == PI7 || m == PD7; }
// A byte A7 variant only exists at size 1.
constexpr bool size_ok(int m, int s) { return !a7_variant(m) || s == 1; }

// Handler tables are built from index sequences over template parameters.
// Each handler unit supplies the decoder for its opcode lines; nullptr means
// the opcode is illegal.
m68000_handler decode_line0(uint32_t op);
m68000_handler decode_move(uint32_t op);
m68000_handler decode_line4(uint32_t op);
m68000_handler decode_line5(uint32_t op);
m68000_handler decode_line67(uint32_t op);
m68000_handler decode_line8to_d(uint32_t op);
m68000_handler decode_line_e(uint32_t op);

}  // namespace m68k
