// The TMS34010 disassembler: texts and lengths of a table of instructions,
// and every word it does not decode printed as data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/tms34010/tms34010.h"

namespace {

// Feeds instruction words to tms34010_disassemble and checks both the printed text and the
// returned length in bits. One test walks a table of chosen encodings; the other tries all 65536
// first words and requires a 16-bit DW line for those in the listed ranges and a decoded text for
// the rest. Both go through the disassemble helper, which pads the words and hands the length back
// through a pointer. No CPU state or memory is involved, so the cases are independent of each
// other.
struct TextCase {
  std::vector<uint16_t> words;
  // Bit address of the first word. It matters for relative jumps, whose displacement counts 16-bit
  // words from the end of the instruction: JR with 1234h at 1000h gives 1000h + 20h + 12340h =
  // 13360h.
  uint32_t pc;
  const char* text;
  int bits;
};

std::string disassemble(std::vector<uint16_t> words, uint32_t pc, int* bits) {
  // The longest forms take five words, so short cases are padded with zeros and operand reads stay
  // inside the vector. The parameter is a copy, which leaves the caller's table as it was.
  words.resize(5, 0);
  char out[96];
  *bits = tms34010_disassemble(words.data(), out, sizeof out, pc);
  return out;
}

TEST(Tms34010DisassemblerTest, Texts) {
  // The rows pin the operand rules: 32-bit operands store the low word first (1234h, 5678h prints
  // 56781234h), CMPI stores its constant inverted (0001h prints FFFEh), and a zero ADDK constant
  // means 20h. In DSJS, 3FFFh counts backwards: 1010h - 1F0h = E20h.
  const TextCase cases[] = {
      {{0x0000}, 0, "DW     0000h", 16},
      {{0xffff}, 0, "DW     FFFFh", 16},
      {{0x0960}, 0, "RETS   ", 16},
      {{0x0961}, 0, "RETS   1h", 16},
      {{0x1000}, 0, "ADDK   20h,A0", 16},
      {{0x1020}, 0, "INC    A0", 16},
      {{0x1420}, 0, "DEC    A0", 16},
      {{0x1820}, 0, "MOVK   1h,A0", 16},
      {{0x1c00}, 0, "BTST   1Fh,A0", 16},
      {{0x2800}, 0, "SRA    20h,A0", 16},
      {{0x2820}, 0, "SRA    1Fh,A0", 16},
      {{0x2000}, 0, "SLA    0h,A0", 16},
      {{0x5611}, 0, "XOR    B0,B1", 16},
      {{0x5631}, 0, "CLR    B1", 16},
      {{0x4e31}, 0, "MOVE   B1,A1", 16},
      {{0x4e21}, 0, "MOVE   A1,B1", 16},
      {{0x0b40, 0x0001}, 0, "CMPI   FFFEh,A0", 32},
      {{0x09e0, 0x1234, 0x5678}, 0, "MOVI   56781234h,A0", 48},
      {{0x09c0, 0xffff}, 0, "MOVI   FFFFh,A0", 32},
      {{0x05c0, 0x1234, 0x5678, 0x9abc, 0xdef0}, 0, "MOVE   @56781234h,@DEF09ABCh,0", 80},
      {{0x0340, 0x1234, 0x5678, 0x9abc, 0xdef0}, 0, "MOVB   @56781234h,@DEF09ABCh", 80},
      {{0xc000, 0x1234}, 0x1000, "JR     13360h", 32},
      {{0xc0ff}, 0x1000, "JR     1000h", 16},
      {{0xcb10}, 0x1000, "JRNE   1110h", 16},
      {{0xc080, 0x1234, 0x5678}, 0x1000, "JA     56781234h", 48},
      {{0xc281}, 0x1000, "JRLS   820h", 16},
      {{0x3bff}, 0x1000, "DSJS   SP,1200h", 16},
      {{0x3fff}, 0x1000, "DSJS   SP,E20h", 16},
      {{0x0980, 0x1234}, 0, "MMTM   A0,A3,A6,A10,A11,A13", 32},
      {{0x09a0, 0x1234}, 0, "MMFM   A0,A2,A4,A5,A9,A12", 32},
      {{0x099f, 0x0001}, 0, "MMTM   SP,SP", 32},
      {{0x09a1, 0x0000}, 0, "MMFM   A1", 32},
      {{0xdf10}, 0, "LINE   0", 16},
      {{0xdf90}, 0, "LINE   1", 16},
      {{0xdf20}, 0, "DW     DF20h", 16},
      {{0xdfa0}, 0, "DW     DFA0h", 16},
      {{0x0300}, 0, "NOP    ", 16},
      {{0x0556}, 0, "SETF   16h,0,0", 16},
      {{0x0760}, 0, "SETF   20h,1,1", 16},
      {{0x0701}, 0, "SEXT   A1,1", 16},
      {{0x0522}, 0, "ZEXT   A2,0", 16},
      {{0x0905}, 0, "TRAP   5h", 16},
      {{0x0d3f, 0xffff}, 0x100, "CALLR  110h", 32},
      {{0x0d5f, 0x0000, 0x0001}, 0, "CALLA  10000h", 48},
      {{0x0d82, 0x0002}, 0x100, "DSJ    A2,140h", 32},
      {{0x0ba3, 0x0001, 0x8000}, 0, "ORI    80000001h,A3", 48},
      {{0x0b83, 0x0000, 0xffff}, 0, "ANDI   FFFFh,A3", 48},
      {{0x0be0, 0x0000}, 0, "SUBI   FFFFh,A0", 32},
      {{0x0591, 0x0010, 0x0000}, 0, "MOVE   B1,@10h,0", 48},
      {{0x07b2, 0x0010, 0x0000}, 0, "MOVE   @10h,B2,1", 48},
      {{0x05e3, 0x0010, 0x0000}, 0, "MOVB   A3,@10h", 48},
      {{0x07e3, 0x0010, 0x0000}, 0, "MOVB   @10h,A3", 48},
      {{0xd401, 0x0010, 0x0000}, 0, "MOVE   @10h,*A1+,0", 48},
      {{0xd701}, 0, "EXGF   A1,1", 16},
      {{0x8021}, 0, "MOVE   A1,*A1,0", 16},
      {{0x8241}, 0, "MOVE   A2,*A1,1", 16},
      {{0x9421}, 0, "MOVE   *A1+,A1,0", 16},
      {{0xa243}, 0, "MOVE   A2,-*A3,1", 16},
      {{0xb820, 0x0010, 0x0020}, 0, "MOVE   *A1(10h),*A0(20h),0", 48},
      {{0xbc20, 0x0010, 0x0020}, 0, "MOVB   *A1(10h),*A0(20h)", 48},
      {{0xd220, 0xfff0}, 0, "MOVE   *A1(FFF0h),*A0+,1", 32},
      {{0x8e01}, 0, "MOVB   *A0,A1", 16},
      {{0xf001}, 0, "PIXT   A0,*A1,XY", 16},
      {{0xf201}, 0, "PIXT   *A0,XY,A1", 16},
      {{0xf401}, 0, "PIXT   *A0,XY,*A1,XY", 16},
      {{0xfc01}, 0, "PIXT   *A0,*A1", 16},
      {{0xf620}, 0, "DRAV   A1,A0", 16},
      {{0xe63f}, 0, "CPW    B1,SP", 16},
      {{0x0f00}, 0, "PIXBLT L,L", 16},
      {{0x0fa0}, 0, "PIXBLT B,XY", 16},
      {{0x0fe0}, 0, "FILL   XY", 16},
      {{0x0130}, 0, "EXGPC  B0", 16},
      {{0x0100}, 0, "EMU    ", 16},
  };
  for (const TextCase& c : cases) {
    int bits = 0;
    EXPECT_EQ(disassemble(c.words, c.pc, &bits), c.text) << std::hex << c.words[0];
    EXPECT_EQ(bits, c.bits) << std::hex << c.words[0];
  }
}

TEST(Tms34010DisassemblerTest, UndecodedWordsPrintAsData) {
  struct Range {
    uint32_t first, last;
  };
  // Both ends are inclusive. Teaching the disassembler a new opcode means taking its words out of
  // these ranges, or the sweep fails.
  const Range data_words[] = {
      {0x0000, 0x001f}, {0x0040, 0x00ff}, {0x0200, 0x02ff}, {0x0400, 0x04ff}, {0x0600, 0x06ff}, {0x0800, 0x08ff},
      {0x0a00, 0x0aff}, {0x0c00, 0x0cff}, {0x0e00, 0x0eff}, {0x3400, 0x37ff}, {0x7000, 0x7fff}, {0x9e00, 0x9fff},
      {0xbe00, 0xbfff}, {0xd420, 0xd4ff}, {0xd520, 0xd5ff}, {0xd620, 0xd6ff}, {0xd720, 0xdeff}, {0xdf20, 0xdf7f},
      {0xdfa0, 0xdfff}, {0xea00, 0xebff}, {0xfe00, 0xffff},
  };
  auto is_data = [&](uint32_t w) {
    for (const Range& r : data_words)
      if (w >= r.first && w <= r.last) return true;
    return false;
  };
  // The counter is 32 bits wide because a 16-bit one would wrap to 0 after FFFFh and never end the
  // loop.
  for (uint32_t w = 0; w < 0x10000; ++w) {
    int bits = 0;
    // Four operand words follow each opcode, enough for the 80-bit forms.
    const std::string text = disassemble({static_cast<uint16_t>(w), 0x1234, 0x5678, 0x9abc, 0xdef0}, 0x2000, &bits);
    if (is_data(w)) {
      char expected[16];
      std::snprintf(expected, sizeof expected, "DW     %04Xh", w);
      ASSERT_EQ(text, expected);
      ASSERT_EQ(bits, 16);
    } else {
      ASSERT_NE(text.substr(0, 2), "DW") << std::hex << w;
      // 64 is left out on purpose: a decoded instruction has zero, one, two or four operand words.
      ASSERT_TRUE(bits == 16 || bits == 32 || bits == 48 || bits == 80) << std::hex << w;
    }
  }
}

}  // namespace
