// Sound system as the core calls it: start, stop and per-frame update of the
// running machine's sound chips (dispatched on each slot's chip type), the
// chip-type table, the frame position every chip renders up to, and the
// host's 16 play channels shared by the streams and the chips.
//  - start_sound_chips: 0, or 1 at the first failure (the chips already
//    started are stopped again, so a failed start leaves nothing running).
//  - update_sound_chips: once per frame at vertical blank.
//  - stop_sound_chips: when the machine stops running.
#pragma once

#include <cstdint>
#include <span>

#include "driver.h"

enum SoundChipType : int {
  SOUND_TYPE_NONE = 0, SOUND_TYPE_CUSTOM, SOUND_TYPE_SAMPLES, SOUND_TYPE_DAC, SOUND_TYPE_AY8910,
  SOUND_TYPE_YM2203, SOUND_TYPE_YM2151, SOUND_TYPE_YM2151A, SOUND_TYPE_YM2413, SOUND_TYPE_YM2610,
  SOUND_TYPE_YM3812, SOUND_TYPE_YM3526, SOUND_TYPE_SN76496, SOUND_TYPE_POKEY, SOUND_TYPE_NES,
  SOUND_TYPE_ASTROCADE, SOUND_TYPE_NAMCO, SOUND_TYPE_TMS5220, SOUND_TYPE_VLM5030, SOUND_TYPE_ADPCM,
  SOUND_TYPE_OKIM6295, SOUND_TYPE_MSM5205, SOUND_TYPE_UPD7759, SOUND_TYPE_HC55516,
  SOUND_TYPE_K007232, SOUND_TYPE_COUNT
};

// One row per chip type (not in type order), ended by a row of type 0.
struct SoundChipDescriptor {
  int chip_type;
  int (*read_count)(const void* config);
  int (*read_clock)(const void* config);
  const char* name;
};

extern const SoundChipDescriptor sound_chip_table[];

// The config of sound type 1: the machine's own chip. Each hook may be null;
// start answers non-zero on failure.
struct CustomSoundConfig {
  int (*start)();
  void (*stop)();
  void (*update)();
};

constexpr int SOUND_PLAY_CHANNELS = 16;

// The YM2610 family (sound type 9), built in its own module.
struct YM2610Config;
int YM2610_sound_setup(const YM2610Config* config);
void YM2610_sound_teardown();
void YM2610_sound_each_frame();

int start_sound_chips();
void stop_sound_chips();
void update_sound_chips();
const char* sound_chip_name(const SoundDefinition* entry);
int sound_chip_count(const SoundDefinition* entry);
int sound_chip_clock(const SoundDefinition* entry);

// Sound output is on: the running machine has a sample rate. With sound
// off the chips still start and accept writes, but nothing reaches the host.
inline bool sound_on() { return Machine && Machine->sample_rate != 0; }

// How many of `length` samples per frame lie in the past at this moment of
// the frame (0 right after the frame's update, at most `length`).
int sound_buffer_position(int length);
// The first of `count` consecutive host play channels, now reserved; -1
// (nothing reserved) when fewer than `count` of the 16 are left.
int allocate_play_channels(int count);
void release_play_channels();

// A memory region of the running machine as the sound chips read it: empty
// for a region number out of range or a region the ROM list did not open.
std::span<uint8_t> sound_region(int region);
