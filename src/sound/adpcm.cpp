// ADPCM players: one decoder, eight channels, three front ends (trigger
// lists, the OKIM6295's phrase commands, the MSM5205's nibble feed).
// Channels are rendered lazily up to the present moment of the frame before
// anything changes them, and once more to the frame's end.
#include "sound/adpcm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver.h"
#include "log.h"
#include "sound/sndintrf.h"
#include "sound/frame_buffer.h"
#include "machine/timer.h"

namespace {

// Turns 4-bit codes into 8- or 16-bit output in per-channel buffers. The OKIM6295 and MSM5205
// setups build an AdpcmConfig and pass through ADPCM_sound_setup, so the three front ends share
// one static state and starting one replaces the channels of another. Starting a sample only
// prepares its channel; render_channel decodes when a later call asks for output. Setup must come
// first, and the each-frame call must end every frame, because it hands the buffers over and sets
// the write positions back to 0.
constexpr int STEP_COUNT = 49;
constexpr int SIGNAL_MIN = -2048, SIGNAL_MAX = 2047;
// Indexed by the nibble without its sign bit: small magnitudes lower the step index by one, large
// ones raise it faster.
constexpr int STEP_CHANGE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int TRIGGER_LIST_SIZE = 256;

struct DecodeTable {
  int step_size[STEP_COUNT] = {};
  int difference[STEP_COUNT][16] = {};
};

// Precomputes each nibble's signed change at each step size. Bits 2, 1 and 0 add the whole, half
// and quarter size, an eighth is added regardless, and bit 3 is the sign. Every division truncates
// on its own: at step 1 the size is 17, so nibble 7 gives 17 + 8 + 4 + 2 = 31 and nibble 15 gives
// -31.
DecodeTable build_decode_table() {
  DecodeTable t;
  for (int s = 0; s < STEP_COUNT; ++s) {
    const int size = static_cast<int>(std::floor(16.0 * std::pow(1.1, s)));
    t.step_size[s] = size;
    for (int nibble = 0; nibble < 16; ++nibble) {
      const int magnitude =
          ((nibble >> 2) & 1) * size + ((nibble >> 1) & 1) * (size / 2) + (nibble & 1) * (size / 4) + size / 8;
      t.difference[s][nibble] = (nibble & 8) ? -magnitude : magnitude;
    }
  }
  return t;
}
const DecodeTable decode_table = build_decode_table();

struct AdpcmChannel {
  int playing = 0;
  int host_channel = -1;
  const uint8_t* base = nullptr;
  // Points into adpcm.rings, which owns the memory; null for channels without a ring.
  uint8_t* ring = nullptr;
  std::vector<int16_t> buffer;  // one frame; 8-bit output uses its low bytes
  // Output samples already rendered in the current frame.
  int position = 0;
  // Wraps the byte index: -1 leaves it unchanged for region samples, ring size - 1 wraps it for a
  // ring.
  int mask = -1;
  int nibble = 0;
  // For a region sample, the index of the last nibble to play; for a ring voice, the number of
  // nibbles written so far.
  int end = 0;
  int signal = -2;
  int step = 0;
  int channel_volume = 0;
  int last_output = 0;
};

struct AdpcmState {
  AdpcmConfig config{};
  std::vector<AdpcmTrigger> built_triggers;
  const int32_t* game_triggers = nullptr;  // {trigger, offset, length} triplets
  int samples_per_frame = 0;
  int effective_rate = 0;
  AdpcmChannel channels[ADPCM_MAX_CHANNELS];
  OkiConfig oki{};
  // Phrase chosen by the first command byte and waiting for the second; -1 when none waits.
  int pending_phrase[OKIM6295_MAX_CHIPS] = {-1, -1};
  MsmConfig msm{};
  std::vector<uint8_t> rings[MSM5205_MAX_CHIPS];
  TimerHandle msm_timer;
};
AdpcmState adpcm;

bool wide_output() { return Machine && Machine->sample_bits == 16; }

// Fills the buffer from ch.position up to t. A t at or before the position does nothing, so
// repeated calls at the same moment are harmless.
void render_channel(AdpcmChannel& ch, int t) {
  int n = t - ch.position;
  if (n <= 0) return;
  const bool wide = wide_output();
  auto emit = [&](int index, int value) {
    if (wide)
      ch.buffer[static_cast<size_t>(index)] = static_cast<int16_t>(value);
    else
      reinterpret_cast<int8_t*>(ch.buffer.data())[index] = static_cast<int8_t>(value);
  };
  int at = ch.position;
  const bool ring_voice = ch.ring && ch.ring == ch.base;
  if (ch.playing) {
    // A ring voice plays only what has been written and then waits for
    // more; a sample plays nibbles 0 to end and stops after the last.
    while (n > 0 && !(ring_voice && ch.nibble >= ch.end)) {
      const int byte = ch.base[(ch.nibble / 2) & ch.mask];
      // The high nibble of a byte plays first.
      const int nib = (ch.nibble & 1) ? byte & 15 : byte >> 4;
      ch.signal = std::clamp(ch.signal + decode_table.difference[ch.step][nib], SIGNAL_MIN, SIGNAL_MAX);
      ch.step = std::clamp(ch.step + STEP_CHANGE[nib & 7], 0, STEP_COUNT - 1);
      // Scales the 12-bit signal to the output width: -2048 to 2047 becomes -32768 to 32752 in 16
      // bits, or -128 to 127 in 8 bits.
      ch.last_output = wide ? ch.signal * 16 : ch.signal / 16;
      emit(at++, ch.last_output);
      --n;
      if (++ch.nibble > ch.end && !ring_voice) {
        ch.playing = 0;
        ch.last_output = 0;
      }
      if (!ch.playing) break;
    }
  }
  // A ring voice that ran dry repeats its last output, while a stopped channel or a sample that
  // has just ended fills the remainder with zeros.
  const int rest = ch.playing ? ch.last_output : 0;
  for (; n > 0; --n, ++at) emit(at, rest);
  ch.position = t;
}

void render_to_now(AdpcmChannel& ch) { render_channel(ch, sound_buffer_position(adpcm.samples_per_frame)); }

AdpcmChannel* channel_checked(int channel, const char* operation) {
  if (channel >= 0 && channel < adpcm.config.channel_count) return &adpcm.channels[channel];
  log_write("error: %s() called with channel = %d, but only %d channels allocated\n", operation, channel,
            adpcm.config.channel_count);
  return nullptr;
}

// Starts a channel on `length` + 1 nibbles at `offset` bytes into `region`,
// clipped to the region; a start outside it is refused.
void start_sample(AdpcmChannel& ch, int region, int offset, int length) {
  const std::span<uint8_t> data = sound_region(region);
  // The sign is tested before the cast, which would turn a negative offset into a huge one. A
  // refused start leaves whatever the channel was playing untouched.
  if (offset < 0 || static_cast<size_t>(offset) >= data.size() || length < 0) {
    log_write("warning: ADPCM sample at offset %08x, length %d lies outside region %d\n", offset, length, region);
    return;
  }
  // Index of the last nibble the region can supply: in a region of 256 bytes, offset 240 leaves 16
  // bytes, so the index is 31 and a length of 100 is clipped to 31.
  const int64_t last_nibble = 2 * static_cast<int64_t>(data.size() - static_cast<size_t>(offset)) - 1;
  // The old sound must be rendered up to now before its fields are overwritten, or its part of the
  // frame would be decoded from the new sample.
  render_to_now(ch);
  ch.playing = 1;
  ch.base = data.data() + offset;
  ch.mask = -1;
  ch.nibble = 0;
  ch.end = static_cast<int>(std::min<int64_t>(length, last_nibble));
  ch.signal = -2;
  ch.step = 0;
}

// A built list takes the place of the game's list entirely: a miss in it does not fall through.
// For the game's list the result points to scratch, so scratch must outlive the use of the
// returned pointer.
const AdpcmTrigger* find_trigger(int trigger, AdpcmTrigger& scratch) {
  if (!adpcm.built_triggers.empty()) {
    for (const AdpcmTrigger& t : adpcm.built_triggers) {
      if (t.length <= 0) break;
      if (t.trigger == trigger) return &t;
    }
    return nullptr;
  }
  for (const int32_t* t = adpcm.game_triggers; t && t[2] > 0; t += 3) {
    if (t[0] == trigger) {
      scratch = {.trigger = t[0], .offset = t[1], .length = t[2]};
      return &scratch;
    }
  }
  return nullptr;
}

}  // namespace

int adpcm_step_size(int step) { return decode_table.step_size[std::clamp(step, 0, STEP_COUNT - 1)]; }
int adpcm_difference(int step, int nibble) {
  return decode_table.difference[std::clamp(step, 0, STEP_COUNT - 1)][nibble & 15];
}

int ADPCM_sound_setup(const AdpcmConfig* config) {
  if (!config || config->channel_count < 0 || config->channel_count > ADPCM_MAX_CHANNELS) {
    log_write("ADPCM start: %d channels asked for, at most %d served\n", config ? config->channel_count : 0,
              ADPCM_MAX_CHANNELS);
    return 1;
  }
  adpcm.config = *config;
  adpcm.game_triggers = Machine && Machine->game ? Machine->game->adpcm_samples : nullptr;
  adpcm.built_triggers.clear();
  if (config->build_triggers) {
    // One entry more than the callback is told about, so a callback that fills all 256 still
    // leaves a zero length to end the search.
    adpcm.built_triggers.assign(TRIGGER_LIST_SIZE + 1, AdpcmTrigger{});
    config->build_triggers(config, adpcm.built_triggers.data(), TRIGGER_LIST_SIZE);
    adpcm.built_triggers.back() = AdpcmTrigger{};  // the list always ends
  }
  const int first = allocate_play_channels(config->channel_count);
  if (first < 0) return 1;
  const int frame_rate = frame_buffer_frame_rate();
  // Whole samples per frame, so the rate handed over can be lower than the one asked for: 8000 Hz
  // at 60 frames gives 133 samples and 7980 Hz. With sound off it is 0 and the buffers stay empty.
  adpcm.samples_per_frame = sound_on() ? config->frequency / frame_rate : 0;
  adpcm.effective_rate = adpcm.samples_per_frame * frame_rate;
  // All eight channels are reset, so those beyond the count keep host channel -1 and no buffer.
  for (int i = 0; i < ADPCM_MAX_CHANNELS; ++i) {
    AdpcmChannel& ch = adpcm.channels[i];
    ch = AdpcmChannel{};
    if (i >= config->channel_count) continue;
    ch.host_channel = first + i;
    ch.channel_volume = config->volume[i];
    ch.buffer.assign(static_cast<size_t>(std::max(adpcm.samples_per_frame, 0)), 0);
  }
  return 0;
}

void ADPCM_sound_teardown() {
  timer_release(adpcm.msm_timer);
  adpcm.msm_timer = TimerHandle{};
  adpcm.built_triggers.clear();
  for (AdpcmChannel& ch : adpcm.channels) ch = AdpcmChannel{};
  for (auto& ring : adpcm.rings) ring.clear();
  // With the counts at zero, later calls that check a channel or chip number stop at that check.
  adpcm.config.channel_count = 0;
  adpcm.oki.chip_count = 0;
  adpcm.msm.chip_count = 0;
}

void ADPCM_sound_each_frame() {
  if (!sound_on()) return;
  for (int i = 0; i < adpcm.config.channel_count; ++i) {
    AdpcmChannel& ch = adpcm.channels[i];
    render_channel(ch, adpcm.samples_per_frame);
    frame_buffer_hand_over(ch.host_channel, ch.buffer.data(), adpcm.samples_per_frame, wide_output() ? 16 : 8,
                           adpcm.effective_rate, ch.channel_volume);
    // Only the write position restarts; the decoder state carries over, so a sound continues
    // across frames.
    ch.position = 0;
  }
}

int ADPCM_first_host_channel() { return adpcm.config.channel_count > 0 ? adpcm.channels[0].host_channel : -1; }

void ADPCM_trigger(int channel, int trigger) {
  if (!sound_on()) return;
  AdpcmChannel* ch = channel_checked(channel, "ADPCM_trigger");
  if (!ch) return;
  AdpcmTrigger scratch{};
  const AdpcmTrigger* entry = find_trigger(trigger, scratch);
  if (!entry) {
    log_write("warning: ADPCM_trigger() called with unknown trigger = %08x\n", static_cast<unsigned>(trigger));
    return;
  }
  start_sample(*ch, adpcm.config.region, entry->offset, entry->length);
}

void ADPCM_trigger_offset(int channel, int offset, int length) {
  if (!sound_on()) return;
  if (AdpcmChannel* ch = channel_checked(channel, "ADPCM_trigger")) start_sample(*ch, adpcm.config.region, offset, length);
}

void ADPCM_setvol(int channel, int volume) {
  if (!sound_on()) return;
  if (AdpcmChannel* ch = channel_checked(channel, "ADPCM_setvol")) {
    // One volume goes out with the whole buffer at the frame's end, so a change also applies to
    // samples already rendered in this frame.
    ch->channel_volume = volume;
    render_to_now(*ch);
  }
}

void ADPCM_stop(int channel) {
  if (!sound_on()) return;
  if (AdpcmChannel* ch = channel_checked(channel, "ADPCM_stop")) {
    // Rendering comes before the flag is cleared; otherwise the time since the last rendering
    // would come out as silence.
    render_to_now(*ch);
    ch->playing = 0;
  }
}

int ADPCM_playing(int channel) {
  if (!sound_on()) return 0;
  AdpcmChannel* ch = channel_checked(channel, "ADPCM_playing");
  if (!ch) return 0;
  // The playing flag drops only when the decoder passes the last nibble, so the channel must be
  // brought up to date before it is read.
  render_to_now(*ch);
  return ch->playing ? 1 : 0;
}

// ---- OKIM6295 ---------------------------------------------------------------

int OKIM6295_sound_setup(const OkiConfig* config) {
  if (!config || config->chip_count < 0 || config->chip_count > OKIM6295_MAX_CHIPS) {
    log_write("OKIM6295 start: %d chips asked for, at most %d served\n", config ? config->chip_count : 0,
              OKIM6295_MAX_CHIPS);
    return 1;
  }
  // Voice v of chip c is channel 4 * c + v, and the four voices of a chip share its volume. The
  // region here is the first chip's; phrases use the region of their own chip.
  AdpcmConfig players{.channel_count = 4 * config->chip_count, .frequency = config->frequency,
                      .region = config->region[0], .build_triggers = nullptr, .volume = {}};
  for (int c = 0; c < config->chip_count; ++c)
    for (int v = 0; v < 4; ++v) players.volume[4 * c + v] = config->volume[c];
  adpcm.oki = *config;
  adpcm.pending_phrase[0] = adpcm.pending_phrase[1] = -1;
  return ADPCM_sound_setup(&players);
}

void OKIM6295_sound_teardown() { ADPCM_sound_teardown(); }
void OKIM6295_sound_each_frame() { ADPCM_sound_each_frame(); }

namespace {

uint32_t read_be24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// Starts one voice on a phrase of the chip's own region; a phrase whose
// table entry or start lies outside the region is refused, its end clipped.
void oki_start_phrase(int chip, AdpcmChannel& voice, int phrase) {
  const std::span<uint8_t> rom = sound_region(adpcm.oki.region[chip]);
  const size_t entry = 8 * static_cast<size_t>(phrase);
  // Entries are 8 bytes apart and 6 of them are read: phrase 3 has its start at bytes 24 to 26 and
  // its stop at 27 to 29.
  if (entry + 6 > rom.size()) {
    log_write("OKIM6295 #%d: phrase %d lies outside the sample ROM\n", chip, phrase);
    return;
  }
  const uint32_t start = read_be24(&rom[entry]), stop = read_be24(&rom[entry + 3]);
  if (start >= rom.size() || stop < start) {
    log_write("OKIM6295 #%d: phrase %d runs from %06x to %06x, outside the sample ROM\n", chip, phrase, start, stop);
    return;
  }
  // The stop address is inclusive: 0x400 to 0x4ff is 256 bytes and passes a length of 512.
  // Addresses of 24 bits keep the doubled value within an int.
  start_sample(voice, adpcm.oki.region[chip], static_cast<int>(start), static_cast<int>(2 * (stop - start + 1)));
}

}  // namespace

// A start takes two bytes: bit 7 set selects a phrase, then the high four bits of the next byte
// pick the voices. 0x85 followed by 0x20 starts phrase 5 on voice 1. With no phrase waiting, a
// byte without bit 7 stops voices through bits 3 to 6, so 0x18 stops voices 0 and 1.
void OKIM6295_data_w(int chip, int data) {
  if (chip < 0 || chip >= adpcm.oki.chip_count) {
    log_write("error: OKIM6295_data_w() called with chip = %d, but only %d chips allocated\n", chip,
              adpcm.oki.chip_count);
    return;
  }
  if (!sound_on()) return;
  int& pending = adpcm.pending_phrase[chip];
  if (pending < 0) {
    if (data & 0x80) {
      pending = data & 0x7f;
      return;
    }
    for (int v = 0; v < 4; ++v) {
      if (!(data & (0x08 << v))) continue;
      AdpcmChannel& voice = adpcm.channels[4 * chip + v];
      render_to_now(voice);
      voice.playing = 0;
    }
    return;
  }
  for (int v = 0; v < 4; ++v)
    if (data & (0x10 << v)) oki_start_phrase(chip, adpcm.channels[4 * chip + v], pending);
  // Cleared even if no voice was picked or the phrase was refused, so the next byte is read as a
  // new command.
  pending = -1;
}

// Returns one bit per playing voice, bit 0 for voice 0. Each voice is rendered first so that one
// whose sample has run out reads as idle; a bad chip number reads as all four busy.
int OKIM6295_status_r(int chip) {
  if (chip < 0 || chip >= adpcm.oki.chip_count) {
    log_write("error: OKIM6295_status_r() called with chip = %d, but only %d chips allocated\n", chip,
              adpcm.oki.chip_count);
    return 15;
  }
  int status = 0;
  for (int v = 0; v < 4; ++v) {
    AdpcmChannel& voice = adpcm.channels[4 * chip + v];
    render_to_now(voice);
    if (voice.playing) status |= 1 << v;
  }
  return status;
}

void OKIM6295_0_command_w(int, int data) { OKIM6295_data_w(0, data); }
void OKIM6295_1_command_w(int, int data) { OKIM6295_data_w(1, data); }
int OKIM6295_0_voices_r(int) { return OKIM6295_status_r(0); }
int OKIM6295_1_voices_r(int) { return OKIM6295_status_r(1); }

// ---- MSM5205 ----------------------------------------------------------------

int MSM5205_sound_setup(const MsmConfig* config) {
  // A positive frequency is required because the timer period below divides by it.
  if (!config || config->chip_count < 0 || config->chip_count > MSM5205_MAX_CHIPS || config->frequency <= 0) {
    log_write("MSM5205 start: %d chips at %d Hz not served\n", config ? config->chip_count : 0,
              config ? config->frequency : 0);
    return 1;
  }
  AdpcmConfig players{.channel_count = config->chip_count, .frequency = config->frequency, .region = 0,
                      .build_triggers = nullptr, .volume = {}};
  for (int c = 0; c < config->chip_count; ++c) players.volume[c] = config->volume[c];
  adpcm.msm = *config;
  adpcm.msm_timer = TimerHandle{};  // a handle left from an earlier run is forgotten, never released
  if (ADPCM_sound_setup(&players) != 0) return 1;
  if (config->sample_callback) {
    adpcm.msm_timer = timer_start_periodic(1.0 / config->frequency, 0, config->sample_callback);
    if (!adpcm.msm_timer) return 1;
  }
  // The smallest power of two not below the frequency, so that size - 1 works as a wrap mask. At
  // 8000 Hz it is 8192 bytes, or 16384 nibbles, about two seconds of sound.
  int ring_size = 1;
  while (ring_size < config->frequency) ring_size <<= 1;
  for (int c = 0; c < config->chip_count; ++c) {
    adpcm.rings[c].assign(static_cast<size_t>(ring_size), 0);
    // Must follow ADPCM_sound_setup, which resets every channel and would drop the ring pointer
    // and mask.
    adpcm.channels[c].ring = adpcm.rings[c].data();
    adpcm.channels[c].mask = ring_size - 1;
  }
  return 0;
}

void MSM5205_sound_teardown() { ADPCM_sound_teardown(); }
void MSM5205_sound_each_frame() { ADPCM_sound_each_frame(); }

// Zero starts the voice with an empty ring and a fresh decoder, nonzero stops it; repeating the
// current level changes nothing. Both changes render first, so they take effect at the present
// moment of the frame.
void MSM5205_reset_w(int chip, int reset) {
  if (chip < 0 || chip >= adpcm.msm.chip_count) {
    log_write("error: MSM5205_reset_w() called with chip = %d, but only %d chips allocated\n", chip,
              adpcm.msm.chip_count);
    return;
  }
  AdpcmChannel& voice = adpcm.channels[chip];
  if (!voice.playing && reset == 0) {
    render_to_now(voice);
    voice.playing = 1;
    voice.base = voice.ring;
    voice.nibble = 0;
    voice.end = 0;
    voice.signal = -2;
    voice.step = 0;
  } else if (voice.playing && reset != 0) {
    render_to_now(voice);
    voice.playing = 0;
  }
}

void MSM5205_data_w(int chip, int data) {
  if (chip < 0 || chip >= adpcm.msm.chip_count) return;
  AdpcmChannel& voice = adpcm.channels[chip];
  if (!voice.playing || !voice.ring) return;
  // Fills the time already passed from the old ring contents, so the new nibble is heard from now
  // on and not earlier.
  render_to_now(voice);
  uint8_t& byte = voice.ring[(voice.end / 2) & voice.mask];
  // The first nibble of a pair goes into the high half and clears the low one, the second fills
  // the low half: writing 5 and then 10 leaves 0x50, then 0x5a.
  if (voice.end & 1)
    byte = static_cast<uint8_t>((byte & 0xf0) | (data & 0x0f));
  else
    byte = static_cast<uint8_t>((data & 0x0f) << 4);
  // Counting the nibble after it is stored is what lets render_channel play it.
  ++voice.end;
}
