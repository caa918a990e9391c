// Neo-Geo picture: the video RAM and its registers, the two palette banks,
// 384 chained and shrinkable 16x16 sprites over a background colour, the 8x8
// fix layer on top, whole-frame and raster-line partial draws.
//
// Callers: the board's memory maps (the handlers below), the machine
// definitions (setup/teardown/frame hooks), the raster interrupt
// (neogeo_draw_until_line), the quick-save (the stores and
// neogeo_color_ram_write) and the graphics viewer (the tile drawers).
// The setups return 0, or 1 when memory runs out or the sprite data is
// unusable; the core then reports that the video could not start.
#pragma once

#include <cstdint>
#include <span>

#include "driver.h"

struct GraphicsSet;
struct PixelBitmap;

constexpr int NEOGEO_VRAM_WORDS = 0x10000;
constexpr int NEOGEO_PALETTE_WORDS = 4096;
constexpr int NEOGEO_SPRITE_COUNT = 384;

// Views of the video's state (one record in neogeo_video.cpp) for the
// quick-save, the tests and the benchmarks; the handlers below change it.
// Video RAM (65536 words) and the palette banks (4096 words each), host
// order. Null outside a run.
extern uint16_t* const& neogeo_vram;
extern uint16_t* const& neogeo_palette_bank0;
extern uint16_t* const& neogeo_palette_bank1;
extern uint16_t* const& neogeo_palette_active;   // one of the two banks
extern const int& neogeo_palette_bank_index;     // 0 or 1: which bank is active
extern const int& neogeo_palette_reload_pending; // the next draw re-sends the active bank

// Video registers.
extern const uint16_t& neogeo_vram_address;
extern const uint16_t& neogeo_vram_step;
extern const int& neogeo_fix_set;                // graphics set 0 (game) or 1 (BIOS)

// First screen line the next partial draw starts at.
extern const int& neogeo_refresh_from_line;

// Shrink state shared by the sprite walk and the tile drawers.
extern uint8_t (&neogeo_x_draw_map)[16];         // 1: the source column at this position is drawn
extern uint8_t (&neogeo_y_line_table)[17];       // [0] rows skipped first, [m] rows for line m

// 68000 handlers. Read: int(offset); write: void(offset, data with the
// keep-mask in bits 16-31).
int neogeo_vram_word_read(int offset);
int neogeo_vram_step_read(int offset);
int neogeo_color_ram_read(int offset);
int neogeo_vram_window_read(int offset);
void neogeo_vram_address_write(int offset, int data);
void neogeo_vram_word_write(int offset, int data);
void neogeo_vram_step_write(int offset, int data);
void neogeo_color_ram_write(int offset, int data);
void neogeo_vram_window_write(int offset, int data);
void neogeo_fix_set1_select(int offset, int data);
void neogeo_fix_set0_select(int offset, int data);
void neogeo_color_bank1_select(int offset, int data);
void neogeo_color_bank0_select(int offset, int data);

// Machine hooks.
int neogeo_screen_setup_mgd2();
int neogeo_screen_setup_mvs();
void neogeo_screen_teardown();
void neogeo_frame_draw(PixelBitmap* bitmap, int full_refresh);
void neogeo_raster_frame_draw(PixelBitmap* bitmap, int full_refresh);
// Raster interrupt: draws the lines from the last partial draw up to `line`.
void neogeo_draw_until_line(PixelBitmap* bitmap, int line);

// Draws one sprite tile (code modulo the tile count) into `rows` of a bitmap
// of the matching depth. `set` lends the colour table (granularity 16);
// width 16 is unshrunk, else neogeo_x_draw_map says which columns are drawn;
// height 16 is full size, else neogeo_y_line_table gives the rows. Pixels are
// kept inside the clip rectangle (none without one).
void neogeo_sprite_tile_draw_8bit(uint8_t** rows, const GraphicsSet* set, unsigned code,
                                  unsigned color, int flip_x, int flip_y, int x, int y, int width,
                                  int height, const ClipRect* clip);
void neogeo_sprite_tile_draw_16bit(uint8_t** rows, const GraphicsSet* set, unsigned code,
                                   unsigned color, int flip_x, int flip_y, int x, int y,
                                   int width, int height, const ClipRect* clip);
// The drawer that fits the bitmap's depth.
void neogeo_sprite_tile_draw(PixelBitmap* bitmap, const GraphicsSet* set, unsigned code,
                             unsigned color, int flip_x, int flip_y, int x, int y, int width,
                             int height, const ClipRect* clip);

// The renderers of sprite rows and fix characters: portable code, or byte
// shuffles on processors with SSSE3. The fastest the host runs is chosen as
// the program starts and kept for the process; the tests draw with each.
enum class NeogeoRenderer : uint8_t { scalar, ssse3 };
// The renderers this host runs, the program's choice last.
std::span<const NeogeoRenderer> neogeo_renderers_available();
// Draws with `renderer` from the next draw on; returns 1, and keeps the one
// in use, when the host cannot run it.
int neogeo_renderer_select(NeogeoRenderer renderer);
NeogeoRenderer neogeo_renderer_selected();
const char* neogeo_renderer_name(NeogeoRenderer renderer);

// Inside the video, exposed for the tests and the benchmarks.
int neogeo_video_alloc();
void neogeo_screen_draw(PixelBitmap* bitmap, const ClipRect* clip);
// Marks the colours the frame uses (8-bit screens with usage flags), and
// gathers the tiles to draw in the same walk: true when it did.
bool neogeo_palette_mark_used();
struct NeogeoRgb {
  uint8_t r, g, b;
};
NeogeoRgb neogeo_color_convert(uint16_t word);
