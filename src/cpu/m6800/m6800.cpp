// Motorola 6800/6808 core: the context, the execution loop, the instruction
// set, interrupts, the cycle table and the two CpuCoreInterface rows.
#include "cpu/m6800/m6800.h"

#include <array>
#include <cstdio>

#include "cpu/fetch_window.h"
#include "log.h"
#include "machine/memory.h"
#include "machine/state_file.h"

// Cycles left in the current slice. m6800_execute sets it from the request and counts it down, and
// both interface rows hand out its address as cycle_counter; WAI and a branch to itself zero it to
// end the slice.
int m6800_cycles_left;

namespace {

// ---- Tables ----

// Published cycle counts by opcode; 0 for the opcodes the 6800 lacks.
constexpr uint8_t cycles_of(unsigned op) {
  // The high digit of the opcode picks the row and the low digit the column. Opcode 0x8D gives row
  // 8, column 0xD and mode 0, so calls[0] = 8 cycles.
  const unsigned row = op >> 4, col = op & 15;
  switch (row) {
    case 0x0:
      if (col == 0x01 || col == 0x06 || col == 0x07 || col >= 0x0a) return 2;
      if (col == 0x08 || col == 0x09) return 4;
      return 0;
    case 0x1:
      return (col == 0x0 || col == 0x1 || col == 0x6 || col == 0x7 || col == 0x9 || col == 0xb) ? 2 : 0;
    case 0x2:
      // 0x21 counts as 0 here although execute_one runs it as a branch that is not taken, so the
      // run loop's minimum of one cycle applies to it.
      return col == 0x1 ? 0 : 4;
    case 0x3:
      if (col <= 0x7) return 4;
      if (col == 0x9) return 5;
      if (col == 0xb) return 10;
      if (col == 0xe) return 9;
      if (col == 0xf) return 12;
      return 0;
    case 0x4:
    case 0x5:
      return (col == 0x1 || col == 0x2 || col == 0x5 || col == 0xb || col == 0xe) ? 0 : 2;
    case 0x6:
    case 0x7:
      if (col == 0x1 || col == 0x2 || col == 0x5 || col == 0xb) return 0;
      if (col == 0xe) return row == 6 ? 4 : 3;
      return row == 6 ? 7 : 6;
    default: {
      // Rows 8 to F by addressing mode: immediate, direct, indexed, extended.
      constexpr uint8_t plain[4] = {2, 3, 5, 4}, store8[4] = {0, 4, 6, 5}, word[4] = {3, 4, 6, 5},
                        store16[4] = {0, 5, 7, 6}, calls[4] = {8, 0, 8, 9};  // BSR, JSR
      // The low two bits of the row give the addressing mode, since rows 8 to B and C to F repeat
      // the same order: 0x9 and 0xD both give 1, direct.
      const unsigned mode = row & 3;
      const bool b_side = row >= 0xc;
      if (col == 0x3) return 0;
      if (col == 0x7) return store8[mode];
      // Columns C and D are defined on the A side alone; the zeros for the B side match the
      // opcodes that execute_accumulator_row passes to illegal().
      if (col == 0xc || col == 0xd) return b_side ? 0 : col == 0xc ? word[mode] : calls[mode];
      if (col == 0xe) return word[mode];
      if (col == 0xf) return store16[mode];
      return plain[mode];
    }
  }
}

constexpr std::array<uint8_t, 256> make_cycle_table() {
  std::array<uint8_t, 256> t{};
  for (unsigned op = 0; op < 256; ++op) t[op] = cycles_of(op);
  return t;
}
constexpr std::array<uint8_t, 256> cycle_table = make_cycle_table();

// N, Z and V left by an increment / a decrement, by the 8-bit result.
constexpr std::array<uint8_t, 256> make_inc_flags() {
  // INC overflows in one case, 0x7F + 1 = 0x80, which sets N and V together. C is not in the table
  // because rmw keeps the old C through an increment.
  std::array<uint8_t, 256> t{};
  for (unsigned r = 0; r < 256; ++r)
    t[r] = r == 0 ? M6800_CC_Z : r == 0x80 ? (M6800_CC_N | M6800_CC_V) : r > 0x80 ? M6800_CC_N : 0;
  return t;
}
constexpr std::array<uint8_t, 256> make_dec_flags() {
  // DEC overflows in one case, 0x80 - 1 = 0x7F, which sets V and leaves N clear.
  std::array<uint8_t, 256> t{};
  for (unsigned r = 0; r < 256; ++r)
    t[r] = r == 0 ? M6800_CC_Z : r == 0x7f ? M6800_CC_V : r >= 0x80 ? M6800_CC_N : 0;
  return t;
}
constexpr std::array<uint8_t, 256> m6800_inc_flags = make_inc_flags();
constexpr std::array<uint8_t, 256> m6800_dec_flags = make_dec_flags();

// ---- Context ----

void push_byte_memory(unsigned v);
// Declared ahead because the default member values of M6800State take the addresses of these
// routines.
unsigned pull_byte_memory();
template <void (*Push)(unsigned)>
void push_word_of(unsigned v);
template <unsigned (*Pull)()>
unsigned pull_word_of();

// The registers as a state file holds them: the accumulators and the 16-bit
// registers are staged here around each save and load, the rest are read
// and written in place.
struct StagedRegisters {
  // The context packs both accumulators into ab, so they need bytes of their own here for the
  // pointers in m6800_state_entries to aim at.
  uint8_t a = 0, b = 0;
  uint16_t pc = 0, s = 0, x = 0;
};

// The core's state; exit starts it afresh, so that the next run's processor
// starts as the first one did (reset keeps the registers, as the chip does).
struct M6800State {
  // This member alone is copied by export and import; the rest of the state stays in place when
  // another context comes in.
  M6800Context regs{};  // the executing processor's registers
  // Kept so that a read-modify-write instruction works out its address once and writes back to
  // where it read; working it out again would consume more operand bytes.
  uint32_t ea = 0;      // effective address of the running instruction
  // m6800_reset tests bit 1 (value 2) of this, so a change takes effect at the next reset.
  int stack_option = 0;
  // Where the opcode and argument bases may be read directly.
  FetchWindow op_window{};
  // Both windows hold only while their base equals the current memory pointer; op_byte and
  // arg_byte compare the two at each fetch, so a switched base forces a new window.
  FetchWindow arg_window{};
  // The stack routines the stack option chose at reset.
  void (*push_byte)(unsigned) = push_byte_memory;
  unsigned (*pull_byte)() = pull_byte_memory;
  // The word routines must use the same byte routines as the pointers above, so reset replaces the
  // four together.
  void (*push_word)(unsigned) = push_word_of<push_byte_memory>;
  unsigned (*pull_word)() = pull_word_of<pull_byte_memory>;
  StagedRegisters staged;
  // The sixteen latest information texts stay valid.
  char info_text[16][48] = {};
  unsigned info_next = 0;
};
// m6800_state_entries keeps pointers into this object, so exit assigns a fresh value to it in
// place.
M6800State state;

constexpr uint8_t CC_C = M6800_CC_C, CC_V = M6800_CC_V, CC_Z = M6800_CC_Z, CC_N = M6800_CC_N,
                  CC_I = M6800_CC_I, CC_H = M6800_CC_H;

// A is bits 8 to 15 of ab and B is bits 0 to 7: ab = 0x1234 means A = 0x12 and B = 0x34.
inline uint8_t reg_a() { return static_cast<uint8_t>(state.regs.ab >> 8); }
inline uint8_t reg_b() { return static_cast<uint8_t>(state.regs.ab); }
// The value is cut to eight bits first, so a carry left in bit 8 of a result cannot spill out of
// the accumulator.
inline void set_a(unsigned v) { state.regs.ab = (state.regs.ab & ~0xff00u) | ((v & 0xff) << 8); }
inline void set_b(unsigned v) { state.regs.ab = (state.regs.ab & ~0xffu) | (v & 0xff); }

// ---- Memory ----

inline uint8_t rd(uint32_t address) { return static_cast<uint8_t>(memory_a16_read_byte(static_cast<int>(address & 0xffff))); }
// Masking here lets callers pass address + 1 or an untruncated result without wrapping it
// themselves.
inline void wr(uint32_t address, unsigned value) { memory_a16_write_byte(static_cast<int>(address & 0xffff), static_cast<int>(value & 0xff)); }
// High byte at the lower address. A word at 0xFFFF takes its low byte from 0x0000, since rd wraps
// the address.
inline uint16_t rd16(uint32_t address) { return static_cast<uint16_t>((rd(address) << 8) | rd(address + 1)); }
inline void wr16(uint32_t address, unsigned value) {
  wr(address, value >> 8);
  wr(address + 1, value);
}

// Reached when the base has changed or the address has left the cached window. The window is
// rebuilt around this address and tested again; if no region holds the address, the window stays
// empty and the byte comes from the accessor.
uint8_t op_byte_slow(uint32_t address) {
  fetch_window_compute(state.op_window, memory_opcode_base, address);
  if (address - state.op_window.lo < state.op_window.len) return memory_opcode_base[address];
  return rd(address);
}
uint8_t arg_byte_slow(uint32_t address) {
  fetch_window_compute(state.arg_window, memory_argument_base, address);
  if (address - state.arg_window.lo < state.arg_window.len) return memory_argument_base[address];
  return rd(address);
}
// The unsigned subtraction checks both bounds at once: with lo = 0x100, address 0xFF gives
// 0xFFFFFFFF, which is not below len. An empty window has len 0 and so fails for every address.
inline uint8_t op_byte(uint32_t address) {
  if (__builtin_expect(memory_opcode_base == state.op_window.base && address - state.op_window.lo < state.op_window.len, 1))
    return memory_opcode_base[address];
  return op_byte_slow(address);
}
// Operand bytes have their own base and window, because memory_argument_base is a separate pointer
// and may differ from the opcode base.
inline uint8_t arg_byte(uint32_t address) {
  if (__builtin_expect(memory_argument_base == state.arg_window.base && address - state.arg_window.lo < state.arg_window.len, 1))
    return memory_argument_base[address];
  return arg_byte_slow(address);
}

// Advances PC past the byte before reading it, wrapping from 0xFFFF to 0. Code that uses PC as a
// return address or branch origin has to fetch its operands first.
inline uint8_t imm8() {
  const uint32_t pc = state.regs.pc;
  state.regs.pc = (pc + 1) & 0xffff;
  return arg_byte(pc);
}
inline uint16_t imm16() {
  // Fetched in a statement of its own: both calls move PC, and C++ does not fix the order in which
  // the operands of | are evaluated.
  const uint8_t hi = imm8();
  return static_cast<uint16_t>((hi << 8) | imm8());
}

// Re-selects the fetch bases unless the new PC lies in the area they serve.
void change_pc() {
  // The read table is indexed in blocks of 16 addresses, so PC 0x1234 looks at entry 0x123. If
  // that entry is the handler the bases were set for, the costlier update is skipped.
  const uint32_t pc = state.regs.pc & 0xffff;
  if (memory_read_table == nullptr || memory_read_table[pc >> 4] != memory_opcode_handler)
    memory_a16_update_opbase(static_cast<int>(pc));
}

// ---- Stack ----

void push_byte_memory(unsigned v) {
  // S points at the next free byte, so a push stores first and then steps down. With S = 0x01FF
  // the byte goes to 0x01FF and S becomes 0x01FE.
  wr(state.regs.s, v);
  state.regs.s = (state.regs.s - 1) & 0xffff;
}
unsigned pull_byte_memory() {
  // Steps up before reading, the reverse of a push; at 0xFFFF the pointer wraps to 0.
  state.regs.s = (state.regs.s + 1) & 0xffff;
  return rd(state.regs.s);
}

// Direct-RAM versions: the byte of the processor's own memory at S, through
// the accessors where S lies outside that memory.
void push_byte_direct(unsigned v) {
  // S is left alone until the lookup succeeds, because push_byte_memory does its own decrement;
  // stepping S here first would move it twice.
  if (uint8_t* p = memory_host_pointer(cpu_current_index(), static_cast<int>(state.regs.s))) {
    *p = static_cast<uint8_t>(v);
    state.regs.s = (state.regs.s - 1) & 0xffff;
  } else {
    push_byte_memory(v);
  }
}
unsigned pull_byte_direct() {
  // The new pointer is kept in a local so that the fallback, which increments S itself, still
  // starts from the old value.
  const uint32_t s = (state.regs.s + 1) & 0xffff;
  if (const uint8_t* p = memory_host_pointer(cpu_current_index(), static_cast<int>(s))) {
    state.regs.s = s;
    return *p;
  }
  return pull_byte_memory();
}


// The low byte goes first, to the higher address, so the word lies in memory high byte first.
// Pushing 0x1234 at S = 0x01FF puts 0x34 at 0x01FF and 0x12 at 0x01FE.
void push_word_with(void (*push)(unsigned), unsigned v) {
  push(v & 0xff);
  push((v >> 8) & 0xff);
}
template <void (*Push)(unsigned)>
void push_word_of(unsigned v) { push_word_with(Push, v); }
template <unsigned (*Pull)()>
unsigned pull_word_of() {
  // The high byte was pushed last and so comes off first; the separate statement fixes the order
  // of the two pulls.
  const unsigned hi = Pull();
  return (hi << 8) | Pull();
}

// ---- Interrupts ----

void take_interrupt(uint16_t vector, int ack_line) {
  // A processor halted by WAI has already stacked its registers, so a second push here would leave
  // a spare frame that RTI does not remove.
  if (state.regs.wait_state & M6800_WAI) {
    state.regs.owed_cycles += 4;  // the registers are on the stack already
    state.regs.wait_state &= static_cast<uint8_t>(~M6800_WAI);
  } else {
    // RTI pulls this frame in the opposite order (CC, B, A, X, PC), so the two sequences must
    // change together. WAI and SWI push the same layout.
    state.push_word(state.regs.pc);
    state.push_word(state.regs.x);
    state.push_byte(reg_a());
    state.push_byte(reg_b());
    state.push_byte(state.regs.cc);
    // The cost goes to owed_cycles because an interrupt can be taken while no slice is running;
    // m6800_execute charges it at the start or the end of a slice.
    state.regs.owed_cycles += 12;
  }
  state.regs.cc |= CC_I;
  state.regs.pc = rd16(vector);
  change_pc();
  // The NMI path passes -1 and so gets no callback. The call comes last, when PC and the flags
  // already describe the handler's first instruction.
  if (ack_line >= 0 && state.regs.ack_callback != nullptr) state.regs.ack_callback(ack_line);
}

void check_interrupts() {
  if (state.regs.irq_state[M6800_IRQ_LINE] != CLEAR_LINE && !(state.regs.cc & CC_I))
    take_interrupt(0xfff8, M6800_IRQ_LINE);
  else if (state.regs.irq_state[M6800_OCI_LINE] != CLEAR_LINE)
    take_interrupt(0xfff4, M6800_OCI_LINE);
}

// ---- Flags ----

inline void set_nz8(unsigned r) {
  state.regs.cc &= static_cast<uint8_t>(~(CC_N | CC_Z));
  if (r & 0x80) state.regs.cc |= CC_N;
  // Results may arrive with a carry above bit 7, so the low eight bits alone decide Z: 0x100
  // counts as zero.
  if ((r & 0xff) == 0) state.regs.cc |= CC_Z;
}
inline void set_nz16(unsigned r) {
  state.regs.cc &= static_cast<uint8_t>(~(CC_N | CC_Z));
  if (r & 0x8000) state.regs.cc |= CC_N;
  if ((r & 0xffff) == 0) state.regs.cc |= CC_Z;
}
// Takes the untruncated result, whose bit 8 is the carry of an addition or the borrow of a
// subtraction. Subtracting 1 from 0 gives 0xFFFFFFFF, where bit 8 is set and C follows.
inline void set_nzvc8(unsigned a, unsigned b, unsigned r) {
  state.regs.cc &= static_cast<uint8_t>(~(CC_V | CC_C));
  set_nz8(r);
  // Bit 7 of a ^ b ^ r is the carry into the sign bit, and r >> 1 brings the carry out down beside
  // it; overflow means the two differ. For 0x7F + 0x01 = 0x80, 0xFE ^ 0x40 = 0xBE has bit 7 set,
  // so V is set.
  if ((a ^ b ^ r ^ (r >> 1)) & 0x80) state.regs.cc |= CC_V;
  if (r & 0x100) state.regs.cc |= CC_C;
}
// Moves and logic: N, Z, V cleared.
inline void set_nz8_v0(unsigned r) {
  // V is cleared apart from set_nz8 because the right shifts call set_nz8 directly and rely on it
  // leaving V alone.
  state.regs.cc &= static_cast<uint8_t>(~CC_V);
  set_nz8(r);
}
inline void set_nz16_v0(unsigned r) {
  state.regs.cc &= static_cast<uint8_t>(~CC_V);
  set_nz16(r);
}

// The carry is added as a number, so callers that pass cc & CC_C need C to be bit 0, which is
// where m6800_info shows it.
uint8_t op_add(unsigned a, unsigned b, unsigned carry) {
  const unsigned r = a + b + carry;
  state.regs.cc &= static_cast<uint8_t>(~CC_H);
  // Bit 4 of a ^ b ^ r is the carry out of the low digit: 0x08 + 0x08 = 0x10 sets H. DAA depends
  // on it.
  if ((a ^ b ^ r) & 0x10) state.regs.cc |= CC_H;
  set_nzvc8(a, b, r);
  return static_cast<uint8_t>(r);
}
// Leaves H as it was, unlike op_add. The subtraction wraps in 32 bits on purpose: set_nzvc8 finds
// the borrow in bit 8.
uint8_t op_sub(unsigned a, unsigned b, unsigned borrow) {
  const unsigned r = a - b - borrow;
  set_nzvc8(a, b, r);
  return static_cast<uint8_t>(r);
}
void op_cpx(unsigned m) {
  const unsigned a = state.regs.x & 0xffff, r = a - m;
  state.regs.cc &= static_cast<uint8_t>(~(CC_V | CC_C));
  set_nz16(r);
  // The same overflow test as for bytes, moved to the sign bit of a word: 0x8000 - 0x0001 = 0x7FFF
  // sets V.
  if ((a ^ m ^ r ^ (r >> 1)) & 0x8000) state.regs.cc |= CC_V;
  if (r & 0x10000) state.regs.cc |= CC_C;
}

void op_daa() {
  const unsigned a = reg_a(), lsn = a & 0x0f, msn = a & 0xf0;
  unsigned correction = 0;
  // H reports a low-digit carry that the digit itself no longer shows: 0x19 + 0x28 leaves 0x41
  // with H set, and adding 6 gives the decimal 47.
  if (lsn > 9 || (state.regs.cc & CC_H)) correction |= 0x06;
  // A high digit of 9 needs correcting too when the low digit will carry into it: 0x9A becomes
  // 0x9A + 0x66 = 0x100, which is 00 with C set.
  if ((msn > 0x80 && lsn > 9) || msn > 0x90 || (state.regs.cc & CC_C)) correction |= 0x60;
  const unsigned t = a + correction;
  state.regs.cc &= static_cast<uint8_t>(~(CC_N | CC_Z | CC_V));
  set_nz8(t);
  // C is set here but not cleared, so a carry from the preceding addition survives for the next
  // byte of a longer decimal number.
  if (t & 0x100) state.regs.cc |= CC_C;
  set_a(t);
}

// The read-modify-write family (rows 4 to 7): the new value of m. Right
// shifts leave V as it was.
inline void set_c(bool on) {
  state.regs.cc &= static_cast<uint8_t>(~CC_C);
  if (on) state.regs.cc |= CC_C;
}

// Shared by the accumulator and memory forms. It sets the flags and returns the new value but
// stores nothing, so the caller decides whether and where the result goes.
unsigned rmw(unsigned col, unsigned m) {
  switch (col) {
    // Subtracting from 0 yields the flags as well: C is set for any m but 0, and V only for 0x80,
    // whose negative does not fit in a byte.
    case 0x0: return op_sub(0, m, 0);  // NEG
    case 0x3:                          // COM
      m = ~m & 0xff;
      set_nz8_v0(m);
      state.regs.cc |= CC_C;
      return m;
    case 0x4:  // LSR
      // C must take bit 0 before the shift discards it.
      set_c(m & 1);
      m >>= 1;
      set_nz8(m);
      return m;
    case 0x6: {  // ROR
      // The result is built before set_c, because the old C enters at bit 7 while bit 0 leaves
      // into C. With C set, m = 0x01 gives 0x80 and C stays set.
      const unsigned r = ((state.regs.cc & CC_C) ? 0x80u : 0u) | (m >> 1);
      set_c(m & 1);
      set_nz8(r);
      return r;
    }
    case 0x7: {  // ASR
      // Bit 7 is copied back in to keep the sign: 0x81 becomes 0xC0 with C set.
      const unsigned r = (m & 0x80) | (m >> 1);
      set_c(m & 1);
      set_nz8(r);
      return r;
    }
    case 0x8:    // ASL
    case 0x9: {  // ROL
      // The old C has to be read before the next line clears it. r keeps nine bits, with the bit
      // shifted out in bit 8.
      const unsigned r = (m << 1) | (col == 0x9 && (state.regs.cc & CC_C) ? 1u : 0u);
      state.regs.cc &= static_cast<uint8_t>(~(CC_V | CC_C));
      set_nz8(r);
      // V is the difference between the new sign bit and the bit shifted out: 0x40 becomes 0x80
      // with C clear, so V is set.
      if (((r >> 7) ^ (r >> 8)) & 1) state.regs.cc |= CC_V;
      if (r & 0x100) state.regs.cc |= CC_C;
      return r & 0xff;
    }
    case 0xa:  // DEC
      m = (m - 1) & 0xff;
      // The table supplies N, Z and V together; C stays out of the mask and keeps its value.
      state.regs.cc = static_cast<uint8_t>((state.regs.cc & ~(CC_N | CC_Z | CC_V)) | m6800_dec_flags[m]);
      return m;
    case 0xc:  // INC
      m = (m + 1) & 0xff;
      state.regs.cc = static_cast<uint8_t>((state.regs.cc & ~(CC_N | CC_Z | CC_V)) | m6800_inc_flags[m]);
      return m;
    case 0xd:  // TST
      set_nz8_v0(m);
      state.regs.cc &= static_cast<uint8_t>(~CC_C);
      // The value is returned unchanged, and both callers drop it instead of storing it.
      return m;
    default:  // 0xf CLR
      state.regs.cc = static_cast<uint8_t>((state.regs.cc & ~(CC_N | CC_V | CC_C)) | CC_Z);
      return 0;
  }
}

// Logs and nothing more. PC already points past the opcode, so the address comes from previous_pc,
// and execution goes on with the next byte as an opcode.
void illegal(unsigned op) {
  if (log_is_open()) log_write("M6808: illegal opcode: address %04X, op %02X\n", state.regs.previous_pc & 0xffff, op);
}

// Column E passes here because it is JMP in rows 6 and 7; execute_one turns it away for rows 4 and
// 5.
inline bool rmw_defined(unsigned col) { return !(col == 0x1 || col == 0x2 || col == 0x5 || col == 0xb); }

inline bool branch_taken(unsigned op) {
  // The conditions come in pairs, the odd opcode being the opposite of the even one before it. For
  // signed compares N != V means less: comparing 0x80 with 0x01 leaves 0x7F with V set and N
  // clear, so BLT (0x2D) is taken.
  const uint8_t cc = state.regs.cc;
  const bool c = cc & CC_C, v = cc & CC_V, z = cc & CC_Z, n = cc & CC_N;
  switch (op & 15) {
    case 0x0: return true;
    case 0x1: return false;
    case 0x2: return !c && !z;
    case 0x3: return c || z;
    case 0x4: return !c;
    case 0x5: return c;
    case 0x6: return !z;
    case 0x7: return z;
    case 0x8: return !v;
    case 0x9: return v;
    case 0xa: return !n;
    case 0xb: return n;
    case 0xc: return n == v;
    case 0xd: return n != v;
    case 0xe: return !z && n == v;
    default: return z || n != v;
  }
}

// Effective address of rows 8 to F (mode 1 direct, 2 indexed, 3 extended).
inline uint32_t ea_of(unsigned mode) {
  // Callers deal with mode 0 before coming here, since the default case would read it as extended.
  // Each case consumes its operand bytes, so call this once per instruction.
  switch (mode) {
    case 1: return imm8();
    // The offset is unsigned, 0 to 255, so indexing reaches upwards from X and wraps at 0xFFFF.
    case 2: return (state.regs.x + imm8()) & 0xffff;
    default: return imm16();
  }
}
inline unsigned operand8(unsigned mode) { return mode == 0 ? imm8() : rd(state.ea = ea_of(mode)); }
inline unsigned operand16(unsigned mode) {
  if (mode == 0) return imm16();
  state.ea = ea_of(mode);
  return rd16(state.ea);
}
// Stores: the immediate forms write into their own operand bytes.
inline uint32_t store_address(unsigned mode, unsigned size) {
  if (mode != 0) return ea_of(mode);
  // Returns the address of the operand and moves PC over it, so the next fetch starts after the
  // one or two bytes just written.
  const uint32_t at = state.regs.pc;
  state.regs.pc = (state.regs.pc + size) & 0xffff;
  return at;
}

// PC must already be past the whole instruction, because it is pushed as the return address. Both
// callers read their operand before the call.
void jump_to_subroutine(uint32_t target) {
  state.push_word(state.regs.pc);
  state.regs.pc = target & 0xffff;
  change_pc();
}

// Rows 8 to F: accumulator operations, CPX, BSR/JSR and 16-bit loads/stores.
void execute_accumulator_row(unsigned op) {
  const unsigned mode = (op >> 4) & 3, col = op & 15;
  const bool b_side = op >= 0xc0;
  // Read once before the operand fetch; store_acc then writes back to the same side, which lets
  // one case serve both accumulators.
  const unsigned acc = b_side ? reg_b() : reg_a();
  auto store_acc = [&](unsigned v) { b_side ? set_b(v) : set_a(v); };
  switch (col) {
    case 0x0: store_acc(op_sub(acc, operand8(mode), 0)); break;                            // SUB
    // The subtraction is run for its flags alone and its result is dropped.
    case 0x1: op_sub(acc, operand8(mode), 0); break;                                        // CMP
    case 0x2: store_acc(op_sub(acc, operand8(mode), state.regs.cc & CC_C)); break;               // SBC
    case 0x4: { unsigned r = acc & operand8(mode); set_nz8_v0(r); store_acc(r); break; }   // AND
    case 0x5: set_nz8_v0(acc & operand8(mode)); break;                                      // BIT
    case 0x6: { unsigned r = operand8(mode); set_nz8_v0(r); store_acc(r); break; }         // LDA
    case 0x7: wr(store_address(mode, 1), acc); set_nz8_v0(acc); break;                      // STA
    case 0x8: { unsigned r = acc ^ operand8(mode); set_nz8_v0(r); store_acc(r); break; }   // EOR
    case 0x9: store_acc(op_add(acc, operand8(mode), state.regs.cc & CC_C)); break;               // ADC
    case 0xa: { unsigned r = acc | operand8(mode); set_nz8_v0(r); store_acc(r); break; }   // ORA
    case 0xb: store_acc(op_add(acc, operand8(mode), 0)); break;                             // ADD
    case 0xc:
      if (b_side) return illegal(op);
      op_cpx(operand16(mode));
      break;
    case 0xd:
      if (b_side) return illegal(op);
      if (mode == 0) {  // BSR
        // The offset counts from the instruction after the BSR. At 0x1000 with offset 0x10, PC is
        // 0x1002 after this fetch, the target is 0x1012 and 0x1002 is pushed.
        const int8_t offset = static_cast<int8_t>(imm8());
        jump_to_subroutine(state.regs.pc + static_cast<uint32_t>(offset));
      } else {
        jump_to_subroutine(ea_of(mode));
      }
      break;
    case 0xe: {  // LDS, LDX
      const unsigned v = operand16(mode);
      (b_side ? state.regs.x : state.regs.s) = v;
      set_nz16_v0(v);
      break;
    }
    case 0xf: {  // STS, STX
      const unsigned v = (b_side ? state.regs.x : state.regs.s) & 0xffff;
      wr16(store_address(mode, 2), v);
      set_nz16_v0(v);
      break;
    }
    default: illegal(op); break;
  }
}

void execute_one(unsigned op) {
  switch (op) {
    case 0x01: break;                                                          // NOP
    // Copying A into CC may clear I, so a waiting IRQ is looked for straight away.
    case 0x06: state.regs.cc = reg_a(); check_interrupts(); break;                  // TAP
    case 0x07: set_a(state.regs.cc); break;                                         // TPA
    case 0x08:                                                                 // INX
    case 0x09:                                                                 // DEX
      // Adding 0xFFFF and masking to 16 bits is the same as subtracting 1. Z is the only flag that
      // changes.
      state.regs.x = (state.regs.x + (op == 0x08 ? 1 : 0xffff)) & 0xffff;
      state.regs.cc &= static_cast<uint8_t>(~CC_Z);
      if (state.regs.x == 0) state.regs.cc |= CC_Z;
      break;
    case 0x0a: state.regs.cc &= static_cast<uint8_t>(~CC_V); break;                 // CLV
    case 0x0b: state.regs.cc |= CC_V; break;                                        // SEV
    case 0x0c: state.regs.cc &= static_cast<uint8_t>(~CC_C); break;                 // CLC
    case 0x0d: state.regs.cc |= CC_C; break;                                        // SEC
    case 0x0e: state.regs.cc &= static_cast<uint8_t>(~CC_I); check_interrupts(); break;  // CLI
    case 0x0f: state.regs.cc |= CC_I; break;                                        // SEI
    case 0x10: set_a(op_sub(reg_a(), reg_b(), 0)); break;                      // SBA
    case 0x11: op_sub(reg_a(), reg_b(), 0); break;                             // CBA
    case 0x16: set_b(reg_a()); set_nz8_v0(reg_b()); break;                     // TAB
    case 0x17: set_a(reg_b()); set_nz8_v0(reg_a()); break;                     // TBA
    case 0x19: op_daa(); break;                                                // DAA
    case 0x1b: set_a(op_add(reg_a(), reg_b(), 0)); break;                      // ABA
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x28: case 0x29: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2e: case 0x2f: {
      // Read before the condition is tested, so PC steps over the offset even when the branch is
      // not taken.
      const uint8_t offset = imm8();
      if (!branch_taken(op)) break;
      state.regs.pc = (state.regs.pc + static_cast<uint32_t>(static_cast<int8_t>(offset))) & 0xffff;
      change_pc();
      // Offset 0xFE is -2, back to the opcode itself. The loop can leave such a spot only through
      // an interrupt or another outside change, so the rest of the slice is given up.
      if (op == 0x20 && offset == 0xfe) m6800_cycles_left = 0;  // a branch to itself ends the slice
      break;
    }
    // X receives the address of the last byte pushed, one above the free byte S points to; TXS
    // subtracts 1 to undo this.
    case 0x30: state.regs.x = (state.regs.s + 1) & 0xffff; break;                        // TSX
    case 0x31: state.regs.s = (state.regs.s + 1) & 0xffff; break;                        // INS
    case 0x32: set_a(state.pull_byte()); break;                                      // PULA
    case 0x33: set_b(state.pull_byte()); break;                                      // PULB
    case 0x34: state.regs.s = (state.regs.s - 1) & 0xffff; break;                        // DES
    case 0x35: state.regs.s = (state.regs.x - 1) & 0xffff; break;                        // TXS
    case 0x36: state.push_byte(reg_a()); break;                                      // PSHA
    case 0x37: state.push_byte(reg_b()); break;                                      // PSHB
    case 0x39: state.regs.pc = state.pull_word(); change_pc(); break;                     // RTS
    case 0x3b:                                                                 // RTI
      // Reverse of the order used by take_interrupt. The check for interrupts waits until the full
      // frame is off, because it may push a new frame from the restored registers.
      state.regs.cc = static_cast<uint8_t>(state.pull_byte());
      set_b(state.pull_byte());
      set_a(state.pull_byte());
      state.regs.x = state.pull_word();
      state.regs.pc = state.pull_word();
      change_pc();
      check_interrupts();
      break;
    case 0x3e:  // WAI
      // Zeroing the counter makes the run loop stop after this instruction, even if the check
      // below takes an interrupt at once.
      m6800_cycles_left = 0;
      // The flag tells take_interrupt that the frame is already stacked, so the pushes below must
      // be complete before check_interrupts runs.
      state.regs.wait_state |= M6800_WAI;
      state.push_word(state.regs.pc);
      state.push_word(state.regs.x);
      state.push_byte(reg_a());
      state.push_byte(reg_b());
      state.push_byte(state.regs.cc);
      check_interrupts();
      break;
    case 0x3f:  // SWI
      state.push_word(state.regs.pc);
      state.push_word(state.regs.x);
      state.push_byte(reg_a());
      state.push_byte(reg_b());
      state.push_byte(state.regs.cc);
      state.regs.cc |= CC_I;
      state.regs.pc = rd16(0xfffa);
      change_pc();
      break;
    default:
      if (op >= 0x80) return execute_accumulator_row(op);
      if (op >= 0x40 && rmw_defined(op & 15)) {
        const unsigned col = op & 15;
        if (op < 0x60) {  // rows 4, 5: on A or B
          if (col == 0xe) return illegal(op);
          const unsigned r = rmw(col, op < 0x50 ? reg_a() : reg_b());
          // Column D is TST, which must leave the accumulator as it is.
          if (col != 0xd) op < 0x50 ? set_a(r) : set_b(r);
          return;
        }
        // The indexed form has a one-byte offset and the extended form a two-byte address; either
        // way PC is past the instruction before memory is touched.
        state.ea = op < 0x70 ? (state.regs.x + imm8()) & 0xffff : imm16();
        if (col == 0xe) {  // JMP
          state.regs.pc = state.ea;
          change_pc();
        } else if (col == 0xf) {  // CLR writes without reading
          wr(state.ea, rmw(col, 0));
        } else if (col == 0xd) {  // TST only reads
          rmw(col, rd(state.ea));
        } else {
          wr(state.ea, rmw(col, rd(state.ea)));
        }
        return;
      }
      illegal(op);
      break;
  }
}

// ---- Row operations ----

void m6800_reset(const void*) {
  // The direct routines skip the memory accessors wherever the stack has host memory behind it.
  // Choosing them here spares each push and pull from testing the option.
  if (state.stack_option & 2) {
    state.push_byte = push_byte_direct;
    state.pull_byte = pull_byte_direct;
    state.push_word = push_word_of<push_byte_direct>;
    state.pull_word = pull_word_of<pull_byte_direct>;
  } else {
    state.push_byte = push_byte_memory;
    state.pull_byte = pull_byte_memory;
    state.push_word = push_word_of<push_byte_memory>;
    state.pull_word = pull_word_of<pull_byte_memory>;
  }
  // The program starts with IRQ held off until it clears I.
  state.regs.cc |= CC_I;
  state.regs.pc = rd16(0xfffe);
  change_pc();
}

// Also drops the stack option, the line levels and the acknowledge callback, so these have to be
// set again before the next run.
void m6800_exit() {
  state = M6800State{};
  m6800_cycles_left = 0;
}

// Runs whole instructions until the budget is used up and returns the cycles really spent, which
// can exceed the request. With a budget of 10 and instructions of 4 cycles, the counter goes 6, 2,
// -2 and the result is 12.
int m6800_execute(int cycles) {
  // Interrupts taken between slices left their cost here. Starting from a smaller budget counts it
  // as time spent in this slice.
  m6800_cycles_left = cycles - state.regs.owed_cycles;
  state.regs.owed_cycles = 0;
  if (state.regs.wait_state & M6800_WAI) {
    // A waiting processor runs nothing and reports the full slice as used.
    m6800_cycles_left = 0;
  } else {
    do {
      // Saved before PC moves, so that illegal() and the register readers can name the address of
      // the opcode.
      state.regs.previous_pc = state.regs.pc;
      const unsigned op = op_byte(state.regs.pc);
      state.regs.pc = (state.regs.pc + 1) & 0xffff;
      execute_one(op);
      // An instruction of cost 0 still takes one cycle of the budget.
      const int cost = cycle_table[op];
      m6800_cycles_left -= cost > 0 ? cost : 1;
    } while (m6800_cycles_left > 0);
  }
  // Adds the cost of interrupts taken during the loop. A counter of -2 with 12 owed ends at -14,
  // so a request for 100 returns 114.
  m6800_cycles_left -= state.regs.owed_cycles;
  state.regs.owed_cycles = 0;
  return cycles - m6800_cycles_left;
}

// The size is returned even without a buffer, so a caller can ask for it first and then allocate.
unsigned m6800_export_context(void* buffer) {
  if (buffer != nullptr) *static_cast<M6800Context*>(buffer) = state.regs;
  return sizeof(M6800Context);
}

void m6800_import_context(const void* buffer) {
  if (buffer != nullptr) state.regs = *static_cast<const M6800Context*>(buffer);
  // The fetch bases may still serve the previous context's PC, so they are selected again before
  // anything is fetched.
  change_pc();
  check_interrupts();
}

unsigned m6800_read_pc() { return state.regs.pc & 0xffff; }
void m6800_write_pc(unsigned pc) {
  state.regs.pc = pc & 0xffff;
  change_pc();
}
unsigned m6800_read_sp() { return state.regs.s & 0xffff; }
void m6800_write_sp(unsigned sp) { state.regs.s = sp & 0xffff; }

void m6800_drive_nmi_line(int level) {
  const uint8_t s = static_cast<uint8_t>(level);
  // NMI answers to a change of level, not to the level itself: driving the same value again does
  // nothing, so a held line interrupts once.
  if (s == state.regs.nmi_state) return;
  state.regs.nmi_state = s;
  if (s != CLEAR_LINE) take_interrupt(0xfffc, -1);
}

void m6800_drive_irq_line(int line, int level) {
  if (line < 0 || line > 1) return;
  const uint8_t s = static_cast<uint8_t>(level);
  if (s == state.regs.irq_state[line]) return;
  state.regs.irq_state[line] = s;
  // Lowering a line just records the new level; an interrupt already taken goes on.
  if (s != CLEAR_LINE) check_interrupts();
}

// The stack word of register number -2 and below, or -1 past the space.
long stack_slot_address(int regnum) {
  // Register -2 is the word at S, -3 the word two bytes higher, and so on: with S = 0x01F0, -3
  // gives 0x01F2. The last address allowed is 0xFFFE, where a word still fits without wrapping.
  const long address = static_cast<long>(state.regs.s & 0xffff) + 2L * (-2L - regnum);
  return address > 0xfffe ? -1 : address;
}

unsigned m6800_read_register(int regnum) {
  switch (regnum) {
    case M6800_PREVIOUS_PC: return state.regs.previous_pc & 0xffff;
    case M6800_PC: return state.regs.pc & 0xffff;
    case M6800_S: return state.regs.s & 0xffff;
    case M6800_A: return reg_a();
    case M6800_B: return reg_b();
    case M6800_X: return state.regs.x & 0xffff;
    case M6800_CC: return state.regs.cc;
    case M6800_NMI_STATE: return state.regs.nmi_state;
    case M6800_IRQ_STATE: return state.regs.irq_state[M6800_IRQ_LINE];
    case M6800_OCI_STATE: return state.regs.irq_state[M6800_OCI_LINE];
    default:
      if (regnum <= -2) {
        const long address = stack_slot_address(regnum);
        return address < 0 ? 0 : rd16(static_cast<uint32_t>(address));
      }
      // Unknown numbers read as 0, the same answer as a stack slot past the end.
      return 0;
  }
}

void m6800_write_register(int regnum, unsigned value) {
  switch (regnum) {
    case M6800_PC: state.regs.pc = value & 0xffff; break;
    case M6800_S: state.regs.s = value & 0xffff; break;
    case M6800_A: set_a(value); break;
    case M6800_B: set_b(value); break;
    case M6800_X: state.regs.x = value & 0xffff; break;
    case M6800_CC: state.regs.cc = static_cast<uint8_t>(value); break;
    // Line states go through the drive functions, so writing one acts like the real line and may
    // take an interrupt at once.
    case M6800_NMI_STATE: m6800_drive_nmi_line(static_cast<int>(value)); break;
    case M6800_IRQ_STATE: m6800_drive_irq_line(M6800_IRQ_LINE, static_cast<int>(value)); break;
    case M6800_OCI_STATE: m6800_drive_irq_line(M6800_OCI_LINE, static_cast<int>(value)); break;
    default:
      if (regnum <= -2) {
        const long address = stack_slot_address(regnum);
        if (address >= 0) wr16(static_cast<uint32_t>(address), value);
      }
      break;
  }
}

// The callback is kept in regs, so it travels with the context when processors are swapped.
void m6800_install_ack_callback(IrqAckCallback callback) { state.regs.ack_callback = callback; }

// The state file's rows (StagedRegisters); save and load walk the same rows.

const StateEntry m6800_state_entries[] = {
    state_entry("A", &state.staged.a),
    state_entry("B", &state.staged.b),
    state_entry("PC", &state.staged.pc),
    state_entry("S", &state.staged.s),
    state_entry("X", &state.staged.x),
    state_entry("CC", &state.regs.cc),
    state_entry("NMI_STATE", &state.regs.nmi_state),
    state_entry("IRQ_STATE", &state.regs.irq_state[M6800_IRQ_LINE]),
    state_entry("OCI_STATE", &state.regs.irq_state[M6800_OCI_LINE]),
};

// The wide registers must be staged before the rows are written, since their rows point at the
// staging copy. CC and the line states are read in place.
void save_registers(StateFile* file, const char* module) {
  state.staged = StagedRegisters{.a = reg_a(),
                           .b = reg_b(),
                           .pc = static_cast<uint16_t>(state.regs.pc),
                           .s = static_cast<uint16_t>(state.regs.s),
                           .x = static_cast<uint16_t>(state.regs.x)};
  state_write_entries(file, module, cpu_current_index(), m6800_state_entries);
}

void load_registers(StateFile* file, const char* module) {
  // Cleared first so that values staged by an earlier save cannot pass for loaded ones.
  state.staged = StagedRegisters{};
  state_load_entries(file, module, cpu_current_index(), m6800_state_entries);
  // The row for CC and those for the lines write straight into regs, so only the staged registers
  // remain to be copied back.
  set_a(state.staged.a);
  set_b(state.staged.b);
  state.regs.pc = state.staged.pc;
  state.regs.s = state.staged.s;
  state.regs.x = state.staged.x;
}

void m6800_state_save(StateFile* file) { save_registers(file, "m6800"); }
void m6800_state_load(StateFile* file) { load_registers(file, "m6800"); }
void m6808_state_save(StateFile* file) { save_registers(file, "m6808"); }
void m6808_state_load(StateFile* file) { load_registers(file, "m6808"); }

// Register numbers in display order (-1 starts a line, 0 ends the list) and
// the debugger's five windows {left, top, width, height}.
constexpr signed char m6800_register_layout[] = {1, 2, 6, 3, 4, 5, -1, 7, 8, 9, 10, 0};
constexpr signed char m6800_window_layout[] = {27, 0, 53, 4, 0, 0, 26, 22, 27, 5, 53, 8, 27, 14, 53, 8, 0, 23, 80, 1};
constexpr signed char m6808_register_layout[] = {1, 2, 6, 3, 4, 5, -1, 7, 8, 9, 10, 0};
constexpr signed char m6808_window_layout[] = {27, 0, 53, 4, 0, 0, 26, 22, 27, 5, 53, 8, 27, 14, 53, 8, 0, 23, 80, 1};

const char* m6800_info(const void* context, int code) {
  // A slot is used up by each call, including those that return a fixed string, so a returned text
  // is overwritten by the sixteenth call after it.
  char* text = state.info_text[state.info_next];
  state.info_next = (state.info_next + 1) % 16;
  text[0] = '\0';
  // Without a context the live registers are shown.
  const M6800Context& c = context != nullptr ? *static_cast<const M6800Context*>(context) : state.regs;
  const size_t size = sizeof state.info_text[0];
  switch (code) {
    case M6800_PC: std::snprintf(text, size, "PC:%04X", c.pc & 0xffff); break;
    case M6800_S: std::snprintf(text, size, "S:%04X", c.s & 0xffff); break;
    case M6800_A: std::snprintf(text, size, "A:%02X", (c.ab >> 8) & 0xff); break;
    case M6800_B: std::snprintf(text, size, "B:%02X", c.ab & 0xff); break;
    case M6800_X: std::snprintf(text, size, "X:%04X", c.x & 0xffff); break;
    case M6800_CC: std::snprintf(text, size, "CC:%02X", c.cc); break;
    case M6800_NMI_STATE: std::snprintf(text, size, "NMI:%X", c.nmi_state); break;
    case M6800_IRQ_STATE: std::snprintf(text, size, "IRQ:%X", c.irq_state[M6800_IRQ_LINE]); break;
    case M6800_OCI_STATE: std::snprintf(text, size, "OCI:%X", c.irq_state[M6800_OCI_LINE]); break;
    case CPU_INFO_FLAGS: {
      static constexpr char names[] = "??HINZVC";
      for (int bit = 7; bit >= 0; --bit) text[7 - bit] = (c.cc >> bit) & 1 ? names[7 - bit] : '.';
      text[8] = '\0';
      break;
    }
    case CPU_INFO_NAME: return "M6800";
    case CPU_INFO_FAMILY: return "Motorola 6800";
    case CPU_INFO_VERSION: return "1.1";
    case CPU_INFO_FILE: return "src/cpu/m6800/m6800";
    case CPU_INFO_CREDITS: return "Motorola 6800/6808 core of VELT";
    // The layouts are number tables passed through a text pointer; the receiver has to read them
    // as signed char, not as a string.
    case CPU_INFO_REG_LAYOUT: return reinterpret_cast<const char*>(m6800_register_layout);
    case CPU_INFO_WIN_LAYOUT: return reinterpret_cast<const char*>(m6800_window_layout);
    default: break;
  }
  return text;
}

// Answers the codes where the two processors have their own entries and leaves the rest, including
// the text buffers, to m6800_info.
const char* m6808_info(const void* context, int code) {
  switch (code) {
    case CPU_INFO_NAME: return "M6808";
    case CPU_INFO_REG_LAYOUT: return reinterpret_cast<const char*>(m6808_register_layout);
    case CPU_INFO_WIN_LAYOUT: return reinterpret_cast<const char*>(m6808_window_layout);
    default: return m6800_info(context, code);
  }
}

// Shows the byte at the address of the processor's program memory; it
// decodes nothing.
int m6800_instruction_text(const uint8_t*, char* out, size_t out_size, unsigned address) {
  address &= 0xffff;
  FetchWindow w{};
  // Uses a local window, so that showing memory does not disturb the windows of the running
  // program. An address outside the region of memory_rom_base is read through the accessor.
  fetch_window_compute(w, memory_rom_base, address);
  const uint8_t byte = (address - w.lo < w.len) ? memory_rom_base[address] : rd(address);
  if (out != nullptr && out_size > 0) std::snprintf(out, out_size, "$%02X", byte);
  // The length is 1 whatever the opcode, so a listing advances byte by byte.
  return 1;
}

// The 6808's own entry points over the same core.
void m6808_reset(const void* param) { m6800_reset(param); }
// Clears the same state as m6800_exit, since both processors share one.
void m6808_exit() { m6800_exit(); }
int m6808_execute(int cycles) { return m6800_execute(cycles); }
unsigned m6808_export_context(void* buffer) { return m6800_export_context(buffer); }
void m6808_import_context(const void* buffer) { m6800_import_context(buffer); }
unsigned m6808_read_pc() { return m6800_read_pc(); }
void m6808_write_pc(unsigned pc) { m6800_write_pc(pc); }
unsigned m6808_read_sp() { return m6800_read_sp(); }
void m6808_write_sp(unsigned sp) { m6800_write_sp(sp); }
unsigned m6808_read_register(int regnum) { return m6800_read_register(regnum); }
void m6808_write_register(int regnum, unsigned value) { m6800_write_register(regnum, value); }
void m6808_drive_nmi_line(int level) { m6800_drive_nmi_line(level); }
void m6808_drive_irq_line(int line, int level) { m6800_drive_irq_line(line, level); }
void m6808_install_ack_callback(IrqAckCallback callback) { m6800_install_ack_callback(callback); }
int m6808_instruction_text(const uint8_t* opcodes, char* out, size_t out_size, unsigned address) {
  return m6800_instruction_text(opcodes, out, out_size, address);
}

}  // namespace

// The run loop charges from cycle_table; this is a separate copy with the same values.
const std::array<uint8_t, 256> m6800_cycle_table = cycle_table;

// Call it before reset, which picks the stack routines; exit puts the option back to 0.
void m6800_set_stack_option(int option) { state.stack_option = option; }

// The 12 and 4 table bits make up the 16 address lines, and change_pc relies on the same split
// when it indexes the read table with pc >> 4.
const CpuCoreInterface m6800_interface = {
    .type_id = CPU_M6800,
    .reset = m6800_reset,
    .exit = m6800_exit,
    .execute = m6800_execute,
    .export_context = m6800_export_context,
    .import_context = m6800_import_context,
    .read_pc = m6800_read_pc,
    .write_pc = m6800_write_pc,
    .read_sp = m6800_read_sp,
    .write_sp = m6800_write_sp,
    .read_register = m6800_read_register,
    .write_register = m6800_write_register,
    .drive_nmi_line = m6800_drive_nmi_line,
    .drive_irq_line = m6800_drive_irq_line,
    .install_ack_callback = m6800_install_ack_callback,
    .raise_internal_interrupt = nullptr,
    .state_save = m6800_state_save,
    .state_load = m6800_state_load,
    .info = m6800_info,
    .instruction_text = m6800_instruction_text,
    .irq_line_count = 2,
    .cycle_counter = &m6800_cycles_left,
    .no_interrupt_code = 0,
    .irq_code = 1,
    .nmi_code = 2,
    .bus_read_byte = memory_a16_read_byte,
    .bus_write_byte = memory_a16_write_byte,
    .update_opcode_base = memory_a16_update_opbase,
    .address_lines = 16,
    .byte_order = 1,
    .instruction_alignment = 1,
    .longest_instruction = 4,
    .level1_bits = 12,
    .level2_bits = 4,
    .ignored_low_bits = 0,
};

// Works on the same state and cycle counter as the 6800 row, so just one processor's registers are
// live at a time; others have to be swapped in with import_context.
const CpuCoreInterface m6808_interface = {
    .type_id = CPU_M6808,
    .reset = m6808_reset,
    .exit = m6808_exit,
    .execute = m6808_execute,
    .export_context = m6808_export_context,
    .import_context = m6808_import_context,
    .read_pc = m6808_read_pc,
    .write_pc = m6808_write_pc,
    .read_sp = m6808_read_sp,
    .write_sp = m6808_write_sp,
    .read_register = m6808_read_register,
    .write_register = m6808_write_register,
    .drive_nmi_line = m6808_drive_nmi_line,
    .drive_irq_line = m6808_drive_irq_line,
    .install_ack_callback = m6808_install_ack_callback,
    .raise_internal_interrupt = nullptr,
    .state_save = m6808_state_save,
    .state_load = m6808_state_load,
    .info = m6808_info,
    .instruction_text = m6808_instruction_text,
    .irq_line_count = 2,
    .cycle_counter = &m6800_cycles_left,
    .no_interrupt_code = 0,
    .irq_code = 1,
    .nmi_code = 2,
    .bus_read_byte = memory_a16_read_byte,
    .bus_write_byte = memory_a16_write_byte,
    .update_opcode_base = memory_a16_update_opbase,
    .address_lines = 16,
    .byte_order = 1,
    .instruction_alignment = 1,
    .longest_instruction = 4,
    .level1_bits = 12,
    .level2_bits = 4,
    .ignored_low_bits = 0,
};
