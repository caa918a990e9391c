/*
 * Turns the command line into one of two outcomes: a report printed here, or FRONTEND_RUN_GAME,
 * which tells the caller to run a game. frontend_dispatch first settles the spelling of the
 * arguments, then has them checked, then collects what they ask for through the command_words
 * table, and at last calls a single handler. The reports list the built-in games, audit ROM or
 * sample sets, or identify files by their CRC-32. They walk the null-ended drivers table, often
 * filtered by wildcard_compare, and print to stdout, while the audit's running percentage goes to
 * stderr.
 */
#include "host/frontend.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "romset/audit.h"
#include "cpuintrf.h"
#include "formats/crc32.h"
#include "drivers/neogeo.h"
#include "host/fileio.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/startup.h"
#include "romset/game_list_writer.h"
#include "romset/rom_loader.h"
#include "sound/sndintrf.h"
#include "formats/zip.h"

namespace {

// LIST_NONE fills the table's list field for words that are not lists; in frontend_dispatch it
// means that no list was asked for.
enum ListCommand {
  LIST_NONE = 0, LIST_BRIEF = 1, LIST_INFO = 2, LIST_FULL = 3, LIST_SAMDIR = 4, LIST_ROMS = 5,
  LIST_SAMPLES = 6, LIST_DETAILS = 8, LIST_GAMES = 9, LIST_CLONES = 10, LIST_WRONGORIENTATION = 11,
  LIST_CRC = 12, LIST_DUPCRC = 13,
};

// What a command word of the front end asks for.
enum CommandKind {
  COMMAND_LIST, COMMAND_NOCLONES, COMMAND_VERIFYROMS, COMMAND_VERIFYSAMPLES, COMMAND_ROMIDENT, COMMAND_HELP,
};

struct CommandWord {
  // Written with its dash, which the lookup skips by comparing from word + 1; an entry without the
  // dash would lose its first letter.
  const char* word;
  CommandKind kind;
  int list;            // COMMAND_LIST: which list
  bool needs_pattern;  // only with a game pattern
};

// Every command word of the front end; the options are options.cpp's.
constexpr CommandWord command_words[] = {
    {"-list", COMMAND_LIST, LIST_BRIEF, false},
    {"-listinfo", COMMAND_LIST, LIST_INFO, false},
    {"-listfull", COMMAND_LIST, LIST_FULL, false},
    {"-listsamdir", COMMAND_LIST, LIST_SAMDIR, false},
    {"-listdetails", COMMAND_LIST, LIST_DETAILS, false},
    {"-listgames", COMMAND_LIST, LIST_GAMES, false},
    {"-listclones", COMMAND_LIST, LIST_CLONES, false},
    {"-wrongorientation", COMMAND_LIST, LIST_WRONGORIENTATION, false},
    {"-listcrc", COMMAND_LIST, LIST_CRC, false},
    {"-listdupcrc", COMMAND_LIST, LIST_DUPCRC, false},
    {"-listroms", COMMAND_LIST, LIST_ROMS, true},
    {"-listsamples", COMMAND_LIST, LIST_SAMPLES, true},
    {"-noclones", COMMAND_NOCLONES, LIST_NONE, false},
    {"-verifyroms", COMMAND_VERIFYROMS, LIST_NONE, true},
    {"-verifysamples", COMMAND_VERIFYSAMPLES, LIST_NONE, true},
    {"-romident", COMMAND_ROMIDENT, LIST_NONE, true},
    {"-?", COMMAND_HELP, LIST_NONE, false},
    {"-h", COMMAND_HELP, LIST_NONE, false},
    {"-help", COMMAND_HELP, LIST_NONE, false},
};

// The command word of that name (without its dash), or null.
const CommandWord* command_word_named(const char* word) {
  // Whole words are compared without regard to case: "LISTFULL" finds "-listfull", "listf" finds
  // nothing.
  for (const CommandWord& c : command_words)
    if (strcasecmp(word, c.word + 1) == 0) return &c;
  return nullptr;
}

// The command word the argument is (dash included), or null.
const CommandWord* command_word(const char* argument) {
  // An empty argument holds only its terminator, fails the dash test and gives null.
  return argument[0] == '-' ? command_word_named(argument + 1) : nullptr;
}

// Expects the word without its dash. It is also handed to options_command_line_check as a
// callback, so its signature must stay what that function takes.
bool frontend_is_command_word(const char* word) { return command_word_named(word) != nullptr; }

// Tall games that are known to be drawn the right way up. None of this
// build's games is one of them.
constexpr std::array<const char*, 0> frontend_orientation_exceptions{};

// Neither "%s" nor strcmp may be given a null pointer, so a null field is turned into an empty
// text first.
const char* text(const char* s) { return s ? s : ""; }

void print_help() {
  std::printf("VELT v0.1 - Neo-Geo arcade system emulator\n");
  std::printf("Written by the VELT developers\n\n");
  print_legal_notice();
  std::printf(
      "Usage:  VELT gamename [options]\n\n"
      "        VELT -list      for a brief list of supported games\n"
      "        VELT -listfull  for a full list of supported games\n\n"
      "See README.md for a complete list of options.\n");
}

// The Neo-Geo BIOS record is every game's parent but makes no game a clone.
bool frontend_is_clone(const GameDefinition* game) {
  return game->clone_of != nullptr && std::strcmp(text(game->clone_of->name), "neogeo") != 0;
}

// A description as the lists print it: "The X (set 1)" becomes
// "X, The (set 1)"; the part from the "(" on only while clones are shown.
std::string frontend_list_description(const char* description, bool show_clones) {
  std::string_view d = text(description);
  // Without " (" the find gives npos, and substr then takes the whole text as the head.
  std::string_view head = d.substr(0, d.find(" ("));
  std::string out;
  // The space belongs to the test: a title beginning "Theatre" is left as it is.
  if (head.starts_with("The ")) {
    out = head.substr(4);
    out += ", The";
  } else {
    out = head;
  }
  size_t paren = d.find('(');
  if (show_clones && paren != std::string_view::npos) {
    out += ' ';
    out += d.substr(paren);
  }
  return out;
}

bool frontend_has_samples(const GameDefinition* game) {
  // An empty list counts as no samples. sample_files[0] may be used as a text only after this has
  // returned true.
  return game->sample_files != nullptr && game->sample_files[0] != nullptr;
}

// Calls visit for the image entries of a game's ROM list and steps over the others; a null list
// gives no call. A return inside the visitor leaves that one image, not the walk.
template <typename Visit>
void frontend_for_each_image(const GameDefinition* game, Visit visit) {
  for (const RomModule* e = game->rom_list; e != nullptr && !rom_is_end(e); ++e)
    if (rom_is_image(e)) visit(e);
}

int list_brief(const char* pattern, bool show_clones) {
  std::printf("\nVELT currently supports the following games:\n\n");
  int shown = 0, total = 0;
  for (int i = 0; drivers[i]; ++i) {
    // Counted before both filters, so the last line gives the size of the drivers table, clones
    // included, whatever the pattern.
    ++total;
    const GameDefinition* g = drivers[i];
    if (wildcard_compare(pattern, text(g->name)) != 0) continue;
    if (!show_clones && frontend_is_clone(g)) continue;
    std::printf("%-8s", text(g->name));
    ++shown;
    // The name just printed is already counted, so the eighth ends its row. After ten names shown
    // % 8 is 2, and the unfinished row is closed behind the loop.
    std::printf(shown % 8 == 0 ? "\n" : "  ");
  }
  if (shown % 8 != 0) std::printf("\n");
  std::printf("\n");
  if (shown != total) std::printf("Total ROM sets displayed: %4d - ", shown);
  std::printf("Total ROM sets supported: %4d\n", total);
  return 0;
}

// show_clones works twice here: it decides whether clones are listed and whether descriptions keep
// their part in brackets.
int list_full(const char* pattern, bool show_clones) {
  std::printf("Name:     Description:\n");
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    if (wildcard_compare(pattern, text(g->name)) != 0) continue;
    if (!show_clones && frontend_is_clone(g)) continue;
    std::printf("%-10s\"%s\"\n", text(g->name),
                frontend_list_description(g->description, show_clones).c_str());
  }
  return 0;
}

int list_sample_dirs(const char* pattern, bool show_clones) {
  std::printf("Name:     Samples dir:\n");
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    if (wildcard_compare(pattern, text(g->name)) != 0) continue;
    if (!show_clones && frontend_is_clone(g)) continue;
    // Must stand before the read of sample_files[0], which would follow a null pointer for a game
    // without a sample list.
    if (!frontend_has_samples(g)) continue;
    const char* first = g->sample_files[0];
    // A first entry with a leading '*' gives the folder to print, without the star; otherwise the
    // folder is the game's own name.
    std::printf("%-10s%s\n", text(g->name), first[0] == '*' ? first + 1 : text(g->name));
  }
  return 0;
}

// Takes the first game whose full name equals the pattern, ignoring case; wildcards are not
// expanded here. An unknown game gives 1, which frontend_dispatch passes on.
int list_one_game(const char* pattern, int list) {
  const GameDefinition* game = nullptr;
  for (int i = 0; drivers[i] && !game; ++i)
    if (strcasecmp(text(drivers[i]->name), pattern) == 0) game = drivers[i];
  if (!game) {
    std::printf("Game \"%s\" not supported!\n", pattern);
    return 1;
  }
  if (list == LIST_ROMS) {
    print_required_roms(game->rom_list, pattern);
  } else if (game->sample_files) {
    // Entries are printed as they stand, so one with a leading '*' keeps its star. A game without
    // samples prints nothing and still returns 0.
    for (const char* const* s = game->sample_files; *s; ++s) std::printf("%s\n", *s);
  }
  return 0;
}

int list_details(const char* pattern) {
  std::printf(
      " romname driver     cpu 1    cpu 2    cpu 3    cpu 4    sound 1     sound 2     sound 3 "
      "    sound 4     name\n"
      "-------- ---------- -------- -------- -------- -------- ----------- ----------- "
      "----------- ----------- --------------------------\n");
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    if (wildcard_compare(pattern, text(g->name)) != 0) continue;
    std::printf("%-8s ", text(g->name));
    const char* source = text(g->source_path);
    // The length test keeps the skip of twelve characters inside the text; a shorter path is
    // printed whole.
    std::printf("%-10s ", std::strlen(source) >= 12 ? source + 12 : source);
    const MachineDefinition* m = g->machine;
    for (int j = 0; j < MAX_CPU; ++j) {
      // The low byte is the processor type and higher bits are flags, so the type is masked before
      // it is looked up. A game without a machine record gives 0 for every slot.
      uint32_t type = m ? m->cpu[j].type_and_flags : 0;
      // An empty processor slot holds the dummy type and shows no name.
      const char* name = (type & 0xff) == CPU_DUMMY ? "" : machine_cpu_name(type & 0xff);
      // Both forms fill nine columns: two brackets, six for the name and a space, or eight and a
      // space.
      if (type & CPU_AUDIO_CPU)
        std::printf("[%-6s] ", name);
      else
        std::printf("%-8s ", name);
    }
    for (int j = 0; j < MAX_SOUND; ++j) {
      int count = m ? sound_chip_count(&m->sound[j]) : 0;
      const char* name = m ? sound_chip_name(&m->sound[j]) : "";
      // Both forms fill twelve columns while the count has one digit: "2x", nine for the name and
      // a space, or eleven and a space.
      if (count != 0) {
        std::printf("%dx", count);
        std::printf("%-9s ", text(name));
      } else {
        std::printf("%-11s ", text(name));
      }
    }
    std::printf("%s\n", text(g->description));
  }
  return 0;
}

// The pattern is held against the description, not the short name, and only its first eight
// characters count: "metal*" finds titles that begin with "Metal".
int list_games(const char* pattern, bool show_clones) {
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    if (wildcard_compare(pattern, text(g->description)) != 0) continue;
    if (!show_clones && frontend_is_clone(g)) continue;
    std::printf("%-5s%-36s %s\n", text(g->year), text(g->manufacturer),
                frontend_list_description(g->description, show_clones).c_str());
  }
  return 0;
}

// Tests clone_of itself, not frontend_is_clone, so games whose parent is "neogeo" are listed too.
// A pattern that matches a parent's name brings up its clones.
int list_clones(const char* pattern) {
  std::printf("Name:    Clone of:\n");
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    if (!g->clone_of) continue;
    if (wildcard_compare(pattern, text(g->name)) != 0 &&
        wildcard_compare(pattern, text(g->clone_of->name)) != 0)
      continue;
    std::printf("%-8s %-8s\n", text(g->name), text(g->clone_of->name));
  }
  return 0;
}

int list_wrong_orientation() {
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    const MachineDefinition* m = g->machine;
    if (!m || (m->screen_flags & VIDEO_TYPE_VECTOR) || frontend_is_clone(g)) continue;
    // The bounds are inclusive: 0 to 319 is a width of 320.
    int width = m->visible_rect.max_x - m->visible_rect.min_x + 1;
    int height = m->visible_rect.max_y - m->visible_rect.min_y + 1;
    // Equal sides pass this test, so a square picture is listed too.
    if (height < width) continue;
    bool excepted = false;
    for (const char* name : frontend_orientation_exceptions)
      if (std::strcmp(name, text(g->name)) == 0) excepted = true;
    if (!excepted) std::printf("%s %dx%d\n", text(g->name), width, height);
  }
  return 0;
}

int list_crc() {
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    frontend_for_each_image(g, [&](const RomModule* e) {
      std::printf("%08x %-12s %s\n", static_cast<unsigned>(e->crc), e->name, text(g->description));
    });
  }
  return 0;
}

// Finds images of two different games that share a CRC-32 under different names. The inner walk
// starts behind the current game, so two games are compared once and a game is not compared with
// itself.
int list_duplicate_crc() {
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    frontend_for_each_image(g, [&](const RomModule* e) {
      // Images with CRC 0 would otherwise all pair up with one another.
      if (e->crc == 0) return;
      for (int k = i + 1; drivers[k]; ++k) {
        const GameDefinition* h = drivers[k];
        frontend_for_each_image(h, [&](const RomModule* f) {
          if (f->crc == e->crc && std::strcmp(e->name, f->name) != 0)
            std::printf("%08x %-12s %-8s <-> %-12s %-8s\n", static_cast<unsigned>(e->crc), e->name,
                        text(g->name), f->name, text(h->name));
        });
      }
    });
  }
  return 0;
}

// The view must end at a terminating zero, because strcasecmp reads up to one. The size test keeps
// the step back of four characters inside the text.
bool frontend_is_zip_name(std::string_view path) {
  return path.size() > 3 && strcasecmp(path.data() + path.size() - 4, ".zip") == 0;
}

// 1 when the archive could not be read whole (the reader said why).
int romident_zip(const char* path) {
  ZipArchive* archive = zip_archive_open(path);
  if (!archive) return 1;
  std::string member_path;
  while (const ZipEntry* entry = zip_next_entry(archive)) {
    // An entry of size 0, such as a folder, has no contents to identify.
    if (entry->uncompressed_size == 0) continue;
    member_path = std::string(path) + "/" + entry->name;
    // The CRC is the one recorded in the archive's entry, so no member is unpacked here.
    romident_report(member_path.c_str(), entry->crc);
  }
  // Read before the close, after which the archive must not be touched. Matches already printed
  // stand even when the result is 1.
  int result = archive->damaged ? 1 : 0;
  zip_archive_close(archive);
  return result;
}

// Always returns 1, so a caller can report and fail in one statement. The error comes as an
// argument because a call such as close may change errno in between.
int romident_error(const char* path, int error) {
  std::printf("%s: %s\n", printable_text(path).c_str(), std::strerror(error));
  return 1;
}

// "-verifyroms" / "-verifysamples": every game that matches the pattern is
// audited; the verdicts are counted and summed up at the end.
int frontend_audit(int argc, char** argv, const char* pattern, bool roms) {
  int total = 0;
  for (int i = 0; drivers[i]; ++i)
    if (wildcard_compare(pattern, text(drivers[i]->name)) == 0) ++total;
  int correct = 0, incorrect = 0, not_found = 0, without_list = 0;
  auto progress = [&] {
    std::fflush(stdout);
    // Runs only after a matching game, so total is at least 1. With 3 of 8 games done it prints
    // 37%, and the carriage return lets the next figure overwrite it.
    std::fprintf(stderr, "%d%%\r", (correct + incorrect + not_found + without_list) * 100 / total);
  };
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    const char* name = text(g->name);
    if (wildcard_compare(pattern, name) != 0) continue;
    if (roms && g->rom_list == nullptr) {
      std::printf("romset %s has no ROM list built in; define it in neogeo.drv\n", name);
      ++without_list;
      progress();
      continue;
    }
    options_read_paths(argc, argv, i);  // a game's own "rompath" applies
    const char* parent = g->clone_of ? g->clone_of->name : nullptr;
    // A clone goes on when only its parent's set is there. If neither is found, a game met through
    // a wildcard is just counted, while one named exactly still goes to the audit.
    if (osd_file_exists(name, FILETYPE_ROM) == 0 &&
        (parent == nullptr || osd_file_exists(parent, FILETYPE_ROM) == 0) &&
        strcasecmp(pattern, name) != 0) {
      ++not_found;
      progress();
      continue;
    }
    int r;
    if (roms) {
      r = audit_verify_roms(i, std::printf);
      // Tested before "romset" is printed, so no unfinished line is left behind.
      if (r == AUDIT_CLONE_NOTHING_OWN) {
        // Only its parent's images were found: the clone's own set is missing.
        ++not_found;
        progress();
        continue;
      }
      // Begins a line that the verdict below completes; a correct set adds nothing.
      if (r != AUDIT_CORRECT) std::printf("romset %s ", name);
    } else {
      if (!frontend_has_samples(g)) continue;
      r = audit_verify_samples(i, std::printf);
      if (r != AUDIT_CORRECT) std::printf("sampleset %s ", name);
    }
    if (r == AUDIT_NOT_FOUND) {
      std::printf("not found\n\n");
      ++not_found;
    } else if (r == AUDIT_INCORRECT) {
      std::printf("incorrect\n\n");
      ++incorrect;
    } else {
      // Every other result lands here, so a new AUDIT_ value that is not a success needs its own
      // branch above.
      ++correct;
    }
    progress();
  }
  // Missing sets do not count as a failure once one was checked: 3 correct, 1 incorrect and 5
  // missing print "4 romsets found, 3 were OK." and return 2. The result is 1 when nothing was
  // checked.
  if (correct + incorrect > 0) {
    std::printf("%d %s found, %d were OK.\n", correct + incorrect, roms ? "romsets" : "samplesets",
                correct);
    return incorrect > 0 ? 2 : 0;
  }
  if (not_found > 0)
    std::printf("Game \"%s\" not found!\n", pattern);
  else if (without_list > 0)
    std::printf("Game \"%s\" has no ROM list to verify\n", pattern);  // nothing was verified
  else
    std::printf("Game \"%s\" not supported!\n", pattern);
  return 1;
}

}  // namespace

const char* machine_cpu_name(int type) {
  // The range test must come first, as it guards the table index; an unfilled slot gives an empty
  // name.
  if (type < 0 || type >= CPU_COUNT || !cpuintf[type] || !cpuintf[type]->info) return "";
  return text(cpuintf[type]->info(nullptr, CPU_INFO_NAME));
}

int wildcard_compare(const char* pattern, const char* name) {
  char sides[2][9];
  const char* texts[2] = {pattern, name};
  for (int s = 0; s < 2; ++s) {
    // An empty text counts as "*", so a command without a game argument covers every game.
    const char* text = *texts[s] ? texts[s] : "*";
    bool star = false;
    for (int i = 0; i < 8; ++i) {
      char c = star ? '?' : (*text ? *text++ : ' ');
      // The star holds for all remaining places, so what follows it is not looked at: "k*8"
      // matches like "k*".
      if (c == '*') star = true, c = '?';
      sides[s][i] = c;
    }
    sides[s][8] = '\0';
  }
  for (int i = 0; i < 8; ++i) {
    if (sides[0][i] == '?') sides[0][i] = sides[1][i];
    else if (sides[1][i] == '?') sides[1][i] = sides[0][i];
  }
  return strcasecmp(sides[0], sides[1]);
}

// Matches by CRC alone; the file's name is only printed.
void romident_report(const char* file_name, uint32_t crc) {
  const char* base = file_name;
  for (const char* p = file_name; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  std::printf("%-12s ", printable_text(base).c_str());
  int found = 0;
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    frontend_for_each_image(g, [&](const RomModule* e) {
      if (e->crc != crc) return;
      // Further matches start under the first: thirteen spaces for the twelve-column name and its
      // space.
      if (found++) std::printf("             ");
      std::printf("= %-12s  %s\n", e->name, text(g->description));
    });
  }
  if (!found) std::printf("NO MATCH\n");
}

// Returns 1 only when a file cannot be opened or read. One that is not regular, is empty or
// exceeds ROMIDENT_MAX_FILE_SIZE is passed over without a word.
int romident_file(const char* path) {
  // Non-blocking, so a FIFO or device among the files cannot hold us up.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // ENXIO comes from opening a socket or a device file with no device behind it, so it is skipped
  // like other files that are not regular.
  if (fd < 0) return errno == ENXIO ? 0 : romident_error(path, errno);
  struct stat st {};
  // fstat asks about the open descriptor, so the checks hold for the very file that is read, even
  // if its name is given to another meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > ROMIDENT_MAX_FILE_SIZE) {
    ::close(fd);
    return 0;
  }
  uint64_t left = static_cast<uint64_t>(st.st_size);
  uint32_t crc = 0;
  std::vector<uint8_t> buffer(64 * 1024);
  int error = 0;
  while (left > 0) {
    // No more than the size seen at the start is read: 100000 bytes take a read of up to 65536,
    // then the rest. Bytes added meanwhile are not included.
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    ssize_t got = ::read(fd, buffer.data(), want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : EIO;  // cut short while being read
      break;
    }
    crc = crc32(crc, buffer.data(), static_cast<size_t>(got));
    left -= static_cast<uint64_t>(got);
  }
  ::close(fd);
  // left is 0 only when all the expected bytes went through the CRC, so a partial CRC is never
  // reported.
  if (left != 0) return romident_error(path, error);
  romident_report(path, crc);
  return 0;
}

int romident_path(const char* path, int descend) {
  struct stat st {};
  if (::stat(path, &st) != 0) return romident_error(path, errno);
  if (S_ISDIR(st.st_mode)) {
    if (!descend) return 0;
    DIR* dir = ::opendir(path);
    if (!dir) return romident_error(path, errno);
    std::vector<std::string> names;
    // Leaves out "." and ".." along with hidden files.
    while (const dirent* d = ::readdir(dir))
      if (d->d_name[0] != '.') names.emplace_back(d->d_name);
    ::closedir(dir);
    // Directory order is the file system's; sorted, the report is the same on every run.
    std::sort(names.begin(), names.end());
    int result = 0;
    // The OR keeps a failure while the remaining files are still examined. The 0 stops the walk at
    // one level: folders inside this one are skipped.
    for (const std::string& name : names) result |= romident_path((std::string(path) + "/" + name).c_str(), 0);
    return result;
  }
  if (!S_ISREG(st.st_mode)) return 0;
  // Folders were handled above, so a folder named like an archive does not reach the ZIP reader.
  return frontend_is_zip_name(path) ? romident_zip(path) : romident_file(path);
}

// An option of the program's own, without its dash.
bool frontend_is_option_word(const char* word) {
  return frontend_is_command_word(word) || options_word_is_known(word) != 0;
}

int frontend_dispatch(int argc, char** argv) {
  // "/list" is another spelling of "-list"; anything else with a leading
  // slash ("/dev", "/tmp/roms") is a path and is left as it is, and so is
  // an option's value.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '/' && frontend_is_option_word(argv[i] + 1)) argv[i][0] = '-';
    if (options_argument_takes_value(argv[i])) ++i;
  }
  // Must follow the rewrite above, so that it meets "-list" where "/list" was typed.
  options_command_line_check(argc, argv, frontend_is_command_word);

  const char* game = command_line_game_argument(argc, argv);
  // Holds eight characters, as many as wildcard_compare looks at; a longer argument is cut. It
  // stays empty without a game.
  char pattern[9] = {};
  if (game) std::snprintf(pattern, sizeof pattern, "%s", game);

  // A playback log names its own game, so it too asks for a run.
  bool playback = false;
  // Ends one short of the last argument, because the option needs a log name after it.
  for (int i = 1; i + 1 < argc; ++i)
    if (strcasecmp(argv[i], "-playback") == 0) playback = true;

  int list = LIST_NONE;
  bool show_clones = true;
  bool verify_roms = false, verify_samples = false, romident = false, help = false;
  for (int i = 1; i < argc; ++i) {
    // Looked up before the skip below, which passes over an option's value, so a value spelled
    // like a command word is not taken for one.
    const CommandWord* c = command_word(argv[i]);
    if (options_argument_takes_value(argv[i])) ++i;
    // A word that needs a pattern is ignored without a game, so "-verifyroms" alone ends in the
    // help text.
    if (c == nullptr || (c->needs_pattern && !game)) continue;
    switch (c->kind) {
      // When several lists are asked for, the last one wins.
      case COMMAND_LIST: list = c->list; break;
      case COMMAND_NOCLONES: show_clones = false; break;
      case COMMAND_VERIFYROMS: verify_roms = true; break;
      case COMMAND_VERIFYSAMPLES: verify_samples = true; break;
      case COMMAND_ROMIDENT: romident = true; break;
      case COMMAND_HELP: help = true; break;
    }
  }
  bool audit = verify_roms || verify_samples;
  // romident is not tested, as it is set only when there is a game argument. "-noclones" alone
  // also ends here.
  if (help || (!game && !playback && list == LIST_NONE && !audit)) {
    print_help();
    return 0;
  }
  // The order below is the precedence: a list goes before an audit, and an audit before
  // "-romident".
  switch (list) {
    case LIST_BRIEF: return list_brief(pattern, show_clones);
    case LIST_FULL: return list_full(pattern, show_clones);
    case LIST_SAMDIR: return list_sample_dirs(pattern, show_clones);
    case LIST_ROMS:
    case LIST_SAMPLES: return list_one_game(pattern, list);
    case LIST_DETAILS: return list_details(pattern);
    case LIST_GAMES: return list_games(pattern, show_clones);
    case LIST_CLONES: return list_clones(pattern);
    case LIST_WRONGORIENTATION: return list_wrong_orientation();
    case LIST_CRC: return list_crc();
    case LIST_DUPCRC: return list_duplicate_crc();
    default: break;
  }
  if (list == LIST_INFO) {
    listinfo_write_all(stdout, drivers);
    return 0;
  }
  if (audit) return frontend_audit(argc, argv, pattern, verify_roms);
  // Takes the whole argument, not pattern, since a path may be longer than eight characters.
  if (romident) return romident_path(game, 1);
  return FRONTEND_RUN_GAME;
}
