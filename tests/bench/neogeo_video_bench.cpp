// The Neo-Geo picture on synthetic video RAM: whole frames with 96 sprites
// and a full fix layer or with 380 sprites (8-bit and 16-bit screens), and
// the sprite-tile drawer per drawn 16-pixel line (unshrunk and shrunk).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_elements.h"
#include "driver.h"
#include "drivers/neogeo_sprites.h"
#include "drivers/neogeo_video.h"
#include "video/graphics_decode.h"
#include "host/display.h"

namespace {

// Draws synthetic Neo-Geo scenes and times either whole frames or single sprite tiles. A Scene
// fills the sprite data, lookups and video RAM and publishes them through Machine and neogeo_vram;
// the benchmarks then only draw into its bitmap. Because that state is global, one Scene at a time
// can be in use, and it must outlive the drawing.
constexpr uint32_t tile_count = 0x4000;   // 2 MB of sprite data

struct Scene {
  MachineDefinition machine{};
  std::vector<uint8_t> region2, region3;
  std::vector<uint16_t> sprite_lookup, fix_lookup;
  GraphicsSet sprite_set;
  GraphicsSet* fix_set = nullptr;
  PixelBitmap* screen = nullptr;

  Scene(int depth, int sprites, bool fix_layer) {
    machine.visible_rect = ClipRect{8, 311, 0, 223};
    Machine->machine = &machine;
    Machine->orientation = 0;
    // The fixed seed makes every run draw the same tiles at the same places, so timings can be
    // compared.
    std::mt19937 rng(7);
    // 64 bytes per tile in each of two regions: 64 x 0x4000 is 1 MB, twice that in total.
    region2.resize(64 * tile_count);
    region3.resize(64 * tile_count);
    for (auto& b : region2) b = uint8_t(rng());
    for (auto& b : region3) b = uint8_t(rng());
    Machine->memory_region[2] = region2.data();
    Machine->memory_region_length[2] = uint32_t(region2.size());
    Machine->memory_region[3] = region3.data();
    Machine->memory_region_length[3] = uint32_t(region3.size());
    sprite_lookup.resize(4096);
    // An identity table: 256 colour codes of 16 pens give 4096 entries, each mapping to its own
    // index.
    for (int i = 0; i < 4096; ++i) sprite_lookup[i] = uint16_t(i);
    sprite_set.color_lookup = sprite_lookup.data();
    sprite_set.color_code_count = 256;
    Machine->graphics[2] = &sprite_set;
    fix_set = bench_element_set(8, fix_lookup, 0);
    // The set is built either way, so the destructor can free it unconditionally; a null entry
    // here leaves the layer without graphics.
    Machine->graphics[0] = fix_layer ? fix_set : nullptr;
    neogeo_screen_setup_mgd2();
    screen = osd_bitmap_build(320, 256, depth);
    // Chain heads of 4 tiles (64 lines) spread over the screen, every other
    // one shrunk, each followed by a chained column.
    for (int i = 0; i < sprites; ++i) {
      const bool head = i % 2 == 0;
      const int x = int(rng() % 300), y = int(rng() % 180);
      neogeo_vram[0x8000 + i] = uint16_t(i % 4 == 0 ? 0x0fff : 0x0a80);
      // The row is stored as 0x1f0 - y in the top nine bits, with the height of 4 tiles below. For
      // y = 100 that is 0x18c << 7 | 4 = 0xc604.
      neogeo_vram[0x8200 + i] = uint16_t(head ? (((0x1f0 - y) & 0x1ff) << 7 | 4) : 0x40);
      neogeo_vram[0x8400 + i] = uint16_t(x << 7);
      for (int j = 0; j < 4; ++j) {
        // Each sprite owns 64 words, of which the first four pairs are filled. With 380 sprites
        // the last word written is 0x5ec7, clear of the fix layer at 0x7000.
        neogeo_vram[i * 64 + 2 * j] = uint16_t(rng() % tile_count);
        // The high byte runs from 1 to 255, so it is never 0; the two low bits vary at random.
        neogeo_vram[i * 64 + 2 * j + 1] = uint16_t((1 + rng() % 255) << 8 | (rng() & 3));
      }
    }
    if (fix_layer)
      for (int i = 0; i < 0x500; ++i) neogeo_vram[0x7000 + i] = uint16_t(rng() & 0xf0ff);
  }
  ~Scene() {
    neogeo_screen_teardown();
    osd_bitmap_discard(screen);
    free_graphics_set(fix_set);
    Machine->graphics[0] = Machine->graphics[2] = nullptr;
    Machine->machine = nullptr;
  }
};

void frame(benchmark::State& state) {
  const int depth = int(state.range(0)), sprites = int(state.range(1));
  const bool fix_layer = state.range(2) != 0;
  Scene scene(depth, sprites, fix_layer);
  for (auto _ : state) {
    neogeo_frame_draw(scene.screen, 0);
    benchmark::DoNotOptimize(scene.screen->rows[100][100]);
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(sprites) + " sprites" + (fix_layer ? " + fix layer, " : ", ") +
                 std::to_string(depth) + "-bit");
}
BENCHMARK(frame)->Args({8, 96, 1})->Args({16, 96, 1})->Args({8, 380, 0})->Args({16, 380, 0});

void tile_line(benchmark::State& state) {
  const int depth = int(state.range(0));
  const int width = int(state.range(1));
  Scene scene(depth, 0, false);
  // At width 8 only the even entries are set, so eight of the 16 columns are drawn.
  for (int k = 0; k < 16; ++k) neogeo_x_draw_map[k] = k % 2 == 0 || width == 16;
  const ClipRect clip{8, 311, 0, 223};
  unsigned code = 0;
  int64_t lines = 0;
  for (auto _ : state) {
    // 13 tiles of 16 lines, 208 lines per iteration. Tiles start at x = 24 to 279 and end by 294,
    // so the clip rectangle never cuts one.
    for (int y = 0; y < 208; y += 16, ++code) {
      neogeo_sprite_tile_draw(scene.screen, &scene.sprite_set, code, code & 0xff, code & 1,
                              code & 2, 24 + int(code % 256), y, width, 16, &clip);
      lines += 16;
    }
    benchmark::DoNotOptimize(scene.screen->rows[100][100]);
  }
  // Rate plus invert yields elapsed time divided by lines, in seconds and printed with an SI
  // prefix.
  state.counters["ns/line"] =
      benchmark::Counter(double(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(depth) + "-bit, " + (width == 16 ? "unshrunk" : "8 of 16 columns"));
}
BENCHMARK(tile_line)->Args({8, 16})->Args({16, 16})->Args({8, 8})->Args({16, 8});

}  // namespace

BENCHMARK_MAIN();
