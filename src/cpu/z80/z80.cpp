// Z80 core: register context, execution loop, base opcodes, interrupts,
// reset, idle-loop detection and the CpuCoreInterface row.
#include "cpu/z80/z80.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cpu/z80/z80_core.h"
#include "machine/lifecycle.h"
#include "machine/state_file.h"

// Runs Z80 code in slices. z80_execute loads its budget into z80_cycles_left, then fetches an
// opcode, charges its base cost and dispatches to base_op until nothing is left. The loop itself
// does not poll for interrupts: they are entered when a line is driven, or at the end of an EI
// that finds one waiting, and their cost collects in owed_cycles until z80_execute settles it. The
// registers live in the one global context z80, which export and import copy out and in. Code that
// sets PC to a new place follows up with z80_change_pc_refresh, so that opcode fetches see the
// right memory. The constant table at the end publishes these functions.
int z80_cycles_left;

namespace z80_core {

Z80Context z80;
uint16_t z80_ea;
bool z80_idle_detection = true;
FetchWindow op_window;
FetchWindow arg_window;

// Recomputes the window around the address and reads straight from the opcode base if the address
// now lies inside, otherwise through rm. The subtraction is unsigned, so an address below lo wraps
// to a huge offset and fails the same single test as one past the end.
uint8_t z80_op_byte_slow(uint32_t address) {
  address &= 0xffff;
  fetch_window_compute(op_window, memory_opcode_base, address);
  if (address - op_window.lo < op_window.len) return memory_opcode_base[address];
  return rm(address);
}

// Works as z80_op_byte_slow does but against the argument base and its own window, because operand
// bytes may come from different memory than opcodes.
uint8_t z80_arg_byte_slow(uint32_t address) {
  address &= 0xffff;
  fetch_window_compute(arg_window, memory_argument_base, address);
  if (address - arg_window.lo < arg_window.len) return memory_argument_base[address];
  return rm(address);
}

// Compares the handler of the 16-byte block that holds PC with the one in use for opcodes, and
// updates the base only when they differ or there is no table. PC 0x1234 looks at entry 0x123, so
// a jump within one region costs just a compare.
void z80_change_pc_refresh() {
  uint16_t pc = z80.pc.w;
  if (memory_read_table == nullptr || memory_read_table[pc >> 4] != memory_opcode_handler)
    memory_a16_update_opbase(pc);
}

// Prints the bytes at PC-1 and PC, so PC must stand one past the first byte of the pair when this
// is called.
void z80_log_illegal_prefix() {
  if (log_is_open())
    log_write("Z80#%d ill. opcode $%02x $%02x\n", cpu_current_index(),
              op_byte(static_cast<uint16_t>(z80.pc.w - 1)), op_byte(z80.pc.w));
}

namespace {

// The core's state beside the hot-path values and the idle-detection switch
// (which the tests set and which outlives machines); exit starts it afresh.
struct Z80State {
  // Information texts: a ring of buffers, each valid for the next 31 calls.
  char info_buffers[32][48] = {};
  // Slot handed out last; info_next advances it before use, so the first text goes into slot 1.
  int info_index = 0;
};
Z80State state;

// ---- Idle-loop detection ----

// The passes of a count-down loop of `cost` T-states each that the slice
// leaves room for (one while more than `cost` are left) and BC allows,
// taken at once; counted rather than stepped, so that the skip costs the
// same whatever the count.
void idle_count_down(int cost) {
  // Subtracting one before the division keeps at least one T-state, so the slice still ends
  // through normal stepping. With 100 left and a cost of 26, room is 99 / 26 = 3: 78 are taken and
  // 22 remain. BC may reach 0 here, and the loop's own test then sees that and falls through.
  const int room = z80_cycles_left > cost ? (z80_cycles_left - 1) / cost : 0;
  const int passes = std::min<int>(z80.bc.w, room);
  z80_cycles_left -= passes * cost;
  z80.bc.w = static_cast<uint16_t>(z80.bc.w - passes);
}

// DEC BC followed by LD A,B / OR C (or LD A,C / OR B) and a jump back to it.
void idle_dec_bc() {
  // Runs with PC just past the DEC BC and BC already decremented. Whole passes are counted from
  // this point round to the same point, so leaving PC where it is stays correct.
  uint16_t pc = z80.pc.w;
  uint8_t b0 = op_byte(pc), b1 = op_byte(static_cast<uint16_t>(pc + 1));
  if (!((b0 == 0x78 && b1 == 0xb1) || (b0 == 0x79 && b1 == 0xb0))) return;
  uint8_t b2 = op_byte(static_cast<uint16_t>(pc + 2));
  if (b2 == 0x20 && op_byte(static_cast<uint16_t>(pc + 3)) == 0xfb) {
    // JR NZ with displacement -5 counts from PC+4 and so lands on PC-1, the DEC BC. One pass is 6
    // + 4 + 4 + 12 = 26 T-states.
    idle_count_down(26);
  } else if (b2 == 0xc2) {
    unsigned target = arg_byte(static_cast<uint16_t>(pc + 3)) | (arg_byte(static_cast<uint16_t>(pc + 4)) << 8);
    // The comparison is done in int, so with PC at 0 the wanted target is -1, which no 16-bit
    // address equals, and the loop is simply stepped.
    if (static_cast<int>(target) != static_cast<int>(pc) - 1) return;
    // The JP NZ form costs 6 + 4 + 4 + 10 = 24 T-states a pass.
    idle_count_down(24);
  }
}

// JR e / JP nn at `j` that went to `t`: a jump to itself, to a NOP or EI
// just before it, or to an LD SP,nn three bytes before it ends the slice.
void idle_jump(unsigned j, unsigned t) {
  // Signed copies keep j - 1 and j - 3 from wrapping: a jump at 0 to 0xffff is not taken for a
  // loop.
  int ji = static_cast<int>(j), ti = static_cast<int>(t);
  if (ti == ji) {
    if (z80_cycles_left > 0) z80_cycles_left = 0;
  } else if (ti == ji - 1) {
    uint8_t op = op_byte(t);
    // Leaves just the 4 T-states of the instruction at the target, so its own charge brings the
    // count to 0. A slice that has less left already is not lengthened.
    if ((op == 0x00 || op == 0xfb) && z80_cycles_left > 4) z80_cycles_left = 4;
  } else if (ti == ji - 3) {
    // The same cap for LD SP,nn, which costs 10 T-states.
    if (op_byte(t) == 0x31 && z80_cycles_left > 10) z80_cycles_left = 10;
  }
}

// ---- Instructions that several opcodes share ----

void op_ei() {
  // EI also takes back one level of the NMI nesting count that take_nmi raises; the test keeps it
  // from dropping below zero.
  if (z80.nmi_nesting != 0) --z80.nmi_nesting;
  // With interrupts already enabled there is nothing to hold back, so no follower is run. This
  // also ends a run of several EIs after one nested call, as the second one returns here.
  if (z80.iff1) {
    z80.iff2 = 1;
    return;
  }
  // Set before the follower runs, so that a DI in that place has the last word and the accept
  // below then returns at once.
  z80.iff1 = z80.iff2 = 1;
  // The follower runs within this instruction, before interrupts are tested.
  ++z80.r;
  // The follower gets the bookkeeping that z80_execute does for an instruction: R, its own start
  // address and its base cost.
  z80.instruction_pc = z80.pc.w;
  unsigned op = fetch_op();
  z80_cycles_left -= cycles_base[op];
  handlers_base[op]();
  // Picks up a request that came while IFF1 was clear, since the loop would not look for it. In
  // the usual EI, RET ending, the RET has already popped its address, so a new interrupt does not
  // pile up on the old frame.
  if (z80.irq_state != 0 || z80.request_irq >= 0) z80_accept_interrupt();
}

// Steps PC back onto the HALT, so each later slice executes it again and ends at once. The
// interrupt entries undo this: a HALT at 0x0100 keeps PC at 0x0100, and they move it to 0x0101
// before it is pushed.
inline void op_halt() {
  z80.halt = 1;
  z80.pc.w = static_cast<uint16_t>(z80.pc.w - 1);
  if (z80_cycles_left > 0) z80_cycles_left = 0;
}

inline void op_jr() {
  int8_t e = static_cast<int8_t>(fetch_arg());
  // Both bytes are consumed by now, so the opcode itself is two back. A displacement of -2 gives a
  // target equal to j, the jump to itself.
  unsigned j = static_cast<uint16_t>(z80.pc.w - 2);
  z80.pc.w = static_cast<uint16_t>(z80.pc.w + e);
  if (z80_idle_detection) idle_jump(j, z80.pc.w);
  // Has to follow the assignment to PC, as it reads the new value from the context.
  z80_change_pc_refresh();
}

inline void op_jp() {
  // Taken before fetch_arg16 moves PC on, when the opcode is still one byte back.
  unsigned j = static_cast<uint16_t>(z80.pc.w - 1);
  uint16_t t = fetch_arg16();
  z80.pc.w = t;
  if (z80_idle_detection) idle_jump(j, t);
  z80_change_pc_refresh();
}

inline void op_jr_cond(bool taken) {
  if (taken) {
    // Fetched in a statement of its own, because the displacement counts from the PC after this
    // byte.
    int8_t e = static_cast<int8_t>(fetch_arg());
    change_pc(static_cast<uint16_t>(z80.pc.w + e));
    // The not-taken cost was charged before the handler ran; a taken branch adds the difference, 7
    // + 5 = 12 for JR cc and 8 + 5 = 13 for DJNZ.
    z80_cycles_left -= 5;
  } else {
    // The displacement is stepped over without being read.
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
  }
}

inline void op_jp_cond(bool taken) {
  if (taken) {
    change_pc(fetch_arg16());
  } else {
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 2);
  }
}

inline void op_call_cond(bool taken) {
  if (taken) {
    // The operand must be fetched before the push, so that the pushed PC is the address after the
    // whole instruction.
    uint16_t t = fetch_arg16();
    push(z80.pc.w);
    change_pc(t);
    // Brings the 10 T-states of a call not taken to 17. CALL nn comes through here too, with taken
    // fixed at true, so its entry in cycles_base has to leave these 7 out.
    z80_cycles_left -= 7;
  } else {
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 2);
  }
}

inline void op_ret_cond(bool taken) {
  if (taken) {
    change_pc(pop());
    // Brings the 5 T-states of a return not taken to 11.
    z80_cycles_left -= 6;
  }
}

inline void op_rst(uint16_t target) {
  push(z80.pc.w);
  change_pc(target);
}

inline void op_ex_sp(uint16_t& reg) {
  uint16_t sp = z80.sp.w;
  // Both stack bytes are read before either is overwritten, and the register is replaced last,
  // since its old value supplies the bytes to store.
  uint8_t lo = rm(sp), hi = rm(sp + 1u);
  wm(sp, static_cast<uint8_t>(reg));
  wm(sp + 1u, static_cast<uint8_t>(reg >> 8));
  reg = static_cast<uint16_t>(lo | (hi << 8));
}

// Op is the three-bit operation field of the opcode, shared by the register and immediate forms:
// 0xa8 has 5 there and selects XOR.
template <unsigned Op>
inline void alu_op(uint8_t v) {
  if constexpr (Op == 0) alu_add(v);
  else if constexpr (Op == 1) alu_adc(v);
  else if constexpr (Op == 2) alu_sub(v);
  else if constexpr (Op == 3) alu_sbc(v);
  else if constexpr (Op == 4) alu_and(v);
  else if constexpr (Op == 5) alu_xor(v);
  else if constexpr (Op == 6) alu_or(v);
  else alu_cp(v);
}

// A prefix byte: the next opcode runs from the prefix's own table.
__attribute__((always_inline)) inline void op_prefix(const std::array<uint8_t, 256>& cycles,
                                                     const std::array<Z80Handler, 256>& handlers) {
  // The prefix byte was counted in R and charged from cycles_base before this runs. The second
  // opcode byte counts again and adds its own table entry, so the total is the sum of both.
  ++z80.r;
  unsigned op2 = fetch_op();
  z80_cycles_left -= cycles[op2];
  handlers[op2]();
}

// Opcodes 0x07-0x3F with z = 7: the rotates of A, DAA, CPL, SCF and CCF.
template <unsigned Y>
__attribute__((always_inline)) inline void accumulator_op() {
  Z80Context& c = z80;
  const uint8_t a = c.af.b.h;
  if constexpr (Y == 0) {                                                      // RLCA
    c.af.b.h = static_cast<uint8_t>((a << 1) | (a >> 7));
    // The mask 0xec clears H, N and C and keeps the other flags; the bit rotated out becomes the
    // new carry. A = 0x81 gives A = 0x03 with carry set.
    c.af.b.l = static_cast<uint8_t>((c.af.b.l & 0xec) | (a >> 7));
  } else if constexpr (Y == 1) {                                               // RRCA
    c.af.b.h = static_cast<uint8_t>((a >> 1) | (a << 7));
    c.af.b.l = static_cast<uint8_t>((c.af.b.l & 0xec) | (a & 1));
  } else if constexpr (Y == 2) {                                               // RLA
    // The old carry enters A here, so this line must come before the flags are rewritten. RRA
    // below depends on the same order.
    c.af.b.h = static_cast<uint8_t>((a << 1) | (c.af.b.l & CF));
    c.af.b.l = static_cast<uint8_t>((c.af.b.l & 0xec) | (a >> 7));
  } else if constexpr (Y == 3) {                                               // RRA
    c.af.b.h = static_cast<uint8_t>((a >> 1) | ((c.af.b.l & CF) << 7));
    c.af.b.l = static_cast<uint8_t>((c.af.b.l & 0xec) | (a & 1));
  } else if constexpr (Y == 4) {                                               // DAA
    // Builds an 11-bit index with N at bit 10, H at bit 9, C at bit 8 and A below. A = 0x9a with
    // only H set looks up 0x29a, and the entry replaces A and the flags together.
    c.af.w = daa_table[((c.af.b.l & NF) << 9) | ((c.af.b.l & HF) << 5) | ((c.af.b.l & CF) << 8) | a];
  } else if constexpr (Y == 5) {                                               // CPL
    c.af.b.h = static_cast<uint8_t>(~a);
    c.af.b.l |= HF | NF;
  } else if constexpr (Y == 6) {                                               // SCF
    // The mask 0xed clears H and N.
    c.af.b.l = static_cast<uint8_t>((c.af.b.l & 0xed) | CF);
  } else {                                                                     // CCF
    // The old carry is copied to H first and then inverted: carry set on entry leaves H set and C
    // clear.
    c.af.b.l = static_cast<uint8_t>(((c.af.b.l & 0xed) | ((c.af.b.l & CF) << 4)) ^ CF);
  }
}

// The irregular base opcodes come in the three groups below; `op` is a
// constant wherever they are inlined, so each folds to its one case.

// The loads through (BC), (DE) and (nn), and the byte at (HL) incremented,
// decremented or loaded.
__attribute__((always_inline)) inline bool base_indirect(unsigned op) {
  Z80Context& c = z80;
  switch (op) {
    case 0x02: wm(c.bc.w, c.af.b.h); return true;                              // LD (BC),A
    case 0x0a: c.af.b.h = rm(c.bc.w); return true;                             // LD A,(BC)
    case 0x12: wm(c.de.w, c.af.b.h); return true;                              // LD (DE),A
    case 0x1a: c.af.b.h = rm(c.de.w); return true;                             // LD A,(DE)
    case 0x22: wm16(fetch_arg16(), c.hl.w); return true;                       // LD (nn),HL
    case 0x2a: c.hl.w = rm16(fetch_arg16()); return true;                      // LD HL,(nn)
    case 0x32: wm(fetch_arg16(), c.af.b.h); return true;                       // LD (nn),A
    case 0x3a: c.af.b.h = rm(fetch_arg16()); return true;                      // LD A,(nn)
    case 0x34: { uint16_t a = c.hl.w; wm(a, alu_inc(rm(a))); return true; }   // INC (HL)
    case 0x35: { uint16_t a = c.hl.w; wm(a, alu_dec(rm(a))); return true; }   // DEC (HL)
    case 0x36: wm(c.hl.w, fetch_arg()); return true;                           // LD (HL),n
    default: return false;
  }
}

// The exchanges of register sets and pairs, LD SP,HL and the port I/O.
__attribute__((always_inline)) inline bool base_exchange_and_io(unsigned op) {
  Z80Context& c = z80;
  switch (op) {
    case 0x08: std::swap(c.af.w, c.af2.w); return true;                        // EX AF,AF'
    case 0xd9:                                                                 // EXX
      std::swap(c.bc.w, c.bc2.w);
      std::swap(c.de.w, c.de2.w);
      std::swap(c.hl.w, c.hl2.w);
      return true;
    case 0xe3: op_ex_sp(c.hl.w); return true;                                  // EX (SP),HL
    case 0xeb: std::swap(c.de.w, c.hl.w); return true;                         // EX DE,HL
    case 0xf9: c.sp.w = c.hl.w; return true;                                   // LD SP,HL
    case 0xd3: {                                                               // OUT (n),A
      // A supplies the upper half of the port number: A = 0x12 with n = 0x34 addresses port
      // 0x1234.
      unsigned port = fetch_arg() | (c.af.b.h << 8);
      io_port_out(static_cast<int>(port), c.af.b.h);
      return true;
    }
    case 0xdb: {                                                               // IN A,(n)
      // Formed before the read, because the result overwrites the A that is part of the port
      // number.
      unsigned port = fetch_arg() | (c.af.b.h << 8);
      c.af.b.h = static_cast<uint8_t>(io_port_in(static_cast<int>(port)));
      return true;
    }
    default: return false;
  }
}

// The jumps, calls and returns without a condition, DJNZ, HALT, DI and EI
// (and NOP).
__attribute__((always_inline)) inline void base_control(unsigned op) {
  Z80Context& c = z80;
  switch (op) {
    case 0x10:                                                                 // DJNZ
      // Leaves the flags alone. B = 0 wraps to 0xff and branches, so starting from 0 gives 256
      // passes.
      c.bc.b.h = static_cast<uint8_t>(c.bc.b.h - 1);
      op_jr_cond(c.bc.b.h != 0);
      break;
    case 0x18: op_jr(); break;                                                 // JR e
    case 0x76: op_halt(); break;
    case 0xc3: op_jp(); break;
    // The 6 is charged here as for a taken RET cc, so the entry for 0xc9 in cycles_base has to
    // leave it out.
    case 0xc9: change_pc(pop()); z80_cycles_left -= 6; break;                 // RET
    case 0xcd: op_call_cond(true); break;                                      // CALL nn
    // Jumps to the value of HL itself; memory is not read, despite the brackets in the mnemonic.
    case 0xe9: change_pc(c.hl.w); break;                                       // JP (HL)
    case 0xf3: c.iff1 = c.iff2 = 0; break;                                     // DI
    case 0xfb: op_ei(); break;
    default: break;                                                            // NOP
  }
}

// One base opcode; every regular group is expanded from its bit fields.
template <unsigned Op>
__attribute__((always_inline)) inline void base_op() {
  // Splits the opcode as xx yyy zzz, with p the register-pair number. 0x46 gives x = 1, y = 0, z =
  // 6, which is LD B,(HL). The order of the tests below matters: a special case such as DEC BC has
  // to come before the general group that would also match it.
  constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1;
  if constexpr (x == 1 && Op != 0x76) {
    // A load of a register into itself generates nothing. The one such pair that would mean (HL)
    // is 0x76, HALT, which the condition above excludes.
    if constexpr (y != z) set_r<y>(get_r<z>());                                   // LD r,r'
  } else if constexpr (x == 2) {
    alu_op<y>(get_r<z>());                                                       // ALU A,r
  } else if constexpr (x == 0 && z == 1 && (y & 1) == 0) {
    reg16<p>() = fetch_arg16();                                                  // LD dd,nn
  } else if constexpr (x == 0 && z == 1) {
    z80.hl.w = alu_add16(z80.hl.w, reg16<p>());                                  // ADD HL,ss
  } else if constexpr (Op == 0x0b) {
    // With fewer than 2 left after the decrement there is hardly anything to skip, so the bytes
    // that follow are not examined.
    if (--z80.bc.w >= 2 && z80_idle_detection) idle_dec_bc();                    // DEC BC
  } else if constexpr (x == 0 && z == 3) {
    if constexpr ((y & 1) == 0) ++reg16<p>();                                    // INC ss
    else --reg16<p>();                                                           // DEC ss
  } else if constexpr (x == 0 && (z == 4 || z == 5) && y != 6) {
    if constexpr (z == 4) reg8<y>() = alu_inc(reg8<y>());                        // INC r
    else reg8<y>() = alu_dec(reg8<y>());                                         // DEC r
  } else if constexpr (x == 0 && z == 6 && y != 6) {
    reg8<y>() = fetch_arg();                                                     // LD r,n
  } else if constexpr (x == 3 && z == 0) {
    op_ret_cond(condition<y>());                                                 // RET cc
  } else if constexpr (x == 3 && z == 1 && (y & 1) == 0) {                       // POP qq
    uint16_t v = pop();
    // Pair number 3 means AF for PUSH and POP but SP in the other pair instructions, hence the
    // separate case here and in PUSH.
    if constexpr (p == 3) z80.af.w = v;
    else reg16<p>() = v;
  } else if constexpr (x == 3 && z == 2) {
    op_jp_cond(condition<y>());                                                  // JP cc,nn
  } else if constexpr (x == 3 && z == 4) {
    op_call_cond(condition<y>());                                                // CALL cc,nn
  } else if constexpr (x == 3 && z == 5 && (y & 1) == 0) {                       // PUSH qq
    if constexpr (p == 3) push(z80.af.w);
    else push(reg16<p>());
  } else if constexpr (x == 3 && z == 7) {
    op_rst(static_cast<uint16_t>(y * 8));                                        // RST p
  } else if constexpr (x == 3 && z == 6) {
    alu_op<y>(fetch_arg());                                                      // ALU A,n
  } else if constexpr (x == 0 && z == 7) {
    accumulator_op<y>();
  } else if constexpr (x == 0 && z == 0 && y >= 4) {
    // JR has just the first four conditions, at y = 4 to 7: 0x20 maps to condition 0 (NZ) and 0x38
    // to 3 (C).
    op_jr_cond(condition<y - 4>());                                              // JR cc,e
  } else if constexpr (Op == 0xcb) {
    op_prefix(cycles_cb, handlers_cb);
  } else if constexpr (Op == 0xdd) {
    op_prefix(cycles_xy, handlers_dd);
  } else if constexpr (Op == 0xed) {
    op_prefix(cycles_ed, handlers_ed);
  } else if constexpr (Op == 0xfd) {
    op_prefix(cycles_xy, handlers_fd);
  } else {
    // The first two calls do the work as part of being tested, and the short circuit stops at the
    // group that took the opcode.
    if (!base_indirect(Op) && !base_exchange_and_io(Op)) base_control(Op);
  }
}

// Gives the inlined body an address, so that it can stand in a table and be called through a
// pointer, as op_ei does for its follower.
template <unsigned Op>
void base_handler() {
  base_op<Op>();
}

// Expands the indices in order, so entry n is the handler of opcode n.
template <size_t... I>
constexpr std::array<Z80Handler, 256> base_table(std::index_sequence<I...>) {
  return {&base_handler<I>...};
}

}  // namespace

constexpr std::array<Z80Handler, 256> handlers_base = base_table(std::make_index_sequence<256>{});

namespace {

// The loop's own 256-way dispatch of the base opcodes.
__attribute__((always_inline)) inline void base_dispatch(unsigned op) {
  // op must be in 0 to 255: the default is declared unreachable, so a larger value is undefined
  // behaviour. The four blocks of 64 expand the same base_op bodies as handlers_base, so both
  // routes behave alike.
  switch (op) {
#define Z80_C1(n) \
  case n: base_op<n>(); break;
#define Z80_C4(n) Z80_C1(n) Z80_C1(n + 1) Z80_C1(n + 2) Z80_C1(n + 3)
#define Z80_C16(n) Z80_C4(n) Z80_C4(n + 4) Z80_C4(n + 8) Z80_C4(n + 12)
#define Z80_C64(n) Z80_C16(n) Z80_C16(n + 16) Z80_C16(n + 32) Z80_C16(n + 48)
    Z80_C64(0x00) Z80_C64(0x40) Z80_C64(0x80) Z80_C64(0xc0)
#undef Z80_C64
#undef Z80_C16
#undef Z80_C4
#undef Z80_C1
    default: __builtin_unreachable();
  }
}

// ---- Interrupts ----

void take_nmi() {
  // Marks that no instruction is being executed; read back as Z80_PREVIOUS_PC it appears as
  // 0xffff.
  z80.instruction_pc = -1;
  // A halted PC still points at the HALT. Without the step past it, the pushed address would lead
  // straight back into the halt.
  if (z80.halt) {
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
    z80.halt = 0;
  }
  ++z80.nmi_nesting;
  if (z80.nmi_nesting > 1 && log_is_open())
    log_write("Z80#%d nested NMI %d detected!\n", cpu_current_index(), z80.nmi_nesting);
  // Keeps the previous enable state in IFF2 while IFF1 blocks maskable interrupts.
  z80.iff2 = z80.iff1;
  z80.iff1 = 0;
  push(z80.pc.w);
  z80.pc.w = 0x0066;
  // Owed rather than taken from z80_cycles_left, because the line can be driven outside a slice,
  // and z80_execute overwrites that counter when it starts.
  z80.owed_cycles += 11;
  z80_change_pc_refresh();
}

// Walks the chain upwards, so a later device outranks an earlier one: one in service cancels the
// requests found before it, and a later request replaces an earlier. With device 0 requesting, 1
// in service and 2 requesting, the result is service 1 and request 2; if 2 is quiet, the request
// is -1.
void daisy_scan() {
  z80.request_irq = -1;
  z80.service_irq = -1;
  for (int d = 0; d < z80.irq_max && d < Z80_MAX_DAISY; ++d) {
    if (z80.int_state[d] & Z80_INT_IEO) {
      z80.service_irq = static_cast<int8_t>(d);
      z80.request_irq = -1;
    }
    if (z80.int_state[d] & Z80_INT_REQ) z80.request_irq = static_cast<int8_t>(d);
  }
}

bool daisy_device_valid(int d) {
  return d >= 0 && d < z80.irq_max && d < Z80_MAX_DAISY;
}

}  // namespace

}  // namespace z80_core

using namespace z80_core;

void z80_accept_interrupt() {
  // Nothing is lost by returning here: irq_state or request_irq stays set, and op_ei tests both.
  if (!z80.iff1) return;
  if (z80.irq_max > 0 && z80.request_irq < 0) return;
  z80.instruction_pc = -1;
  if (z80.halt) {
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
    z80.halt = 0;
  }
  z80.iff1 = z80.iff2 = 0;
  int v;
  if (z80.irq_max > 0) {
    int d = z80.request_irq;
    // Cleared before on_accept runs, so a request raised from inside the callback is not wiped
    // afterwards.
    z80.request_irq = -1;
    if (daisy_device_valid(d) && z80.daisy_chain[d].on_accept != nullptr) {
      v = z80.daisy_chain[d].on_accept(z80.daisy_chain[d].param);
    } else {
      // With no device to ask, 0xff stands for the vector; in mode 0 that ends as RST with 0xff &
      // 0x38 = 0x38.
      v = 0xff;
    }
  } else {
    v = z80.ack_callback != nullptr ? z80.ack_callback(0) : 0xff;
  }
  switch (z80.im) {
    case 2:
      push(z80.pc.w);
      z80.pc.w = rm16(static_cast<uint16_t>((z80.i << 8) | (v & 0xfe)));
      z80.owed_cycles += 19;
      break;
    case 1:
      push(z80.pc.w);
      z80.pc.w = 0x0038;
      z80.owed_cycles += 13;
      break;
    default:
      // In mode 0 the value can carry a whole instruction: the opcode in bits 16 to 23 and its
      // address in the low 16. 0xcd1234 calls 0x1234, while the JP form pushes no return address.
      switch ((v >> 16) & 0xff) {
        case 0xc3:  // JP nn
          z80.pc.w = static_cast<uint16_t>(v);
          z80.owed_cycles += 12;
          break;
        case 0xcd:  // CALL nn
          push(z80.pc.w);
          z80.pc.w = static_cast<uint16_t>(v);
          z80.owed_cycles += 17;
          break;
        default:  // RST
          push(z80.pc.w);
          // Bits 3 to 5 of an RST opcode are its target: 0xd7 & 0x38 = 0x10.
          z80.pc.w = static_cast<uint16_t>(v & 0x38);
          z80.owed_cycles += 13;
          break;
      }
      break;
  }
  z80_change_pc_refresh();
}

// Passes the end of service on to the device; an index outside the chain, or a device with no
// on_reti, is ignored.
void z80_core::z80_reti_notify(int device) {
  if (daisy_device_valid(device) && z80.daisy_chain[device].on_reti != nullptr)
    z80.daisy_chain[device].on_reti(z80.daisy_chain[device].param);
}

// ---- The row ----

void z80_reset(const void* param) {
  z80.i = 0;
  z80.r = 0;
  z80.r2 = 0;
  z80.im = 0;
  z80.pc.w = 0;
  z80.iff1 = z80.iff2 = 0;
  z80.halt = 0;
  z80.irq_max = 0;
  z80.nmi_state = 0;
  z80.irq_state = 0;
  z80.request_irq = -1;
  z80.service_irq = -1;
  if (param != nullptr) {
    const auto* entry = static_cast<const DaisyChainEntry*>(param);
    // Entries beyond Z80_MAX_DAISY are dropped. Those taken are copied into the context, so this
    // core does not go back to the caller's array later.
    while (entry->param != -1 && z80.irq_max < Z80_MAX_DAISY) {
      z80.daisy_chain[z80.irq_max] = *entry;
      if (entry->on_reset != nullptr) entry->on_reset(entry->param);
      ++z80.irq_max;
      ++entry;
    }
  }
  z80_change_pc_refresh();
}

// Starts the information texts afresh; the register context and the idle-detection switch are not
// touched.
void z80_exit() { state = Z80State{}; }

int z80_execute(int cycles) {
  // Interrupts entered since the last slice are paid for first: a budget of 100 with 13 owed
  // starts at 87.
  z80_cycles_left = cycles - z80.owed_cycles;
  z80.owed_cycles = 0;
  // The test comes last, so one instruction runs even when the owed cycles use up the whole
  // budget.
  do {
    ++z80.r;
    z80.instruction_pc = z80.pc.w;
    unsigned op = fetch_op();
    z80_cycles_left -= cycles_base[op];
    base_dispatch(op);
  } while (z80_cycles_left > 0);
  // Interrupts accepted during the slice are charged after the loop and so lengthen the reported
  // time. With a budget of 100, ending at -5 with 13 owed gives -18 and a return value of 118.
  z80_cycles_left -= z80.owed_cycles;
  z80.owed_cycles = 0;
  return cycles - z80_cycles_left;
}

// A null buffer just asks for the size. The copy is raw and includes callback pointers, so it has
// meaning only within the running process; z80_cycles_left is not part of it.
unsigned z80_export_context(void* buffer) {
  if (buffer != nullptr) std::memcpy(buffer, &z80, sizeof z80);
  return sizeof z80;
}

void z80_import_context(const void* buffer) {
  if (buffer != nullptr) std::memcpy(&z80, buffer, sizeof z80);
  // The incoming PC may lie in a different region from the one last executed.
  z80_change_pc_refresh();
}

unsigned z80_read_pc() { return z80.pc.w; }

void z80_write_pc(unsigned pc) {
  z80.pc.w = static_cast<uint16_t>(pc);
  z80_change_pc_refresh();
}

unsigned z80_read_sp() { return z80.sp.w; }

void z80_write_sp(unsigned sp) { z80.sp.w = static_cast<uint16_t>(sp); }

namespace {

unsigned z80_register_of(const Z80Context& c, int regnum) {
  switch (regnum) {
    case Z80_PC: return c.pc.w;
    case Z80_SP: return c.sp.w;
    case Z80_AF: return c.af.w;
    case Z80_BC: return c.bc.w;
    case Z80_DE: return c.de.w;
    case Z80_HL: return c.hl.w;
    case Z80_IX: return c.ix.w;
    case Z80_IY: return c.iy.w;
    case Z80_AF2: return c.af2.w;
    case Z80_BC2: return c.bc2.w;
    case Z80_DE2: return c.de2.w;
    case Z80_HL2: return c.hl2.w;
    // R is kept in two parts: r counts on freely and supplies the low seven bits, while bit 7
    // stays as last written, in r2. Counting from 0x7f to 0x80 with r2 = 0 therefore reads as 0.
    case Z80_R: return (c.r & 0x7fu) | (c.r2 & 0x80u);
    case Z80_I: return c.i;
    case Z80_IM: return c.im;
    case Z80_IFF1: return c.iff1;
    case Z80_IFF2: return c.iff2;
    case Z80_HALT: return c.halt;
    case Z80_NMI_STATE: return c.nmi_state;
    case Z80_IRQ_STATE: return c.irq_state;
    case Z80_DC0: case Z80_DC1: case Z80_DC2: case Z80_DC3: return c.int_state[regnum - Z80_DC0];
    case Z80_NMI_NESTING: return static_cast<unsigned>(c.nmi_nesting);
    case Z80_PREVIOUS_PC: return static_cast<uint16_t>(c.instruction_pc);
    default: return 0;
  }
}

}  // namespace

unsigned z80_read_register(int regnum) {
  // Numbers from -2 downwards name words on the stack: -2 is the word at SP, -3 the one at SP+2. A
  // word that would begin above 0xfffe does not fit in the address space and reads as 0.
  if (regnum <= -2) {
    long address = static_cast<long>(z80.sp.w) + 2L * (-2 - regnum);
    if (address > 0xfffe) return 0;
    return rm16(static_cast<uint32_t>(address));
  }
  return z80_register_of(z80, regnum);
}

void z80_write_register(int regnum, unsigned value) {
  if (regnum <= -2) {
    long address = static_cast<long>(z80.sp.w) + 2L * (-2 - regnum);
    // Out of range as in z80_read_register; the write is dropped.
    if (address > 0xfffe) return;
    wm16(static_cast<uint32_t>(address), static_cast<uint16_t>(value));
    return;
  }
  uint16_t w = static_cast<uint16_t>(value);
  uint8_t b = static_cast<uint8_t>(value);
  switch (regnum) {
    case Z80_PC: z80.pc.w = w; break;
    case Z80_SP: z80.sp.w = w; break;
    case Z80_AF: z80.af.w = w; break;
    case Z80_BC: z80.bc.w = w; break;
    case Z80_DE: z80.de.w = w; break;
    case Z80_HL: z80.hl.w = w; break;
    case Z80_IX: z80.ix.w = w; break;
    case Z80_IY: z80.iy.w = w; break;
    case Z80_AF2: z80.af2.w = w; break;
    case Z80_BC2: z80.bc2.w = w; break;
    case Z80_DE2: z80.de2.w = w; break;
    case Z80_HL2: z80.hl2.w = w; break;
    // r may keep bit 7 as well, since reading masks it off and takes that bit from r2.
    case Z80_R: z80.r = b; z80.r2 = b & 0x80; break;
    case Z80_I: z80.i = b; break;
    case Z80_IM: z80.im = b; break;
    case Z80_IFF1: z80.iff1 = b; break;
    case Z80_IFF2: z80.iff2 = b; break;
    case Z80_HALT: z80.halt = b; break;
    // This and the IRQ state go through the line functions rather than a plain store, so writing
    // them can start an interrupt at once.
    case Z80_NMI_STATE: z80_drive_nmi_line(static_cast<int>(value)); break;
    case Z80_IRQ_STATE: z80_drive_irq_line(0, static_cast<int>(value)); break;
    case Z80_DC0: case Z80_DC1: case Z80_DC2: case Z80_DC3: z80.int_state[regnum - Z80_DC0] = b; break;
    case Z80_NMI_NESTING: z80.nmi_nesting = static_cast<int32_t>(value); break;
    default: break;
  }
}

void z80_drive_nmi_line(int state) {
  uint8_t s = static_cast<uint8_t>(state);
  // The NMI reacts to a change: a line held at the same value does not trigger again, and
  // returning it to zero merely arms it for the next.
  if (s == z80.nmi_state) return;
  z80.nmi_state = s;
  if (s != 0) take_nmi();
}

void z80_drive_irq_line(int irqline, int state) {
  // Stored even when the interrupt cannot be taken now, so that op_ei finds it later.
  z80.irq_state = static_cast<uint8_t>(state);
  if (z80.irq_state == 0) return;
  if (z80.irq_max == 0) {
    z80_accept_interrupt();
    return;
  }
  // With a chain installed, the callback tells which device changed: the index above bit 7, its
  // new state in the low byte. 0x0201 means device 2 with state 1.
  int v = z80.ack_callback != nullptr ? z80.ack_callback(irqline) : 0;
  int device = v >> 8;
  int device_state = v & 0xff;
  if (!daisy_device_valid(device)) {
    if (log_is_open())
      log_write("Z80#%d daisy-chain device %d out of range\n", cpu_current_index(), device);
    return;
  }
  // An unchanged state cannot alter the outcome of the scan, so it ends here.
  if (z80.int_state[device] == device_state) return;
  z80.int_state[device] = static_cast<uint8_t>(device_state);
  daisy_scan();
  if (z80.request_irq >= 0) z80_accept_interrupt();
}

void z80_install_ack_callback(IrqAckCallback callback) { z80.ack_callback = callback; }

void z80_set_idle_detection(bool on) { z80_idle_detection = on; }

// ---- State ----

namespace {

// The saved variables, in file order; save and load walk the same rows.
const StateEntry z80_state_entries[] = {
    state_entry("AF", &z80.af.w),
    state_entry("BC", &z80.bc.w),
    state_entry("DE", &z80.de.w),
    state_entry("HL", &z80.hl.w),
    state_entry("IX", &z80.ix.w),
    state_entry("IY", &z80.iy.w),
    state_entry("PC", &z80.pc.w),
    state_entry("SP", &z80.sp.w),
    state_entry("AF2", &z80.af2.w),
    state_entry("BC2", &z80.bc2.w),
    state_entry("DE2", &z80.de2.w),
    state_entry("HL2", &z80.hl2.w),
    state_entry("R", &z80.r),
    state_entry("R2", &z80.r2),
    state_entry("IFF1", &z80.iff1),
    state_entry("IFF2", &z80.iff2),
    state_entry("HALT", &z80.halt),
    state_entry("IM", &z80.im),
    state_entry("I", &z80.i),
    state_entry("irq_max", &z80.irq_max),
    state_entry("request_irq", &z80.request_irq),
    state_entry("service_irq", &z80.service_irq),
    state_entry("int_state", z80.int_state, Z80_MAX_DAISY),
    state_entry("nmi_state", &z80.nmi_state),
    state_entry("irq_state", &z80.irq_state),
};

}  // namespace

// The entries point into the global context, so the CPU to be saved must be the one currently held
// in z80. The same goes for loading.
void z80_state_save(StateFile* file) {
  state_write_entries(file, "z80", cpu_current_index(), z80_state_entries);
}

void z80_state_load(StateFile* file) {
  int cpu = cpu_current_index();
  state_load_entries(file, "z80", cpu, z80_state_entries);
  // Keeps the count from the file for the comparison and the log text, as the field itself is
  // overwritten below.
  const int irq_max = z80.irq_max;
  // The file's device count and indices are only trusted as far as devices
  // are installed: the chain entries themselves are never in a state file.
  int installed = 0;
  // Counts installed devices from the start of the chain and stops at the first without an
  // on_accept. A file naming 3 devices where 2 are installed ends with irq_max = 2.
  while (installed < Z80_MAX_DAISY && installed < irq_max && z80.daisy_chain[installed].on_accept != nullptr)
    ++installed;
  if (installed != irq_max && log_is_open())
    log_write("Z80#%d state file names %d daisy-chain devices, %d installed\n", cpu, irq_max,
              installed);
  z80.irq_max = static_cast<uint8_t>(installed);
  // Has to follow the new irq_max, because the validity test uses it; an index beyond the
  // installed devices becomes -1, none.
  if (!daisy_device_valid(z80.request_irq)) z80.request_irq = -1;
  if (!daisy_device_valid(z80.service_irq)) z80.service_irq = -1;
}

// ---- Information ----

namespace {

// The mask wraps the index from 31 to 0. The buffer is emptied first, so a caller that writes
// nothing into it still returns an empty text.
char* info_next() {
  state.info_index = (state.info_index + 1) & 31;
  state.info_buffers[state.info_index][0] = 0;
  return state.info_buffers[state.info_index];
}

const uint8_t z80_reg_layout[] = {1,  2,  3,  4,  5,  6,    0xff, 7,  8,  9,  10, 11, 12, 0xff,
                                  13, 14, 15, 16, 17, 0xff, 19,   20, 21, 22, 23, 24, 25, 0};
const uint8_t z80_win_layout[] = {27, 0, 53, 4, 0, 0, 26, 22, 27, 5, 53, 8, 27, 14, 53, 8, 0, 23, 80, 1};

}  // namespace

const char* z80_info(const void* context, int code) {
  // A context passed in must be a block filled by z80_export_context; null selects the live
  // registers.
  const Z80Context& c = context != nullptr ? *static_cast<const Z80Context*>(context) : z80;
  // Indexed directly by register number, so the order must match the Z80_ constants, and a new
  // register needs its format at the same position.
  static const char* const reg_formats[] = {nullptr,   "PC:%04X", "SP:%04X", "AF:%04X", "BC:%04X",
                                            "DE:%04X", "HL:%04X", "IX:%04X", "IY:%04X", "AF'%04X",
                                            "BC'%04X", "DE'%04X", "HL'%04X", "R:%02X",  "I:%02X",
                                            "IM:%X",   "IFF1:%X", "IFF2:%X", "HALT:%X", "NMI:%X",
                                            "IRQ:%X",  "DC0:%X",  "DC1:%X",  "DC2:%X",  "DC3:%X",
                                            "NMI_N:%X"};
  if (code >= Z80_PC && code <= Z80_NMI_NESTING) {
    char* out = info_next();
    // A device that is not in the chain gives an empty text instead of a state.
    if (code >= Z80_DC0 && code <= Z80_DC3 && c.irq_max <= code - Z80_DC0) return out;
    std::snprintf(out, 48, reg_formats[code], z80_register_of(c, code));
    return out;
  }
  switch (code) {
    case CPU_INFO_FLAGS: {
      char* out = info_next();
      uint8_t f = c.af.b.l;
      const char names[] = "SZ?H?PNC";
      // Goes from bit 7 down, so the text reads in the order of the names: F = 0x41 gives
      // ".Z.....C".
      for (int bit = 7, i = 0; bit >= 0; --bit, ++i) out[i] = (f & (1 << bit)) ? names[i] : '.';
      out[8] = 0;
      return out;
    }
    case CPU_INFO_NAME: return "Z80";
    case CPU_INFO_FAMILY: return "Zilog Z80";
    case CPU_INFO_VERSION: return "1.5";
    case CPU_INFO_FILE: return "src/cpu/z80/z80";
    case CPU_INFO_CREDITS: return "Z80 core of VELT, after the Zilog Z80 CPU User Manual";
    case CPU_INFO_REG_LAYOUT: return reinterpret_cast<const char*>(z80_reg_layout);
    case CPU_INFO_WIN_LAYOUT: return reinterpret_cast<const char*>(z80_win_layout);
    default: return "";
  }
}

// Writes the single byte at the address in hex, such as "$3E", and reports a length of 1; it does
// not decode instructions. It uses a window of its own, so the windows of the running core stay as
// they are.
int z80_instruction_text(const uint8_t*, char* out, size_t out_size, unsigned address) {
  address &= 0xffff;
  FetchWindow w{};
  fetch_window_compute(w, memory_rom_base, address);
  uint8_t byte = (address - w.lo < w.len) ? memory_rom_base[address] : rm(address);
  if (out != nullptr && out_size > 0) std::snprintf(out, out_size, "$%02X", byte);
  return 1;
}

// The entries must keep the order in which CpuCoreInterface declares them, as C++ requires of
// designated initialisers. cycle_counter exposes the live z80_cycles_left, so a write through it
// changes the current slice. The 12 and 4 level bits add up to the 16 address lines and agree with
// the shift by 4 in z80_change_pc_refresh. raise_internal_interrupt is null and has to be tested
// before a call.
const CpuCoreInterface z80_interface = {
    .type_id = CPU_Z80,
    .reset = z80_reset,
    .exit = z80_exit,
    .execute = z80_execute,
    .export_context = z80_export_context,
    .import_context = z80_import_context,
    .read_pc = z80_read_pc,
    .write_pc = z80_write_pc,
    .read_sp = z80_read_sp,
    .write_sp = z80_write_sp,
    .read_register = z80_read_register,
    .write_register = z80_write_register,
    .drive_nmi_line = z80_drive_nmi_line,
    .drive_irq_line = z80_drive_irq_line,
    .install_ack_callback = z80_install_ack_callback,
    .raise_internal_interrupt = nullptr,
    .state_save = z80_state_save,
    .state_load = z80_state_load,
    .info = z80_info,
    .instruction_text = z80_instruction_text,
    .irq_line_count = 1,
    .cycle_counter = &z80_cycles_left,
    .no_interrupt_code = -1,
    .irq_code = -1000,
    .nmi_code = -2,
    .bus_read_byte = memory_a16_read_byte,
    .bus_write_byte = memory_a16_write_byte,
    .update_opcode_base = memory_a16_update_opbase,
    .address_lines = 16,
    .byte_order = 0,
    .instruction_alignment = 1,
    .longest_instruction = 4,
    .level1_bits = 12,
    .level2_bits = 4,
    .ignored_low_bits = 0,
};
