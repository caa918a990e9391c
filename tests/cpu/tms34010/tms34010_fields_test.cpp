// TMS34010 bit fields: MOVE through field 0 at every size, shift and
// extension against a bit-level model of memory, and the bus accesses each
// kind of field makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/tms34010/tms34010_fixture.h"

using namespace tms_regs;

namespace {

// Exercises MOVE through field 0 in both directions. Each program starts with a word from setf0
// that selects the size and extension, then stores A0 at the bit address in A1, loads A2 from
// there, or does both. The results are compared with a bit-by-bit model of memory, with the exact
// list of bus accesses in the traced region, and with fixed values for sizes that are not
// implemented.
constexpr uint16_t MOVE_A0_TO_A1 = 0x8001;  // MOVE A0,*A1,0
constexpr uint16_t MOVE_A1_TO_A2 = 0x8422;  // MOVE *A1,A2,0
// Bit 5 selects sign extension and the low five bits hold the size, so 32 is encoded as 0. For
// example, size 5 with extension gives 0x0565.
uint16_t setf0(unsigned size, bool extend) { return static_cast<uint16_t>(0x0540 + (extend ? 32 : 0) + (size & 31)); }

class Tms34010FieldTest : public Tms34010Test {};

// Bit i of a little-endian byte image.
bool bit_of(const std::vector<uint8_t>& bytes, uint32_t i) { return (bytes[i / 8] >> (i % 8)) & 1; }
void set_bit(std::vector<uint8_t>& bytes, uint32_t i, bool v) {
  bytes[i / 8] = static_cast<uint8_t>((bytes[i / 8] & ~(1u << (i % 8))) | (v ? 1u << (i % 8) : 0));
}

TEST_F(Tms34010FieldTest, WritesAndReadsMatchABitModel) {
  constexpr uint32_t BASE = 0x40000;  // bit address of the data area
  // The field starts at bit 16 to 31 and ends by bit 62, so the first word and the last eight
  // bytes are guards that show a stray write.
  constexpr uint32_t AREA = 16;       // bytes checked
  const uint32_t values[] = {0xdeadbeef, 0x5a5a5a5a, 0x80000001};
  for (unsigned size = 1; size <= 32; ++size) {
    // Sizes 17 to 31 are not implemented by the core; the last test samples both ends of that
    // range.
    if (size > 16 && size < 32) continue;
    for (bool extend : {false, true}) {
      for (uint32_t shift = 0; shift < 16; ++shift) {
        for (uint32_t value : values) {
          SCOPED_TRACE(testing::Message() << "size " << size << " shift " << shift << " extend " << extend);
          reset();
          std::vector<uint8_t> model(AREA);
          for (uint32_t i = 0; i < AREA; ++i) model[i] = static_cast<uint8_t>(0x3c ^ (i * 37));
          for (uint32_t i = 0; i < AREA; i += 2) poke16(BASE / 8 + i, model[i] | (model[i + 1] << 8));
          const uint32_t at = BASE + 16 + shift;
          for (unsigned b = 0; b < size; ++b) set_bit(model, at - BASE + b, (value >> b) & 1);
          uint32_t expected = 0;
          for (unsigned b = 0; b < size; ++b) expected |= static_cast<uint32_t>(bit_of(model, at - BASE + b)) << b;
          // The size check also keeps the shift below 32, where it would be undefined. Size 5 of
          // 0x5a5a5a5a reads 0x1a, whose top bit is set, so it extends to 0xfffffffa.
          if (extend && size < 32 && (expected >> (size - 1)) & 1) expected |= ~0u << size;
          program({setf0(size == 32 ? 0 : size, extend), MOVE_A0_TO_A1, MOVE_A1_TO_A2});
          set(A(0), value);
          set(A(1), at);
          // Cycles left over after the three instructions are spent in the parking loop, which
          // changes neither memory nor A2.
          run(8);
          for (uint32_t i = 0; i < AREA; i += 2)
            ASSERT_EQ(peek16(BASE / 8 + i), static_cast<uint32_t>(model[i] | (model[i + 1] << 8))) << "byte " << i;
          ASSERT_EQ(get(A(2)), expected);
        }
      }
    }
  }
}

struct AccessCase {
  const char* name;
  unsigned size;
  // 0x1000 bits is byte 0x200, the offset seen in the trace.
  uint32_t bit;  // offset from the traced region's start
  std::vector<TraceAccess> accesses;
};

// A field that fills whole words is written without a read, and one that fills a byte uses the
// keep-mask: 0x00ff0000 | 0xab00 keeps the low byte and replaces the high one. Other fields read
// the words first and merge. At shift 12, 0xab becomes 0xab000, split into 0xb000 and 0x000a.
TEST_F(Tms34010FieldTest, EachFieldTouchesOnlyWhatItNeeds) {
  // Writes of A0 = 0xAB through field 0; the region starts zeroed.
  const AccessCase cases[] = {
      {"1 bit at bit 15: one word", 1, 0x100f, {{'r', 0x200, 0}, {'w', 0x200, 0x8000}}},
      {"8 bits on a byte: one byte", 8, 0x1008, {{'w', 0x200, 0x00ff0000 | 0xab00}}},
      {"8 bits inside a word: one word", 8, 0x1004, {{'r', 0x200, 0}, {'w', 0x200, 0x0ab0}}},
      {"8 bits across words: 32 bits",
       8,
       0x100c,
       {{'r', 0x200, 0}, {'r', 0x202, 0}, {'w', 0x200, 0xb000}, {'w', 0x202, 0x000a}}},
      {"16 bits at shift 0: one word", 16, 0x1000, {{'w', 0x200, 0x00ab}}},
      {"16 bits at shift 1: two words",
       16,
       0x1001,
       {{'r', 0x200, 0}, {'r', 0x202, 0}, {'w', 0x200, 0x0156}, {'w', 0x202, 0}}},
      {"32 bits at shift 4: two longs, the lower first",
       32,
       0x1004,
       {{'r', 0x200, 0},
        {'r', 0x202, 0},
        {'r', 0x204, 0},
        {'r', 0x206, 0},
        {'w', 0x200, 0x0ab0},
        {'w', 0x202, 0},
        {'w', 0x204, 0},
        {'w', 0x206, 0}}},
      {"32 bits aligned: one long", 32, 0x1000, {{'w', 0x200, 0x00ab}, {'w', 0x202, 0}}},
      {"17 bits: nothing", 17, 0x1000, {}},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // Cleared directly, since going through the handler would add entries to the trace.
    for (uint16_t& w : trace_words) w = 0;
    program({setf0(c.size == 32 ? 0 : c.size, false), MOVE_A0_TO_A1});
    set(A(0), 0xab);
    set(A(1), TRACE_BIT + c.bit);
    trace.clear();
    run(1);
    EXPECT_EQ(trace, c.accesses);
  }
  // Only the 17-bit case asks for this message, so one look after the loop is enough.
  EXPECT_NE(log_text().find("17-bit fields are not implemented!\n"), std::string::npos);
}

TEST_F(Tms34010FieldTest, UnsupportedSizesReadZeroAndSmallFieldsSignExtend) {
  struct Case {
    unsigned size;
    bool extend;
    uint32_t word;
    uint32_t expected;
  };
  const Case cases[] = {
      {17, true, 0xffff, 0},    {31, false, 0xffff, 0},        {5, true, 0x0016, 0xfffffff6},
      {5, false, 0x0016, 0x16}, {1, true, 0x0001, 0xffffffff}, {16, true, 0x8000, 0xffff8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    reset();
    program({setf0(c.size, c.extend), MOVE_A1_TO_A2});
    poke16(0x8000, c.word);
    // Ones just above the tested word reveal a read that takes in more bits than the field has.
    poke16(0x8002, 0xffff);
    set(A(1), 0x40000);
    set(A(2), 0x1234);
    run(8);
    // A2 started as 0x1234, so an expected 0 proves that the unsupported sizes still write the
    // register.
    EXPECT_EQ(get(A(2)), c.expected);
  }
  EXPECT_NE(log_text().find("31-bit fields are not implemented!\n"), std::string::npos);
}

}  // namespace
