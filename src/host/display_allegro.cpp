// The game library of the display on Allegro: modes are X11 windows (or
// fullscreen when no window can be had), the frame buffer is copied into an
// Allegro memory bitmap of the mode's depth and blitted to the screen, which
// converts 8-bit pixels through the palette and 15/16-bit ones to the
// desktop's format.
#include <allegro.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/display.h"
#include "host/platform.h"
#include "host/signals.h"

namespace {

// The mode as Allegro holds it; the return to text mode starts it afresh.
struct State {
  int selected_depth = 8;
  int mode_depth = 8;
  BITMAP* canvas = nullptr;
  bool graphics_on = false;
  // The window shows the canvas as it stands: a frame the same as the last
  // one (a screen waiting for a key, a pause) is not sent to the X server
  // again, which would cost the program and the server a whole conversion
  // for nothing. A mode set makes the next frame go out; a palette write
  // repaints the window by itself.
  bool canvas_shown = false;
};
State state;

// Allegro's start, tried once per program, and the program's end as the
// exit handler sees it, on whichever thread it runs: never reset, and the
// flag the handler sets is atomic.
struct Library {
  int availability = 0;  // 0 untried, 1 up, -1 unavailable
  pthread_t main_thread{};
  // Set once the program is ending: Allegro's exit handler frees the
  // screen, so nothing may draw into it from then on.
  std::atomic<bool> ending{false};
};
Library library;

// Runs before Allegro's own exit handler (registered after it). When the X
// server goes away, Xlib ends the process from Allegro's input thread while
// the main thread may be drawing into the screen that handler frees: the
// process then ends at once instead, without freeing anything under it. The
// user's files are untouched (the settings files are only ever replaced whole).
void display_library_exiting() {
  library.ending = true;
  if (pthread_equal(pthread_self(), library.main_thread)) return;
  static const char message[] = "The display went away: VELT ends\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  ::_exit(1);
}

void canvas_release() {
  if (state.canvas) destroy_bitmap(state.canvas);
  state.canvas = nullptr;
}

int allegro_mode_set(int driver_id, int width, int height) {
  if (library.ending) return -1;
  canvas_release();
  if (driver_id == DISPLAY_DRIVER_TEXT) {
    if (state.graphics_on) set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    state = State{};
    return 0;
  }
  set_color_depth(state.selected_depth);
  // Windowed first, then fullscreen; the VESA driver ids all map onto these.
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) != 0 &&
      set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, width, height, 0, 0) != 0)
    return -1;
  state.graphics_on = true;
  // The window's close button (the desktop's WM_DELETE_WINDOW), on Allegro's
  // own thread: the program ends as a signal asks it to, in order. Allegro
  // forgets the callback as it ends; the program may start it again.
  set_close_button_callback(signals_window_close_request);
  state.mode_depth = state.selected_depth;
  state.canvas = create_bitmap_ex(state.mode_depth, width, height);
  if (!state.canvas) {
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    state.graphics_on = false;
    return -1;
  }
  clear_bitmap(state.canvas);
  clear_bitmap(screen);
  state.canvas_shown = false;
  return 0;
}

const char* allegro_driver_description() {
  return gfx_driver && gfx_driver->desc ? gfx_driver->desc : "Allegro";
}

const char* allegro_error_text() { return allegro_error; }

uint32_t allegro_pack(int r, int g, int b) {
  return static_cast<uint32_t>(makecol_depth(state.selected_depth, r, g, b));
}

void allegro_unpack(uint32_t p, int* r, int* g, int* b) {
  *r = getr_depth(state.mode_depth, static_cast<int>(p));
  *g = getg_depth(state.mode_depth, static_cast<int>(p));
  *b = getb_depth(state.mode_depth, static_cast<int>(p));
}

void allegro_palette_write(int index, int r, int g, int b) {
  if (library.ending) return;
  RGB c = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
           static_cast<unsigned char>(b), 0};
  set_color(index, &c);
}

void allegro_present(const FrameBuffer& fb) {
  BITMAP* const canvas = state.canvas;
  if (!state.graphics_on || !canvas || library.ending) return;
  const int width = std::min(fb.width, canvas->w);
  const int height = std::min(fb.height, canvas->h);
  const size_t bytes = static_cast<size_t>(width) * (fb.depth > 8 ? 2 : 1);
  bool changed = !state.canvas_shown;
  for (int y = 0; y < height; y++)
    if (std::memcmp(canvas->line[y], fb.lines[y], bytes) != 0) {
      std::memcpy(canvas->line[y], fb.lines[y], bytes);
      changed = true;
    }
  if (!changed) return;
  blit(canvas, screen, 0, 0, 0, 0, width, height);
  state.canvas_shown = true;
}

const GameLibrary allegro_library = {
    "allegro",
    allegro_mode_set,
    [](int depth) { state.selected_depth = depth; },
    display_retrace_simulate,  // X11 gives no retrace to wait for
    allegro_driver_description,
    allegro_error_text,
    allegro_pack,
    allegro_unpack,
    allegro_palette_write,
    allegro_present,
};

}  // namespace

const GameLibrary* display_allegro_library() {
  int& availability = library.availability;
  if (availability == 0) {
    // The program start installs Allegro (the configuration-only system
    // when no display could be had); alone (tests) it is installed here.
    if (!system_driver && install_allegro(SYSTEM_AUTODETECT, &errno, std::atexit) != 0)
      install_allegro(SYSTEM_NONE, &errno, std::atexit);
    availability = system_driver && system_driver->id != SYSTEM_NONE ? 1 : -1;
    if (availability == 1) {
      library.main_thread = pthread_self();
      std::atexit(display_library_exiting);
    }
  }
  return availability == 1 ? &allegro_library : nullptr;
}
