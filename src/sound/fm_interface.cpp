/*
 * Links a chip's timer requests to one-shot emulator timers held in caller-owned handles, where an
 * empty handle means no timer, and opens the named, mixed channel pair of a stereo chip.
 */
#include "sound/fm_interface.h"

#include <cstdio>

#include "log.h"

namespace {

const char* fm_pan_name(int pan) {
  switch (pan) {
    case 0: return "Ct";
    case 1: return "Lt";
    case 2: return "Rt";
    default: return "??";
  }
}

}  // namespace

void fm_timer_stop(TimerHandle& handle) {
  if (handle) timer_release(handle);
  // Clearing the handle makes a second stop harmless.
  handle = TimerHandle{};
}

void fm_timer_request(TimerHandle& handle, int count, double delay, int param, TimerCallback callback,
                      const char* chip_name, int chip, int timer) {
  if (count == 0) {
    fm_timer_stop(handle);
    return;
  }
  // A running timer keeps its expiry. A restart at overflow therefore needs the handle emptied
  // first, as fm_timer_fired does.
  if (handle && timer_is_active(handle)) return;
  handle = timer_start_oneshot(delay, param, callback);
  if (!handle) log_write("%s #%d: no emulator timer free for timer %c\n", chip_name, chip, timer ? 'B' : 'A');
}

void fm_timers_release(std::span<FmTimerPair> timers) {
  for (FmTimerPair& pair : timers)
    for (TimerHandle& t : pair) fm_timer_stop(t);
}

int fm_stereo_stream_create(const char* chip_name, int chip, int mix, int rate, int bits,
                            StreamRenderMultiFn render) {
  // The streams keep their own copies of the names.
  char names[2][STREAM_NAME_SIZE];
  const char* name_list[2];
  for (int c = 0; c < 2; c++) {
    // A mix of 0x02640164 gives channel 1 volume 100 and pan 1, "Lt", and channel 2 volume 100 and
    // pan 2, "Rt". The mask drops sign bits shifted in.
    const int pan = (mix >> (16 * c + 8)) & 0xFF;
    std::snprintf(names[c], STREAM_NAME_SIZE, "%s #%d Ch%d(%s)", chip_name, chip, c + 1, fm_pan_name(pan));
    name_list[c] = names[c];
  }
  const int first = stream_channel_create_multi(2, name_list, rate, bits, chip, render);
  if (first < 0) return -1;
  for (int c = 0; c < 2; c++) {
    const int channel_mix = mix >> (16 * c);
    stream_channel_set_volume(first + c, channel_mix & 0xFF);
    stream_channel_set_pan(first + c, (channel_mix >> 8) & 0xFF);
  }
  return first;
}
