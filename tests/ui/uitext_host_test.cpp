/*
 * Draws interface text, boxes, menus and message windows on a small screen and compares the
 * resulting pixels with positions worked out by hand. A drawing test builds its UiCanvas first,
 * because the Machine fields read afterwards, such as the glyph set and the view's size, belong to
 * that canvas. The call under test then runs, and pen, ui_pen or text_at reads back what landed.
 * Cases sharing one canvas clear it in between, so an earlier picture cannot satisfy a later
 * check. The last tests group draws in a UiPicture and check when an unchanged picture is skipped
 * and when it is redrawn whole.
 */
#include "ui/uitext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "osd.h"
#include "video/graphics_decode.h"
#include "support/host/ui_canvas.h"
#include "ui/uifont.h"

namespace {

TEST(UiFont, CellSizeFollowsTheViewAndThePixelShape) {
  struct Case {
    int view_width, view_height;
    uint32_t flags;
    int cell_width, cell_height;
  } cases[] = {
      {.view_width = 304, .view_height = 224, .flags = 0, .cell_width = 6, .cell_height = 8},
      {.view_width = 419, .view_height = 600, .flags = 0, .cell_width = 6, .cell_height = 8},
      {.view_width = 420, .view_height = 420, .flags = 0, .cell_width = 12, .cell_height = 16},
      {.view_width = 640, .view_height = 480, .flags = VIDEO_PIXEL_ASPECT_RATIO_1_2, .cell_width = 12, .cell_height = 8},
  };
  // A tall view is not enough to double the cell: 419 x 600 keeps 6 x 8, while 420 x 420 gets 12 x
  // 16. With the 1:2 pixel flag, 640 x 480 doubles in width alone and gives 12 x 8.
  for (const Case& c : cases) {
    UiCanvas canvas(c.view_width, c.view_height, 0, 0, c.view_width, c.view_height, 8, c.flags);
    ASSERT_NE(Machine->ui_glyphs, nullptr);
    EXPECT_EQ(Machine->ui_glyph_width, c.cell_width) << c.view_width << "x" << c.view_height;
    EXPECT_EQ(Machine->ui_glyph_height, c.cell_height) << c.view_width << "x" << c.view_height;
    EXPECT_EQ(Machine->ui_glyphs->element_count, 128);
    EXPECT_EQ(Machine->ui_glyphs->color_code_count, 2);
  }
}

TEST(UiFont, PrintablesAndSymbolsHaveArtAndStayInSixColumns) {
  const auto font = ui_font_data();
  // A glyph is 8 consecutive bytes, one for each row, so 'A' (65) starts at byte 520. Blank means
  // that those 8 bytes are zero.
  auto blank = [&](int code) {
    for (int row = 0; row < 8; ++row)
      if (font[static_cast<size_t>(code * 8 + row)]) return false;
    return true;
  };
  for (int code = 0; code < UI_FONT_GLYPHS; ++code) {
    // The two low bits of a row byte are the columns past the sixth. A bit set there would fall
    // outside the 6-pixel cell.
    for (int row = 0; row < 8; ++row) EXPECT_EQ(font[static_cast<size_t>(code * 8 + row)] & 3, 0) << code;
    if (code < 0x0a) { EXPECT_TRUE(blank(code)) << code; }
    if (code > 0x20 && code < 0x7f) { EXPECT_FALSE(blank(code)) << code; }
  }
  for (int code : {0x0c, 0x10, 0x11, 0x18, 0x19, 0x1a, 0x1b}) EXPECT_FALSE(blank(code)) << code;
  EXPECT_TRUE(blank(' '));
}

TEST(UiText, ItemsWrapBeforeAWordThatDoesNotFit) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  const std::string row49(49, 'A');   // 294 pixels
  // The expected text is the piece looked for at (x, y), not the whole string. A second line
  // stands 9 pixels down, one more than the glyph's height, and a newline returns to the item's
  // own x, so "B" lands at 12 and not at 0.
  struct Case {
    std::string text;
    int item_x;
    std::string expect;
    int x, y;
  } cases[] = {
      {.text = "AB CD", .item_x = 0, .expect = "CD", .x = 18, .y = 0},
      {.text = "A\nB", .item_x = 12, .expect = "B", .x = 12, .y = 9},
      {.text = row49 + " BB", .item_x = 0, .expect = "BB", .x = 0, .y = 9},       // 294 + 6 + 12 > 304
      {.text = std::string(48, 'A') + " B", .item_x = 0, .expect = " B", .x = 288, .y = 0},  // just fits
      {.text = " " + std::string(60, 'W'), .item_x = 0, .expect = " WW", .x = 0, .y = 0},  // space at the start
      {.text = "\x8c", .item_x = 0, .expect = "\x0c", .x = 0, .y = 0},            // codes wrap at 128
  };
  // With 48 letters the row ends at 288 + 6 + 6 = 300, inside 304, so its space is drawn. A space
  // that opens the item does not become a break, although the 60 letters after it cannot fit;
  // otherwise " WW" would not be found on the first row. Code 0x8c less 128 is 0x0c.
  for (const Case& c : cases) {
    canvas.clear();
    // The item with a null text ends the list, so it has to stay last.
    const UiTextItem items[] = {{.text = c.text.c_str(), .color = 0, .x = c.item_x, .y = 0},
                                {.text = nullptr, .color = 0, .x = 0, .y = 0}};
    ui_draw_text_items(items, 0, 0);
    EXPECT_TRUE(canvas.text_at(c.expect, c.x, c.y)) << c.text;
  }
  // The space that became a break is not drawn.
  canvas.clear();
  const std::string wrapped = row49 + " BB";
  const UiTextItem items[] = {{.text = wrapped.c_str(), .color = 1, .x = 0, .y = 0},
                              {.text = nullptr, .color = 0, .x = 0, .y = 0}};
  ui_draw_text_items(items, 0, 0);
  // The 49 letters end at pixel 293, so x = 295 lies in the cell from 294 to 299 that a drawn
  // space would have taken.
  EXPECT_EQ(canvas.ui_pen(295, 3), UI_CANVAS_UNTOUCHED);
  EXPECT_TRUE(canvas.text_at("BB", 0, 9, 1));
}

TEST(UiText, BoxesStayInsideTheViewAndFollowTheOrientation) {
  // The box is given in view coordinates. In the first row 10 + 8 gives left 18, and 18 + 30 - 1
  // gives right 47. A box that reaches past the view is cut to it and still has a border on the
  // cut edge: x = 290 with width 100 runs from 298 to 311, the view's last column.
  struct Case {
    uint32_t orientation;
    int x, y, width, height;
    int left, top, right, bottom;   // bitmap coordinates of the border
  } cases[] = {
      {.orientation = 0, .x = 10, .y = 20, .width = 30, .height = 40, .left = 18, .top = 20, .right = 47, .bottom = 59},
      {.orientation = 0, .x = -5, .y = -5, .width = 500, .height = 500, .left = 8, .top = 0, .right = 311, .bottom = 223},
      {.orientation = 0, .x = 290, .y = 200, .width = 100, .height = 100, .left = 298, .top = 200, .right = 311, .bottom = 223},
      {.orientation = ORIENTATION_FLIP_X, .x = 0, .y = 0, .width = 20, .height = 10, .left = 300, .top = 0, .right = 319, .bottom = 9},
  };
  for (const Case& c : cases) {
    // A 320-pixel bitmap of which 304 are shown, from x = 8.
    UiCanvas canvas(320, 224, 8, 0, 304, 224, 8, 0, c.orientation);
    // The mirrored case expects the box at the very edge of the bitmap, 319 - 19 = 300 to 319.
    // With the offset left at 8 it would land on 292 to 311 instead.
    if (c.orientation & ORIENTATION_FLIP_X) Machine->ui_view_left = 0;
    ui_draw_box(c.x, c.y, c.width, c.height);
    const char* what = c.orientation ? "flipped" : "plain";
    EXPECT_EQ(canvas.pen(c.left, c.top), UI_CANVAS_WHITE) << what << c.x;
    EXPECT_EQ(canvas.pen(c.right, c.bottom), UI_CANVAS_WHITE) << what << c.x;
    EXPECT_EQ(canvas.pen(c.left + 1, c.top + 1), UI_CANVAS_BLACK) << what << c.x;
    // In the mirrored case right + 1 is 320, one past the bitmap, so this check needs pen to
    // answer UI_CANVAS_UNTOUCHED there too.
    EXPECT_EQ(canvas.pen(c.right + 1, c.bottom), UI_CANVAS_UNTOUCHED) << what << c.x;
    EXPECT_EQ(canvas.pen(c.left - 1, c.top), UI_CANVAS_UNTOUCHED) << what << c.x;
  }
}

TEST(UiText, LongMenusScrollAroundTheSelection) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  std::vector<std::string> names;
  // The leading zero gives the names from 0 to 29 the same 7 glyphs, 42 pixels, so they share one
  // left edge at (304 - 42) / 2 = 131.
  for (int i = 0; i < 30; ++i) names.push_back("Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  std::vector<const char*> items;
  // The pointers are taken once names is complete. A later push_back could move the strings and
  // leave these pointers dangling.
  for (const std::string& n : names) items.push_back(n.c_str());
  items.push_back(nullptr);
  // 17 lines of 12 pixels in a box of 208 from y = 8; items centred at 131.
  auto line_y = [](int line) { return 8 + ((3 * line + 1) * 8) / 2; };
  const std::string up(1, UI_GLYPH_ARROW_UP), down(1, UI_GLYPH_ARROW_DOWN);
  struct Case {
    int selected;
    int first_item;      // on the first text line
    int first_line;      // 0, or 1 below an arrow up
    bool arrow_down;
  } cases[] = {
      {.selected = 0, .first_item = 0, .first_line = 0, .arrow_down = true},
      {.selected = 29, .first_item = 14, .first_line = 1, .arrow_down = false},
      {.selected = 15, .first_item = 8, .first_line = 1, .arrow_down = true},
  };
  for (const Case& c : cases) {
    canvas.clear();
    ui_menu_draw(items.data(), nullptr, nullptr, c.selected, 0);
    // An arrow is a single glyph, centred by itself at (304 - 6) / 2 = 149, and it takes a whole
    // line away from the items.
    if (c.first_line == 1) { EXPECT_TRUE(canvas.text_at(up, 149, line_y(0))) << c.selected; }
    const int last_text_line = c.arrow_down ? 15 : 16;
    for (int line = c.first_line; line <= last_text_line; ++line)
      EXPECT_TRUE(canvas.text_at(names[static_cast<size_t>(c.first_item + line - c.first_line)], 131, line_y(line)))
          << "selected " << c.selected << " line " << line;
    if (c.arrow_down) { EXPECT_TRUE(canvas.text_at(down, 149, line_y(16))) << c.selected; }
    // The selection's markers.
    const int y = line_y(c.selected - (c.first_item - c.first_line));
    // The markers take the cells on both sides of the name: 131 - 6 = 125 and 131 + 42 = 173.
    EXPECT_TRUE(canvas.text_at(std::string(1, UI_GLYPH_ARROW_RIGHT), 125, y)) << c.selected;
    EXPECT_TRUE(canvas.text_at(std::string(1, UI_GLYPH_ARROW_LEFT), 173, y)) << c.selected;
  }
}

TEST(UiText, MenuSubItemsShowTheirHighlightAndArrows) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  const char* items[] = {"Coin", "Lives", "Return to Main Menu", nullptr};
  // The three arrays run in parallel. A null here leaves the return line without a value, while
  // the null in items ends the menu.
  const char* subs[] = {"1C1C", "3", nullptr};
  const uint8_t lit[] = {1, 0, 0};
  ui_menu_draw(items, subs, lit, 0, 3);
  // "Coin" and "1C1C" make 9 characters, the return line 19: 22 wide.
  const int width = 22, left = (304 - width * 6) / 2, upper = (224 - ((3 * 3 + 1) * 8) / 2) / 2;
  // The left edge is (304 - 132) / 2 = 86 and the upper edge (224 - 40) / 2 = 92, so the first
  // line's glyphs start at y = 96.
  const int y0 = upper + 4;
  EXPECT_TRUE(canvas.text_at("Coin", left + 9, y0));
  // Values are aligned on the right: "1C1C" starts at 185 and "3" at 203, and both end at 209. The
  // first is looked for in colour 1 because its entry in lit is set.
  EXPECT_TRUE(canvas.text_at("1C1C", left + (width - 1 - 4) * 6 - 3, y0, 1));
  EXPECT_TRUE(canvas.text_at("3", left + (width - 1 - 1) * 6 - 3, y0 + 12, 0));
  // The 3 passed to ui_menu_draw brings up both triangles beside the selected value. The left one
  // fills 178 to 183, a pixel short of the value at 185, and the right one starts at 209, where
  // the value ends.
  EXPECT_TRUE(canvas.text_at(std::string(1, UI_GLYPH_TRIANGLE_LEFT), left + (width - 4 - 2) * 6 - 3 - 1, y0));
  EXPECT_TRUE(canvas.text_at(std::string(1, UI_GLYPH_TRIANGLE_RIGHT), left + (width - 1) * 6 - 3, y0));
}

TEST(UiText, MessageWindowsWrapAndCentreTabbedLines) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  // 49 characters a line at most.
  const std::string text = std::string(30, 'a') + " " + std::string(30, 'b') + "\n\tCentred\nleft";
  // The first 61 characters exceed a line, so the break falls on the space and the space is lost.
  // Text starts 3 pixels in and 4 down from the box's corner, and lines are 12 pixels apart.
  ui_message_window(text.c_str());
  // Longest line 30: box 186 wide from 59; 4 lines, box 52 high from 86.
  EXPECT_TRUE(canvas.text_at(std::string(30, 'a'), 62, 90));
  EXPECT_TRUE(canvas.text_at(std::string(30, 'b'), 62, 102));
  // The leading tab centres this line at 131, while the untabbed lines around it keep to the left
  // edge at 62.
  EXPECT_TRUE(canvas.text_at("Centred", (304 - 7 * 6) / 2, 114));
  EXPECT_TRUE(canvas.text_at("left", 62, 126));
  EXPECT_EQ(canvas.ui_pen(59, 86), UI_CANVAS_WHITE);
  EXPECT_EQ(canvas.ui_pen(59 + 185, 86 + 51), UI_CANVAS_WHITE);
}

TEST(UiText, MessageWindowBreaksLongWordsAndBoundsItsBuffer) {
  {
    UiCanvas canvas(304, 224, 0, 0, 304, 224);
    ui_message_window(std::string(60, 'x').c_str());   // no space: cut at 49
    const int upper = (224 - ((3 * 2 + 1) * 8) / 2) / 2;
    // The box is one glyph wider than the longest line, 50 * 6 = 300, so the text starts at 2 + 3
    // = 5. Two lines make the box 28 high, which puts them at 102 and 114.
    EXPECT_TRUE(canvas.text_at(std::string(49, 'x'), (304 - 50 * 6) / 2 + 3, upper + 4));
    EXPECT_TRUE(canvas.text_at(std::string(11, 'x'), (304 - 50 * 6) / 2 + 3, upper + 16));
  }
  // A wide, flat view lets the wrapped text outgrow the work buffer: it is
  // cut, never written past.
  UiCanvas canvas(3000, 400, 0, 0, 3000, 400);
  std::string text;
  // Forty lines of 400 letters and a newline come to 16040 characters. The test asks that the call
  // return, not for a particular picture.
  for (int i = 0; i < 40; ++i) text += std::string(400, static_cast<char>('a' + i % 26)) + "\n";
  ui_message_window(text.c_str());
  SUCCEED();
}

TEST(UiText, StringsDrawWithoutWrapping) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  // Wrapping would have moved "100%" down, since it would end at 250 + 60 = 310, past 304. Here
  // "Speed 10" stays on one row and ends at 298.
  ui_draw_string("Speed 100%", 250, 0);
  EXPECT_TRUE(canvas.text_at("Speed 10", 250, 0));
}

}  // namespace

namespace {

// The screen bitmap's pens, row by row.
std::vector<int> bitmap_pens(const UiCanvas& canvas) {
  // Pixel (x, y) is found at y * width + x. Code that indexes the result relies on this order.
  std::vector<int> pens;
  for (int y = 0; y < canvas.screen()->height; ++y)
    for (int x = 0; x < canvas.screen()->width; ++x) pens.push_back(canvas.pen(x, y));
  return pens;
}

// A box is drawn as rows, in every orientation where the pixels of its
// UI rectangle land one by one: view offset added, x and y exchanged, then
// mirrored across the bitmap.
TEST(UiText, BoxesLandWhereTheirPixelsMapInEveryOrientation) {
  // The sides differ so that a mirror using the wrong one shows up. The box ends at view column 20
  // and row 13, well inside the 30 x 30 view, so nothing is clipped.
  constexpr int W = 40, H = 36, LEFT = 3, TOP = 2, VIEW = 30;
  constexpr int X = 4, Y = 5, BOX_WIDTH = 17, BOX_HEIGHT = 9;
  for (const int depth : {8, 16})
    for (uint32_t orientation = 0; orientation < 8; ++orientation) {
      UiCanvas canvas(W, H, LEFT, TOP, VIEW, VIEW, depth, 0, orientation);
      std::vector<int> expected(W * H, UI_CANVAS_UNTOUCHED);
      for (int uy = Y; uy < Y + BOX_HEIGHT; ++uy)
        for (int ux = X; ux < X + BOX_WIDTH; ++ux) {
          int px = ux + LEFT, py = uy + TOP;
          // The exchange has to come before the mirroring. The box's corner (20, 13) becomes (23,
          // 15) with the offset, then (15, 23), and with FLIP_X (24, 23). Mirroring first would
          // give (15, 16).
          if (orientation & ORIENTATION_SWAP_XY) std::swap(px, py);
          if (orientation & ORIENTATION_FLIP_X) px = W - 1 - px;
          if (orientation & ORIENTATION_FLIP_Y) py = H - 1 - py;
          const bool border = ux == X || uy == Y || ux == X + BOX_WIDTH - 1 || uy == Y + BOX_HEIGHT - 1;
          expected[size_t(py * W + px)] = border ? UI_CANVAS_WHITE : UI_CANVAS_BLACK;
        }
      ui_draw_box(X, Y, BOX_WIDTH, BOX_HEIGHT);
      EXPECT_EQ(bitmap_pens(canvas), expected) << depth << "-bit, orientation " << orientation;
    }
}

// A waiting screen: a box over the view and a message window on it, one
// picture as the game-information screen draws it.
void waiting_screen_draw() {
  // The object lives until the function returns, so both draws below fall within one picture.
  UiPicture picture;
  ui_draw_box(0, 0, Machine->ui_view_width, Machine->ui_view_height);
  ui_message_window("A wait");
}
// Where its text stands: a 7-glyph box of one line, centred on 304 x 224.
constexpr int WAIT_TEXT_X = (304 - 42) / 2 + 3, WAIT_TEXT_Y = (224 - 16) / 2 + 4;

// Drawn again unchanged, it draws nothing: a change of the font's art, which
// only a drawing would show, stays unseen until the screen's pixels change.
TEST(UiText, AScreenThatHasNotChangedIsNotDrawnAgain) {
  for (const int depth : {8, 16}) {
    UiCanvas canvas(304, 224, 0, 0, 304, 224, depth);
    waiting_screen_draw();
    // The constants work out to (134, 108).
    ASSERT_TRUE(canvas.text_at("A wait", WAIT_TEXT_X, WAIT_TEXT_Y)) << depth;
    const std::vector<int> shown = bitmap_pens(canvas);
    PixelBitmap& art = *Machine->ui_glyphs->pixels;
    // The glyphs are stacked in one bitmap, 8 rows apiece, so 'A' starts at row 520. Filling its 6
    // x 8 cell makes the next real drawing recognisable.
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 6; ++column) art.rows['A' * 8 + row][column] = 1;
    for (int frame = 0; frame < 3; ++frame) waiting_screen_draw();
    EXPECT_EQ(bitmap_pens(canvas), shown) << depth;
    canvas.screen()->rows[0][0] = 0;   // the game drew a pixel under it
    waiting_screen_draw();
    // One changed pixel at the corner has the whole picture redrawn: the filled 'A' appears, the
    // other letters still match, and the box's border is white again at (0, 0).
    EXPECT_FALSE(canvas.text_at("A", WAIT_TEXT_X, WAIT_TEXT_Y)) << depth;
    EXPECT_TRUE(canvas.text_at(" wait", WAIT_TEXT_X + 6, WAIT_TEXT_Y)) << depth;
    EXPECT_EQ(canvas.pen(0, 0), UI_CANVAS_WHITE) << depth;
  }
}

// Whatever changes what a waiting screen shows has it drawn again, whole.
TEST(UiText, AWaitingScreenIsDrawnAgainWhenWhatItShowsChanged) {
  // The bitmap is wider than the 304-pixel view so that the panned view, 8 to 311, still fits.
  // Nothing clears columns 0 to 7 then, so they keep the first picture's pens.
  constexpr int W = 320, H = 224;
  // Both members are plain function pointers, so the lambdas cannot capture. They can still use W
  // because it is a constant expression.
  struct Case {
    const char* what;
    void (*change)();
    // The pen expected at (x, y) from the first picture's pens.
    int (*expected)(const std::vector<int>& first, int x, int y);
  } cases[] = {
      {"a game pixel under it", [] { Machine->screen->rows[100][100] = 7; },
       [](const std::vector<int>& first, int x, int y) { return first[size_t(y * W + x)]; }},
      {"the speed text over it", [] { ui_draw_string("fskp 0 100%", 230, 0); },
       [](const std::vector<int>& first, int x, int y) { return first[size_t(y * W + x)]; }},
      {"a pop-up box over it", [] { ui_draw_box(100, 190, 80, 16); },
       [](const std::vector<int>& first, int x, int y) { return first[size_t(y * W + x)]; }},
      {"the bitmap wiped", [] { osd_bitmap_wipe(Machine->screen); },
       [](const std::vector<int>& first, int x, int y) { return first[size_t(y * W + x)]; }},
      {"its colours changed",
       [] {
         // Entries 0 and 3 hold the black pen and 1 and 2 the white one, as the second colour code
         // is the first reversed. Black therefore becomes 5 and white 6.
         Machine->ui_glyphs->color_lookup[0] = Machine->ui_glyphs->color_lookup[3] = 5;
         Machine->ui_glyphs->color_lookup[1] = Machine->ui_glyphs->color_lookup[2] = 6;
       },
       [](const std::vector<int>& first, int x, int y) {
         const int pen = first[size_t(y * W + x)];
         return pen == UI_CANVAS_BLACK ? 5 : pen == UI_CANVAS_WHITE ? 6 : pen;
       }},
      {"the view panned", [] { Machine->ui_view_left = 8; },
       [](const std::vector<int>& first, int x, int y) { return first[size_t(y * W + (x >= 8 ? x - 8 : x))]; }},
  };
  for (const Case& c : cases) {
    UiCanvas canvas(W, H, 0, 0, 304, 224);
    waiting_screen_draw();
    const std::vector<int> first = bitmap_pens(canvas);
    // This second drawing settles the screen as unchanged, so the third has to notice the change
    // itself.
    waiting_screen_draw();
    c.change();
    waiting_screen_draw();
    const std::vector<int> now = bitmap_pens(canvas);
    // Mismatches are counted so that a failure gives one message and not up to 71680.
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) wrong += now[size_t(y * W + x)] != c.expected(first, x, y);
    EXPECT_EQ(wrong, 0) << c.what;
  }
}

// A wipe inside a picture wipes what the picture drew before it.
TEST(UiText, AWipeInsideAPictureClearsWhatWasDrawnBeforeIt) {
  UiCanvas canvas(304, 224, 0, 0, 304, 224);
  const UiTextItem items[] = {{.text = "After", .color = 0, .x = 50, .y = 50},
                              {.text = nullptr, .color = 0, .x = 0, .y = 0}};
  // The second pass repeats an identical picture, which must leave the same result whether or not
  // it is drawn.
  for (int frame = 0; frame < 2; ++frame) {
    UiPicture picture;
    ui_draw_box(0, 0, 304, 224);
    // The 1 asks for the bitmap to be wiped before the text. Both points checked below were
    // covered by the box, (0, 0) by its border and (20, 20) by its inside.
    ui_draw_text_items(items, 1, 0);
  }
  EXPECT_EQ(canvas.pen(0, 0), UI_CANVAS_UNTOUCHED);
  EXPECT_EQ(canvas.pen(20, 20), UI_CANVAS_UNTOUCHED);
  EXPECT_TRUE(canvas.text_at("After", 50, 50));
}

}  // namespace
