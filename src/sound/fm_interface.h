// What the FM chips' interfaces have in common (the YM2203, YM2151 and
// YM2610 in full, the emulator timers also for the YM3812 and the second
// YM2151): the configuration in use, each chip's stream and its two
// emulator timers, and the steps built on them that every interface takes
// alike:
//  - a chip number is in use while a configuration is held and names it;
//  - the chip's IRQ output goes to the machine's callback, when there is one;
//  - the chip's stream is caught up before the chip changes its sound;
//  - the chip's timer requests run on emulator timers: a count of 0 stops
//    the timer, a count above 0 starts a one-shot unless one runs already;
//    at expiry the timer is forgotten and the chip hears of it;
//  - a stereo chip's two stream channels are named after their pans.
// What differs (the set-up, the YM2203's timer grid, the handlers' ports)
// stays in each interface.
#pragma once

#include <array>
#include <span>

#include "machine/timer.h"
#include "sound/streams.h"

using FmTimerPair = TimerHandle[2];

template <int MaxChips>
constexpr std::array<int, MaxChips> fm_no_streams() {
  std::array<int, MaxChips> none{};
  none.fill(-1);
  return none;
}

// The state every FM interface keeps, for chips 0 to MaxChips - 1; Config
// has `chip_count` and `irq_output`[MaxChips] (void (*)(int state), may be
// null).
template <class Config, int MaxChips>
struct FmInterface {
  const Config* config = nullptr;
  std::array<int, MaxChips> stream = fm_no_streams<MaxChips>();  // first channel of each chip's stream, -1 none
  FmTimerPair timers[MaxChips] = {};
};

template <class Config, int MaxChips>
bool fm_chip_in_use(const FmInterface<Config, MaxChips>& fi, int chip) {
  return fi.config && chip >= 0 && chip < fi.config->chip_count;
}

template <class Config, int MaxChips>
void fm_irq_forward(const FmInterface<Config, MaxChips>& fi, int chip, int state) {
  if (fm_chip_in_use(fi, chip) && fi.config->irq_output[chip]) fi.config->irq_output[chip](state);
}

// Renders the chip's stream up to now once more than min_interval_us of it
// are pending.
template <class Config, int MaxChips>
void fm_stream_catch_up(const FmInterface<Config, MaxChips>& fi, int chip, int min_interval_us) {
  if (chip < 0 || chip >= MaxChips || fi.stream[chip] < 0) return;
  stream_channel_catch_up(fi.stream[chip], min_interval_us);
}

// A read handler's byte, or 0 for a chip not in use.
template <class Config, int MaxChips>
int fm_handler_read(const FmInterface<Config, MaxChips>& fi, int chip, int port, int (*port_read)(int, int)) {
  return fm_chip_in_use(fi, chip) ? port_read(chip, port) & 0xFF : 0;
}

// A write handler's data to the chip, unless the chip is not in use.
template <class Config, int MaxChips>
void fm_handler_write(const FmInterface<Config, MaxChips>& fi, int chip, int port, int data,
                      int (*port_write)(int, int, int)) {
  if (fm_chip_in_use(fi, chip)) port_write(chip, port, data);
}

// The handle of timer 0 (A) or 1 (B) of a chip, or null out of range.
template <class Config, int MaxChips>
TimerHandle* fm_timer_slot(FmInterface<Config, MaxChips>& fi, int chip, int timer) {
  if (chip < 0 || chip >= MaxChips || timer < 0 || timer > 1) return nullptr;
  return &fi.timers[chip][timer];
}

// Stops one emulator timer, if it runs, and forgets it.
void fm_timer_stop(TimerHandle& handle);
// Starts or stops one chip timer as the chips ask. `delay` is the time to
// expiry; `chip_name` names the chip in the log line of a full timer pool.
void fm_timer_request(TimerHandle& handle, int count, double delay, int param, TimerCallback callback,
                      const char* chip_name, int chip, int timer);
// Releases every timer of every chip (the chips re-arm them at expiry).
void fm_timers_release(std::span<FmTimerPair> timers);

// The expiry of the emulator timer started with chip | (timer << 7): it is
// forgotten, then the chip's timer event runs.
template <class Config, int MaxChips>
void fm_timer_fired(FmInterface<Config, MaxChips>& fi, int param, int (*timer_event)(int chip, int timer)) {
  const int chip = param & 0x7F;
  const int timer = param >> 7;
  TimerHandle* handle = fm_timer_slot(fi, chip, timer);
  if (!handle) return;
  *handle = TimerHandle{};
  timer_event(chip, timer);
}

// At teardown: every emulator timer released, the streams and the
// configuration forgotten.
template <class Config, int MaxChips>
void fm_interface_release(FmInterface<Config, MaxChips>& fi) {
  fm_timers_release(fi.timers);
  fi.stream = fm_no_streams<MaxChips>();
  fi.config = nullptr;
}

// The two-channel stream of a stereo chip: its channels are named
// "<chip_name> #<chip> Ch1(<pan>)" and "... Ch2(<pan>)" (pan "Ct", "Lt",
// "Rt", or "??" for any other value) and take their volume (bits 0-7) and
// pan (bits 8-15) from the low half of `mix` for channel 1, the high half
// for channel 2. Returns the first channel, or -1 when the stream cannot be
// created.
int fm_stereo_stream_create(const char* chip_name, int chip, int mix, int rate, int bits,
                            StreamRenderMultiFn render);
