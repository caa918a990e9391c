/*
 * Checks what active cheats do to memory, one call of cheat_apply_active standing for one frame.
 * The tests put records straight into the active list of the shared cheat engine, let a simulated
 * game write to the bus of CheatMachine, and look at the bytes afterwards. The byte access beneath
 * the cheats and the text of the watches are checked on the same machine. Since the engine is
 * shared by the whole program, the fixture resets its lists before each test.
 */
#include "ui/cheat_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cheat_machine.h"
#include "ui/cheat.h"

namespace {

constexpr int RAM = 0x10005;  // an odd 68000 address: the byte lanes must agree

class CheatApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CheatEngine& e = cheat_engine();
    e.active_count = 0;
    e.enabled = 1;
    e.watch_set = e.watches_shown = 0;
    // An address equal to the processor's address mask marks a watch slot as free, so this empties
    // all slots.
    for (CheatWatch& w : e.watches) w = {.cpu = 0, .address = static_cast<int>(cheat_cpu_mask(0))};
  }
  // Appends to the active list directly, without going through a loaded list, so a test controls
  // the exact type and data.
  void switch_on(int type, int data) {
    CheatRecord r = cheat_new_record();
    r.cpu = 0;
    r.address = RAM;
    r.type = type;
    r.data = data;
    cheat_engine().active[cheat_engine().active_count++] = r;
  }
  CheatMachine machine_;
};

struct GameWrite {
  int frame, value;
};

// A frame is recorded when the byte differs after the cheats ran, so a cheat that rewrites the
// same value leaves no trace. Hence the cases with frame -1: the game undoes the cheat before each
// frame and makes each write visible. In the type 5 case the game writes 4 at frame 10 and the 9
// returns at frame 71, which is 10 + 61.
TEST_F(CheatApplyTest, TypesActOnTheirFrames) {
  struct Case {
    const char* name;
    int type, data, initial;
    std::vector<GameWrite> game;  // frame -1: the game writes that value before every frame
    std::vector<int> writes;      // frames on which the cheat changed the byte
    int active_after;
  } cases[] = {
      {.name = "0 every frame", .type = 0, .data = 3, .initial = 0, .game = {{-1, 0}}, .writes = {0, 1, 2, 3}, .active_after = 1},
      {.name = "1 once", .type = 1, .data = 3, .initial = 0, .game = {{-1, 0}}, .writes = {0}, .active_after = 0},
      {.name = "2 every 61st", .type = 2, .data = 7, .initial = 0, .game = {{-1, 0}}, .writes = {0, 61, 122}, .active_after = 1},
      {.name = "5 back 61 later", .type = 5, .data = 9, .initial = 9, .game = {{10, 4}}, .writes = {71}, .active_after = 1},
      {.name = "8 back two later", .type = 8, .data = 5, .initial = 5, .game = {{2, 3}}, .writes = {4}, .active_after = 1},
      // Nothing at frame 4; the byte still differs, so the next wait starts at once.
      {.name = "8 dropped further", .type = 8, .data = 5, .initial = 5, .game = {{2, 3}, {4, 2}}, .writes = {7}, .active_after = 1},
      {.name = "20 or", .type = 20, .data = 0x80, .initial = 1, .game = {{-1, 1}}, .writes = {0, 1, 2, 3}, .active_after = 1},
      {.name = "41 clear once", .type = 41, .data = 0x01, .initial = 3, .game = {{-1, 3}}, .writes = {0}, .active_after = 0},
      {.name = "60 on change", .type = 60, .data = 7, .initial = 1, .game = {{5, 2}}, .writes = {5}, .active_after = 0},
      {.name = "70 at once", .type = 70, .data = 7, .initial = 1, .game = {}, .writes = {0}, .active_after = 0},
      {.name = "999 never", .type = 999, .data = 7, .initial = 1, .game = {{-1, 1}}, .writes = {}, .active_after = 1},
      {.name = "12 nothing", .type = 12, .data = 7, .initial = 1, .game = {{-1, 1}}, .writes = {}, .active_after = 1},
  };
  for (const auto& c : cases) {
    // Cheats that stay active would otherwise act on the next case too.
    cheat_engine().active_count = 0;
    switch_on(c.type, c.data);
    if (c.type == 0) cheat_engine().active[0].counter = 5;  // ignored by type 0
    machine_.bus_write(0, RAM, c.initial);
    std::vector<int> writes;
    // Cases with no write, or whose last is before frame 4, run 130 frames, which shows that a
    // one-time cheat does not act again. The others stop just after their last expected write: 122
    // gives 124 frames.
    int frames = c.writes.empty() || c.writes.back() < 4 ? 130 : c.writes.back() + 2;
    for (int f = 0; f < frames; ++f) {
      for (const auto& g : c.game)
        if (g.frame == -1 || g.frame == f) machine_.bus_write(0, RAM, g.value);
      int before = machine_.bus_read(0, RAM);
      cheat_apply_active();
      if (machine_.bus_read(0, RAM) != before) writes.push_back(f);
    }
    // An every-frame cheat records 130 frames while the table lists the first four. The minimum
    // keeps a shorter list as it is, since resize would pad it with zeros.
    if (c.type <= 1 || c.type == 20) writes.resize(std::min<size_t>(writes.size(), 4));
    EXPECT_EQ(writes, c.writes) << c.name;
    EXPECT_EQ(cheat_engine().active_count, c.active_after) << c.name;
  }
}

TEST_F(CheatApplyTest, DisabledCheatsAndRemovalKeepTheOthersGoing) {
  switch_on(1, 0x11);
  switch_on(0, 0x22);
  // Both records start out on the same byte; moving the second lets their effects be told apart.
  cheat_engine().active[1].address = RAM + 1;
  cheat_engine().enabled = 0;
  // The pass while disabled must not use up the one-time cheat: it still has to write 0x11 below.
  cheat_apply_active();
  EXPECT_EQ(machine_.bus_read(0, RAM), 0);
  cheat_engine().enabled = 1;
  cheat_apply_active();  // the first leaves the list; the second still acts this frame
  EXPECT_EQ(machine_.bus_read(0, RAM), 0x11);
  EXPECT_EQ(machine_.bus_read(0, RAM + 1), 0x22);
  EXPECT_EQ(cheat_engine().active_count, 1);
}

TEST_F(CheatApplyTest, ByteAccessNeverCallsTheGamesHandlers) {
  struct Case {
    int cpu, address, value;
    bool stored;
  } cases[] = {
      {.cpu = 0, .address = RAM, .value = 0x42, .stored = true},
      {.cpu = 0, .address = 0x1fffe, .value = 0x43, .stored = true},
      {.cpu = 1, .address = 0x1234, .value = 0x44, .stored = true},
      {.cpu = 0, .address = 0x20000, .value = 0x45, .stored = false},  // register: handler
      {.cpu = 0, .address = 0x00100, .value = 0x46, .stored = false},  // ROM
      {.cpu = 3, .address = 0x0010, .value = 0x47, .stored = false},   // no such processor
  };
  for (const auto& c : cases) {
    cheat_byte_write(c.cpu, c.address, c.value);
    // A stored byte is also read back over the bus, which proves that it reached the memory the
    // processor sees.
    if (c.stored) {
      EXPECT_EQ(machine_.bus_read(c.cpu, c.address), c.value) << std::hex << c.address;
    }
    // For the processor that does not exist just the write is tried. For the others, reading the
    // value back must succeed exactly when it was stored.
    if (c.cpu < 2) {
      EXPECT_EQ(cheat_byte_read(c.cpu, c.address) == c.value, c.stored) << std::hex << c.address;
    }
  }
  EXPECT_EQ(cheat_byte_read(0, 0x20001), 0);
  // The counters belong to the class, not to machine_. They stay at zero because the register was
  // touched through the cheat access alone.
  EXPECT_EQ(CheatMachine::register_reads, 0);
  EXPECT_EQ(CheatMachine::register_writes, 0);
  EXPECT_NE(machine_.log_text().find("write dropped"), std::string::npos);
}

TEST_F(CheatApplyTest, WatchTextShowsTheWatchedBytes) {
  CheatEngine& e = cheat_engine();
  e.watches[0] = {.cpu = 1, .address = 0x10};
  e.watches[3] = {.cpu = 0, .address = RAM};
  machine_.bus_write(1, 0x10, 0xab);
  machine_.bus_write(0, RAM, 0x05);
  // Free slots take no room in the text: watches 0 and 3 give "AB 05" with a single space. The
  // last argument is the slot to mark with + and -; CHEAT_WATCH_COUNT lies past the last slot, so
  // nothing is marked.
  char text[64];
  watches_text(text, sizeof text, CHEAT_WATCH_COUNT);
  EXPECT_STREQ(text, "AB 05");
  watches_text(text, sizeof text, 3);
  EXPECT_STREQ(text, "AB +05-");
  EXPECT_EQ(watch_is_free(1), 1);
  EXPECT_EQ(watch_is_free(0), 0);
}

}  // namespace
