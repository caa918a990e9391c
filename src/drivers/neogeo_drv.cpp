// The "neogeo.drv" loader; see neogeo_drv.h.
#include "drivers/neogeo_drv.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/neogeo.h"
#include "formats/regular_file.h"

// Set only when a section was accepted, to its SRAMHACK offset or to -1 when it has none. A
// refused section leaves the earlier value.
int neogeo_drv_sram_hack = -1;

namespace {

constexpr size_t DRV_FILE_MAX = 1 << 20;   // far beyond any real definition file
constexpr size_t WORD_MAX = 63;            // keywords, section, clone and type words
constexpr size_t ROM_NAME_MAX = 20;
constexpr size_t DESCRIPTION_MAX = 50;
constexpr size_t YEAR_MAX = 30;
constexpr size_t MANUFACTURER_MAX = 50;
constexpr uint32_t REGION_SIZE_MAX = 0x4000000;  // twice the largest sprite half
constexpr int NEOGEO_REGIONS_MIN = 6;
constexpr int NEOGEO_REGIONS_MAX = 8;
constexpr std::string_view UTF8_BOM = "\xef\xbb\xbf";

// Texts and lists handed to game records; kept until the program ends.
struct DrvStore {
  // A deque does not move its elements when it grows at the end, so pointers from c_str() stay
  // valid, even for short texts held inside the string object itself. A vector of strings would
  // break them.
  std::deque<std::string> texts;
  std::deque<std::vector<RomModule>> lists;
};
DrvStore store;

const char* keep_text(const std::string& text) { return store.texts.emplace_back(text).c_str(); }

// Words, lines and numbers of the file, every one bounded.
class DrvReader {
 public:
  enum Status { OK, END, TOO_LONG };

  DrvReader(const char* text, size_t length) : p_(text), end_(text + length) {}

  // Stops in front of the space that ends the word, so line_number() still gives the word's own
  // line and skip_line() drops the rest of that line. After TOO_LONG, `out` holds the first max
  // characters and the reader stands inside the word.
  Status word(std::string& out, size_t max) {
    out.clear();
    while (p_ < end_ && is_space(*p_)) advance();
    if (p_ >= end_) return END;
    while (p_ < end_ && !is_space(*p_)) {
      // A word of exactly max characters passes; only one more makes it too long.
      if (out.size() == max) return TOO_LONG;
      out += *p_;
      advance();
    }
    return OK;
  }

  void skip_line() {
    while (p_ < end_ && *p_ != '\n') advance();
    if (p_ < end_) advance();
  }

  // One line, cut at max characters (the rest of the line is dropped),
  // without its line end. False at the end of the file.
  bool line(std::string& out, size_t max) {
    out.clear();
    if (p_ >= end_) return false;
    while (p_ < end_ && *p_ != '\n') {
      // Dropping the carriage return makes files with CR LF line ends give the same texts.
      if (*p_ != '\r' && out.size() < max) out += *p_;
      advance();
    }
    if (p_ < end_) advance();
    return true;
  }

  int line_number() const { return line_; }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  void advance() {
    if (*p_ == '\n') ++line_;
    ++p_;
  }
  const char* p_;
  const char* end_;
  int line_ = 1;
};

// An integer in C notation (decimal, 0x hexadecimal, 0 octal), within int.
bool parse_c_integer(const std::string& text, int& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    // The leading zero is not skipped, so a plain "0" still has a digit to read.
    base = 8;
  }
  if (i >= text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // 99 stands for no digit, being above every base, so one comparison refuses both foreign
    // characters and digits too large for the base.
    int digit = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : 99;
    if (digit >= base) return false;
    value = value * base + digit;
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is. The
    // test comes before the sign is applied, so the lowest value accepted is -2147483647.
    if (value > INT32_MAX) return false;
  }
  out = static_cast<int>(negative ? -value : value);
  return true;
}

enum class HexResult { ok, not_hex, too_long };

// Hexadecimal without or with a 0x prefix, at most 32 bits (leading zeros
// aside, eight digits).
HexResult parse_hex(const std::string& text, uint32_t& out) {
  // A bare "0x" is not taken as a prefix; its x then fails as a digit.
  size_t i = (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? 2 : 0;
  if (i >= text.size()) return HexResult::not_hex;
  uint32_t value = 0;
  int digits = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return HexResult::not_hex;
    // Zeros count only after the first other digit, so "000012345678" has eight digits and is
    // accepted.
    if (digits > 0 || digit != 0) ++digits;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  // Tested after the loop, so a text that is both too long and not hexadecimal is reported as not
  // hexadecimal. Bits shifted out of the value do no harm, since the result is then thrown away.
  if (digits > 8) return HexResult::too_long;
  out = value;
  return HexResult::ok;
}

// The shape decides which operands follow a keyword and how many list entries it makes: region
// takes a size; load a name, offset, length and CRC; part an offset and length; the last two a
// name and CRC, from which they build a whole group of entries.
enum class ItemShape { region, load, part, bios_sound, sfix };

struct ItemKind {
  const char* keyword;
  ItemShape shape;
  uint32_t flags = 0;        // region or length flags
  uint32_t game_length = 0;  // bios_sound, sfix: the game ROM's length
  bool odd = false;          // load: offset with bit 0 set; even: cleared
  bool even = false;
  bool reload = false;       // part: a reload of the previous file
};

constexpr ItemKind item_kinds[] = {
    {.keyword = "ROM_REGION", .shape = ItemShape::region, .flags = 0},
    {.keyword = "ROM_REGION_DISPOSE", .shape = ItemShape::region, .flags = ROM_REGION_DISPOSE_FLAG},
    {.keyword = "ROM_REGION_OPTIONAL", .shape = ItemShape::region, .flags = ROM_REGION_OPTIONAL_FLAG},
    {.keyword = "ROM_LOAD", .shape = ItemShape::load, .flags = 0},
    {.keyword = "ROM_LOAD_WIDE", .shape = ItemShape::load, .flags = ROM_FLAG_WIDE},
    {.keyword = "ROM_LOAD_WIDE_SWAP", .shape = ItemShape::load, .flags = ROM_FLAG_WIDE_SWAP},
    {.keyword = "ROM_LOAD_EVEN", .shape = ItemShape::load, .flags = ROM_FLAG_ALTERNATE, .even = true},
    {.keyword = "ROM_LOAD_ODD", .shape = ItemShape::load, .flags = ROM_FLAG_ALTERNATE, .odd = true},
    {.keyword = "ROM_CONTINUE", .shape = ItemShape::part},
    {.keyword = "ROM_RELOAD", .shape = ItemShape::part, .reload = true},
    {.keyword = "NEO_BIOS_SOUND_256K", .shape = ItemShape::bios_sound, .game_length = 0x40000},
    {.keyword = "NEO_BIOS_SOUND_128K", .shape = ItemShape::bios_sound, .game_length = 0x20000},
    {.keyword = "NEO_BIOS_SOUND_64K", .shape = ItemShape::bios_sound, .game_length = 0x10000},
    {.keyword = "NEO_SFIX_128K", .shape = ItemShape::sfix, .game_length = 0x20000},
    {.keyword = "NEO_SFIX_64K", .shape = ItemShape::sfix, .game_length = 0x10000},
    {.keyword = "NEO_SFIX_32K", .shape = ItemShape::sfix, .game_length = 0x8000},
};

// Compares whole words without regard to case, so ROM_LOAD does not catch ROM_LOAD_WIDE and the
// order of the table does not matter.
const ItemKind* find_item_kind(const std::string& keyword) {
  for (const ItemKind& k : item_kinds)
    if (strcasecmp(k.keyword, keyword.c_str()) == 0) return &k;
  return nullptr;
}

// One loading: the reader, the section it serves and its failure message.
class DrvParse {
 public:
  DrvParse(DrvReader& reader, const char* game) : in_(reader), game_(game) {}

  // A word that must be there.
  bool word(std::string& out, const char* what, size_t max = WORD_MAX) {
    switch (in_.word(out, max)) {
      case DrvReader::OK: return true;
      case DrvReader::END: return fail("the entry ends before its %s", what);
      case DrvReader::TOO_LONG: return fail("%s is longer than %zu characters", what, max);
    }
    return false;
  }

  // The number is first read as an ordinary word of up to 63 characters, so an overlong one gets
  // the message about eight digits and not a general one. The limit max is itself allowed.
  bool hex(uint32_t& out, const char* what, uint32_t max = UINT32_MAX) {
    std::string text;
    if (!word(text, what)) return false;
    switch (parse_hex(text, out)) {
      case HexResult::ok: break;
      case HexResult::not_hex:
        return fail("%s \"%s\" is not a hexadecimal number", what, printable_text(text.c_str()).c_str());
      case HexResult::too_long:
        return fail("%s %s is too long: at most 8 hexadecimal digits", what, printable_text(text.c_str()).c_str());
    }
    if (out > max) return fail("%s %x is larger than %x", what, out, max);
    return true;
  }

  bool rom_name(std::string& out) {
    if (!word(out, "ROM name", ROM_NAME_MAX)) return false;
    // "-1" ends the CRC-patch list, so a ROM of that name could never be patched.
    if (!file_name_is_plain(out.c_str()) || out == "-1")
      return fail("ROM name \"%s\" is not a plain file name", printable_text(out.c_str()).c_str());
    return true;
  }

  // A fault of the statement just read.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    say(in_.line_number(), format, args);
    va_end(args);
    return false;
  }

  // A fault of the statement at `line`, found later (the checks of the whole list).
  bool fail_at(int line, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    say(line, format, args);
    va_end(args);
    return false;
  }

  DrvReader& in() { return in_; }

 private:
  void say(int line, const char* format, va_list args) {
    // Longer messages are cut at 255 characters.
    char detail[256];
    std::vsnprintf(detail, sizeof detail, format, args);
    std::printf("neogeo.drv line %d, [%s]: %s\n", line, printable_text(game_).c_str(), detail);
  }

  DrvReader& in_;
  const char* game_;
};

// Reads the operands in file order and appends to the list only when all of them are good. The ||
// chains stop at the first bad operand, so one fault gives one message.
bool read_item(DrvParse& parse, const ItemKind& kind, std::vector<RomModule>& list) {
  std::string name;
  uint32_t offset = 0, length = 0, crc = 0, size = 0;
  switch (kind.shape) {
    case ItemShape::region:
      if (!parse.hex(size, "region size", REGION_SIZE_MAX)) return false;
      // Size 0 without flags would give an entry of zeros alone, which rom_entry_is_end takes for
      // the end of the list.
      if (size == 0) return parse.fail("a region of size 0");
      // A region header has no name and a length of 0; its size and flags share the offset field.
      // neogeo_rom_list_check recognises it by this form.
      list.push_back(RomModule{nullptr, size | kind.flags, 0, 0});
      return true;
    case ItemShape::load:
      if (!parse.rom_name(name) || !parse.hex(offset, "offset", ROM_SIZE_MASK) ||
          !parse.hex(length, "length", ROM_SIZE_MASK) || !parse.hex(crc, "CRC"))
        return false;
      if (length == 0) return parse.fail("ROM %s has length 0", printable_text(name.c_str()).c_str());
      // Offset 0x80001 becomes 0x80000 for ROM_LOAD_EVEN, and 0x80000 becomes 0x80001 for
      // ROM_LOAD_ODD, so either spelling works in the file.
      if (kind.even) offset &= ~1u;
      if (kind.odd) offset |= 1u;
      list.push_back(RomModule{keep_text(name), offset, length | kind.flags, crc});
      return true;
    case ItemShape::part:
      if (!parse.hex(offset, "offset", ROM_SIZE_MASK) || !parse.hex(length, "length", ROM_SIZE_MASK))
        return false;
      // A continuation has no name, so with length 0 it would look like a region header.
      if (length == 0) return parse.fail("a part of length 0");
      // ROM_RELOAD_NAME is a marker recognised by its address, not by its text, so it must be
      // stored as it is and not through keep_text.
      list.push_back(RomModule{kind.reload ? ROM_RELOAD_NAME : nullptr, offset, length, 0});
      return true;
    case ItemShape::bios_sound:
      if (!parse.rom_name(name) || !parse.hex(crc, "CRC")) return false;
      // One keyword makes five entries: a region with the BIOS, then a region with the board's
      // sound program and the game's, both at offset 0 and in this order. All five belong to one
      // line of the file.
      list.push_back(ROM_REGION(0x20000));
      list.push_back(ROM_LOAD_WIDE_SWAP("neo-geo.rom", 0, 0x20000, 0x9036d879));
      list.push_back(ROM_REGION(0x40000));
      list.push_back(ROM_LOAD("ng-sm1.rom", 0, 0x20000, 0x97cf998b));
      list.push_back(RomModule{keep_text(name), 0, kind.game_length, crc});
      return true;
    case ItemShape::sfix:
      if (!parse.rom_name(name) || !parse.hex(crc, "CRC")) return false;
      // The game's part takes at most 0x20000 bytes, so it ends before the board's own at 0x20000.
      // This is the region that may be disposed of, as the list check allows for the fix layer.
      list.push_back(ROM_REGION_DISPOSE(0x40000));
      list.push_back(RomModule{keep_text(name), 0, kind.game_length, crc});
      list.push_back(ROM_LOAD("ng-sfix.rom", 0x20000, 0x20000, 0x354029fc));
      return true;
  }
  return false;
}

// The CRC-patch list: pairs of a ROM name and a CRC up to "-1", applied to a
// copy of the record's own list (left empty when nothing is patched).
bool read_crc_patches(DrvParse& parse, const RomModule* own, std::vector<RomModule>& list) {
  if (own)
    for (const RomModule* e = own;; ++e) {
      // The end entry is copied too, because rom_entry_find searches until it meets one.
      list.push_back(*e);
      if (rom_entry_is_end(e)) break;
    }
  bool patched = false;
  for (;;) {
    std::string name;
    if (!parse.word(name, "ROM name", ROM_NAME_MAX)) return false;
    if (name == "-1") break;
    // An empty list has no end entry and must not be searched.
    int index = list.empty() ? -1 : rom_entry_find(list.data(), name.c_str());
    if (index < 0) return parse.fail("Cannot find rom %s to patch CRC.", printable_text(name.c_str()).c_str());
    if (!parse.hex(list[static_cast<size_t>(index)].crc, "CRC")) return false;
    patched = true;
  }
  parse.in().skip_line();
  if (!patched) list.clear();  // the record keeps its own list
  return true;
}

}  // namespace

// All four fields must be zero: a region header also has no name, length or CRC, and differs only
// by the size in its offset.
int rom_entry_is_end(const RomModule* entry) {
  return entry->name == nullptr && entry->offset == 0 && entry->length == 0 && entry->crc == 0;
}

// Gives the first entry of that name, case ignored, or -1. Region headers and continuations have
// no name, and reloads hold only the marker, so none of them can match. The list must have an end
// entry.
int rom_entry_find(const RomModule* list, const char* name) {
  for (int i = 0; !rom_entry_is_end(&list[i]); ++i) {
    const char* file = list[i].name;
    if (file && file != ROM_RELOAD_NAME && strcasecmp(file, name) == 0) return i;
  }
  return -1;
}

int neogeo_drv_seek_section(FILE* file, const char* name) {
  std::string wanted = std::string("[") + name + "]";
  std::string word;
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    // The end of the file counts as a space, so a section name that is the very last word is still
    // compared.
    bool space = c == EOF || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space) {
      // A longer word is cut at 64 characters, which bounds the memory a file without spaces can
      // take.
      if (word.size() < WORD_MAX + 1) word += static_cast<char>(c);
      continue;
    }
    // On success the rest of the header line is consumed, so the caller goes on reading at the
    // line below it.
    if (!word.empty() && strcasecmp(word.c_str(), wanted.c_str()) == 0) {
      while (c != '\n' && c != EOF) c = std::fgetc(file);
      return 1;
    }
    word.clear();
    if (c == EOF) return 0;
  }
}

namespace {

// What the board keeps in each region, in list order.
constexpr const char* region_roles[NEOGEO_REGIONS_MAX] = {
    "the 68000 program", "the fix layer",   "the first sprite half", "the second sprite half",
    "the BIOS",          "the Z80 program", "the ADPCM-A samples",   "the Delta-T samples"};
constexpr int FIX_REGION = 1;
constexpr int FIRST_SAMPLE_REGION = 6;

}  // namespace

// Gathers the region headers first, then tests their number, flags and sizes in that order, and
// reports the first fault only. Regions are known by their position alone, so one left out shifts
// the meaning of those after it. Returns 0 for a usable list, otherwise 1 with the text in
// `message`.
int neogeo_rom_list_check(const RomModule* list, char* message, size_t message_size, int* faulty_entry) {
  int unused = 0;
  // Bound to a local when the caller passes null, so the code below can set it without asking. It
  // stays -1 when no single entry is to blame.
  int& fault = faulty_entry ? *faulty_entry : unused;
  fault = -1;
  if (!list || rom_entry_is_end(list)) {
    std::snprintf(message, message_size, "the ROM list is empty");
    return 1;
  }
  if (!(list->name == nullptr && list->length == 0)) {
    fault = 0;
    std::snprintf(message, message_size, "the ROM list does not begin with a region");
    return 1;
  }
  uint32_t size[NEOGEO_REGIONS_MAX] = {};
  uint32_t flags[NEOGEO_REGIONS_MAX] = {};
  int entry[NEOGEO_REGIONS_MAX] = {};  // each region's entry in the list
  int count = 0;
  for (const RomModule* e = list; !rom_entry_is_end(e); ++e) {
    if (e->name != nullptr || e->length != 0) continue;
    // Tested before the arrays are written, since a ninth region would fall outside them.
    if (count == NEOGEO_REGIONS_MAX) {
      fault = static_cast<int>(e - list);
      std::snprintf(message, message_size, "more than %d regions", NEOGEO_REGIONS_MAX);
      return 1;
    }
    entry[count] = static_cast<int>(e - list);
    size[count] = e->offset & ROM_SIZE_MASK;
    flags[count++] = e->offset & ~ROM_SIZE_MASK;
  }
  // Returns 1 so that each size test below can report and leave in one statement.
  auto bad = [&](int region, const char* need) {
    fault = entry[region];
    std::snprintf(message, message_size, "region %d (size %x) must be %s", region, size[region], need);
    return 1;
  };
  // No entry is at fault here, so the loader names the line of the section header.
  if (count < NEOGEO_REGIONS_MIN) {
    std::snprintf(message, message_size, "the entry has %d regions, at least %d needed", count, NEOGEO_REGIONS_MIN);
    return 1;
  }
  // The board keeps pointers into every region but the fix layer's source
  // (decoded at video start), and reads every region but the samples' even
  // with sound off.
  for (int region = 0; region < count; ++region) {
    if ((flags[region] & ROM_REGION_DISPOSE_FLAG) && region != FIX_REGION) {
      fault = entry[region];
      std::snprintf(message, message_size,
                    "region %d (%s) is ROM_REGION_DISPOSE, but the board keeps using it; only region %d (%s) "
                    "may be freed",
                    region, region_roles[region], FIX_REGION, region_roles[FIX_REGION]);
      return 1;
    }
    if ((flags[region] & ROM_REGION_OPTIONAL_FLAG) && region < FIRST_SAMPLE_REGION) {
      fault = entry[region];
      std::snprintf(message, message_size,
                    "region %d (%s) is ROM_REGION_OPTIONAL, but the board needs it, so it is never optional",
                    region, region_roles[region]);
      return 1;
    }
  }
  // 0x180000 is large enough but fails on the remainder; 0x200000 passes.
  if (size[0] < 0x100000 || size[0] % 0x100000 != 0) return bad(0, "a multiple of 1 MB and at least 1 MB");
  if (size[1] < 0x40000) return bad(1, "at least 0x40000");
  // The halves must match because each holds one half of the same sprites; the fault is put on the
  // later one.
  if (size[2] != size[3]) return bad(3, "as large as region 2");
  if (size[4] < 0x20000) return bad(4, "at least 0x20000");
  if (size[5] < 0x40000) return bad(5, "at least 0x40000");
  return 0;
}

// Runs in two stages: everything is first read into locals and checked, and only then is the game
// record changed, so a refused section leaves the record intact. The slot is the exception: CLONE
// changes it at once, so after a refusal it can hold the master's index, or -1 for an unknown
// master.
int neogeo_drv_load_text(const char* text, size_t length, int* slot, const char* game_name) {
  if (!game_name || !file_name_is_plain(game_name)) {
    std::printf("neogeo.drv: \"%s\" is not a plain game name\n", printable_text(game_name).c_str());
    return NEOGEO_DRV_NOT_DEFINED;
  }
  // The index must be valid even before CLONE replaces it, because without CLONE it picks the
  // record to be overwritten.
  if (!slot || *slot < 0 || *slot >= DRIVER_COUNT) return NEOGEO_DRV_NOT_DEFINED;
  // Editors that save UTF-8 may put a byte-order mark in front of the first section.
  if (length >= UTF8_BOM.size() && std::string_view(text, UTF8_BOM.size()) == UTF8_BOM) {
    text += UTF8_BOM.size();
    length -= UTF8_BOM.size();
  }
  DrvReader reader(text, length);
  DrvParse parse(reader, game_name);

  std::string wanted = std::string("[") + game_name + "]";
  std::string word;
  for (;;) {
    DrvReader::Status status = reader.word(word, WORD_MAX);
    if (status == DrvReader::END) return NEOGEO_DRV_NOT_DEFINED;
    if (status == DrvReader::TOO_LONG) {
      // With a limit of 1, each call eats one character and says TOO_LONG while another follows
      // directly; the last character gives OK, and the outer loop goes on with the next word.
      while (reader.word(word, 1) == DrvReader::TOO_LONG) {}  // passes over the rest of it
      continue;
    }
    if (strcasecmp(word.c_str(), wanted.c_str()) == 0) break;
  }
  const int section_line = reader.line_number();
  reader.skip_line();

  // The line must hold a word, but only CLONE has a meaning; any other word keeps the slot the
  // caller passed in.
  if (!parse.word(word, "clone word")) return NEOGEO_DRV_REFUSED;
  if (strcasecmp(word.c_str(), "CLONE") == 0) {
    std::string master;
    if (!parse.word(master, "master name")) return NEOGEO_DRV_REFUSED;
    std::printf("Clone of %s.\n", printable_text(master.c_str()).c_str());
    *slot = driver_index_by_name(master.c_str());
    if (*slot < 0)
      return parse.fail("Clone error : Master driver %s does not exist.", printable_text(master.c_str()).c_str()),
             NEOGEO_DRV_REFUSED;
  }
  reader.skip_line();

  std::string description, year, manufacturer;
  // Texts that are too long are cut, not refused, and an empty line is a valid empty text; only
  // the end of the file is a fault.
  if (!reader.line(description, DESCRIPTION_MAX) || !reader.line(year, YEAR_MAX) ||
      !reader.line(manufacturer, MANUFACTURER_MAX))
    return parse.fail("the entry ends before its texts"), NEOGEO_DRV_REFUSED;
  std::printf("desc=%s\nyear=%s\nmanufacturer=%s\n", printable_text(description.c_str()).c_str(),
              printable_text(year.c_str()).c_str(), printable_text(manufacturer.c_str()).c_str());

  std::string type, count_text;
  if (!parse.word(type, "machine type") || !parse.word(count_text, "item count")) return NEOGEO_DRV_REFUSED;
  // Remembered because a wrong count shows only later, when the items run out or go on past it.
  const int count_line = reader.line_number();
  int count = 0;
  if (!parse_c_integer(count_text, count))
    return parse.fail("item count \"%s\" is not a number", printable_text(count_text.c_str()).c_str()), NEOGEO_DRV_REFUSED;

  // Fetched after CLONE was handled, so a clone works on its master's record and patches its
  // master's ROM list.
  GameDefinition* record = neogeo_game_record(*slot);
  std::vector<RomModule> list;
  std::vector<int> entry_lines;  // the line of the item each entry of the list comes from
  // A count of 0 or less means that no items follow, only CRC patches to the list the record
  // already has.
  if (count < 1) {
    if (!read_crc_patches(parse, record->rom_list, list)) return NEOGEO_DRV_REFUSED;
  } else {
    for (int item = 1; item <= count; ++item) {
      std::string keyword;
      if (!parse.word(keyword, "item keyword")) return NEOGEO_DRV_REFUSED;
      const ItemKind* kind = find_item_kind(keyword);
      if (!kind) {
        // Where the entry's closing word or the next section stands, the count is the fault.
        const bool entry_ends = strcasecmp(keyword.c_str(), "END") == 0 ||
                                strcasecmp(keyword.c_str(), "SRAMHACK") == 0 || keyword[0] == '[';
        if (entry_ends)
          return parse.fail_at(count_line, "the item count %d is more than the entry's %d items (%s on line %d)",
                               count, item - 1, printable_text(keyword.c_str()).c_str(), reader.line_number()),
                 NEOGEO_DRV_REFUSED;
        return parse.fail("Unrecognized keyword : %s (item %d of %d)", printable_text(keyword.c_str()).c_str(), item,
                          count),
               NEOGEO_DRV_REFUSED;
      }
      const int item_line = reader.line_number();
      if (!read_item(parse, *kind, list)) return NEOGEO_DRV_REFUSED;
      // Gives every entry the item just added the same line: after NEO_BIOS_SOUND_128K, five new
      // elements hold its line, and earlier ones keep theirs.
      entry_lines.resize(list.size(), item_line);
    }
    // The end entry gets no element in entry_lines, which is therefore one shorter than the list.
    list.push_back(ROM_END);
  }

  int sram_hack = -1;
  // This word is optional: END, the end of the file or an unknown word all close the entry without
  // a message.
  if (reader.word(word, WORD_MAX) == DrvReader::OK) {
    if (strcasecmp(word.c_str(), "SRAMHACK") == 0) {
      uint32_t offset = 0;
      // The limit 0xffff is the last byte of the 64 KB backup RAM.
      if (!parse.hex(offset, "SRAMHACK offset", 0xffff)) return NEOGEO_DRV_REFUSED;
      sram_hack = static_cast<int>(offset);
    } else if (count >= 1 && find_item_kind(word)) {
      // Items past the count would be dropped without a word.
      return parse.fail_at(count_line, "the item count %d is less than the entry's items (%s follows them on line %d)",
                           count, printable_text(word.c_str()).c_str(), reader.line_number()),
             NEOGEO_DRV_REFUSED;
    }
  }
  reader.skip_line();

  // The list is empty when no CRC was patched; the record then keeps its own, which is not checked
  // here.
  if (!list.empty()) {
    char problem[200];
    int faulty_entry = -1;
    if (neogeo_rom_list_check(list.data(), problem, sizeof problem, &faulty_entry) != 0) {
      // A patched list has no entry_lines at all, so its faults are reported at the section
      // header.
      const bool known = faulty_entry >= 0 && static_cast<size_t>(faulty_entry) < entry_lines.size();
      return parse.fail_at(known ? entry_lines[static_cast<size_t>(faulty_entry)] : section_line, "%s", problem),
             NEOGEO_DRV_REFUSED;
    }
  }

  // From here on nothing is refused. The value is stored even when it is -1, so an offset from an
  // earlier section does not carry over to this game.
  neogeo_drv_sram_hack = sram_hack;
  if (neogeo_drv_sram_hack != -1) std::printf("SRAM : %x\n", neogeo_drv_sram_hack);
  // The list is moved into the store before its address is taken. It stays there, so the record's
  // pointer holds until neogeo_drv_release.
  if (!list.empty()) record->rom_list = store.lists.emplace_back(std::move(list)).data();
  record->description = keep_text(description);
  record->year = keep_text(year);
  record->manufacturer = keep_text(manufacturer);
  // The machine is borrowed from one of the two placeholder records. Any other type word leaves
  // the record's machine, which for a clone is its master's.
  if (strcasecmp(type.c_str(), "MGD2") == 0)
    record->machine = neogeo_game_record(driver_index_by_name("dummymgd"))->machine;
  else if (strcasecmp(type.c_str(), "MVS") == 0)
    record->machine = neogeo_game_record(driver_index_by_name("dummy"))->machine;
  // The name changes after the lookups by name above, since the record being rewritten may itself
  // be one of the placeholders.
  record->name = keep_text(game_name);
  std::printf("Driver type : %s\n", printable_text(type.c_str()).c_str());
  std::printf("Number of items : %d\n", count);
  return *slot;
}

// Every failure before the text is parsed counts as "not defined", so a file that cannot be used
// is treated as if it had no section for the game.
int neogeo_drv_load_file(const char* path, int* slot, const char* game_name) {
  FILE* file = regular_file_open(path);
  if (!file) {
    // Most users have no such file: only one that is there and cannot be read is worth a word.
    struct stat link_status {};
    // For any error but ENOENT, lstat is not called and errno still belongs to the open. ENOENT
    // together with a successful lstat means a link whose target is missing.
    if (errno != ENOENT || ::lstat(path, &link_status) == 0)
      std::printf("Cannot open neogeo.drv (%s).\n", errno == EINVAL ? "not a regular file" : std::strerror(errno));
    return NEOGEO_DRV_NOT_DEFINED;
  }
  // The extra byte tells a file of exactly 1 MB, which is accepted, from a larger one.
  std::vector<char> text(DRV_FILE_MAX + 1);
  size_t length = std::fread(text.data(), 1, text.size(), file);
  // Saved before fclose, which may change errno.
  const int read_error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_error != 0) {
    std::printf("Cannot read neogeo.drv (%s).\n", std::strerror(read_error));
    return NEOGEO_DRV_NOT_DEFINED;
  }
  if (length > DRV_FILE_MAX) {
    std::printf("neogeo.drv is larger than %zu bytes; not read\n", DRV_FILE_MAX);
    return NEOGEO_DRV_NOT_DEFINED;
  }
  return neogeo_drv_load_text(text.data(), length, slot, game_name);
}

int neogeo_drv_load(int* slot, const char* game_name) { return neogeo_drv_load_file("neogeo.drv", slot, game_name); }

// Frees the texts and lists that game records point to, so no record filled by a load may be read
// afterwards.
void neogeo_drv_release() { store = DrvStore{}; }
