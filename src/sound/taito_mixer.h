// Stream splitter mixer: sends up to four existing stream channels out
// twice, each copy with its own volume and pan. For each mixer the source
// channel (found by the beginning of its name) becomes output 1 and a new
// stream copying the source's finished frame becomes output 2. Start after
// the sound chips: 0, or 1 when there are too many mixers or a source is
// missing.
#pragma once

constexpr int TAITO_MIXERS = 4;

struct TaitoMixerConfig {
  int count;  // 1-4
  const char* source_name[TAITO_MIXERS];
  int ch1_mix[TAITO_MIXERS];  // bits 0-7 volume 0-255, bits 8-15 pan
  int ch2_mix[TAITO_MIXERS];
};

int taito_mixer_start(const TaitoMixerConfig* config);
void taito_mixer_stop();
void taito_mixer_set_mix(int mixer, int output, int mix);
void taito_mixer_copy(int mixer, void* buffer, int count);
// The stream channel of a mixer's output 0 (the source) or 1 (the copy).
int taito_mixer_channel(int mixer, int output);

void taito_mixer_0_ch1_w(int offset, int data);
void taito_mixer_0_ch2_w(int offset, int data);
void taito_mixer_1_ch1_w(int offset, int data);
void taito_mixer_1_ch2_w(int offset, int data);
void taito_mixer_2_ch1_w(int offset, int data);
void taito_mixer_2_ch2_w(int offset, int data);
void taito_mixer_3_ch1_w(int offset, int data);
void taito_mixer_3_ch2_w(int offset, int data);
