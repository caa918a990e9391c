// SN76496. Time runs in counter units: one output sample is 0x10000 units
// and one period unit of a tone register is `step` units, so the renderer
// adds up, per sample, how many units each generator was high.
#include "sound/sn76496.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "driver.h"
#include "sound/streams.h"

namespace {

// Turns command bytes into register changes for up to four chips and renders each chip's three
// tones and noise into its stream channel. Setup creates a stream for each chip and passes the
// chip number as the callback parameter, so a later render call finds its entry in the shared
// `chips` array. A write first brings the stream up to the present, then changes periods, volumes
// or noise settings that the next render reads. Writes to a chip without a channel are ignored, so
// setup has to come first.
constexpr int SAMPLE_UNITS = 0x10000;
constexpr double MAX_LEVEL = 10922.0;  // a quarter of full scale per generator
constexpr unsigned NOISE_SEED = 0xf35;
// XORed into the shift register before it moves right, so each feedback bit lands one place lower
// than written here.
constexpr int FB_WHITE = 0x12000, FB_PERIODIC = 0x8000;

// `count` holds the units left until a generator's next edge and `period` what is added then;
// index 3 is the noise. `volume` holds amplitudes already looked up in `vol_table`, not
// attenuation codes.
struct SN76496 {
  int channel = -1;
  int sample_rate = 0;
  int step = 1;
  int vol_table[16] = {};
  int regs[8] = {};
  int last_register = 0;
  int volume[4] = {};
  unsigned rng = NOISE_SEED;
  int noise_feedback = FB_PERIODIC;
  int period[4] = {};
  int count[4] = {};
  int output[4] = {};
};

SN76496 chips[MAX_76496];

SN76496* chip_at(int chip) { return chip >= 0 && chip < MAX_76496 ? &chips[chip] : nullptr; }

// Counter units per period unit: 16 clocks' worth of output samples, times 0x10000. At 40000 Hz
// and a 4000000 Hz clock this is 10485. The lower clamp matters because a zero step would give
// zero periods, and the render loop would never end.
int step_for(int sample_rate, int clock) {
  if (clock <= 0) return 1;
  const double step = 1048576.0 * sample_rate / clock;
  return static_cast<int>(std::clamp(step, 1.0, 1073741823.0));
}

// `level` itself is not clipped, only the stored entry, so later entries keep their 2 dB spacing.
// Gain 0 gives 10922, 8675, 6891 and so on; gain 10 (+2 dB) clips entry 0 and leaves entry 1 near
// 10922.
void build_volume_table(SN76496& psg, int gain) {
  double level = MAX_LEVEL;
  for (int g = gain & 0xff; g > 0; --g) level *= 1.023292992;  // +0.2 dB
  for (int i = 0; i < 15; ++i) {
    psg.vol_table[i] = level > MAX_LEVEL ? static_cast<int>(MAX_LEVEL) : static_cast<int>(level);
    level *= 0.7943282345944098;  // -2 dB
  }
  // Exact zero, which the renderer tests for to skip a silent generator.
  psg.vol_table[15] = 0;
}

// Tone 3 toggles once per period, so twice that shifts the noise once per full tone cycle. The
// 0x3fffffff cap on tone periods keeps the doubled value inside an int.
void set_noise_period_from_tone3(SN76496& psg) { psg.period[3] = 2 * psg.period[2]; }

void update_tone_period(SN76496& psg, int r) {
  const int64_t units = int64_t{psg.regs[r]} * psg.step;
  // A zero register counts as 1, since a period of zero would hang the renderer.
  psg.period[r / 2] = units ? static_cast<int>(std::min<int64_t>(units, 0x3fffffff)) : psg.step;
  if (r == 4 && (psg.regs[6] & 3) == 3) set_noise_period_from_tone3(psg);
}

// Render calls are split so that a silent generator's skip (a call's length
// in counter units) stays inside an int.
constexpr int MAX_RENDER_CHUNK = 4096;

// For each sample, `a[i]` collects how many of the 65536 units generator i was high. The time left
// to the next edge is added in advance and the unused part taken off at the end.
template <typename Sample, int Shift>
void render_chunk(SN76496* psg, Sample* out, int length) {
  // A silent generator does not toggle: skip its time in one go.
  for (int i = 0; i < 4; ++i)
    if (psg->volume[i] == 0 && psg->count[i] <= int64_t{length} * SAMPLE_UNITS)
      psg->count[i] += length * SAMPLE_UNITS;
  for (int n = 0; n < length; ++n) {
    int a[4] = {};
    for (int i = 0; i < 3; ++i) {
      if (psg->output[i]) a[i] += psg->count[i];
      psg->count[i] -= SAMPLE_UNITS;
      // Example: high, count 20000, period 30000. The count falls to -45536, two periods bring it
      // to 14464, and `a` is 20000 + 30000 - 14464 = 35536: high for 20000, low for 30000, high
      // for 15536.
      while (psg->count[i] <= 0) {
        psg->count[i] += psg->period[i];
        if (psg->count[i] > 0) {
          psg->output[i] ^= 1;
          if (psg->output[i]) a[i] += psg->period[i];
          break;
        }
        // Two edges within the sample leave the output as it was, so only the one full high half
        // is added.
        psg->count[i] += psg->period[i];
        a[i] += psg->period[i];
      }
      if (psg->output[i]) a[i] -= psg->count[i];
    }
    // Noise goes shift by shift, because each new output bit depends on the register's state after
    // the previous shift.
    int left = SAMPLE_UNITS;
    do {
      const int next = std::min(psg->count[3], left);
      if (psg->output[3]) a[3] += psg->count[3];
      psg->count[3] -= next;
      if (psg->count[3] <= 0) {
        if (psg->rng & 1) psg->rng ^= static_cast<unsigned>(psg->noise_feedback);
        psg->rng >>= 1;
        psg->output[3] = psg->rng & 1;
        psg->count[3] += psg->period[3];
        if (psg->output[3]) a[3] += psg->period[3];
      }
      if (psg->output[3]) a[3] -= psg->count[3];
      left -= next;
    } while (left > 0);
    // Four generators at 10922 for a whole sample exceed a signed 32-bit int, hence 64 bits. The
    // limit becomes 32767 after a shift by 16 and 127 after a shift by 24.
    uint64_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += static_cast<uint64_t>(static_cast<uint32_t>(a[i])) * psg->volume[i];
    const uint64_t limited = std::min<uint64_t>(sum, 0x7fff0000u);
    out[n] = static_cast<Sample>(limited >> Shift);
  }
}

template <typename Sample, int Shift>
void render(int chip, void* buffer, int length) {
  SN76496* psg = chip_at(chip);
  auto* out = static_cast<Sample*>(buffer);
  if (!psg) {
    std::fill(out, out + length, Sample{0});
    return;
  }
  for (int done = 0; done < length; done += MAX_RENDER_CHUNK)
    render_chunk<Sample, Shift>(psg, out + done, std::min(MAX_RENDER_CHUNK, length - done));
}

}  // namespace

int SN76496_init_chip(int chip, int clock, int sample_rate, int sample_bits) {
  SN76496* psg = chip_at(chip);
  if (!psg) return 1;
  *psg = SN76496{};
  char name[40];
  std::snprintf(name, sizeof name, "SN76496 #%d", chip);
  psg->channel = stream_channel_create(name, sample_rate, sample_bits, chip,
                                       sample_bits == 16 ? SN76496_render_16bit : SN76496_render_8bit);
  if (psg->channel < 0) return 1;
  psg->sample_rate = sample_rate;
  psg->step = step_for(sample_rate, clock);
  stream_channel_set_volume(psg->channel, 255);
  build_volume_table(*psg, 0);
  for (int r = 1; r < 8; r += 2) psg->regs[r] = 15;
  for (int i = 0; i < 4; ++i) psg->period[i] = psg->count[i] = psg->step;
  // Matches the low bit of NOISE_SEED.
  psg->output[3] = 1;
  return 0;
}

int SN76496_sound_setup(const Sn76496Config* config) {
  // Clears channels left by an earlier setup, including chips beyond the new count.
  SN76496_sound_teardown();
  if (!config || config->chip_count < 0 || config->chip_count > MAX_76496) return 1;
  for (int chip = 0; chip < config->chip_count; ++chip) {
    if (SN76496_init_chip(chip, config->clock, Machine->sample_rate, Machine->sample_bits) != 0) return 1;
    // A mix of 0x0a40 means stream volume 64 and gain 10. The table is rebuilt before any volume
    // write, as `volume` keeps copies of its entries.
    stream_channel_set_volume(chips[chip].channel, config->mix[chip] & 0xff);
    build_volume_table(chips[chip], (config->mix[chip] >> 8) & 0xff);
  }
  return 0;
}

// The stream channels go with the sound system: a chip not started by the
// next run must not catch up a channel that another stream then owns.
void SN76496_sound_teardown() {
  for (SN76496& psg : chips) psg.channel = -1;
}
void SN76496_sound_each_frame() {}

void SN76496_write(int chip, int data) {
  SN76496* psg = chip_at(chip);
  if (!psg || psg->channel < 0) return;
  // Samples up to this moment must be rendered with the old settings before anything changes.
  stream_channel_catch_up(psg->channel, 0);
  if (data & 0x80) {
    const int r = (data >> 4) & 7;
    psg->last_register = r;
    // The first byte replaces only the low four bits and takes effect at once. For example, 0x8e
    // then 0x0f sets register 0 to 14, then to 254.
    psg->regs[r] = (psg->regs[r] & 0x3f0) | (data & 0x0f);
    switch (r) {
      case 0: case 2: case 4: update_tone_period(*psg, r); break;
      case 1: case 3: case 5: case 7: psg->volume[r / 2] = psg->vol_table[data & 15]; break;
      case 6: {
        const int n = psg->regs[6];
        psg->noise_feedback = (n & 4) ? FB_WHITE : FB_PERIODIC;
        // Values 0, 1 and 2 shift the noise every 32, 64 or 128 steps; 3 ties it to tone 3.
        if ((n & 3) == 3)
          set_noise_period_from_tone3(*psg);
        else
          psg->period[3] = psg->step << (5 + (n & 3));
        // Each write to this register restarts the noise sequence, even with an unchanged value.
        psg->rng = NOISE_SEED;
        psg->output[3] = psg->rng & 1;
        break;
      }
    }
  } else {
    const int r = psg->last_register;
    // A second byte after a volume or noise register is dropped.
    if (r == 0 || r == 2 || r == 4) {
      psg->regs[r] = (psg->regs[r] & 0x0f) | ((data & 0x3f) << 4);
      update_tone_period(*psg, r);
    }
  }
}

void SN76496_set_clock(int chip, int clock) {
  // Existing periods keep the old step until their register is written again.
  if (SN76496* psg = chip_at(chip)) psg->step = step_for(psg->sample_rate, clock);
}

void SN76496_0_command_w(int, int data) { SN76496_write(0, data); }
void SN76496_1_command_w(int, int data) { SN76496_write(1, data); }
void SN76496_2_command_w(int, int data) { SN76496_write(2, data); }
void SN76496_3_command_w(int, int data) { SN76496_write(3, data); }

void SN76496_render_8bit(int chip, void* buffer, int count) { render<int8_t, 24>(chip, buffer, count); }
void SN76496_render_16bit(int chip, void* buffer, int count) { render<int16_t, 16>(chip, buffer, count); }

int SN76496_stream_channel(int chip) {
  const SN76496* psg = chip_at(chip);
  return psg ? psg->channel : -1;
}
int SN76496_register(int chip, int reg) {
  const SN76496* psg = chip_at(chip);
  return psg && reg >= 0 && reg < 8 ? psg->regs[reg] : 0;
}
int SN76496_volume_level(int chip, int attenuation) {
  const SN76496* psg = chip_at(chip);
  return psg ? psg->vol_table[attenuation & 15] : 0;
}
unsigned SN76496_noise_register(int chip) {
  const SN76496* psg = chip_at(chip);
  return psg ? psg->rng : 0;
}
