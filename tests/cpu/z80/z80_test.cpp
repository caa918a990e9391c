// Z80 core: what the public single-instruction data cannot show — flag bits
// 3 and 5, cycle charging, interrupts in all modes, the NMI edge, EI and
// HALT, the daisy chain, idle loops, fetches past the end of memory and the
// row's register, information and state operations.
#include <cstring>

#include "cpu/z80/z80_fixture.h"

namespace {

// Runs short machine-code sequences on the fixture's Z80 and compares registers, memory, port
// accesses and cycle counts with worked-out values. A test loads bytes, sets registers, then
// either steps, which gives z80_execute a budget of one cycle per step, or asks for a longer slice
// where the slice's end matters. Interrupt lines are driven between slices, and the interrupt is
// then taken at once, with its cost owed to the next slice. Table tests call start() and
// TearDown() for each case, so they end with one more start() to give the framework's own TearDown
// a machine to take down.
constexpr unsigned F_S = 0x80, F_Z = 0x40, F_H = 0x10, F_P = 0x04, F_N = 0x02, F_C = 0x01;

using Z80Flags = Z80Machine;

TEST_F(Z80Flags, ResultsAndUndocumentedBits) {
  struct Case {
    const char* what;
    std::initializer_list<int> code;
    unsigned af, bc, hl, de;
    unsigned want_a, want_f;
    unsigned want_hl;
  };
  // Each row gives code, starting AF, BC, HL and DE, then the expected A, F and HL. In "DAA after
  // 15+27" A is 3C: the low digit C is above 9, so 06 is added, giving 42 with a half carry and,
  // for its two set bits, even parity. In "SBC HL,DE" 8000 - 0001 = 7FFF overflows and borrows
  // from bit 12, so F is 10 + 04 + 02 = 16 hex.
  const Case cases[] = {
      {"ADD A,B overflow", {0x80}, 0x7f00, 0x0100, 0, 0, 0x80, F_S | F_H | F_P, 0},
      {"SUB A", {0x97}, 0x3500, 0, 0, 0, 0x00, F_Z | F_N, 0},
      {"XOR A", {0xaf}, 0x35ff, 0, 0, 0, 0x00, F_Z | F_P, 0},
      {"AND A zero", {0xa7}, 0x0000, 0, 0, 0, 0x00, F_Z | F_H | F_P, 0},
      {"INC A to 0x80 keeps C", {0x3c}, 0x7f01, 0, 0, 0, 0x80, F_S | F_H | F_P | F_C, 0},
      {"DEC A from 0x80", {0x3d}, 0x8000, 0, 0, 0, 0x7f, F_H | F_P | F_N, 0},
      {"DAA after 15+27", {0x27}, 0x3c00, 0, 0, 0, 0x42, F_H | F_P, 0},
      {"DAA of 9A", {0x27}, 0x9a00, 0, 0, 0, 0x00, F_Z | F_P | F_H | F_C, 0},
      {"DAA copies bits 3 and 5", {0x27}, 0x2800, 0, 0, 0, 0x28, 0x28 | F_P, 0},
      {"CCF with C", {0x3f}, 0x0001, 0, 0, 0, 0x00, F_H, 0},
      {"SCF clears H and N", {0x37}, 0x0012, 0, 0, 0, 0x00, F_C, 0},
      {"RLCA keeps bits 3 and 5", {0x07}, 0x0128, 0, 0, 0, 0x02, 0x28, 0},
      {"ADD A,0 clears bits 3 and 5", {0xc6, 0x00}, 0x0128, 0, 0, 0, 0x01, 0x00, 0},
      {"CPL keeps bits 3 and 5", {0x2f}, 0x0f28, 0, 0, 0, 0xf0, 0x28 | F_H | F_N, 0},
      {"ADD HL,DE half carry", {0x19}, 0x00c4, 0, 0x0fff, 0x0001, 0x00, 0xc4 | F_H, 0x1000},
      {"SBC HL,DE", {0xed, 0x52}, 0x0000, 0, 0x8000, 0x0001, 0x00, 0x16, 0x7fff},
      {"ADC HL,BC", {0xed, 0x4a}, 0x0001, 0x0000, 0xffff, 0, 0x00, 0x51, 0x0000},
      {"NEG 0x80", {0xed, 0x44}, 0x8000, 0, 0, 0, 0x80, 0x87, 0},
      {"NEG 0", {0xed, 0x44}, 0x0000, 0, 0, 0, 0x00, 0x42, 0},
      {"SLL B", {0xcb, 0x30, 0x78}, 0x0000, 0x8000, 0, 0, 0x01, F_C, 0},
      {"RL A", {0xcb, 0x17}, 0x8000, 0, 0, 0, 0x00, F_Z | F_P | F_C, 0},
      {"BIT 7,A set", {0xcb, 0x7f}, 0x8001, 0, 0, 0, 0x80, F_S | F_H | F_C, 0},
      {"BIT 3,A clear", {0xcb, 0x5f}, 0x8000, 0, 0, 0, 0x80, F_Z | F_H, 0},
      {"RRD", {0xed, 0x67}, 0x1200, 0, 0x4000, 0, 0x14, 0x04, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    load(0, c.code);
    ram_[0x4000] = 0x34;
    set(Z80_AF, c.af);
    set(Z80_BC, c.bc);
    set(Z80_HL, c.hl);
    set(Z80_DE, c.de);
    // The one three-byte case is SLL B followed by LD A,B, which needs a second step to bring the
    // result into A, where it is compared.
    step(c.code.size() == 3 ? 2 : 1);
    EXPECT_EQ(get(Z80_AF) >> 8, c.want_a);
    EXPECT_EQ(get(Z80_AF) & 0xff, c.want_f);
    // Zero stands for "HL not compared", so a row that gives 0 here checks A and F alone.
    if (c.want_hl) {
      EXPECT_EQ(get(Z80_HL), c.want_hl);
    }
    TearDown();
  }
  start();
}

TEST_F(Z80Flags, RrdRewritesTheByteOnce) {
  load(0, {0xed, 0x67});
  ram_[0x4000] = 0x34;
  set(Z80_AF, 0x1200);
  set(Z80_HL, 0x4000);
  step();
  // The low digit of A (2) enters at the top of the byte and the 3 moves down, so 34 becomes 23
  // while the 4 goes to A. Rotating again with A = 14 would leave 42.
  EXPECT_EQ(ram_[0x4000], 0x23);
}

using Z80Cycles = Z80Machine;

TEST_F(Z80Cycles, ChargedPerInstruction) {
  struct Case {
    const char* what;
    std::initializer_list<int> code;
    unsigned af, bc;
    int steps;
    int cycles;
    unsigned pc;
    unsigned r;
  };
  // The cycles and R are totals over all steps of a row. A DD that does not change the next opcode
  // is a step of its own: DD 00 is 4 cycles for the prefix and 4 for the NOP. DJNZ with B = 2
  // leaves 1 and jumps from 0002 by 10 hex to 0012 in 13 cycles; with B = 1 it falls through in 8.
  const Case cases[] = {
      {"JR NZ taken", {0x20, 0x10}, 0x0000, 0, 1, 12, 0x12, 1},
      {"JR NZ not taken", {0x20, 0x10}, 0x0040, 0, 1, 7, 0x02, 1},
      {"CALL Z not taken", {0xcc, 0x00, 0x10}, 0x0000, 0, 1, 10, 0x03, 1},
      {"CALL nn", {0xcd, 0x00, 0x10}, 0x0000, 0, 1, 17, 0x1000, 1},
      {"DJNZ with B = 1", {0x10, 0x10}, 0x0000, 0x0100, 1, 8, 0x02, 1},
      {"DJNZ taken", {0x10, 0x10}, 0x0000, 0x0200, 1, 13, 0x12, 1},
      {"BIT 0,(HL)", {0xcb, 0x46}, 0x0000, 0, 1, 12, 0x02, 2},
      {"RES 0,(HL)", {0xcb, 0x86}, 0x0000, 0, 1, 15, 0x02, 2},
      {"DD 00: logged prefix, then NOP", {0xdd, 0x00}, 0x0000, 0, 2, 8, 0x02, 3},
      {"DD DD 21 nn", {0xdd, 0xdd, 0x21, 0x34, 0x12}, 0x0000, 0, 2, 18, 0x05, 4},
      {"DD 64", {0xdd, 0x64}, 0x0000, 0, 1, 9, 0x02, 2},
      {"DD CB 05 06", {0xdd, 0xcb, 0x05, 0x06}, 0x0000, 0, 1, 23, 0x04, 2},
      {"DD CB 05 46", {0xdd, 0xcb, 0x05, 0x46}, 0x0000, 0, 1, 20, 0x04, 2},
      {"ED 00", {0xed, 0x00}, 0x0000, 0, 1, 8, 0x02, 2},
      {"LD A,R after LD R,A", {0xed, 0x4f, 0xed, 0x5f}, 0x8500, 0, 2, 18, 0x04, 0x87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    load(0, c.code);
    // This is the operand at IX+5 for the two DD CB rows, as IX is 4000.
    ram_[0x4005] = 0x80;
    set(Z80_AF, c.af);
    set(Z80_BC, c.bc);
    set(Z80_HL, 0x4000);
    set(Z80_DE, 0x5000);
    set(Z80_IX, 0x4000);
    set(Z80_SP, 0x8000);
    EXPECT_EQ(step(c.steps), c.cycles);
    EXPECT_EQ(get(Z80_PC), c.pc);
    // The value 87 marks the LD R,A row, where the result is in A. R is loaded with 85 and the two
    // opcode fetches of LD A,R raise it to 87, bit 7 staying set.
    if (c.r != 0x87) {
      EXPECT_EQ(get(Z80_R), c.r);
    } else {
      EXPECT_EQ(get(Z80_AF) >> 8, c.r);
    }
    TearDown();
  }
  start();
}

TEST_F(Z80Cycles, ReturnsTakeTheirExtraCycles) {
  ram_[0x8000] = 0x34;
  ram_[0x8001] = 0x12;
  struct Case {
    int op0, op1;
    unsigned f;
    int cycles;
  };
  // The opcodes are RET, RET C taken, RET C not taken and RETN. An op1 of -1 means there is no
  // second byte, and a NOP is loaded in its place.
  for (const Case& c : {Case{0xc9, -1, 0, 10}, Case{0xd8, -1, F_C, 11}, Case{0xd8, -1, 0, 5},
                        Case{0xed, 0x45, 0, 14}}) {
    load(0, {c.op0, c.op1 < 0 ? 0 : c.op1});
    set(Z80_PC, 0);
    set(Z80_SP, 0x8000);
    set(Z80_AF, c.f);
    EXPECT_EQ(step(), c.cycles) << std::hex << c.op0;
    // Five cycles occur only for the return not taken, which leaves PC just behind the opcode; the
    // others pop 1234 from 8000.
    EXPECT_EQ(get(Z80_PC), c.cycles == 5 ? 1u : 0x1234u);
  }
}

TEST_F(Z80Cycles, DdCbResultGoesToMemoryAndRegister) {
  // The three instructions are RES 0,(IX+5) with a copy to B, BIT 0,(IX+5) and RL (IX-1). They
  // share one carry: it is set before the first and must come through RES and BIT unchanged for
  // the RL to shift it in.
  load(0, {0xdd, 0xcb, 0x05, 0x80, 0xdd, 0xcb, 0x05, 0x47, 0xdd, 0xcb, 0xff, 0x16});
  set(Z80_IX, 0x4000);
  ram_[0x4005] = 0xff;
  ram_[0x3fff] = 0x80;
  set(Z80_AF, 0x0001);
  step();
  EXPECT_EQ(ram_[0x4005], 0xfe);  // RES 0 with register B
  EXPECT_EQ(get(Z80_BC) >> 8, 0xfeu);
  EXPECT_EQ(get(Z80_AF) & 0xff, 0x01u);
  step();
  EXPECT_EQ(get(Z80_AF) >> 8, 0xfeu);  // BIT 0 with register A loads the byte
  step();
  // 80 shifted left loses its top bit to the carry and takes the old carry in at the bottom, hence
  // 01 with C still set.
  EXPECT_EQ(ram_[0x3fff], 0x01);  // RL (IX-1) with the carry set
  EXPECT_EQ(get(Z80_AF) & F_C, F_C);
}

TEST_F(Z80Cycles, RepeatingBlockInstructionCharges21PerRepeatAnd16Last) {
  load(0, {0xed, 0xb0});
  set(Z80_HL, 0x4000);
  set(Z80_DE, 0x5000);
  set(Z80_BC, 3);
  // 58 for the three steps; the rest of the 64 runs two NOPs (overshoot 2).
  EXPECT_EQ(z80_execute(64), 66);
  EXPECT_EQ(get(Z80_PC), 4u);
  EXPECT_EQ(get(Z80_BC), 0u);
  // The 2 is for the NOPs; the three copy steps together add 4, not 2 each.
  EXPECT_EQ(get(Z80_R), 4u + 2u);
  EXPECT_EQ(get(Z80_AF) & F_P, 0u);
}

TEST_F(Z80Cycles, RepeatingBlockInstructionSpansSlices) {
  load(0, {0xed, 0xb0, 0x00});
  for (int i = 0; i < 5; ++i) ram_[0x4000 + i] = static_cast<uint8_t>(0xa0 + i);
  set(Z80_HL, 0x4000);
  set(Z80_DE, 0x5000);
  set(Z80_BC, 5);
  // 46 cycles: 30 left after the 16 the dispatch charges, two bytes copied.
  EXPECT_EQ(z80_execute(46), 46 + 17);
  // PC is back on the ED prefix while HL, DE and BC hold the progress, so the next slice fetches
  // the instruction afresh and copies the three bytes left.
  EXPECT_EQ(get(Z80_PC), 0u);
  EXPECT_EQ(get(Z80_BC), 3u);
  EXPECT_EQ(ram_[0x5001], 0xa1);
  EXPECT_EQ(ram_[0x5002], 0x00);
  z80_execute(1000);
  EXPECT_EQ(get(Z80_BC), 0u);
  EXPECT_EQ(ram_[0x5004], 0xa4);
  EXPECT_EQ(get(Z80_AF) & F_P, 0u);
}

TEST_F(Z80Cycles, InterruptBetweenSlicesReturnsIntoTheCutRepeat) {
  load(0x200, {0xed, 0xb0});
  set(Z80_PC, 0x200);
  set(Z80_HL, 0x4000);
  set(Z80_DE, 0x5000);
  set(Z80_BC, 100);
  set(Z80_SP, 0x8000);
  // Copying 100 bytes takes 99 * 21 + 16 = 2095 cycles, so a slice of 100 is sure to end inside
  // the repeat.
  z80_execute(100);
  EXPECT_EQ(get(Z80_PC), 0x200u);
  set(Z80_IM, 1);
  set(Z80_IFF1, 1);
  z80_drive_irq_line(0, 1);
  EXPECT_EQ(get(Z80_PC), 0x38u);
  EXPECT_EQ(get(-2), 0x200u);  // the ED prefix: after the return the copy goes on
}

TEST_F(Z80Cycles, CpirStopsAtTheMatchAndLdirCopiesAllWithBcZero) {
  load(0, {0xed, 0xb1});
  load(0x4000, {1, 2, 3, 0x42, 5});
  set(Z80_AF, 0x4200);
  set(Z80_HL, 0x4000);
  set(Z80_BC, 10);
  z80_execute(200);
  // The match is the fourth byte. HL has already moved past it, and BC is 10 - 4 = 6; Z reports
  // the match and P that the count has not run out.
  EXPECT_EQ(get(Z80_HL), 0x4004u);
  EXPECT_EQ(get(Z80_BC), 6u);
  EXPECT_EQ(get(Z80_AF) & (F_Z | F_P), F_Z | F_P);
  EXPECT_EQ(get(Z80_AF) >> 8, 0x42u);

  start();
  load(0, {0xed, 0xb0, 0x76});
  // The fill starts at 0010 to leave the code alone. With HL equal to DE the copy then writes each
  // byte back to its own address, so the LDIR is still intact when the addresses wrap through
  // 0000.
  for (unsigned a = 0x10; a < 0x10000; ++a) ram_[a] = static_cast<uint8_t>(a);
  set(Z80_HL, 0x0010);
  set(Z80_DE, 0x0010);
  set(Z80_BC, 0);
  // The budget covers 65535 repeats of 21 and a last step of 16 with cycles to spare, so the HALT
  // at 0002 is reached and holds PC there.
  z80_execute(65536 * 21 + 100);
  EXPECT_EQ(get(Z80_BC), 0u);
  EXPECT_EQ(get(Z80_HL), 0x0010u);  // 65536 steps wrap HL around once
  EXPECT_EQ(get(Z80_PC), 2u);
}

TEST_F(Z80Cycles, BlockIoPortsAndFlags) {
  load(0, {0xed, 0xa2, 0xed, 0xa3});
  set(Z80_BC, 0x0110);
  set(Z80_HL, 0x4000);
  port_value = 0x5a;
  step();
  ASSERT_EQ(ports_seen.size(), 1u);
  EXPECT_EQ(ports_seen[0].port, 0x0010);  // INI: B decremented first
  EXPECT_EQ(ram_[0x4000], 0x5a);
  // 42 hex is Z, because B went from 1 to 0, together with N.
  EXPECT_EQ(get(Z80_AF) & 0xff, 0x42u);
  set(Z80_BC, 0x0110);
  set(Z80_HL, 0x4000);
  // HL was set back to 4000, so the OUTI sends the byte the INI has just stored.
  step();
  ASSERT_EQ(ports_seen.size(), 2u);
  EXPECT_EQ(ports_seen[1].port, 0x0110);  // OUTI: B as it was
  EXPECT_EQ(ports_seen[1].value, 0x5a);
  EXPECT_EQ(get(Z80_AF) & 0xff, 0x42u);
}

TEST_F(Z80Cycles, PortNumbersAreSixteenBits) {
  // IN A,(34) takes the upper half of the port number from A, 12, before A is overwritten by the
  // byte read. LD A,80 then makes the OUT go to 80FE.
  load(0, {0xdb, 0x34, 0x3e, 0x80, 0xd3, 0xfe});
  set(Z80_AF, 0x1200);
  step(3);
  ASSERT_EQ(ports_seen.size(), 2u);
  EXPECT_EQ(ports_seen[0].port, 0x1234);
  EXPECT_EQ(ports_seen[1].port, 0x80fe);
  EXPECT_EQ(ports_seen[1].value, 0x80);
}

TEST_F(Z80Cycles, StackWrapsAtTheTopOfTheSpace) {
  load(0, {0xc5, 0xdd, 0xe5, 0xe3});
  set(Z80_SP, 0x0001);
  set(Z80_BC, 0xbbcc);
  step();
  EXPECT_EQ(ram_[0xffff], 0xcc);
  EXPECT_EQ(ram_[0x0000], 0xbb);
  // The first push has overwritten the opcode at 0000, so the remaining code is placed at 0100,
  // away from the stack.
  load(0x100, {0xdd, 0xe5, 0xe3});
  set(Z80_PC, 0x100);
  set(Z80_SP, 0x0001);
  set(Z80_IX, 0x1122);
  step();
  EXPECT_EQ(ram_[0xffff], 0x22);
  EXPECT_EQ(ram_[0x0000], 0x11);
  set(Z80_SP, 0xffff);  // EX (SP),HL reads 0xFFFF and 0x0000
  set(Z80_HL, 0x5566);
  step();
  EXPECT_EQ(get(Z80_HL), 0x1122u);
  EXPECT_EQ(ram_[0xffff], 0x66);
  EXPECT_EQ(ram_[0x0000], 0x55);
}

// ---- Interrupts ----

using Z80Interrupts = Z80Machine;

TEST_F(Z80Interrupts, ModesZeroOneAndTwo) {
  struct Case {
    const char* what;
    int im;
    int vector;
    unsigned want_pc;
    bool pushed;
    int owed;
  };
  // In mode 0 the acknowledge value is the instruction itself with its operand: CD1234 is CALL
  // 1234, C30200 is JP 0200, and FF is RST 38. The JP is the one row that pushes nothing, so SP
  // stays at 8000.
  const Case cases[] = {
      {"IM 2", 2, 0x35, 0xbeef, true, 19},
      {"IM 1", 1, 0x00, 0x0038, true, 13},
      {"IM 0 CALL", 0, 0xcd1234, 0x1234, true, 17},
      {"IM 0 JP", 0, 0xc30200, 0x0200, false, 12},
      {"IM 0 RST 38", 0, 0xff, 0x0038, true, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // The mode 2 table address is made of I = 12 and the vector 35 with its lowest bit dropped,
    // 1234. The word there, low byte first, is BEEF.
    ram_[0x1234] = 0xef;
    ram_[0x1235] = 0xbe;
    set(Z80_I, 0x12);
    set(Z80_IM, static_cast<unsigned>(c.im));
    set(Z80_IFF1, 1);
    set(Z80_IFF2, 1);
    set(Z80_SP, 0x8000);
    set(Z80_PC, 0x0777);
    ack_vector = c.vector;
    z80_drive_irq_line(0, 1);
    EXPECT_EQ(get(Z80_PC), c.want_pc);
    EXPECT_EQ(get(Z80_SP), c.pushed ? 0x7ffeu : 0x8000u);
    if (c.pushed) {
      EXPECT_EQ(get(-2), 0x0777u);
    }
    EXPECT_EQ(get(Z80_IFF1), 0u);
    EXPECT_EQ(get(Z80_PREVIOUS_PC), 0xffffu);
    // Nothing has been executed yet: the interrupt was taken inside z80_drive_irq_line, and its
    // cost waits here for the next z80_execute.
    EXPECT_EQ(context().owed_cycles, c.owed);
    TearDown();
  }
  start();
}

// The fixture's vector FF with I = 0 selects the word at 00FE, which is zero. Mode 2 leaves 19
// cycles owed, and 19 + 21 * 4 = 103.
TEST_F(Z80Interrupts, OwedCyclesChargeTheNextSlice) {
  set(Z80_IM, 2);
  set(Z80_IFF1, 1);
  set(Z80_SP, 0x8000);
  ram_[0x00ff] = 0x00;  // vector table entry → 0x0000, a run of NOPs
  z80_drive_irq_line(0, 1);
  EXPECT_EQ(z80_execute(100), 103);  // 81 in the counter: 21 NOPs run
  EXPECT_EQ(get(Z80_PC), 21u);
}

// The line is driven once, before the EI. Its level has to be remembered while interrupts are off,
// since nothing announces it again when they come on.
TEST_F(Z80Interrupts, HeldLineWaitsForEnable) {
  load(0, {0xfb, 0x00, 0x00});
  set(Z80_IM, 1);
  set(Z80_SP, 0x8000);
  z80_drive_irq_line(0, 1);  // interrupts disabled: only recorded
  EXPECT_EQ(get(Z80_PC), 0u);
  EXPECT_EQ(get(Z80_IRQ_STATE), 1u);
  step();  // EI, its follower, then the interrupt
  EXPECT_EQ(get(Z80_PC), 0x38u);
  EXPECT_EQ(get(-2), 2u);
}

// Leaving the HALT moves PC from 0001 to 0002 before the push; otherwise the interrupt routine
// would return into the same HALT.
TEST_F(Z80Interrupts, EiFollowerAndHalt) {
  load(0, {0xfb, 0x76, 0x00});
  set(Z80_IM, 1);
  set(Z80_SP, 0x8000);
  z80_drive_irq_line(0, 1);
  EXPECT_EQ(step(), 4 + 4 + 13);  // EI and HALT in one step, then the interrupt
  EXPECT_EQ(get(Z80_PC), 0x38u);
  EXPECT_EQ(get(-2), 2u);  // the address after the HALT
  EXPECT_EQ(get(Z80_HALT), 0u);
}

// With IFF1 already set the EI has nothing to delay, so the step ends after its 4 cycles and the
// NOP is not run along with it. IFF2 is still brought up to 1.
TEST_F(Z80Interrupts, EiWithInterruptsOnRunsNothingMore) {
  load(0, {0xfb, 0x00});
  set(Z80_IFF1, 1);
  set(Z80_IM, 1);
  z80_drive_irq_line(0, 0);
  context();
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(get(Z80_PC), 1u);
  EXPECT_EQ(get(Z80_IFF2), 1u);
}

TEST_F(Z80Interrupts, HaltGivesUpTheSlice) {
  load(0x10, {0x76});
  set(Z80_PC, 0x10);
  // The HALT uses up what is left of the slice exactly, without overshoot. R counts its one fetch
  // and not the idle time.
  EXPECT_EQ(z80_execute(1000), 1000);
  EXPECT_EQ(get(Z80_HALT), 1u);
  EXPECT_EQ(get(Z80_PC), 0x10u);
  EXPECT_EQ(get(Z80_R), 1u);
  // The NMI leaves the HALT and returns past it.
  set(Z80_SP, 0x8000);
  z80_drive_nmi_line(1);
  EXPECT_EQ(get(Z80_PC), 0x66u);
  EXPECT_EQ(get(-2), 0x11u);
  EXPECT_EQ(get(Z80_HALT), 0u);
}

TEST_F(Z80Interrupts, NmiIsEdgeTriggered) {
  set(Z80_SP, 0x8000);
  set(Z80_IFF1, 1);
  z80_drive_nmi_line(1);
  // The line is already high, so this call makes no edge: one return address on the stack, SP at
  // 7FFE.
  z80_drive_nmi_line(1);
  EXPECT_EQ(get(Z80_SP), 0x7ffeu);
  EXPECT_EQ(get(Z80_IFF1), 0u);
  // Only IFF1 was set by the test; the NMI keeps its old value in IFF2 so that a RETN can bring it
  // back.
  EXPECT_EQ(get(Z80_IFF2), 1u);
  EXPECT_EQ(context().owed_cycles, 11);
  z80_drive_nmi_line(0);
  z80_drive_nmi_line(1);
  EXPECT_EQ(get(Z80_SP), 0x7ffcu);
  // No RETN has run since the first NMI, so the second edge counts as nested and is logged.
  EXPECT_EQ(get(Z80_NMI_NESTING), 2u);
  EXPECT_NE(log_text().find("Z80#0 nested NMI 2 detected!\n"), std::string::npos);
  // Register 19 drives the line too.
  set(Z80_NMI_STATE, 0);
  set(Z80_NMI_STATE, 1);
  EXPECT_EQ(get(Z80_SP), 0x7ffau);
}

TEST_F(Z80Interrupts, RetnReenablesAndTakesThePendingInterrupt) {
  load(0x66, {0xed, 0x45});
  ram_[0x7ffe] = 0x00;
  ram_[0x7fff] = 0x20;
  set(Z80_PC, 0x66);
  set(Z80_SP, 0x7ffe);
  set(Z80_IFF1, 0);
  set(Z80_IFF2, 1);
  set(Z80_IM, 1);
  // IFF1 is 0, so the request is only held. The RETN copies IFF2 into IFF1, and the interrupt is
  // taken in the same step, before any code at 2000 runs.
  z80_drive_irq_line(0, 1);
  step();
  EXPECT_EQ(get(Z80_PC), 0x38u);
  EXPECT_EQ(get(-2), 0x2000u);  // the address just popped, pushed again
}

// ---- Daisy chain ----

struct DaisyLog {
  // The list is static and outlives a test, so tests that examine it clear it first.
  static inline std::vector<std::string> events;
  static void on_reset(int p) { events.push_back("reset " + std::to_string(p)); }
  static int on_accept(int p) {
    events.push_back("accept " + std::to_string(p));
    // Gives each device a vector of its own with an even address: device 1 answers 42, which with
    // I = 30 selects the table word at 3042.
    return 0x40 + 2 * p;
  }
  static void on_reti(int p) { events.push_back("reti " + std::to_string(p)); }
};

using Z80Daisy = Z80Machine;

TEST_F(Z80Daisy, ResetInstallsAtMostFour) {
  DaisyLog::events.clear();
  DaisyChainEntry chain[6];
  for (int i = 0; i < 5; ++i) chain[i] = {DaisyLog::on_reset, DaisyLog::on_accept, DaisyLog::on_reti, i};
  // The entry with -1 ends the chain. Five devices stand before it, but the count, and with it the
  // reset calls, stops at four.
  chain[5] = {nullptr, nullptr, nullptr, -1};
  z80_reset(chain);
  EXPECT_EQ(context().irq_max, 4);
  EXPECT_EQ(DaisyLog::events.size(), 4u);
  EXPECT_STREQ(z80_info(nullptr, Z80_DC3), "DC3:0");
}

TEST_F(Z80Daisy, PrioritiesAndAcknowledge) {
  DaisyLog::events.clear();
  DaisyChainEntry chain[] = {{nullptr, DaisyLog::on_accept, DaisyLog::on_reti, 0},
                             {nullptr, DaisyLog::on_accept, DaisyLog::on_reti, 1},
                             {nullptr, nullptr, nullptr, -1}};
  z80_reset(chain);
  z80_install_ack_callback(ack);
  set(Z80_SP, 0x8000);
  set(Z80_I, 0x30);
  set(Z80_IM, 2);
  ram_[0x3042] = 0x00;
  ram_[0x3043] = 0x90;
  struct Case {
    int dev0, dev1;
    int want_request, want_service;
  };
  // The acknowledge value carries the device number in its upper byte and the new state in the
  // lower one. The higher index wins here: device 1 in service hides a request from device 0, and
  // of two requests device 1's is chosen. Interrupts are off, so the states are recorded without
  // anything being accepted.
  for (const Case& c : {Case{Z80_INT_IEO, Z80_INT_REQ, 1, 0}, Case{Z80_INT_REQ, Z80_INT_IEO, -1, 1},
                        Case{Z80_INT_REQ, Z80_INT_REQ, 1, -1}}) {
    z80_write_register(Z80_DC0, 0);
    z80_write_register(Z80_DC1, 0);
    ack_vector = (0 << 8) | c.dev0;
    z80_drive_irq_line(0, 1);
    ack_vector = (1 << 8) | c.dev1;
    z80_drive_irq_line(0, 1);
    EXPECT_EQ(context().request_irq, c.want_request);
    EXPECT_EQ(context().service_irq, c.want_service);
  }
  // Interrupts on: the requesting device is accepted through its entry.
  set(Z80_IFF1, 1);
  // Device 0 still holds its request from the last case, so the accept must again go to device 1.
  z80_write_register(Z80_DC1, 0);
  ack_vector = (1 << 8) | Z80_INT_REQ;
  z80_drive_irq_line(0, 1);
  EXPECT_EQ(get(Z80_PC), 0x9000u);
  EXPECT_EQ(DaisyLog::events.back(), "accept 1");
  // RETI tells the device that was in service, after PC has been popped.
  ack_vector = (1 << 8) | Z80_INT_IEO;
  z80_drive_irq_line(0, 1);
  load(0x9000, {0xed, 0x4d});
  // No instruction has run before the interrupt, so the address popped is 0000. The call to device
  // 1's on_reti depends on the in-service state reported just above.
  step();
  EXPECT_EQ(get(Z80_PC), 0x0000u);
  EXPECT_EQ(DaisyLog::events.back(), "reti 1");
}

TEST_F(Z80Daisy, OutOfRangeDeviceIsIgnored) {
  DaisyChainEntry chain[] = {{nullptr, DaisyLog::on_accept, DaisyLog::on_reti, 0}, {nullptr, nullptr, nullptr, -1}};
  z80_reset(chain);
  z80_install_ack_callback(ack);
  // One device is installed, so 0 is the only index allowed; the values name devices 1, 4, -1 and
  // 200.
  for (int v : {(1 << 8) | 1, (4 << 8) | 1, (-1 << 8) | 1, (200 << 8) | 3}) {
    ack_vector = v;
    z80_drive_irq_line(0, 1);
    EXPECT_EQ(context().request_irq, -1);
  }
  EXPECT_NE(log_text().find("out of range"), std::string::npos);
}

TEST_F(Z80Daisy, NoRequestLeavesTheHaltInPlace) {
  DaisyChainEntry chain[] = {{nullptr, DaisyLog::on_accept, DaisyLog::on_reti, 0}, {nullptr, nullptr, nullptr, -1}};
  z80_reset(chain);
  z80_install_ack_callback(ack);
  // The line is high but no device asks for service. The EI makes the core look for an interrupt,
  // and since none is accepted PC must stay on the HALT at 0001.
  ack_vector = 0;  // device 0, nothing requested
  z80_drive_irq_line(0, 1);
  load(0, {0xfb, 0x76});
  z80_execute(100);
  EXPECT_EQ(get(Z80_HALT), 1u);
  EXPECT_EQ(get(Z80_PC), 1u);
}

// ---- Idle loops ----

using Z80Idle = Z80Machine;

TEST_F(Z80Idle, CountDownLoopSkipsItsPasses) {
  load(0x100, {0x0b, 0x78, 0xb1, 0x20, 0xfb});  // DEC BC; LD A,B; OR C; JR NZ,-5
  set(Z80_PC, 0x100);
  set(Z80_BC, 1001);
  set(Z80_AF, 0x1234);
  // 2000 in the counter once DEC BC is charged: 76 passes skipped, 24 left,
  // then LD, OR, JR (20) and one more DEC BC end the slice.
  EXPECT_EQ(z80_execute(2006), 2008);
  // 1001 less the first DEC BC, the 76 skipped passes and the final DEC BC.
  EXPECT_EQ(get(Z80_BC), 923u);
  EXPECT_EQ(get(Z80_PC), 0x101u);
}

TEST_F(Z80Idle, JumpLoopsEndTheSlice) {
  struct Case {
    const char* what;
    std::initializer_list<int> code;
    unsigned start;
    unsigned instructions;  // run before the slice ends
    unsigned pc;
  };
  // R tells how many opcodes were really fetched, so a recognised loop shows 1 or 2 despite its
  // budget of 100000. The last row jumps back over two NOPs, which must not be taken for idling;
  // its 0 selects the other check.
  const Case cases[] = {
      {"JR to itself", {0x18, 0xfe}, 0x200, 1, 0x200},
      {"JP to itself", {0xc3, 0x00, 0x02}, 0x200, 1, 0x200},
      {"JR to a NOP before it", {0x00, 0x18, 0xfd}, 0x201, 2, 0x201},
      {"JP to LD SP,nn before it", {0x31, 0x00, 0x80, 0xc3, 0x00, 0x02}, 0x203, 2, 0x203},
      {"JR backwards elsewhere", {0x00, 0x00, 0x18, 0xfc}, 0x202, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    load(0x200, c.code);
    set(Z80_PC, c.start);
    // An ordinary pass of JR and two NOPs is 20 cycles, so 200 cycles give ten passes and 30
    // fetches, above the 20 asked for below.
    int cycles = c.instructions != 0 ? 100000 : 200;
    EXPECT_GE(z80_execute(cycles), cycles);
    if (c.instructions != 0) {
      EXPECT_EQ(get(Z80_R), c.instructions);
      EXPECT_EQ(get(Z80_PC), c.pc);
    } else {
      EXPECT_GT(get(Z80_R), 20u);  // an ordinary loop runs on
    }
    TearDown();
  }
  start();
}

// The same program with and without idle-loop detection ends in the same
// state, R excepted.
TEST_F(Z80Idle, DetectionChangesNothingButTime) {
  // The two loops test BC in both register orders and close with JR NZ and JP NZ, so both forms
  // are compared. The INC (HL) after each leaves a mark in memory, and PUSH AF puts the final
  // flags there too.
  const std::initializer_list<int> program = {
      0x31, 0x00, 0x80,        // LD SP,8000
      0x01, 0x10, 0x27,        // LD BC,10000
      0x0b,                    // loop1: DEC BC
      0x78, 0xb1, 0x20, 0xfb,  //   LD A,B; OR C; JR NZ,loop1
      0x21, 0x00, 0x40,        // LD HL,4000
      0x34,                    // INC (HL)
      0x01, 0xe8, 0x03,        // LD BC,1000
      0x0b,                    // loop2: DEC BC
      0x79, 0xb0, 0xc2, 0x12, 0x00,  // LD A,C; OR B; JP NZ,loop2
      0x23, 0x34,              // INC HL; INC (HL)
      0xf5,                    // PUSH AF
      0x18, 0xfe,              // JR $
  };
  Z80Context with{}, without{};
  std::vector<uint8_t> ram_with, ram_without;
  int slices_with = 0, slices_without = 0;
  for (bool idle : {true, false}) {
    start();
    z80_set_idle_detection(idle);
    load(0, program);
    int slices = 0;
    // 001B is the address of the closing JR. The slice of 997 is no multiple of the 26-cycle or
    // the 24-cycle loop, so slices end at shifting points within a pass; the limit of 100000 stops
    // a run that never arrives.
    while (get(Z80_PC) != 0x1b && slices < 100000) {
      z80_execute(997);
      ++slices;
    }
    (idle ? with : without) = context();
    (idle ? ram_with : ram_without) = ram_;
    (idle ? slices_with : slices_without) = slices;
    TearDown();
  }
  start();
  EXPECT_EQ(slices_with, slices_without);  // the skipped passes are charged all the same
  EXPECT_EQ(with.pc.w, without.pc.w);
  EXPECT_EQ(with.sp.w, without.sp.w);
  EXPECT_EQ(with.af.w, without.af.w);
  EXPECT_EQ(with.bc.w, without.bc.w);
  EXPECT_EQ(with.hl.w, without.hl.w);
  EXPECT_EQ(ram_with, ram_without);
  EXPECT_EQ(ram_with[0x4000], 1);
  EXPECT_EQ(ram_with[0x4001], 1);
}

// ---- Fetches past the end of memory ----

class Z80ShortMemory : public Z80Machine {
 protected:
  void SetUp() override { start(0x1000); }
};

TEST_F(Z80ShortMemory, FetchesPastTheRegionStayInBounds) {
  // NOPs up to the region end, then an LD A,n whose operand lies beyond it.
  load(0x0ffc, {0x00, 0x00, 0x00, 0x3e});
  set(Z80_PC, 0x0ffc);
  set(Z80_AF, 0x1100);
  step(4);
  EXPECT_EQ(get(Z80_PC), 0x1001u);
  step(20);  // on through unmapped space, read through the accessors
  EXPECT_GT(get(Z80_PC), 0x1001u);
}

TEST_F(Z80ShortMemory, IndexedAndPrefixedFetchesPastTheRegion) {
  // The two prefixes fill the last bytes of the region, so the displacement and the final opcode
  // byte are fetched from 1000 and 1001, where nothing is mapped.
  load(0x0ffe, {0xdd, 0xcb});
  set(Z80_PC, 0x0ffe);
  set(Z80_IX, 0x0100);
  step(3);
  EXPECT_GE(get(Z80_PC), 0x1002u);
}

// Jumps into another memory area refresh the fetch bases before the next
// opcode; running on inside an area does not need to.
class Z80Banked : public Z80Machine {
 protected:
  // banked_ has to be set before start(), which chooses the maps by it, and the bank pointer after
  // it, because start() allocates the memory it points into. The bank is the 16 KB behind the
  // first 64 KB.
  void SetUp() override {
    banked_ = true;
    start(0x14000);
    memory_bank_base[1] = ram_.data() + 0x10000;
  }
};

TEST_F(Z80Banked, JumpsIntoABankFetchFromIt) {
  load(0x0000, {0xdd, 0xe9});                // JP (IX)
  load(0x8000, {0x3e, 0x11});                // what the plain region holds there
  load(0x10000, {0x3e, 0x77, 0xc3, 0x00, 0x01});  // the bank: LD A,77h; JP 0100h
  load(0x0100, {0x06, 0x55});                // LD B,55h
  set(Z80_IX, 0x8000);
  // The jump and one load. An 11 in A would mean the opcode was still fetched from the plain
  // region.
  step(2);
  EXPECT_EQ(get(Z80_AF) >> 8, 0x77u);
  // The way back out of the bank: the JP must switch fetching to the plain region again for B to
  // receive 55.
  step(2);
  EXPECT_EQ(get(Z80_PC), 0x0102u);
  EXPECT_EQ(get(Z80_BC) >> 8, 0x55u);
}

// ---- The row ----

using Z80Row = Z80Machine;

TEST_F(Z80Row, RegisterNumbers) {
  ram_[0x4000] = 0x34;
  ram_[0x4001] = 0x12;
  ram_[0x4002] = 0x78;
  ram_[0x4003] = 0x56;
  set(Z80_SP, 0x4000);
  EXPECT_EQ(get(-2), 0x1234u);
  // Negative numbers address words on the stack: -2 is the word at SP and -3 the one above it, at
  // SP + 2.
  EXPECT_EQ(get(-3), 0x5678u);
  set(Z80_SP, 0xffff);
  ram_[0xffff] = 0xaa;
  // A word at FFFF would need a byte beyond the top of memory. Here it reads as 0 and the write
  // below is dropped, unlike a PUSH, which wraps.
  EXPECT_EQ(get(-2), 0u);
  set(-2, 0x1111);
  EXPECT_EQ(ram_[0xffff], 0xaa);
  EXPECT_EQ(ram_[0x0000], 0x00);
  set(Z80_R, 0x85);
  EXPECT_EQ(get(Z80_R), 0x85u);
  step(3);
  // Three NOPs advance the low seven bits from 05 to 08, with bit 7 kept.
  EXPECT_EQ(get(Z80_R), 0x88u);
  EXPECT_EQ(get(0), 0u);
  EXPECT_EQ(get(26), 0u);
  set(Z80_PC, 0x12345);
  EXPECT_EQ(get(Z80_PC), 0x2345u);
}

TEST_F(Z80Row, InformationTexts) {
  // Without an installed device the text for a chain state is empty.
  EXPECT_STREQ(z80_info(nullptr, Z80_DC0), "");
  set(Z80_AF, 0x00c1);
  EXPECT_STREQ(z80_info(nullptr, CPU_INFO_FLAGS), "SZ.....C");
  set(Z80_HL, 0xbeef);
  EXPECT_STREQ(z80_info(nullptr, Z80_HL), "HL:BEEF");
  set(Z80_AF2, 0x0102);
  EXPECT_STREQ(z80_info(nullptr, Z80_AF2), "AF'0102");
  EXPECT_STREQ(z80_info(nullptr, CPU_INFO_NAME), "Z80");
  EXPECT_STREQ(z80_info(nullptr, CPU_INFO_FILE), "src/cpu/z80/z80");
  EXPECT_STREQ(z80_info(nullptr, 99), "");
  Z80Context other = context();
  other.pc.w = 0x4321;
  // The text comes from the context passed in, not from the running registers.
  EXPECT_STREQ(z80_info(&other, Z80_PC), "PC:4321");
  const char* layout = z80_info(nullptr, CPU_INFO_REG_LAYOUT);
  // Without the cast a signed char would compare as -1, not FF.
  EXPECT_EQ(static_cast<uint8_t>(layout[6]), 0xff);
  EXPECT_EQ(std::strlen(layout), 27u);
  // 32 rotating buffers: a text survives 31 further calls.
  const char* first = z80_info(nullptr, Z80_HL);
  for (int i = 0; i < 31; ++i) z80_info(nullptr, Z80_PC);
  EXPECT_STREQ(first, "HL:BEEF");
  char text[8];
  ram_[0x0123] = 0xed;
  EXPECT_EQ(z80_instruction_text(nullptr, text, sizeof text, 0x0123), 1);
  EXPECT_STREQ(text, "$ED");
}

TEST_F(Z80Row, ContextExportAndImport) {
  // A null destination copies nothing and asks for the size alone.
  EXPECT_EQ(z80_export_context(nullptr), sizeof(Z80Context));
  set(Z80_DE, 0x4242);
  Z80Context saved = context();
  set(Z80_DE, 0);
  // Importing null must leave the registers as they are, so DE keeps the 0 set after the export.
  z80_import_context(nullptr);
  EXPECT_EQ(get(Z80_DE), 0u);
  z80_import_context(&saved);
  EXPECT_EQ(get(Z80_DE), 0x4242u);
  EXPECT_EQ(z80_interface.type_id, CPU_Z80);
  EXPECT_EQ(z80_interface.cycle_counter, &z80_cycles_left);
  EXPECT_EQ(z80_interface.nmi_code, -2);
  EXPECT_EQ(z80_interface.irq_code, -1000);
}

}  // namespace
