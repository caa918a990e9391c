/*
 * Opens, sizes and closes the game's display and holds the record of it that blitters and frame
 * presentation work from. Options are copied into display_options and from there into
 * display_state, which osd_display_open resets, then fills in a fixed order: choose a mode, build
 * the screen bitmap, set the mode, centre the picture, pick a blitter. Later steps read what
 * earlier ones stored, such as the scale flags and the depth that was really obtained, so the
 * order matters. Hardware is reached through a GameLibrary table, picked once by display_library,
 * which may also be a memory-only one. While a game runs, osd_region_dirty marks changed cells,
 * and blit_frame switches between scanline and plain blitters.
 */
#include "host/display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "video/bitmap.h"
#include "host/blit.h"
#include "host/colors.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/profiler.h"
#include "host/present.h"
#include "host/vgatweak.h"
#include "machine/lifecycle.h"
#include "ui/ui.h"

DisplayOptions display_options;
DisplayState display_state;

// A null from bitmap_allocate passes through to the caller, since the wipe ignores null. During
// osd_display_open the new bitmap is not yet display_state.screen_bitmap, so this wipe marks no
// cells and requests no refresh.
PixelBitmap* osd_bitmap_build(int width, int height, int depth) {
  PixelBitmap* bitmap = bitmap_allocate(width, height, depth);
  osd_bitmap_wipe(bitmap);
  return bitmap;
}

void osd_bitmap_wipe(PixelBitmap* bitmap) {
  if (!bitmap) return;
  const size_t row_bytes = static_cast<size_t>(bitmap->width) * (bitmap->depth / 8);
  if (row_bytes > 0)  // an empty bitmap has no pixel block at all
    for (int y = 0; y < bitmap->height; y++) std::memset(bitmap->rows[y], 0, row_bytes);
  // Only the bitmap on show needs its cells marked and a full redraw by the game; any other bitmap
  // is just cleared.
  if (bitmap == display_state.screen_bitmap) {
    osd_region_dirty(0, 0, bitmap->width - 1, bitmap->height - 1, 0);
    machine_request_full_refresh();
  }
}

// Takes ownership and frees the bitmap; null is allowed. It does not reset
// display_state.screen_bitmap, so a caller that discards the screen bitmap must replace that
// pointer itself.
void osd_bitmap_discard(PixelBitmap* bitmap) {
  std::unique_ptr<PixelBitmap> owner(bitmap);
}

// Takes inclusive corners in bitmap coordinates and moves them to the visible picture by
// subtracting the skipped columns and lines. With 16-pixel cells and skipcolumns 8, columns 20 to
// 40 become 12 to 32 and mark cell columns 0 to 2. picture_touched is set before the early
// returns, so a change is noted even without dirty-cell blitting or outside the visible part.
void osd_region_dirty(int x1, int y1, int x2, int y2, int /*ignored*/) {
  DisplayState& d = display_state;
  d.picture_touched = true;
  if (!d.cell_blitting || d.cells_marked_now.empty()) return;
  x1 -= d.skipcolumns;
  x2 -= d.skipcolumns;
  y1 -= d.skiplines;
  y2 -= d.skiplines;
  // Must come before the clamping: a rectangle wholly to the left, with x2 = -5, would otherwise
  // mark cell column 0, because integer division rounds towards zero.
  if (y1 >= d.gfx_display_lines || x1 >= d.gfx_display_columns || y2 < 0 || x2 < 0) return;
  if (x1 < 0) x1 = 0;
  if (y1 < 0) y1 = 0;
  if (x2 >= d.gfx_display_columns) x2 = d.gfx_display_columns - 1;
  if (y2 >= d.gfx_display_lines) y2 = d.gfx_display_lines - 1;
  // Exactly the cells the rectangle touches.
  for (int cy = y1 / DIRTY_CELL; cy <= y2 / DIRTY_CELL; cy++) {
    for (int cx = x1 / DIRTY_CELL; cx <= x2 / DIRTY_CELL; cx++) {
      // The row stride has to be the cell_grid_columns that cell_grids_size stored along with the
      // grid, not the number of visible columns.
      const size_t cell = static_cast<size_t>(cx) + static_cast<size_t>(cy) * d.cell_grid_columns;
      if (cell < d.cells_marked_now.size()) d.cells_marked_now[cell] = 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Options and the memory-only game library

namespace {

// The game library in use and the memory library's depth: chosen once per
// program (or installed by a test), so they outlive every display open.
struct Library {
  // Null until display_library makes its choice or a test installs one.
  const GameLibrary* installed = nullptr;
  // Recorded by gfx_depth_select and read by memory_pack and memory_unpack, so the depth must be
  // selected before colours are packed.
  int memory_depth = 8;
  void (*open_hook)() = nullptr;  // see display_set_open_hook
  char no_display_reason[160] = {};  // the text the no-display library's error gives
};
Library library;

// Packs 8-bit components as 5-5-5 at depth 15 and 5-6-5 at depth 16, dropping the low bits. At
// depth 16, (255, 128, 0) gives 31, 32, 0, which is 0xFC00. At other depths there is no packed
// form and the result is 0.
uint32_t memory_pack(int r, int g, int b) {
  if (library.memory_depth == 15) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  if (library.memory_depth == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return 0;
}
// Components are widened by repeating their top bits, so 31 -> 255.
void memory_unpack(uint32_t p, int* r, int* g, int* b) {
  if (library.memory_depth == 15) {
    const int r5 = (p >> 10) & 31, g5 = (p >> 5) & 31, b5 = p & 31;
    *r = (r5 << 3) | (r5 >> 2);
    *g = (g5 << 3) | (g5 >> 2);
    *b = (b5 << 3) | (b5 >> 2);
  } else {
    // Every depth but 15 is read as 5-6-5. Packing and unpacking is not exact: green 128 is stored
    // as 32 and comes back as (32 << 2) | (32 >> 4) = 130.
    const int r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
    *r = (r5 << 3) | (r5 >> 2);
    *g = (g6 << 2) | (g6 >> 4);
    *b = (b5 << 3) | (b5 >> 2);
  }
}

// Mode setting succeeds for any driver and size, so vesa_mode_set accepts its first attempt and
// the whole open path runs without a screen. The frames themselves stay in
// display_state.frame_buffer.
const GameLibrary memory_library = {
    "memory",
    [](int, int, int) { return 0; },
    [](int depth) { library.memory_depth = depth; },
    display_retrace_simulate,
    [] { return "memory frame buffer"; },
    [] { return ""; },
    memory_pack,
    memory_unpack,
    [](int, int, int, int) {},
    [](const FrameBuffer&) {},
};

// Why no window can be had: Allegro says nothing, and DISPLAY is all there
// is to go by.
const char* no_display_reason() {
  // The text lives in the library record because error_text hands out a bare pointer; a later call
  // overwrites it.
  char* const reason = library.no_display_reason;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display)
    return "No window could be opened on the X display: DISPLAY is not set (it names the X display, "
           "such as :0)";
  // The name is cut to 60 characters so that the end of the sentence still fits: at that length
  // the text takes 157 of the 160 bytes, terminator included.
  std::snprintf(reason, sizeof library.no_display_reason,
                "No window could be opened on the X display: the X server that DISPLAY names (%.60s) cannot be "
                "reached",
                display);
  return reason;
}

// Without a display every mode fails, so the game is not run unseen.
const GameLibrary no_display_library = {
    "none",
    [](int driver, int, int) { return driver == DISPLAY_DRIVER_TEXT ? 0 : -1; },
    [](int depth) { library.memory_depth = depth; },
    display_retrace_simulate,
    [] { return "no display"; },
    no_display_reason,
    memory_pack,
    memory_unpack,
    [](int, int, int, int) {},
    [](const FrameBuffer&) {},
};

}  // namespace

void display_retrace_simulate() {
  // Waits for the next multiple of a sixtieth of a second on the host clock, not for a full period
  // from the call. With a period of 100 ticks, a call at 250 waits until 300 and a call at exactly
  // 300 waits until 400.
  constexpr uint64_t period = HOST_CLOCKS_PER_SEC / 60;
  uint64_t last = host_clock_ticks();
  const uint64_t target = (last / period + 1) * period;
  int unchanged = 0;
  for (uint64_t now = last; now < target; now = host_clock_ticks()) {
    // Counts consecutive readings without change; any movement of the clock starts the count
    // again. Without this way out, a stopped clock would keep the loop running for ever.
    if (now != last) {
      last = now;
      unchanged = 0;
    } else if (++unchanged > 1000) {
      return;  // the clock stands still
    }
  }
}

const GameLibrary* display_memory_library() { return &memory_library; }

// The first call decides and later calls return the same library. A non-empty VELT_HEADLESS
// selects the memory library; otherwise Allegro is used, or the no-display library when
// display_allegro_library returns null.
const GameLibrary* display_library() {
  if (!library.installed) {
    const char* headless = std::getenv("VELT_HEADLESS");
    if (headless && *headless) {
      library.installed = &memory_library;
    } else {
      const GameLibrary* allegro = display_allegro_library();
      library.installed = allegro ? allegro : &no_display_library;
    }
  }
  return library.installed;
}

// Installing null makes the next display_library call choose again from the environment.
void display_library_set(const GameLibrary* installed) { library.installed = installed; }

// The hook runs as the last step of a successful osd_display_open, when bitmap, mode, centring and
// blitter are all in place; a failed open does not reach it.
void display_set_open_hook(void (*hook)()) { library.open_hook = hook; }

// Writes into the display, presentation and colour records, so osd_display_open calls it after
// resetting all three. The values are starting points: mode choice and centring may still change
// the size, driver and scaling.
void display_options_apply() {
  DisplayState& d = display_state;
  const DisplayOptions& o = display_options;
  d.gfx_width = o.resolution_width;
  d.gfx_height = o.resolution_height;
  // -1 leaves the choice between VESA and a tweaked mode to mode_kind_choose.
  d.vesa_chosen = o.vesa;
  // "vesamode" counts only with "vesa" 1, and defaults to VESA 2 linear.
  d.gfx_driver_id = o.vesa != 1 ? DISPLAY_DRIVER_AUTO : o.vesamode ? o.vesamode : DISPLAY_DRIVER_VESA2L;
  // May be -1, meaning double if it fits; display_center_area settles it to 0 or 1.
  d.scale_2x2 = o.double_;
  d.vga_clock = o.vgafreq;
  present_state.frameskip = std::clamp(o.frameskip, 0, 11);
  present_state.frameskip_auto = o.autoframeskip;
  colors_state.gamma_value = o.gamma;
  profiler_enable(o.profiler != 0);
}

// Copies the host options into display_options, then applies them. Mode choice may overwrite depth
// and scanlines in this copy, while host_options keeps the configured values.
void display_options_load() {
  DisplayOptions& o = display_options;
  const HostOptions& h = host_options;
  o.resolution_width = h.resolution_width;
  o.resolution_height = h.resolution_height;
  o.vesa = h.vesa;
  o.vesamode = h.vesa == 1 ? h.vesamode : 0;
  o.double_ = h.double_;
  o.scanlines = h.scanlines;
  o.stretch = h.stretch;
  o.depth = h.depth;
  o.ntsc = h.ntsc;
  o.vgafreq = h.vgafreq;
  o.alwayssynced = h.alwayssynced;
  o.skipcolumns = h.skipcolumns;
  o.skiplines = h.skiplines;
  o.vsync = h.vsync;
  o.waitvsync = h.waitvsync;
  o.eagle = h.eagle;
  o.frameskip = h.frameskip;
  o.autoframeskip = h.autoframeskip;
  o.profiler = h.profiler;
  o.gamma = h.gamma;
  o.pcx_dir = h.pcx_dir;
  display_options_apply();
}

// ---------------------------------------------------------------------------
// Mode choice, mode set and centring

namespace {

// Falls back to 60 when there is no machine or its rate is not positive, so callers can divide by
// the result.
int machine_frame_rate() {
  return Machine->machine && Machine->machine->frame_rate > 0 ? Machine->machine->frame_rate : 60;
}

bool orientation_swapped() { return (Machine->orientation & ORIENTATION_SWAP_XY) != 0; }

const char* driver_name(int id) {
  switch (id) {
    case DISPLAY_DRIVER_VESA1: return "VESA1";
    case DISPLAY_DRIVER_VESA2B: return "VESA2B";
    case DISPLAY_DRIVER_VESA2L: return "VESA2L";
    case DISPLAY_DRIVER_VESA3: return "VESA3";
    default: return "";
  }
}

// The driver to try after `id` fails; AUTO when the chain is done.
int driver_next(int id) {
  // A driver outside this chain, AUTO included, gives AUTO at once, so it gets no fallback driver.
  switch (id) {
    case DISPLAY_DRIVER_VESA3: return DISPLAY_DRIVER_VESA2L;
    case DISPLAY_DRIVER_VESA2L: return DISPLAY_DRIVER_VESA2B;
    case DISPLAY_DRIVER_VESA2B: return DISPLAY_DRIVER_VESA1;
    default: return DISPLAY_DRIVER_AUTO;
  }
}

// The grids hold one byte per 16x16 cell of anything the mode can show; a
// mode larger than the documented 10000-cell grids gets larger ones.
void cell_grids_size() {
  // Rounds the mode's size up to whole cells and adds one spare cell each way: 800x600 needs 51
  // columns and 39 rows. Both grids get the same size and are cleared, which display_mode_set
  // relies on when it swaps them.
  DisplayState& d = display_state;
  const int columns = std::max(DIRTY_GRID_COLUMNS, (d.gfx_width + DIRTY_CELL - 1) / DIRTY_CELL + 1);
  const int rows = (d.gfx_height + DIRTY_CELL - 1) / DIRTY_CELL + 1;
  const size_t size = std::max<size_t>(DIRTY_GRID_SIZE, static_cast<size_t>(columns) * rows);
  d.cell_grid_columns = columns;
  d.cells_marked_now.assign(size, 0);
  d.cells_marked_before.assign(size, 0);
}

const char no_vesa_causes[] =
    "\nPossible causes:\n1) Your video card does not support VESA modes at all. Almost all\n"
    "   video cards support VESA modes natively these days, so you probably\n"
    "   have an older card which needs some driver loaded first.\n"
    "   In case you can't find such a driver in the software that came with\n"
    "   your video card, Scitech Display Doctor or (for S3 cards) S3VBE\n"
    "   are good alternatives.\n2) Your VESA implementation does not support this resolution. "
    "For example,\n"
    "   '-320x240', '-400x300' and '-512x384' are only supported by a few\n"
    "   implementations.\n3) Your video card doesn't support this resolution at this color "
    "depth.\n"
    "   For example, 1024x768 in 16 bit colors requires 2MB video memory.\n"
    "   You can either force an 8 bit video mode ('-depth 8') or use a lower\n"
    "   resolution ('-640x480', '-800x600').\n";

// Tries the configured driver and then its successors until a mode is set. With a 16-bit bitmap
// each driver is tried at 16 and then 15 bits before the next, for example VESA3 at 16, VESA3 at
// 15, VESA2L at 16. Success stores the driver, depth and possibly enlarged size in display_state
// and returns 1; failure prints the reasons and returns 0.
int vesa_mode_set(PixelBitmap* bitmap) {
  DisplayState& d = display_state;
  const GameLibrary* lib = display_library();
  const int configured = d.gfx_driver_id;
  int driver = configured;
  int depth = bitmap->depth;
  for (;;) {
    // The depth has to be selected before every attempt, as gfx_mode_set takes no depth argument.
    lib->gfx_depth_select(depth);
    const int failed = lib->gfx_mode_set(driver, d.gfx_width, d.gfx_height);
    if (log_is_open())
      log_write("Trying %s  %dx%d, %d bit\n", driver_name(driver), d.gfx_width,
                d.gfx_height, depth);
    if (!failed) {
      if (log_is_open()) log_write("Found matching %s mode\n", lib->driver_description());
      d.gfx_driver_id = driver;
      // This may be 15 although the bitmap has 16; display_mode_set passes it on to
      // frame_buffer_allocate.
      d.frame_buffer.depth = depth;
      return 1;
    }
    if (log_is_open()) log_write("%s\n", lib->error_text());
    if (bitmap->depth == 16 && depth == 16) {
      depth = 15;  // the same driver once more with 15-bit pixels
      continue;
    }
    depth = bitmap->depth;
    driver = driver_next(driver);
    if (driver != DISPLAY_DRIVER_AUTO) continue;
    driver = configured;
    // Only a size the program chose itself may be enlarged. The drivers then start again from the
    // configured one. Either branch leaves a width above 512 (320x240 doubles to 640x480, 512x384
    // to 1024x768), so this happens at most once and the loop ends.
    if (d.mode_size_automatic && d.gfx_width <= 512) {
      if (display_options.double_ == 0) {
        d.gfx_width = 640;
        d.gfx_height = 480;
      } else {
        d.scale_2x2 = 1;
        d.gfx_width *= 2;
        d.gfx_height *= 2;
      }
      continue;
    }
    // Without an X display no mode can help: the reason alone.
    if (lib == &no_display_library) {
      std::printf("\n%s\n", lib->error_text());
      return 0;
    }
    std::printf("\nNo %d-bit %dx%d VESA mode available.\n", bitmap->depth, d.gfx_width,
                d.gfx_height);
    std::fputs(no_vesa_causes, stdout);
    return 0;
  }
}

// The frame buffer of a VESA mode in host memory, cleared like a new mode.
bool frame_buffer_allocate(int width, int height, int depth) {
  FrameBuffer& fb = display_state.frame_buffer;
  // 15-bit pixels take two bytes like 16-bit ones. Rows follow each other without padding.
  const size_t bytes = depth > 8 ? 2 : 1;
  try {
    fb.storage.assign(static_cast<size_t>(width) * height * bytes, 0);
    fb.lines.resize(height);
  } catch (const std::bad_alloc&) {
    // Width, height and depth are stored only after both allocations succeed.
    return false;
  }
  fb.width = width;
  fb.height = height;
  fb.depth = depth;
  // The row pointers point into storage, so they must be rebuilt whenever storage is assigned
  // anew.
  for (int y = 0; y < height; y++) fb.lines[y] = fb.storage.data() + static_cast<size_t>(y) * width * bytes;
  return true;
}

// Measures the refresh rate for "vsync" and adapts the throttle and the
// sample rate to it. Without a measurable retrace the game's rate is taken.
int vsync_measure() {
  // Times the interval between two retraces. It returns 1 with refresh_rate and perhaps the sample
  // rate adapted, or 0 when the screen's rate cannot match the game's. On 0 the display has
  // already been shut down and the screen bitmap freed, so callers must not touch it again.
  DisplayState& d = display_state;
  const GameLibrary* lib = display_library();
  const int frame_rate = machine_frame_rate();
  for (int i = 0; i < 60; i++) lib->wait_retrace();
  const uint64_t t0 = host_clock_ticks();
  // volatile keeps the compiler from removing the loop that lets time pass between the two
  // retraces.
  volatile int counter = 0;
  for (int i = 0; i < 100000; i++) counter = counter + 1;
  lib->wait_retrace();
  const uint64_t t1 = host_clock_ticks();
  // The display_retrace_simulate wait can end up here when the clock stands still. refresh_rate
  // then keeps the game's rate, which display_mode_set stored before the call, and the division
  // below is avoided.
  if (t1 <= t0) {
    log_write("no measurable vertical retrace; assuming the game's frame rate\n");
    return 1;
  }
  const double measured = static_cast<double>(HOST_CLOCKS_PER_SEC) / static_cast<double>(t1 - t0);
  // Halved until it is no more than 8% above the game's rate, as one frame can span several
  // retraces. For a 60 fps game the limit is 64 in integer arithmetic, so 120 Hz becomes 60.
  double rate = measured;
  log_write("target frame rate = %dfps, video frame rate = %3.2fHz\n", frame_rate,
            rate);
  while (rate > frame_rate * 108 / 100) rate /= 2;
  // The lower limit is 55 for a 60 fps game. A 70 Hz screen is halved to 35 and therefore refused.
  if (rate < frame_rate * 92 / 100) {
    osd_display_shutdown();
    if (log_is_open())
      log_write("-vsync option cannot be used with this display mode:\n"
                "video refresh frequency = %dHz, target frame rate = %dfps\n",
                static_cast<int>(HOST_CLOCKS_PER_SEC / (t1 - t0)), frame_rate);
    return 0;
  }
  log_write("adjusted video frame rate = %3.2fHz\n", rate);
  d.refresh_rate = static_cast<int>(rate);
  // Scaled against the change of speed: 44100 for a 60 fps game on a 63 Hz screen becomes 42000.
  // Zero is left alone.
  if (Machine->sample_rate) {
    Machine->sample_rate = static_cast<int>(Machine->sample_rate * frame_rate / rate);
    log_write("sample rate adjusted to match video freq: %d\n", Machine->sample_rate);
  }
  return 1;
}

// The phases of display_mode_choose.

// 1. The picture's size in game orientation: the whole bitmap of a vector
// game, else the visible area.
void mode_picture_size(const MachineDefinition* m, bool vector, int& w, int& h) {
  if (!m) {
    w = h = 0;
  } else if (vector) {
    w = static_cast<int>(m->bitmap_width);
    h = static_cast<int>(m->bitmap_height);
  } else {
    // The rectangle's corners are inclusive, so 0 to 255 is 256 pixels wide.
    w = m->visible_rect.max_x - m->visible_rect.min_x + 1;
    h = m->visible_rect.max_y - m->visible_rect.min_y + 1;
  }
}

// 2. The scaling ("double", "stretch", the 1:2 pixel aspect) and the mode
// sizes it implies; the picture size grows to the scaled one, in screen
// orientation.
void mode_scaling_choose(DisplayState& d, DisplayOptions& o, uint32_t flags, bool vector, int& w,
                         int& h) {
  // Stretching is for raster pictures of at most 256x256 that are not turned. 256x256 fills
  // 1024x768 exactly at 4x3 and becomes 768x512 inside 800x600 at 3x2. The test uses the size
  // before any line doubling below.
  const bool stretch_ok = !vector && w <= 256 && h <= 256 && !orientation_swapped();
  const bool stretch_800 = stretch_ok && o.stretch == 1;
  const bool stretch_1024 = stretch_ok && o.stretch == 2;
  d.scale_2x2 = o.double_;
  d.scale_3x2 = stretch_800;
  d.scale_4x3 = stretch_1024;
  d.scale_1x2 = 0;
  if (flags & VIDEO_PIXEL_ASPECT_RATIO_1_2) {
    d.scale_2x2 = 0;
    d.scale_1x2 = 1;
    h *= 2;
  }
  if (stretch_800) {
    d.scale_2x2 = 0;
    d.scale_3x2 = 1;
    d.scale_4x3 = 0;
    // Set together with scale_3x2 because display_center_area takes the vertical factor 2 from
    // scale_1x2 and the horizontal factor 3 from scale_3x2.
    d.scale_1x2 = 1;
    d.gfx_driver_id = DISPLAY_DRIVER_VESA2L;
    d.gfx_width = 800;
    d.gfx_height = 600;
    // The 3x2 and 4x3 blitters exist for 8-bit pixels only, so stretching gives up 16-bit colour.
    o.depth = 8;
    h *= 2;
  }
  if (stretch_1024) {
    d.scale_2x2 = 0;
    d.scale_3x2 = 0;
    d.scale_4x3 = 1;
    d.scale_1x2 = 0;
    d.gfx_driver_id = DISPLAY_DRIVER_VESA2L;
    d.gfx_width = 1024;
    d.gfx_height = 768;
    o.depth = 8;
    h *= 3;
  }
  // The swap comes last, since the tests and height factors above work in game orientation.
  if (orientation_swapped()) std::swap(w, h);
}

// 3. VESA or a tweaked VGA mode, and a tweaked mode's size.
void mode_kind_choose(DisplayState& d, DisplayOptions& o, uint32_t flags, int w, int& h) {
  if (o.depth == 16 && (flags & VIDEO_SUPPORTS_16BIT)) {
    log_write("Game needs 16-bit colors. Using VESA\n");
    d.vesa_chosen = 1;
  }
  if (o.ntsc == 1) {
    log_write("Using special NTSC video mode.\n");
    d.vesa_chosen = 0;
    d.gfx_width = 288;
    d.gfx_height = 224;
  }
  // A given size overrides the choices above: 288x224 from the NTSC option leads to a tweaked
  // mode, while 640x480 leads to VESA.
  if (d.gfx_width && d.gfx_height) d.vesa_chosen = d.gfx_width >= 320 && d.gfx_height >= 240;
  // These modes have half the usual width for their height, so each line is doubled to keep the
  // picture's shape. h is a reference, and the doubled height also counts in the size tests that
  // follow.
  if ((d.gfx_width == 320 && d.gfx_height == 480) || (d.gfx_width == 400 && d.gfx_height == 600)) {
    d.vesa_chosen = 1;
    d.scale_2x2 = 0;
    d.scale_1x2 = 1;
    h *= 2;
  }
  // Nothing has decided so far, so the picture's own size does: at least 320x240 goes to VESA.
  if (d.vesa_chosen == -1) d.vesa_chosen = w >= 320 && h >= 240;
  // Tweaked modes have 256 colours only: a 16-bit screen bitmap stays in a
  // VESA mode whatever size was asked for.
  if (o.depth == 16 && (flags & VIDEO_SUPPORTS_16BIT)) d.vesa_chosen = 1;
  const bool size_known = d.gfx_width && d.gfx_height;
  if (d.vesa_chosen == 0 && !size_known) {
    // Takes the first row that holds the picture in both directions; a row of width 0 ends the
    // table. A tweaked mode without a scanline row turns the scanlines option off, which
    // display_blitter_choose reads later.
    const TweakedMode* row = tweaked_mode_table;
    while (row->width && !(row->width >= w && row->height >= h)) row++;
    if (row->width) {
      d.gfx_width = row->width;
      d.gfx_height = row->height;
      if (!row->scanline_row) o.scanlines = 0;
    } else {
      log_write("Did not find a tweaked VGA mode. Using VESA.\n");
      d.vesa_chosen = 1;
    }
  }
}

// 4. An automatic VESA mode size: the smallest that holds the picture.
void mode_vesa_size_choose(DisplayState& d, const DisplayOptions& o, bool vector, int w, int h) {
  if (d.vesa_chosen == 1 && !(d.gfx_width && d.gfx_height)) {
    // Allows vesa_mode_set to move to a larger mode when no driver offers this one.
    d.mode_size_automatic = 1;
    if (vector) {
      d.gfx_width = 640;
      d.gfx_height = 480;
      return;
    }
    if (!o.scanlines) d.scale_2x2 = 0;
    // -1 counts as doubling here too. The limits are half the mode's size: a 320x240 picture fits
    // 640x480 doubled, and 384x224 needs 800x600. A larger picture drops doubling and takes a size
    // from the table below.
    if (d.scale_2x2) {
      if (h <= 240 && w <= 320) {
        d.gfx_width = 640;
        d.gfx_height = 480;
      } else if (h <= 300 && w <= 400) {
        d.gfx_width = 800;
        d.gfx_height = 600;
      } else {
        d.scale_2x2 = 0;
      }
      if (d.scale_2x2) return;
    }
    // In ascending order, so the first fit is the smallest: 384x224 is too wide for 320x240 and
    // gets 400x300.
    static constexpr int sizes[][2] = {{320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}};
    for (const auto& s : sizes) {
      if (h <= s[1] && w <= s[0]) {
        d.gfx_width = s[0];
        d.gfx_height = s[1];
        return;
      }
    }
    // Taken even when the picture is larger still; display_center_area then shows only part of it.
    d.gfx_width = 1024;
    d.gfx_height = 768;
  }
}

}  // namespace

void vector_bitmap_fit(int width_limit, int height_limit, int* width, int* height) {
  // Computes one factor for both directions, so proportions are kept, and rounds the results down
  // to multiples of 4. Only the comparison with the limits uses screen orientation; the result
  // stays in game orientation. A turned 240x320 picture within 640x480 is compared as 320x240,
  // gets factor 2 and becomes 480x640.
  int w = *width, h = *height;
  if (orientation_swapped()) std::swap(w, h);
  // An empty picture keeps its size, which also avoids dividing by zero.
  if (w <= 0 || h <= 0) return;
  const double s = std::min(static_cast<double>(width_limit) / w, static_cast<double>(height_limit) / h);
  *width = static_cast<int>(s * *width) & ~3;
  *height = static_cast<int>(s * *height) & ~3;
}

// Runs the four phases in order, each building on the size and flags left by the one before. It
// only decides: display_mode_set does the switching.
void display_mode_choose() {
  DisplayState& d = display_state;
  DisplayOptions& o = display_options;
  const MachineDefinition* m = Machine->machine;
  const uint32_t flags = m ? m->screen_flags : 0;
  const bool vector = (flags & VIDEO_TYPE_VECTOR) != 0;
  int w, h;
  mode_picture_size(m, vector, w, h);
  for (int i = 0; i < 256; i++) {
    // The entries repeat a pixel byte two and four times: 0x12 gives 0x1212 and 0x12121212.
    d.pixel_pair_table[i] = static_cast<uint16_t>(i * 0x0101);
    d.pixel_quad_table[i] = static_cast<uint32_t>(i) * 0x01010101u;
  }
  d.mode_size_automatic = 0;
  mode_scaling_choose(d, o, flags, vector, w, h);
  mode_kind_choose(d, o, flags, w, h);
  mode_vesa_size_choose(d, o, vector, w, h);
}

// Returns 1 when the mode is set and 0 on failure. It uses the size and kind that
// display_mode_choose left in display_state; from the arguments only the bitmap counts, for its
// depth.
int display_mode_set(int /*width*/, int /*height*/, uint32_t /*screen_flags*/, PixelBitmap* bitmap) {
  DisplayState& d = display_state;
  if (d.gfx_width <= 0 || d.gfx_height <= 0) {
    std::printf("Please specify height AND width (e.g. -640x480)\n");
    return 0;
  }
  cell_grids_size();
  if (d.cell_blitting) {
    // The swap moves these values into cells_marked_before, after which cells_marked_now is filled
    // with 1. The first frame thus redraws every cell, and the earlier grid starts empty for
    // vector games and full for others.
    std::fill(d.cells_marked_now.begin(), d.cells_marked_now.end(), d.vector_screen ? 0 : 1);
    std::swap(d.cells_marked_now, d.cells_marked_before);
    std::fill(d.cells_marked_now.begin(), d.cells_marked_now.end(), 1);
  }
  // A new mode knows none of the pens, so all are marked for the next colors_palette_flush.
  std::fill(std::begin(d.pen_needs_write), std::end(d.pen_needs_write), 1);
  d.palette_needs_write = 1;
  if (d.vesa_chosen == 0) {
    if (!tweaked_mode_set()) return 0;
  } else {
    if (!vesa_mode_set(bitmap)) return 0;
    if (!frame_buffer_allocate(d.gfx_width, d.gfx_height, d.frame_buffer.depth)) return 0;
  }
  // Must be set before vsync_measure, whose failure path calls osd_display_shutdown: that returns
  // to text mode only when this flag is set.
  d.display_ready = 1;
  d.refresh_rate = machine_frame_rate();
  if (display_options.vsync && !vsync_measure()) return 0;
  return 1;
}

// Works out where the picture goes on the screen and which part of the bitmap is shown, from
// inclusive bounds in game orientation. It needs the final mode size, and it settles scale_2x2, so
// it runs after display_mode_set and before the blitter is chosen.
void display_center_area(int min_x, int min_y, int max_x, int max_y) {
  DisplayState& d = display_state;
  const MachineDefinition* m = Machine->machine;
  int screen_w = m ? static_cast<int>(m->bitmap_width) : 0;
  int screen_h = m ? static_cast<int>(m->bitmap_height) : 0;
  if (orientation_swapped()) {
    std::swap(min_x, min_y);
    std::swap(max_x, max_y);
    std::swap(screen_w, screen_h);
  }
  // Flipping mirrors the area within the bitmap: columns 0 to 239 of 256 become 16 to 255. Vector
  // games are left out, as their bitmap was resized and no longer has the machine's dimensions
  // used here.
  if (!d.vector_screen) {
    if (Machine->orientation & ORIENTATION_FLIP_X) {
      const int t = min_x;
      min_x = screen_w - 1 - max_x;
      max_x = screen_w - 1 - t;
    }
    if (Machine->orientation & ORIENTATION_FLIP_Y) {
      const int t = min_y;
      min_y = screen_h - 1 - max_y;
      max_y = screen_h - 1 - t;
    }
  }
  d.visible_width = max_x - min_x + 1;
  d.visible_height = max_y - min_y + 1;
  // Ends as 0 or 1: a request of 1 stands, -1 doubles only when the doubled picture fits the mode,
  // and tweaked modes do not double.
  if (d.vesa_chosen == 1 && d.scale_2x2 == 1) {
    d.scale_2x2 = 1;
  } else if (d.vesa_chosen == 1 && d.scale_2x2 == -1 && d.visible_width <= d.gfx_width / 2 &&
             d.visible_height <= d.gfx_height / 2) {
    d.scale_2x2 = 1;
  } else {
    d.scale_2x2 = 0;
  }
  d.gfx_display_lines = d.visible_height;
  d.gfx_display_columns = d.visible_width;
  const int ky = d.scale_2x2 || d.scale_1x2 ? 2 : d.scale_4x3 ? 3 : 1;
  // Negative when the picture is taller than the screen. An unscaled 256-line picture on 240 lines
  // gives -8, which is turned into 8 more skipped lines further down, so the cut is shared between
  // top and bottom.
  d.gfx_picture_top = (d.gfx_height - ky * d.visible_height) / 2;
  d.gfx_display_lines = std::min(d.gfx_display_lines, d.gfx_height / ky);
  const int kx = d.scale_2x2 ? 2 : d.scale_3x2 ? 3 : d.scale_4x3 ? 4 : 1;
  d.gfx_picture_left = (d.gfx_width - kx * d.visible_width) / 2;
  d.gfx_display_columns = std::min(d.gfx_display_columns, d.gfx_width / kx);

  d.skiplines_highest = min_y + d.visible_height - d.gfx_display_lines;
  d.skipcolumns_highest = min_x + d.visible_width - d.gfx_display_columns;
  d.skiplines_lowest = min_y;
  d.skipcolumns_lowest = min_x;

  d.gfx_picture_left &= ~7;  // down, also when negative
  d.skipcolumns = min_x + display_options.skipcolumns;
  d.skiplines = min_y + display_options.skiplines;
  if (d.gfx_picture_left < 0) {
    d.skipcolumns -= d.gfx_picture_left;
    d.gfx_picture_left = 0;
  }
  if (d.gfx_picture_top < 0) {
    d.skiplines -= d.gfx_picture_top;
    d.gfx_picture_top = 0;
  }
  // Keeps the offsets, user settings included, inside the picture. The max ensures that the upper
  // bound is not below the lower one, which std::clamp requires.
  d.skiplines = std::clamp(d.skiplines, d.skiplines_lowest, std::max(d.skiplines_lowest, d.skiplines_highest));
  d.skipcolumns =
      std::clamp(d.skipcolumns, d.skipcolumns_lowest, std::max(d.skipcolumns_lowest, d.skipcolumns_highest));
  log_write("gfx_width = %d gfx_height = %d\nxmin %d ymin %d xmax %d ymax %d\n"
            "skiplines %d skipcolumns %d\ngfx_display_lines %d gfx_display_columns %d\n",
            d.gfx_width, d.gfx_height, min_x, min_y, max_x, max_y, d.skiplines, d.skipcolumns,
            d.gfx_display_lines, d.gfx_display_columns);
  // Inclusive bounds in bitmap coordinates, matching the part the blitter shows.
  ui_set_view_rect(d.skipcolumns, d.skiplines, d.skipcolumns + d.gfx_display_columns - 1,
                   d.skiplines + d.gfx_display_lines - 1);
}

namespace {

// The blit of a frame when scanlines are on: the user interface's frames go
// through the plain twin. The scanline blitters never write the lines
// between, so going back to them clears the frame buffer (as the mode set
// left it); either switch marks every cell for the dirty blitters.
void blit_frame() {
  DisplayState& d = display_state;
  // osd_ui_drawn sets the flag for one frame only; it is cleared here, so the interface must
  // report again each time it draws.
  const int plain = d.ui_drawn;
  d.ui_drawn = 0;
  if (plain != d.last_blit_plain) {
    if (!plain) {
      FrameBuffer& fb = d.frame_buffer;
      const size_t bytes = static_cast<size_t>(fb.width) * (fb.depth == 16 ? 2 : 1);
      for (uint8_t* line : fb.lines)
        if (line) std::memset(line, 0, bytes);
    }
    if (d.cell_blitting) std::fill(d.cells_marked_now.begin(), d.cells_marked_now.end(), 1);
  }
  d.last_blit_plain = plain;
  (plain ? d.blit_plain : d.blit_scanlines)();
}

}  // namespace

#define BLITTER(name) BlitterChoice{name, #name}

// Picks by the scanlines option; osd_display_open calls the other overload with false to get the
// plain twin.
BlitterFunction display_blitter_choose(const char** name) {
  return display_blitter_choose(name, display_options.scanlines != 0);
}

// Chooses from the kind of mode, bitmap depth, scale flags and dirty-cell use, all of which must
// be final by now. Dirty-cell blitting takes precedence over eagle, and eagle ignores scanlines.
// `name` may be null.
BlitterFunction display_blitter_choose(const char** name, bool scanlines) {
  struct BlitterChoice {
    BlitterFunction function;
    const char* name;
  };
  const DisplayState& d = display_state;
  const bool dirty = d.cell_blitting;
  const bool s = scanlines;
  const bool eagle = display_options.eagle;
  const bool deep = d.screen_bitmap && d.screen_bitmap->depth == 16;
  BlitterChoice c{};
  if (d.vesa_chosen == 0) {
    // Tweaked modes have no separate scanline blitter, so both twins are the same function and
    // blit_frame is not installed.
    c = dirty ? BLITTER(blitscreen_dirty1_vga) : BLITTER(blitscreen_dirty0_vga);
  } else if (deep) {
    if (d.scale_2x2) {
      if (dirty) c = s ? BLITTER(blitscreen_dirty1_vesa_2x_2xs_16bpp) : BLITTER(blitscreen_dirty1_vesa_2x_2x_16bpp);
      else if (eagle) c = BLITTER(blitscreen_eagle_16bpp);
      else c = s ? BLITTER(blitscreen_dirty0_vesa_2x_2xs_16bpp) : BLITTER(blitscreen_dirty0_vesa_2x_2x_16bpp);
    } else if (d.scale_1x2) {
      if (dirty) c = s ? BLITTER(blitscreen_dirty1_vesa_1x_2xs_16bpp) : BLITTER(blitscreen_dirty1_vesa_1x_2x_16bpp);
      else c = s ? BLITTER(blitscreen_dirty0_vesa_1x_2xs_16bpp) : BLITTER(blitscreen_dirty0_vesa_1x_2x_16bpp);
    } else {
      c = dirty ? BLITTER(blitscreen_dirty1_vesa_1x_1x_16bpp) : BLITTER(blitscreen_dirty0_vesa_1x_1x_16bpp);
    }
  } else if (d.scale_2x2) {
    if (dirty) c = s ? BLITTER(blitscreen_dirty1_vesa_2x_2xs_8bpp) : BLITTER(blitscreen_dirty1_vesa_2x_2x_8bpp);
    else if (eagle) c = BLITTER(blitscreen_eagle_8bpp);
    else c = s ? BLITTER(blitscreen_dirty0_vesa_2x_2xs_8bpp) : BLITTER(blitscreen_dirty0_vesa_2x_2x_8bpp);
  } else if (d.scale_3x2) {
    // Has to be tested before scale_1x2, which is set as well when stretching to 800x600.
    if (dirty) c = s ? BLITTER(blitscreen_dirty1_vesa_3x_2xs_8bpp) : BLITTER(blitscreen_dirty1_vesa_3x_2x_8bpp);
    else c = s ? BLITTER(blitscreen_dirty0_vesa_3x_2xs_8bpp) : BLITTER(blitscreen_dirty0_vesa_3x_2x_8bpp);
  } else if (d.scale_4x3) {
    if (dirty) c = s ? BLITTER(blitscreen_dirty1_vesa_4x_3xs_8bpp) : BLITTER(blitscreen_dirty1_vesa_4x_3x_8bpp);
    else c = s ? BLITTER(blitscreen_dirty0_vesa_4x_3xs_8bpp) : BLITTER(blitscreen_dirty0_vesa_4x_3x_8bpp);
  } else if (d.scale_1x2) {
    if (dirty) c = s ? BLITTER(blitscreen_dirty1_vesa_1x_2xs_8bpp) : BLITTER(blitscreen_dirty1_vesa_1x_2x_8bpp);
    else c = s ? BLITTER(blitscreen_dirty0_vesa_1x_2xs_8bpp) : BLITTER(blitscreen_dirty0_vesa_1x_2x_8bpp);
  } else {
    c = dirty ? BLITTER(blitscreen_dirty1_vesa_1x_1x_8bpp) : BLITTER(blitscreen_dirty0_vesa_1x_1x_8bpp);
  }
  if (name) *name = c.name;
  return c.function;
}

#undef BLITTER

PixelBitmap* osd_display_open(int width, int height, uint32_t screen_flags) {
  // Every open starts like the first: the display, presentation and colour
  // records start afresh and take the options again, so nothing of an
  // earlier run (its speed history, throttle, brightness, screenshot
  // numbers) carries over.
  osd_bitmap_discard(display_state.screen_bitmap);
  display_state = DisplayState{};
  present_state = PresentState{};
  colors_state = ColorsState{};
  display_options_apply();
  DisplayState& d = display_state;
  log_write("width %d, height %d\n", width, height);
  d.vector_screen = (screen_flags & VIDEO_TYPE_VECTOR) != 0;
  // Vector games use dirty cells whether or not their flags ask for it.
  d.cell_blitting = (screen_flags & VIDEO_SUPPORTS_DIRTY) != 0 || d.vector_screen;
  display_mode_choose();
  if (d.vector_screen) {
    if (display_options.double_ == 0)
      vector_bitmap_fit(d.gfx_width / 2, d.gfx_height / 2, &width, &height);
    else
      vector_bitmap_fit(d.gfx_width, d.gfx_height, &width, &height);
  }
  // 16 bits need both the option and the game's support. This comes after display_mode_choose
  // because stretching may have lowered the option to 8.
  const int depth = display_options.depth == 16 && (screen_flags & VIDEO_SUPPORTS_16BIT) ? 16 : 8;
  d.screen_bitmap = osd_bitmap_build(width, height, depth);
  if (!d.screen_bitmap) return nullptr;
  // On failure any bitmap not already freed stays in display_state, where osd_display_shutdown or
  // the next open frees it.
  if (!display_mode_set(width, height, screen_flags, d.screen_bitmap)) return nullptr;
  if (d.vector_screen) {
    // The vector bitmap was already fitted to the mode, so it is shown without doubling.
    d.scale_2x2 = 0;
    display_center_area(0, 0, width - 1, height - 1);
  } else if (Machine->machine) {
    const ClipRect& v = Machine->machine->visible_rect;
    display_center_area(v.min_x, v.min_y, v.max_x, v.max_y);
  }
  d.update_screen = display_blitter_choose(&d.update_screen_name);
  log_write("%s\n", d.update_screen_name);
  d.blit_scanlines = d.update_screen;
  d.blit_plain = display_blitter_choose(nullptr, false);
  // The switching wrapper is needed only where the scanline choice makes a difference; otherwise
  // the blitter is called directly.
  if (d.blit_plain != d.blit_scanlines) d.update_screen = blit_frame;
  if (library.open_hook) library.open_hook();
  return d.screen_bitmap;
}

void osd_ui_drawn() { display_state.ui_drawn = 1; }

void osd_display_shutdown() {
  DisplayState& d = display_state;
  const PresentState& p = present_state;
  if (d.display_ready) {
    display_library()->gfx_mode_set(DISPLAY_DRIVER_TEXT, 0, 0);
    // After no frame of the game (Esc at the notice) there is no speed to give.
    if (p.game_frame_ran && p.frames_counted > 20 && p.average_last_time > p.average_first_time) {
      // Frames beyond the first 20 divided by the time between the two stamps: 620 frames over ten
      // seconds give 60. The conditions above keep both the count and the divisor positive.
      std::printf("Average FPS: %f\n",
                  static_cast<double>(HOST_CLOCKS_PER_SEC) /
                      static_cast<double>(p.average_last_time - p.average_first_time) *
                      (p.frames_counted - 20));
    }
  }
  osd_bitmap_discard(d.screen_bitmap);
  // Cleared because the next osd_display_open discards whatever this pointer holds and would free
  // the bitmap twice.
  d.screen_bitmap = nullptr;
  d.update_screen = update_screen_unset;
  blit_buffers_release();
}
