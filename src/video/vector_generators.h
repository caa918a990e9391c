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

extern uint8_t* vectorram;
extern int vectorram_size;
extern int vg_busy;
extern int vg_draw_length;
extern int vector_updates;
extern int vg_colortable[16];
extern ArtworkImage* vg_backdrop;
extern ArtworkImage* vg_overlay;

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
// The random colours' generator (fixed, so runs repeat).
void vg_random_seed(uint32_t seed);
