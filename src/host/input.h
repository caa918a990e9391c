// Input devices: the keyboard, joysticks and mouse turned into the code
// spaces the rest of the program uses.
//  - Host key codes 1..115 are PC scancodes. The game library numbers its
//    keys differently; the one table between the two lives in input.cpp and
//    is applied to the key-state array and to the key buffer alike.
//  - User-interface codes 128..152 stand for fixed keys (149: any key);
//    128, 150 and unknown codes are never held.
//  - Joystick codes 1..60: 15 per stick for four sticks (1 left, 2 right,
//    3 up, 4 down, 5-14 buttons A-J, 15 any button).
// The lifecycle opens the devices at host start and closes them at host
// stop; the input ports, the user interface and the coin code query them.
// Queries return non-zero for "held"/"pressed"; codes outside the spaces
// are simply never held. Options read: "joystick", "mouse", "debug".
#pragma once

#include <cstdint>

constexpr int KEYCODE_MAX = 115;          // highest host key code
constexpr int UI_KEY_FIRST = 128;
constexpr int UI_KEY_LAST = 152;
constexpr int UI_KEY_ANY = 149;
constexpr int JOYCODE_MAX = 60;
constexpr int JOY_CODES_PER_STICK = 15;
constexpr int JOY_STICK_COUNT = 4;
constexpr int JOY_DRIVER_COUNT = 13;      // rows of the "joystick" option

// 0 always (a missing joystick or mouse is not a failure).
int input_devices_open();
void input_devices_close();

int osd_key_down(int code);
int osd_key_down_once(int code);
int osd_key_down_repeating(int code, int speed);
int osd_key_first_down();
// Empties the key buffer and waits for the next key, as a host key code.
// The wait is on the game window while one is open; without a window it
// waits only when standard input is a terminal, else takes a key already
// buffered. 0 when no key can come (no keyboard).
int osd_key_wait();
int osd_key_reserved(int code);
// 1 when keys can reach the queries above (a keyboard or a script), so that
// screens waiting for one may wait; 0 in a run without a keyboard.
int osd_keyboard_present();
const char* osd_key_code_label(int code);
const char* osd_joy_code_label(int code);
int osd_joy_code_down(int code);
void osd_joy_refresh();
void osd_trackball_motion(int* dx, int* dy);
void osd_analog_stick_position(int* x, int* y);
int osd_joy_calibration_wanted();
void osd_joy_calibration_begin();
const char* osd_joy_calibration_prompt();
void osd_joy_calibration_step();
void osd_joy_calibration_finish();
void osd_led_set(int led, int state);

// The option names of the joystick drivers (row 0-12), "none" outside.
const char* input_joystick_driver_name(int row);

// The key table: the game library's key number of a host key code (0 when
// the code has no key), and back (0 for keys without a host code).
int input_library_key_of(int host_code);
int input_host_code_of_library_key(int library_key);

// Scripted devices, for tests: while a script is active every query reads
// the scripted state instead of the library's.
struct ScriptedJoystick {
  int left, right, up, down;   // first axis pair's direction flags
  int x, y;                    // first axis pair's positions
  int buttons[10];
};
void input_script_begin();     // clears the scripted state and activates it
void input_script_end();
void input_script_key(int host_code, int held);
void input_script_joystick_count(int count);
ScriptedJoystick* input_script_joystick(int stick);   // stick 0..3, else null
void input_script_mouse(int buttons, int dx, int dy);  // adds motion
void input_script_push_key(int host_code);             // into the key buffer
void input_script_type_key(int host_code);             // typed during a wait
void input_script_window(int open);                    // a game window is open
int input_script_led_sends();                          // LED sets sent so far
int input_script_led_flags();
