// AY-3-8910 PSG. Time runs in counter units: one output sample is 0x8000
// units and one period unit of the registers (8 clock cycles) is `step`
// units, so the renderer needs no division. Periods are kept above 0 (a
// counter that reached 0 must always be lifted by its period) and below
// 2^30 (counters plus one render call's length stay inside an int).
#include "sound/ay8910.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cpuintrf.h"
#include "driver.h"
#include "log.h"
#include "sound/streams.h"

namespace {

// A sample's time spent high therefore runs from 0 to 0x8000, which the renderer uses directly as
// a weight for the volume.
constexpr int SAMPLE_UNITS = 0x8000;
constexpr int64_t MAX_PERIOD = 0x3fffffff;
// Render calls are split so that a call's length in counter units stays far
// below MAX_PERIOD (it changes nothing that can be heard: see park()).
constexpr int MAX_RENDER_CHUNK = 4096;

enum : int {
  AY_AFINE, AY_ACOARSE, AY_BFINE, AY_BCOARSE, AY_CFINE, AY_CCOARSE, AY_NOISEPER, AY_ENABLE,
  AY_AVOL, AY_BVOL, AY_CVOL, AY_EFINE, AY_ECOARSE, AY_ESHAPE, AY_PORTA, AY_PORTB,
};

// Each period is the reload value of the count with the same suffix, and a count holds the units
// left until the next toggle or envelope step. The vol fields are amplitudes copied from
// vol_table, not register values, so they must be refreshed when their register or the envelope
// changes. An env field is nonzero while its channel follows the envelope.
struct AY8910 {
  int channel = -1;
  int sample_rate = 0;
  AY8910PortRead port_a_in = nullptr, port_b_in = nullptr;
  AY8910PortWrite port_a_out = nullptr, port_b_out = nullptr;
  int register_latch = 0;
  uint8_t regs[16] = {};
  unsigned step = 1;
  int period_a = 1, period_b = 1, period_c = 1, period_n = 1, period_e = 1;
  int count_a = 1, count_b = 1, count_c = 1, count_n = 1, count_e = 1;
  unsigned vol_a = 0, vol_b = 0, vol_c = 0, vol_e = 0;
  uint8_t env_a = 0, env_b = 0, env_c = 0;
  uint8_t out_a = 0, out_b = 0, out_c = 0;
  // Held as 0xff or 0 so that it can be ORed with the enable register to give all three channels'
  // noise gates at once.
  uint8_t out_n = 0xff;
  int8_t env_count = 0;
  uint8_t hold = 0, alternate = 0, attack = 0, holding = 0;
  // A 17-bit shift register that must not start at 0, because it would then stay at 0.
  int rng = 1;
  unsigned vol_table[32] = {};
};

AY8910 chips[MAX_8910];

AY8910* chip_at(int chip) { return chip >= 0 && chip < MAX_8910 ? &chips[chip] : nullptr; }

// Eight clock cycles last 8 * 0x8000 * sample_rate / clock units, hence the 262144. A 2 MHz clock
// at 44100 Hz gives 5780, so tone period 100 is 578000 units, or about 17.6 samples per half wave.
// The clock must be above 0; callers check it.
unsigned step_for(int sample_rate, int clock) {
  const double step = 262144.0 * sample_rate / clock;
  return static_cast<unsigned>(std::clamp(step, 1.0, static_cast<double>(MAX_PERIOD)));
}

// Fills the 32 amplitudes from the loudest down. The unclipped level is carried along, so gain
// flattens the top steps at 32767 while the lower ones still rise by the full amount. With gain 0,
// entry 31 is 32767 and entry 30 about 27570.
void build_volume_table(AY8910& psg, int gain) {
  double level = 32767.0;
  for (int g = gain & 0xff; g > 0; --g) level *= 1.023292992;  // +0.2 dB
  for (int i = 31; i > 0; --i) {
    psg.vol_table[i] = level > 32767.0 ? 32767u : static_cast<unsigned>(level);
    level *= 0.8413951419545804;  // -1.5 dB
  }
  psg.vol_table[0] = 0;
}

// A new period takes effect without losing the counter's progress.
void set_period(int& period, int& count, int64_t new_period) {
  new_period = std::clamp<int64_t>(new_period, 1, MAX_PERIOD);
  // The time already elapsed is kept: with period 1000 and 400 left, a change to 1500 leaves 900.
  // A change to 500 would leave -100, which is raised to 1, so the counter runs out almost at
  // once.
  const int64_t counter = int64_t{count} + new_period - period;
  period = static_cast<int>(new_period);
  count = static_cast<int>(std::clamp<int64_t>(counter, 1, MAX_PERIOD));
}

// Fine and coarse registers form a 12-bit period: 0x34 and 0x12 give 0x234, as only four coarse
// bits are kept. A period of 0 sounds like 1. The product is 64-bit because the step alone can be
// near 2^30.
void set_tone_period(AY8910& psg, int channel, int& period, int& count) {
  psg.regs[2 * channel + 1] &= 0x0f;
  const int64_t units = (psg.regs[2 * channel] + 256 * psg.regs[2 * channel + 1]) * int64_t{psg.step};
  set_period(period, count, units ? units : psg.step);
}

// Bit 4 hands the channel to the envelope. Otherwise the 4-bit volume picks every second entry of
// the 32-step table: 15 takes entry 31, 1 takes entry 3 and 0 takes the silent entry 0.
void apply_volume(AY8910& psg, int reg, unsigned& vol, uint8_t& env) {
  psg.regs[reg] &= 0x1f;
  env = psg.regs[reg] & 0x10;
  const int v = psg.regs[reg] & 0x0f;
  vol = env ? psg.vol_e : psg.vol_table[v ? 2 * v + 1 : 0];
}

// Must run after each change of vol_e, since the channels hold copies of it.
void follow_envelope(AY8910& psg) {
  if (psg.env_a) psg.vol_a = psg.vol_e;
  if (psg.env_b) psg.vol_b = psg.vol_e;
  if (psg.env_c) psg.vol_c = psg.vol_e;
}

// Port writes and reads go on whatever register 7 says; a mismatch and a
// missing callback are only logged.
void write_port(int chip, char port, int is_output, AY8910PortWrite out, int value) {
  if (!is_output) log_write("warning: write to 8910 #%d Port %c set as input\n", chip, port);
  if (out)
    out(0, value);
  else
    log_write("PC %04x: warning - write %02x to 8910 #%d Port %c\n", cpu_current_pc(), value, chip, port);
}

// Without a callback the register is left alone, so the read returns the value it last held.
void read_port(int chip, char port, int is_output, AY8910PortRead in, uint8_t& reg) {
  if (is_output) log_write("warning: read from 8910 #%d Port %c set as output\n", chip, port);
  if (in)
    reg = static_cast<uint8_t>(in(0));
  else
    log_write("PC %04x: warning - read 8910 #%d Port %c\n", cpu_current_pc(), chip, port);
}

// Stores a register and brings the derived fields up to date, without catching up the stream. The
// raw byte goes in first and the cases then mask it in place, so later reads see only the bits the
// chip keeps.
void store(int chip, AY8910& psg, int reg, int value) {
  psg.regs[reg] = static_cast<uint8_t>(value);
  switch (reg) {
    case AY_AFINE: case AY_ACOARSE: set_tone_period(psg, 0, psg.period_a, psg.count_a); break;
    case AY_BFINE: case AY_BCOARSE: set_tone_period(psg, 1, psg.period_b, psg.count_b); break;
    case AY_CFINE: case AY_CCOARSE: set_tone_period(psg, 2, psg.period_c, psg.count_c); break;
    case AY_NOISEPER: {
      psg.regs[AY_NOISEPER] &= 0x1f;
      const int64_t units = psg.regs[AY_NOISEPER] * int64_t{psg.step};
      set_period(psg.period_n, psg.count_n, units ? units : psg.step);
      break;
    }
    case AY_ENABLE: break;  // read by the renderer
    case AY_AVOL: apply_volume(psg, reg, psg.vol_a, psg.env_a); break;
    case AY_BVOL: apply_volume(psg, reg, psg.vol_b, psg.env_b); break;
    case AY_CVOL: apply_volume(psg, reg, psg.vol_c, psg.env_c); break;
    // A period of 0 lasts half a step here, unlike tone and noise; should that half round down to
    // 0, set_period raises it to 1.
    case AY_EFINE: case AY_ECOARSE: {
      const int64_t units = (psg.regs[AY_EFINE] + 256 * psg.regs[AY_ECOARSE]) * int64_t{psg.step};
      set_period(psg.period_e, psg.count_e, units ? units : psg.step / 2);
      break;
    }
    case AY_ESHAPE:
      psg.regs[AY_ESHAPE] &= 0x0f;
      // The envelope counter always runs from 31 down to 0. XOR with 0x1f turns that into a rising
      // table index, XOR with 0 leaves it falling.
      psg.attack = (psg.regs[AY_ESHAPE] & 0x04) ? 0x1f : 0x00;
      if ((psg.regs[AY_ESHAPE] & 0x08) == 0) {
        psg.hold = 1;  // shapes 0-7: one ramp, then silence
        // At the end of the ramp a nonzero alternate flips attack. For shapes 4-7 this turns the
        // final index from 31 to 0, so they end silent just like shapes 0-3.
        psg.alternate = psg.attack;
      } else {
        psg.hold = psg.regs[AY_ESHAPE] & 0x01;
        psg.alternate = psg.regs[AY_ESHAPE] & 0x02;
      }
      // Each write restarts the envelope from its first step, even when the shape is the same as
      // before.
      psg.count_e = psg.period_e;
      psg.env_count = 0x1f;
      psg.holding = 0;
      psg.vol_e = psg.vol_table[psg.env_count ^ psg.attack];
      follow_envelope(psg);
      break;
    case AY_PORTA: write_port(chip, 'A', psg.regs[AY_ENABLE] & 0x40, psg.port_a_out, value); break;
    case AY_PORTB: write_port(chip, 'B', psg.regs[AY_ENABLE] & 0x80, psg.port_b_out, value); break;
    default: break;
  }
}

// The catch-up rule of data writes: a value that changes the sound brings
// the stream up to now first; a shape write always does (it restarts the
// envelope); the ports never do.
void store_synced(int chip, int reg, int value) {
  AY8910* psg = chip_at(chip);
  if (!psg || reg < 0 || reg > 15) return;
  // The catch-up must come before the store so that pending samples use the old registers. The
  // registers hold masked values, so repeating a write with extra bits, such as 0x1F to a coarse
  // register, counts as a change and merely catches up once more.
  if (reg == AY_ESHAPE || (reg < AY_ESHAPE && psg->regs[reg] != value)) stream_channel_catch_up(psg->channel, 0);
  store(chip, *psg, reg, value);
}

// Registers go through store so that periods, volumes and envelope state are rebuilt with them.
// The loop stops before the ports, so a reset does not call the port callbacks.
void reset_registers(int chip, AY8910& psg) {
  psg.register_latch = 0;
  psg.rng = 1;
  psg.out_a = psg.out_b = psg.out_c = 0;
  psg.out_n = 0xff;
  for (int reg = 0; reg < AY_PORTA; ++reg) store(chip, psg, reg, 0);
}

// One channel's share of `next` units: its counter runs, toggling its
// output, and the time it spent high is added to `acc` when it is audible.
inline void run_tone(int& count, int period, uint8_t& out, int next, int& acc, bool audible) {
  // When the output is high, all the remaining count is added in advance and the part not yet
  // elapsed is taken off at the end. With count 300, period 1000 and next 800, a high output adds
  // 300 and goes low with 500 left. A low output instead goes high, adds 1000 and takes back the
  // 500 still left, which gives 500.
  if (audible) {
    if (out) acc += count;
    count -= next;
    // Each pass covers two half periods, after which the output is back at its old level, so it
    // flips only when the first of them outlasts the time.
    while (count <= 0) {
      count += period;
      if (count > 0) {
        out ^= 1;
        if (out) acc += period;
        break;
      }
      count += period;
      acc += period;  // a whole high half-period passed
    }
    if (out) acc -= count;
  } else {
    // The noise gate is closed: the tone keeps its phase but adds nothing.
    count -= next;
    while (count <= 0) {
      count += period;
      if (count > 0) {
        out ^= 1;
        break;
      }
      count += period;
    }
  }
}

// A counter that cannot toggle audibly during the call is moved past it, so
// the loop below does not toggle it; it comes back to where it was.
inline void park(int& count, int units) {
  if (count <= units) count += units;
}

// Sample and Shift fit the output format. The largest product is 0x8000 * 32767, which fits in 32
// unsigned bits; shifted by 15 it gives 32767 and by 23 it gives 127.
template <typename Sample, int Shift>
void render(int chip, void** buffers, int total) {
  AY8910* found = chip_at(chip);
  if (!found || !buffers) return;
  AY8910& psg = *found;
  auto* out_a = static_cast<Sample*>(buffers[0]);
  auto* out_b = static_cast<Sample*>(buffers[1]);
  auto* out_c = static_cast<Sample*>(buffers[2]);
  while (total > 0) {
    const int count = std::min(total, MAX_RENDER_CHUNK);
    total -= count;
    // At most 4096 * 0x8000, or 2^27, which fits an int and leaves room to add it to a counter.
    const int units = count * SAMPLE_UNITS;
    const int enable = psg.regs[AY_ENABLE];
    // A set bit switches the tone off. Its output is held high, not low, so that noise or a plain
    // volume level still passes through the channel.
    if (enable & 0x01) { psg.out_a = 1; park(psg.count_a, units); }
    if (enable & 0x02) { psg.out_b = 1; park(psg.count_b, units); }
    if (enable & 0x04) { psg.out_c = 1; park(psg.count_c, units); }
    // A register of 0 means fixed volume 0 with the envelope bit clear, so toggles cannot be
    // heard. Parking a counter twice does no harm: after the first time it is already above units.
    if (psg.regs[AY_AVOL] == 0) park(psg.count_a, units);
    if (psg.regs[AY_BVOL] == 0) park(psg.count_b, units);
    if (psg.regs[AY_CVOL] == 0) park(psg.count_c, units);
    // With noise off on all three channels the generator is not clocked, and each sample needs
    // only one pass of the inner loop.
    if ((enable & 0x38) == 0x38) park(psg.count_n, units);
    // Bits 3-5 tell whether channels A-C are open: either the noise output is high or noise is
    // disabled for that channel.
    int mask = psg.out_n | enable;

    for (int i = 0; i < count; ++i) {
      int acc_a = 0, acc_b = 0, acc_c = 0;
      int left = SAMPLE_UNITS;
      do {
        // The sample is cut at each noise step, so the mask is constant within a slice. The noise
        // count must be above 0 here, or the slice would be empty and the loop would not advance.
        const int next = std::min(psg.count_n, left);
        run_tone(psg.count_a, psg.period_a, psg.out_a, next, acc_a, mask & 0x08);
        run_tone(psg.count_b, psg.period_b, psg.out_b, next, acc_b, mask & 0x10);
        run_tone(psg.count_c, psg.period_c, psg.out_c, next, acc_c, mask & 0x20);
        psg.count_n -= next;
        if (psg.count_n <= 0) {
          if ((psg.rng + 1) & 2) {  // bits 0 and 1 differ: the output flips
            psg.out_n = static_cast<uint8_t>(~psg.out_n);
            mask = psg.out_n | enable;
          }
          // The feedback goes into bits 17 and 15 before the shift and so lands in bits 16 and 14.
          // A set bit 0 always puts a one back at the top, which keeps the register from reaching
          // 0.
          if (psg.rng & 1) psg.rng ^= 0x28000;
          psg.rng >>= 1;
          psg.count_n += psg.period_n;
        }
        left -= next;
      } while (left > 0);

      // The envelope advances once per sample, after the tones have run, and its new volume
      // already applies to this sample. A period shorter than a sample takes several steps at
      // once.
      if (!psg.holding) {
        psg.count_e -= SAMPLE_UNITS;
        if (psg.count_e <= 0) {
          do {
            psg.env_count = static_cast<int8_t>(psg.env_count - 1);
            psg.count_e += psg.period_e;
          } while (psg.count_e <= 0);
          if (psg.env_count < 0) {
            if (psg.hold) {
              // The level is frozen at entry 0 or 31: attack 0 without alternate ends at 0, with
              // alternate at 31.
              if (psg.alternate) psg.attack ^= 0x1f;
              psg.holding = 1;
              psg.env_count = 0;
            } else {
              // Bit 5 tells whether an odd number of ramps has passed. A count of -1 has it set,
              // so the direction flips; -33 is two ramps on, has it clear and keeps the direction.
              // Both continue from 31.
              if (psg.alternate && (psg.env_count & 0x20)) psg.attack ^= 0x1f;
              psg.env_count &= 0x1f;
            }
          }
          psg.vol_e = psg.vol_table[psg.env_count ^ psg.attack];
          follow_envelope(psg);
        }
      }

      *out_a++ = static_cast<Sample>((static_cast<unsigned>(acc_a) * psg.vol_a) >> Shift);
      *out_b++ = static_cast<Sample>((static_cast<unsigned>(acc_b) * psg.vol_b) >> Shift);
      *out_c++ = static_cast<Sample>((static_cast<unsigned>(acc_c) * psg.vol_c) >> Shift);
    }
  }
}

// The handlers receive only an offset and data, so the chip number is fixed as a template
// argument.
template <int Chip>
void address_w(int, int data) { AY8910_port_write(Chip, 0, data); }
template <int Chip>
void data_w(int, int data) { AY8910_port_write(Chip, 1, data); }
template <int Chip>
int data_r(int) { return AY8910_port_read(Chip); }

}  // namespace

void AY8910_render_8bit(int chip, void** buffers, int count) { render<int8_t, 23>(chip, buffers, count); }
void AY8910_render_16bit(int chip, void** buffers, int count) { render<int16_t, 15>(chip, buffers, count); }

int AY8910_setup_chip(int chip, const char* name, int clock, int sample_rate, int sample_bits,
                      AY8910PortRead port_a_in, AY8910PortRead port_b_in, AY8910PortWrite port_a_out,
                      AY8910PortWrite port_b_out) {
  AY8910* found = chip_at(chip);
  if (!found) {
    log_write("AY8910: chip %d asked for, only %d exist\n", chip, MAX_8910);
    return 1;
  }
  AY8910& psg = *found;
  // Starts from defaults, which also forgets an earlier channel, latch and callbacks.
  psg = AY8910{};
  psg.sample_rate = sample_rate;
  psg.port_a_in = port_a_in;
  psg.port_b_in = port_b_in;
  psg.port_a_out = port_a_out;
  psg.port_b_out = port_b_out;

  char names[3][STREAM_NAME_SIZE];
  const char* name_list[3];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(names[i], sizeof names[i], "%s #%d Ch %c", name ? name : "", chip, 'A' + i);
    name_list[i] = names[i];
  }
  // The three outputs are used as consecutive channels from this first number, in the order A, B,
  // C. The callback must match the sample bits, since it decides the width of the samples written.
  psg.channel = stream_channel_create_multi(3, name_list, sample_rate, sample_bits, chip,
                                            sample_bits == 16 ? AY8910_render_16bit : AY8910_render_8bit);
  if (psg.channel < 0) return 1;
  if (clock > 0) {
    psg.step = step_for(sample_rate, clock);
  } else {
    // No clock: the chip stands still (the longest periods there are).
    log_write("AY8910 #%d: clock %d Hz refused\n", chip, clock);
    psg.step = static_cast<unsigned>(MAX_PERIOD);
  }
  for (int i = 0; i < 3; ++i) stream_channel_set_volume(psg.channel + i, 255);
  // The step and this table must be ready before the reset, which computes periods from the one
  // and copies volumes from the other.
  build_volume_table(psg, 0);
  reset_registers(chip, psg);
  return 0;
}

// Zero chips is accepted. The first chip that fails ends the set-up with 1, leaving the chips
// before it set up.
int AY8910_sound_setup(const AY8910Config* config, const char* name) {
  if (!config || config->chip_count < 0 || config->chip_count > MAX_8910) {
    log_write("AY8910: %d chips asked for, at most %d exist\n", config ? config->chip_count : 0, MAX_8910);
    return 1;
  }
  for (int chip = 0; chip < config->chip_count; ++chip) {
    if (AY8910_setup_chip(chip, name, config->clock, Machine->sample_rate, Machine->sample_bits,
                          config->port_a_in[chip], config->port_b_in[chip], config->port_a_out[chip],
                          config->port_b_out[chip]) != 0)
      return 1;
    // A mix of 0x0A64 means volume 100 and gain 10, which is +2 dB.
    const int mix = config->mix[chip];
    AY8910_set_volume_gain(chip, mix & 0xff, (mix >> 8) & 0xff);
  }
  return 0;
}

void AY8910_sound_teardown() {}
void AY8910_sound_each_frame() {}

int AY8910_chip_count(const void* config) { return config ? static_cast<const AY8910Config*>(config)->chip_count : 0; }
int AY8910_chip_clock(const void* config) { return config ? static_cast<const AY8910Config*>(config)->clock : 0; }

void AY8910_port_write(int chip, int port, int value) {
  AY8910* psg = chip_at(chip);
  if (!psg) return;
  // The mask keeps the latch at 0-15, so it is always a valid index into the registers.
  if ((port & 1) == 0)
    psg->register_latch = value & 0x0f;
  else
    store_synced(chip, psg->register_latch, value);
}

int AY8910_port_read(int chip) {
  const AY8910* psg = chip_at(chip);
  return psg ? AY8910_fetch_register(chip, psg->register_latch) : 0;
}

// Applies the value at once: samples not yet rendered will use it even for time already past. Use
// the synced form where timing matters.
void AY8910_store_register(int chip, int reg, int value) {
  AY8910* psg = chip_at(chip);
  if (psg && reg >= 0 && reg <= 15) store(chip, *psg, reg, value);
}

void AY8910_store_register_synced(int chip, int reg, int value) { store_synced(chip, reg, value); }

// Reading a port register asks its callback first and keeps the answer in the register. The others
// return what store kept, so a coarse register written with 0xFF reads 0x0F.
int AY8910_fetch_register(int chip, int reg) {
  AY8910* found = chip_at(chip);
  if (!found || reg < 0 || reg > 15) return 0;
  AY8910& psg = *found;
  if (reg == AY_PORTA) read_port(chip, 'A', psg.regs[AY_ENABLE] & 0x40, psg.port_a_in, psg.regs[AY_PORTA]);
  if (reg == AY_PORTB) read_port(chip, 'B', psg.regs[AY_ENABLE] & 0x80, psg.port_b_in, psg.regs[AY_PORTB]);
  return psg.regs[reg];
}

// Step, volume table, callbacks and stream channel survive the reset.
void AY8910_hard_reset(int chip) {
  if (AY8910* psg = chip_at(chip)) reset_registers(chip, *psg);
}

void AY8910_change_clock(int chip, int clock) {
  AY8910* psg = chip_at(chip);
  if (!psg) return;
  if (clock <= 0) {
    log_write("AY8910 #%d: clock %d Hz refused\n", chip, clock);
    return;
  }
  // Periods are held in counter units, so each keeps its length until one of its registers is
  // written again.
  psg->step = step_for(psg->sample_rate, clock);
}

void AY8910_set_volume_gain(int chip, int volume, int gain) {
  AY8910* psg = chip_at(chip);
  if (!psg) return;
  for (int i = 0; i < 3; ++i) stream_channel_set_volume(psg->channel + i, volume);
  // Channel amplitudes are copies, so they take the new gain at their next volume write or
  // envelope step.
  build_volume_table(*psg, gain & 0xff);
}

int AY8910_stream_channel(int chip) {
  const AY8910* psg = chip_at(chip);
  return psg ? psg->channel : -1;
}

// Steps are table entries 0-31; register volume v corresponds to entry 2v + 1, except that 0 is
// entry 0.
unsigned AY8910_volume_level(int chip, int step) {
  const AY8910* psg = chip_at(chip);
  return psg && step >= 0 && step < 32 ? psg->vol_table[step] : 0;
}

void AY8910_0_address_w(int offset, int data) { address_w<0>(offset, data); }
void AY8910_1_address_w(int offset, int data) { address_w<1>(offset, data); }
void AY8910_2_address_w(int offset, int data) { address_w<2>(offset, data); }
void AY8910_3_address_w(int offset, int data) { address_w<3>(offset, data); }
void AY8910_4_address_w(int offset, int data) { address_w<4>(offset, data); }
void AY8910_0_data_w(int offset, int data) { data_w<0>(offset, data); }
void AY8910_1_data_w(int offset, int data) { data_w<1>(offset, data); }
void AY8910_2_data_w(int offset, int data) { data_w<2>(offset, data); }
void AY8910_3_data_w(int offset, int data) { data_w<3>(offset, data); }
void AY8910_4_data_w(int offset, int data) { data_w<4>(offset, data); }
int AY8910_0_data_r(int offset) { return data_r<0>(offset); }
int AY8910_1_data_r(int offset) { return data_r<1>(offset); }
int AY8910_2_data_r(int offset) { return data_r<2>(offset); }
int AY8910_3_data_r(int offset) { return data_r<3>(offset); }
int AY8910_4_data_r(int offset) { return data_r<4>(offset); }
