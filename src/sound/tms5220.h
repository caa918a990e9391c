// TMS5220 linear-predictive speech chip (sound type 17, "TMS5520"), in its
// speak-external mode: a command byte and bit-packed 25 ms frames arrive
// through a 16-byte FIFO; frames of energy, pitch and ten reflection
// coefficients are interpolated and drive a ten-stage lattice filter
// excited by a chirp (voiced) or noise (unvoiced), at clock / 80. One chip,
// rendering into its own frame buffer handed to the host once per frame.
// The coefficient tables and the excitation/filter step are shared with the
// VLM5030. Setup returns 0, or 1 on failure.
#pragma once

#include <cstdint>

struct TMS5220Config {
  int clock;   // Hz
  int volume;  // 0-100
  void (*irq_callback)();  // may be null
};

// Shared speech tables.
extern const int16_t lpc_energy_table[16];
extern const uint8_t lpc_pitch_table[64];  // pitch periods in samples
extern const int16_t* const lpc_k_tables[10];
extern const int8_t lpc_chirp_table[41];
extern const uint8_t lpc_interpolation_divisors[8];

// One frame's parameters.
struct LpcParams {
  int energy = 0, pitch = 0;
  int k[10] = {};
};

// The excitation and the lattice filter of both speech chips.
struct LpcFilter {
  int u[11] = {};
  int x[10] = {};
  uint32_t noise = 0x1234567u;  // a generator of its own, seeded at each reset
  int pitch_count = 0;
};
// One 8-bit sample from the old frame's energy and pitch (voiced or not)
// and the current parameters.
int8_t lpc_sample(LpcFilter& f, const LpcParams& old, const LpcParams& current);
// Moves one interpolation step of `current` towards `target`.
void lpc_interpolate(LpcParams& current, const LpcParams& target, const LpcParams& old, int divisor);

int TMS5220_sound_setup(const TMS5220Config* config);
void TMS5220_sound_teardown();
void TMS5220_sound_each_frame();
int TMS5220_chip_clock(const void* config);

void tms5220_fifo_w(int offset, int data);
int tms5220_status_r(int offset);
int tms5220_ready_r(int offset);
int tms5220_irq_r(int offset);

void tms5220_chip_reset();
void tms5220_attach_irq(void (*callback)());
void tms5220_fifo_put(int data);
int tms5220_status_byte();
int tms5220_fifo_room();
int tms5220_irq_pending();
void tms5220_render(int8_t* buffer, int length);
