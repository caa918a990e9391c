/*
 * Turns phrase numbers into speech: when the start pin falls, the latched phrase is either handed
 * to the host as a recording or synthesised from ROM frames. Rendering drives the synthesis:
 * vlm5030_render fetches frames through read_frame, interpolates between them, and counts its
 * silent samples to leave the start and ending states. The end of a phrase therefore shows on the
 * busy pin only once rendering has reached it, which is why vlm5030_busy_r catches up before it
 * answers. All functions share one state, and a render to the present has to come before a change
 * that affects sound.
 */
#include "sound/vlm5030.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>

#include "driver.h"
#include "log.h"
#include "osd.h"
#include "romset/sample_sets.h"
#include "sound/frame_buffer.h"
#include "sound/sndintrf.h"
#include "sound/tms5220.h"

namespace {

enum VlmState { VLM_RESET = 0, VLM_IDLE, VLM_START_HIGH, VLM_WAIT_START_LOW, VLM_SPEAKING, VLM_ENDING };

constexpr int END_FRAME_CODE = 0x03;

struct Vlm5030Chip {
  int latch = 0;
  int start_pin = 0, reset_pin = 0, busy = 0, recording = 0;
  int state = VLM_IDLE;
  int address = 0;
  // Samples left in the present step or waiting state: 20 per step while speaking, 1 after the
  // start pin rises, 160 at the end.
  int step_counter = 0;
  int steps_left = 0;
  LpcParams old_frame, new_frame, current, target;
  LpcFilter filter;
};

struct Vlm5030Interface {
  const uint8_t* rom = nullptr;
  uint32_t rom_size = 0;
  SpeechFrameBuffer frame;  // its channel plays the speech, the next one the recordings
  VLM5030Config* config = nullptr;
};

struct State {
  Vlm5030Chip chip;
  Vlm5030Interface interface;
};
State state;

// A byte of the speech ROM; outside it (or with no ROM) the end-frame code,
// so that a stray address ends the phrase instead of reading past the region.
int rom_byte(int address) {
  Vlm5030Interface& vlm_if = state.interface;
  if (!vlm_if.rom || address < 0 || static_cast<uint32_t>(address) >= vlm_if.rom_size) return END_FRAME_CODE;
  return vlm_if.rom[address];
}
// A data byte of a voice frame: 0 outside the ROM.
int rom_data(int address) {
  Vlm5030Interface& vlm_if = state.interface;
  if (!vlm_if.rom || address < 0 || static_cast<uint32_t>(address) >= vlm_if.rom_size) return 0;
  return vlm_if.rom[address];
}

// Returns the frame's length in steps of 20 samples, or 0 for the end frame. A silent code of 0x05
// gives (5 >> 2) * 2 + 2 = 4 frames, so 32 steps or 640 samples.
int read_frame() {
  Vlm5030Chip& vlm = state.chip;
  vlm.old_frame = vlm.new_frame;
  const int b0 = rom_byte(vlm.address);
  if (b0 & 1) {
    vlm.new_frame = LpcParams{};
    vlm.address = (vlm.address + 1) & 0xFFFF;
    if (b0 & 2) {
      log_write("VLM5030 %04X end \n", vlm.address);
      return 0;
    }
    const int frames = (b0 >> 2) * 2 + 2;
    log_write("VLM5030 %04X silent %d frame\n", vlm.address, frames);
    return frames * 8;
  }
  int b[6];
  b[0] = b0;
  for (int i = 1; i < 6; i++) b[i] = rom_data(vlm.address + i);
  LpcParams& f = vlm.new_frame;
  f.pitch = lpc_pitch_table[b[0] & 0x3E];
  // Bit 7 of the first byte and the low three bits of the second form the index: bytes 80 01 give
  // 384 >> 7 = 3.
  f.energy = lpc_energy_table[((b[0] + 256 * b[1]) >> 7) & 15] >> 6;
  f.k[0] = lpc_k_tables[0][b[2] >> 3];
  for (int j = 1; j <= 5; j++) f.k[j] = lpc_k_tables[j][0];
  // k7-k9 from the last two bytes of the frame itself, never the byte after.
  const int w4 = b[4] + 256 * b[5];
  f.k[6] = lpc_k_tables[6][(w4 >> 5) & 15];
  f.k[7] = lpc_k_tables[7][(b[5] >> 1) & 7];
  f.k[8] = lpc_k_tables[8][(b[5] >> 4) & 7];
  f.k[9] = lpc_k_tables[9][0];
  vlm.address = (vlm.address + 6) & 0xFFFF;
  log_write("VLM5030 %04X voice \n", vlm.address);
  return 8;
}

void render_to_now(int minimum) { frame_buffer_catch_up(state.interface.frame, vlm5030_render, minimum); }

const Sample* recording_for(int phrase) {
  const SampleSet* set = Machine ? Machine->samples : nullptr;
  if (!set || phrase < 0 || static_cast<size_t>(phrase) >= set->sample.size()) return nullptr;
  return set->sample[static_cast<size_t>(phrase)].get();
}

}  // namespace

void vlm5030_render(signed char* buffer, int length) {
  Vlm5030Chip& vlm = state.chip;
  int i = 0;
  while (vlm.state == VLM_SPEAKING && i < length) {
    if (vlm.step_counter == 0) {
      vlm.step_counter = 20;
      if (vlm.steps_left == 0) {
        const int steps = read_frame();
        if (steps == 0) {
          // The samples left in this buffer already count towards the 160. If the end comes 40
          // samples into a 100-sample call, 100 remain, and another call of 100 drops busy.
          vlm.step_counter = 160;
          vlm.state = VLM_ENDING;
          break;
        }
        vlm.steps_left = steps;
        vlm.current = vlm.old_frame;
        // After a silent frame the target stays silent, so this frame is not heard; its parameters
        // become the starting point of the next one.
        if (vlm.current.energy == 0) {
          vlm.target = vlm.current;
          vlm.target.energy = 0;
        } else {
          vlm.target = vlm.new_frame;
        }
      }
      // With 8 steps left entry 0 is picked, with 1 left entry 7; longer silences repeat the
      // cycle.
      const int divisor = lpc_interpolation_divisors[7 - ((vlm.steps_left - 1) % 8)];
      lpc_interpolate(vlm.current, vlm.target, vlm.old_frame, divisor);
      vlm.steps_left--;
    }
    buffer[i++] = lpc_sample(vlm.filter, vlm.old_frame, vlm.current);
    vlm.step_counter--;
    if (++vlm.filter.pitch_count >= vlm.current.pitch) vlm.filter.pitch_count = 0;
  }
  const int rest = length - i;
  if (rest > 0) {
    if (vlm.state == VLM_START_HIGH) {
      vlm.step_counter -= rest;
      if (vlm.step_counter <= 0) {
        log_write("VLM5030 BSY=H\n");
        vlm.state = VLM_WAIT_START_LOW;
      }
    } else if (vlm.state == VLM_ENDING) {
      vlm.step_counter -= rest;
      if (vlm.step_counter <= 0) {
        log_write("VLM5030 BSY=L\n");
        vlm.busy = 0;
        vlm.state = VLM_IDLE;
      }
    }
    for (int j = i; j < length; j++) buffer[j] = 0;
  }
}

int VLM5030_chip_clock(const void* config) { return config ? static_cast<const VLM5030Config*>(config)->clock : 0; }

int VLM5030_sound_setup(const VLM5030Config* config) {
  if (!config || !Machine || !Machine->machine) return 1;
  state = State{};  // idle, pins low, nothing latched
  Vlm5030Interface& vlm_if = state.interface;
  vlm_if.config = const_cast<VLM5030Config*>(config);  // the VCU pin's word is the chip's to write
  const int region = config->memory_region;
  // A missing region is no failure: rom_byte then answers with the end code, and a synthesised
  // phrase stops at its first frame.
  if (region >= 0 && region < MAX_MEMORY_REGIONS) {
    vlm_if.rom = Machine->memory_region[region];
    vlm_if.rom_size = vlm_if.rom ? Machine->memory_region_length[region] : 0;
  }
  frame_buffer_open(vlm_if.frame, config->clock / 440);
  vlm_if.frame.channel = allocate_play_channels(2);
  if (vlm_if.frame.channel < 0) {
    VLM5030_sound_teardown();
    return 1;
  }
  return 0;
}

void VLM5030_sound_teardown() { frame_buffer_close(state.interface.frame); }

void VLM5030_sound_each_frame() {
  Vlm5030Interface& vlm_if = state.interface;
  Vlm5030Chip& vlm = state.chip;
  if (!sound_on() || vlm.recording || vlm_if.frame.samples.empty()) return;
  frame_buffer_end_frame(vlm_if.frame, vlm5030_render, vlm_if.config ? vlm_if.config->volume : 100);
}

void vlm5030_latch_w(int, int data) { state.chip.latch = data & 0xFF; }

void vlm5030_start_w(int level) {
  Vlm5030Interface& vlm_if = state.interface;
  Vlm5030Chip& vlm = state.chip;
  level = level ? 1 : 0;
  // Only edges count: the rise makes the chip busy, the fall reads the latch and starts the
  // phrase.
  if (level == vlm.start_pin) return;
  if (level) {
    vlm.start_pin = 1;
    vlm.state = VLM_START_HIGH;
    vlm.step_counter = 1;
    vlm.busy = 1;
    return;
  }
  vlm.start_pin = 0;
  if (!sound_on()) {
    vlm.busy = 0;
    return;
  }
  // The latch is a byte offset into a table of two-byte addresses, high byte first: 6 means phrase
  // 3, and 12 34 in bytes 6 and 7 start it at 0x1234.
  const int phrase = vlm.latch / 2;
  if (const Sample* rec = recording_for(phrase)) {
    vlm.recording = 1;
    const int length = static_cast<int>(std::min<size_t>(rec->length, rec->data.size()));
    osd_sample_play_8bit(vlm_if.frame.channel + 1, reinterpret_cast<const int8_t*>(rec->data.data()), length,
                         static_cast<int>(rec->frequency), rec->volume, 0);
    return;
  }
  vlm.recording = 0;
  // Renders the time the pin was high under the old state, before the address and counters change.
  render_to_now(10);
  vlm.address = rom_byte(vlm.latch) * 256 + rom_byte(vlm.latch + 1);
  log_write("VLM5030 %02X start adr=%04X\n", phrase, vlm.address);
  vlm.step_counter = vlm.steps_left = 0;
  vlm.state = VLM_SPEAKING;
}

void vlm5030_reset_w(int level) {
  Vlm5030Interface& vlm_if = state.interface;
  Vlm5030Chip& vlm = state.chip;
  if (vlm.reset_pin) {
    if (!level) vlm.reset_pin = 0;
    return;
  }
  if (!level) return;
  vlm.reset_pin = 1;
  if (vlm.busy) {
    if (vlm.recording) osd_sample_halt(vlm_if.frame.channel + 1);
    vlm.state = VLM_RESET;
    vlm.busy = 0;
  }
}

void vlm5030_vcu_w(int level) {
  Vlm5030Interface& vlm_if = state.interface;
  if (vlm_if.config) vlm_if.config->vcu = level;
}

void vlm5030_catch_up() {
  Vlm5030Interface& vlm_if = state.interface;
  Vlm5030Chip& vlm = state.chip;
  if (!sound_on()) return;
  // The renderer does not follow a recording, so busy is dropped here once the start pin is low
  // and the host channel reports a nonzero status.
  if (!vlm.recording) {
    render_to_now(10);
  } else if (!vlm.start_pin && vlm.busy && osd_sample_status(vlm_if.frame.channel + 1) != 0) {
    vlm.busy = 0;
  }
}

int vlm5030_busy_r() {
  Vlm5030Chip& vlm = state.chip;
  vlm5030_catch_up();
  return vlm.busy;
}
