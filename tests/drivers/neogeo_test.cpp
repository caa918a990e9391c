/*
 * Pins the tables the Neo-Geo games are run from, and a few hooks beside them. The first tests
 * walk the drivers array and check positions, parents, machine settings and lookup by name; the
 * hook tests feed in a command line, a queue of ROMs and a set of input ports; the last ones read
 * port maps, graphics, sound and ROM lists. Positions such as 48 for mslug are literal, so a game
 * inserted or moved in the table means changing them here.
 */
#include "drivers/neogeo.h"
#include "drivers/neogeo_altload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(NeogeoGameList, OrderParentsAndPlaceholders) {
  int count = 0;
  while (drivers[count]) ++count;
  ASSERT_EQ(count, DRIVER_COUNT);
  EXPECT_STREQ(drivers[0]->name, "ridhero");
  EXPECT_STREQ(drivers[48]->name, "mslug");
  EXPECT_STREQ(drivers[109]->name, "kof98");
  EXPECT_STREQ(drivers[110]->name, "dummy");
  EXPECT_STREQ(drivers[111]->name, "dummymgd");
  EXPECT_EQ(drivers[110]->machine->cpu[0].type_and_flags, uint32_t{CPU_M68000});

  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    const GameDefinition* g = drivers[i];
    names.insert(g->name);
    ASSERT_NE(g->clone_of, nullptr) << g->name;
    std::string parent = g->clone_of->name;
    if (std::strcmp(g->name, "maglordh") == 0) EXPECT_EQ(parent, "maglord");
    else if (std::strcmp(g->name, "puzzldpr") == 0) EXPECT_EQ(parent, "puzzledp");
    else EXPECT_EQ(parent, "neogeo") << g->name;
    // A chain of parents ends after two steps at most: maglordh leads to maglord, then to neogeo,
    // whose own parent is null.
    EXPECT_EQ(g->clone_of->clone_of == nullptr || g->clone_of->clone_of->clone_of == nullptr, true);
  }
  EXPECT_EQ(names.size(), size_t(DRIVER_COUNT)) << "short names are unique";
  EXPECT_EQ(names.count("neogeo"), 0u) << "the BIOS record is not runnable";
}

TEST(NeogeoGameList, MachinesOfTheTable) {
  const MachineDefinition* raster = drivers[95]->machine;  // ssideki3
  EXPECT_EQ(raster->cpu[0].vblank_irq_count, 260);
  EXPECT_EQ(drivers[31]->machine->screen_flags, VIDEO_MODIFIES_PALETTE | VIDEO_SUPPORTS_16BIT);
  const MachineDefinition* mvs = drivers[48]->machine;
  EXPECT_EQ(mvs->cpu[1].type_and_flags, 0xc001u);
  EXPECT_EQ(mvs->cpu[1].memory_region, 5u);
  EXPECT_EQ(mvs->frame_rate, 60);
  EXPECT_EQ(mvs->visible_rect.min_x, 8);
  EXPECT_EQ(mvs->visible_rect.max_x, 311);
  EXPECT_EQ(mvs->visible_rect.max_y, 223);
}

TEST(NeogeoGameList, LookupByShortNameIgnoresCase) {
  EXPECT_EQ(driver_index_by_name("mslug"), 48);
  EXPECT_EQ(driver_index_by_name("MSLUG"), 48);
  EXPECT_EQ(driver_index_by_name("dummy"), 110);
  // The BIOS record serves as a parent but has no place in the table, so its name is not found.
  EXPECT_EQ(driver_index_by_name("neogeo"), -1);
  EXPECT_EQ(driver_index_by_name(""), -1);
}

TEST(NeogeoHooks, OlddrvSwitch) {
  char a0[] = "velt", a1[] = "mslug", a2[] = "-OldDrv";
  char* with[] = {a0, a1, a2};
  char* without[] = {a0, a1};
  EXPECT_EQ(neogeo_drv_disabled(3, with), 1);
  EXPECT_EQ(neogeo_drv_disabled(2, without), 0);
}

TEST(NeogeoHooks, AltRomQueueHoldsThirty) {
  testing::internal::CaptureStdout();
  // The queue takes 30; the 31st add prints the message and is dropped.
  for (int i = 0; i < 31; ++i) neogeo_alt_rom_list_add("a-very-long-sprite-rom-name.c1", 0x400000);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Too many roms.\n");
  EXPECT_EQ(neogeo_alt_rom_queue_length(), 30);
  // Loading empties the queue, which also leaves none of it for later tests.
  neogeo_sprite_rom_interleave_load();
  EXPECT_EQ(neogeo_alt_rom_queue_length(), 0);
}

TEST(NeogeoHooks, AutofireReleasesHeldButtonsEveryOtherFrame) {
  uint16_t ports[16] = {};
  ports[0] = 0xffef;  // player 1 holds button A (bit 4 low)
  ports[11] = 1;      // "Autofire A" on
  int released = 0;
  for (int frame = 0; frame < 4; ++frame) {
    // The hook edits the ports in place, so each frame starts from a fresh copy with the button
    // held. Four frames give two releases whichever phase the hook starts in.
    uint16_t p[16];
    std::memcpy(p, ports, sizeof p);
    neogeo_autofire_tick(p);
    released += (p[0] & 0x10) != 0;
    // Setting bit 4 hides the one bit that may change; the other fifteen must stay high.
    EXPECT_EQ(p[0] | 0x10, 0xffff);
  }
  EXPECT_EQ(released, 2);
}

}  // namespace

#include "drivers/neogeo_drv.h"
#include "video/graphics_decode.h"
#include "input/input_ports.h"
#include "machine/memory.h"
#include "sound/sndintrf.h"

namespace {

TEST(NeogeoDefinitions, PortsTemplateLayoutsAndSound) {
  const MachineDefinition* mvs = drivers[48]->machine;
  const PortMapEntry* in = mvs->cpu[1].port_read_map;
  const PortMapEntry* out = mvs->cpu[1].port_write_map;
  EXPECT_EQ(in[0].start, 0);
  EXPECT_EQ(in[0].end, 0xffff) << "the high byte of the port reaches the handler";
  EXPECT_EQ(out[0].end, 0xffff);
  EXPECT_EQ(in[1].start, MEMORY_MAP_END);

  int ports = 0, entries = 0;
  // The type word can carry other bits too, so it is masked before each comparison.
  for (const InputPort* e = drivers[0]->input_ports; (e->type & IPT_KIND_MASK) != IPT_END; ++e, ++entries)
    ports += (e->type & IPT_KIND_MASK) == IPT_PORT;
  EXPECT_EQ(ports, 15);

  const GraphicsDecodeEntry* decode = mvs->graphics_decode_list;
  EXPECT_EQ(decode[1].start, 0x20000);
  EXPECT_EQ(decode[2].color_code_count, 256);
  EXPECT_EQ(decode[3].memory_region, -1);

  // Must hold before the cast below, as what config points to depends on the chip type.
  ASSERT_EQ(mvs->sound[0].chip_type, SOUND_TYPE_YM2610);
  const auto* config = static_cast<const YM2610Config*>(mvs->sound[0].config);
  EXPECT_EQ(config->clock, 8000000);
  EXPECT_EQ(config->fm_mix[0], 0x023c013c);
  EXPECT_NE(config->irq_output[0], nullptr);
  EXPECT_EQ(mvs->sound[1].chip_type, 0);
}

TEST(NeogeoDefinitions, OnlyThreeSetsCarryARomList) {
  int with_list = 0;
  // Stops short of the two placeholders at 110 and 111.
  for (int i = 0; i < 110; ++i) with_list += drivers[i]->rom_list != nullptr;
  EXPECT_EQ(with_list, 2) << "ridhero and kof98";
  // The placeholders' BIOS-only list cannot be loaded as it stands: the sound
  // BIOS lies past the end of its region.
  const RomModule* dummy = drivers[110]->rom_list;
  ASSERT_NE(dummy, nullptr);
  int sm1 = rom_entry_find(dummy, "ng-sm1.rom");
  ASSERT_GT(sm1, 0);
  EXPECT_EQ(dummy[sm1].offset, 0x20000u);
}

}  // namespace
