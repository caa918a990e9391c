// Host display: every PixelBitmap of the program, the display mode, the
// screen bitmap the machine draws into, its centring in the mode and the
// choice of blitter.
//
// Owns the display state shared by the frame presentation (present.h), the
// blitters (blit.h) and the colour code (colors.h); those modules read and
// write `display_state` directly. The lifecycle calls osd_display_open once
// per game run and osd_display_shutdown when the run ends; everything that
// draws makes its bitmaps with osd_bitmap_build.
//
// The picture goes into a frame buffer kept in host memory (`FrameBuffer`,
// lines addressed like a linear video mode). The "game library" record below
// is the thin layer that sets modes, writes the hardware palette and shows
// the frame buffer: Allegro in the program, a memory-only stand-in in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "host/blit.h"
#include "osd.h"

struct TweakedRegister;  // host/vgatweak.h

// The display settings, by their configuration keys. The options module
// fills this record (display_options_apply then takes it into the display
// state); the defaults are the documented ones. The mode choice rewrites
// "depth" and "scanlines" here, so a later run of the same program start
// sees the first run's choice.
struct DisplayOptions {
  int resolution_width = 0;     // "resolution" (0 x 0: automatic)
  int resolution_height = 0;
  int vesa = -1;                // "vesa": -1 automatic, 0 tweaked VGA, 1 VESA
  int vesamode = 0;             // "vesamode" as a DISPLAY_DRIVER_VESA* id; 0 when "vesa" is not 1
  int double_ = -1;             // "double": -1 automatic, 0, 1
  int scanlines = 1;            // "scanlines"
  int stretch = 0;              // "stretch": 0 off, 1 "800x600", 2 "1024x768"
  int depth = 16;               // "depth": 8 or 16
  int ntsc = 0;                 // "ntsc"
  int vgafreq = -1;             // "vgafreq": -1 = the mode table's choice
  int alwayssynced = 0;         // "alwayssynced"
  int skipcolumns = 0;          // "skipcolumns"
  int skiplines = 0;            // "skiplines"
  int vsync = 0;                // "vsync"
  int waitvsync = 0;            // "waitvsync"
  int eagle = 0;                // "eagle"
  int frameskip = 0;            // "frameskip" level (clamped to 0..11 at open)
  int autoframeskip = 0;        // "frameskip" given as "auto"
  int profiler = 0;             // "profiler"
  float gamma = 1.2f;           // "gamma"
  std::string pcx_dir = "PCX";  // "pcx": directory of screenshots
};
extern DisplayOptions display_options;
// Takes display_options into the display, presentation and colour state
// (mode size, "vesa", "double", frame-skip level, gamma, profiler).
void display_options_apply();
// Fills display_options from the options module's HostOptions and applies
// them; called once after the options are read.
void display_options_load();

// The frame buffer of the video mode, kept in host memory: `lines[y]` is
// mode line y, one byte per pixel at depth 8, one uint16_t at 15 and 16.
struct FrameBuffer {
  int width = 0;
  int height = 0;
  int depth = 8;
  std::vector<uint8_t*> lines;
  std::vector<uint8_t> storage;   // VESA modes; tweaked modes use the VGA memory
};

// Driver ids of the game library: 0 automatic, the DISPLAY_DRIVER_VESA*
// ids (numbered like "vesamode"), the standard VGA mode, -1 text mode.
constexpr int DISPLAY_DRIVER_AUTO = 0;
constexpr int DISPLAY_DRIVER_VESA1 = 1;
constexpr int DISPLAY_DRIVER_VESA2B = 2;
constexpr int DISPLAY_DRIVER_VESA2L = 3;
constexpr int DISPLAY_DRIVER_VESA3 = 4;
constexpr int DISPLAY_DRIVER_VGA = 5;
constexpr int DISPLAY_DRIVER_TEXT = -1;

// The game library as the display uses it.
struct GameLibrary {
  const char* name;
  // Sets a mode of the selected depth (0 on success), or text mode for
  // DISPLAY_DRIVER_TEXT.
  int (*gfx_mode_set)(int driver_id, int width, int height);
  void (*gfx_depth_select)(int depth);
  // Waits for the next vertical retrace; always returns, also without one.
  void (*wait_retrace)();
  const char* (*driver_description)();
  const char* (*error_text)();
  // Pixel values of the selected depth.
  uint32_t (*pixel_pack_rgb)(int r, int g, int b);
  void (*pixel_unpack)(uint32_t pixel, int* r, int* g, int* b);
  // One hardware palette entry of an 8-bit mode, 6-bit components.
  void (*palette_write_entry)(int index, int r, int g, int b);
  // Shows the frame buffer (after each blit).
  void (*present)(const FrameBuffer& fb);
};

// The library in use. Unless one was installed: the memory-only library
// when VELT_HEADLESS is set, else Allegro, else (no display) a library whose
// modes all fail.
const GameLibrary* display_library();
void display_library_set(const GameLibrary* library);
// Every mode set succeeds, nothing is shown; retraces are simulated.
const GameLibrary* display_memory_library();
// Called each time osd_display_open succeeds: the game is shown from then
// on (the program's start lets its signals end the run in order there, and
// starts the recording). Null: nothing is called.
void display_set_open_hook(void (*hook)());
// Allegro in an X11 window (then fullscreen); null when Allegro cannot start.
const GameLibrary* display_allegro_library();
// A 60 Hz retrace on the host clock for displays without one; returns early
// when the clock stands still.
void display_retrace_simulate();

using BlitterFunction = void (*)();

constexpr int DIRTY_GRID_COLUMNS = 256;
constexpr int DIRTY_GRID_SIZE = 10000;
constexpr int DIRTY_CELL = 16;

// Display state shared by the host display, the frame presentation, the
// blitters and the colour code. Every osd_display_open starts it afresh (with
// the presentation's and the colours' records) and takes the options again.
struct DisplayState {
  int gfx_width = 0, gfx_height = 0;
  int vesa_chosen = -1;
  int gfx_driver_id = DISPLAY_DRIVER_AUTO;
  int vector_screen = 0;
  int cell_blitting = 0;
  int scale_2x2 = 0, scale_1x2 = 0, scale_3x2 = 0, scale_4x3 = 0;
  int mode_size_automatic = 0;
  const TweakedRegister* tweaked_regs = nullptr;   // see vgatweak.h
  int tweaked_reg_count = 0;
  int vga_clock = -1;
  int visible_width = 0, visible_height = 0;
  int gfx_display_columns = 0, gfx_display_lines = 0;
  int gfx_picture_left = 0, gfx_picture_top = 0;
  int skipcolumns = 0, skiplines = 0;
  int skipcolumns_lowest = 0, skiplines_lowest = 0;
  int skipcolumns_highest = 0, skiplines_highest = 0;
  // One byte per 16x16 cell of the shown picture; the grids are sized for
  // the largest mode the user can ask for (see display.cpp).
  std::vector<uint8_t> cells_marked_now;
  std::vector<uint8_t> cells_marked_before;
  int cell_grid_columns = DIRTY_GRID_COLUMNS;   // cells per grid row
  uint8_t pen_needs_write[256] = {};
  int palette_needs_write = 0;
  PixelBitmap* screen_bitmap = nullptr;
  int display_ready = 0;
  int refresh_rate = 60;
  BlitterFunction update_screen = update_screen_unset;
  const char* update_screen_name = "";
  // With scanlines, frames the user interface drew on are blitted by the
  // twin without them (inverse text between black lines is unreadable).
  BlitterFunction blit_scanlines = nullptr, blit_plain = nullptr;
  int ui_drawn = 0;          // the UI drew on the coming frame
  int last_blit_plain = 0;   // the last frame went through the plain twin
  // Whether anything may have changed what a blit would show since the last
  // one: a drawing or wipe (osd_region_dirty), a frame of the machine,
  // panning, a new mode. A frame the UI is on with nothing touched is the
  // one shown last (see present.cpp), and is not copied again.
  bool picture_touched = true;
  bool last_blit_ui = false;  // the UI was on the last frame blitted
  uint16_t pixel_pair_table[256] = {};
  uint32_t pixel_quad_table[256] = {};
  FrameBuffer frame_buffer;          // the mode's frame buffer
};
extern DisplayState display_state;

// Internal steps, exposed for the tests and the other host display modules.
void display_mode_choose();
void vector_bitmap_fit(int width_limit, int height_limit, int* width, int* height);
int display_mode_set(int width, int height, uint32_t screen_flags, PixelBitmap* bitmap);
void display_center_area(int min_x, int min_y, int max_x, int max_y);
// The blitter for the current state; its name in *name. With scanlines
// false, its twin that doubles lines instead.
BlitterFunction display_blitter_choose(const char** name);
BlitterFunction display_blitter_choose(const char** name, bool scanlines);
// Index of a dirty cell of shown column x and shown line y.
inline int display_cell_index(int x, int y) {
  return x / DIRTY_CELL + (y / DIRTY_CELL) * display_state.cell_grid_columns;
}
