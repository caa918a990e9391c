// Colours: maps game colours to host pens, keeps the 8-bit hardware palette
// in step with gamma and brightness (applied at each write of a pen), builds
// the fixed colour table of 16-bit screens (gamma and brightness applied once
// at set-up), reads pen colours back and writes PCX screenshots.
//
// The palette start-up calls osd_colors_setup once the display is open;
// video code changes pens with osd_modify_pen; the frame presentation runs
// colors_palette_flush; the user interface's adjusters and snapshot key call
// the gamma/brightness and screenshot operations.
#pragma once

#include <cstdint>
#include <string>

#include "osd.h"
// Started afresh at every osd_display_open (see display.h).
struct ColorsState {
  uint8_t hardware_palette_copy[256][3] = {};  // as set, before gamma and brightness
  float gamma_value = 1.0f;
  int brightness_percent = 100;
  uint8_t hardware_colours[256][3] = {};       // 6-bit values last written
  int snapshot_number = 0;
  // Background, foreground, foreground, background pens of the UI font.
  uint16_t ui_colortable[4] = {0, 1, 1, 0};
};
extern ColorsState colors_state;

// total: 32768 for a 16-bit screen (palette not read), else at most 256
// colours of r, g, b bytes; pens receives `total` host pens.
// Copies ui_colortable into the first four entries of the UI font's colour
// table (Machine->ui_glyphs), when it has one; osd_colors_setup calls it.
void colors_ui_colortable_apply();
// Writes the pens marked in pen_needs_write to the hardware palette (8-bit
// screens, when palette_needs_write is set).
void colors_palette_flush();
// The 6-bit DAC value of a colour component after gamma and brightness.
int colors_component_correct(int component);
// Writes an 8-bit picture with its 256-colour palette (r, g, b bytes) as a
// PCX file; false when the file cannot be written.
bool pcx_write_8bit(const std::string& path, int width, int height, const uint8_t* const* rows,
                    const uint8_t palette[256][3]);
// The same for r, g, b pixels (three bytes each), as a 24-bit PCX.
bool pcx_write_24bit(const std::string& path, int width, int height,
                     const uint8_t* const* rgb_rows);
