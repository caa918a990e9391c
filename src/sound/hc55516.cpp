// HC55516. After a long pause between clocks (50000 processor cycles) the
// integrator and the slope return to rest, as the chip's leak would bring
// them there.
#include "sound/hc55516.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "driver.h"
#include "sound/dac.h"
#include "sound/streams.h"

namespace {

constexpr int STEP[64] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31,
                          33, 34, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                          51, 52, 53, 53, 54, 54, 55, 55, 55, 56, 56, 56, 56, 56, 57, 57,
                          57, 57, 57, 57, 58, 58, 58, 58, 58, 59, 59, 59, 59, 59, 59, 59};
constexpr int IDLE_CYCLES = 50000;
constexpr int SLOPE_FLOOR = 12;

struct Hc55516 {
  int channel = -1;
  int output = 0;
  int level_table[256] = {};
  int digit = 0;
  int shift = 0;
  int slope = 0;
  int64_t last_clock = 0;
  int integrator = 0;
  int sample = 0;
};

struct Hc55516State {
  int count = 0;
  Hc55516 chips[MAX_HC55516];
};
Hc55516State cvsd;

Hc55516* chip_at(int chip) { return chip >= 0 && chip < cvsd.count ? &cvsd.chips[chip] : nullptr; }

}  // namespace

int HC55516_sound_setup(const Hc55516Config* config) {
  if (!config || config->chip_count < 0 || config->chip_count > MAX_HC55516) return 1;
  cvsd.count = config->chip_count;
  for (int i = 0; i < cvsd.count; ++i) {
    Hc55516& c = cvsd.chips[i];
    c = Hc55516{};
    char name[40];
    std::snprintf(name, sizeof name, "CVSD #%d", i);
    c.channel = stream_channel_create(name, Machine->sample_rate, 8, i, HC55516_render);
    if (c.channel < 0) return 1;
    HC55516_set_volume(i, config->mix[i] & 0xff, (config->mix[i] >> 8) & 0xff);
  }
  return 0;
}

void HC55516_sound_teardown() { cvsd.count = 0; }
void HC55516_sound_each_frame() {}

void HC55516_set_volume(int chip, int volume, int gain) {
  Hc55516* c = chip_at(chip);
  if (!c) return;
  stream_channel_set_volume(c->channel, volume);
  dac_build_unsigned_table(gain, c->level_table);
}

void HC55516_digit_w(int chip, int data) {
  if (Hc55516* c = chip_at(chip)) c->digit = data & 1;
}

void HC55516_clock_w(int chip, int state) {
  Hc55516* c = chip_at(chip);
  if (!c) return;
  const int64_t now = cpu_current_total_cycles_64();
  if (now - c->last_clock > IDLE_CYCLES) c->slope = c->integrator = 0;
  if (!(state & 1)) return;
  c->shift = (2 * c->shift + c->digit) & 7;
  if (c->digit)
    c->integrator = std::min(c->integrator + STEP[c->slope], 1023);
  else
    c->integrator = std::max(c->integrator - STEP[c->slope], -1024);
  if (c->shift == 7 || c->shift == 0)
    c->slope = std::min(c->slope + 1, 63);
  else if (c->slope != SLOPE_FLOOR)
    c->slope = std::max(c->slope - 1, 0);
  c->sample = (c->integrator / 8 + 128) & 0xff;
  c->last_clock = now;
  const int level = c->level_table[c->sample];
  if (level != c->output) {
    stream_channel_catch_up(c->channel, 0);
    c->output = level;
  }
}

void HC55516_digit_clock_w(int chip, int data) {
  HC55516_digit_w(chip, data);
  HC55516_clock_w(chip, 1);
}

void HC55516_render(int chip, void* buffer, int count) {
  const Hc55516* c = chip_at(chip);
  std::memset(buffer, c ? c->output : 0, static_cast<size_t>(count > 0 ? count : 0));
}

int HC55516_stream_channel(int chip) {
  const Hc55516* c = chip_at(chip);
  return c ? c->channel : -1;
}
int HC55516_integrator(int chip) {
  const Hc55516* c = chip_at(chip);
  return c ? c->integrator : 0;
}
int HC55516_slope(int chip) {
  const Hc55516* c = chip_at(chip);
  return c ? c->slope : 0;
}
int HC55516_output(int chip) {
  const Hc55516* c = chip_at(chip);
  return c ? c->output : 0;
}
