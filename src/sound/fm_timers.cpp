/*
 * Turns the start and stop requests of the FM chips into one-shot emulator timers, with an empty
 * handle standing for no timer.
 */
#include "sound/fm_timers.h"

#include "log.h"

void fm_timer_request(TimerHandle& handle, int count, double delay, int param, TimerCallback callback,
                      const char* chip_name, int chip, int timer) {
  if (count == 0) {
    if (handle) timer_release(handle);
    handle = TimerHandle{};
    return;
  }
  // A repeated start keeps the running timer's expiry; the new `delay` and `param` are dropped.
  if (handle && timer_is_active(handle)) return;
  handle = timer_start_oneshot(delay, param, callback);
  if (!handle) log_write("%s #%d: no emulator timer free for timer %c\n", chip_name, chip, timer ? 'B' : 'A');
}

void fm_timers_release(std::span<FmTimerPair> timers) {
  for (FmTimerPair& pair : timers) {
    for (TimerHandle& t : pair) {
      if (t) timer_release(t);
      t = TimerHandle{};
    }
  }
}
