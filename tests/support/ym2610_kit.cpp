/*
 * Drives a YM2610 straight through its ports and supplies the sample data and measurements that
 * tests compare its output with. The wrapper publishes its sample regions in Machine, starts the
 * chip, and gathers timer and IRQ callbacks through one file-level pointer, so one wrapper may be
 * alive at a time. Tone set-ups are sequences of port writes that end in a key-on, and rendering
 * follows them. The encoders choose nibbles by trying all 16 on a model of the decoder, and the
 * residual measure tells how far a rendering is from a pure sinusoid.
 */
#include "support/ym2610_kit.h"

#include <algorithm>
#include <cmath>

#include "driver.h"
#include "sound/ym2610.h"

namespace {

// The callbacks carry no user pointer, so they find their receiver here. It is set before
// YM2610_init, so a callback made during start-up is recorded too; while it is null, requests are
// dropped.
Ym2610TestChip* current_chip = nullptr;

void kit_timer(int chip, int timer, int count, double base) {
  if (current_chip) current_chip->timer_requests.push_back({chip, timer, count, base});
}
void kit_irq(int, int level) {
  if (current_chip) current_chip->irq_levels.push_back(level);
}

constexpr int ADPCM_A_REGION = 6;
constexpr int DELTAT_REGION = 7;

}  // namespace

// Operators 2 and 3 are swapped in the register order: operator 2 sits at +8 and operator 3 at +4.
// `op` must be 1 to 4, since it indexes the table unchecked.
int ym_operator_offset(int op) {
  static constexpr int offsets[4] = {0, 8, 4, 12};  // operators 1, 2, 3, 4
  return offsets[op - 1];
}

Ym2610TestChip::Ym2610TestChip(int rate_, std::vector<uint8_t> adpcm_a, std::vector<uint8_t> deltat, int clock_, int chips)
    : rate(rate_), clock(clock_), adpcm_a_(std::move(adpcm_a)), deltat_(std::move(deltat)) {
  // Both regions are cleared first, so an empty vector leaves a null pointer and length 0 and not
  // whatever Machine held before.
  for (int r : {ADPCM_A_REGION, DELTAT_REGION}) {
    Machine->memory_region[r] = nullptr;
    Machine->memory_region_length[r] = 0;
  }
  // Regions of exactly their size, so the sanitizers see any read past them.
  if (!adpcm_a_.empty()) {
    // Machine gets a raw pointer into the member vector, which must therefore not be resized while
    // the chip runs.
    Machine->memory_region[ADPCM_A_REGION] = adpcm_a_.data();
    Machine->memory_region_length[ADPCM_A_REGION] = static_cast<uint32_t>(adpcm_a_.size());
  }
  if (!deltat_.empty()) {
    Machine->memory_region[DELTAT_REGION] = deltat_.data();
    Machine->memory_region_length[DELTAT_REGION] = static_cast<uint32_t>(deltat_.size());
  }
  current_chip = this;
  // One entry per possible chip: with two chips both play from the same regions.
  const int deltat_regions[2] = {DELTAT_REGION, DELTAT_REGION};
  const int adpcm_a_regions[2] = {ADPCM_A_REGION, ADPCM_A_REGION};
  YM2610_init(chips, clock, rate, deltat_regions, adpcm_a_regions, kit_timer, kit_irq);
}

// The chip stops before the member vectors are freed, because its sample regions point into them.
Ym2610TestChip::~Ym2610TestChip() {
  YM2610_shutdown();
  current_chip = nullptr;
}

// The even port selects the register and the next one takes the value, so the order matters.
// Register 0x1B4 selects 0xB4 on port 2 and sends the value to port 3.
void Ym2610TestChip::write(int reg, int value, int chip) {
  const int port = reg >= 0x100 ? 2 : 0;
  YM2610_port_write(chip, port, reg & 0xFF);
  YM2610_port_write(chip, port + 1, value);
}

void Ym2610TestChip::render_both(int count, std::vector<int>& left, std::vector<int>& right, bool six_channels) {
  // The chip fills 16-bit buffers; the results are widened to int afterwards so that tests can do
  // arithmetic without overflow. Chip 0 is the one rendered.
  std::vector<int16_t> l(static_cast<size_t>(count)), r(static_cast<size_t>(count));
  void* buffers[2] = {l.data(), r.data()};
  if (six_channels) YM2610B_render(0, buffers, count);
  else YM2610_render(0, buffers, count);
  left.assign(l.begin(), l.end());
  right.assign(r.begin(), r.end());
}

std::vector<int> Ym2610TestChip::render(int count, bool six_channels, int side) {
  std::vector<int> left, right;
  render_both(count, left, right, six_channels);
  return side == 0 ? left : right;
}

void Ym2610TestChip::key(int channel, int operator_mask) {
  // The channel code skips 3: channels 0-2 are coded 0-2 and channels 3-5 are coded 4-6. Channel 4
  // with mask 0xF gives 0xF0 | 4 | 1 = 0xF5.
  write(0x28, (operator_mask << 4) | (channel >= 3 ? 4 : 0) | (channel % 3));
}

void Ym2610TestChip::four_operators(int channel, int algorithm, int feedback, const int tl[4], int fnum, int block) {
  // Channels 3-5 repeat the layout of 0-2 behind the second port pair, so channel 4 has base
  // 0x101.
  const int base = (channel >= 3 ? 0x100 : 0) + channel % 3;
  write(base + 0xB0, (feedback << 3) | algorithm);
  // Both output bits are set, so the channel is heard on the left and on the right.
  write(base + 0xB4, 0xC0);
  for (int op = 1; op <= 4; op++) {
    const int o = base + ym_operator_offset(op);
    write(o + 0x30, 0x01);  // MUL 1
    write(o + 0x40, tl[op - 1]);
    write(o + 0x50, 0x1F);  // AR 31
    write(o + 0x60, 0);
    write(o + 0x70, 0);
    write(o + 0x80, 0x0F);  // SL 0, RR 15
  }
  // The high part goes first because the chip latches it until the low byte is written. fnum 1000
  // (0x3E8) in block 4 sends 0x23, then 0xE8.
  write(base + 0xA4, (block << 3) | (fnum >> 8));
  write(base + 0xA0, fnum & 0xFF);
  key(channel, 0xF);
}

void Ym2610TestChip::single_operator_tone(int channel, int fnum, int block, int mul, int dt, int tl) {
  // In algorithm 7 all four operators go straight to the output, so the maximum attenuation of 127
  // on the first three leaves operator 4 alone.
  const int tls[4] = {127, 127, 127, tl};
  four_operators(channel, 7, 0, tls, fnum, block);
  const int base = (channel >= 3 ? 0x100 : 0) + channel % 3;
  // Replaces the multiplier of 1 that four_operators wrote; dt 3 with mul 2 gives 0x32.
  write(base + ym_operator_offset(4) + 0x30, (dt << 4) | mul);
  key(channel, 0);  // the new frequency takes effect at the next render: start the note afresh
  key(channel, 0xF);
}

namespace {

int adpcm_a_step_size(int index) {
  static constexpr int sizes[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,
                                    55,  60,  66,  73,  80,  88,  97,  107, 118, 130, 143, 157, 173,
                                    190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
                                    658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  return sizes[index];
}

void pack_nibbles(std::vector<uint8_t>& out, const std::vector<int>& nibbles) {
  // An odd count leaves the last low nibble zero: 1, 2, 3 packs to 0x12, 0x30.
  out.assign((nibbles.size() + 1) / 2, 0);
  for (size_t i = 0; i < nibbles.size(); i++)
    out[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibbles[i] << 4 : nibbles[i]);
}

}  // namespace

// Greedy encoder: each sample takes the nibble that lands nearest to it from the current state,
// without looking ahead. For a first target of 100 the step is 16, so nibble 7 gives 15 * 16 / 8 =
// 30, the nearest reachable; the index then moves from 0 to 9, where the step is 37.
std::vector<uint8_t> encode_adpcm_a(const std::vector<int>& signal) {
  static constexpr int index_moves[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
  int x = 0, index = 0;
  std::vector<int> nibbles;
  for (int target : signal) {
    int best = 0;
    int best_x = 0;
    long best_error = -1;
    for (int n = 0; n < 16; n++) {
      const int diff = ((n & 7) * 2 + 1) * adpcm_a_step_size(index) / 8;
      const int next = std::clamp(x + ((n & 8) ? -diff : diff), -1024, 1023);
      const long error = std::labs(static_cast<long>(next) - target);
      // A negative best_error means nothing was tried yet. Ties keep the lower nibble, so a first
      // target of 0 picks 0 (+2) over 8 (-2).
      if (best_error < 0 || error < best_error) best = n, best_x = next, best_error = error;
    }
    nibbles.push_back(best);
    x = best_x;
    index = std::clamp(index + index_moves[best & 7], 0, 48);
  }
  std::vector<uint8_t> out;
  pack_nibbles(out, nibbles);
  return out;
}

namespace {

struct AdpcmBState {
  double x = 0, delta = 127;
  // The signal moves by the old delta before delta adapts. From the start, nibble 7 adds 1.875 *
  // 127 = 238.125 and then raises delta to 304.8.
  void step(int n) {
    static constexpr double factors[8] = {0.9, 0.9, 0.9, 0.9, 1.2, 1.6, 2.0, 2.4};
    const double magnitude = ((n >> 2) & 1) + ((n >> 1) & 1) / 2.0 + (n & 1) / 4.0 + 1.0 / 8.0;
    x = std::clamp(x + ((n & 8) ? -1 : 1) * magnitude * delta, -32768.0, 32767.0);
    delta = std::clamp(delta * factors[n & 7], 127.0, 24576.0);
  }
};

}  // namespace

std::vector<uint8_t> encode_adpcm_b(const std::vector<int>& signal) {
  AdpcmBState state;
  std::vector<int> nibbles;
  for (int target : signal) {
    int best = 0;
    double best_error = -1;
    for (int n = 0; n < 16; n++) {
      // Each candidate steps a copy, so the real state advances once per sample, with the chosen
      // nibble.
      AdpcmBState trial = state;
      trial.step(n);
      const double error = std::fabs(trial.x - target);
      if (best_error < 0 || error < best_error) best = n, best_error = error;
    }
    nibbles.push_back(best);
    state.step(best);
  }
  std::vector<uint8_t> out;
  pack_nibbles(out, nibbles);
  return out;
}

// `nibbles` keeps the padding nibble of an odd-length encoding from being decoded as an extra
// sample; running out of bytes also ends the loop.
std::vector<double> decode_adpcm_b(const std::vector<uint8_t>& bytes, size_t nibbles) {
  AdpcmBState state;
  std::vector<double> out;
  for (size_t i = 0; i < nibbles && i / 2 < bytes.size(); i++) {
    state.step(i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 15);
    out.push_back(state.x);
  }
  return out;
}

std::vector<int> sine_wave(int count, double period_samples, double amplitude) {
  std::vector<int> out(static_cast<size_t>(count));
  for (int i = 0; i < count; i++)
    out[static_cast<size_t>(i)] = static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * i / period_samples)));
  return out;
}

// Solves the 2x2 normal equations for the sine and cosine weights, so the phase of the tone need
// not be known. A pure tone gives about 0, a signal without that frequency about 1. The samples
// must not be all zero, and the frequency must not be 0 or half the rate, or a divisor vanishes.
double residual_fraction(const std::vector<int>& s, double frequency, double rate) {
  double sc = 0, cc = 0, ss = 0, ys = 0, yc = 0, yy = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const double w = 2 * M_PI * frequency * static_cast<double>(i) / rate;
    const double sn = std::sin(w), cs = std::cos(w), y = s[i];
    ss += sn * sn, cc += cs * cs, sc += sn * cs, ys += y * sn, yc += y * cs, yy += y * y;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return 1.0 - (a * ys + b * yc) / yy;
}
