/*
 * Interprets a display list of 16-bit words and turns it into points and clip windows for the
 * vector video. vg_palette_init has to run before the start hooks, because it loads the artwork
 * whose pens they assign; vg_start then records the type and the screen bounds. An accepted vg_go
 * runs dvg_generate or avg_generate over the list, and a timer later clears the busy flag that
 * vg_done reports. The frame hooks draw what the last run appended. These steps share one state
 * record, which vg_stop replaces with a fresh one.
 */
#include "video/vector_generators.h"

#include <algorithm>
#include <cstdlib>

#include "video/artwork.h"
#include "driver.h"
#include "run_options.h"
#include "log.h"
#include "machine/timer.h"
#include "video/vector_video.h"

uint8_t* vectorram = nullptr;
int vectorram_size = 0;

namespace {

constexpr int kWindowSize = 0x2000;
constexpr int kListWords = 2 * kWindowSize / 2;

VectorGeneratorState state;

int vg_random() {
  state.random_seed = state.random_seed * 1103515245u + 12345u;
  return int((state.random_seed >> 16) & 0x7fff);
}

// b is a byte address whose bit 13 picks one of two 0x2000-byte windows. Both lie in vector RAM,
// except that type 6 reads window 1 from region 0 at bank_offset. With bank_offset 0x1a000, b =
// 0x2004 reads region offset 0x1a004.
uint8_t vg_byte(int b) {
  const int offset = b & (kWindowSize - 1);
  if ((b >> 13) == 0 || state.type != 6) {
    const int at = (b >> 13) * kWindowSize + offset;
    return (vectorram && at < vectorram_size) ? vectorram[at] : 0;
  }
  const uint8_t* region = Machine->memory_region[0];
  const uint32_t at = uint32_t(state.bank_offset + offset);
  return (region && at < Machine->memory_region_length[0]) ? region[at] : 0;
}

// pc counts words, not bytes: word 3 is made of bytes 6 and 7. Type 7 stores the high byte first,
// the other types the low byte.
uint16_t vg_word(int pc) {
  const uint8_t first = vg_byte(2 * pc), second = vg_byte(2 * pc + 1);
  return state.high_byte_first ? uint16_t(first << 8 | second) : uint16_t(second << 8 | first);
}

// Flipping the sign bit and subtracting its weight maps the upper half of the range to negatives.
// With 5 bits, 0x1f becomes 0x0f - 0x10 = -1 and 0x0f stays 15.
int sign_extend(int value, int bits) {
  const int m = 1 << (bits - 1);
  value &= (1 << bits) - 1;
  return (value ^ m) - m;
}

int clamp_coordinate(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The run's program counter and its bounds.
struct Run {
  int pc = 0;
  int executed = 0;
  bool done = false;
  int stack[8] = {};
  int stack_index = 0;

  // Fetches one word and advances pc. executed counts words, so a two-word instruction uses two of
  // the allowance; this is what ends a list that jumps in a circle.
  bool next(uint16_t* word) {
    if (pc < 0 || pc >= kListWords) {
      log_write("Vector generator ran past the end of vector memory\n");
      return false;
    }
    if (++executed > VG_MAX_INSTRUCTIONS) {
      log_write("Vector generator stopped after %d instructions\n", VG_MAX_INSTRUCTIONS);
      return false;
    }
    *word = vg_word(pc++);
    return true;
  }
  // Seven calls can be nested. The eighth finds stack_index at 7, sets done and wraps the index,
  // so the array is never indexed past its end and the generator's loop stops before another
  // fetch.
  void call(int target) {
    stack[stack_index] = pc;
    if (stack_index == 7) {
      log_write("\n*** Vector generator stack overflow! ***\n");
      stack_index = 0;
      done = true;
    } else {
      stack_index++;
    }
    pc = target;
  }
  // With nothing to return to, pc is taken from slot 7 just to stay inside the array; done keeps
  // it from being used.
  void ret() {
    if (stack_index == 0) {
      log_write("\n*** Vector generator stack underflow! ***\n");
      stack_index = 7;
      done = true;
    } else {
      stack_index--;
    }
    pc = stack[stack_index];
  }
};

// Zero must stay zero in both forms, since the line drawer takes intensity 0 as a move without
// light. Otherwise z = 15 gives 255, or 180 with translucency, which leaves room for crossing
// lines to add up.
int dvg_intensity(int z) {
  if (options.translucency) return 12 * z;
  return z == 0 ? 0 : (z << 4) | 0x0f;
}

// Outside type 7, a vector's z of 2 means "use the intensity of the last status word"; other
// values stand for themselves. Type 7 multiplies the two instead: z = 14 with status 255 gives
// 3570 >> 3 = 446, hence the limit of 255.
int avg_intensity(int z, int status_intensity) {
  if (state.type == 7) {
    const int v = options.translucency ? (z * status_intensity) / 12 : (z * status_intensity) >> 3;
    return std::min(v, 255);
  }
  if (z == 2) z = status_intensity;
  if (options.translucency) return std::min(12 * z, 255);
  return z == 0 ? 0 : std::min((z << 4) | 0x1f, 255);
}

void vg_done_callback(int) { state.vg_busy = 0; }

// The artwork pens are assigned before vg_start, because vector_video_start reads the host pens to
// build its blend and intensity tables.
int vg_video_start_with_artwork(int type) {
  if (state.vg_backdrop) artwork_pens_assign(state.vg_backdrop);
  if (type == 3 && state.vg_overlay) overlay_pens_assign(state.vg_overlay);
  return vg_start(type);
}

}  // namespace

VectorGeneratorState& vector_generator_state() { return state; }

void vg_random_seed(uint32_t seed) { state.random_seed = seed; }

int vg_start(int type) {
  if (vectorram_size <= 0 || vectorram == nullptr) {
    log_write("Error: vectorram_size not initialized\n");
    return 1;
  }
  state.bank_offset = 0x18000;
  // The type is stored before it is checked, so it stays changed even when an unknown one makes
  // the start fail.
  state.type = type;
  if (type < 1 || type > 8) {
    log_write("Error: unknown Atari Vector Game Type\n");
    return 1;
  }
  state.high_byte_first = type == 7;
  state.vg_busy = 0;
  const ClipRect& v = Machine->machine->visible_rect;
  state.x_min = v.min_x;
  state.x_max = v.max_x;
  state.y_min = v.min_y;
  state.y_max = v.max_y;
  state.center_x = ((v.min_x + v.max_x) / 2) * 65536;
  state.center_y = ((v.min_y + v.max_y) / 2) * 65536;
  // Coordinates sent to the vector video are 16.16 fixed point, which the shift of 16 tells it.
  vector_shift_store(16);
  return vector_video_start() ? 1 : 0;
}

// Walks the list from word 0 with the top four bits as the opcode: 0-9 and 15 are vectors, 10 sets
// position and scale, 11 halts, 12 calls, 13 returns and 14 jumps. Opcodes 0-10 take a second
// word, which must be fetched before decoding so that pc stays in step.
void dvg_generate() {
  vector_list_reset();
  Run run;
  int64_t x = 0, y = 0;
  int scale = 0;
  uint16_t w;
  while (!run.done && run.next(&w)) {
    const int op = w >> 12;
    uint16_t w2 = 0;
    if (op <= 10 && !run.next(&w2)) break;
    if (op <= 9 || op == 15) {
      int dy, dx, z, k;
      if (op <= 9) {
        // Deltas are sign and magnitude, not two's complement: bit 10 is the sign and the low ten
        // bits the size, so 0x405 is -5.
        dy = (w & 0x3ff) * ((w & 0x400) ? -1 : 1);
        dx = (w2 & 0x3ff) * ((w2 & 0x400) ? -1 : 1);
        z = w2 >> 12;
        k = (scale + op) & 15;
      } else {
        dy = (w & 0x300) * ((w & 0x400) ? -1 : 1);
        dx = ((w & 3) << 8) * ((w & 4) ? -1 : 1);
        z = (w >> 4) & 15;
        k = (2 + ((w >> 11) & 1) + 2 * ((w >> 3) & 1) + scale) & 15;
      }
      // k is a power-of-two scale where 9 means full size. A delta of 512 with k = 7 is shifted
      // right by 2 and moves 128 units; sums of 10 to 15 become -1, which divides by 1024.
      if (k > 9) k = -1;
      x += (int64_t(dx) * 65536) >> (9 - k);
      y -= (int64_t(dy) * 65536) >> (9 - k);
      state.vg_draw_length += k;
      vector_list_point(clamp_coordinate(x), clamp_coordinate(y), state.vg_colortable[1], dvg_intensity(z));
      continue;
    }
    switch (op) {
      case 10:
        // Sets the beam position outright but appends no point, so the move takes effect in the
        // end point of the next vector. y is measured down from y_max because the list's y grows
        // upwards.
        x = int64_t(sign_extend(w2, 12) - state.x_min) * 65536;
        y = int64_t(state.y_max - sign_extend(w, 12)) * 65536;
        scale = w2 >> 12;
        break;
      case 11: return;
      case 12: run.call(w & 0xfff); break;
      case 13: run.ret(); break;
      case 14: run.pc = w & 0xfff; break;
      default: break;
    }
  }
}

// Walks the list with the top three bits as the opcode: 0 and 2 are long and short vectors, 1
// halts, 3 sets scale or status, 4 centres the beam, 5 calls, 6 returns and 7 jumps. Scale, colour
// and intensity start at zero on each run, while bank_offset carries over from the last one.
void avg_generate() {
  const uint16_t first = vg_word(0), second = vg_word(1);
  // These early returns come before vector_list_reset, so the previous picture's list is kept.
  // vg_draw_length is left at 1, by which vg_go sees that nothing was drawn.
  if (first == 0 && second == 0) {
    log_write("VGO with zeroed vector memory\n");
    return;
  }
  if (state.type == 6 && first == 0xafe2) return;
  int64_t x = state.center_x, y = state.center_y;
  int scale = 0, color = 0, intensity = 0, mirror = 0, random_colors = 0;
  int type3_flag = -1, clip_toggle = -1;
  Run run;
  vector_list_reset();
  auto full_clip = [] {
    vector_list_clip(state.x_min * 65536, state.y_min * 65536, state.x_max * 65536, state.y_max * 65536);
  };
  uint16_t w;
  while (!run.done && run.next(&w)) {
    const int op = w >> 13;
    uint16_t w2 = 0;
    if (op == 0 && !run.next(&w2)) break;
    switch (op) {
      case 0:
      case 2: {
        int vx, vy, z;
        if (op == 0) {
          const int bits = state.type == 8 ? 12 : 13;
          vx = sign_extend(w2, bits) * scale;
          vy = sign_extend(w, bits) * scale;
          // Only three intensity bits exist, kept as the even values 0 to 14, so the special value
          // 2 of avg_intensity can occur here.
          z = (w2 >> 12) & 0x0e;
        } else {
          vx = 2 * sign_extend(w, 5) * scale;
          vy = 2 * sign_extend(w >> 8, 5) * scale;
          z = (w >> 4) & 0x0e;
        }
        if (mirror) vx = -vx;
        x += vx;
        y -= vy;
        state.vg_draw_length += std::max(std::abs(vx), std::abs(vy)) >> 16;
        if (random_colors) color = vg_random() & 7;
        if (op == 0 && state.type == 3 && type3_flag != 0) color = y < 0x500000 ? 4 : 2;
        vector_list_point(clamp_coordinate(x), clamp_coordinate(y), state.vg_colortable[color & 15],
                          avg_intensity(z, intensity));
        break;
      }
      case 3:
        if (w & 0x1000) {
          // The low byte is an inverted linear factor and bits 8-10 halve it repeatedly. A low
          // byte of 0 with bits of 0 gives 0xff0000 >> 8 = 0xff00, just under 1.0 in 16.16; bits
          // of 1 give 0x7f80.
          scale = ((~w & 0xff) << 16) >> (((w >> 8) & 7) + 8);
          if (state.type == 6 && (w & 0x800)) {
            log_write("CLIP %d\n", w & 0x800);
            if (clip_toggle == 0) {
              clip_toggle = 1;
              vector_list_clip(state.x_min * 65536, 0x480000, state.x_max * 65536, state.y_max * 65536);
            } else {
              clip_toggle = 0;
              full_clip();
            }
          }
        } else if (state.type == 7) {
          intensity = w & 0xff;
          color = (w >> 8) & 7;
        } else {
          color = w & 15;
          intensity = (w >> 4) & 15;
          // The random colour bit has opposite senses: type 5 turns random colours on when bit 11
          // is clear, type 6 when it is set.
          if (state.type == 5) random_colors = (w & 0x800) ? 0 : 1;
          if (state.type == 6) {
            random_colors = (w >> 11) & 1;
            mirror = (w >> 10) & 1;
            // Takes effect at the next fetch from window 1, so a list can switch banks while it
            // runs. Bank 3 gives 0x1e000.
            state.bank_offset = 0x18000 + kWindowSize * ((w >> 8) & 3);
          }
          if (state.type == 3) {
            type3_flag = color;
            if (color != 0) {
              full_clip();
            } else {
              color = 2;
              vector_list_clip(state.x_min * 65536, 0x500000, state.x_max * 65536, state.y_max * 65536);
            }
          }
        }
        break;
      case 4:
        x = state.center_x;
        y = state.center_y;
        // Intensity 0 makes this a move without light, so the next vector starts at the centre.
        vector_list_point(state.center_x, state.center_y, 0, 0);
        break;
      case 1: return;
      case 5:
        // A call or jump to word 0 ends the run instead of starting the list again.
        if ((w & 0x1fff) == 0) return;
        run.call(w & 0x1fff);
        break;
      case 6: run.ret(); break;
      case 7:
        if ((w & 0x1fff) == 0) return;
        run.pc = w & 0x1fff;
        break;
      default: break;
    }
  }
}

// A write while busy is ignored. Otherwise the run happens at once and only its duration is
// simulated: an AVG length of 2000 keeps vg_done at 0 for 3 ms.
void vg_go(int, int) {
  if (state.vg_busy) return;
  state.vg_busy = 1;
  state.vector_updates++;
  state.vg_draw_length = 1;
  double busy_time;
  if (state.type == 1) {
    dvg_generate();
    busy_time = 4.5e-6 * state.vg_draw_length;
  } else {
    avg_generate();
    // An AVG run that drew nothing is undone: no timer is started and the run is not counted.
    if (state.vg_draw_length <= 1) {
      state.vg_busy = 0;
      state.vector_updates--;
      return;
    }
    busy_time = 1.5e-6 * state.vg_draw_length;
  }
  timer_start_oneshot(busy_time, 1, vg_done_callback);
}

int vg_done(int) { return state.vg_busy ? 0 : 1; }
void vg_reset(int, int) { state.vg_busy = 0; }

// Builds the fixed pens 0-7 from the bits of their number (4 red, 2 green, 1 blue), then lets the
// first colour PROM byte choose the shades above them. Without a PROM, scheme 5 matches no case
// and just the base pens are set.
void vg_palette_init(uint8_t* palette, uint16_t* /*colortable*/, const uint8_t* color_prom) {
  const int count = Machine->machine ? int(Machine->machine->color_count) : 0;
  auto set = [&](int j, int r, int g, int b) {
    if (j < 0 || j >= count) return;
    palette[3 * j] = uint8_t(r);
    palette[3 * j + 1] = uint8_t(g);
    palette[3 * j + 2] = uint8_t(b);
  };
  for (int j = 0; j < 8; j++) set(j, (j & 4) ? 255 : 0, (j & 2) ? 255 : 0, (j & 1) ? 255 : 0);
  for (int j = 0; j < 16; j++) state.vg_colortable[j] = j & 7;
  const int scheme = color_prom ? color_prom[0] : 5;
  auto copy_artwork_palette = [&](const ArtworkImage* a) {
    for (int i = 0; i < a->palette_count; i++)
      set(a->first_pen + i, a->palette[size_t(i) * 3], a->palette[size_t(i) * 3 + 1],
          a->palette[size_t(i) * 3 + 2]);
  };
  switch (scheme) {
    case 0:
      for (int j = 8; j <= 136; j++) {
        const int v = (j - 8) * 255 / 128;
        set(j, v, v, v);
      }
      state.vg_colortable[1] = 7;
      break;
    case 1:
      state.vg_backdrop = artwork_from_png("astdelux.png", 32, count - 32);
      if (state.vg_backdrop) {
        for (int j = 8; j <= 23; j++) set(j, 0, (j - 8) * 253 / 15 + 1, (j - 8) * 253 / 15 + 1);
        for (int j = 24; j <= 31; j++) set(j, 80, (j - 24) * 253 / 7 + 1, (j - 24) * 253 / 7 + 1);
        copy_artwork_palette(state.vg_backdrop);
      } else {
        for (int j = 8; j <= 136; j++) set(j, 0, (j - 8) * 253 / 128 + 1, (j - 8) * 253 / 128 + 1);
      }
      // dvg_generate draws with entry 1, so this makes its beam pen 3, green plus blue.
      state.vg_colortable[0] = state.vg_colortable[1] = 3;
      break;
    case 2:
      state.vg_backdrop = artwork_from_png("bzone_b.png", 8, count - 8);
      if (state.vg_backdrop) {
        copy_artwork_palette(state.vg_backdrop);
        const int used = state.vg_backdrop->palette_count;
        state.vg_overlay = artwork_from_png("bzone.png", used + 8, count - 8 - used);
        // Without the overlay, entries 2 and 4 keep their own pens, green and red. With it they
        // both become white below, and the overlay supplies the tint.
        if (state.vg_overlay == nullptr) break;
        artwork_build_overlay_alpha(state.vg_overlay, palette, count - used - 9);
        state.vg_colortable[2] = state.vg_colortable[4] = 7;
      } else {
        state.vg_overlay = nullptr;
        for (int j = 8; j <= 132; j++) set(j, (j - 8) * 253 / 124 + 1, 0, 0);
        for (int j = 133; j <= 254; j++) set(j, 0, (j - 133) * 253 / 121 + 1, 0);
      }
      break;
    case 3:
    case 4: {
      struct Ramp {
        int first, last, r, g, b, n;   // components: 1 = the ramp, 0 = none
      };
      static constexpr Ramp ramps[] = {
          {.first = 8, .last = 47, .r = 1, .g = 0, .b = 0, .n = 39},
          {.first = 48, .last = 87, .r = 0, .g = 0, .b = 1, .n = 39},
          {.first = 88, .last = 127, .r = 1, .g = 0, .b = 1, .n = 39},
          {.first = 128, .last = 147, .r = 0, .g = 1, .b = 0, .n = 19},
          {.first = 148, .last = 167, .r = 1, .g = 1, .b = 0, .n = 19},
          {.first = 168, .last = 181, .r = 0, .g = 1, .b = 1, .n = 13},
          {.first = 182, .last = 194, .r = 1, .g = 1, .b = 1, .n = 12},
      };
      for (const Ramp& r : ramps)
        for (int j = r.first; j <= r.last; j++) {
          // n is last minus first, so each ramp runs from 10 to 250 whatever its length.
          const int v = (j - r.first) * 240 / r.n + 10;
          set(j, r.r * v, r.g * v, r.b * v);
        }
      // Six groups of ten: bright / middle component per group (0 r, 1 g, 2 b).
      static constexpr int bright[6] = {0, 0, 2, 2, 1, 1};
      static constexpr int middle[6] = {1, 2, 0, 1, 0, 2};
      for (int g = 0; g < 6; g++)
        for (int i = 0; i < 10; i++) {
          int c[3] = {0, 0, 0};
          // The bright component climbs from 111 to 255 and the middle one from 55 to 127, giving
          // mixed hues in pens 195 to 254.
          c[bright[g]] = 111 + 16 * i;
          c[middle[g]] = 55 + 8 * i;
          set(195 + g * 10 + i, c[0], c[1], c[2]);
        }
      break;
    }
    default: break;
  }
}

namespace {
// Colours are looked up when a point is appended, so a store affects later runs and not points
// already in the list.
void colorram_store(int index, const int (&table)[16], int data) {
  state.vg_colortable[index & 15] = table[data & 15] & 15;
}
constexpr int colorram_table[16] = {7, 7, 3, 3, 6, 6, 2, 2, 5, 5, 1, 1, 4, 4, 0, 0};
constexpr int colorram_logged_table[16] = {7, 6, 5, 4, 7, 6, 5, 4, 3, 2, 1, 0, 3, 2, 1, 0};
constexpr int colorram_pair_table[16] = {7, 0, 3, 1, 2, 5, 6, 4, 7, 0, 3, 1, 2, 5, 6, 4};
}  // namespace

void vg_colorram_w(int offset, int data) { colorram_store(offset, colorram_table, data); }
void vg_colorram_logged_w(int offset, int data) {
  log_write("colorram: %02x: %02x\n", offset, data);
  colorram_store(offset, colorram_logged_table, data);
}
// Two neighbouring offsets share an entry: offsets 2 and 3 both write entry 1.
void vg_colorram_pair_w(int offset, int data) { colorram_store(offset >> 1, colorram_pair_table, data); }

int dvg_video_start() { return vg_video_start_with_artwork(1); }
int avg_video_start_type2() { return vg_start(2); }
int avg_video_start_type3() { return vg_video_start_with_artwork(3); }
int avg_video_start_type4() { return vg_start(4); }
int avg_video_start_type5() { return vg_start(5); }
int avg_video_start_type6() { return vg_start(6); }
int avg_video_start_type7() { return vg_start(7); }
int avg_video_start_type8() { return vg_start(8); }

void vg_frame_draw(PixelBitmap* bitmap, int full_refresh) {
  if (state.vg_backdrop)
    vector_frame_draw_backdrop(bitmap, state.vg_backdrop, full_refresh);
  else
    vector_frame_draw(bitmap, full_refresh);
}

void vg_frame_draw_artwork(PixelBitmap* bitmap, int full_refresh) {
  if (state.vg_backdrop && state.vg_overlay)
    vector_frame_draw_backdrop_overlay(bitmap, state.vg_overlay, state.vg_backdrop, full_refresh);
  else if (state.vg_backdrop)
    vector_frame_draw_backdrop(bitmap, state.vg_backdrop, full_refresh);
  else
    vector_frame_draw(bitmap, full_refresh);
}

// The artwork must be released before the state is replaced, as that drops the pointers to it. The
// colour table goes back to zeros too, so vg_palette_init is needed before another start.
void vg_stop() {
  vector_list_reset();
  vector_video_stop();
  artwork_release(state.vg_backdrop);
  artwork_release(state.vg_overlay);
  state = VectorGeneratorState{};
}
