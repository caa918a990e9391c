#include "sound/ym2610intf.h"

#include <cstdio>

#include "driver.h"
#include "log.h"
#include "sound/ay8910.h"
#include "sound/fm_timers.h"
#include "sound/streams.h"
#include "sound/ym2610.h"
#include "machine/timer.h"

namespace {

struct Ym2610Interface {
  const YM2610Config* config = nullptr;
  int stream[YM2610_MAX_CHIPS] = {-1, -1};  // first channel of each chip's stream
  TimerHandle timers[YM2610_MAX_CHIPS][2];
  char names[YM2610_MAX_CHIPS][2][STREAM_NAME_SIZE] = {};
};
Ym2610Interface ym2610_if;

bool ym2610_chip_in_use(int chip) { return ym2610_if.config && chip >= 0 && chip < ym2610_if.config->chip_count; }

void ym2610_release_timers() { fm_timers_release(ym2610_if.timers); }

const char* ym2610_pan_name(int pan) {
  switch (pan) {
    case 0: return "Ct";
    case 1: return "Lt";
    case 2: return "Rt";
    default: return "??";
  }
}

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
  ym2610_release_timers();
  for (int n = 0; n < config->chip_count; n++) {
    const char* names[2];
    int volume[2], pan[2];
    for (int c = 0; c < 2; c++) {
      const int mix = config->fm_mix[n] >> (16 * c);
      volume[c] = mix & 0xFF;
      pan[c] = (mix >> 8) & 0xFF;
      std::snprintf(ym2610_if.names[n][c], STREAM_NAME_SIZE, "YM2610 #%d Ch%d(%s)", n, c + 1,
                    ym2610_pan_name(pan[c]));
      names[c] = ym2610_if.names[n][c];
    }
    ym2610_if.stream[n] = stream_channel_create_multi(2, names, rate, 16, n, render);
    if (ym2610_if.stream[n] < 0) {
      AY8910_sound_teardown();
      ym2610_if.config = nullptr;
      return 1;
    }
    for (int c = 0; c < 2; c++) {
      stream_channel_set_volume(ym2610_if.stream[n] + c, volume[c]);
      stream_channel_set_pan(ym2610_if.stream[n] + c, pan[c]);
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

int ym2610_read(int chip, int port) { return ym2610_chip_in_use(chip) ? YM2610_port_read(chip, port) & 0xFF : 0; }
void ym2610_write(int chip, int port, int data) {
  if (ym2610_chip_in_use(chip)) YM2610_port_write(chip, port, data);
}

}  // namespace

int YM2610_sound_setup(const YM2610Config* config) { return ym2610_start(config, YM2610_render, YM2610_irq_callback); }
int YM2610B_sound_setup(const YM2610Config* config) { return ym2610_start(config, YM2610B_render, nullptr); }

void YM2610_sound_teardown() {
  AY8910_sound_teardown();
  YM2610_shutdown();
  // The chips re-arm their timers at every expiry: none may outlive them.
  ym2610_release_timers();
  ym2610_if.stream[0] = ym2610_if.stream[1] = -1;
  ym2610_if.config = nullptr;
}

void YM2610_sound_each_frame() {}

void YM2610_update_stream(int chip) {
  if (chip < 0 || chip >= YM2610_MAX_CHIPS || ym2610_if.stream[chip] < 0) return;
  stream_channel_catch_up(ym2610_if.stream[chip], 100);
}

void YM2610_irq_callback(int chip, int state) {
  if (!ym2610_chip_in_use(chip)) return;
  if (ym2610_if.config->irq_output[chip]) ym2610_if.config->irq_output[chip](state);
}

void YM2610_set_timer(int chip, int timer, int count, double timer_base) {
  if (chip < 0 || chip >= YM2610_MAX_CHIPS || timer < 0 || timer > 1) return;
  fm_timer_request(ym2610_if.timers[chip][timer], count, count * timer_base, chip | (timer << 7), YM2610_timer_fired,
                   "YM2610", chip, timer);
}

void YM2610_timer_fired(int param) {
  const int chip = param & 0x7F;
  const int timer = param >> 7;
  if (chip >= YM2610_MAX_CHIPS || timer > 1) return;
  ym2610_if.timers[chip][timer] = TimerHandle{};
  YM2610_timer_event(chip, timer);
}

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
