// The sound system's spine as the core needs it today: the chip-type table
// and the start/update/stop calls of the running machine. No chip family is
// built yet, so a machine's chips start silent; the machine's own sound
// hooks run as they will with real chips.
#include "sound/sndintrf.h"

#include "osd.h"
#include "timer.h"

namespace {

// Chip config records begin with int words: the chip count, then the clock
// (for the speech chips the clock comes first).
template <int Word>
int config_word(const void* config) {
  return config ? static_cast<const int*>(config)[Word] : 0;
}
constexpr auto word0 = config_word<0>;
constexpr auto word1 = config_word<1>;

}  // namespace

const SoundChipDescriptor sound_chip_table[] = {
    {SOUND_TYPE_CUSTOM, nullptr, nullptr, "Custom"},
    {SOUND_TYPE_SAMPLES, nullptr, nullptr, "Samples"},
    {SOUND_TYPE_DAC, word0, nullptr, "DAC"},
    {SOUND_TYPE_AY8910, word0, word1, "AY-8910"},
    {SOUND_TYPE_YM2203, word0, word1, "YM-2203"},
    {SOUND_TYPE_YM2151, word0, word1, "YM-2151"},
    {SOUND_TYPE_YM2151A, word0, word1, "YM-2151a"},
    {SOUND_TYPE_YM2413, word0, word1, "YM-2413"},
    {SOUND_TYPE_YM2610, word0, word1, "YM-2610"},
    {SOUND_TYPE_YM3812, word0, word1, "YM-3812"},
    {SOUND_TYPE_YM3526, word0, word1, "YM-3526"},
    {SOUND_TYPE_SN76496, word0, word1, "SN76496"},
    {SOUND_TYPE_POKEY, word0, word1, "Pokey"},
    {SOUND_TYPE_NAMCO, nullptr, nullptr, "Namco"},
    {SOUND_TYPE_NES, word0, word1, "NES"},
    {SOUND_TYPE_TMS5220, nullptr, word0, "TMS5520"},
    {SOUND_TYPE_VLM5030, nullptr, word0, "VLM5030"},
    {SOUND_TYPE_ADPCM, word0, nullptr, "ADPCM"},
    {SOUND_TYPE_OKIM6295, word0, nullptr, "OKI6295"},
    {SOUND_TYPE_MSM5205, word0, nullptr, "MSM5205"},
    {SOUND_TYPE_UPD7759, nullptr, word1, "uPD7759"},
    {SOUND_TYPE_HC55516, word0, nullptr, "HC55516"},
    {SOUND_TYPE_ASTROCADE, word0, word1, "Astrocade"},
    {SOUND_TYPE_K007232, nullptr, nullptr, "007232"},
    {SOUND_TYPE_NONE, nullptr, nullptr, nullptr},
};

namespace {

const SoundChipDescriptor* descriptor_of(int chip_type) {
  for (const SoundChipDescriptor* row = sound_chip_table; row->chip_type != SOUND_TYPE_NONE; ++row)
    if (row->chip_type == chip_type) return row;
  return nullptr;
}

}  // namespace

const char* sound_chip_name(const SoundDefinition* entry) {
  if (entry->chip_type == SOUND_TYPE_NONE) return "";
  const SoundChipDescriptor* row = descriptor_of(entry->chip_type);
  return row ? row->name : "unknown";
}

int sound_chip_count(const SoundDefinition* entry) {
  const SoundChipDescriptor* row = descriptor_of(entry->chip_type);
  return row && row->read_count ? row->read_count(entry->config) : 0;
}

int sound_chip_clock(const SoundDefinition* entry) {
  const SoundChipDescriptor* row = descriptor_of(entry->chip_type);
  return row && row->read_clock ? row->read_clock(entry->config) : 0;
}

namespace {
// Never expires: the chips read how far the frame has advanced from it.
TimerHandle sound_refresh_timer;
}  // namespace

int start_sound_chips() {
  const MachineDefinition* machine = Machine->machine;
  if (machine->sound_setup && machine->sound_setup() != 0) return 1;
  sound_refresh_timer = timer_start_oneshot(TIME_NEVER, 0, nullptr);
  return 0;
}

void stop_sound_chips() {
  const MachineDefinition* machine = Machine->machine;
  if (machine->sound_teardown) machine->sound_teardown();
  timer_release(sound_refresh_timer);
  sound_refresh_timer = TimerHandle{};
}

void update_sound_chips() {
  osd_timing_switch(PROFILER_SOUND);
  const MachineDefinition* machine = Machine->machine;
  if (machine && machine->sound_each_frame) machine->sound_each_frame();
  osd_timing_switch(PROFILER_END);
}
