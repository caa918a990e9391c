// TMS34010 bit-field memory access: fields of 1 to 32 bits at any bit
// address, one routine per size and extension, and the selection of the
// routines that the two field sizes of the status word name.
#include <utility>

#include "cpu/tms34010/tms34010_core.h"
#include "log.h"

namespace tms34010_detail {

namespace {

// Bit address to the byte address of the 16-bit word that holds it: 35h gives 6.
inline uint32_t word_address(uint32_t a) { return (a >> 4) * 2; }

// Replaces N bits and keeps their neighbours by read, mask and write. A field that fits in its
// word uses a 16-bit access; one that crosses uses 32 bits: 5 bits at offset 13 cover bits 13 to
// 17.
template <int N>
void write_field(uint32_t a, uint32_t v) {
  static_assert(N >= 1 && N <= 16);
  constexpr uint32_t ones = (1u << N) - 1;
  if constexpr (N == 8) {
    // An aligned byte has no neighbours to keep, so no read is needed.
    if ((a & 7) == 0) {
      memory_a29_write_byte(static_cast<int>(a >> 3), static_cast<int>(v & 0xff));
      return;
    }
  }
  const uint32_t s = a & 15;
  if constexpr (N == 16) {
    if (s == 0) {
      mem_write16(a >> 3, v);
      return;
    }
  }
  const uint32_t mask = ones << s;
  const uint32_t bits = (v & ones) << s;
  const uint32_t w = word_address(a);
  if (s <= 16 - N) {
    mem_write16(w, (mem_read16(w) & ~mask) | bits);
  } else {
    mem_write32(w, (mem_read32(w) & ~mask) | bits);
  }
}

template <int N, bool SignExtend>
uint32_t read_field(uint32_t a) {
  static_assert(N >= 1 && N <= 16);
  constexpr uint32_t ones = (1u << N) - 1;
  uint32_t value;
  const uint32_t s = a & 15;
  if (N == 8 && (a & 7) == 0) {
    value = static_cast<uint32_t>(memory_a29_read_byte(static_cast<int>(a >> 3))) & 0xff;
  } else if (N == 16 && s == 0) {
    value = mem_read16(a >> 3);
  } else if (s <= 16 - N) {
    value = (mem_read16(word_address(a)) >> s) & ones;
  } else {
    value = (mem_read32(word_address(a)) >> s) & ones;
  }
  if constexpr (SignExtend) {
    constexpr uint32_t sign = 1u << (N - 1);
    // Flipping the sign bit and subtracting it extends the sign: for 5 bits, 1Fh becomes 0Fh, then
    // 0Fh - 10h = FFFFFFFFh, while 0Fh stays 0Fh.
    value = (value ^ sign) - sign;
  }
  return value;
}

void write_field_32(uint32_t a, uint32_t v) {
  const uint32_t s = a & 15;
  // Besides needing one access, the aligned case must leave here, as v >> 32 below would be
  // undefined.
  if (s == 0) {
    mem_write32(a >> 3, v);
    return;
  }
  const uint32_t w = word_address(a);
  // Byte address of the following long word: for bit address 14h, w is 2 and next is 6.
  const uint32_t next = ((a & ~15u) + 32) >> 3;
  const uint32_t below = (1u << s) - 1;
  const uint32_t low = (mem_read32(w) & below) | (v << s);
  const uint32_t high = (mem_read32(next) & ~below) | (v >> (32 - s));
  mem_write32(w, low);
  mem_write32(next, high);
}

uint32_t read_field_32(uint32_t a) {
  const uint32_t s = a & 15;
  if (s == 0) return mem_read32(a >> 3);
  const uint32_t next = ((a & ~15u) + 32) >> 3;
  return (mem_read32(word_address(a)) >> s) | (mem_read32(next) << (32 - s));
}

// Sizes 17 to 31 land here: the value is dropped, a line is logged and memory stays as it was.
template <int N>
void write_unsupported(uint32_t, uint32_t) {
  log_write("%d-bit fields are not implemented!\n", N);
}

template <int N>
uint32_t read_unsupported(uint32_t) {
  log_write("%d-bit fields are not implemented!\n", N);
  return 0;
}

// Index 0 stands for 32 bits. The if constexpr keeps write_field from being instantiated above 16,
// where its static_assert would fail.
template <int I>
constexpr FieldWrite writer() {
  if constexpr (I == 0)
    return write_field_32;
  else if constexpr (I <= 16)
    return write_field<I>;
  else
    return write_unsupported<I>;
}

template <int I, bool SignExtend>
constexpr FieldRead reader() {
  if constexpr (I == 0)
    return read_field_32;
  else if constexpr (I <= 16)
    return read_field<I, SignExtend>;
  else
    return read_unsupported<I>;
}

template <size_t... I>
constexpr std::array<FieldWrite, 32> writers(std::index_sequence<I...>) {
  return {writer<I>()...};
}

template <bool SignExtend, size_t... I>
constexpr std::array<FieldRead, 32> readers(std::index_sequence<I...>) {
  return {reader<I, SignExtend>()...};
}

constexpr auto write_table = writers(std::make_index_sequence<32>());
constexpr auto read_table = readers<false>(std::make_index_sequence<32>());
constexpr auto read_sext_table = readers<true>(std::make_index_sequence<32>());

}  // namespace

const FieldWrite* const tms34010_field_write_table = write_table.data();
const FieldRead* const tms34010_field_read_table = read_table.data();
const FieldRead* const tms34010_field_read_sext_table = read_sext_table.data();

// Has to run again after a change to fs0, fs1, fe0 or fe1, since the routine pointers are cached.
// fw0 and fw1 get the real widths, with 0 turned into 32; the extension flags matter for reads
// alone.
void tms34010_select_field_functions() {
  ctx.fs0 &= 31;
  ctx.fs1 &= 31;
  ctx.fw0 = ctx.fs0 ? ctx.fs0 : 32;
  ctx.fw1 = ctx.fs1 ? ctx.fs1 : 32;
  ctx.write_field0 = write_table[ctx.fs0];
  ctx.write_field1 = write_table[ctx.fs1];
  ctx.read_field0 = (ctx.fe0 ? read_sext_table : read_table)[ctx.fs0];
  ctx.read_field1 = (ctx.fe1 ? read_sext_table : read_table)[ctx.fs1];
}

void write_byte_field(uint32_t address, uint32_t value) { write_field<8>(address, value); }
// Bytes are read sign-extended: 80h returns FFFFFF80h.
uint32_t read_byte_field(uint32_t address) { return read_field<8, true>(address); }
void write_long_field(uint32_t address, uint32_t value) { write_field_32(address, value); }
uint32_t read_long_field(uint32_t address) { return read_field_32(address); }

}  // namespace tms34010_detail
