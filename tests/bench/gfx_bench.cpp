// Drawing one full 320x224 screen of 8x8 or 16x16 elements, 8-bit and
// 16-bit, opaque and with a transparent pen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_elements.h"
#include "video/drawing.h"
#include "driver.h"
#include "video/graphics_decode.h"
#include "host/display.h"

namespace {

// Times draw_element over a whole bitmap, element by element, for each registered combination of
// element size, bitmap depth and pen mode. The element set, its lookup and the bitmap are built
// before the timed loop and released after it. The loop itself holds nothing but drawing.
constexpr int SCREEN_WIDTH = 320, SCREEN_HEIGHT = 224;

void draw_screen(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  const int mode = static_cast<int>(state.range(2));
  std::vector<uint16_t> lookup;
  Machine->orientation = 0;
  GraphicsSet* set = bench_element_set(size, lookup, 0x1000);
  PixelBitmap* screen = osd_bitmap_build(SCREEN_WIDTH, SCREEN_HEIGHT, depth);
  const ClipRect visible{8, 311, 0, 223};
  // Not reset between screens, so later iterations draw with other codes. One screen takes 40 x 28
  // = 1120 draws at size 8, but 20 x 14 = 280 at size 16.
  unsigned code = 0;
  for (auto _ : state) {
    for (int y = 0; y < SCREEN_HEIGHT; y += size)
      for (int x = 0; x < SCREEN_WIDTH; x += size, ++code)
        draw_element(screen, set, code, code >> 3, code & 1, code & 2, x, y, &visible, mode, 0);
    benchmark::DoNotOptimize(screen->rows[0][0]);
  }
  state.SetLabel(std::to_string(size) + "x" + std::to_string(size) + " elements, " +
                 std::to_string(depth) + "-bit, " + (mode ? "pen 0 transparent" : "opaque"));
  osd_bitmap_discard(screen);
  free_graphics_set(set);
}

BENCHMARK(draw_screen)
    ->ArgsProduct({{8, 16}, {8, 16}, {DRAW_OPAQUE, DRAW_SKIP_PEN}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
