#include "host/audio.h"

#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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
  uint64_t clock_start = 0;       // the silent device: when it started playing
  uint64_t samples_played = 0;    // and how many samples it has played since
  std::FILE* wav = nullptr;
  uint32_t wav_bytes = 0;
};

struct StreamEntry {
  const uint8_t* data = nullptr;
  int length = 0;
  int frequency = 0, volume = 0, pan = 0, bits = 8;
};

struct Stream {
  bool started = false;
  int third = 0;               // the third of the ring written next
  StreamEntry queued;          // this frame's data, until written
};

struct State {
  // The audio library.
  Device device;
  Voice voices[AUDIO_VOICES];
  bool voices_open = false;
  int library_master = 256;
  bool library_started = false;
  int samples_created = 0;
  uint64_t idle_ticks = 0;     // spent letting a real-rate device play
  // The output.
  std::unique_ptr<AudioSample> waves[AUDIO_VOICES];
  int nominal_rate = 0;
  Stream streams[AUDIO_VOICES];
  int stream_written = 0;
  int attenuation_db = 0;
  int master_gain = 256;
  bool long_frame_logged = false;
};
State state;

// The WAV writer's file is a setting made before a program starts (tests
// and benchmarks choose it), so it stays apart from the state that a
// program start resets.
std::string wav_path;

bool channels_stereo() { return (state.device.format & FORMAT_STEREO) != 0; }

void put_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

void wav_write_header() {
  Device& device = state.device;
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

// The sample at `index` as the interpolation sees it: a looped sample goes
// on around its loop (so a stream's ring joins up), and outside a sample
// that does not loop there is silence.
int sample_tap(const AudioSample& s, long index) {
  const long total = s.length / s.bytes_per_sample();
  const long start = s.loop_start / s.bytes_per_sample();
  const long end = std::min<long>(s.loop_end / s.bytes_per_sample(), total);
  if ((s.format & SAMPLE_LOOPED) && end > start && (index < 0 || index >= end))
    index = start + ((index - start) % (end - start) + (end - start)) % (end - start);
  return index >= 0 && index < total ? sample_at(s, int(index)) : 0;
}

// A voice's sample between two of its samples, by the polynomial through
// the six nearest (two before, three after): a voice whose rate differs a
// little from the output's then plays without the steps that repeating or
// dropping whole samples would put into it. At whole positions it is the
// sample itself.
int sample_interpolated(const AudioSample& s, double position) {
  constexpr int TAPS = 6, FIRST = -2;
  const double whole = std::floor(position);
  const double t = position - whole;
  const long index = long(whole);
  if (t == 0) return sample_tap(s, index);
  double value = 0;
  for (int i = 0; i < TAPS; ++i) {
    double weight = 1;
    for (int j = 0; j < TAPS; ++j)
      if (j != i) weight *= (t - (FIRST + j)) / double(i - j);
    value += weight * sample_tap(s, index + FIRST + i);
  }
  return int(std::clamp(std::lround(value), -32768L, 32767L));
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
  const Device& device = state.device;
  int channels = channels_stereo() ? 2 : 1;
  std::vector<int16_t> out(size_t(count) * channels);
  std::vector<int32_t> mix(size_t(count) * channels, 0);
  for (Voice& v : state.voices) {
    if (!v.playing || !v.sample || v.sample->length <= 0) continue;
    double step = double(v.rate) / device.rate;
    int left = v.pan <= 128 ? 256 : (255 - v.pan) * 2;
    int right = v.pan >= 128 ? 256 : v.pan * 2;
    for (int i = 0; i < count && v.playing; ++i) {
      int value = sample_interpolated(*v.sample, v.position) * v.volume / 64;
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
    out[i] = int16_t(std::clamp(mix[i] * state.library_master / 256, -32768, 32767));
  if (device.wav) {
    state.device.wav_bytes += uint32_t(std::fwrite(out.data(), 2, out.size(), device.wav) * 2);
  }
}

// The silent device plays at its rate by the clock: it counts the samples
// due since it started (so no rounding adds up over many calls) and moves
// the voices on by as many.
void silent_advance() {
  Device& device = state.device;
  const uint64_t now = host_clock_ticks();
  if (now <= device.clock_start) return;
  const uint64_t due = (now - device.clock_start) * uint64_t(device.rate) / HOST_CLOCKS_PER_SEC;
  if (due <= device.samples_played) return;
  const uint64_t count = due - device.samples_played;
  device.samples_played = due;
  for (Voice& v : state.voices)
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

// The sound library's drivers report their own failures on the standard
// error (ALSA's, on a machine without a sound card, take eight lines): that
// text goes to the log, if it is open, and not to the terminal.
int install_sound_quietly() {
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  const int saved = capture ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
  if (saved >= 0) dup2(fileno(capture), STDERR_FILENO);
  const int failed = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
  if (saved >= 0) {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (capture) {
    if (log_is_open()) {
      std::rewind(capture);
      char line[256];
      while (std::fgets(line, sizeof line, capture)) log_write("sound library: %s", line);
    }
    std::fclose(capture);
  }
  return failed;
}

int audiolib_start() {
  state.library_started = true;
  return 0;
}

int audiolib_device_open(int id, int format, int rate) {
  Device& device = state.device;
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
      int failed = install_sound_quietly();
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
      device.clock_start = host_clock_ticks();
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
  Device& device = state.device;
  if (!device.open) return;
  if (device.id == AUDIO_DEVICE_DIGITAL) remove_sound();
  if (device.wav) {
    wav_write_header();
    std::fclose(device.wav);
  }
  device = Device{};
}

// Mixes (or, for the devices that play by themselves, lets pass) up to
// `count` samples of output. It never waits: with the speed limit off
// nothing here slows the emulation.
void audiolib_device_update(int count) {
  const Device& device = state.device;
  if (!device.open) return;
  switch (device.id) {
    case AUDIO_DEVICE_WAV:
      if (count > 0) soft_mix(std::min(count, device.rate));
      break;
    case AUDIO_DEVICE_SILENT:
      silent_advance();
      break;
    case AUDIO_DEVICE_DIGITAL:
      break;  // the game library mixes in a thread of its own
  }
}

// The digital device moves its play positions only as its mixer takes in
// more samples, in steps: a wait for a position looks again after at most
// this long, and sleeps at least the shorter time between looks.
constexpr uint64_t DIGITAL_LOOK_LONGEST = HOST_CLOCKS_PER_SEC / 1000;  // 1 ms
constexpr uint64_t DIGITAL_LOOK_SHORTEST = HOST_CLOCKS_PER_SEC / 4000;

// Lets the real time up to `until` pass on a device that plays at the real
// rate (the others play only as they are updated): the silent device's
// positions follow the clock exactly, so it waits for that time precisely;
// the digital device sleeps until it is worth looking again.
void audiolib_device_idle(uint64_t until) {
  const uint64_t now = host_clock_ticks();
  switch (state.device.open ? state.device.id : AUDIO_DEVICE_NONE) {
    case AUDIO_DEVICE_SILENT:
      host_wait_until(until);
      break;
    case AUDIO_DEVICE_DIGITAL:
      host_sleep_until(std::clamp(until, now + DIGITAL_LOOK_SHORTEST, now + DIGITAL_LOOK_LONGEST));
      break;
    default:
      return;
  }
  const uint64_t after = host_clock_ticks();
  if (after > now) state.idle_ticks += after - now;
}

int audiolib_voices_open() {
  state.voices_open = true;
  return 0;
}

int audiolib_voice_create(int v) {
  state.voices[v] = Voice{};
  state.voices[v].created = true;
  return 0;
}

void audiolib_voice_stop(int v) {
  Voice& voice = state.voices[v];
  voice.playing = false;
  if (voice.library_voice >= 0) voice_stop(voice.library_voice);
}

void audiolib_voice_destroy(int v) {
  Voice& voice = state.voices[v];
  if (voice.library_voice >= 0) deallocate_voice(voice.library_voice);
  voice = Voice{};
}

void audiolib_voices_close() { state.voices_open = false; }

std::unique_ptr<AudioSample> audiolib_sample_create(int length, int loop_start, int loop_end, int rate, int format) {
  auto s = std::make_unique<AudioSample>();
  s->data.assign(size_t(length), 0);
  s->length = length;
  s->loop_start = loop_start;
  s->loop_end = loop_end;
  s->rate = rate;
  s->format = format;
  if (state.device.id == AUDIO_DEVICE_DIGITAL) {
    s->handle = create_sample((format & SAMPLE_16BIT) ? 16 : 8, 0, rate, length / s->bytes_per_sample());
    if (!s->handle) return nullptr;
    s->handle->loop_start = unsigned(loop_start / s->bytes_per_sample());
    s->handle->loop_end = unsigned(loop_end / s->bytes_per_sample());
  }
  ++state.samples_created;
  return s;
}

void audiolib_sample_destroy(AudioSample* s) {
  if (s && s->handle) destroy_sample(s->handle);
  if (s) s->handle = nullptr;
}

void audiolib_sample_write(AudioSample* s, int offset, int length) { library_sample_copy(*s, offset, length); }

void audiolib_voice_attach(int v, AudioSample* s) {
  Voice& voice = state.voices[v];
  voice.sample = s;
  voice.position = 0;
  voice.playing = false;
  if (state.device.id == AUDIO_DEVICE_DIGITAL && s->handle) {
    if (voice.library_voice >= 0)
      reallocate_voice(voice.library_voice, s->handle);
    else
      voice.library_voice = allocate_voice(s->handle);
    if (voice.library_voice >= 0)
      voice_set_playmode(voice.library_voice, (s->format & SAMPLE_LOOPED) ? PLAYMODE_LOOP : PLAYMODE_PLAY);
  }
}

void audiolib_voice_start(int v) {
  Voice& voice = state.voices[v];
  if (!voice.sample) return;
  voice.playing = true;
  if (voice.library_voice >= 0) voice_start(voice.library_voice);
}

void audiolib_voice_set_rate(int v, int rate) {
  Voice& voice = state.voices[v];
  voice.rate = std::max(rate, 0);
  if (voice.library_voice >= 0) voice_set_frequency(voice.library_voice, voice.rate);
}

void audiolib_voice_set_volume(int v, int volume) {
  Voice& voice = state.voices[v];
  voice.volume = std::clamp(volume, 0, 64);
  if (voice.library_voice >= 0) voice_set_volume(voice.library_voice, std::min(255, voice.volume * 4));
}

void audiolib_voice_set_pan(int v, int pan) {
  Voice& voice = state.voices[v];
  voice.pan = std::clamp(pan, 0, 255);
  if (voice.library_voice >= 0) voice_set_pan(voice.library_voice, voice.pan);
}

// Play position in bytes of the attached sample.
int audiolib_voice_position(int v) {
  const Voice& voice = state.voices[v];
  if (!voice.sample) return 0;
  if (voice.library_voice >= 0) {
    int p = voice_get_position(voice.library_voice);
    return p < 0 ? 0 : p * voice.sample->bytes_per_sample();
  }
  return int(voice.position) * voice.sample->bytes_per_sample();
}

int audiolib_voice_status(int v) {
  const Voice& voice = state.voices[v];
  if (voice.library_voice >= 0) return voice_get_position(voice.library_voice) < 0 ? 1 : 0;
  return voice.playing ? 0 : 1;
}

void audiolib_mixer_set_master(int volume) {
  state.library_master = std::clamp(volume, 0, 256);
  if (state.device.id == AUDIO_DEVICE_DIGITAL && state.device.open) set_volume(std::min(255, state.library_master), -1);
}

// ---------------------------------------------------------------------------
// The output.

// Passes of the pacing loop in which neither a play position nor the clock
// moved (a clock that stands still) before it stops waiting.
constexpr int STALLED_PASSES = 1000;

bool sound_on() { return Machine->sample_rate != 0 && state.device.open; }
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
  double rate = Machine->sample_rate > 0 ? double(state.nominal_rate) * frequency / Machine->sample_rate : frequency;
  return int(std::clamp(rate, 0.0, 10000000.0));
}

void drop_wave(int channel) {
  if (!state.waves[channel]) return;
  audiolib_voice_stop(channel);
  audiolib_sample_destroy(state.waves[channel].get());
  state.voices[channel].sample = nullptr;
  state.waves[channel].reset();
}

void sample_play(int channel, const void* data, int length, int frequency, int volume, int loop, int bits) {
  if (!sound_on() || !channel_ok(channel) || !data || length <= 0) return;
  if (bits == 16) length &= ~1;
  volume = volume_rule(volume);
  int format = (loop ? SAMPLE_LOOPED : 0) | (bits == 16 ? SAMPLE_16BIT : 0);
  std::unique_ptr<AudioSample>& wave = state.waves[channel];
  if (wave && wave->length != length) drop_wave(channel);
  if (!wave) {
    wave = audiolib_sample_create(length, 0, length, state.nominal_rate, format);
    if (!wave) return;
  } else {
    audiolib_voice_stop(channel);
    wave->format = format;
  }
  AudioSample* s = wave.get();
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
  Stream& stream = state.streams[channel];
  std::unique_ptr<AudioSample>& wave = state.waves[channel];
  if (!stream.started || !wave) {
    drop_wave(channel);
    wave = audiolib_sample_create(3 * e.length, 0, 3 * e.length, state.nominal_rate, format);
    if (!wave) return 1;
    AudioSample* s = wave.get();
    std::memcpy(s->data.data(), e.data, size_t(e.length));
    audiolib_sample_write(s, 0, 3 * e.length);
    audiolib_voice_attach(channel, s);
    audiolib_voice_set_rate(channel, voice_rate(e.frequency));
    audiolib_voice_start(channel);
    stream.started = true;
    stream.third = 1;
    state.stream_written = 1;
  } else {
    AudioSample* s = wave.get();
    int third = s->length / 3;
    if (e.length > third) {
      // The ring was sized by the channel's first frame; a longer frame
      // would run into the next third.
      if (!state.long_frame_logged && log_is_open())
        log_write("stream frame of %d bytes on channel %d is longer than its ring third (%d)\n",
                  e.length, channel, third);
      state.long_frame_logged = true;
      return 1;
    }
    int start = third * stream.third;
    int position = audiolib_voice_position(channel);
    if (may_wait && position >= start && position < start + third) return 0;
    std::memcpy(s->data.data() + start, e.data, size_t(e.length));
    std::memset(s->data.data() + start + e.length, 0, size_t(third - e.length));
    audiolib_sample_write(s, start, third);
    stream.third = (stream.third + 1) % 3;
    state.stream_written = 1;
  }
  audiolib_voice_set_volume(channel, volume * 64 / 100);
  if (e.pan == 0) audiolib_voice_set_pan(channel, 128);
  if (e.pan == 1) audiolib_voice_set_pan(channel, 0);
  if (e.pan == 2) audiolib_voice_set_pan(channel, 255);
  return 1;
}

// How long until a waiting channel's play position leaves the third it is
// to write next, at its voice's rate; a voice that does not move is looked
// at again after a frame.
uint64_t stream_wait_ticks(int channel) {
  const AudioSample& s = *state.waves[channel];
  const int rate = state.voices[channel].rate;
  const int end = s.length / 3 * (state.streams[channel].third + 1);
  const int bytes_left = end - audiolib_voice_position(channel);
  if (rate <= 0 || bytes_left <= 0) return HOST_CLOCKS_PER_SEC / uint64_t(frame_rate());
  const uint64_t samples_left = uint64_t((bytes_left + s.bytes_per_sample() - 1) / s.bytes_per_sample());
  return (samples_left * HOST_CLOCKS_PER_SEC + uint64_t(rate) - 1) / uint64_t(rate);
}

void stream_play(int channel, const void* data, int length, int frequency, int volume, int pan, int bits) {
  if (!sound_on() || !channel_ok(channel)) return;
  if (bits == 16) length &= ~1;
  if (!data || length <= 0) return;
  state.streams[channel].queued = {static_cast<const uint8_t*>(data), length, frequency, volume, pan, bits};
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

// Said when the automatic choice finds no device to play on.
constexpr const char* NO_SOUND_DEVICE = "No sound device found: the game runs without sound";

// The automatic choice: the first device that opens, else the silent one.
int open_automatic(int format, int rate) {
  if (audiolib_device_open(AUDIO_DEVICE_DIGITAL, format, rate) == 0) return 0;
  std::printf("%s\n", NO_SOUND_DEVICE);
  log_write("%s\n", NO_SOUND_DEVICE);
  return audiolib_device_open(AUDIO_DEVICE_SILENT, format, rate);
}

const AudioDeviceCaps device_caps[AUDIO_DEVICE_COUNT] = {
    {AUDIO_DEVICE_NONE, "No sound", 0},
    {AUDIO_DEVICE_DIGITAL, "Digital sound (ALSA, OSS or a sound server)", 1},
    {AUDIO_DEVICE_SILENT, "Silent output at the real rate", 1},
    {AUDIO_DEVICE_WAV, "WAV file writer", 0},
};

// Measures the rate a real-rate device plays at, on voice 0: the samples it
// plays in one second, after a tenth of a second to settle.
void measure_sample_rate() {
  const Device& device = state.device;
  auto probe = audiolib_sample_create(3 * device.rate, 0, 3 * device.rate, device.rate, 0);
  if (!probe) return;
  audiolib_sample_write(probe.get(), 0, probe->length);
  audiolib_voice_attach(0, probe.get());
  audiolib_voice_set_rate(0, device.rate);
  audiolib_voice_set_volume(0, 0);
  audiolib_voice_start(0);
  const int chunk = device.rate / frame_rate();
  auto play_until = [chunk](uint64_t until) {
    for (uint64_t now = host_clock_ticks(); now < until; now = host_clock_ticks()) audiolib_device_idle(until);
    audiolib_device_update(chunk);
  };
  play_until(host_clock_ticks() + HOST_CLOCKS_PER_SEC / 10 + 1);
  const int p0 = audiolib_voice_position(0);
  play_until(host_clock_ticks() + HOST_CLOCKS_PER_SEC);
  const int p1 = audiolib_voice_position(0);
  if (p1 > p0) Machine->sample_rate = p1 - p0;
  log_write("actual sample rate: %d\n", Machine->sample_rate);
  audiolib_voice_stop(0);
  state.voices[0].sample = nullptr;
  audiolib_sample_destroy(probe.get());
}

}  // namespace

int audiolib_device_count() { return wav_path.empty() ? AUDIO_DEVICE_WAV : AUDIO_DEVICE_COUNT; }

int audiolib_device_caps(int index, AudioDeviceCaps* caps) {
  if (index < 0 || index >= audiolib_device_count() || !caps) return 1;
  *caps = device_caps[index];
  return 0;
}

void audio_wav_output_set_path(const char* path) { wav_path = path ? path : ""; }

int sound_output_init() {
  state = State{};
  return audiolib_start();
}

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
  const Device& device = state.device;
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
    state.waves[v].reset();
  }
  Machine->sample_rate = device.rate;
  state.nominal_rate = device.rate;
  log_write("set sample rate: %d\n", Machine->sample_rate);
  if (device_caps[device.id].realtime) measure_sample_rate();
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
    state.streams[v] = Stream{};
  }
  audiolib_voices_close();
  audiolib_device_close();
}

int sound_output_update() {
  if (!sound_on()) return 0;
  const int chunk = Machine->sample_rate / frame_rate();
  osd_timing_switch(PROFILER_SOUND);
  audiolib_device_update(chunk);
  osd_timing_switch(PROFILER_END);
  osd_timing_switch(PROFILER_IDLE);
  // A voice whose position stops moving must not hold the emulation: after
  // three frames of real time, or many passes in which nothing moved, the
  // frames still queued are written without waiting.
  const uint64_t deadline = host_clock_ticks() + 3 * HOST_CLOCKS_PER_SEC / uint64_t(frame_rate());
  int stalled = 0;
  for (;;) {
    state.stream_written = 0;
    const uint64_t now = host_clock_ticks();
    const bool may_wait = present_state.speed_limit && stalled < STALLED_PASSES && now <= deadline;
    uint64_t wait = UINT64_MAX;  // until the first waiting channel may write
    int positions[AUDIO_VOICES];
    for (int channel = 0; channel < AUDIO_VOICES; ++channel) {
      positions[channel] = audiolib_voice_position(channel);
      Stream& stream = state.streams[channel];
      if (!stream.queued.data) continue;
      if (stream_write(channel, stream.queued, may_wait))
        stream.queued = StreamEntry{};
      else
        wait = std::min(wait, stream_wait_ticks(channel));
    }
    if (wait == UINT64_MAX) break;
    audiolib_device_idle(std::min(now + wait, deadline + 1));
    audiolib_device_update(chunk);
    bool moved = host_clock_ticks() != now;
    for (int channel = 0; channel < AUDIO_VOICES; ++channel)
      if (state.streams[channel].queued.data && audiolib_voice_position(channel) != positions[channel]) moved = true;
    stalled = moved ? 0 : stalled + 1;
  }
  osd_timing_switch(PROFILER_END);
  return state.stream_written;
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
  state.attenuation_db = db;
  float g = 256.0f;
  for (int i = 0; i > db; --i) g *= 0.8912509383736036f;
  state.master_gain = int(g);
  audiolib_mixer_set_master(state.master_gain);
}

int osd_attenuation_get() { return state.attenuation_db; }

void osd_set_audible(int flag) { audiolib_mixer_set_master(flag ? state.master_gain : 0); }

int audio_master_volume() { return state.library_master; }
int audio_voice_volume(int channel) { return channel_ok(channel) ? state.voices[channel].volume : 0; }
int audio_voice_sample_length(int channel) {
  return (channel_ok(channel) && state.waves[channel]) ? state.waves[channel]->length : 0;
}
int audio_samples_created() { return state.samples_created; }
uint64_t audio_idle_ticks() { return state.idle_ticks; }
