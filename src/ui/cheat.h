// The cheat engine's records and shared state: the loaded cheats of the
// running game (from the cheat files), the active ones applied every frame,
// the memory watches and the screen metrics. The core starts the engine with
// cheat_start when the "cheat" option is on and stops it with cheat_stop.
//
// Cheat files are plain text, one cheat per line:
//   game:cpu:address(hex):data(hex):type(decimal):description[:more]
// Every file is untrusted: long lines and texts are cut; a line of the game
// with fewer than six fields, a field that does not parse, a value that does
// not fit in a byte or a processor the machine lacks is skipped, logged, and
// counted on the terminal once the file is read (the first few by number).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CHEAT_LOADED_MAX = 200;
constexpr int CHEAT_ACTIVE_MAX = 15;
constexpr int CHEAT_WATCH_COUNT = 20;
constexpr int CHEAT_TEXT_SIZE = 40;     // description and more, NUL included
constexpr int CHEAT_LINE_MAX = 89;      // characters of a line that are read
constexpr int CHEAT_FILE_LIST_MAX = 126;
// The file-name prompt accepts 29 characters.
constexpr int CHEAT_FILE_NAME_MAX = 29;
constexpr int CHEAT_TYPE_WATCH = 998;
constexpr int CHEAT_TYPE_COMMENT = 999;

struct CheatRecord {
  int32_t cpu;
  int32_t address;
  int32_t data;
  int32_t type;
  int32_t counter;
  int32_t saved;
  int32_t minimum;
  int32_t maximum;
  char description[CHEAT_TEXT_SIZE];
  char more[CHEAT_TEXT_SIZE];
};

struct CheatWatch {
  int cpu;
  int address;
};

struct CheatEngine {
  CheatRecord loaded[CHEAT_LOADED_MAX];
  int loaded_count;
  CheatRecord active[CHEAT_ACTIVE_MAX];
  int active_count;
  int enabled;            // cheats are applied only while set
  int message_showing;    // "Cheats On"/"Cheats Off"
  int message_frames;
  CheatWatch watches[CHEAT_WATCH_COUNT];
  int watch_set;          // a watch has been placed since start
  int watches_shown;
  int watch_x, watch_y;   // bitmap pixels
  int watch_width;        // pixels of the last watch text
  int sologame;           // skip the cheats of players 2 to 4
  char current_file[CHEAT_FILE_LIST_MAX + 1];  // holds any list entry and what the prompt takes
  int ui_width, ui_height, line_height, char_width;
  int several_cpus;
  int main_menu_item, list_index;
  int was_used;           // a cheat has been switched on since cheat_start
  char watch_text[64];    // the watch text the editor drew last; it erases it first
};

CheatEngine& cheat_engine();

// The record "add" and the search results start from.
CheatRecord cheat_new_record();

// minimum/maximum/data as a freshly loaded record of `type` gets them.
void cheat_record_settle(CheatRecord& record);

// Processors of the running machine (1-4; 0 without a machine).
int cheat_cpu_total();
// Full address mask of a processor slot (0xffffffff >> (32 - address lines)).
uint32_t cheat_cpu_mask(int cpu);
// The address format of a processor: "%04X".."%08X" or "%X"; labelled adds
// "Addr:  " and blanks in front. One static buffer, valid until the next call.
const char* cheat_address_format(int cpu, int labelled);
// The address as that format writes it.
void cheat_address_text(int cpu, uint32_t address, char* out, size_t size);

// "address = value" ("address (cpu) = value" on a machine of several
// processors), as the lists and the search results show a byte.
void cheat_value_text(int cpu, int address, int value, char* out, size_t size);

// Loads the running game's cheats of one file (add 0 empties both lists
// first). 1 when the file was opened, else 0.
int cheat_file_load(int add, const char* name);
void cheat_files_load_all(int show_title);
// Appends loaded cheat `index` (-1: all) to the current cheat file; returns
// the number of lines written (0 when the file cannot be opened).
int cheat_file_save(int index);

// The path a cheat or help file name stands for: the name itself when it
// exists, else an entry of its folder whose name matches ignoring letter case,
// else the name unchanged.
void cheat_file_path_resolve(const char* name, char* out, size_t size);

// 1 when a cheat has been switched on since cheat_start (high-score files
// are then neither read nor written), else 0.
int cheat_was_used();
void cheat_start();
void cheat_stop();
