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

#include "osd.h"
constexpr int JOY_DRIVER_COUNT = 13;      // rows of the "joystick" option

// The option names of the joystick drivers (row 0-12), "none" outside.
const char* input_joystick_driver_name(int row);

// Ends a round of the edge queries (the frame presentation calls it once per
// frame): a tap too short for any look to see it held stays a press for the
// rest of this round and the next.
void input_keys_round();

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
void input_script_type_key(int host_code);             // typed during a wait (one per pause)
// The pause of a key wait between two looks at the buffer (a scripted
// clock); null: the pause takes no time.
void input_script_sleep(void (*sleep)(uint64_t ticks));
void input_script_window(int open);                    // a game window is open
int input_script_led_sends();                          // LED sets sent so far
int input_script_led_flags();
