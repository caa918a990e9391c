// Test kit for the YM2610 chip alone (no streams, no emulator timers): a
// chip set up at a chosen rate with sample regions allocated exactly to
// size, register writes through its ports, renders, single-operator tones,
// and test-side encoders written from the published ADPCM formulas.
#pragma once

#include <cstdint>
#include <vector>

#include "support/machine_sandbox.h"

struct TimerRequest {
  int chip, timer, count;
  double base;
};

class Ym2610TestChip {
 public:
  // adpcm_a / deltat: the region contents (empty = no region).
  explicit Ym2610TestChip(int rate = 22050, std::vector<uint8_t> adpcm_a = {}, std::vector<uint8_t> deltat = {},
                      int clock = 8000000, int chips = 1);
  ~Ym2610TestChip();
  Ym2610TestChip(const Ym2610TestChip&) = delete;
  Ym2610TestChip& operator=(const Ym2610TestChip&) = delete;

  // Register writes: reg 0x000-0x0FF through port A, 0x100-0x1FF through port B.
  void write(int reg, int value, int chip = 0);
  // Renders `count` samples; side 0 left, 1 right.
  std::vector<int> render(int count, bool six_channels = false, int side = 0);
  void render_both(int count, std::vector<int>& left, std::vector<int>& right, bool six_channels = false);

  // A steady tone of operator 4 alone on `channel` (0-5): algorithm 7, the
  // other operators silent, full attack, no decay.
  void single_operator_tone(int channel, int fnum, int block, int mul, int dt, int tl = 0);
  // All four operators of a channel at a common set-up; TL per operator
  // 1-4, algorithm and feedback, keyed on.
  void four_operators(int channel, int algorithm, int feedback, const int tl[4], int fnum = 1000, int block = 4);
  void key(int channel, int operator_mask);  // mask bit 0 = operator 1 ... bit 3 = operator 4

  std::vector<TimerRequest> timer_requests;
  std::vector<int> irq_levels;
  int rate;
  int clock;

 private:
  MachineSandbox sandbox_;
  std::vector<uint8_t> adpcm_a_, deltat_;
};

// Register offset of operator 1-4 inside a channel's register group.
int ym_operator_offset(int op);

// ADPCM-A encoder from the published description (step size 16 x 1.1^n,
// 49 steps, differences (2L + 1) x step / 8, index moves -1 -1 -1 -1 +2 +5
// +7 +9, 12-bit signal): nibbles packed high first.
std::vector<uint8_t> encode_adpcm_a(const std::vector<int>& signal_12bit);
// ADPCM-B (Delta-T) from the published decode formula:
// x' = x + (1 - 2 L4)(L3 + L2/2 + L1/4 + 1/8) D, D' = f(L3 L2 L1) D with
// f = 0.9 0.9 0.9 0.9 1.2 1.6 2.0 2.4, D within 127..24576.
std::vector<uint8_t> encode_adpcm_b(const std::vector<int>& signal_16bit);
// The formula's decode of nibbles (high first), one value per nibble.
std::vector<double> decode_adpcm_b(const std::vector<uint8_t>& bytes, size_t nibbles);

// Fraction of the power that a sinusoid at `frequency` does not explain
// (least-squares fit of its sine and cosine).
double residual_fraction(const std::vector<int>& samples, double frequency, double rate);

std::vector<int> sine_wave(int count, double period_samples, double amplitude);
