/*
 * Checks the input layer's key, joystick, mouse, LED and key-wait calls against a scripted device
 * instead of real hardware. A test sets the device state through the input_script calls, then asks
 * the osd queries and compares the answers. Edge queries remember what they have already reported,
 * so the order of queries inside a test is part of what it checks. That memory outlives a test,
 * which is why the fixture flushes it at the end. Two code ranges name the same keys: host codes
 * such as 67 and UI codes such as 136 both stand for F9.
 */
#include "host/input.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "host/options.h"
#include "host/platform.h"

namespace {

constexpr int F9 = 67, F11 = 87, LSHIFT = 42, LCTRL = 29, RCTRL = 84, ESC = 1, A = 30, Z = 44;
constexpr int CANCEL = 129;   // the UI code of Esc

class InputDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_script_begin();
    options.debug = 0;
  }
  // The queries must run before the script ends, because they are what makes the edge memory
  // notice that the keys are up. Some tests also call this by hand between their cases.
  void TearDown() override {
    // Leave no key held in the shared edge memory for the next test.
    input_script_begin();
    for (int code = 0; code <= UI_KEY_LAST; ++code) osd_key_down_once(code);
    osd_key_first_down();
    input_script_end();
  }
};

TEST_F(InputDeviceTest, DownOnceReportsEachPressOnce) {
  // The key is held over calls 0 to 2, and call 0 alone answers 1. The release seen at call 3 arms
  // the key again, so call 4 answers 1.
  const int f9[] = {1, 1, 1, 0, 1, 0};
  const int expected[] = {1, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < std::size(f9); ++i) {
    input_script_key(F9, f9[i]);
    EXPECT_EQ(osd_key_down_once(136), expected[i]) << "call " << i;
  }
}

TEST_F(InputDeviceTest, CodesOfOneKeyShareItsEdgeMemory) {
  // Each step sets the keys held, then asks one edge query.
  constexpr int P = 25, DOWN_ONCE = 0, REPEATING = 1;
  struct Step {
    int key, held;  // key 0: no change
    int query, code, expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the third case the 139 query finds no Shift and leaves the press unspent, so 140 still
  // takes it once Control goes down; 138 then gets nothing, since the press has been reported. In
  // the second case letting Shift go turns 139 into 138, but F11 itself never came up, so 138
  // stays 0 until F11 is released and pressed again.
  const Case cases[] = {
      {"pause codes and the host code of P fire once per press",
       {{P, 1, DOWN_ONCE, 131, 1}, {0, 0, DOWN_ONCE, 132, 0}, {0, 0, DOWN_ONCE, P, 0},
        {0, 0, REPEATING, 131, 0}, {P, 0, DOWN_ONCE, 132, 0}, {P, 1, DOWN_ONCE, 132, 1}}},
      {"Shift+F11 with Shift let go first is still the one press",
       {{LSHIFT, 1, DOWN_ONCE, 139, 0}, {F11, 1, DOWN_ONCE, 139, 1}, {LSHIFT, 0, DOWN_ONCE, 138, 0},
        {LSHIFT, 1, DOWN_ONCE, 139, 0}, {F11, 0, DOWN_ONCE, 139, 0}, {F11, 1, DOWN_ONCE, 139, 1}}},
      {"a press under another meaning does not fire when the meaning comes",
       {{F11, 1, DOWN_ONCE, 139, 0}, {LCTRL, 1, DOWN_ONCE, 140, 1}, {LCTRL, 0, REPEATING, 138, 0}}},
      {"a release seen under another meaning ends the press",
       {{F11, 1, DOWN_ONCE, 138, 1}, {F11, 0, DOWN_ONCE, 139, 0}, {F11, 1, DOWN_ONCE, 138, 1}}},
      {"the repeating query shares the memory too",
       {{F9, 1, DOWN_ONCE, 136, 1}, {0, 0, REPEATING, F9, 0}, {F9, 0, REPEATING, 136, 0},
        {F9, 1, REPEATING, F9, 1}, {0, 0, DOWN_ONCE, 136, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flushes the edge memory so that a key held at the end of one case is not taken as already
    // reported in the next. It also ends the script, so the script has to begin again before any
    // key is set.
    TearDown();
    input_script_begin();
    int index = 0;
    for (const Step& s : c.steps) {
      if (s.key) input_script_key(s.key, s.held);
      int got = s.query == DOWN_ONCE ? osd_key_down_once(s.code) : osd_key_down_repeating(s.code, 1);
      EXPECT_EQ(got, s.expected) << "step " << index;
      ++index;
    }
  }
}

TEST_F(InputDeviceTest, UserInterfaceCodesFollowShiftAndControl) {
  struct Case {
    int shift, ctrl;
    int ui138, ui139, ui140;
  };
  // With Shift and Control both held, 139 and 140 both answer and the plain 138 does not.
  const Case cases[] = {{0, 0, 1, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 1, 0, 1, 1}};
  for (const Case& c : cases) {
    input_script_begin();
    input_script_key(F11, 1);
    input_script_key(LSHIFT, c.shift);
    // A case with Control uses the right key; the left one is covered by the shared-memory test
    // above. Without Control this merely releases a key that is already up.
    input_script_key(c.ctrl ? RCTRL : LCTRL, c.ctrl);
    EXPECT_EQ(osd_key_down(138), c.ui138) << c.shift << c.ctrl;
    EXPECT_EQ(osd_key_down(139), c.ui139) << c.shift << c.ctrl;
    EXPECT_EQ(osd_key_down(140), c.ui140) << c.shift << c.ctrl;
  }
  input_script_begin();
  input_script_key(41, 1);
  EXPECT_EQ(osd_key_down(134), 1);
  EXPECT_EQ(osd_key_down(143), 0);
  // The debug option moves key 41 from UI code 134 to 143. The option is a global, and SetUp puts
  // it back to 0 for the next test.
  options.debug = 1;
  EXPECT_EQ(osd_key_down(134), 0);
  EXPECT_EQ(osd_key_down(143), 1);
  EXPECT_EQ(osd_key_down(128), 0);
  EXPECT_EQ(osd_key_down(150), 0);
}

TEST_F(InputDeviceTest, FirstDownReportsOnlyTheHighestNewKey) {
  input_script_key(A, 1);
  input_script_key(Z, 1);
  EXPECT_EQ(osd_key_first_down(), Z);
  EXPECT_EQ(osd_key_first_down(), 0) << "A is never reported while Z stays held";
  // Two keys are down here, yet the any-key code gives 0: it answers for a newly pressed key, not
  // for a held one.
  EXPECT_EQ(osd_key_down(UI_KEY_ANY), 0);
  input_script_key(Z, 0);
  // A has been down since the start, but it counts as new now because Z, with the higher code (44
  // against 30), no longer hides it.
  EXPECT_EQ(osd_key_first_down(), A);
  input_script_key(A, 0);
  input_script_key(ESC, 1);
  EXPECT_EQ(osd_key_down_once(UI_KEY_ANY), 1);
}

TEST_F(InputDeviceTest, RepeatingKeyFollowsTheDelays) {
  // Speed 1 at 60 frames per second: the press, then the fourth call after
  // it, then every second call.
  input_script_key(F9, 1);
  std::string pattern;
  for (int call = 0; call < 10; ++call) pattern += osd_key_down_repeating(136, 1) ? '1' : '.';
  EXPECT_EQ(pattern, "1...1.1.1.");
  input_script_key(F9, 0);
  EXPECT_EQ(osd_key_down_repeating(136, 1), 0);
}

TEST_F(InputDeviceTest, CodesOutsideTheirSpacesAreNeverHeld) {
  // With all host codes held, a bad code that was wrongly mapped onto a real key would read as 1
  // instead of 0.
  for (int code = 1; code <= KEYCODE_MAX; ++code) input_script_key(code, 1);
  // 116 and 127 fall between the last host keys and the UI codes, and the largest int would
  // overflow if an offset were added before the range check.
  for (int code : {-1000, -1, 0, 116, 127, 153, 255, 0x7fffffff}) {
    EXPECT_EQ(osd_key_down(code), 0) << code;
    EXPECT_EQ(osd_key_down_once(code), 0) << code;
    EXPECT_EQ(osd_key_down_repeating(code, 1), 0) << code;
    EXPECT_STREQ(osd_key_code_label(code), "None") << code;
  }
  EXPECT_EQ(osd_joy_code_down(-5), 0);
  EXPECT_EQ(osd_joy_code_down(0x7fffffff), 0);
}

TEST_F(InputDeviceTest, JoystickCodesAndLabels) {
  input_script_joystick_count(4);
  // Each stick takes 15 codes, so a code is 15 times the zero-based stick index plus 1 to 15.
  // Button A is 5 within a stick, so buttons[9] is 14, and on stick index 3 that gives 45 + 14 =
  // 59; the any-button code is 45 + 15 = 60.
  input_script_joystick(3)->buttons[9] = 1;
  EXPECT_EQ(osd_joy_code_down(60), 1) << "stick 4, any button";
  EXPECT_EQ(osd_joy_code_down(59), 1) << "stick 4, button J";
  EXPECT_EQ(osd_joy_code_down(61), 0);
  input_script_joystick(1)->left = 1;
  EXPECT_EQ(osd_joy_code_down(16), 1);
  // The left flag of the second stick is still set; lowering the count alone must silence it.
  input_script_joystick_count(1);
  EXPECT_EQ(osd_joy_code_down(16), 0) << "a stick beyond the installed count";

  struct Label {
    int code;
    const char* text;
  };
  const Label labels[] = {{0, "None"}, {1, "Left"}, {5, "Button A"}, {15, "Any Button"}, {16, "J2 Left"},
                          {60, "J4 Any Button"}, {61, "Unknown"}, {-1, "Unknown"}};
  for (const Label& l : labels) EXPECT_STREQ(osd_joy_code_label(l.code), l.text) << l.code;
}

TEST_F(InputDeviceTest, MouseButtonsActAsTheFirstStickButtons) {
  input_script_joystick_count(0);
  // The first argument is a bit mask of buttons: 1 gives code 5 and, further down, 4 gives code 7.
  // This works with no joystick installed.
  input_script_mouse(1, 0, 0);
  EXPECT_EQ(osd_joy_code_down(5), 1);
  EXPECT_EQ(osd_joy_code_down(6), 0);
  EXPECT_EQ(osd_joy_code_down(15), 1);
  EXPECT_EQ(osd_joy_code_down(20), 0) << "only the first stick";
  input_script_mouse(4, 3, -2);
  EXPECT_EQ(osd_joy_code_down(7), 1);
  int dx, dy;
  osd_trackball_motion(&dx, &dy);
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, -2);
  osd_trackball_motion(&dx, &dy);
  EXPECT_EQ(dx, 0) << "motion is counted since the last call";
}

TEST_F(InputDeviceTest, LedChangesAreSentOnce) {
  osd_led_set(1, 1);
  osd_led_set(1, 1);
  EXPECT_EQ(input_script_led_sends(), 1);
  EXPECT_EQ(input_script_led_flags(), KB_CAPSLOCK_FLAG);
  // Any nonzero value lights the LED, so 3 counts as on. LED numbers 3 and -1 do not exist and
  // must send nothing: the four sends are LED 1 on, LED 2 on, LED 1 off and LED 2 off.
  osd_led_set(2, 3);
  osd_led_set(3, 1);
  osd_led_set(-1, 1);
  EXPECT_EQ(input_script_led_flags(), KB_CAPSLOCK_FLAG | KB_SCROLOCK_FLAG);
  osd_led_set(1, 0);
  osd_led_set(2, 0);
  EXPECT_EQ(input_script_led_sends(), 4);
  EXPECT_EQ(input_script_led_flags(), 0);
}

TEST_F(InputDeviceTest, KeyTableIsOneToOne) {
  std::set<int> library_keys;
  int mapped = 0;
  for (int code = 1; code <= KEYCODE_MAX; ++code) {
    int k = input_library_key_of(code);
    if (!k) continue;
    ++mapped;
    // The insert fails when an earlier code already maps to the same library key; the reverse
    // lookup below would then be ambiguous.
    EXPECT_TRUE(library_keys.insert(k).second) << "code " << code << " shares a key";
    EXPECT_EQ(input_host_code_of_library_key(k), code);
  }
  // Unmapped codes are skipped above, so without this floor an empty table would pass.
  EXPECT_GE(mapped, 100);
  EXPECT_EQ(input_library_key_of(1), KEY_ESC);
  EXPECT_EQ(input_library_key_of(84), KEY_RCONTROL);
  EXPECT_EQ(input_library_key_of(85), KEY_ALTGR);
  EXPECT_EQ(input_host_code_of_library_key(-3), 0);
  EXPECT_EQ(input_host_code_of_library_key(100000), 0);
  EXPECT_STREQ(osd_key_code_label(84), "RCTRL");
  EXPECT_STREQ(osd_key_code_label(115), "ENTER PAD");
}

TEST_F(InputDeviceTest, KeyWaitTakesTheBufferAndNeverBlocks) {
  input_script_push_key(F9);
  EXPECT_EQ(osd_key_wait(), F9);
  EXPECT_EQ(osd_key_wait(), 0);
  input_script_end();
  EXPECT_EQ(osd_key_wait(), 0) << "no keyboard installed: nothing to wait for";
}

TEST_F(InputDeviceTest, KeyWaitWaitsOnTheWindowWhileOneIsOpen) {
  struct Case {
    const char* name;
    bool window;
    std::vector<int> buffered;
    bool screen_appears;   // the keys buffered so far are dropped
    // These keys arrive only once the wait is running, unlike the buffered ones: in the last case
    // A is typed, yet the wait returns 0 because nothing makes it wait.
    std::vector<int> typed;
    int expected;
  };
  const Case cases[] = {
      {"no terminal: the window's key is still waited for", true, {}, false, {F9}, F9},
      {"a key typed before the wait counts", true, {ESC}, false, {A}, ESC},
      {"keys from before the screen appeared are dropped", true, {ESC}, true, {A}, A},
      {"no window, no terminal: only the buffer", false, {ESC}, false, {A}, ESC},
      {"no window, nothing buffered", false, {}, false, {A}, 0},
  };
  for (const Case& c : cases) {
    input_script_begin();
    input_script_window(c.window);
    for (int code : c.buffered) input_script_push_key(code);
    if (c.screen_appears) osd_key_presses_drop();
    for (int code : c.typed) input_script_type_key(code);
    EXPECT_EQ(osd_key_wait(), c.expected) << c.name;
  }
}

// The wait sleeps between its looks at the buffer: on a scripted clock a key
// that comes after a second is found after a second's worth of pauses of
// 10 ms each, not after a spin.
uint64_t scripted_now = 0;
// The sleep callback captures nothing, so its clock and count live outside the test, which resets
// both before use.
int pauses = 0;
TEST_F(InputDeviceTest, KeyWaitSleepsBetweenLooks) {
  scripted_now = 0;
  pauses = 0;
  input_script_window(1);
  input_script_sleep([](uint64_t ticks) {
    EXPECT_EQ(ticks, HOST_CLOCKS_PER_SEC / 100);
    ++pauses;
    scripted_now += ticks;
    if (scripted_now >= HOST_CLOCKS_PER_SEC) input_script_push_key(F9);
  });
  EXPECT_EQ(osd_key_wait(), F9);
  const int pause = static_cast<int>(HOST_CLOCKS_PER_SEC / 100);
  // Rounds up, because the key comes at the first pause that reaches the full second. At 1005
  // clocks per second a pause is 10, and 100 pauses reach only 1000, so 101 are needed.
  const int second = (static_cast<int>(HOST_CLOCKS_PER_SEC) + pause - 1) / pause;
  EXPECT_EQ(pauses, second);
  input_script_push_key(A);
  EXPECT_EQ(osd_key_wait(), A);
  EXPECT_EQ(pauses, second) << "a key already there is taken without a pause";
  input_script_sleep(nullptr);
}

// A key that goes down and up between two looks of an edge query still
// counts once, for every kind of edge query; a key the library repeats
// while it is held is the same press.
TEST_F(InputDeviceTest, ATapBetweenTwoLooksCountsOnce) {
  struct Case {
    const char* name;
    int (*query)();
    int expected_first;
  };
  const Case cases[] = {
      {"down once", [] { return osd_key_down_once(136); }, 1},
      {"repeating", [] { return osd_key_down_repeating(136, 1); }, 1},
      {"first down", [] { return osd_key_first_down(); }, F9},
      {"any key", [] { return osd_key_down_once(UI_KEY_ANY); }, 1},
  };
  for (const Case& c : cases) {
    TearDown();
    input_script_begin();
    // This first look sets the starting point, so the tap below falls between two looks. By the
    // second look the key is up again, and the answer has to come from the recorded press rather
    // than from the key's state.
    EXPECT_EQ(c.query(), 0) << c.name;
    input_script_key(F9, 1);
    input_script_key(F9, 0);
    EXPECT_EQ(c.query(), c.expected_first) << c.name;
    EXPECT_EQ(c.query(), 0) << c.name << ": once only";
  }
  input_script_key(F9, 1);
  EXPECT_EQ(osd_key_down_once(136), 1);
  input_script_key(F9, 1);   // the library's repeat of the held key
  EXPECT_EQ(osd_key_down_once(136), 0);
  input_script_key(F9, 0);
}

TEST_F(InputDeviceTest, AnUnseenTapLastsTheRestOfItsFrameAndTheNext) {
  struct Case {
    int rounds;
    int expected;
  };
  // A press nobody has asked about survives one end of frame and is gone after the second.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 0}};
  for (const Case& c : cases) {
    input_script_begin();
    input_script_key(F9, 1);
    input_script_key(F9, 0);
    for (int r = 0; r < c.rounds; ++r) input_keys_round();
    EXPECT_EQ(osd_key_down_once(136), c.expected) << c.rounds << " rounds";
  }
}

TEST_F(InputDeviceTest, DroppingThePressesEmptiesTheBufferAndHoldsWhatIsHeld) {
  input_script_push_key(A);
  input_script_key(ESC, 1);      // held through the drop
  input_script_key(F9, 1);       // tapped before it
  // The key is up again but its press is still pending for the edge queries, so the drop has to
  // clear that record as well as the buffer.
  input_script_key(F9, 0);
  osd_key_presses_drop();
  EXPECT_EQ(osd_key_wait(), 0) << "the buffer is empty";
  EXPECT_EQ(osd_key_down_once(CANCEL), 0) << "Esc held is no new press";
  EXPECT_EQ(osd_key_down_once(136), 0) << "the tap is forgotten";
  input_script_key(ESC, 0);
  EXPECT_EQ(osd_key_down_once(CANCEL), 0);
  input_script_key(ESC, 1);
  EXPECT_EQ(osd_key_down_once(CANCEL), 1) << "a new press counts again";
}

TEST_F(InputDeviceTest, ReservedKeys) {
  std::set<int> reserved;
  // The scan runs past the host codes into the UI codes, and the whole set is compared, so an
  // extra reserved code fails just as a missing one does. F9 is reserved as 67 but not as 136.
  for (int code = 0; code <= 200; ++code)
    if (osd_key_reserved(code)) reserved.insert(code);
  EXPECT_EQ(reserved, (std::set<int>{1, 15, 25, 41, 61, 62, 63, 67, 68, 87}));
}

}  // namespace
