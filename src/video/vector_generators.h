// The Atari vector generators: the digital (DVG, type 1) and analog (AVG,
// types 2-8) generators walk the display list the game's processor wrote
// into vector RAM, when it writes the "go" address, and append the beam's
// moves to the vector video's list. A one-shot timer keeps the generator
// busy for a time proportional to the drawn length. Also the colour-PROM
// converter of the beam colours (with optional backdrop and overlay), the
// colour RAM writers and the video start, frame-draw and stop hooks.
//
// Every display-list read stays inside the vector RAM (or memory region 0
// for type 6's banks; bytes beyond read as 0), and one run executes at most
// VG_MAX_INSTRUCTIONS instructions, so a list that loops without halting
// ends (logged).
#pragma once

#include <cstdint>

struct ArtworkImage;
struct PixelBitmap;

constexpr int VG_MAX_INSTRUCTIONS = 100000;

// The vector RAM, set through the memory map's base and size out-pointers.
extern uint8_t* vectorram;
extern int vectorram_size;

// The generators' state (one record in vector_generators.cpp), for the tests
// and for the frame presentation, which reads and clears vector_updates once
// per second; vg_stop starts it afresh.
struct VectorGeneratorState {
  int type = 0;
  int high_byte_first = 0;
  int bank_offset = 0;   // type 6: region 0 offset of window 1
  int x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  int center_x = 0, center_y = 0;
  uint32_t random_seed = 1;
  int vg_busy = 0;
  int vg_draw_length = 0;
  int vector_updates = 0;   // generator runs counted until the host clears it
  int vg_colortable[16] = {};
  ArtworkImage* vg_backdrop = nullptr;
  ArtworkImage* vg_overlay = nullptr;
};
VectorGeneratorState& vector_generator_state();

// 0, or 1 for a missing vector RAM, an unknown type or no vector video.
int vg_start(int type);
void vg_go(int offset, int data);
int vg_done(int offset);
void vg_reset(int offset, int data);
void dvg_generate();
void avg_generate();
void vg_palette_init(uint8_t* palette, uint16_t* colortable, const uint8_t* color_prom);
void vg_colorram_w(int offset, int data);
void vg_colorram_logged_w(int offset, int data);
void vg_colorram_pair_w(int offset, int data);
int dvg_video_start();
int avg_video_start_type2();
int avg_video_start_type3();
int avg_video_start_type4();
int avg_video_start_type5();
int avg_video_start_type6();
int avg_video_start_type7();
int avg_video_start_type8();
void vg_frame_draw(PixelBitmap* bitmap, int full_refresh);
void vg_frame_draw_artwork(PixelBitmap* bitmap, int full_refresh);
void vg_stop();
// The random colours' generator (fixed, so runs repeat; 1 at every start).
void vg_random_seed(uint32_t seed);
