// Keys typed into a real window (on the window tests' own X server, with
// xdotool) reach the host key codes through the key table, for the
// key-state array and the key buffer alike.
#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/input.h"
#include "host/options.h"

namespace {

struct KeyName {
  int code;
  const char* keysym;
};

// Every host code the table maps, with the X key that produces it (86, the
// extra key of ISO keyboards, has no key in the test server's US layout).
const KeyName key_names[] = {
    {1, "Escape"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"},
    {10, "9"}, {11, "0"}, {12, "minus"}, {13, "equal"}, {14, "BackSpace"}, {15, "Tab"}, {16, "q"},
    {17, "w"}, {18, "e"}, {19, "r"}, {20, "t"}, {21, "y"}, {22, "u"}, {23, "i"}, {24, "o"}, {25, "p"},
    {26, "bracketleft"}, {27, "bracketright"}, {28, "Return"}, {29, "Control_L"}, {30, "a"}, {31, "s"},
    {32, "d"}, {33, "f"}, {34, "g"}, {35, "h"}, {36, "j"}, {37, "k"}, {38, "l"}, {39, "semicolon"},
    {40, "apostrophe"}, {41, "grave"}, {42, "Shift_L"}, {43, "backslash"}, {44, "z"}, {45, "x"},
    {46, "c"}, {47, "v"}, {48, "b"}, {49, "n"}, {50, "m"}, {51, "comma"}, {52, "period"}, {53, "slash"},
    {54, "Shift_R"}, {55, "KP_Multiply"}, {56, "Alt_L"}, {57, "space"}, {58, "Caps_Lock"}, {59, "F1"},
    {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"}, {67, "F9"},
    {68, "F10"}, {69, "Num_Lock"}, {70, "Scroll_Lock"}, {71, "Home"}, {72, "Up"}, {73, "Prior"},
    {74, "KP_Subtract"}, {75, "Left"}, {76, "KP_Begin"}, {77, "Right"}, {78, "KP_Add"}, {79, "End"},
    {80, "Down"}, {81, "Next"}, {82, "Insert"}, {83, "Delete"}, {84, "Control_R"}, {85, "ISO_Level3_Shift"},
    {87, "F11"}, {88, "F12"}, {101, "KP_End"}, {102, "KP_Down"}, {103, "KP_Next"},
    {104, "KP_Left"}, {106, "KP_Right"}, {107, "KP_Home"}, {108, "KP_Up"}, {109, "KP_Prior"},
    {110, "KP_Insert"}, {111, "KP_Delete"}, {112, "KP_Equal"}, {113, "KP_Divide"}, {115, "KP_Enter"},
};

int xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

// Polls until the condition holds or a second has passed.
template <typename F>
bool eventually(F condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Codes held other than `code`; the game library also reports a right
// Shift or Control as its left twin held.
int other_codes_held(int code, int* first) {
  int twin = code == 54 ? 42 : code == 84 ? 29 : 0;
  int count = 0;
  for (int c = 1; c <= KEYCODE_MAX; ++c)
    if (c != code && c != twin && osd_key_down(c)) {
      if (!count) *first = c;
      ++count;
    }
  return count;
}

TEST(InputDisplay, EveryMappedKeyReachesItsCode) {
  ASSERT_EQ(allegro_init(), 0);
  set_color_depth(8);
  ASSERT_EQ(set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 240, 0, 0), 0) << allegro_error;
  set_window_title("velt-input-test");
  host_options.mouse = 0;
  host_options.joystick = 0;
  input_devices_open();
  ASSERT_EQ(xdotool("search --sync --name velt-input-test windowfocus --sync"), 0);

  for (const KeyName& k : key_names) {
    SCOPED_TRACE(k.keysym);
    EXPECT_NE(input_library_key_of(k.code), 0) << "listed but not in the table";
    clear_keybuf();
    xdotool(std::string("keydown ") + k.keysym);
    EXPECT_TRUE(eventually([&] { return osd_key_down(k.code) != 0; })) << "code " << k.code;
    int first = 0;
    EXPECT_EQ(other_codes_held(k.code, &first), 0) << "code " << k.code << " also held: " << first;
    xdotool(std::string("keyup ") + k.keysym);
    EXPECT_TRUE(eventually([&] { return osd_key_down(k.code) == 0; })) << "code " << k.code;
  }

  // The key buffer goes through the same table. With the window open the
  // wait waits for the window's next key, also when standard input is no
  // terminal (as here, under the test runner). Keys typed before a screen
  // appeared are dropped; keys typed after it count, also those typed before
  // its wait began.
  xdotool("key F1");
  ASSERT_TRUE(eventually([] { return keypressed() != 0; }));
  osd_key_presses_drop();
  EXPECT_EQ(keypressed(), 0);
  xdotool("key F2");
  ASSERT_TRUE(eventually([] { return keypressed() != 0; }));
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool("key F9");
  });
  EXPECT_EQ(osd_key_wait(), 60);
  EXPECT_EQ(osd_key_wait(), 67);
  typist.join();

  // A tap over before anyone looked (xdotool's key goes down and up at
  // once) is still one press for the edge queries.
  EXPECT_EQ(osd_key_down_once(137), 0);
  xdotool("key F10");
  ASSERT_TRUE(eventually([] { return keypressed() != 0 && osd_key_down(68) == 0; })) << "down and up again";
  EXPECT_EQ(osd_key_down_once(137), 1);
  EXPECT_EQ(osd_key_down_once(137), 0);
  // A key held past the server's repeat delay is still one press, though
  // the key buffer gets the repeats. The wait above left F9's tap pending for
  // the edge queries (no frame has ended since): drop it, as a new screen
  // does, so that only the held key is counted.
  osd_key_presses_drop();
  clear_keybuf();
  xdotool("keydown F9");
  int presses = 0;
  for (int i = 0; i < 150; ++i) {
    presses += osd_key_down_once(136);
    if (i % 10 == 9) input_keys_round();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On a busy machine a repeat's release and press can reach the program
  // apart (the library lets such a pair through): still the same press.
  keyboard_lowlevel_callback(KEY_F9 | 0x80);
  std::this_thread::sleep_for(std::chrono::milliseconds(11));
  keyboard_lowlevel_callback(KEY_F9);
  presses += osd_key_down_once(136);
  xdotool("keyup F9");
  EXPECT_EQ(presses, 1);
  int buffered = 0;
  for (; keypressed(); ++buffered) readkey();
  EXPECT_GT(buffered, 1) << "the server repeats a held key";

  input_devices_close();
  allegro_exit();
}

}  // namespace
