// Namco wave sound generator. A voice keeps the byte offset of its waveform
// in the source; the renderer reads the source through bounds that the
// machine's areas and the region give, so a bad waveform number is silent.
#include "sound/namco.h"

#include <algorithm>
#include <span>
#include <vector>

#include "driver.h"
#include "log.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"

// These areas belong to the machine and are not touched by setup's reset, so they may be supplied
// before or after it.
uint8_t* namco_soundregs = nullptr;
int namco_soundregs_size = 0;
uint8_t* namco_wavedata = nullptr;
int namco_wavedata_size = 0;

namespace {

constexpr int WAVE_STEPS = 32;

struct NamcoVoice {
  int frequency = 0;
  // Phase of the waveform: bits 15-19 select the step. It wraps at 32 bits, a whole number of
  // waveforms, so the wrap is not heard.
  uint32_t counter = 0;
  int volume = 0;
  int volume_right = 0;
  int wave = 0;  // byte offset of the waveform in the source
};

struct NamcoState {
  NamcoConfig config{};
  int channel = -1;
  int sample_bits = 8;
  int voice_count = 0;
  int sample_mode = 1;  // 1: a step per byte (region), 2: two steps per byte (wave RAM)
  int enabled = 0;
  bool started = false;
  // Each half holds `sample_rate` entries, the longest chunk the renderer mixes at once.
  std::vector<int> sums;     // left, then right
  std::vector<int> clip;     // centred on index voices * 128
  NamcoVoice voices[NAMCO_MAX_VOICES];
};
NamcoState namco;

// Looked up on each render, so wave RAM that arrives after setup is used. An empty span makes
// every voice silent.
std::span<const uint8_t> wave_source() {
  if (namco.config.region < 0) {
    if (!namco_wavedata || namco_wavedata_size <= 0) return {};
    return {namco_wavedata, static_cast<size_t>(namco_wavedata_size)};
  }
  return sound_region(namco.config.region);
}

bool registers_ready() { return namco.started && namco_soundregs && namco_soundregs_size > 0; }

// A register beyond the area reads as 0, so an area too short for all voices leaves the missing
// volumes at 0.
int reg(int index) { return index >= 0 && index < namco_soundregs_size ? namco_soundregs[index] : 0; }

void store_register(int offset, int value) {
  if (offset >= 0 && offset < namco_soundregs_size) namco_soundregs[offset] = static_cast<uint8_t>(value);
}

// Scales a mixed sum to an output sample, once for each possible sum. With 3 voices and gain 16, a
// sum of 105 gives 8960 in 16 bits and 35 in 8 bits.
void build_clip_table() {
  // A voice adds between -8 * 15 = -120 and 7 * 15 = 105, so 128 entries a side per voice keep
  // every sum inside the table.
  const int v = namco.voice_count, half = v * 128;
  namco.clip.assign(static_cast<size_t>(2 * half), 0);
  for (int i = 0; i < half; ++i) {
    int value = namco.sample_bits == 16 ? 16 * i * namco.config.gain / v : i * namco.config.gain / (v * 16);
    value = std::min(value, namco.sample_bits == 16 ? 32767 : 127);
    namco.clip[static_cast<size_t>(half + i)] = value;
    namco.clip[static_cast<size_t>(half - i)] = -value;
  }
}

// Adds count samples of one voice at `volume` to `sums`.
void add_voice(NamcoVoice& voice, int volume, int* sums, int count, std::span<const uint8_t> source,
               bool advance) {
  const size_t wave_bytes = WAVE_STEPS / static_cast<size_t>(namco.sample_mode);
  // The whole waveform must fit, 32 bytes in a region or 16 in wave RAM; this one test covers all
  // reads in the loop below.
  const bool valid = static_cast<size_t>(voice.wave) + wave_bytes <= source.size();
  uint32_t counter = voice.counter;
  for (int n = 0; n < count; ++n) {
    counter += static_cast<uint32_t>(voice.frequency);
    // A voice without a valid waveform still advances its phase.
    if (!valid) continue;
    // A frequency of 0x8000 moves one step per sample, so the waveform repeats every 32 samples.
    const int step = (counter >> 15) & 31;
    int value;
    if (namco.sample_mode == 1) {
      value = source[static_cast<size_t>(voice.wave + step)] & 15;
    } else {
      const int byte = source[static_cast<size_t>(voice.wave + step / 2)];
      // Even steps take the high nibble: the byte 0x3a plays as 3, then 10, which become -5 and 2
      // around the centre of 8.
      value = (step & 1) ? byte & 15 : byte >> 4;
    }
    sums[n] += (value - 8) * volume;
  }
  // The stereo renderer adds a voice twice from the same phase; only its second call may store the
  // counter, or the right side would run ahead of the left.
  if (advance) voice.counter = counter;
}

template <typename Sample>
void emit(void* buffer, const int* sums, int count) {
  auto* out = static_cast<Sample*>(buffer);
  const int centre = namco.voice_count * 128;
  for (int n = 0; n < count; ++n) out[n] = static_cast<Sample>(namco.clip[static_cast<size_t>(centre + sums[n])]);
}

void render(void** buffers, int outputs, int count) {
  const size_t width = namco.sample_bits == 16 ? 2 : 1;
  // The clip table is empty before setup has built it and after teardown. Silence here leaves the
  // counters alone, so voices resume at their old phase when enabled again.
  if (!namco.enabled || namco.clip.empty()) {
    for (int o = 0; o < outputs; ++o) std::fill_n(static_cast<uint8_t*>(buffers[o]), count * width, 0);
    return;
  }
  const std::span<const uint8_t> source = wave_source();
  // `sums` has room for this many samples per side; a longer request is mixed in several chunks.
  const int chunk_max = namco.config.sample_rate;
  for (int done = 0; done < count;) {
    const int chunk = std::min(count - done, chunk_max);
    int* left = namco.sums.data();
    int* right = left + chunk_max;
    std::fill_n(left, chunk, 0);
    if (outputs == 2) std::fill_n(right, chunk, 0);
    for (int i = 0; i < namco.voice_count; ++i) {
      NamcoVoice& v = namco.voices[i];
      // A voice with no frequency or no volume is skipped whole, so its phase stands still until
      // it sounds again.
      if (v.frequency == 0) continue;
      if (outputs == 1) {
        if (v.volume) add_voice(v, v.volume, left, chunk, source, true);
      } else if (v.volume || v.volume_right) {
        add_voice(v, v.volume, left, chunk, source, false);
        add_voice(v, v.volume_right, right, chunk, source, true);
      }
    }
    for (int o = 0; o < outputs; ++o) {
      void* at = static_cast<uint8_t*>(buffers[o]) + done * width;
      if (namco.sample_bits == 16)
        emit<int16_t>(at, o ? right : left, chunk);
      else
        emit<int8_t>(at, o ? right : left, chunk);
    }
    done += chunk;
  }
}

enum class Layout { Nibble, Byte, Stereo };

// Derives all voices from the register area after each write, so the order in which a voice's
// registers arrive does not matter. The layout is that of the write function used.
void recompute_voices(Layout layout) {
  for (int k = 0; k < namco.voice_count; ++k) {
    NamcoVoice& v = namco.voices[k];
    int number = 0;
    switch (layout) {
      case Layout::Nibble: {
        // Frequency and volume are five registers per voice from 0x11 up, the waveform number is
        // at 5, 10, 15 and so on. For the first voice, registers 0x10-0x14 holding 1, 2, 3, 4, 5
        // give 0x54321.
        const int b = 5 * k;
        // The first voice has a fifth, lowest frequency nibble (register 0x10).
        v.frequency = 65536 * reg(b + 0x14) + 4096 * reg(b + 0x13) + 256 * reg(b + 0x12) + 16 * reg(b + 0x11) +
                      (k == 0 ? reg(0x10) : 0);
        v.volume = reg(b + 0x15) & 15;
        number = reg(b + 5) & 7;
        v.wave = number * WAVE_STEPS;
        break;
      }
      case Layout::Byte: {
        // Bytes 4, 5 and 6 run from low to high, and byte 6 also holds the waveform number: 0x34,
        // 0x12, 0x25 give frequency 0x51234 and waveform 2, at offset 64.
        const int b = 8 * k;
        v.frequency = 65536 * (reg(b + 6) & 15) + 256 * reg(b + 5) + reg(b + 4);
        v.volume = reg(b + 3) & 15;
        number = (reg(b + 6) >> 4) & 7;
        v.wave = number * WAVE_STEPS;
        break;
      }
      case Layout::Stereo: {
        // Here the high byte comes first: bytes 1, 2 and 3 holding 0xa1, 0x23, 0x45 give frequency
        // 0x12345 and waveform 10.
        const int b = 8 * k;
        v.frequency = 65536 * (reg(b + 1) & 15) + 256 * reg(b + 2) + reg(b + 3);
        v.volume = reg(b) & 15;
        v.volume_right = reg(b + 4) & 15;
        number = reg(b + 1) >> 4;
        // Wave RAM packs two steps per byte, so waveform 10 starts at 160 there, and at 320 in a
        // region.
        v.wave = number * (WAVE_STEPS / namco.sample_mode);
        break;
      }
    }
  }
}

void write_register(Layout layout, int offset, int value) {
  if (!registers_ready()) {
    log_write("Namco sound: register %02x written before the machine supplied the registers\n", offset);
    return;
  }
  // The stream is brought up to now with the old voices before the register changes. An offset
  // outside the area stores nothing.
  stream_channel_catch_up(namco.channel, 0);
  store_register(offset, value);
  recompute_voices(layout);
}

}  // namespace

int namco_sound_setup(const NamcoConfig* config) {
  if (!config || config->voices < 1 || config->voices > NAMCO_MAX_VOICES || config->sample_rate <= 0) return 1;
  // Clears voices and phases from an earlier run. The voices then stay at 0 until the first
  // register write, even if the register area already holds values.
  namco = NamcoState{};
  namco.config = *config;
  namco.sample_bits = Machine->sample_bits == 16 ? 16 : 8;
  namco.voice_count = config->voices;
  if (config->stereo) {
    const char* names[2] = {"NAMCO sound left", "NAMCO sound right"};
    namco.channel = stream_channel_create_multi(2, names, config->sample_rate, namco.sample_bits, 0,
                                                namco_render_stereo);
    if (namco.channel < 0) return 1;
    for (int o = 0; o < 2; ++o) {
      stream_channel_set_volume(namco.channel + o, config->volume);
      stream_channel_set_pan(namco.channel + o, o + 1);
    }
  } else {
    namco.channel = stream_channel_create("NAMCO sound", config->sample_rate, namco.sample_bits, 0, namco_render_mono);
    if (namco.channel < 0) return 1;
    stream_channel_set_volume(namco.channel, config->volume);
  }
  // Both halves are allocated in mono too, since the renderer always computes the right half's
  // address.
  namco.sums.assign(2 * static_cast<size_t>(config->sample_rate), 0);
  build_clip_table();
  namco.sample_mode = config->region < 0 ? 2 : 1;
  // Missing areas are only logged, and setup still succeeds.
  if (config->region < 0 && !namco_wavedata)
    log_write("Namco sound: no wave RAM supplied; the voices stay silent\n");
  else if (config->region >= 0 && sound_region(config->region).empty())
    log_write("Namco sound: waveform region %d is missing; the voices stay silent\n", config->region);
  if (!namco_soundregs || namco_soundregs_size <= 0)
    log_write("Namco sound: no sound registers supplied; register writes are ignored\n");
  namco.enabled = 1;
  // Set last: until then register writes are refused and no catch-up is asked for.
  namco.started = true;
  return 0;
}

// The emptied clip table makes a later render call silent, and clearing `started` stops writes
// from catching up the stream. The channel number is kept.
void namco_sound_teardown() {
  namco.sums.clear();
  namco.clip.clear();
  namco.started = false;
}

void namco_sound_each_frame() {}

void namco_sound_enable_w(int, int data) { namco_sound_enable(data); }
void namco_sound_enable(int data) {
  // The time before the switch is rendered with the old state, so sound starts or stops at the
  // right sample.
  if (namco.started) stream_channel_catch_up(namco.channel, 0);
  namco.enabled = data;
}

// Only the low four bits are stored, which the frequency sum relies on: each register must be a
// single nibble.
void namco_nibble_regs_w(int offset, int data) { write_register(Layout::Nibble, offset, data & 0x0f); }
void namco_byte_regs_w(int offset, int data) { write_register(Layout::Byte, offset, data); }

void namcos1_sound_w(int offset, int data) {
  if (offset >= NAMCO_REGISTERS) {
    log_write("NAMCOS1 sound: Attempting to write past the 64 registers segment\n");
    return;
  }
  write_register(Layout::Stereo, offset, data);
}

void namcos1_wavedata_w(int offset, int data) {
  if (!namco_wavedata || offset < 0 || offset >= namco_wavedata_size) return;
  // Samples already due must still read the old waveform. Before setup the byte is stored without
  // a catch-up.
  if (namco.started) stream_channel_catch_up(namco.channel, 0);
  namco_wavedata[offset] = static_cast<uint8_t>(data);
}

int namcos1_wavedata_r(int offset) {
  return namco_wavedata && offset >= 0 && offset < namco_wavedata_size ? namco_wavedata[offset] : 0;
}

// reg() checks only the index, so the null area is tested here.
int namcos1_sound_r(int offset) { return namco_soundregs ? reg(offset) : 0; }

void namco_render_mono(int, void* buffer, int count) {
  void* buffers[1] = {buffer};
  render(buffers, 1, count);
}

void namco_render_stereo(int, void** buffers, int count) { render(buffers, 2, count); }

int namco_stream_channel() { return namco.channel; }
// Voices beyond the configured count read 0, as they are never computed.
int namco_voice_frequency(int voice) {
  return voice >= 0 && voice < NAMCO_MAX_VOICES ? namco.voices[voice].frequency : 0;
}
