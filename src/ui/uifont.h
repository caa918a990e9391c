// The user interface's built-in font: 128 glyphs of 8 bytes, glyph n at byte
// 8n, one byte per row from the top, bit 7 the leftmost pixel, bits 7-2 used.
// Codes 0x20-0x7e are printable ASCII; the symbols the menus draw:
#pragma once

#include <cstdint>
#include <span>

constexpr int UI_FONT_GLYPHS = 128;
constexpr char UI_GLYPH_TICKED_BOX = 0x0c;
constexpr char UI_GLYPH_TRIANGLE_RIGHT = 0x10;
constexpr char UI_GLYPH_TRIANGLE_LEFT = 0x11;
constexpr char UI_GLYPH_ARROW_UP = 0x18;
constexpr char UI_GLYPH_ARROW_DOWN = 0x19;
constexpr char UI_GLYPH_ARROW_RIGHT = 0x1a;
constexpr char UI_GLYPH_ARROW_LEFT = 0x1b;

std::span<const uint8_t> ui_font_data();
