// The Atari vector generators: display lists assembled here, run by the DVG
// and the AVG types, checked through the vector list they leave.
#include "video/vector_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver.h"
#include "host/options.h"
#include "support/machine_sandbox.h"
#include "video/vector_video.h"

namespace {

// Tests write a display list into ram_, run a generator on it and read the resulting vector list
// back through entries().
class VectorGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_options_ = options;
    // Flicker would vary the recorded intensities, which the tests compare exactly.
    options.flicker = 0;
    options.translucency = 0;
    // These bounds put the centre at (500, 455), where AVG runs begin, and give the DVG its y
    // origin of 900.
    machine_.visible_rect = {.min_x = 0, .max_x = 1000, .min_y = 10, .max_y = 900};
    machine_.color_count = 256;
    Machine->machine = &machine_;
    Machine->orientation = 0;
    // vectorram points into this buffer, so the vector must not be resized after data() is taken;
    // the tests only overwrite its contents.
    ram_.assign(0x4000, 0);
    vectorram = ram_.data();
    vectorram_size = int(ram_.size());
    for (int j = 0; j < 16; j++) vg().vg_colortable[j] = j;
  }
  void TearDown() override {
    // The generator is stopped before its memory is taken away. Tests that already stopped it come
    // through here as well.
    vg_stop();
    vectorram = nullptr;
    vectorram_size = 0;
    options = saved_options_;
  }
  // Little-endian words (high byte first for type 7).
  void list(const std::vector<uint16_t>& words, bool high_first = false) {
    // Word i fills bytes 2i and 2i + 1, so 0x8000 is stored as 00 80. Nothing checks the length:
    // 0x2000 words fill the 0x4000 bytes exactly.
    for (size_t i = 0; i < words.size(); i++) {
      ram_[2 * i] = uint8_t(high_first ? words[i] >> 8 : words[i]);
      ram_[2 * i + 1] = uint8_t(high_first ? words[i] : words[i] >> 8);
    }
  }
  // Returns copies, so a test may go on using them after vg_stop or another run.
  std::vector<VectorEntry> entries() {
    std::vector<VectorEntry> out;
    for (int i = 0; i < vector_list_count(); i++) out.push_back(*vector_list_entry(i));
    return out;
  }
  bool logged(const char* text) { return sandbox_.log_text().find(text) != std::string::npos; }
  static VectorGeneratorState& vg() { return vector_generator_state(); }

  MachineSandbox sandbox_;
  RunOptions saved_options_{};
  MachineDefinition machine_{};
  std::vector<uint8_t> ram_;
};

TEST_F(VectorGeneratorTest, StartRefusesMissingMemoryAndUnknownTypes) {
  EXPECT_EQ(vg_start(9), 1);
  EXPECT_TRUE(logged("Error: unknown Atari Vector Game Type\n"));
  // The memory size is cleared only now, so the first refusal can be due to nothing but the type.
  vectorram_size = 0;
  EXPECT_EQ(vg_start(1), 1);
  EXPECT_TRUE(logged("Error: vectorram_size not initialized\n"));
}

TEST_F(VectorGeneratorTest, DvgVectorsMoveByTheirScale) {
  ASSERT_EQ(vg_start(1), 0);
  // The y word comes first in each pair. In a long vector the top four bits of the first word are
  // the scale op and those of the second the intensity: 0x5020 is intensity 5 and x 0x20.
  list({
      0xa000 | 200, 0xa000 | 100,   // load absolute (100, 200), scale 10
      0x0010, 0x5020,               // long vector op 0: k = 10 > 9 gives -1
      0x1010, 0x0020,               // op 1 with scale 10: k = 11, again -1
      0xf000 | 0x0001 | 0x50,       // short vector: x 256, z 5, k = 2 + 10 = 12 -> -1
      0xb000,
  });
  // dvg_generate is called directly, without vg_go, so the length is seeded here. Three vectors at
  // -1 each leave it at -2.
  vg().vg_draw_length = 1;
  dvg_generate();
  const auto e = entries();
  // Loading a position adds no entry; only the three vectors do.
  ASSERT_EQ(e.size(), 3u);
  // Screen y runs downwards from max_y, so 200 lands at 900 - 200 = 700 and a positive y step
  // lowers the value.
  const int x0 = 100 << 16, y0 = (900 - 200) << 16;
  // The shift is applied in 16.16: 0x20 << 16 >> 10 is 2048, or 1/32 of a pixel.
  EXPECT_EQ(e[0].x, x0 + (0x20 << 16 >> 10));
  EXPECT_EQ(e[0].y, y0 - (0x10 << 16 >> 10));
  // Intensity 5 goes into the high four bits with the low four set, giving 0x5f; a zero intensity
  // stays 0, as in the next entry.
  EXPECT_EQ(e[0].intensity, 0x5f);
  EXPECT_EQ(e[0].color, vg().vg_colortable[1]);
  EXPECT_EQ(e[1].intensity, 0);
  EXPECT_EQ(e[2].x, e[1].x + (0x100 << 16 >> 10));
  EXPECT_EQ(e[2].y, e[1].y);
  EXPECT_EQ(e[2].intensity, 0x5f);
  EXPECT_EQ(vg().vg_draw_length, 1 - 3);
}

TEST_F(VectorGeneratorTest, RunsAlwaysEnd) {
  struct Case {
    const char* name;
    int type;
    std::vector<uint16_t> words;
    const char* message;
    int ram_size;
  };
  // Word a calls word a + 1, giving nine calls in a row with no return.
  std::vector<uint16_t> nested_calls;
  for (int a = 0; a < 9; a++) nested_calls.push_back(uint16_t(0xc000 | (a + 1)));
  // The same chain for the AVG starts at word 1, after the leading 0x8000, and never targets 0,
  // because a call to 0 ends the run.
  std::vector<uint16_t> avg_nested_calls = {0x8000};
  for (int a = 1; a < 10; a++) avg_nested_calls.push_back(uint16_t(0xa000 | (a + 1)));
  const Case cases[] = {
      {"DVG jump to itself", 1, {0xe000}, "Vector generator stopped after 100000 instructions\n", 0x4000},
      {"AVG loop", 2, {0x8000, 0xe001}, "Vector generator stopped after 100000 instructions\n", 0x4000},
      {"DVG stack overflow", 1, nested_calls, "\n*** Vector generator stack overflow! ***\n", 0x4000},
      {"AVG stack overflow", 2, avg_nested_calls, "\n*** Vector generator stack overflow! ***\n", 0x4000},
      {"DVG stack underflow", 1, {0xd000}, "\n*** Vector generator stack underflow! ***\n", 0x4000},
      {"AVG stack underflow", 2, {0x8000, 0xc000}, "\n*** Vector generator stack underflow! ***\n", 0x4000},
      // Status words to the end of both windows, no halt.
      {"AVG past the end", 2, std::vector<uint16_t>(0x2000, 0x6010), "ran past the end of vector memory\n", 0x4000},
      // A small vector RAM: the rest reads as 0 (DVG long vectors).
      {"DVG beyond a small RAM", 1, {0x0000}, "ran past the end of vector memory\n", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Words left by a longer list would otherwise be executed after a shorter one.
    std::fill(ram_.begin(), ram_.end(), 0);
    list(c.words);
    // Only the declared size shrinks; ram_ itself keeps its 0x4000 bytes.
    vectorram_size = c.ram_size;
    ASSERT_EQ(vg_start(c.type), 0);
    // Several cases expect the same message, so only text logged after this point counts.
    const size_t before = sandbox_.log_text().size();
    c.type == 1 ? dvg_generate() : avg_generate();
    EXPECT_NE(sandbox_.log_text().substr(before).find(c.message), std::string::npos);
    vg_stop();
  }
}

TEST_F(VectorGeneratorTest, AvgRunEdges) {
  // The middle of the visible rectangle, (0 + 1000) / 2 and (10 + 900) / 2, in 16.16. Every AVG
  // run here records it as the first entry.
  const int cx = 500 << 16, cy = 455 << 16;
  struct Case {
    const char* name;
    int type;
    std::vector<uint16_t> words;
    std::vector<std::pair<int, int>> points;   // x, y of each point (clips as (-1, y min))
  };
  // In the scaled case 0x20 * 0xff00 is 2088960, or 31.875 pixels to the right, and y goes up by
  // half of that. 0x7800 is the scale word with bit 11 set, so three of them give the full clip,
  // the lower start 72 << 16, and the full clip again.
  const Case cases[] = {
      {"call to 0 ends", 2, {0x8000, 0xa000, 0x8000}, {{cx, cy}}},
      {"jump to 0 ends", 2, {0x8000, 0xe000, 0x8000}, {{cx, cy}}},
      // Scale 0 before any scale instruction: a point where the beam is.
      {"no scale yet", 2, {0x8000, 0x0010, 0x0020, 0x2000}, {{cx, cy}, {cx, cy}}},
      // Scale word 0x7000: (0xff << 16) >> 8 = 0xff00 per unit.
      {"scaled", 2, {0x8000, 0x7000, 0x0010, 0x0020, 0x2000},
       {{cx, cy}, {cx + 0x20 * 0xff00, cy - 0x10 * 0xff00}}},
      // Type 6: the scale's bit 11 alternates the full clip and the clip from 0x480000.
      {"type 6 clips", 6, {0x8000, 0x7800, 0x7800, 0x7800, 0x2000},
       {{cx, cy}, {-1, 10 << 16}, {-1, 0x480000}, {-1, 10 << 16}}},
      // Type 8: 12-bit long vectors, so x = 0x800 is -2048.
      {"type 8 bits", 8, {0x8000, 0x7000, 0x0000, 0x0800, 0x2000}, {{cx, cy}, {cx - 2048 * 0xff00, cy}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(ram_.begin(), ram_.end(), 0);
    list(c.words);
    ASSERT_EQ(vg_start(c.type), 0);
    avg_generate();
    const auto e = entries();
    // Must hold before the loop below, which uses the same index for both lists.
    ASSERT_EQ(e.size(), c.points.size());
    for (size_t i = 0; i < e.size(); i++) {
      if (c.points[i].first == -1) {
        EXPECT_EQ(e[i].kind, VECTOR_CLIP) << i;
        EXPECT_EQ(e[i].y, c.points[i].second) << i;
      } else {
        EXPECT_EQ(e[i].x, c.points[i].first) << i;
        EXPECT_EQ(e[i].y, c.points[i].second) << i;
      }
    }
    vg_stop();
  }
}

TEST_F(VectorGeneratorTest, GoWhileBusyOrWithNothingDrawn) {
  ASSERT_EQ(vg_start(2), 0);
  // Nothing but the centre and a halt.
  list({0x8000, 0x2000});
  vg().vector_updates = 0;
  vg_go(0, 0);
  EXPECT_EQ(vg_done(0), 1) << "a run of length 1 frees the generator at once";
  EXPECT_EQ(vg().vector_updates, 0);
  // This list draws a real vector, so the generator stays busy until vg_reset, and the run is
  // counted.
  list({0x8000, 0x7000, 0x0010, 0x0400, 0x2000});
  vg_go(0, 0);
  EXPECT_EQ(vg_done(0), 0);
  EXPECT_EQ(vg().vector_updates, 1);
  vg_go(0, 0);
  EXPECT_EQ(vg().vector_updates, 1) << "busy: not even counted";
  vg_reset(0, 0);
  EXPECT_EQ(vg_done(0), 1);
  // A zeroed list is not run.
  std::fill(ram_.begin(), ram_.end(), 0);
  vg_go(0, 0);
  EXPECT_TRUE(logged("VGO with zeroed vector memory\n"));
}

// Type 5's random colours come from a generator that every start begins
// afresh, so that a second run draws what the first drew.
TEST_F(VectorGeneratorTest, ASecondRunDrawsTheRandomColoursOfTheFirst) {
  // Each run repeats the whole cycle from start to stop with a fresh colour table, so anything
  // that differed could only come from state kept across vg_stop.
  auto run = [&] {
    for (int j = 0; j < 16; j++) vg().vg_colortable[j] = j;
    EXPECT_EQ(vg_start(5), 0);
    list({0x8000, 0x6000, 0x7000, 0x0010, 0x0020, 0x0010, 0x0020, 0x0010, 0x0020, 0x0010, 0x0020,
          0x0010, 0x0020, 0x0010, 0x0020, 0x2000});
    avg_generate();
    std::vector<int> colors;
    for (const VectorEntry& e : entries()) colors.push_back(e.color);
    vg_stop();
    return colors;
  };
  const std::vector<int> first = run();
  // The centre point plus six vectors.
  ASSERT_EQ(first.size(), 7u);
  EXPECT_NE(std::count(first.begin(), first.end(), first[1]), 6) << "the colours are not random";
  EXPECT_EQ(run(), first);
}

TEST_F(VectorGeneratorTest, ColourRamWriters) {
  struct Case {
    void (*handler)(int, int);
    int offset, data;
    int index, value;
  };
  // The first two writers invert their data, so 0 gives 7 and set bits switch colour off. The
  // logged one ignores bit 2: 0x04 still gives 7. The pair writer halves the offset and keeps the
  // low three data bits: 0x21 becomes 0x10 and wraps to entry 0, and 0x0d becomes 5.
  const Case cases[] = {
      {vg_colorram_w, 0x13, 0x02, 3, 3},
      {vg_colorram_w, 5, 0xfe, 5, 0},
      {vg_colorram_logged_w, 2, 0x04, 2, 7},
      {vg_colorram_logged_w, 9, 0x0b, 9, 0},
      {vg_colorram_pair_w, 7, 0x06, 3, 6},
      {vg_colorram_pair_w, 0x21, 0x0d, 0, 5},
  };
  for (const auto& c : cases) {
    // Puts a known 7 in the entry, so another value can come only from the handler under test.
    vg_colorram_w(c.index, 0);   // 7
    c.handler(c.offset, c.data);
    EXPECT_EQ(vg().vg_colortable[c.index], c.value) << c.offset;
  }
  EXPECT_TRUE(logged("colorram: 02: 04\n"));
}

TEST_F(VectorGeneratorTest, PaletteSchemes) {
  options.artwork = 0;   // the artwork schemes fall back to their plain ramps
  struct Case {
    uint8_t scheme;
    int color;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {0, 5, 255, 0, 255},  {0, 8, 0, 0, 0},     {0, 136, 255, 255, 255}, {0, 72, 127, 127, 127},
      {1, 8, 0, 1, 1},      {1, 136, 0, 254, 254},
      {2, 132, 254, 0, 0},  {2, 133, 0, 1, 0},   {2, 254, 0, 254, 0},
      {3, 47, 250, 0, 0},   {3, 128, 0, 10, 0},  {4, 194, 250, 250, 250},
      {3, 195, 111, 55, 0}, {3, 205, 111, 0, 55}, {3, 214, 255, 0, 127}, {3, 254, 0, 255, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.scheme) << " colour " << c.color);
    // Three bytes per colour: colour 72 begins at byte 216.
    std::vector<uint8_t> palette(256 * 3, 0);
    // The scheme number is passed by address, as a single byte.
    vg_palette_init(palette.data(), nullptr, &c.scheme);
    EXPECT_EQ(palette[size_t(c.color) * 3], c.r);
    EXPECT_EQ(palette[size_t(c.color) * 3 + 1], c.g);
    EXPECT_EQ(palette[size_t(c.color) * 3 + 2], c.b);
    EXPECT_EQ(vg().vg_backdrop, nullptr);
    if (c.scheme == 0) {
      EXPECT_EQ(vg().vg_colortable[1], 7);
    }
    if (c.scheme == 1) {
      EXPECT_EQ(vg().vg_colortable[0], 3);
    }
  }
}

}  // namespace
