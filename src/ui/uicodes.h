// The key codes the user interface reads: the host's UI codes (mapped by the
// host to fixed keys) and the few plain keys it looks at directly.
#pragma once

constexpr int UI_CODE_QUIT = 128;
constexpr int UI_CODE_CANCEL = 129;           // Esc
constexpr int UI_CODE_RESET = 130;            // F3
constexpr int UI_CODE_PAUSE = 131;            // P
constexpr int UI_CODE_RESUME = 132;           // P
constexpr int UI_CODE_MENU = 133;             // Tab
constexpr int UI_CODE_ON_SCREEN_DISPLAY = 134;  // ~
constexpr int UI_CODE_SHOW_GRAPHICS = 135;    // F4
constexpr int UI_CODE_SNAPSHOT = 141;         // F12
constexpr int UI_CODE_LEFT = 144;
constexpr int UI_CODE_RIGHT = 145;
constexpr int UI_CODE_UP = 146;
constexpr int UI_CODE_DOWN = 147;
constexpr int UI_CODE_SELECT = 148;           // Enter
constexpr int UI_CODE_ANY_KEY = 149;
constexpr int UI_CODE_SAVE_STATE = 151;       // F6
constexpr int UI_CODE_LOAD_STATE = 152;       // F7

// Host key codes (PC scan codes).
constexpr int KEY_CODE_A = 30;
constexpr int KEY_CODE_B = 48;
constexpr int KEY_CODE_K = 37;
constexpr int KEY_CODE_N = 49;
constexpr int KEY_CODE_O = 24;
constexpr int KEY_CODE_LCTRL = 29;
constexpr int KEY_CODE_RCTRL = 84;
constexpr int KEY_CODE_LSHIFT = 42;
constexpr int KEY_CODE_RSHIFT = 54;
constexpr int KEY_CODE_ALT = 56;
constexpr int KEY_CODE_ALTGR = 85;
constexpr int KEY_CODE_PGUP = 73;
constexpr int KEY_CODE_PGDN = 81;

// Modifier keys held (either of the pair).
int ui_shift_held();
int ui_control_held();
int ui_alt_held();
