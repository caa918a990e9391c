// Vector video: turns the per-frame list of beam moves that a vector
// generator produces into pixels on the screen bitmap. Coordinates are
// scaled to the bitmap and oriented; lines are drawn plainly or antialiased
// with a configurable beam width, blended additively ("translucency") or by
// maximum, with intensity flicker and gamma. Frames are redrawn
// incrementally: only the pixels drawn in the previous frame are erased and
// only changed lines are reported to the host's dirty cells. An artwork
// backdrop can sit behind the lines and an overlay tint them.
//
// The gamma is the one value the user interface's gamma adjuster reads and
// sets; the vector video installs a rebuild hook that every accepted change
// calls with the new gamma.
#pragma once

#include <cstdint>

struct ArtworkImage;
struct PixelBitmap;

// Called with the new gamma after each change (and at installation).
using VectorGammaRebuild = void (*)(float gamma);

// 1.0 until set; vector_video_stop puts it back to 1.0, so that every run
// starts from the same gamma.
float vector_gamma_get();
// Takes a finite gamma above 0; anything else leaves the gamma as it was.
void vector_gamma_set(float gamma);
// Null removes the hook.
void vector_gamma_rebuild_install(VectorGammaRebuild rebuild);
inline void vector_gamma_store(float gamma) { vector_gamma_set(gamma); }
inline float vector_gamma_fetch() { return vector_gamma_get(); }

constexpr int VECTOR_LIST_SIZE = 5000;
constexpr int VECTOR_PIXEL_LIST_SIZE = 850000;

enum VectorEntryKind : int { VECTOR_UNCHANGED = 0, VECTOR_POINT = 1, VECTOR_CLIP = 2 };

struct VectorEntry {
  int x, y;
  int color;       // a game colour
  int intensity;   // 0-255
  int arg1, arg2;  // clip: right and bottom; point: its range of the pixel list
  int kind;
};

// 0, or 1 when memory runs out (nothing stays allocated). Takes the "beam",
// "flicker", "translucency" and "antialias" options and builds the tables
// from the current host pens.
int vector_video_start();
// Frees everything; the gamma and the shift are back at 1.0 and 16.
void vector_video_stop();
// Fraction bits of the vector coordinates (16 until set).
void vector_shift_store(int shift);
void vector_list_reset();
void vector_list_point(int x, int y, int color, int intensity);
void vector_list_clip(int x_min, int y_min, int x_max, int y_max);
void vector_clip_set(int x_min, int y_min, int x_max, int y_max);
void vector_frame_draw(PixelBitmap* bitmap, int full_refresh);
void vector_frame_draw_backdrop(PixelBitmap* bitmap, ArtworkImage* backdrop, int full_refresh);
void vector_frame_draw_overlay(PixelBitmap* bitmap, ArtworkImage* overlay, int full_refresh);
void vector_frame_draw_backdrop_overlay(PixelBitmap* bitmap, ArtworkImage* overlay,
                                        ArtworkImage* backdrop, int full_refresh);
void vector_line_to(int x, int y, int color, int intensity, int mark_dirty);

// For inspection: the new list's count and entries (index below
// VECTOR_LIST_SIZE), and the flicker generator's seed.
int vector_list_count();
const VectorEntry* vector_list_entry(int index);
void vector_flicker_seed(uint32_t seed);
