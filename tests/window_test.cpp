/*
 * Exercises a text window engine on an 80 x 25 screen by opening windows and reading back the
 * characters and attributes that reach the cells. Each test runs between win_init_engine and
 * win_exit_engine; it builds a record with plain(), opens it under an index and addresses the
 * window by that index from then on. The cases cover stacking order, shadows, borders and titles,
 * printing with wrap and scroll, cursor handling, geometry changes, refused closes and the checks
 * that abort the program.
 */
#include "window.h"

#include <gtest/gtest.h>

#include <string>

#include "text_screen.h"

namespace {

constexpr uint32_t ALL_BORDERS = WIN_BORDER_LEFT | WIN_BORDER_RIGHT | WIN_BORDER_TOP | WIN_BORDER_BOTTOM;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The screen is reset first, so the reset can't wipe anything the engine's start puts there.
    text_screen_reset();
    win_init_engine(80, 25);
  }
  void TearDown() override { win_exit_engine(); }

  // x and y place the outer corner, borders included, while w and h measure only the interior. The
  // record starts zeroed, so fields not set here, such as on_close, are empty.
  static WindowRecord plain(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t priority, uint32_t flags = 0) {
    WindowRecord r{};
    r.fill = ' ';
    r.priority = priority;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.flags = flags;
    r.text_attribute = 0x1f;
    r.border_attribute = 0x1e;
    r.title_attribute = 0x1a;
    return r;
  }
  static uint8_t ch(int c, int r) { return text_screen_cell(c, r).character; }
  static uint8_t attr(int c, int r) { return text_screen_cell(c, r).attribute; }
  static std::string row_text(int c, int r, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(ch(c + i, r));
    return s;
  }
};

TEST_F(WindowTest, BackgroundBeforeAnyWindow) {
  EXPECT_EQ(ch(0, 0), 176);
  EXPECT_EQ(attr(79, 24), 7);
}

TEST_F(WindowTest, LowerPriorityValueCoversAndRaisingBringsToFront) {
  WindowRecord a = plain(0, 0, 10, 5, 0), b = plain(5, 2, 10, 5, 1);
  a.fill = 'A';
  b.fill = 'B';
  ASSERT_EQ(win_open(0, a), 1);
  ASSERT_EQ(win_open(1, b), 1);
  EXPECT_EQ(ch(6, 3), 'A');   // overlap
  EXPECT_EQ(ch(12, 3), 'B');  // only b
  // For a moment both windows have priority 1; only the result after both calls is checked.
  win_set_priority(0, 1);
  win_set_priority(1, 0);
  EXPECT_EQ(ch(6, 3), 'B');
  EXPECT_EQ(win_open(0, a), 0);  // already open
}

TEST_F(WindowTest, ShadowDimsBackgroundBelowAndRight) {
  WindowRecord w = plain(2, 2, 4, 3, 5, WIN_SHADOW);
  w.text_attribute = 0x1f;
  win_open(0, w);
  struct Case {
    // The window covers columns 2-5 and rows 2-4. Its shadow is moved one cell right and down: row
    // 5 from column 3 to 6, and column 6 from row 3 to 5.
    int c, r;
    uint8_t attribute;
  } cases[] = {
      {.c = 3, .r = 5, .attribute = 8},  // row below, from x + 1
      {.c = 6, .r = 5, .attribute = 8},  // corner cell
      {.c = 2, .r = 5, .attribute = 7},  // below the first column: no shadow
      {.c = 6, .r = 3, .attribute = 8},  // column right
      {.c = 6, .r = 2, .attribute = 7},  // beside the top row: no shadow
      {.c = 3, .r = 3, .attribute = 0x1f},
  };
  for (const auto& c : cases) EXPECT_EQ(attr(c.c, c.r), c.attribute) << c.c << "," << c.r;
  // Hiding the window must also lift its shadow from the background.
  win_hide(0);
  EXPECT_EQ(attr(3, 5), 7);
  EXPECT_EQ(ch(3, 3), 176);
}

TEST_F(WindowTest, ShadowOfAHighPriorityValueRedrawsTheWindowBelowDimmed) {
  // Priorities far beyond the window count: they must not act as indexes.
  WindowRecord below = plain(0, 0, 20, 10, 200), top = plain(2, 2, 5, 3, 100, WIN_SHADOW);
  below.fill = '.';
  below.text_attribute = 0x0f;
  win_open(3, below);
  win_open(7, top);
  EXPECT_EQ(ch(3, 5), '.');
  // 0x0f without bit 3 is 0x07: a shadowed window cell keeps its character and loses brightness,
  // while the background's 7 turns into 8.
  EXPECT_EQ(attr(3, 5), 0x07);  // bright bit dropped
  EXPECT_EQ(attr(10, 8), 0x0f);
}

TEST_F(WindowTest, BordersAndTitleWithTab) {
  win_open(0, plain(0, 0, 20, 3, 0, ALL_BORDERS));
  // The tab splits the title: the first part sits at the left, the second is aligned right, each
  // between its own brackets. "Right" ends at column 19, so its closing bracket takes column 20,
  // the last interior one.
  EXPECT_EQ(win_set_title(0, "%s\t%s", "Left", "Right"), 1);
  EXPECT_EQ(ch(0, 0), 218);
  EXPECT_EQ(ch(21, 0), 191);
  EXPECT_EQ(ch(0, 4), 192);
  EXPECT_EQ(ch(21, 4), 217);
  EXPECT_EQ(ch(0, 2), 179);
  EXPECT_EQ(ch(1, 0), 196);  // first interior column
  EXPECT_EQ(ch(2, 0), 174);
  EXPECT_EQ(row_text(3, 0, 4), "Left");
  EXPECT_EQ(ch(7, 0), 175);
  EXPECT_EQ(attr(3, 0), 0x1a);
  EXPECT_EQ(ch(20, 0), 175);  // last interior column
  EXPECT_EQ(row_text(15, 0, 5), "Right");
  EXPECT_EQ(ch(14, 0), 174);
  // Returns the interior's origin: the outer x of 0 plus one border column.
  EXPECT_EQ(win_get_x(0), 1u);
  EXPECT_EQ(win_get_y(0), 1u);
}

TEST_F(WindowTest, TitleLongerThanTheScreenIsCut) {
  win_open(0, plain(0, 0, 10, 2, 0, WIN_BORDER_TOP));
  std::string huge(500, 'T');
  win_set_title(0, "%s", huge.c_str());
  // With no side borders the interior is columns 0-9. Brackets at 1 and 9 leave seven cells for
  // text, and column 10 must still show the background.
  EXPECT_EQ(ch(1, 0), 174);
  EXPECT_EQ(ch(9, 0), 175);  // the bracket closes in the last interior column
  EXPECT_EQ(ch(10, 0), 176);
  EXPECT_EQ(win_set_title(0, "x"), 1);
  WindowRecord no_top = plain(30, 0, 10, 2, 1);
  win_open(1, no_top);
  // A window without a top border has nowhere to show a title, so setting one reports 0.
  EXPECT_EQ(win_set_title(1, "x"), 0);
}

TEST_F(WindowTest, WrappingOutputAndScrolling) {
  win_open(0, plain(0, 0, 40, 3, 0));
  std::string text(85, 'x');
  for (int i = 0; i < 85; ++i) text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
  // 85 characters on lines of 40 fill two rows and put five on the third, which leaves the cursor
  // at (5, 2).
  EXPECT_EQ(win_printf(0, "%s", text.c_str()), 85);
  EXPECT_EQ(row_text(0, 0, 40), text.substr(0, 40));
  EXPECT_EQ(row_text(0, 2, 5), text.substr(80, 5));
  EXPECT_EQ(win_get_cursor_x(0), 5u);
  EXPECT_EQ(win_get_cursor_y(0), 2u);
  // Columns 5 to 39 take exactly these 35 characters. Filling the last cell scrolls at once,
  // without waiting for another character, so the bottom row is blank again.
  win_printf(0, "%s", std::string(35, 'z').c_str());  // fills the last line: scrolls
  EXPECT_EQ(row_text(0, 0, 40), text.substr(40, 40));
  EXPECT_EQ(row_text(0, 1, 5), text.substr(80, 5));
  EXPECT_EQ(row_text(0, 2, 40), std::string(40, ' '));
  EXPECT_EQ(win_get_cursor_y(0), 2u);
}

TEST_F(WindowTest, ControlCharacters) {
  win_open(0, plain(0, 0, 20, 3, 0));
  struct Case {
    const char* text;
    uint32_t x, y;
  } cases[] = {
      {.text = "ab\tc", .x = 9, .y = 0},
      {.text = "\t", .x = 8, .y = 0},
      {.text = "abc\b\b", .x = 1, .y = 0},
      {.text = "abc\rd", .x = 1, .y = 0},
      {.text = "abc\nd", .x = 1, .y = 1},
      {.text = "\x01\x02", .x = 0, .y = 0},
  };
  for (const auto& c : cases) {
    win_set_cursor(0, 0, 0);
    win_printf(0, "%s", c.text);
    EXPECT_EQ(win_get_cursor_x(0), c.x) << c.text;
    EXPECT_EQ(win_get_cursor_y(0), c.y) << c.text;
  }
}

TEST_F(WindowTest, PrintLongerThanTheSharedBufferIsCut) {
  win_open(0, plain(0, 0, 40, 20, 0));
  std::string text(1000, 'q');
  // The return value is the length after cutting, one below the buffer size because of the
  // terminating zero.
  EXPECT_EQ(win_printf(0, "%s", text.c_str()), WIN_PRINT_BUFFER - 1);
}

TEST_F(WindowTest, CursorBlockAndOnlyChangedCellsWritten) {
  win_open(0, plain(0, 0, 10, 2, 0, WIN_CURSOR));
  EXPECT_EQ(ch(0, 0), 219);
  EXPECT_EQ(attr(0, 0), 15);
  win_putc(0, 'k');
  EXPECT_EQ(ch(0, 0), 'k');
  EXPECT_EQ(ch(1, 0), 219);
  // Only cells whose content differs are written, so showing an unchanged window costs none. After
  // win_invalidate_screen all 2000 cells count as changed.
  long before = text_screen_write_count();
  win_show(0);  // nothing changes on screen
  EXPECT_EQ(text_screen_write_count(), before);
  win_invalidate_screen();
  win_show(0);
  EXPECT_EQ(text_screen_write_count() - before, 80 * 25);
  win_show_cursor(0, 0);
  EXPECT_EQ(ch(1, 0), ' ');
}

TEST_F(WindowTest, GeometryChanges) {
  win_open(0, plain(0, 0, 10, 2, 0, ALL_BORDERS));
  win_move(0, 5, 5);
  EXPECT_EQ(ch(0, 0), 176);
  EXPECT_EQ(ch(5, 5), 218);
  // The bottom border moves to row 5 + 1 + 4 = 10; likewise the next call puts the right border at
  // column 5 + 1 + 3 = 9.
  win_set_h(0, 4);
  EXPECT_EQ(ch(5, 10), 192);
  win_set_w(0, 3);
  EXPECT_EQ(ch(9, 5), 191);
  // 78 plus 3 interior and 2 border columns is 83, beyond 80, so the window keeps its place and
  // interior x stays 6.
  win_move(0, 78, 0);  // would leave the screen: refused
  EXPECT_EQ(win_get_x(0), 6u);
  win_close(0);
  EXPECT_EQ(win_is_open(0), 0);
  EXPECT_EQ(ch(5, 5), 176);
  // An index out of range is answered with 0 here, whereas win_putc stops the program on one.
  EXPECT_EQ(win_is_open(99), 0);
}

// Returning 0 from this callback keeps the window open.
int refuse_close(int, WindowRecord*) { return 0; }

TEST_F(WindowTest, CloseCallbackMayRefuse) {
  WindowRecord r = plain(0, 0, 5, 1, 0);
  r.on_close = refuse_close;
  win_open(0, r);
  win_close(0);
  EXPECT_EQ(win_is_open(0), 1);
}

using WindowDeathTest = WindowTest;

TEST_F(WindowDeathTest, StopsOnBadIndexAndOversizedWindows) {
  // This style runs the test binary again for each death check, so the child starts from a clean
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(win_putc(32, 'x'), "idx < 32");
  // 75 + 5 + 1 is 81, one too many. The expected text is a regular expression, hence the escaped
  // brackets and plus signs. In the wrapping case below, 10 + 0xfffffff8 comes to 2 in 32 bits and
  // would look small enough.
  EXPECT_DEATH(win_open(0, plain(75, 0, 5, 1, 0, WIN_BORDER_LEFT)), "\\(psWin->x \\+ psWin->w \\+ xadd\\) <= screen_w");
  // A size that would wrap the unsigned sum must still be caught.
  EXPECT_DEATH(win_open(0, plain(10, 0, 0xfffffff8u, 1, 0)), "screen_w");
  EXPECT_DEATH(win_open(0, plain(0, 20, 5, 5, 0, WIN_BORDER_TOP)), "\\(psWin->y \\+ psWin->h \\+ yadd\\) <= screen_h");
  // Shuts the engine down so the next call meets no window table. TearDown then calls
  // win_exit_engine a second time, so it has to accept being called twice.
  win_exit_engine();
  EXPECT_DEATH(win_get_w(0), "p_windows");
}

}  // namespace
