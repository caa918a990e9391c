// Cheat records, cheat files (reading, appending, reloading) and the start
// and stop of the cheat engine.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cpuintrf.h"
#include "driver.h"
#include "log.h"
#include "osd.h"
#include "formats/regular_file.h"
#include "run_options.h"
#include "ui/cheat.h"
#include "ui/cheat_help.h"
#include "ui/cheat_search.h"

namespace {

// The engine, which the other cheat modules reach through cheat_engine(),
// and the text cheat_address_format returns.
struct CheatFileState {
  CheatEngine engine{};
  char address_format[32] = {};
};
CheatFileState state;

constexpr const char* PLAYER_MARKERS[] = {"2UP", "PL2", "3UP", "PL3", "4UP", "PL4",
                                          "2up", "pl2", "3up", "pl3", "4up", "pl4"};

void text_copy(char* out, size_t size, std::string_view text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The fields of a line: runs of ':' separate, so no field is empty.
std::vector<std::string_view> fields_split(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ':') ++at;
    if (at >= line.size()) break;
    size_t end = line.find(':', at);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// A whole field as a number of the base; false when any of it does not parse.
bool number_parse(std::string_view field, int base, long long& value) {
  if (field.empty() || field.size() > 16) return false;
  std::string text(field);
  if (text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, base);
  return errno == 0 && end && *end == '\0';
}

// One line of at most CHEAT_LINE_MAX characters (the rest of a longer line is
// dropped), without its line end ("\n" or "\r\n"). False at the end of the file.
bool line_read(FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < CHEAT_LINE_MAX) line += static_cast<char>(c);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return any;
}

const char* game_name() { return (Machine && Machine->game && Machine->game->name) ? Machine->game->name : ""; }

// Parses one line into a record; false when the line is not for this game or
// is not usable. A line of this game that is refused says why in `refusal`.
bool line_parse(std::string_view line, CheatRecord& r, std::string& refusal) {
  refusal.clear();
  std::string_view name = game_name();
  if (name.empty() || line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':')
    return false;
  if (state.engine.sologame)
    for (const char* marker : PLAYER_MARKERS)
      if (line.find(marker) != std::string_view::npos) return false;
  std::vector<std::string_view> f = fields_split(line);
  long long cpu = 0, address = 0, data = 0, type = 0;
  if (f.size() < 6) {
    refusal = "fewer than six fields";
  } else if (!number_parse(f[1], 10, cpu) || !number_parse(f[2], 16, address) || !number_parse(f[3], 16, data) ||
             !number_parse(f[4], 10, type) || address > 0xffffffffLL || data > 0xffffffffLL || type > 0x7fffffffLL) {
    refusal = "a number does not parse";
  } else if (cpu >= cheat_cpu_total()) {
    refusal = "processor " + std::to_string(cpu) + " does not exist";
  } else if (data > 0xff && type != CHEAT_TYPE_COMMENT && type != CHEAT_TYPE_WATCH) {
    // Every cheat writes one byte (types 60-75: the highest value the player
    // may choose); comments and watch entries have no value.
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX", data);
    refusal = std::string("data ") + hex + " does not fit in a byte";
  }
  if (!refusal.empty()) return false;
  r = CheatRecord{};
  r.cpu = static_cast<int32_t>(cpu);
  r.address = static_cast<int32_t>(static_cast<uint32_t>(address));
  r.data = static_cast<int32_t>(static_cast<uint32_t>(data));
  r.type = static_cast<int32_t>(type);
  text_copy(r.description, sizeof r.description, f[5]);
  if (f.size() > 6) text_copy(r.more, sizeof r.more, f[6]);
  cheat_record_settle(r);
  return true;
}

// The refused lines of one file, said on the terminal once the file is read:
// how many, and the first few with their line numbers (all of them go to the
// diagnostic log as they are met).
struct LineRefusals {
  static constexpr int SHOWN = 3;
  int count = 0;
  std::string shown;
  void add(const char* file, int line_number, const std::string& why) {
    log_write("%s line %d: %s, line skipped\n", file, line_number, why.c_str());
    if (count++ < SHOWN) shown += "  line " + std::to_string(line_number) + ": " + why + "\n";
  }
  void report(const char* file) const {
    if (count == 0) return;
    std::printf("%s: %d cheat line%s for %s skipped:\n%s", printable_text(file).c_str(), count, count == 1 ? "" : "s",
                printable_text(game_name()).c_str(), shown.c_str());
    if (count > SHOWN) std::printf("  and %d more\n", count - SHOWN);
  }
};

}  // namespace

CheatEngine& cheat_engine() { return state.engine; }

int cheat_was_used() { return state.engine.was_used; }

CheatRecord cheat_new_record() {
  CheatRecord r{};
  r.maximum = 255;
  text_copy(r.description, sizeof r.description, "---- New Cheat ----");
  return r;
}

void cheat_record_settle(CheatRecord& r) {
  r.counter = 0;
  r.minimum = (r.type == 62 || r.type == 65 || r.type == 72 || r.type == 75) ? 1 : 0;
  if (r.type >= 60 && r.type <= 75) {
    r.maximum = r.data;
    r.data = 0;
  } else {
    r.maximum = 255;
  }
  if (r.type == CHEAT_TYPE_COMMENT) r.address = r.data = 0;
  if (r.type == CHEAT_TYPE_WATCH) r.data = 0;
}

int cheat_cpu_total() {
  if (!Machine || !Machine->machine) return 0;
  int n = 0;
  while (n < 4 && (Machine->machine->cpu[n].type_and_flags & 0xff) != CPU_DUMMY) ++n;
  return n;
}

namespace {
// From the machine's definition: the processor interface need not run yet.
int cpu_address_lines(int cpu) {
  if (!Machine || !Machine->machine || cpu < 0 || cpu > 3) return 0;
  return cpu_model_address_lines(static_cast<int>(Machine->machine->cpu[cpu].type_and_flags & 0xff));
}
}  // namespace

uint32_t cheat_cpu_mask(int cpu) {
  int lines = cpu_address_lines(cpu);
  if (lines <= 0) return 0;
  if (lines >= 32) return 0xffffffffu;
  return 0xffffffffu >> (32 - lines);
}

namespace {
int address_digits(int cpu) { return (cpu_address_lines(cpu) + 3) / 4; }
}  // namespace

const char* cheat_address_format(int cpu, int labelled) {
  auto& text = state.address_format;
  char format[8];
  int digits = address_digits(cpu);
  if (digits >= 4 && digits <= 8)
    std::snprintf(format, sizeof format, "%%0%dX", digits);
  else
    std::snprintf(format, sizeof format, "%%X");
  if (labelled)
    std::snprintf(text, sizeof text, "Addr:  %*s%s", static_cast<int>(7 - std::strlen(format)), "", format);
  else
    std::snprintf(text, sizeof text, "%s", format);
  return text;
}

void cheat_address_text(int cpu, uint32_t address, char* out, size_t size) {
  int digits = address_digits(cpu);
  if (digits >= 4 && digits <= 8)
    std::snprintf(out, size, "%0*X", digits, address);
  else
    std::snprintf(out, size, "%X", address);
}

void cheat_value_text(int cpu, int address, int value, char* out, size_t size) {
  char where[16];
  cheat_address_text(cpu, static_cast<uint32_t>(address), where, sizeof where);
  if (state.engine.several_cpus)
    std::snprintf(out, size, "%s (%01X) = %02X", where, cpu, value);
  else
    std::snprintf(out, size, "%s = %02X", where, value);
}

void cheat_file_path_resolve(const char* name, char* out, size_t size) {
  std::snprintf(out, size, "%s", path_resolve_case(name ? name : "").c_str());
}

int cheat_file_load(int add, const char* name) {
  if (!add) state.engine.active_count = state.engine.loaded_count = 0;
  char path[512];
  cheat_file_path_resolve(name, path, sizeof path);
  FILE* file = regular_file_open(path);
  if (!file) return 0;
  std::string line, refusal;
  int line_number = 0;
  LineRefusals refusals;
  while (line_read(file, line)) {
    ++line_number;
    if (state.engine.loaded_count >= CHEAT_LOADED_MAX) break;
    CheatRecord r;
    if (line_parse(line, r, refusal))
      state.engine.loaded[state.engine.loaded_count++] = r;
    else if (!refusal.empty())
      refusals.add(name, line_number, refusal);
  }
  std::fclose(file);
  refusals.report(name);
  return 1;
}

void cheat_files_load_all(int show_title) {
  if (!show_title) osd_frameskip_hold(1);
  state.engine.active_count = state.engine.loaded_count = 0;
  const char* list = (options.cheatfile && *options.cheatfile) ? options.cheatfile : "CHEAT.DAT";
  std::string_view value(list);
  value = value.substr(0, std::min<size_t>(value.size(), CHEAT_FILE_LIST_MAX));
  bool first = true;
  size_t at = 0;
  while (at <= value.size()) {
    size_t end = value.find(';', at);
    if (end == std::string_view::npos) end = value.size();
    std::string_view entry = value.substr(at, end - at);
    if (first) {
      text_copy(state.engine.current_file, sizeof state.engine.current_file, entry);
      first = false;
    }
    if (!entry.empty()) {
      std::string name(entry);
      cheat_file_load(1, name.c_str());
    }
    at = end + 1;
  }
  if (!show_title) osd_frameskip_hold(0);
}

namespace {
// One cheat as a line of a cheat file.
std::string cheat_line(const CheatRecord& r) {
  char address[16];
  cheat_address_text(r.cpu, static_cast<uint32_t>(r.address), address, sizeof address);
  const int data = (r.type >= 60 && r.type <= 75) ? r.maximum : r.data;
  char line[256];
  if (r.more[0])
    std::snprintf(line, sizeof line, "%s:%d:%s:%02X:%03d:%s:%s\n", game_name(), r.cpu, address, data, r.type,
                  r.description, r.more);
  else
    std::snprintf(line, sizeof line, "%s:%d:%s:%02X:%03d:%s\n", game_name(), r.cpu, address, data, r.type,
                  r.description);
  return line;
}

// Copies the old file into the new one; a last line without its end gets
// one, so that the first added line stays a line of its own.
bool cheat_file_copy(FILE* from, FILE* to) {
  char chunk[16384];
  char last = '\n';
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, from)) > 0) {
    if (std::fwrite(chunk, 1, n, to) != n) return false;
    last = chunk[n - 1];
  }
  if (std::ferror(from)) return false;
  return last == '\n' || std::fputc('\n', to) != EOF;
}
}  // namespace

int cheat_file_save(int index) {
  char path[512];
  cheat_file_path_resolve(state.engine.current_file, path, sizeof path);
  std::string lines;
  int count = 0;
  for (int i = 0; i < state.engine.loaded_count; ++i) {
    if (index != -1 && i != index) continue;
    lines += cheat_line(state.engine.loaded[i]);
    ++count;
  }
  if (count == 0) return 0;
  // The lines are added by writing the file anew and replacing the old one
  // once the new one is whole (as the settings are): a full disk leaves the
  // user's file as it was, never with a cut line at its end.
  // A failure is said like every other write (terminal, log, pop-up) and
  // makes the exit code non-zero.
  errno = 0;
  FILE* old = regular_file_open(path);
  if (!old && errno != ENOENT) {  // there, but not a file that can be read
    const int error = errno;
    output_write_failed(path, write_error_of(path, error));
    return 0;
  }
  const int result = regular_file_replace(path, [&](const char* temporary_path) {
    FILE* out = std::fopen(temporary_path, "wb");
    if (!out) return false;
    bool ok = !old || cheat_file_copy(old, out);
    ok = ok && std::fwrite(lines.data(), 1, lines.size(), out) == lines.size();
    return std::fclose(out) == 0 && ok;
  });
  const int error = errno;
  if (old) std::fclose(old);
  if (result != 0) {
    output_write_failed(path, error != 0 ? error : EIO);
    return 0;
  }
  return count;
}

void cheat_start() {
  state.engine.was_used = 0;
  state.engine.enabled = 0;
  state.engine.watches_shown = 0;
  state.engine.message_showing = 0;
  state.engine.main_menu_item = state.engine.list_index = 0;
  if (Machine) {
    state.engine.ui_height = Machine->ui_view_height;
    state.engine.ui_width = Machine->ui_view_width;
    state.engine.line_height = Machine->ui_glyph_height;
    state.engine.char_width = Machine->ui_glyph_width;
  }
  state.engine.several_cpus = cheat_cpu_total() > 1;
  search_reset();
  uint32_t free_mark = cheat_cpu_mask(0);
  for (CheatWatch& w : state.engine.watches) w = {.cpu = 0, .address = static_cast<int>(free_mark)};
  state.engine.watch_set = 0;
  state.engine.watch_x = Machine ? Machine->ui_view_left : 0;
  state.engine.watch_y = Machine ? Machine->ui_view_top : 0;
  cheat_files_load_all(0);
  search_areas_build();
}

void cheat_stop() {
  search_release();
  cheat_help_release();
}
