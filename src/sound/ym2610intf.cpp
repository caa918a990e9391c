/*
 * Brings the YM2610 up from a machine's configuration and links it to the emulator's streams,
 * timers and IRQ callbacks. Setup starts the SSG, then one stream per chip, then the chips, and a
 * later failure tears the SSG down again. ym2610_if holds the configuration, streams and timers
 * that the functions here share. A timer request leaves the chip through YM2610_set_timer and
 * comes back on expiry through YM2610_timer_fired, which leads to YM2610_timer_event.
 */
#include "sound/ym2610intf.h"

#include "driver.h"
#include "log.h"
#include "sound/ay8910.h"
#include "sound/fm_interface.h"
#include "sound/streams.h"
#include "sound/ym2610.h"
#include "machine/timer.h"

namespace {

FmInterface<YM2610Config, YM2610_MAX_CHIPS> ym2610_if;

// Both setup functions share this; they differ in the renderer and in whether IRQ changes are
// forwarded. Each failure path sets the stored configuration back to null.
int ym2610_start(const YM2610Config* config, StreamRenderMultiFn render, FmIrqHandler irq_handler) {
  const int rate = Machine ? Machine->sample_rate : 0;
  ym2610_if.config = config;
  if (!config || config->chip_count < 1 || config->chip_count > YM2610_MAX_CHIPS) {
    log_write("YM2610: %d chips asked for, 1 or 2 are served\n", config ? config->chip_count : 0);
    ym2610_if.config = nullptr;
    return 1;
  }
  AY8910Config ssg{};
  ssg.chip_count = config->chip_count;
  ssg.clock = config->clock;
  for (int n = 0; n < config->chip_count; n++) {
    ssg.mix[n] = config->ssg_mix[n];
    ssg.port_a_in[n] = config->ssg_port_a_in[n];
    ssg.port_b_in[n] = config->ssg_port_b_in[n];
    ssg.port_a_out[n] = config->ssg_port_a_out[n];
    ssg.port_b_out[n] = config->ssg_port_b_out[n];
  }
  if (AY8910_sound_setup(&ssg, "YM2610(SSG)") != 0) {
    ym2610_if.config = nullptr;
    return 1;
  }
  // Timers held from an earlier start are let go before YM2610_init resets the chips and gives
  // them YM2610_set_timer.
  fm_timers_release(ym2610_if.timers);
  for (int n = 0; n < config->chip_count; n++) {
    ym2610_if.stream[n] = fm_stereo_stream_create("YM2610", n, config->fm_mix[n], rate, 16, render);
    if (ym2610_if.stream[n] < 0) {
      AY8910_sound_teardown();
      ym2610_if.config = nullptr;
      return 1;
    }
  }
  if (YM2610_init(config->chip_count, config->clock, rate, config->adpcm_b_region, config->adpcm_a_region,
                  YM2610_set_timer, irq_handler) != 0) {
    AY8910_sound_teardown();
    ym2610_if.config = nullptr;
    return 1;
  }
  return 0;
}

int ym2610_read(int chip, int port) { return fm_handler_read(ym2610_if, chip, port, YM2610_port_read); }
void ym2610_write(int chip, int port, int data) { fm_handler_write(ym2610_if, chip, port, data, YM2610_port_write); }

}  // namespace

int YM2610_sound_setup(const YM2610Config* config) { return ym2610_start(config, YM2610_render, YM2610_irq_callback); }
int YM2610B_sound_setup(const YM2610Config* config) { return ym2610_start(config, YM2610B_render, nullptr); }

void YM2610_sound_teardown() {
  AY8910_sound_teardown();
  YM2610_shutdown();
  // The chips re-arm their timers at every expiry: none may outlive them.
  fm_interface_release(ym2610_if);
}

void YM2610_sound_each_frame() {}

void YM2610_update_stream(int chip) { fm_stream_catch_up(ym2610_if, chip, 100); }

void YM2610_irq_callback(int chip, int state) { fm_irq_forward(ym2610_if, chip, state); }

// The callback gets one integer, with the chip in the low bits and the timer in bit 7: timer 1 of
// chip 1 is 1 | (1 << 7) = 129. Without a slot for the chip and timer, the request is dropped.
void YM2610_set_timer(int chip, int timer, int count, double timer_base) {
  if (TimerHandle* handle = fm_timer_slot(ym2610_if, chip, timer))
    fm_timer_request(*handle, count, count * timer_base, chip | (timer << 7), YM2610_timer_fired, "YM2610", chip,
                     timer);
}

void YM2610_timer_fired(int param) { fm_timer_fired(ym2610_if, param, YM2610_timer_event); }

// Even ports carry an address when written and a status when read; odd ports carry data.
#define YM2610_HANDLERS(n)                                                     \
  int YM2610_##n##_status_A_r(int) { return ym2610_read(n, 0); }               \
  int YM2610_##n##_status_B_r(int) { return ym2610_read(n, 2); }               \
  int YM2610_##n##_data_r(int) { return ym2610_read(n, 1); }                   \
  void YM2610_##n##_address_A_w(int, int data) { ym2610_write(n, 0, data); }   \
  void YM2610_##n##_address_B_w(int, int data) { ym2610_write(n, 2, data); }   \
  void YM2610_##n##_data_A_w(int, int data) { ym2610_write(n, 1, data); }      \
  void YM2610_##n##_data_B_w(int, int data) { ym2610_write(n, 3, data); }

YM2610_HANDLERS(0)
YM2610_HANDLERS(1)
