// Stream channels: the output of the sound chips that render sample by
// sample. A chip creates a stream (one channel, or several rendered
// together) with a render callback; the stream keeps one frame's buffer per
// channel and renders into it lazily, up to the present moment of the frame,
// whenever the chip is about to change its sound (stream_channel_catch_up).
// At the end of every frame stream_channels_flush renders the rest, runs the
// optional RC low-pass and hands each channel to the host's streamed output.
//
// Channels are numbered like the host's 16 play channels (0-15) and come
// from allocate_play_channels. Every operation checks its channel number:
// out of range does nothing and the getters answer 0 or null. Creation
// returns the (first) channel, or -1 when the channels are used up or a
// buffer cannot be allocated.
#pragma once

#include <cstdint>

constexpr int STREAM_CHANNELS = 16;
constexpr int STREAM_NAME_SIZE = 40;  // 39 characters and the terminator

using StreamRenderFn = void (*)(int param, void* buffer, int count);
using StreamRenderMultiFn = void (*)(int param, void** buffers, int count);

int stream_channel_create(const char* name, int sample_rate, int sample_bits, int param, StreamRenderFn render);
int stream_channel_create_multi(int channels, const char** names, int sample_rate, int sample_bits, int param,
                                StreamRenderMultiFn render);
// Renders the stream whose first channel is `channel` up to now when more
// than min_interval_us of output is pending.
void stream_channel_catch_up(int channel, int min_interval_us);
void stream_channels_flush();
int stream_channels_reset();
void stream_channels_free();

// Volumes up to 100 are percentages; larger ones are on a 0-255 scale and
// stored as v * 25 / 255 (so 255 is 25). Volume and pan are kept whether or
// not the channel is in use.
void stream_channel_set_volume(int channel, int volume);
int stream_channel_volume(int channel);
void stream_channel_set_pan(int channel, int pan);  // 0 centre, 1 left, 2 right
int stream_channel_pan(int channel);
const char* stream_channel_name(int channel);
void stream_channel_set_name(int channel, const char* name);
int stream_channel_bits(int channel);
int stream_channel_rate(int channel);
void* stream_channel_buffer(int channel);
int stream_channel_frame_length(int channel);
// RC low-pass on one channel (resistors in ohms, capacitor in pF; c 0 = off).
void stream_channel_set_rc(int channel, int r1, int r2, int r3, int c);

// The filter on one frame of samples at `rate`; `memory` carries the last
// output from frame to frame.
void rc_lowpass_8bit(int8_t* samples, int count, int rate, int r1, int r2, int r3, int c, int* memory);
void rc_lowpass_16bit(int16_t* samples, int count, int rate, int r1, int r2, int r3, int c, int* memory);

// Where the flush hands the channels: the host's osd_stream_play_* unless a
// test installs a recorder (null restores the host).
struct StreamOutput {
  void (*play_8bit)(int channel, const int8_t* data, int length, int rate, int volume, int pan);
  void (*play_16bit)(int channel, const int16_t* data, int length, int rate, int volume, int pan);
};
void stream_channels_set_output(const StreamOutput* output);
// The output in use: also where the chips that keep their own frame
// buffers hand them over.
const StreamOutput& stream_output();
