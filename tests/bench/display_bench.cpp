// Host time per presented frame: a 320x224 screen (8 and 16 bits) through
// each blitter into the mode's frame buffer, and drawing a full screen of
// 8x8 or 16x16 elements followed by presenting it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_elements.h"
#include "video/drawing.h"
#include "driver.h"
#include "video/graphics_decode.h"
#include "host/display.h"
#include "host/present.h"

namespace {

// Ties one set of display options to the name of the blitter they must lead to. display_open
// consumes the options, and present_frame compares the name with the display's own choice, so a
// wrong row shows up as an error and not as a misleading time.
struct BlitterSetup {
  const char* expected;   // the blitter the display should choose
  uint32_t flags;
  int depth, double_, scanlines, stretch, eagle;
  int width;              // picture width (the stretches need <= 256)
  int mode_width = 0, mode_height = 0;  // "resolution"; 0 automatic
};

// The benchmarks address rows by position: draw_and_present is registered with fixed row numbers,
// so a row inserted near the top would silently change what it measures. New rows are simplest to
// add at the end, where DenseRange picks them up.
const BlitterSetup setups[] = {
    {"blitscreen_dirty0_vga", 0, 8, -1, 1, 0, 0, 256},
    {"blitscreen_dirty1_vga", VIDEO_SUPPORTS_DIRTY, 8, -1, 1, 0, 0, 256},
    {"blitscreen_dirty0_vesa_1x_1x_8bpp", 0, 8, 0, 0, 0, 0, 320},
    {"blitscreen_dirty1_vesa_1x_1x_8bpp", VIDEO_SUPPORTS_DIRTY, 8, 0, 0, 0, 0, 320},
    {"blitscreen_dirty0_vesa_2x_2x_8bpp", 0, 8, 1, 0, 0, 0, 320, 640, 480},
    {"blitscreen_dirty0_vesa_2x_2xs_8bpp", 0, 8, 1, 1, 0, 0, 320},
    {"blitscreen_dirty1_vesa_2x_2x_8bpp", VIDEO_SUPPORTS_DIRTY, 8, 1, 0, 0, 0, 320, 640, 480},
    {"blitscreen_eagle_8bpp", 0, 8, 1, 0, 0, 1, 320, 640, 480},
    {"blitscreen_dirty0_vesa_3x_2x_8bpp", 0, 8, 0, 0, 1, 0, 256},
    {"blitscreen_dirty0_vesa_4x_3x_8bpp", 0, 8, 0, 0, 2, 0, 256},
    {"blitscreen_dirty0_vesa_1x_1x_16bpp", VIDEO_SUPPORTS_16BIT, 16, 0, 0, 0, 0, 320},
    {"blitscreen_dirty1_vesa_1x_1x_16bpp", VIDEO_SUPPORTS_16BIT | VIDEO_SUPPORTS_DIRTY, 16, 0, 0, 0, 0, 320},
    {"blitscreen_dirty0_vesa_2x_2x_16bpp", VIDEO_SUPPORTS_16BIT, 16, 1, 0, 0, 0, 320, 640, 480},
    {"blitscreen_dirty0_vesa_2x_2xs_16bpp", VIDEO_SUPPORTS_16BIT, 16, 1, 1, 0, 0, 320},
    {"blitscreen_dirty1_vesa_2x_2x_16bpp", VIDEO_SUPPORTS_16BIT | VIDEO_SUPPORTS_DIRTY, 16, 1, 0, 0, 0, 320, 640, 480},
    {"blitscreen_eagle_16bpp", VIDEO_SUPPORTS_16BIT, 16, 1, 0, 0, 1, 320, 640, 480},
};

// Machine stores the addresses of these two objects, so they have static storage and outlive
// display_open. Each call overwrites the fields it needs.
MachineDefinition machine{};
GameDefinition game{};

// Describes a 224-line machine, installs it in the global Machine, chooses the display library and
// options, and only then opens the display, which takes its set-up from those globals. The result
// can be null, which both callers test.
PixelBitmap* display_open(const BlitterSetup& s) {
  machine.frame_rate = 60;
  machine.bitmap_width = static_cast<uint32_t>(s.width);
  machine.bitmap_height = 224;
  // The bounds are inclusive, in the order first and last column, first and last row: a width of
  // 320 gives columns 0 to 319.
  machine.visible_rect = {0, s.width - 1, 0, 223};
  machine.screen_flags = s.flags;
  game.name = "bench";
  Machine->machine = &machine;
  Machine->game = &game;
  Machine->orientation = 0;
  display_library_set(display_memory_library());
  // Starts from the defaults, so nothing chosen for a previous row carries over into this one.
  display_options = DisplayOptions{};
  display_options.depth = s.depth;
  display_options.double_ = s.double_;
  display_options.scanlines = s.scanlines;
  display_options.stretch = s.stretch;
  display_options.eagle = s.eagle;
  display_options.resolution_width = s.mode_width;
  display_options.resolution_height = s.mode_height;
  PixelBitmap* screen = osd_display_open(s.width, 224, s.flags);
  present_state.speed_limit = 0;  // measure the host work, not the throttle
  return screen;
}

// The fixed seed gives the same picture in each run, so times stay comparable. At 8 bits the
// pixels are 0 to 15; at 16 bits the mask keeps the low nibble of both bytes, which allows 256
// different values.
void pattern_fill(PixelBitmap* screen) {
  std::mt19937 rng(7);
  for (int y = 0; y < screen->height; y++) {
    if (screen->depth == 8) {
      for (int x = 0; x < screen->width; x++) screen->rows[y][x] = static_cast<uint8_t>(rng() & 0x0F);
    } else {
      // Viewed as 16-bit cells, the row is indexed by pixel; through the byte pointer x would
      // count half pixels.
      auto* row = reinterpret_cast<uint16_t*>(screen->rows[y]);
      for (int x = 0; x < screen->width; x++) row[x] = static_cast<uint16_t>(rng() & 0x0F0F);
    }
  }
}

void present_frame(benchmark::State& state) {
  const BlitterSetup& s = setups[state.range(0)];
  PixelBitmap* screen = display_open(s);
  // The null test comes first, since a failed open leaves no blitter worth checking. Building a
  // std::string makes this a comparison of the characters, not of two pointers.
  if (!screen || std::string(display_state.update_screen_name) != s.expected) {
    // SkipWithError only marks the run as failed and does not leave the function, so the shutdown
    // and return have to follow.
    state.SkipWithError("the display chose another blitter");
    osd_display_shutdown();
    return;
  }
  pattern_fill(screen);
  for (auto _ : state) {
    // Dirty blitters at their worst: the whole picture changed.
    if (display_state.cell_blitting) osd_region_dirty(0, 0, screen->width - 1, screen->height - 1, 0);
    osd_frame_present();
    benchmark::DoNotOptimize(display_state.frame_buffer.lines[0][0]);
  }
  // Built before the shutdown, while display_state still holds the size of the mode that was
  // opened.
  state.SetLabel(std::string(s.expected) + " " + std::to_string(s.width) + "x224 -> " +
                 std::to_string(display_state.gfx_width) + "x" + std::to_string(display_state.gfx_height));
  present_state.frames_counted = 0;  // no average-speed line
  osd_display_shutdown();
}
// DenseRange includes its upper end, hence the minus one: 16 rows give the arguments 0 to 15.
BENCHMARK(present_frame)->DenseRange(0, sizeof setups / sizeof setups[0] - 1)->Unit(benchmark::kMicrosecond);

// One whole frame: a screen of elements drawn, then presented 1:1 (the
// Neo-Geo's 8-bit path and its 16-bit one).
void draw_and_present(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const BlitterSetup& s = setups[state.range(1)];
  PixelBitmap* screen = display_open(s);
  std::vector<uint16_t> lookup;
  // Must follow display_open, because the elements are decoded in the orientation set there. The
  // set keeps a pointer into lookup, so the vector must not be resized or destroyed while the set
  // is in use.
  GraphicsSet* set = bench_element_set(size, lookup, 0);
  if (!screen || !set) {
    state.SkipWithError("set-up failed");
    return;
  }
  const ClipRect visible{0, s.width - 1, 0, 223};
  // Runs on from frame to frame instead of restarting, so successive frames differ. The colour is
  // code >> 3, shared by eight elements in a row: codes 16 to 23 all use 2.
  unsigned code = 0;
  for (auto _ : state) {
    // Both sizes divide the 320x224 picture exactly, so no element crosses an edge: 40 by 28 is
    // 1120 draws at size 8, and 20 by 14 is 280 at size 16.
    for (int y = 0; y < 224; y += size)
      for (int x = 0; x < s.width; x += size, ++code)
        draw_element(screen, set, code, code >> 3, 0, 0, x, y, &visible, DRAW_OPAQUE, 0);
    // The two rows used here do not set VIDEO_SUPPORTS_DIRTY, so no region is marked as changed
    // beforehand, unlike in present_frame.
    osd_frame_present();
    benchmark::DoNotOptimize(display_state.frame_buffer.lines[0][0]);
  }
  state.SetLabel(std::to_string(size) + "x" + std::to_string(size) + " elements + " + s.expected);
  free_graphics_set(set);
  present_state.frames_counted = 0;
  osd_display_shutdown();
}
// Rows 2 and 10 of the table: 1:1 at 8 and 16 bits.
BENCHMARK(draw_and_present)->ArgsProduct({{8, 16}, {2, 10}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
