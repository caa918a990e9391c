// uPD7759. The decoder is the OKI one's difference table with the chip's
// own step-index changes and a 15-bit signal. Region reads go through
// rom_byte, which answers 0 outside the region.
#include "sound/upd7759.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "driver.h"
#include "log.h"
#include "sound/adpcm.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "machine/timer.h"

namespace {

constexpr int STEP_CHANGE[8] = {-1, 1, 1, 2, 2, 3, 5, 7};
// These bounds let level_of convert without overflow: doubling gives -32768 to 32766 for 16-bit
// output, and the shift by 7 gives -128 to 127 for 8-bit.
constexpr int SIGNAL_MIN = -16384, SIGNAL_MAX = 16383;
// The last sample has no next table entry to end it, so its length is counted up to this offset
// and then cut to the region.
constexpr int LAST_SAMPLE_END = 0x20000;
constexpr uint32_t END_OF_DATA = 0xff000000;  // the last four bytes ff 00 00 00

struct Upd7759Voice {
  int playing = 0;
  int64_t base = 0;                  // byte offset into the region
  const uint8_t* hold_buffer = nullptr;  // never set here: a voice that runs out stops
  int mask = -1;
  // ROM mode counts nibbles from the sample's start, the high half of a byte first. Data mode
  // keeps the last four bytes written, the newest lowest.
  int nibble = 0;
  int frequency = 0;
  int end = 0;
  // A start resets the step but not this level, so a new sample goes on from the last one's level.
  int signal = -2;
  int step = 0;
  int counter = 0;
  int decoded = 0;  // ROM mode: the nibble at `nibble` has been decoded
  TimerHandle timer;
};

struct Upd7759Chip {
  int channel = -1;
  int pending_sample = 0;
  Upd7759Voice voice;
};

struct Upd7759State {
  Upd7759Config config{};
  int sample_bits = 8;
  int output_rate = 0;
  int chip_count = 0;
  Upd7759Chip chips[MAX_UPD7759];
  int toggle = 0;
};
Upd7759State upd;

// A started chip; the table holds one, so chip 1 (upd7759_1_rom_r) is never served.
Upd7759Chip* chip_at(int chip) {
  return chip >= 0 && chip < upd.chip_count && chip < MAX_UPD7759 ? &upd.chips[chip] : nullptr;
}
// The chip, when sound is on.
Upd7759Chip* active_chip(int chip) { return sound_on() ? chip_at(chip) : nullptr; }

std::span<uint8_t> rom() { return sound_region(upd.config.region); }

int rom_byte(int64_t offset) {
  const std::span<uint8_t> r = rom();
  return offset >= 0 && static_cast<uint64_t>(offset) < r.size() ? r[static_cast<size_t>(offset)] : 0;
}

// The difference is taken with the step as it stood before this nibble, so the two lines cannot
// change places. At step 45 nibble 15 adds STEP_CHANGE[7], which makes 52, held at 48.
void decode(Upd7759Voice& v, int nib) {
  v.signal = std::clamp(v.signal + adpcm_difference(v.step, nib), SIGNAL_MIN, SIGNAL_MAX);
  v.step = std::clamp(v.step + STEP_CHANGE[nib & 7], 0, 48);
}

// Only a timer the voice holds is released, and the handle is cleared.
void release_timer(Upd7759Voice& v) {
  if (v.timer) timer_release(v.timer);
  v.timer = TimerHandle{};
}

template <typename Sample>
Sample level_of(int signal) {
  if constexpr (sizeof(Sample) == 2)
    return static_cast<Sample>(signal * 2);
  else
    return static_cast<Sample>(signal >> 7);
}

// Each nibble gives output samples while `counter` stays positive (the
// output rate against the sample's rate). A render call may end in the
// middle of a nibble's samples; the next one goes on from there, so the
// output does not depend on where the catch-ups fall.
template <typename Sample>
void render_rom(Upd7759Voice& v, Sample* out, int count) {
  int j = 0;
  while (j < count) {
    if (!v.decoded) {
      // Tested only before a new nibble is decoded, so the last one still gets its full share of
      // output. The rest of the buffer holds the final level instead of jumping to zero.
      if (v.nibble > v.end) {
        const bool hold = v.hold_buffer && v.hold_buffer == rom().data() + v.base;
        if (!hold) v.playing = 0;
        std::fill(out + j, out + count, level_of<Sample>(v.signal));
        return;
      }
      const int byte = rom_byte(v.base + ((v.nibble / 2) & v.mask));
      decode(v, (v.nibble & 1) ? byte & 15 : byte >> 4);
      v.decoded = 1;
    }
    // With an output rate of 8000 and a sample rate of 5000, counter starts at 4000 and the first
    // five nibbles give 1, 2, 1, 2 and 2 samples. When the sample rate is the higher one, some
    // nibbles are decoded without output, which keeps the signal right.
    if (v.counter > 0) {
      out[j++] = level_of<Sample>(v.signal);
      v.counter -= v.frequency;
      continue;
    }
    v.counter += upd.output_rate;
    ++v.nibble;
    v.decoded = 0;
  }
}

template <typename Sample>
void render(Upd7759Chip& c, void* buffer, int count) {
  auto* out = static_cast<Sample*>(buffer);
  if (upd.config.mode != 0 && c.voice.playing)
    render_rom(c.voice, out, count);
  else
    std::fill(out, out + count, level_of<Sample>(c.voice.signal));
}

}  // namespace

int upd7759_sound_setup(const Upd7759Config* config) {
  if (!config || config->chip_count < 0 || config->chip_count > MAX_UPD7759 || config->clock <= 0) return 1;
  upd.config = *config;
  upd.sample_bits = Machine->sample_bits;
  upd.output_rate = config->clock / 80;
  upd.chip_count = 0;
  for (int i = 0; i < config->chip_count; ++i) {
    Upd7759Chip& c = upd.chips[i];
    c = Upd7759Chip{};  // a handle left from an earlier run is forgotten, never released
    c.voice.counter = upd.output_rate / 2;
    char name[40];
    std::snprintf(name, sizeof name, "uPD7759 #%d", i);
    c.channel = stream_channel_create(name, upd.output_rate, upd.sample_bits, i, upd7759_update);
    if (c.channel < 0) return 1;
    stream_channel_set_volume(c.channel, config->volume);
    // Raised only once the channel exists, so after a failure chip_at refuses the chip that has
    // none.
    upd.chip_count = i + 1;
  }
  return 0;
}

void upd7759_sound_teardown() {
  for (int i = 0; i < upd.chip_count; ++i) {
    release_timer(upd.chips[i].voice);
    upd.chips[i].voice = Upd7759Voice{};
  }
  upd.chip_count = 0;
}

void upd7759_sound_each_frame() {}

// Byte 0 is the highest sample number; from byte 5 on, two-byte entries, high byte first, give
// starts in 16-bit words. For sample 0, bytes 5 to 8 of 00 10 00 30 mean start 0x20 and length
// 0x60 - 0x20 = 64. The outputs are written only when 1 is returned.
int upd7759_find_sample(int number, int* offset, int* length, int* rate) {
  const std::span<uint8_t> r = rom();
  if (r.empty() || number < 0 || number > r[0]) return 0;
  const size_t entry = 5 + 2 * static_cast<size_t>(number);
  if (entry + 1 >= r.size()) return 0;
  const int64_t start = 2 * ((r[entry] << 8) | r[entry + 1]);
  int64_t bytes = 0;
  if (number == r[0]) {
    bytes = LAST_SAMPLE_END - start;
  } else {
    if (entry + 3 >= r.size()) return 0;
    bytes = 2 * ((r[entry + 2] << 8) | r[entry + 3]) - start;
  }
  if (start >= static_cast<int64_t>(r.size()) || bytes <= 0) return 0;
  bytes = std::min<int64_t>(bytes, static_cast<int64_t>(r.size()) - start);
  // Up to two bytes are skipped to reach the rate tag: 'S' (0x53) and 'Y' (0x59) both have 5 as
  // high nibble. Bytes 00 53 give 8000. The reported offset stays at the entry's start.
  int64_t header = start;
  if (rom_byte(header) == 0) ++header;
  if ((rom_byte(header) >> 4) != 5) ++header;
  const int tag = rom_byte(header);
  *rate = tag == 'S' ? 8000 : tag == 'Y' ? 6000 : 5000;
  *offset = static_cast<int>(start);
  *length = static_cast<int>(bytes);
  log_write("play sample %3d, offset $%06x, length %5d, freq = %4d [data $%02x $%02x $%02x]\n", number, *offset,
            *length, *rate, rom_byte(start), rom_byte(start + 1), rom_byte(start + 2));
  return 1;
}

void upd7759_message_w(int chip, int data) {
  Upd7759Chip* c = active_chip(chip);
  if (!c) return;
  if (upd.config.mode != 0) {
    c->pending_sample = data;
    return;
  }
  log_write("upd7759_message_w $%2x\n", data);
  // The position in the list is the bank: 52 stands at index 2 and selects base 0x10000 + 2 *
  // 0x4000 = 0x18000, as a plain 2 does.
  static constexpr int ALIASES[] = {56, 57, 52, 53, 44, 45, 28, 29};
  int bank = data >= 0 && data <= 15 ? data : -1;
  for (int i = 0; i < 8; ++i)
    if (data == ALIASES[i]) bank = i;
  if (bank >= 0) {
    c->voice.base = 0x10000 + 0x4000 * bank;
    log_write("upd7759_message_w set base $%08x\n", static_cast<unsigned>(c->voice.base));
    return;
  }
  log_write("upd7759_message_w unhandled $%02x\n", data);
  if ((data & 0xc0) == 0xc0) {
    release_timer(c->voice);
    c->voice.playing = 0;
  }
}

void upd7759_start_w(int chip, int data) {
  Upd7759Chip* c = active_chip(chip);
  if (!c) return;
  Upd7759Voice& v = c->voice;
  if (upd.config.mode != 0) {
    if (v.playing) return;
    int offset = 0, length = 0, rate = 0;
    if (!upd7759_find_sample(c->pending_sample, &offset, &length, &rate)) return;
    // Output due before the start belongs to the old level, so it is rendered before the voice
    // changes.
    stream_channel_catch_up(c->channel, 0);
    v.frequency = rate;
    v.playing = 1;
    v.base = offset;
    v.nibble = 0;
    v.step = 0;
    v.end = 2 * length;
    v.counter = upd.output_rate / 2;
    v.decoded = 0;
    return;
  }
  // The first write only opens the transfer: its byte is dropped, and the timer's ticks then ask
  // the game for data.
  if (!v.playing) {
    release_timer(v);
    v.timer = timer_start_periodic(1.0 / upd.output_rate, chip, upd7759_tick);
    v.step = 0;
    v.end = 0;
    v.playing = 1;
    return;
  }
  // The data ends on ff and four zeros: four of these bytes already sit in nibble, the fifth is
  // this write.
  if (v.end > 5 && static_cast<uint32_t>(v.nibble) == END_OF_DATA && (data & 0xff) == 0) {
    release_timer(v);
    v.playing = 0;
    return;
  }
  // After 12 34 a write of 56 makes 0x123456; the 5 is decoded below and the 6 by the next
  // decoding tick. Unsigned arithmetic lets the oldest byte drop out without signed overflow.
  v.nibble = static_cast<int>((static_cast<uint32_t>(v.nibble) << 8) | (data & 0xff));
  ++v.end;
  stream_channel_catch_up(c->channel, 0);
  decode(v, (data >> 4) & 15);
}

void upd7759_reset_w(int chip, int data) {
  Upd7759Chip* c = active_chip(chip);
  // A positive level does nothing. A data-mode timer keeps running until the next start, a stop
  // message or teardown.
  if (c && data <= 0) {
    stream_channel_catch_up(c->channel, 0);
    c->voice.playing = 0;
  }
}

int upd7759_busy_r(int chip) {
  Upd7759Chip* c = active_chip(chip);
  if (!c) return 1;
  // The end of a ROM sample is noticed only while rendering, so without this a finished sample
  // would still read as playing.
  stream_channel_catch_up(c->channel, 0);
  return c->voice.playing ? 0 : 1;
}

int upd7759_rom_r(int chip, int offset) {
  const Upd7759Chip* c = active_chip(chip);
  return c ? rom_byte(c->voice.base + offset) : 0;
}
int upd7759_0_rom_r(int offset) { return upd7759_rom_r(0, offset); }
int upd7759_1_rom_r(int offset) { return upd7759_rom_r(1, offset); }

void upd7759_update(int chip, void* buffer, int count) {
  Upd7759Chip* c = chip_at(chip);
  if (!c) {
    std::fill_n(static_cast<uint8_t*>(buffer), static_cast<size_t>(count) * (upd.sample_bits == 16 ? 2 : 1), 0);
    return;
  }
  if (upd.sample_bits == 16)
    render<int16_t>(*c, buffer, count);
  else
    render<int8_t>(*c, buffer, count);
}

void upd7759_tick(int chip) {
  Upd7759Chip* c = chip_at(chip);
  if (!c) return;
  upd.toggle ^= 1;
  // Ticks alternate, so a byte lasts two of them: one decodes its low nibble, the other asks the
  // game for the next byte, whose high nibble upd7759_start_w decodes on arrival.
  if (upd.toggle) {
    stream_channel_catch_up(c->channel, 0);
    decode(c->voice, c->voice.nibble & 15);
  } else if (upd.config.data_request) {
    upd.config.data_request(chip);
  }
}

int upd7759_stream_channel(int chip) {
  const Upd7759Chip* c = chip_at(chip);
  return c ? c->channel : -1;
}
int upd7759_signal(int chip) {
  const Upd7759Chip* c = chip_at(chip);
  return c ? c->voice.signal : 0;
}
int upd7759_timer_held(int chip) {
  const Upd7759Chip* c = chip_at(chip);
  return c && timer_is_active(c->voice.timer) ? 1 : 0;
}
