// 68000 core: the kernel (execution requests, interrupt acceptance, STOP,
// exception frames, opcode-base upkeep and fetch bounds), the interface row,
// the opcode table, and the instruction forms and cycle charges of this core
// that the public single-instruction data cannot check.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cpu/m68000/m68000_fixture.h"

namespace {

using M68000Kernel = M68000Machine;
using M68000Adapter = M68000Machine;
using M68000Table = M68000Machine;
using M68000Instructions = M68000Machine;

constexpr uint32_t NOP = 0x4e71;

// ---- Kernel ---------------------------------------------------------------------------------

TEST_F(M68000Kernel, ExecuteRunsWholeInstructionsAndReportsTheOvershoot) {
  load(0x1000, {0x2290, NOP});  // move.l (a0),(a1): 20 cycles
  set_reg(16, 0x2000);
  set_reg(17, 0x2100);
  EXPECT_EQ(run(10), 20);
  EXPECT_EQ(m68000_cycles_left, -10);
  EXPECT_EQ(run(0), 4);  // a request of 0 still runs one instruction
  EXPECT_EQ(pc(), 0x1004u);
}

TEST_F(M68000Kernel, HighestLevelAboveTheMaskIsTakenAndTheOthersStayRequested) {
  vector(29, 0x3000);
  load(0x3000, {NOP});
  load(0x1000, {NOP});
  set_sr(0x2300);
  cpu().drive_irq_line(2, ASSERT_LINE);
  cpu().drive_irq_line(5, ASSERT_LINE);
  EXPECT_EQ(run(0), 46 + 4);  // the exception, then the routine's first instruction
  EXPECT_EQ(acks, std::vector<int>{5});
  EXPECT_EQ(pending(), 0x02u);     // level 2 still requested, level 5 and "stopped" clear
  EXPECT_EQ(sr() & 0x0700, 0x0500u);
  EXPECT_EQ(peek16(0x7ffa), 0x2300u);  // stacked SR: the old mask
  EXPECT_EQ(peek32(0x7ffc), 0x1000u);  // stacked PC: the next instruction to run
  EXPECT_EQ(pc(), 0x3002u);
}

TEST_F(M68000Kernel, LevelSevenIsTakenThroughMaskSevenAgainAfterTheRoutinesFirstInstruction) {
  struct Again {
    static int ack(int level) {
      // Requested again at once, as a line held high would be.
      if (acks.empty()) m68000_interface.drive_irq_line(level, ASSERT_LINE);
      acks.push_back(level);
      return 0;
    }
  };
  cpu().install_ack_callback(Again::ack);
  vector(31, 0x3000);
  load(0x3000, {0x3080, NOP, NOP});  // move.w d0,(a0) tests for interrupts after it
  load(0x1000, {NOP});
  set_reg(16, 0x2000);
  set_sr(0x2700);
  cpu().drive_irq_line(7, ASSERT_LINE);
  run(60);
  EXPECT_EQ(acks, (std::vector<int>{7, 7}));
  EXPECT_EQ(a(7), 0x8000u - 12);
  EXPECT_EQ(peek32(0x8000 - 12 + 2), 0x3002u);  // after the routine's first instruction
  EXPECT_EQ(peek32(0x8000 - 6 + 2), 0x1000u);
}

// An interrupt requested during an instruction whose epilogue does not test
// (a TRAP whose frame goes to a handler) waits through register-only
// instructions and is taken after the first one that accesses memory.
TEST_F(M68000Kernel, RequestIsTakenAfterTheNextInstructionThatAccessesMemory) {
  static std::vector<uint32_t> ack_pc;
  ack_pc.clear();
  struct Raise {
    static void io_write(int, int) {
      if (m68000_regs.pending == 0) m68000_interface.drive_irq_line(1, ASSERT_LINE);
    }
    static int ack(int level) {
      ack_pc.push_back(m68000_regs.pc);
      acks.push_back(level);
      return 0;
    }
  };
  memory_add_write_range(0, 0x300000, 0x30ffff, MemoryHandler(Raise::io_write));
  cpu().install_ack_callback(Raise::ack);
  vector(32, 0x3000);
  vector(25, 0x3100);
  load(0x3000, {0x7001, 0x7402, 0x3080, NOP});  // moveq #1,d0; moveq #2,d2; move.w d0,(a0)
  load(0x3100, {NOP});
  load(0x1000, {0x4e40});  // trap #0
  set_reg(16, 0x2000);
  set_reg(23, 0x300100);  // the frame goes to the handler range
  set_sr(0x2000);
  run(100);
  EXPECT_EQ(d(0), 1u);
  EXPECT_EQ(d(2), 2u);
  ASSERT_EQ(acks, std::vector<int>{1});
  EXPECT_EQ(ack_pc, std::vector<uint32_t>{0x3006});
}

TEST_F(M68000Kernel, ExceptionFromUserModeSwitchesStacksAndKeepsTrace) {
  vector(47, 0x3000);
  load(0x3000, {NOP});
  load(0x1000, {0x4e4f});  // trap #15
  set_sr(0x8000);          // user mode, T set: the core does not trace
  set_reg(23, 0x6000);     // user A7
  EXPECT_EQ(run(0), 38);  // the slice ends after the exception
  const m68000_context c = context();
  EXPECT_EQ(c.usp, 0x6000u);
  EXPECT_EQ(c.a[7], 0x8000u - 6);
  EXPECT_EQ(sr() & 0xff00, 0xa000u);
  EXPECT_EQ(peek16(0x7ffa), 0x8000u);
  EXPECT_EQ(peek32(0x7ffc), 0x1002u);
}

TEST_F(M68000Kernel, StopWaitsForALevelTheNewMaskAllows) {
  vector(25, 0x3000);
  vector(31, 0x3000);
  load(0x3000, {NOP});
  struct Case {
    uint32_t stop_sr;
    int masked_level;  // requested while stopped: must not wake
    int waking_level;
  } cases[] = {{0x2000, 0, 1}, {0x2700, 3, 7}, {0x2300, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_sr);
    acks.clear();
    m68000_context blank{};
    blank.a[7] = blank.isp = 0x8000;
    blank.sr_high = 0x27;
    blank.pc = 0x1000;
    blank.ack_callback = ack;
    set_context(blank);
    load(0x1000, {0x4e72, c.stop_sr, NOP});
    EXPECT_EQ(run(100), 104);  // the rest of the slice plus 4
    EXPECT_EQ(pending(), M68000_STOPPED);
    if (c.masked_level) cpu().drive_irq_line(c.masked_level, ASSERT_LINE);
    EXPECT_EQ(run(100), 100);  // runs nothing
    EXPECT_EQ(pc(), 0x1004u);
    cpu().drive_irq_line(c.waking_level, ASSERT_LINE);
    run(100);
    EXPECT_EQ(acks, std::vector<int>{c.waking_level});
    EXPECT_EQ(pending() & M68000_STOPPED, 0u);
    EXPECT_EQ(peek32(a(7) + 2), 0x1004u);  // the address after STOP
    if (c.masked_level) cpu().drive_irq_line(c.masked_level, CLEAR_LINE);
  }
}

TEST_F(M68000Kernel, StopWithAnAllowedRequestTakesItAtOnceWithoutCharging) {
  vector(26, 0x3000);
  load(0x3000, {NOP});
  load(0x1000, {0x4e72, 0x2000});
  set_sr(0x2700);
  cpu().drive_irq_line(2, ASSERT_LINE);  // masked until STOP lowers the mask
  EXPECT_EQ(run(0), 46 + 4);
  EXPECT_EQ(acks, std::vector<int>{2});
  EXPECT_EQ(peek32(a(7) + 2), 0x1004u);  // the address after STOP
  EXPECT_EQ(pending(), 0u);
}

TEST_F(M68000Kernel, OpcodeBaseIsReselectedOnlyWhenThePcLeavesThePage) {
  // jmp (a0) to 0x1100, then jmp (a1) to the target, then bra.s *.
  struct Case {
    uint32_t target;
    int updates;  // the slice's own selection, core entry, and one per new page
  } cases[] = {{0x1200, 2}, {0x12000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    load(0x1000, {0x4ed0});
    load(0x1100, {0x4ed1});
    load(c.target, {0x60fe});
    set_reg(16, 0x1100);
    set_reg(17, c.target);
    set_reg(1, 0x1000);
    memory_install_jump_hook(count_update);
    updates = 0;
    run(40);
    memory_install_jump_hook(nullptr);
    EXPECT_EQ(updates, c.updates);
    EXPECT_EQ(pc(), c.target);
  }
}

// Branches add their displacement only; a branch or a fall-through into
// memory of another kind still fetches from that memory, never through the
// old base past its allocation.
TEST_F(M68000Kernel, BranchesAndFallThroughIntoOtherMemoryFetchFromIt) {
  bank_[0] = 0x07;  // moveq #7,d0 at 0x200000, host-order word
  bank_[1] = 0x70;
  struct Case {
    uint32_t at;
    std::vector<uint32_t> words;
  } cases[] = {
      {0x1ffff0, {0x6000, 0x000e}},  // bra.w 0x200000
      {0x1ffffc, {NOP, NOP}},        // runs off the end of the RAM region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    uint32_t at = c.at;
    for (uint32_t w : c.words) {
      poke16(at, w);
      at += 2;
    }
    set_reg(8, 0);
    set_reg(1, c.at);
    run(12);
    EXPECT_EQ(d(0), 7u);
  }
}

// A PC that the last selection does not describe (after reset, a PC write
// or a context import, with no re-selection by the caller) is served from
// the right memory.
TEST_F(M68000Kernel, PageCacheIsRefreshedAfterResetPcWriteAndImport) {
  bank_[0] = 0x07;  // moveq #7,d0 at 0x200000
  bank_[1] = 0x70;
  load(0x1000, {NOP, NOP});
  run(0);  // page 0 selected
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    run(0);
    set_reg(8, 0);
    if (how == 0) {
      cpu().write_pc(0x200000);
    } else if (how == 1) {
      m68000_context c = context();
      c.pc = 0x200000;
      set_context(c);
    } else {
      poke32(4, 0x200000);
      cpu().reset(nullptr);
    }
    cpu().execute(0);  // straight in, as no processor interface would
    EXPECT_EQ(d(0), 7u);
    set_reg(1, 0x1000);
    poke32(4, 0x1000);
  }
}

// A write handler that changes where the running code comes from, as a
// board's bank register or a game's set-up does: the next opcode fetch
// comes from the new source, within the same page and without a jump.
// Each program writes the handler, then runs `moveq #1,d1; bra.s *` from
// the old source; the new one holds another moveq there, or nothing.
TEST_F(M68000Kernel, ChangesOfTheFetchSourceDuringAnInstructionReachTheNextFetch) {
  static std::vector<uint8_t> other_bank;
  static void (*change)() = nullptr;
  struct Change {
    static void io_write(int, int) { change(); }
    // The board's way: a new bank base, then the opcode base re-selected
    // for the running PC when the code runs from that bank.
    static void switch_bank(uint8_t* base) {
      memory_bank_base[1] = base;
      if (memory_opcode_handler == 1) memory_a24_update_opbase(static_cast<int>(m68000_interface.read_pc()));
    }
  };
  memory_add_write_range(0, 0x300000, 0x30ffff, MemoryHandler(Change::io_write));
  other_bank.assign(0x10000, 0);
  const auto put = [](std::vector<uint8_t>& memory, uint32_t offset, uint16_t word) {
    memory[offset] = static_cast<uint8_t>(word);  // host-order words
    memory[offset + 1] = static_cast<uint8_t>(word >> 8);
  };
  struct Case {
    const char* what;
    uint32_t at;
    void (*change)();
    uint32_t d1;
  } cases[] = {
      {"bank switch", 0x200000, [] { Change::switch_bank(other_bank.data()); }, 2},
      // A bank without memory: the fetches read the zero-filled page
      // (ori.b #0,d0), never the memory the bank left.
      {"bank taken away", 0x200000, [] { Change::switch_bank(nullptr); }, 0},
      // A read handler installed over the code: its words are the program now.
      {"handler installed", 0x1000, [] { memory_add_read_range(0, 0x1000, 0x1fff, MemoryHandler(io_r)); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::vector<uint8_t>* memory : {&bank_, &other_bank}) {
      const bool old_source = memory == &bank_;
      put(*memory, 0, 0x3080);                       // move.w d0,(a0)
      put(*memory, 2, old_source ? 0x7201 : 0x7202);  // moveq #1,d1 / moveq #2,d1
      put(*memory, 4, 0x60fe);                        // bra.s *
    }
    load(0x1000, {0x3080, 0x7201, 0x60fe});
    io_program = {0x60fe, 0x7203, 0x60fe};  // at 0x1002: moveq #3,d1
    memory_bank_base[1] = bank_.data();
    change = c.change;
    set_reg(16, 0x300000);
    set_reg(9, 0);
    set_reg(1, c.at);
    run(200);
    EXPECT_EQ(d(1), c.d1);
  }
}

TEST_F(M68000Kernel, FetchesOutsideMemoryReadTheSafePage) {
  struct Case {
    uint32_t start;
    uint32_t expect_pc_page;
  } cases[] = {
      {0x400000, 0x400000},    // unmapped
      {0x20fffe, 0x210000},    // runs off the end of the bank into unmapped space
      {0xff001000, 0x000000},  // a PC with bits above 24
      {0x280ff0, 0x280000},    // runs off a 4 KB bank into unmapped space in the same page
  };
  for (size_t i = 0; i < small_bank_.size(); i += 2) {
    small_bank_[i] = 0x71;  // nop
    small_bank_[i + 1] = 0x4e;
  }
  load(0x1000, {0x7005, NOP});
  bank_[0xfffe] = 0x71;  // nop at 0x20fffe
  bank_[0xffff] = 0x4e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    io_counter.clear();
    set_reg(1, c.start);
    run(200);
    EXPECT_TRUE(io_counter.empty());
    EXPECT_EQ(pc() & 0xffff0000u, c.expect_pc_page);
  }
  EXPECT_EQ(d(0), 5u);  // the masked PC ran the program at 0x1000
}

TEST_F(M68000Kernel, ProgramsRunFromHandlerMappedSpace) {
  // At 0x300000 (the handler range): moveq #7,d0; jmp $1000. At 0x1000 in
  // memory: moveq #5,d1 and nops.
  io_program = {0x7007, 0x4ef9, 0x0000, 0x1000};
  load(0x1000, {0x7205, NOP, NOP, NOP, NOP, NOP, NOP, NOP});
  struct Case {
    uint32_t start;
    uint32_t d0, d1;
  } cases[] = {
      {0x300000, 7, 5},  // the handler serves opcode and operand words
      {0x300010, 7, 5},  // further in: the handler's offsets follow the PC
      {0x1000, 0, 5},    // memory again: the handler is not asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    io_counter.clear();
    set_reg(8, 0);
    set_reg(9, 0);
    set_reg(1, c.start);
    run(40);
    EXPECT_EQ(d(0), c.d0);
    EXPECT_EQ(d(1), c.d1);
    EXPECT_EQ(io_counter.size(), c.d0 ? 4u : 0u) << "one handler read per program word";
    EXPECT_EQ(pc() & 0xffff0000u, 0u) << "back in memory";
  }
}

TEST_F(M68000Kernel, DivisionCornersAreTheProgramsExceptionsOrResults) {
  vector(5, 0x3000);
  load(0x3000, {NOP});
  // divs.w #-1,d0 with 0x80000000: overflow.
  load(0x1000, {0x81fc, 0xffff});
  set_reg(8, 0x80000000u);
  EXPECT_EQ(run(0), 154);
  EXPECT_EQ(d(0), 0x80000000u);
  EXPECT_EQ(sr() & 0x0f, 0x06u);  // V, and Z from the quotient's low word
  // divu.w (a0),d1 with a zero word: vector 5, the next instruction stacked,
  // the flags as before.
  load(0x1000, {0x82d0});
  set_reg(1, 0x1000);
  set_reg(16, 0x2000);
  set_sr(0x2709);
  EXPECT_EQ(run(0), 38 + 4 + 42);  // the slice ends after the exception
  EXPECT_EQ(peek32(a(7) + 2), 0x1002u);
  EXPECT_EQ(peek16(a(7)), 0x2709u);
}

// A handler called during an instruction sees the counter as it stood
// before the instruction, except for DIVU/DIVS, which charge first.
TEST_F(M68000Kernel, HandlersSeeTheCounterBeforeTheInstructionsCharge) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    int seen;
  } cases[] = {
      {"move.w d0,(a0)", {0x3080}, 100},
      {"move.l (a0),d1: two word calls, one charge", {0x2210}, 100},
      {"divu.w (a0),d1", {0x82d0}, 100 - 137},
      {"movem.l d0-d1,(a0): per register as it goes", {0x48d0, 0x0003}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t at = 0x1000;
    for (uint32_t w : c.words) {
      poke16(at, w);
      at += 2;
    }
    set_reg(1, 0x1000);
    set_reg(16, 0x300000);
    io_counter.clear();
    run(100);
    ASSERT_FALSE(io_counter.empty());
    EXPECT_EQ(io_counter[0], c.seen);
  }
}

// A handler that cuts the slice (as suspending the running processor does)
// stops the core after the current instruction; the result shows the cut.
TEST_F(M68000Kernel, ACounterCutByAHandlerEndsTheSliceAfterTheInstruction) {
  struct Cut {
    static void io_write(int, int) { m68000_cycles_left = 0; }
  };
  memory_add_write_range(0, 0x300000, 0x30ffff, MemoryHandler(Cut::io_write));
  load(0x1000, {NOP, 0x3080, NOP, NOP});  // nop; move.w d0,(a0); nop; nop
  set_reg(16, 0x300000);
  EXPECT_EQ(run(1000), 1000 + 8);
  EXPECT_EQ(pc(), 0x1004u);
}

// Random words executed from everywhere (RAM, the bank, the handler range,
// unmapped space, PCs with high bits) with random registers: every opcode
// and operand stays inside the memory the core was given, which the
// sanitizer builds check.
TEST_F(M68000Kernel, RandomProgramsStayInsideMemory) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (size_t i = 0; i < 0x40000; i += 2) poke16(static_cast<uint32_t>(i), next() >> 16);
  for (size_t i = 0; i < bank_.size(); ++i) bank_[i] = static_cast<uint8_t>(next() >> 24);
  const uint32_t starts[] = {0x000100, 0x1ffff8, 0x20fff0, 0x300000, 0x7ffff0, 0xfffff8, 0xff0010f0};
  for (int round = 0; round < 700; ++round) {
    m68000_context c{};
    for (uint32_t& r : c.d) r = next();
    for (uint32_t& r : c.a) r = next() & (round & 1 ? 0x3fffffu : 0xffffffffu);
    c.usp = next();
    c.isp = c.a[7];
    c.sr_high = (next() >> 24) & 0xa7;
    c.pc = starts[round % 7] + ((next() >> 20) & 0xe);
    c.ack_callback = ack;
    set_context(c);
    if (round % 3 == 0) cpu().drive_irq_line(1 + round % 7, ASSERT_LINE);
    run(2000);
  }
  SUCCEED();
}

// ---- Interface row --------------------------------------------------------------------------

TEST_F(M68000Adapter, RowHoldsTheCoresOperationsAndGeometry) {
  const CpuCoreInterface& r = cpu();
  EXPECT_EQ(r.type_id, CPU_M68000);
  EXPECT_EQ(r.irq_line_count, 8);
  EXPECT_EQ(r.cycle_counter, &m68000_cycles_left);
  EXPECT_EQ(r.no_interrupt_code, 0);
  EXPECT_EQ(r.irq_code, -1);
  EXPECT_EQ(r.nmi_code, -1);
  EXPECT_EQ(r.bus_read_byte, &memory_a24_read_byte);
  EXPECT_EQ(r.bus_write_byte, &memory_a24_write_byte);
  EXPECT_EQ(r.update_opcode_base, &memory_a24_update_opbase);
  EXPECT_EQ(r.raise_internal_interrupt, nullptr);
  EXPECT_EQ(r.state_save, nullptr);
  EXPECT_EQ(r.state_load, nullptr);
  const int geometry[] = {r.address_lines, r.byte_order, r.instruction_alignment, r.longest_instruction,
                          r.level1_bits, r.level2_bits, r.ignored_low_bits};
  const int want[] = {24, 1, 2, 10, 15, 8, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(geometry[i], want[i]) << i;
  EXPECT_TRUE(r.reset && r.exit && r.execute && r.export_context && r.import_context && r.read_pc &&
              r.write_pc && r.read_sp && r.write_sp && r.read_register && r.write_register &&
              r.drive_nmi_line && r.drive_irq_line && r.install_ack_callback && r.info && r.instruction_text);
  EXPECT_EQ(r.export_context(nullptr), sizeof(m68000_context));
}

TEST_F(M68000Adapter, ResetLoadsTheVectorsAndClearsTheContext) {
  set_reg(8, 0x1234);
  set_reg(4, 0x5555);
  cpu().drive_irq_line(3, ASSERT_LINE);
  poke32(0, 0xff008000u);
  poke32(4, 0xab001234u);
  std::vector<m68000_handler> before(m68000_opcode_table, m68000_opcode_table + 65536);
  cpu().reset(nullptr);
  const m68000_context c = context();
  EXPECT_EQ(c.a[7], 0xff008000u);  // all 32 bits
  EXPECT_EQ(c.isp, 0xff008000u);
  EXPECT_EQ(c.pc, 0x001234u);      // bits 24-31 cleared
  EXPECT_EQ(sr(), 0x2700u);
  EXPECT_EQ(reg(4), 0u);
  EXPECT_EQ(c.d[0], 0u);
  EXPECT_EQ(c.pending, 0u);
  EXPECT_EQ(c.ack_callback, nullptr);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), m68000_opcode_table));
}

TEST_F(M68000Adapter, RegisterNumbersReachTheContextAndTheStack) {
  for (int n = 1; n <= 23; ++n) {
    const unsigned v = 0x01010101u * static_cast<unsigned>(n);
    set_reg(n, v);
    EXPECT_EQ(reg(n), v) << n;
  }
  EXPECT_EQ(context().d[3], 0x01010101u * 11);
  EXPECT_EQ(context().a[2], 0x01010101u * 18);
  EXPECT_EQ(context().vbr, 0x01010101u * 5);
  EXPECT_EQ(cpu().read_sp(), reg(2));
  set_reg(24, 1);
  set_reg(0, 1);
  EXPECT_EQ(reg(0), 0u);
  EXPECT_EQ(reg(24), 0u);
  // Stack slots below -1 read the supervisor stack.
  poke32(0x1000, 0x11112222);
  poke32(0x1004, 0x33334444);
  set_reg(2, 0x1000);
  EXPECT_EQ(reg(-2), 0x11112222u);
  EXPECT_EQ(reg(-3), 0x33334444u);
  set_reg(-3, 0x55556666);
  EXPECT_EQ(peek32(0x1004), 0x55556666u);
  set_reg(2, 0xfffffe);
  EXPECT_EQ(reg(-2), 0u);  // the long word would leave the 24-bit space
  set_reg(2, 0xfffffc);
  EXPECT_EQ(reg(-2), peek32(0xfffffc));
  // -1 is the address of the last RTS.
  set_reg(2, 0x8000);
  set_reg(23, 0x8000);
  poke32(0x8000, 0x1800);
  load(0x1000, {NOP, 0x4e75});
  set_reg(1, 0x1000);
  run(6);
  EXPECT_EQ(reg(-1), 0x1002u);
  EXPECT_EQ(pc(), 0x1800u);
  set_reg(-1, 0);
  EXPECT_EQ(reg(-1), 0x1002u);
}

TEST_F(M68000Adapter, StatusWordOfTheRegisterInterfaceStaysApart) {
  set_reg(4, 0x2000);
  EXPECT_EQ(sr(), 0x2700u);  // the running mask stays 7
  EXPECT_STREQ(cpu().info(nullptr, 4), "SR:00002000");
  EXPECT_STREQ(cpu().info(nullptr, CPU_INFO_FLAGS), "..S.............");
  set_reg(4, 0xa71f);
  EXPECT_STREQ(cpu().info(nullptr, CPU_INFO_FLAGS), "T.S..III...XNZVC");
}

TEST_F(M68000Adapter, InfoTexts) {
  EXPECT_STREQ(cpu().info(nullptr, CPU_INFO_FLAGS), "................");
  set_reg(1, 0x1234);
  set_reg(9, 0xdeadbeef);
  set_reg(23, 0x8000);
  const std::pair<int, const char*> cases[] = {
      {1, "PC:001234"},         {2, "ISP:00008000"},     {3, "USP:00000000"},
      {4, "SR:00000000"},       {5, "VBR:00000000"},     {6, "SFC:00000000"},
      {7, "DFC:00000000"},      {9, "D1:DEADBEEF"},      {23, "A7:00008000"},
      {CPU_INFO_NAME, "68000"}, {CPU_INFO_FAMILY, "Motorola 68K"},
      {CPU_INFO_VERSION, "0.11"}, {CPU_INFO_FILE, "src/cpu/m68000/asmintf"},
      {0, ""},                  {63, ""},                {72, ""},
  };
  for (const auto& [code, text] : cases) EXPECT_STREQ(cpu().info(nullptr, code), text) << code;
  // A given context is used instead of the core's.
  m68000_context other{};
  other.pc = 0xabcdef;
  EXPECT_STREQ(cpu().info(&other, 1), "PC:ABCDEF");
  const signed char layout[] = {1,  2,  -1, 4,  3,  -1, 8,  16, -1, 9,  17, -1, 10, 18, -1,
                                11, 19, -1, 12, 20, -1, 13, 21, -1, 14, 22, -1, 15, 23, 0};
  EXPECT_EQ(std::memcmp(cpu().info(nullptr, CPU_INFO_REG_LAYOUT), layout, sizeof layout), 0);
  const unsigned char windows[] = {48, 0, 32, 13, 0, 0, 47, 13, 0, 14, 47, 8, 48, 14, 32, 8, 0, 23, 80, 1};
  EXPECT_EQ(std::memcmp(cpu().info(nullptr, CPU_INFO_WIN_LAYOUT), windows, sizeof windows), 0);
  EXPECT_STRNE(cpu().info(nullptr, CPU_INFO_CREDITS), "");
  // A text stays valid for the next 31 calls.
  const char* first = cpu().info(nullptr, 1);
  for (int i = 0; i < 31; ++i) cpu().info(nullptr, 9);
  EXPECT_STREQ(first, "PC:001234");
}

TEST_F(M68000Adapter, LinesContextsAndInstructionText) {
  cpu().drive_irq_line(3, ASSERT_LINE);
  EXPECT_EQ(pending(), 0x04u);
  cpu().drive_irq_line(3, HOLD_LINE);
  EXPECT_EQ(pending(), 0x04u);
  cpu().drive_irq_line(3, CLEAR_LINE);
  EXPECT_EQ(pending(), 0u);
  cpu().drive_irq_line(0, ASSERT_LINE);
  cpu().drive_irq_line(8, ASSERT_LINE);
  cpu().drive_nmi_line(ASSERT_LINE);
  EXPECT_EQ(pending(), 0u);

  const m68000_context before = context();
  cpu().import_context(nullptr);
  EXPECT_EQ(std::memcmp(&before, &m68000_regs, sizeof before), 0);

  load(0x1000, {NOP});
  char text[16] = "";
  EXPECT_EQ(cpu().instruction_text(nullptr, text, sizeof text, 0x1000), 2);
  EXPECT_STREQ(text, "$4E71");
  io_value = 0xbeef;  // handler ranges answer as for any read
  EXPECT_EQ(cpu().instruction_text(nullptr, text, sizeof text, 0x300010), 2);
  EXPECT_STREQ(text, "$BEEF");
}

// ---- Opcode table ---------------------------------------------------------------------------

TEST_F(M68000Table, RunsCoverEveryOpcodeAndRebuildTheSameTable) {
  uint32_t total = 0;
  const m68000_opcode_run* run_list = m68000_opcode_runs();
  std::set<m68000_handler> handlers;
  size_t runs = 0;
  for (; run_list->count != 0; ++run_list, ++runs) {
    total += run_list->count;
    handlers.insert(run_list->handler);
  }
  EXPECT_EQ(total, 65536u);
  EXPECT_GT(runs, 1000u);
  EXPECT_GT(handlers.size(), 1000u);
  std::vector<m68000_handler> first(m68000_opcode_table, m68000_opcode_table + 65536);
  cpu().reset(nullptr);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), m68000_opcode_table));
  for (uint32_t op = 0; op < 65536; ++op) ASSERT_NE(m68000_opcode_table[op], nullptr) << op;
}

TEST_F(M68000Table, PatternsSelectHandlersAndNonInstructionsFallBack) {
  const auto h = [](uint32_t op) { return m68000_opcode_table[op]; };
  EXPECT_EQ(h(0x0000), h(0x0007));      // ORI.B #,D0 and D7: one handler
  EXPECT_NE(h(0x101f), h(0x1018));      // MOVE.B (A7)+ steps by 2
  EXPECT_NE(h(0xe300), h(0xe308));      // ASL #1 has a handler of its own
  EXPECT_EQ(h(0xa000), &m68000_op_line_a);
  EXPECT_EQ(h(0xafff), &m68000_op_line_a);
  EXPECT_EQ(h(0xf000), &m68000_op_line_f);
  EXPECT_EQ(h(0xffff), &m68000_op_line_f);
  const uint32_t illegal[] = {
      0x0008,  // ORI.B to an address register
      0x4afc,  // ILLEGAL
      0x4e74,  // RTD
      0x4e7a,  // MOVEC
      0x013c,  // BTST Dn,#imm
      0x303d,  // mode 7, register 5
      0x4100,  // CHK.L
      0x4c00,  // MULL
      0x49c0,  // EXTB.L
      0x0e10,  // MOVES
      0x1048,  // MOVEA.B
      0xd008,  // ADD.B An,Dn
      0x4848,  // BKPT
      0x4ec0,  // JMP Dn
      0x56fa,  // Scc d16(PC)
      0xe0c0,  // ASR memory form with Dn
      0xe9c0,  // size 11, kind 4
      0x80c8,  // DIVU An
      0x0c7a,  // CMPI.W d16(PC)
  };
  for (uint32_t op : illegal) EXPECT_EQ(h(op), &m68000_op_illegal) << std::hex << op;
  const uint32_t accepted[] = {
      0x1009,  // MOVE.B A1,D0
      0x42c0,  // MOVE CCR,D0
      0x0c3c,  // CMPI to CCR
      0x0c7c,  // CMPI to SR
      0x5208,  // ADDQ.B #1,A0
      0x7100,  // MOVEQ with bit 8
      0x60ff,  // BRA with a 32-bit displacement
      0x483a,  // NBCD d16(PC)
      0x483c,  // NBCD #imm
      0xb009,  // CMP.B A1,D0
  };
  for (uint32_t op : accepted) EXPECT_NE(h(op), &m68000_op_illegal) << std::hex << op;
}

TEST_F(M68000Table, FallbackHandlersStackTheirOwnAddress) {
  struct Case {
    uint32_t opcode;
    int vector;
  } cases[] = {{0x4afc, 4}, {0x4e7a, 4}, {0xa000, 10}, {0xf000, 11}};
  load(0x3000, {NOP});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    vector(c.vector, 0x3000);
    load(0x1000, {c.opcode});
    set_reg(1, 0x1000);
    set_reg(23, 0x8000);
    EXPECT_EQ(run(0), 38);
    EXPECT_EQ(peek32(0x7ffc), 0x1000u);
    EXPECT_EQ(pc(), 0x3000u);
  }
}

// ---- Instructions: the forms and charges of this core ---------------------------------------

struct InstructionCase {
  const char* name;
  std::vector<uint32_t> words;                           // at 0x1000
  std::vector<std::pair<int, uint32_t>> regs;            // register numbers of the row
  uint32_t sr_in;
  int cycles;                                            // -1: not checked
  std::vector<std::pair<int, uint32_t>> expect;          // registers after
  int sr_out;                                            // -1: not checked
  std::vector<std::pair<uint32_t, uint32_t>> memory_in;  // words
  std::vector<std::pair<uint32_t, uint32_t>> memory_out; // bytes
};

constexpr int D0 = 8, D1 = 9, D2 = 10, D3 = 11, A0 = 16, A1 = 17, A6 = 22, A7 = 23, PC = 1;

void run_instruction_cases(M68000Machine& m, const std::vector<InstructionCase>& cases) {
  for (const InstructionCase& c : cases) {
    SCOPED_TRACE(c.name);
    m68000_context blank{};
    blank.a[0] = 0x2000;
    blank.a[1] = 0x2100;
    blank.a[7] = blank.isp = 0x8000;
    blank.usp = 0x6000;
    blank.sr_high = 0x27;
    blank.pc = 0x1000;
    m.set_context(blank);
    M68000Machine::set_sr(c.sr_in);
    // Every exception lands on a NOP.
    for (int v = 2; v < 48; ++v) M68000Machine::vector(v, 0x3000);
    M68000Machine::poke16(0x3000, NOP);
    for (uint32_t a = 0x1f00; a < 0x2200; a += 2) M68000Machine::poke16(a, 0);
    for (uint32_t a = 0x7f00; a < 0x8010; a += 2) M68000Machine::poke16(a, 0);
    for (const auto& [addr, w] : c.memory_in) M68000Machine::poke16(addr, w);
    uint32_t at = 0x1000;
    for (uint32_t w : c.words) {
      M68000Machine::poke16(at, w);
      at += 2;
    }
    for (int i = 0; i < 8; ++i) M68000Machine::poke16(at + 2 * i, NOP);
    for (const auto& [n, v] : c.regs) M68000Machine::set_reg(n, v);
    const int used = M68000Machine::run(0);
    if (c.cycles >= 0) {
      EXPECT_EQ(used, c.cycles);
    }
    for (const auto& [n, v] : c.expect) EXPECT_EQ(M68000Machine::reg(n), v) << "register " << n;
    if (c.sr_out >= 0) {
      EXPECT_EQ(M68000Machine::sr(), static_cast<uint32_t>(c.sr_out));
    }
    for (const auto& [addr, b] : c.memory_out) EXPECT_EQ(M68000Machine::peek8(addr), b) << std::hex << addr;
  }
}

// Cycle charges where this core departs from the manual's tables, and some
// where it follows them, one instruction each.
TEST_F(M68000Instructions, CycleCharges) {
  run_instruction_cases(*this, {
      {"move.w #imm,d0", {0x303c, 0x1234}, {}, 0x2700, 4, {{D0, 0x1234}}, -1, {}, {}},
      {"move.l #imm,d0", {0x203c, 0x1234, 0x5678}, {}, 0x2700, 4, {}, -1, {}, {}},
      {"move.w d0,-(a1)", {0x3300}, {}, 0x2700, 10, {{A1, 0x20fe}}, -1, {}, {}},
      {"move.l -(a0),-(a1)", {0x2320}, {}, 0x2700, 24, {}, -1, {}, {}},
      {"movea.l #imm,a0", {0x207c, 0, 0x10}, {}, 0x2700, 4, {{A0, 0x10}}, -1, {}, {}},
      {"andi.l #imm,d0", {0x0280, 0xffff, 0xffff}, {}, 0x2700, 14, {}, -1, {}, {}},
      {"ori.l #imm,d0", {0x0080, 0, 1}, {}, 0x2700, 16, {}, -1, {}, {}},
      {"cmpi.l #imm,d0", {0x0c80, 0, 1}, {}, 0x2700, 14, {}, -1, {}, {}},
      {"cmpi.w #imm,abs.l", {0x0c79, 5, 0, 0x2000}, {}, 0x2700, 20, {}, -1, {}, {}},
      {"bclr d1,d0", {0x0380}, {{D1, 31}}, 0x2700, 10, {}, -1, {}, {}},
      {"bclr #0,d0", {0x0880, 0}, {}, 0x2700, 14, {}, -1, {}, {}},
      {"movep.w 0(a0),d0", {0x0108, 0}, {}, 0x2700, 28, {}, -1, {}, {}},
      {"movep.l d0,0(a0)", {0x01c8, 0}, {}, 0x2700, 36, {}, -1, {}, {}},
      {"lea (a0),a1", {0x43d0}, {}, 0x2700, 12, {{A1, 0x2000}}, -1, {}, {}},
      {"lea d8(a0,d0),a1", {0x43f0, 0x0000}, {}, 0x2700, 26, {}, -1, {}, {}},
      {"pea (a0)", {0x4850}, {}, 0x2700, 20, {{A7, 0x7ffc}}, -1, {}, {}},
      {"move #imm,ccr", {0x44fc, 0x001f}, {}, 0x2700, 12, {}, 0x271f, {}, {}},
      {"move #imm,sr", {0x46fc, 0x2700}, {}, 0x2700, 12, {}, 0x2700, {}, {}},
      {"addq.l #1,d0", {0x5280}, {}, 0x2700, 8, {{D0, 1}}, -1, {}, {}},
      {"addq.w #1,a0", {0x5248}, {}, 0x2700, 8, {{A0, 0x2001}}, -1, {}, {}},
      {"st d2", {0x50c2}, {}, 0x2700, 6, {{D2, 0xff}}, -1, {}, {}},
      {"sf d2", {0x51c2}, {{D2, 0xff}}, 0x2700, 4, {{D2, 0}}, -1, {}, {}},
      {"dbf d1 expired", {0x51c9, 0xfffe}, {{D1, 0x10000}}, 0x2700, 12, {{D1, 0x1ffff}, {PC, 0x1004}}, -1, {}, {}},
      {"dbf d1 taken", {0x51c9, 0xfffe}, {{D1, 1}}, 0x2700, 10, {{D1, 0}, {PC, 0x1000}}, -1, {}, {}},
      {"dbeq with z set", {0x57c9, 0xfffe}, {{D1, 5}}, 0x2704, 12, {{D1, 5}, {PC, 0x1004}}, -1, {}, {}},
      {"beq.w not taken", {0x6700, 0x0010}, {}, 0x2700, 12, {{PC, 0x1004}}, -1, {}, {}},
      {"beq.s not taken", {0x6702}, {}, 0x2700, 8, {{PC, 0x1002}}, -1, {}, {}},
      {"bne.s taken", {0x6602}, {}, 0x2700, 10, {{PC, 0x1004}}, -1, {}, {}},
      {"bsr.w", {0x6100, 0x0010}, {}, 0x2700, 18, {{A7, 0x7ffc}, {PC, 0x1012}}, -1, {}, {}},
      {"add.l #imm,d0", {0xd0bc, 0, 1}, {}, 0x2700, 6, {{D0, 1}}, -1, {}, {}},
      {"cmp.l d1,d0", {0xb081}, {}, 0x2700, 8, {}, -1, {}, {}},
      {"add.w a1,d0", {0xd049}, {}, 0x2700, 8, {{D0, 0x2100}}, -1, {}, {}},
      {"adda.w d0,a0", {0xd0c0}, {}, 0x2700, 4, {}, -1, {}, {}},
      {"cmpa.w #imm,a0", {0xb0fc, 0}, {}, 0x2700, 4, {}, -1, {}, {}},
      {"cmp.b a1,d0", {0xb009}, {}, 0x2700, 8, {}, 0x2704, {}, {}},
      {"eor.w d1,d2", {0xb342}, {{D1, 0xf0f0}}, 0x2700, 8, {{D1, 0xf0f0}, {D2, 0xf0f0}}, 0x2708, {}, {}},
      {"not.l d3", {0x4683}, {{D3, 0xffffffff}}, 0x2700, 6, {{D3, 0}}, 0x2704, {}, {}},
      {"not.w (a0)", {0x4650}, {}, 0x2700, 8, {}, -1, {}, {{0x2000, 0xff}, {0x2001, 0xff}}},
      {"or.w #imm,d0", {0x807c, 0x0001}, {}, 0x2700, 4, {{D0, 1}}, -1, {}, {}},
      {"clr.l (a0)", {0x4290}, {}, 0x2700, 14, {}, 0x2704, {}, {}},
      {"neg.w (a0)", {0x4450}, {}, 0x2700, 8, {}, -1, {}, {}},
      {"tas (a0)", {0x4ad0}, {}, 0x2700, 18, {}, 0x2704, {}, {{0x2000, 0x80}}},
      {"abcd d1,d0", {0xc101}, {{D0, 0x45}, {D1, 0x38}}, 0x2700, 6, {{D0, 0x83}}, 0x2700, {}, {}},
      {"nbcd d0", {0x4800}, {}, 0x2700, 6, {}, -1, {}, {}},
      {"mulu.w #2,d0", {0xc0fc, 2}, {{D0, 0xffff}}, 0x2700, 70, {{D0, 0x1fffe}}, -1, {}, {}},
      {"divu.w #3,d0", {0x80fc, 3}, {{D0, 10}}, 0x2700, 137, {{D0, 0x00010003}}, 0x2700, {}, {}},
      {"divs.w d1,d0", {0x81c1}, {{D0, 0xfffffff9}, {D1, 2}}, 0x2700, 150, {{D0, 0xfffffffd}}, 0x2708, {}, {}},
      {"divu.w d8(a0,d0),d1", {0x82f0, 0x0000, }, {{D1, 10}}, 0x2700, 133 + 12, {}, -1, {{0x2000, 2}}, {}},
      {"chk.w d1,d2 in bounds", {0x4581}, {{D1, 10}, {D2, 5}}, 0x2700, 10, {}, 0x2700, {}, {}},
      {"jmp (a0)", {0x4ed0}, {}, 0x2700, 16, {{PC, 0x2000}}, -1, {}, {}},
      {"jsr (a0)", {0x4e90}, {}, 0x2700, 24, {{A7, 0x7ffc}}, -1, {}, {{0x7fff, 0x02}, {0x7ffe, 0x10}}},
      {"jsr d16(pc)", {0x4eba, 0x0ffe}, {}, 0x2700, 30, {{PC, 0x2000}}, -1, {}, {{0x7fff, 0x04}}},
      {"reset", {0x4e70}, {}, 0x2700, 132, {}, -1, {}, {}},
      {"move usp,a0", {0x4e68}, {}, 0x2700, 4, {{A0, 0x6000}}, -1, {}, {}},
      {"movem.l d0-d2,(a0)", {0x48d0, 0x0007}, {}, 0x2700, 40, {}, -1, {}, {}},
      {"movem.l (a7)+,d0-d2", {0x4cdf, 0x0007}, {}, 0x2700, 24, {{A7, 0x800c}}, -1, {}, {}},
      {"movem.l empty,-(a0)", {0x48e0, 0x0000}, {}, 0x2700, 8, {{A0, 0x2000}}, -1, {}, {}},
      {"link a6,#-8", {0x4e56, 0xfff8}, {{A6, 0x1234}}, 0x2700, 16, {{A6, 0x7ffc}, {A7, 0x7ff4}}, -1, {},
       {{0x7ffe, 0x12}, {0x7fff, 0x34}}},
      {"unlk a6", {0x4e5e}, {{A6, 0x2000}}, 0x2700, 12, {{A6, 0}, {A7, 0x2004}}, -1, {}, {}},
      {"exg d0,a0", {0xc188}, {{D0, 7}}, 0x2700, 6, {{D0, 0x2000}, {A0, 7}}, -1, {}, {}},
      {"asl.l #1,d0", {0xe380}, {{D0, 1}}, 0x2700, 8, {{D0, 2}}, -1, {}, {}},
      {"lsr.l d1,d0 by 32", {0xe2a8}, {{D0, 0x80000000}, {D1, 32}}, 0x2700, 72, {{D0, 0}}, 0x2715, {}, {}},
      {"lsr.b d1,d0 by 64", {0xe228}, {{D0, 0x80}, {D1, 64}}, 0x2710, 6, {{D0, 0x80}}, 0x2718, {}, {}},
      {"lsr.w (a0)", {0xe2d0}, {}, 0x2700, 12, {}, 0x2711, {{0x2000, 0x8001}}, {{0x2000, 0x40}, {0x2001, 0x00}}},
      {"trapv without v", {0x4e76}, {}, 0x2700, 4, {}, -1, {}, {}},
      {"ori #imm,sr in user mode", {0x007c, 0x0700}, {}, 0x0000, 58, {{PC, 0x3000}}, -1, {}, {}},
      {"move #imm,sr in user mode", {0x46fc, 0x2700}, {}, 0x0000, 38 + 12, {{PC, 0x3000}}, -1, {}, {}},
      {"move usp,a7 in user mode", {0x4e6f}, {}, 0x0000, 38 + 4, {{PC, 0x3000}}, -1, {}, {}},
      {"rte in user mode", {0x4e73}, {}, 0x0000, 38 + 20, {{PC, 0x3000}}, -1, {}, {}},
  });
}

// Forms and results this core defines where the manual does not, or where
// it departs from the processor.
TEST_F(M68000Instructions, FormsOfThisCore) {
  run_instruction_cases(*this, {
      {"move.b a1,d0", {0x1009}, {{A1, 0x12345680}, {D0, 0xffffffff}}, 0x2700, 4, {{D0, 0xffffff80}}, 0x2708, {}, {}},
      {"movea.w #0x8000,a0", {0x307c, 0x8000}, {}, 0x271f, 4, {{A0, 0xffff8000}}, 0x271f, {}, {}},
      {"addq.b #1,a0", {0x5208}, {{A0, 0xffff}}, 0x2715, 8, {{A0, 0x10000}}, 0x2715, {}, {}},
      {"moveq with bit 8", {0x7700}, {{D3, 5}}, 0x2700, 4, {{D3, 0}}, 0x2704, {}, {}},
      {"beq with a 32-bit displacement", {0x67ff, 0x0001, 0x0000}, {}, 0x2704, 10, {{PC, 0x11002}}, -1, {}, {}},
      {"beq.l not taken", {0x67ff, 0x0001, 0x0000}, {}, 0x2700, 8, {{PC, 0x1006}}, -1, {}, {}},
      {"bsr with a 32-bit displacement", {0x61ff, 0, 0x100}, {}, 0x2700, 18, {{PC, 0x1102}}, -1, {},
       {{0x7ffe, 0x10}, {0x7fff, 0x06}}},
      {"nbcd #imm", {0x483c, 0x0001}, {}, 0x2700, 8, {{PC, 0x1004}}, 0x2719, {}, {}},
      {"nbcd d16(pc)", {0x483a, 0x0ffe}, {}, 0x2700, 16, {}, 0x2719, {{0x2000, 0x0100}}, {{0x2000, 0x99}}},
      {"cmpi to ccr", {0x0c3c, 0x00ff}, {}, 0x2705, 20, {{PC, 0x1004}}, 0x2705, {}, {}},
      {"cmpi to sr", {0x0c7c, 0xffff}, {}, 0x2705, 20, {{PC, 0x1004}}, 0x2705, {}, {}},
      {"move ccr,d0", {0x42c0}, {{D0, 0xffffffff}}, 0x271b, 6, {{D0, 0xffff001b}}, 0x271b, {}, {}},
      {"move #0xffff,sr keeps every upper bit", {0x46fc, 0xffff, 0x40c0}, {}, 0x2700, 12, {}, 0xff1f, {}, {}},
      {"asl.b d1,d0 by 8 of 0xff", {0xe320}, {{D0, 0xff}, {D1, 8}}, 0x2700, 22, {{D0, 0}}, 0x2715, {}, {}},
      {"asl.b #2 of 0x20", {0xe500}, {{D0, 0x20}}, 0x2700, 10, {{D0, 0x80}}, 0x270a, {}, {}},
      {"asr.b d1,d0 by 9 of 0x80", {0xe220}, {{D0, 0x80}, {D1, 9}}, 0x2700, 24, {{D0, 0xff}}, 0x2719, {}, {}},
      {"roxl.b d1,d0 by 9", {0xe330}, {{D0, 0x5a}, {D1, 9}}, 0x2710, 24, {{D0, 0x5a}}, 0x2711, {}, {}},
      {"unlk a7", {0x4e5f}, {}, 0x2700, 12, {{A7, 0x8004}}, -1, {{0x8000, 0x1234}}, {}},
      {"chk.w (a0)+,d3 negative", {0x4798}, {{D3, 0x8000}}, 0x2700, -1, {{A0, 0x2000}}, -1, {}, {}},
      {"sbcd d1,d0 of 0x10 - 0x0d", {0x8101}, {{D0, 0x10}, {D1, 0x0d}}, 0x2700, 6, {{D0, 0xfd}}, 0x2711, {}, {}},
      {"abcd of 0x99 and 0x01 keeps z, clears n, keeps v", {0xc101}, {{D0, 0x99}, {D1, 0x01}}, 0x270e, 6,
       {{D0, 0}}, 0x2717, {}, {}},
      {"abcd of 0x0f and 0x00", {0xc101}, {{D0, 0x0f}}, 0x2700, 6, {{D0, 0x15}}, 0x2700, {}, {}},
      {"divs with quotient -32768", {0x81c1}, {{D0, 0xffff8000}, {D1, 1}}, 0x2700, 150, {{D0, 0x00008000}}, 0x2708,
       {}, {}},
      {"divu overflow", {0x80fc, 2}, {{D0, 0x00020001}}, 0x2700, 137, {{D0, 0x00020001}}, 0x2706, {}, {}},
      {"subx.b -(a7),-(a7)", {0x9f0f}, {}, 0x2700, 18, {{A7, 0x7ffc}}, -1, {}, {}},
      {"cmpm.w (a0)+,(a0)+", {0xb148}, {}, 0x2700, 12, {{A0, 0x2004}}, 0x2704, {}, {}},
      {"movem.w (a0)+,d0/a0", {0x4c98, 0x0101}, {}, 0x2700, 8, {{A0, 0x2004}, {D0, 0xffff8000}}, -1,
       {{0x2000, 0x8000}, {0x2002, 0x1234}}, {}},
      {"movem.l d0/a7,-(a7)", {0x48e7, 0x8001}, {{D0, 0x11}}, 0x2700, 24, {{A7, 0x7ff8}}, -1, {},
       {{0x7ffb, 0x11}, {0x7ffe, 0x80}, {0x7fff, 0x00}}},
      {"pea (a7) pushes the old a7", {0x4857}, {}, 0x2700, 20, {{A7, 0x7ffc}}, -1, {}, {{0x7ffe, 0x80}}},
      {"jsr (a7)", {0x4e97}, {}, 0x2700, 24, {{PC, 0x8000}}, -1, {}, {}},
      {"rtr", {0x4e77}, {{A7, 0x7ff0}}, 0x2700, 20, {{PC, 0x3000}, {A7, 0x7ff6}}, 0x271f,
       {{0x7ff0, 0xff1f}, {0x7ff2, 0xff00}, {0x7ff4, 0x3000}}, {}},
      {"rts masks the popped address", {0x4e75}, {}, 0x2700, 16, {{PC, 0x003000}}, -1,
       {{0x8000, 0xff00}, {0x8002, 0x3000}}, {}},
      {"rte to user mode", {0x4e73}, {{A7, 0x7ff0}}, 0x2700, 20, {{PC, 0x3000}, {A7, 0x6000}, {2, 0x7ff6}}, 0x001f,
       {{0x7ff0, 0x001f}, {0x7ff2, 0x0000}, {0x7ff4, 0x3000}}, {}},
      {"andi #0xdfff,sr", {0x027c, 0xdfff}, {}, 0x2700, 20, {{A7, 0x6000}, {2, 0x8000}}, 0x0700, {}, {}},
      {"eori to ccr inverts xnzvc", {0x0a3c, 0x001f}, {}, 0x2705, 20, {}, 0x271a, {}, {}},
      {"ori to ccr with 0xe0", {0x003c, 0x00e0}, {}, 0x2705, 20, {}, 0x2705, {}, {}},
      {"btst #7,(a7)+", {0x081f, 7}, {}, 0x2700, 12, {{A7, 0x8002}}, -1, {}, {}},
      {"btst d1,d0 with 33", {0x0300}, {{D0, 2}, {D1, 33}}, 0x2704, 6, {}, 0x2700, {}, {}},
      {"bset #3,(a0) writes back", {0x08d0, 3}, {}, 0x2700, 16, {}, 0x2700, {{0x2000, 0x0800}}, {{0x2000, 0x08}}},
      {"movep.l d0,0(a0)", {0x01c8, 0}, {{D0, 0x11223344}}, 0x2700, 36, {}, -1, {{0x2000, 0xaaaa}},
       {{0x2000, 0x11}, {0x2001, 0xaa}, {0x2002, 0x22}, {0x2004, 0x33}, {0x2006, 0x44}}},
      {"negx.b of 0 with x clear keeps z", {0x4000}, {}, 0x2704, 4, {{D0, 0}}, 0x2704, {}, {}},
      {"move.b (a0)+,d0 at 0xffffffff", {0x1018}, {{A0, 0xffffffff}}, 0x2700, 8, {{A0, 0}}, -1, {}, {}},
      {"d8(a0,d1.w) uses index -1", {0x1030, 0x1700}, {{D1, 0x0001ffff}}, 0x2700, 14, {{D0, 0x44}}, -1,
       {{0x1ffe, 0x0044}}, {}},
      {"d8(a0,d1.l) uses the whole register", {0x1030, 0x1800}, {{D1, 0x100}}, 0x2700, 14, {{D0, 0x55}}, -1,
       {{0x2100, 0x5500}}, {}},
  });
}

}  // namespace
