/*
 * Drives the memory search without its screens: a test pokes bytes into the second processor's
 * memory over the bus, opens a search with search_begin, narrows it with search_step, and checks
 * the match count returned and the addresses left. The fixture picks the processor and speed, then
 * builds the area list and allocates the buffers. Tests that swap the write map or change the
 * speed allocate again before they search, because what is scanned depends on both.
 */
#include "ui/cheat_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/memory.h"
#include "support/cheat_machine.h"
#include "ui/cheat.h"

namespace {

constexpr int ALL = 0x10000;  // every byte of the Z80's RAM

class CheatSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    search_reset();
    search_state().cpu = 1;
    search_state().speed = 1;
    search_areas_build();
    ASSERT_EQ(search_buffers_allocate(), 0);
  }
  void TearDown() override { search_release(); }
  void poke(int address, int value) { machine_.bus_write(1, address, value); }
  // Stops after eight addresses, so a search that still matches all 64K bytes yields just 0 to 7.
  std::vector<int> matches() {
    std::vector<int> out;
    int address, start;
    for (int n = 0; search_match(n, address, start) && n < 8; ++n) out.push_back(address);
    return out;
  }
  // Built before SetUp and destroyed after TearDown, so the machine outlives the search buffers.
  CheatMachine machine_;
};

struct Step {
  std::vector<std::pair<int, int>> pokes;  // address, value before the step
  // Its meaning depends on the kind: the new value for lives, the signed change for timers, and a
  // choice of comparison for the others, such as 0 for less in energy.
  int parameter;
  int matches;
};

// The lives search for 3 starts with two matches because it keeps 3 and also 2, one less, but not
// 4. The timer case shows that 0 to 255 does not pass as a change of -1. In the energy case that
// ends empty, 8 is still below the starting 10 but equals the last check, whereas the slow case
// drops its byte on returning to the starting 1, although the last check saw 3.
TEST_F(CheatSearchTest, KindsKeepTheBytesTheirRuleKeeps) {
  struct Case {
    const char* name;
    int kind, with_value, value;
    std::vector<std::pair<int, int>> initial;
    int initial_matches;
    std::vector<Step> steps;
    std::vector<int> found;
  } cases[] = {
      {.name = "lives 3 then 2", .kind = SEARCH_LIVES, .with_value = 1, .value = 3,
       .initial = {{0x100, 3}, {0x101, 2}, {0x102, 4}}, .initial_matches = 2,
       .steps = {{.pokes = {{0x100, 2}, {0x101, 5}}, .parameter = 2, .matches = 1}}, .found = {0x100}},
      {.name = "timer -1", .kind = SEARCH_TIMERS, .with_value = 0, .value = 0,
       .initial = {{0x200, 5}, {0x201, 0}}, .initial_matches = ALL,
       .steps = {{.pokes = {{0x200, 4}, {0x201, 255}}, .parameter = -1, .matches = 1}}, .found = {0x200}},
      {.name = "energy less twice", .kind = SEARCH_ENERGY, .with_value = 0, .value = 0,
       .initial = {{0x300, 10}, {0x301, 10}}, .initial_matches = ALL,
       .steps = {{.pokes = {{0x300, 8}, {0x301, 12}}, .parameter = 0, .matches = 1},
                 {.pokes = {{0x300, 7}}, .parameter = 0, .matches = 1}},
       .found = {0x300}},
      {.name = "energy less against the last check", .kind = SEARCH_ENERGY, .with_value = 0, .value = 0,
       .initial = {{0x300, 10}}, .initial_matches = ALL,
       .steps = {{.pokes = {{0x300, 8}}, .parameter = 0, .matches = 1}, {.pokes = {}, .parameter = 0, .matches = 0}},
       .found = {}},
      {.name = "status same keeps a byte with other bits", .kind = SEARCH_STATUS, .with_value = 0, .value = 0,
       .initial = {{0x400, 0x0f}}, .initial_matches = ALL,
       .steps = {{.pokes = {{0x400, 0x07}}, .parameter = 0, .matches = ALL}}, .found = {0, 1, 2, 3, 4, 5, 6, 7}},
      {.name = "status opposite", .kind = SEARCH_STATUS, .with_value = 0, .value = 0,
       .initial = {{0x400, 0x0f}}, .initial_matches = ALL,
       .steps = {{.pokes = {{0x400, 0x07}}, .parameter = 1, .matches = 1}}, .found = {0x400}},
      {.name = "slow different from the start", .kind = SEARCH_SLOW, .with_value = 0, .value = 0,
       .initial = {{0x500, 1}}, .initial_matches = ALL,
       .steps = {{.pokes = {{0x500, 2}}, .parameter = 1, .matches = 1},
                 {.pokes = {{0x500, 3}}, .parameter = 1, .matches = 1},
                 {.pokes = {{0x500, 1}}, .parameter = 1, .matches = 0}},
       .found = {}},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left, since the expected counts cover the whole address space.
    for (int a = 0; a < 0x10000; ++a) poke(a, 0);
    for (const auto& [address, value] : c.initial) poke(address, value);
    EXPECT_EQ(search_begin(c.kind, c.with_value, c.value), c.initial_matches) << c.name;
    for (const Step& s : c.steps) {
      for (const auto& [address, value] : s.pokes) poke(address, value);
      EXPECT_EQ(search_step(s.parameter), s.matches) << c.name;
    }
    EXPECT_EQ(matches(), c.found) << c.name;
  }
}

// search_undo answers 1 with nothing to restore, 3 when it restores and 2 when that step is
// already undone.
TEST_F(CheatSearchTest, UndoBringsBackTheStepBeforeOnce) {
  poke(0x100, 3);
  poke(0x101, 3);
  search_begin(SEARCH_LIVES, 1, 3);
  EXPECT_EQ(search_undo(), 1);  // nothing to restore yet
  poke(0x101, 9);
  EXPECT_EQ(search_step(3), 1);
  EXPECT_EQ(search_undo(), 3);
  EXPECT_EQ(search_state().matches, 2);
  EXPECT_EQ(search_undo(), 2);  // already restored
  // A continue that found nothing ends the search; undoing it resumes it.
  poke(0x100, 9);
  // Undo brought back the match at 0x101 but not its memory, which still holds 9, so with 0x100
  // now 9 too nothing is left.
  EXPECT_EQ(search_step(3), 0);
  EXPECT_EQ(search_state().kind, SEARCH_NONE);
  EXPECT_EQ(search_undo(), 3);
  EXPECT_EQ(search_state().kind, SEARCH_LIVES);
  EXPECT_EQ(search_state().matches, 2);
}

TEST_F(CheatSearchTest, MoreAreasThanTheTablesHoldAreCut) {
  std::vector<MemoryMapEntry> map;
  // Seventy adjoining areas of 16 bytes each. Those past the limit are dropped whole, so the
  // starting count is the limit times 16.
  for (int i = 0; i < 70; ++i) map.push_back({i * 16, i * 16 + 15, MEMORY_RAM});
  map.push_back({MEMORY_MAP_END, 0, MEMORY_NOP});
  const MemoryMapEntry* saved = Machine->machine->cpu[1].write_map;
  Machine->machine->cpu[1].write_map = map.data();
  search_areas_build();
  EXPECT_EQ(search_state().area_count, SEARCH_AREA_MAX);
  ASSERT_EQ(search_buffers_allocate(), 0);
  EXPECT_EQ(search_begin(SEARCH_SLOW, 0, 0), SEARCH_AREA_MAX * 16);
  search_release();
  // The map is local to this test, so the machine must not keep pointing at it.
  Machine->machine->cpu[1].write_map = saved;
}

}  // namespace

namespace {

TEST_F(CheatSearchTest, FastestSpeedOnANeoGeoGameScansBankOneOnly) {
  const MemoryMapEntry map[] = {{0x0000, 0x00ff, MEMORY_RAM},
                                {0x0100, 0x010f, MEMORY_BANK1},
                                {0x0200, 0x0203, MEMORY_BANK2},
                                {MEMORY_MAP_END, 0, MEMORY_NOP}};
  GameDefinition bios{};
  bios.name = "neogeo";
  // A copy, so that naming a parent does not alter the shared definition.
  GameDefinition game = *Machine->game;
  game.clone_of = &bios;
  const GameDefinition* saved_game = Machine->game;
  const MemoryMapEntry* saved_map = Machine->machine->cpu[1].write_map;
  Machine->game = &game;
  Machine->machine->cpu[1].write_map = map;
  struct Case {
    int speed, bytes;
  } cases[] = {{.speed = 0, .bytes = 0x100 + 0x10 + 4}, {.speed = 1, .bytes = 0x100 + 0x10 + 4}, {.speed = 2, .bytes = 0x10}};
  for (const auto& c : cases) {
    search_state().speed = c.speed;
    // Repeated for each speed, after it is set, because the number of bytes to hold changes with
    // it.
    ASSERT_EQ(search_buffers_allocate(), 0);
    EXPECT_EQ(search_begin(SEARCH_SLOW, 0, 0), c.bytes) << c.speed;
  }
  search_release();
  Machine->machine->cpu[1].write_map = saved_map;
  Machine->game = saved_game;
}

}  // namespace
