// Options: every setting of the program, read from the configuration file
// "velt.cfg" (section "config", or "directory" for paths, then the section
// named after the chosen game), then from the command line, later arguments
// winning. Keys missing from their section are written there with their
// default, unless "-ignorecfg" was given (then the file is neither read nor
// changed). The file itself is config_file.*; the caller opens it
// (config_file_open) before reading.
//
// Every option is one row of one table (options.cpp): its key, kind, range
// and where it is stored. The command line's rules come from it: which
// words are options, which take the next argument as their value (that
// argument is then never an option, a screen size or the game name).
//
// options_read fills the core's `RunOptions` (run_options.h) and `HostOptions`
// (read by the display, sound, input and file modules).
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "host/config_file.h"
#include "run_options.h"

// Joystick drivers of the "joystick" option, by row of its table.
enum JoystickDriver : int {
  JOYSTICK_NONE = 0, JOYSTICK_STANDARD, JOYSTICK_DUAL, JOYSTICK_4BUTTON,
  JOYSTICK_6BUTTON, JOYSTICK_8BUTTON, JOYSTICK_FSPRO, JOYSTICK_WINGEX,
  JOYSTICK_SIDEWINDER, JOYSTICK_GAMEPADPRO, JOYSTICK_SNESLPT1,
  JOYSTICK_SNESLPT2, JOYSTICK_SNESLPT3,
};

// VESA drivers of the "vesamode" option (only meaningful while "vesa" is 1).
enum VesaDriver : int { VESA_VBE1 = 1, VESA_VB2B, VESA_VB2L, VESA_VBE3 };

// Texts and paths of up to the longest path the system opens; a longer one
// is refused with a message, never cut.
constexpr int OPTIONS_TEXT_MAX = PATH_MAX;

// The host's settings, named after their configuration keys.
struct HostOptions {
  int scanlines;
  int stretch;              // 0 off, 1 "800x600", 2 "1024x768"
  int double_;              // "double": 1 on, 0 off, -1 automatic
  int vsync;
  int waitvsync;
  int vesa;
  int vesamode;             // VesaDriver, set when vesa == 1
  int ntsc;
  int vgafreq;
  int alwayssynced;
  int depth;
  int skiplines;
  int skipcolumns;
  float gamma;
  int frameskip;            // level 0..; "auto" gives 0 with autoframeskip 1
  int autoframeskip;
  int soundcard;            // -1 ask, 0 off
  int ym3812opl;
  int stereo;
  int volume;               // attenuation in dB
  int mouse;
  int joystick;             // JoystickDriver
  char cheatfile[OPTIONS_TEXT_MAX];
  int profiler;
  int resolution_width;     // 0 with "auto"
  int resolution_height;
  char hi_dir[OPTIONS_TEXT_MAX];
  char cfg_dir[OPTIONS_TEXT_MAX];
  char pcx_dir[OPTIONS_TEXT_MAX];
  char sta_dir[OPTIONS_TEXT_MAX];
  char artwork_dir[OPTIONS_TEXT_MAX];
  char inp_dir[OPTIONS_TEXT_MAX];
  char rompath[OPTIONS_TEXT_MAX];
  char samplepath[OPTIONS_TEXT_MAX];
  char romdir[OPTIONS_TEXT_MAX];  // "-romdir" name; empty when not given
  int clock;                // MHz
  char savepath[OPTIONS_TEXT_MAX];
  int altloader;
  int force16;
  int eagle;
};

extern HostOptions host_options;

// Set by "-ignorecfg" (main); the readers then use defaults and the command line.
extern int ignorecfg;

// Readers of one key: the file's section, the game's, then the command line
// (the forms of the table's options). The alias may be null. Texts are
// returned in a buffer owned by the reader that stays valid until the next
// call.
int config_read_bool(const char* section, const char* key, const char* alias, int def);
int config_read_int(const char* section, const char* key, const char* alias, int def);
float config_read_float(const char* section, const char* key, const char* alias, float def);
const char* config_read_string(const char* section, const char* key, const char* alias,
                               const char* def);

// Reads every option for the chosen game (index into drivers[], or -1 for none).
void options_read(int argc, char** argv, int game_index);
// Reads "rompath", "samplepath" and "-romdir" and sets up the path lists.
void options_read_paths(int argc, char** argv, int game_index);
// Reads "inp" from the "directory" section only.
void options_read_input_dir();
// 1 when the command-line argument is an option that takes the next
// argument as its value ("-soundcard" in "-soundcard 0"), also the start-up
// options "-playback", "-record" and "-romdir"; else 0.
int options_argument_takes_value(const char* argument);
// 1 when the word (without its dash) names an option of the table: a switch
// (with its "no" and "auto" forms), a key that takes a value, a start-up
// switch ("ignorecfg", "log", "olddrv"), or a screen size ("640x480", not a
// path such as "2024/roms").
int options_word_is_known(const char* word);
// Says "Unknown option -x: ignored" for each option argument that is neither
// known here, nor a dash and a digit (the reader's screen size), nor a word
// `other_word` knows (the front end's commands, given without their dash),
// and "Option -x is missing its value: ignored" for an option that takes a
// value given as the last argument.
void options_command_line_check(int argc, char** argv, bool (*other_word)(const char* word));
// Copies at most OPTIONS_TEXT_MAX - 1 characters of text into buffer
// (OPTIONS_TEXT_MAX bytes), splits it at ';' into at most max_entries
// entries; returns their count.
int options_split_list(const char* text, char* buffer, char** entries, int max_entries);
