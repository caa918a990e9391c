// Neo-Geo build options; see neogeo_options.h.
#include "drivers/neogeo_options.h"

#include <cstdio>

#include "driver.h"
#include "drivers/neogeo.h"
#include "input/input_ports.h"
#include "log.h"
#include "run_options.h"

// Bits 0x10 to 0x80 are the four buttons autofire handles, so index 2 (0x50) presses the first and
// third together.
const uint16_t neogeo_button_combinations[16] = {
    0x30, 0xc0, 0x50, 0xa0, 0x90, 0x60, 0x70, 0xf0,
    0xe0, 0x05, 0x09, 0x0a, 0x06, 0x00, 0x00, 0x00,
};

namespace {

struct State {
  int buttons_ready = 0;
  uint8_t autofire_enabled[4] = {};
  uint16_t autofire_phase[2][4] = {};
};
State state;

// Entries of the running input-port copy that hold the extra buttons.
constexpr int PLAYER1_BUTTON5_ENTRY = 9;
// Each player's extra buttons are four consecutive entries, 9-12 and 22-25. These are positions in
// the port list, so an entry inserted earlier shifts them.
constexpr int PLAYER2_BUTTON5_ENTRY = 22;
}  // namespace

void neogeo_button_combination_apply(int port, int entry) {
  InputPort* ports = Machine->input_ports;
  if (!ports || entry < 0) return;
  for (int i = 0; i <= entry; ++i)  // the entry must lie before the list's end
    if (i == MAX_INPUT_ENTRIES || (ports[i].type & IPT_KIND_MASK) == IPT_END) return;
  // Masking with 15 keeps the index inside the table whatever the port returns.
  ports[entry].mask = neogeo_button_combinations[input_port_fetch(port) & 15];
}

void neogeo_buttons_at_reset() {
  state.buttons_ready = 1;
  neogeo_autofire_setup();
}

int neogeo_buttons_ready() { return state.buttons_ready; }

void neogeo_autofire_setup() {
  // The switches are copied before the null check, so they are taken over even when there is no
  // port list to patch.
  for (int k = 0; k < 4; ++k) state.autofire_enabled[k] = static_cast<uint8_t>(input_port_fetch(11 + k));
  if (!Machine->input_ports) return;
  for (int k = 0; k < 4; ++k) neogeo_button_combination_apply(7 + k, PLAYER1_BUTTON5_ENTRY + k);
  for (int k = 0; k < 4; ++k) neogeo_button_combination_apply(7 + k, PLAYER2_BUTTON5_ENTRY + k);
}

// The switches are read from the values of this very frame (ports 11-14),
// which are what the setup copies, so a change in the menu counts at once.
void neogeo_autofire_tick(uint16_t port_values[16]) {
  for (int k = 0; k < 4; ++k) state.autofire_enabled[k] = port_values[11 + k] != 0;
  for (int player = 0; player < 2; ++player)
    for (int k = 0; k < 4; ++k) {
      uint16_t bit = static_cast<uint16_t>(0x10 << k);
      // A set bit means the button is up; its phase then stays as it was.
      if (!state.autofire_enabled[k] || (port_values[player] & bit)) continue;
      uint16_t& phase = state.autofire_phase[player][k];
      // From phase 0, a held button passes through on the first call (phase 1), reads as released
      // on the second (phase 0), and so on alternately.
      phase = phase == 0 ? 1 : 0;
      if (phase != 1) port_values[player] |= bit;
    }
}

void neogeo_autofire_reset() { state = State{}; }

void neogeo_value_store(int* pointer, int value) {
  if (pointer) *pointer = value;
}

int32_t neogeo_clock_hz(int mhz) {
  // The limit works out at 2147: that value still fits, while 2148 is refused before the
  // multiplication can overflow.
  if (mhz <= 0 || mhz > INT32_MAX / 1000000) return 0;
  return mhz * 1000000;
}

void neogeo_cpu_clock_apply() {
  if (!Machine->machine) return;
  int32_t hz = neogeo_clock_hz(options.clock);
  if (hz == 0) {
    std::printf("clock %d MHz is not usable; the 68000 runs at %d MHz\n", options.clock,
                NEOGEO_DEFAULT_CLOCK_MHZ);
    hz = NEOGEO_DEFAULT_CLOCK_MHZ * 1000000;
  }
  Machine->machine->cpu[0].clock = hz;
}

void neogeo_force_16bit_video() {
  if (Machine->machine) Machine->machine->screen_flags |= VIDEO_SUPPORTS_16BIT;
}
