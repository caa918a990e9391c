/*
 * Keeps the user's control table and each game's settings in files. Both are built and parsed as
 * byte images in memory, with numbers stored high byte first, while small helpers do the file
 * work. cfg_files_load applies the default table, then the game's file, and finally restarts the
 * analog values and recomputes the ports so that the new settings show at once. A game image is
 * checked in full before anything live is changed.
 */
#include "input/settings_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input/coins.h"
#include "driver.h"
#include "input/input_ports.h"
#include "machine/lifecycle.h"
#include "osd.h"

namespace {

// Seven characters without a terminating zero, so it must be compared by length; with the version
// byte the header is 8 bytes.
constexpr char DEFAULTS_MAGIC[7] = {'V', 'E', 'L', 'T', 'D', 'E', 'F'};
constexpr uint8_t DEFAULTS_VERSION = 2;
constexpr char GAME_MAGIC[7] = {'V', 'E', 'L', 'T', 'C', 'F', 'G'};
constexpr uint8_t GAME_VERSION = 4;
// One 4-byte type and four 2-byte fields, as put_entry writes them and get_entry reads them; all
// three must change together.
constexpr size_t ENTRY_RECORD = 12;
constexpr const char* DEFAULTS_NAME = "default";
// No settings file of a real definition comes near this; larger files are
// damaged and are not read into memory.
constexpr size_t MAX_FILE_SIZE = 1 << 20;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The name is left out, because a pointer means nothing in a later run.
void put_entry(std::vector<uint8_t>& out, const InputPort& in) {
  put32(out, in.type);
  put16(out, in.mask);
  put16(out, in.default_value);
  put16(out, in.key);
  put16(out, in.joystick);
}

struct EntryRecord {
  uint32_t type;
  uint16_t mask, default_value, key, joystick;
};
EntryRecord get_entry(const uint8_t* p) {
  return {get32(p), get16(p + 4), get16(p + 6), get16(p + 8), get16(p + 10)};
}

// Counts the entries before the end entry; a null list counts as 0.
uint32_t template_count(const InputPort* list) {
  uint32_t n = 0;
  if (list)
    while ((list[n].type & IPT_KIND_MASK) != IPT_END) ++n;
  return n;
}

const char* game_name() { return (Machine->game && Machine->game->name) ? Machine->game->name : ""; }

std::vector<uint8_t> read_all(GameFile* f) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  int n;
  // Reading ends once the size passes the limit, so the buffer exceeds it by less than one chunk.
  // A read error ends the loop like the end of the file, and what was read so far is returned.
  while (bytes.size() <= MAX_FILE_SIZE && (n = osd_file_read(f, chunk, sizeof chunk)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

// The settings file is replaced whole, so a failed write never leaves it cut short.
void write_file(const char* name, const std::vector<uint8_t>& image) {
  if (osd_file_replace(name, FILETYPE_CONFIG, image.data(), image.size()) != 0) {
    std::printf("Cannot save %s (%s)\n", game_file_path(name, FILETYPE_CONFIG).c_str(), std::strerror(errno));
    osd_note_lost_file();
  }
}

// Opens a settings file for reading; one that exists but cannot be read is said.
GameFile* open_settings(const char* name) {
  // Cleared so that an error left by an earlier call is not blamed on this file. A missing file is
  // normal, for instance before the first save, and is passed over silently.
  errno = 0;
  GameFile* f = osd_fopen(name, nullptr, FILETYPE_CONFIG, 0);
  if (!f && errno != ENOENT && errno != 0)
    std::printf("Cannot read %s (%s): it is not used\n", game_file_path(name, FILETYPE_CONFIG).c_str(),
                errno == EINVAL ? "not a regular file" : std::strerror(errno));
  return f;
}

}  // namespace

// An 8-byte header and 8 bytes per row: 114 rows make 8 + 114 * 8 = 920 bytes.
std::vector<uint8_t> default_controls_image() {
  std::vector<uint8_t> out(DEFAULTS_MAGIC, DEFAULTS_MAGIC + 7);
  out.push_back(DEFAULTS_VERSION);
  for (const InputPortDefault* row = inputport_defaults.data(); row->type != IPT_END; ++row) {
    put32(out, row->type);
    put16(out, row->key);
    put16(out, row->joystick);
  }
  return out;
}

void default_controls_apply(std::span<const uint8_t> image) {
  if (image.size() < 8 || std::memcmp(image.data(), DEFAULTS_MAGIC, 7) != 0 || image[7] != DEFAULTS_VERSION) return;
  // Rows are matched by type, not position, so the table may be reordered and unknown types are
  // skipped. An incomplete record at the end is ignored.
  for (size_t at = 8; at + 8 <= image.size(); at += 8) {
    uint32_t type = get32(&image[at]);
    for (InputPortDefault* row = inputport_defaults.data(); row->type != IPT_END; ++row) {
      if (row->type != type) continue;
      row->key = get16(&image[at + 4]);
      row->joystick = get16(&image[at + 6]);
    }
  }
}

void default_controls_load() {
  GameFile* f = open_settings(DEFAULTS_NAME);
  // Without a file the table stays as it is; it is not put back to the built-in codes.
  if (!f) return;
  std::vector<uint8_t> image = read_all(f);
  osd_file_close(f);
  default_controls_apply(image);
}

void default_controls_save() { write_file(DEFAULTS_NAME, default_controls_image()); }

// Writes header, entry count, template records, live records, coin counts and tickets. The live
// list must match the template entry for entry, since the template's count is used for both.
std::vector<uint8_t> game_settings_image() {
  const InputPort* tmpl = Machine->game ? Machine->game->input_ports : nullptr;
  uint32_t n = template_count(tmpl);
  std::vector<uint8_t> out(GAME_MAGIC, GAME_MAGIC + 7);
  out.push_back(GAME_VERSION);
  put32(out, n);
  for (uint32_t i = 0; i < n; ++i) put_entry(out, tmpl[i]);
  for (uint32_t i = 0; i < n; ++i) put_entry(out, Machine->input_ports[i]);
  for (int c = 0; c < COIN_COUNTERS; ++c) put32(out, uint32_t(coin_count(c)));
  put32(out, uint32_t(tickets_dispensed()));
  return out;
}

// Returns 0 when applied, 1 when the image is of another format or belongs to another definition,
// and 2 when it is cut short or its live records do not fit. Live data changes just in the first
// case.
int game_settings_apply(std::span<const uint8_t> image) {
  const InputPort* tmpl = Machine->game ? Machine->game->input_ports : nullptr;
  InputPort* live = Machine->input_ports;
  const uint32_t n = tmpl && live ? template_count(tmpl) : 0;

  if (image.size() < 12 || std::memcmp(image.data(), GAME_MAGIC, 7) != 0 || image[7] != GAME_VERSION) return 1;
  if (get32(&image[8]) != n) return 1;
  const size_t need = 12 + 2 * ENTRY_RECORD * n + 4 * COIN_COUNTERS + 4;
  // The template records: a signature of the definition the file was saved for.
  for (uint32_t i = 0; i < n; ++i) {
    size_t at = 12 + ENTRY_RECORD * i;
    // Tested per record, so a short file that already differs from the template gives 1, not 2.
    if (at + ENTRY_RECORD > image.size()) return 2;
    EntryRecord r = get_entry(&image[at]);
    const InputPort& t = tmpl[i];
    bool extension = (t.type & IPT_KIND_MASK) == IPT_EXTENSION;
    // An extension's sensitivity, delta and clip may differ from the template's, so for it the
    // kind alone is compared.
    bool type_ok = extension ? (r.type & IPT_KIND_MASK) == IPT_EXTENSION : r.type == t.type;
    if (!type_ok || r.mask != t.mask || r.default_value != t.default_value || r.key != t.key ||
        r.joystick != t.joystick)
      return 1;
  }
  if (image.size() < need) return 2;
  // The live records may change codes, settings and analog parameters, but
  // never an entry's kind (the list's structure) nor make a sensitivity 0.
  for (uint32_t i = 0; i < n; ++i) {
    // Live records follow the n template records: with n = 10, live record 3 starts at 12 + 12 *
    // 13 = 168.
    EntryRecord r = get_entry(&image[12 + ENTRY_RECORD * (n + i)]);
    uint32_t kind = live[i].type & IPT_KIND_MASK;
    if ((r.type & IPT_KIND_MASK) != kind) return 2;
    if (kind == IPT_EXTENSION && ((r.type >> 8) & 0xff) == 0) return 2;
  }
  // A separate pass, so that a bad record near the end cannot leave the list half changed.
  for (uint32_t i = 0; i < n; ++i) {
    EntryRecord r = get_entry(&image[12 + ENTRY_RECORD * (n + i)]);
    live[i].type = r.type;
    live[i].mask = r.mask;
    live[i].default_value = r.default_value;
    live[i].key = r.key;
    live[i].joystick = r.joystick;
  }
  size_t at = 12 + 2 * ENTRY_RECORD * n;
  // Comes before the counts are restored, so that it cannot undo them. After the loop, at stands
  // on the ticket count.
  coins_reset();
  for (int c = 0; c < COIN_COUNTERS; ++c, at += 4) coin_count_set(c, int(get32(&image[at])));
  tickets_dispensed_set(int(get32(&image[at])));
  return 0;
}

// Returns 1 if the game's file could be opened, even when its content was then rejected.
int cfg_files_load() {
  default_controls_load();
  int opened = 0;
  GameFile* f = open_settings(game_name());
  if (f) {
    opened = 1;
    std::vector<uint8_t> image = read_all(f);
    osd_file_close(f);
    if (game_settings_apply(image) == 2)
      std::printf("The settings file of %s is damaged and was ignored\n", game_name());
  }
  // The loaded defaults may differ from those the analog values started from, so the flags are set
  // before the ports are recomputed. Both steps also run when there was no file.
  input_ports_reset_analog();
  input_ports_compute_frame();
  return opened;
}

void cfg_files_save() {
  default_controls_save();
  write_file(game_name(), game_settings_image());
}
