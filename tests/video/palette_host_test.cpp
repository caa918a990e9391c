// The palette regimes: one pen per colour, a static palette merged into 256
// pens, 16-bit colour, and 254 pens shared at run time.
#include "video/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "host/colors.h"
#include "host/display.h"
#include "machine/lifecycle.h"
#include "ui/ui.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_machine_ = *Machine;
    saved_log_ = errorlog;
    saved_screen_ = display_state.screen_bitmap;
    display_state.screen_bitmap = nullptr;
    Machine->screen = nullptr;
    Machine->machine = &machine_;
    Machine->game = &game_;
    log_ = std::tmpfile();
    errorlog = log_;
  }
  void TearDown() override {
    palette_free();
    errorlog = saved_log_;
    if (log_) std::fclose(log_);
    display_state.screen_bitmap = saved_screen_;
    if (screen_) osd_bitmap_discard(screen_);
    *Machine = saved_machine_;
  }

  // Allocates and initialises for the machine as set up by the test.
  void start(uint32_t colors, uint32_t flags, uint32_t table_length = 0) {
    machine_.color_count = colors;
    machine_.screen_flags = flags;
    machine_.color_lookup_length = table_length;
    ASSERT_EQ(palette_alloc(), 0);
    palette_init_pens();
  }
  void use_screen(int depth) {
    if (screen_) osd_bitmap_discard(screen_);
    screen_ = osd_bitmap_build(16, 16, depth);
    Machine->screen = display_state.screen_bitmap = screen_;
  }
  std::string log_text() {
    std::fflush(log_);
    std::rewind(log_);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
    return text;
  }
  static Rgb hardware(int pen) {
    const uint8_t* c = colors_state.hardware_palette_copy[pen];
    return {c[0], c[1], c[2]};
  }
  static void set_all_usage(uint8_t flag) {
    for (uint32_t c = 0; c < Machine->machine->color_count; ++c) color_usage_flags[c] = flag;
  }

  MachineState saved_machine_;
  FILE* saved_log_ = nullptr;
  FILE* log_ = nullptr;
  PixelBitmap* saved_screen_ = nullptr;
  PixelBitmap* screen_ = nullptr;
  MachineDefinition machine_{};
  GameDefinition game_{};
};

#define EXPECT_RGB(pen, R, G, B)                     \
  do {                                               \
    const Rgb got = hardware(pen);                   \
    EXPECT_EQ(got.r, R);                             \
    EXPECT_EQ(got.g, G);                             \
    EXPECT_EQ(got.b, B);                             \
  } while (0)

// A converter that colours each colour from the PROM bytes and points every
// table entry at colour 7 (or at a colour that does not exist).
void test_prom_decode(uint8_t* palette, uint16_t* table, const uint8_t* prom) {
  for (int c = 0; c < 200; ++c) palette[3 * c] = palette[3 * c + 1] = palette[3 * c + 2] = prom[c];
  table[0] = 7;
  table[1] = 9999;
}

TEST_F(PaletteTest, OnePenPerColourChangesAtOnce) {
  std::vector<uint8_t> prom(200);
  for (int c = 0; c < 200; ++c) prom[c] = static_cast<uint8_t>(c);
  Machine->memory_region[3] = prom.data();
  game_.palette_prom = reinterpret_cast<const uint8_t*>(~uintptr_t{3});
  machine_.palette_prom_decode = test_prom_decode;
  start(200, VIDEO_MODIFIES_PALETTE, 2);
  EXPECT_EQ(color_usage_flags, nullptr);
  // Game colours take pens 255, 254, ...
  EXPECT_EQ(Machine->pens[0], 255);
  EXPECT_EQ(Machine->pens[199], 56);
  EXPECT_RGB(Machine->pens[42], 42, 42, 42);
  EXPECT_EQ(Machine->color_lookup[0], Machine->pens[7]);
  EXPECT_LT(Machine->color_lookup[1], 256) << "a table entry beyond the colours is kept in range";
  EXPECT_EQ(transparency_pen, Machine->pens[1]);

  std::fill(std::begin(display_state.pen_needs_write), std::end(display_state.pen_needs_write), 0);
  palette_change_color(3, 3, 3, 3);   // unchanged
  EXPECT_EQ(display_state.pen_needs_write[Machine->pens[3]], 0);
  palette_change_color(3, 10, 20, 30);
  EXPECT_RGB(Machine->pens[3], 10, 20, 30);
  EXPECT_EQ(display_state.pen_needs_write[Machine->pens[3]], 1);
  EXPECT_EQ(palette_update_pens(), nullptr);

  palette_change_color(200, 1, 2, 3);
  palette_change_color(-1, 1, 2, 3);
  EXPECT_NE(log_text().find("palette_change_color() called with color 200, but only 200 allocated"),
            std::string::npos);

  // A machine without colours.
  palette_free();
  game_.palette = prom.data();
  start(0, 0);
  EXPECT_EQ(palette_update_pens(), nullptr);
}

TEST_F(PaletteTest, StaticPaletteIsMergedIntoAtMost256Pens) {
  struct Case {
    uint32_t colors;
    int distinct;
    const char* log;
  };
  for (const Case& c : {Case{300, 100, "shrinked palette uses 100 colors"},
                        Case{400, 400, "error: ran out of free pens to shrink the palette."}}) {
    SCOPED_TRACE(c.colors);
    std::vector<uint8_t> rgb(3 * c.colors);
    for (uint32_t i = 0; i < c.colors; ++i) {
      const int v = static_cast<int>(i) % c.distinct;
      rgb[3 * i] = static_cast<uint8_t>(v & 0xff);
      rgb[3 * i + 1] = static_cast<uint8_t>(v >> 8);
      rgb[3 * i + 2] = 7;
    }
    game_.palette = rgb.data();
    machine_.frame_rate = 60;
    ui_popup_message("");
    start(c.colors, 0);
    EXPECT_NE(log_text().find(c.log), std::string::npos);
    const std::string popup = ui_popup_text() ? ui_popup_text() : "";
    EXPECT_EQ(popup, c.distinct > 256 ? "cannot shrink static palette" : "");
    for (uint32_t i = 0; i < c.colors; ++i) {
      if (static_cast<int>(i) < 256 || c.distinct < 256) {
        const uint32_t first = i % c.distinct;
        ASSERT_EQ(Machine->pens[i], Machine->pens[first]) << i;
        EXPECT_RGB(Machine->pens[i], rgb[3 * i], rgb[3 * i + 1], 7);
      } else {
        // Colours past the 256th distinct one share the last pen.
        EXPECT_EQ(Machine->pens[i], Machine->pens[255]) << i;
      }
    }
    palette_change_color(0, 1, 1, 1);   // a static palette does not change
    EXPECT_NE(log_text().find("VIDEO_MODIFIES_PALETTE not set"), std::string::npos);
    palette_free();
  }
}

TEST_F(PaletteTest, SixteenBitColourComputesPens) {
  // 16-bit screen: pens come from the host's 5-5-5 table.
  use_screen(16);
  std::vector<uint16_t> table(32768);
  osd_colors_setup(32768, nullptr, table.data());
  start(100, VIDEO_SUPPORTS_16BIT | VIDEO_MODIFIES_PALETTE);
  EXPECT_EQ(Machine->pens[1], table[31 << 10]);
  EXPECT_EQ(Machine->pens[6], table[31 << 5 | 31]);
  // No usage flags with 100 colours: a change takes effect at once.
  palette_change_color(1, 0x80, 0x40, 0x08);
  EXPECT_EQ(Machine->pens[1], table[16 << 10 | 8 << 5 | 1]);
  palette_free();

  // 8-bit screen: the fixed 3-3-2 palette.
  display_state.screen_bitmap = nullptr;
  Machine->screen = nullptr;
  start(8, VIDEO_SUPPORTS_16BIT);
  EXPECT_EQ(Machine->pens[1], 0xe0);   // red
  EXPECT_EQ(Machine->pens[4], 0x03);   // blue
  EXPECT_RGB(Machine->pens[7], 255, 255, 255);
  palette_free();

  // With usage flags the new pen arrives with the next update, and a colour
  // that was in use asks for a redraw.
  use_screen(16);
  start(1000, VIDEO_SUPPORTS_16BIT | VIDEO_MODIFIES_PALETTE, 4);
  ASSERT_NE(color_usage_flags, nullptr);
  EXPECT_EQ(palette_update_pens(), nullptr) << "nothing was in use before";
  EXPECT_EQ(Machine->color_lookup[2], table[31 << 5]);
  palette_change_color(2, 0, 0, 0xff);
  EXPECT_EQ(Machine->pens[2], table[31 << 5]);
  const uint8_t* remapped = palette_update_pens();
  ASSERT_NE(remapped, nullptr);
  EXPECT_EQ(remapped[2], 1);
  EXPECT_EQ(remapped[3], 0);
  EXPECT_EQ(Machine->pens[2], table[31]);
  EXPECT_EQ(Machine->color_lookup[2], table[31]);
  transparency_color = 5;
  palette_change_color(5, 0xff, 0xff, 0xff);
  color_usage_flags[5] = 2;
  remapped = palette_update_pens();
  EXPECT_EQ(Machine->pens[5], table[32767]);
  // The flags name the colours of this update alone.
  ASSERT_NE(remapped, nullptr);
  EXPECT_EQ(remapped[5], 1);
  EXPECT_EQ(remapped[2], 0);
  EXPECT_EQ(palette_update_pens(), nullptr);
}

// 4096 colours shared on 254 pens, as the Neo-Geo uses them.
class DynamicPaletteTest : public PaletteTest {
 protected:
  void start_dynamic(const uint8_t* rgb = nullptr) {
    game_.palette = rgb;
    start(4096, VIDEO_MODIFIES_PALETTE, 4096);
    ASSERT_NE(color_usage_flags, nullptr);
  }
  // The pen of dynamic slot s (the host hands slot s pen 255 - s).
  static uint16_t slot_pen(int s) { return static_cast<uint16_t>(255 - s); }
};

TEST_F(DynamicPaletteTest, FirstUpdateSharesThePensOfTheDefaultColours) {
  start_dynamic();
  set_all_usage(1);
  EXPECT_EQ(palette_update_pens(), nullptr);
  EXPECT_NE(log_text().find("Need 4096 new pens; 252 available. I'll reuse some pens."),
            std::string::npos);
  EXPECT_EQ(Machine->pens[0], slot_pen(0));
  for (int c = 1; c < 8; ++c) EXPECT_EQ(Machine->pens[c], slot_pen(8 + c)) << c;
  for (int c = 8; c < 4096; ++c) ASSERT_EQ(Machine->pens[c], Machine->pens[c % 8]) << c;
  EXPECT_RGB(Machine->pens[3], 255, 255, 0);
  EXPECT_EQ(Machine->color_lookup[4095], Machine->pens[7]);
  // Nothing changed: the next update is quiet.
  EXPECT_EQ(palette_update_pens(), nullptr);
}

TEST_F(DynamicPaletteTest, ChangingOneOfTwoColoursOfASlotGivesItANewSlot) {
  start_dynamic();
  set_all_usage(1);
  palette_update_pens();
  const uint16_t red = Machine->pens[1];
  ASSERT_EQ(Machine->pens[9], red);
  palette_change_color(9, 10, 20, 30);
  EXPECT_EQ(Machine->pens[9], red) << "changes wait for the update";
  const uint8_t* remapped = palette_update_pens();
  ASSERT_NE(remapped, nullptr);
  EXPECT_EQ(remapped[9], 1);
  EXPECT_EQ(remapped[1], 0);
  EXPECT_NE(Machine->pens[9], red);
  EXPECT_EQ(Machine->pens[1], red);
  EXPECT_RGB(Machine->pens[9], 10, 20, 30);
  EXPECT_RGB(red, 255, 0, 0);
  EXPECT_EQ(Machine->color_lookup[9], Machine->pens[9]);
  // A later remap names its own colour, not those of the one before.
  palette_change_color(17, 70, 80, 90);
  remapped = palette_update_pens();
  ASSERT_NE(remapped, nullptr);
  EXPECT_EQ(remapped[17], 1);
  EXPECT_EQ(remapped[9], 0);
  EXPECT_RGB(Machine->pens[17], 70, 80, 90);

  // Its only user now: a further change recolours the slot in place.
  const uint16_t own = Machine->pens[9];
  palette_change_color(9, 40, 50, 60);
  EXPECT_EQ(palette_update_pens(), nullptr);
  EXPECT_EQ(Machine->pens[9], own);
  EXPECT_RGB(own, 40, 50, 60);

  // Set back before the update: the pending change is dropped.
  palette_change_color(1, 0, 0, 200);
  palette_change_color(1, 255, 0, 0);
  EXPECT_EQ(palette_update_pens(), nullptr);
  EXPECT_EQ(Machine->pens[1], red);
  EXPECT_RGB(red, 255, 0, 0);

  // Every user of a slot changing alike recolours it in place.
  for (int c = 2; c < 4096; c += 8) palette_change_color(c, 1, 2, 3);
  EXPECT_EQ(palette_update_pens(), nullptr);
  EXPECT_EQ(Machine->pens[10], Machine->pens[2]);
  EXPECT_RGB(Machine->pens[2], 1, 2, 3);

  // Users of one slot changing apart each end up with their own colour.
  for (int c = 3; c < 4096; c += 8) palette_change_color(c, c % 16 == 3 ? 100 : 200, 0, 0);
  EXPECT_NE(palette_update_pens(), nullptr);
  EXPECT_RGB(Machine->pens[3], 100, 0, 0);
  EXPECT_RGB(Machine->pens[11], 200, 0, 0);
  EXPECT_RGB(Machine->pens[4091], 200, 0, 0);
  EXPECT_EQ(Machine->color_lookup[4091], Machine->pens[4091]);
}

TEST_F(DynamicPaletteTest, TransparentAndUnusedColours) {
  start_dynamic();
  set_all_usage(1);
  palette_update_pens();
  transparency_color = 4095;
  color_usage_flags[4095] = 2;
  color_usage_flags[5] = 2;
  const uint8_t* remapped = palette_update_pens();
  ASSERT_NE(remapped, nullptr);
  EXPECT_EQ(remapped[5], 1);
  EXPECT_EQ(Machine->pens[5], slot_pen(1));
  EXPECT_EQ(Machine->pens[4095], transparency_pen);
  EXPECT_EQ(transparency_pen, slot_pen(1));
  palette_change_color(4095, 9, 9, 9);
  EXPECT_RGB(transparency_pen, 9, 9, 9);

  // Colours no longer used give their slots back; used again, they find
  // one without a redraw.
  set_all_usage(0);
  EXPECT_EQ(palette_update_pens(), nullptr);
  color_usage_flags[6] = 1;
  EXPECT_EQ(palette_update_pens(), nullptr);
  EXPECT_RGB(Machine->pens[6], 0, 255, 255);
}

TEST_F(DynamicPaletteTest, MoreDistinctColoursThanPensAreApproximated) {
  std::vector<uint8_t> rgb(3 * 4096);
  for (int c = 0; c < 4096; ++c) {
    rgb[3 * c] = static_cast<uint8_t>((c & 15) << 4);
    rgb[3 * c + 1] = static_cast<uint8_t>(((c >> 4) & 15) << 4);
    rgb[3 * c + 2] = static_cast<uint8_t>((c >> 8) << 4);
  }
  start_dynamic(rgb.data());
  set_all_usage(1);
  const uint8_t* remapped = palette_update_pens();
  EXPECT_NE(remapped, nullptr);
  const std::string log = log_text();
  EXPECT_NE(log.find("Error: no way to shrink the palette to 256 colors, left out"),
            std::string::npos);
  EXPECT_NE(log.find("Did a palette remap, need a full screen redraw (254 pens used)."),
            std::string::npos);
  for (int c = 0; c < 4096; ++c) {
    ASSERT_GE(Machine->pens[c], slot_pen(253)) << c;
    ASSERT_EQ(Machine->color_lookup[c], Machine->pens[c]) << c;
  }
  // The first colours got slots and show their own colour.
  EXPECT_RGB(Machine->pens[0x0a5], 0x50, 0xa0, 0x00);
}

TEST_F(DynamicPaletteTest, UsageCountsSetTheFlags) {
  start_dynamic();
  palette_add_color_usage(16, 0x5);     // entries 16 and 18
  palette_add_color_usage(16, 0x1);
  palette_remove_color_usage(16, 0x1);
  palette_add_color_usage(4095, 0x3);   // entry 4096 does not exist
  palette_refresh_used_flags();
  for (int c = 0; c < 4096; ++c)
    ASSERT_EQ(color_usage_flags[c], (c == 16 || c == 18 || c == 4095) ? 1 : 0) << c;
  palette_remove_color_usage(18, 0x1);
  palette_refresh_used_flags();
  EXPECT_EQ(color_usage_flags[16], 1);
  EXPECT_EQ(color_usage_flags[18], 0);
  // Counts back to zero everywhere: no colour is used, whatever was marked.
  palette_remove_color_usage(16, 0x1);
  palette_remove_color_usage(4095, 0x1);
  set_all_usage(1);
  palette_refresh_used_flags();
  for (int c = 0; c < 4096; ++c) ASSERT_EQ(color_usage_flags[c], 0) << c;
  palette_add_color_usage(40, 0x1);
  palette_refresh_used_flags();
  EXPECT_EQ(color_usage_flags[40], 1);
  EXPECT_EQ(color_usage_flags[16], 0);
  palette_free();
  EXPECT_EQ(Machine->pens, nullptr);
  EXPECT_EQ(Machine->color_lookup, nullptr);
  EXPECT_EQ(color_usage_flags, nullptr);
}

}  // namespace
