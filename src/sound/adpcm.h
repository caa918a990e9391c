// 4-bit ADPCM players (the OKI/Dialogic scheme: 49 step sizes, a 12-bit
// signal), up to eight channels in all, serving three sound types:
//  - ADPCM (type 19): samples of a ROM region played by trigger number or
//    by offset and length;
//  - OKIM6295 (type 20): four voices per chip (at most two chips), started
//    and stopped by command bytes and the phrase table at the start of the
//    chip's own region;
//  - MSM5205 (type 21): one voice per chip fed nibble by nibble through a
//    ring buffer; a voice that runs dry holds its last output.
// The channels keep their own frame buffers and hand them to the streams'
// output at the end of each frame. Starts return 0, or 1 on failure. Bad
// channel, chip, trigger or phrase numbers and samples that do not lie in
// their region are logged and ignored.
#pragma once

#include <cstdint>

constexpr int ADPCM_MAX_CHANNELS = 8;
constexpr int OKIM6295_MAX_CHIPS = 2;
constexpr int MSM5205_MAX_CHIPS = ADPCM_MAX_CHANNELS;

struct AdpcmConfig;

// One entry of a trigger list; a list ends at a length of 0 or less.
struct AdpcmTrigger {
  int trigger;
  int offset;  // bytes into the region
  int length;  // nibbles
};

struct AdpcmConfig {
  int channel_count;  // at most 8
  int frequency;      // output rate in Hz
  int region;
  int (*build_triggers)(const AdpcmConfig* config, AdpcmTrigger* list, int max);
  int volume[ADPCM_MAX_CHANNELS];
};

struct OkiConfig {
  int chip_count;  // at most 2
  int frequency;
  int region[OKIM6295_MAX_CHIPS];
  int volume[OKIM6295_MAX_CHIPS];
};

struct MsmConfig {
  int chip_count;
  int frequency;
  void (*sample_callback)(int param);  // fed by a periodic timer, or null
  int volume[MSM5205_MAX_CHIPS];
};

// The shared decoder: step size of step index 0-48, and the signed
// difference a nibble makes at a step index.
int adpcm_step_size(int step);
int adpcm_difference(int step, int nibble);

int ADPCM_sound_setup(const AdpcmConfig* config);
void ADPCM_sound_teardown();
void ADPCM_sound_each_frame();
void ADPCM_trigger(int channel, int trigger);
void ADPCM_trigger_offset(int channel, int offset, int length);
void ADPCM_setvol(int channel, int volume);
void ADPCM_stop(int channel);
int ADPCM_playing(int channel);
// First host play channel of the players (-1 when not started).
int ADPCM_first_host_channel();

int OKIM6295_sound_setup(const OkiConfig* config);
void OKIM6295_sound_teardown();
void OKIM6295_sound_each_frame();
void OKIM6295_data_w(int chip, int data);
int OKIM6295_status_r(int chip);
void OKIM6295_0_command_w(int offset, int data);
void OKIM6295_1_command_w(int offset, int data);
int OKIM6295_0_voices_r(int offset);
int OKIM6295_1_voices_r(int offset);

int MSM5205_sound_setup(const MsmConfig* config);
void MSM5205_sound_teardown();
void MSM5205_sound_each_frame();
void MSM5205_reset_w(int chip, int reset);
void MSM5205_data_w(int chip, int data);
