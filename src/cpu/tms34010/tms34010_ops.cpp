// TMS34010 instructions that compute on registers, test, shift, move data
// and change the flow of control or the status; and the dispatch table by
// the top 12 bits of the instruction word.
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "cpu/tms34010/tms34010_core.h"

namespace tms34010_detail {

namespace {

// ---- flag helpers ----

uint32_t add_with_flags(uint32_t a, uint32_t b) {
  const uint32_t r = a + b;
  set_nz(r);
  ctx.c = r < a;
  ctx.v = ((a ^ r) & (b ^ r)) >> 31;
  return r;
}

// Subtracts and sets all four flags, with C as the borrow: 0 - 1 gives 0xffffffff and C set. V
// needs operands of different sign and a result whose sign differs from a, as in 0x80000000 - 1.
uint32_t sub_with_flags(uint32_t a, uint32_t b) {
  const uint32_t r = a - b;
  set_nz(r);
  ctx.c = a < b;
  ctx.v = ((a ^ b) & (a ^ r)) >> 31;
  return r;
}

inline uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
inline int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
// Low half of a 64-bit pair whose high half is Rd. The callers use it after ruling out an odd Rd,
// so the pair does not wrap from 15 to 0.
inline int32_t& rd_next() { return reg(op_file(), (ctx.op + 1) & 15); }
inline bool rd_is_odd() { return ctx.op & 1; }
// The five-bit constant in bits 5 to 9. Its meaning depends on the instruction: a count, a
// complemented bit number, or a value where 0 stands for 32.
inline uint32_t k_field() { return (ctx.op >> 5) & 31; }
inline int32_t signed_word() { return static_cast<int16_t>(fetch_word()); }

// The register-moved flags: N and Z from the value, V cleared.
inline void set_move_flags(uint32_t v) {
  set_nz(v);
  ctx.v = 0;
}

// ---- arithmetic and logic, register to register ----

void op_add() { rd() = s32(add_with_flags(u(rd()), u(rs()))); }
void op_addc() { rd() = s32(add_with_flags(u(rd()), u(rs()) + (ctx.c ? 1 : 0))); }
void op_sub() { rd() = s32(sub_with_flags(u(rd()), u(rs()))); }
void op_subb() { rd() = s32(sub_with_flags(u(rd()), u(rs()) + (ctx.c ? 1 : 0))); }
// Runs the subtraction for its flags and drops the result, leaving Rd unchanged.
void op_cmp() { sub_with_flags(u(rd()), u(rs())); }
// Z is the inverse of the tested bit; the bit number is the low five bits of Rs.
void op_btst_r() { set_z(!((u(rd()) >> (u(rs()) & 31)) & 1)); }
void op_and() { set_z((rd() &= rs()) == 0); }
void op_andn() { set_z((rd() &= ~rs()) == 0); }
void op_or() { set_z((rd() |= rs()) == 0); }
void op_xor() { set_z((rd() ^= rs()) == 0); }

// An odd Rd divides 32 bits by 32 and keeps no remainder. An even Rd takes the pair Rd:Rd+1 as a
// 64-bit dividend, leaving the quotient in Rd and the remainder in Rd+1. When the divisor is zero
// or the quotient does not fit, V is set and the registers keep their values.
void op_divs() {
  ctx.n = 0;
  ctx.v = 0;
  set_z(false);
  const int32_t divisor = rs();
  if (divisor == 0) {
    ctx.v = 1;
    return;
  }
  if (rd_is_odd()) {
    // The quotient 2^31 does not fit in 32 bits, and C++ leaves this division undefined, so it is
    // caught before dividing. The 64-bit path has the same guard.
    if (rd() == std::numeric_limits<int32_t>::min() && divisor == -1) {
      ctx.v = 1;
      return;
    }
    rd() /= divisor;
    set_nz(u(rd()));
    return;
  }
  const int64_t dividend = static_cast<int64_t>((static_cast<uint64_t>(u(rd())) << 32) | u(rd_next()));
  if (dividend == std::numeric_limits<int64_t>::min() && divisor == -1) {
    ctx.v = 1;
    return;
  }
  const int64_t quotient = dividend / divisor;
  // The pair 1:0 divided by 2 gives 0x80000000, which is above the signed maximum and sets V;
  // divided by 4 it gives 0x40000000 and is stored.
  if (quotient < std::numeric_limits<int32_t>::min() || quotient > std::numeric_limits<int32_t>::max()) {
    ctx.v = 1;
    return;
  }
  // Dividend and divisor are already in locals, so overwriting the pair cannot disturb the
  // results, even if Rs is one of its registers.
  rd_next() = static_cast<int32_t>(dividend % divisor);
  rd() = static_cast<int32_t>(quotient);
  set_nz(u(rd()));
}

// Unsigned counterpart of op_divs with the same odd and even forms. The pair 1:0 divided by 2 fits
// here and gives 0x80000000. N is left as it was.
void op_divu() {
  ctx.v = 0;
  set_z(false);
  const uint32_t divisor = u(rs());
  if (divisor == 0) {
    ctx.v = 1;
    return;
  }
  if (rd_is_odd()) {
    rd() = s32(u(rd()) / divisor);
    set_z(rd() == 0);
    return;
  }
  const uint64_t dividend = (static_cast<uint64_t>(u(rd())) << 32) | u(rd_next());
  const uint64_t quotient = dividend / divisor;
  if (quotient > 0xffffffffu) {
    ctx.v = 1;
    return;
  }
  rd_next() = s32(static_cast<uint32_t>(dividend % divisor));
  rd() = s32(static_cast<uint32_t>(quotient));
  set_z(quotient == 0);
}

// The multiplier is Rs taken as a field of FS1 bits.
void op_mpys() {
  const uint32_t width = ctx.fw1;
  int64_t multiplier = rs();
  // A full 32-bit multiplier skips the masking, since shifting by 32 is undefined. Otherwise the
  // field's top bit is extended: with width 8, 0xff becomes (0xff ^ 0x80) - 0x80 = -1.
  if (width < 32) {
    const uint32_t sign = 1u << (width - 1);
    multiplier = s32(((u(rs()) & ((1u << width) - 1)) ^ sign) - sign);
  }
  // An odd Rd keeps the low 32 bits of the product and takes its flags from them. An even Rd
  // stores the high half in Rd and the low half in Rd+1, and Z then covers all 64 bits.
  if (rd_is_odd()) {
    rd() = s32(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(rd()) * multiplier)));
    set_nz(u(rd()));
    return;
  }
  const uint64_t product = static_cast<uint64_t>(static_cast<int64_t>(rd()) * multiplier);
  rd() = s32(static_cast<uint32_t>(product >> 32));
  rd_next() = s32(static_cast<uint32_t>(product));
  set_z(product == 0);
  ctx.n = u(rd()) & 0x80000000u;
}

void op_mpyu() {
  const uint32_t width = ctx.fw1;
  // Held in 64 bits so that the multiplications below are done in 64 bits and the upper half is
  // not lost.
  const uint64_t multiplier = width < 32 ? (u(rs()) & ((1u << width) - 1)) : u(rs());
  if (rd_is_odd()) {
    rd() = s32(static_cast<uint32_t>(u(rd()) * multiplier));
    set_z(rd() == 0);
    return;
  }
  const uint64_t product = u(rd()) * multiplier;
  rd() = s32(static_cast<uint32_t>(product >> 32));
  rd_next() = s32(static_cast<uint32_t>(product));
  set_z(product == 0);
}

void op_mods() {
  const int32_t divisor = rs();
  ctx.v = divisor == 0;
  if (divisor == 0) return;
  // The remainder is 0, but C++ leaves this case undefined, so it is not computed. Elsewhere the
  // remainder takes the sign of the dividend: -7 by 3 leaves -1.
  if (rd() == std::numeric_limits<int32_t>::min() && divisor == -1)
    rd() = 0;
  else
    rd() %= divisor;
  set_z(rd() == 0);
}

// A zero divisor sets V and returns early, leaving Rd and Z alone.
void op_modu() {
  const uint32_t divisor = u(rs());
  ctx.v = divisor == 0;
  if (divisor == 0) return;
  rd() = s32(u(rd()) % divisor);
  set_z(rd() == 0);
}

// Stores the number of zeros above the leftmost set bit: 0x00010000 gives 15. A zero source stores
// 0 and sets Z, which tells it apart from a source with bit 31 set.
void op_lmo() {
  const uint32_t v = u(rs());
  rd() = v ? std::countl_zero(v) : 0;
  set_z(v == 0);
}

// ---- shifts ----

void shift_left_arithmetic(uint32_t n) {
  int32_t& r = rd();
  const uint32_t v = u(r);
  if (n == 0) {
    ctx.c = 0;
    ctx.v = 0;
    set_nz(v);
    return;
  }
  // Masks the top n + 1 bits, which must all be equal for the sign to survive. Shifting 0x40000000
  // by 1 masks with 0xc0000000, finds mixed bits and sets V.
  const uint32_t top = 0xffffffffu << (31 - n);
  const uint32_t t = v & top;
  ctx.v = t != 0 && t != top;
  ctx.c = (v >> (32 - n)) & 1;
  r = s32(v << n);
  set_nz(u(r));
}

// C is the last bit shifted out, or 0 for a count of 0. Unlike the arithmetic form, it leaves V
// untouched.
void shift_left_logical(uint32_t n) {
  int32_t& r = rd();
  const uint32_t v = u(r);
  ctx.c = n ? (v >> (32 - n)) & 1 : 0;
  if (n) r = s32(v << n);
  set_z(r == 0);
}

void shift_right(uint32_t n, bool arithmetic) {
  int32_t& r = rd();
  const uint32_t v = u(r);
  // The last bit shifted out: 5 shifted right by 1 gives 2 with C set. A count of 0 clears C and
  // must not reach the shift by n - 1.
  ctx.c = n ? (v >> (n - 1)) & 1 : 0;
  if (n) r = arithmetic ? (r >> n) : s32(v >> n);
  set_nz(u(r));
}

void rotate_left(uint32_t n) {
  int32_t& r = rd();
  const uint32_t v = u(r);
  // This bit lands in bit 0 of the result, so C equals the result's lowest bit unless the count is
  // 0.
  ctx.c = n ? (v >> (32 - n)) & 1 : 0;
  r = s32(std::rotl(v, static_cast<int>(n)));
  set_z(r == 0);
}

void op_sla_r() { shift_left_arithmetic(u(rs()) & 31); }
void op_sll_r() { shift_left_logical(u(rs()) & 31); }
// Right shifts take their count negated: Rs = -3 has 29 in its low five bits, and negating that
// modulo 32 gives 3.
void op_sra_r() { shift_right((0u - u(rs())) & 31, true); }
void op_srl_r() { shift_right((0u - u(rs())) & 31, false); }
void op_rl_r() { rotate_left(u(rs()) & 31); }
void op_sla_k() { shift_left_arithmetic(k_field()); }
void op_sll_k() { shift_left_logical(k_field()); }
// The constant is negated in the same way, so a field of 29 shifts right by 3 and a field of 0
// does not shift.
void op_sra_k() { shift_right((0u - k_field()) & 31, true); }
void op_srl_k() { shift_right((0u - k_field()) & 31, false); }
void op_rl_k() { rotate_left(k_field()); }

// ---- constant forms ----

inline uint32_t k_or_32() { return k_field() ? k_field() : 32; }
void op_addk() { rd() = s32(add_with_flags(u(rd()), k_or_32())); }
void op_subk() { rd() = s32(sub_with_flags(u(rd()), k_or_32())); }
void op_movk() { rd() = s32(k_or_32()); }
// The field holds the bit number complemented: 31 tests bit 0, and 0 tests bit 31.
void op_btst_k() { set_z(!((u(rd()) >> (31 - k_field())) & 1)); }

// One-word loop instruction: decrements Rd and jumps while it is not zero. The offset counts
// 16-bit words and bit 10 gives the direction, so a field of 2 moves the PC by 32 bits. The flags
// are not changed.
void op_dsjs() {
  wrap_sub(rd(), 1);
  if (rd() == 0) return;
  const uint32_t offset = 16 * k_field();
  ctx.pc = (ctx.op & 0x0400) ? ctx.pc - offset : ctx.pc + offset;
}

// ---- immediate forms ----

void op_addi_w() { rd() = s32(add_with_flags(u(rd()), u(signed_word()))); }
void op_addi_l() { rd() = s32(add_with_flags(u(rd()), fetch_long())); }
// The immediate is stored complemented, so it is inverted before use: comparing with 5 has 0xfffa
// in the code, which sign-extends to 0xfffffffa and inverts to 5. The SUBI forms and op_andi
// invert theirs too.
void op_cmpi_w() { sub_with_flags(u(rd()), ~u(signed_word())); }
void op_cmpi_l() { sub_with_flags(u(rd()), ~fetch_long()); }
void op_andi() { set_z((rd() &= s32(~fetch_long())) == 0); }
void op_ori() { set_z((rd() |= s32(fetch_long())) == 0); }
void op_xori() { set_z((rd() ^= s32(fetch_long())) == 0); }
void op_subi_w() { rd() = s32(sub_with_flags(u(rd()), ~u(signed_word()))); }
void op_subi_l() { rd() = s32(sub_with_flags(u(rd()), ~fetch_long())); }

// ---- single-register forms ----

void op_rev() { rd() = 8; }
// Swaps Rd with the PC, so Rd is left holding the address of the next instruction, to which a
// second exchange can return.
void op_exgpc() {
  const uint32_t old = ctx.pc;
  ctx.pc = u(rd());
  rd() = s32(old);
}
void op_getpc() { rd() = s32(ctx.pc); }
void op_jump() { ctx.pc = u(rd()); }
void op_getst() { rd() = s32(status_word(ctx)); }
// The new status may enable interrupts, so pending ones are looked at again at once.
void op_putst() {
  apply_status(u(rd()));
  tms34010_arbitrate_interrupts();
}

// The flags describe 0 - Rd, not the stored result: for 5, N is set and Rd stays 5; for -5, N is
// clear and Rd becomes 5. The value 0x80000000 has no positive counterpart, so it stays and sets
// V.
void op_abs() {
  const uint32_t v = u(rd());
  const uint32_t t = 0u - v;
  ctx.n = t & 0x80000000u;
  set_z(t == 0);
  ctx.v = v == 0x80000000u;
  if (!(t & 0x80000000u)) rd() = s32(t);
}

// Stores 0 - t. C is the borrow, set for a nonzero t, and V marks 0x80000000, which is its own
// negation.
void negate(uint32_t t) {
  rd() = s32(0u - t);
  set_nz(u(rd()));
  ctx.c = t != 0;
  ctx.v = t == 0x80000000u;
}
void op_neg() { negate(u(rd())); }
void op_negb() { negate(u(rd()) + (ctx.c ? 1 : 0)); }
void op_not() { set_z((rd() = ~rd()) == 0); }

// A field size of 0 stands for 32 bits: the value is left as it is and no shift by 32 occurs, but
// the flags are still set. With width 8, 0x80 becomes 0xffffff80.
void sign_extend(uint32_t size, uint32_t width) {
  if (size != 0) {
    const uint32_t sign = 1u << (width - 1);
    rd() = s32(((u(rd()) & ((1u << width) - 1)) ^ sign) - sign);
  }
  set_nz(u(rd()));
}
// Clears the bits above the field, with size 0 again meaning the full register. Z is the one flag
// it sets.
void zero_extend(uint32_t size, uint32_t width) {
  if (size != 0) rd() = s32(u(rd()) & ((1u << width) - 1));
  set_z(rd() == 0);
}
void op_sext0() { sign_extend(ctx.fs0, ctx.fw0); }
void op_sext1() { sign_extend(ctx.fs1, ctx.fw1); }
void op_zext0() { zero_extend(ctx.fs0, ctx.fw0); }
void op_zext1() { zero_extend(ctx.fs1, ctx.fw1); }

void op_call() {
  push(ctx.pc);
  ctx.pc = u(rd());
}

// When taken is false, the displacement word is stepped over and Rd is not decremented. Otherwise
// Rd is decremented and the jump is made while it is not zero, relative to the PC after the
// displacement: -3 goes back 48 bits.
void decrement_and_skip(bool taken) {
  if (!taken) {
    ctx.pc += 16;
    return;
  }
  const int32_t d = signed_word();
  wrap_sub(rd(), 1);
  if (rd() != 0) ctx.pc += 16u * u(d);
}
void op_dsj() { decrement_and_skip(true); }
void op_dsjeq() { decrement_and_skip(flag_z()); }
void op_dsjne() { decrement_and_skip(!flag_z()); }

// Rd presents the field as size in bits 0 to 4 and extension flag in bit 5, so 0x28 means size 8
// with extension. The stored flag is 0x20 for field 0 and 0x800 for field 1, hence fe_bit. The
// accessors are reselected because they depend on both.
void exchange_field(uint32_t& fs, uint32_t& fe, uint32_t fe_bit) {
  const uint32_t old = (fe ? 0x20u : 0) | fs;
  fs = u(rd()) & 31;
  fe = (u(rd()) & 0x20) ? fe_bit : 0;
  rd() = s32(old);
  tms34010_select_field_functions();
}
void op_exgf0() { exchange_field(ctx.fs0, ctx.fe0, 0x20); }
void op_exgf1() { exchange_field(ctx.fs1, ctx.fe1, 0x800); }

// ---- words without register operands ----

void op_nop() {}
void op_popst() {
  apply_status(pop());
  tms34010_arbitrate_interrupts();
}
void op_pushst() { push(status_word(ctx)); }
void op_clrc() { ctx.c = 0; }
void op_setc() { ctx.c = 1; }
void op_dint() { ctx.ie = 0; }
// An interrupt that arrived while IE was clear may now be due, so arbitration runs right away.
void op_eint() {
  ctx.ie = 1;
  tms34010_arbitrate_interrupts();
}
void op_setf0() {
  ctx.fs0 = ctx.op & 31;
  ctx.fe0 = ctx.op & 0x20;
  tms34010_select_field_functions();
}
void op_setf1() {
  ctx.fs1 = ctx.op & 31;
  // Field 1 keeps its extension flag as 0x800, so bit 5 of the instruction has to be moved,
  // whereas op_setf0 can store it directly.
  ctx.fe1 = (ctx.op & 0x20) ? 0x800 : 0;
  tms34010_select_field_functions();
}
void op_trap() {
  const int n = ctx.op & 31;
  take_trap(n, n != 0);
}
// Takes the status off the stack first and the PC second. Arbitration comes last, so an interrupt
// accepted there starts from the restored PC and status.
void op_reti() {
  apply_status(pop());
  ctx.pc = pop();
  tms34010_arbitrate_interrupts();
}
void op_rets() {
  ctx.pc = pop();
  // Drops the caller's arguments after the return address; the count is in 16-bit words, so 2
  // frees 32 bits.
  wrap_add(sp(), 16 * (ctx.op & 31));
}
void op_callr() {
  // The displacement is read before the push, so the saved PC lies past it. op_calla fetches its
  // target first for the same reason.
  const int32_t d = signed_word();
  push(ctx.pc);
  ctx.pc += 16u * u(d);
}
void op_calla() {
  const uint32_t target = fetch_long();
  push(ctx.pc);
  ctx.pc = target;
}

// After a compare, cases 2, 3, 8 and 9 order the operands as unsigned through C, and cases 4 to 7
// as signed through N against V. Comparing 1 with 2 sets N and C and clears V, so 2, 4, 6 and 8
// hold.
bool condition(int cc) {
  const bool n = ctx.n != 0, c = ctx.c != 0, z = flag_z(), v = ctx.v != 0;
  switch (cc) {
    case 0: return true;
    case 1: return !n && !z;
    case 2: return c || z;
    case 3: return !c && !z;
    case 4: return n != v;
    case 5: return n == v;
    case 6: return n != v || z;
    case 7: return n == v && !z;
    case 8: return c;
    case 9: return !c;
    case 10: return z;
    case 11: return !z;
    case 12: return v;
    case 13: return !v;
    case 14: return n;
    default: return !n;
  }
}

// The low byte selects the form: 0 means a 16-bit displacement follows, 0x80 a 32-bit absolute
// address, and other values are themselves a signed displacement in words.
void op_jump_cc() {
  const bool taken = condition((ctx.op >> 8) & 15);
  const int disp = static_cast<int8_t>(ctx.op & 0xff);
  if (disp == 0) {
    // The operand is fetched even when the jump is not taken; otherwise the PC would stop on it
    // and run it as an instruction.
    const int32_t d = signed_word();
    if (taken) ctx.pc += 16u * u(d);
  } else if ((ctx.op & 0xff) == 0x80) {
    const uint32_t target = fetch_long();
    if (taken) ctx.pc = target;
  } else if (taken) {
    ctx.pc += 16u * static_cast<uint32_t>(disp);
  }
}

// ---- moves ----

void op_move_rr() { set_move_flags(u(rd() = rs())); }
// Copies between the two register files: the instruction's file bit names the source's file, and
// the destination is in the other.
void op_move_rr_across() {
  const int file = op_file();
  int32_t& dst = reg(file ^ 1, ctx.op & 15);
  dst = reg(file, (ctx.op >> 5) & 15);
  set_move_flags(u(dst));
}
void op_movi_w() { set_move_flags(u(rd() = signed_word())); }
void op_movi_l() { set_move_flags(u(rd() = s32(fetch_long()))); }

// Bit 9 selects which of the two field definitions a move uses. The helpers below turn it into the
// matching accessor and width.
inline bool field1() { return ctx.op & 0x200; }
inline void write_f(uint32_t a, uint32_t v) { (field1() ? ctx.write_field1 : ctx.write_field0)(a, v); }
inline uint32_t read_f(uint32_t a) { return (field1() ? ctx.read_field1 : ctx.read_field0)(a); }
inline uint32_t fw() { return field1() ? ctx.fw1 : ctx.fw0; }
// Fetches a displacement word as a side effect, so calls must happen in the order the words follow
// the instruction.
inline uint32_t offset(uint32_t base) { return base + u(signed_word()); }

void op_move_r_ind() { write_f(u(rd()), u(rs())); }
void op_move_ind_r() { set_move_flags(u(rd() = s32(read_f(u(rs()))))); }
void op_move_ind_ind() { write_f(u(rd()), read_f(u(rs()))); }
void op_move_r_postinc() {
  write_f(u(rd()), u(rs()));
  // Addresses count bits, so the pointer moves by the field width itself: a 16-bit field adds 16.
  wrap_add(rd(), fw());
}
void op_move_postinc_r() {
  const uint32_t v = read_f(u(rs()));
  // The pointer is advanced before Rd is loaded, so if both are the same register the loaded value
  // is the one that stays.
  wrap_add(rs(), fw());
  set_move_flags(u(rd() = s32(v)));
}
void op_move_postinc_postinc() {
  // With one register as both pointers, the write goes to the already advanced address and the
  // register moves by two widths.
  const uint32_t v = read_f(u(rs()));
  wrap_add(rs(), fw());
  write_f(u(rd()), v);
  wrap_add(rd(), fw());
}
void op_move_r_predec() {
  wrap_sub(rd(), fw());
  write_f(u(rd()), u(rs()));
}
// Steps the pointer back first and then reads, so it undoes op_move_r_postinc on the same pointer
// and field.
void op_move_predec_r() {
  wrap_sub(rs(), fw());
  set_move_flags(u(rd() = s32(read_f(u(rs())))));
}
void op_move_predec_predec() {
  wrap_sub(rs(), fw());
  // The read comes before the second decrement, so a register used for both pointers reads one
  // width below its start and writes two below.
  const uint32_t v = read_f(u(rs()));
  wrap_sub(rd(), fw());
  write_f(u(rd()), v);
}
void op_move_r_disp() { write_f(offset(u(rd())), u(rs())); }
void op_move_disp_r() { set_move_flags(u(rd() = s32(read_f(offset(u(rs())))))); }
void op_move_disp_disp() {
  // Reading into a local fixes the fetch order: source displacement first, destination second.
  // Nested in one call, C++ would not guarantee it.
  const uint32_t v = read_f(offset(u(rs())));
  write_f(offset(u(rd())), v);
}
void op_move_disp_postinc() {
  const uint32_t v = read_f(offset(u(rs())));
  write_f(u(rd()), v);
  wrap_add(rd(), fw());
}
// The destination is the absolute address, so the register in the Rd field is the source.
void op_move_r_abs() { write_f(fetch_long(), u(rd())); }
void op_move_abs_r() { set_move_flags(u(rd() = s32(read_f(fetch_long())))); }
void op_move_abs_abs() {
  // The source address comes first in the instruction stream, then the destination, so the two
  // fetches are kept in separate statements.
  const uint32_t v = read_f(fetch_long());
  write_f(fetch_long(), v);
}
void op_move_abs_postinc() {
  const uint32_t v = read_f(fetch_long());
  write_f(u(rd()), v);
  wrap_add(rd(), fw());
}

// The MOVB forms repeat the addressing modes above with a fixed byte access; they do not depend on
// the two field definitions.
void op_movb_r_ind() { write_byte_field(u(rd()), u(rs())); }
void op_movb_ind_r() { set_move_flags(u(rd() = s32(read_byte_field(u(rs()))))); }
void op_movb_ind_ind() { write_byte_field(u(rd()), read_byte_field(u(rs()))); }
void op_movb_r_disp() { write_byte_field(offset(u(rd())), u(rs())); }
void op_movb_disp_r() { set_move_flags(u(rd() = s32(read_byte_field(offset(u(rs())))))); }
void op_movb_disp_disp() {
  const uint32_t v = read_byte_field(offset(u(rs())));
  write_byte_field(offset(u(rd())), v);
}
void op_movb_r_abs() { write_byte_field(fetch_long(), u(rd())); }
void op_movb_abs_r() { set_move_flags(u(rd() = s32(read_byte_field(fetch_long())))); }
void op_movb_abs_abs() {
  const uint32_t v = read_byte_field(fetch_long());
  write_byte_field(fetch_long(), v);
}

// Stores the listed registers from R0 up, each at a lower address than the last. The list is
// mirrored, with bit 15 for R0: 0xc000 saves R0 and then R1, leaving R1 at the lowest address.
void op_mmtm() {
  const uint32_t list = fetch_word();
  const int file = op_file();
  const bool on_stack = (ctx.op & 15) == 15;
  int32_t& pointer = rd();
  ctx.n = u(pointer) < 0x80000000u;
  for (int r = 0; r < 16; ++r) {
    if (!(list & (0x8000u >> r))) continue;
    if (on_stack) {
      push(u(reg(file, r)));
    } else {
      wrap_sub(pointer, 32);
      write_long_field(u(pointer), u(reg(file, r)));
    }
  }
}

// Restores what op_mmtm saved, from R15 down, as the last register stored lies lowest. Here bit r
// stands for register r, so the counterpart of the list 0xc000 is 0x0003.
void op_mmfm() {
  const uint32_t list = fetch_word();
  const int file = op_file();
  const bool on_stack = (ctx.op & 15) == 15;
  int32_t& pointer = rd();
  for (int r = 15; r >= 0; --r) {
    if (!(list & (1u << r))) continue;
    if (on_stack) {
      const uint32_t v = pop();
      // Register 15 is the stack pointer being popped through; its saved value is taken off the
      // stack but dropped, so the remaining pops continue from the right place.
      if (r != 15) reg(file, r) = s32(v);
    } else {
      reg(file, r) = s32(read_long_field(u(pointer)));
      wrap_add(pointer, 32);
    }
  }
}

// ---- the table ----

// Handlers by ranges of the top 12 bits of the word (first, last inclusive).
struct TableRange {
  uint16_t first;
  uint16_t last;
  OpcodeHandler handler;
};

// Ranges widen with the operand bits they contain: 0x800 to 0x83f spans 64 entries, from two field
// choices, 16 source registers and two files. The ranges do not overlap, so their order has no
// effect.
constexpr TableRange instruction_ranges[] = {
    {.first = 0x002, .last = 0x003, .handler = op_rev},
    {.first = 0x010, .last = 0x010, .handler = op_nop},  // EMU
    {.first = 0x012, .last = 0x013, .handler = op_exgpc},
    {.first = 0x014, .last = 0x015, .handler = op_getpc},
    {.first = 0x016, .last = 0x017, .handler = op_jump},
    {.first = 0x018, .last = 0x019, .handler = op_getst},
    {.first = 0x01a, .last = 0x01b, .handler = op_putst},
    {.first = 0x01c, .last = 0x01c, .handler = op_popst},
    {.first = 0x01e, .last = 0x01e, .handler = op_pushst},
    {.first = 0x030, .last = 0x030, .handler = op_nop},
    {.first = 0x032, .last = 0x032, .handler = op_clrc},
    {.first = 0x034, .last = 0x034, .handler = op_movb_abs_abs},
    {.first = 0x036, .last = 0x036, .handler = op_dint},
    {.first = 0x038, .last = 0x039, .handler = op_abs},
    {.first = 0x03a, .last = 0x03b, .handler = op_neg},
    {.first = 0x03c, .last = 0x03d, .handler = op_negb},
    {.first = 0x03e, .last = 0x03f, .handler = op_not},
    {.first = 0x050, .last = 0x051, .handler = op_sext0},
    {.first = 0x052, .last = 0x053, .handler = op_zext0},
    {.first = 0x054, .last = 0x057, .handler = op_setf0},
    {.first = 0x058, .last = 0x059, .handler = op_move_r_abs},
    {.first = 0x05a, .last = 0x05b, .handler = op_move_abs_r},
    {.first = 0x05c, .last = 0x05c, .handler = op_move_abs_abs},
    {.first = 0x05e, .last = 0x05f, .handler = op_movb_r_abs},
    {.first = 0x070, .last = 0x071, .handler = op_sext1},
    {.first = 0x072, .last = 0x073, .handler = op_zext1},
    {.first = 0x074, .last = 0x077, .handler = op_setf1},
    {.first = 0x078, .last = 0x079, .handler = op_move_r_abs},
    {.first = 0x07a, .last = 0x07b, .handler = op_move_abs_r},
    {.first = 0x07c, .last = 0x07c, .handler = op_move_abs_abs},
    {.first = 0x07e, .last = 0x07f, .handler = op_movb_abs_r},
    {.first = 0x090, .last = 0x091, .handler = op_trap},
    {.first = 0x092, .last = 0x093, .handler = op_call},
    {.first = 0x094, .last = 0x094, .handler = op_reti},
    {.first = 0x096, .last = 0x097, .handler = op_rets},
    {.first = 0x098, .last = 0x099, .handler = op_mmtm},
    {.first = 0x09a, .last = 0x09b, .handler = op_mmfm},
    {.first = 0x09c, .last = 0x09d, .handler = op_movi_w},
    {.first = 0x09e, .last = 0x09f, .handler = op_movi_l},
    {.first = 0x0b0, .last = 0x0b1, .handler = op_addi_w},
    {.first = 0x0b2, .last = 0x0b3, .handler = op_addi_l},
    {.first = 0x0b4, .last = 0x0b5, .handler = op_cmpi_w},
    {.first = 0x0b6, .last = 0x0b7, .handler = op_cmpi_l},
    {.first = 0x0b8, .last = 0x0b9, .handler = op_andi},
    {.first = 0x0ba, .last = 0x0bb, .handler = op_ori},
    {.first = 0x0bc, .last = 0x0bd, .handler = op_xori},
    {.first = 0x0be, .last = 0x0bf, .handler = op_subi_w},
    {.first = 0x0d0, .last = 0x0d1, .handler = op_subi_l},
    {.first = 0x0d3, .last = 0x0d3, .handler = op_callr},
    {.first = 0x0d5, .last = 0x0d5, .handler = op_calla},
    {.first = 0x0d6, .last = 0x0d6, .handler = op_eint},
    {.first = 0x0d8, .last = 0x0d9, .handler = op_dsj},
    {.first = 0x0da, .last = 0x0db, .handler = op_dsjeq},
    {.first = 0x0dc, .last = 0x0dd, .handler = op_dsjne},
    {.first = 0x0de, .last = 0x0de, .handler = op_setc},
    {.first = 0x100, .last = 0x13f, .handler = op_addk},
    {.first = 0x140, .last = 0x17f, .handler = op_subk},
    {.first = 0x180, .last = 0x1bf, .handler = op_movk},
    {.first = 0x1c0, .last = 0x1ff, .handler = op_btst_k},
    {.first = 0x200, .last = 0x23f, .handler = op_sla_k},
    {.first = 0x240, .last = 0x27f, .handler = op_sll_k},
    {.first = 0x280, .last = 0x2bf, .handler = op_sra_k},
    {.first = 0x2c0, .last = 0x2ff, .handler = op_srl_k},
    {.first = 0x300, .last = 0x33f, .handler = op_rl_k},
    {.first = 0x380, .last = 0x3ff, .handler = op_dsjs},
    {.first = 0x400, .last = 0x41f, .handler = op_add},
    {.first = 0x420, .last = 0x43f, .handler = op_addc},
    {.first = 0x440, .last = 0x45f, .handler = op_sub},
    {.first = 0x460, .last = 0x47f, .handler = op_subb},
    {.first = 0x480, .last = 0x49f, .handler = op_cmp},
    {.first = 0x4a0, .last = 0x4bf, .handler = op_btst_r},
    {.first = 0x4c0, .last = 0x4df, .handler = op_move_rr},
    {.first = 0x4e0, .last = 0x4ff, .handler = op_move_rr_across},
    {.first = 0x500, .last = 0x51f, .handler = op_and},
    {.first = 0x520, .last = 0x53f, .handler = op_andn},
    {.first = 0x540, .last = 0x55f, .handler = op_or},
    {.first = 0x560, .last = 0x57f, .handler = op_xor},
    {.first = 0x580, .last = 0x59f, .handler = op_divs},
    {.first = 0x5a0, .last = 0x5bf, .handler = op_divu},
    {.first = 0x5c0, .last = 0x5df, .handler = op_mpys},
    {.first = 0x5e0, .last = 0x5ff, .handler = op_mpyu},
    {.first = 0x600, .last = 0x61f, .handler = op_sla_r},
    {.first = 0x620, .last = 0x63f, .handler = op_sll_r},
    {.first = 0x640, .last = 0x65f, .handler = op_sra_r},
    {.first = 0x660, .last = 0x67f, .handler = op_srl_r},
    {.first = 0x680, .last = 0x69f, .handler = op_rl_r},
    {.first = 0x6a0, .last = 0x6bf, .handler = op_lmo},
    {.first = 0x6c0, .last = 0x6df, .handler = op_mods},
    {.first = 0x6e0, .last = 0x6ff, .handler = op_modu},
    {.first = 0x800, .last = 0x83f, .handler = op_move_r_ind},
    {.first = 0x840, .last = 0x87f, .handler = op_move_ind_r},
    {.first = 0x880, .last = 0x8bf, .handler = op_move_ind_ind},
    {.first = 0x8c0, .last = 0x8df, .handler = op_movb_r_ind},
    {.first = 0x8e0, .last = 0x8ff, .handler = op_movb_ind_r},
    {.first = 0x900, .last = 0x93f, .handler = op_move_r_postinc},
    {.first = 0x940, .last = 0x97f, .handler = op_move_postinc_r},
    {.first = 0x980, .last = 0x9bf, .handler = op_move_postinc_postinc},
    {.first = 0x9c0, .last = 0x9df, .handler = op_movb_ind_ind},
    {.first = 0xa00, .last = 0xa3f, .handler = op_move_r_predec},
    {.first = 0xa40, .last = 0xa7f, .handler = op_move_predec_r},
    {.first = 0xa80, .last = 0xabf, .handler = op_move_predec_predec},
    {.first = 0xac0, .last = 0xadf, .handler = op_movb_r_disp},
    {.first = 0xae0, .last = 0xaff, .handler = op_movb_disp_r},
    {.first = 0xb00, .last = 0xb3f, .handler = op_move_r_disp},
    {.first = 0xb40, .last = 0xb7f, .handler = op_move_disp_r},
    {.first = 0xb80, .last = 0xbbf, .handler = op_move_disp_disp},
    {.first = 0xbc0, .last = 0xbdf, .handler = op_movb_disp_disp},
    {.first = 0xc00, .last = 0xcff, .handler = op_jump_cc},
    {.first = 0xd00, .last = 0xd3f, .handler = op_move_disp_postinc},
    {.first = 0xd40, .last = 0xd41, .handler = op_move_abs_postinc},
    {.first = 0xd50, .last = 0xd51, .handler = op_exgf0},
    {.first = 0xd60, .last = 0xd61, .handler = op_move_abs_postinc},
    {.first = 0xd70, .last = 0xd71, .handler = op_exgf1},
};

// Every entry no range names takes the illegal-opcode path.
std::array<OpcodeHandler, 4096> build_opcode_table() {
  std::array<OpcodeHandler, 4096> table;
  // The array starts uninitialised, so the fill has to come before the ranges; gaps between them
  // would otherwise hold indeterminate pointers.
  table.fill(illegal_opcode);
  for (const TableRange& r : instruction_ranges)
    for (int i = r.first; i <= r.last; ++i) table[static_cast<size_t>(i)] = r.handler;
  // Runs after the ranges, so a graphics handler would replace a range's handler at the same
  // index.
  fill_graphics_handlers(table.data());
  return table;
}

}  // namespace

// Built before main, from the ranges above and the graphics file's.
const std::array<OpcodeHandler, 4096> tms34010_opcode_table = build_opcode_table();

}  // namespace tms34010_detail
