// Fuzz target: the settings files of the "CFG" folder, read as the machine
// start reads them, for a game whose ports hold every kind of entry. The
// input is a control byte, a 2-byte length, the default-controls file of
// that length, then the game's file; with bit 0 of the control byte the
// game's file starts with the header and template records the game's own
// file has (so that the live records are reached), with bit 1 the defaults
// file starts with its header. What was loaded is saved and must load back
// the same; then the ports are computed a few frames from it.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "fuzz_harness.h"
#include "host/input.h"
#include "input/coins.h"
#include "input/input_ports.h"
#include "input/settings_files.h"
#include "osd.h"

namespace {

const InputPort fuzz_ports[] = {
    {0, 0, IPT_PORT, nullptr, 0, 0},
    {0x01, 0x01, IPT_JOYSTICK_UP | IPF_4WAY, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x02, 0x02, IPT_JOYSTICK_DOWN | IPF_PLAYER2, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x04, 0x04, IPT_BUTTON1 | IPF_TOGGLE, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x08, 0x08, IPT_BUTTON2 | IPF_IMPULSE | 3 << 8, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x10, 0x10, IPT_COIN1, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x20, 0x20, IPT_START1, IP_NAME_DEFAULT, 0x1c, IP_KEY_PREVIOUS},
    {0x40, 0x00, IPT_VBLANK, IP_NAME_DEFAULT, IP_KEY_NONE, IP_JOY_NONE},
    {0x80, 0x80, IPT_TILT | IPF_RESETCPU, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x0300, 0x0100, IPT_DIPSWITCH_NAME, "Lives", IP_KEY_NONE, IP_JOY_NONE},
    {0, 0x0100, IPT_DIPSWITCH_SETTING, "3", IP_KEY_NONE, IP_JOY_NONE},
    {0, 0x0200, IPT_DIPSWITCH_SETTING, "5", IP_KEY_NONE, IP_JOY_NONE},
    {0x8000, 0x8000, IPT_UNKNOWN, IP_NAME_DEFAULT, IP_KEY_NONE, IP_JOY_NONE},
    {0, 0, IPT_PORT, nullptr, 0, 0},
    PORT_ANALOG(0xff, 0x80, IPT_PADDLE, 50, 4, 0, 0x10, 0xf0)
    {0, 0, IPT_PORT, nullptr, 0, 0},
    PORT_ANALOG(0xff, 0x00, IPT_DIAL | IPF_REVERSE, 25, 8, 0, 0, 0)
    {0, 0, IPT_PORT, nullptr, 0, 0},
    PORT_ANALOG(0x0fff, 0x0800, IPT_TRACKBALL_X | IPF_CENTER, 100, 16, 8, 0, 0)
    {0, 0, IPT_PORT, nullptr, 0, 0},
    PORT_ANALOG(0xff, 0x80, IPT_AD_STICK_Y | IPF_PLAYER2, 70, 4, 0, 0x20, 0xe0)
    {0, 0, IPT_END, nullptr, 0, 0},
};

std::vector<InputPort> live;
MachineDefinition machine_definition{};
GameDefinition game{};

// The program as it starts: built-in controls, no coins, the template live.
void fresh_start() {
  inputport_defaults_reset();
  coins_reset();
  live.assign(std::begin(fuzz_ports), std::end(fuzz_ports));
  Machine->input_ports = live.data();
  input_ports_state_reset();
}

void write_settings(const char* name, const std::string& bytes) {
  fuzz_write_file(game_file_path(name, FILETYPE_CONFIG), reinterpret_cast<const uint8_t*>(bytes.data()),
                  bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_work_dir();
  machine_definition.frame_rate = 60;
  game.name = "fuzzgame";
  game.input_ports = fuzz_ports;
  Machine->game = &game;
  Machine->machine = &machine_definition;
  input_script_begin();  // no keyboard or joystick of the machine running this
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t control = data[0];
  size_t default_length = std::min<size_t>(size_t(data[1]) << 8 | data[2], size - 3);
  fresh_start();
  std::string defaults(reinterpret_cast<const char*>(data + 3), default_length);
  std::string own(reinterpret_cast<const char*>(data + 3 + default_length), size - 3 - default_length);
  if (control & 1) {
    const std::vector<uint8_t> image = game_settings_image();
    own.insert(0, reinterpret_cast<const char*>(image.data()), 12 + 12 * (live.size() - 1));
  }
  if (control & 2) {
    const std::vector<uint8_t> image = default_controls_image();
    defaults.insert(0, reinterpret_cast<const char*>(image.data()), 8);
  }
  write_settings("default", defaults);
  write_settings(game.name, own);

  cfg_files_load();
  const std::vector<uint8_t> loaded = game_settings_image();
  const std::vector<uint8_t> loaded_defaults = default_controls_image();
  cfg_files_save();
  fresh_start();
  cfg_files_load();
  if (game_settings_image() != loaded || default_controls_image() != loaded_defaults) __builtin_trap();

  for (int frame = 0; frame < 4; ++frame) {
    input_ports_compute_frame();
    for (int port = 0; port < 5; ++port) input_port_fetch(port);
    input_ports_post_vblank();
  }
  return 0;
}
