// Generic video: dirty flags of the video and colour RAM handlers, the start
// hooks' allocations and failures, and the update's full-refresh copy.
#include "video/generic_video.h"

#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "host/display.h"
#include "support/machine_sandbox.h"

namespace {

// Checks the generic video handlers and start, stop and update hooks through the globals they
// share. SetUp points the RAM globals at arrays in the fixture and builds a 32x24 screen; each
// test then calls a start hook and looks at the dirty flags, the generic bitmap or the screen.
// TearDown stops the video before it discards the screen and clears the pointers, since the arrays
// end with the fixture.
class GenericVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.bitmap_width = 32;
    machine_.bitmap_height = 24;
    // Smaller than the bitmap on all four sides, so a copy that ignores the visible area shows up
    // in the border.
    machine_.visible_rect = {.min_x = 8, .max_x = 23, .min_y = 4, .max_y = 19};
    Machine->machine = &machine_;
    Machine->orientation = 0;
    screen_ = osd_bitmap_build(32, 24, 8);
    Machine->screen = screen_;
    videoram = video_;
    generic_color_ram = color_;
    generic_sprite_ram = sprite_;
    videoram_size = sizeof video_;
  }
  void TearDown() override {
    // Also runs after a failed start and after a test that has already stopped the video, so
    // stopping with nothing allocated must work.
    generic_vh_stop();
    osd_bitmap_discard(screen_);
    videoram = generic_color_ram = generic_sprite_ram = nullptr;
    videoram_size = 0;
  }
  MachineSandbox sandbox_;
  MachineDefinition machine_{};
  PixelBitmap* screen_ = nullptr;
  uint8_t video_[64] = {};
  uint8_t color_[64] = {};
  uint8_t sprite_[64] = {};
};

TEST_F(GenericVideoTest, StartFlagsEverythingAndWritesFlagOnlyChanges) {
  ASSERT_EQ(generic_vh_start(), 0);
  ASSERT_NE(generic_bitmap, nullptr);
  EXPECT_EQ(generic_bitmap->width, 32);
  for (int i = 0; i < videoram_size; i++) ASSERT_EQ(videoram_dirty[i], 1) << i;
  // The start leaves all flags at 1; they are cleared so that a 1 below can come from a write
  // alone.
  for (int i = 0; i < videoram_size; i++) videoram_dirty[i] = 0;

  struct Case {
    void (*write)(int, int);
    int (*read)(int);
    int offset, data;
    int dirty;
  };
  // Preset to the values written below, so those two writes change nothing and must not flag.
  video_[3] = 0x55;
  color_[4] = 0x66;
  // Video and colour RAM share one set of flags, so each case has its own offset. The sprite write
  // does change its byte, yet leaves the flag at 0.
  const Case cases[] = {
      {.write = videoram_w, .read = videoram_r, .offset = 3, .data = 0x55, .dirty = 0},
      {.write = videoram_w, .read = videoram_r, .offset = 5, .data = 0x12, .dirty = 1},
      {.write = generic_color_ram_w, .read = generic_color_ram_r, .offset = 4, .data = 0x66, .dirty = 0},
      {.write = generic_color_ram_w, .read = generic_color_ram_r, .offset = 6, .data = 0x01, .dirty = 1},
      {.write = generic_sprite_ram_w, .read = generic_sprite_ram_r, .offset = 7, .data = 0x99, .dirty = 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    c.write(c.offset, c.data);
    EXPECT_EQ(c.read(c.offset), c.data);
    EXPECT_EQ(videoram_dirty[c.offset], c.dirty);
  }
}

TEST_F(GenericVideoTest, StartWithoutSizeFailsWithItsMessage) {
  videoram_size = 0;
  EXPECT_EQ(generic_vh_start(), 1);
  EXPECT_EQ(videoram_dirty, nullptr);
  EXPECT_EQ(generic_bitmap, nullptr);
  EXPECT_NE(sandbox_.log_text().find(
                "Error: generic_vh_start() called but videoram_size not initialized\n"),
            std::string::npos);
}

TEST_F(GenericVideoTest, UpdateCopiesTheVisibleAreaOnAFullRefreshOnly) {
  ASSERT_EQ(generic_bitmap_only_vh_start(), 0);
  // Values 1 to 32 differ from the screen's 0, so copied and untouched pixels can be told apart.
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) generic_bitmap->rows[y][x] = uint8_t(x + 1);
  generic_bitmap_only_vh_update(screen_, 0);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) ASSERT_EQ(screen_->rows[y][x], 0);
  generic_bitmap_only_vh_update(screen_, 1);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) {
      const bool inside = x >= 8 && x <= 23 && y >= 4 && y <= 19;
      ASSERT_EQ(screen_->rows[y][x], inside ? x + 1 : 0) << x << "," << y;
    }
  generic_bitmap_only_vh_stop();
  EXPECT_EQ(generic_bitmap, nullptr);
}

}  // namespace
