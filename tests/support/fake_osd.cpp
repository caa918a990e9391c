/*
 * Answers the osd_ services with fixed values, except where the core needs something real back:
 * bitmaps come from bitmap_allocate, the display keeps one screen bitmap, levels read back as
 * stored, and state files go through stdio. What must last between calls sits in one FakeOsdState
 * shared by the whole test program, so a value set by one test is still there for the next. State
 * files open only after fake_osd_state_folder has named a folder, and the GameFile that osd_fopen
 * returns belongs to the caller until osd_file_close.
 */
#include "support/fake_osd.h"

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "video/bitmap.h"

namespace {

struct FakeOsdState {
  PixelBitmap* screen = nullptr;
  std::string state_folder;   // empty: state files do not open
  float gamma = 1.0f;
  int brightness = 100;
  int attenuation = 0;
  // Only counts up, so a test compares the values before and after its step instead of expecting
  // an absolute number.
  int lost_files = 0;
};
FakeOsdState fake;

}  // namespace

PixelBitmap* fake_osd_screen() { return fake.screen; }
// Null becomes the empty string, since a std::string cannot be assigned a null pointer; osd_fopen
// takes empty as closed.
void fake_osd_state_folder(const char* folder) { fake.state_folder = folder ? folder : ""; }
int fake_osd_lost_files() { return fake.lost_files; }

PixelBitmap* osd_bitmap_build(int width, int height, int depth) {
  return bitmap_allocate(width, height, depth);
}
void osd_bitmap_wipe(PixelBitmap* bitmap) {
  if (!bitmap || bitmap->width == 0) return;
  // Only the pixels are cleared, not a margin beside them: 224 pixels at depth 16 make 224 * 2 =
  // 448 bytes a row.
  const size_t row_bytes = static_cast<size_t>(bitmap->width) * (bitmap->depth / 8);
  for (int y = 0; y < bitmap->height; y++)
    std::memset(bitmap->rows[y], 0, row_bytes);
}
// The unique_ptr deletes the bitmap when the function ends; null is allowed and does nothing.
void osd_bitmap_discard(PixelBitmap* bitmap) { std::unique_ptr<PixelBitmap> owner(bitmap); }
void osd_region_dirty(int, int, int, int, int) {}

// A second open without a shutdown returns the first bitmap, whatever size it asks for. The bitmap
// stays owned here, so callers must not discard it.
PixelBitmap* osd_display_open(int width, int height, uint32_t) {
  if (!fake.screen) fake.screen = osd_bitmap_build(width, height, 8);
  return fake.screen;
}
void osd_display_shutdown() {
  osd_bitmap_discard(fake.screen);
  // Without this the next open would return the deleted bitmap, and a second shutdown would delete
  // it twice.
  fake.screen = nullptr;
}
int osd_frame_present() { return 0; }
int osd_frame_is_skipped() { return 0; }
void osd_frameskip_hold(int) {}

// Pen i gets the number i, so a pixel drawn in a test can be read directly as its color index; the
// palette is ignored.
void osd_colors_setup(int total, const uint8_t*, uint16_t* pens) {
  for (int i = 0; i < total; i++) pens[i] = static_cast<uint16_t>(i);
}
void osd_modify_pen(int, int, int, int) {}
void osd_pen_read(int, uint8_t* r, uint8_t* g, uint8_t* b) { *r = *g = *b = 0; }
void osd_gamma_store(float gamma) { fake.gamma = gamma; }
float osd_gamma_fetch() { return fake.gamma; }
void osd_brightness_store(int percent) { fake.brightness = percent; }
int osd_brightness_fetch() { return fake.brightness; }
void osd_screenshot_write() {}

// State files are plain streams "<folder>/<name>.sta"; other kinds never open.
GameFile* osd_fopen(const char* game, const char*, int kind, int write) {
  if (kind != FILETYPE_STATE || fake.state_folder.empty() || !game) return nullptr;
  // The game name alone picks the file and the second name is ignored: folder "/tmp/t" and game
  // "chip" give "/tmp/t/chip.sta".
  const std::string path = fake.state_folder + "/" + game + ".sta";
  // Opening for writing empties an existing file; opening a missing one for reading fails and
  // gives null.
  FILE* file = std::fopen(path.c_str(), write ? "wb" : "rb");
  if (!file) return nullptr;
  // release() hands the object over as a bare pointer, which osd_file_close takes back and
  // deletes.
  return std::make_unique<GameFile>(GameFile{.file = file, .data = nullptr, .position = 0,
                                             .length = 0, .kind = GAMEFILE_STREAM, .crc = 0, .file_length = 0})
      .release();
}
GameFile* osd_rom_open(const char*, const char*, uint32_t, std::string*) { return nullptr; }
std::vector<RomSetPlace> osd_rom_set_places(const char*) { return {}; }
int osd_fchecksum(const char*, const char*, uint64_t*, unsigned int*) { return -1; }
int osd_file_exists(const char*, int) { return 0; }
int osd_file_read(GameFile* f, void* buffer, int length) {
  // Stops a negative length before the cast to size_t, which would turn -1 into a huge count.
  if (!f || length <= 0) return 0;
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length), f->file));
}
int osd_file_write(GameFile* f, const void* buffer, int length) {
  if (!f || length <= 0) return 0;
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(length), f->file));
}
int osd_file_read_swapped(GameFile*, void*, int) { return 0; }
int osd_file_write_swapped(GameFile*, void*, int) { return 0; }
int osd_file_seek(GameFile* f, int offset, int whence) {
  return f ? std::fseek(f->file, offset, whence) : -1;
}
// The GameFile is freed whether or not fclose succeeds. The result is -1 only when fclose fails,
// for example because buffered data could not be written; a null file gives 0.
int osd_file_close(GameFile* f) {
  std::unique_ptr<GameFile> owner(f);
  return f && std::fclose(f->file) != 0 ? -1 : 0;
}
int osd_file_size(GameFile*) { return 0; }
unsigned int osd_file_crc(GameFile*) { return 0; }
int osd_rom_progress_line(const char*) { return 0; }
FILE* output_file_open(const char*, const char*) { return nullptr; }
void output_write_failed(const char* what, int error) {
  std::fprintf(stderr, "Cannot write %s: %s\n", what, std::strerror(error));
  ++fake.lost_files;
}
void osd_note_lost_file() { ++fake.lost_files; }
std::string game_file_path(const char*, int) { return ""; }
int osd_file_replace(const char*, int, const void*, size_t) {
  // Set along with the -1 so that a caller reporting errno finds a definite reason and not a stale
  // one.
  errno = ENOENT;
  return -1;
}
int osd_folder_file_replace(const char*, const char*, const void*, size_t) {
  errno = ENOENT;
  return -1;
}
int osd_folder_create(const char*) { return -1; }
void console_wait_return() {}
// Ends the whole test program with status 3, so a test that expects a failed assertion has to run
// it in a child process.
void assertion_failed(const char* file, int line, const char* expression) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  std::exit(3);
}

void osd_timing_switch(int) {}

int input_devices_open() { return 0; }
void input_devices_close() {}
int osd_key_down(int) { return 0; }
int osd_key_down_once(int) { return 0; }
int osd_key_down_repeating(int, int) { return 0; }
int osd_key_first_down() { return 0; }
int osd_key_wait() { return 0; }
void osd_key_presses_drop() {}
void osd_ui_drawn() {}
int osd_key_reserved(int) { return 0; }
int osd_keyboard_present() { return 0; }
const char* osd_key_code_label(int) { return "None"; }
const char* osd_joy_code_label(int) { return "None"; }
int osd_joy_code_down(int) { return 0; }
void osd_joy_refresh() {}
void osd_trackball_motion(int* dx, int* dy) { *dx = *dy = 0; }
void osd_analog_stick_position(int* x, int* y) { *x = *y = 0; }
int osd_joy_calibration_wanted() { return 0; }
void osd_joy_calibration_begin() {}
const char* osd_joy_calibration_prompt() { return nullptr; }
void osd_joy_calibration_step() {}
void osd_joy_calibration_finish() {}
void osd_led_set(int, int) {}

int sound_output_open() { return 0; }
void sound_output_close() {}
void osd_sample_play_8bit(int, const int8_t*, int, int, int, int) {}
void osd_sample_play_16bit(int, const int16_t*, int, int, int, int) {}
void osd_stream_play_8bit(int, const int8_t*, int, int, int, int) {}
void osd_stream_play_16bit(int, const int16_t*, int, int, int, int) {}
void osd_sample_adjust(int, int, int) {}
void osd_sample_halt(int) {}
int osd_sample_status(int) { return -1; }
void osd_attenuation_set(int db) { fake.attenuation = db; }
int osd_attenuation_get() { return fake.attenuation; }
void osd_set_audible(int) {}
