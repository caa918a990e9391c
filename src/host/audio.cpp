#include "host/audio.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/present.h"
#include "host/profiler.h"
#include "machine/lifecycle.h"

namespace {

// ---------------------------------------------------------------------------
// The audio library: devices, samples, voices, master volume.

constexpr int FORMAT_16BIT = 1;
constexpr int FORMAT_STEREO = 0x100;
constexpr int SAMPLE_16BIT = 1;
constexpr int SAMPLE_LOOPED = 16;

struct AudioSample {
  std::vector<uint8_t> data;   // signed samples as handed in
  SAMPLE* handle = nullptr;    // the game library's copy (unsigned)
  int length = 0;              // bytes
  int loop_start = 0, loop_end = 0;
  int rate = 0;
  int format = 0;
  int bytes_per_sample() const { return (format & SAMPLE_16BIT) ? 2 : 1; }
};

struct Voice {
  bool created = false;
  AudioSample* sample = nullptr;
  double position = 0;         // in samples
  int rate = 0;
  int volume = 0;              // 0..64
  int pan = 128;
  bool playing = false;
  int library_voice = -1;
};

struct Device {
  int id = AUDIO_DEVICE_NONE;
  int rate = 0;
  int format = 0;
  bool open = false;
  uint64_t last_clock = 0;
  std::FILE* wav = nullptr;
  uint32_t wav_bytes = 0;
};

Device device;
Voice voice_table[AUDIO_VOICES];
bool voices_open = false;
int library_master = 256;
bool library_started = false;
std::string wav_path;
int samples_created = 0;

bool channels_stereo() { return (device.format & FORMAT_STEREO) != 0; }

void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

void wav_write_header() {
  int channels = channels_stereo() ? 2 : 1;
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                   1, 0, uint8_t(channels), 0};
  put_le32(h + 4, 36 + device.wav_bytes);
  put_le32(h + 24, uint32_t(device.rate));
  put_le32(h + 28, uint32_t(device.rate * channels * 2));
  h[32] = uint8_t(channels * 2);
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  put_le32(h + 40, device.wav_bytes);
  std::fseek(device.wav, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, device.wav);
  std::fseek(device.wav, 0, SEEK_END);
}

int sample_at(const AudioSample& s, int index) {
  if (s.format & SAMPLE_16BIT) {
    int16_t v;
    std::memcpy(&v, &s.data[size_t(index) * 2], 2);
    return v;
  }
  return int(int8_t(s.data[size_t(index)])) * 256;
}

// Moves a voice on by `count` samples of its own; stops it at the end of a
// sample that does not loop.
void voice_advance(Voice& v, double count) {
  const AudioSample& s = *v.sample;
  int total = s.length / s.bytes_per_sample();
  v.position += count;
  if (s.format & SAMPLE_LOOPED) {
    double start = s.loop_start / s.bytes_per_sample(), end = s.loop_end / s.bytes_per_sample();
    if (end > start && v.position >= end) v.position = start + std::fmod(v.position - start, end - start);
    if (end <= start && v.position >= total) v.playing = false;
  } else if (v.position >= total) {
    v.position = total;
    v.playing = false;
  }
}

// The WAV writer mixes `count` output samples of every playing voice.
void soft_mix(int count) {
  int channels = channels_stereo() ? 2 : 1;
  std::vector<int16_t> out(size_t(count) * channels);
  std::vector<int32_t> mix(size_t(count) * channels, 0);
  for (Voice& v : voice_table) {
    if (!v.playing || !v.sample || v.sample->length <= 0) continue;
    double step = double(v.rate) / device.rate;
    int left = v.pan <= 128 ? 256 : (255 - v.pan) * 2;
    int right = v.pan >= 128 ? 256 : v.pan * 2;
    for (int i = 0; i < count && v.playing; ++i) {
      int value = sample_at(*v.sample, int(v.position)) * v.volume / 64;
      if (channels == 2) {
        mix[size_t(i) * 2] += value * left / 256;
        mix[size_t(i) * 2 + 1] += value * right / 256;
      } else {
        mix[size_t(i)] += value;
      }
      voice_advance(v, step);
    }
  }
  for (size_t i = 0; i < mix.size(); ++i)
    out[i] = int16_t(std::clamp(mix[i] * library_master / 256, -32768, 32767));
  if (device.wav) {
    device.wav_bytes += uint32_t(std::fwrite(out.data(), 2, out.size(), device.wav) * 2);
  }
}

void silent_advance() {
  uint64_t now = host_clock_ticks();
  uint64_t elapsed = now - device.last_clock;
  uint64_t count = elapsed * uint64_t(device.rate) / HOST_CLOCKS_PER_SEC;
  if (count == 0) return;
  device.last_clock += count * HOST_CLOCKS_PER_SEC / uint64_t(device.rate);
  for (Voice& v : voice_table)
    if (v.playing && v.sample && v.sample->length > 0) voice_advance(v, double(count) * v.rate / device.rate);
}

bool digital_available() { return system_driver != nullptr; }

// Copies part of a sample into the game library's unsigned copy.
void library_sample_copy(AudioSample& s, int offset, int length) {
  if (!s.handle) return;
  if (s.format & SAMPLE_16BIT) {
    auto* dst = static_cast<uint16_t*>(s.handle->data);
    for (int i = offset / 2; i < (offset + length) / 2; ++i) {
      int16_t v;
      std::memcpy(&v, &s.data[size_t(i) * 2], 2);
      dst[i] = uint16_t(v) ^ 0x8000;
    }
  } else {
    auto* dst = static_cast<uint8_t*>(s.handle->data);
    for (int i = offset; i < offset + length; ++i) dst[i] = s.data[size_t(i)] ^ 0x80;
  }
}

int audiolib_start() {
  library_started = true;
  return 0;
}

int audiolib_device_open(int id, int format, int rate) {
  device = Device{};
  device.id = id;
  device.rate = rate;
  device.format = format;
  switch (id) {
    case AUDIO_DEVICE_DIGITAL: {
      if (!digital_available()) return 1;
      char config[64];
      int n = std::snprintf(config, sizeof config, "[sound]\nsound_freq = %d\n", rate);
      push_config_state();
      set_config_data(config, n);
      int failed = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
      pop_config_state();
      if (failed) return 1;
      // Autodetection settles for the library's "no sound" driver, whose
      // voices never move: that is no device to play on.
      if (!digi_driver || digi_driver->id == DIGI_NONE) {
        remove_sound();
        return 1;
      }
      break;
    }
    case AUDIO_DEVICE_SILENT:
      device.last_clock = host_clock_ticks();
      break;
    case AUDIO_DEVICE_WAV:
      if (wav_path.empty()) return 1;
      device.wav = std::fopen(wav_path.c_str(), "wb");
      if (!device.wav) return 1;
      wav_write_header();
      break;
    default:
      return 1;
  }
  device.open = true;
  return 0;
}

void audiolib_device_close() {
  if (!device.open) return;
  if (device.id == AUDIO_DEVICE_DIGITAL) remove_sound();
  if (device.wav) {
    wav_write_header();
    std::fclose(device.wav);
  }
  device = Device{};
}

// Mixes (or, for the devices that play by themselves, lets pass) up to
// `count` samples of output.
void audiolib_device_update(int count) {
  if (!device.open) return;
  switch (device.id) {
    case AUDIO_DEVICE_WAV:
      if (count > 0) soft_mix(std::min(count, device.rate));
      break;
    case AUDIO_DEVICE_SILENT:
      silent_advance();
      std::this_thread::yield();
      break;
    case AUDIO_DEVICE_DIGITAL:
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      break;
  }
}

int audiolib_voices_open() {
  voices_open = true;
  return 0;
}

int audiolib_voice_create(int v) {
  voice_table[v] = Voice{};
  voice_table[v].created = true;
  return 0;
}

void audiolib_voice_stop(int v) {
  Voice& voice = voice_table[v];
  voice.playing = false;
  if (voice.library_voice >= 0) voice_stop(voice.library_voice);
}

void audiolib_voice_destroy(int v) {
  Voice& voice = voice_table[v];
  if (voice.library_voice >= 0) deallocate_voice(voice.library_voice);
  voice = Voice{};
}

void audiolib_voices_close() { voices_open = false; }

std::unique_ptr<AudioSample> audiolib_sample_create(int length, int loop_start, int loop_end, int rate, int format) {
  auto s = std::make_unique<AudioSample>();
  s->data.assign(size_t(length), 0);
  s->length = length;
  s->loop_start = loop_start;
  s->loop_end = loop_end;
  s->rate = rate;
  s->format = format;
  if (device.id == AUDIO_DEVICE_DIGITAL) {
    s->handle = create_sample((format & SAMPLE_16BIT) ? 16 : 8, 0, rate, length / s->bytes_per_sample());
    if (!s->handle) return nullptr;
    s->handle->loop_start = unsigned(loop_start / s->bytes_per_sample());
    s->handle->loop_end = unsigned(loop_end / s->bytes_per_sample());
  }
  ++samples_created;
  return s;
}

void audiolib_sample_destroy(AudioSample* s) {
  if (s && s->handle) destroy_sample(s->handle);
  if (s) s->handle = nullptr;
}

void audiolib_sample_write(AudioSample* s, int offset, int length) { library_sample_copy(*s, offset, length); }

void audiolib_voice_attach(int v, AudioSample* s) {
  Voice& voice = voice_table[v];
  voice.sample = s;
  voice.position = 0;
  voice.playing = false;
  if (device.id == AUDIO_DEVICE_DIGITAL && s->handle) {
    if (voice.library_voice >= 0)
      reallocate_voice(voice.library_voice, s->handle);
    else
      voice.library_voice = allocate_voice(s->handle);
    if (voice.library_voice >= 0)
      voice_set_playmode(voice.library_voice, (s->format & SAMPLE_LOOPED) ? PLAYMODE_LOOP : PLAYMODE_PLAY);
  }
}

void audiolib_voice_start(int v) {
  Voice& voice = voice_table[v];
  if (!voice.sample) return;
  voice.playing = true;
  if (voice.library_voice >= 0) voice_start(voice.library_voice);
}

void audiolib_voice_set_rate(int v, int rate) {
  rate = std::max(rate, 0);
  voice_table[v].rate = rate;
  if (voice_table[v].library_voice >= 0) voice_set_frequency(voice_table[v].library_voice, rate);
}

void audiolib_voice_set_volume(int v, int volume) {
  voice_table[v].volume = std::clamp(volume, 0, 64);
  if (voice_table[v].library_voice >= 0)
    voice_set_volume(voice_table[v].library_voice, std::min(255, voice_table[v].volume * 4));
}

void audiolib_voice_set_pan(int v, int pan) {
  voice_table[v].pan = std::clamp(pan, 0, 255);
  if (voice_table[v].library_voice >= 0) voice_set_pan(voice_table[v].library_voice, voice_table[v].pan);
}

// Play position in bytes of the attached sample.
int audiolib_voice_position(int v) {
  const Voice& voice = voice_table[v];
  if (!voice.sample) return 0;
  if (voice.library_voice >= 0) {
    int p = voice_get_position(voice.library_voice);
    return p < 0 ? 0 : p * voice.sample->bytes_per_sample();
  }
  return int(voice.position) * voice.sample->bytes_per_sample();
}

int audiolib_voice_status(int v) {
  const Voice& voice = voice_table[v];
  if (voice.library_voice >= 0) return voice_get_position(voice.library_voice) < 0 ? 1 : 0;
  return voice.playing ? 0 : 1;
}

void audiolib_mixer_set_master(int volume) {
  library_master = std::clamp(volume, 0, 256);
  if (device.id == AUDIO_DEVICE_DIGITAL && device.open) set_volume(std::min(255, library_master), -1);
}

// ---------------------------------------------------------------------------
// The output.

struct StreamEntry {
  const uint8_t* data = nullptr;
  int length = 0;
  int frequency = 0, volume = 0, pan = 0, bits = 8;
};

std::unique_ptr<AudioSample> waves[AUDIO_VOICES];
int nominal_rate = 0;
int stream_started[AUDIO_VOICES];
int stream_third[AUDIO_VOICES];
StreamEntry stream_queue[AUDIO_VOICES];
int stream_written = 0;
int attenuation_db = 0;
int master_gain = 256;
bool long_frame_logged = false;
// Passes of the pacing loop without any play position moving before it
// stops waiting.
constexpr int STALLED_PASSES = 1000;

bool sound_on() { return Machine->sample_rate != 0 && device.open; }
bool channel_ok(int channel) { return channel >= 0 && channel < AUDIO_VOICES; }

int frame_rate() {
  return (Machine->machine && Machine->machine->frame_rate > 0) ? Machine->machine->frame_rate : 60;
}

int volume_rule(int volume) {
  if (volume > 100) volume = volume * 25 / 255;
  return std::max(volume, 0);
}

// Voice rates keep their pitch when the card runs faster or slower than
// the rate it was opened with; kept to what a voice can play.
int voice_rate(int frequency) {
  double rate = Machine->sample_rate > 0 ? double(nominal_rate) * frequency / Machine->sample_rate : frequency;
  return int(std::clamp(rate, 0.0, 10000000.0));
}

void drop_wave(int channel) {
  if (!waves[channel]) return;
  audiolib_voice_stop(channel);
  audiolib_sample_destroy(waves[channel].get());
  voice_table[channel].sample = nullptr;
  waves[channel].reset();
}

void sample_play(int channel, const void* data, int length, int frequency, int volume, int loop, int bits) {
  if (!sound_on() || !channel_ok(channel) || !data || length <= 0) return;
  if (bits == 16) length &= ~1;
  volume = volume_rule(volume);
  int format = (loop ? SAMPLE_LOOPED : 0) | (bits == 16 ? SAMPLE_16BIT : 0);
  if (waves[channel] && waves[channel]->length != length) drop_wave(channel);
  if (!waves[channel]) {
    waves[channel] = audiolib_sample_create(length, 0, length, nominal_rate, format);
    if (!waves[channel]) return;
  } else {
    audiolib_voice_stop(channel);
    waves[channel]->format = format;
  }
  AudioSample* s = waves[channel].get();
  std::memcpy(s->data.data(), data, size_t(length));
  audiolib_sample_write(s, 0, length);
  audiolib_voice_attach(channel, s);
  audiolib_voice_set_rate(channel, voice_rate(frequency));
  audiolib_voice_set_volume(channel, volume * 64 / 100);
  audiolib_voice_start(channel);
}

// 1 when the entry is done with (written or dropped), 0 to try again.
int stream_write(int channel, const StreamEntry& e, bool may_wait) {
  int volume = volume_rule(e.volume);
  if (e.pan == 1 || e.pan == 2) volume /= 2;
  int format = SAMPLE_LOOPED | (e.bits == 16 ? SAMPLE_16BIT : 0);
  if (!stream_started[channel] || !waves[channel]) {
    drop_wave(channel);
    waves[channel] = audiolib_sample_create(3 * e.length, 0, 3 * e.length, nominal_rate, format);
    if (!waves[channel]) return 1;
    AudioSample* s = waves[channel].get();
    std::memcpy(s->data.data(), e.data, size_t(e.length));
    audiolib_sample_write(s, 0, 3 * e.length);
    audiolib_voice_attach(channel, s);
    audiolib_voice_set_rate(channel, voice_rate(e.frequency));
    audiolib_voice_start(channel);
    stream_started[channel] = 1;
    stream_third[channel] = 1;
    stream_written = 1;
  } else {
    AudioSample* s = waves[channel].get();
    int third = s->length / 3;
    if (e.length > third) {
      // The ring was sized by the channel's first frame; a longer frame
      // would run into the next third.
      if (!long_frame_logged && log_is_open())
        log_write("stream frame of %d bytes on channel %d is longer than its ring third (%d)\n",
                  e.length, channel, third);
      long_frame_logged = true;
      return 1;
    }
    int start = third * stream_third[channel];
    int position = audiolib_voice_position(channel);
    if (may_wait && position >= start && position < start + third) return 0;
    std::memcpy(s->data.data() + start, e.data, size_t(e.length));
    std::memset(s->data.data() + start + e.length, 0, size_t(third - e.length));
    audiolib_sample_write(s, start, third);
    stream_third[channel] = (stream_third[channel] + 1) % 3;
    stream_written = 1;
  }
  audiolib_voice_set_volume(channel, volume * 64 / 100);
  if (e.pan == 0) audiolib_voice_set_pan(channel, 128);
  if (e.pan == 1) audiolib_voice_set_pan(channel, 0);
  if (e.pan == 2) audiolib_voice_set_pan(channel, 255);
  return 1;
}

void stream_play(int channel, const void* data, int length, int frequency, int volume, int pan, int bits) {
  if (!sound_on() || !channel_ok(channel)) return;
  if (bits == 16) length &= ~1;
  if (!data || length <= 0) return;
  stream_queue[channel] = {static_cast<const uint8_t*>(data), length, frequency, volume, pan, bits};
}

int choose_device_on_console() {
  std::printf("\nSelect the audio device:\n");
  int count = audiolib_device_count();
  for (int i = 0; i < count; ++i) {
    AudioDeviceCaps caps;
    if (audiolib_device_caps(i, &caps) == 0) std::printf("  %2d. %s\n", i, caps.name);
  }
  std::printf("\n");
  std::fflush(stdout);
  int key = console_read_key();
  return (key >= '0' && key <= '9') ? key - '0' : AUDIO_DEVICE_ASK;
}

// The automatic choice: the first device that opens, else the silent one.
int open_automatic(int format, int rate) {
  if (audiolib_device_open(AUDIO_DEVICE_DIGITAL, format, rate) == 0) return 0;
  return audiolib_device_open(AUDIO_DEVICE_SILENT, format, rate);
}

const AudioDeviceCaps device_caps[AUDIO_DEVICE_COUNT] = {
    {AUDIO_DEVICE_NONE, "No sound", 0},
    {AUDIO_DEVICE_DIGITAL, "Digital sound (ALSA, OSS or a sound server)", 1},
    {AUDIO_DEVICE_SILENT, "Silent output at the real rate", 1},
    {AUDIO_DEVICE_WAV, "WAV file writer", 0},
};

}  // namespace

int audiolib_device_count() { return wav_path.empty() ? AUDIO_DEVICE_WAV : AUDIO_DEVICE_COUNT; }

int audiolib_device_caps(int index, AudioDeviceCaps* caps) {
  if (index < 0 || index >= audiolib_device_count() || !caps) return 1;
  *caps = device_caps[index];
  return 0;
}

void audio_wav_output_set_path(const char* path) { wav_path = path ? path : ""; }

int sound_output_init() { return audiolib_start(); }

int sound_output_open() {
  int card = host_options.soundcard;
  if (card == AUDIO_DEVICE_ASK && console_is_interactive()) {
    card = choose_device_on_console();
    host_options.soundcard = card;
  }
  if (card == AUDIO_DEVICE_NONE) {
    Machine->sample_rate = 0;
    return 0;
  }
  int stereo = host_options.stereo && Machine->machine && (Machine->machine->sound_flags & SOUND_SUPPORTS_STEREO);
  int format = FORMAT_16BIT | (stereo ? FORMAT_STEREO : 0);
  int rate = Machine->sample_rate > 0 ? Machine->sample_rate : 22050;
  int failed = (card >= AUDIO_DEVICE_DIGITAL && card < audiolib_device_count())
                   ? audiolib_device_open(card, format, rate)
                   : open_automatic(format, rate);
  if (failed) {
    std::printf("audio initialization failed\n");
    return 1;
  }
  if (log_is_open())
    log_write("Using %s at %d-bit %s %u Hz\n", device_caps[device.id].name,
              (format & FORMAT_16BIT) ? 16 : 8, stereo ? "stereo" : "mono", unsigned(device.rate));

  if (audiolib_voices_open() != 0) {
    std::printf("voices initialization failed\n");
    return 1;
  }
  for (int v = 0; v < AUDIO_VOICES; ++v) {
    if (audiolib_voice_create(v) != 0) {
      std::printf("voice #%d creation failed\n", v);
      return 1;
    }
    audiolib_voice_set_pan(v, 128);
    waves[v].reset();
  }
  Machine->sample_rate = device.rate;
  nominal_rate = device.rate;
  log_write("set sample rate: %d\n", Machine->sample_rate);

  if (device_caps[device.id].realtime) {
    // Measure the rate the card really plays at, on voice 0.
    auto probe = audiolib_sample_create(3 * device.rate, 0, 3 * device.rate, device.rate, 0);
    if (probe) {
      audiolib_sample_write(probe.get(), 0, probe->length);
      audiolib_voice_attach(0, probe.get());
      audiolib_voice_set_rate(0, device.rate);
      audiolib_voice_set_volume(0, 0);
      audiolib_voice_start(0);
      int chunk = device.rate / frame_rate();
      uint64_t start = host_clock_ticks();
      while (host_clock_ticks() - start <= HOST_CLOCKS_PER_SEC / 10) audiolib_device_update(chunk);
      int p0 = audiolib_voice_position(0);
      uint64_t t0 = host_clock_ticks();
      while (host_clock_ticks() - t0 < HOST_CLOCKS_PER_SEC) audiolib_device_update(chunk);
      int p1 = audiolib_voice_position(0);
      if (p1 > p0) Machine->sample_rate = p1 - p0;
      log_write("actual sample rate: %d\n", Machine->sample_rate);
      audiolib_voice_stop(0);
      voice_table[0].sample = nullptr;
      audiolib_sample_destroy(probe.get());
    }
  }
  osd_attenuation_set(host_options.volume);
  return 0;
}

void sound_output_close() {
  if (!sound_on()) return;
  for (int v = 0; v < AUDIO_VOICES; ++v) {
    drop_wave(v);
    audiolib_voice_destroy(v);
    // A frame still queued points into a stream buffer the sound system
    // frees when the machine stops: the next run must not play it.
    stream_queue[v] = StreamEntry{};
    stream_started[v] = 0;
    stream_third[v] = 0;
  }
  audiolib_voices_close();
  audiolib_device_close();
}

int sound_output_update() {
  if (!sound_on()) return 0;
  int chunk = Machine->sample_rate / frame_rate();
  osd_timing_switch(PROFILER_SOUND);
  audiolib_device_update(chunk);
  osd_timing_switch(PROFILER_END);
  osd_timing_switch(PROFILER_IDLE);
  // A voice whose position stops moving must not hold the emulation: after
  // three frames of real time, or many passes without any movement, the
  // frames still queued are written without waiting.
  uint64_t deadline = host_clock_ticks() + 3 * HOST_CLOCKS_PER_SEC / uint64_t(frame_rate());
  int stalled = 0;
  for (;;) {
    stream_written = 0;
    bool waiting = false;
    bool may_wait = present_state.speed_limit && stalled < STALLED_PASSES && host_clock_ticks() <= deadline;
    int positions[AUDIO_VOICES];
    for (int channel = 0; channel < AUDIO_VOICES; ++channel) {
      positions[channel] = audiolib_voice_position(channel);
      if (!stream_queue[channel].data) continue;
      if (stream_write(channel, stream_queue[channel], may_wait))
        stream_queue[channel] = StreamEntry{};
      else
        waiting = true;
    }
    if (!waiting) break;
    audiolib_device_update(chunk);
    bool moved = false;
    for (int channel = 0; channel < AUDIO_VOICES; ++channel)
      if (stream_queue[channel].data && audiolib_voice_position(channel) != positions[channel]) moved = true;
    stalled = moved ? 0 : stalled + 1;
  }
  osd_timing_switch(PROFILER_END);
  return stream_written;
}

void osd_sample_play_8bit(int channel, const int8_t* data, int length, int frequency, int volume, int loop) {
  sample_play(channel, data, length, frequency, volume, loop, 8);
}

void osd_sample_play_16bit(int channel, const int16_t* data, int length, int frequency, int volume, int loop) {
  sample_play(channel, data, length, frequency, volume, loop, 16);
}

void osd_stream_play_8bit(int channel, const int8_t* data, int length, int frequency, int volume, int pan) {
  stream_play(channel, data, length, frequency, volume, pan, 8);
}

void osd_stream_play_16bit(int channel, const int16_t* data, int length, int frequency, int volume, int pan) {
  stream_play(channel, data, length, frequency, volume, pan, 16);
}

void osd_sample_adjust(int channel, int frequency, int volume) {
  if (!sound_on() || !channel_ok(channel)) return;
  if (frequency != -1) audiolib_voice_set_rate(channel, voice_rate(frequency));
  if (volume != -1) audiolib_voice_set_volume(channel, volume_rule(volume) * 64 / 100);
}

void osd_sample_halt(int channel) {
  if (!sound_on() || !channel_ok(channel)) return;
  audiolib_voice_stop(channel);
}

int osd_sample_status(int channel) {
  if (!sound_on() || !channel_ok(channel)) return -1;
  return audiolib_voice_status(channel);
}

void osd_attenuation_set(int db) {
  db = std::clamp(db, -32, 0);
  attenuation_db = db;
  float g = 256.0f;
  for (int i = 0; i > db; --i) g *= 0.8912509383736036f;
  master_gain = int(g);
  audiolib_mixer_set_master(master_gain);
}

int osd_attenuation_get() { return attenuation_db; }

void osd_set_audible(int flag) { audiolib_mixer_set_master(flag ? master_gain : 0); }

int audio_master_volume() { return library_master; }
int audio_voice_volume(int channel) { return channel_ok(channel) ? voice_table[channel].volume : 0; }
int audio_voice_sample_length(int channel) {
  return (channel_ok(channel) && waves[channel]) ? waves[channel]->length : 0;
}
int audio_samples_created() { return samples_created; }
