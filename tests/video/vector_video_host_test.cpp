/*
 * Draws vector lists on a small bitmap and checks the pixels, dirty cells and recorded entries,
 * along with the gamma setting and its rebuild hook. A drawing test starts the video, resets the
 * list, adds points in 16.16 coordinates and then draws the frame; a point with intensity 0 moves
 * the beam without drawing. Plain lines are compared with an independent line routine. Options,
 * display state and gamma are global, so the fixture sets them before each test and puts back the
 * options and the screen pointer afterwards.
 */
#include "video/vector_video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "driver.h"
#include "host/colors.h"
#include "host/display.h"
#include "host/options.h"
#include "support/machine_sandbox.h"

namespace {

// The rebuild hook is a bare function pointer with no context, so its calls are recorded in a
// global.
std::vector<float> rebuilds;
void record_rebuild(float gamma) { rebuilds.push_back(gamma); }

TEST(VectorGamma, SetKeepsTheValueAndRebuildsTheTables) {
  EXPECT_EQ(vector_gamma_get(), 1.0f) << "the gamma before any change";
  rebuilds.clear();
  vector_gamma_rebuild_install(record_rebuild);
  struct Case {
    float value;
    float kept;
    bool rebuilt;
  };
  // Cases run in order: a refused value leaves the last accepted one, which is why 0.0 and the
  // three after it expect 0.5. Zero, negative, NaN and infinite values are refused without a
  // rebuild.
  const Case cases[] = {
      {1.5f, 1.5f, true},
      {0.5f, 0.5f, true},
      {0.0f, 0.5f, false},
      {-2.0f, 0.5f, false},
      {std::numeric_limits<float>::quiet_NaN(), 0.5f, false},
      {std::numeric_limits<float>::infinity(), 0.5f, false},
      {2.25f, 2.25f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    rebuilds.clear();
    vector_gamma_set(c.value);
    EXPECT_EQ(vector_gamma_get(), c.kept);
    // Stops before rebuilds[0] is read from an empty vector.
    ASSERT_EQ(rebuilds.size(), c.rebuilt ? 1u : 0u);
    if (c.rebuilt) { EXPECT_EQ(rebuilds[0], c.kept); }
  }
  rebuilds.clear();
  // Without a hook the value must still be stored. Setting 1.0 also leaves later tests in this
  // process with the default.
  vector_gamma_rebuild_install(nullptr);
  vector_gamma_set(1.0f);
  EXPECT_TRUE(rebuilds.empty());
  EXPECT_EQ(vector_gamma_get(), 1.0f);
}

// Vector video on a 64 x 64 screen whose host pens are a grey ramp
// (pen p is (p, p, p)), with coordinates 1:1 (visible range 64, shift 16).
class VectorVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_options_ = options;
    saved_display_ = display_state.screen_bitmap;
    options.flicker = 0;
    options.antialias = 0;
    options.translucency = 0;
    // 1.0 in 16.16: a beam one pixel wide.
    options.beam = 0x10000;
    machine_.visible_rect = {.min_x = 0, .max_x = 64, .min_y = 0, .max_y = 64};
    machine_.color_count = 256;
    Machine->machine = &machine_;
    Machine->orientation = 0;
    // Pens and palette are both identity ramps, so a scaled colour can be read straight from the
    // bitmap as a number.
    for (int i = 0; i < 256; i++) pens_[i] = uint16_t(i);
    Machine->pens = pens_;
    screen_ = osd_bitmap_build(64, 64, 8);
    display_state.screen_bitmap = screen_;
    for (int p = 0; p < 256; p++)
      for (int c = 0; c < 3; c++) colors_state.hardware_palette_copy[p][c] = uint8_t(p);
    vector_gamma_set(1.0f);
    vector_shift_store(16);
  }
  void TearDown() override {
    vector_video_stop();
    display_state.cell_blitting = 0;
    display_state.cells_marked_now.clear();
    // The global pointer is put back before the bitmap it refers to is discarded.
    display_state.screen_bitmap = saved_display_;
    osd_bitmap_discard(screen_);
    options = saved_options_;
  }
  // A failed ASSERT in a helper leaves only the helper; the test body carries on.
  void start() { ASSERT_EQ(vector_video_start(), 0); }
  // The host's dirty cells over the whole screen.
  void watch_cells() {
    display_state.cell_blitting = 1;
    // Cell (cx, cy) is at cy * 256 + cx. Cells are 16 pixels wide and high, so the screen covers
    // just 4 x 4 of them.
    display_state.cells_marked_now.assign(256 * 16, 0);
    display_state.cell_grid_columns = 256;
    display_state.gfx_display_columns = 64;
    display_state.gfx_display_lines = 64;
    display_state.skipcolumns = display_state.skiplines = 0;
  }
  std::set<std::pair<int, int>> marked_cells() {
    std::set<std::pair<int, int>> cells;
    for (int cy = 0; cy < 4; cy++)
      for (int cx = 0; cx < 4; cx++)
        if (display_state.cells_marked_now[size_t(cy * 256 + cx)]) cells.insert({cx, cy});
    // Reading clears the marks, so each call reports only what was drawn since the last one.
    std::fill(display_state.cells_marked_now.begin(), display_state.cells_marked_now.end(), 0);
    return cells;
  }
  // A frame of lines through the given points (the first only moves the beam).
  void frame(const std::vector<std::pair<int, int>>& points, int color = 200) {
    // The list starts empty for each frame; erasing the previous frame is left to the video code
    // under test.
    vector_list_reset();
    for (size_t i = 0; i < points.size(); i++)
      vector_list_point(points[i].first << 16, points[i].second << 16, color, i ? 255 : 0);
    vector_frame_draw(screen_, 0);
  }

  MachineSandbox sandbox_;
  RunOptions saved_options_{};
  PixelBitmap* saved_display_ = nullptr;
  MachineDefinition machine_{};
  uint16_t pens_[256];
  PixelBitmap* screen_ = nullptr;
};

// Colour 200 at intensity 255: scaled by (252 + 1) / 256.
constexpr int kFullPen = 200 * 253 / 256;

// Bresenham with both end points, the error term starting at half the
// major difference.
std::set<std::pair<int, int>> reference_line(int x0, int y0, int x1, int y1) {
  // The longer axis advances on each step and the shorter one when err drops below zero. From (10,
  // 5) to (40, 20) err starts at 15: the first step leaves 0 and y stays, the second gives -15, so
  // y moves and err returns to 15. Equal deltas count as x-major, and equal end points give one
  // pixel.
  std::set<std::pair<int, int>> out;
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  const bool y_major = dx < dy;
  const int major = y_major ? dy : dx, minor = y_major ? dx : dy;
  int err = major / 2, x = x0, y = y0;
  out.insert({x, y});
  for (int i = 0; i < major; i++) {
    if (y_major) y += sy; else x += sx;
    err -= minor;
    if (err < 0) {
      if (y_major) x += sx; else y += sy;
      err += major;
    }
    out.insert({x, y});
  }
  return out;
}

std::set<std::pair<int, int>> drawn(const PixelBitmap* b) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++)
      if (b->rows[y][x]) out.insert({x, y});
  return out;
}

TEST_F(VectorVideoTest, PlainLinesMatchBresenhamAndRedrawErasesExactly) {
  start();
  struct Case {
    std::vector<std::pair<int, int>> points;
  };
  // The shapes cover x-major and y-major lines in several directions, an exact diagonal and a line
  // of zero length, which must still leave one dot.
  const Case frames[] = {
      {{{10, 5}, {40, 20}, {35, 60}, {2, 58}}},
      {{{63, 0}, {0, 63}, {0, 0}, {63, 1}}},
      {{{30, 30}, {30, 30}}},
  };
  screen_->rows[50][50] = 7;   // drawn by no frame: never erased
  for (const auto& f : frames) {
    frame(f.points);
    // Holds only this frame's pixels, so anything left over from the previous frame fails the
    // comparison.
    std::set<std::pair<int, int>> expected = {{50, 50}};
    for (size_t i = 1; i < f.points.size(); i++) {
      auto line = reference_line(f.points[i - 1].first, f.points[i - 1].second, f.points[i].first,
                                 f.points[i].second);
      expected.insert(line.begin(), line.end());
    }
    EXPECT_EQ(drawn(screen_), expected);
    // kFullPen is 200 * 253 / 256 = 197 after integer division.
    for (auto [x, y] : expected)
      if (x != 50 || y != 50) { EXPECT_EQ(screen_->rows[y][x], kFullPen) << x << "," << y; }
  }
  EXPECT_EQ(screen_->rows[50][50], 7);
}

TEST_F(VectorVideoTest, UnchangedFramesMarkNoCells) {
  start();
  watch_cells();
  const std::vector<std::pair<int, int>> lines = {{2, 2}, {20, 2}, {20, 40}, {60, 60}};
  frame(lines);
  // This call also clears the marks, so the identical second frame is judged alone.
  EXPECT_FALSE(marked_cells().empty());
  frame(lines);
  EXPECT_TRUE(marked_cells().empty());
  // Only the last line moves: its old cells and its new ones.
  std::vector<std::pair<int, int>> moved = lines;
  moved[3] = {20, 63};
  frame(moved);
  // The old line from (20, 40) to (60, 60) crosses cells (1, 2), (2, 2), (2, 3) and (3, 3); the
  // new one down to (20, 63) touches (1, 2) and (1, 3). The unmoved lines add none.
  const std::set<std::pair<int, int>> expected = {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
  EXPECT_EQ(marked_cells(), expected);
}

TEST_F(VectorVideoTest, IntensityZeroOnlyMovesTheBeam) {
  start();
  vector_list_reset();
  vector_list_point(5 << 16, 5 << 16, 200, 0);
  // The second dark move replaces the first, so the visible line begins at (40, 40).
  vector_list_point(40 << 16, 40 << 16, 200, 0);
  vector_list_point(40 << 16, 45 << 16, 200, 255);
  vector_frame_draw(screen_, 0);
  EXPECT_EQ(drawn(screen_), reference_line(40, 40, 40, 45));
  EXPECT_EQ(vector_list_entry(0)->arg1, vector_list_entry(0)->arg2) << "no pixels recorded";
}

// The gamma a run's adjuster chose ends with the run: the next run draws
// what the first drew.
TEST_F(VectorVideoTest, ASecondRunStartsFromTheFirstRunsGamma) {
  auto run = [&](float gamma) {
    // Cleared so that the sampled pixel comes from this run alone.
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) screen_->rows[y][x] = 0;
    start();
    // Zero means the run keeps the gamma it starts with. The change follows start(), as an
    // adjuster would make it during a run.
    if (gamma > 0) vector_gamma_set(gamma);
    vector_list_reset();
    vector_list_point(10 << 16, 10 << 16, 200, 0);
    vector_list_point(20 << 16, 10 << 16, 200, 128);
    vector_frame_draw(screen_, 0);
    // Halfway along the line from x 10 to 20, away from its ends.
    const int pen = screen_->rows[10][15];
    vector_video_stop();
    return pen;
  };
  const int first = run(0);
  EXPECT_NE(run(2.0f), first) << "the gamma changes the picture";
  EXPECT_EQ(vector_gamma_get(), 1.0f);
  EXPECT_EQ(run(0), first);
}

TEST_F(VectorVideoTest, AntialiasedOnePixelBeamCoversOneRowPerColumn) {
  options.antialias = 1;
  start();
  frame({{5, 10}, {30, 10}});
  for (int x = 0; x < 64; x++) {
    int rows = 0;
    // Adds one for each lit row, so the sum is the beam's thickness in this column.
    for (int y = 0; y < 64; y++) rows += screen_->rows[y][x] != 0;
    EXPECT_EQ(rows, (x >= 5 && x <= 30) ? 1 : 0) << x;
  }
  // The beam's edge at a whole pixel scales the pen once more, by full intensity.
  EXPECT_EQ(screen_->rows[10][17], kFullPen * 253 / 256);
}

TEST_F(VectorVideoTest, FlickerIsSeededAndZeroLeavesIntensities) {
  struct Case {
    int flicker;
  };
  for (const Case c : {Case{0}, Case{200}}) {
    SCOPED_TRACE(c.flicker);
    options.flicker = c.flicker;
    std::vector<int> runs[2];
    for (auto& run : runs) {
      // Starting again must also restart the flicker sequence; otherwise the second run would
      // carry on where the first stopped and differ.
      start();
      vector_list_reset();
      for (int i = 0; i < 50; i++) vector_list_point(0, 0, 1, 100);
      for (int i = 0; i < 50; i++) run.push_back(vector_list_entry(i)->intensity);
      vector_video_stop();
    }
    EXPECT_EQ(runs[0], runs[1]);
    const bool all_100 = std::all_of(runs[0].begin(), runs[0].end(), [](int v) { return v == 100; });
    // With flicker 0 every intensity stays at 100; with 200 at least one of the fifty must change.
    EXPECT_EQ(all_100, c.flicker == 0);
  }
}

TEST_F(VectorVideoTest, ListOverflowReplacesTheLastEntry) {
  start();
  vector_list_reset();
  // One point more than the capacity. The count stays at capacity minus one, while the final slot
  // holds the newest point, whose x equals VECTOR_LIST_SIZE.
  for (int i = 0; i < VECTOR_LIST_SIZE + 1; i++) vector_list_point(i, 0, 1, 1);
  EXPECT_EQ(vector_list_count(), VECTOR_LIST_SIZE - 1);
  EXPECT_EQ(vector_list_entry(VECTOR_LIST_SIZE - 1)->x, VECTOR_LIST_SIZE);
  EXPECT_NE(sandbox_.log_text().find("*** Warning! Vector list overflow!\n"), std::string::npos);
}

TEST_F(VectorVideoTest, ClipLimitsTheLinesAndBadClipsUseTheWholeBitmap) {
  start();
  vector_list_reset();
  // The upper edge is exclusive: pixels 10 to 19 are drawn and 20 is not.
  vector_list_clip(10 << 16, 0, 20 << 16, 64 << 16);
  vector_list_point(0, 5 << 16, 200, 0);
  vector_list_point(63 << 16, 5 << 16, 200, 255);
  vector_list_clip(30 << 16, 0, 30 << 16, 64 << 16);   // empty: the whole bitmap
  vector_list_point(0, 9 << 16, 200, 0);
  vector_list_point(63 << 16, 9 << 16, 200, 255);
  vector_frame_draw(screen_, 0);
  for (int x = 0; x < 64; x++) {
    EXPECT_EQ(screen_->rows[5][x] != 0, x >= 10 && x < 20) << x;
    EXPECT_NE(screen_->rows[9][x], 0) << x;
  }
  EXPECT_NE(sandbox_.log_text().find("Error in clipping parameters.\n"), std::string::npos);
}

}  // namespace
