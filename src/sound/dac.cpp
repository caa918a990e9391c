// DAC: one 8-bit stream per converter holding its current level.
#include "sound/dac.h"

#include "sound/level_stream.h"

namespace {

struct Dac {
  // Both tables turn a data byte into a level and are rebuilt by DAC_set_volume.
  LevelStream stream;
  int unsigned_table[256] = {};
  int signed_table[256] = {};
};

struct DacState {
  int count = 0;
  Dac dacs[MAX_DAC];
};
DacState dac_state;

Dac* dac_at(int dac) { return dac >= 0 && dac < dac_state.count ? &dac_state.dacs[dac] : nullptr; }

}  // namespace

void dac_build_unsigned_table(int gain, int table[256]) {
  // The upper four gain bits multiply the level by 1 to 16.
  const int g = (gain & 0xff) >> 4;
  table[0] = 0;
  for (int i = 1; i < 256; ++i) {
    // At gain 0, data 128 gives 16447 and is stored as 64; at gain 0x10 it passes 32767 and is
    // held at 127.
    const int level = static_cast<int>(i * (1.0 + g) * 32767.0 / 255.0);
    table[i] = level > 32767 ? 127 : level >> 8;
  }
}

int DAC_sound_setup(const DacConfig* config) {
  if (!config || config->dac_count < 0 || config->dac_count > MAX_DAC) return 1;
  // Set before the streams start, because the two callbacks passed on find a converter only if it
  // is below the count.
  dac_state.count = config->dac_count;
  return level_streams_start(dac_state.dacs, dac_state.count, "DAC", config->mix, DAC_render, DAC_set_volume);
}

void DAC_sound_teardown() { dac_state.count = 0; }
void DAC_sound_each_frame() {}

void DAC_set_volume(int dac, int volume, int gain) {
  Dac* d = dac_at(dac);
  if (!d) return;
  stream_channel_set_volume(d->stream.channel, volume);
  dac_build_unsigned_table(gain, d->unsigned_table);
  // Signed data is centred on 0x80: at gain 0, 0xC0 takes entry 128 and gives 64, while 0x40 gives
  // -64.
  for (int j = 0; j < 128; ++j) {
    d->signed_table[0x80 + j] = d->unsigned_table[2 * j];
    d->signed_table[0x80 - j] = -d->unsigned_table[2 * j];
  }
  // The loop stops at 0x01, so the lowest value gets the full negative level here.
  d->signed_table[0] = -d->unsigned_table[255];
}

void DAC_data_w(int dac, int data) {
  if (Dac* d = dac_at(dac)) level_stream_set(d->stream, d->unsigned_table[data & 0xff]);
}

void DAC_signed_data_w(int dac, int data) {
  if (Dac* d = dac_at(dac)) level_stream_set(d->stream, d->signed_table[data & 0xff]);
}

void DAC_render(int dac, void* buffer, int count) {
  const Dac* d = dac_at(dac);
  level_stream_fill(d ? &d->stream : nullptr, buffer, count);
}

int DAC_stream_channel(int dac) {
  const Dac* d = dac_at(dac);
  return d ? d->stream.channel : -1;
}

int DAC_level(int dac, int data, int is_signed) {
  const Dac* d = dac_at(dac);
  if (!d) return 0;
  return is_signed ? d->signed_table[data & 0xff] : d->unsigned_table[data & 0xff];
}
