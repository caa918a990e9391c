// Z80 prefixed instructions: the CB, ED, DD, FD and DD/FD CB handler tables.
#include <cstdio>
#include <utility>

#include "cpu/z80/z80_core.h"
#include "machine/lifecycle.h"

namespace z80_core {

namespace {

// Builds the table by instantiating Table::handler once for every index from 0 to 255, so an
// entry's position is the opcode byte it serves. Each handler picks its case with if constexpr, so
// decoding is settled at compile time and only the chosen branch remains in the function.
template <typename Table, size_t... I>
constexpr std::array<Z80Handler, 256> make_table(std::index_sequence<I...>) {
  return {&Table::template handler<I>...};
}

// ---- CB ----

struct CbTable {
  // The opcode splits into x (group), y (rotate kind or bit number) and z (operand code). CB 7E
  // gives x=1, y=7, z=6 and tests bit 7 of the byte at (HL); CB C7 gives x=3, y=0, z=7 and sets
  // bit 0 of A.
  template <unsigned Op>
  static void handler() {
    [[maybe_unused]] constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    // The operand is read once and written back at most once, which matters when z is 6 and the
    // access goes through the memory system. The bit test writes nothing back.
    uint8_t v = get_r<z>();
    if constexpr (x == 0) set_r<z>(cb_rotate(y, v));
    else if constexpr (x == 1) cb_bit(y, v);
    else if constexpr (x == 2) set_r<z>(static_cast<uint8_t>(v & ~(1u << y)));
    else set_r<z>(static_cast<uint8_t>(v | (1u << y)));
  }
};

// ---- ED ----

void ed_undefined() {
  // PC is already past the second byte, so PC-1 is the opcode to report. Apart from the log line
  // the instruction does nothing here.
  if (log_is_open())
    log_write("Z80#%d ill. opcode $ed $%02x\n", cpu_current_index(),
              op_byte(static_cast<uint16_t>(z80.pc.w - 1)));
}

// The 32-bit difference keeps the borrow in bit 16. The shifts bring bit 15 down to S, the borrow
// out of bit 11 to H, and the signed overflow found in bit 15 to V. HL=0000 minus 0001 with carry
// clear gives FFFF and F=93 (S, H, N, C).
inline void ed_sbc_hl(uint16_t v) {
  uint32_t hl = z80.hl.w, r = hl - v - (z80.af.b.l & CF);
  z80.af.b.l = static_cast<uint8_t>(NF | ((r >> 8) & SF) | ((r & 0xffff) == 0 ? ZF : 0) | (((hl ^ v ^ r) >> 8) & HF) |
                                    (((hl ^ v) & (hl ^ r) & 0x8000) >> 13) | ((r >> 16) & CF));
  z80.hl.w = static_cast<uint16_t>(r);
}

// Same layout as ed_sbc_hl, but overflow needs operands of equal sign and a result of the other
// sign, and N stays clear. 7FFF plus 0001 with carry clear gives 8000 and F=94 (S, H, V).
inline void ed_adc_hl(uint16_t v) {
  uint32_t hl = z80.hl.w, r = hl + v + (z80.af.b.l & CF);
  z80.af.b.l = static_cast<uint8_t>(((r >> 8) & SF) | ((r & 0xffff) == 0 ? ZF : 0) | (((hl ^ v ^ r) >> 8) & HF) |
                                    ((~(hl ^ v) & (hl ^ r) & 0x8000) >> 13) | ((r >> 16) & CF));
  z80.hl.w = static_cast<uint16_t>(r);
}

void ed_retn() {
  // The return address has to be in PC before an interrupt may be accepted further down, or the
  // interrupted position would be the wrong one.
  change_pc(pop());
  z80_cycles_left -= 6;
  // The test keeps the count from going below zero when a program runs RETN outside an NMI.
  if (z80.nmi_nesting != 0) --z80.nmi_nesting;
  // Only a change of IFF1 from 0 to 1 can release an interrupt that was held back, so only this
  // case looks for a pending line or a due daisy-chain device. IFF1 must be set before the call.
  if (!z80.iff1 && z80.iff2) {
    z80.iff1 = 1;
    if (z80.irq_state != 0 || z80.request_irq >= 0) z80_accept_interrupt();
  } else {
    z80.iff1 = z80.iff2;
  }
}

void ed_reti() {
  // A negative number means no device is in service, and then nobody is notified.
  int device = z80.service_irq;
  change_pc(pop());
  z80_cycles_left -= 6;
  if (device >= 0) z80_reti_notify(device);
}

// One step of a block instruction; Dir is +1 or -1.
template <int Dir>
inline void step_ld() {
  uint8_t v = rm(z80.hl.w);
  wm(z80.de.w, v);
  z80.hl.w = static_cast<uint16_t>(z80.hl.w + Dir);
  z80.de.w = static_cast<uint16_t>(z80.de.w + Dir);
  --z80.bc.w;
  // The mask e9 keeps S, Z, C and bits 3 and 5 and clears H, P and N. P then tells whether BC,
  // already decremented, still has bytes to go.
  z80.af.b.l = static_cast<uint8_t>((z80.af.b.l & 0xe9) | (z80.bc.w != 0 ? PF : 0));
}

template <int Dir>
inline void step_cp() {
  uint8_t v = rm(z80.hl.w);
  unsigned a = z80.af.b.h, d = (a - v) & 0xff;
  z80.hl.w = static_cast<uint16_t>(z80.hl.w + Dir);
  --z80.bc.w;
  // Compares without changing A and preserves the old carry. Z reports a match, while P reports
  // that BC has not run out, so a program can tell the two ends of a search apart.
  z80.af.b.l = static_cast<uint8_t>((z80.af.b.l & CF) | flags_sz[d] | ((a ^ v ^ d) & HF) | NF |
                                    (z80.bc.w != 0 ? PF : 0));
}

template <int Dir>
inline void step_in() {
  // B drops before the port is read, so the upper half of the port address carries the new count.
  z80.bc.b.h = static_cast<uint8_t>(z80.bc.b.h - 1);
  uint8_t v = static_cast<uint8_t>(io_port_in(z80.bc.w));
  wm(z80.hl.w, v);
  z80.hl.w = static_cast<uint16_t>(z80.hl.w + Dir);
  z80.af.b.l = z80.bc.b.h == 0 ? (ZF | NF) : NF;
}

template <int Dir>
inline void step_out() {
  uint8_t v = rm(z80.hl.w);
  io_port_out(z80.bc.w, v);
  z80.hl.w = static_cast<uint16_t>(z80.hl.w + Dir);
  z80.bc.b.h = static_cast<uint8_t>(z80.bc.b.h - 1);
  z80.af.b.l = z80.bc.b.h == 0 ? (ZF | NF) : NF;
}

// The repeating forms run step after step while the slice lasts; when it
// runs out first, PC stays on the ED prefix so the next slice goes on.
template <typename Step, typename Done>
inline void block_repeat(Step step, Done done) {
  // PC sits on the ED prefix for the whole loop. Leaving early therefore needs no extra state: the
  // registers hold the progress and the instruction is simply fetched again.
  z80.pc.w = static_cast<uint16_t>(z80.pc.w - 2);
  // A pass that repeats costs five cycles more than the final one. The five are charged in advance
  // and given back when the block ends.
  z80_cycles_left -= 5;
  while (true) {
    // The step runs before the end test, so a count that starts at zero wraps: BC=0 means 65536
    // passes for the load and compare forms, B=0 means 256 for the port forms.
    step();
    if (done()) {
      z80.pc.w = static_cast<uint16_t>(z80.pc.w + 2);
      z80_cycles_left += 5;
      return;
    }
    ++z80.r;
    z80_cycles_left -= 21;
    if (z80_cycles_left <= 0) return;
  }
}

struct EdTable {
  // For 40-7F, z selects the operation and y the register or variant; p, the upper two bits of y,
  // selects the register pair. The block instructions are matched one by one, and whatever is left
  // goes to ed_undefined.
  template <unsigned Op>
  static void handler() {
    [[maybe_unused]] constexpr unsigned y = (Op >> 3) & 7, z = Op & 7, p = y >> 1;
    [[maybe_unused]] Z80Context& c = z80;
    if constexpr (Op >= 0x40 && Op < 0x80) {
      if constexpr (z == 0) {                                            // IN r,(C)
        uint8_t v = static_cast<uint8_t>(io_port_in(c.bc.w));
        c.af.b.l = static_cast<uint8_t>((c.af.b.l & CF) | flags_szp[v]);
        // Code 6 has no register, so ED 70 only sets the flags from the port byte.
        if constexpr (y != 6) reg8<y>() = v;
      } else if constexpr (z == 1) {                                     // OUT (C),r
        // Code 6 has no register here either, and ED 71 sends zero.
        if constexpr (y == 6) io_port_out(c.bc.w, 0);
        else io_port_out(c.bc.w, reg8<y>());
      } else if constexpr (z == 2) {
        if constexpr ((y & 1) == 0) ed_sbc_hl(reg16<p>());
        else ed_adc_hl(reg16<p>());
      } else if constexpr (z == 3) {
        uint16_t nn = fetch_arg16();
        if constexpr ((y & 1) == 0) wm16(nn, reg16<p>());
        else reg16<p>() = rm16(nn);
      } else if constexpr (z == 4) {                                     // NEG
        // A is saved and cleared first because alu_sub subtracts from A. The result is 0 minus the
        // old value: 01 becomes FF with carry set.
        uint8_t v = c.af.b.h;
        c.af.b.h = 0;
        alu_sub(v);
      } else if constexpr (z == 5) {
        if constexpr ((y & 1) == 0) ed_retn();
        else ed_reti();
      } else if constexpr (z == 6) {
        // The low two bits of y choose the mode: 0 and 1 give IM 0, 2 gives IM 1, 3 gives IM 2. ED
        // 56 has y=2 and so selects IM 1.
        c.im = (y & 3) == 2 ? 1 : (y & 3) == 3 ? 2 : 0;
      } else if constexpr (Op == 0x47) {
        c.i = c.af.b.h;
      } else if constexpr (Op == 0x4f) {
        c.r = c.af.b.h;
        // r goes on counting through all eight bits, so the loaded bit 7 is kept apart for reading
        // back.
        c.r2 = c.af.b.h & 0x80;
      } else if constexpr (Op == 0x57 || Op == 0x5f) {
        // Bit 7 comes from r2 and the rest from the counter. With r=80 after a count past 7F and
        // r2=0, A receives 00.
        c.af.b.h = Op == 0x57 ? c.i : static_cast<uint8_t>((c.r & 0x7f) | c.r2);
        // P takes IFF2, which lets a program find out whether interrupts were enabled.
        c.af.b.l = static_cast<uint8_t>((c.af.b.l & CF) | flags_sz[c.af.b.h] | (c.iff2 ? PF : 0));
      } else if constexpr (Op == 0x67) {                                 // RRD
        uint8_t m = rm(c.hl.w);
        // Memory is written while A still holds its old low digit. A=12 and (HL)=34 end as A=14
        // and (HL)=23.
        wm(c.hl.w, static_cast<uint8_t>((c.af.b.h << 4) | (m >> 4)));
        c.af.b.h = static_cast<uint8_t>((c.af.b.h & 0xf0) | (m & 0x0f));
        c.af.b.l = static_cast<uint8_t>((c.af.b.l & CF) | flags_szp[c.af.b.h]);
      } else if constexpr (Op == 0x6f) {                                 // RLD
        uint8_t m = rm(c.hl.w);
        // The digits move the other way, again using A before it changes. A=12 and (HL)=34 end as
        // A=13 and (HL)=42.
        wm(c.hl.w, static_cast<uint8_t>((m << 4) | (c.af.b.h & 0x0f)));
        c.af.b.h = static_cast<uint8_t>((c.af.b.h & 0xf0) | (m >> 4));
        c.af.b.l = static_cast<uint8_t>((c.af.b.l & CF) | flags_szp[c.af.b.h]);
      } else {
        ed_undefined();
      }
    } else if constexpr (Op == 0xa0) step_ld<1>();
    else if constexpr (Op == 0xa8) step_ld<-1>();
    else if constexpr (Op == 0xa1) step_cp<1>();
    else if constexpr (Op == 0xa9) step_cp<-1>();
    else if constexpr (Op == 0xa2) step_in<1>();
    else if constexpr (Op == 0xaa) step_in<-1>();
    else if constexpr (Op == 0xa3) step_out<1>();
    else if constexpr (Op == 0xab) step_out<-1>();
    else if constexpr (Op == 0xb0 || Op == 0xb8) {
      constexpr int dir = Op == 0xb0 ? 1 : -1;
      block_repeat(step_ld<dir>, [] { return z80.bc.w == 0; });
    } else if constexpr (Op == 0xb1 || Op == 0xb9) {
      constexpr int dir = Op == 0xb1 ? 1 : -1;
      // The search stops on a match or when BC runs out. HL has already moved on by then, so it
      // points one past the matching byte in the direction of travel.
      block_repeat(step_cp<dir>, [] { return z80.bc.w == 0 || (z80.af.b.l & ZF) != 0; });
    } else if constexpr (Op == 0xb2 || Op == 0xba) {
      constexpr int dir = Op == 0xb2 ? 1 : -1;
      block_repeat(step_in<dir>, [] { return z80.bc.b.h == 0; });
    } else if constexpr (Op == 0xb3 || Op == 0xbb) {
      constexpr int dir = Op == 0xb3 ? 1 : -1;
      block_repeat(step_out<dir>, [] { return z80.bc.b.h == 0; });
    } else {
      ed_undefined();
    }
  }
};

// ---- DD and FD ----

// A prefix before a byte it does not change: the byte runs next as an
// ordinary instruction.
void xy_meaningless() {
  // Steps back onto the byte after the prefix so that it is fetched afresh. In DD DD 21 the first
  // DD is dropped this way and the second still applies to 21.
  z80.pc.w = static_cast<uint16_t>(z80.pc.w - 1);
  z80_log_illegal_prefix();
}

template <bool IY>
inline Z80Pair& index_reg() {
  if constexpr (IY) return z80.iy;
  else return z80.ix;
}

template <bool IY>
inline uint16_t xy_address() {
  // The displacement is signed and the sum wraps at 16 bits: index 0000 with byte FF gives FFFF.
  // Each call consumes an instruction byte, so a handler must call it once only, before it fetches
  // any later operand.
  int8_t d = static_cast<int8_t>(fetch_arg());
  z80_ea = static_cast<uint16_t>(index_reg<IY>().w + d);
  return z80_ea;
}

// 8-bit operand by code with 4 and 5 meaning the index register's halves.
template <bool IY, unsigned N>
inline uint8_t& xy_reg8() {
  if constexpr (N == 4) return index_reg<IY>().b.h;
  else if constexpr (N == 5) return index_reg<IY>().b.l;
  else return reg8<N>();
}

template <bool IY>
struct XyTable {
  // True when the prefix changes the instruction, that is, when it uses HL, H, L or (HL) in a way
  // the index register replaces. LD B,C (41) is false, and so are HALT (76) and EX DE,HL (EB).
  template <unsigned Op>
  static constexpr bool defined() {
    constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    if constexpr (x == 1) {
      if (Op == 0x76) return false;
      if (z == 6 || y == 6) return true;
      return y == 4 || y == 5 || z == 4 || z == 5;
    } else if constexpr (x == 2) {
      return z == 4 || z == 5 || z == 6;
    } else {
      switch (Op) {
        case 0x09: case 0x19: case 0x29: case 0x39: case 0x21: case 0x22: case 0x23: case 0x24:
        case 0x25: case 0x26: case 0x2a: case 0x2b: case 0x2c: case 0x2d: case 0x2e: case 0x34:
        case 0x35: case 0x36: case 0xcb: case 0xe1: case 0xe3: case 0xe5: case 0xe9: case 0xf9:
          return true;
        default:
          return false;
      }
    }
  }

  template <unsigned Op>
  static void handler() {
    [[maybe_unused]] constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    [[maybe_unused]] Z80Pair& xy = index_reg<IY>();
    if constexpr (!defined<Op>()) {
      xy_meaningless();
    } else if constexpr (x == 1) {
      // Beside a memory operand, codes 4 and 5 keep meaning H and L, hence reg8 and not xy_reg8:
      // DD 66 d loads H, not the upper half of IX.
      if constexpr (z == 6) reg8<y>() = rm(xy_address<IY>());            // LD r,(IX+d)
      else if constexpr (y == 6) wm(xy_address<IY>(), reg8<z>());        // LD (IX+d),r
      else if constexpr (y != z) xy_reg8<IY, y>() = xy_reg8<IY, z>();    // LD with IXH/IXL
    } else if constexpr (x == 2) {
      uint8_t v;
      if constexpr (z == 6) v = rm(xy_address<IY>());
      else v = xy_reg8<IY, z>();
      if constexpr (y == 0) alu_add(v);
      else if constexpr (y == 1) alu_adc(v);
      else if constexpr (y == 2) alu_sub(v);
      else if constexpr (y == 3) alu_sbc(v);
      else if constexpr (y == 4) alu_and(v);
      else if constexpr (y == 5) alu_xor(v);
      else if constexpr (y == 6) alu_or(v);
      else alu_cp(v);
    } else if constexpr (Op == 0x09) xy.w = alu_add16(xy.w, z80.bc.w);
    else if constexpr (Op == 0x19) xy.w = alu_add16(xy.w, z80.de.w);
    else if constexpr (Op == 0x29) xy.w = alu_add16(xy.w, xy.w);
    else if constexpr (Op == 0x39) xy.w = alu_add16(xy.w, z80.sp.w);
    else if constexpr (Op == 0x21) xy.w = fetch_arg16();
    else if constexpr (Op == 0x22) wm16(fetch_arg16(), xy.w);
    else if constexpr (Op == 0x2a) xy.w = rm16(fetch_arg16());
    else if constexpr (Op == 0x23) ++xy.w;
    else if constexpr (Op == 0x2b) --xy.w;
    else if constexpr (Op == 0x24) xy.b.h = alu_inc(xy.b.h);
    else if constexpr (Op == 0x25) xy.b.h = alu_dec(xy.b.h);
    else if constexpr (Op == 0x2c) xy.b.l = alu_inc(xy.b.l);
    else if constexpr (Op == 0x2d) xy.b.l = alu_dec(xy.b.l);
    else if constexpr (Op == 0x26) xy.b.h = fetch_arg();
    else if constexpr (Op == 0x2e) xy.b.l = fetch_arg();
    else if constexpr (Op == 0x34) {
      // The address is kept for both the read and the write; working it out twice would swallow
      // the next instruction byte as a displacement.
      uint16_t a = xy_address<IY>();
      wm(a, alu_inc(rm(a)));
    } else if constexpr (Op == 0x35) {
      uint16_t a = xy_address<IY>();
      wm(a, alu_dec(rm(a)));
    } else if constexpr (Op == 0x36) {
      // The displacement comes before the immediate byte. A separate statement fixes that order,
      // since C++ does not order the evaluation of function arguments.
      uint16_t a = xy_address<IY>();
      wm(a, fetch_arg());
    } else if constexpr (Op == 0xcb) {                                   // DD CB d op
      // Called for its side effect: it leaves the address in z80_ea for the XyCbTable handler. The
      // displacement precedes the operation byte, so it must be fetched first.
      xy_address<IY>();
      unsigned op = fetch_arg();
      z80_cycles_left -= cycles_xycb[op];
      handlers_xycb[op]();
    } else if constexpr (Op == 0xe1) xy.w = pop();
    else if constexpr (Op == 0xe5) push(xy.w);
    else if constexpr (Op == 0xe3) {
      uint16_t sp = z80.sp.w;
      // Both stack bytes are read before either is overwritten. rm and wm mask the address, so
      // with SP=FFFF the upper byte is at 0000.
      uint8_t lo = rm(sp), hi = rm(sp + 1u);
      wm(sp, xy.b.l);
      wm(sp + 1u, xy.b.h);
      xy.w = static_cast<uint16_t>(lo | (hi << 8));
    } else if constexpr (Op == 0xe9) change_pc(xy.w);
    else if constexpr (Op == 0xf9) z80.sp.w = xy.w;
  }
};

// ---- DD CB d op / FD CB d op, on the effective address ----

struct XyCbTable {
  template <unsigned Op>
  static void handler() {
    [[maybe_unused]] constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    uint16_t a = z80_ea;
    uint8_t v = rm(a);
    if constexpr (x == 1) {
      cb_bit(y, v);
      if constexpr (z != 6) reg8<z>() = v;
    } else {
      uint8_t r;
      if constexpr (x == 0) r = cb_rotate(y, v);
      else if constexpr (x == 2) r = static_cast<uint8_t>(v & ~(1u << y));
      else r = static_cast<uint8_t>(v | (1u << y));
      // Unless z is 6, the result also lands in the named register as well as in memory. DD CB d
      // 00 rotates the byte at (IX+d) and copies the result to B; codes 4 and 5 are the real H and
      // L.
      if constexpr (z != 6) reg8<z>() = r;
      wm(a, r);
    }
  }
};

}  // namespace

// The extern declarations in z80_core.h give these tables external linkage. Without them in view,
// constexpr would make each table private to this translation unit.
constexpr std::array<Z80Handler, 256> handlers_cb = make_table<CbTable>(std::make_index_sequence<256>{});
constexpr std::array<Z80Handler, 256> handlers_ed = make_table<EdTable>(std::make_index_sequence<256>{});
constexpr std::array<Z80Handler, 256> handlers_dd = make_table<XyTable<false>>(std::make_index_sequence<256>{});
constexpr std::array<Z80Handler, 256> handlers_fd = make_table<XyTable<true>>(std::make_index_sequence<256>{});
constexpr std::array<Z80Handler, 256> handlers_xycb = make_table<XyCbTable>(std::make_index_sequence<256>{});

}  // namespace z80_core
