// Motorola 6800/6808 core through its processor-interface rows: addressing
// modes, the flag rules, DAA, cycle costs, interrupts, register numbers and
// information texts, state files, and two processors sharing the core.
#include "cpu/m6800/m6800.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpuintrf.h"
#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "machine/state_file.h"
#include "support/machine_sandbox.h"
#include "support/state_dir.h"

namespace {

// Runs short machine-code programs on a simulated machine and compares registers, memory,
// interrupt acknowledgements and returned cycle counts with known values. The core is reached
// through the function pointers of this one row, and its state is global rather than held in an
// object. A test therefore relies on the fixture having built memory, blanked the registers and
// reset the processor before it places opcodes in RAM and steps. Table-driven tests call SetUp()
// again for each case, so that no flag, line state or owed cycle passes from one case to the next.
const CpuCoreInterface& cpu = m6800_interface;

// One 6800 on the real memory system: RAM everywhere except 0x4000-0x400F,
// a handler window that counts reads and records writes. Programs start at
// 0x0100 (the reset vector), S at 0x01FF.
class M6800Machine : public ::testing::Test {
 protected:
  // These are static because the memory handlers and the acknowledge callback are plain functions
  // without an object pointer. SetUp empties them, so counts start at zero for each test and for
  // each table case that calls it again.
  static inline int window_reads = 0;
  static inline std::vector<std::pair<int, int>> window_writes;
  static inline std::vector<int> acks;

  // The value names the address it was read from: offset 5 gives 0x45, so an INC of 0x4005 must
  // write back 0x46.
  static int window_r(int offset) {
    ++window_reads;
    return 0x40 + offset;
  }
  // Keeps the order of the writes as well as offset and value, which lets a test tell which byte
  // of a 16-bit push went out first.
  static void window_w(int offset, int data) { window_writes.push_back({offset, data}); }
  static int ack(int line) {
    acks.push_back(line);
    return 0;
  }

  // The order matters: the maps and the RAM must be in place before memory_build, and the reset
  // vector must be in RAM before reset, which loads PC from it. Tests also call this directly to
  // start over between cases.
  void SetUp() override {
    ram_.assign(0x10000, 0);
    // The RAM is split around the window. The write map reuses the RAM rows of the read map and
    // differs only in its handler, so both directions agree on which addresses are RAM.
    read_map_[0] = {0x0000, 0x3fff, MEMORY_RAM};
    read_map_[1] = {0x4000, 0x400f, MemoryHandler(window_r)};
    read_map_[2] = {0x4010, 0xffff, MEMORY_RAM};
    read_map_[3] = {MEMORY_MAP_END, 0, MEMORY_NOP};
    write_map_[0] = read_map_[0];
    write_map_[1] = {0x4000, 0x400f, MemoryHandler(window_w)};
    write_map_[2] = read_map_[2];
    write_map_[3] = read_map_[3];
    machine_.cpu[0].type_and_flags = CPU_M6800;
    machine_.cpu[0].clock = 1000000;
    machine_.cpu[0].read_map = read_map_;
    machine_.cpu[0].write_map = write_map_;
    machine_.frame_rate = 60;
    // The machine runs on the buffer of ram_ itself, not on a copy. That is why tests can place
    // opcodes in ram_ after SetUp and read the processor's stores back from it.
    MachineSandbox::use_machine(machine_, ram_.data(), static_cast<uint32_t>(ram_.size()));
    ASSERT_EQ(memory_build(), 1);
    memory_switch_cpu_context(0);
    window_reads = 0;
    window_writes.clear();
    acks.clear();
    vector(0xfffe, 0x0100);
    // Reset leaves A, X and the other condition bits as they were, so a blank context goes in
    // first; otherwise a case would inherit them from the previous one.
    M6800Context blank{};
    cpu.import_context(&blank);
    cpu.reset(nullptr);
    cpu.install_ack_callback(ack);
    // Reset has just set I. Clearing the whole register unmasks the IRQ and gives flag tests a
    // start from 0.
    cpu.write_register(M6800_CC, 0);
    cpu.write_sp(0x01ff);
  }
  void TearDown() override { memory_teardown(); }

  // Addresses wrap at 64 KB, so two bytes loaded at 0xffff land at 0xffff and 0x0000.
  void load(unsigned address, std::initializer_list<int> bytes) {
    for (int b : bytes) ram_.at(address++ & 0xffff) = static_cast<uint8_t>(b);
  }
  // Vectors are stored high byte first: a target of 0x2345 puts 0x23 at the address and 0x45 after
  // it.
  void vector(unsigned address, unsigned target) { load(address, {int(target >> 8), int(target & 0xff)}); }
  // Negative numbers from -2 down read stack words: -2 is the word at S, -3 the one at S + 2, -4
  // the one at S + 4.
  unsigned reg(int n) { return cpu.read_register(n); }
  void set(int n, unsigned v) { cpu.write_register(n, v); }
  // Runs `count` instructions and returns the cycles they used.
  int step(int count = 1) {
    // A budget of one cycle runs exactly one instruction, because an instruction is finished even
    // when it overspends and even a zero-cost opcode is charged one cycle. The total is the cycles
    // really used, including any interrupt entry charged in the same call.
    int total = 0;
    for (int i = 0; i < count; ++i) total += cpu.execute(1);
    return total;
  }
  std::string log_text() const { return sandbox_.log_text(); }

  std::vector<uint8_t> ram_;

 private:
  MachineSandbox sandbox_;
  // The definition holds pointers to the two maps, so these are members: they must stay alive
  // while the test runs, not just during SetUp.
  MachineDefinition machine_{};
  MemoryMapEntry read_map_[4]{};
  MemoryMapEntry write_map_[4]{};
};

TEST_F(M6800Machine, ResetLoadsThePcFromTheVectorAndSetsOnlyI) {
  set(M6800_A, 0x12);
  set(M6800_X, 0x3456);
  set(M6800_CC, 0x01);
  // The vector changes after the reset in SetUp, so 0x2345 can only come from the reset that
  // follows.
  vector(0xfffe, 0x2345);
  cpu.reset(nullptr);
  EXPECT_EQ(cpu.read_pc(), 0x2345u);
  EXPECT_EQ(reg(M6800_CC), 0x11u);
  EXPECT_EQ(reg(M6800_A), 0x12u);
  EXPECT_EQ(reg(M6800_X), 0x3456u);
}

// A run ends with exit; the next run's processor must start as the first
// one did, not with the registers and stack routines the last one left.
TEST_F(M6800Machine, ExitLeavesNothingForTheNextRun) {
  set(M6800_A, 0x12);
  set(M6800_X, 0x3456);
  set(M6800_CC, 0x01);
  // Option 2 selects the stack routines that bypass memory handlers. It is a global setting that a
  // reset keeps, so exit has to put it back.
  m6800_set_stack_option(2);
  cpu.exit();
  cpu.reset(nullptr);
  EXPECT_EQ(reg(M6800_A), 0u);
  EXPECT_EQ(reg(M6800_X), 0u);
  EXPECT_EQ(reg(M6800_CC), 0x10u);
  // S points into the handler window, where the two return-address bytes are seen by window_w only
  // if the pushes go through the memory system.
  cpu.write_sp(0x4003);
  load(0x100, {0xbd, 0x02, 0x00});  // JSR $0200
  step();
  EXPECT_EQ(window_writes.size(), 2u) << "the stack routines of the memory system, as at the first start";
  cpu.exit();
}

TEST_F(M6800Machine, AddressingModes) {
  struct Case {
    const char* name;
    std::vector<int> code;  // at 0x0100
    unsigned x;
    int reg;                // register to check after one instruction
    unsigned want;
    unsigned pc_after;
  };
  // The bytes loaded below differ from each other, so a wrongly formed address yields a wrong
  // value. X = 0xff02 plus offset 0xff is 0x10001, which wraps to 0x0001 and reads 0x55; a signed
  // offset would have given 0xff01. The extended load at 0xffff takes 0x77 from there and 0x88
  // from 0x0000. Branches count from the next instruction: 0x102 + 0x10 is 0x112, and offset 0x80
  // means -128, so 0x102 - 0x80 is 0x082.
  const Case cases[] = {
      {"immediate", {0x86, 0x42}, 0, M6800_A, 0x42, 0x102},
      {"direct", {0x96, 0x20}, 0, M6800_A, 0x33, 0x102},
      {"indexed", {0xa6, 0x05}, 0x1ffe, M6800_A, 0x44, 0x102},
      {"indexed offset is unsigned and wraps", {0xe6, 0xff}, 0xff02, M6800_B, 0x55, 0x102},
      {"extended", {0xb6, 0x12, 0x34}, 0, M6800_A, 0x66, 0x103},
      {"16-bit immediate", {0x8e, 0x12, 0x34}, 0, M6800_S, 0x1234, 0x103},
      {"16-bit extended wraps at the top", {0xfe, 0xff, 0xff}, 0, M6800_X, 0x7788, 0x103},
      {"16-bit direct", {0xde, 0x20}, 0, M6800_X, 0x3300, 0x102},
      {"JMP indexed", {0x6e, 0x10}, 0x2000, M6800_PC, 0x2010, 0x2010},
      {"JMP extended", {0x7e, 0x30, 0x00}, 0, M6800_PC, 0x3000, 0x3000},
      {"branch forward", {0x20, 0x10}, 0, M6800_PC, 0x112, 0x112},
      {"branch backward", {0x20, 0x80}, 0, M6800_PC, 0x082, 0x082},
      {"branch not taken consumes its offset", {0x21, 0x10}, 0, M6800_PC, 0x102, 0x102},
  };
  for (const Case& c : cases) {
    SetUp();
    load(0x20, {0x33, 0x00});
    load(0x2003, {0x44});
    load(0x0001, {0x55});
    load(0x1234, {0x66});
    // This overwrites the low byte of the reset vector, which no longer matters because the reset
    // in SetUp has already read it.
    load(0xffff, {0x77});
    load(0x0000, {0x88});
    set(M6800_X, c.x);
    for (size_t i = 0; i < c.code.size(); ++i) ram_[0x100 + i] = static_cast<uint8_t>(c.code[i]);
    step();
    EXPECT_EQ(reg(c.reg), c.want) << c.name;
    EXPECT_EQ(cpu.read_pc(), c.pc_after) << c.name;
  }
}

TEST_F(M6800Machine, StoresSubroutinesAndTheStack) {
  // LDX #$ABCD; STX $40; STAA #(own operand); JSR $0200; ... at $0200: PSHA; PULB; RTS
  set(M6800_A, 0x5a);
  load(0x100, {0xce, 0xab, 0xcd, 0xdf, 0x40, 0x87, 0x00, 0xbd, 0x02, 0x00, 0x01});
  load(0x200, {0x36, 0x33, 0x39});
  // Runs LDX, STX and the immediate store. The store takes two bytes, so PC ends at 0x107, on the
  // JSR.
  step(3);
  EXPECT_EQ(ram_[0x40], 0xab);
  EXPECT_EQ(ram_[0x41], 0xcd);
  EXPECT_EQ(ram_[0x106], 0x5a);  // the immediate store wrote its own operand
  EXPECT_EQ(cpu.read_pc(), 0x107u);
  step();  // JSR
  EXPECT_EQ(cpu.read_pc(), 0x200u);
  EXPECT_EQ(cpu.read_sp(), 0x1fdu);
  EXPECT_EQ(ram_[0x1fe], 0x01);  // return address, high byte first
  EXPECT_EQ(ram_[0x1ff], 0x0a);
  // S points at the next free byte, so this word pairs the unused 0x00 at 0x1fd with the high
  // return byte 0x01 at 0x1fe.
  EXPECT_EQ(reg(-2), 0x0001u);   // the word at S and S + 1
  // The low return byte 0x0a at 0x1ff is followed by 0x36 at 0x200, the PSHA opcode that happens
  // to lie just above the stack.
  EXPECT_EQ(reg(-3), 0x0a36u);   // the word at S + 2
  // PSHA, PULB and RTS: A travels to B over the stack, and S is back where it was before the JSR.
  step(3);
  EXPECT_EQ(reg(M6800_B), 0x5au);
  EXPECT_EQ(cpu.read_pc(), 0x10au);
  EXPECT_EQ(cpu.read_sp(), 0x1ffu);
  // TSX / TXS keep S one below X.
  load(0x10a, {0x30, 0x35});
  step();
  EXPECT_EQ(reg(M6800_X), 0x200u);
  set(M6800_X, 0x8000);
  step();
  EXPECT_EQ(cpu.read_sp(), 0x7fffu);
}

TEST_F(M6800Machine, DirectStackRoutinesAddressTheProcessorsMemoryItself) {
  struct Case {
    int option;
    unsigned s;
    bool through_handler;  // the memory-system routines reach the handler window
  };
  // An S of 0x01ff is plain RAM, where both options must store the same bytes. An S of 0x4003 lies
  // in the window, where option 0 calls the handler and option 2 stores straight into the RAM
  // behind it.
  const Case cases[] = {{0, 0x01ff, false}, {2, 0x01ff, false}, {0, 0x4003, true}, {2, 0x4003, false}};
  for (const Case& c : cases) {
    // The option goes in before SetUp because it survives the reset there.
    m6800_set_stack_option(c.option);
    SetUp();
    cpu.write_sp(c.s);
    load(0x100, {0xbd, 0x02, 0x00});  // JSR $0200
    step();
    EXPECT_EQ(cpu.read_sp(), c.s - 2);
    if (c.through_handler) {
      // The return address is 0x0103. Its low byte goes first, to offset 3, and its high byte then
      // goes to offset 2.
      EXPECT_EQ(window_writes, (std::vector<std::pair<int, int>>{{3, 0x03}, {2, 0x01}})) << c.option;
    } else {
      EXPECT_TRUE(window_writes.empty()) << c.option;
      EXPECT_EQ(ram_[c.s - 1], 0x01) << c.option;
      EXPECT_EQ(ram_[c.s], 0x03) << c.option;
    }
  }
  // SetUp does not restore this global option, so without this line later tests in the same
  // process would run on the direct stack routines.
  m6800_set_stack_option(0);
}

TEST_F(M6800Machine, ClearWritesWithoutReadingAndTestReadsWithoutWriting) {
  // CLR $4003, TST $4004 and INC $4005. Each uses its own window offset, so a recorded access can
  // be traced to its instruction.
  load(0x100, {0x7f, 0x40, 0x03, 0x7d, 0x40, 0x04, 0x7c, 0x40, 0x05});
  set(M6800_CC, M6800_CC_N | M6800_CC_V | M6800_CC_C);
  step();
  EXPECT_EQ(window_reads, 0);
  ASSERT_EQ(window_writes.size(), 1u);
  EXPECT_EQ(window_writes[0], (std::pair<int, int>{3, 0}));
  // CLR clears N, V and C and sets Z, so exactly one bit remains of the three set beforehand.
  EXPECT_EQ(reg(M6800_CC), unsigned{M6800_CC_Z});
  step();  // TST: one read, no write
  EXPECT_EQ(window_reads, 1);
  EXPECT_EQ(window_writes.size(), 1u);
  step();  // INC: read, then write back
  EXPECT_EQ(window_reads, 2);
  ASSERT_EQ(window_writes.size(), 2u);
  // The handler returned 0x40 + 5 = 0x45, and INC wrote that plus one to the same address.
  EXPECT_EQ(window_writes[1], (std::pair<int, int>{5, 0x46}));
}

TEST_F(M6800Machine, FlagRules) {
  constexpr unsigned H = M6800_CC_H, N = M6800_CC_N, Z = M6800_CC_Z, V = M6800_CC_V, C = M6800_CC_C;
  struct Case {
    const char* name;
    std::vector<int> code;
    unsigned a, b, cc_in;
    unsigned want_a, want_cc;
  };
  // Examples: 0x19 + 0x28 = 0x41 carries out of the low digit (9 + 8 = 17), so H is set. 0x7f -
  // 0x80 is 127 - (-128) = 255, too big for a signed byte, so V is set, with C for the borrow and
  // N for the result 0xff. Left shifts set V when bit 7 changes, as in 0x40 to 0x80, while the
  // right shifts here leave V as it was. INC and DEC leave C alone.
  const Case cases[] = {
      {"ADDA half carry", {0x8b, 0x28}, 0x19, 0, 0, 0x41, H},
      {"ADDA overflow", {0x8b, 0x01}, 0x7f, 0, 0, 0x80, H | N | V},
      {"ADDA carry to zero", {0x8b, 0x01}, 0xff, 0, 0, 0x00, H | Z | C},
      {"ADCA adds the carry", {0x89, 0x10}, 0x10, 0, C, 0x21, 0},
      {"ABA", {0x1b}, 0x08, 0x08, 0, 0x10, H},
      {"SUBA borrow keeps H", {0x80, 0x01}, 0x00, 0, H, 0xff, H | N | C},
      {"SUBA overflow", {0x80, 0x01}, 0x80, 0, 0, 0x7f, V},
      {"SBCA subtracts the carry", {0x82, 0x0f}, 0x10, 0, C, 0x00, Z},
      {"CMPA does not store", {0x81, 0x06}, 0x05, 0, 0, 0x05, N | C},
      {"CMPA overflow", {0x81, 0x80}, 0x7f, 0, 0, 0x7f, N | V | C},
      {"SBA", {0x10}, 0x10, 0x20, 0, 0xf0, N | C},
      {"CBA equal", {0x11}, 0x20, 0x20, C, 0x20, Z},
      {"NEGA 0x80", {0x40}, 0x80, 0, 0, 0x80, N | V | C},
      {"NEGA 0", {0x40}, 0x00, 0, C, 0x00, Z},
      {"NEGA 1", {0x40}, 0x01, 0, 0, 0xff, N | C},
      {"INCA keeps C", {0x4c}, 0x7f, 0, C, 0x80, N | V | C},
      {"DECA keeps C", {0x4a}, 0x80, 0, C, 0x7f, V | C},
      {"DECA to zero", {0x4a}, 0x01, 0, N, 0x00, Z},
      {"ASLA", {0x48}, 0x81, 0, 0, 0x02, V | C},
      {"ASLA into bit 7", {0x48}, 0x40, 0, 0, 0x80, N | V},
      {"ROLA takes C", {0x49}, 0x80, 0, C, 0x01, V | C},
      {"LSRA keeps V", {0x44}, 0x01, 0, N | V, 0x00, Z | V | C},
      {"ASRA keeps bit 7", {0x47}, 0x81, 0, V, 0xc0, N | V | C},
      {"RORA takes C", {0x46}, 0x02, 0, C, 0x81, N},
      {"COMA", {0x43}, 0x55, 0, V, 0xaa, N | C},
      {"TSTA", {0x4d}, 0x00, 0, V | C, 0x00, Z},
      {"CLRA keeps H", {0x4f}, 0x12, 0, H | N | V | C, 0x00, H | Z},
      {"ANDA clears V keeps C", {0x84, 0x80}, 0xf0, 0, V | C, 0x80, N | C},
      {"LDAA zero", {0x86, 0x00}, 0x12, 0, V | N, 0x00, Z},
      {"TAB", {0x16}, 0x80, 0, V, 0x80, N},
      {"EORA", {0x88, 0xff}, 0xff, 0, 0, 0x00, Z},
      {"ORAA", {0x8a, 0x01}, 0x80, 0, 0, 0x81, N},
      {"BITA does not store", {0x85, 0x01}, 0x02, 0, 0, 0x02, Z},
  };
  for (const Case& c : cases) {
    SetUp();
    for (size_t i = 0; i < c.code.size(); ++i) ram_[0x100 + i] = static_cast<uint8_t>(c.code[i]);
    set(M6800_A, c.a);
    set(M6800_B, c.b);
    set(M6800_CC, c.cc_in);
    step();
    EXPECT_EQ(reg(M6800_A), c.want_a) << c.name;
    // The whole register is compared, so a flag that an instruction should leave alone is checked
    // as strictly as one it sets.
    EXPECT_EQ(reg(M6800_CC), c.want_cc) << c.name;
  }
}

TEST_F(M6800Machine, SixteenBitCompareAndIndexFlags) {
  constexpr unsigned N = M6800_CC_N, Z = M6800_CC_Z, V = M6800_CC_V, C = M6800_CC_C;
  struct Case {
    std::vector<int> code;
    unsigned x, cc_in, want_x, want_cc;
  };
  // CPX sets its flags from the full 16-bit difference: 0x8000 - 1 = 0x7fff changes sign, giving
  // V, and 1 - 2 = 0xffff borrows, giving N and C. LDX takes N from bit 15 and clears V but keeps
  // C. INX from 0xffff wraps to 0 and sets Z while N and C stay.
  const Case cases[] = {
      {{0x8c, 0x00, 0x01}, 0x8000, 0, 0x8000, V},           // CPX overflow
      {{0x8c, 0x00, 0x02}, 0x0001, 0, 0x0001, N | C},       // CPX borrow
      {{0x8c, 0x12, 0x34}, 0x1234, N, 0x1234, Z},           // CPX equal
      {{0x08}, 0xffff, N | C, 0x0000, N | Z | C},           // INX: Z only
      {{0x09}, 0x0002, Z, 0x0001, 0},                       // DEX
      {{0xce, 0x80, 0x00}, 0, V | C, 0x8000, N | C},        // LDX
  };
  for (const Case& c : cases) {
    SetUp();
    for (size_t i = 0; i < c.code.size(); ++i) ram_[0x100 + i] = static_cast<uint8_t>(c.code[i]);
    set(M6800_X, c.x);
    set(M6800_CC, c.cc_in);
    step();
    EXPECT_EQ(reg(M6800_X), c.want_x) << std::hex << c.code[0];
    EXPECT_EQ(reg(M6800_CC), c.want_cc) << std::hex << c.code[0];
  }
}

TEST_F(M6800Machine, DecimalAdjustGivesBcdSums) {
  const int sums[][2] = {{19, 28}, {99, 1}, {45, 55}, {9, 1}, {50, 50}, {38, 49},
                         {99, 99}, {0, 0}, {15, 27}, {80, 20}, {91, 9}, {55, 55}, {66, 66}};
  // Packs a number from 0 to 99 into two decimal digits: 28 becomes 0x28. Larger values do not
  // fit, which is why sums are reduced modulo 100 before the call.
  auto bcd = [](int v) { return static_cast<unsigned>((v / 10) << 4 | (v % 10)); };
  for (const auto& s : sums) {
    SetUp();
    // For 19 + 28 the binary sum is 0x41 with H set, and DAA adds 6 to reach 0x47. For 99 + 1 the
    // sum is 0x9a, and adding 0x66 gives 0x100, so A is 0 with C and Z set.
    load(0x100, {0x8b, static_cast<int>(bcd(s[1])), 0x19});  // ADDA #y; DAA
    set(M6800_A, bcd(s[0]));
    step(2);
    const int total = s[0] + s[1];
    EXPECT_EQ(reg(M6800_A), bcd(total % 100)) << s[0] << "+" << s[1];
    EXPECT_EQ((reg(M6800_CC) & M6800_CC_C) != 0, total >= 100) << s[0] << "+" << s[1];
    EXPECT_EQ((reg(M6800_CC) & M6800_CC_Z) != 0, total % 100 == 0) << s[0] << "+" << s[1];
  }
  // A carry already set stays set.
  SetUp();
  // With C set DAA adds 0x60 even to 0x00. That addition does not carry by itself, so C must be
  // kept rather than recomputed; multi-byte decimal sums depend on it.
  load(0x100, {0x19});
  set(M6800_A, 0x00);
  set(M6800_CC, M6800_CC_C);
  step();
  EXPECT_EQ(reg(M6800_A), 0x60u);
  EXPECT_NE(reg(M6800_CC) & M6800_CC_C, 0u);
}

TEST_F(M6800Machine, Branches) {
  constexpr unsigned N = M6800_CC_N, Z = M6800_CC_Z, V = M6800_CC_V, C = M6800_CC_C;
  struct Case {
    int op;
    unsigned cc;
    bool taken;
  };
  // The signed branches test whether N and V differ: 0x2c is taken with both set and refused with
  // N alone, and 0x2d is taken with V alone. 0x2e and 0x2f also look at Z. The unsigned pair 0x22
  // and 0x23 tests C or Z.
  const Case cases[] = {
      {0x22, 0, true},  {0x22, C, false}, {0x22, Z, false}, {0x23, Z, true},  {0x23, 0, false},
      {0x24, 0, true},  {0x25, C, true},  {0x26, Z, false}, {0x27, Z, true},  {0x28, V, false},
      {0x29, V, true},  {0x2a, N, false}, {0x2b, N, true},  {0x2c, N | V, true}, {0x2c, N, false},
      {0x2d, V, true},  {0x2d, 0, false}, {0x2e, 0, true},  {0x2e, Z, false}, {0x2e, N, false},
      {0x2f, Z, true},  {0x2f, N, true},  {0x2f, N | V, false},
  };
  for (const Case& c : cases) {
    SetUp();
    load(0x100, {c.op, 0x10});
    set(M6800_CC, c.cc);
    step();
    EXPECT_EQ(cpu.read_pc(), c.taken ? 0x112u : 0x102u) << std::hex << c.op << " cc " << c.cc;
  }
}

TEST_F(M6800Machine, CycleCosts) {
  struct Case {
    std::vector<int> code;
    int cycles;
  };
  const Case cases[] = {
      {{0x01}, 2},                {{0x08}, 4},             {{0x20, 0x00}, 4},       {{0x36}, 4},
      {{0x39}, 5},                {{0x3b}, 10},            {{0x3f}, 12},            {{0x4c}, 2},
      {{0x6c, 0x00}, 7},          {{0x7c, 0x00, 0x40}, 6}, {{0x6e, 0x00}, 4},       {{0x7e, 0x01, 0x00}, 3},
      {{0x8b, 0x00}, 2},          {{0x9b, 0x00}, 3},       {{0xab, 0x00}, 5},       {{0xbb, 0x00, 0x00}, 4},
      {{0x97, 0x80}, 4},          {{0xa7, 0x80}, 6},       {{0xb7, 0x00, 0x80}, 5}, {{0x8c, 0, 0}, 3},
      {{0xde, 0x00}, 4},          {{0xee, 0x00}, 6},       {{0xfe, 0x00, 0x00}, 5}, {{0x9f, 0x80}, 5},
      {{0xaf, 0x80}, 7},          {{0xbf, 0x00, 0x80}, 6}, {{0x8d, 0x00}, 8},       {{0xad, 0x00}, 8},
      {{0xbd, 0x01, 0x00}, 9},
      // Cost 0 in the table: each still takes one cycle of the budget.
      {{0x00}, 1},                {{0x21, 0x00}, 1},       {{0x87, 0x00}, 1},       {{0x9d, 0x80}, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    set(M6800_X, 0x0080);
    // With X at 0x80, the indexed stores with offset 0x80 write to 0x100, over their own opcode.
    // The count is unaffected, since the opcode is already fetched and the slice ends after this
    // instruction.
    for (size_t i = 0; i < c.code.size(); ++i) ram_[0x100 + i] = static_cast<uint8_t>(c.code[i]);
    // The return value is the full cost of the instruction, not the one cycle asked for.
    EXPECT_EQ(cpu.execute(1), c.cycles) << std::hex << c.code[0];
  }
  // Every undefined opcode, BRN, JSR direct and the immediate stores cost 0
  // in the table; all the others something.
  const std::vector<int> zero = {0x00, 0x02, 0x03, 0x04, 0x05, 0x12, 0x13, 0x14, 0x15, 0x18, 0x1a, 0x1c,
                                 0x1d, 0x1e, 0x1f, 0x38, 0x3a, 0x3c, 0x3d, 0x41, 0x42, 0x45, 0x4b, 0x4e,
                                 0x51, 0x52, 0x55, 0x5b, 0x5e, 0x61, 0x62, 0x65, 0x6b, 0x71, 0x72, 0x75,
                                 0x7b, 0x83, 0x93, 0xa3, 0xb3, 0xc3, 0xd3, 0xe3, 0xf3, 0xcc, 0xcd, 0xdc,
                                 0xdd, 0xec, 0xed, 0xfc, 0xfd, 0x21, 0x9d, 0x87, 0x8f, 0xc7, 0xcf};
  // Checked in both directions: an opcode in the list that gains a cost fails, and so does one
  // outside it that loses its cost.
  for (int op = 0; op < 256; ++op) {
    const bool is_zero = std::find(zero.begin(), zero.end(), op) != zero.end();
    EXPECT_EQ(m6800_cycle_table[op] == 0, is_zero) << std::hex << op;
  }
}

TEST_F(M6800Machine, MemoryOfZeroBytesStillEndsTheSlice) {
  // Opcode 0x00 costs nothing in the table. Charged one cycle apiece, 500 cycles run 500 of these
  // bytes, which the final PC confirms; without that minimum charge the budget would never run
  // down.
  const int used = cpu.execute(500);
  EXPECT_EQ(used, 500);
  EXPECT_EQ(cpu.read_pc(), 0x100u + 500u);
}

TEST_F(M6800Machine, UndefinedOpcodeIsLoggedAndTheNextOneRuns) {
  load(0x100, {0x02, 0x86, 0x21});
  step(2);
  EXPECT_EQ(reg(M6800_A), 0x21u);
  EXPECT_EQ(cpu.read_pc(), 0x103u);
  // The logged address is that of the opcode itself, 0100, not the PC after the fetch.
  EXPECT_NE(log_text().find("M6808: illegal opcode: address 0100, op 02\n"), std::string::npos) << log_text();
}

TEST_F(M6800Machine, BranchToItselfEndsTheSlice) {
  load(0x100, {0x20, 0xfe});
  // Run one by one, 25 branches of 4 cycles would return exactly 100. The 104 shows that the
  // branch uses up the whole request and then adds its own 4.
  EXPECT_EQ(cpu.execute(100), 104);
  EXPECT_EQ(cpu.read_pc(), 0x100u);
}

// The stacked frame from S + 1 upwards: CC, B, A, X, PC.
void expect_frame(const std::vector<uint8_t>& ram, unsigned s, unsigned cc, unsigned b, unsigned a, unsigned x,
                  unsigned pc) {
  // S is taken after the push and points one below the last byte stored, so the frame begins at S
  // + 1. Words lie high byte first, and addresses wrap at 64 KB.
  const unsigned want[] = {cc, b, a, x >> 8, x & 0xff, pc >> 8, pc & 0xff};
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(ram[(s + 1 + i) & 0xffff], want[i]) << "frame byte " << i;
}

TEST_F(M6800Machine, IrqIsMaskedUntilCliAndOwesTwelveCycles) {
  vector(0xfff8, 0x0300);
  load(0x100, {0x01, 0x0e, 0x01});  // NOP; CLI
  load(0x300, {0x3b});              // RTI
  set(M6800_CC, M6800_CC_I);
  set(M6800_A, 0xaa);
  set(M6800_B, 0xbb);
  set(M6800_X, 0x1234);
  cpu.drive_irq_line(M6800_IRQ_LINE, ASSERT_LINE);
  EXPECT_EQ(cpu.read_pc(), 0x100u);
  EXPECT_TRUE(acks.empty());
  EXPECT_EQ(step(2), 2 + 2 + 12);  // NOP, CLI, and the entry made inside CLI
  EXPECT_EQ(cpu.read_pc(), 0x300u);
  EXPECT_EQ(cpu.read_sp(), 0x1ffu - 7);
  expect_frame(ram_, cpu.read_sp(), 0x00, 0xbb, 0xaa, 0x1234, 0x102);
  EXPECT_EQ(acks, std::vector<int>{0});
  EXPECT_NE(reg(M6800_CC) & M6800_CC_I, 0u);
  // RTI with the line still asserted takes the IRQ again at once; the entry
  // is charged by the same call.
  EXPECT_EQ(cpu.execute(1), 12 + 10);
  EXPECT_EQ(cpu.read_pc(), 0x300u);
  EXPECT_EQ(acks.size(), 2u);
  cpu.drive_irq_line(M6800_IRQ_LINE, CLEAR_LINE);
  cpu.execute(1);  // the owed 12 and the RTI
  EXPECT_EQ(cpu.read_pc(), 0x102u);
  EXPECT_EQ(reg(M6800_A), 0xaau);
  EXPECT_EQ(reg(M6800_X), 0x1234u);
}

TEST_F(M6800Machine, TapAndRtiThatClearIRunThePendingIrq) {
  vector(0xfff8, 0x0300);
  struct Case {
    std::vector<int> code;
    int steps;
  };
  const Case cases[] = {
      {{0x4f, 0x06}, 2},  // CLRA; TAP
      {{0x3b}, 1},        // RTI with a frame whose CC has I clear
  };
  for (const Case& c : cases) {
    SetUp();
    // SetUp zeroes the RAM and the vectors with it, so the vector has to be written again for each
    // case.
    vector(0xfff8, 0x0300);
    for (size_t i = 0; i < c.code.size(); ++i) ram_[0x100 + i] = static_cast<uint8_t>(c.code[i]);
    load(0x1f9, {0x00, 0, 0, 0, 0, 0x02, 0x00});  // frame for the RTI: back to 0x0200
    // RTI pulls from S + 1, so S sits one below the first frame byte at 0x1f9. The TAP case
    // ignores the frame.
    cpu.write_sp(0x1f8);
    set(M6800_CC, M6800_CC_I);
    cpu.drive_irq_line(M6800_IRQ_LINE, HOLD_LINE);
    EXPECT_NE(cpu.read_pc(), 0x300u);
    step(c.steps);
    // The entry happens inside the instruction that clears I, so after the RTI no instruction at
    // the return address 0x0200 runs first.
    EXPECT_EQ(cpu.read_pc(), 0x300u) << std::hex << c.code[0];
    EXPECT_EQ(acks, std::vector<int>{0});
  }
}

TEST_F(M6800Machine, NmiOciAndSwi) {
  vector(0xfffc, 0x0400);
  vector(0xfff4, 0x0500);
  vector(0xfffa, 0x0600);
  set(M6800_CC, M6800_CC_I);
  // NMI ignores I; a change between two non-zero states is taken again.
  cpu.drive_nmi_line(ASSERT_LINE);
  // The entry is made inside the call that drives the line; no execute is needed to move the PC.
  // Its cycles stay owed until the next slice.
  EXPECT_EQ(cpu.read_pc(), 0x400u);
  expect_frame(ram_, cpu.read_sp(), M6800_CC_I, 0, 0, 0, 0x100);
  cpu.drive_nmi_line(ASSERT_LINE);
  // Driving the line to the state it already has does nothing, so S still shows a single frame of
  // seven bytes.
  EXPECT_EQ(cpu.read_sp(), 0x1ffu - 7);
  cpu.drive_nmi_line(HOLD_LINE);
  EXPECT_EQ(cpu.read_sp(), 0x1ffu - 14);
  // Unlike IRQ and OCI, NMI does not call the acknowledge callback.
  EXPECT_TRUE(acks.empty());
  // OCI ignores I too and is acknowledged on line 1.
  cpu.drive_irq_line(M6800_OCI_LINE, ASSERT_LINE);
  EXPECT_EQ(cpu.read_pc(), 0x500u);
  EXPECT_EQ(acks, std::vector<int>{1});
  // SWI: vector FFFA, table cost only.
  load(0x500, {0x3f});
  // By now three frames of seven bytes are on the stack, so the SWI is measured from here.
  const unsigned s = cpu.read_sp();
  EXPECT_EQ(cpu.execute(1), 3 * 12 + 12);  // three entries owed, then SWI
  EXPECT_EQ(cpu.read_pc(), 0x600u);
  expect_frame(ram_, cpu.read_sp(), M6800_CC_I, 0, 0, 0, 0x501);
  EXPECT_EQ(cpu.read_sp(), s - 7);
}

TEST_F(M6800Machine, WaiSleepsUntilAnInterruptThatOwesFour) {
  vector(0xfff8, 0x0300);
  load(0x100, {0x3e, 0x01});  // WAI; NOP
  load(0x300, {0x3b});
  set(M6800_A, 0x11);
  // WAI uses up the 50 requested cycles and then adds its own cost of 9. It stacks the frame right
  // away, before any interrupt arrives.
  EXPECT_EQ(cpu.execute(50), 50 + 9);  // WAI ends the slice
  EXPECT_EQ(cpu.read_sp(), 0x1ffu - 7);
  expect_frame(ram_, cpu.read_sp(), 0, 0, 0x11, 0, 0x101);
  EXPECT_EQ(cpu.execute(100), 100);  // waiting: the whole request is used
  EXPECT_EQ(cpu.execute(7), 7);
  EXPECT_EQ(cpu.read_pc(), 0x101u);
  cpu.drive_irq_line(M6800_IRQ_LINE, ASSERT_LINE);
  // The frame is already on the stack, so waking only loads the vector. That is why this entry
  // owes 4 cycles instead of 12.
  EXPECT_EQ(cpu.read_pc(), 0x300u);
  EXPECT_EQ(cpu.read_sp(), 0x1ffu - 7);  // nothing pushed again
  cpu.drive_irq_line(M6800_IRQ_LINE, CLEAR_LINE);
  EXPECT_EQ(cpu.execute(1), 4 + 10);     // owed 4, then the RTI
  EXPECT_EQ(cpu.read_pc(), 0x101u);
  EXPECT_EQ(reg(M6800_A), 0x11u);

  // With an IRQ pending and I clear, WAI takes it at once.
  SetUp();
  vector(0xfff8, 0x0300);
  load(0x100, {0x3e});
  cpu.drive_irq_line(M6800_IRQ_LINE, HOLD_LINE);  // taken now: nothing runs
  EXPECT_EQ(cpu.read_pc(), 0x300u);
  // The entry moved PC to the handler and set I. Both are put back by hand, so that the WAI at
  // 0x100 runs unmasked.
  cpu.write_pc(0x100);
  set(M6800_CC, 0);
  // With the line clear WAI really waits, so it is the later assertion that moves the PC to 0x300.
  cpu.drive_irq_line(M6800_IRQ_LINE, CLEAR_LINE);
  cpu.execute(1);  // owes 12 from the first entry
  cpu.drive_irq_line(M6800_IRQ_LINE, ASSERT_LINE);
  EXPECT_EQ(cpu.read_pc(), 0x300u);
}

TEST_F(M6800Machine, WaiWithAPendingIrqTakesItAtOnce) {
  vector(0xfff8, 0x0300);
  load(0x100, {0x0f, 0x3e});          // SEI; WAI
  load(0x300, {0x86, 0x77});          // LDAA #$77
  // SEI comes first so that asserting the line below cannot cause an entry before WAI is reached.
  step();
  cpu.drive_irq_line(M6800_IRQ_LINE, ASSERT_LINE);  // masked
  set(M6800_CC, 0);                                  // I clear, line still set
  // Writing CC through its register number does not take a pending IRQ, so WAI is the instruction
  // that finds it. The slice still ends there: 20 requested + 9 for WAI + 4 for the entry makes
  // 33.
  EXPECT_EQ(cpu.execute(20), 20 + 9 + 4);           // WAI, then the entry owes 4
  EXPECT_EQ(cpu.read_pc(), 0x300u);
  EXPECT_EQ(reg(M6800_WAI_STATE), 0u);
  cpu.drive_irq_line(M6800_IRQ_LINE, CLEAR_LINE);
  step();  // the handler runs in the next slice
  EXPECT_EQ(reg(M6800_A), 0x77u);
}

TEST_F(M6800Machine, RegisterNumbers) {
  struct Case {
    int number;
    unsigned value, want;
  };
  // Values are cut to the width of the register, so 0x12345 written to PC reads 0x2345. The wait
  // state and the unassigned numbers 11 and 0 ignore the write and read as 0.
  const Case cases[] = {
      {M6800_PC, 0x12345, 0x2345}, {M6800_S, 0x1fffe, 0xfffe}, {M6800_A, 0x1ab, 0xab},
      {M6800_B, 0x2cd, 0xcd},      {M6800_X, 0x54321, 0x4321}, {M6800_CC, 0x1ff, 0xff},
      {M6800_WAI_STATE, 5, 0},     {11, 5, 0},                 {0, 5, 0},
  };
  for (const Case& c : cases) {
    cpu.write_register(c.number, c.value);
    EXPECT_EQ(cpu.read_register(c.number), c.want) << c.number;
  }
  cpu.write_register(M6800_A, 0x12);
  EXPECT_EQ(reg(M6800_B), 0xcdu);  // A and B share a word without mixing
  // Stack words: high byte first; none above 0xFFFE.
  cpu.write_sp(0x1000);
  // With S at 0x1000, number -2 is the word at 0x1000 and -4 the word at 0x1004.
  cpu.write_register(-2, 0xbeef);
  cpu.write_register(-4, 0x1234);
  EXPECT_EQ(ram_[0x1000], 0xbe);
  EXPECT_EQ(ram_[0x1001], 0xef);
  EXPECT_EQ(ram_[0x1004], 0x12);
  EXPECT_EQ(reg(-4), 0x1234u);
  // At S = 0xfffe the word at S still fits. Number -3 would start at 0x10000, so it reads 0, and
  // writing it must not wrap round into address 0.
  cpu.write_sp(0xfffe);
  load(0xfffe, {0x01, 0x00});
  EXPECT_EQ(reg(-2), 0x0100u);
  cpu.write_register(-3, 0x5555);
  EXPECT_EQ(reg(-3), 0u);
  EXPECT_EQ(ram_[0x0000], 0x00);
  EXPECT_EQ(reg(-100000), 0u);
  EXPECT_EQ(reg(M6800_PREVIOUS_PC), 0u);
  // Writing the IRQ state through its number takes the IRQ at once.
  vector(0xfff8, 0x0700);
  cpu.write_sp(0x1ff);
  set(M6800_CC, 0);
  set(M6800_IRQ_STATE, 1);
  EXPECT_EQ(cpu.read_pc(), 0x700u);
  EXPECT_EQ(reg(M6800_IRQ_STATE), 1u);
  set(M6800_OCI_STATE, 2);
  EXPECT_EQ(reg(M6800_OCI_STATE), 2u);
  // OCI was taken although the IRQ entry had just set I. The list holds line numbers, so the state
  // value 2 does not appear in it.
  EXPECT_EQ(acks, (std::vector<int>{0, 1}));
}

TEST_F(M6800Machine, InformationTexts) {
  set(M6800_PC, 0x1234);
  set(M6800_A, 0x0a);
  set(M6800_CC, 0xd5);
  struct Case {
    const CpuCoreInterface* row;
    int code;
    const char* want;
  };
  const Case cases[] = {
      {&m6800_interface, 1, "PC:1234"},
      {&m6800_interface, 3, "A:0A"},
      {&m6800_interface, 5, "X:0000"},
      {&m6800_interface, 6, "CC:D5"},
      {&m6800_interface, 7, ""},
      {&m6800_interface, 8, "NMI:0"},
      {&m6800_interface, 64, "??.I.Z.C"},
      {&m6800_interface, 65, "M6800"},
      {&m6800_interface, 66, "Motorola 6800"},
      {&m6800_interface, 67, "1.1"},
      {&m6800_interface, 68, "src/cpu/m6800/m6800"},
      {&m6800_interface, 72, ""},
      {&m6808_interface, 65, "M6808"},
      {&m6808_interface, 66, "Motorola 6800"},
      {&m6808_interface, 68, "src/cpu/m6800/m6800"},
      {&m6808_interface, 1, "PC:1234"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.row->info(nullptr, c.code), c.want) << c.code;
  // A saved context is shown instead of the core's own.
  M6800Context saved{};
  saved.cc = 0x2a;
  saved.s = 0xbeef;
  // 0x2a is 0010 1010, so H, N and V show, although the core's own CC is still 0xd5.
  EXPECT_STREQ(cpu.info(&saved, 64), "..H.N.V.");
  EXPECT_STREQ(cpu.info(&saved, 2), "S:BEEF");
  // The sixteen latest texts stay valid.
  const char* first = cpu.info(nullptr, 1);
  // Fifteen more calls make the first text the oldest of sixteen; a further call may reuse its
  // buffer.
  for (int i = 0; i < 15; ++i) cpu.info(nullptr, 3);
  EXPECT_STREQ(first, "PC:1234");
  // Layouts: own copies of the same tables.
  const signed char layout[] = {1, 2, 6, 3, 4, 5, -1, 7, 8, 9, 10, 0};
  for (const CpuCoreInterface* row : {&m6800_interface, &m6808_interface}) {
    const char* got = row->info(nullptr, CPU_INFO_REG_LAYOUT);
    // The layouts are byte tables, not text, so they are compared by length, including the closing
    // 0.
    EXPECT_EQ(std::string(got, sizeof layout), std::string(reinterpret_cast<const char*>(layout), sizeof layout));
    EXPECT_EQ(row->info(nullptr, CPU_INFO_WIN_LAYOUT)[18], 80);
  }
  // Compares addresses: each row has to return a table of its own, whatever the contents.
  EXPECT_NE(m6800_interface.info(nullptr, 70), m6808_interface.info(nullptr, 70));
  char text[8];
  load(0x1234, {0xab});
  EXPECT_EQ(cpu.instruction_text(nullptr, text, sizeof text, 0x1234), 1);
  EXPECT_STREQ(text, "$AB");
}

TEST_F(M6800Machine, StateFilesRoundTrip) {
  StateDir dir;
  set(M6800_OCI_STATE, 1);  // takes an OCI first
  set(M6800_A, 0x12);
  set(M6800_B, 0x34);
  set(M6800_PC, 0x5678);
  // The registers are written after the OCI entry, because that entry pushes a frame and changes
  // S, PC and I.
  cpu.write_sp(0x9abc);
  set(M6800_X, 0xdef0);
  set(M6800_CC, 0xc1);
  // Both rows save the same core, so the second pass also writes out the values that the first
  // pass loaded back.
  for (const CpuCoreInterface* row : {&m6800_interface, &m6808_interface}) {
    StateFile* out = state_file_create("m68xx");
    ASSERT_NE(out, nullptr);
    row->state_save(out);
    state_file_close(out);
    const std::string section = row == &m6800_interface ? "[m6800.0]" : "[m6808.0]";
    EXPECT_NE(dir.text("m68xx").find(section + "\nA=12\nB=34\nPC=5678\nS=9ABC\nX=DEF0\nCC=C1\n"),
              std::string::npos)
        << dir.text("m68xx");
    // Blanks the core, so that the values checked below can only have come from the file.
    M6800Context blank{};
    cpu.import_context(&blank);
    StateFile* in = state_file_open("m68xx");
    ASSERT_NE(in, nullptr);
    row->state_load(in);
    state_file_close(in);
    EXPECT_EQ(reg(M6800_A), 0x12u);
    EXPECT_EQ(reg(M6800_B), 0x34u);
    EXPECT_EQ(cpu.read_pc(), 0x5678u);
    EXPECT_EQ(cpu.read_sp(), 0x9abcu);
    EXPECT_EQ(reg(M6800_X), 0xdef0u);
    EXPECT_EQ(reg(M6800_CC), 0xc1u);
    // Loading restores the line state without making an entry: S and PC above still hold the saved
    // values.
    EXPECT_EQ(reg(M6800_OCI_STATE), 1u);
  }
}

TEST(M6800Rows, BothRowsLeadToTheOneCoreAndPassTheStartUpCheck) {
  for (const CpuCoreInterface* row : {&m6800_interface, &m6808_interface}) {
    EXPECT_EQ(cpuintf[row->type_id], row);
    EXPECT_EQ(row->cycle_counter, &m6800_cycles_left);
    EXPECT_EQ(row->bus_read_byte, memory_a16_read_byte);
    EXPECT_EQ(row->bus_write_byte, memory_a16_write_byte);
    EXPECT_EQ(row->update_opcode_base, memory_a16_update_opbase);
    // The two lookup levels split the 16-bit address, 12 + 4 bits with no low bits ignored, and
    // must add up to 16.
    EXPECT_EQ(row->level1_bits, 12);
    EXPECT_EQ(row->level2_bits, 4);
    EXPECT_EQ(row->ignored_low_bits, 0);
    // With a null destination the call just reports how much storage a saved context needs.
    EXPECT_EQ(row->export_context(nullptr), sizeof(M6800Context));
  }
  EXPECT_EQ(m6800_interface.type_id, CPU_M6800);
  EXPECT_EQ(m6808_interface.type_id, CPU_M6808);
  EXPECT_NE(m6800_interface.state_save, m6808_interface.state_save);  // sections of their own
}

// ---- Through the processor interface: a whole machine ----

const MemoryMapEntry shared_map[] = {{0x0000, 0xffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};

// Unlike the fixture above it has no SetUp: the test builds its own machine and starts memory and
// processors in the order it needs.
class M6800Program : public ::testing::Test {
 protected:
  void TearDown() override { memory_teardown(); }
  MachineSandbox sandbox_;
};

TEST_F(M6800Program, FrameIrqsReachTheProgramAndSharedProcessorsKeepTheirRegisters) {
  std::vector<uint8_t> ram(0x10000, 0);
  // 0x0100: CLI; loop: INX; BRA loop. IRQ at 0x0200: INC $0010; RTI.
  const uint8_t main_code[] = {0x0e, 0x08, 0x20, 0xfd};
  const uint8_t irq_code[] = {0x7c, 0x00, 0x10, 0x3b};
  std::copy(std::begin(main_code), std::end(main_code), ram.begin() + 0x100);
  std::copy(std::begin(irq_code), std::end(irq_code), ram.begin() + 0x200);
  // Only the high bytes of the vectors are written, since the targets 0x0100 and 0x0200 have a low
  // byte of 0.
  ram[0xfffe] = 0x01;
  ram[0xfff8] = 0x02;

  MachineDefinition machine{};
  for (int n = 0; n < 2; ++n) {
    machine.cpu[n].type_and_flags = n == 0 ? CPU_M6800 : CPU_M6808;
    machine.cpu[n].clock = 1000000;
    machine.cpu[n].read_map = shared_map;
    machine.cpu[n].write_map = shared_map;
  }
  // Only processor 0 gets an interrupt generator, so an unchanged S on processor 1 shows that no
  // entry leaked across the shared core.
  machine.cpu[0].vblank_irq_gen = cpu_gen_irq;
  machine.cpu[0].vblank_irq_count = 1;
  machine.frame_rate = 60;
  machine.frame_slice_count = 1;
  MachineSandbox::use_machine(machine, ram.data(), static_cast<uint32_t>(ram.size()));

  cpu_startup();
  ASSERT_EQ(memory_build(), 1);
  cpu_run_start();
  ASSERT_EQ(cpu_context_is_shared(0), 1);
  ASSERT_EQ(cpu_context_is_shared(1), 1);
  // Set after the run start, and different in each slot: if the core failed to swap contexts
  // between turns, one processor would end up with the other's values.
  cpu_slot_set_reg(0, M6800_S, 0x0fff);
  cpu_slot_set_reg(1, M6800_S, 0x1fff);
  cpu_slot_set_reg(1, M6800_X, 0x8000);
  cpu_slot_set_reg(0, M6800_B, 0xa5);
  cpu_slot_set_reg(1, M6800_B, 0x5a);
  cpu_slot_set_reg(1, M6800_CC, M6800_CC_I | M6800_CC_V);
  // The pass limit ends the test even if the frame counter stops advancing.
  for (int pass = 0; pass < 100000 && cpu_frame_number() < 5; ++pass) cpu_run_pass();

  EXPECT_GE(ram[0x10], 3);  // processor 0 took the frame IRQs
  EXPECT_EQ(cpu_slot_reg(0, M6800_B), 0xa5u);
  EXPECT_EQ(cpu_slot_reg(1, M6800_B), 0x5au);
  // INX and BRA take 8 cycles together, so a frame of about 16667 cycles adds roughly 2083 to X.
  // Five frames add some 10400, too few to carry a start of 0 up to 0x8000 or to wrap a start of
  // 0x8000 past 0xffff.
  EXPECT_LT(cpu_slot_reg(0, M6800_X), 0x8000u);
  EXPECT_GT(cpu_slot_reg(1, M6800_X), 0x8000u);
  EXPECT_EQ(cpu_slot_reg(1, M6800_S), 0x1fffu);  // processor 1 never took an interrupt
  EXPECT_EQ(cpu_irq_line_state(0, 0), CLEAR_LINE);  // held lines were acknowledged
  cpu_run_stop();
}

}  // namespace
