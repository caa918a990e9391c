// Options from "velt.cfg" and the command line; see options.h.
#include "host/options.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <strings.h>
#include <variant>

#include "drivers/neogeo.h"
#include "formats/regular_file.h"
#include "host/fileio.h"
#include "host/platform.h"
#include "machine/lifecycle.h"
#include "ui/cheat.h"

HostOptions host_options;
int ignorecfg;

namespace {

enum OptionKind : uint8_t {
  OPTION_BOOL,   // "yes", "no", "auto" or a number; -key, -nokey, -autokey
  OPTION_INT,    // -key N
  OPTION_FLOAT,  // -key X
  OPTION_TEXT,   // -key TEXT
  OPTION_FLAG,   // a start-up switch: -key alone
};

// Where a value comes from, later ones winning.
enum OptionSource : uint8_t {
  FROM_CONFIG,          // "config", the game's section, the command line
  FROM_DIRECTORY,       // "directory", the game's section, the command line
  FROM_DIRECTORY_FILE,  // "directory" and the game's section only
  FROM_COMMAND_LINE,    // the command line only
};

// Which reader reads it.
enum OptionReader : uint8_t {
  READ_BY_OPTIONS,    // options_read
  READ_BY_PATHS,      // options_read and options_read_paths
  READ_BY_INPUT_DIR,  // options_read_input_dir
  READ_BY_STARTUP,    // the start-up (startup.cpp, "neogeo.drv"): only known here
};

using HostText = char (HostOptions::*)[OPTIONS_TEXT_MAX];
// Where a value is stored; none for the values options_read converts.
using OptionStore = std::variant<std::monostate, int HostOptions::*, float HostOptions::*, HostText,
                                 int RunOptions::*, uint8_t RunOptions::*>;

struct OptionRow {
  const char* key;
  const char* alias;  // another name on the command line, or null
  OptionKind kind;
  OptionSource source;
  OptionReader reader;
  double def;            // switches and numbers
  const char* def_text;  // texts
  double low, high;      // numbers: the values taken; texts: high is the longest (bytes)
  OptionStore store;
};

constexpr double ANY_LOW = -HUGE_VAL, ANY_HIGH = HUGE_VAL;
constexpr double TEXT_LONGEST = OPTIONS_TEXT_MAX - 1;
constexpr int SKIP_MAX = 4096;
constexpr int FRAMESKIP_MAX = 11;

constexpr OptionRow boolean(const char* key, int def, OptionStore store) {
  return {key, nullptr, OPTION_BOOL, FROM_CONFIG, READ_BY_OPTIONS, double(def), nullptr, 0, 0, store};
}
constexpr OptionRow integer(const char* key, const char* alias, int def, double low, double high, OptionStore store) {
  return {key, alias, OPTION_INT, FROM_CONFIG, READ_BY_OPTIONS, double(def), nullptr, low, high, store};
}
constexpr OptionRow real(const char* key, float def, float low, float high, OptionStore store) {
  return {key, nullptr, OPTION_FLOAT, FROM_CONFIG, READ_BY_OPTIONS, double(def), nullptr, low, high, store};
}
constexpr OptionRow text(const char* key, const char* alias, const char* def, OptionStore store,
                         double longest = TEXT_LONGEST) {
  return {key, alias, OPTION_TEXT, FROM_CONFIG, READ_BY_OPTIONS, 0, def, 0, longest, store};
}
constexpr OptionRow directory(const char* key, const char* def, HostText store, OptionSource source = FROM_DIRECTORY,
                              OptionReader reader = READ_BY_OPTIONS) {
  return {key, nullptr, OPTION_TEXT, source, reader, 0, def, 0, TEXT_LONGEST, store};
}
constexpr OptionRow startup_value(const char* key, OptionReader reader = READ_BY_STARTUP, OptionStore store = {}) {
  return {key, nullptr, OPTION_TEXT, FROM_COMMAND_LINE, reader, 0, "", 0, TEXT_LONGEST, store};
}
constexpr OptionRow startup_flag(const char* key) {
  return {key, nullptr, OPTION_FLAG, FROM_COMMAND_LINE, READ_BY_STARTUP, 0, nullptr, 0, 0, {}};
}

// Every option, in the order options_read reads them (the order in which a
// new file lists them). Rows without a place are converted by options_read.
constexpr OptionRow option_table[] = {
    boolean("scanlines", 1, &HostOptions::scanlines),
    text("stretch", nullptr, "off", {}),  // HostOptions.stretch
    boolean("artwork", 1, &RunOptions::artwork),
    boolean("samples", 1, &RunOptions::samples),
    boolean("double", -1, &HostOptions::double_),
    boolean("vsync", 0, &HostOptions::vsync),
    boolean("waitvsync", 0, &HostOptions::waitvsync),
    boolean("antialias", 1, &RunOptions::antialias),
    boolean("vesa", 0, &HostOptions::vesa),
    boolean("translucency", 1, &RunOptions::translucency),
    text("vesamode", nullptr, "vesa2l", {}),  // HostOptions.vesamode
    boolean("ntsc", 0, &HostOptions::ntsc),
    integer("vgafreq", nullptr, -1, ANY_LOW, ANY_HIGH, &HostOptions::vgafreq),  // kept to 0..3 when the mode is set
    boolean("alwayssynced", 0, &HostOptions::alwayssynced),
    integer("depth", nullptr, 16, 8, 32, &HostOptions::depth),
    integer("skiplines", nullptr, 0, -SKIP_MAX, SKIP_MAX, &HostOptions::skiplines),
    integer("skipcolumns", nullptr, 0, -SKIP_MAX, SKIP_MAX, &HostOptions::skipcolumns),
    real("beam", 1.0f, 0.0f, 100.0f, {}),         // RunOptions.beam
    real("flicker", 0.0f, -1000.0f, 1000.0f, {}),  // RunOptions.flicker
    real("gamma", 1.2f, 0.1f, 10.0f, &HostOptions::gamma),
    text("frameskip", "fs", "auto", {}),  // HostOptions.frameskip and autoframeskip
    boolean("norotate", 0, &RunOptions::norotate),
    boolean("ror", 0, &RunOptions::ror),
    boolean("rol", 0, &RunOptions::rol),
    boolean("flipx", 0, &RunOptions::flipx),
    boolean("flipy", 0, &RunOptions::flipy),
    integer("soundcard", nullptr, -1, -1, 99, &HostOptions::soundcard),
    boolean("ym3812opl", 1, &HostOptions::ym3812opl),
    integer("samplerate", "sr", 22050, 1000, 192000, &RunOptions::samplerate),
    integer("samplebits", "sb", 8, 8, 16, &RunOptions::samplebits),
    boolean("stereo", 1, &HostOptions::stereo),
    integer("volume", nullptr, 0, -100, 100, &HostOptions::volume),
    boolean("mouse", 1, &HostOptions::mouse),
    text("joystick", "joy", "none", {}),  // HostOptions.joystick
    boolean("cheat", 0, &RunOptions::cheat),
    boolean("debug", 0, &RunOptions::debug),
    // The cheat engine takes a list of this length.
    text("cheatfile", "cf", "CHEAT.DAT", &HostOptions::cheatfile, CHEAT_FILE_LIST_MAX),
    boolean("profiler", 0, &HostOptions::profiler),
    text("resolution", nullptr, "auto", {}),  // HostOptions.resolution_width and _height
    directory("hi", "HI", &HostOptions::hi_dir),
    directory("cfg", "CFG", &HostOptions::cfg_dir),
    directory("pcx", "PCX", &HostOptions::pcx_dir),
    directory("sta", "STA", &HostOptions::sta_dir),
    // "-artwork" is the switch above: this key's value comes from the file.
    directory("artwork", "ARTWORK", &HostOptions::artwork_dir, FROM_DIRECTORY_FILE),
    directory("rompath", ".;ROMS", &HostOptions::rompath, FROM_DIRECTORY, READ_BY_PATHS),
    directory("samplepath", ".;SAMPLES", &HostOptions::samplepath, FROM_DIRECTORY, READ_BY_PATHS),
    // Replaces the game's short name in the ROM paths; empty when not given.
    startup_value("romdir", READ_BY_PATHS, &HostOptions::romdir),
    // Megahertz: the product with 1000000 must fit the processor's clock.
    integer("clock", nullptr, 12, 1, 1000, &HostOptions::clock),
    directory("savepath", "sta", &HostOptions::savepath),
    boolean("altloader", 0, &HostOptions::altloader),
    boolean("force16", 0, &HostOptions::force16),
    boolean("eagle", 0, &HostOptions::eagle),
    // Read before a game is chosen, from the "directory" section alone.
    directory("inp", "INP", &HostOptions::inp_dir, FROM_DIRECTORY_FILE, READ_BY_INPUT_DIR),
    startup_value("playback"),
    startup_value("record"),
    startup_flag("ignorecfg"),
    startup_flag("log"),
    startup_flag("olddrv"),
};
constexpr size_t OPTION_COUNT = std::size(option_table);

// The row of an option options_read converts itself; a key not in the table
// does not compile.
consteval size_t row_of(std::string_view key, OptionKind kind) {
  for (size_t i = 0; i < OPTION_COUNT; i++)
    if (key == option_table[i].key && kind == option_table[i].kind) return i;
  throw "no such option";
}

// A value as read, of the row's kind.
struct OptionValue {
  int number = 0;  // switches and integers
  float real = 0;
  std::string text;
};

// The readers' command line and game; options_read starts it afresh.
struct State {
  int reader_argc = 0;
  char** reader_argv = nullptr;
  int reader_game = -1;
  OptionValue values[OPTION_COUNT];  // options_read's, by row
  std::string text_result;           // config_read_string's answer
};
State state;

bool key_matches(const char* text, const char* key, const char* alias) {
  return strcasecmp(text, key) == 0 || (alias != nullptr && strcasecmp(text, alias) == 0);
}

bool prefixed_key_matches(const char* text, const char* prefix, const char* key, const char* alias) {
  size_t n = std::strlen(prefix);
  return strncasecmp(text, prefix, n) == 0 && key_matches(text + n, key, alias);
}

bool row_takes_value(const OptionRow& row) {
  return row.kind != OPTION_BOOL && row.kind != OPTION_FLAG && row.source != FROM_DIRECTORY_FILE;
}

// A dash and a digit, standing alone: a screen size ("-640x480").
bool is_resolution_shorthand(const char* word) { return std::isdigit(static_cast<unsigned char>(word[0])) != 0; }

// What a screen size looks like ("640x480", "1x-1"): a path such as
// "/2024/roms" is not the slash form of one.
bool looks_like_screen_size(const char* word) {
  return is_resolution_shorthand(word) && std::strpbrk(word, "xX") != nullptr &&
         word[std::strspn(word, "0123456789xX-")] == '\0';
}

// Calls visit(word, value) for every option argument in order: `word` is the
// argument without its dash, `value` the next argument for an option that
// takes one (null when it is the last) and null for a switch. A value is
// never visited as an option itself.
template <typename Visit>
void command_line_walk(int argc, char** argv, Visit visit) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (arg == nullptr || arg[0] != '-') continue;
    if (options_argument_takes_value(arg)) {
      visit(arg + 1, i + 1 < argc ? argv[i + 1] : nullptr, true);
      i++;
    } else {
      visit(arg + 1, nullptr, false);
    }
  }
}

template <typename Visit>
void reader_command_line_walk(Visit visit) {
  command_line_walk(state.reader_argc, state.reader_argv, visit);
}

// The section named after the chosen game, or null when none is chosen.
const char* game_section() {
  if (state.reader_game < 0 || state.reader_game >= DRIVER_COUNT || drivers[state.reader_game] == nullptr)
    return nullptr;
  return drivers[state.reader_game]->name;
}

// The file's value of the key in the section, or null when absent or empty
// (an empty value reads as the default).
const char* file_value(const char* section, const char* key) {
  const std::string* value = config_file_value(section, key);
  return value != nullptr && !value->empty() ? value->c_str() : nullptr;
}

// The value of the key in its own section: a key the section lacks is noted
// to be added there with its default text.
const char* own_section_value(const char* section, const char* key, const char* def_text) {
  const std::string* value = config_file_value(section, key);
  if (value == nullptr) {
    config_file_add_missing(section, key, def_text);
    return nullptr;
  }
  return value->empty() ? nullptr : value->c_str();
}

// The file's text of the key: the game's section over the key's own one
// (where a missing key is noted with `def_text`); null with "-ignorecfg",
// without a section, or when neither holds a value.
const char* file_text(const char* section, const char* key, const char* def_text) {
  if (ignorecfg || section == nullptr) return nullptr;
  const char* text = own_section_value(section, key, def_text);
  if (const char* game = game_section())
    if (const char* game_text = file_value(game, key)) text = game_text;
  return text;
}

int bool_from_text(const char* text) {
  if (strcasecmp(text, "no") == 0) return 0;
  if (strcasecmp(text, "yes") == 0) return 1;
  if (strcasecmp(text, "auto") == 0) return -1;
  return static_cast<int>(std::strtol(text, nullptr, 0));
}

const char* bool_text(int value) { return value == 0 ? "no" : value > 0 ? "yes" : "auto"; }

// A real number as a new file lists it.
std::string float_text(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

// In `base` (10 on the command line, 0 in the file: also "0x" and leading-zero
// octal), but a number past the int range stays at its end (where every range
// check refuses it) instead of wrapping.
int int_from_text(const char* text, int base) {
  long long value = std::strtoll(text, nullptr, base);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// A number too large for a float becomes an infinity (a plain conversion
// would be undefined); the range checks refuse it.
float float_from_text(const char* text) {
  double value = std::strtod(text, nullptr);
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

int read_bool(const char* section, const char* key, const char* alias, int def) {
  int value = def;
  if (const char* text = file_text(section, key, bool_text(def))) value = bool_from_text(text);
  reader_command_line_walk([&](const char* word, const char*, bool takes_value) {
    if (takes_value) return;
    if (key_matches(word, key, alias))
      value = 1;
    else if (prefixed_key_matches(word, "no", key, alias))
      value = 0;
    else if (prefixed_key_matches(word, "auto", key, alias))
      value = -1;
  });
  return value;
}

// The command line's value of an option that takes one, or null.
const char* command_line_value(const char* key, const char* alias) {
  const char* result = nullptr;
  reader_command_line_walk([&](const char* word, const char* value, bool takes_value) {
    if (takes_value && value != nullptr && key_matches(word, key, alias)) result = value;
  });
  return result;
}

int read_int(const char* section, const char* key, const char* alias, int def, bool command_line) {
  int value = def;
  if (const char* text = file_text(section, key, std::to_string(def).c_str())) value = int_from_text(text, 0);
  if (const char* arg = command_line ? command_line_value(key, alias) : nullptr) value = int_from_text(arg, 10);
  return value;
}

float read_float(const char* section, const char* key, const char* alias, float def, bool command_line) {
  float value = def;
  if (const char* text = file_text(section, key, float_text(def).c_str())) value = float_from_text(text);
  if (const char* arg = command_line ? command_line_value(key, alias) : nullptr) value = float_from_text(arg);
  return value;
}

std::string read_text(const char* section, const char* key, const char* alias, const char* def, bool command_line) {
  const char* value = def;
  if (const char* text = file_text(section, key, def)) value = text;
  if (const char* arg = command_line ? command_line_value(key, alias) : nullptr) value = arg;
  return value;
}

// The value when it lies in low..high; otherwise the default, with a message.
int checked_int(const char* key, int value, int def, double low, double high) {
  if (value >= low && value <= high) return value;
  std::printf("The %s value %d is out of range (%.0f to %.0f): %d is used\n", key, value, low, high, def);
  return def;
}

float checked_float(const char* key, float value, float def, double low, double high) {
  if (std::isfinite(value) && value >= low && value <= high) return value;
  std::printf("The %s value %g is out of range (%g to %g): %g is used\n", key, static_cast<double>(value), low, high,
              static_cast<double>(def));
  return def;
}

// The text when it fits; otherwise the default, with a message.
std::string checked_text(const char* key, std::string value, const char* def, double longest) {
  if (value.size() <= longest) return value;
  std::printf("The %s value is longer than %.0f characters: %s is used\n", key, longest,
              def[0] != '\0' ? def : "none");
  return def;
}

const char* section_of(const OptionRow& row) {
  switch (row.source) {
    case FROM_CONFIG: return "config";
    case FROM_DIRECTORY:
    case FROM_DIRECTORY_FILE: return "directory";
    case FROM_COMMAND_LINE: break;
  }
  return nullptr;
}

OptionValue option_read(const OptionRow& row) {
  OptionValue v;
  const bool command_line = row.source != FROM_DIRECTORY_FILE;
  const char* section = section_of(row);
  switch (row.kind) {
    case OPTION_BOOL:
      v.number = read_bool(section, row.key, row.alias, static_cast<int>(row.def));
      break;
    case OPTION_INT:
      v.number = checked_int(row.key, read_int(section, row.key, row.alias, static_cast<int>(row.def), command_line),
                             static_cast<int>(row.def), row.low, row.high);
      break;
    case OPTION_FLOAT:
      v.real = checked_float(row.key,
                             read_float(section, row.key, row.alias, static_cast<float>(row.def), command_line),
                             static_cast<float>(row.def), row.low, row.high);
      break;
    case OPTION_TEXT:
      v.text = checked_text(row.key, read_text(section, row.key, row.alias, row.def_text, command_line), row.def_text,
                            row.high);
      break;
    case OPTION_FLAG: break;
  }
  return v;
}

void option_store(const OptionRow& row, const OptionValue& v) {
  if (auto p = std::get_if<int HostOptions::*>(&row.store))
    host_options.*(*p) = v.number;
  else if (auto p = std::get_if<float HostOptions::*>(&row.store))
    host_options.*(*p) = v.real;
  else if (auto p = std::get_if<HostText>(&row.store))
    std::snprintf(host_options.*(*p), OPTIONS_TEXT_MAX, "%s", v.text.c_str());  // checked to fit
  else if (auto p = std::get_if<int RunOptions::*>(&row.store))
    options.*(*p) = v.number;
  else if (auto p = std::get_if<uint8_t RunOptions::*>(&row.store))
    options.*(*p) = static_cast<uint8_t>(v.number);
}

// Reads and stores the rows of these readers, in the table's order.
void rows_read(OptionReader reader, OptionReader also) {
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    const OptionRow& row = option_table[i];
    if (row.reader != reader && row.reader != also) continue;
    state.values[i] = option_read(row);
    option_store(row, state.values[i]);
  }
}

const OptionValue& value_of(size_t row) { return state.values[row]; }

void paths_set_up() {
  fileio_set_romdir(host_options.romdir[0] != '\0' ? host_options.romdir : nullptr);
  file_cache_setup(host_options.rompath, host_options.samplepath);
}

int parse_stretch(const std::string& text) {
  if (text == "800x600") return 1;
  if (text == "1024x768") return 2;
  return 0;
}

int parse_vesamode(const std::string& text) {
  struct Row { const char* name; int id; };
  static constexpr Row rows[] = {
      {"vesa1", VESA_VBE1}, {"vesa2b", VESA_VB2B}, {"vesa2l", VESA_VB2L}, {"vesa3", VESA_VBE3}};
  for (const Row& row : rows)
    if (strcasecmp(text.c_str(), row.name) == 0) return row.id;
  log_write("%s is not a valid entry for vesamode\n", text.c_str());
  return VESA_VB2L;
}

int parse_joystick(const std::string& text) {
  static constexpr const char* names[] = {
      "none", "standard", "dual", "4button", "6button", "8button", "fspro",
      "wingex", "sidewinder", "gamepadpro", "sneslpt1", "sneslpt2", "sneslpt3"};
  int row = 0;
  for (const char* name : names) {
    char number[8];
    std::snprintf(number, sizeof number, "%d", row);
    if (strcasecmp(text.c_str(), name) == 0 || strcasecmp(text.c_str(), number) == 0) return row;
    row++;
  }
  log_write("%s is not a valid entry for a joystick\n", text.c_str());
  return JOYSTICK_NONE;
}

void parse_frameskip(const std::string& text) {
  if (strcasecmp(text.c_str(), "auto") == 0) {
    host_options.autoframeskip = 1;
    host_options.frameskip = 0;
  } else {
    host_options.autoframeskip = 0;
    host_options.frameskip = checked_int("frameskip", int_from_text(text.c_str(), 10), 0, 0, FRAMESKIP_MAX);
  }
}

constexpr int RESOLUTION_MAX = 4096;

// The key's text, unless a screen size standing alone on the command line
// ("-640x480", the last one winning) replaces it.
void parse_resolution(std::string text) {
  reader_command_line_walk([&](const char* word, const char*, bool takes_value) {
    if (!takes_value && is_resolution_shorthand(word)) text = word;
  });
  HostOptions& h = host_options;
  h.resolution_width = 0;
  h.resolution_height = 0;
  if (strcasecmp(text.c_str(), "auto") == 0) return;
  char head[11];
  std::snprintf(head, sizeof head, "%.10s", text.c_str());
  char* save = nullptr;
  char* width = strtok_r(head, "xX", &save);
  char* height = width != nullptr ? strtok_r(nullptr, "xX", &save) : nullptr;
  if (width != nullptr) h.resolution_width = int_from_text(width, 10);
  if (height != nullptr) h.resolution_height = int_from_text(height, 10);
  // Each screen line is a row of a bitmap in memory: sizes no display shows
  // would take gigabytes and seconds a frame.
  const std::string shown = printable_text(text.c_str());
  if (h.resolution_width < 0 || h.resolution_height < 0) {
    std::printf("The resolution %s is not a screen size: auto is used\n", shown.c_str());
    h.resolution_width = 0;
    h.resolution_height = 0;
  } else if (h.resolution_width > RESOLUTION_MAX || h.resolution_height > RESOLUTION_MAX) {
    std::printf("The resolution %s is larger than a display can show (at most %dx%d): auto is used\n", shown.c_str(),
                RESOLUTION_MAX, RESOLUTION_MAX);
    h.resolution_width = 0;
    h.resolution_height = 0;
  }
}

}  // namespace

int config_read_bool(const char* section, const char* key, const char* alias, int def) {
  return read_bool(section, key, alias, def);
}

int config_read_int(const char* section, const char* key, const char* alias, int def) {
  return read_int(section, key, alias, def, true);
}

float config_read_float(const char* section, const char* key, const char* alias, float def) {
  return read_float(section, key, alias, def, true);
}

const char* config_read_string(const char* section, const char* key, const char* alias, const char* def) {
  state.text_result = read_text(section, key, alias, def, true);
  return state.text_result.c_str();
}

int options_split_list(const char* text, char* buffer, char** entries, int max_entries) {
  std::snprintf(buffer, OPTIONS_TEXT_MAX, "%s", text != nullptr ? text : "");
  int count = 0;
  char* save = nullptr;
  for (char* entry = strtok_r(buffer, ";", &save); entry != nullptr && count < max_entries;
       entry = strtok_r(nullptr, ";", &save))
    entries[count++] = entry;
  return count;
}

void options_read(int argc, char** argv, int game_index) {
  state = State{};
  state.reader_argc = argc;
  state.reader_argv = argv;
  state.reader_game = game_index;
  HostOptions& h = host_options;
  rows_read(READ_BY_OPTIONS, READ_BY_PATHS);
  paths_set_up();

  h.stretch = parse_stretch(value_of(row_of("stretch", OPTION_TEXT)).text);
  parse_frameskip(value_of(row_of("frameskip", OPTION_TEXT)).text);
  options.ym3812_emulate = h.ym3812opl ? 0 : 1;
  int beam_fixed = static_cast<int>(value_of(row_of("beam", OPTION_FLOAT)).real * 65536.0f);
  options.beam = beam_fixed < 0x10000 ? 0x10000 : beam_fixed > 0x100000 ? 0x100000 : beam_fixed;
  int flicker_level = static_cast<int>(value_of(row_of("flicker", OPTION_FLOAT)).real * 2.55f);
  options.flicker = flicker_level < 0 ? 0 : flicker_level > 255 ? 255 : flicker_level;

  if (h.eagle) {
    h.scanlines = 1;
    h.double_ = 1;
    h.force16 = 1;
  }
  h.vesamode = h.vesa == 1 ? parse_vesamode(value_of(row_of("vesamode", OPTION_TEXT)).text) : 0;
  parse_resolution(value_of(row_of("resolution", OPTION_TEXT)).text);
  h.joystick = parse_joystick(value_of(row_of("joystick", OPTION_TEXT)).text);
  options.clock = h.clock;
  options.altloader = h.altloader;
  options.force16 = h.force16;
  options.savepath = h.savepath;
  options.cheatfile = h.cheatfile;
}

void options_read_paths(int argc, char** argv, int game_index) {
  state.reader_argc = argc;
  state.reader_argv = argv;
  state.reader_game = game_index;
  rows_read(READ_BY_PATHS, READ_BY_PATHS);
  paths_set_up();
}

void options_read_input_dir() {
  // Runs before a game is chosen: the "directory" section alone.
  int saved_argc = state.reader_argc;
  int saved_game = state.reader_game;
  state.reader_argc = 0;
  state.reader_game = -1;
  rows_read(READ_BY_INPUT_DIR, READ_BY_INPUT_DIR);
  state.reader_argc = saved_argc;
  state.reader_game = saved_game;
}

int options_word_is_known(const char* word) {
  if (word == nullptr) return 0;
  if (looks_like_screen_size(word)) return 1;
  for (const OptionRow& row : option_table) {
    if (row.kind == OPTION_BOOL) {
      if (key_matches(word, row.key, row.alias) || prefixed_key_matches(word, "no", row.key, row.alias) ||
          prefixed_key_matches(word, "auto", row.key, row.alias))
        return 1;
    } else if ((row.kind == OPTION_FLAG || row_takes_value(row)) && key_matches(word, row.key, row.alias)) {
      return 1;
    }
  }
  return 0;
}

int options_argument_takes_value(const char* argument) {
  if (argument == nullptr || argument[0] != '-') return 0;
  for (const OptionRow& row : option_table)
    if (row_takes_value(row) && key_matches(argument + 1, row.key, row.alias)) return 1;
  return 0;
}

void options_command_line_check(int argc, char** argv, bool (*other_word)(const char* word)) {
  command_line_walk(argc, argv, [&](const char* word, const char* value, bool takes_value) {
    const std::string shown = printable_text(word);
    if (takes_value && value == nullptr)
      std::printf("Option -%s is missing its value: ignored\n", shown.c_str());
    else if (!takes_value && !is_resolution_shorthand(word) && !options_word_is_known(word) &&
             (other_word == nullptr || !other_word(word)))
      std::printf("Unknown option -%s: ignored\n", shown.c_str());
  });
}
