// HC55516. After a long pause between clocks (50000 processor cycles) the
// integrator and the slope return to rest, as the chip's leak would bring
// them there.
#include "sound/hc55516.h"

#include <algorithm>

#include "cpuintrf.h"
#include "sound/dac.h"
#include "sound/level_stream.h"

namespace {

constexpr int STEP[64] = {1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31,
                          33, 34, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                          51, 52, 53, 53, 54, 54, 55, 55, 55, 56, 56, 56, 56, 56, 57, 57,
                          57, 57, 57, 57, 58, 58, 58, 58, 58, 59, 59, 59, 59, 59, 59, 59};
// Counted in processor cycles between rising edges; a gap of exactly 50000 is not yet a pause.
constexpr int IDLE_CYCLES = 50000;
// Decay stops once the slope index is at 12; an index that stayed below 12 decays to 0.
constexpr int SLOPE_FLOOR = 12;

struct Hc55516 {
  LevelStream stream;
  int level_table[256] = {};
  int digit = 0;
  int shift = 0;
  // Index into STEP, kept within 0 to 63.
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

// Null for a chip outside the running count, which turns the public calls into no-ops before setup
// and after teardown.
Hc55516* chip_at(int chip) { return chip >= 0 && chip < cvsd.count ? &cvsd.chips[chip] : nullptr; }

}  // namespace

int HC55516_sound_setup(const Hc55516Config* config) {
  if (!config || config->chip_count < 0 || config->chip_count > MAX_HC55516) return 1;
  // The count comes first: level_streams_start calls HC55516_set_volume, which skips chips beyond
  // it and would leave their level tables at zero.
  cvsd.count = config->chip_count;
  return level_streams_start(cvsd.chips, cvsd.count, "CVSD", config->mix, HC55516_render, HC55516_set_volume);
}

void HC55516_sound_teardown() { cvsd.count = 0; }
void HC55516_sound_each_frame() {}

void HC55516_set_volume(int chip, int volume, int gain) {
  Hc55516* c = chip_at(chip);
  if (!c) return;
  stream_channel_set_volume(c->stream.channel, volume);
  // The level being held is not looked up again; the new table counts from the next clock.
  dac_build_unsigned_table(gain, c->level_table);
}

void HC55516_digit_w(int chip, int data) {
  if (Hc55516* c = chip_at(chip)) c->digit = data & 1;
}

void HC55516_clock_w(int chip, int state) {
  Hc55516* c = chip_at(chip);
  if (!c) return;
  const int64_t now = cpu_current_total_cycles_64();
  // Tested on either clock level and before the bit is used, so the first bit after a pause starts
  // from rest.
  if (now - c->last_clock > IDLE_CYCLES) c->slope = c->integrator = 0;
  if (!(state & 1)) return;
  c->shift = (2 * c->shift + c->digit) & 7;
  if (c->digit)
    c->integrator = std::min(c->integrator + STEP[c->slope], 1023);
  else
    c->integrator = std::max(c->integrator - STEP[c->slope], -1024);
  // Three equal bits raise the slope, but only after this bit's step is taken. On a fresh chip
  // four 1 bits bring the integrator to 1, 2, 3 and 6.
  if (c->shift == 7 || c->shift == 0)
    c->slope = std::min(c->slope + 1, 63);
  else if (c->slope != SLOPE_FLOOR)
    c->slope = std::max(c->slope - 1, 0);
  // The range -1024 to 1023 becomes 0 to 255, with rest at 128.
  c->sample = (c->integrator / 8 + 128) & 0xff;
  c->last_clock = now;
  level_stream_set(c->stream, c->level_table[c->sample]);
}

void HC55516_digit_clock_w(int chip, int data) {
  HC55516_digit_w(chip, data);
  HC55516_clock_w(chip, 1);
}

void HC55516_render(int chip, void* buffer, int count) {
  const Hc55516* c = chip_at(chip);
  level_stream_fill(c ? &c->stream : nullptr, buffer, count);
}

int HC55516_stream_channel(int chip) {
  const Hc55516* c = chip_at(chip);
  return c ? c->stream.channel : -1;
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
  return c ? c->stream.output : 0;
}
