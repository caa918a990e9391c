// Bally Astrocade sound chip, sound type 15, up to two chips: a master
// oscillator swept by vibrato or noise, three square-wave tones derived
// from it and a noise source, each with a 4-bit volume. Each chip keeps its
// own frame buffer (the machine's sample bits), caught up on every register
// write and handed to the host once per frame. Setup returns 0, or 1.
#pragma once

constexpr int ASTROCADE_MAX_CHIPS = 2;

struct AstrocadeConfig {
  int chip_count;  // at most 2
  int clock;       // Hz
  int volume;      // stream volume of every chip, 0-100
};

int astrocade_sound_setup(const AstrocadeConfig* config);
void astrocade_sound_teardown();
void astrocade_sound_each_frame();
int astrocade_chip_count(const void* config);
int astrocade_chip_clock(const void* config);

void astrocade_write(int chip, int offset, int data);
void astrocade_render(int chip, int end);
void astrocade_0_register_w(int offset, int data);
void astrocade_1_register_w(int offset, int data);

// Register values as the chip holds them (tests): 0 master, 1-3 tone
// frequencies (all + 1), 4 vibrato speed.
int astrocade_register_value(int chip, int which);
int astrocade_divider();
