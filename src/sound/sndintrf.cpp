// The sound system's spine: the chip-type table, the dispatch of start,
// per-frame update and stop on each slot's chip type, the frame clock the
// chips render up to, and the host's play channels.
#include "sound/sndintrf.h"

#include <array>

#include "log.h"
#include "osd.h"
#include "sound/adpcm.h"
#include "sound/astrocade.h"
#include "sound/ay8910.h"
#include "sound/dac.h"
#include "sound/hc55516.h"
#include "sound/k007232.h"
#include "sound/namco.h"
#include "sound/nes_psg.h"
#include "sound/pokey.h"
#include "sound/sample_player.h"
#include "sound/sn76496.h"
#include "sound/upd7759.h"
#include "sound/streams.h"
#include "sound/tms5220.h"
#include "sound/vlm5030.h"
#include "sound/ym2151.h"
#include "sound/ym2203.h"
#include "sound/ym2413.h"
#include "sound/ym3812intf.h"
#include "machine/timer.h"

namespace {

// Chip config records begin with int words: the chip count, then the clock
// (for the speech chips the clock comes first).
template <int Word>
int config_word(const void* config) {
  // A missing config reads as 0. The cast relies on the record starting with plain ints: in
  // Sn76496Config, word 0 is chip_count and word 1 is clock.
  return config ? static_cast<const int*>(config)[Word] : 0;
}
constexpr auto word0 = config_word<0>;
constexpr auto word1 = config_word<1>;

}  // namespace

// A null reader makes the count or clock query below answer 0, so 0 can also mean that the table
// has no way to tell. Rows are found by searching for the type, so their order is free, but the
// closing SOUND_TYPE_NONE row must stay last because it ends the search.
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

// SOUND_TYPE_NONE ends the loop before it can match, so an empty slot gives null just as an
// unlisted type does.
const SoundChipDescriptor* descriptor_of(int chip_type) {
  for (const SoundChipDescriptor* row = sound_chip_table; row->chip_type != SOUND_TYPE_NONE; ++row)
    if (row->chip_type == chip_type) return row;
  return nullptr;
}

}  // namespace

const char* sound_chip_name(const SoundDefinition* entry) {
  // An empty slot gets an empty string, which keeps it apart from a type that has no row.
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

// What the dispatch calls for one chip type. A family that is not built has
// no start: a machine naming it fails its sound start with a log line.
struct SoundChipOps {
  // Answers 0 on success; any other value makes start_sound_chips undo everything.
  int (*start)(const void* config);
  // A null stop or update means there is nothing to call, and the dispatch skips it.
  void (*stop)();
  void (*update)();
};

int custom_start(const void* config) {
  const auto* custom = static_cast<const CustomSoundConfig*>(config);
  // No config or no start hook counts as success, so a machine can supply only an update or stop
  // hook.
  return custom && custom->start ? custom->start() : 0;
}

int ay8910_type_start(const void* config) {
  return AY8910_sound_setup(static_cast<const AY8910Config*>(config), "AY8910");
}
// A family whose set-up takes its own config record.
template <typename Config, int (*Setup)(const Config*)>
int typed_start(const void* config) {
  // Each instance has the plain `const void*` signature the table needs and casts inside, so no
  // function is called through a mismatched pointer type. The compiler cannot check that a slot's
  // record really is a Config; the slot's chip type has to match it.
  return Setup(static_cast<const Config*>(config));
}
template <typename Config, int (*Setup)(const Config*), void (*Stop)(), void (*Update)()>
constexpr SoundChipOps family_ops() {
  return {.start = typed_start<Config, Setup>, .stop = Stop, .update = Update};
}
// The two YM2151 emulators share one set-up, told apart by its second argument.
int ym2151_type_start(const void* config) { return YM2151_sound_setup(static_cast<const YM2151Config*>(config), 0); }
int ym2151a_type_start(const void* config) {
  return YM2151_sound_setup(static_cast<const YM2151Config*>(config), 1);
}

// Indexed by chip type; a row without a start (none today) fails its start with a log line.
constexpr std::array<SoundChipOps, SOUND_TYPE_COUNT> make_sound_chip_ops() {
  // Value-initialised, so a row not filled in below has null hooks, and start_slot tests for a
  // null start.
  std::array<SoundChipOps, SOUND_TYPE_COUNT> ops{};
  // Stop and update stay null here because they belong to the slot's own config; hooks_of reads
  // them from there.
  ops[SOUND_TYPE_CUSTOM] = {.start = custom_start, .stop = nullptr, .update = nullptr};
  ops[SOUND_TYPE_AY8910] = {
      .start = ay8910_type_start, .stop = AY8910_sound_teardown, .update = AY8910_sound_each_frame};
  ops[SOUND_TYPE_YM2610] =
      family_ops<YM2610Config, YM2610_sound_setup, YM2610_sound_teardown, YM2610_sound_each_frame>();
  ops[SOUND_TYPE_SAMPLES] = {
      .start = samples_sound_setup, .stop = samples_sound_teardown, .update = samples_sound_each_frame};
  ops[SOUND_TYPE_DAC] = family_ops<DacConfig, DAC_sound_setup, DAC_sound_teardown, DAC_sound_each_frame>();
  ops[SOUND_TYPE_SN76496] =
      family_ops<Sn76496Config, SN76496_sound_setup, SN76496_sound_teardown, SN76496_sound_each_frame>();
  ops[SOUND_TYPE_NAMCO] = family_ops<NamcoConfig, namco_sound_setup, namco_sound_teardown, namco_sound_each_frame>();
  ops[SOUND_TYPE_ADPCM] = family_ops<AdpcmConfig, ADPCM_sound_setup, ADPCM_sound_teardown, ADPCM_sound_each_frame>();
  ops[SOUND_TYPE_OKIM6295] =
      family_ops<OkiConfig, OKIM6295_sound_setup, OKIM6295_sound_teardown, OKIM6295_sound_each_frame>();
  ops[SOUND_TYPE_MSM5205] =
      family_ops<MsmConfig, MSM5205_sound_setup, MSM5205_sound_teardown, MSM5205_sound_each_frame>();
  ops[SOUND_TYPE_UPD7759] =
      family_ops<Upd7759Config, upd7759_sound_setup, upd7759_sound_teardown, upd7759_sound_each_frame>();
  ops[SOUND_TYPE_HC55516] =
      family_ops<Hc55516Config, HC55516_sound_setup, HC55516_sound_teardown, HC55516_sound_each_frame>();
  ops[SOUND_TYPE_K007232] =
      family_ops<K007232Config, K007232_sound_setup, K007232_sound_teardown, K007232_sound_each_frame>();
  ops[SOUND_TYPE_YM2203] =
      family_ops<YM2203Config, YM2203_sound_setup, YM2203_sound_teardown, YM2203_sound_each_frame>();
  ops[SOUND_TYPE_YM2151] = {
      .start = ym2151_type_start, .stop = YM2151_sound_teardown, .update = YM2151_sound_each_frame};
  ops[SOUND_TYPE_YM2151A] = {
      .start = ym2151a_type_start, .stop = YM2151_sound_teardown, .update = YM2151_sound_each_frame};
  // This family takes the YM3812 config record, not one of its own.
  ops[SOUND_TYPE_YM2413] =
      family_ops<YM3812Config, YM2413_sound_setup, YM2413_sound_teardown, YM2413_sound_each_frame>();
  ops[SOUND_TYPE_YM3812] =
      family_ops<YM3812Config, YM3812_sound_setup, YM3812_sound_teardown, YM3812_sound_each_frame>();
  // Copies the finished YM3812 row, so it must come after that row is filled.
  ops[SOUND_TYPE_YM3526] = ops[SOUND_TYPE_YM3812];
  ops[SOUND_TYPE_POKEY] = family_ops<PokeyConfig, Pokey_sound_setup, Pokey_sound_teardown, Pokey_sound_each_frame>();
  ops[SOUND_TYPE_NES] = family_ops<NESConfig, NESPSG_sound_setup, NESPSG_sound_teardown, NESPSG_sound_each_frame>();
  ops[SOUND_TYPE_ASTROCADE] =
      family_ops<AstrocadeConfig, astrocade_sound_setup, astrocade_sound_teardown, astrocade_sound_each_frame>();
  ops[SOUND_TYPE_TMS5220] =
      family_ops<TMS5220Config, TMS5220_sound_setup, TMS5220_sound_teardown, TMS5220_sound_each_frame>();
  ops[SOUND_TYPE_VLM5030] =
      family_ops<VLM5030Config, VLM5030_sound_setup, VLM5030_sound_teardown, VLM5030_sound_each_frame>();
  return ops;
}
constexpr std::array<SoundChipOps, SOUND_TYPE_COUNT> sound_chip_ops = make_sound_chip_ops();

// Channels are handed out upward from 0, and `next_play_channel` is the first one still free.
// `frame_rate` and the timer together turn elapsed time into a position within the frame.
struct SoundSystemState {
  int next_play_channel = 0;
  TimerHandle refresh_timer;  // never expires: measures the frame so far
  double frame_rate = 0.0;
};
SoundSystemState sound;

// Guards the index into `sound_chip_ops`: the empty type, negative numbers and numbers past the
// last type are all refused.
bool type_is_dispatched(int chip_type) { return chip_type > SOUND_TYPE_NONE && chip_type < SOUND_TYPE_COUNT; }

// Number of slots before the end of the list (at most four).
int slot_count(const MachineDefinition* machine) {
  // Counting ends at the first empty slot, so entries after a gap are neither started, updated nor
  // stopped.
  int n = 0;
  while (n < MAX_SOUND && machine->sound[n].chip_type != SOUND_TYPE_NONE) ++n;
  return n;
}

// The stop and update a slot's type dispatches to (type 1: the config's own).
struct SlotHooks {
  void (*stop)() = nullptr;
  void (*update)() = nullptr;
};
// Returns empty hooks for an unknown type or a custom slot without config, so callers need only
// test the hook itself.
SlotHooks hooks_of(const SoundDefinition& slot) {
  if (!type_is_dispatched(slot.chip_type)) return {};
  if (slot.chip_type == SOUND_TYPE_CUSTOM) {
    const auto* custom = static_cast<const CustomSoundConfig*>(slot.config);
    return custom ? SlotHooks{.stop = custom->stop, .update = custom->update} : SlotHooks{};
  }
  // Reached only after the type has passed the range check, which keeps the index inside the
  // table.
  const SoundChipOps& ops = sound_chip_ops[slot.chip_type];
  return {.stop = ops.stop, .update = ops.update};
}

void stop_slot(const SoundDefinition& slot) {
  if (const auto stop = hooks_of(slot).stop) stop();
}

void update_slot(const SoundDefinition& slot) {
  if (const auto update = hooks_of(slot).update) update();
}

int start_slot(const SoundDefinition& slot) {
  const SoundChipOps& ops = sound_chip_ops[slot.chip_type];
  if (!ops.start) {
    log_write("Sound chip type %d (%s) is not part of this build\n", slot.chip_type, sound_chip_name(&slot));
    return 1;
  }
  return ops.start(slot.config);
}

// Undoes the starts of the first `started` slots (a start that failed part
// way must not leave chips, streams or channels behind).
void unwind_start(const MachineDefinition* machine, int started) {
  while (started > 0) stop_slot(machine->sound[--started]);
  // Streams are freed only after the chips, last started first, have had their stop calls. Zeroing
  // the channel count then lets the next start hand out numbers from 0 again.
  stream_channels_free();
  sound.next_play_channel = 0;
}

}  // namespace

// Starts the slots in list order, then runs the machine's own setup, then starts the frame clock.
// A failure at any step undoes the slots started before it and returns 1.
int start_sound_chips() {
  const MachineDefinition* machine = Machine->machine;
  if (!machine) return 1;
  // Both resets must precede the chip starts: each new stream takes its channel number from this
  // counter and uses it as its index in the stream table.
  sound.next_play_channel = 0;
  stream_channels_reset();
  const int slots = slot_count(machine);
  for (int i = 0; i < slots; ++i) {
    const SoundDefinition& slot = machine->sound[i];
    // An unknown type is passed over without failing the start, and hooks_of passes over it in the
    // same way later.
    if (!type_is_dispatched(slot.chip_type)) continue;
    if (start_slot(slot) != 0) {
      // The earlier chips are stopped; every stream, the failed chip's too, is freed.
      unwind_start(machine, i);
      return 1;
    }
  }
  // Runs after the chips, so the hook can use the streams and channels they have created.
  if (machine->sound_setup && machine->sound_setup() != 0) {
    unwind_start(machine, slots);
    return 1;
  }
  sound.frame_rate = static_cast<double>(machine->frame_rate);
  // Has no callback, because it is only asked how long ago it was started.
  sound.refresh_timer = timer_start_oneshot(TIME_NEVER, 0, nullptr);
  if (!sound.refresh_timer) {
    log_write("Sound start: no timer left for the sound frame clock\n");
    // The machine's setup has succeeded by now, so its teardown is due before the chips are
    // undone.
    if (machine->sound_teardown) machine->sound_teardown();
    unwind_start(machine, slots);
    return 1;
  }
  return 0;
}

// The order matters: the machine's hook and the chips' updates may still catch up streams, and
// those positions must be measured against the frame that is ending. The flush then completes and
// plays the buffers, and only after that does the clock restart for the next frame.
void update_sound_chips() {
  osd_timing_switch(PROFILER_SOUND);
  const MachineDefinition* machine = Machine->machine;
  if (machine) {
    if (machine->sound_each_frame) machine->sound_each_frame();
    const int slots = slot_count(machine);
    for (int i = 0; i < slots; ++i) update_slot(machine->sound[i]);
  }
  stream_channels_flush();
  timer_restart(sound.refresh_timer, TIME_NEVER);
  osd_timing_switch(PROFILER_END);
}

// The machine's teardown runs while its chips are still up, then the slots stop in list order.
// Without a machine, the streams and the timer are still released.
void stop_sound_chips() {
  if (const MachineDefinition* machine = Machine->machine) {
    if (machine->sound_teardown) machine->sound_teardown();
    const int slots = slot_count(machine);
    for (int i = 0; i < slots; ++i) stop_slot(machine->sound[i]);
  }
  stream_channels_free();
  timer_release(sound.refresh_timer);
  // Drops the handle so that nothing later refers to the released timer.
  sound.refresh_timer = TimerHandle{};
}

// Scales the time since the last update to samples. With a length of 735, 60 frames per second and
// 1/120 second elapsed, the position is 367.5, cut to 367.
int sound_buffer_position(int length) {
  if (length <= 0) return 0;
  const double position = timer_since_start(sound.refresh_timer) * length * sound.frame_rate;
  // Written as a negated test so that a NaN also gives 0.
  if (!(position > 0.0)) return 0;
  // An overlong frame is held at its end, which keeps chips from rendering past their buffers.
  if (position >= length) return length;
  return static_cast<int>(position);
}

int allocate_play_channels(int count) {
  // Comparing with the channels left, rather than adding to the counter, cannot overflow for a
  // huge count. With 14 taken, a request for 3 is refused. A count of 0 succeeds and reserves
  // nothing.
  if (count < 0 || count > SOUND_PLAY_CHANNELS - sound.next_play_channel) {
    log_write("Sound start: %d more play channels asked for, %d of %d left\n", count,
              SOUND_PLAY_CHANNELS - sound.next_play_channel, SOUND_PLAY_CHANNELS);
    return -1;
  }
  const int first = sound.next_play_channel;
  // There is no way to return a single block; the counter only goes back to 0 as a whole.
  sound.next_play_channel += count;
  return first;
}

void release_play_channels() { sound.next_play_channel = 0; }

std::span<uint8_t> sound_region(int region) {
  if (!Machine || region < 0 || region >= MAX_MEMORY_REGIONS || !Machine->memory_region[region]) return {};
  // A view of the machine's own memory, not a copy, so it must not be used after the region is
  // released.
  return {Machine->memory_region[region], Machine->memory_region_length[region]};
}
