// Sound system as the core calls it: start, stop and per-frame update of the
// running machine's sound chips, and the chip-type table.
#pragma once

#include "driver.h"

enum SoundChipType : int {
  SOUND_DUMMY = 0, SOUND_CUSTOM, SOUND_SAMPLES, SOUND_DAC, SOUND_AY8910, SOUND_YM2203,
  SOUND_YM2151, SOUND_YM2151_ALT, SOUND_YM2413, SOUND_YM2610, SOUND_YM3812, SOUND_YM3526,
  SOUND_SN76496, SOUND_POKEY, SOUND_NES, SOUND_ASTROCADE, SOUND_NAMCO, SOUND_TMS5220,
  SOUND_VLM5030, SOUND_ADPCM, SOUND_OKIM6295, SOUND_MSM5205, SOUND_UPD7759, SOUND_HC55516,
  SOUND_K007232, SOUND_COUNT
};

struct SoundChipDescriptor {
  int chip_type;
  int (*chip_count)(const void* config);
  int (*chip_clock)(const void* config);
  const char* name;
};

extern const SoundChipDescriptor sound_chip_table[];

int start_sound_chips();
void stop_sound_chips();
void update_sound_chips();
const char* sound_chip_name(const SoundDefinition* entry);
int sound_chip_count(const SoundDefinition* entry);
int sound_chip_clock(const SoundDefinition* entry);
