// Stream splitter mixer. The copy stream is rendered only by the frame's
// flush, after its source (a lower channel number), so it copies the whole
// finished frame.
#include "sound/taito_mixer.h"

#include <cstdio>
#include <cstring>

#include "log.h"
#include "sound/streams.h"

namespace {

// The defaults make a slot harmless before it is set up: channel -1 is out of range, so the stream
// setters ignore it, and output volume 255 leaves the mix volume unscaled.
struct TaitoMixer {
  int mix_volume[2] = {};
  int pan[2] = {};
  int output_volume[2] = {255, 255};
  int channel[2] = {-1, -1};
  int source_channel = -1;
  int bytes_per_sample = 1;
};

// `count` is the number of slots mixer_at will hand out, so raising it is what makes a slot
// reachable.
struct TaitoMixerState {
  int count = 0;
  TaitoMixer mixers[TAITO_MIXERS];
};
TaitoMixerState mixer_state;

TaitoMixer* mixer_at(int mixer) {
  return mixer >= 0 && mixer < mixer_state.count ? &mixer_state.mixers[mixer] : nullptr;
}

// Returns the lowest channel whose name begins with `name`, or -1. Because taito_mixer_start
// renames each source it takes to "Mixer #...", a second mixer given the same source name normally
// moves on to the next channel with that beginning.
int find_source(const char* name) {
  const size_t length = std::strlen(name);
  for (int ch = 0; ch < STREAM_CHANNELS; ++ch) {
    const char* candidate = stream_channel_name(ch);
    if (candidate && std::strncmp(candidate, name, length) == 0) return ch;
  }
  return -1;
}

// Multiplies two 0-255 factors and scales back to 0-255, rounding down: mix 128 with output 128
// gives 16384 / 255 = 64.
void apply_volume(TaitoMixer& m, int output) {
  stream_channel_set_volume(m.channel[output], m.mix_volume[output] * m.output_volume[output] / 255);
}

void set_output_volume(int mixer, int output, int data) {
  TaitoMixer* m = mixer_at(mixer);
  if (!m) return;
  m->output_volume[output] = data & 0xff;
  apply_volume(*m, output);
}

}  // namespace

int taito_mixer_start(const TaitoMixerConfig* config) {
  log_write("taito controller start");
  // With the count at zero, a start that is refused here leaves no mixer reachable. A failure
  // later in the loop keeps the mixers already counted.
  mixer_state.count = 0;
  if (!config || config->count < 0 || config->count > TAITO_MIXERS) return 1;
  for (int i = 0; i < config->count; ++i) {
    const char* source_name = config->source_name[i] ? config->source_name[i] : "";
    const int source = find_source(source_name);
    if (source < 0) {
      log_write("taito controller source stream'%s' was not found", source_name);
      return 1;
    }
    log_write("taito controller %d source =%d\n", i, source);
    TaitoMixer& m = mixer_state.mixers[i];
    // Clears whatever an earlier start left in the slot, including its output volumes.
    m = TaitoMixer{};
    char name[STREAM_NAME_SIZE];
    std::snprintf(name, sizeof name, "Mixer #%d Ch1(%s)", i, source_name);
    stream_channel_set_name(source, name);
    std::snprintf(name, sizeof name, "Mixer #%d Ch2(%s)", i, source_name);
    const int bits = stream_channel_bits(source);
    m.source_channel = source;
    m.bytes_per_sample = bits == 16 ? 2 : 1;
    mixer_state.count = i + 1;  // the copy's render may run from here on
    // The index `i` comes back as the callback's `mixer` argument. The copy takes the source's
    // rate and bit width because samples are moved without conversion.
    const int copy = stream_channel_create(name, stream_channel_rate(source), bits, i, taito_mixer_copy);
    if (copy < 0) return 1;
    // The channels must be stored before the two set_mix calls, which pass volume and pan straight
    // on to them.
    m.channel[0] = source;
    m.channel[1] = copy;
    taito_mixer_set_mix(i, 0, config->ch1_mix[i]);
    taito_mixer_set_mix(i, 1, config->ch2_mix[i]);
  }
  return 0;
}

void taito_mixer_stop() {}

// Splits the packed setting: 0x0180 gives pan 1 (left) and mix volume 128. The last output volume
// written stays in force and is multiplied in again.
void taito_mixer_set_mix(int mixer, int output, int mix) {
  TaitoMixer* m = mixer_at(mixer);
  if (!m || output < 0 || output > 1) return;
  m->pan[output] = (mix >> 8) & 0xff;
  m->mix_volume[output] = mix & 0xff;
  apply_volume(*m, output);
  stream_channel_set_pan(m->channel[output], m->pan[output]);
}

// Copies no more samples than the source's frame holds and fills the remainder with zeros, which
// is silence for signed samples. An unknown mixer has nothing available, so its buffer is cleared
// as `count` single bytes.
void taito_mixer_copy(int mixer, void* buffer, int count) {
  const TaitoMixer* m = mixer_at(mixer);
  const void* source = m ? stream_channel_buffer(m->source_channel) : nullptr;
  const int available = m ? stream_channel_frame_length(m->source_channel) : 0;
  const int copied = count < available ? count : available;
  const size_t width = m ? static_cast<size_t>(m->bytes_per_sample) : 1;
  if (source && copied > 0) std::memcpy(buffer, source, static_cast<size_t>(copied) * width);
  if (count > copied) std::memset(static_cast<char*>(buffer) + copied * width, 0, (count - copied) * width);
}

int taito_mixer_channel(int mixer, int output) {
  const TaitoMixer* m = mixer_at(mixer);
  return m && output >= 0 && output <= 1 ? m->channel[output] : -1;
}

// Each write handler fixes one mixer and output pair and ignores the offset. Writes for a mixer
// that was not started are dropped by mixer_at.
void taito_mixer_0_ch1_w(int, int data) { set_output_volume(0, 0, data); }
void taito_mixer_0_ch2_w(int, int data) { set_output_volume(0, 1, data); }
void taito_mixer_1_ch1_w(int, int data) { set_output_volume(1, 0, data); }
void taito_mixer_1_ch2_w(int, int data) { set_output_volume(1, 1, data); }
void taito_mixer_2_ch1_w(int, int data) { set_output_volume(2, 0, data); }
void taito_mixer_2_ch2_w(int, int data) { set_output_volume(2, 1, data); }
void taito_mixer_3_ch1_w(int, int data) { set_output_volume(3, 0, data); }
void taito_mixer_3_ch2_w(int, int data) { set_output_volume(3, 1, data); }
