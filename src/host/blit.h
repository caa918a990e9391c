// Blitters: copy the shown part of the screen bitmap into the mode's frame
// buffer (display_state.frame_buffer), scaled as the display chose. The
// display picks one member and stores it in display_state.update_screen; the
// frame presentation calls it once per drawn frame and then shows the frame
// buffer. `dirty0` members copy every shown line; `dirty1` members copy only
// the 16x16 cells marked in this frame or the previous one (cells_marked_now
// or cells_marked_before, see osd_region_dirty). The Eagle members double the
// picture with an edge-smoothing rule.
#pragma once

#include <cstdint>

void blitscreen_dirty0_vga();
void blitscreen_dirty1_vga();
void blitscreen_dirty0_vesa_1x_1x_8bpp();
void blitscreen_dirty1_vesa_1x_1x_8bpp();
void blitscreen_dirty0_vesa_1x_2x_8bpp();
void blitscreen_dirty1_vesa_1x_2x_8bpp();
void blitscreen_dirty0_vesa_1x_2xs_8bpp();
void blitscreen_dirty1_vesa_1x_2xs_8bpp();
void blitscreen_dirty0_vesa_2x_2x_8bpp();
void blitscreen_dirty1_vesa_2x_2x_8bpp();
void blitscreen_dirty0_vesa_2x_2xs_8bpp();
void blitscreen_dirty1_vesa_2x_2xs_8bpp();
void blitscreen_dirty0_vesa_3x_2x_8bpp();
void blitscreen_dirty1_vesa_3x_2x_8bpp();
void blitscreen_dirty0_vesa_3x_2xs_8bpp();
void blitscreen_dirty1_vesa_3x_2xs_8bpp();
void blitscreen_dirty0_vesa_4x_3x_8bpp();
void blitscreen_dirty1_vesa_4x_3x_8bpp();
void blitscreen_dirty0_vesa_4x_3xs_8bpp();
void blitscreen_dirty1_vesa_4x_3xs_8bpp();
void blitscreen_dirty0_vesa_1x_1x_16bpp();
void blitscreen_dirty1_vesa_1x_1x_16bpp();
void blitscreen_dirty0_vesa_1x_2x_16bpp();
void blitscreen_dirty1_vesa_1x_2x_16bpp();
void blitscreen_dirty0_vesa_1x_2xs_16bpp();
void blitscreen_dirty1_vesa_1x_2xs_16bpp();
void blitscreen_dirty0_vesa_2x_2x_16bpp();
void blitscreen_dirty1_vesa_2x_2x_16bpp();
void blitscreen_dirty0_vesa_2x_2xs_16bpp();
void blitscreen_dirty1_vesa_2x_2xs_16bpp();
void blitscreen_eagle_8bpp();
void blitscreen_eagle_16bpp();

// Stands in the blitter hook until a display is opened; only logs.
void update_screen_unset();
// Frees the blitters' line buffers; the display's close calls it.
void blit_buffers_release();

// The Eagle rule over two source lines of n pixels (the pixel left of each
// line counts as 0): writes 2n pixels to each of upper and lower.
void eagle_kernel_8bpp(const uint8_t* a, const uint8_t* b, int n, uint8_t* upper, uint8_t* lower);
void eagle_kernel_16bpp(const uint16_t* a, const uint16_t* b, int n, uint16_t* upper,
                        uint16_t* lower);
