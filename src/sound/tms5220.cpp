/*
 * Turns a stream of bit-packed speech data into 8-bit samples. Bytes written by the game wait in a
 * 16-byte ring; tms5220_render takes commands from it while idle and frames while speaking, sets
 * up old and new parameters for every 200 samples, and passes each sample through the lattice
 * filter. Everything lives in the single static `state`, so setup must run before the register
 * handlers. Those handlers first render the output that is due, so that a change takes effect at
 * the right point in the sound. The per-frame call finishes the buffer and hands it over.
 */
#include "sound/tms5220.h"

#include "driver.h"
#include "sound/frame_buffer.h"
#include "sound/sndintrf.h"

namespace {

// Reflection coefficients are fixed point with 32768 standing for 1.0, so -32064 is about -0.98.
// Each table's length must match its field width in read_frame: 5 bits for 32 entries, 4 for 16, 3
// for 8.
constexpr int16_t k1[32] = {-32064, -31872, -31808, -31680, -31552, -31424, -31232, -30848, -30592, -30336, -30016,
                            -29696, -29376, -28928, -28480, -27968, -26368, -24256, -21632, -18368, -14528, -10048,
                            -5184,  0,      5184,   10048,  14528,  18368,  21632,  24256,  26368,  27968};
constexpr int16_t k2[32] = {-20992, -19328, -17536, -15552, -13440, -11200, -8768, -6272, -3712, -1088, 1536,
                            4160,   6720,   9216,   11584,  13824,  15936,  17856, 19648, 21248, 22656, 24000,
                            25152,  26176,  27072,  27840,  28544,  29120,  29632, 30080, 30464, 32384};
constexpr int16_t k3[16] = {-28160, -24832, -21248, -17920, -14336, -11008, -7424, -4096,
                            -512,   2816,   6400,   9728,   13312,  16640,  20224, 23552};
constexpr int16_t k4[16] = {-20992, -17408, -13824, -10240, -6656, -3072, 256,   3840,
                            7424,   11008,  14592,  18176,  21760, 25344, 28928, 32256};
constexpr int16_t k5[16] = {-20992, -17920, -15104, -12032, -8960, -6144, -3072, -256,
                            2816,   5888,   8704,   11776,  14592, 17664, 20736, 23552};
constexpr int16_t k6[16] = {-16384, -13568, -10752, -7936, -5120, -2304, 768,   3584,
                            6400,   9216,   12032,  14848, 17664, 20480, 23296, 26112};
constexpr int16_t k7[16] = {-19712, -16640, -13568, -10496, -7424, -4352, -1280, 1792,
                            4864,   7936,   11008,  14080,  17152, 20224, 23040, 26112};
constexpr int16_t k8[8] = {-16384, -10240, -4096, 1792, 7936, 14080, 20224, 26112};
constexpr int16_t k9[8] = {-16384, -11264, -6144, -1024, 4096, 9472, 14592, 19712};
constexpr int16_t k10[8] = {-13056, -8448, -3840, 1024, 5632, 8192, 15104, 19712};

}  // namespace

// read_frame shifts these right by 6, so the last entry becomes 511, the value the rest of the
// code tests as the stop mark.
const int16_t lpc_energy_table[16] = {0,    192,  320,  448,  640,   896,   1280,  1856,
                                      2560, 3648, 5184, 7296, 10304, 14528, 20544, 32704};
const uint8_t lpc_pitch_table[64] = {0,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,  27,  28,  29,  30,
                                     31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,  43,  45,  47,  49,
                                     51, 53, 54, 57, 59, 61, 63, 66, 69, 71, 73, 77,  79,  81,  85,  87,
                                     92, 95, 99, 102, 106, 110, 115, 119, 123, 128, 133, 138, 143, 149, 154, 160};
const int16_t* const lpc_k_tables[10] = {k1, k2, k3, k4, k5, k6, k7, k8, k9, k10};
const int8_t lpc_chirp_table[41] = {0,  42,  -44, 50,  -78, 18,  37,  20,  2,  -31, -59, 2,  95, 90,
                                    5,  15,  38,  -4,  -91, -91, -42, -35, -36, -4, 37,  43, 34, 33,
                                    15, -1,  -8,  -18, -19, -17, -9,  -10, -6,  0,  3,   2,  1};
// Indexed by the 25-sample step within a frame. Dividing the remaining distance by 8, 8, 4, 4, 2,
// 2, 1 in steps 1 to 7 takes an energy from 0 to 80 through 10, 18, 33, 44, 62, 71 and 80; the
// final 1 lands exactly on the target.
const uint8_t lpc_interpolation_divisors[8] = {8, 8, 8, 4, 4, 2, 2, 1};

// The old frame decides between silence, noise and chirp, while the loudness follows the
// interpolated energy. For example, energy 321 at pitch_count 12 gives 95 * 321 / 256 = 119. Past
// the 41 chirp entries the excitation is 0 until the pitch period restarts.
int8_t lpc_sample(LpcFilter& f, const LpcParams& old, const LpcParams& current) {
  int excitation = 0;
  if (old.energy == 0) {
    excitation = 0;
  } else if (old.pitch == 0) {
    f.noise = f.noise * 1103515245u + 12345u;
    // Bit 16 is used because the low bits of such a generator repeat after very short periods.
    const int sign = ((f.noise >> 16) & 1) ? 1 : -1;
    excitation = current.energy * sign / 4;
  } else if (f.pitch_count <= 40) {
    excitation = lpc_chirp_table[f.pitch_count] * current.energy / 256;
  }
  f.u[10] = excitation;
  // Runs from the top stage down, since each stage needs the u just computed above it and the x
  // left by the previous sample. The 64-bit product avoids overflow before the scaling.
  for (int j = 9; j >= 0; j--) f.u[j] = f.u[j + 1] - static_cast<int>((static_cast<int64_t>(current.k[j]) * f.x[j]) / 32768);
  // Must also go downwards: x[j] needs the previous sample's x[j - 1], which an ascending loop
  // would already have overwritten.
  for (int j = 9; j >= 1; j--) f.x[j] = f.x[j - 1] + static_cast<int>((static_cast<int64_t>(current.k[j - 1]) * f.u[j - 1]) / 32768);
  f.x[0] = f.u[0];
  // Clips to -512..511, the range that the shift by 2 maps onto -128..127.
  if (f.u[0] > 511) return 127;
  if (f.u[0] < -512) return -128;
  return static_cast<int8_t>(f.u[0] >> 2);
}

// An unvoiced old frame keeps its pitch of 0 for the whole frame; sliding it towards a voiced
// target would start the pitch counter in the middle of noise.
void lpc_interpolate(LpcParams& current, const LpcParams& target, const LpcParams& old, int divisor) {
  current.energy += (target.energy - current.energy) / divisor;
  if (old.pitch != 0) current.pitch += (target.pitch - current.pitch) / divisor;
  for (int j = 0; j < 10; j++) current.k[j] += (target.k[j] - current.k[j]) / divisor;
}

namespace {

// `speaking` is set when a speak command is accepted, `talk_status` only once enough data has
// arrived to begin sounding. `bit_position` counts the bits already used of the byte at
// `read_index`.
struct Tms5220Chip {
  uint8_t fifo[16] = {};
  int write_index = 0, read_index = 0, count = 0, bit_position = 0;
  int speaking = 0, talk_status = 0, buffer_low = 1, buffer_empty = 0, irq_pending = 0;
  LpcParams old_frame, new_frame, current, target;
  int interpolation_count = 0, sample_count = 0;
  LpcFilter filter;
  void (*irq)() = nullptr;
};

struct Tms5220Interface {
  SpeechFrameBuffer frame;
  const TMS5220Config* config = nullptr;
};

struct State {
  Tms5220Chip chip;
  Tms5220Interface interface;
};
State state;

// The flag is set before the callback runs and stays set until the status byte is read or the chip
// is reset.
void raise_interrupt() {
  Tms5220Chip& tms = state.chip;
  tms.irq_pending = 1;
  if (tms.irq) tms.irq();
}

// Interrupts only on the change from 8 or more bytes to 7 or fewer, so a FIFO that stays low does
// not interrupt again. It starts out low, so a reset raises nothing.
void buffer_low_check() {
  Tms5220Chip& tms = state.chip;
  if (tms.count <= 7) {
    if (!tms.buffer_low) {
      tms.buffer_low = 1;
      raise_interrupt();
    }
  } else {
    tms.buffer_low = 0;
  }
}

void consume_byte() {
  Tms5220Chip& tms = state.chip;
  tms.count--;
  tms.read_index = (tms.read_index + 1) & 15;
  tms.bit_position = 0;
}

// Takes bits from the low end of each byte but builds the value high bit first: 4 bits of 0x01
// read as 1, 0, 0, 0 and give 8. It does not check for an empty FIFO; callers must know the bits
// are there.
int read_bits(int n) {
  Tms5220Chip& tms = state.chip;
  int value = 0;
  for (int i = 0; i < n; i++) {
    value = value * 2 + ((tms.fifo[tms.read_index] >> tms.bit_position) & 1);
    if (++tms.bit_position == 8) consume_byte();
  }
  return value;
}

// Discards bytes until one matches the speak command, whatever its top and low four bits, and
// stops there because the bytes behind it are speech data. A partly used byte left from earlier
// speech is dropped first.
void process_command() {
  Tms5220Chip& tms = state.chip;
  while (!tms.speaking && tms.count > 0) {
    if (tms.bit_position) consume_byte();
    if (tms.count == 0) break;
    const int byte = tms.fifo[tms.read_index];
    consume_byte();
    if ((byte & 0x70) == 0x60) {
      tms.speaking = 1;
      if (!tms.buffer_empty) {
        tms.buffer_empty = 1;
        raise_interrupt();
      }
    }
  }
  buffer_low_check();
}

void fifo_dry() {
  Tms5220Chip& tms = state.chip;
  tms.buffer_empty = 1;
  tms.speaking = 0;
  tms.talk_status = 0;
  tms.write_index = tms.read_index = tms.count = 0;
  tms.bit_position = 0;
  raise_interrupt();
}

// Shifts the new frame to old and decodes the next one, returning 0 if the data ran out. With
// `advance` false an ordinary frame is only peeked at and the FIFO position is put back.
int read_frame(bool advance) {
  Tms5220Chip& tms = state.chip;
  tms.old_frame = tms.new_frame;
  tms.new_frame = LpcParams{};
  // The stop mark has now become the old frame, so its fade-out has been played; nothing more is
  // read and the renderer ends the speech.
  if (tms.old_frame.energy == 511) return 1;
  const int kept_count = tms.count, kept_index = tms.read_index, kept_bit = tms.bit_position;
  int available = tms.count * 8 - tms.bit_position;
  auto take = [&](int n) {
    available -= n;
    return read_bits(n);
  };
  auto complete = [&]() {
    if (!advance) {
      tms.count = kept_count;
      tms.read_index = kept_index;
      tms.bit_position = kept_bit;
    }
    buffer_low_check();
    return 1;
  };
  if (available < 4) return fifo_dry(), 0;
  const int e = take(4);
  tms.new_frame.energy = lpc_energy_table[e] >> 6;
  // A silent frame is just these 4 bits; pitch and coefficients stay 0.
  if (e == 0) return complete();
  if (e == 15) {
    tms.write_index = tms.read_index = tms.count = tms.bit_position = 0;
    buffer_low_check();
    return 1;
  }
  if (available < 1) return fifo_dry(), 0;
  const int repeat = take(1);
  if (available < 6) return fifo_dry(), 0;
  const int p = take(6);
  tms.new_frame.pitch = lpc_pitch_table[p];
  // A repeat frame is 11 bits long and carries only energy and pitch, reusing the previous
  // coefficients.
  if (repeat) {
    for (int j = 0; j < 10; j++) tms.new_frame.k[j] = tms.old_frame.k[j];
    return complete();
  }
  static constexpr int widths[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
  // Unvoiced frames send four coefficients, 5 + 5 + 4 + 4 = 18 bits; voiced ones send all ten, 39
  // bits. The six missing ones stay 0.
  const int fields = p == 0 ? 4 : 10;
  if (available < (p == 0 ? 18 : 39)) return fifo_dry(), 0;
  for (int j = 0; j < fields; j++) tms.new_frame.k[j] = lpc_k_tables[j][take(widths[j])];
  return complete();
}

void zero(int8_t* buffer, int from, int length) {
  for (int i = from; i < length; i++) buffer[i] = 0;
}

// Each frame starts exactly at the old parameters. From silence nothing is ramped, so the next
// sound begins at its own level; before a stop only the energy fades to 0. After an unvoiced frame
// the upper six coefficients are held at 0.
void start_frame_targets() {
  Tms5220Chip& tms = state.chip;
  tms.current = tms.old_frame;
  if (tms.current.energy == 0) {
    tms.target = tms.current;
  } else if (tms.new_frame.energy == 511) {
    tms.target = tms.current;
    tms.target.energy = 0;
  } else {
    tms.target.energy = tms.new_frame.energy;
    tms.target.pitch = tms.new_frame.pitch;
    for (int j = 0; j < 4; j++) tms.target.k[j] = tms.new_frame.k[j];
    for (int j = 4; j < 10; j++) {
      if (tms.current.pitch != 0) tms.target.k[j] = tms.new_frame.k[j];
      else tms.current.k[j] = tms.target.k[j] = 0;
    }
  }
}

// Renders once 100 samples are pending, or any when forced (a status read).
void catch_up(bool forced) { frame_buffer_catch_up(state.interface.frame, tms5220_render, forced ? 1 : 100); }

}  // namespace

// Fills `length` samples in all cases, with silence when idle or out of data. Commands are
// processed even for a length of 0.
void tms5220_render(int8_t* buffer, int length) {
  Tms5220Chip& tms = state.chip;
  int i = 0;
  for (;;) {
    process_command();
    if (length <= 0 || i >= length) return;
    if (!tms.speaking) return zero(buffer, i, length);
    if (!tms.talk_status) {
      // Speech waits for 9 bytes, 72 bits, enough for the longest frame of 4 + 1 + 6 + 39 = 50
      // bits.
      if (tms.count <= 8) return zero(buffer, i, length);
      // Peeks so that the real read below decodes the same frame again, making it both old and
      // new: an ordinary first frame is held steady instead of being ramped from nothing.
      read_frame(false);
      tms.buffer_empty = 0;
      tms.talk_status = 1;
    }
    bool stopped = false;
    while (tms.speaking && i < length) {
      // Parameters change every 25 samples, eight times per 200-sample frame. The first of these
      // reads a new frame; the other seven interpolate.
      if (tms.interpolation_count == 0) {
        if (tms.sample_count == 0) {
          if (!read_frame(true)) return zero(buffer, i, length);
          if (tms.old_frame.energy == 511) {
            tms.current.energy = tms.target.energy = 0;
            tms.speaking = tms.talk_status = 0;
            tms.interpolation_count = tms.sample_count = tms.filter.pitch_count = 0;
            raise_interrupt();
            // Leaves the inner loop without filling the rest, so a speak command already waiting
            // in the FIFO can be handled within the same call.
            stopped = true;
            break;
          }
          start_frame_targets();
        } else {
          lpc_interpolate(tms.current, tms.target, tms.old_frame,
                          lpc_interpolation_divisors[tms.sample_count / 25]);
        }
      }
      buffer[i++] = lpc_sample(tms.filter, tms.old_frame, tms.current);
      tms.sample_count = (tms.sample_count + 1) % 200;
      // Restarts the chirp every `pitch` samples; the test for 0 avoids a division by zero in
      // unvoiced frames.
      tms.filter.pitch_count = tms.current.pitch ? (tms.filter.pitch_count + 1) % tms.current.pitch : 0;
      tms.interpolation_count = (tms.interpolation_count + 1) % 25;
    }
    if (!stopped) return zero(buffer, i, length);
  }
}

void tms5220_chip_reset() {
  Tms5220Chip& tms = state.chip;
  void (*irq)() = tms.irq;
  // Also reseeds the noise generator. Only the callback is carried over, since it belongs to the
  // wiring and not to the chip's state.
  tms = Tms5220Chip{};
  tms.irq = irq;
}

void tms5220_attach_irq(void (*callback)()) { state.chip.irq = callback; }

void tms5220_fifo_put(int data) {
  Tms5220Chip& tms = state.chip;
  // A byte arriving when all 16 places are taken is dropped. The eighth byte is the one that
  // clears `buffer_low`.
  if (tms.count <= 15) {
    tms.fifo[tms.write_index] = static_cast<uint8_t>(data);
    tms.write_index = (tms.write_index + 1) & 15;
    tms.count++;
  }
  buffer_low_check();
}

// Reading acknowledges the interrupt. Bits 7, 6 and 5 are talking, low and empty, so 0xC0 means
// talking with a low buffer.
int tms5220_status_byte() {
  Tms5220Chip& tms = state.chip;
  tms.irq_pending = 0;
  return (tms.talk_status << 7) | (tms.buffer_low << 6) | (tms.buffer_empty << 5);
}

int tms5220_fifo_room() { return state.chip.count <= 14 ? 1 : 0; }
int tms5220_irq_pending() { return state.chip.irq_pending; }

int TMS5220_chip_clock(const void* config) { return config ? static_cast<const TMS5220Config*>(config)->clock : 0; }

int TMS5220_sound_setup(const TMS5220Config* config) {
  if (!config || !Machine || !Machine->machine) return 1;
  // Must come before the callback, buffer and channel are set, as it wipes them all.
  state = State{};
  state.interface.config = config;
  // One sample per 80 clocks: 640000 Hz gives 8000 samples a second, so 200 samples last 25 ms.
  frame_buffer_open(state.interface.frame, config->clock / 80);
  tms5220_attach_irq(config->irq_callback);
  state.interface.frame.channel = allocate_play_channels(1);
  if (state.interface.frame.channel < 0) {
    TMS5220_sound_teardown();
    return 1;
  }
  return 0;
}

void TMS5220_sound_teardown() { frame_buffer_close(state.interface.frame); }

void TMS5220_sound_each_frame() {
  Tms5220Interface& tms_if = state.interface;
  // An empty sample buffer means there is nothing to finish or hand over.
  if (!sound_on() || tms_if.frame.samples.empty()) return;
  frame_buffer_end_frame(tms_if.frame, tms5220_render, tms_if.config ? tms_if.config->volume : 100);
}

void tms5220_fifo_w(int, int data) {
  // Rendering comes first so that pending samples are made from the FIFO as it was before this
  // byte.
  catch_up(false);
  tms5220_fifo_put(data);
}
int tms5220_status_r(int) {
  // Forced, because rendering even a few samples can change the flags about to be returned. An
  // interrupt raised on the way is acknowledged by the same read.
  catch_up(true);
  return tms5220_status_byte();
}
int tms5220_ready_r(int) {
  catch_up(false);
  return tms5220_fifo_room();
}
int tms5220_irq_r(int) {
  catch_up(false);
  return tms5220_irq_pending();
}
