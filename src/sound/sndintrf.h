// Sound system as the core calls it: start, stop and per-frame update of the
// running machine's sound chips, and the chip-type table.
#pragma once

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

int start_sound_chips();
void stop_sound_chips();
void update_sound_chips();
const char* sound_chip_name(const SoundDefinition* entry);
int sound_chip_count(const SoundDefinition* entry);
int sound_chip_clock(const SoundDefinition* entry);
