// 8-bit DACs (sound type 3), at most 4: each is a stream channel repeating
// the level a game last wrote, unsigned (0-255) or signed (0x80 = zero).
// A write that changes the level catches the stream up first, so the new
// level is heard from the right sample. Start: 0, or 1 on failure.
#pragma once

constexpr int MAX_DAC = 4;

struct DacConfig {
  int dac_count;
  int mix[MAX_DAC];  // bits 0-7 stream volume, bits 8-15 gain (upper four bits count)
};

int DAC_sound_setup(const DacConfig* config);
void DAC_sound_teardown();
void DAC_sound_each_frame();
void DAC_data_w(int dac, int data);
void DAC_signed_data_w(int dac, int data);
void DAC_set_volume(int dac, int volume, int gain);
void DAC_render(int dac, void* buffer, int count);
int DAC_stream_channel(int dac);
// The level of unsigned data 0-255 (and of signed data) at a gain byte;
// the CVSD decoder uses the unsigned table too.
void dac_build_unsigned_table(int gain, int table[256]);
int DAC_level(int dac, int data, int is_signed);
