// K007232. Positions are 20.12 fixed point: bits 12 and up count bytes from
// the channel's start address.
#include "sound/k007232.h"

#include <cstdint>
#include <span>

#include "driver.h"
#include "log.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"

namespace {

// Bit 7 of a sample byte; the low seven bits carry the level.
constexpr int END_MARKER = 0x80;

struct PcmChannel {
  int volume = 0;
  // Offset from `start`, not an absolute address, so a new start address moves a playing channel
  // at once.
  uint32_t position = 0;
  uint32_t start = 0;
  uint32_t step = 0;
  int playing = 0;
  int loop = 0;
  std::span<const uint8_t> samples;
};

struct K007232State {
  PcmChannel ch[2];
  uint8_t regs[16] = {};
  int channel = -1;
  uint32_t pcm_limit = 0x20000;
  float fncode[512] = {};
  int sample_rate = 0;
};
K007232State kdac;

// A byte past the region reads as an end marker, so the scan always stops.
int sample_byte(const PcmChannel& c, uint64_t address) {
  return address < c.samples.size() ? c.samples[address] : END_MARKER;
}

// Channel B's registers lie 6 above channel A's. The 9-bit code is the low register plus bit 0 of
// the next. Without a sample rate the step stays as it was, which avoids a division by zero.
void update_step(int which) {
  const int base = 6 * which;
  const int code = kdac.regs[base] + 256 * (kdac.regs[base + 1] & 1);
  if (kdac.sample_rate <= 0) return;
  // At 44100 Hz code 0 has the table value 55 and gives a step of 163, about 0.04 bytes per output
  // sample; code 256 has 110 and doubles that.
  const double step = 7850.0 / kdac.sample_rate * 0.004545454545454545 * kdac.fncode[code] * 3665.919921875;
  kdac.ch[which].step = static_cast<uint32_t>(step);
}

void update_start(int which) {
  const int base = 6 * which;
  // Registers 0x34, 0x12 and 0x01 give 0x11234.
  kdac.ch[which].start = kdac.regs[base + 2] + 256u * kdac.regs[base + 3] + 65536u * (kdac.regs[base + 4] & 1);
}

template <typename Sample, int Shift>
void render_channel(PcmChannel& c, Sample* out, int count) {
  int j = 0;
  if (c.playing) {
    uint64_t index = c.start + (c.position >> 12);
    for (; j < count; ++j) {
      const uint64_t previous = index;
      index = c.start + (c.position >> 12);
      // A step can pass over several bytes, so each one from the last index to the new one is
      // checked. With a step of 0x2800 the index goes 0, 2, 5, and a marker at 3 or 4 is still
      // found.
      for (uint64_t a = previous; a <= index; ++a) {
        if (!(sample_byte(c, a) & END_MARKER)) continue;
        if (c.loop) {
          c.position = 0;
          index = c.start;
          // A marker at the start address itself would loop forever.
          if (sample_byte(c, index) & END_MARKER) c.playing = 0;
        } else {
          c.playing = 0;
        }
        break;
      }
      // The sample at the marker is not played; the loop at the end fills the rest of the buffer
      // with zeros.
      if (!c.playing) break;
      c.position += c.step;
      // The factor 34 uses nearly the full 16 bits: the extremes at volume 15 are -64 * 34 * 15 =
      // -32640 and 63 * 34 * 15 = 32130. The 8-bit form shifts the same value down by 8.
      const int value = ((sample_byte(c, index) & 0x7f) - 64) * 34 * c.volume;
      out[j] = static_cast<Sample>(value >> Shift);
    }
  }
  for (; j < count; ++j) out[j] = 0;
}

}  // namespace

int K007232_sound_setup(const K007232Config* config) {
  if (!config) return 1;
  kdac.sample_rate = Machine->sample_rate;
  const std::span<uint8_t> a = sound_region(config->bank_a_region), b = sound_region(config->bank_b_region);
  kdac.ch[0].samples = a;
  kdac.ch[1].samples = b;
  kdac.pcm_limit = config->pcm_limit ? static_cast<uint32_t>(config->pcm_limit) : 0x20000;
  // `position` needs no reset here, as keying a channel on sets it to 0.
  for (PcmChannel& c : kdac.ch) c.volume = c.playing = c.loop = 0, c.start = c.step = 0;
  for (uint8_t& r : kdac.regs) r = 0;
  const char* names[2] = {"Konami 007232 Ch A", "Konami 007232 Ch B"};
  const int bits = Machine->sample_bits;
  // The sample width goes into the parameter's upper byte, where K007232_render looks for 16.
  kdac.channel = stream_channel_create_multi(2, names, Machine->sample_rate, bits, bits * 256, K007232_render);
  if (kdac.channel < 0) return 1;
  stream_channel_set_volume(kdac.channel, config->volume);
  stream_channel_set_volume(kdac.channel + 1, config->volume);
  K007232_make_fncode();
  return 0;
}

void K007232_sound_teardown() {
  kdac.ch[0].samples = kdac.ch[1].samples = {};
  kdac.ch[0].playing = kdac.ch[1].playing = 0;
  kdac.channel = -1;
}
void K007232_sound_each_frame() {}

void K007232_make_fncode() {
  for (int i = 0; i < 512; ++i) {
    // Integer division: codes 0 to 9 all give 55, and code 511 gives 28160.
    kdac.fncode[i] = static_cast<float>(28160 / (512 - i));
    if (log_is_open()) log_write("2 : fncode[%04x] = %.2f\n", i, static_cast<double>(kdac.fncode[i]));
  }
}

void K007232_write_reg(int reg, int data) {
  if (!sound_on() || kdac.channel < 0) return;
  reg &= 15;
  // Samples already due must be rendered with the old settings before the register changes.
  stream_channel_catch_up(kdac.channel, 0);
  kdac.regs[reg] = static_cast<uint8_t>(data);
  switch (reg) {
    case 13:
      // Looping is looked at only when a marker is met, so clearing the bit lets the current pass
      // play to its end.
      kdac.ch[0].loop = data & 1;
      kdac.ch[1].loop = (data >> 1) & 1;
      break;
    case 12:
      // One register holds both volumes: 0x3f sets A to 3 and B to 15.
      kdac.ch[0].volume = (data >> 4) & 15;
      kdac.ch[1].volume = data & 15;
      break;
    case 0: case 1: update_step(0); break;
    case 6: case 7: update_step(1); break;
    case 2: case 3: case 4: update_start(0); break;
    case 8: case 9: case 10: update_start(1); break;
    default: break;
  }
}

int K007232_read_reg(int reg) {
  reg &= 15;
  if (reg == 5 || reg == 11) {
    PcmChannel& c = kdac.ch[reg == 5 ? 0 : 1];
    // A start address at or above the limit leaves the channel as it is, even if it is playing.
    if (c.start < kdac.pcm_limit) {
      if (kdac.channel >= 0) stream_channel_catch_up(kdac.channel, 0);
      c.playing = 1;
      c.position = 0;
    }
  }
  return 0;
}

// Logs values outside 0x54, 0xac, 0xe2-0xf2 and 0x12a-0x1e5; it changes no state.
void K007232_check_param(int value) {
  if (value <= 0x53 || value > 0x1e5 || (value >= 0x55 && value <= 0xab) || (value >= 0xad && value <= 0xe1) ||
      (value >= 0xf3 && value <= 0x129))
    log_write("err!! KDAC_A param %04x\n", value);
}

void K007232_render(int param, void** buffers, int count) {
  if ((param >> 8) == 16) {
    render_channel<int16_t, 0>(kdac.ch[0], static_cast<int16_t*>(buffers[0]), count);
    render_channel<int16_t, 0>(kdac.ch[1], static_cast<int16_t*>(buffers[1]), count);
  } else {
    render_channel<int8_t, 8>(kdac.ch[0], static_cast<int8_t*>(buffers[0]), count);
    render_channel<int8_t, 8>(kdac.ch[1], static_cast<int8_t*>(buffers[1]), count);
  }
}

int K007232_stream_channel() { return kdac.channel; }
int K007232_step(int channel) { return channel == 0 || channel == 1 ? static_cast<int>(kdac.ch[channel].step) : 0; }
int K007232_playing(int channel) { return channel == 0 || channel == 1 ? kdac.ch[channel].playing : 0; }
