// Stream channels: per-frame buffers rendered lazily by the chips' callbacks
// and handed to the host once per frame.
#include "sound/streams.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "driver.h"
#include "osd.h"
#include "sound/sndintrf.h"

namespace {

// Keeps one sample buffer per host play channel, fills it in pieces during the frame and plays it
// at the frame's end. Creating a stream reserves consecutive channels, whose numbers index the
// shared table; the first carries the render callback for all of them. A chip calls the catch-up
// before changing its state, which renders up to the present moment. The flush renders what is
// left, filters it, rewinds the positions and passes the buffers to the current output. Streams
// must be created after the reset, which marks every channel unused.
struct StreamChannel {
  bool in_use = false;
  int first = 0;          // first channel of the stream this channel belongs to
  int channel_count = 1;  // on the first channel: the stream's channels
  char name[STREAM_NAME_SIZE] = {};
  std::vector<int16_t> storage;  // frame_length samples of sample_bits
  int frame_length = 0;
  int sample_rate = 0;
  int sample_bits = 8;
  int volume = 100;
  int pan = 0;
  // Samples already rendered in the current frame, and so where the next render starts.
  int position = 0;
  int us_per_sample = 0;
  int param = 0;
  StreamRenderFn render = nullptr;
  StreamRenderMultiFn render_multi = nullptr;
  // The filter's last output, carried into the next frame so that no step appears at the border.
  int rc_memory = 0;
  int r1 = 0, r2 = 0, r3 = 0, c = 0;

  bool wide() const { return sample_bits == 16; }
  void* sample_at(int index) {
    auto* base = reinterpret_cast<uint8_t*>(storage.data());
    // Storage is int16_t for alignment, so 8-bit samples are addressed by byte: index 3 is byte 3,
    // or byte 6 when wide.
    return base + static_cast<size_t>(index) * (wide() ? 2 : 1);
  }
};

void host_play_8bit(int channel, const int8_t* data, int length, int rate, int volume, int pan) {
  osd_stream_play_8bit(channel, data, length, rate, volume, pan);
}
void host_play_16bit(int channel, const int16_t* data, int length, int rate, int volume, int pan) {
  osd_stream_play_16bit(channel, data, length, rate, volume, pan);
}
constexpr StreamOutput host_output{.play_8bit = host_play_8bit, .play_16bit = host_play_16bit};

struct StreamState {
  StreamChannel channels[STREAM_CHANNELS];
  const StreamOutput* output = &host_output;
};
StreamState streams;

StreamChannel* channel_at(int channel) {
  return channel >= 0 && channel < STREAM_CHANNELS ? &streams.channels[channel] : nullptr;
}
StreamChannel* channel_in_use(int channel) {
  StreamChannel* ch = channel_at(channel);
  return ch && ch->in_use ? ch : nullptr;
}

void copy_name(StreamChannel& ch, const char* name) {
  // Cuts long names to the array and always ends them; null becomes an empty name.
  std::snprintf(ch.name, sizeof ch.name, "%s", name ? name : "");
}

int create_stream(int count, const char* const* names, int sample_rate, int sample_bits, int param,
                  StreamRenderFn render, StreamRenderMultiFn render_multi) {
  if (count < 1 || count > STREAM_CHANNELS) return -1;
  const int first = allocate_play_channels(count);
  if (first < 0) return -1;
  const int frame_rate = Machine->machine ? Machine->machine->frame_rate : 0;
  // Whole samples per frame: 44100 at 60 frames gives 735. Without a machine or a rate the length
  // is 0 and the buffer stays empty.
  const int frame_length = frame_rate > 0 && sample_rate > 0 ? sample_rate / frame_rate : 0;
  const int bytes_per_sample = sample_bits == 16 ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    StreamChannel& ch = streams.channels[first + i];
    ch.first = first;
    // Only the head knows the stream's size. The others point back to it through `first`, which is
    // how is_stream_head tells them apart.
    ch.channel_count = i == 0 ? count : 1;
    copy_name(ch, names ? names[i] : nullptr);
    try {
      // Rounds up to whole int16_t units: 367 8-bit samples take 184.
      ch.storage.assign((static_cast<size_t>(frame_length) * bytes_per_sample + 1) / 2, 0);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    ch.in_use = true;
    ch.frame_length = frame_length;
    // The rate actually played, a multiple of the frame rate so that one buffer lasts one frame:
    // 22050 at 60 gives 367 samples and 22020 Hz.
    ch.sample_rate = frame_length * frame_rate;
    ch.sample_bits = sample_bits;
    // Volume, pan and filter are reset here, so they must be set after the stream is created.
    ch.volume = 100;
    ch.pan = 0;
    ch.position = 0;
    ch.us_per_sample = ch.sample_rate ? 1000000 / ch.sample_rate : 0;
    ch.rc_memory = 0;
    ch.r1 = ch.r2 = ch.r3 = ch.c = 0;
  }
  StreamChannel& head = streams.channels[first];
  head.param = param;
  head.render = render;
  head.render_multi = render_multi;
  return first;
}

// Renders `count` samples of the stream headed by `head` from each channel's
// own position on, and advances the positions.
void render_stream(int head, int count) {
  StreamChannel& first = streams.channels[head];
  if (first.render_multi) {
    void* buffers[STREAM_CHANNELS];
    for (int i = 0; i < first.channel_count; ++i) {
      StreamChannel& ch = streams.channels[head + i];
      buffers[i] = ch.sample_at(ch.position);
    }
    first.render_multi(first.param, buffers, count);
  } else if (first.render) {
    first.render(first.param, first.sample_at(first.position), count);
  }
  // Positions advance even if there is no callback, in which case the buffer keeps its contents.
  for (int i = 0; i < first.channel_count; ++i) streams.channels[head + i].position += count;
}

bool is_stream_head(int channel) {
  const StreamChannel& ch = streams.channels[channel];
  return ch.in_use && ch.first == channel;
}

// Steps through the streams as the flush does.
template <typename Visit>
void for_each_stream(Visit visit) {
  for (int channel = 0; channel < STREAM_CHANNELS;) {
    if (is_stream_head(channel)) {
      visit(channel);
      // Jumps over the stream's other channels, so each stream is visited once.
      channel += streams.channels[channel].channel_count;
    } else {
      ++channel;
    }
  }
}

// 65536 times the share of the previous output the filter keeps per sample.
int64_t rc_factor(int rate, int r1, int r2, int r3, int c) {
  const int64_t sum = int64_t{r1} + r2 + r3;
  if (sum <= 0 || rate <= 0) return 0;
  // r1 in parallel with r2 + r3: 1000 against 1000 gives 500. The 64-bit product avoids int
  // overflow.
  const double resistance = static_cast<double>(int64_t{r1} * (int64_t{r2} + r3)) / static_cast<double>(sum);
  // `c` is in picofarads.
  const float capacitance = static_cast<float>(c) * 1e-12f;
  const double time_constant = resistance * capacitance * rate;
  if (!(time_constant > 0.0)) return 0;
  // With 500 ohms, 100000 pF and 40000 Hz the time constant is 2 samples, and exp(-0.5) gives
  // about 39750.
  return static_cast<int64_t>(std::exp(-1.0 / time_constant) * 65536.0);
}

template <typename Sample>
void rc_lowpass(Sample* x, int count, int rate, int r1, int r2, int r3, int c, int* memory) {
  // A zero `c` turns the filter off and leaves samples and memory untouched.
  if (c == 0 || count <= 0) return;
  const int64_t a = rc_factor(rate, r1, r2, r3, c);
  int64_t y = *memory;
  for (int i = 0; i < count; ++i) {
    // Moves from the old output towards the input. With a = 32768, y = 100 and x = 200, the result
    // is 150. A factor of 0 passes the input through.
    y = x[i] + (a * (y - x[i])) / 65536;
    x[i] = static_cast<Sample>(y);
  }
  *memory = static_cast<int>(y);
}

}  // namespace

void rc_lowpass_8bit(int8_t* samples, int count, int rate, int r1, int r2, int r3, int c, int* memory) {
  rc_lowpass(samples, count, rate, r1, r2, r3, c, memory);
}
void rc_lowpass_16bit(int16_t* samples, int count, int rate, int r1, int r2, int r3, int c, int* memory) {
  rc_lowpass(samples, count, rate, r1, r2, r3, c, memory);
}

int stream_channel_create(const char* name, int sample_rate, int sample_bits, int param, StreamRenderFn render) {
  const char* names[] = {name};
  return create_stream(1, names, sample_rate, sample_bits, param, render, nullptr);
}

int stream_channel_create_multi(int channels, const char** names, int sample_rate, int sample_bits, int param,
                                StreamRenderMultiFn render) {
  return create_stream(channels, names, sample_rate, sample_bits, param, nullptr, render);
}

void stream_channel_catch_up(int channel, int min_interval_us) {
  if (channel < 0 || channel >= STREAM_CHANNELS || !is_stream_head(channel)) return;
  StreamChannel& ch = streams.channels[channel];
  const int pending = sound_buffer_position(ch.frame_length) - ch.position;
  // Short gaps can wait: 8 pending samples at 22 microseconds are 176, so a minimum of 200
  // postpones them to a later call or the flush.
  if (pending <= 0 || int64_t{pending} * ch.us_per_sample <= min_interval_us) return;
  osd_timing_switch(PROFILER_SOUND);
  render_stream(channel, pending);
  osd_timing_switch(PROFILER_END);
}

void stream_channels_flush() {
  if (Machine->sample_rate == 0) return;
  // Every stream is rendered and filtered before the first buffer goes to the output.
  for_each_stream([](int head) {
    StreamChannel& first = streams.channels[head];
    // The part no catch-up has covered: with 367 of 735 rendered, 368 remain.
    const int remaining = first.frame_length - first.position;
    if (remaining > 0) render_stream(head, remaining);
    for (int i = 0; i < first.channel_count; ++i) {
      StreamChannel& ch = streams.channels[head + i];
      ch.position = 0;
      if (first.wide())
        rc_lowpass_16bit(ch.storage.data(), ch.frame_length, ch.sample_rate, ch.r1, ch.r2, ch.r3, ch.c, &ch.rc_memory);
      else
        rc_lowpass_8bit(static_cast<int8_t*>(ch.sample_at(0)), ch.frame_length, ch.sample_rate, ch.r1, ch.r2, ch.r3,
                        ch.c, &ch.rc_memory);
    }
  });
  for_each_stream([](int head) {
    for (int i = 0; i < streams.channels[head].channel_count; ++i) {
      const int channel = head + i;
      StreamChannel& ch = streams.channels[channel];
      // The 16-bit call takes its length in bytes, so 735 samples are passed as 1470.
      if (ch.wide())
        streams.output->play_16bit(channel, ch.storage.data(), 2 * ch.frame_length, ch.sample_rate, ch.volume, ch.pan);
      else
        streams.output->play_8bit(channel, static_cast<const int8_t*>(ch.sample_at(0)), ch.frame_length,
                                  ch.sample_rate, ch.volume, ch.pan);
    }
  });
}

// Marks channels unused but keeps their buffers' contents; stream_channels_free empties those too.
int stream_channels_reset() {
  for (StreamChannel& ch : streams.channels) {
    ch.in_use = false;
    ch.channel_count = 1;
  }
  return 0;
}

void stream_channels_free() {
  for (StreamChannel& ch : streams.channels) {
    ch.in_use = false;
    ch.channel_count = 1;
    ch.storage = {};
  }
}

void stream_channel_set_volume(int channel, int volume) {
  // Up to 100 the value is stored as given; above that it is scaled by 25/255, so 255 becomes 25.
  if (StreamChannel* ch = channel_at(channel)) ch->volume = volume > 100 ? volume * 25 / 255 : volume;
}
int stream_channel_volume(int channel) {
  const StreamChannel* ch = channel_at(channel);
  return ch ? ch->volume : 0;
}
void stream_channel_set_pan(int channel, int pan) {
  if (StreamChannel* ch = channel_at(channel)) ch->pan = pan;
}
int stream_channel_pan(int channel) {
  const StreamChannel* ch = channel_at(channel);
  return ch ? ch->pan : 0;
}
const char* stream_channel_name(int channel) {
  const StreamChannel* ch = channel_in_use(channel);
  return ch ? ch->name : nullptr;
}
void stream_channel_set_name(int channel, const char* name) {
  if (StreamChannel* ch = channel_in_use(channel)) copy_name(*ch, name);
}
int stream_channel_bits(int channel) {
  const StreamChannel* ch = channel_in_use(channel);
  return ch ? ch->sample_bits : 0;
}
int stream_channel_rate(int channel) {
  const StreamChannel* ch = channel_in_use(channel);
  return ch ? ch->sample_rate : 0;
}
// Points to the start of the frame, not the current position, and must not be kept once the stream
// is freed or created again.
void* stream_channel_buffer(int channel) {
  StreamChannel* ch = channel_in_use(channel);
  return ch ? ch->sample_at(0) : nullptr;
}
int stream_channel_frame_length(int channel) {
  const StreamChannel* ch = channel_in_use(channel);
  return ch ? ch->frame_length : 0;
}
void stream_channel_set_rc(int channel, int r1, int r2, int r3, int c) {
  // Filtering happens at the flush, so new values apply to the whole current frame, including
  // samples already rendered.
  if (StreamChannel* ch = channel_at(channel)) {
    ch->r1 = r1;
    ch->r2 = r2;
    ch->r3 = r3;
    ch->c = c;
  }
}

// Only the pointer is kept, so the caller's object must outlive its use here. Null goes back to
// the host output.
void stream_channels_set_output(const StreamOutput* output) { streams.output = output ? output : &host_output; }

const StreamOutput* stream_channels_output() { return streams.output; }
