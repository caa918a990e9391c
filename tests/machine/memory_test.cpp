// Memory system: table building, accessors of each family, ports, banks,
// run-time installation and the bounds of every access.
#include "machine/memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver.h"
#include "machine/lifecycle.h"
#include "support/machine_sandbox.h"

namespace {

// A machine of up to four processors with regions owned by the test.
class MemoryTest : public ::testing::Test {
 protected:
  // Machine is global, so region pointers left by another test are cleared first. The build then
  // sees only the regions and processors this test sets up.
  void SetUp() override {
    for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
      Machine->memory_region[r] = nullptr;
      Machine->memory_region_length[r] = 0;
    }
    machine_ = MachineDefinition{};
    Machine->machine = &machine_;
  }

  // Runs before the members are destroyed, while the regions that the tables point into still
  // exist.
  void TearDown() override { memory_teardown(); }

  // Registers size zero bytes as region r. A second call for the same r can move the memory, so
  // pointers from the first call, and tables built on them, no longer hold.
  uint8_t* region(int r, size_t size) {
    regions_[r].assign(size, 0);
    Machine->memory_region[r] = regions_[r].data();
    Machine->memory_region_length[r] = static_cast<uint32_t>(size);
    return regions_[r].data();
  }

  // Describes processor n. Only the pointers to the maps are stored, so the arrays must live
  // through the build, and each must finish with an end entry.
  void cpu(int n, uint32_t type, int region_number, const MemoryMapEntry* read,
           const MemoryMapEntry* write, const PortMapEntry* port_read = nullptr,
           const PortMapEntry* port_write = nullptr) {
    CpuDefinition& c = machine_.cpu[n];
    c.type_and_flags = type;
    c.memory_region = static_cast<uint32_t>(region_number);
    c.read_map = read;
    c.write_map = write;
    c.port_read_map = port_read;
    c.port_write_map = port_write;
  }

  // Points the data base and the opcode base at the region of processor 0, as for a game without
  // separately decoded opcodes. Tests with a decoded copy set both bases themselves and call
  // memory_build directly, because this helper would overwrite them.
  int build() {
    memory_ram_base = memory_rom_base = Machine->memory_region[machine_.cpu[0].memory_region];
    return memory_build();
  }

  std::string log_text() const { return sandbox_.log_text(); }

  // Searches everything logged in the test so far. A line from an earlier build still matches, and
  // a check that something was not logged has to stand before the access that logs it.
  bool logged(const std::string& needle) { return log_text().find(needle) != std::string::npos; }

  MachineDefinition machine_{};
  std::vector<uint8_t> regions_[MAX_MEMORY_REGIONS];

 private:
  // Declared after the regions and the machine definition, so it is destroyed before them.
  MachineSandbox sandbox_;
};

// Closes a map. A map that holds nothing else leaves the whole address space unmapped.
constexpr MemoryMapEntry END{MEMORY_MAP_END, 0, MEMORY_NOP};

// Handler calls seen by the recording handlers.
struct Call {
  // The number K of the handler, which tells the instances of one template apart.
  int which;
  int offset;
  // The value written, or -1 for a read.
  int data;
  bool operator==(const Call&) const = default;
};
// Global because the handlers are plain functions. Tests clear it right before the access they
// look at.
std::vector<Call> calls;

// Records the read and returns a 16-bit value made from K and the offset, so a wrong handler or
// offset changes the result: K = 1 and offset 8 give 0x1000 + 56 + 0x35 = 0x106d. Calling it to
// work out an expected value records a call too.
template <int K>
int rec_r(int offset) {
  calls.push_back({K, offset, -1});
  return (0x1000 * K + offset * 7 + 0x35) & 0xffff;
}
// Keeps data uncut, with a keep mask in the upper half if there is one, so a test sees exactly
// what the bus passed on.
template <int K>
void rec_w(int offset, int data) {
  calls.push_back({K, offset, data});
}

// ---- tables -------------------------------------------------------------------

TEST_F(MemoryTest, MapExampleGivesTheDocumentedTablesAndLogLine) {
  uint8_t* rom = region(0, 0x100000);
  const MemoryMapEntry read_map[] = {
      {0x000000, 0x0fffff, MEMORY_ROM},
      {0x100000, 0x10ffff, MEMORY_BANK1},
      {0x300000, 0x300001, rec_r<1>},
      END,
  };
  const MemoryMapEntry write_map[] = {END};
  cpu(0, CPU_M68000, 0, read_map, write_map);
  ASSERT_EQ(build(), 1);

  for (int i = 0; i < 0x8000; ++i) {
    // A level-1 entry covers 0x1000000 / 0x8000 = 0x200 bytes. The ROM fills entries 0 to 0x7ff
    // with number 0, the bank from 0x100000 fills 0x800 to 0x87f with number 1, and 9 stands for
    // unmapped.
    uint8_t want = i < 0x800 ? 0 : i < 0x880 ? 1 : 9;
    if (i == 0x1800) {
      // The handler covers two of the entry's 512 bytes, so the entry cannot hold its number
      // directly. Values from 64 up name a sub-table instead.
      EXPECT_GE(memory_read_table[i], 64);
      continue;
    }
    ASSERT_EQ(memory_read_table[i], want) << "level-1 entry " << i;
  }
  // The sub-table: unit 0 the function (13), the rest unmapped.
  calls.clear();
  EXPECT_EQ(memory_a24_read_word(0x300000), rec_r<1>(0));
  // The expected value above was also worked out by calling the handler. Both calls record the
  // same thing, so the first record is right in either order.
  EXPECT_EQ(calls.front(), (Call{1, 0, -1}));
  EXPECT_EQ(memory_a24_read_word(0x300002), 0);
  EXPECT_TRUE(logged("warning - read unmapped memory address 00300002"));
  // Numbers 0 to 12 are taken from the start, which makes 13 in use even for the empty write map.
  // The one handler takes number 13 and brings the read side to 14.
  EXPECT_TRUE(logged("used read  elements 1/64 , functions 14/64\n"));
  EXPECT_TRUE(logged("used write elements 0/64 , functions 13/64\n"));

  // Words lie in host order with the low byte first, so a byte address has its lowest bit
  // inverted: 0x1235 ^ 1 = 0x1234.
  rom[0x1234] = 0xab;  // emulated 0x1235
  EXPECT_EQ(memory_a24_read_byte(0x1235), 0xab);
}

TEST_F(MemoryTest, TableEdgeCases) {
  region(0, 0x10000);
  // Overlap: the earlier entry wins. Two small ranges share one sub-table.
  const MemoryMapEntry read_map[] = {
      {0x1004, 0x1007, MEMORY_NOP}, {0x1000, 0x10ff, rec_r<1>},   {0x2001, 0x2001, rec_r<2>},
      {0x2008, 0x2009, rec_r<3>},   {0x0000, 0x0fff, MEMORY_RAM}, END,
  };
  // An empty map leaves everything unmapped.
  const MemoryMapEntry write_map[] = {END};
  cpu(0, CPU_Z80, 0, read_map, write_map);
  ASSERT_EQ(build(), 1);
  // One sub-table serves 0x1000, split by the no-op range, and one serves both small ranges at
  // 0x2000. Three handlers on top of the 13 fixed numbers make 16.
  EXPECT_TRUE(logged("used read  elements 2/64 , functions 16/64\n"));
  calls.clear();
  EXPECT_EQ(memory_a16_read_byte(0x1005), 0);
  EXPECT_TRUE(calls.empty());
  // The offset counts from the start of the handler's own entry, 0x1000, although the no-op range
  // cuts a hole into it.
  EXPECT_EQ(memory_a16_read_byte(0x1008), rec_r<1>(8) & 0xff);
  EXPECT_EQ(memory_a16_read_byte(0x2009), rec_r<3>(1) & 0xff);
  EXPECT_GE(memory_read_table[0x100], 64);
  // Entries are 16 bytes each here, so 0x101 stands for 0x1010 to 0x101f, which lies wholly inside
  // the handler's range. The map is walked from its end: rec_r<3> gets 13, rec_r<2> gets 14 and
  // rec_r<1> gets 15.
  EXPECT_EQ(memory_read_table[0x101], 15);
  for (int i = 0; i < 0x100; ++i) ASSERT_EQ(memory_read_table[i], 0);
  EXPECT_GE(memory_read_table[0x200], 64);
  // Numbers from 64 up that differ mean two separate sub-tables.
  EXPECT_NE(memory_read_table[0x200], memory_read_table[0x100]);
  // Every write of the empty map is unmapped: the byte lands in memory.
  memory_a16_write_byte(0x8000, 0x77);
  EXPECT_EQ(regions_[0][0x8000], 0x77);
}

TEST_F(MemoryTest, SubTablePoolExhaustionIsLoggedAndTheBuildSucceeds) {
  region(0, 0x10000);
  std::vector<MemoryMapEntry> read_map;
  // Each range is one byte in a 16-byte entry of its own, so each needs a sub-table. 70 are asked
  // for and 64 exist.
  for (int i = 0; i < 70; ++i) read_map.push_back({i * 16 + 1, i * 16 + 1, MEMORY_NOP});
  read_map.push_back(END);
  const MemoryMapEntry write_map[] = {END};
  cpu(0, CPU_Z80, 0, read_map.data(), write_map);
  ASSERT_EQ(build(), 1);
  EXPECT_TRUE(logged("memory element size over \n"));
  // The no-op handler has a fixed number, so only the sub-tables run out and the function count
  // stays at 13.
  EXPECT_TRUE(logged("used read  elements 64/64 , functions 13/64\n"));
}

TEST_F(MemoryTest, FunctionSlotsRunOutAfterFiftyOne) {
  region(0, 0x10000);
  std::vector<MemoryMapEntry> read_map;
  // The ranges fill whole entries and need no sub-tables. Although the function is the same, each
  // start differs and needs a slot of its own: 64 - 13 = 51 are free for 52 entries.
  for (int i = 0; i < 52; ++i) read_map.push_back({i * 16, i * 16 + 15, rec_r<1>});
  read_map.push_back(END);
  const MemoryMapEntry write_map[] = {END};
  cpu(0, CPU_Z80, 0, read_map.data(), write_map);
  ASSERT_EQ(build(), 1);
  EXPECT_TRUE(logged("read memory hardware pattern over !\n"));
  EXPECT_TRUE(logged("functions 64/64"));
  // The maps are walked last to first: the first entry found no slot and
  // reads as unmapped memory.
  calls.clear();
  EXPECT_EQ(memory_read_table[0], 9);
  // Address 0x10 belongs to the second entry, which did get a slot, so its handler is reached
  // once.
  memory_a16_read_byte(0x10);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(MemoryTest, Z80RamRangeAndPortMask) {
  // Static, because the handler below is a lambda without captures and can reach only static or
  // global variables.
  static std::vector<int> port_calls;
  port_calls.clear();
  region(0, 0x10000);
  const MemoryMapEntry read_map[] = {{0x0000, 0xffff, MEMORY_RAM}, END};
  const MemoryMapEntry write_map[] = {{0xf800, 0xffff, MEMORY_RAM}, END};
  const PortMapEntry port_read[] = {{0x30, 0x3f,
                                     +[](int offset) {
                                       port_calls.push_back(offset);
                                       return 0x5a;
                                     }},
                                    {0x40, 0x40, nullptr},
                                    {MEMORY_MAP_END, 0, nullptr}};
  const PortMapEntry port_write[] = {{MEMORY_MAP_END, 0, nullptr}};
  cpu(0, CPU_Z80, 0, read_map, write_map, port_read, port_write);
  ASSERT_EQ(build(), 1);
  memory_switch_cpu_context(0);
  for (int i = 0xf80; i <= 0xfff; ++i) ASSERT_EQ(memory_read_table[i], 0);
  // The write range begins and ends on the borders of 16-byte entries, so it needs no sub-table.
  EXPECT_TRUE(logged("used write elements 0/64"));
  // Without CPU_16BIT_PORT a Z80 port is cut to its low byte: 0x1234 becomes 0x34, and 0x34 - 0x30
  // gives the offset 4 checked next.
  EXPECT_EQ(io_port_in(0x1234), 0x5a);
  EXPECT_EQ(port_calls, std::vector<int>{4});
  // A range with a null handler reads as 0 and logs nothing, unlike a port that is in no range.
  EXPECT_EQ(io_port_in(0x40), 0);  // silent range
  EXPECT_FALSE(logged("unmapped I/O port"));
  EXPECT_EQ(io_port_in(0x99), 0);
  EXPECT_TRUE(logged("warning - read unmapped I/O port 99\n"));
  // A port number above 0xffff leaves no such line in the log, while 0x1277 is cut to 0x77 and
  // reported.
  io_port_out(0x10000, 1);
  EXPECT_FALSE(logged("write 01 to unmapped I/O port"));
  io_port_out(0x1277, 2);
  EXPECT_TRUE(logged("warning - write 02 to unmapped I/O port 77\n"));
}

TEST_F(MemoryTest, PortMaskFollowsTypeWord) {
  region(0, 0x10000);
  region(1, 0x10000);
  region(2, 0x10000);
  static int last_port;
  const MemoryMapEntry map[] = {END};
  // The range starts at 0, so the offset the handler gets is the port number after masking.
  const PortMapEntry ports[] = {{0, 0xffff,
                                 +[](int o) {
                                   last_port = o;
                                   return 0;
                                 }},
                                {MEMORY_MAP_END, 0, nullptr}};
  // Three type words over the same ports: the 16-bit flag keeps all of 0x1234, a Z80 without it
  // keeps 0x34, and the M6800 keeps all of it without a flag.
  cpu(0, CPU_Z80 | CPU_16BIT_PORT, 0, map, map, ports, ports);
  cpu(1, CPU_Z80 | CPU_AUDIO_CPU, 1, map, map, ports, ports);
  cpu(2, CPU_M6800, 2, map, map, ports, ports);
  ASSERT_EQ(build(), 1);
  EXPECT_FALSE(logged("differs from the memory family"));
  struct Case {
    int cpu;
    int want;
  } cases[] = {{0, 0x1234}, {1, 0x34}, {2, 0x1234}};
  for (auto& c : cases) {
    memory_switch_cpu_context(c.cpu);
    io_port_in(0x1234);
    EXPECT_EQ(last_port, c.want) << "cpu " << c.cpu;
  }
}

// ---- byte lanes and keep masks ---------------------------------------------------

TEST_F(MemoryTest, ByteLanesAndKeepMasksOfTheSixteenBitBuses) {
  region(0, 0x10000);
  const MemoryMapEntry map68_r[] = {{0x300000, 0x3001ff, rec_r<1>}, END};
  const MemoryMapEntry map68_w[] = {{0x300000, 0x3001ff, rec_w<1>}, END};
  const MemoryMapEntry map34_r[] = {{0x4000, 0x43ff, rec_r<2>}, END};
  const MemoryMapEntry map34_w[] = {{0x4000, 0x43ff, rec_w<2>}, END};
  // Both processors share region 0. This does no harm, because each access of the table below goes
  // to a handler and none to memory.
  cpu(0, CPU_M68000, 0, map68_r, map68_w);
  cpu(1, CPU_TMS34010, 0, map34_r, map34_w);
  ASSERT_EQ(build(), 1);
  EXPECT_FALSE(logged("differs from the memory family"));

  // A handler gets the data in the low 16 bits and a keep mask in the upper 16, whose set bits
  // mark what must not change. A byte write to the upper lane gives 0x00ff1200: the value 0x12 in
  // bits 8 to 15, and the low byte kept.
  struct Case {
    int cpu;
    void (*access)();
    std::vector<Call> want;
  };
  // The lambdas have no captures, so the value read goes to a static. Its value does not matter
  // here, only the recorded calls.
  [[maybe_unused]] static int result;
  const Case cases[] = {
      // 68000: upper byte at the even address, lower byte at the odd one.
      {0, [] { memory_a24_write_byte(0x300000, 0x12); }, {{1, 0, 0x00ff1200}}},
      {0, [] { memory_a24_write_byte(0x300001, 0x12); }, {{1, 0, static_cast<int>(0xff000012)}}},
      {0, [] { memory_a24_write_word(0x300010, 0x12345); }, {{1, 0x10, 0x2345}}},
      // Long words: high word first; negative values carry a zero keep mask.
      {0,
       [] { memory_a24_write_dword(0x300020, static_cast<int>(0x8765abcd)); },
       {{1, 0x20, 0x8765}, {1, 0x22, 0xabcd}}},
      {0,
       [] { memory_a24_write_dword(0x300022, 0x11112222); },
       {{1, 0x22, 0x1111}, {1, 0x24, 0x2222}}},
      {0, [] { result = memory_a24_read_dword(0x300042); }, {{1, 0x42, -1}, {1, 0x44, -1}}},
      {0, [] { result = memory_a24_read_byte(0x300013); }, {{1, 0x12, -1}}},
      // TMS34010: low byte at the even address.
      {1, [] { memory_a29_write_byte(0x4001, 0x12); }, {{2, 0, 0x00ff1200}}},
      {1, [] { memory_a29_write_byte(0x4000, 0x12); }, {{2, 0, static_cast<int>(0xff000012)}}},
      {1,
       [] { memory_a29_write_dword(0x4010, static_cast<int>(0xaaaabbbb)); },
       {{2, 0x10, 0xbbbb}, {2, 0x12, 0xaaaa}}},
      {1, [] { memory_a29_write_word_masked(0x4020, 0x00ff1200); }, {{2, 0x20, 0x00ff1200}}},
      {1, [] { result = memory_a29_read_dword(0x4032); }, {{2, 0x32, -1}, {2, 0x34, -1}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    memory_switch_cpu_context(cases[i].cpu);
    // The clear stands directly before the access, so each record belongs to this case.
    calls.clear();
    cases[i].access();
    EXPECT_EQ(calls, cases[i].want) << "case " << i;
  }
  memory_switch_cpu_context(0);
  // Offset 0x12 reads as 0x1000 + 126 + 0x35 = 0x10b3. On the 68000 the odd address gives the low
  // byte 0xb3 and the even one the upper byte 0x10.
  EXPECT_EQ(memory_a24_read_byte(0x300013), rec_r<1>(0x12) & 0xff);
  EXPECT_EQ(memory_a24_read_byte(0x300012), (rec_r<1>(0x12) >> 8) & 0xff);
  // The 68000 takes the upper half from the lower address. The TMS34010 check below has the halves
  // the other way round.
  EXPECT_EQ(static_cast<uint32_t>(memory_a24_read_dword(0x300042)),
            static_cast<uint32_t>(rec_r<1>(0x42) << 16 | rec_r<1>(0x44)));
  memory_switch_cpu_context(1);
  EXPECT_EQ(memory_a29_read_byte(0x4013), (rec_r<2>(0x12) >> 8) & 0xff);
  EXPECT_EQ(static_cast<uint32_t>(memory_a29_read_dword(0x4032)),
            static_cast<uint32_t>(rec_r<2>(0x34) << 16 | rec_r<2>(0x32)));
}

TEST_F(MemoryTest, DirectAccessKeepsTheHostWordLayout) {
  uint8_t* ram = region(0, 0x20000);
  region(1, 0x10000);
  const MemoryMapEntry map68[] = {{0, 0x1ffff, MEMORY_RAM}, END};
  const MemoryMapEntry map34[] = {{0, 0xffff, MEMORY_RAM}, END};
  cpu(0, CPU_M68000, 0, map68, map68);
  cpu(1, CPU_TMS34010, 1, map34, map34);
  ASSERT_EQ(build(), 1);
  memory_switch_cpu_context(0);
  memory_a24_write_dword(0x100, 0x11223344);
  // The upper word 0x1122 comes first, as on the 68000, but each word is stored with its low byte
  // first.
  const uint8_t want[] = {0x22, 0x11, 0x44, 0x33};
  EXPECT_EQ(std::memcmp(ram + 0x100, want, 4), 0);
  EXPECT_EQ(memory_a24_read_byte(0x100), 0x11);
  EXPECT_EQ(memory_a24_read_byte(0x103), 0x44);
  EXPECT_EQ(memory_a24_read_word(0x102), 0x3344);
  // Reads 0x3344 at 0x102 and the untouched zeros at 0x104, so a long word need not start at a
  // multiple of four.
  EXPECT_EQ(memory_a24_read_dword(0x102), 0x33440000);
  // The odd address is the low lane: it changes host byte 0x100 and turns 0x1122 into 0x1199.
  memory_a24_write_byte(0x101, 0x99);
  EXPECT_EQ(memory_a24_read_word(0x100), 0x1199);
  memory_switch_cpu_context(1);
  memory_a29_write_dword(0x200, 0x11223344);
  // On the TMS34010 address order and host order agree, so the lowest byte comes first and no
  // address bit is inverted.
  EXPECT_EQ(regions_[1][0x200], 0x44);
  EXPECT_EQ(memory_a29_read_byte(0x203), 0x11);
  memory_a29_write_word_masked(0x200, 0x00ff1200);  // keep the upper byte
  // The word was 0x3344. The mask 0x00ff keeps its low byte 0x44, and 0x12 replaces the other one.
  EXPECT_EQ(memory_a29_read_word(0x200), 0x1244);
}

// ---- randomized differential ---------------------------------------------------

// Function handlers available to the random maps; each entry of a map gets
// its own slot, so the offset tells the entries apart.
constexpr MemoryReadHandler random_readers[] = {rec_r<1>, rec_r<2>, rec_r<3>, rec_r<4>};
// Index i holds the handler with K = i + 1 in both arrays, so the model expects index + 1 as the
// recorded number.
constexpr MemoryWriteHandler random_writers[] = {rec_w<1>, rec_w<2>, rec_w<3>, rec_w<4>};

// A second, simpler account of what a map means, with no tables in it. A disagreement with the
// memory system points to table building or to an accessor.
struct Model {
  // One entry of a map as the naive lookup sees it.
  struct Entry {
    int start, end, kind, index;  // kind: 0 ram, 1 rom, 2 nop, 3 bank, 4 function
  };
  std::vector<Entry> read, write;
  // The first entry that contains the address wins, the same rule the tables must follow for
  // overlaps. Null means unmapped.
  const Entry* find(const std::vector<Entry>& map, int a) const {
    for (auto& e : map)
      if (a >= e.start && a <= e.end) return &e;
    return nullptr;
  }
};

struct FamilyCase {
  const char* name;
  uint32_t type;
  // Also the size of region 0, so each direct range of a random map is backed by memory.
  int space;  // addresses used by the random maps
  int unit;   // bytes per unit (alignment of the ranges)
  bool big_endian_words;
};

TEST_F(MemoryTest, RandomMapsAgreeWithANaiveLookup) {
  const FamilyCase families[] = {
      {"a16", CPU_Z80, 0x10000, 1, false},
      {"a24", CPU_M68000, 0x8000, 2, true},
      {"a29", CPU_TMS34010, 0x8000, 4, false},
  };
  // A fixed seed: a failing round occurs again in the next run, with the same maps.
  std::mt19937 rng(12345);
  for (const FamilyCase& f : families) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::string(f.name) + " round " + std::to_string(round));
      // The tables of the round before must go before region() replaces the memory they point
      // into.
      memory_teardown();
      uint8_t* ram = region(0, static_cast<size_t>(f.space));
      for (int i = 0; i < f.space; ++i) ram[i] = static_cast<uint8_t>(rng());
      std::vector<uint8_t> bank_memory(0x10000);
      for (auto& b : bank_memory) b = static_cast<uint8_t>(rng());

      Model model;
      std::vector<MemoryMapEntry> read_map, write_map;
      // Fills a map and the model's list side by side and in the same order, because find() relies
      // on that order to settle overlaps.
      auto random_entries = [&](std::vector<MemoryMapEntry>& map,
                                std::vector<Model::Entry>& entries, bool is_write) {
        int count = 4 + static_cast<int>(rng() % 10);
        bool bank_used = false;
        for (int i = 0; i < count; ++i) {
          // Half of the ranges are up to 8 units long and tend to need sub-tables; the others
          // reach 600 units and cover whole level-1 entries.
          int len_units = 1 + static_cast<int>(rng() % (rng() % 2 ? 8 : 600));
          int start = static_cast<int>(rng() % static_cast<unsigned>(f.space)) / f.unit * f.unit;
          // Start and space are multiples of the unit, so a clamped end is still the last byte of
          // a unit.
          int end = std::min(f.space - 1, start + len_units * f.unit - 1);
          int kind = static_cast<int>(rng() % 5);
          // Each map uses the bank once. A bank keeps one start for all its ranges, and a second
          // range below it would make the build fail.
          if (kind == 3 && bank_used) kind = 4;
          if (kind == 1 && is_write) kind = 2;  // write-side ROM is checked elsewhere
          int index = static_cast<int>(rng() % 4);
          MemoryHandler h;
          switch (kind) {
            case 0:
              h = MEMORY_RAM;
              break;
            case 1:
              h = MEMORY_ROM;
              break;
            case 2:
              h = MEMORY_NOP;
              break;
            case 3:
              h = MEMORY_BANK2;
              bank_used = true;
              break;
            default:
              h = is_write ? MemoryHandler(random_writers[index])
                           : MemoryHandler(random_readers[index]);
          }
          map.push_back({start, end, h});
          entries.push_back({start, end, kind, index});
        }
        map.push_back(END);
      };
      random_entries(read_map, model.read, false);
      random_entries(write_map, model.write, true);
      // The maps are complete and end-marked by now. Adding entries after this line could move the
      // vectors and leave the stored pointers behind.
      cpu(0, f.type, 0, read_map.data(), write_map.data());
      ASSERT_EQ(build(), 1);
      // With the sub-tables used up, part of a map would be missing from the tables and the
      // comparison below would mean nothing.
      ASSERT_FALSE(logged("memory element size over"));
      // One bank base for both directions; each map indexes it from the start
      // of its own range.
      memory_bank_base[2] = bank_memory.data();

      // Expected host byte of a direct or bank access at a.
      auto host_byte = [&](const Model::Entry& e, int a) -> uint8_t& {
        // The 68000 has its bytes exchanged within each host word. Ranges start at even addresses,
        // so the partner byte a ^ 1 belongs to the same entry.
        int lane = f.big_endian_words ? (a ^ 1) : a;
        if (e.kind == 3) return bank_memory[static_cast<size_t>(lane - e.start)];
        return ram[lane];
      };
      auto read_value = [&](int a) -> int {  // one byte through the model
        const Model::Entry* e = model.find(model.read, a);
        // A Z80 as the only processor reads the byte of its region even where nothing is mapped;
        // the wide buses read 0.
        if (!e) return f.type == CPU_Z80 ? ram[a] : 0;
        if (e->kind <= 1 || e->kind == 3) return host_byte(*e, a);
        if (e->kind == 2) return 0;
        // A wide bus asks the handler for the whole word at the even address and then picks the
        // byte, so 0x13 and 0x12 both ask for 0x12.
        int even = f.type == CPU_Z80 ? a : (a & ~1);
        int w = random_readers[e->index](even - e->start);
        if (f.type == CPU_Z80) return w & 0xff;
        if (f.big_endian_words) return (a & 1) ? w & 0xff : (w >> 8) & 0xff;
        return (w >> ((a & 1) * 8)) & 0xff;
      };

      for (int probe = 0; probe < 600; ++probe) {
        // Stays four bytes below the top, so a long word at the rounded-down address still lies
        // inside the space.
        int a = static_cast<int>(rng() % static_cast<unsigned>(f.space - 4));
        if (f.type == CPU_Z80) {
          calls.clear();
          int want = read_value(a);
          // The model may have called a recording handler itself, so its records are dropped
          // before the real access.
          calls.clear();
          ASSERT_EQ(memory_a16_read_byte(a), want) << "read " << a;
          uint8_t v = static_cast<uint8_t>(rng());
          const Model::Entry* e = model.find(model.write, a);
          std::vector<Call> want_calls;
          if (!e || e->kind == 0) {
            ram[a] = ram[a];  // stored below, compared after
          } else if (e->kind == 4) {
            want_calls.push_back({e->index + 1, a - e->start, v});
          }
          // Copies taken before the write get just the expected byte and are then compared in
          // full. A write that lands anywhere else shows as well.
          std::vector<uint8_t> before_bank = bank_memory;
          std::vector<uint8_t> before_ram(ram, ram + f.space);
          calls.clear();
          memory_a16_write_byte(a, v);
          EXPECT_EQ(calls, want_calls) << "write " << a;
          // On this machine an unmapped write is stored too, the same as a write to RAM.
          if (!e || e->kind == 0) before_ram[static_cast<size_t>(a)] = v;
          if (e && e->kind == 3) before_bank[static_cast<size_t>(a - e->start)] = v;
          ASSERT_EQ(std::memcmp(before_ram.data(), ram, static_cast<size_t>(f.space)), 0) << a;
          ASSERT_EQ(before_bank, bank_memory) << a;
          continue;
        }
        // Wide buses: bytes, words and long words against byte-wise model.
        int w = a & ~1;
        calls.clear();
        int want_byte = read_value(a);
        calls.clear();
        ASSERT_EQ(f.big_endian_words ? memory_a24_read_byte(a) : memory_a29_read_byte(a), want_byte)
            << "byte " << a;
        // A handler is called once for the whole word, as the bus does it. Elsewhere the word is
        // put together from two bytes, the upper one at the even address only on the 68000.
        auto model_word = [&](int even) {
          const Model::Entry* e = model.find(model.read, even);
          if (e && e->kind == 4) return random_readers[e->index](even - e->start) & 0xffff;
          int hi = read_value(f.big_endian_words ? even : even + 1);
          int lo = read_value(f.big_endian_words ? even + 1 : even);
          return hi << 8 | lo;
        };
        calls.clear();
        int want_word = model_word(w);
        ASSERT_EQ(f.big_endian_words ? memory_a24_read_word(w) : memory_a29_read_word(w), want_word)
            << "word " << w;
        // The words of the long word are looked up one by one, because the two can belong to
        // different entries.
        uint32_t want_long = f.big_endian_words
                                 ? static_cast<uint32_t>(model_word(w)) << 16 | model_word(w + 2)
                                 : static_cast<uint32_t>(model_word(w + 2)) << 16 | model_word(w);
        ASSERT_EQ(static_cast<uint32_t>(f.big_endian_words ? memory_a24_read_dword(w)
                                                           : memory_a29_read_dword(w)),
                  want_long)
            << "long " << w;

        // A long-word write against the model of two word writes.
        uint32_t v = static_cast<uint32_t>(rng());
        std::vector<uint8_t> want_ram(ram, ram + f.space);
        std::vector<uint8_t> want_bank = bank_memory;
        std::vector<Call> want_calls;
        // Applies one word write to the expected copies, never to the real memory, and notes the
        // expected handler call.
        auto model_write_word = [&](int even, uint32_t word) {
          const Model::Entry* e = model.find(model.write, even);
          int hi_lane = f.big_endian_words ? even : even + 1;
          int lo_lane = f.big_endian_words ? even + 1 : even;
          if (!e || e->kind == 2) return;  // unmapped and no-op wide writes store nothing
          if (e->kind == 4) {
            // The word has no bits above 16: a full word write carries a zero keep mask.
            want_calls.push_back({e->index + 1, even - e->start, static_cast<int>(word)});
            return;
          }
          for (auto [addr, byte] :
               {std::pair{hi_lane, word >> 8}, std::pair{lo_lane, word & 0xff}}) {
            // The same exchange as in host_byte, for each half of the word. In a bank the offset
            // is taken after the exchange.
            int host = f.big_endian_words ? (addr ^ 1) : addr;
            if (e->kind == 3)
              want_bank[static_cast<size_t>(host - e->start)] = static_cast<uint8_t>(byte);
            else
              want_ram[static_cast<size_t>(host)] = static_cast<uint8_t>(byte);
          }
        };
        // The order matters because the calls are compared as a sequence: the 68000 writes the
        // upper word first, the TMS34010 the lower one, both to the lower address.
        if (f.big_endian_words) {
          model_write_word(w, v >> 16);
          model_write_word(w + 2, v & 0xffff);
        } else {
          model_write_word(w, v & 0xffff);
          model_write_word(w + 2, v >> 16);
        }
        calls.clear();
        if (f.big_endian_words)
          memory_a24_write_dword(w, static_cast<int>(v));
        else
          memory_a29_write_dword(w, static_cast<int>(v));
        EXPECT_EQ(calls, want_calls) << "write long " << w;
        ASSERT_EQ(std::memcmp(want_ram.data(), ram, static_cast<size_t>(f.space)), 0) << w;
        ASSERT_EQ(want_bank, bank_memory) << w;
      }
    }
  }
}

// ---- banks, opcode base and run-time installation -----------------------------------

TEST_F(MemoryTest, BanksSwitchAtRunTimeAndTheOpcodeBaseFollows) {
  uint8_t* rom = region(0, 0x10000);
  const MemoryMapEntry read_map[] = {{0x0000, 0x7fff, MEMORY_ROM},
                                     {0x8000, 0xbfff, MEMORY_BANK5},
                                     {0xf000, 0xf00f, rec_r<1>},
                                     END};
  const MemoryMapEntry write_map[] = {{0x8000, 0xbfff, MEMORY_BANK5}, END};
  cpu(0, CPU_Z80, 0, read_map, write_map);
  ASSERT_EQ(build(), 1);
  EXPECT_EQ(memory_bank_base[5], rom + 0x8000);  // the build's base: the range's host address

  // Two memories for one bank, filled differently and marked at 0x10, so a value read tells which
  // of them was selected.
  std::vector<uint8_t> a(0x4000, 0xaa), b(0x4000, 0xbb);
  a[0x10] = 0x11;
  b[0x10] = 0x22;
  // Assigning the base is all it takes to switch the bank. The tables hold the bank's number, not
  // its address, and need no rebuild.
  memory_bank_base[5] = a.data();
  EXPECT_EQ(memory_a16_read_byte(0x8010), 0x11);
  memory_a16_update_opbase(0x8010);
  EXPECT_EQ(memory_opcode_handler, 5);
  // The fetch bases are indexed with the full address: the base is set 0x8000 below the bank's
  // memory, so index 0x8010 reaches byte 0x10.
  EXPECT_EQ(memory_argument_base[0x8010], 0x11);
  EXPECT_EQ(memory_opcode_base[0x8010], 0x11);
  memory_a16_write_byte(0x8001, 0x5c);
  EXPECT_EQ(a[1], 0x5c);

  memory_bank_base[5] = b.data();
  EXPECT_EQ(memory_a16_read_byte(0x8010), 0x22);
  // The fetch bases are worked out in this call. After a bank switch it has to be repeated before
  // code is fetched from the new memory.
  memory_a16_update_opbase(0x8010);
  EXPECT_EQ(memory_argument_base[0x8010], 0x22);

  rom[0x100] = 0x3e;
  memory_a16_update_opbase(0x100);
  EXPECT_EQ(memory_opcode_handler, 0);
  EXPECT_EQ(memory_opcode_base[0x100], 0x3e);

  // A jump into a handler range logs and fetches from the dummy page.
  memory_a16_update_opbase(0xf000);
  EXPECT_TRUE(logged("warning - op-code execute on mapped i/o\n"));
  // The dummy page serves any address, from 0 to the top, with zeros.
  EXPECT_EQ(memory_opcode_base[0xf000], 0);
  EXPECT_EQ(memory_opcode_base[0xffff], 0);
  EXPECT_EQ(memory_argument_base[0x0000], 0);
}

TEST_F(MemoryTest, BankSlotReassignmentAndJumpHook) {
  uint8_t* ram = region(0, 0x10000);
  const MemoryMapEntry map[] = {{0x8000, 0x8fff, MEMORY_BANK2}, {0, 0xffff, MEMORY_RAM}, END};
  cpu(0, CPU_Z80, 0, map, map);
  ASSERT_EQ(build(), 1);
  ram[0x8010] = 0x31;
  calls.clear();
  // Puts a handler in the bank's slot without touching the table. The slot keeps its start 0x8000,
  // so address 0x8010 still arrives as offset 0x10.
  memory_set_read_slot(2, rec_r<1>);  // keeps the bank's start
  memory_set_write_slot(2, MEMORY_ROM);
  EXPECT_EQ(memory_a16_read_byte(0x8010), rec_r<1>(0x10) & 0xff);
  memory_a16_write_byte(0x8010, 0x44);
  EXPECT_TRUE(logged("warning - write 44 to ROM address 8010\n"));
  memory_set_read_slot(2, MEMORY_RAM);  // the processor's memory, offset = address
  // Still 0x31: the write of 0x44 was logged and dropped.
  EXPECT_EQ(memory_a16_read_byte(0x8010), 0x31);
  // The bank's base is the one from the build, the region's own address for 0x8000, so the bank
  // shows the same byte as RAM does.
  memory_set_read_slot(2, MEMORY_BANK2);
  EXPECT_EQ(memory_a16_read_byte(0x8010), 0x31);

  static int hooked;
  // The hook sees each jump target first. With -1 it says that it has set the fetch bases itself;
  // any other result is the address to go on with.
  memory_install_jump_hook(+[](int address) {
    hooked = address;
    return address == 0x1000 ? -1 : 0x8000;
  });
  // A number that no slot in this test has, so it shows whether the update left the variable
  // alone.
  memory_opcode_handler = 77;
  memory_a16_update_opbase(0x1000);
  EXPECT_EQ(hooked, 0x1000);
  EXPECT_EQ(memory_opcode_handler, 77);  // the hook handled it
  memory_a16_update_opbase(0x2000);
  EXPECT_EQ(memory_opcode_handler, 2);  // redirected into the bank
}

// A core that caches its fetch window hears of every change that may move
// the fetch bases or the read table, also after the memory was built anew.
TEST_F(MemoryTest, FetchListenerHearsEveryChangeOfTheFetchBasesAcrossBuilds) {
  region(0, 0x10000);
  const MemoryMapEntry map[] = {{0x8000, 0x8fff, MEMORY_BANK2}, {0, 0xffff, MEMORY_RAM}, END};
  cpu(0, CPU_Z80, 0, map, map);
  // Counts calls. Static because the listener is a lambda without captures.
  static int heard;
  memory_install_fetch_listener(+[] { ++heard; });
  struct Case {
    const char* what;
    // The teardown has to be the last change, since those before it work on built tables.
    void (*change)();
  } cases[] = {
      {"opcode-base update", [] { memory_a16_update_opbase(0x8000); }},
      {"context switch", [] { memory_switch_cpu_context(0); }},
      {"base reset", [] { memory_reset_opbase(); }},
      {"read handler installed", [] { memory_add_read_range(0, 0x9000, 0x9fff, rec_r<1>); }},
      {"teardown", [] { memory_teardown(); }},
  };
  // The second pass builds again after the teardown. The listener is not installed anew, so it
  // must survive both.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(build(), 1);
    for (const Case& c : cases) {
      heard = 0;
      c.change();
      EXPECT_GT(heard, 0) << c.what << ", build " << pass + 1;
    }
  }
  // The listener would otherwise outlast this test, as it outlasts a teardown.
  memory_install_fetch_listener(nullptr);
}

TEST_F(MemoryTest, WideBankReadsUseTheBankBaseAndTheWordLayout) {
  region(0, 0x100000);
  // Bank 1 fills whole level-1 entries. Bank 8 and the handler share one entry of 512 bytes, so
  // bank 8 is reached through a sub-table.
  const MemoryMapEntry read_map[] = {{0x100000, 0x10ffff, MEMORY_BANK1},
                                     {0x200000, 0x2000ff, MEMORY_BANK8},
                                     {0x200100, 0x2001ff, rec_r<1>},
                                     END};
  const MemoryMapEntry write_map[] = {{0x100000, 0x10ffff, MEMORY_BANK1}, END};
  cpu(0, CPU_M68000, 0, read_map, write_map);
  ASSERT_EQ(build(), 1);
  std::vector<uint8_t> work(0x10000), eight(0x100);
  work[0] = 0x34;
  work[1] = 0x12;
  // In host order these are the words 0x5678 and 0x1234, which the 68000 reads together as
  // 0x56781234.
  eight[4] = 0x78;
  eight[5] = 0x56;
  eight[6] = 0x34;
  eight[7] = 0x12;
  memory_bank_base[1] = work.data();
  memory_bank_base[8] = eight.data();
  EXPECT_EQ(memory_a24_read_byte(0x100001), 0x34);  // host byte 0
  EXPECT_EQ(memory_a24_read_word(0x100000), 0x1234);
  // Bank 8 through a sub-table entry: one load with the halves exchanged.
  EXPECT_EQ(memory_a24_read_dword(0x200004), 0x56781234);
  memory_a24_update_opbase(0x100000);
  EXPECT_EQ(memory_opcode_handler, 1);
  // Adding the emulated address leads back to the first byte of the bank, not to the one in the
  // region.
  EXPECT_EQ(memory_opcode_base + 0x100000, work.data());
}

TEST_F(MemoryTest, HandlersInstalledAndRemovedAtRunTime) {
  uint8_t* ram = region(0, 0x10000);
  ram[0x1234] = 0x42;
  const MemoryMapEntry map[] = {{0, 0xffff, MEMORY_RAM}, END};
  cpu(0, CPU_Z80, 0, map, map);
  ASSERT_EQ(build(), 1);
  calls.clear();
  // Eight bytes are half of a 16-byte entry, so a sub-table is made and the rest of the entry has
  // to stay RAM.
  memory_add_read_range(0, 0x1230, 0x1237, rec_r<1>);
  EXPECT_TRUE(
      logged("Install new memory read handler:\n             cpu: 0\n"
             "           start: 0x00001230\n             end: 0x00001237\n"));
  EXPECT_TRUE(
      logged("Done installing new memory handler.\n"
             "used read  elements 1/64 , functions 14/64\n"));
  EXPECT_EQ(memory_a16_read_byte(0x1234), rec_r<1>(4) & 0xff);
  EXPECT_EQ(memory_a16_read_byte(0x1238), 0);
  // The same function at the same start reuses its slot.
  memory_add_read_range(0, 0x1230, 0x123f, rec_r<1>);
  EXPECT_TRUE(logged("handler match - use old one\n"));
  EXPECT_TRUE(logged("functions 14/64\n"));
  // The range grew to 0x123f while the start stayed the same, so offsets still count from 0x1230.
  EXPECT_EQ(memory_a16_read_byte(0x123c), rec_r<1>(0xc) & 0xff);
  // Removing it again: RAM turns the units back to number 0.
  memory_add_read_range(0, 0x1230, 0x123f, MEMORY_RAM);
  EXPECT_EQ(memory_a16_read_byte(0x1234), 0x42);
  memory_add_write_range(0, 0x2000, 0x2fff, MEMORY_ROM);
  memory_a16_write_byte(0x2000, 0x55);
  // The new ROM range drops the write, and the byte keeps its zero.
  EXPECT_EQ(ram[0x2000], 0);
  EXPECT_TRUE(logged("warning - write 55 to ROM address 2000\n"));
  // Refused, the tables unchanged: a processor that does not exist, a bank
  // the maps never gave a range, a direct range past the memory.
  struct Refusal {
    // Only processor 0 is defined here. The last refusal ends at 0x10000, one byte past the
    // region.
    int cpu, start, end;
    MemoryHandler handler;
  } refusals[] = {{3, 0, 1, MEMORY_RAM}, {0, 0, 1, MEMORY_BANK3}, {0, 0xff00, 0x10000, MEMORY_RAM}};
  // Counts the message in the whole log. A plain search would find the first refusal's line again
  // for the later ones.
  auto failures = [&] {
    std::string text = log_text();
    size_t count = 0;
    for (size_t at = 0; (at = text.find("Failed to install new memory handler.\n", at)) !=
                        std::string::npos;
         ++at)
      ++count;
    return count;
  };
  for (auto& r : refusals) {
    size_t before = failures();
    memory_add_read_range(r.cpu, r.start, r.end, r.handler);
    EXPECT_EQ(failures(), before + 1) << r.start << "-" << r.end;
  }
  EXPECT_EQ(memory_read_table[0xff0], 0);
}

// ---- bounds ----------------------------------------------------------------------

TEST_F(MemoryTest, DirectRangePastItsRegionFailsTheBuild) {
  region(0, 0x8000);
  struct Case {
    uint32_t type;
    MemoryMapEntry entry;
    bool write;
  } cases[] = {
      {CPU_Z80, {0x0000, 0xffff, MEMORY_ROM}, false},
      {CPU_Z80, {0x7ff0, 0x8000, MEMORY_RAM}, true},
      {CPU_M68000, {0x0000, 0xfffff, MEMORY_ROM}, false},
      {CPU_M68000, {0x7000, 0x8001, MEMORY_RAM_OPCODES}, true},
  };
  for (auto& c : cases) {
    // Each case starts without tables, so nothing of the build before can answer for it.
    memory_teardown();
    const MemoryMapEntry map[] = {c.entry, END};
    const MemoryMapEntry empty[] = {END};
    // The bad entry stands in the read map or in the write map and the other map is empty, so both
    // directions are checked.
    cpu(0, c.type, 0, c.write ? empty : map, c.write ? map : empty);
    testing::internal::CaptureStderr();
    EXPECT_EQ(build(), 0) << c.entry.start << "-" << c.entry.end;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lies beyond its memory region 0"),
              std::string::npos);
  }
  // Maps the tables cannot serve: a bank range below the start its slot took
  // (offsets would index before the bank), more than 64 extra blocks.
  std::vector<MemoryMapEntry> many;
  // One byte each, 0x100 apart and above the region: the gaps stop the blocks from joining, so 65
  // are needed.
  for (int i = 0; i < 65; ++i)
    many.push_back({0x10000 + i * 0x100, 0x10000 + i * 0x100, MEMORY_NOP});
  many.push_back(END);
  // With the bank's start at 0x4000, address 0x2000 would get the offset -0x2000.
  const MemoryMapEntry bank_below[] = {
      {0x4000, 0x4fff, MEMORY_BANK1}, {0x2000, 0x2fff, MEMORY_BANK1}, END};
  const MemoryMapEntry empty[] = {END};
  struct MapCase {
    const MemoryMapEntry* map;
    const char* message;
  } map_cases[] = {{bank_below, "bank 1 range 00002000-00002fff begins below the bank's start"},
                   {many.data(), "more than 64 extra memory blocks needed"}};
  for (auto& c : map_cases) {
    memory_teardown();
    cpu(0, CPU_M68000, 0, c.map, empty);
    testing::internal::CaptureStderr();
    EXPECT_EQ(build(), 0) << c.message;
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
  }
  memory_teardown();
  // An earlier entry that covers the part past the region makes it valid.
  const MemoryMapEntry covered[] = {{0x8000, 0xffff, MEMORY_NOP}, {0, 0xffff, MEMORY_RAM}, END};
  cpu(0, CPU_Z80, 0, covered, covered);
  EXPECT_EQ(build(), 1);
}

TEST_F(MemoryTest, ExtraBlocksBackRangesAboveTheRegion) {
  uint8_t* rom = region(0, 0x100000);
  // The map entries hold the addresses of these variables, and the build stores the new block and
  // its size there.
  static uint8_t* backup = nullptr;
  static uint8_t* one = nullptr;
  static int32_t backup_size = 0;
  const MemoryMapEntry read_map[] = {{0x000000, 0x0fffff, MEMORY_ROM},
                                     {0x100000, 0x10ffff, MEMORY_BANK1},
                                     {0xd00000, 0xd0ffff, rec_r<1>},
                                     {0xe00000, 0xe00000, rec_r<2>, &one},
                                     END};
  const MemoryMapEntry write_map[] = {{0xd00000, 0xd0ffff, rec_w<1>, &backup, &backup_size}, END};
  cpu(0, CPU_M68000, 0, read_map, write_map);
  ASSERT_EQ(build(), 1);
  ASSERT_NE(backup, nullptr);
  // The end address belongs to the range: 0xd0ffff - 0xd00000 + 1 = 0x10000.
  EXPECT_EQ(backup_size, 0x10000);
  backup[0xffff] = 1;  // the whole range is backed
  one[0] = 2;          // a one-byte block
  EXPECT_EQ(memory_host_pointer(0, 0xd00000), backup);
  EXPECT_EQ(memory_host_pointer(0, 0xe00000), one);
  // The address right after the one-byte block belongs to no memory.
  EXPECT_EQ(memory_host_pointer(0, 0xe00001), nullptr);
  EXPECT_EQ(memory_host_pointer(0, 0x0ffff0), rom + 0xffff0);
  // For a bank the pointer is the one the bank has now, here the block made by the build.
  EXPECT_EQ(memory_host_pointer(0, 0x100000), memory_bank_base[1]);
  // Not backed by memory: above the region without a block, bad processors.
  EXPECT_EQ(memory_host_pointer(0, 0x200000), nullptr);
  EXPECT_EQ(memory_host_pointer(0, -5), nullptr);
  EXPECT_EQ(memory_host_pointer(1, 0), nullptr);
  EXPECT_EQ(memory_host_pointer(-1, 0), nullptr);

  // A block grows over overlapping entries and those that begin right after
  // its end, in both maps; a gap starts the next block.
  memory_teardown();
  // The block begins as 0x200000 to 0x2fffff. The write range at 0x2ffff0 overlaps it, 0x300000
  // follows directly and 0x300002 follows that, so it ends at 0x300003. The range at 0x300080
  // comes after a gap.
  const MemoryMapEntry grow_read[] = {{0x200000, 0x2fffff, MEMORY_BANK4},
                                      {0x300000, 0x300001, rec_r<1>},
                                      {0x300080, 0x300081, rec_r<1>},
                                      END};
  const MemoryMapEntry grow_write[] = {
      {0x2ffff0, 0x2fffff, rec_w<1>}, {0x300002, 0x300003, rec_w<1>}, END};
  cpu(0, CPU_M68000, 0, grow_read, grow_write);
  ASSERT_EQ(build(), 1);
  uint8_t* block = memory_host_pointer(0, 0x200000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memory_bank_base[4], block);
  // 0x300003 - 0x200000 = 0x100003, the last byte of the joined block.
  EXPECT_EQ(memory_host_pointer(0, 0x300003), block + 0x100003);
  EXPECT_EQ(memory_host_pointer(0, 0x300004), nullptr);
  EXPECT_NE(memory_host_pointer(0, 0x300081), nullptr);
  EXPECT_EQ(memory_host_pointer(0, 0x300082), nullptr);

  memory_teardown();
  EXPECT_EQ(memory_host_pointer(0, 0), nullptr);
  // After teardown every access is unmapped and reaches no memory.
  EXPECT_EQ(memory_a24_read_word(0x000000), 0);
  memory_a16_write_byte(0x10, 1);
  EXPECT_EQ(memory_a16_read_byte(0x10), 0);
}

TEST_F(MemoryTest, UnmappedVariantDependsOnTheMachine) {
  region(0, 0x100);  // shorter than the 16-bit space
  region(1, 0x10000);
  regions_[0][0x20] = 0x66;
  const MemoryMapEntry empty[] = {END};
  cpu(0, CPU_Z80, 0, empty, empty);
  ASSERT_EQ(build(), 1);
  // With a Z80 as processor 0 an unmapped read gives the byte of the region, and the log line
  // names it.
  EXPECT_EQ(memory_a16_read_byte(0x20), 0x66);
  EXPECT_TRUE(logged("warning - read 66 from unmapped memory address 0020\n"));
  // Past the short region: no byte to give, nothing stored.
  EXPECT_EQ(memory_a16_read_byte(0x8000), 0);
  memory_a16_write_byte(0x8000, 0x12);
  EXPECT_TRUE(logged("warning - write 12 to unmapped memory address 8000\n"));

  memory_teardown();
  cpu(0, CPU_M68000, 1, empty, empty);
  cpu(1, CPU_Z80, 0, empty, empty);
  ASSERT_EQ(build(), 1);
  memory_switch_cpu_context(1);
  // The same region still holds 0x66 at 0x20. With a 68000 as processor 0 the Z80 gets 0 instead,
  // and the log line has the other form.
  EXPECT_EQ(memory_a16_read_byte(0x20), 0);
  EXPECT_TRUE(logged(": warning - read unmapped memory address 00000020\n"));
}

TEST_F(MemoryTest, OpcodeBaseNeverPointsOutsideMemory) {
  region(0, 0x20000);
  const MemoryMapEntry read_map[] = {
      {0x000000, 0x01ffff, MEMORY_ROM}, {0x300000, 0x300001, rec_r<1>}, END};
  cpu(0, CPU_M68000, 0, read_map, read_map);
  ASSERT_EQ(build(), 1);
  struct Case {
    // An address in a handler range, one that is not mapped, and the last word of the space.
    int pc;
    int handler;
  } cases[] = {{0x300000, 13}, {0x500000, 9}, {0xfffffe, 9}};
  for (auto& c : cases) {
    memory_a24_update_opbase(c.pc);
    EXPECT_EQ(memory_opcode_handler, c.handler);
    // The whole 64 KB page of the PC and the rest of the space read as zeros.
    uint16_t word;
    // The base is indexed with the full address. The first and the last word of the page are read,
    // so a window that is too short shows at either end.
    std::memcpy(&word, memory_opcode_base + (c.pc & 0xff0000), 2);
    EXPECT_EQ(word, 0);
    std::memcpy(&word, memory_opcode_base + (c.pc | 0xfffe), 2);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(memory_argument_base, memory_opcode_base);
  }
  // A bank whose memory is too short for the window is not executed from.
  memory_teardown();
  // The bank range spans 0x10000 bytes and this region has only 0x1000.
  region(1, 0x1000);
  const MemoryMapEntry bank_map[] = {
      {0x0000, 0x01ffff, MEMORY_ROM}, {0x100000, 0x10ffff, MEMORY_BANK2}, END};
  cpu(0, CPU_M68000, 0, bank_map, bank_map);
  ASSERT_EQ(build(), 1);
  memory_bank_base[2] = regions_[1].data();
  memory_a24_update_opbase(0x100000);
  // Reads as 0 from the dummy page, far beyond the end of the short region.
  EXPECT_EQ(memory_opcode_base[0x10fffe], 0);
  // Back in ROM: the region again.
  regions_[0][0x10] = 0x4e;
  memory_a24_update_opbase(0x10);
  // The base is the region's own pointer, because emulated address 0 is its first byte.
  EXPECT_EQ(memory_opcode_base, regions_[0].data());
}

TEST_F(MemoryTest, BankFetchesWithSeparateOpcodeMemory) {
  uint8_t* ram = region(0, 0x20000);
  uint8_t* copy = region(1, 0x20000);
  uint8_t* bios = region(2, 0x20000);
  const MemoryMapEntry map[] = {{0x000000, 0x00ffff, MEMORY_ROM},
                                {0x010000, 0x01ffff, MEMORY_BANK2},
                                {0xc00000, 0xc1ffff, MEMORY_BANK3},
                                END};
  cpu(0, CPU_M68000, 0, map, map);
  // Data and opcodes come from different memories here, as with decoded opcodes. That is why
  // memory_build is called without the helper.
  memory_ram_base = ram;
  memory_rom_base = copy;
  ASSERT_EQ(memory_build(), 1);
  memory_bank_base[3] = bios;
  // The decoded copy does not reach 0xc00000: opcodes come from the bank.
  memory_a24_update_opbase(0xc00000);
  // Subtracting the range's start from the bank's pointer keeps full addresses usable as an index.
  EXPECT_EQ(memory_argument_base + 0xc00000, bios);
  EXPECT_EQ(memory_opcode_base, memory_argument_base);
  memory_a24_update_opbase(0x100);
  EXPECT_EQ(memory_opcode_base, copy);
  EXPECT_EQ(memory_argument_base, ram);
  // A bank inside the copy's span keeps the decoded opcodes.
  memory_a24_update_opbase(0x10000);
  EXPECT_EQ(memory_opcode_base, copy);
  // Opcodes and arguments now come from different places: the arguments follow the bank and the
  // opcodes the copy.
  EXPECT_EQ(memory_argument_base + 0x10000, memory_bank_base[2]);
}

TEST_F(MemoryTest, ContextSwitchSelectsEachProcessorsMemory) {
  uint8_t* r0 = region(0, 0x10000);
  uint8_t* r1 = region(1, 0x10000);
  uint8_t* copy = region(2, 0x10000);
  // A different byte in each region tells which processor's memory a read reached.
  r0[5] = 1;
  r1[5] = 2;
  const MemoryMapEntry map[] = {{0, 0xffff, MEMORY_RAM}, END};
  cpu(0, CPU_Z80, 0, map, map);
  cpu(1, CPU_Z80, 1, map, map);
  memory_ram_base = r0;
  memory_rom_base = copy;  // decoded opcodes of processor 0
  ASSERT_EQ(memory_build(), 1);
  memory_switch_cpu_context(1);
  EXPECT_EQ(memory_a16_read_byte(5), 2);
  // Number 0 means the memory of the running processor, so its base changes with the context.
  EXPECT_EQ(memory_bank_base[0], r1);
  EXPECT_EQ(memory_opcode_handler, 0);
  memory_switch_cpu_context(0);
  EXPECT_EQ(memory_a16_read_byte(5), 1);
  // The bases of processor 0, the decoded copy included, were kept through the switch and come
  // back with it.
  EXPECT_EQ(memory_ram_base, r0);
  EXPECT_EQ(memory_rom_base, copy);
  EXPECT_EQ(memory_opcode_base, copy);
  EXPECT_EQ(memory_argument_base, r0);
  // RAM with opcodes writes both.
  memory_add_write_range(0, 0x100, 0x1ff, MEMORY_RAM_OPCODES);
  memory_a16_write_byte(0x150, 0x77);
  EXPECT_EQ(r0[0x150], 0x77);
  EXPECT_EQ(copy[0x150], 0x77);
}

}  // namespace

// ---- the families no processor of this build uses ---------------------------

namespace {

// Sets bits above the 16 of the bus, so an accessor that does not cut the handler's result is
// found out.
int garbage_r(int offset) { return static_cast<int>(0x5a5a0000u | static_cast<uint32_t>(offset)); }

// Runs memory families that are chosen by hand instead of by the processor's type.
class MemoryFamilyTest : public MemoryTest {
 protected:
  void TearDown() override {
    // The choice is separate from the tables, so it is taken back here; otherwise later tests
    // would build processor 0 with it.
    memory_family_set(0, MemoryFamily::of_type);
    MemoryTest::TearDown();
  }
};

struct AccessCase {
  void (*access)();
  std::vector<Call> want;
};

// Checks the handler calls of each access. An empty list expects none, and the index in the
// message names the failing row.
void expect_calls(const AccessCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    calls.clear();
    cases[i].access();
    EXPECT_EQ(calls, cases[i].want) << "case " << i;
  }
}

TEST_F(MemoryFamilyTest, SixteenBitLittleEndianBus) {
  uint8_t* ram = region(0, 0x10000);
  // The narrow ranges stand before the RAM entry that covers the whole space, because the earlier
  // entry wins.
  const MemoryMapEntry read_map[] = {{0x8000, 0x80ff, rec_r<1>}, {0x9002, 0x9005, rec_r<2>},
                                     {0xa000, 0xa0ff, garbage_r}, {0x4000, 0x40ff, MEMORY_BANK1},
                                     {0x0000, 0xffff, MEMORY_RAM}, END};
  const MemoryMapEntry write_map[] = {{0x8000, 0x80ff, rec_w<1>}, {0x9002, 0x9005, rec_w<2>},
                                      {0x4000, 0x40ff, MEMORY_BANK1}, {0x0000, 0xffff, MEMORY_RAM},
                                      END};
  cpu(0, CPU_M6800, 0, read_map, write_map);
  // Has to come before the build, which lays out the tables for the chosen family.
  memory_family_set(0, MemoryFamily::a16le);
  ASSERT_EQ(build(), 1);
  EXPECT_FALSE(logged("differs from the memory family"));

  [[maybe_unused]] static int result;
  const AccessCase cases[] = {
      // Low byte at the even address; the keep mask guards the other byte.
      {[] { memory_a16le_write_byte(0x8000, 0x12); }, {{1, 0, static_cast<int>(0xff000012)}}},
      {[] { memory_a16le_write_byte(0x8001, 0x12); }, {{1, 0, 0x00ff1200}}},
      {[] { memory_a16le_write_word(0x8010, 0x12345); }, {{1, 0x10, 0x2345}}},
      // An odd word is two byte accesses, low byte first.
      {[] { memory_a16le_write_word(0x8021, 0xabcd); },
       {{1, 0x20, 0x00ffcd00}, {1, 0x22, static_cast<int>(0xff0000ab)}}},
      {[] { result = memory_a16le_read_word(0x8031); }, {{1, 0x30, -1}, {1, 0x32, -1}}},
      // A range inside one level-1 entry (a sub-table).
      {[] { memory_a16le_write_byte(0x9003, 0x77); }, {{2, 0, 0x00ff7700}}},
      {[] { memory_a16le_write_byte(0x9006, 0x77); }, {}},
      // The address lines are cut to 16.
      {[] { memory_a16le_write_byte(0x18000, 5); }, {{1, 0, static_cast<int>(0xff000005)}}},
      {[] { result = memory_a16le_read_byte(0x18013); }, {{1, 0x12, -1}}},
  };
  expect_calls(cases, std::size(cases));

  // Handler results are cut to the bus.
  EXPECT_EQ(memory_a16le_read_word(0xa010), 0x0010);
  // garbage_r returns 0x5a5a0010 for this address. The word is 0x0010, so the even byte is 0x10
  // and the odd one 0.
  EXPECT_EQ(memory_a16le_read_byte(0xa010), 0x10);
  EXPECT_EQ(memory_a16le_read_byte(0xa011), 0x00);
  EXPECT_EQ(memory_a16le_read_byte(0x8013), (rec_r<1>(0x12) >> 8) & 0xff);

  // Memory: host bytes in bus order, odd words and the wrap at the top.
  memory_a16le_write_byte(0x0011, 0xab);
  memory_a16le_write_word(0x0020, 0x1234);
  memory_a16le_write_word(0x0031, 0xbeef);
  // An odd word is split in two bytes: the low one, 0x66, goes to 0xffff, and the address of the
  // upper one wraps to 0, where 0x55 lands.
  memory_a16le_write_word(0xffff, 0x5566);
  EXPECT_EQ(ram[0x11], 0xab);
  EXPECT_EQ(ram[0x20], 0x34);
  EXPECT_EQ(ram[0x21], 0x12);
  EXPECT_EQ(ram[0x31], 0xef);
  EXPECT_EQ(ram[0x32], 0xbe);
  EXPECT_EQ(ram[0xffff], 0x66);
  EXPECT_EQ(ram[0x0000], 0x55);
  EXPECT_EQ(memory_a16le_read_word(0x0031), 0xbeef);
  // Address 0x10020 is cut to 0x0020, the word written above.
  EXPECT_EQ(memory_a16le_read_word(0x10020), 0x1234);

  std::vector<uint8_t> bank(0x100, 0);
  memory_bank_base[1] = bank.data();
  memory_a16le_write_byte(0x4003, 9);
  EXPECT_EQ(bank[3], 9);
  // The byte 9 at offset 3 is the upper half of the word at offset 2, and the other half is still
  // 0.
  EXPECT_EQ(memory_a16le_read_word(0x4002), 9 << 8);

  memory_a16le_update_opbase(0x0100);
  EXPECT_EQ(memory_opcode_handler, 0);
  EXPECT_EQ(memory_opcode_base, ram);
  memory_a16le_update_opbase(0x4010);
  EXPECT_EQ(memory_opcode_handler, 1);
  EXPECT_EQ(memory_argument_base + 0x4010, bank.data() + 0x10);
  memory_a16le_update_opbase(0x8000);
  EXPECT_TRUE(logged("warning - op-code execute on mapped i/o\n"));
}

TEST_F(MemoryFamilyTest, TwentyBitEightBitBus) {
  uint8_t* ram = region(0, 0x20000);
  // Two handler ranges, one on whole level-1 entries and a short one of four bytes, a bank in the
  // middle, and RAM for the whole region.
  const MemoryMapEntry read_map[] = {{0x80000, 0x800ff, rec_r<3>}, {0x80104, 0x80107, garbage_r},
                                     {0x40000, 0x40fff, MEMORY_BANK2}, {0x00000, 0x1ffff, MEMORY_RAM},
                                     END};
  const MemoryMapEntry write_map[] = {{0x80000, 0x800ff, rec_w<3>}, {0x80104, 0x80107, rec_w<4>},
                                      {0x40000, 0x40fff, MEMORY_BANK2}, {0x00000, 0x1ffff, MEMORY_RAM},
                                      END};
  cpu(0, CPU_M6800, 0, read_map, write_map);
  memory_family_set(0, MemoryFamily::a20);
  ASSERT_EQ(build(), 1);

  [[maybe_unused]] static int result;
  const AccessCase cases[] = {
      {[] { memory_a20_write_byte(0x80010, 0x1ab); }, {{3, 0x10, 0xab}}},  // a byte bus
      {[] { memory_a20_write_byte(0x80105, 7); }, {{4, 1, 7}}},            // sub-table range
      {[] { memory_a20_write_byte(0x80108, 7); }, {}},
      {[] { memory_a20_write_byte(0x180010, 1); }, {{3, 0x10, 1}}},        // 20 address lines
      {[] { memory_a20_write_byte_banked(0x80011, 2); }, {{3, 0x11, 2}}},
      {[] { result = memory_a20_read_byte_banked(0x1800ff); }, {{3, 0xff, -1}}},
  };
  expect_calls(cases, std::size(cases));

  // The range starts at 0x80104, so the handler returns 0x5a5a0002 and only the 2 is left.
  EXPECT_EQ(memory_a20_read_byte(0x80106), 2) << "handler results are cut to a byte";
  EXPECT_EQ(memory_a20_read_byte_banked(0x80106), 2);
  memory_a20_write_byte(0x12345, 0x42);
  EXPECT_EQ(ram[0x12345], 0x42);
  // Bit 20 is beyond the address lines, so this is 0x12345 again.
  EXPECT_EQ(memory_a20_read_byte(0x112345), 0x42);

  // Banks: the plain accessors through the bank's slot, the banked ones directly.
  std::vector<uint8_t> bank(0x1000, 0);
  memory_bank_base[2] = bank.data();
  memory_a20_write_byte(0x40007, 0x33);
  memory_a20_write_byte_banked(0x40008, 0x44);
  EXPECT_EQ(bank[7], 0x33);
  EXPECT_EQ(bank[8], 0x44);
  // Each byte is read with the other kind of accessor than the one that wrote it, so both must
  // reach the same memory.
  EXPECT_EQ(memory_a20_read_byte(0x40008), 0x44);
  EXPECT_EQ(memory_a20_read_byte_banked(0x40007), 0x33);

  memory_a20_update_opbase(0x12000);
  EXPECT_EQ(memory_opcode_handler, 0);
  // The update was asked for at 0x12000, and the base serves other addresses of the region as
  // well.
  EXPECT_EQ(memory_opcode_base[0x12345], 0x42);
  memory_a20_update_opbase(0x40010);
  EXPECT_EQ(memory_opcode_handler, 2);
  EXPECT_EQ(memory_argument_base + 0x40010, bank.data() + 0x10);
  memory_a20_update_opbase(0x80000);
  EXPECT_TRUE(logged("warning - op-code execute on mapped i/o\n"));
}

TEST_F(MemoryFamilyTest, DirectRangesPastTheRegionAreRefused) {
  struct Case {
    MemoryFamily family;
    int32_t end;
    int built;
  };
  // The region ends at 0x7fff. For each family one range ends exactly there and one goes past it;
  // on the 16-bit bus it goes past by a whole word, so it ends at 0x8001.
  const Case cases[] = {{MemoryFamily::a16le, 0x7fff, 1}, {MemoryFamily::a16le, 0x8001, 0},
                        {MemoryFamily::a20, 0x7fff, 1}, {MemoryFamily::a20, 0x8000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    region(0, 0x8000);
    const MemoryMapEntry map[] = {{0, c.end, MEMORY_RAM}, END};
    cpu(0, CPU_M6800, 0, map, map);
    memory_family_set(0, c.family);
    EXPECT_EQ(build(), c.built);
  }
}

}  // namespace
