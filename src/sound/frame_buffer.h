// The frame buffers of the chips that render into a buffer of their own
// instead of a stream channel (the ADPCM players, TMS5220, VLM5030, NES,
// Astrocade): such a chip renders up to the present moment of the frame
// before it changes its sound, and once per frame hands the whole frame to
// the stream output in use (the host's, or a test's recorder), centred.
//
// SpeechFrameBuffer is the 8-bit buffer of one speech chip (TMS5220, VLM5030)
// with its render position; the other chips keep buffers of their own
// layout and use only the hand-over.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/streams.h"

// The frame rate the chips size their buffers by: the running machine's,
// or 60 when it has none.
int frame_buffer_frame_rate();

// Hands one frame over on host play channel `channel`: `samples` samples
// of `sample_bits` (8, or 16) at `rate`, volume as the host takes it.
inline void frame_buffer_hand_over(int channel, const void* data, int samples, int sample_bits, int rate,
                                   int volume) {
  const StreamOutput& out = *stream_channels_output();
  if (sample_bits == 16)
    out.play_16bit(channel, static_cast<const int16_t*>(data), 2 * samples, rate, volume, 0);
  else
    out.play_8bit(channel, static_cast<const int8_t*>(data), samples, rate, volume, 0);
}

using FrameRenderFn = void (*)(int8_t* buffer, int length);

struct SpeechFrameBuffer {
  std::vector<int8_t> samples;
  int samples_per_frame = 0;
  int effective_rate = 0;  // samples_per_frame x the frame rate
  int position = 0;        // samples of this frame rendered
  int channel = 0;         // (first) host play channel
};

// Sized for `samples_per_second` at frame_buffer_frame_rate(), filled with
// 0x80, at position 0.
void frame_buffer_open(SpeechFrameBuffer& frame, int samples_per_second);
void frame_buffer_close(SpeechFrameBuffer& frame);
// Renders up to the present moment of the frame once at least `minimum`
// samples of it are pending.
void frame_buffer_catch_up(SpeechFrameBuffer& frame, FrameRenderFn render, int minimum);
// Renders the rest of the frame, hands it over, and starts the next frame.
void frame_buffer_end_frame(SpeechFrameBuffer& frame, FrameRenderFn render, int volume);
