/*
 * Emulates up to two sound chips that each mix three square waves into a buffer one frame long.
 * Setup reserves buffers and host channels and starts the chips. A register write through the
 * interface first renders the samples already due, so a new period or length takes effect near its
 * true place in the frame. Once per frame the rest is rendered, the positions return to 0 and the
 * buffers go to the host. All of this shares the nes state, and chip_of rejects chip numbers until
 * chip_count is set.
 */
#include "sound/nes_psg.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "driver.h"
#include "log.h"
#include "sound/frame_buffer.h"
#include "sound/sndintrf.h"

namespace {

// A third of 32767 rounded down: three channels high for a whole sample add up to 32766 and still
// fit 16 bits.
constexpr int CHANNEL_LEVEL = 10922;

struct NESPSGChip {
  uint8_t registers[NESPSG_REGISTERS];
  void* buffer;
  int position;
  // Length of 128 clock cycles in 1/65536 of an output sample, or 0 without a positive clock.
  int scale;
  // Time between two edges, in the unit of scale. Registers 14 and 15 also reach
  // recompute_channel, hence a fourth entry that is never rendered.
  int period[4];
  // Output samples the channel still sounds; render_range counts it down.
  int length[4];
  // Time left to the next edge, in the unit of period.
  int counter[3];
  uint8_t output[3];
  int volume_table[32];
};

struct NesModule {
  int chip_count = 0;
  int samples_per_frame = 0;
  bool sixteen_bit = true;
  NESPSGChip chips[NESPSG_MAX_CHIPS] = {};
  std::vector<uint8_t> buffers[NESPSG_MAX_CHIPS];
  int effective_rate = 0;
  int interface_position[NESPSG_MAX_CHIPS] = {};
  int stream_volume[NESPSG_MAX_CHIPS] = {};
  int first_channel = 0;
};
NesModule nes;

// With rate 48000 and clock 1536000 the scale is 262144, or 4 samples. A low byte of 9 and a high
// byte of 0 then give a period of 10 * 262144, an edge every 40 samples.
void recompute_channel(NESPSGChip& chip, int c) {
  const int low = chip.registers[4 * c + 2];
  const int high = chip.registers[4 * c + 3];
  chip.period[c] = (low + (high & 7) * 256 + 1) * chip.scale;
  chip.length[c] = static_cast<int>((static_cast<int64_t>(high >> 3) * chip.scale) >> 2);
}

// The share of one output sample (in 1/65536) that a channel spends high.
int high_time(NESPSGChip& chip, int c) {
  const int period = chip.period[c];
  int& counter = chip.counter[c];
  uint8_t& out = chip.output[c];
  if (period <= 0) return 0;  // no clock to step by: the edge loop would never end
  int64_t acc = 0;
  // Counts the whole rest of the current high phase, even if it reaches past this sample; the last
  // step takes the surplus off again. With period 40000, counter 30000 and the output low, the
  // loop flips it high and adds 40000, leaving the counter at 4464, so the result is 35536.
  if (out) acc += counter;
  counter -= 65536;
  while (counter <= 0) {
    counter += period;
    if (counter > 0) {
      out ^= 1;
      if (out) acc += period;
    } else {
      // Two edges passed, so the output level is unchanged and was high for exactly one period in
      // between.
      counter += period;
      acc += period;
    }
  }
  if (out) acc -= counter;
  return static_cast<int>(acc);
}

void render_range(NESPSGChip& chip, int from, int to) {
  for (int i = from; i < to; i++) {
    int64_t sum = 0;
    for (int c = 0; c < 3; c++) {
      // Runs for a channel whose length has expired too, so its wave keeps its phase until it
      // sounds again.
      const int acc = high_time(chip, c);
      if (chip.length[c] > 0) {
        sum += static_cast<int64_t>(acc) * CHANNEL_LEVEL;
        chip.length[c]--;
      }
    }
    // The sum is a level times 65536: shifting by 16 gives the 16-bit sample, by 24 its top 8
    // bits.
    if (nes.sixteen_bit) static_cast<int16_t*>(chip.buffer)[i] = static_cast<int16_t>(sum >> 16);
    else static_cast<int8_t*>(chip.buffer)[i] = static_cast<int8_t>(sum >> 24);
  }
}

NESPSGChip* chip_of(int chip) { return chip >= 0 && chip < nes.chip_count ? &nes.chips[chip] : nullptr; }

void free_buffers() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  for (auto& b : nes.buffers) std::vector<uint8_t>().swap(b);
}

void interface_write(int chip, int offset, int data) {
  if (chip_of(chip) && nes.samples_per_frame > 0) {
    const int n = sound_buffer_position(nes.samples_per_frame);
    // Writes close together share one rendering: after a catch-up at sample 100, a write at 109
    // renders nothing, while one at 110 first renders samples 100 to 109.
    if (n - nes.interface_position[chip] > 9) {
      NESPSG_render(chip, n);
      nes.interface_position[chip] = n;
    }
  }
  NESPSG_write(chip, offset, data);
}

}  // namespace

int NESPSG_chip_count(const void* config) { return config ? static_cast<const NESConfig*>(config)->chip_count : 0; }
int NESPSG_chip_clock(const void* config) { return config ? static_cast<const NESConfig*>(config)->clock : 0; }

int NESPSG_sound_setup(const NESConfig* config) {
  if (!config || config->chip_count < 1 || config->chip_count > NESPSG_MAX_CHIPS || !Machine || !Machine->machine)
    return 1;
  const int rate = Machine->sample_rate;
  const int bits = Machine->sample_bits == 8 ? 8 : 16;
  const int frame_rate = frame_buffer_frame_rate();
  const int samples_per_frame = rate / frame_rate;
  void* buffers[NESPSG_MAX_CHIPS] = {};
  for (int n = 0; n < config->chip_count; n++) {
    nes.buffers[n].assign(static_cast<size_t>(samples_per_frame) * bits / 8, 0);
    buffers[n] = nes.buffers[n].data();
  }
  // The division above drops a remainder, so the host is told the rate really produced: 22050 at
  // 60 frames gives 367 samples, hence 22020.
  nes.effective_rate = samples_per_frame * frame_rate;
  if (NESPSG_start_chips(config->chip_count, config->clock, rate, bits, samples_per_frame, buffers) != 0) {
    free_buffers();
    return 1;
  }
  nes.first_channel = allocate_play_channels(config->chip_count);
  if (nes.first_channel < 0) {
    NESPSG_sound_teardown();
    return 1;
  }
  for (int n = 0; n < config->chip_count; n++) {
    nes.stream_volume[n] = config->mix[n] & 0xFF;
    nes.interface_position[n] = 0;
    // Has to follow NESPSG_start_chips, which sets every gain to 0.
    NESPSG_set_gain(n, (config->mix[n] >> 8) & 0xFF);
  }
  return 0;
}

int NESPSG_start_chips(int chips, int clock, int rate, int sample_bits, int samples_per_frame, void** buffers) {
  if (chips < 1 || chips > NESPSG_MAX_CHIPS) return -1;
  nes.chip_count = chips;
  nes.samples_per_frame = samples_per_frame;
  nes.sixteen_bit = sample_bits == 16;
  for (int n = 0; n < chips; n++) {
    nes.chips[n] = NESPSGChip{};
    // The clock comes before the reset, because the reset's register writes compute periods from
    // scale.
    NESPSG_set_clock(n, clock, rate);
    nes.chips[n].buffer = buffers[n];
    NESPSG_set_gain(n, 0);
    NESPSG_reset_chip(n);
  }
  return 0;
}

// A frame of 0 samples turns off both the catch-up in interface_write and the frame hand-over.
void NESPSG_stop_chips() { nes.samples_per_frame = 0; }

void NESPSG_set_clock(int chip, int clock, int rate) {
  if (NESPSGChip* c = chip_of(chip)) c->scale = clock > 0 ? static_cast<int>(8388608.0 * rate / clock) : 0;
}

void NESPSG_render_all() {
  for (int n = 0; n < nes.chip_count; n++) {
    NESPSG_render(n, nes.samples_per_frame);
    nes.chips[n].position = 0;
  }
}

void NESPSG_reset_chip(int chip) {
  NESPSGChip* c = chip_of(chip);
  if (!c) return;
  for (uint8_t& o : c->output) o = 0;
  c->position = 0;
  for (int r = 0; r <= 21; r++) NESPSG_write(chip, r, 0);
}

void NESPSG_set_gain(int chip, int gain) {
  NESPSGChip* c = chip_of(chip);
  if (!c) return;
  double v = CHANNEL_LEVEL * std::pow(1.023292992, gain);
  for (int i = 31; i > 0; i--) {
    c->volume_table[i] = v > CHANNEL_LEVEL ? CHANNEL_LEVEL : static_cast<int>(v);
    v *= 0.8413951419545804;
  }
  c->volume_table[0] = 0;
}

void NESPSG_write(int chip, int reg, int data) {
  NESPSGChip* c = chip_of(chip);
  if (!c) {
    log_write("error: write to NES PSG #%d, allocated only %d\n", chip, nes.chip_count);
    return;
  }
  if (reg < 0 || reg >= NESPSG_REGISTERS) {
    log_write("error: write to NES PSG #%d register #%d\n", chip, reg);
    return;
  }
  log_write("write %02x to NES PSG #%d register %d\n", data & 0xFF, chip, reg);
  c->registers[reg] = static_cast<uint8_t>(data);
  // Either register reloads period and length together, so writing the low period byte alone also
  // restarts the remaining length.
  if ((reg & 3) == 2 || (reg & 3) == 3) {
    if (reg < 16) recompute_channel(*c, reg >> 2);
  }
}

int NESPSG_read(int chip, int reg) {
  const NESPSGChip* c = chip_of(chip);
  if (!c) {
    log_write("error: read from NES PSG #%d, allocated only %d\n", chip, nes.chip_count);
    return 0;
  }
  if (reg < 0 || reg >= NESPSG_REGISTERS) {
    log_write("error: read from NES PSG #%d register #%d\n", chip, reg);
    return 0;
  }
  return c->registers[reg];
}

void NESPSG_render(int chip, int end) {
  NESPSGChip* c = chip_of(chip);
  if (!c || !c->buffer) return;
  // Keeps a late position from writing past the end of the frame buffer.
  if (end > nes.samples_per_frame) end = nes.samples_per_frame;
  if (end > c->position) render_range(*c, c->position, end);
  c->position = end;
}

void NESPSG_sound_each_frame() {
  if (!sound_on() || nes.samples_per_frame == 0) return;
  NESPSG_render_all();
  for (int n = 0; n < nes.chip_count; n++) {
    nes.interface_position[n] = 0;
    frame_buffer_hand_over(nes.first_channel + n, nes.chips[n].buffer, nes.samples_per_frame, nes.sixteen_bit ? 16 : 8,
                           nes.effective_rate, nes.stream_volume[n]);
  }
}

void NESPSG_sound_teardown() {
  NESPSG_stop_chips();
  // The pointers go before the vectors they point into, so a later render finds null and returns.
  for (NESPSGChip& c : nes.chips) c.buffer = nullptr;
  free_buffers();
  nes.chip_count = 0;
}

int NESPSG_0_register_r(int offset) { return NESPSG_read(0, offset) & 0xFF; }
int NESPSG_1_register_r(int offset) { return NESPSG_read(1, offset) & 0xFF; }
void NESPSG_0_register_w(int offset, int data) { interface_write(0, offset, data); }
void NESPSG_1_register_w(int offset, int data) { interface_write(1, offset, data); }
