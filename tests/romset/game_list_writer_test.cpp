#include "romset/game_list_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpuintrf.h"
#include "input/input_ports.h"
#include "romset/rom_loader.h"
#include "sound/sndintrf.h"

namespace {

// What a writer puts on a stream.
template <typename Write>
std::string written(Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  write(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(Info, QuotedTexts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Metal Slug", "\"Metal Slug\""},
      {"Tab\there \"q\"", "\"Tab\\there \\\"q\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"\a\b\n\v\f\r", "\"\\a\\b\\n\\v\\f\\r\""},
      {"Pok\xe9mon", "\"Pok\\xe9mon\""},
      {"\x01\x1f\x7f\x80", "\"\\x 1\\x1f\x7f\\x80\""},  // below 16 padded with a blank; 0x7f as it is
      {"", "\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(written([&](FILE* f) { listinfo_write_quoted(f, c.in.c_str()); }), c.out) << c.in;
  EXPECT_EQ(written([](FILE* f) { listinfo_write_quoted(f, nullptr); }), "\"\"");
}

TEST(Info, GameBlocksOfAParentAndAClone) {
  GameDefinition bios{};
  bios.name = "neogeo";
  static const int one_ym2610[] = {1, 8000000};
  static const int two_ym3812[] = {2, 3600000};
  MachineDefinition raster{};
  raster.cpu[0] = CpuDefinition{CPU_M68000, 12000000, 0, nullptr, nullptr, nullptr, nullptr,
                                nullptr, 0, nullptr, 0, nullptr};
  raster.cpu[1].type_and_flags = CPU_Z80 | CPU_AUDIO_CPU | CPU_16BIT_PORT;
  raster.cpu[1].clock = 4000000;
  raster.visible_rect = ClipRect{8, 311, 16, 239};
  raster.color_count = 4096;
  raster.frame_rate = 60;
  raster.screen_flags = VIDEO_SUPPORTS_16BIT;
  raster.sound[1] = SoundDefinition{SOUND_TYPE_YM2610, one_ym2610};  // the list may have gaps
  MachineDefinition vector{};
  vector.cpu[0].type_and_flags = CPU_M6800;
  vector.cpu[0].clock = 1500000;
  vector.screen_flags = VIDEO_TYPE_VECTOR;
  vector.color_count = 256;
  vector.frame_rate = 40;
  vector.sound[0] = SoundDefinition{SOUND_TYPE_YM3812, two_ym3812};
  vector.sound[1] = SoundDefinition{SOUND_TYPE_CUSTOM, nullptr};
  vector.sound[2] = SoundDefinition{99, nullptr};

  const RomModule parent_roms[] = {ROM_REGION(0x100000),
                                   ROM_LOAD_EVEN("%s-p1.bin", 0, 0x10000, 0x12345678),
                                   ROM_CONTINUE(0x20000, 0x10000),
                                   ROM_CONTINUE(0x40000, 0x8000),
                                   ROM_LOAD("p2.bin", 0x60000, 0x1000, 0xabcdef01),
                                   ROM_CONTINUE(0x62000, 0x1000),
                                   ROM_RELOAD(0x70000, 0x800),
                                   ROM_REGION(0x1000),
                                   ROM_LOAD("100%%.bin", 0, 0x10, 0),
                                   ROM_END};
  const InputPort parent_inputs[] = {
      PORT_START
      PORT_BIT(0x01, 0, IPT_JOYSTICK_UP | IPF_4WAY)
      PORT_BIT(0x02, 0, IPT_BUTTON2 | IPF_PLAYER2)
      PORT_BIT(0x04, 0, IPT_BUTTON4)
      PORT_BIT(0x08, 0, IPT_COIN2)
      PORT_DIPNAME(0x10, 0x10, "Demo sounds")
      PORT_DIPSETTING(0x10, "Off")
      INPUT_PORTS_END
  GameDefinition parent{};
  parent.clone_of = &bios;
  parent.name = "tpar";
  parent.description = "The \"Parent\"\tGame";
  parent.year = "19??";
  parent.manufacturer = "SNK";
  parent.credits = "A\\B";
  parent.machine = &raster;
  parent.rom_list = parent_roms;
  parent.input_ports = parent_inputs;
  parent.hiscore_restore = [] { return 0; };
  parent.hiscore_store = [] {};

  const RomModule clone_roms[] = {ROM_REGION(0x1000), ROM_LOAD("%s", 0, 0x10, 0x1),
                                  ROM_LOAD("", 0x10, 0x20, 0x2),
                                  ROM_LOAD("x%n%d.bin", 0x30, 0x10, 0x3),  // never a format
                                  ROM_END};
  const char* const clone_samples[] = {"*shared", "a.sam", "", "b.sam", "a.sam", "*shared", nullptr};
  GameDefinition clone{};
  clone.clone_of = &parent;
  clone.name = "tkid";
  clone.year = "";
  clone.flags = GAME_NOT_WORKING | GAME_IMPERFECT_COLORS;
  clone.machine = &vector;
  clone.rom_list = clone_roms;
  clone.sample_files = clone_samples;
  clone.orientation = ORIENTATION_SWAP_XY;

  EXPECT_EQ(written([&](FILE* f) { listinfo_write_game(f, &parent); }),
            "game (\n"
            "\tname tpar\n"
            "\tdescription \"The \\\"Parent\\\"\\tGame\"\n"
            "\tmanufacturer \"SNK\"\n"
            "\tromof neogeo\n"
            "\trom ( name tpar-p1.bin size 163840 crc 12345678 )\n"
            "\trom ( name p2.bin size 2048 crc abcdef01 )\n"
            "\trom ( name 100%.bin size 16 crc 00000000 )\n"
            "\tchip ( type cpu name " + std::string(cpu_model_name(CPU_M68000)) + " clock 12000000 )\n"
            "\tchip ( type audio name " + cpu_model_name(CPU_Z80) + " clock 4000000 )\n"
            "\tchip ( type audio name YM-2610 clock 8000000 )\n"
            "\tvideo ( screen raster x 304 y 224 colors 4096 freq 60 )\n"
            "\tinput ( players 2 control joy4way buttons 4 coins 2 )\n"
            "\tdriver ( status good color good hiscore good colordeep 16 credits \"A\\\\B\" )\n"
            ")\n\n");
  EXPECT_EQ(written([&](FILE* f) { listinfo_write_game(f, &clone); }),
            "game (\n"
            "\tname tkid\n"
            "\tyear \n"
            "\tcloneof tpar\n"
            "\tromof tpar\n"
            "\trom ( name tkid size 16 crc 00000001 )\n"
            "\trom ( size 32 crc 00000002 )\n"
            "\trom ( name x%n%d.bin size 16 crc 00000003 )\n"
            "\tsampleof shared\n"
            "\tsample a.sam\n"
            "\tsample b.sam\n"
            "\tsampleof ym3812\n"
            "\tsample bassdrum.sam\n"
            "\tsample snardrum.sam\n"
            "\tsample tomtom.sam\n"
            "\tsample topcmbal.sam\n"
            "\tsample hihat.sam\n"
            "\tchip ( type cpu name " + std::string(cpu_model_name(CPU_M6800)) + " clock 1500000 )\n"
            "\tchip ( type audio name YM-3812 clock 3600000 )\n"
            "\tchip ( type audio name YM-3812 clock 3600000 )\n"
            "\tchip ( type audio name Custom )\n"
            "\tchip ( type audio name unknown )\n"
            "\tvideo ( screen vector colors 256 freq 40 )\n"
            "\tinput ( players 0 )\n"
            "\tdriver ( status preliminary color imperfect hiscore preliminary colordeep 8 credits \"\" )\n"
            ")\n\n");

  // The swap exchanges the raster sizes; a record that names itself has no parent.
  parent.orientation = ORIENTATION_SWAP_XY;
  parent.clone_of = &parent;
  parent.flags = GAME_WRONG_COLORS | GAME_IMPERFECT_COLORS;
  std::string block = written([&](FILE* f) { listinfo_write_game(f, &parent); });
  EXPECT_NE(block.find("\tvideo ( screen raster x 224 y 304 "), std::string::npos);
  EXPECT_EQ(block.find("romof"), std::string::npos);
  EXPECT_NE(block.find(" color preliminary "), std::string::npos);
}

TEST(Info, InputSummaries) {
  using Ports = std::vector<InputPort>;
  auto bit = [](uint32_t type) { return InputPort{1, 0, type, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT}; };
  const InputPort end{0, 0, IPT_END, nullptr, 0, 0};
  struct Case {
    Ports ports;
    const char* line;
  } cases[] = {
      {{}, "\tinput ( players 0 )\n"},
      {{bit(IPT_PORT), bit(IPT_BUTTON1 | IPF_PLAYER2), bit(IPT_BUTTON4)},
       "\tinput ( players 2 buttons 4 )\n"},
      {{bit(IPT_JOYSTICK_LEFT), bit(IPT_JOYSTICKLEFT_UP | IPF_4WAY)},
       "\tinput ( players 1 control doublejoy4way )\n"},
      {{bit(IPT_TRACKBALL_Y | IPF_PLAYER4), bit(IPT_COIN4)},
       "\tinput ( players 4 control trackball coins 4 )\n"},
      {{bit(IPT_PADDLE)}, "\tinput ( players 1 control paddle )\n"},
      {{bit(IPT_DIAL)}, "\tinput ( players 1 control dial )\n"},
      {{bit(IPT_JOYSTICK_RIGHT)}, "\tinput ( players 1 control joy8way )\n"},
      // An analog entry: its extension's delta bits are not a player number.
      {{bit(IPT_AD_STICK_X), bit(IPT_EXTENSION | (3u << 16))}, "\tinput ( players 1 control stick )\n"},
      {{bit(IPT_BUTTON8 | IPF_PLAYER3), bit(IPT_START1)}, "\tinput ( players 3 buttons 8 )\n"},
  };
  for (Case& c : cases) {
    c.ports.push_back(end);
    GameDefinition g{};
    g.input_ports = c.ports.data();
    EXPECT_EQ(written([&](FILE* f) { listinfo_write_input(f, &g); }), c.line);
  }
  GameDefinition none{};
  EXPECT_EQ(written([&](FILE* f) { listinfo_write_input(f, &none); }), "\tinput ( players 0 )\n");
}

TEST(Info, WholeListThenTheResourceBlocks) {
  GameDefinition a{}, b{};
  a.name = "ta";
  b.name = "tb";
  const GameDefinition* list[] = {&a, &b, nullptr};
  const std::string resources =
      "resource (\n\tname neogeo\n\tdescription \"Neo Geo BIOS\"\n"
      "\trom ( name neo-geo.rom size 131072 crc 9036d879 )\n"
      "\trom ( name ng-sm1.rom size 131072 crc 97cf998b )\n"
      "\trom ( name ng-sfix.rom size 131072 crc 354029fc )\n"
      ")\n\n"
      "resource (\n\tname ym3812\n\tdescription \"YM-3812 samples\"\n"
      "\tsample bassdrum.sam\n\tsample snardrum.sam\n\tsample tomtom.sam\n"
      "\tsample topcmbal.sam\n\tsample hihat.sam\n"
      ")\n\n";
  const std::string bare =
      "\tinput ( players 0 )\n"
      "\tdriver ( status good color good hiscore preliminary colordeep 8 credits \"\" )\n)\n\n";
  EXPECT_EQ(written([&](FILE* f) { listinfo_write_all(f, list); }),
            "game (\n\tname ta\n" + bare + "game (\n\tname tb\n" + bare + resources);
  EXPECT_EQ(written([](FILE* f) { listinfo_write_all(f, nullptr); }), resources);
}

}  // namespace
