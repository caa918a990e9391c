// HC55516 continuously-variable-slope delta decoder (sound type 23), up to
// four chips: each clock edge moves an integrator up or down by a step that
// grows while the same data bit repeats; the integrator is the output level,
// which a stream channel repeats until the next clock. Start: 0, or 1 when
// a stream cannot be created.
#pragma once

constexpr int MAX_HC55516 = 4;

struct Hc55516Config {
  int chip_count;
  int mix[MAX_HC55516];  // bits 0-7 stream volume, bits 8-15 gain (upper four bits count)
};

int HC55516_sound_setup(const Hc55516Config* config);
void HC55516_sound_teardown();
void HC55516_sound_each_frame();
void HC55516_digit_w(int chip, int data);
void HC55516_clock_w(int chip, int state);
void HC55516_digit_clock_w(int chip, int data);
void HC55516_set_volume(int chip, int volume, int gain);
void HC55516_render(int chip, void* buffer, int count);

// Tests: the stream channel, the integrator, the slope index, the level.
int HC55516_stream_channel(int chip);
int HC55516_integrator(int chip);
int HC55516_slope(int chip);
int HC55516_output(int chip);
