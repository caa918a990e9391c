// Input ports: a game's controls as up to 16 ports of 16-bit bit fields.
// The game's template (a list of InputPort entries built with the PORT_
// macros below) is copied into MachineState.input_ports at machine start;
// the user's assignments and dip switches live in that live copy.
//  - input_ports_compute_frame: at every vertical blank (and after a reset
//    or a settings load) recomputes the digital part of the 16 ports from
//    the keyboard and joysticks, runs the Neo-Geo autofire step, then plays
//    back or records the values through the input log.
//  - input_ports_post_vblank: end of the vertical blank.
//  - input_port_fetch: the handlers' read; analog controls are recomputed on
//    every read of their port.
// Codes: keyboard and joystick codes of the host code spaces (host/input.h);
// 0xffff takes the default table's code, 0xfffe is no control, 0xfffd
// repeats the code of the entry before.
#pragma once

#include <array>
#include <cstdint>

struct InputPort {
  uint16_t mask;
  uint16_t default_value;
  uint32_t type;
  const char* name;
  uint16_t key;
  uint16_t joystick;
};

// A row of the default-control table: kind + player bits, name, codes.
struct InputPortDefault {
  uint32_t type;
  const char* name;
  uint16_t key;
  uint16_t joystick;
};

// Kinds (bits 0-7 of the type word).
enum InputPortKind : uint32_t {
  IPT_OWN_CODES = 0,
  IPT_END = 1,
  IPT_PORT = 2,
  IPT_JOYSTICK_UP = 3, IPT_JOYSTICK_DOWN, IPT_JOYSTICK_LEFT, IPT_JOYSTICK_RIGHT,
  IPT_JOYSTICKRIGHT_UP = 7, IPT_JOYSTICKRIGHT_DOWN, IPT_JOYSTICKRIGHT_LEFT, IPT_JOYSTICKRIGHT_RIGHT,
  IPT_JOYSTICKLEFT_UP = 11, IPT_JOYSTICKLEFT_DOWN, IPT_JOYSTICKLEFT_LEFT, IPT_JOYSTICKLEFT_RIGHT,
  IPT_BUTTON1 = 15, IPT_BUTTON2, IPT_BUTTON3, IPT_BUTTON4, IPT_BUTTON5, IPT_BUTTON6, IPT_BUTTON7,
  IPT_BUTTON8,
  IPT_PADDLE = 24, IPT_DIAL = 25, IPT_TRACKBALL_X = 26, IPT_TRACKBALL_Y = 27,
  IPT_AD_STICK_X = 28, IPT_AD_STICK_Y = 29,
  IPT_COIN1 = 31, IPT_COIN2, IPT_COIN3, IPT_COIN4,
  IPT_START1 = 35, IPT_START2, IPT_START3, IPT_START4,
  IPT_TILT = 40,
  IPT_DIPSWITCH_NAME = 41,
  IPT_DIPSWITCH_SETTING = 42,
  IPT_VBLANK = 43,
  IPT_UNKNOWN = 44,
  IPT_EXTENSION = 45,
};

constexpr uint32_t IPT_KIND_MASK = 0xff;
constexpr uint32_t IPF_PLAYER1 = 0;
constexpr uint32_t IPF_PLAYER2 = 1u << 16;
constexpr uint32_t IPF_PLAYER3 = 2u << 16;
constexpr uint32_t IPF_PLAYER4 = 3u << 16;
constexpr uint32_t IPF_PLAYER_MASK = 3u << 16;
constexpr uint32_t IPF_4WAY = 1u << 19;
constexpr uint32_t IPF_IMPULSE = 1u << 20;
constexpr uint32_t IPF_TOGGLE = 1u << 21;
constexpr uint32_t IPF_REVERSE = 1u << 22;
constexpr uint32_t IPF_CENTER = 1u << 23;
constexpr uint32_t IPF_RESETCPU = 1u << 25;
constexpr uint32_t IPF_CHEAT = 1u << 30;
constexpr uint32_t IPF_UNUSED = 1u << 31;

constexpr uint16_t IP_KEY_DEFAULT = 0xffff;
constexpr uint16_t IP_KEY_NONE = 0xfffe;
constexpr uint16_t IP_KEY_PREVIOUS = 0xfffd;
constexpr uint16_t IP_JOY_DEFAULT = 0xffff;
constexpr uint16_t IP_JOY_NONE = 0xfffe;
constexpr uint16_t IP_JOY_PREVIOUS = 0xfffd;

// The name value that stands for the default table's name: a fixed address
// so that templates stay constant data; an all-bits-set pointer counts too.
inline constexpr char ip_name_default_tag[] = "";
inline constexpr const char* IP_NAME_DEFAULT = ip_name_default_tag;
bool input_port_name_is_default(const char* name);

constexpr int MAX_INPUT_PORTS = 16;
constexpr int MAX_INPUT_ENTRIES = 1024;   // entries with per-entry state

// Template macros.
#define INPUT_PORTS_START(name) static const InputPort input_ports_##name[] = {
#define INPUT_PORTS_END {0, 0, IPT_END, nullptr, 0, 0}};
#define PORT_START {0, 0, IPT_PORT, nullptr, 0, 0},
#define PORT_BIT(mask, default_value, type) \
  {(mask), (default_value), (type), IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
#define PORT_BIT_IMPULSE(mask, default_value, type, duration) \
  {(mask), (default_value), (type) | IPF_IMPULSE | (((duration) & 0xffu) << 8), IP_NAME_DEFAULT, \
   IP_KEY_DEFAULT, IP_JOY_DEFAULT},
#define PORT_BITX(mask, default_value, type, name, key, joystick) \
  {(mask), (default_value), (type), (name), (key), (joystick)},
#define PORT_DIPNAME(mask, default_value, name) \
  {(mask), (default_value), IPT_DIPSWITCH_NAME, (name), IP_KEY_NONE, IP_JOY_NONE},
#define PORT_DIPSETTING(default_value, name) \
  {0, (default_value), IPT_DIPSWITCH_SETTING, (name), IP_KEY_NONE, IP_JOY_NONE},
// An analog entry and its extension: sensitivity in percent, key delta and
// clip limit per read, and the field's minimum and maximum.
#define PORT_ANALOGX(mask, default_value, type, sensitivity, delta, clip, min, max, keydec, keyinc, \
                     joydec, joyinc) \
  {(mask), (default_value), (type), IP_NAME_DEFAULT, (keydec), (joydec)}, \
  {(min), (max), IPT_EXTENSION | (((sensitivity) & 0xffu) << 8) | (((delta) & 0xffu) << 16) | \
                     (((clip) & 0xffu) << 24), IP_NAME_DEFAULT, (keyinc), (joyinc)},
#define PORT_ANALOG(mask, default_value, type, sensitivity, delta, clip, min, max) \
  PORT_ANALOGX(mask, default_value, type, sensitivity, delta, clip, min, max, IP_KEY_DEFAULT, \
               IP_KEY_DEFAULT, IP_JOY_DEFAULT, IP_JOY_DEFAULT)

// The default-control table: 114 rows and an end row of type IPT_END. The
// default-controls settings file and the user interface change its codes.
// The one table of the module that other modules reach directly; it belongs
// to the user, not to a run, so no run's reset touches it.
constexpr int INPUT_PORT_DEFAULT_ROWS = 114;
using InputPortDefaultTable = std::array<InputPortDefault, INPUT_PORT_DEFAULT_ROWS + 1>;
extern InputPortDefaultTable inputport_defaults;
// Restores the built-in codes (tests, and a fresh program start).
void inputport_defaults_reset();

uint16_t input_port_key_binding(const InputPort* entry);
uint16_t input_port_joystick_binding(const InputPort* entry);
const char* input_port_display_name(const InputPort* entry);

void input_ports_compute_frame();
void input_ports_post_vblank();
void update_analog_port(int port);
int input_port_fetch(int port);
// Sets the 16 first-use flags: each analog value restarts from its entry's
// default at the next computation (after a settings load).
void input_ports_reset_analog();
// Clears every per-entry and per-port state of the computation (press
// stamps, impulse counters, analog values, trackball and stick): a machine
// started anew, or a test.
void input_ports_state_reset();

// The names the frame timing and the handlers know them by.
inline void update_input_ports() { input_ports_compute_frame(); }
inline int readinputport(int port) { return input_port_fetch(port); }

int input_port_value_0_r(int offset);
int input_port_value_1_r(int offset);
int input_port_value_2_r(int offset);
int input_port_value_3_r(int offset);
int input_port_value_4_r(int offset);
int input_port_value_5_r(int offset);
int input_port_value_6_r(int offset);
int input_port_value_7_r(int offset);
int input_port_value_8_r(int offset);
int input_port_value_9_r(int offset);
int input_port_value_10_r(int offset);
int input_port_value_11_r(int offset);
int input_port_value_12_r(int offset);
int input_port_value_13_r(int offset);
int input_port_value_14_r(int offset);
int input_port_value_15_r(int offset);
