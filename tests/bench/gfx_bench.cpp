// Drawing one full 320x224 screen of 8x8 or 16x16 elements, 8-bit and
// 16-bit, opaque and with a transparent pen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "drawgfx.h"
#include "driver.h"
#include "gfxdecode.h"
#include "host/display.h"

namespace {

constexpr int SCREEN_WIDTH = 320, SCREEN_HEIGHT = 224;

// A set of 256 random 4-plane elements of the given size, one byte per
// pixel in the source (low nibble).
GraphicsSet* make_set(int size, std::vector<uint16_t>& lookup) {
  ElementLayout layout{};
  layout.width = layout.height = static_cast<uint16_t>(size);
  layout.total = 256;
  layout.planes = 4;
  for (int p = 0; p < 4; ++p) layout.plane_bit_offset[p] = 4 + p;
  for (int i = 0; i < size; ++i) {
    layout.column_bit_offset[i] = i * 8;
    layout.row_bit_offset[i] = i * size * 8;
  }
  layout.element_increment = static_cast<int16_t>(size * size * 8);
  std::vector<uint8_t> source(256 * size * size);
  std::mt19937 rng(1);
  for (uint8_t& b : source) b = static_cast<uint8_t>(rng() % 16);
  Machine->orientation = 0;
  GraphicsSet* set = decode_graphics_set(source, layout);
  lookup.resize(16 * 16);
  for (size_t i = 0; i < lookup.size(); ++i) lookup[i] = static_cast<uint16_t>(0x1000 + i);
  set->color_lookup = lookup.data();
  set->color_code_count = 16;
  return set;
}

void draw_screen(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  const int mode = static_cast<int>(state.range(2));
  std::vector<uint16_t> lookup;
  GraphicsSet* set = make_set(size, lookup);
  PixelBitmap* screen = osd_bitmap_build(SCREEN_WIDTH, SCREEN_HEIGHT, depth);
  const ClipRect visible{8, 311, 0, 223};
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
