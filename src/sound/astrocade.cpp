/*
 * Renders up to two chips in software, sample by sample, into one buffer per chip that covers a
 * single frame. A register write first renders up to the current point of the frame with the old
 * values and only then stores the new one, so a change starts at the right sample. Once per frame
 * the rest of each buffer is filled, its position returns to 0 and the buffer goes to the host.
 * Rate, divider and random sequence are shared by the chips, and chip numbers are accepted only
 * after setup has set the chip count.
 */
#include "sound/astrocade.h"

#include <cstdint>
#include <vector>

#include "cpuintrf.h"
#include "driver.h"
#include "sound/frame_buffer.h"
#include "sound/sndintrf.h"

namespace {

// Samples before position are already rendered for this frame; half periods are counted in output
// samples.
struct AstrocadeChip {
  std::vector<uint8_t> buffer;
  int position = 0;
  int master = 1;
  int frequency[3] = {1, 1, 1};  // tones A, B, C
  int vibrato_depth = 0, vibrato_speed = 1;
  int volume_c = 0, noise_modulation = 0, noise_on = 0;
  int volume_a = 0, volume_b = 0;
  int noise_mask = 0, noise_volume = 0;
  int counter[4] = {};  // A, B, C, vibrato
  int sign[4] = {1, 1, 1, 1};
  int half_period[5] = {};  // A, B, C, vibrato, noise
  int noise_counter = 0;
  int volume = 0;
};

struct AstrocadeModule {
  int chip_count = 0;
  int samples_per_frame = 0;
  int effective_rate = 0;
  int divider = 1;
  int first_channel = 0;
  bool sixteen_bit = true;
  int random_byte = 0;
  uint32_t random_state = 1;  // seeded at each start: the same run sounds the same
  AstrocadeChip chips[ASTROCADE_MAX_CHIPS];
};
AstrocadeModule astro;

int next_random() {
  // xorshift32: the noise needs only a well-spread sequence of its own.
  uint32_t x = astro.random_state;
  // The state must not be 0, since these shifts would then give 0 for ever.
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  astro.random_state = x;
  return static_cast<int>(x >> 8);
}

AstrocadeChip* chip_of(int chip) { return chip >= 0 && chip < astro.chip_count ? &astro.chips[chip] : nullptr; }

void render_range(AstrocadeChip& c, int from, int to) {
  const int divider = astro.divider;
  for (int i = from; i < to; i++) {
    // A new byte is drawn only when the noise counter is back at 0, so one value holds for a whole
    // noise period.
    if (c.noise_counter == 0) astro.random_byte = next_random() & 0xFF;
    c.half_period[3] = (c.vibrato_speed * 32768) / divider;
    int m;
    if (!c.noise_modulation) {
      m = c.sign[3] < 0 ? (c.master - c.vibrato_depth) & 0xFF : c.master;
    } else {
      m = (c.master - (c.noise_mask & astro.random_byte)) & 0xFF;
      c.half_period[4] = 2 * m / divider;
    }
    // With m 100, frequency 10 and divider 40 the half period is 25; the counter passes through 0
    // to 25, so the sign flips after 26 samples.
    for (int t = 0; t < 3; t++) c.half_period[t] = m * c.frequency[t] / divider;
    // The tones sum to between -45 and 45 and noise adds at most 15, so the value shifted left by
    // 8 stays within 16 bits (60 gives 15360).
    int value = c.sign[0] * c.volume_a + c.sign[1] * c.volume_b + c.sign[2] * c.volume_c;
    if (c.noise_on) value += (next_random() & 1) * c.noise_volume;
    if (astro.sixteen_bit) reinterpret_cast<int16_t*>(c.buffer.data())[i] = static_cast<int16_t>(value << 8);
    else c.buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xFF);
    for (int k = 0; k < 4; k++) {
      if (c.counter[k] >= c.half_period[k]) {
        c.counter[k] = 0;
        c.sign[k] = -c.sign[k];
      } else {
        c.counter[k]++;
      }
    }
    if (c.noise_counter >= c.half_period[4]) c.noise_counter = 0;
    else c.noise_counter++;
  }
}

void store_register(AstrocadeChip& c, int reg, int data) {
  switch (reg) {
    case 0: c.master = data + 1; break;
    case 1: case 2: case 3: c.frequency[reg - 1] = data + 1; break;
    case 4:
      // Data 0xC5 gives depth 5 and speed 8.
      c.vibrato_depth = data & 0x3F;
      c.vibrato_speed = 1 << ((data >> 6) & 3);
      break;
    case 5:
      c.volume_c = data & 15;
      c.noise_modulation = (data >> 4) & 1;
      c.noise_on = (data >> 5) & 1;
      break;
    case 6:
      c.volume_a = data & 15;
      c.volume_b = (data >> 4) & 15;
      break;
    case 7:
      c.noise_mask = data;
      // The volume shares its bits with the mask: 0xA3 sets mask 0xA3 and volume 10.
      c.noise_volume = (data >> 4) & 15;
      break;
    default: break;
  }
}

}  // namespace

int astrocade_chip_count(const void* config) {
  return config ? static_cast<const AstrocadeConfig*>(config)->chip_count : 0;
}
int astrocade_chip_clock(const void* config) {
  return config ? static_cast<const AstrocadeConfig*>(config)->clock : 0;
}

int astrocade_sound_setup(const AstrocadeConfig* config) {
  if (!config || config->chip_count < 1 || config->chip_count > ASTROCADE_MAX_CHIPS) return 1;
  // With sound off this reports success without starting a chip.
  if (!sound_on() || !Machine->machine) return 0;
  const int frame_rate = frame_buffer_frame_rate();
  // Whole samples per frame: 22050 Hz at 60 frames gives 367, so the effective rate is 22020, and
  // that is the rate handed to the host.
  astro.samples_per_frame = Machine->sample_rate / frame_rate;
  astro.effective_rate = astro.samples_per_frame * frame_rate;
  // A clock below the output rate would make every half period a division by 0.
  astro.divider = astro.effective_rate > 0 && config->clock / astro.effective_rate > 0
                      ? config->clock / astro.effective_rate
                      : 1;
  astro.sixteen_bit = Machine->sample_bits != 8;
  astro.random_state = 0x2545F491u;
  astro.first_channel = allocate_play_channels(config->chip_count);
  if (astro.first_channel < 0) return 1;
  astro.chip_count = config->chip_count;
  for (int n = 0; n < config->chip_count; n++) {
    AstrocadeChip& c = astro.chips[n];
    c.buffer.assign(static_cast<size_t>(astro.samples_per_frame) * (astro.sixteen_bit ? 2 : 1), 0);
    c.position = 0;
    for (int& k : c.counter) k = 0;
    c.noise_counter = 0;
    for (int& s : c.sign) s = 1;
    c.volume = config->volume;
  }
  return 0;
}

void astrocade_sound_teardown() {
  // Swapping with an empty vector releases the memory, which clear() need not do.
  for (AstrocadeChip& c : astro.chips) std::vector<uint8_t>().swap(c.buffer);
  astro.chip_count = 0;
}

void astrocade_render(int chip, int end) {
  AstrocadeChip* c = chip_of(chip);
  if (!c || c->buffer.empty()) return;
  if (end > astro.samples_per_frame) end = astro.samples_per_frame;
  // An end at or before the position renders nothing, so finished samples are not rendered twice.
  if (end > c->position) render_range(*c, c->position, end);
  if (end > c->position) c->position = end;
}

void astrocade_write(int chip, int offset, int data) {
  AstrocadeChip* c = chip_of(chip);
  if (!c) return;
  // This must precede the store, or samples already due would use the new value.
  astrocade_render(chip, sound_buffer_position(astro.samples_per_frame));
  int reg = offset;
  if (offset == 8) {
    // The register number rides in the processor's register 4: bounded to
    // the chip's eight registers.
    reg = static_cast<int>((cpu_current_reg(4) >> 8) & 15) - 1;
    // A register value of 0x0500 selects chip register 4; a nibble of 0 or above 8 is dropped.
    if (reg < 0 || reg > 7) return;
  }
  store_register(*c, reg, data & 0xFF);
}

void astrocade_sound_each_frame() {
  if (!sound_on()) return;
  for (int n = 0; n < astro.chip_count; n++) {
    AstrocadeChip& c = astro.chips[n];
    astrocade_render(n, astro.samples_per_frame);
    c.position = 0;
    frame_buffer_hand_over(astro.first_channel + n, c.buffer.data(), astro.samples_per_frame,
                           astro.sixteen_bit ? 16 : 8, astro.effective_rate, c.volume);
  }
}

void astrocade_0_register_w(int offset, int data) { astrocade_write(0, offset, data); }
void astrocade_1_register_w(int offset, int data) { astrocade_write(1, offset, data); }

int astrocade_register_value(int chip, int which) {
  const AstrocadeChip* c = chip_of(chip);
  if (!c) return 0;
  switch (which) {
    case 0: return c->master;
    case 1: case 2: case 3: return c->frequency[which - 1];
    case 4: return c->vibrato_speed;
    default: return 0;
  }
}
int astrocade_divider() { return astro.divider; }
