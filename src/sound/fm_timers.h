// The emulator timers behind the FM chips' two timers, shared by their
// interfaces: a count of 0 stops the timer, a count above 0 starts a
// one-shot unless one runs already.
#pragma once

#include <span>

#include "machine/timer.h"

using FmTimerPair = TimerHandle[2];

// Starts or stops one chip timer as the chips ask. `delay` is the time to
// expiry; `chip_name` names the chip in the log line of a full timer pool.
void fm_timer_request(TimerHandle& handle, int count, double delay, int param, TimerCallback callback,
                      const char* chip_name, int chip, int timer);
// Releases every timer of every chip (the chips re-arm them at expiry).
void fm_timers_release(std::span<FmTimerPair> timers);
