// The host services the core calls (the osd_* operations, the lifecycle's
// device steps and the records they pass). Core code reaches the host only
// through this header; src/host/ implements it, and the core tests link a
// fake of it without devices (tests/support/fake_osd.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---------------------------------------------------------------- bitmaps
// A bitmap of the program. `rows[y]` points at pixel 0 of row y; at depth 16
// a row holds uint16_t pixels (cast the row pointer). Wider than 64 pixels,
// the block has 8 spare rows above and below and 8 spare bytes before and
// after each row, so drawers may overrun slightly without a check.
struct PixelBitmap {
  int width = 0;     // screen orientation
  int height = 0;
  int depth = 8;     // 8: one byte (pen) per pixel; 16: one uint16_t per pixel
  uint8_t* block = nullptr;   // the pixel allocation
  uint8_t** rows = nullptr;   // `height` row pointers
  // Owners of `block` and `rows`.
  std::vector<uint8_t> block_storage;
  std::vector<uint8_t*> row_storage;
};

// Sizes are in game orientation: with ORIENTATION_SWAP_XY in
// Machine->orientation they are exchanged. Depth other than 8/16 becomes 8.
// Null when out of memory (or for a size below 1 or absurdly large).
PixelBitmap* osd_bitmap_build(int width, int height, int depth);
// Clears the visible pixels (not the spare area). On the screen bitmap it
// also marks everything dirty and asks the core for a full refresh.
void osd_bitmap_wipe(PixelBitmap* bitmap);
// Frees the bitmap; null is accepted.
void osd_bitmap_discard(PixelBitmap* bitmap);

// Marks the 16x16 cells touched by the inclusive rectangle (bitmap
// coordinates) for the dirty blitters; the fifth argument is ignored. Every
// drawing outside the machine's frame step reports here: a frame the UI is
// on with no report since the last one shown is not copied again.
void osd_region_dirty(int x1, int y1, int x2, int y2, int ignored);
// The user interface drew on the coming frame (text or boxes): the host shows
// that frame without scanlines, so that menus and their inverse lines stay
// readable.
void osd_ui_drawn();

// ---------------------------------------------------------------- display
// Opens the display for the running machine: width and height are the
// machine's bitmap size in game orientation, flags its screen_flags.
// Returns the screen bitmap, or null on failure (a bitmap that was already
// made stays owned by the host and is freed by osd_display_shutdown).
PixelBitmap* osd_display_open(int width, int height, uint32_t screen_flags);
// Back to text mode, prints the average speed, frees the screen bitmap.
void osd_display_shutdown();

// Once per emulated frame, after the machine drew or skipped it: audio step,
// speed keeping, frame skipping, palette flush, blit and the host keys.
// Result not used by callers (0).
int osd_frame_present();
// 1 when the coming frame is not to be drawn.
int osd_frame_is_skipped();
// Screens that run outside the game's frames and own the keyboard hold the
// presentation while they run: the frame-skip level and the automatic frame
// skip at 0, and the presentation's own keys (frame skip, throttle, speed
// text, profiler, panning) without effect, so the throttle stays as it was;
// no speed or profiler text is drawn over the screen. Hold 1 saves the
// settings, hold 0 puts them back (holds nest).
void osd_frameskip_hold(int hold);

// ---------------------------------------------------------------- colours
// total: 32768 for a 16-bit screen (palette not read), else at most 256
// colours of r, g, b bytes; pens receives `total` host pens.
void osd_colors_setup(int total, const uint8_t* palette, uint16_t* pens);
void osd_modify_pen(int pen, int r, int g, int b);
void osd_pen_read(int pen, uint8_t* r, uint8_t* g, uint8_t* b);
void osd_gamma_store(float gamma);
float osd_gamma_fetch();
void osd_brightness_store(int percent);
int osd_brightness_fetch();
// Saves a screenshot of the running game as a PCX file.
void osd_screenshot_write();

// ---------------------------------------------------------------- game files
enum GameFileKind : int {
  FILETYPE_ROM = 1,
  FILETYPE_SAMPLE = 2,
  FILETYPE_HIGHSCORE = 3,
  FILETYPE_CONFIG = 4,
  FILETYPE_INPUTLOG = 5,
  FILETYPE_STATE = 6,
  FILETYPE_ARTWORK = 7,
};

// GameFile.kind
constexpr uint32_t GAMEFILE_STREAM = 0;
constexpr uint32_t GAMEFILE_WHOLE = 1;   // plain file read whole
constexpr uint32_t GAMEFILE_MEMBER = 2;  // archive member read whole

struct GameFile {
  FILE* file;
  uint8_t* data;
  uint32_t position;
  uint32_t length;       // bytes in `data`
  uint32_t kind;
  uint32_t crc;          // of the whole file
  uint32_t file_length;  // of the whole file: `data` may hold only its start
};

// Null on failure; the caller owns the handle and closes it with
// osd_file_close. A game name must be a plain name (no separator, no "..").
// Opening for writing makes the kind's folder when it is missing (one level,
// see output_file_open); a file that still cannot be opened is reported.
GameFile* osd_fopen(const char* game, const char* filename, int kind, int write);
// osd_fopen of a ROM image (kind 1) that holds no more of a file found in a
// folder than `needed` bytes, and one more to tell a longer file: reads past
// them read nothing, while osd_file_size and osd_file_crc still give the
// whole file's length and CRC-32 (the rest is read through for the CRC).
// When it gives null and `unusable` is empty, a file of that name that was
// there but could not be read (a folder, a FIFO, a link loop, no permission,
// 4 GB or more) is put in it as "<path>: <why>".
GameFile* osd_rom_open(const char* game, const char* filename, uint32_t needed, std::string* unusable = nullptr);
// Where osd_rom_open looks for the files of the ROM set `game`, in its
// order: for each "rompath" entry the set's folder and its ZIP archive (or a
// folder of that name), each with whether it is there ("-romdir" names the
// set, as in the lookup).
struct RomSetPlace {
  std::string path;
  bool present;
};
std::vector<RomSetPlace> osd_rom_set_places(const char* game);
// The length and CRC-32 of an image in the game's set; 0, or -1 when no set
// has it. A file of 4 GB or more, longer than any image, gets its length
// only (its CRC is left as given).
int osd_fchecksum(const char* game, const char* filename, uint64_t* length, unsigned int* crc);
int osd_file_exists(const char* game, int kind);
int osd_file_read(GameFile* f, void* buffer, int length);
int osd_file_write(GameFile* f, const void* buffer, int length);
int osd_file_read_swapped(GameFile* f, void* buffer, int length);
int osd_file_write_swapped(GameFile* f, void* buffer, int length);
int osd_file_seek(GameFile* f, int offset, int whence);
// 0, or -1 when data written to the file could not all reach it (errno
// tells why when the failing write was the last one).
int osd_file_close(GameFile* f);
int osd_file_size(GameFile* f);
unsigned int osd_file_crc(GameFile* f);
int osd_rom_progress_line(const char* name);
// The path of a per-game file of this kind (high scores, settings, input
// logs, states) as osd_fopen first tries it: "<folder>/<name>.<ext>".
std::string game_file_path(const char* name, int kind);
// Replaces a per-game file of this kind whole with `length` bytes: the old
// file is kept unless the new one was written completely (its folder is made
// when missing). 0, or -1 with errno.
int osd_file_replace(const char* game, int kind, const void* data, size_t length);
// The same for the file `file` (a plain name) in `folder`: the folder is
// found whatever its letter case, and made when missing (one level).
int osd_folder_file_replace(const char* folder, const char* file, const void* data, size_t length);

// Opens folder/file for writing ("wb"), making the folder first (one level);
// null after a report (log, console and, during a game, a pop-up) when it
// cannot.
FILE* output_file_open(const char* folder, const char* file);

// Reports a file the program could not write: "Cannot write <what>: <reason>"
// in the diagnostic log and on standard error and, during a game, a pop-up.
// Like osd_note_lost_file, it makes the program's exit code non-zero.
void output_write_failed(const char* what, int error);
// A file the user would lose could not be written (the caller has said so
// in its own words): the program's exit code will be non-zero.
void osd_note_lost_file();

// Creates the folder `path` (one level: its parent must exist) with the
// user's permissions. 0 when it is a folder afterwards, -1 otherwise (errno
// tells why; EEXIST for a file of that name).
int osd_folder_create(const char* path);

// Waits for Return on a terminal; returns at once otherwise.
void console_wait_return();

// A failed internal check: prints "Assertion failed: <expression>, file
// <file>, line <line>" on standard error and ends the program with exit
// code 3 — through the normal exit, so open files are flushed and closed
// and no core image is written.
[[noreturn]] void assertion_failed(const char* file, int line, const char* expression);

// ---------------------------------------------------------------- profiler
// Categories 0-14 (ProfilerCategory).
enum ProfilerCategory : int {
  PROFILER_CPU1 = 0, PROFILER_CPU2, PROFILER_CPU3, PROFILER_CPU4,
  PROFILER_VIDEO = 4, PROFILER_BLIT = 5, PROFILER_SOUND = 6, PROFILER_TIMER = 7,
  PROFILER_EXTRA = 8, PROFILER_USER1 = 9, PROFILER_USER2, PROFILER_USER3, PROFILER_USER4,
  PROFILER_PROFILER = 13, PROFILER_IDLE = 14,
  PROFILER_END = -1,
};

// Brackets work with osd_timing_switch(category) and osd_timing_switch(-1);
// returns at once while the profiler is off.
void osd_timing_switch(int category);

// ---------------------------------------------------------------- input
//  - Host key codes 1..115 are PC scancodes.
//  - User-interface codes 128..152 stand for fixed keys (149: any key);
//    128, 150 and unknown codes are never held.
//  - Joystick codes 1..60: 15 per stick for four sticks (1 left, 2 right,
//    3 up, 4 down, 5-14 buttons A-J, 15 any button).
// Queries return non-zero for "held"/"pressed"; codes outside the spaces
// are simply never held.
constexpr int KEYCODE_MAX = 115;          // highest host key code
constexpr int UI_KEY_FIRST = 128;
constexpr int UI_KEY_LAST = 152;
constexpr int UI_KEY_ANY = 149;
constexpr int JOYCODE_MAX = 60;
constexpr int JOY_CODES_PER_STICK = 15;
constexpr int JOY_STICK_COUNT = 4;

// Lifecycle steps: the devices open at host start and close at host stop.
// 0 always (a missing joystick or mouse is not a failure).
int input_devices_open();
void input_devices_close();

int osd_key_down(int code);
int osd_key_down_once(int code);
int osd_key_down_repeating(int code, int speed);
int osd_key_first_down();
// The next key of the key buffer, as a host key code; waits (sleeping
// between looks) while the buffer is empty. Keys typed while a screen is
// drawn count; screens drop what was typed before they appeared with
// osd_key_presses_drop. The wait is on the game window while one is open;
// without a window it waits only when standard input is a terminal, else
// takes a key already buffered. 0 when no key can come (no keyboard).
int osd_key_wait();
// Forgets the key presses so far: the key buffer is emptied, taps not yet
// seen are dropped, and keys held now are not new presses for the edge
// queries. A screen that reads the key buffer calls it when it appears (the
// game's keys are not typed into it) and when it closes (its keys, the one
// that closed it among them, are not presses for the game).
void osd_key_presses_drop();
int osd_key_reserved(int code);
// 1 when keys can reach the queries above (a keyboard or a script), so that
// screens waiting for one may wait; 0 in a run without a keyboard.
int osd_keyboard_present();
const char* osd_key_code_label(int code);
const char* osd_joy_code_label(int code);
int osd_joy_code_down(int code);
void osd_joy_refresh();
void osd_trackball_motion(int* dx, int* dy);
void osd_analog_stick_position(int* x, int* y);
int osd_joy_calibration_wanted();
void osd_joy_calibration_begin();
const char* osd_joy_calibration_prompt();
void osd_joy_calibration_step();
void osd_joy_calibration_finish();
void osd_led_set(int led, int state);

// ---------------------------------------------------------------- audio
// Sixteen channels, numbered like the sound system's stream channels 0-15.
// Every channel operation ignores channels above 15 and does nothing while
// MachineState.sample_rate is 0 (sound off). Sample data is signed.
constexpr int AUDIO_VOICES = 16;  // the host's play channels, 0-15

// Lifecycle steps: 0, or 1 on failure; after the machine's sample rate is known.
int sound_output_open();
void sound_output_close();

void osd_sample_play_8bit(int channel, const int8_t* data, int length, int frequency, int volume, int loop);
void osd_sample_play_16bit(int channel, const int16_t* data, int length, int frequency, int volume, int loop);
// Pan: 0 centre, 1 left, 2 right. The data stays valid until the frame's
// presentation.
void osd_stream_play_8bit(int channel, const int8_t* data, int length, int frequency, int volume, int pan);
void osd_stream_play_16bit(int channel, const int16_t* data, int length, int frequency, int volume, int pan);
void osd_sample_adjust(int channel, int frequency, int volume);
void osd_sample_halt(int channel);
// 1 stopped, 0 playing; -1 without sound or for a channel above 15.
int osd_sample_status(int channel);
// The master volume as an attenuation in decibels.
void osd_attenuation_set(int db);
int osd_attenuation_get();
void osd_set_audible(int flag);
