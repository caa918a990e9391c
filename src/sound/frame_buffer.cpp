/*
 * Renders one frame of 8-bit samples in pieces. Catch-up calls during the frame fill the buffer
 * from `position` to the present moment; the frame's end fills the rest, hands the whole over and
 * rewinds. Opening sets the sizes the other calls rely on, so it comes first.
 */
#include "sound/frame_buffer.h"

#include <cstddef>

#include "driver.h"
#include "sound/sndintrf.h"

int frame_buffer_frame_rate() {
  return Machine && Machine->machine && Machine->machine->frame_rate > 0 ? Machine->machine->frame_rate : 60;
}

void frame_buffer_open(SpeechFrameBuffer& frame, int samples_per_second) {
  const int frame_rate = frame_buffer_frame_rate();
  frame.position = 0;
  frame.samples_per_frame = samples_per_second / frame_rate;
  // The division drops a remainder, so the true rate is worked back: 22050 at 60 frames gives 367
  // samples and a rate of 22020.
  frame.effective_rate = frame.samples_per_frame * frame_rate;
  frame.samples.assign(static_cast<size_t>(frame.samples_per_frame), static_cast<int8_t>(0x80));
}

// The swap frees the storage, which clear() need not do.
void frame_buffer_close(SpeechFrameBuffer& frame) { std::vector<int8_t>().swap(frame.samples); }

void frame_buffer_catch_up(SpeechFrameBuffer& frame, FrameRenderFn render, int minimum) {
  if (frame.samples.empty()) return;
  int n = sound_buffer_position(frame.samples_per_frame);
  if (n > frame.samples_per_frame) n = frame.samples_per_frame;
  if (n - frame.position >= minimum && n > frame.position) {
    render(frame.samples.data() + frame.position, n - frame.position);
    frame.position = n;
  }
}

void frame_buffer_end_frame(SpeechFrameBuffer& frame, FrameRenderFn render, int volume) {
  if (frame.position < frame.samples_per_frame)
    render(frame.samples.data() + frame.position, frame.samples_per_frame - frame.position);
  frame.position = 0;
  frame_buffer_hand_over(frame.channel, frame.samples.data(), frame.samples_per_frame, 8, frame.effective_rate, volume);
}
