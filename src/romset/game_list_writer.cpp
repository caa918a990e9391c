// Game list writer; see game_list_writer.h.
#include "romset/game_list_writer.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "cpuintrf.h"
#include "input/input_ports.h"
#include "romset/rom_loader.h"
#include "sound/sndintrf.h"

namespace {

// Writes the game list as text straight to the given FILE, one block for each game, and keeps no
// state between calls. listinfo_write_all walks the list and hands each game to
// listinfo_write_game, which opens the block, writes the title lines itself and calls the piece
// writers in a fixed order before it closes the block. Each piece ends its own lines, so the order
// of the calls is the order of the output. Titles and credits pass through listinfo_write_quoted,
// while short names and file names go out bare. Null texts become empty strings here before they
// reach "%s" or strcmp.
const char* text(const char* s) { return s ? s : ""; }

// A parent that is not the game itself (a record may name itself).
const GameDefinition* info_parent(const GameDefinition* game) {
  // A null clone_of also comes out as null, so callers need only one test for both cases.
  return game->clone_of != game ? game->clone_of : nullptr;
}

// Empty text passes, since no character fails. The cast keeps isdigit defined for bytes above 0x7f
// where char is signed.
bool info_digits_only(const char* s) {
  for (; *s; ++s)
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

// A ROM file name may hold "%s" for the game's short name (and "%%" for a
// percent sign). Only those two are expanded: the name is never used as a
// format, since a name can come from outside the program.
std::string info_rom_display_name(const char* file_name, const char* short_name) {
  std::string out;
  for (const char* p = file_name; *p; ++p) {
    // Reading p[1] is within bounds even at the last character, where it is the terminator. With
    // the short name "abc", "%s.1a" gives "abc.1a" and "50%%.bin" gives "50%.bin"; a percent sign
    // before anything else is copied as it stands.
    if (p[0] == '%' && p[1] == 's') {
      out += short_name;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Shared by the game blocks and the ym3812 resource block, so that both list the same names.
constexpr const char* info_drum_samples[] = {"bassdrum.sam", "snardrum.sam", "tomtom.sam",
                                             "topcmbal.sam", "hihat.sam"};

void info_write_drum_samples(FILE* out) {
  for (const char* name : info_drum_samples) std::fprintf(out, "\tsample %s\n", name);
}

}  // namespace

void listinfo_write_quoted(FILE* out, const char* s) {
  std::fputc('"', out);
  // Bytes are read unsigned so that those from 0x80 up compare as 128 to 255 and take the hex form
  // (0xe9 becomes \xe9) instead of turning negative.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text(s)); *p; ++p) {
    unsigned c = *p;
    switch (c) {
      case 7: std::fputs("\\a", out); break;
      case 8: std::fputs("\\b", out); break;
      case 9: std::fputs("\\t", out); break;
      case 10: std::fputs("\\n", out); break;
      case 11: std::fputs("\\v", out); break;
      case 12: std::fputs("\\f", out); break;
      case 13: std::fputs("\\r", out); break;
      case '"': std::fputs("\\\"", out); break;
      case '\\': std::fputs("\\\\", out); break;
      default:
        if (c >= 0x20 && c <= 0x7f)
          std::fputc(static_cast<int>(c), out);
        else
          std::fprintf(out, "\\x%2x", c);
        break;
    }
  }
  std::fputc('"', out);
}

void listinfo_write_roms(FILE* out, const GameDefinition* game) {
  if (const GameDefinition* parent = info_parent(game))
    std::fprintf(out, "\tromof %s\n", text(parent->name));
  const RomModule* e = game->rom_list;
  if (e == nullptr) return;
  // Region entries are passed over; an image's continuations and reloads
  // follow it and belong to its line.
  while (!rom_is_end(e)) {
    if (!rom_is_image(e)) {
      ++e;
      continue;
    }
    // The name and CRC come from this first entry, as e moves on past the group.
    const RomModule* image = e;
    int64_t size = rom_count(e);
    // A continuation adds to the size, but a reload starts it again because it reads the same file
    // from the beginning. An image of 0x4000 with a continuation of 0x4000 and a reload of 0x8000
    // gives 0x8000, not 0x10000.
    for (++e; !rom_is_end(e) && (rom_is_continue(e) || rom_is_reload(e)); ++e)
      size = rom_is_reload(e) ? rom_count(e) : size + rom_count(e);
    std::string name = info_rom_display_name(image->name, text(game->name));
    std::fputs("\trom (", out);
    if (!name.empty()) std::fprintf(out, " name %s", name.c_str());
    std::fprintf(out, " size %lld crc %08x )\n", static_cast<long long>(size),
                 static_cast<unsigned>(image->crc));
  }
}

void listinfo_write_samples(FILE* out, const GameDefinition* game) {
  const char* const* list = game->sample_files;
  if (list != nullptr && list[0] != nullptr) {
    int first = 0;
    // A leading "*" marks a shared set, not a file, so the listing starts at index 1. The sampleof
    // line is left out when the shared set bears the game's own name.
    if (list[0][0] == '*') {
      first = 1;
      if (std::strcmp(list[0] + 1, text(game->name)) != 0)
        std::fprintf(out, "\tsampleof %s\n", list[0] + 1);
    }
    for (int i = first; list[i] != nullptr; ++i) {
      if (list[i][0] == '\0') continue;
      bool repeated = false;
      // A name is written only at its first place in the list: a, b, a gives a, b.
      for (int j = 0; j < i && !repeated; ++j) repeated = std::strcmp(list[i], list[j]) == 0;
      if (!repeated) std::fprintf(out, "\tsample %s\n", list[i]);
    }
  }
  // The YM-3812 plays its drums from a shared sample set.
  const MachineDefinition* m = game->machine;
  if (m == nullptr) return;
  // Returning at the first match writes the drum block once, even when several sound entries are
  // of this type.
  for (const SoundDefinition& s : m->sound) {
    if (s.chip_type == SOUND_TYPE_YM3812) {
      std::fputs("\tsampleof ym3812\n", out);
      info_write_drum_samples(out);
      return;
    }
  }
}

void listinfo_write_chips(FILE* out, const GameDefinition* game) {
  const MachineDefinition* m = game->machine;
  if (m == nullptr) return;
  for (const CpuDefinition& c : m->cpu) {
    // A zero type marks an unused processor slot.
    if (c.type_and_flags == 0) continue;
    std::fprintf(out, "\tchip ( type %s name %s clock %d )\n",
                 (c.type_and_flags & CPU_AUDIO_CPU) ? "audio" : "cpu",
                 text(cpu_model_name(static_cast<int>(c.type_and_flags))), c.clock);
  }
  for (const SoundDefinition& s : m->sound) {
    if (s.chip_type == SOUND_TYPE_NONE) continue;
    int count = sound_chip_count(&s);
    // A chip that reports no count still gets one line; a count of 2 gives two identical lines.
    if (count == 0) count = 1;
    int clock = sound_chip_clock(&s);
    for (int i = 0; i < count; ++i) {
      std::fprintf(out, "\tchip ( type audio name %s", text(sound_chip_name(&s)));
      if (clock != 0) std::fprintf(out, " clock %d", clock);
      std::fputs(" )\n", out);
    }
  }
}

void listinfo_write_input(FILE* out, const GameDefinition* game) {
  // These hold the highest number met, not how many entries there are: a list with only button 3
  // reports 3 buttons.
  int players = 0, buttons = 0, coins = 0;
  const char* control = nullptr;
  // The mask is needed because type also carries flag bits, which would otherwise hide the end
  // mark. Null ports skip the loop and give "players 0".
  for (const InputPort* p = game->input_ports; p != nullptr && (p->type & IPT_KIND_MASK) != IPT_END;
       ++p) {
    uint32_t kind = p->type & IPT_KIND_MASK;
    bool four_way = (p->type & IPF_4WAY) != 0;
    // An analog entry's extension keeps its delta where others keep the player.
    if (kind != IPT_EXTENSION) {
      // The field counts from 0, so a value of 1 is player 2, and an entry with no player bits
      // counts for player 1.
      int player = static_cast<int>((p->type & IPF_PLAYER_MASK) >> 16) + 1;
      if (player > players) players = player;
    }
    // Each matching entry overwrites control, so the last one in the list decides when a game has
    // several kinds.
    if (kind >= IPT_JOYSTICK_UP && kind <= IPT_JOYSTICK_RIGHT)
      control = four_way ? "joy4way" : "joy8way";
    else if (kind >= IPT_JOYSTICKRIGHT_UP && kind <= IPT_JOYSTICKLEFT_RIGHT)
      control = four_way ? "doublejoy4way" : "doublejoy8way";
    else if (kind == IPT_PADDLE)
      control = "paddle";
    else if (kind == IPT_DIAL)
      control = "dial";
    else if (kind == IPT_TRACKBALL_X || kind == IPT_TRACKBALL_Y)
      control = "trackball";
    else if (kind == IPT_AD_STICK_X || kind == IPT_AD_STICK_Y)
      control = "stick";
    else if (kind >= IPT_BUTTON1 && kind <= IPT_BUTTON8 && int(kind - 14) > buttons)
      buttons = static_cast<int>(kind - 14);
    else if (kind >= IPT_COIN1 && kind <= IPT_COIN4 && int(kind - 30) > coins)
      coins = static_cast<int>(kind - 30);
  }
  std::fprintf(out, "\tinput ( players %d", players);
  if (control) std::fprintf(out, " control %s", control);
  if (buttons) std::fprintf(out, " buttons %d", buttons);
  if (coins) std::fprintf(out, " coins %d", coins);
  std::fputs(" )\n", out);
}

void listinfo_write_driver(FILE* out, const GameDefinition* game) {
  uint32_t flags = game->flags;
  const MachineDefinition* m = game->machine;
  // When both colour flags are set, the wrong-colours one wins. The hiscore is good only with both
  // a restore and a store routine, and a game without a machine reports a depth of 8. The line
  // stays open for the quoted credits.
  std::fprintf(out, "\tdriver ( status %s color %s hiscore %s colordeep %d credits ",
               (flags & GAME_NOT_WORKING) ? "preliminary" : "good",
               (flags & GAME_WRONG_COLORS)       ? "preliminary"
               : (flags & GAME_IMPERFECT_COLORS) ? "imperfect"
                                                 : "good",
               game->hiscore_restore && game->hiscore_store ? "good" : "preliminary",
               m && (m->screen_flags & VIDEO_SUPPORTS_16BIT) ? 16 : 8);
  // Null credits still give an empty pair of quotes, since the keyword is already written.
  listinfo_write_quoted(out, game->credits);
  std::fputs(" )\n", out);
}

void listinfo_write_game(FILE* out, const GameDefinition* game) {
  std::fputs("game (\n", out);
  std::fprintf(out, "\tname %s\n", text(game->name));
  if (game->description) {
    std::fputs("\tdescription ", out);
    listinfo_write_quoted(out, game->description);
    std::fputs("\n", out);
  }
  // The year goes out unquoted, so one such as "198?" is left out altogether.
  if (game->year && info_digits_only(game->year)) std::fprintf(out, "\tyear %s\n", game->year);
  if (game->manufacturer) {
    std::fputs("\tmanufacturer ", out);
    listinfo_write_quoted(out, game->manufacturer);
    std::fputs("\n", out);
  }
  const GameDefinition* parent = info_parent(game);
  // A game whose parent is the BIOS set is no clone and gets no cloneof line, though
  // listinfo_write_roms still names that parent in romof.
  if (parent && std::strcmp(text(parent->name), "neogeo") != 0)
    std::fprintf(out, "\tcloneof %s\n", text(parent->name));
  listinfo_write_roms(out, game);
  listinfo_write_samples(out, game);
  listinfo_write_chips(out, game);
  if (const MachineDefinition* m = game->machine) {
    std::fputs("\tvideo (", out);
    if (m->screen_flags & VIDEO_TYPE_VECTOR) {
      std::fputs(" screen vector", out);
    } else {
      // Both bounds are inclusive, hence the 1: 0 to 287 is 288 wide. Widening to 64 bits first
      // keeps the subtraction from overflowing an int.
      int64_t x = int64_t(m->visible_rect.max_x) - m->visible_rect.min_x + 1;
      int64_t y = int64_t(m->visible_rect.max_y) - m->visible_rect.min_y + 1;
      // The size is given as the player sees it: 288 by 224 on a turned screen becomes x 224 y
      // 288.
      if (game->orientation & ORIENTATION_SWAP_XY) std::swap(x, y);
      std::fprintf(out, " screen raster x %lld y %lld", static_cast<long long>(x),
                   static_cast<long long>(y));
    }
    std::fprintf(out, " colors %u freq %d )\n", m->color_count, m->frame_rate);
  }
  listinfo_write_input(out, game);
  listinfo_write_driver(out, game);
  std::fputs(")\n\n", out);
}

// A null list has no games, but the two resource blocks are still written.
void listinfo_write_all(FILE* out, const GameDefinition* const* games) {
  for (int i = 0; games != nullptr && games[i] != nullptr; ++i) listinfo_write_game(out, games[i]);
  // This block is what "romof neogeo" in a game block refers to.
  std::fputs("resource (\n\tname neogeo\n\tdescription \"Neo Geo BIOS\"\n", out);
  std::fputs("\trom ( name neo-geo.rom size 131072 crc 9036d879 )\n", out);
  std::fputs("\trom ( name ng-sm1.rom size 131072 crc 97cf998b )\n", out);
  std::fputs("\trom ( name ng-sfix.rom size 131072 crc 354029fc )\n", out);
  std::fputs(")\n\n", out);
  // The "sampleof ym3812" lines refer to this name, so the two must stay the same.
  std::fputs("resource (\n\tname ym3812\n\tdescription \"YM-3812 samples\"\n", out);
  info_write_drum_samples(out);
  std::fputs(")\n\n", out);
}
