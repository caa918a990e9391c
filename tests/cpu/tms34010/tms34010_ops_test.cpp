// TMS34010 arithmetic, logic, shift, move and register-list instructions,
// run as hand-encoded programs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cpu/tms34010/tms34010_fixture.h"

using namespace tms_regs;

namespace {

using Regs = std::vector<std::pair<int, uint32_t>>;
using Words = std::vector<std::pair<uint32_t, uint32_t>>;  // byte address, 16-bit word

constexpr uint32_t ANY = 0xffffffffu;

// One table row: the words to run, the state before them and the state expected after them.
// Registers used as pointers hold bit addresses, while the two memory lists hold byte addresses,
// so D in a register and D / 8 in a memory list name the same word. An empty out or memory_out
// list checks nothing.
struct InstructionCase {
  const char* name;
  // Written without a final park word, because check() puts one directly behind the last word
  // given here.
  std::vector<uint16_t> code;
  uint32_t status;  // ST before running
  Regs in;
  Regs out;
  // The flags read back are masked with this before the comparison, so flags must not hold a bit
  // outside the mask or the row can't pass. A mask of 0, paired with flags of 0, leaves the flags
  // unchecked.
  uint32_t flags_mask;  // of N C Z V as 8 4 2 1
  uint32_t flags;
  Words memory_in = {};
  Words memory_out = {};
};

// The top four status bits moved down to a nibble: N is status bit 31, C bit 30, Z bit 29 and V
// bit 28. A row whose status is 0x80000010 therefore starts with N set.
constexpr uint32_t N = 8, C = 4, Z = 2, V = 1, NCZV = 15;
// Field 0 is 16 bits wide (bits 0-4) and field 1 has size 0 (bits 6-10), which stands for 32 bits;
// neither field sign-extends. Rows that need another width build the status themselves: 0x10 | (4
// << 6) makes field 1 four bits wide.
constexpr uint32_t ST0 = 0x10;
constexpr uint32_t WITH_C = 0x40000010;
constexpr uint32_t D = 0x40000;  // a data bit address (byte 0x8000)

class Tms34010InstructionTest : public Tms34010Test {
 protected:
  // Runs one row from a fresh reset. Memory is cleared before memory_in is poked, and registers
  // are set last, so the row's own values win over what the preparation left behind. The row's
  // name goes into the trace because the loops over the tables share this one set of checks.
  void check(const InstructionCase& c) {
    SCOPED_TRACE(c.name);
    reset();
    // Rows reuse the same data area, and several expect bits beside a partial write to keep their
    // old value, so leftovers from an earlier row would change results. The loop covers 0x40
    // bytes, which is 512 bits from D. A row that reads memory elsewhere has to list it in
    // memory_in, as the one reading at S - 64 does.
    for (uint32_t b = 0; b < 0x40; b += 2) poke16(D / 8 + b, 0);
    uint32_t byte = CODE / 8;
    for (uint16_t w : c.code) {
      poke16(byte, w);
      byte += 2;
    }
    // The park word is a short jump with offset 0xff, or -1 word counted from the word behind it,
    // so it jumps to itself. That uses up the rest of the cycle budget without touching registers
    // or flags.
    poke16(byte, PARK);
    for (auto [a, w] : c.memory_in) poke16(a, w);
    set(ST, c.status);
    for (auto [r, v] : c.in) set(r, v);
    run(64);
    // After the loop above, byte is the address of the park word, and times 8 it is the bit
    // address that PC holds there. A row that jumped away or ran out of cycles fails here, which
    // explains the register failures that follow it.
    EXPECT_EQ(get(PC), byte * 8) << "program did not run to its end";
    for (auto [r, v] : c.out) EXPECT_EQ(get(r), v) << "register " << r;
    EXPECT_EQ(nczv() & c.flags_mask, c.flags) << "flags";
    for (auto [a, w] : c.memory_out) EXPECT_EQ(peek16(a), w) << "word at " << std::hex << a;
  }
};

TEST_F(Tms34010InstructionTest, ArithmeticAndLogic) {
  // CMPI, ANDI and SUBI store their immediate complemented, low word first: ANDI with 0x00ff,
  // 0xffff reads 0xffff00ff, masks with 0x0000ff00 and turns 0x12345678 into 0x5600. ADDI, ORI and
  // XORI store it plainly. ABS takes its flags from 0 - Rd, so 7 stays 7 but sets N, from -7. LMO
  // counts down from bit 31: with bit 16 the highest one set, the result is 31 - 16 = 15. The B
  // file row also checks that A1 is left alone.
  const InstructionCase cases[] = {
      {"ADD overflows into the sign",
       {0x4020},
       ST0,
       {{A(0), 0x7fffffff}, {A(1), 1}},
       {{A(0), 0x80000000}},
       NCZV,
       N | V},
      {"ADD carries out to zero", {0x4020}, ST0, {{A(0), 0xffffffff}, {A(1), 1}}, {{A(0), 0}}, NCZV, C | Z},
      {"ADDC of all ones with C adds nothing", {0x4220}, WITH_C, {{A(0), 5}, {A(1), 0xffffffff}}, {{A(0), 5}}, NCZV, 0},
      {"ADDC adds the carry", {0x4220}, WITH_C, {{A(0), 5}, {A(1), 1}}, {{A(0), 7}}, NCZV, 0},
      {"SUB borrows", {0x4420}, ST0, {{A(0), 1}, {A(1), 2}}, {{A(0), 0xffffffff}}, NCZV, N | C},
      {"SUB overflows", {0x4420}, ST0, {{A(0), 0x80000000}, {A(1), 1}}, {{A(0), 0x7fffffff}}, NCZV, V},
      {"SUBB takes the borrow", {0x4620}, WITH_C, {{A(0), 5}, {A(1), 1}}, {{A(0), 3}}, NCZV, 0},
      {"CMP leaves Rd", {0x4820}, ST0, {{A(0), 3}, {A(1), 3}}, {{A(0), 3}}, NCZV, Z},
      {"BTST Rs counts modulo 32", {0x4a20}, ST0, {{A(0), 2}, {A(1), 33}}, {}, Z, 0},
      {"AND", {0x5020}, ST0, {{A(0), 0xf0}, {A(1), 0x0f}}, {{A(0), 0}}, Z, Z},
      {"ANDN", {0x5220}, ST0, {{A(0), 0xff}, {A(1), 0x0f}}, {{A(0), 0xf0}}, Z, 0},
      {"OR", {0x5420}, ST0, {{A(0), 0xf0}, {A(1), 0x0f}}, {{A(0), 0xff}}, Z, 0},
      {"XOR of itself clears", {0x5600}, ST0, {{A(0), 0x1234}}, {{A(0), 0}}, Z, Z},
      {"ADDK 0 adds 32", {0x1000}, ST0, {{A(0), 1}}, {{A(0), 33}}, NCZV, 0},
      {"SUBK 0 subtracts 32", {0x1400}, ST0, {{A(0), 32}}, {{A(0), 0}}, NCZV, Z},
      {"ADDI word sign-extends", {0x0b00, 0xffff}, ST0, {{A(0), 1}}, {{A(0), 0}}, NCZV, C | Z},
      {"ADDI long", {0x0b20, 0x0000, 0x0001}, ST0, {{A(0), 1}}, {{A(0), 0x10001}}, NCZV, 0},
      {"CMPI word holds the complement", {0x0b40, 0xfffa}, ST0, {{A(0), 5}}, {{A(0), 5}}, NCZV, Z},
      {"CMPI long", {0x0b60, 0xfffe, 0xffff}, ST0, {{A(0), 0}}, {}, NCZV, N | C},
      {"ANDI holds the complement", {0x0b80, 0x00ff, 0xffff}, ST0, {{A(0), 0x12345678}}, {{A(0), 0x5600}}, Z, 0},
      {"ORI", {0x0ba0, 0x0001, 0x8000}, ST0, {{A(0), 2}}, {{A(0), 0x80000003}}, Z, 0},
      {"XORI", {0x0bc0, 0xffff, 0xffff}, ST0, {{A(0), 0xffffffff}}, {{A(0), 0}}, Z, Z},
      {"SUBI word", {0x0be0, 0xfffe}, ST0, {{A(0), 10}}, {{A(0), 9}}, NCZV, 0},
      {"SUBI long", {0x0d00, 0xfffe, 0xffff}, ST0, {{A(0), 10}}, {{A(0), 9}}, NCZV, 0},
      {"ABS of a negative", {0x0380}, ST0, {{A(0), 0xfffffffb}}, {{A(0), 5}}, NCZV, 0},
      {"ABS of a positive keeps it, N set", {0x0380}, ST0, {{A(0), 7}}, {{A(0), 7}}, NCZV, N},
      {"ABS of the most negative", {0x0380}, ST0, {{A(0), 0x80000000}}, {{A(0), 0x80000000}}, NCZV, N | V},
      {"NEG of 0", {0x03a0}, ST0, {{A(0), 0}}, {{A(0), 0}}, NCZV, Z},
      {"NEG of the most negative", {0x03a0}, ST0, {{A(0), 0x80000000}}, {{A(0), 0x80000000}}, NCZV, N | C | V},
      {"NEGB with the carry", {0x03c0}, WITH_C, {{A(0), 0xffffffff}}, {{A(0), 0}}, NCZV, Z},
      {"NOT", {0x03e0}, ST0, {{A(0), 0xffffffff}}, {{A(0), 0}}, Z, Z},
      {"SEXT from FS0 = 5", {0x0500}, 0x05, {{A(0), 0x16}}, {{A(0), 0xfffffff6}}, N | Z, N},
      {"SEXT with FS0 = 0 keeps all", {0x0500}, 0x00, {{A(0), 0x16}}, {{A(0), 0x16}}, N | Z, 0},
      {"ZEXT from FS1 = 4", {0x0720}, 0x10 | (4 << 6), {{A(0), 0x123}}, {{A(0), 3}}, Z, 0},
      {"LMO", {0x6a20}, ST0, {{A(1), 0x00010000}}, {{A(0), 15}}, Z, 0},
      {"LMO of 0", {0x6a20}, ST0, {{A(1), 0}, {A(0), 9}}, {{A(0), 0}}, Z, Z},
      {"REV", {0x0020}, ST0, {}, {{A(0), 8}}, 0, 0},
      {"B file", {0x4051}, ST0, {{B(1), 2}, {B(2), 3}}, {{B(1), 5}, {A(1), 0}}, 0, 0},
  };
  for (const InstructionCase& c : cases) check(c);
}

TEST_F(Tms34010InstructionTest, MultiplyAndDivide) {
  // The number of Rd picks the form. An odd Rd keeps a 32-bit result; an even Rd uses the pair
  // Rd:Rd+1, high half first for products and dividends, then quotient and remainder after a
  // division. Thus -7 / 2 in A4:A5 gives A4 = -3 and A5 = -1. A zero divisor, or a quotient too
  // large for 32 bits such as 2^32 / 1, sets V and leaves the registers as they were. The rows
  // dividing the most negative value by -1 matter because that division is undefined in C++ and
  // has to be caught before it is done.
  const InstructionCase cases[] = {
      {"MPYS takes Rs as an FS1 field",
       {0x5c41},
       0x10 | (8 << 6),
       {{A(1), 7}, {A(2), 0xff}},
       {{A(1), 0xfffffff9}},
       N | Z,
       N},
      {"MPYS into a pair",
       {0x5c44},
       ST0,
       {{A(4), 0xfffffffe}, {A(2), 3}},
       {{A(4), 0xffffffff}, {A(5), 0xfffffffa}},
       N | Z,
       N},
      {"MPYU into a pair",
       {0x5e44},
       ST0,
       {{A(4), 0xffffffff}, {A(2), 0xffffffff}},
       {{A(4), 0xfffffffe}, {A(5), 1}},
       Z,
       0},
      {"MPYU keeps the FS1 bits", {0x5e41}, 0x10 | (4 << 6), {{A(1), 3}, {A(2), 0x1f}}, {{A(1), 45}}, Z, 0},
      {"DIVS by zero", {0x5841}, ST0, {{A(1), 100}, {A(2), 0}}, {{A(1), 100}}, V, V},
      {"DIVS most negative by -1", {0x5841}, ST0, {{A(1), 0x80000000}, {A(2), 0xffffffff}}, {{A(1), 0x80000000}}, V, V},
      {"DIVS odd truncates", {0x5841}, ST0, {{A(1), 0xfffffff9}, {A(2), 2}}, {{A(1), 0xfffffffd}}, N | Z | V, N},
      {"DIVS pair",
       {0x5844},
       ST0,
       {{A(4), 0}, {A(5), 0x80000000}, {A(2), 2}},
       {{A(4), 0x40000000}, {A(5), 0}},
       N | Z | V,
       0},
      {"DIVS pair, negative",
       {0x5844},
       ST0,
       {{A(4), 0xffffffff}, {A(5), 0xfffffff9}, {A(2), 2}},
       {{A(4), 0xfffffffd}, {A(5), 0xffffffff}},
       N | Z | V,
       N},
      {"DIVS pair overflow", {0x5844}, ST0, {{A(4), 1}, {A(5), 0}, {A(2), 1}}, {{A(4), 1}, {A(5), 0}}, V, V},
      {"DIVS pair most negative by -1",
       {0x5844},
       ST0,
       {{A(4), 0x80000000}, {A(5), 0}, {A(2), 0xffffffff}},
       {{A(4), 0x80000000}, {A(5), 0}},
       V,
       V},
      {"DIVU by zero", {0x5a41}, ST0, {{A(1), 100}, {A(2), 0}}, {{A(1), 100}}, V, V},
      {"DIVU pair", {0x5a44}, ST0, {{A(4), 1}, {A(5), 1}, {A(2), 2}}, {{A(4), 0x80000000}, {A(5), 1}}, Z | V, 0},
      {"DIVU leaves N", {0x5a41}, 0x80000010, {{A(1), 4}, {A(2), 2}}, {{A(1), 2}}, N, N},
      {"MODS takes the sign of Rd", {0x6c20}, ST0, {{A(0), 0xfffffff9}, {A(1), 2}}, {{A(0), 0xffffffff}}, Z | V, 0},
      {"MODS most negative by -1", {0x6c20}, ST0, {{A(0), 0x80000000}, {A(1), 0xffffffff}}, {{A(0), 0}}, Z | V, Z},
      {"MODU by zero", {0x6e20}, ST0, {{A(0), 9}, {A(1), 0}}, {{A(0), 9}}, V, V},
      {"MODU", {0x6e20}, ST0, {{A(0), 9}, {A(1), 4}}, {{A(0), 1}}, Z | V, 0},
  };
  for (const InstructionCase& c : cases) check(c);
}

TEST_F(Tms34010InstructionTest, ShiftsAndRotates) {
  // Right shifts encode the count negated, modulo 32: K field 0x1F shifts by 1, and a register
  // holding 0xfffffffc shifts by 4. BTST instead complements its K field, so 0x1F tests bit 0 and
  // 0 tests bit 31. C takes the last bit moved out: RL 4 of 0xf0000001 gives 0x1f with C from old
  // bit 28. A count of 0 clears C, which is why those rows start with C set. SLA sets V when the
  // sign changes on the way, even if it ends as it began: 0x40000001 shifted by 2 gives 4 with V.
  const InstructionCase cases[] = {
      {"SLA 1 into the sign", {0x2020}, ST0, {{A(0), 0x40000000}}, {{A(0), 0x80000000}}, NCZV, N | V},
      {"SLA carries the last bit out", {0x2040}, ST0, {{A(0), 0x40000001}}, {{A(0), 4}}, NCZV, C | V},
      {"SLA by a register of 0", {0x6020}, WITH_C | 0x10000000, {{A(0), 5}, {A(1), 0}}, {{A(0), 5}}, NCZV, 0},
      {"SLL", {0x2420 + 3 * 32 - 32}, ST0, {{A(0), 0xe0000001}}, {{A(0), 8}}, Z | C, C},
      {"SRA K field 1F shifts by 1", {0x2be0}, ST0, {{A(0), 0x80000003}}, {{A(0), 0xc0000001}}, N | C | Z, N | C},
      {"SRA K field 0 shifts by nothing", {0x2800}, WITH_C, {{A(0), 5}}, {{A(0), 5}}, N | C | Z, 0},
      {"SRL by a negated register", {0x6620}, ST0, {{A(0), 0xf8}, {A(1), 0xfffffffc}}, {{A(0), 0x0f}}, N | C | Z, C},
      {"SRA by a register",
       {0x6420},
       ST0,
       {{A(0), 0x80000000}, {A(1), 0xffffffe1}},
       {{A(0), 0xffffffff}},
       N | C | Z,
       N},
      {"RL 4", {0x3080}, ST0, {{A(0), 0xf0000001}}, {{A(0), 0x1f}}, Z | C, C},
      {"RL by a register of 0", {0x6820}, WITH_C, {{A(0), 0}, {A(1), 32}}, {{A(0), 0}}, Z | C, Z},
      {"BTST K field 1F tests bit 0", {0x1fe0}, ST0, {{A(0), 1}}, {}, Z, 0},
      {"BTST K field 0 tests bit 31", {0x1c00}, ST0, {{A(0), 1}}, {}, Z, Z},
  };
  for (const InstructionCase& c : cases) check(c);
}

TEST_F(Tms34010InstructionTest, MovesAndStatus) {
  // Addresses count bits, so a byte may start inside a byte of memory: MOVB at D + 4 from the word
  // 0x03f0 takes bits 4-11, giving 0x3f. When the same register is pointer and destination, as in
  // MOVE *A1+,A1, the value read wins over the increment. Offsets are signed: 0xfff0 is -16 bits,
  // so D + 32 becomes D + 16, the word at byte D / 8 + 2. EXGF swaps six bits, size plus
  // extension: 0xffffffe5 supplies 0x25, size 5 with extension, and receives 0x27 from the old
  // size 7.
  const InstructionCase cases[] = {
      {"MOVK 0 gives 32, flags kept", {0x1801}, 0x20000010, {}, {{A(1), 32}}, NCZV, Z},
      {"MOVB sign-extends", {0x8e01}, 0x10000010, {{A(0), D}}, {{A(1), 0xffffff80}}, NCZV, N, {{D / 8, 0x0080}}},
      {"MOVB at an odd bit address", {0x8e01}, ST0, {{A(0), D + 4}}, {{A(1), 0x3f}}, NCZV, 0, {{D / 8, 0x03f0}}},
      {"MOVB Rs,*Rd writes one byte",
       {0x8c01},
       ST0,
       {{A(0), 0x1234}, {A(1), D + 8}},
       {},
       0,
       0,
       {{D / 8, 0xffff}},
       {{D / 8, 0x34ff}}},
      {"MOVE *A1+,A1 keeps the value read", {0x9421}, ST0, {{A(1), D}}, {{A(1), 0xbeef}}, NCZV, 0, {{D / 8, 0xbeef}}},
      {"MOVE A2,-*A3,1 with 32-bit fields",
       {0xa243},
       0x10,
       {{A(2), 0x12345678}, {A(3), D + 64}},
       {{A(3), D + 32}},
       0,
       0,
       {},
       {{D / 8 + 4, 0x5678}, {D / 8 + 6, 0x1234}}},
      {"MOVE B1,A1 across files", {0x4e31}, ST0, {{B(1), 0x80000000}}, {{A(1), 0x80000000}}, N | Z | V, N},
      {"MOVE A1,B1 across files", {0x4e21}, ST0, {{A(1), 7}}, {{B(1), 7}}, 0, 0},
      {"MOVI word", {0x09c0, 0x8000}, 0x10000010, {}, {{A(0), 0xffff8000}}, NCZV, N},
      {"MOVI long", {0x09e0, 0x5678, 0x1234}, ST0, {}, {{A(0), 0x12345678}}, NCZV, 0},
      {"MOVE *Rs(n),Rd", {0xb420, 0x0010}, ST0, {{A(1), D}}, {{A(0), 0x4321}}, 0, 0, {{D / 8 + 2, 0x4321}}},
      {"MOVE Rs,*Rd(n) negative offset",
       {0xb020, 0xfff0},
       ST0,
       {{A(1), 9}, {A(0), D + 32}},
       {},
       0,
       0,
       {},
       {{D / 8 + 2, 9}}},
      {"MOVE *Rs(n),*Rd(n) source offset first",
       {0xb820, 0x0010, 0x0020},
       ST0,
       {{A(1), D}, {A(0), D}},
       {},
       0,
       0,
       {{D / 8 + 2, 0x7777}},
       {{D / 8 + 4, 0x7777}}},
      {"MOVE @L,@L",
       {0x05c0, 0x0000 + (D & 0xffff), D >> 16, 0x0020 + (D & 0xffff), D >> 16},
       ST0,
       {},
       {},
       0,
       0,
       {{D / 8, 0x1357}},
       {{D / 8 + 4, 0x1357}}},
      {"MOVE @L,*Rd+",
       {0xd400, D & 0xffff, D >> 16},
       ST0,
       {{A(0), D + 16}},
       {{A(0), D + 32}},
       0,
       0,
       {{D / 8, 0x2468}},
       {{D / 8 + 2, 0x2468}}},
      {"MOVB @L,Rd", {0x07e0, (D + 8) & 0xffff, D >> 16}, ST0, {}, {{A(0), 0x12}}, 0, 0, {{D / 8, 0x1234}}},
      {"MOVB @L,@L",
       {0x0340, D & 0xffff, D >> 16, (D + 24) & 0xffff, D >> 16},
       ST0,
       {},
       {},
       0,
       0,
       {{D / 8, 0x00ab}},
       {{D / 8 + 2, 0xab00}}},
      {"GETST and PUTST", {0x0180, 0x0de0, 0x01a0}, 0x80000010, {}, {{A(0), 0x80000010}}, NCZV, N},
      {"SETF 5,1,0", {0x0565}, ST0, {}, {{ST, 0x25}}, 0, 0},
      {"SETF 0,0,1", {0x0740}, 0x10 | (3 << 6), {}, {{ST, 0x10}}, 0, 0},
      {"EXGF A0,1",
       {0xd700},
       0x10 | (7 << 6) | 0x800,
       {{A(0), 0xffffffe5}},
       {{A(0), 0x27}, {ST, 0x10 | (5 << 6) | 0x800}},
       0,
       0},
      {"EXGF A0,0", {0xd500}, 0x10, {{A(0), 0x23}}, {{A(0), 0x10}, {ST, 0x23}}, 0, 0},
      {"SETC, CLRC", {0x0de0, 0x0320}, ST0, {}, {}, C, 0},
  };
  for (const InstructionCase& c : cases) check(c);
}

TEST_F(Tms34010InstructionTest, RegisterLists) {
  // A word pushed from here lands at S - 32, outside the area that check() clears.
  constexpr uint32_t S = 0x80000;  // the fixture's stack
  // The mask is mirrored between the two instructions: register 0 is bit 15 for MMTM and bit 0 for
  // MMFM. MMTM stores the lowest register first at the highest address, and MMFM loads the highest
  // register first going up, so they undo each other: mask 0x0005 reads A2 at D and A0 at D + 32.
  // In the unaligned row, 0xabcdef01 goes to bit D + 4 and spreads over three words as 0xf01f,
  // 0xbcde and 0xf00a, where the outer f digits are old memory that must survive.
  const InstructionCase cases[] = {
      {"MMTM SP pushes A0, MMFM SP pops it",
       {0x098f, 0x8000, 0x09a0 + 0x0f, 0x0001},
       ST0,
       {{A(0), 0x1234}},
       {{A(0), 0x1234}, {SP, S}},
       0,
       0},
      {"MMTM A1 stores below A1",
       {0x0981, 0xc000},
       ST0,
       {{A(0), 0x11111111}, {A(1), D + 64}},
       {{A(1), D}},
       N,
       N,
       {},
       {{D / 8 + 4, 0x1111}, {D / 8, D & 0xffff}}},
      {"MMTM wraps its pointer through 2^31", {0x0981, 0x8000}, ST0, {{A(1), 0x80000010}}, {{A(1), 0x7ffffff0}}, N, 0},
      {"post-increment wraps through 2^31", {0x9001}, ST0, {{A(1), 0x7ffffff8}}, {{A(1), 0x80000008}}, 0, 0},
      {"MMTM with a pointer above 2^31 clears N", {0x0981, 0x8000}, 0x80000010, {{A(1), 0x80000040}}, {}, N, 0},
      {"MMFM A1 loads from A1 upwards",
       {0x09a1, 0x0005},
       ST0,
       {{A(1), D}},
       {{A(2), 0x2222}, {A(0), 0x3333}, {A(1), D + 64}},
       0,
       0,
       {{D / 8, 0x2222}, {D / 8 + 4, 0x3333}}},
      {"MMFM SP with SP in the list discards it",
       {0x09af, 0x8001},
       ST0,
       {{SP, S - 64}},
       {{SP, S}, {A(0), 0x55}},
       0,
       0,
       {{(S - 64) / 8, 0x9999}, {(S - 32) / 8, 0x55}}},
      {"MMTM SP unaligned pointer registers unaligned",
       {0x0982, 0x4000},
       ST0,
       {{A(1), 0xabcdef01}, {A(2), D + 36}},
       {{A(2), D + 4}},
       0,
       0,
       {{D / 8, 0x000f}, {D / 8 + 4, 0xf000}},
       {{D / 8, 0xf01f}, {D / 8 + 2, 0xbcde}, {D / 8 + 4, 0xf00a}}},
  };
  for (const InstructionCase& c : cases) check(c);
}

}  // namespace
