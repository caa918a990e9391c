// Options and the configuration file "velt.cfg"; see options.h.
#include "host/options.h"

#include <allegro.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "drivers/neogeo.h"
#include "host/fileio.h"
#include "machine.h"

HostOptions host_options;
int ignorecfg;

namespace {

int reader_argc;
char** reader_argv;
int reader_game = -1;

constexpr int INT_ABSENT = -777;
constexpr float FLOAT_ABSENT = 9999.0f;

// The section named after the chosen game, or null when none is chosen.
const char* game_section() {
  if (reader_game < 0 || reader_game >= DRIVER_COUNT || drivers[reader_game] == nullptr)
    return nullptr;
  return drivers[reader_game]->name;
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

const char* bool_text(int value) {
  return value == 0 ? "no" : value > 0 ? "yes" : "auto";
}

// The value of a text option's command-line form, or null when absent.
const char* command_line_value(const char* key, const char* alias) {
  const char* value = nullptr;
  for (int i = 1; i < reader_argc; i++) {
    const char* arg = reader_argv[i];
    if (arg == nullptr || arg[0] != '-' || !key_matches(arg + 1, key, alias)) continue;
    if (i + 1 < reader_argc) {
      value = reader_argv[i + 1];
      i++;
    }
  }
  return value;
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
      set_config_string(section, key, bool_text(def));
    else
      value = bool_from_text(text);
    if (const char* game = game_section()) {
      const char* game_text = get_config_string(game, key, nullptr);
      if (game_text != nullptr) value = bool_from_text(game_text);
    }
  }
  for (int i = 1; i < reader_argc; i++) {
    const char* arg = reader_argv[i];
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
    value = get_config_int(section, key, INT_ABSENT);
    if (value == INT_ABSENT) {
      set_config_int(section, key, def);
      value = def;
    }
    if (const char* game = game_section()) value = get_config_int(game, key, value);
  }
  if (const char* arg = command_line_value(key, alias)) value = std::atoi(arg);
  return value;
}

float config_read_float(const char* section, const char* key, const char* alias, float def) {
  float value = def;
  if (!ignorecfg) {
    value = get_config_float(section, key, FLOAT_ABSENT);
    if (value == FLOAT_ABSENT) {
      set_config_float(section, key, def);
      value = def;
    }
    if (const char* game = game_section()) value = get_config_float(game, key, value);
  }
  if (const char* arg = command_line_value(key, alias))
    value = static_cast<float>(std::atof(arg));
  return value;
}

const char* config_read_string(const char* section, const char* key, const char* alias,
                               const char* def) {
  // Allegro's own strings move when the configuration changes: keep a copy.
  static char result[OPTIONS_TEXT_MAX];
  const char* value = def;
  copy_text(result, def);
  if (!ignorecfg) {
    value = get_config_string(section, key, nullptr);
    if (value == nullptr) {
      set_config_string(section, key, def);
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
  for (int i = 1; i < reader_argc; i++) {
    if (reader_argv[i] != nullptr && strcasecmp(reader_argv[i], "-romdir") == 0 &&
        i + 1 < reader_argc) {
      copy_text(host_options.romdir, reader_argv[i + 1]);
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

// A dash and a digit is a resolution, unless it is the value of an option
// that takes negative numbers.
void parse_resolution(const char* key_value) {
  char text[OPTIONS_TEXT_MAX];
  copy_text(text, key_value);
  for (int i = 1; i < reader_argc; i++) {
    const char* arg = reader_argv[i];
    if (arg == nullptr || arg[0] != '-' || !std::isdigit(static_cast<unsigned char>(arg[1])))
      continue;
    const char* before = i > 1 ? reader_argv[i - 1] : nullptr;
    if (before != nullptr && (strcasecmp(before, "-skiplines") == 0 ||
                              strcasecmp(before, "-skipcolumns") == 0 ||
                              strcasecmp(before, "-volume") == 0))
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
  if (width != nullptr) host_options.resolution_width = std::atoi(width);
  if (height != nullptr) host_options.resolution_height = std::atoi(height);
}

}  // namespace

void options_read(int argc, char** argv, int game_index) {
  reader_argc = argc;
  reader_argv = argv;
  reader_game = game_index;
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
  h.vgafreq = config_read_int("config", "vgafreq", nullptr, -1);
  h.alwayssynced = config_read_bool("config", "alwayssynced", nullptr, 0);
  h.depth = config_read_int("config", "depth", nullptr, 16);
  h.skiplines = config_read_int("config", "skiplines", nullptr, 0);
  h.skipcolumns = config_read_int("config", "skipcolumns", nullptr, 0);
  float beam = config_read_float("config", "beam", nullptr, 1.0f);
  float flicker = config_read_float("config", "flicker", nullptr, 0.0f);
  h.gamma = config_read_float("config", "gamma", nullptr, 1.2f);
  const char* frameskip = config_read_string("config", "frameskip", "fs", "auto");
  if (strcasecmp(frameskip, "auto") == 0) {
    h.autoframeskip = 1;
    h.frameskip = 0;
  } else {
    h.autoframeskip = 0;
    h.frameskip = std::atoi(frameskip);
  }
  options.norotate = config_read_bool("config", "norotate", nullptr, 0);
  options.ror = config_read_bool("config", "ror", nullptr, 0);
  options.rol = config_read_bool("config", "rol", nullptr, 0);
  options.flipx = config_read_bool("config", "flipx", nullptr, 0);
  options.flipy = config_read_bool("config", "flipy", nullptr, 0);
  h.soundcard = config_read_int("config", "soundcard", nullptr, -1);
  h.ym3812opl = config_read_bool("config", "ym3812opl", nullptr, 1);
  options.samplerate = config_read_int("config", "samplerate", "sr", 22050);
  options.samplebits = config_read_int("config", "samplebits", "sb", 8);
  h.stereo = config_read_bool("config", "stereo", nullptr, 1);
  h.volume = config_read_int("config", "volume", nullptr, 0);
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
    int saved_argc = reader_argc;
    reader_argc = 0;
    read_text(h.artwork_dir, "directory", "artwork", nullptr, "ARTWORK");
    reader_argc = saved_argc;
  }
  read_paths();
  h.clock = config_read_int("config", "clock", nullptr, 12);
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
}

void options_read_paths(int argc, char** argv, int game_index) {
  reader_argc = argc;
  reader_argv = argv;
  reader_game = game_index;
  read_paths();
}

void options_read_input_dir() {
  // Runs before a game is chosen: the "directory" section alone.
  int saved_argc = reader_argc;
  int saved_game = reader_game;
  reader_argc = 0;
  reader_game = -1;
  read_text(host_options.inp_dir, "directory", "inp", nullptr, "INP");
  reader_argc = saved_argc;
  reader_game = saved_game;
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

int options_argument_takes_value(const char* argument) {
  if (argument == nullptr || argument[0] != '-') return 0;
  for (const char* name : value_options)
    if (strcasecmp(argument + 1, name) == 0) return 1;
  return 0;
}
