/*
 * Turns the game's colours into pens and palette entries, corrects them for gamma and brightness,
 * and saves screenshots as PCX. With a palette, osd_colors_setup and osd_modify_pen keep
 * uncorrected colours in hardware_palette_copy; changes only mark pens, and colors_palette_flush
 * later corrects the marked ones into hardware_colours and writes them out. With 32768 colours the
 * correction is built into the pens at setup, so later gamma or brightness changes are ignored.
 * Screenshots take palette colours from hardware_colours, so they show what was last flushed, or
 * unpack 16-bit pixels directly.
 */
#include "host/colors.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "video/graphics_decode.h"
#include "host/display.h"
#include "host/fileio.h"
#include "host/platform.h"
#include "machine/lifecycle.h"

ColorsState colors_state;

namespace {

// A gamma that is not a positive number would turn the power into an
// infinity; such a value is used as 1.0.
double gamma_exponent() {
  const double g = colors_state.gamma_value;
  return std::isfinite(g) && g > 0.0 ? 1.0 / g : 1.0;
}

// trunc(pow(v, 1 / gamma) * brightness * 255 * 0.01), kept to 0..255 so that
// a brightness above 100 cannot leave the component range.
int component_scale(double v, double exponent) {
  // At gamma 1 and brightness 100, v = 0.5 gives 127.5, which is cut to 127.
  const double x = std::pow(v, exponent) * (255.0 * colors_state.brightness_percent) * 0.01;
  // Written as a negated test so that NaN also ends as 0, as does a negative brightness.
  if (!(x > 0.0)) return 0;
  if (x >= 255.0) return 255;
  return static_cast<int>(x);
}

// False while there is no bitmap, so the palette paths below also serve before a display exists.
bool screen_is_16bit() {
  return display_state.screen_bitmap && display_state.screen_bitmap->depth == 16;
}

// Two pairs of pens: background and foreground, then the same pair swapped for inverse text.
// all_pens_mark relies on entry 1 being the foreground.
void ui_colors_set(uint16_t background, uint16_t foreground) {
  uint16_t* table = colors_state.ui_colortable;
  table[0] = background;
  table[1] = foreground;
  table[2] = foreground;
  table[3] = background;
}

// A byte with both top bits set is a run count in PCX, so a single value from 0xC0 up must go out
// as a run of one. Value 5 three times gives C3 05, a single 5 gives 05, and a single C8 gives C1
// C8. The count has six bits, so callers keep it to 63 or less.
void pcx_put_run(std::vector<uint8_t>& out, uint8_t value, int count) {
  if (count > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | count));
  out.push_back(value);
}

// Encodes one line on its own; runs never cross into the next. Columns from count to padded read
// as 0 and may join a run of zero pixels: 7 7 0 padded to 4 becomes C2 07 C2 00.
void pcx_encode_line(std::vector<uint8_t>& out, const uint8_t* pixels, int count, int padded) {
  int x = 0;
  while (x < padded) {
    const uint8_t v = x < count ? pixels[x] : 0;
    int run = 1;
    while (x + run < padded && run < 63 && (x + run < count ? pixels[x + run] : 0) == v) run++;
    pcx_put_run(out, v, run);
    x += run;
  }
}

std::vector<uint8_t> pcx_header(int width, int height, int planes, int bytes_per_line) {
  std::vector<uint8_t> h(128, 0);
  // PCX header words are stored low byte first, whatever the host's byte order.
  auto put16 = [&h](int at, int v) {
    h[at] = static_cast<uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  h[0] = 10;  // manufacturer
  h[1] = 5;   // version 3.0 with palette
  h[2] = 1;   // run-length encoding
  h[3] = 8;   // bits per pixel and plane
  // The window's last column and row are inclusive, so a width of 320 is stored as 319; the first
  // corner stays 0,0 from the zero fill.
  put16(8, width - 1);
  put16(10, height - 1);
  put16(12, 320);
  put16(14, 200);
  h[65] = static_cast<uint8_t>(planes);
  put16(66, bytes_per_line);
  put16(68, 1);  // colour palette
  return h;
}

// The picture appears whole or not at all: it is written beside its name and
// renamed once complete, so a failed write leaves no cut or empty file, and
// nothing but a regular file is ever written (a FIFO there cannot hold the
// game up).
bool file_write(const std::string& path, const std::vector<uint8_t>& data) {
  if (regular_file_replace_with(path.c_str(), data.data(), data.size()) == 0) return true;
  output_write_failed(path.c_str(), errno);
  return false;
}

// Screenshot names come from the game's short name, which a definition file
// may change: anything but letters, digits, '_' and '-' becomes '_', so the
// name cannot leave the screenshot directory.
std::string name_safe(const char* name) {
  std::string s = name ? name : "snap";
  for (char& c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) c = '_';
  }
  return s.empty() ? std::string("snap") : s;
}

// A name is taken when a file of it opens for reading, and also when
// anything else stands there (a FIFO, a device, a link, a file that cannot
// be read): a screenshot never replaces what the user has.
bool name_taken(const std::string& path) {
  if (FILE* f = regular_file_open(path.c_str())) {
    std::fclose(f);
    return true;
  }
  // lstat does not follow links, so even a link that points nowhere counts as taken.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Fills pens[0..total). Exactly 32768 means direct colour, where palette is not read; any other
// total is a palette of 3 bytes per colour, of which at most 256 are used. No pen is marked for
// writing here.
void osd_colors_setup(int total, const uint8_t* palette, uint16_t* pens) {
  ColorsState& c = colors_state;
  const GameLibrary* lib = display_library();
  if (total == 32768) {
    const double e = gamma_exponent();
    int scaled[32];
    // Each 5-bit level is corrected once here; the table index below is r * 1024 + g * 32 + b, so
    // levels 1, 2, 3 land at 1091.
    for (int v = 0; v < 32; v++) scaled[v] = component_scale(v / 31.0, e);
    for (int r = 0; r < 32; r++)
      for (int g = 0; g < 32; g++)
        for (int b = 0; b < 32; b++)
          pens[r * 1024 + g * 32 + b] =
              static_cast<uint16_t>(lib->pixel_pack_rgb(scaled[r], scaled[g], scaled[b]));
    ui_colors_set(static_cast<uint16_t>(lib->pixel_pack_rgb(0, 0, 0)),
                  static_cast<uint16_t>(lib->pixel_pack_rgb(255, 255, 255)));
  } else {
    if (total < 0) total = 0;
    const int used = total > 256 ? 256 : total;
    std::memset(c.hardware_palette_copy, 0, sizeof c.hardware_palette_copy);
    // Up to 254 colours leave two entries free for the user interface: 0 stays black from the
    // memset and 1 becomes white. Game pens count down from 255, so the 254th gets entry 2, just
    // clear of them.
    if (used <= 254) {
      c.hardware_palette_copy[1][0] = c.hardware_palette_copy[1][1] = c.hardware_palette_copy[1][2] = 255;
      ui_colors_set(0, 1);
      for (int i = 0; i < used; i++) pens[i] = static_cast<uint16_t>(255 - i);
    } else {
      // With 255 or 256 colours there is no room for two more, so the interface borrows the game's
      // darkest and brightest colours, judged by the sum of squares. 195075 is 3 * 255 * 255, the
      // largest possible sum.
      int darkest = 0, brightest = 0;
      int darkest_value = 195075, brightest_value = 0;
      for (int i = 0; i < used; i++) {
        const int r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
        const int v = r * r + g * g + b * b;
        if (v < darkest_value) {
          darkest_value = v;
          darkest = i;
        }
        if (v > brightest_value) {
          brightest_value = v;
          brightest = i;
        }
      }
      // Starts from the identity, then swaps the darkest colour with colour 0 so that hardware
      // entry 0 is the darkest. If colour 7 is darkest, pens[7] is 0 and pens[0] is 7. The
      // interface pens must be read after the swap, since the brightest colour may be the one that
      // moved.
      for (int i = 0; i < used; i++) pens[i] = static_cast<uint16_t>(i);
      pens[darkest] = 0;
      pens[0] = static_cast<uint16_t>(darkest);
      ui_colors_set(pens[darkest], pens[brightest]);
    }
    // Stored by pen, not by game colour, because the hardware is indexed by pen.
    for (int j = 0; j < used; j++)
      std::memcpy(c.hardware_palette_copy[pens[j] & 0xFF], palette + 3 * j, 3);
    // Colours beyond the 256 hardware entries all share pen 0.
    for (int j = used; j < total; j++) pens[j] = 0;
  }
  colors_ui_colortable_apply();
}

// Does nothing while the font or its lookup is absent or has fewer than the four entries copied.
void colors_ui_colortable_apply() {
  GraphicsSet* font = Machine->ui_glyphs;
  if (!font || !font->color_lookup || font->color_code_count * font->pens_per_code < 4) return;
  std::memcpy(font->color_lookup, colors_state.ui_colortable, sizeof colors_state.ui_colortable);
}

void osd_modify_pen(int pen, int r, int g, int b) {
  if (screen_is_16bit()) {
    log_write("error: osd_modify_pen() doesn't work with %d bit video modes.\n",
              display_state.screen_bitmap->depth);
    return;
  }
  if (pen < 0 || pen > 255) return;
  uint8_t* entry = colors_state.hardware_palette_copy[pen];
  // An unchanged colour is not marked, which spares a palette write for games that rewrite the
  // same values.
  if (entry[0] == r && entry[1] == g && entry[2] == b) return;
  entry[0] = static_cast<uint8_t>(r);
  entry[1] = static_cast<uint8_t>(g);
  entry[2] = static_cast<uint8_t>(b);
  display_state.pen_needs_write[pen] = 1;
  display_state.palette_needs_write = 1;
}

// In 16-bit modes pen is a packed pixel value and is unpacked. Otherwise it is an entry number,
// and the colour comes back as set, before gamma and brightness.
void osd_pen_read(int pen, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (screen_is_16bit()) {
    int rr, gg, bb;
    display_library()->pixel_unpack(static_cast<uint32_t>(pen) & 0xFFFF, &rr, &gg, &bb);
    *r = static_cast<uint8_t>(rr);
    *g = static_cast<uint8_t>(gg);
    *b = static_cast<uint8_t>(bb);
    return;
  }
  const uint8_t* entry = colors_state.hardware_palette_copy[pen & 0xFF];
  *r = entry[0];
  *g = entry[1];
  *b = entry[2];
}

namespace {

// The interface's foreground pen is left out, so a gamma or brightness change does not by itself
// alter the text colour on the hardware.
void all_pens_mark() {
  const int white = colors_state.ui_colortable[1] & 0xFF;
  for (int i = 0; i < 256; i++)
    if (i != white) display_state.pen_needs_write[i] = 1;
  display_state.palette_needs_write = 1;
}

}  // namespace

void osd_gamma_store(float gamma) {
  if (screen_is_16bit()) return;
  colors_state.gamma_value = gamma;
  all_pens_mark();
}

float osd_gamma_fetch() { return colors_state.gamma_value; }

void osd_brightness_store(int percent) {
  if (screen_is_16bit()) return;
  colors_state.brightness_percent = percent;
  all_pens_mark();
}

int osd_brightness_fetch() { return colors_state.brightness_percent; }

// The shift brings 0..255 down to the palette's 0..63. At gamma 1 and brightness 100, 255 gives 63
// and 130 gives 32.
int colors_component_correct(int component) {
  return component_scale(component / 255.0, gamma_exponent()) >> 2;
}

void colors_palette_flush() {
  DisplayState& d = display_state;
  ColorsState& c = colors_state;
  if (!d.palette_needs_write) return;
  d.palette_needs_write = 0;
  const GameLibrary* lib = display_library();
  for (int i = 0; i < 256; i++) {
    if (!d.pen_needs_write[i]) continue;
    d.pen_needs_write[i] = 0;
    for (int k = 0; k < 3; k++)
      c.hardware_colours[i][k] = static_cast<uint8_t>(colors_component_correct(c.hardware_palette_copy[i][k]));
    lib->palette_write_entry(i, c.hardware_colours[i][0], c.hardware_colours[i][1], c.hardware_colours[i][2]);
  }
}

bool pcx_write_8bit(const std::string& path, int width, int height, const uint8_t* const* rows,
                    const uint8_t palette[256][3]) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  // Lines are padded to an even byte count: a width of 5 is stored as 6.
  const int bytes_per_line = (width + 1) & ~1;
  std::vector<uint8_t> out = pcx_header(width, height, 1, bytes_per_line);
  for (int y = 0; y < height; y++) pcx_encode_line(out, rows[y], width, bytes_per_line);
  // The byte 12 announces the 768 palette bytes that end the file.
  out.push_back(12);
  for (int i = 0; i < 256; i++) out.insert(out.end(), palette[i], palette[i] + 3);
  return file_write(path, out);
}

bool pcx_write_24bit(const std::string& path, int width, int height, const uint8_t* const* rgb_rows) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  const int bytes_per_line = (width + 1) & ~1;
  std::vector<uint8_t> out = pcx_header(width, height, 3, bytes_per_line);
  std::vector<uint8_t> plane(width);
  for (int y = 0; y < height; y++) {
    // A 24-bit PCX line holds all its reds, then greens, then blues, so the interleaved source is
    // split and each plane encoded separately.
    for (int k = 0; k < 3; k++) {
      for (int x = 0; x < width; x++) plane[x] = rgb_rows[y][3 * x + k];
      pcx_encode_line(out, plane.data(), width, bytes_per_line);
    }
  }
  return file_write(path, out);
}

void osd_screenshot_write() {
  ColorsState& c = colors_state;
  const DisplayState& d = display_state;
  const PixelBitmap* bitmap = d.screen_bitmap;
  if (!bitmap) return;
  const std::string name = name_safe(Machine->game ? Machine->game->name : nullptr);
  // The folder is made on the first screenshot; one of another letter case
  // is used as it is.
  output_folder_ready(display_options.pcx_dir.c_str());
  const std::string dir = path_resolve_case(display_options.pcx_dir);
  char path[600];
  // The number persists between screenshots, so the search resumes where the last one ended. A
  // game named testgame yields testgame.pcx, then test0001.pcx.
  for (int tries = 0; tries < 100000; tries++) {
    if (c.snapshot_number == 0)
      std::snprintf(path, sizeof path, "%s/%.8s.pcx", dir.c_str(), name.c_str());
    else
      std::snprintf(path, sizeof path, "%s/%.4s%04d.pcx", dir.c_str(), name.c_str(), c.snapshot_number);
    if (!name_taken(path)) break;
    c.snapshot_number++;
  }

  uint8_t palette[256][3];
  // Widens 0..63 to 0..255: 63 becomes 255 and 32 becomes 129.
  for (int i = 0; i < 256; i++)
    for (int k = 0; k < 3; k++) palette[i][k] = static_cast<uint8_t>(c.hardware_colours[i][k] * 255 / 63);

  if (d.vesa_chosen == 0) {
    // Tweaked modes: the whole screen bitmap, shown or not.
    if (bitmap->depth == 8) pcx_write_8bit(path, bitmap->width, bitmap->height, bitmap->rows, palette);
  } else {
    const FrameBuffer& fb = d.frame_buffer;
    int width = bitmap->width - d.skipcolumns, height = bitmap->height - d.skiplines;
    if (d.scale_2x2) {
      width *= 2;
      height *= 2;
    }
    // Keeps the rows read below inside the frame buffer when the bitmap is larger than the mode.
    width = std::min(width, fb.width - d.gfx_picture_left);
    height = std::min(height, fb.height - d.gfx_picture_top);
    if (width > 0 && height > 0) {
      if (fb.depth == 8) {
        std::vector<const uint8_t*> rows(height);
        for (int y = 0; y < height; y++) rows[y] = fb.lines[d.gfx_picture_top + y] + d.gfx_picture_left;
        pcx_write_8bit(path, width, height, rows.data(), palette);
      } else {
        // Sized once up front, because rows keeps pointers into it.
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        std::vector<const uint8_t*> rows(height);
        const GameLibrary* lib = display_library();
        for (int y = 0; y < height; y++) {
          const auto* src = reinterpret_cast<const uint16_t*>(fb.lines[d.gfx_picture_top + y]) + d.gfx_picture_left;
          uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
          for (int x = 0; x < width; x++) {
            int r, g, b;
            lib->pixel_unpack(src[x], &r, &g, &b);
            out[3 * x] = static_cast<uint8_t>(r);
            out[3 * x + 1] = static_cast<uint8_t>(g);
            out[3 * x + 2] = static_cast<uint8_t>(b);
          }
          rows[y] = out;
        }
        pcx_write_24bit(path, width, height, rows.data());
      }
    }
  }
  // Moves on even when nothing was written.
  c.snapshot_number++;
}
