// Sanyo VLM5030 speech chip (sound type 18): a phrase number in the data
// latch and a pulse on the start pin play a phrase from the speech ROM
// (a machine memory region): 6-byte voice frames and 1-byte silence and end
// frames, synthesised with the TMS5220's tables and lattice filter at
// clock / 440. The busy pin tells when the phrase is over. A recording of
// the phrase in the game's sample set is played instead when there is one.
// One chip, with its own frame buffer. Setup returns 0, or 1 on failure.
//
// Every ROM read is bounded by the region's length: a read outside it
// gives an end frame.
#pragma once

struct VLM5030Config {
  int clock;          // Hz
  int volume;         // 0-100
  int memory_region;  // the speech ROM
  int vcu;            // last level written to the VCU pin
};

int VLM5030_sound_setup(const VLM5030Config* config);
void VLM5030_sound_teardown();
void VLM5030_sound_each_frame();
int VLM5030_chip_clock(const void* config);

void vlm5030_latch_w(int offset, int data);
void vlm5030_start_w(int level);
void vlm5030_reset_w(int level);
void vlm5030_vcu_w(int level);
void vlm5030_catch_up();
int vlm5030_busy_r();
void vlm5030_render(signed char* buffer, int length);
