// The Neo-Geo system's game and machine definitions, as far as the core
// needs them to choose and start a game: the BIOS record, the four machines
// and the built-in list of 110 games and two placeholders. The board's memory
// maps, handlers, ROM lists and video are filled in by the Neo-Geo system.
#include "drivers/neogeo.h"

#include <strings.h>

#include <cstdio>

#include "run_options.h"
#include "sound/sndintrf.h"

namespace {

constexpr CpuDefinition neogeo_68000(InterruptFunction irq, int irq_count) {
  return CpuDefinition{.type_and_flags = CPU_M68000,
                       .clock = 12000000,
                       .memory_region = 0,
                       .read_map = nullptr,
                       .write_map = nullptr,
                       .port_read_map = nullptr,
                       .port_write_map = nullptr,
                       .vblank_irq_gen = irq,
                       .vblank_irq_count = irq_count,
                       .periodic_irq_gen = nullptr,
                       .periodic_irq_rate = 0,
                       .reset_arg = nullptr};
}

constexpr CpuDefinition neogeo_z80() {
  return CpuDefinition{.type_and_flags = CPU_Z80 | CPU_AUDIO_CPU | CPU_16BIT_PORT,
                       .clock = 6000000,
                       .memory_region = 5,
                       .read_map = nullptr,
                       .write_map = nullptr,
                       .port_read_map = nullptr,
                       .port_write_map = nullptr,
                       .vblank_irq_gen = nullptr,
                       .vblank_irq_count = 0,
                       .periodic_irq_gen = nullptr,
                       .periodic_irq_rate = 0,
                       .reset_arg = nullptr};
}

constexpr MachineDefinition neogeo_machine(uint32_t screen_flags, int irq_count) {
  MachineDefinition m{};
  m.cpu[0] = neogeo_68000(nullptr, irq_count);
  m.cpu[1] = neogeo_z80();
  m.frame_rate = 60;
  m.vblank_duration = 0;
  m.frame_slice_count = 1;
  m.bitmap_width = 320;
  m.bitmap_height = 256;
  m.visible_rect = ClipRect{8, 311, 0, 223};
  m.color_count = 4096;
  m.color_lookup_length = 4096;
  m.screen_flags = screen_flags;
  m.sound_flags = SOUND_SUPPORTS_STEREO;
  m.sound[0] = SoundDefinition{SOUND_TYPE_YM2610, nullptr};
  return m;
}

constinit MachineDefinition neogeo_mgd2_machine = neogeo_machine(VIDEO_MODIFIES_PALETTE, 1);
constinit MachineDefinition neogeo_mvs_machine = neogeo_machine(VIDEO_MODIFIES_PALETTE, 1);
constinit MachineDefinition neogeo_mvs16_machine = neogeo_machine(VIDEO_MODIFIES_PALETTE | VIDEO_SUPPORTS_16BIT, 1);
constinit MachineDefinition neogeo_raster_machine = neogeo_machine(VIDEO_MODIFIES_PALETTE, 260);

constexpr const char* neogeo_credits = "The VELT team";

constexpr GameDefinition game(const char* name, const char* description, const char* year,
                    const char* manufacturer, MachineDefinition* machine,
                    const GameDefinition* parent) {
  GameDefinition g{};
  g.source_path = "src/drivers/neogeo";
  g.clone_of = parent;
  g.name = name;
  g.description = description;
  g.year = year;
  g.manufacturer = manufacturer;
  g.credits = neogeo_credits;
  g.machine = machine;
  return g;
}

// Not in the list and not runnable: the parent whose files every game may use.
constinit GameDefinition neogeo_bios = [] {
  GameDefinition g = game("neogeo", "NeoGeo BIOS - NOT A REAL DRIVER", "19??", "SNK",
                          &neogeo_mvs_machine, nullptr);
  g.credits = "The BIOS record; not to be listed.";
  return g;
}();

constinit GameDefinition neogeo_games[DRIVER_COUNT] = {
    game("ridhero", "Riding Hero", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("bstars", "Baseball Stars Professional", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("lbowling", "League Bowling", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("superspy", "Super Spy", "1990", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("2020bb", "2020 Super Baseball", "1991", "SNK / Pallas", &neogeo_mgd2_machine, &neogeo_bios),
    game("alpham2", "Alpha Mission 2 / ASD Last Guardian 2", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("eightman", "Eight Man", "1991", "SNK / Pallas", &neogeo_mgd2_machine, &neogeo_bios),
    game("fatfury1", "Fatal Fury - King of Fighters / Garou Densetsu", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("burningf", "Burning Fight", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("kotm", "King of the Monsters", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("gpilots", "Ghost Pilots", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("lresort", "Last Resort", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("fbfrenzy", "Football Frenzy", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("mutnat", "Mutation Nation", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("aof", "Art of Fighting / Ryuu Ko No Ken", "1992", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("3countb", "3 Count Bout / Fire Suplex", "1993", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("ncombat", "Ninja Combat", "1990", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("crsword", "Crossed Swords", "1991", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("trally", "Thrash Rally", "1991", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("sengoku", "Sengoku", "1991", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("ncommand", "Ninja Commando", "1992", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("wh1", "World Heroes", "1992", "Alpha Denshi Co", &neogeo_mgd2_machine, &neogeo_bios),
    game("sengoku2", "Sengoku 2", "1993", "SNK", &neogeo_mgd2_machine, &neogeo_bios),
    game("androdun", "Andro Dunos", "1992", "Visco", &neogeo_mgd2_machine, &neogeo_bios),
    game("minasan", "Mina Sanno Okagesama Desu! Dai Sugoroku Taikai", "1990", "Monolith Corp.", &neogeo_mgd2_machine, &neogeo_bios),
    game("bakatono", "Baka Tonosama Maajan Manyuuki", "1991", "Monolith Corp.", &neogeo_mgd2_machine, &neogeo_bios),
    game("bjourney", "Blues Journey / Raguy", "1990", "Alpha Denshi Co", &neogeo_mvs_machine, &neogeo_bios),
    game("maglord", "Magician Lord", "1990", "Alpha Denshi Co", &neogeo_mvs_machine, &neogeo_bios),
    game("maglordh", "Magician Lord (Home version)", "1990", "Alpha Denshi Co", &neogeo_mvs_machine, &neogeo_games[27]),
    game("janshin", "Janshin Densetsu - Quest of Jongmaster", "1994", "Aicom", &neogeo_mvs_machine, &neogeo_bios),
    game("pulstar", "Pulstar", "1995", "Aicom", &neogeo_mvs_machine, &neogeo_bios),
    game("blazstar", "Blazing Star", "1998", "Yumekobo", &neogeo_mvs16_machine, &neogeo_bios),
    game("pbobble", "Puzzle Bobble / Bust-A-Move", "1994", "Taito", &neogeo_mvs_machine, &neogeo_bios),
    game("puzzledp", "Puzzle de Pon", "1995", "Taito (Visco license)", &neogeo_mvs_machine, &neogeo_bios),
    game("puzzldpr", "Puzzle de Pon R", "1997", "Taito (Visco license)", &neogeo_mvs_machine, &neogeo_games[33]),
    game("pspikes2", "Power Spikes 2", "1994", "Video System Co.", &neogeo_mvs_machine, &neogeo_bios),
    game("sonicwi2", "Aero Fighters 2 / Sonic Wings 2", "1994", "Video System Co.", &neogeo_mvs_machine, &neogeo_bios),
    game("sonicwi3", "Aero Fighters 3 / Sonic Wings 3", "1995", "Video System Co.", &neogeo_mvs_machine, &neogeo_bios),
    game("goalx3", "Goal! Goal! Goal!", "1995", "Visco", &neogeo_mvs_machine, &neogeo_bios),
    game("neodrift", "Neo Drift Out - New Technology", "1996", "Visco", &neogeo_mvs_machine, &neogeo_bios),
    game("neomrdo", "Neo Mr Do!", "1996", "Visco", &neogeo_mvs_machine, &neogeo_bios),
    game("breakers", "Breakers", "1996", "Visco", &neogeo_mvs16_machine, &neogeo_bios),
    game("spinmast", "Spinmaster / Miracle Adventure", "1993", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("karnovr", "Karnov's Revenge / Fighter's History Dynamite", "1994", "Data East Corporation", &neogeo_mvs16_machine, &neogeo_bios),
    game("wjammers", "Wind Jammers / Flying Power Disc", "1994", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("strhoops", "Street Hoop / Street Slam / Dunk Dream", "1994", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("magdrop2", "Magical Drop 2 / Toretate Zoukangou 2", "1996", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("magdrop3", "Magical Drop 3 / Toretate Zoukangou III", "1997", "Data East Corporation", &neogeo_mvs_machine, &neogeo_bios),
    game("mslug", "Metal Slug", "1996", "Nazca", &neogeo_mvs_machine, &neogeo_bios),
    game("turfmast", "Neo Turf Masters / Big Tournament Golf", "1996", "Nazca", &neogeo_mvs_machine, &neogeo_bios),
    game("kabukikl", "Kabuki Klash / Far East of Eden", "1995", "Hudson", &neogeo_mvs_machine, &neogeo_bios),
    game("panicbom", "Panic Bomber", "1994", "Eighting / Hudson", &neogeo_mvs_machine, &neogeo_bios),
    game("neobombe", "Neo Bomberman", "1997", "Hudson", &neogeo_mvs_machine, &neogeo_bios),
    game("wh2", "World Heroes 2", "1993", "ADK", &neogeo_mvs_machine, &neogeo_bios),
    game("wh2j", "World Heroes 2 Jet", "1994", "ADK/SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("aodk", "Aggressors of Dark Kombat / Tougai Gan San", "1994", "ADK/SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("whp", "World Heroes Perfect", "1995", "ADK/SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("ninjamas", "Ninja Master's", "1996", "ADK/SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("overtop", "Overtop", "1996", "ADK", &neogeo_mvs_machine, &neogeo_bios),
    game("twinspri", "Twinkle Star Sprites", "1996", "ADK", &neogeo_mvs16_machine, &neogeo_bios),
    game("stakwin", "Stakes Winner", "1995", "Saurus", &neogeo_mvs_machine, &neogeo_bios),
    game("stakwin2", "Stakes Winner 2", "1996", "Saurus", &neogeo_mvs_machine, &neogeo_bios),
    game("ragnagrd", "Operation Ragnagard / Shin Oh Ken", "1996", "Saurus", &neogeo_mvs16_machine, &neogeo_bios),
    game("shocktro", "Shock Troopers", "1997", "Saurus", &neogeo_mvs_machine, &neogeo_bios),
    game("tws96", "Tecmo World Soccer 96", "1996", "Tecmo", &neogeo_mvs_machine, &neogeo_bios),
    game("zedblade", "Zed Blade / Operation Ragnarok", "1994", "NMK", &neogeo_mvs_machine, &neogeo_bios),
    game("doubledr", "Double Dragon (Neo Geo)", "1995", "Technos", &neogeo_mvs_machine, &neogeo_bios),
    game("gowcaizr", "Voltage Fighter Gowcaizer", "1995", "Technos", &neogeo_mvs_machine, &neogeo_bios),
    game("galaxyfg", "Galaxy Fight - Universal Warriors", "1995", "Sunsoft", &neogeo_mvs_machine, &neogeo_bios),
    game("wakuwak7", "Waku Waku 7", "1996", "Sunsoft", &neogeo_mvs16_machine, &neogeo_bios),
    game("viewpoin", "Viewpoint", "1992", "Sammy", &neogeo_mvs_machine, &neogeo_bios),
    game("gururin", "Gururin", "1994", "Face", &neogeo_mvs_machine, &neogeo_bios),
    game("miexchng", "Money Puzzle Exchanger", "1997", "Face", &neogeo_mvs_machine, &neogeo_bios),
    game("marukodq", "Maruko Deluxe Quiz", "1995", "Takara", &neogeo_mvs_machine, &neogeo_bios),
    game("nam1975", "NAM 1975", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("joyjoy", "Puzzled / Joy Joy Kid", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("mahretsu", "Mahjong Kyo Retsuden", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("cyberlip", "Cyber-Lip", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("tpgolf", "Top Player's Golf", "1990", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("legendos", "Legend of Success Joe / Ashita No Joe Densetsu", "1991", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("socbrawl", "Soccer Brawl", "1991", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("roboarmy", "Robo Army", "1991", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("fatfury2", "Fatal Fury 2", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("bstars2", "Baseball Stars 2", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("ssideki", "Super Sidekicks", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kotm2", "King of the Monsters 2", "1992", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("samsho", "Samurai Shodown / Samurai Spirits", "1993", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("fatfursp", "Fatal Fury Special", "1993", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("fatfury3", "Fatal Fury 3", "1995", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("tophuntr", "Top Hunter", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("savagere", "Savage Reign", "1995", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("kof94", "The King of Fighters '94", "1994", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("aof2", "Art of Fighting 2 / Ryuu Ko No Ken 2", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("ssideki2", "Super Sidekicks 2 - The World Championship", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("samsho2", "Samurai Shodown 2 / Samurai Spirits 2", "1994", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("ssideki3", "Super Sidekicks 3 - The Next Glory", "1995", "SNK", &neogeo_raster_machine, &neogeo_bios),
    game("samsho3", "Samurai Shodown 3 / Samurai Spirits 3", "1995", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kof95", "The King of Fighters '95", "1995", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("rbff1", "Real Bout Fatal Fury", "1995", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("aof3", "Art of Fighting 3 / Ryuu Ko No Ken 3", "1996", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kof96", "The King of Fighters '96", "1996", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("samsho4", "Samurai Shodown 4 / Samurai Spirits 4", "1996", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("rbffspec", "Real Bout Fatal Fury Special", "1996", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("kizuna", "Kizuna Encounter Super Tag Battle", "1996", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("ssideki4", "Super Sidekicks 4 - Ultimate 11", "1996", "SNK", &neogeo_raster_machine, &neogeo_bios),
    game("kof97", "The King of Fighters '97", "1997", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("lastblad", "Last Blade / Gekka No Kenshi", "1997", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("mslug2", "Metal Slug 2", "1998", "SNK", &neogeo_mvs_machine, &neogeo_bios),
    game("rbff2", "Real Bout Fatal Fury 2 - The Newcomers", "1998", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("kof98", "The King of Fighters '98", "1998", "SNK", &neogeo_mvs16_machine, &neogeo_bios),
    game("dummy", "Dummy entry for dynamic driver loading ...", "1998", "Dummy entry for company name", &neogeo_mvs_machine, &neogeo_bios),
    game("dummymgd", "Dummy entry for dynamic driver loading ...", "1998", "Dummy entry for company name", &neogeo_mgd2_machine, &neogeo_bios),
};

}  // namespace

const GameDefinition* drivers[DRIVER_COUNT + 1] = {
#define D(n) &neogeo_games[n]
    D(0), D(1), D(2), D(3), D(4), D(5), D(6), D(7), D(8), D(9), D(10), D(11), D(12), D(13), D(14),
    D(15), D(16), D(17), D(18), D(19), D(20), D(21), D(22), D(23), D(24), D(25), D(26), D(27),
    D(28), D(29), D(30), D(31), D(32), D(33), D(34), D(35), D(36), D(37), D(38), D(39), D(40),
    D(41), D(42), D(43), D(44), D(45), D(46), D(47), D(48), D(49), D(50), D(51), D(52), D(53),
    D(54), D(55), D(56), D(57), D(58), D(59), D(60), D(61), D(62), D(63), D(64), D(65), D(66),
    D(67), D(68), D(69), D(70), D(71), D(72), D(73), D(74), D(75), D(76), D(77), D(78), D(79),
    D(80), D(81), D(82), D(83), D(84), D(85), D(86), D(87), D(88), D(89), D(90), D(91), D(92),
    D(93), D(94), D(95), D(96), D(97), D(98), D(99), D(100), D(101), D(102), D(103), D(104), D(105),
    D(106), D(107), D(108), D(109), D(110), D(111),
#undef D
    nullptr};

int driver_index_by_name(const char* short_name) {
  for (int i = 0; drivers[i]; ++i)
    if (strcasecmp(drivers[i]->name, short_name) == 0) return i;
  return -1;
}

int neogeo_drv_disabled(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (strcasecmp(argv[i], "-olddrv") == 0) return 1;
  return 0;
}

int neogeo_drv_load(int* game_index) {
  FILE* f = std::fopen("neogeo.drv", "r");
  if (!f) {
    std::printf("Cannot open neogeo.drv.\n");
    return -1;
  }
  std::fclose(f);
  // The definition-file reader comes with the board; until then no entry is found.
  (void)game_index;
  return -1;
}

void neogeo_cpu_clock_apply() {
  if (Machine->machine) Machine->machine->cpu[0].clock = options.clock * 1000000;
}

void neogeo_force_16bit_video() {
  if (Machine->machine) Machine->machine->screen_flags |= VIDEO_SUPPORTS_16BIT;
}

namespace {
int autofire_phase;
}

void neogeo_autofire_tick(uint16_t port_values[16]) {
  // Ports 11-14 hold the "Autofire A".."D" switches; buttons A-D are bits
  // 4-7 of the player ports 0 and 1, low while held.
  autofire_phase ^= 1;
  if (!autofire_phase) return;
  for (int button = 0; button < 4; ++button) {
    if (!(port_values[11 + button] & 1)) continue;
    uint16_t bit = static_cast<uint16_t>(0x10 << button);
    for (int player = 0; player < 2; ++player)
      if (!(port_values[player] & bit)) port_values[player] |= bit;
  }
}

namespace {
struct AltRomImage {
  char name[20];
  uint32_t length_word;
};
AltRomImage alt_rom_queue[30];
int alt_rom_count;
}  // namespace

void neogeo_alt_rom_list_add(const char* file_name, uint32_t length_word) {
  if (alt_rom_count >= 30) {
    std::printf("Too many roms.\n");
    return;
  }
  AltRomImage& image = alt_rom_queue[alt_rom_count++];
  std::snprintf(image.name, sizeof image.name, "%s", file_name);
  image.length_word = length_word;
}

int neogeo_alt_rom_queue_length() { return alt_rom_count; }

// The interleaving loader itself comes with the board's sprite handling.
void neogeo_sprite_rom_interleave_load() { alt_rom_count = 0; }
void neogeo_sprite_rom_interleave_load_halves() { alt_rom_count = 0; }
