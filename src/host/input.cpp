#include "host/input.h"

#include <allegro.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "driver.h"
#include "host/platform.h"
#include "host/signals.h"
#include "host/options.h"
#include "machine/lifecycle.h"

namespace {

// Host key code (PC scancode) -> the game library's key number; 0: no key.
constexpr std::array<int, KEYCODE_MAX + 1> make_key_table() {
  std::array<int, KEYCODE_MAX + 1> t{};
  t[1] = KEY_ESC;
  t[2] = KEY_1; t[3] = KEY_2; t[4] = KEY_3; t[5] = KEY_4; t[6] = KEY_5;
  t[7] = KEY_6; t[8] = KEY_7; t[9] = KEY_8; t[10] = KEY_9; t[11] = KEY_0;
  t[12] = KEY_MINUS; t[13] = KEY_EQUALS; t[14] = KEY_BACKSPACE; t[15] = KEY_TAB;
  t[16] = KEY_Q; t[17] = KEY_W; t[18] = KEY_E; t[19] = KEY_R; t[20] = KEY_T;
  t[21] = KEY_Y; t[22] = KEY_U; t[23] = KEY_I; t[24] = KEY_O; t[25] = KEY_P;
  t[26] = KEY_OPENBRACE; t[27] = KEY_CLOSEBRACE; t[28] = KEY_ENTER; t[29] = KEY_LCONTROL;
  t[30] = KEY_A; t[31] = KEY_S; t[32] = KEY_D; t[33] = KEY_F; t[34] = KEY_G;
  t[35] = KEY_H; t[36] = KEY_J; t[37] = KEY_K; t[38] = KEY_L; t[39] = KEY_COLON;
  t[40] = KEY_QUOTE; t[41] = KEY_TILDE; t[42] = KEY_LSHIFT; t[43] = KEY_BACKSLASH;
  t[44] = KEY_Z; t[45] = KEY_X; t[46] = KEY_C; t[47] = KEY_V; t[48] = KEY_B;
  t[49] = KEY_N; t[50] = KEY_M; t[51] = KEY_COMMA; t[52] = KEY_STOP; t[53] = KEY_SLASH;
  t[54] = KEY_RSHIFT; t[55] = KEY_ASTERISK; t[56] = KEY_ALT; t[57] = KEY_SPACE;
  t[58] = KEY_CAPSLOCK;
  t[59] = KEY_F1; t[60] = KEY_F2; t[61] = KEY_F3; t[62] = KEY_F4; t[63] = KEY_F5;
  t[64] = KEY_F6; t[65] = KEY_F7; t[66] = KEY_F8; t[67] = KEY_F9; t[68] = KEY_F10;
  t[69] = KEY_NUMLOCK; t[70] = KEY_SCRLOCK; t[71] = KEY_HOME; t[72] = KEY_UP;
  t[73] = KEY_PGUP; t[74] = KEY_MINUS_PAD; t[75] = KEY_LEFT; t[76] = KEY_5_PAD;
  t[77] = KEY_RIGHT; t[78] = KEY_PLUS_PAD; t[79] = KEY_END; t[80] = KEY_DOWN;
  t[81] = KEY_PGDN; t[82] = KEY_INSERT; t[83] = KEY_DEL;
  t[84] = KEY_RCONTROL; t[85] = KEY_ALTGR; t[86] = KEY_BACKSLASH2;
  t[87] = KEY_F11; t[88] = KEY_F12;
  t[101] = KEY_1_PAD; t[102] = KEY_2_PAD; t[103] = KEY_3_PAD; t[104] = KEY_4_PAD;
  t[106] = KEY_6_PAD; t[107] = KEY_7_PAD; t[108] = KEY_8_PAD; t[109] = KEY_9_PAD;
  t[110] = KEY_0_PAD; t[111] = KEY_DEL_PAD; t[112] = KEY_EQUALS_PAD;
  t[113] = KEY_SLASH_PAD; t[115] = KEY_ENTER_PAD;
  return t;
}
constexpr std::array<int, KEYCODE_MAX + 1> host_to_library = make_key_table();

constexpr std::array<int, KEY_MAX> make_reverse_table() {
  std::array<int, KEY_MAX> r{};
  for (int code = 1; code <= KEYCODE_MAX; ++code)
    if (host_to_library[code] > 0 && host_to_library[code] < KEY_MAX) r[host_to_library[code]] = code;
  return r;
}
constexpr std::array<int, KEY_MAX> library_to_host = make_reverse_table();

const char* const key_labels[KEYCODE_MAX + 1] = {
    "None", "ESC", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "MINUS", "EQUAL",
    "BKSPACE", "TAB", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "OPBRACE",
    "CLBRACE", "ENTER", "LCTRL", "A", "S", "D", "F", "G", "H", "J", "K", "L", "COLON",
    "QUOTE", "TILDE", "LSHIFT", "Error", "Z", "X", "C", "V", "B", "N", "M", "COMMA", ".",
    "SLASH", "RSHIFT", "*", "ALT", "SPACE", "CAPSLOCK", "F1", "F2", "F3", "F4", "F5",
    "F6", "F7", "F8", "F9", "F10", "NUMLOCK", "SCRLOCK", "HOME", "UP", "PGUP",
    "MINUS PAD", "LEFT", "5 PAD", "RIGHT", "PLUS PAD", "END", "DOWN", "PGDN", "INS",
    "DEL", "RCTRL", "ALTGR", "Error", "F11", "F12", "Error", "Error", "Error", "Error",
    "Error", "Error", "Error", "Error", "Error", "Error", "Error", "Error", "1 PAD",
    "2 PAD", "3 PAD", "4 PAD", "Error", "6 PAD", "7 PAD", "8 PAD", "9 PAD", "0 PAD",
    ". PAD", "= PAD", "/ PAD", "* PAD", "ENTER PAD"};

const char* const joy_labels[JOY_CODES_PER_STICK] = {
    "Left", "Right", "Up", "Down", "Button A", "Button B", "Button C", "Button D",
    "Button E", "Button F", "Button G", "Button H", "Button I", "Button J", "Any Button"};

struct JoystickDriverRow {
  const char* name;
  int id;
};
const JoystickDriverRow joystick_drivers[JOY_DRIVER_COUNT] = {
    {"none", 0},
    {"standard", AL_ID('S', 'T', 'D', ' ')},
    {"dual", AL_ID('2', 'P', 'A', 'D')},
    {"4button", AL_ID('4', 'B', 'U', 'T')},
    {"6button", AL_ID('6', 'B', 'U', 'T')},
    {"8button", AL_ID('8', 'B', 'U', 'T')},
    {"fspro", AL_ID('F', 'P', 'R', 'O')},
    {"wingex", AL_ID('W', 'I', 'N', 'G')},
    {"sidewinder", AL_ID('S', 'W', ' ', ' ')},
    {"gamepadpro", AL_ID('G', 'P', 'R', 'O')},
    {"sneslpt1", AL_ID('S', 'N', 'E', '1')},
    {"sneslpt2", AL_ID('S', 'N', 'E', '2')},
    {"sneslpt3", AL_ID('S', 'N', 'E', '3')},
};
// Every PC driver of the table is served by the host's one joystick driver.
constexpr int host_joystick_type = JOY_TYPE_AUTODETECT;

constexpr int LED_FLAGS[3] = {KB_NUMLOCK_FLAG, KB_CAPSLOCK_FLAG, KB_SCROLOCK_FLAG};

int joystick_row() {
  int row = host_options.joystick;
  return (row >= 0 && row < JOY_DRIVER_COUNT) ? row : 0;
}
// The devices of this run; input_devices_open starts it afresh.
struct State {
  bool keyboard_on = false;
  bool mouse_on = false;
  int led_flags = 0;
  int calibration_stick = 0;
};
State state;

// Kept from one run to the next: the edge memory (one byte per physical key)
// and the shared repeat timer, so a key still held from the last run is not
// a new press; and the joystick, which stays installed once it is.
struct Lasting {
  uint8_t edge_memory[KEYCODE_MAX + 1] = {};
  int repeat_counter = 0;
  int repeat_delay = 3;
  bool joystick_on = false;
};
Lasting lasting;

// Presses seen by the keyboard handler, so that a tap that goes down and up
// between two looks of the edge queries still counts once. The handler runs
// on the game library's own thread, hence the atomics. A press stays pending
// for the rest of the frame it came in and the whole next one (two rounds of
// osd_frame_present), until an edge query takes it; a key nobody asks about
// is forgotten then, not remembered for a later screen.
struct KeyPresses {
  std::atomic<uint8_t> down[KEYCODE_MAX + 1];      // as the handler last saw the key
  std::atomic<uint8_t> pressed[KEYCODE_MAX + 1];   // went down in this round
  std::atomic<int64_t> released_at[KEYCODE_MAX + 1];  // steady clock, microseconds
  uint8_t earlier[KEYCODE_MAX + 1];                // went down in the round before
};
KeyPresses presses;

// The X server repeats a held key as a release and a press at the same
// instant; the library drops such pairs only when both have arrived, so on a
// busy machine a pair now and then comes apart (11 ms seen). Nobody lifts a
// key and presses it again this fast: a key up for less is still held.
constexpr int64_t REPEAT_GAP_MICROSECONDS = 30000;

int64_t steady_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool released_just_now(int code) {
  const int64_t released = presses.released_at[code].load();
  return released != 0 && steady_microseconds() - released < REPEAT_GAP_MICROSECONDS;
}

// `from_server`: the event came through the library from the X server (not
// from a test's script, whose keys follow one another at once).
void press_note(int code, bool down, bool from_server) {
  if (code < 1 || code > KEYCODE_MAX) return;
  if (!down) {
    presses.released_at[code].store(from_server ? steady_microseconds() : 0);
    presses.down[code].store(0);
    return;
  }
  // The library repeats a held key's press; only a key that was up counts.
  if (presses.down[code].exchange(1) == 0 && !released_just_now(code)) presses.pressed[code].store(1);
}

bool press_pending(int code) { return presses.pressed[code].load() || presses.earlier[code]; }

bool press_take(int code) {
  bool pending = presses.pressed[code].exchange(0) != 0;
  pending |= presses.earlier[code] != 0;
  presses.earlier[code] = 0;
  return pending;
}

void presses_forget() {
  for (int code = 0; code <= KEYCODE_MAX; ++code) {
    presses.pressed[code].store(0);
    presses.earlier[code] = 0;
  }
}

void library_key_event(int scancode) {
  const int library_key = scancode & 0x7f;
  press_note(library_key < KEY_MAX ? library_to_host[library_key] : 0, (scancode & 0x80) == 0, true);
}

// A key wait looks at the buffer this often, sleeping in between.
constexpr uint64_t KEY_WAIT_POLL_TICKS = HOST_CLOCKS_PER_SEC / 100;

void real_sleep(uint64_t ticks) {
  std::this_thread::sleep_for(std::chrono::microseconds(ticks * 1000000 / HOST_CLOCKS_PER_SEC));
}

struct ScriptedKeys {
  int codes[32] = {};
  int head = 0, count = 0;
};

void script_buffer_push(ScriptedKeys& keys, int host_code) {
  if (keys.count == 32) return;
  keys.codes[(keys.head + keys.count) % 32] = host_code;
  ++keys.count;
}

// The oldest key, or 0 when none is left (a script never blocks).
int script_buffer_take(ScriptedKeys& keys) {
  if (keys.count == 0) return 0;
  int code = keys.codes[keys.head];
  keys.head = (keys.head + 1) % 32;
  --keys.count;
  return code;
}

struct Script {
  bool active = false;
  void (*sleep)(uint64_t ticks) = nullptr;   // the key wait's sleep (a scripted clock)
  uint8_t keys[KEYCODE_MAX + 1] = {};
  int joystick_count = 0;
  ScriptedJoystick sticks[JOY_STICK_COUNT] = {};
  int mouse_buttons = 0;
  int mouse_dx = 0, mouse_dy = 0;
  bool window_open = false;
  ScriptedKeys buffer;   // the key buffer
  ScriptedKeys typed;    // keys typed while a wait is on, one per pause of the wait
  int led_sends = 0;
};
Script script;

bool allegro_running() { return system_driver != nullptr; }

int host_key_held(int code) {
  if (code < 1 || code > KEYCODE_MAX) return 0;
  if (script.active) return script.keys[code];
  if (!state.keyboard_on) return 0;
  int k = host_to_library[code];
  return k > 0 ? key[k] != 0 : 0;
}

// Held, for the edge queries: a key the server's repeat lifted a moment
// ago is still the same press.
bool edge_key_held(int code) { return host_key_held(code) || (state.keyboard_on && released_just_now(code)); }

// What a code asks about: the physical key (a host key code; a code above
// 115 is never held) and whether the code's meaning is in force. F11 has
// three meanings by the modifiers held and TILDE two by the "debug" option;
// they are still one key, so they share its edge memory.
struct KeyMeaning {
  int key;
  bool in_force;
};

KeyMeaning meaning_of(int code) {
  switch (code) {
    case 129: return {1, true};
    case 130: return {61, true};
    case 131: case 132: return {25, true};
    case 133: return {15, true};
    case 134: return {41, !options.debug};
    case 135: return {62, true};
    case 136: return {67, true};
    case 137: return {68, true};
    case 138: case 139: case 140: {
      bool shift = host_key_held(42) || host_key_held(54);
      bool ctrl = host_key_held(29) || host_key_held(84);
      if (code == 138) return {87, !shift && !ctrl};
      if (code == 139) return {87, shift};
      return {87, ctrl};
    }
    case 141: return {88, true};
    case 142: return {63, true};
    case 143: return {41, options.debug != 0};
    case 144: return {75, true};
    case 145: return {77, true};
    case 146: return {72, true};
    case 147: return {80, true};
    case 148: return {28, true};
    case 151: return {64, true};
    case 152: return {65, true};
    default: return {code, true};
  }
}

// The edge memory of the code's physical key, or null for codes that name
// no key (those are never held).
uint8_t* key_edge_memory(int key) { return (key >= 1 && key <= KEYCODE_MAX) ? &lasting.edge_memory[key] : nullptr; }

int frame_rate() {
  return (Machine && Machine->machine && Machine->machine->frame_rate > 0) ? Machine->machine->frame_rate : 60;
}

int mouse_buttons() {
  if (script.active) return script.mouse_buttons;
  return state.mouse_on ? mouse_b : 0;
}

int joystick_count() {
  if (script.active) return script.joystick_count;
  return lasting.joystick_on ? num_joysticks : 0;
}

int joystick_input(int stick, int input) {
  if (script.active) {
    const ScriptedJoystick& j = script.sticks[stick];
    switch (input) {
      case 1: return j.left;
      case 2: return j.right;
      case 3: return j.up;
      case 4: return j.down;
      case 15:
        for (int b : j.buttons) if (b) return 1;
        return 0;
      default: return j.buttons[input - 5];
    }
  }
  const JOYSTICK_INFO& j = joy[stick];
  switch (input) {
    case 1: return j.num_sticks > 0 && j.stick[0].num_axis > 0 && j.stick[0].axis[0].d1;
    case 2: return j.num_sticks > 0 && j.stick[0].num_axis > 0 && j.stick[0].axis[0].d2;
    case 3: return j.num_sticks > 0 && j.stick[0].num_axis > 1 && j.stick[0].axis[1].d1;
    case 4: return j.num_sticks > 0 && j.stick[0].num_axis > 1 && j.stick[0].axis[1].d2;
    case 15:
      for (int b = 0; b < 10 && b < j.num_buttons; ++b) if (j.button[b].b) return 1;
      return 0;
    default: {
      int b = input - 5;
      return b < j.num_buttons ? j.button[b].b : 0;
    }
  }
}

void send_leds() {
  if (script.active) {
    ++script.led_sends;
    return;
  }
  if (state.keyboard_on) set_leds(state.led_flags);
}

int install_configured_joystick() {
  if (install_joystick(host_joystick_type) != 0) {
    std::printf("Joystick not found.\n");
    return 0;
  }
  return 1;
}

}  // namespace

const char* input_joystick_driver_name(int row) {
  return (row >= 0 && row < JOY_DRIVER_COUNT) ? joystick_drivers[row].name : "none";
}

int input_library_key_of(int host_code) {
  return (host_code >= 0 && host_code <= KEYCODE_MAX) ? host_to_library[host_code] : 0;
}

int input_host_code_of_library_key(int library_key) {
  return (library_key > 0 && library_key < KEY_MAX) ? library_to_host[library_key] : 0;
}

int input_devices_open() {
  state = State{};
  if (!allegro_running()) return 0;
  state.keyboard_on = install_keyboard() == 0;
  if (state.keyboard_on) {
    set_leds(0);
    keyboard_lowlevel_callback = library_key_event;
  }

  if (joystick_row() != 0 && !lasting.joystick_on) {
    if (load_joystick_data(nullptr) != 0) {
      log_write("No calibration data found\n");
      lasting.joystick_on = install_configured_joystick();
    } else if (joystick_driver && host_joystick_type != JOY_TYPE_AUTODETECT &&
               joystick_driver->id != host_joystick_type) {
      log_write("Calibration data is from different joystick\n");
      remove_joystick();
      lasting.joystick_on = install_configured_joystick();
    } else {
      lasting.joystick_on = true;
    }
    if (log_is_open()) {
      if (lasting.joystick_on && joystick_driver)
        log_write("Installed %s %s\n", input_joystick_driver_name(joystick_row()),
                  joystick_driver->desc);
      else
        log_write("Joystick not found\n");
    }
  }
  state.mouse_on = host_options.mouse && install_mouse() >= 0;
  return 0;
}

void input_devices_close() {
  if (state.keyboard_on) {
    keyboard_lowlevel_callback = nullptr;
    remove_keyboard();
  }
  state.keyboard_on = false;
}

// The quit code maps to no key: it reads as held once a signal asks the run
// to end, so that the frame step and every screen that leaves on it end the
// run the way the user's quit does.
constexpr int UI_KEY_QUIT = 128;

int osd_key_down(int code) {
  if (code == UI_KEY_QUIT) return signals_run_end_seen();
  if (code == UI_KEY_ANY) return osd_key_first_down();
  KeyMeaning m = meaning_of(code);
  return m.in_force ? host_key_held(m.key) : 0;
}

int osd_key_down_once(int code) {
  if (code == UI_KEY_QUIT) return signals_run_end_seen();
  if (code == UI_KEY_ANY) {
    return osd_key_first_down() != 0;
  }
  KeyMeaning m = meaning_of(code);
  uint8_t* memory = key_edge_memory(m.key);
  if (!memory) return 0;
  const bool held = edge_key_held(m.key);
  // A key held under another meaning is still the same press: its tap is
  // left for the meaning in force.
  const bool pressed = m.in_force && press_take(m.key);
  if (!held && !pressed) {
    *memory = 0;
    return 0;
  }
  if (!m.in_force || (*memory && !pressed)) return 0;
  *memory = 1;
  return 1;
}

int osd_key_down_repeating(int code, int speed) {
  if (code == UI_KEY_QUIT) return signals_run_end_seen();
  if (code == UI_KEY_ANY) return osd_key_first_down() != 0;
  KeyMeaning m = meaning_of(code);
  uint8_t* memory = key_edge_memory(m.key);
  if (!memory) return 0;
  const bool held = edge_key_held(m.key);
  const bool pressed = m.in_force && press_take(m.key);
  if (!held && !pressed) {
    *memory = 0;
    return 0;
  }
  if (!m.in_force) return 0;
  if (!*memory || pressed) {
    lasting.repeat_delay = 3;
    lasting.repeat_counter = 0;
    *memory = 1;
    return 1;
  }
  if (!held) return 0;
  int e = lasting.repeat_counter++;
  if (speed * lasting.repeat_delay * frame_rate() / 60 >= e + 1) return 0;
  lasting.repeat_delay = 1;
  lasting.repeat_counter = 0;
  return 1;
}

int osd_key_first_down() {
  auto down = [](int code) { return host_key_held(code) || press_pending(code); };
  for (int code = KEYCODE_MAX; code >= 1; --code)
    if (!down(code)) lasting.edge_memory[code] = 0;
  for (int code = KEYCODE_MAX; code >= 1; --code) {
    if (!down(code)) continue;
    const bool pressed = press_take(code);
    if (lasting.edge_memory[code] && !pressed) return 0;
    lasting.edge_memory[code] = 1;
    return code;
  }
  return 0;
}

namespace {

// The oldest key of the buffer as a host key code, 0 when it is empty.
int key_buffer_take() {
  if (script.active) return script_buffer_take(script.buffer);
  while (keypressed()) {
    // Keys without a host code are passed over.
    if (int code = input_host_code_of_library_key(readkey() >> 8)) return code;
  }
  return 0;
}

// Whether a key can still come while a wait goes on: a script's typed keys,
// or a scripted clock that may bring one.
bool key_can_come() { return !script.active || script.typed.count > 0 || script.sleep; }

void key_wait_pause() {
  if (script.active) {
    if (script.sleep) script.sleep(KEY_WAIT_POLL_TICKS);
    // The next key the script types arrives while the wait sleeps.
    if (int code = script_buffer_take(script.typed)) script_buffer_push(script.buffer, code);
    return;
  }
  real_sleep(KEY_WAIT_POLL_TICKS);
}

}  // namespace

int osd_key_wait() {
  // With a game window open the key comes from its keyboard, so the wait is
  // on the window whatever standard input is. Without one only a terminal
  // may be waited on; else just a key already buffered is taken.
  if (!script.active && !state.keyboard_on) return 0;
  const bool may_wait = script.active ? script.window_open : (screen != nullptr || console_is_interactive());
  for (;;) {
    if (int code = key_buffer_take()) return code;
    // No key comes once a signal asks the program to end.
    if (!may_wait || !key_can_come() || signals_end_requested()) return 0;
    key_wait_pause();
  }
}

void osd_key_presses_drop() {
  if (script.active)
    script.buffer = {};
  else if (state.keyboard_on)
    clear_keybuf();
  presses_forget();
  // A key still held is the press seen so far, not a new one.
  for (int code = 1; code <= KEYCODE_MAX; ++code)
    if (host_key_held(code)) lasting.edge_memory[code] = 1;
}

void input_keys_round() {
  for (int code = 0; code <= KEYCODE_MAX; ++code) presses.earlier[code] = presses.pressed[code].exchange(0);
}

// Screens wait for a key only while one can come: not once a signal asks
// the program to end.
int osd_keyboard_present() { return (script.active || state.keyboard_on) && !signals_end_requested() ? 1 : 0; }

int osd_key_reserved(int code) {
  switch (code) {
    case 1: case 15: case 25: case 41: case 61: case 62: case 63: case 67: case 68: case 87:
      return 1;
    default:
      return 0;
  }
}

const char* osd_key_code_label(int code) {
  return (code >= 0 && code <= KEYCODE_MAX) ? key_labels[code] : "None";
}

namespace {

// "J2 Left" ... "J4 Any Button": the labels of the sticks after the first.
using JoyLabel = std::array<char, 20>;
const std::array<std::array<JoyLabel, JOY_CODES_PER_STICK>, JOY_STICK_COUNT> joy_stick_labels = [] {
  std::array<std::array<JoyLabel, JOY_CODES_PER_STICK>, JOY_STICK_COUNT> labels{};
  for (int stick = 1; stick < JOY_STICK_COUNT; stick++)
    for (int input = 0; input < JOY_CODES_PER_STICK; input++)
      std::snprintf(labels[stick][input].data(), labels[stick][input].size(), "J%d %s", stick + 1,
                    joy_labels[input]);
  return labels;
}();

}  // namespace

const char* osd_joy_code_label(int code) {
  if (code == 0) return "None";
  if (code < 0 || code > JOYCODE_MAX) return "Unknown";
  int stick = (code - 1) / JOY_CODES_PER_STICK;
  int input = (code - 1) % JOY_CODES_PER_STICK;
  if (stick == 0) return joy_labels[input];
  return joy_stick_labels[stick][input].data();
}

int osd_joy_code_down(int code) {
  if (code <= 0 || code > JOYCODE_MAX) return 0;
  int stick = (code - 1) / JOY_CODES_PER_STICK;
  int input = code - JOY_CODES_PER_STICK * stick;
  if (stick == 0) {
    int b = mouse_buttons();
    if ((input == 5 && (b & 1)) || (input == 6 && (b & 2)) || (input == 7 && (b & 4)) || (input == 15 && b))
      return 1;
  }
  if (stick >= joystick_count() || stick >= MAX_JOYSTICKS) return 0;
  return joystick_input(stick, input);
}

void osd_joy_refresh() {
  if (!script.active && lasting.joystick_on) poll_joystick();
}

void osd_trackball_motion(int* dx, int* dy) {
  *dx = *dy = 0;
  if (script.active) {
    *dx = script.mouse_dx;
    *dy = script.mouse_dy;
    script.mouse_dx = script.mouse_dy = 0;
    return;
  }
  if (state.mouse_on) get_mouse_mickeys(dx, dy);
}

void osd_analog_stick_position(int* x, int* y) {
  *x = *y = 0;
  if (script.active) {
    if (script.joystick_count > 0) {
      *x = script.sticks[0].x;
      *y = script.sticks[0].y;
    }
    return;
  }
  if (lasting.joystick_on && num_joysticks > 0 && joy[0].num_sticks > 0) {
    *x = joy[0].stick[0].axis[0].pos;
    *y = joy[0].stick[0].num_axis > 1 ? joy[0].stick[0].axis[1].pos : 0;
  }
}

int osd_joy_calibration_wanted() { return joystick_row() != 0; }

void osd_joy_calibration_begin() {
  state.calibration_stick = 0;
  if (!allegro_running() || joystick_row() == 0) return;
  if (lasting.joystick_on) remove_joystick();
  lasting.joystick_on = install_configured_joystick();
}

const char* osd_joy_calibration_prompt() {
  if (!lasting.joystick_on) return nullptr;
  for (; state.calibration_stick < num_joysticks && state.calibration_stick < MAX_JOYSTICKS; ++state.calibration_stick)
    if (joy[state.calibration_stick].flags & JOYFLAG_CALIBRATE) return calibrate_joystick_name(state.calibration_stick);
  return nullptr;
}

void osd_joy_calibration_step() {
  if (lasting.joystick_on && state.calibration_stick < num_joysticks && state.calibration_stick < MAX_JOYSTICKS)
    calibrate_joystick(state.calibration_stick);
}

void osd_joy_calibration_finish() {
  if (lasting.joystick_on) save_joystick_data(nullptr);
}

void osd_led_set(int led, int on) {
  if (led < 0 || led > 2) return;
  int flags = (on & 1) ? (state.led_flags | LED_FLAGS[led]) : (state.led_flags & ~LED_FLAGS[led]);
  if (flags == state.led_flags) return;
  state.led_flags = flags;
  send_leds();
}

void input_script_begin() {
  script = Script{};
  script.active = true;
  presses_forget();
  for (auto& d : presses.down) d.store(0);
}

void input_script_end() {
  script.active = false;
  presses_forget();
  for (auto& d : presses.down) d.store(0);
}

void input_script_sleep(void (*sleep)(uint64_t ticks)) { script.sleep = sleep; }

void input_script_key(int host_code, int held) {
  if (host_code < 1 || host_code > KEYCODE_MAX) return;
  script.keys[host_code] = held ? 1 : 0;
  press_note(host_code, held != 0, false);
}

void input_script_joystick_count(int count) {
  script.joystick_count = count < 0 ? 0 : (count > JOY_STICK_COUNT ? JOY_STICK_COUNT : count);
}

ScriptedJoystick* input_script_joystick(int stick) {
  return (stick >= 0 && stick < JOY_STICK_COUNT) ? &script.sticks[stick] : nullptr;
}

void input_script_mouse(int buttons, int dx, int dy) {
  script.mouse_buttons = buttons;
  script.mouse_dx += dx;
  script.mouse_dy += dy;
}

void input_script_push_key(int host_code) { script_buffer_push(script.buffer, host_code); }
void input_script_type_key(int host_code) { script_buffer_push(script.typed, host_code); }
void input_script_window(int open) { script.window_open = open != 0; }

int input_script_led_sends() { return script.led_sends; }
int input_script_led_flags() { return state.led_flags; }
