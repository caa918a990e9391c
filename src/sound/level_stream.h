// The output of the converters that hold a level until the next write (the
// DACs and the CVSD decoders): per converter an 8-bit stream channel at the
// machine's sample rate that repeats the level last set. A change of level
// catches the stream up first, so that the new level is heard from the
// right sample.
#pragma once

#include <cstddef>
#include <cstring>

#include "sound/streams.h"

struct LevelStream {
  int channel = -1;
  int output = 0;
};

// The stream "<name> #<n>": 8 bits at the machine's sample rate, parameter
// n. Returns its channel, or -1.
int level_stream_create(const char* name, int n, StreamRenderFn render);

inline void level_stream_set(LevelStream& stream, int level) {
  if (level == stream.output) return;
  stream_channel_catch_up(stream.channel, 0);
  stream.output = level;
}

// The render callback's body: the buffer holds the level (0 without a stream).
inline void level_stream_fill(const LevelStream* stream, void* buffer, int count) {
  std::memset(buffer, stream ? stream->output : 0, static_cast<size_t>(count > 0 ? count : 0));
}

// Starts `count` converters, each a record with a `stream` member: the
// record is reset, its stream created, then set_volume(n, volume, gain)
// runs with the low and second bytes of mix[n]. 0, or 1 when a stream
// cannot be created.
template <class Converter>
int level_streams_start(Converter* converters, int count, const char* name, const int* mix, StreamRenderFn render,
                        void (*set_volume)(int n, int volume, int gain)) {
  for (int n = 0; n < count; ++n) {
    Converter& c = converters[n];
    c = Converter{};
    c.stream.channel = level_stream_create(name, n, render);
    if (c.stream.channel < 0) return 1;
    set_volume(n, mix[n] & 0xff, (mix[n] >> 8) & 0xff);
  }
  return 0;
}
