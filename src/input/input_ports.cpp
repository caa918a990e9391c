/*
 * Turns the live list of input entries into 16 port values and serves them to readers. Once per
 * frame input_ports_compute_frame stamps joystick presses, loads each port's default bits, then
 * flips the bits of active controls through compute_entry. Analog entries are merely noted there;
 * input_port_fetch has update_analog_port work them out on each read, from motion that
 * input_ports_post_vblank sampled. Key and joystick codes pass through binding, which consults the
 * user-changeable default table. What must last between frames sits in one state object, apart
 * from toggles and dip switches, which live in the entries' own default_value.
 */
#include "input/input_ports.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/coins.h"
#include "cpuintrf.h"
#include "driver.h"
#include "drivers/neogeo.h"
#include "input/input_log.h"
#include "machine/lifecycle.h"
#include "osd.h"
#include "run_options.h"

namespace {

constexpr uint32_t P2 = IPF_PLAYER2, P3 = IPF_PLAYER3, P4 = IPF_PLAYER4;
// Same value as IP_KEY_NONE; code_valid rejects it as it does 0, so in the table below either
// means no control.
constexpr uint16_t NONE = 0xfffe;

// Joystick codes of stick n (1-4).
constexpr uint16_t jleft(int n) { return uint16_t(1 + 15 * (n - 1)); }
constexpr uint16_t jright(int n) { return uint16_t(2 + 15 * (n - 1)); }
constexpr uint16_t jup(int n) { return uint16_t(3 + 15 * (n - 1)); }
constexpr uint16_t jdown(int n) { return uint16_t(4 + 15 * (n - 1)); }
// Each stick owns 15 consecutive codes, four directions first and then buttons. Stick 2 has left
// 16 to down 19, so its button 1 is 4 + 1 + 15 = 20.
constexpr uint16_t jbutton(int n, int b) { return uint16_t(4 + b + 15 * (n - 1)); }

// Makes two adjacent rows, decrease then increase; binding and input_port_display_name find the
// second by adding one to the first's index, so they must stay together. Adding IPT_EXTENSION
// gives the second row a type of its own (paddle: 24 + 45 = 69), which lets the settings file
// address the rows separately.
#define ANALOG_PAIR(kind, player, name, kdec, kinc, jdec, jinc) \
  {(kind) | (player), name, kdec, jdec}, {((kind) + IPT_EXTENSION) | (player), name, kinc, jinc}

// Rows are found by linear search on kind and player, so their order is free except within analog
// pairs and for the end row, which must come last to stop the search. The end row's codes are 0,
// so a type without a row resolves to no control.
constexpr InputPortDefault builtin_defaults[INPUT_PORT_DEFAULT_ROWS + 1] = {
    {IPT_COIN1, "Coin A", 0x04, 0},
    {IPT_COIN2, "Coin B", 0x05, 0},
    {IPT_COIN3, "Coin C", 0x06, 0},
    {IPT_COIN4, "Coin D", 0x07, 0},
    {IPT_TILT, "Tilt", 0x14, NONE},
    {IPT_START1, "1 Player Start", 0x02, 0},
    {IPT_START2, "2 Players Start", 0x03, 0},
    {IPT_START3, "3 Players Start", 0x08, 0},
    {IPT_START4, "4 Players Start", 0x09, 0},

    {IPT_JOYSTICK_UP, "P1 Up", 0x48, jup(1)},
    {IPT_JOYSTICK_DOWN, "P1 Down", 0x50, jdown(1)},
    {IPT_JOYSTICK_LEFT, "P1 Left", 0x4b, jleft(1)},
    {IPT_JOYSTICK_RIGHT, "P1 Right", 0x4d, jright(1)},
    {IPT_BUTTON1, "P1 Button 1", 0x1d, jbutton(1, 1)},
    {IPT_BUTTON2, "P1 Button 2", 0x38, jbutton(1, 2)},
    {IPT_BUTTON3, "P1 Button 3", 0x39, jbutton(1, 3)},
    {IPT_BUTTON4, "P1 Button 4", 0x2a, jbutton(1, 4)},
    {IPT_BUTTON5, "P1 Button 5", 0x2c, jbutton(1, 5)},
    {IPT_BUTTON6, "P1 Button 6", 0x2d, jbutton(1, 6)},
    {IPT_BUTTON7, "P1 Button 7", 0x2e, jbutton(1, 7)},
    {IPT_BUTTON8, "P1 Button 8", 0x2f, jbutton(1, 8)},
    {IPT_JOYSTICKRIGHT_UP, "P1 Right/Up", 0x17, jup(1)},
    {IPT_JOYSTICKRIGHT_DOWN, "P1 Right/Down", 0x25, jdown(1)},
    {IPT_JOYSTICKRIGHT_LEFT, "P1 Right/Left", 0x24, jleft(1)},
    {IPT_JOYSTICKRIGHT_RIGHT, "P1 Right/Right", 0x26, jright(1)},
    {IPT_JOYSTICKLEFT_UP, "P1 Left/Up", 0x12, jup(1)},
    {IPT_JOYSTICKLEFT_DOWN, "P1 Left/Down", 0x20, jdown(1)},
    {IPT_JOYSTICKLEFT_LEFT, "P1 Left/Left", 0x1f, jleft(1)},
    {IPT_JOYSTICKLEFT_RIGHT, "P1 Left/Right", 0x21, jright(1)},

    {IPT_JOYSTICK_UP | P2, "P2 Up", 0x13, jup(2)},
    {IPT_JOYSTICK_DOWN | P2, "P2 Down", 0x21, jdown(2)},
    {IPT_JOYSTICK_LEFT | P2, "P2 Left", 0x20, jleft(2)},
    {IPT_JOYSTICK_RIGHT | P2, "P2 Right", 0x22, jright(2)},
    {IPT_BUTTON1 | P2, "P2 Button 1", 0x1e, jbutton(2, 1)},
    {IPT_BUTTON2 | P2, "P2 Button 2", 0x1f, jbutton(2, 2)},
    {IPT_BUTTON3 | P2, "P2 Button 3", 0x10, jbutton(2, 3)},
    {IPT_BUTTON4 | P2, "P2 Button 4", 0x11, jbutton(2, 4)},
    {IPT_BUTTON5 | P2, "P2 Button 5", 0, jbutton(2, 5)},
    {IPT_BUTTON6 | P2, "P2 Button 6", 0, jbutton(2, 6)},
    {IPT_BUTTON7 | P2, "P2 Button 7", 0, jbutton(2, 7)},
    {IPT_BUTTON8 | P2, "P2 Button 8", 0, jbutton(2, 8)},
    {IPT_JOYSTICKRIGHT_UP | P2, "P2 Right/Up", 0, jup(2)},
    {IPT_JOYSTICKRIGHT_DOWN | P2, "P2 Right/Down", 0, jdown(2)},
    {IPT_JOYSTICKRIGHT_LEFT | P2, "P2 Right/Left", 0, jleft(2)},
    {IPT_JOYSTICKRIGHT_RIGHT | P2, "P2 Right/Right", 0, jright(2)},
    {IPT_JOYSTICKLEFT_UP | P2, "P2 Left/Up", 0, jup(2)},
    {IPT_JOYSTICKLEFT_DOWN | P2, "P2 Left/Down", 0, jdown(2)},
    {IPT_JOYSTICKLEFT_LEFT | P2, "P2 Left/Left", 0, jleft(2)},
    {IPT_JOYSTICKLEFT_RIGHT | P2, "P2 Left/Right", 0, jright(2)},

    {IPT_JOYSTICK_UP | P3, "P3 Up", 0x17, jup(3)},
    {IPT_JOYSTICK_DOWN | P3, "P3 Down", 0x25, jdown(3)},
    {IPT_JOYSTICK_LEFT | P3, "P3 Left", 0x24, jleft(3)},
    {IPT_JOYSTICK_RIGHT | P3, "P3 Right", 0x26, jright(3)},
    {IPT_BUTTON1 | P3, "P3 Button 1", 0x54, jbutton(3, 1)},
    {IPT_BUTTON2 | P3, "P3 Button 2", 0x36, jbutton(3, 2)},
    {IPT_BUTTON3 | P3, "P3 Button 3", 0x1c, jbutton(3, 3)},
    {IPT_BUTTON4 | P3, "P3 Button 4", 0, jbutton(3, 4)},

    {IPT_JOYSTICK_UP | P4, "P4 Up", 0, jup(4)},
    {IPT_JOYSTICK_DOWN | P4, "P4 Down", 0, jdown(4)},
    {IPT_JOYSTICK_LEFT | P4, "P4 Left", 0, jleft(4)},
    {IPT_JOYSTICK_RIGHT | P4, "P4 Right", 0, jright(4)},
    {IPT_BUTTON1 | P4, "P4 Button 1", 0, jbutton(4, 1)},
    {IPT_BUTTON2 | P4, "P4 Button 2", 0, jbutton(4, 2)},
    {IPT_BUTTON3 | P4, "P4 Button 3", 0, jbutton(4, 3)},
    {IPT_BUTTON4 | P4, "P4 Button 4", 0, jbutton(4, 4)},

    ANALOG_PAIR(IPT_PADDLE, 0, "Paddle", 0x4b, 0x4d, jleft(1), jright(1)),
    ANALOG_PAIR(IPT_PADDLE, P2, "Paddle 2", 0, 0, jleft(2), jright(2)),
    ANALOG_PAIR(IPT_PADDLE, P3, "Paddle 3", 0, 0, jleft(3), jright(3)),
    ANALOG_PAIR(IPT_PADDLE, P4, "Paddle 4", 0, 0, jleft(4), jright(4)),
    ANALOG_PAIR(IPT_DIAL, 0, "Dial", 0x4b, 0x4d, jleft(1), jright(1)),
    ANALOG_PAIR(IPT_DIAL, P2, "Dial 2", 0, 0, jleft(2), jright(2)),
    ANALOG_PAIR(IPT_DIAL, P3, "Dial 3", 0, 0, jleft(3), jright(3)),
    ANALOG_PAIR(IPT_DIAL, P4, "Dial 4", 0, 0, jleft(4), jright(4)),
    ANALOG_PAIR(IPT_TRACKBALL_X, 0, "Track X", 0x4b, 0x4d, jleft(1), jright(1)),
    ANALOG_PAIR(IPT_TRACKBALL_X, P2, "Track X 2", 0, 0, jleft(2), jright(2)),
    ANALOG_PAIR(IPT_TRACKBALL_X, P3, "Track X 3", 0, 0, jleft(3), jright(3)),
    ANALOG_PAIR(IPT_TRACKBALL_X, P4, "Track X 4", 0, 0, jleft(4), jright(4)),
    ANALOG_PAIR(IPT_TRACKBALL_Y, 0, "Track Y", 0x48, 0x50, jup(1), jdown(1)),
    ANALOG_PAIR(IPT_TRACKBALL_Y, P2, "Track Y 2", 0, 0, jup(2), jdown(2)),
    ANALOG_PAIR(IPT_TRACKBALL_Y, P3, "Track Y 3", 0, 0, jup(3), jdown(3)),
    ANALOG_PAIR(IPT_TRACKBALL_Y, P4, "Track Y 4", 0, 0, jup(4), jdown(4)),
    ANALOG_PAIR(IPT_AD_STICK_X, 0, "AD Stick X", 0x4b, 0x4d, jleft(1), jright(1)),
    ANALOG_PAIR(IPT_AD_STICK_X, P2, "AD Stick X 2", 0, 0, jleft(2), jright(2)),
    ANALOG_PAIR(IPT_AD_STICK_X, P3, "AD Stick X 3", 0, 0, jleft(3), jright(3)),
    ANALOG_PAIR(IPT_AD_STICK_X, P4, "AD Stick X 4", 0, 0, jleft(4), jright(4)),
    ANALOG_PAIR(IPT_AD_STICK_Y, 0, "AD Stick Y", 0x48, 0x50, jup(1), jdown(1)),
    ANALOG_PAIR(IPT_AD_STICK_Y, P2, "AD Stick Y 2", 0, 0, jup(2), jdown(2)),
    ANALOG_PAIR(IPT_AD_STICK_Y, P3, "AD Stick Y 3", 0, 0, jup(3), jdown(3)),
    ANALOG_PAIR(IPT_AD_STICK_Y, P4, "AD Stick Y 4", 0, 0, jup(4), jdown(4)),

    {IPT_UNKNOWN, "UNKNOWN", NONE, NONE},
    {IPT_END, nullptr, 0, 0},
};
#undef ANALOG_PAIR

// The ports of the running machine and what their entries remember between
// frames; input_ports_state_reset starts it afresh for each run.
struct InputPortsState {
  // What the handlers return. Bits are loaded from the defaults each frame, then flipped, so
  // active-high and active-low inputs need no separate treatment.
  uint16_t port_values[MAX_INPUT_PORTS] = {};
  // Bits flipped for the vertical blank that input_ports_post_vblank still has to flip back.
  uint16_t vblank_bits[MAX_INPUT_PORTS] = {};
  // One analog entry per port, null when there is none; a later one in the same port replaces an
  // earlier one.
  InputPort* analog_entry[MAX_INPUT_PORTS] = {};
  // Kept in units of 100 / sensitivity, not in field units, so that small movements are not lost
  // to rounding at low sensitivity. With sensitivity 50, a stored 256 reads as 256 * 50 / 100 =
  // 128.
  int64_t analog_value[MAX_INPUT_PORTS] = {};
  // Per port: its analog value is still to be taken from the entry's default.
  bool first_use[MAX_INPUT_PORTS] = {true, true, true, true, true, true, true, true,
                                     true, true, true, true, true, true, true, true};
  // Trackball: accumulated motion, its value at the last vertical blank and
  // the part used so far; analog stick now and at the previous vertical blank.
  int trackball_total[2] = {}, trackball_previous[2] = {}, trackball_used[2] = {};
  int stick_now[2] = {}, stick_previous[2] = {};
  // Per player, stick and direction: the frame stamp of the press (0: up).
  int press_stamp[4][3][4] = {};
  // Starts at 1 because a stamp of 0 means the direction is up.
  int stamp_counter = 1;
  // This array and the next are indexed by the entry's position in the whole live list, so the
  // list must keep its order while the machine runs.
  uint8_t previous_pressed[MAX_INPUT_ENTRIES] = {};
  int impulse_counter[MAX_INPUT_ENTRIES] = {};
  bool entry_limit_logged = false;
};
// With more ports the flags not listed would start false, and those ports' analog values would
// begin at 0 instead of at their defaults.
static_assert(MAX_INPUT_PORTS == 16, "first_use lists one flag per port");
InputPortsState state;

uint32_t kind_of(uint32_t type) { return type & IPT_KIND_MASK; }
// Relies on the analog kinds being consecutive in the enum, 24 to 29.
bool is_analog_kind(uint32_t kind) { return kind >= IPT_PADDLE && kind <= IPT_AD_STICK_Y; }
bool code_valid(uint16_t code) { return code != 0 && code != IP_KEY_NONE; }

// The row of the default table for a type (kind and player bits); the end
// row when none.
int default_row(uint32_t type) {
  // Flags such as IPF_CHEAT or IPF_4WAY are dropped, so variants of a control share one row.
  // Callers must not pass an extension's type: its bits 16-23 hold the key delta, which would be
  // read as player bits.
  uint32_t wanted = type & (IPT_KIND_MASK | IPF_PLAYER_MASK);
  int i = 0;
  while (inputport_defaults[i].type != IPT_END && inputport_defaults[i].type != wanted) ++i;
  return i;
}

// Resolves 0xfffd (repeat the entry before) and the default table for one
// of the two code fields. The walk back stops at the port's PORT_START.
uint16_t binding(const InputPort* in, bool joystick) {
  // IP_KEY_NONE stands for every refusal here, for the joystick code as well, since the special
  // key and joystick codes have equal values.
  if (!in) return IP_KEY_NONE;
  auto code_of = [joystick](const InputPort* e) { return joystick ? e->joystick : e->key; };
  // The live list's first entry has nothing before it.
  const InputPort* first = Machine->input_ports;
  // From here on the entry reached by the walk, not the one passed in, supplies the flags and the
  // default row. The key and joystick codes walk separately and may end at different entries.
  while (code_of(in) == IP_KEY_PREVIOUS) {
    if (kind_of(in->type) == IPT_PORT || kind_of(in->type) == IPT_END || in == first) return IP_KEY_NONE;
    --in;
  }
  // An extension's upper type bits hold sensitivity, delta and clip, so player, cheat and unused
  // flags must come from the analog entry before it. With no entry before it there is nothing to
  // read, hence the check against first.
  bool extension = kind_of(in->type) == IPT_EXTENSION;
  if (extension && in == first) return IP_KEY_NONE;
  uint32_t type = extension ? (in - 1)->type : in->type;
  if ((type & IPF_UNUSED) || ((type & IPF_CHEAT) && !options.cheat)) return IP_KEY_NONE;
  uint16_t code = code_of(in);
  if (code != IP_KEY_DEFAULT) return code;
  int row = default_row(type);
  // Steps to the increase row of the pair. The end row is left alone, as one further would be
  // outside the table.
  if (extension && inputport_defaults[row].type != IPT_END) ++row;
  return joystick ? inputport_defaults[row].joystick : inputport_defaults[row].key;
}

bool control_down(const InputPort* in) {
  uint16_t key = binding(in, false);
  uint16_t joy = binding(in, true);
  return (code_valid(key) && osd_key_down(key)) || (code_valid(joy) && osd_joy_code_down(joy));
}

// Sensitivity of an analog entry from its extension; a sensitivity of 0
// would divide by zero, so it reads as 100 (the field moves 1:1).
int sensitivity_of(const InputPort* extension) {
  int s = int((extension->type >> 8) & 0xff);
  return s ? s : 100;
}

// The opposite direction or, with four-way, a later direction of the same
// stick hides a pressed direction.
bool joystick_direction_reported(uint32_t type) {
  int player = int((type & IPF_PLAYER_MASK) >> 16);
  // Kinds 3 to 14 become 0 to 11: three sticks of up, down, left, right. P2 Left/Left, kind 13,
  // gives index 10, so stick 2, direction 2.
  int index = int(kind_of(type) - IPT_JOYSTICK_UP);
  int stick = index / 4, dir = index % 4;
  const int* stamps = state.press_stamp[player][stick];
  // Flipping the lowest bit pairs up with down and left with right. While both of a pair are held
  // neither is reported.
  if (stamps[dir ^ 1]) return false;
  if (type & IPF_4WAY) {
    for (int other = 0; other < 4; ++other) {
      if (other == dir || !stamps[other]) continue;
      // The latest press wins, and among presses of the same frame the lower direction number.
      // With up stamped 5 and right stamped 8, right is reported; when right is released up
      // returns, because its stamp was kept.
      if (stamps[other] > stamps[dir] || (stamps[other] == stamps[dir] && other < dir)) return false;
    }
  }
  return true;
}

// Runs over the whole list before any entry is computed, because a direction's result depends on
// others that may stand later in the list.
void update_press_stamps(InputPort* list) {
  for (InputPort* in = list; kind_of(in->type) != IPT_END; ++in) {
    uint32_t kind = kind_of(in->type);
    if (kind < IPT_JOYSTICK_UP || kind > IPT_JOYSTICKLEFT_RIGHT) continue;
    uint16_t key = binding(in, false), joy = binding(in, true);
    // An entry without a usable code is skipped rather than treated as released, so it cannot
    // clear a stamp set by another entry for the same direction.
    if (!code_valid(key) && !code_valid(joy)) continue;
    int player = int((in->type & IPF_PLAYER_MASK) >> 16);
    int index = int(kind - IPT_JOYSTICK_UP);
    int& stamp = state.press_stamp[player][index / 4][index % 4];
    bool down = (code_valid(key) && osd_key_down(key)) || (code_valid(joy) && osd_joy_code_down(joy));
    if (down) {
      // The first frame's stamp is kept while the direction is held; restamping would lose the
      // order of the presses.
      if (!stamp) stamp = state.stamp_counter;
    } else {
      stamp = 0;
    }
  }
  ++state.stamp_counter;
}

// Applies one entry to a port whose default bits are already loaded. The index is the entry's
// position in the live list, the key to its press and impulse memory.
void compute_entry(InputPort* in, int index, int port) {
  uint32_t kind = kind_of(in->type);
  uint16_t& value = state.port_values[port];
  switch (kind) {
    // Neither may touch the port: a setting is just a choice for a dip switch, and an extension's
    // mask field holds a minimum, not bits.
    case IPT_DIPSWITCH_SETTING:
    case IPT_EXTENSION:
      return;
    case IPT_VBLANK:
      // The flip is recorded as well as made, so input_ports_post_vblank can undo exactly these
      // bits.
      state.vblank_bits[port] ^= in->mask;
      value ^= in->mask;
      if (Machine->machine && Machine->machine->vblank_duration == 0 && log_is_open())
        log_write("Warning: you are using IPT_VBLANK with vblank_duration = 0. You need to increase "
                  "vblank_duration for IPT_VBLANK to work.\n");
      return;
    default:
      break;
  }
  if (is_analog_kind(kind)) {
    // The value itself waits for a read. Until then the port shows the entry's default bits.
    state.analog_entry[port] = in;
    if (state.first_use[port]) {
      state.first_use[port] = false;
      // Converts the default into stored units: default 128 at sensitivity 50 becomes 128 * 100 /
      // 50 = 256. The extension must directly follow its analog entry.
      state.analog_value[port] = int64_t(in->default_value) * 100 / sensitivity_of(in + 1);
    }
    return;
  }
  // The per-entry arrays end here, so digital entries beyond the limit stay at their defaults.
  // Analog and vertical-blank entries have returned above and are not limited.
  if (index >= MAX_INPUT_ENTRIES) {
    if (!state.entry_limit_logged && log_is_open())
      log_write("Input port definition has more than %d entries; the rest is ignored\n",
                MAX_INPUT_ENTRIES);
    state.entry_limit_logged = true;
    return;
  }
  if (control_down(in)) {
    // Returning before previous_pressed is set means a coin control first pressed during the lock
    // still counts as a new press if it is held until the lock ends.
    if (kind >= IPT_COIN1 && kind <= IPT_COIN4 && coin_slot_locked(int(kind - IPT_COIN1))) return;
    // Acts just on the frame where the press begins; without the previous_pressed test, holding
    // the control would queue a reset each frame.
    if ((in->type & IPF_RESETCPU) && !state.previous_pressed[index]) cpu_queue_reset(0);
    if (in->type & IPF_IMPULSE) {
      int length = int((in->type >> 8) & 0xff);
      if (length == 0 && log_is_open())
        log_write("error in input port definition: IPF_IMPULSE with length = 0\n");
      // Starts the pulse on a new press; the block at the end of the function does the flipping,
      // whether or not the control is still held.
      if (!state.previous_pressed[index]) state.impulse_counter[index] = length;
    } else if (in->type & IPF_TOGGLE) {
      if (!state.previous_pressed[index]) {
        // Changing the live default keeps the toggle after release and puts it in the saved game
        // settings. This frame's defaults are already loaded, so the port value needs the same
        // flip.
        in->default_value ^= in->mask;
        value ^= in->mask;
      }
    } else if (kind >= IPT_JOYSTICK_UP && kind <= IPT_JOYSTICKLEFT_RIGHT) {
      if (joystick_direction_reported(in->type)) value ^= in->mask;
    } else {
      value ^= in->mask;
    }
    state.previous_pressed[index] = 1;
  } else {
    state.previous_pressed[index] = 0;
  }
  // With length 2, the press frame counts 2 to 1 and flips, the next counts 1 to 0 and flips, and
  // the third does nothing. Setting previous_pressed keeps a press during the pulse from starting
  // another: the control must be seen up after the pulse ends.
  if ((in->type & IPF_IMPULSE) && state.impulse_counter[index] > 0) {
    --state.impulse_counter[index];
    state.previous_pressed[index] = 1;
    value ^= in->mask;
  }
}

}  // namespace

// Starts as a copy of the built-in table, before any code runs.
constinit InputPortDefaultTable inputport_defaults = std::to_array(builtin_defaults);

void inputport_defaults_reset() { inputport_defaults = std::to_array(builtin_defaults); }

// Compares addresses and does not read the text, which matters because an all-bits-set pointer
// cannot be dereferenced.
bool input_port_name_is_default(const char* name) {
  return name == IP_NAME_DEFAULT || reinterpret_cast<uintptr_t>(name) == ~uintptr_t{0};
}

uint16_t input_port_key_binding(const InputPort* entry) { return binding(entry, false); }
uint16_t input_port_joystick_binding(const InputPort* entry) { return binding(entry, true); }

// An extension shows the name from the increase row of its analog pair. A null entry, a null name
// or a type without a row gives an empty string, so the result can be printed as it is.
const char* input_port_display_name(const InputPort* entry) {
  if (!entry) return "";
  if (!input_port_name_is_default(entry->name)) return entry->name ? entry->name : "";
  bool extension = kind_of(entry->type) == IPT_EXTENSION && entry != Machine->input_ports;
  int row = default_row(extension ? (entry - 1)->type : entry->type);
  if (extension && inputport_defaults[row].type != IPT_END) ++row;
  return inputport_defaults[row].name ? inputport_defaults[row].name : "";
}

// The stored analog values stay until compute_entry next meets each port's analog entry and
// overwrites them.
void input_ports_reset_analog() {
  for (bool& f : state.first_use) f = true;
}

// Toggles and dip switches are kept in the live list's default_value, so they survive this.
void input_ports_state_reset() { state = InputPortsState{}; }

void input_ports_compute_frame() {
  // Cleared before the list is examined, so a missing or malformed list leaves every port reading
  // 0 with no analog entry.
  std::memset(state.port_values, 0, sizeof state.port_values);
  std::memset(state.vblank_bits, 0, sizeof state.vblank_bits);
  for (auto& e : state.analog_entry) e = nullptr;

  InputPort* list = Machine->input_ports;
  if (!list || kind_of(list->type) == IPT_END) return;
  if (kind_of(list->type) != IPT_PORT) {
    log_write("Error in InputPort definition: expecting PORT_START\n");
    return;
  }

  update_press_stamps(list);

  InputPort* in = list;
  // Each port runs from its PORT_START to the next one or to the end entry. Ports beyond the
  // sixteenth are ignored.
  for (int port = 0; port < MAX_INPUT_PORTS && kind_of(in->type) == IPT_PORT; ++port) {
    InputPort* first = in + 1;
    InputPort* end = first;
    while (kind_of(end->type) != IPT_END && kind_of(end->type) != IPT_PORT) ++end;
    // All defaults of a port are loaded before any control is applied. In a single pass, a later
    // entry sharing bits with an earlier one would overwrite its flip.
    for (InputPort* e = first; e != end; ++e) {
      uint32_t kind = kind_of(e->type);
      if (kind == IPT_DIPSWITCH_SETTING || kind == IPT_EXTENSION) continue;
      state.port_values[port] = uint16_t((state.port_values[port] & ~e->mask) | (e->default_value & e->mask));
    }
    for (InputPort* e = first; e != end; ++e) compute_entry(e, int(e - list), port);
    in = end;
  }

  // Autofire goes first, so that the input log works on the values as autofire left them.
  neogeo_autofire_tick(state.port_values);
  inplog_after_frame(state.port_values);
}

void input_ports_post_vblank() {
  for (int port = 0; port < MAX_INPUT_PORTS; ++port) {
    if (state.vblank_bits[port]) {
      state.port_values[port] ^= state.vblank_bits[port];
      // Cleared so that a second call before the next frame computation does not flip the bits
      // again.
      state.vblank_bits[port] = 0;
    }
  }
  // The old samples must be saved before new ones are fetched: update_analog_port moves gradually
  // from the previous sample to the current one between two vertical blanks.
  state.stick_previous[0] = state.stick_now[0];
  state.stick_previous[1] = state.stick_now[1];
  osd_joy_refresh();
  osd_analog_stick_position(&state.stick_now[0], &state.stick_now[1]);
  state.trackball_previous[0] = state.trackball_total[0];
  state.trackball_previous[1] = state.trackball_total[1];
  int dx = 0, dy = 0;
  osd_trackball_motion(&dx, &dy);
  state.trackball_total[0] += dx;
  state.trackball_total[1] += dy;
}

// Recomputes one port's analog field and stores it. It moves the value on each call, so key and
// joystick steps count per read, not per frame, and a game that reads the port twice moves twice
// as far.
void update_analog_port(int port) {
  if (port < 0 || port >= MAX_INPUT_PORTS) return;
  InputPort* e = state.analog_entry[port];
  if (!e) return;
  // With cheats off the field keeps the default bits loaded by the frame computation.
  if ((e->type & IPF_CHEAT) && !options.cheat) return;
  const InputPort* x = e + 1;

  uint16_t deckey = binding(e, false), decjoy = binding(e, true);
  uint16_t inckey = binding(x, false), incjoy = binding(x, true);
  const int64_t s = sensitivity_of(x);
  const int64_t keydelta = (x->type >> 16) & 0xff;
  const int64_t clip = (x->type >> 24) & 0xff;
  // The extension reuses the mask and default fields for the range. A minimum above the maximum is
  // a negative number in unsigned form: for an 8-bit field, 0x80 to 0x7f becomes 128 - 256 = -128
  // to 127.
  int64_t minimum = x->mask, maximum = x->default_value;
  if (minimum > maximum) minimum -= e->mask > 0xff ? 65536 : 256;
  const int64_t def = e->default_value;
  const int64_t scaled_default = def * 100 / s;

  uint32_t kind = kind_of(e->type);
  int axis = 0;
  bool stick = false, limited = false;
  switch (kind) {
    case IPT_PADDLE: limited = true; break;
    case IPT_DIAL: case IPT_TRACKBALL_X: break;
    case IPT_TRACKBALL_Y: axis = 1; break;
    case IPT_AD_STICK_X: stick = limited = true; break;
    case IPT_AD_STICK_Y: axis = 1; stick = limited = true; break;
    default:
      log_write("Oops, polling non analog device in update_analog_port()????\n");
      break;
  }
  bool player1 = (e->type & IPF_PLAYER_MASK) == IPF_PLAYER1;

  int64_t value = state.analog_value[port];
  // Puts a self-centering control back at its default first, so the field shows the default plus
  // the motion of this read. Analog sticks are centered further down instead.
  if ((e->type & IPF_CENTER) && !stick) value -= (value * s / 100 - def) * 100 / s;

  int64_t delta = 0;
  if (player1) {
    // Motion sampled at the last vertical blank is spread over the frame. For 40 units starting at
    // 100, if the scaled part is 10 at one read and 20 at the next, u goes from 110 to 120 and
    // each read adds 10. Remembering u in trackball_used keeps motion from being counted twice.
    int t = state.trackball_total[axis] - state.trackball_previous[axis];
    int u = state.trackball_previous[axis] + cpu_frame_elapsed_scale(t);
    delta = u - state.trackball_used[axis];
    state.trackball_used[axis] = u;
  }
  if (code_valid(deckey) && osd_key_down(deckey)) delta -= keydelta;
  if (code_valid(inckey) && osd_key_down(inckey)) delta += keydelta;
  if (code_valid(decjoy) && osd_joy_code_down(decjoy)) delta -= keydelta;
  if (code_valid(incjoy) && osd_joy_code_down(incjoy)) delta += keydelta;

  // The limit is in field units while delta is in stored units: with sensitivity 50 and clip 10,
  // delta is held to 20, which moves the field by 10. A clip of 0 means no limit.
  if (clip != 0) {
    if (delta * s / 100 < -clip) delta = -clip * 100 / s;
    if (delta * s / 100 > clip) delta = clip * 100 / s;
  }
  if (e->type & IPF_REVERSE) delta = -delta;

  if (stick && player1) {
    // Without input the value creeps back towards the default, by 2 stored units per read at
    // sensitivity 50. This comes after the reversal above, because the way back does not depend on
    // IPF_REVERSE.
    if (delta == 0 && (e->type & IPF_CENTER)) {
      if (value > scaled_default) delta = -100 / s;
      if (value < scaled_default) delta = 100 / s;
    }
    int now = state.stick_now[axis], before = state.stick_previous[axis];
    // A deflected stick sets the position outright, so key and trackball motion is dropped. The
    // previous sample counts too, so that a stick just let go still glides back to the centre.
    if (now != 0 || before != 0) {
      delta = 0;
      if (e->type & IPF_REVERSE) {
        now = -now;
        before = -before;
      }
      int p = before + cpu_frame_elapsed_scale(now - before);
      double unit = e->mask > 0xff ? 32768.0 : 128.0;
      double limit = p > 0 ? double(maximum) : double(minimum);
      // Sensitivity bends the response but full deflection still reaches the limit. For an 8-bit
      // field with default 128 and maximum 255, p = 64 gives 0.5 and field 191 at sensitivity 100;
      // at 50 the exponent is 2, the curve 0.25 and the field 159.
      double curve = std::pow(std::fabs(double(p)) / unit, 100.0 / double(s));
      value = int64_t((curve * (limit - double(def)) + double(def)) * 100.0 / double(s));
    }
  }

  value += delta;
  // Paddles and sticks stop at their range. The stored value is held back too, so turning round
  // acts at once instead of first undoing the excess. Dials and trackballs wrap in the mask
  // instead: 300 in an 8-bit field reads as 44.
  if (limited) {
    if (value * s / 100 < minimum) value = minimum * 100 / s;
    if (value * s / 100 > maximum) value = maximum * 100 / s;
  }
  state.analog_value[port] = value;
  // Replaces the entry's own bits and keeps the digital ones. The value is not shifted, so it
  // lines up with a mask that starts at bit 0.
  state.port_values[port] = uint16_t((state.port_values[port] & ~e->mask) | (uint16_t(value * s / 100) & e->mask));
  inplog_after_analog(&state.port_values[port]);
}

// Reading has side effects, since an analog port advances with each call. A port number out of
// range reads as 0.
int input_port_fetch(int port) {
  if (port < 0 || port >= MAX_INPUT_PORTS) return 0;
  if (state.analog_entry[port]) update_analog_port(port);
  return state.port_values[port];
}

// Each handler is tied to one port number and ignores the offset it is given.
#define INPUT_PORT_HANDLER(n) \
  int input_port_value_##n##_r(int) { return input_port_fetch(n); }
INPUT_PORT_HANDLER(0)
INPUT_PORT_HANDLER(1)
INPUT_PORT_HANDLER(2)
INPUT_PORT_HANDLER(3)
INPUT_PORT_HANDLER(4)
INPUT_PORT_HANDLER(5)
INPUT_PORT_HANDLER(6)
INPUT_PORT_HANDLER(7)
INPUT_PORT_HANDLER(8)
INPUT_PORT_HANDLER(9)
INPUT_PORT_HANDLER(10)
INPUT_PORT_HANDLER(11)
INPUT_PORT_HANDLER(12)
INPUT_PORT_HANDLER(13)
INPUT_PORT_HANDLER(14)
INPUT_PORT_HANDLER(15)
#undef INPUT_PORT_HANDLER
