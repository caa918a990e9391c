// Options and the configuration file "velt.cfg"; see options.h.
#include "host/options.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <utility>
#include <vector>

#include "drivers/neogeo.h"
#include "host/fileio.h"
#include "host/platform.h"
#include "machine/lifecycle.h"

HostOptions host_options;
int ignorecfg;

namespace {

// Bounds of the numeric options: values past them are refused.
constexpr int SKIP_MAX = 4096;
constexpr int FRAMESKIP_MAX = 11;

// The configuration file as read, and the keys the readers added to it.
struct ConfigFile {
  std::string path;
  std::string text;
  bool writable = false;  // read whole as text (or absent): it may be rewritten
  struct AddedKey {
    std::string section, key, value;
  };
  std::vector<AddedKey> added;  // as the readers added them
};

// The readers' command line and game, and the file; config_file_open (at the
// program's start) starts it afresh.
struct State {
  int reader_argc = 0;
  char** reader_argv = nullptr;
  int reader_game = -1;
  ConfigFile config_file;
  char text_result[OPTIONS_TEXT_MAX] = {};  // config_read_string's answer
};
State state;

// No configuration file of this program comes near this size.
constexpr size_t CONFIG_FILE_MAX = 1 << 20;
constexpr std::string_view UTF8_BOM = "\xef\xbb\xbf";

// Length of the well-formed UTF-8 sequence at `p` (at most four bytes, no
// overlong forms, surrogates or code points past U+10FFFF), or 0.
size_t utf8_sequence_length(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  if (c != 0 && c < 0x80) return 1;
  size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xc0) != 0x80) return 0;
  if (c == 0xe0 && p[1] < 0xa0) return 0;
  if (c == 0xed && p[1] > 0x9f) return 0;
  if (c == 0xf0 && p[1] < 0x90) return 0;
  if (c == 0xf4 && p[1] > 0x8f) return 0;
  return n;
}

// The configuration library reads its files as UTF-8, and some malformed
// sequences send its reader into an endless loop: every byte that is not
// part of a well-formed sequence (and every NUL) becomes '?'. Returns the
// number of bytes replaced.
size_t make_readable_text(std::string& text) {
  size_t replaced = 0;
  auto* p = reinterpret_cast<unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    size_t n = utf8_sequence_length(p + at, text.size() - at);
    if (n == 0) {
      p[at] = '?';
      replaced++;
      n = 1;
    }
    at += n;
  }
  return replaced;
}

// Sets a key the file lacks, and remembers it as text for config_file_save
// (the library's own lookup may not find a key it added: it puts one after
// the last line of the block its section starts, which can be another
// section's).
template <typename Set, typename Value>
void add_missing_key(const char* section, const char* key, Set set, Value value, std::string text) {
  set(section, key, value);
  state.config_file.added.push_back({section, key, std::move(text)});
}

void set_text(const char* section, const char* key, const char* value) { set_config_string(section, key, value); }

bool key_is_present(const char* section, const char* key) { return get_config_string(section, key, nullptr) != nullptr; }

// The section named after the chosen game, or null when none is chosen.
const char* game_section() {
  if (state.reader_game < 0 || state.reader_game >= DRIVER_COUNT || drivers[state.reader_game] == nullptr)
    return nullptr;
  return drivers[state.reader_game]->name;
}

bool key_matches(const char* text, const char* key, const char* alias) {
  return strcasecmp(text, key) == 0 || (alias != nullptr && strcasecmp(text, alias) == 0);
}

bool prefixed_key_matches(const char* text, const char* prefix, const char* key,
                          const char* alias) {
  size_t n = std::strlen(prefix);
  return strncasecmp(text, prefix, n) == 0 && key_matches(text + n, key, alias);
}

int bool_from_text(const char* text) {
  if (strcasecmp(text, "no") == 0) return 0;
  if (strcasecmp(text, "yes") == 0) return 1;
  if (strcasecmp(text, "auto") == 0) return -1;
  return static_cast<int>(std::strtol(text, nullptr, 0));
}

// A real number as the configuration library writes one.
std::string float_text(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

const char* bool_text(int value) {
  return value == 0 ? "no" : value > 0 ? "yes" : "auto";
}

// The value of a text option's command-line form, or null when absent.
const char* command_line_value(const char* key, const char* alias) {
  const char* value = nullptr;
  for (int i = 1; i < state.reader_argc; i++) {
    const char* arg = state.reader_argv[i];
    if (arg == nullptr || arg[0] != '-' || !key_matches(arg + 1, key, alias)) continue;
    if (i + 1 < state.reader_argc) {
      value = state.reader_argv[i + 1];
      i++;
    }
  }
  return value;
}

// Decimal, as atoi, but a number past the int range stays at its end
// (where every range check refuses it) instead of wrapping.
int int_from_text(const char* text) {
  long long value = std::strtoll(text, nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// A number too large for a float becomes an infinity (a plain conversion
// would be undefined); the range checks refuse it.
float float_from_text(const char* text) {
  double value = std::strtod(text, nullptr);
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(value);
}

// The value when it lies in low..high; otherwise the default, with a message.
int checked_int(const char* key, int value, int def, int low, int high) {
  if (value >= low && value <= high) return value;
  std::printf("The %s value %d is out of range (%d to %d): %d is used\n", key, value, low, high, def);
  return def;
}

float checked_float(const char* key, float value, float def, float low, float high) {
  if (std::isfinite(value) && value >= low && value <= high) return value;
  std::printf("The %s value %g is out of range (%g to %g): %g is used\n", key, static_cast<double>(value),
              static_cast<double>(low), static_cast<double>(high), static_cast<double>(def));
  return def;
}

void copy_text(char* dest, const char* src) {
  std::snprintf(dest, OPTIONS_TEXT_MAX, "%s", src != nullptr ? src : "");
}

void read_text(char* dest, const char* section, const char* key, const char* alias,
               const char* def) {
  copy_text(dest, config_read_string(section, key, alias, def));
}

}  // namespace

int config_read_bool(const char* section, const char* key, const char* alias, int def) {
  int value = def;
  if (!ignorecfg) {
    const char* text = get_config_string(section, key, nullptr);
    if (text == nullptr)
      add_missing_key(section, key, set_text, bool_text(def), bool_text(def));
    else
      value = bool_from_text(text);
    if (const char* game = game_section()) {
      const char* game_text = get_config_string(game, key, nullptr);
      if (game_text != nullptr) value = bool_from_text(game_text);
    }
  }
  for (int i = 1; i < state.reader_argc; i++) {
    const char* arg = state.reader_argv[i];
    if (arg == nullptr || arg[0] != '-') continue;
    if (key_matches(arg + 1, key, alias))
      value = 1;
    else if (prefixed_key_matches(arg + 1, "no", key, alias))
      value = 0;
    else if (prefixed_key_matches(arg + 1, "auto", key, alias))
      value = -1;
  }
  return value;
}

int config_read_int(const char* section, const char* key, const char* alias, int def) {
  int value = def;
  if (!ignorecfg) {
    // Absence is the key's own: every stored number is the user's value.
    if (key_is_present(section, key))
      value = get_config_int(section, key, def);
    else
      add_missing_key(section, key, set_config_int, def, std::to_string(def));
    if (const char* game = game_section()) value = get_config_int(game, key, value);
  }
  if (const char* arg = command_line_value(key, alias)) value = int_from_text(arg);
  return value;
}

float config_read_float(const char* section, const char* key, const char* alias, float def) {
  float value = def;
  if (!ignorecfg) {
    if (key_is_present(section, key))
      value = get_config_float(section, key, def);
    else
      add_missing_key(section, key, set_config_float, def, float_text(def));
    if (const char* game = game_section()) value = get_config_float(game, key, value);
  }
  if (const char* arg = command_line_value(key, alias))
    value = float_from_text(arg);
  return value;
}

const char* config_read_string(const char* section, const char* key, const char* alias,
                               const char* def) {
  // Allegro's own strings move when the configuration changes: keep a copy.
  char (&result)[OPTIONS_TEXT_MAX] = state.text_result;
  const char* value = def;
  copy_text(result, def);
  if (!ignorecfg) {
    value = get_config_string(section, key, nullptr);
    if (value == nullptr) {
      add_missing_key(section, key, set_text, def, def);
      value = def;
    }
    if (const char* game = game_section()) value = get_config_string(game, key, value);
    copy_text(result, value);
  }
  if (const char* arg = command_line_value(key, alias)) copy_text(result, arg);
  return result;
}

int options_split_list(const char* text, char* buffer, char** entries, int max_entries) {
  copy_text(buffer, text);
  int count = 0;
  char* save = nullptr;
  for (char* entry = strtok_r(buffer, ";", &save); entry != nullptr && count < max_entries;
       entry = strtok_r(nullptr, ";", &save))
    entries[count++] = entry;
  return count;
}

namespace {

void read_paths() {
  read_text(host_options.rompath, "directory", "rompath", nullptr, ".;ROMS");
  read_text(host_options.samplepath, "directory", "samplepath", nullptr, ".;SAMPLES");
  host_options.romdir[0] = '\0';
  for (int i = 1; i < state.reader_argc; i++) {
    if (state.reader_argv[i] != nullptr && strcasecmp(state.reader_argv[i], "-romdir") == 0 &&
        i + 1 < state.reader_argc) {
      copy_text(host_options.romdir, state.reader_argv[i + 1]);
      i++;
    }
  }
  fileio_set_romdir(host_options.romdir[0] != '\0' ? host_options.romdir : nullptr);
  file_cache_setup(host_options.rompath, host_options.samplepath);
}

int parse_stretch(const char* text) {
  if (std::strcmp(text, "800x600") == 0) return 1;
  if (std::strcmp(text, "1024x768") == 0) return 2;
  return 0;
}

int parse_vesamode(const char* text) {
  struct Row { const char* name; int id; };
  static constexpr Row rows[] = {
      {"vesa1", VESA_VBE1}, {"vesa2b", VESA_VB2B}, {"vesa2l", VESA_VB2L}, {"vesa3", VESA_VBE3}};
  for (const Row& row : rows)
    if (strcasecmp(text, row.name) == 0) return row.id;
  log_write("%s is not a valid entry for vesamode\n", text);
  return VESA_VB2L;
}

int parse_joystick(const char* text) {
  static constexpr const char* names[] = {
      "none", "standard", "dual", "4button", "6button", "8button", "fspro",
      "wingex", "sidewinder", "gamepadpro", "sneslpt1", "sneslpt2", "sneslpt3"};
  int row = 0;
  for (const char* name : names) {
    char number[8];
    std::snprintf(number, sizeof number, "%d", row);
    if (strcasecmp(text, name) == 0 || strcasecmp(text, number) == 0) return row;
    row++;
  }
  log_write("%s is not a valid entry for a joystick\n", text);
  return JOYSTICK_NONE;
}

constexpr int RESOLUTION_MAX = 4096;

// A dash and a digit is a resolution, unless it is the value of an option
// that takes negative numbers, or of "-resolution" itself (whose value is
// the text as given: "-resolution -1x-1" asks for -1 by -1, not 1 by -1).
void parse_resolution(const char* key_value) {
  char text[OPTIONS_TEXT_MAX];
  copy_text(text, key_value);
  for (int i = 1; i < state.reader_argc; i++) {
    const char* arg = state.reader_argv[i];
    if (arg == nullptr || arg[0] != '-' || !std::isdigit(static_cast<unsigned char>(arg[1])))
      continue;
    const char* before = i > 1 ? state.reader_argv[i - 1] : nullptr;
    if (before != nullptr && (strcasecmp(before, "-skiplines") == 0 ||
                              strcasecmp(before, "-skipcolumns") == 0 ||
                              strcasecmp(before, "-volume") == 0 || strcasecmp(before, "-resolution") == 0))
      continue;
    copy_text(text, arg + 1);
  }
  host_options.resolution_width = 0;
  host_options.resolution_height = 0;
  if (strcasecmp(text, "auto") == 0) return;
  char head[11];
  std::snprintf(head, sizeof head, "%.10s", text);
  char* save = nullptr;
  char* width = strtok_r(head, "xX", &save);
  char* height = width != nullptr ? strtok_r(nullptr, "xX", &save) : nullptr;
  if (width != nullptr) host_options.resolution_width = int_from_text(width);
  if (height != nullptr) host_options.resolution_height = int_from_text(height);
  // Each screen line is a row of a bitmap in memory: sizes no display shows
  // would take gigabytes and seconds a frame.
  if (host_options.resolution_width < 0 || host_options.resolution_height < 0) {
    std::printf("The resolution %s is not a screen size: auto is used\n", text);
    host_options.resolution_width = 0;
    host_options.resolution_height = 0;
  } else if (host_options.resolution_width > RESOLUTION_MAX || host_options.resolution_height > RESOLUTION_MAX) {
    std::printf("The resolution %s is larger than a display can show (at most %dx%d): auto is used\n", text,
                RESOLUTION_MAX, RESOLUTION_MAX);
    host_options.resolution_width = 0;
    host_options.resolution_height = 0;
  }
}

}  // namespace

void options_read(int argc, char** argv, int game_index) {
  state.reader_argc = argc;
  state.reader_argv = argv;
  state.reader_game = game_index;
  HostOptions& h = host_options;

  h.scanlines = config_read_bool("config", "scanlines", nullptr, 1);
  h.stretch = parse_stretch(config_read_string("config", "stretch", nullptr, "off"));
  options.artwork = static_cast<uint8_t>(config_read_bool("config", "artwork", nullptr, 1));
  options.samples = static_cast<uint8_t>(config_read_bool("config", "samples", nullptr, 1));
  h.double_ = config_read_bool("config", "double", nullptr, -1);
  h.vsync = config_read_bool("config", "vsync", nullptr, 0);
  h.waitvsync = config_read_bool("config", "waitvsync", nullptr, 0);
  options.antialias = static_cast<uint8_t>(config_read_bool("config", "antialias", nullptr, 1));
  h.vesa = config_read_bool("config", "vesa", nullptr, 0);
  options.translucency =
      static_cast<uint8_t>(config_read_bool("config", "translucency", nullptr, 1));
  char vesamode[OPTIONS_TEXT_MAX];
  read_text(vesamode, "config", "vesamode", nullptr, "vesa2l");
  h.ntsc = config_read_bool("config", "ntsc", nullptr, 0);
  h.vgafreq = config_read_int("config", "vgafreq", nullptr, -1);  // kept to 0..3 when the mode is set
  h.alwayssynced = config_read_bool("config", "alwayssynced", nullptr, 0);
  h.depth = checked_int("depth", config_read_int("config", "depth", nullptr, 16), 16, 8, 32);
  h.skiplines = checked_int("skiplines", config_read_int("config", "skiplines", nullptr, 0), 0, -SKIP_MAX, SKIP_MAX);
  h.skipcolumns =
      checked_int("skipcolumns", config_read_int("config", "skipcolumns", nullptr, 0), 0, -SKIP_MAX, SKIP_MAX);
  float beam = checked_float("beam", config_read_float("config", "beam", nullptr, 1.0f), 1.0f, 0.0f, 100.0f);
  float flicker =
      checked_float("flicker", config_read_float("config", "flicker", nullptr, 0.0f), 0.0f, -1000.0f, 1000.0f);
  h.gamma = checked_float("gamma", config_read_float("config", "gamma", nullptr, 1.2f), 1.2f, 0.1f, 10.0f);
  const char* frameskip = config_read_string("config", "frameskip", "fs", "auto");
  if (strcasecmp(frameskip, "auto") == 0) {
    h.autoframeskip = 1;
    h.frameskip = 0;
  } else {
    h.autoframeskip = 0;
    h.frameskip = checked_int("frameskip", int_from_text(frameskip), 0, 0, FRAMESKIP_MAX);
  }
  options.norotate = config_read_bool("config", "norotate", nullptr, 0);
  options.ror = config_read_bool("config", "ror", nullptr, 0);
  options.rol = config_read_bool("config", "rol", nullptr, 0);
  options.flipx = config_read_bool("config", "flipx", nullptr, 0);
  options.flipy = config_read_bool("config", "flipy", nullptr, 0);
  h.soundcard = checked_int("soundcard", config_read_int("config", "soundcard", nullptr, -1), -1, -1, 99);
  h.ym3812opl = config_read_bool("config", "ym3812opl", nullptr, 1);
  options.ym3812_emulate = h.ym3812opl ? 0 : 1;
  options.samplerate =
      checked_int("samplerate", config_read_int("config", "samplerate", "sr", 22050), 22050, 1000, 192000);
  options.samplebits = checked_int("samplebits", config_read_int("config", "samplebits", "sb", 8), 8, 8, 16);
  h.stereo = config_read_bool("config", "stereo", nullptr, 1);
  h.volume = checked_int("volume", config_read_int("config", "volume", nullptr, 0), 0, -100, 100);
  h.mouse = config_read_bool("config", "mouse", nullptr, 1);
  char joystick[OPTIONS_TEXT_MAX];
  read_text(joystick, "config", "joystick", "joy", "none");
  options.cheat = static_cast<uint8_t>(config_read_bool("config", "cheat", nullptr, 0));
  options.debug = config_read_bool("config", "debug", nullptr, 0);
  read_text(h.cheatfile, "config", "cheatfile", "cf", "CHEAT.DAT");
  h.profiler = config_read_bool("config", "profiler", nullptr, 0);
  char resolution[OPTIONS_TEXT_MAX];
  read_text(resolution, "config", "resolution", nullptr, "auto");
  read_text(h.hi_dir, "directory", "hi", nullptr, "HI");
  read_text(h.cfg_dir, "directory", "cfg", nullptr, "CFG");
  read_text(h.pcx_dir, "directory", "pcx", nullptr, "PCX");
  read_text(h.sta_dir, "directory", "sta", nullptr, "STA");
  {
    // "-artwork" is the switch of the "artwork" option above; read as this
    // key's value it would take the next argument as the directory.
    int saved_argc = state.reader_argc;
    state.reader_argc = 0;
    read_text(h.artwork_dir, "directory", "artwork", nullptr, "ARTWORK");
    state.reader_argc = saved_argc;
  }
  read_paths();
  // Megahertz: the product with 1000000 must fit the processor's clock.
  h.clock = checked_int("clock", config_read_int("config", "clock", nullptr, 12), 12, 1, 1000);
  read_text(h.savepath, "directory", "savepath", nullptr, "sta");
  h.altloader = config_read_bool("config", "altloader", nullptr, 0);
  h.force16 = config_read_bool("config", "force16", nullptr, 0);
  h.eagle = config_read_bool("config", "eagle", nullptr, 0);

  int beam_fixed = static_cast<int>(beam * 65536.0f);
  options.beam = beam_fixed < 0x10000 ? 0x10000 : beam_fixed > 0x100000 ? 0x100000 : beam_fixed;
  int flicker_level = static_cast<int>(flicker * 2.55f);
  options.flicker = flicker_level < 0 ? 0 : flicker_level > 255 ? 255 : flicker_level;

  if (h.eagle) {
    h.scanlines = 1;
    h.double_ = 1;
    h.force16 = 1;
  }
  h.vesamode = h.vesa == 1 ? parse_vesamode(vesamode) : 0;
  parse_resolution(resolution);
  h.joystick = parse_joystick(joystick);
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
  read_paths();
}

void options_read_input_dir() {
  // Runs before a game is chosen: the "directory" section alone.
  int saved_argc = state.reader_argc;
  int saved_game = state.reader_game;
  state.reader_argc = 0;
  state.reader_game = -1;
  read_text(host_options.inp_dir, "directory", "inp", nullptr, "INP");
  state.reader_argc = saved_argc;
  state.reader_game = saved_game;
}

namespace {

// Every integer, real and text key and alias that options_read takes from
// the command line (not the "artwork" directory: "-artwork" is the switch;
// not "inp", read from the file alone), and the start-up switches with a
// file or directory name.
constexpr const char* value_options[] = {
    "stretch", "vesamode", "vgafreq", "depth", "skiplines", "skipcolumns", "beam", "flicker",
    "gamma", "frameskip", "fs", "soundcard", "samplerate", "sr", "samplebits", "sb", "volume",
    "joystick", "joy", "cheatfile", "cf", "resolution", "hi", "cfg", "pcx", "sta", "rompath",
    "samplepath", "clock", "savepath", "playback", "record", "romdir",
};

}  // namespace

int options_word_is_known(const char* word) {
  if (word == nullptr) return 0;
  // Switches: the boolean keys, also with "no" and "auto" in front.
  static constexpr const char* switches[] = {
      "scanlines", "artwork", "samples", "double", "vsync", "waitvsync", "antialias", "vesa",
      "translucency", "ntsc", "alwayssynced", "norotate", "ror", "rol", "flipx", "flipy", "ym3812opl",
      "stereo", "mouse", "cheat", "debug", "profiler", "altloader", "force16", "eagle",
  };
  for (const char* name : switches)
    if (key_matches(word, name, nullptr) || prefixed_key_matches(word, "no", name, nullptr) ||
        prefixed_key_matches(word, "auto", name, nullptr))
      return 1;
  for (const char* name : value_options)
    if (strcasecmp(word, name) == 0) return 1;
  // A screen size ("640x480").
  if (std::isdigit(static_cast<unsigned char>(word[0])) && std::strpbrk(word, "xX") != nullptr) return 1;
  return 0;
}

int options_argument_takes_value(const char* argument) {
  if (argument == nullptr || argument[0] != '-') return 0;
  for (const char* name : value_options)
    if (strcasecmp(argument + 1, name) == 0) return 1;
  return 0;
}

namespace {

// The configuration library's reading of a line: its first word (after
// leading blanks, up to a blank, '=' or '#') is a key, or a section header
// when it begins with '['; a line without a word is blank or a comment.
struct ConfigLine {
  size_t begin = 0;  // first byte
  size_t next = 0;   // first byte of the next line (after the line's end)
  bool terminated = false;
  bool blank = true;  // nothing but blanks
  std::string_view word;
};

std::vector<ConfigLine> config_lines(std::string_view text, size_t from) {
  std::vector<ConfigLine> lines;
  for (size_t at = from; at < text.size();) {
    ConfigLine line;
    line.begin = at;
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    size_t word = at;
    while (word < end && std::isspace(static_cast<unsigned char>(text[word]))) word++;
    size_t word_end = word;
    while (word_end < end && !std::isspace(static_cast<unsigned char>(text[word_end])) && text[word_end] != '=' &&
           text[word_end] != '#')
      word_end++;
    line.word = text.substr(word, word_end - word);
    line.blank = word == end;
    line.terminated = end < text.size();
    if (end < text.size()) end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    line.next = end;
    lines.push_back(line);
    at = end;
  }
  return lines;
}

bool is_header(const ConfigLine& line) { return !line.word.empty() && line.word.front() == '['; }

// The file as read with every added key written into its section: after the
// section's last key (a new section goes at the end). The user's own lines,
// comments and byte-order mark stay as they are; one pass over the lines.
std::string config_text_with_added_keys() {
  const std::string& text = state.config_file.text;
  const size_t start = text.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0 ? UTF8_BOM.size() : 0;
  const std::vector<ConfigLine> lines = config_lines(text, start);
  const char* newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";

  // Each section's added lines, in the order the readers added them.
  std::vector<std::pair<std::string, std::string>> sections;  // "[name]", lines
  std::vector<std::string> written;  // "section\nkey", each once
  for (const auto& [section, key, value] : state.config_file.added) {
    if (value.empty()) continue;  // the library keeps no empty value either
    std::string id = section + '\n' + key;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::find(written.begin(), written.end(), id) != written.end()) continue;
    written.push_back(id);
    const std::string header = "[" + section + "]";
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const auto& s) { return strcasecmp(s.first.c_str(), header.c_str()) == 0; });
    if (it == sections.end()) it = sections.insert(sections.end(), {header, ""});
    it->second += key + " = " + value + newline;
  }

  // Where each section's lines go: after the last key under its first header.
  std::vector<size_t> places(sections.size(), std::string::npos);
  std::vector<bool> cut(sections.size(), false);  // the place ends a line without a line end
  std::vector<bool> found(sections.size(), false);
  int current = -1;
  for (const ConfigLine& line : lines) {
    if (is_header(line)) {
      current = -1;
      for (size_t i = 0; i < sections.size() && current < 0; i++)
        if (!found[i] && line.word.size() == sections[i].first.size() &&
            strncasecmp(line.word.data(), sections[i].first.c_str(), line.word.size()) == 0)
          current = static_cast<int>(i);
      if (current >= 0) found[static_cast<size_t>(current)] = true;
    }
    if (current >= 0 && !line.word.empty()) {
      places[static_cast<size_t>(current)] = line.next;
      cut[static_cast<size_t>(current)] = !line.terminated;
    }
  }

  std::vector<size_t> order(sections.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a] < places[b]; });
  std::string out;
  out.reserve(text.size() + 4096);
  size_t copied = 0;
  bool last_line_blank = lines.empty() || lines.back().blank;
  for (size_t i : order) {
    if (places[i] == std::string::npos) {
      // A section the file lacks goes at the end, after a blank line.
      out.append(text, copied, std::string::npos);
      copied = text.size();
      if (!lines.empty() && !lines.back().terminated && out.back() != '\n') out += newline;
      if (!last_line_blank) out += newline;
      out += sections[i].first + newline + sections[i].second;
      last_line_blank = false;
      continue;
    }
    out.append(text, copied, places[i] - copied);
    copied = places[i];
    if (cut[i]) out += newline;
    out += sections[i].second;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

// Writes `bytes` into `path` and reads them back: true only when every byte
// came back.
bool write_checked(const char* path, const std::string& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) return false;
  FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  std::string back(bytes.size() + 1, '\0');
  size_t n = std::fread(back.data(), 1, back.size(), in);
  std::fclose(in);
  if (n != bytes.size() || back.compare(0, n, bytes) != 0) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

void config_file_open(const char* path) {
  state = State{};
  ConfigFile& file = state.config_file;
  file.path = path;
  // With -ignorecfg the file is neither read nor changed.
  if (ignorecfg) {
    set_config_data("", 0);
    return;
  }
  FILE* in = regular_file_open(path);
  if (!in) {
    file.writable = errno == ENOENT;
    if (!file.writable)
      std::printf("Cannot read %s (%s): the defaults are used\n", path,
                  errno == EINVAL ? "not a regular file" : std::strerror(errno));
    set_config_data("", 0);
    return;
  }
  char chunk[4096];
  size_t n;
  while (file.text.size() <= CONFIG_FILE_MAX && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    file.text.append(chunk, n);
  bool failed = std::ferror(in) != 0;
  int error = errno;
  std::fclose(in);
  if (failed || file.text.size() > CONFIG_FILE_MAX) {
    std::printf("Cannot read %s (%s): the defaults are used\n", path,
                failed ? std::strerror(error) : "larger than 1 MB");
    file.text.clear();
    set_config_data("", 0);
    return;
  }
  // A byte-order mark is not part of the first section's name; it stays in
  // the file when the file is written.
  const size_t bom = file.text.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0 ? UTF8_BOM.size() : 0;
  std::string readable = file.text.substr(bom);
  file.writable = make_readable_text(readable) == 0;
  if (!file.writable)
    std::printf("%s is not UTF-8 text: its other bytes are read as '?' and the file is not updated\n", path);
  set_config_data(readable.data(), static_cast<int>(readable.size()));
}

int config_file_save() {
  const ConfigFile& file = state.config_file;
  if (ignorecfg || file.added.empty()) return 0;
  if (!file.writable) return 0;  // reported when it was read
  // The added keys stay listed: a later save writes the file as read with all of them.
  const std::string text = config_text_with_added_keys();
  int result = regular_file_replace(file.path.c_str(),
                                [&](const char* temporary_path) { return write_checked(temporary_path, text); });
  if (result != 0)
    std::printf("Cannot update %s (%s): it is left as it was\n", file.path.c_str(), std::strerror(errno));
  return result;
}
