// Internal to the Z80 core: the module state shared by its translation units
// (z80.cpp: loop, base opcodes, interrupts, interface; z80_prefixed.cpp: the
// CB, ED, DD, FD and DD/FD CB tables; z80_tables.cpp: flag and cycle tables)
// and the inline helpers every instruction uses.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/fetch_window.h"
#include "cpu/z80/z80.h"
#include "machine/memory.h"

namespace z80_core {

constexpr uint8_t CF = 0x01, NF = 0x02, PF = 0x04, VF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20,
                  ZF = 0x40, SF = 0x80;

extern Z80Context z80;
// (IX+d) / (IY+d) of the running instruction; read by the DD/FD CB operations.
extern uint16_t z80_ea;
extern bool z80_idle_detection;

// Flags of a result byte: S and Z; S, Z and P; after INC; after DEC.
extern const std::array<uint8_t, 256> flags_sz;
extern const std::array<uint8_t, 256> flags_szp;
extern const std::array<uint8_t, 256> flags_inc;
extern const std::array<uint8_t, 256> flags_dec;
// (N << 10) | (H << 9) | (C << 8) | A → new A << 8 | new F.
extern const std::array<uint16_t, 2048> daa_table;

extern const std::array<uint8_t, 256> cycles_base;
extern const std::array<uint8_t, 256> cycles_cb;
extern const std::array<uint8_t, 256> cycles_ed;
extern const std::array<uint8_t, 256> cycles_xy;
extern const std::array<uint8_t, 256> cycles_xycb;

using Z80Handler = void (*)();
extern const std::array<Z80Handler, 256> handlers_base;
extern const std::array<Z80Handler, 256> handlers_cb;
extern const std::array<Z80Handler, 256> handlers_ed;
extern const std::array<Z80Handler, 256> handlers_dd;
extern const std::array<Z80Handler, 256> handlers_fd;
extern const std::array<Z80Handler, 256> handlers_xycb;

extern FetchWindow op_window;
extern FetchWindow arg_window;
uint8_t z80_op_byte_slow(uint32_t address);
uint8_t z80_arg_byte_slow(uint32_t address);

inline uint8_t op_byte(uint32_t address) {
  if (__builtin_expect(memory_opcode_base == op_window.base && address - op_window.lo < op_window.len, 1))
    return memory_opcode_base[address];
  return z80_op_byte_slow(address);
}
inline uint8_t arg_byte(uint32_t address) {
  if (__builtin_expect(memory_argument_base == arg_window.base && address - arg_window.lo < arg_window.len, 1))
    return memory_argument_base[address];
  return z80_arg_byte_slow(address);
}

// Opcode fetch: byte at PC through the opcode base; PC advances (R is the caller's).
inline uint8_t fetch_op() {
  uint16_t pc = z80.pc.w;
  z80.pc.w = static_cast<uint16_t>(pc + 1);
  return op_byte(pc);
}
inline uint8_t fetch_arg() {
  uint16_t pc = z80.pc.w;
  z80.pc.w = static_cast<uint16_t>(pc + 1);
  return arg_byte(pc);
}
inline uint16_t fetch_arg16() {
  uint16_t pc = z80.pc.w;
  z80.pc.w = static_cast<uint16_t>(pc + 2);
  uint16_t lo = arg_byte(pc);
  return static_cast<uint16_t>(lo | (arg_byte(static_cast<uint16_t>(pc + 1)) << 8));
}

inline uint8_t rm(uint32_t address) { return static_cast<uint8_t>(memory_a16_read_byte(static_cast<int>(address & 0xffff))); }
inline void wm(uint32_t address, uint8_t value) { memory_a16_write_byte(static_cast<int>(address & 0xffff), value); }
inline uint16_t rm16(uint32_t address) {
  uint16_t lo = rm(address);
  return static_cast<uint16_t>(lo | (rm(address + 1) << 8));
}
inline void wm16(uint32_t address, uint16_t value) {
  wm(address, static_cast<uint8_t>(value));
  wm(address + 1, static_cast<uint8_t>(value >> 8));
}
inline void push(uint16_t value) {
  z80.sp.w = static_cast<uint16_t>(z80.sp.w - 2);
  wm16(z80.sp.w, value);
}
inline uint16_t pop() {
  uint16_t v = rm16(z80.sp.w);
  z80.sp.w = static_cast<uint16_t>(z80.sp.w + 2);
  return v;
}

// Refreshes the opcode base when PC's level-1 read entry is not the cached one.
void z80_change_pc_refresh();
inline void change_pc(uint16_t pc) {
  z80.pc.w = pc;
  z80_change_pc_refresh();
}

void z80_log_illegal_prefix();

// RETI: the device that was in service hears of the return.
void z80_reti_notify(int device);

// 8-bit arithmetic and logic on A.
inline void alu_add(uint8_t v) {
  unsigned a = z80.af.b.h, r = a + v;
  z80.af.b.l = static_cast<uint8_t>(flags_sz[r & 0xff] | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) |
                                    (((v ^ a ^ 0x80) & (v ^ r) & 0x80) >> 5));
  z80.af.b.h = static_cast<uint8_t>(r);
}
inline void alu_adc(uint8_t v) {
  unsigned a = z80.af.b.h, r = a + v + (z80.af.b.l & CF);
  z80.af.b.l = static_cast<uint8_t>(flags_sz[r & 0xff] | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) |
                                    (((v ^ a ^ 0x80) & (v ^ r) & 0x80) >> 5));
  z80.af.b.h = static_cast<uint8_t>(r);
}
inline uint8_t alu_sub_flags(unsigned a, unsigned v, unsigned r) {
  return static_cast<uint8_t>(NF | flags_sz[r & 0xff] | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) |
                              (((v ^ a) & (a ^ r) & 0x80) >> 5));
}
inline void alu_sub(uint8_t v) {
  unsigned a = z80.af.b.h, r = a - v;
  z80.af.b.l = alu_sub_flags(a, v, r);
  z80.af.b.h = static_cast<uint8_t>(r);
}
inline void alu_sbc(uint8_t v) {
  unsigned a = z80.af.b.h, r = a - v - (z80.af.b.l & CF);
  z80.af.b.l = alu_sub_flags(a, v, r);
  z80.af.b.h = static_cast<uint8_t>(r);
}
inline void alu_cp(uint8_t v) {
  unsigned a = z80.af.b.h, r = a - v;
  z80.af.b.l = alu_sub_flags(a, v, r);
}
inline void alu_and(uint8_t v) {
  z80.af.b.h &= v;
  z80.af.b.l = static_cast<uint8_t>(flags_szp[z80.af.b.h] | HF);
}
inline void alu_xor(uint8_t v) {
  z80.af.b.h ^= v;
  z80.af.b.l = flags_szp[z80.af.b.h];
}
inline void alu_or(uint8_t v) {
  z80.af.b.h |= v;
  z80.af.b.l = flags_szp[z80.af.b.h];
}
inline uint8_t alu_inc(uint8_t v) {
  uint8_t r = static_cast<uint8_t>(v + 1);
  z80.af.b.l = static_cast<uint8_t>((z80.af.b.l & CF) | flags_inc[r]);
  return r;
}
inline uint8_t alu_dec(uint8_t v) {
  uint8_t r = static_cast<uint8_t>(v - 1);
  z80.af.b.l = static_cast<uint8_t>((z80.af.b.l & CF) | flags_dec[r]);
  return r;
}
inline uint16_t alu_add16(uint16_t a, uint16_t v) {
  uint32_t r = static_cast<uint32_t>(a) + v;
  z80.af.b.l = static_cast<uint8_t>((z80.af.b.l & (SF | ZF | PF)) | ((r >> 16) & CF) | (((a ^ v ^ r) >> 8) & HF));
  return static_cast<uint16_t>(r);
}

// Registers by their 3-bit code: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6 is (HL)).
template <unsigned N>
inline uint8_t& reg8() {
  static_assert(N < 8 && N != 6);
  if constexpr (N == 0) return z80.bc.b.h;
  else if constexpr (N == 1) return z80.bc.b.l;
  else if constexpr (N == 2) return z80.de.b.h;
  else if constexpr (N == 3) return z80.de.b.l;
  else if constexpr (N == 4) return z80.hl.b.h;
  else if constexpr (N == 5) return z80.hl.b.l;
  else return z80.af.b.h;
}
// Operand by its 3-bit code, 6 being the byte at (HL), read or written once.
template <unsigned N>
inline uint8_t get_r() {
  if constexpr (N == 6) return rm(z80.hl.w);
  else return reg8<N>();
}
template <unsigned N>
inline void set_r(uint8_t v) {
  if constexpr (N == 6) wm(z80.hl.w, v);
  else reg8<N>() = v;
}
// Register pairs by their 2-bit code: 0 BC, 1 DE, 2 HL, 3 SP.
template <unsigned N>
inline uint16_t& reg16() {
  static_assert(N < 4);
  if constexpr (N == 0) return z80.bc.w;
  else if constexpr (N == 1) return z80.de.w;
  else if constexpr (N == 2) return z80.hl.w;
  else return z80.sp.w;
}
// Condition codes: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M.
template <unsigned N>
inline bool condition() {
  constexpr uint8_t flag = (N < 2) ? ZF : (N < 4) ? CF : (N < 6) ? PF : SF;
  return ((z80.af.b.l & flag) != 0) == ((N & 1) != 0);
}

// Operations selected by the byte after CB (and the last byte of DD/FD CB).
inline uint8_t cb_rotate(unsigned op, uint8_t v) {
  uint8_t r, c;
  switch (op & 7) {
    case 0: r = static_cast<uint8_t>((v << 1) | (v >> 7)); c = v >> 7; break;          // RLC
    case 1: r = static_cast<uint8_t>((v >> 1) | (v << 7)); c = v & 1; break;           // RRC
    case 2: r = static_cast<uint8_t>((v << 1) | (z80.af.b.l & CF)); c = v >> 7; break; // RL
    case 3: r = static_cast<uint8_t>((v >> 1) | ((z80.af.b.l & CF) << 7)); c = v & 1; break;  // RR
    case 4: r = static_cast<uint8_t>(v << 1); c = v >> 7; break;                       // SLA
    case 5: r = static_cast<uint8_t>((v & 0x80) | (v >> 1)); c = v & 1; break;         // SRA
    case 6: r = static_cast<uint8_t>((v << 1) | 1); c = v >> 7; break;                 // SLL
    default: r = static_cast<uint8_t>(v >> 1); c = v & 1; break;                       // SRL
  }
  z80.af.b.l = static_cast<uint8_t>(flags_szp[r] | c);
  return r;
}
inline void cb_bit(unsigned bit, uint8_t v) {
  z80.af.b.l = static_cast<uint8_t>((z80.af.b.l & CF) | HF | flags_sz[v & (1u << bit)]);
}

}  // namespace z80_core
