// The TMS34010 core: reset, the execution loop, interrupts, traps, the
// stack, the illegal-opcode path and the processor-interface row.
#include "cpu/tms34010/tms34010.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cpu/tms34010/tms34010_core.h"
#include "cpu/tms34010/tms34010_fixture.h"

using namespace tms_regs;

namespace {

constexpr uint16_t EINT = 0x0d60, NOP = 0x0300, PARK = 0xc0ff;

// Vector targets inside the fixture's RAM.
uint32_t vector_target(int n) { return 0x90000u + 0x1000u * static_cast<uint32_t>(n); }

// Status 0x10 is a field 0 size of 16 with the flags and interrupt enable clear. The flags text
// has one character per status bit from bit 31 down, so its single F at position 27 is bit 4, the
// same 0x10.
TEST_F(Tms34010Test, ResetLoadsTheVectorAndTheEntryStatus) {
  EXPECT_EQ(get(PC), CODE);
  EXPECT_EQ(get(ST), 0x10u);
  EXPECT_STREQ(tms34010_interface.info(nullptr, 3), "ST :00000010");
  EXPECT_STREQ(tms34010_interface.info(nullptr, CPU_INFO_FLAGS), "...........................F....");
  // Reset without a configured stack says so.
  tms34010_set_stack_base(0, nullptr, 0, 0);
  // The missing stack is reported by the reset, not by the call that removed the configuration, so
  // the reset has to come second.
  reset();
  EXPECT_NE(log_text().find("Stack Base not set on CPU #0\n"), std::string::npos);
}

TEST_F(Tms34010Test, TheStackConfigurationEndsWithTheMachine) {
  // The next machine's driver names its own stack RAM: this one's may be freed by then.
  tms34010_interface.exit();
  // No stack is removed by hand here: the message can appear only if exit() dropped the
  // configuration that the fixture had made.
  reset();
  EXPECT_NE(log_text().find("Stack Base not set on CPU #0\n"), std::string::npos);
}

// The cycle budget is tested between groups of four instructions, so a run may overshoot. A budget
// of 1 still runs four NOPs, uses 8 cycles and leaves the counter at 1 - 8 = -7. A budget of 9 has
// 1 cycle left after the first group and runs another, 16 in total; that second group is the park
// word four times, which holds PC still.
TEST_F(Tms34010Test, ExecuteRunsGroupsOfFourAndHonoursTheHalt) {
  program({NOP, NOP, NOP, NOP, NOP, NOP, NOP, NOP});
  EXPECT_EQ(run(1), 8);  // four instructions, 2 cycles each
  EXPECT_EQ(*tms34010_interface.cycle_counter, -7);
  EXPECT_EQ(get(PC), CODE + 4 * 16);
  EXPECT_EQ(run(9), 16);
  EXPECT_EQ(get(PC), CODE + 8 * 16);  // parked after the eight NOPs
  // Halted through HSTCTLH: the request comes back unchanged and nothing runs.
  reset();
  // Bit 15 of this register is the halt. The run then reports its whole budget as used, so a
  // caller that counts time by the return value still moves on.
  io_write(16, 0x8000);
  const uint32_t pc = get(PC);
  EXPECT_EQ(run(100), 100);
  EXPECT_EQ(get(PC), pc);
}

TEST_F(Tms34010Test, HaltFromTheProgramEndsTheGroup) {
  // MOVI 0x8000,A0; MOVE A0,@HSTCTLH (bit 0xC0000100),0; then NOPs.
  program({0x09c0, 0x8000, 0x0580, 0x0100, 0xc000, NOP, NOP, NOP, NOP, NOP});
  set(A(0), 0);
  // The halt is written by the second instruction, yet the group of four is completed: two NOPs
  // still run, giving 2 + 3 + 2 = 7 words. The large budget shows that the rest of the time is
  // given up, as 1000 cycles would otherwise have reached the park word.
  run(1000);
  EXPECT_EQ(*tms34010_interface.cycle_counter, -8);
  EXPECT_EQ(get(PC), CODE + 16 * 7);  // MOVI (2 words), MOVE (3 words), two NOPs
}

TEST_F(Tms34010Test, StackEntriesReadThroughNegativeRegisterNumbers) {
  // MOVI 0x1234,A0; MMTM SP,A0; MOVI 0x5678,A0; MMTM SP,A0
  program({0x09c0, 0x1234, 0x098f, 0x8000, 0x09c0, 0x5678, 0x098f, 0x8000});
  run(8);
  // Number -2 is the word on top of the stack and -3 the one pushed before it. The first push went
  // to STACK - 32, which is why the write through -3 is looked up at that address, divided by 8 to
  // get bytes.
  EXPECT_EQ(get(-2), 0x5678u);
  EXPECT_EQ(get(-3), 0x1234u);
  set(-3, 0xabcd);
  EXPECT_EQ(peek32((STACK - 32) / 8), 0xabcdu);
  // Numbers 0 and 34 lie just outside the register numbers and read as 0.
  EXPECT_EQ(get(0), 0u);
  EXPECT_EQ(get(34), 0u);
}

TEST_F(Tms34010Test, StackWordsOutsideTheStackRamGoThroughTheBus) {
  // The stack RAM of the driver: bus bytes 0x8000-0x80ff, held apart.
  std::vector<uint8_t> stack_ram(0x100, 0);
  tms34010_set_stack_base(0, stack_ram.data(), 0x8000, 0x100);
  struct Case {
    const char* name;
    uint32_t sp;
    bool direct;
  };
  // A push writes at sp - 32 bits, 4 bytes lower, so the rows sit on the edges of the range. From
  // 0x8004 the word lands on byte 0x8000, the first one inside; from 0x8000 it lands on 0x7ffc,
  // just below; from 0x8104 it lands on 0x8100, one past the end.
  const Case cases[] = {
      {"inside", (0x8000 + 0x80) * 8, true},
      {"first word", (0x8000 + 4) * 8, true},
      {"below", 0x8000 * 8, false},
      {"above", (0x8100 + 4) * 8, false},
      {"in a handler region", TRACE_BIT + 0x100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    std::fill(stack_ram.begin(), stack_ram.end(), 0);
    set(SP, c.sp);
    set(A(0), 0x12345678);
    // The pop in the middle must find the value by the same route as the push, or A0 comes back
    // changed. The second push leaves SP 32 bits down, so the checks below can look at the stored
    // word.
    program({0x098f, 0x8000, 0x09af, 0x0001, 0x098f, 0x8000});  // MMTM SP,A0; MMFM SP,A0; MMTM SP,A0
    trace.clear();
    run(1);
    EXPECT_EQ(get(SP), c.sp - 32);
    EXPECT_EQ(get(A(0)), 0x12345678u);
    const uint32_t byte = (c.sp - 32) / 8;
    if (c.direct) {
      const uint32_t at = byte - 0x8000;
      EXPECT_EQ(stack_ram[at] | (stack_ram[at + 1] << 8) | (stack_ram[at + 2] << 16) |
                    (static_cast<uint32_t>(stack_ram[at + 3]) << 24),
                0x12345678u);
      // The bus has other memory at the same address. It must stay 0, which proves that the word
      // went to the separate buffer and nowhere else.
      EXPECT_EQ(peek32(byte), 0u);
    } else {
      EXPECT_EQ(peek32(byte), 0x12345678u);
      EXPECT_EQ(std::count(stack_ram.begin(), stack_ram.end(), 0), 0x100);
    }
    EXPECT_EQ(!trace.empty(), c.sp >= TRACE_BIT);
  }
}

struct InterruptCase {
  const char* name;
  uint32_t intenb;
  uint32_t pending;  // raised as internal interrupts
  bool enable;       // EINT first
  uint32_t hstctlh;
  uint32_t vector_taken;  // 0 when none
  int pushed;             // words pushed
  std::vector<int> acks;
};

// Arbitration happens inside the call that raises the request, so the enable and control registers
// are written first and PC has already moved when the call returns, with no further run. The
// vector number equals the number of the pending bit: with 0x0402 pending, bits 10 and 1 compete
// and vector 10 wins.
TEST_F(Tms34010Test, InterruptArbitration) {
  const InterruptCase cases[] = {
      {"none with IE clear", 0x0402, 0x0402, false, 0, 0, 0, {}},
      {"display before INT1", 0x0402, 0x0402, true, 0, 10, 2, {}},
      {"INT1 acknowledges line 0", 0x0006, 0x0002, true, 0, 1, 2, {0}},
      {"INT2 acknowledges line 1", 0x0006, 0x0004, true, 0, 2, 2, {1}},
      {"host before display", 0x0e00, 0x0e00, true, 0, 9, 2, {}},
      {"disabled source waits", 0x0002, 0x0400, true, 0, 0, 0, {}},
      {"NMI ignores IE", 0, 0x0100, false, 0, 8, 2, {}},
      {"NMI without saving", 0, 0x0100, false, 0x0200, 8, 0, {}},
  };
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    acks.clear();
    for (int n : {1, 2, 8, 9, 10, 11}) set_vector(n, vector_target(n));
    program({c.enable ? EINT : NOP, NOP, NOP, NOP});
    // One group of four executes the EINT, if the row has one. INTENB is still untouched at this
    // point.
    run(1);
    io_write(17, c.intenb);
    io_write(16, c.hstctlh);
    const uint32_t pc = get(PC);
    tms34010_interface.raise_internal_interrupt(static_cast<int>(c.pending));
    if (c.vector_taken) {
      EXPECT_EQ(get(PC), vector_target(static_cast<int>(c.vector_taken)));
      EXPECT_EQ(get(ST), 0x10u);
    } else {
      EXPECT_EQ(get(PC), pc);
    }
    // Taking an interrupt pushes PC and then ST, 64 bits in total, so the status is found at -2
    // and the return address at -3. With bit 9 of HSTCTLH set, the NMI pushes nothing, so SP stays
    // at STACK.
    EXPECT_EQ(get(SP), STACK - 32u * static_cast<uint32_t>(c.pushed));
    if (c.pushed) {
      EXPECT_EQ(get(-3), pc);
      EXPECT_EQ(get(-2) & 0x00200000u, c.enable ? 0x00200000u : 0u);
    }
    EXPECT_EQ(acks, c.acks);
    // Only the NMI's pending bit is cleared by taking it.
    EXPECT_EQ(io_read(18), c.pending & ~0x0100u);
  }
}

// Line n sets pending bit n + 1. Releasing the line leaves the bit set, and it takes a write to
// the register to clear it, so a handler must do that before it returns.
TEST_F(Tms34010Test, IrqLinesSetPendingBitsThatStay) {
  tms34010_interface.drive_irq_line(0, ASSERT_LINE);
  EXPECT_EQ(io_read(18), 0x0002u);
  tms34010_interface.drive_irq_line(0, CLEAR_LINE);
  EXPECT_EQ(io_read(18), 0x0002u);
  tms34010_interface.drive_irq_line(1, HOLD_LINE);
  EXPECT_EQ(io_read(18), 0x0006u);
  io_write(18, 0);
  EXPECT_EQ(io_read(18), 0u);
}

TEST_F(Tms34010Test, RetiResumesWithTheSavedStatus) {
  // Handler at 0x200000: RETI. Main: SETC, EINT, NOPs.
  set_vector(1, 0xb0000);
  program({0x0940}, 0xb0000);
  program({0x0de0, EINT, NOP, NOP, NOP, NOP, NOP, NOP});
  io_write(17, 0x0002);
  run(1);  // SETC EINT NOP NOP
  const uint32_t back = get(PC);
  tms34010_interface.drive_irq_line(0, ASSERT_LINE);
  EXPECT_EQ(get(PC), 0xb0000u);
  // RETI restores IE along with the rest of the status. With the bit still pending, the same
  // interrupt would be taken again and PC would not reach the NOPs.
  io_write(18, 0);  // the handler would clear it
  run(1);           // RETI, then three NOPs
  EXPECT_EQ(get(PC), back + 3 * 16);
  EXPECT_EQ(get(ST) & 0x40200000u, 0x40200000u);  // C and IE back
  EXPECT_EQ(get(SP), STACK);
}

struct FlowCase {
  const char* name;
  std::vector<uint16_t> code;
  uint32_t status;  // applied before running (N C Z V in the top nibble)
  uint32_t a0;
  uint32_t pc;  // where the park loop is found
  uint32_t sp;
  uint32_t a0_after;
};

// Short jumps count words from the word behind the opcode: 0xc002 goes to CODE + 16 + 32 = CODE +
// 48. Offset 0 means that a 16-bit offset follows, and 0x80 that a 32-bit address follows.
// Conditional rows place a PARK directly behind the jump, so one not taken stops at CODE + 16 and
// one taken at CODE + 48. TRAP 0 goes through the reset vector back to CODE and repeats itself, so
// PC is found there.
TEST_F(Tms34010Test, JumpsCallsReturnsAndTraps) {
  constexpr uint32_t T = 0xc0000;  // a parked target
  const uint32_t after = CODE;
  const uint32_t V5 = vector_target(5);
  const FlowCase cases[] = {
      {"JR short forward", {0xc002, NOP, NOP}, 0, 0, CODE + 48, STACK, 0},
      {"JR long", {0xc000, 0x0001, PARK}, 0, 0, CODE + 48, STACK, 0},
      {"JR back 127 words", {0xc081}, 0, 0, CODE + 16 - 127 * 16, STACK, 0},
      {"JA absolute", {0xc080, 0x0000, 0x000c}, 0, 0, T, STACK, 0},
      {"JRNE not taken with Z", {0xcb02, PARK, NOP}, 0x20000000, 0, CODE + 16, STACK, 0},
      {"JRNE taken", {0xcb02, PARK, NOP}, 0, 0, CODE + 48, STACK, 0},
      {"JAEQ not taken skips the address", {0xca80, 0x0000, 0x000c}, 0, 0, CODE + 48, STACK, 0},
      {"JRLT taken when N differs from V", {0xc402, PARK, NOP}, 0x80000000, 0, CODE + 48, STACK, 0},
      {"JRGE not taken when N differs from V", {0xc502, PARK, NOP}, 0x10000000, 0, CODE + 16, STACK, 0},
      {"JRGT not taken with Z", {0xc702, PARK, NOP}, 0x20000000, 0, CODE + 16, STACK, 0},
      {"JRHI taken", {0xc302, PARK, NOP}, 0, 0, CODE + 48, STACK, 0},
      {"JRLS taken with C", {0xc202, PARK, NOP}, 0x40000000, 0, CODE + 48, STACK, 0},
      {"JRP not taken with N", {0xc102, PARK, NOP}, 0x80000000, 0, CODE + 16, STACK, 0},
      {"JRNV taken", {0xcd02, PARK, NOP}, 0, 0, CODE + 48, STACK, 0},
      {"JUMP A0", {0x0160}, 0, T, T, STACK, T},
      {"CALL A0 pushes the return", {0x0920}, 0, T, T, STACK - 32, T},
      {"CALLA", {0x0d5f, 0x0000, 0x000c}, 0, 0, T, STACK - 32, 0},
      {"CALLR", {0x0d3f, 0x0001, PARK}, 0, 0, CODE + 48, STACK - 32, 0},
      {"TRAP 0 pushes nothing", {0x0900}, 0, 0, after, STACK, 0},
      {"TRAP 5", {0x0905}, 0, 0, V5, STACK - 64, 0},
      {"DSJ loops until zero", {0x0d80, 0xfffe}, 0, 3, CODE + 32, STACK, 0},
      {"DSJS backward", {0x3c20}, 0, 2, CODE + 16, STACK, 0},
      {"DSJNE skips when Z", {0x0dc0, 0x0010}, 0x20000000, 5, CODE + 32, STACK, 5},
      {"DSJ wraps from the most negative value", {0x0d80, 0x0000, PARK}, 0, 0x80000000, CODE + 32, STACK, 0x7fffffff},
      {"EXGPC", {0x0120}, 0, T, T, STACK, CODE + 16},
      {"GETPC", {0x0140}, 0, 0, CODE + 16, STACK, CODE + 16},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    set_vector(5, V5);
    program({}, T);
    program({}, V5);
    // The landing place of the jump back by 127 words, below the program. Parked like the other
    // targets, it holds PC still until the budget is used up.
    program({}, CODE + 16 - 127 * 16);
    std::vector<uint16_t> code = c.code;
    uint32_t byte = CODE / 8;
    for (uint16_t w : code) {
      poke16(byte, w);
      byte += 2;
    }
    poke16(byte, PARK);
    // The rows give just the flag nibble, so the field 0 size of 16 is added again. A status of 0
    // leaves what the reset set.
    if (c.status) set(ST, c.status | 0x10);
    set(A(0), c.a0);
    run(200);
    EXPECT_EQ(get(PC), c.pc);
    EXPECT_EQ(get(SP), c.sp);
    EXPECT_EQ(get(A(0)), c.a0_after);
  }
}

TEST_F(Tms34010Test, ReturnsPopWhatCallsPushed) {
  // CALLA sub; parked. sub: RETS 2 (drops two further words).
  program({0x0d5f, 0x0000, 0x000c});
  program({0x0962}, 0xc0000);
  set(SP, STACK);
  run(200);
  EXPECT_EQ(get(PC), CODE + 48);
  EXPECT_EQ(get(SP), STACK + 32);  // pushed 32, popped 32, dropped 32
  // PUSHST / POPST round-trip with the field sizes.
  reset();
  program({0x0745, 0x01e0, 0x0740, 0x01c0});  // SETF 5,0,1; PUSHST; SETF 32,0,1; POPST
  run(8);
  // The SETF in between writes size 0, the code for 32, so a 5 here can come only from the status
  // that was pushed.
  EXPECT_EQ((get(ST) >> 6) & 31, 5u);
  EXPECT_EQ(get(SP), STACK);
}

// The words that no instruction uses, each taking the illegal-opcode path.
struct WordRange {
  uint16_t first, last;
};
// The bounds are inclusive and fall on multiples of 16, because the dispatch table is indexed by
// the word shifted right by 4 and 16 neighbours share one entry. A range ending inside such a
// block would make the comparison at the end of the test meaningless.
constexpr WordRange illegal_words[] = {
    {0x0000, 0x001f}, {0x0040, 0x00ff}, {0x0110, 0x011f}, {0x01d0, 0x01df}, {0x01f0, 0x02ff}, {0x0310, 0x031f},
    {0x0330, 0x033f}, {0x0350, 0x035f}, {0x0370, 0x037f}, {0x0400, 0x04ff}, {0x05d0, 0x05df}, {0x0600, 0x06ff},
    {0x07d0, 0x07df}, {0x0800, 0x08ff}, {0x0950, 0x095f}, {0x0a00, 0x0aff}, {0x0c00, 0x0cff}, {0x0d20, 0x0d2f},
    {0x0d40, 0x0d4f}, {0x0d70, 0x0d7f}, {0x0df0, 0x0eff}, {0x0f10, 0x0f1f}, {0x0f30, 0x0f3f}, {0x0f50, 0x0f5f},
    {0x0f70, 0x0f7f}, {0x0f90, 0x0f9f}, {0x0fb0, 0x0fbf}, {0x0fd0, 0x0fdf}, {0x0ff0, 0x0fff}, {0x3400, 0x37ff},
    {0x7000, 0x7fff}, {0x9e00, 0x9fff}, {0xbe00, 0xbfff}, {0xd420, 0xd4ff}, {0xd520, 0xd5ff}, {0xd620, 0xd6ff},
    {0xd720, 0xdf0f}, {0xdf20, 0xdf8f}, {0xdfa0, 0xdfff}, {0xea00, 0xebff}, {0xfe00, 0xffff},
};

bool is_illegal(uint32_t word) {
  for (const WordRange& r : illegal_words)
    if (word >= r.first && word <= r.last) return true;
  return false;
}

TEST_F(Tms34010Test, EveryUnusedWordTakesTheIllegalOpcodePath) {
  constexpr uint32_t HANDLER = 0xe0000;
  set_vector(30, HANDLER);
  program({}, HANDLER);
  int checked = 0;
  for (const WordRange& r : illegal_words) {
    // The counter is wider than the bounds on purpose: the last range ends at 0xffff, and a 16-bit
    // counter would wrap to 0 there and loop for good.
    for (uint32_t w = r.first; w <= r.last; ++w) {
      reset();
      set(ST, 0x40000010);  // C set, to see the status pushed
      poke16(CODE / 8, w);
      // The bad word is the first of the group; the other three instructions are the park word at
      // the handler, so PC is still the handler's address afterwards. The return address pushed is
      // that of the next word, CODE + 16.
      run(1);
      ASSERT_EQ(get(PC), HANDLER) << std::hex << w;
      ASSERT_EQ(get(SP), STACK - 64) << std::hex << w;
      ASSERT_EQ(get(-3), CODE + 16) << std::hex << w;
      ASSERT_EQ(get(-2), 0x40000010u) << std::hex << w;
      ASSERT_EQ(get(ST), 0x10u);
      ++checked;
    }
  }
  // Guards against a list cut short, which would let the loops pass after testing little.
  EXPECT_GT(checked, 10000);
  // And no other word does: the dispatch table names the same set.
  for (uint32_t w = 0; w < 0x10000; w += 16)
    ASSERT_EQ(tms34010_detail::tms34010_opcode_table[w >> 4] == tms34010_detail::illegal_opcode, is_illegal(w))
        << std::hex << w;
}

TEST_F(Tms34010Test, RowValuesAndTexts) {
  const CpuCoreInterface& row = tms34010_interface;
  EXPECT_EQ(row.type_id, CPU_TMS34010);
  EXPECT_EQ(row.irq_code, 2);
  EXPECT_EQ(row.nmi_code, -1);
  EXPECT_EQ(row.level1_bits, 19);
  EXPECT_EQ(row.state_save, nullptr);
  set(A(3), 0x12345678);
  set(B(11), 0xdeadbeef);
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {1, "PC :00010000"},
      {2, "SP :00080000"},
      {7, "A3 :12345678"},
      {30, "B11:DEADBEEF"},
      {CPU_INFO_NAME, "TMS34010"},
      {CPU_INFO_FAMILY, "Texas Instruments 34010"},
      {CPU_INFO_VERSION, "1.0"},
      {CPU_INFO_FILE, "src/cpu/tms34010/tms34010.c"},
      {99, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(row.info(nullptr, c.code), c.text) << c.code;
  const char* layout = row.info(nullptr, CPU_INFO_REG_LAYOUT);
  // The layout is a list of register numbers read as bytes; the entry after the last one, 33, is
  // 0.
  EXPECT_EQ(layout[0], 1);
  EXPECT_EQ(layout[3], 4);
  EXPECT_EQ(layout[4], 19);
  EXPECT_EQ(layout[46], 33);
  EXPECT_EQ(layout[47], 0);
  // A saved context shows its own values.
  std::vector<uint8_t> saved(row.export_context(nullptr));
  // The call with a null pointer above gives the size of the buffer, and this one fills it. A3 is
  // then set to 0 in the live processor, so the old value in the text must come from the saved
  // copy.
  row.export_context(saved.data());
  set(A(3), 0);
  EXPECT_STREQ(row.info(saved.data(), 7), "A3 :12345678");
  char text[16];
  poke16(0x100, 0xbeef);
  // The address passed is in bits, 0x100 * 8 = 0x800, while the length returned is in bytes.
  EXPECT_EQ(row.instruction_text(nullptr, text, sizeof text, 0x800), 2);
  EXPECT_STREQ(text, "$BEEF");
}

}  // namespace
