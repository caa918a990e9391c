// TMS34010 graphics: FILL, PIXBLT and LINE drawn into RAM and compared with
// images the test computes itself; pixel writes with raster operations and
// transparency; the XY instructions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cpu/tms34010/tms34010_fixture.h"

using namespace tms_regs;

namespace {

// Draws with real opcodes and compares RAM with images worked out pixel by pixel in plain loops.
// The usual path is to build a pattern, load it into RAM, apply the expected pixels to the Image,
// run the instruction through draw, and compare the whole image so that stray writes show too.
// Operands travel in the B registers, and pixel size, raster operation, transparency and window
// mode in the I/O registers. Smaller tests skip the images and check one word, a register, the
// flags, the log or the bus trace.
constexpr int IO_CONTROL = 11, IO_CONVDP = 20, IO_PSIZE = 21, IO_PMASK = 22;
constexpr uint16_t FILL_L = 0x0fc0, FILL_XY = 0x0fe0, PIXBLT_LL = 0x0f00, PIXBLT_XYXY = 0x0f60, PIXBLT_BL = 0x0f80,
                   PIXBLT_LXY = 0x0f20, PIXBLT_XYL = 0x0f40, LINE0 = 0xdf10, LINE1 = 0xdf90;
// The images are 0x4000 bytes apart and 0x1000 bytes long, so they overlap neither each other nor
// the program at byte 0x2000.
constexpr uint32_t SRC = 0x40000, DST = 0x60000;  // bit addresses (bytes 0x8000, 0xC000)
constexpr uint32_t IMAGE_BYTES = 0x1000;

// The row goes in the high half. Masking x lets a test pass 0xffff, or -1, without disturbing y.
uint32_t xy(uint32_t y, uint32_t x) { return (y << 16) | (x & 0xffff); }

// A byte image of memory starting at bit address `base`, with pixel access.
struct Image {
  uint32_t base;
  // The default initializer zeroes the bytes while Image{base} still works as an aggregate.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(IMAGE_BYTES);
  // Bits are gathered lowest first, so a pixel may lie at any bit address and cross bytes. The
  // whole pixel must lie within the image.
  uint32_t get(uint32_t a, unsigned size) const {
    uint32_t v = 0;
    for (unsigned b = 0; b < size; ++b) {
      const uint32_t i = a - base + b;
      v |= static_cast<uint32_t>((bytes[i / 8] >> (i % 8)) & 1) << b;
    }
    return v;
  }
  // Only the low `size` bits of v are stored, so a wider value cannot spill into the neighbouring
  // pixels.
  void put(uint32_t a, unsigned size, uint32_t v) {
    for (unsigned b = 0; b < size; ++b) {
      const uint32_t i = a - base + b;
      bytes[i / 8] = static_cast<uint8_t>((bytes[i / 8] & ~(1u << (i % 8))) | (((v >> b) & 1) << (i % 8)));
    }
  }
};

class Tms34010GraphicsTest : public Tms34010Test {
 protected:
  void load(const Image& image) {
    for (uint32_t i = 0; i < IMAGE_BYTES; ++i) ram[image.base / 8 + i] = image.bytes[i];
  }
  // Compares every byte of the image, not just the drawn block, so a write beside a row or past
  // its end fails as well.
  void expect_memory(const Image& image) {
    for (uint32_t i = 0; i < IMAGE_BYTES; ++i)
      ASSERT_EQ(ram[image.base / 8 + i], image.bytes[i]) << "byte " << std::hex << image.base / 8 + i;
  }
  // Runs one instruction to its end (then the park loop).
  void draw(uint16_t word, std::vector<std::pair<int, uint32_t>> regs, std::vector<std::pair<int, uint32_t>> io) {
    // Registers and I/O values are set after the reset and before the program runs. Those missing
    // from the lists are not set here, so a test must pass each operand its instruction depends
    // on.
    reset();
    for (auto [r, v] : io) io_write(r, v);
    for (auto [r, v] : regs) set(r, v);
    program({word});
    run(40000);
    // The opcode is one word and the park jump after it targets itself, so a finished instruction
    // leaves PC at CODE + 16. A block that is still under way keeps PC at CODE.
    ASSERT_EQ(get(PC), CODE + 16) << "instruction did not complete";
    EXPECT_EQ(get(ST) & 0x02000000u, 0u) << "P left set";
  }
  static Image pattern(uint32_t base, uint32_t seed) {
    Image image{base};
    // i * 73 alone would repeat every 256 bytes; mixing in i >> 3 stretches that to 2048, so a
    // copy from the wrong row is likely to show.
    for (uint32_t i = 0; i < IMAGE_BYTES; ++i) image.bytes[i] = static_cast<uint8_t>((i * 73 + seed) ^ (i >> 3));
    return image;
  }
};

TEST_F(Tms34010GraphicsTest, FillLinearAtEveryPixelSize) {
  for (unsigned psize : {1u, 2u, 4u, 8u, 16u}) {
    for (bool transparent : {false, true}) {
      SCOPED_TRACE(testing::Message() << "psize " << psize << " transparent " << transparent);
      // The masked colours are 1, 1, 5, 0xa5 and 0xa5a5. None is zero, so transparency must not
      // change the result and both runs share one expected image.
      const uint32_t colour = 0xa5a5a5a5 & (psize == 16 ? 0xffff : (1u << psize) - 1);
      Image image = pattern(DST, psize);
      load(image);
      // Starting three pixels in puts the left edge inside a word for pixels narrower than 16
      // bits. The widest row is 13 * 16 = 208 bits, which fits in the 320-bit pitch, so rows never
      // overlap.
      const uint32_t dx = 13, dy = 3, pitch = 0x140, start = DST + 3 * psize;
      for (uint32_t y = 0; y < dy; ++y)
        for (uint32_t x = 0; x < dx; ++x) image.put(start + y * pitch + x * psize, psize, colour);
      draw(FILL_L, {{B(2), start}, {B(3), pitch}, {B(7), xy(dy, dx)}, {B(9), colour}},
           {{IO_PSIZE, psize}, {IO_CONTROL, transparent ? 0x20u : 0u}});
      expect_memory(image);
    }
  }
}

TEST_F(Tms34010GraphicsTest, PixbltLinearWithRasterOpsAndTransparency) {
  struct Case {
    const char* name;
    unsigned psize;
    // The raster operation sits from bit 10 up, so 10 << 10 selects XOR, and 0x20 turns
    // transparency on.
    uint32_t control;
    uint32_t (*combine)(uint32_t s, uint32_t d, uint32_t mask);  // null: transparent copy
  };
  const Case cases[] = {
      {"copy 1-bit", 1, 0, [](uint32_t s, uint32_t, uint32_t) { return s; }},
      {"copy 4-bit", 4, 0, [](uint32_t s, uint32_t, uint32_t) { return s; }},
      {"XOR 8-bit", 8, 10 << 10, [](uint32_t s, uint32_t d, uint32_t) { return s ^ d; }},
      {"NOT S 2-bit", 2, 15 << 10, [](uint32_t s, uint32_t, uint32_t m) { return ~s & m; }},
      {"add 16-bit", 16, 16 << 10, [](uint32_t s, uint32_t d, uint32_t m) { return (s + d) & m; }},
      {"max 4-bit", 4, 20 << 10, [](uint32_t s, uint32_t d, uint32_t) { return s > d ? s : d; }},
      {"transparent 8-bit", 8, 0x20, nullptr},
      {"transparent 16-bit", 16, 0x20, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t mask = c.psize == 16 ? 0xffff : (1u << c.psize) - 1;
    Image source = pattern(SRC, 7);
    // With 8-bit pixels each cleared byte is one transparent pixel, so the skipping path is really
    // taken.
    for (uint32_t i = 0; i < IMAGE_BYTES; i += 5) source.bytes[i] = 0;  // some zero pixels
    Image dest = pattern(DST, 99);
    load(source);
    load(dest);
    const uint32_t dx = 21, dy = 4, spitch = 0x200, dpitch = 0x180;
    // Offsets of five and two pixels give source and destination different positions within a word
    // for pixels under 16 bits, so the core has to realign the source data.
    const uint32_t s0 = SRC + 5 * c.psize, d0 = DST + 2 * c.psize;
    for (uint32_t y = 0; y < dy; ++y)
      for (uint32_t x = 0; x < dx; ++x) {
        const uint32_t s = source.get(s0 + y * spitch + x * c.psize, c.psize);
        const uint32_t da = d0 + y * dpitch + x * c.psize;
        if (!c.combine) {
          if (s) dest.put(da, c.psize, s);
        } else {
          // Reads the old destination pixel before overwriting it. The mask drops carries and
          // inverted high bits, so a 16-bit add wraps.
          dest.put(da, c.psize, c.combine(s, dest.get(da, c.psize), mask));
        }
      }
    draw(PIXBLT_LL, {{B(0), s0}, {B(1), spitch}, {B(2), d0}, {B(3), dpitch}, {B(7), xy(dy, dx)}},
         {{IO_PSIZE, c.psize}, {IO_CONTROL, c.control}});
    expect_memory(dest);
  }
}

TEST_F(Tms34010GraphicsTest, PixbltLinearBackwardsAndUpwards) {
  // CONTROL bit 8 runs each row toward lower addresses from one pixel below
  // the given ones; bit 9 runs the rows upward.
  const unsigned psize = 4;
  Image source = pattern(SRC, 3);
  Image dest = pattern(DST, 5);
  load(source);
  load(dest);
  const uint32_t dx = 6, dy = 3, pitch = 0x100;
  // Starting 0x400 bits in leaves room to move down in memory: the last row begins 0x200 lower and
  // reaches another 24 bits below that.
  const uint32_t s0 = SRC + 0x400, d0 = DST + 0x400;
  for (uint32_t y = 0; y < dy; ++y)
    for (uint32_t x = 1; x <= dx; ++x)
      dest.put(d0 - y * pitch - x * psize, psize, source.get(s0 - y * pitch - x * psize, psize));
  draw(PIXBLT_LL, {{B(0), s0}, {B(1), pitch}, {B(2), d0}, {B(3), pitch}, {B(7), xy(dy, dx)}},
       {{IO_PSIZE, psize}, {IO_CONTROL, 0x0300}});
  expect_memory(dest);
}

// A long block gives way between words instead of running to its end in one dispatch. The pitches
// are not set because there is only one row.
TEST_F(Tms34010GraphicsTest, PixbltYieldsAtEachCommittedWord) {
  reset();
  io_write(IO_PSIZE, 1);
  set(B(0), SRC);
  set(B(2), DST);
  set(B(7), xy(1, 200));
  program({PIXBLT_LL});
  run(1);  // four dispatches: 17 pixels, then 16 in each further one
  EXPECT_EQ(get(PC), CODE);
  // B10 holds the pixels still to draw: 200 - 17 - 48 = 135.
  EXPECT_EQ(get(B(10)), 200u - 17 - 16 * 3);
  // P marks a block in progress while PC stays on its opcode; draw checks the opposite once a
  // block is done.
  EXPECT_NE(get(ST) & 0x02000000u, 0u);
}

TEST_F(Tms34010GraphicsTest, XyBlocksAndWindowClippedFill) {
  // 8-bit pixels, 256-bit rows: y_shift 8, x_shift 3.
  const unsigned psize = 8;
  const std::vector<std::pair<int, uint32_t>> io = {{IO_PSIZE, psize}, {IO_CONVDP, 7}};
  // For example, x = 7, y = 2 lies at base + 0x200 + 0x38.
  auto at = [](uint32_t base, int x, int y) {
    return base + (static_cast<uint32_t>(y) << 8) + (static_cast<uint32_t>(x) << 3);
  };
  {
    SCOPED_TRACE("PIXBLT XY,XY");
    // Source and destination in one image, side by side.
    Image dest = pattern(DST, 12);
    // The expected pixels are read from an untouched copy, so the result does not depend on the
    // order in which the loop writes.
    const Image original = dest;
    load(dest);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) dest.put(at(DST, 7 + x, 2 + y), psize, original.get(at(DST, 1 + x, 4 + y), psize));
    draw(PIXBLT_XYXY, {{B(4), DST}, {B(0), xy(4, 1)}, {B(2), xy(2, 7)}, {B(7), xy(3, 5)}}, io);
    expect_memory(dest);
  }
  {
    SCOPED_TRACE("PIXBLT L,XY and XY,L");
    Image source = pattern(SRC, 21), dest = pattern(DST, 22);
    load(source);
    load(dest);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) dest.put(at(DST, 3 + x, 5 + y), psize, source.get(SRC + 0x80 * y + 8 * x, psize));
    draw(PIXBLT_LXY, {{B(4), DST}, {B(0), SRC}, {B(1), 0x80}, {B(2), xy(5, 3)}, {B(7), xy(2, 4)}}, io);
    expect_memory(dest);
    // The copy back reads the block that the previous blit left at DST, so it depends on that step
    // having passed. The expected image takes the bytes of the source because the result lands in
    // that area, 0x100 bits in.
    Image back = dest;
    back.base = SRC;
    back.bytes = source.bytes;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        back.put(SRC + 0x100 + 0x40 * y + 8 * x, psize, dest.get(at(DST, 3 + x, 5 + y), psize));
    draw(PIXBLT_XYL, {{B(4), DST}, {B(0), xy(5, 3)}, {B(2), SRC + 0x100}, {B(3), 0x40}, {B(7), xy(2, 4)}}, io);
    expect_memory(back);
  }
  struct FillCase {
    const char* name;
    uint32_t control;
    int x, y, dx, dy;
    // Both window corners are inclusive.
    int wx0, wy0, wx1, wy1;
    uint32_t dydx_after;  // DYDX as the clip leaves it
  };
  // Clipping rewrites the size in B7. Columns 1-10 and rows 1-8 against the window 3-6 by 2-4
  // leave 4 by 3. A block starting at 20 with the window ending at 5 leaves 5 - 20 + 1 = -14, or
  // 0xfff2, in both halves, and nothing is drawn.
  const FillCase fills[] = {
      {"no window", 0, 2, 1, 6, 3, 0, 0, 0, 0, xy(3, 6)},
      {"clipped on every side", 3 << 6, 1, 1, 10, 8, 3, 2, 6, 4, xy(3, 4)},
      {"wholly outside the window", 3 << 6, 20, 20, 4, 4, 0, 0, 5, 5, xy(0xfff2, 0xfff2)},
      {"empty", 3 << 6, 2, 2, 0, 4, 0, 0, 30, 30, xy(4, 0)},
  };
  for (const FillCase& f : fills) {
    SCOPED_TRACE(f.name);
    Image dest = pattern(DST, 40);
    load(dest);
    for (int y = f.y; y < f.y + f.dy; ++y)
      for (int x = f.x; x < f.x + f.dx; ++x) {
        if (f.control && (x < f.wx0 || x > f.wx1 || y < f.wy0 || y > f.wy1)) continue;
        dest.put(at(DST, x, y), psize, 0x5c);
      }
    draw(FILL_XY,
         {{B(4), DST},
          {B(2), xy(f.y, f.x)},
          {B(7), xy(f.dy, f.dx)},
          {B(9), 0x5c},
          {B(5), xy(f.wy0, f.wx0)},
          {B(6), xy(f.wy1, f.wx1)}},
         {{IO_PSIZE, psize}, {IO_CONVDP, 7}, {IO_CONTROL, f.control}});
    expect_memory(dest);
    EXPECT_EQ(get(B(7)), f.dydx_after);
  }
}

TEST_F(Tms34010GraphicsTest, PixbltBinaryExpandsToTheTwoColours) {
  const unsigned psize = 4;
  Image source = pattern(SRC, 77), dest = pattern(DST, 78);
  load(source);
  load(dest);
  const uint32_t dx = 11, dy = 3, spitch = 0x40, dpitch = 0x100;
  // The source has one bit per pixel whatever PSIZE says, so its x step is 1 while the destination
  // steps by 4. A set bit picks the colour in B9 and a clear bit the one in B8. Starting at bit 3
  // makes each source row begin inside a byte.
  for (uint32_t y = 0; y < dy; ++y)
    for (uint32_t x = 0; x < dx; ++x)
      dest.put(DST + y * dpitch + x * psize, psize, source.get(SRC + 3 + y * spitch + x, 1) ? 0x9 : 0x6);
  draw(PIXBLT_BL,
       {{B(0), SRC + 3}, {B(1), spitch}, {B(2), DST}, {B(3), dpitch}, {B(7), xy(dy, dx)}, {B(8), 0x6}, {B(9), 0x9}},
       {{IO_PSIZE, psize}});
  expect_memory(dest);
}

TEST_F(Tms34010GraphicsTest, EmptyBlocksDrawNothing) {
  for (uint16_t word : {FILL_L, PIXBLT_LL, PIXBLT_BL, FILL_XY}) {
    // Zero width, zero height and both. The instruction must still complete, which draw checks
    // through PC, instead of counting down from zero.
    for (uint32_t dydx : {xy(5, 0), xy(0, 5), 0u}) {
      SCOPED_TRACE(testing::Message() << std::hex << word << " " << dydx);
      Image dest = pattern(DST, 1);
      load(dest);
      draw(word, {{B(0), SRC}, {B(2), DST}, {B(3), 0x100}, {B(7), dydx}, {B(9), 0xffff}}, {{IO_PSIZE, 16}});
      expect_memory(dest);
    }
  }
}

TEST_F(Tms34010GraphicsTest, LinesStepDiagonallyOrAxially) {
  const unsigned psize = 8;
  auto at = [](int x, int y) { return DST + (static_cast<uint32_t>(y) << 8) + (static_cast<uint32_t>(x) << 3); };
  struct Case {
    uint16_t word;
    int32_t d;
    std::vector<std::pair<int, int>> points;
  };
  // a = 4, b = 2: the diagonal step is (1,1), the axial one (1,0).
  const Case cases[] = {
      {LINE0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {LINE1, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Image dest{DST};
    load(dest);
    for (auto [x, y] : c.points) dest.put(at(x, y), psize, 0x77);
    // B7 holds b in the high half and a in the low half, B11 and B12 the diagonal and axial steps,
    // B10 the number of pixels and B2 the starting point.
    draw(c.word,
         {{B(4), DST},
          {B(0), static_cast<uint32_t>(c.d)},
          {B(7), xy(2, 4)},
          {B(11), xy(1, 1)},
          {B(12), xy(0, 1)},
          {B(10), 5},
          {B(2), 0},
          {B(9), 0x77}},
         {{IO_PSIZE, psize}, {IO_CONVDP, 7}});
    expect_memory(dest);
    EXPECT_EQ(get(B(2)), xy(c.points.back().second, c.points.back().first) + (c.word == LINE0 ? xy(1, 1) : xy(0, 1)));
  }
}

struct PixelCase {
  const char* name;
  unsigned psize;
  uint32_t control;
  uint32_t before;  // the word at DST
  uint32_t value;   // written at DST + 4 (PIXT A0,*A1)
  uint32_t after;
};

// With 4-bit pixels, 9 + 9 saturates at 15 and 3 - 9 stops at 0. Transparency tests the result of
// the raster operation, so a source of 5 can still leave the word alone. With 16-bit pixels the
// whole register is tested, so 0x10000 counts as drawn although the word stored is 0.
TEST_F(Tms34010GraphicsTest, SinglePixelWrites) {
  const PixelCase cases[] = {
      {"saturating add of 4-bit 9 and 9", 4, 17 << 10, 0x0090, 9, 0x00f0},
      {"subtract with floor", 4, 19 << 10, 0x0030, 9, 0x0000},
      {"transparent 8-bit 0 keeps the word", 8, 0x20, 0x1234, 0, 0x1234},
      {"transparent 16-bit tests all 32 bits", 16, 0x20, 0x1234, 0x10000, 0x0000},
      {"transparent 16-bit 0", 16, 0x20, 0x1234, 0, 0x1234},
      {"raster op then transparency", 4, (3 << 10) | 0x20, 0x00f0, 5, 0x00f0},
      {"replace 2-bit", 2, 0, 0xffff, 0, 0xffcf},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    io_write(IO_PSIZE, c.psize);
    io_write(IO_CONTROL, c.control);
    poke16(DST / 8, c.before);
    set(A(0), c.value);
    set(A(1), DST + (c.psize == 16 ? 0 : 4));
    program({0xf801});
    run(8);
    EXPECT_EQ(peek16(DST / 8), c.after);
  }
}

TEST_F(Tms34010GraphicsTest, TransparentWordsOfZerosAreWrittenOnlyWhenTheBlockEndsOnThem) {
  struct Case {
    const char* name;
    uint32_t colour;
    // The full bus sequence matters here. In the transparent case word 0 is read but not written,
    // while word 2, the last, is written back with its old 0x5678, which a comparison of memory
    // alone would miss.
    std::vector<TraceAccess> accesses;
  };
  // FILL L of four 8-bit pixels: two words of the traced region.
  const Case cases[] = {
      {"all transparent", 0, {{'r', 0, 0}, {'r', 2, 0}, {'w', 2, 0x5678}}},
      {"all drawn", 0x11, {{'r', 0, 0}, {'w', 0, 0x1111}, {'r', 2, 0}, {'w', 2, 0x1111}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    trace_words[0] = 0x1234;
    trace_words[1] = 0x5678;
    io_write(IO_PSIZE, 8);
    io_write(IO_CONTROL, 0x20);
    set(B(2), TRACE_BIT);
    set(B(7), xy(1, 4));
    set(B(9), c.colour);
    program({FILL_L});
    trace.clear();
    run(40);
    EXPECT_EQ(trace, c.accesses);
  }
}

// No I/O register may be written before the program here, as the defaults are what is being
// tested. Only one bit of the all-ones value is stored, at bit 3, giving 0x0008; reading it back
// gives 1 and sets V.
TEST_F(Tms34010GraphicsTest, PixelsBeforeAnyRegisterWriteAreOneBitPlain) {
  poke16(DST / 8, 0);
  set(A(0), 0xffffffff);
  set(A(1), DST + 3);
  program({0xf801, 0xfa22});  // PIXT A0,*A1; PIXT *A1,A2
  run(8);
  EXPECT_EQ(peek16(DST / 8), 0x0008u);
  EXPECT_EQ(get(A(2)), 1u);
  EXPECT_EQ(nczv() & 1, 1u);
}

TEST_F(Tms34010GraphicsTest, XyInstructions) {
  struct Case {
    const char* name;
    uint16_t word;
    uint32_t a0, a1;
    uint32_t result;
    // Only the flags in the mask are compared, so rows with a mask of 0 make no claim about them.
    uint32_t flags_mask, flags;
  };
  constexpr uint32_t N = 8, C = 4, Z = 2, V = 1;
  // A1 is the source and A0 the destination. In the arithmetic rows N and Z report a zero x and y,
  // while V and C report a negative x and y: (3,2) - (5,2), row first, gives row -2 and column 0,
  // hence N and C. CVXYL adds the offset in B4, the row times 256 and the column times 16: 0x1000
  // + 0x200 + 0x30 = 0x1230.
  const Case cases[] = {
      {"ADDXY", 0xe020, xy(1, 0xffff), xy(0xffff, 1), xy(0, 0), 15, N | Z},
      {"ADDXY signs", 0xe020, xy(0x7fff, 0x7fff), xy(1, 1), xy(0x8000, 0x8000), 15, C | V},
      {"SUBXY", 0xe220, xy(3, 2), xy(5, 2), xy(0xfffe, 0), 15, N | C},
      {"CMPXY keeps Rd", 0xe420, xy(3, 2), xy(3, 5), xy(3, 2), 15, Z | V},
      {"CPW left of and above", 0xe620, 0, xy(1, 1), 0xa0, V, V},
      {"CPW inside", 0xe620, 0, xy(5, 5), 0, V, 0},
      {"CPW right of and below", 0xe620, 0, xy(50, 50), 0x140, V, V},
      {"MOVX", 0xec20, xy(1, 2), xy(3, 4), xy(1, 4), 0, 0},
      {"MOVY", 0xee20, xy(1, 2), xy(3, 4), xy(3, 2), 0, 0},
      {"CVXYL", 0xe820, 0, xy(2, 3), 0x1000 + (2 << 8) + (3 << 4), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    io_write(IO_PSIZE, 16);
    io_write(IO_CONVDP, 7);
    set(B(4), 0x1000);
    set(B(5), xy(2, 2));
    set(B(6), xy(10, 10));
    set(A(0), c.a0);
    set(A(1), c.a1);
    program({c.word});
    run(8);
    EXPECT_EQ(get(A(0)), c.result);
    EXPECT_EQ(nczv() & c.flags_mask, c.flags);
  }
}

TEST_F(Tms34010GraphicsTest, PixelReadsSetVAndUnsupportedFeaturesAreReported) {
  poke16(DST / 8, 0x0050);
  io_write(IO_PSIZE, 4);
  set(A(1), DST);
  set(A(3), DST + 4);
  program({0xfa22, 0xfa64});  // PIXT *A1,A2 (0); PIXT *A3,A4 (5)
  run(8);
  EXPECT_EQ(get(A(2)), 0u);
  EXPECT_EQ(get(A(4)), 5u);
  // V is checked only after the second read, so it answers for the nonzero pixel 5.
  EXPECT_EQ(nczv() & 1, 1u);
  io_write(IO_PMASK, 0x0f);
  io_write(IO_CONTROL, 1 << 6);
  reset();
  io_write(IO_CONTROL, 2 << 6);
  program({0xf001});  // PIXT A0,*A1.XY
  run(8);
  const std::string log = log_text();
  EXPECT_NE(log.find("Plane masking not supported. PC="), std::string::npos);
  // The address logged is CODE + 16, as PC has already moved past the opcode when the message is
  // written.
  EXPECT_NE(log.find("PIXT R,XY  00010010 - Window Checking Mode 2 not supported\n"), std::string::npos);
}

}  // namespace
