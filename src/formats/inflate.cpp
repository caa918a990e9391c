// DEFLATE decoding straight into the caller's output buffer: the whole
// result is in memory, so the output itself serves as the sliding window and
// a distance is checked against the bytes produced so far.
#include "formats/inflate.h"

#include <array>
#include <cstring>
#include <vector>

#include "log.h"

namespace {

constexpr int MAX_BITS = 15;
constexpr int LITLEN_CODES = 288;
constexpr int DIST_CODES = 32;
constexpr int INPUT_PIECE = 16384;

constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t dist_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t code_length_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                           11, 4, 12, 3, 13, 2, 14, 1, 15};

// A Huffman code: a first-level table of FAST_BITS bits giving symbol and
// length directly, and the canonical counts for the rarer longer codes.
constexpr int FAST_BITS = 10;

struct Huffman {
  // Entry: symbol << 4 | length; 0 when the code is longer than FAST_BITS
  // or not part of the code set.
  std::array<uint16_t, 1 << FAST_BITS> fast;
  std::array<uint16_t, MAX_BITS + 1> count;
  std::array<uint16_t, LITLEN_CODES> symbol;
  bool empty;
};

enum BuildResult { BUILD_OK = 0, BUILD_INCOMPLETE = 1, BUILD_OVERSUBSCRIBED = 2 };

uint32_t reverse_bits(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; i++) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

BuildResult huffman_build(Huffman& h, const uint8_t* lengths, int n) {
  h.fast.fill(0);
  h.count.fill(0);
  for (int i = 0; i < n; i++) h.count[lengths[i]]++;
  h.count[0] = 0;
  int total = 0;
  for (int len = 1; len <= MAX_BITS; len++) total += h.count[len];
  h.empty = total == 0;
  if (h.empty) return BUILD_OK;
  int left = 1;
  int longest = 0;
  for (int len = 1; len <= MAX_BITS; len++) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return BUILD_OVERSUBSCRIBED;
    if (h.count[len]) longest = len;
  }
  std::array<uint16_t, MAX_BITS + 2> offset{};
  for (int len = 1; len <= MAX_BITS; len++) offset[len + 1] = offset[len] + h.count[len];
  std::array<uint32_t, MAX_BITS + 2> next_code{};
  uint32_t code = 0;
  for (int len = 1; len <= MAX_BITS; len++) {
    code = (code + h.count[len - 1]) << 1;
    next_code[len] = code;
  }
  // count[0] was cleared above, so the first step gives code 0 for length 1.
  for (int i = 0; i < n; i++) {
    int len = lengths[i];
    if (len == 0) continue;
    h.symbol[offset[len]++] = static_cast<uint16_t>(i);
    uint32_t c = next_code[len]++;
    if (len <= FAST_BITS) {
      uint32_t r = reverse_bits(c, len);
      for (uint32_t j = r; j < (1u << FAST_BITS); j += 1u << len)
        h.fast[j] = static_cast<uint16_t>(i << 4 | len);
    }
  }
  // A single one-bit code is the only incomplete set the format allows.
  if (left > 0 && longest != 1) return BUILD_INCOMPLETE;
  return BUILD_OK;
}

class Decoder {
 public:
  Decoder(const uint8_t* input, size_t input_size, FILE* stream, size_t stream_size,
          uint8_t* output, size_t output_size)
      : in_(input), in_fill_(input_size), stream_(stream), stream_left_(stream_size),
        out_(output), out_size_(output_size) {}

  int run();

 private:
  bool refill_input();
  void fill_bits();
  bool need(int n);
  uint32_t take(int n) {
    uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t(1) << n) - 1));
    bits_ >>= n;
    count_ -= n;
    return v;
  }
  int decode(const Huffman& h);
  bool block_stored();
  bool block_codes(const Huffman& lit, const Huffman& dist);
  bool block_dynamic();

  const uint8_t* in_;
  size_t in_pos_ = 0;
  size_t in_fill_;
  FILE* stream_;
  size_t stream_left_;
  std::vector<uint8_t> piece_;
  uint64_t bits_ = 0;
  int count_ = 0;
  uint8_t* out_;
  size_t out_size_;
  size_t out_pos_ = 0;
};

bool Decoder::refill_input() {
  if (stream_ == nullptr || stream_left_ == 0) return false;
  size_t n = stream_left_ < INPUT_PIECE ? stream_left_ : INPUT_PIECE;
  if (piece_.empty()) piece_.resize(INPUT_PIECE);
  if (std::fread(piece_.data(), 1, n, stream_) != n) {
    stream_left_ = 0;
    return false;
  }
  stream_left_ -= n;
  in_ = piece_.data();
  in_pos_ = 0;
  in_fill_ = n;
  return true;
}

// Tops the bit buffer up to at least 57 bits while input lasts.
inline void Decoder::fill_bits() {
  if (in_fill_ - in_pos_ >= 8) {
    uint64_t v;
    std::memcpy(&v, in_ + in_pos_, 8);  // little-endian host
    bits_ |= v << count_;
    in_pos_ += (63 - count_) >> 3;
    count_ |= 56;
    return;
  }
  while (count_ <= 56) {
    if (in_pos_ == in_fill_ && !refill_input()) return;
    bits_ |= uint64_t(in_[in_pos_++]) << count_;
    count_ += 8;
  }
}

inline bool Decoder::need(int n) {
  if (count_ < n) fill_bits();
  return count_ >= n;
}

// The next symbol of code h, or -1 when the bits form no code of the set
// or the input ends inside the code.
inline int Decoder::decode(const Huffman& h) {
  if (count_ < MAX_BITS) fill_bits();
  uint32_t e = h.fast[bits_ & ((1u << FAST_BITS) - 1)];
  if (e != 0) {
    int len = e & 15;
    if (len > count_) return -1;
    bits_ >>= len;
    count_ -= len;
    return e >> 4;
  }
  // Longer codes: walk the canonical code one bit at a time.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len <= MAX_BITS && len <= count_; len++) {
    code |= static_cast<int>((bits_ >> (len - 1)) & 1);
    int c = h.count[len];
    if (code - first < c) {
      bits_ >>= len;
      count_ -= len;
      return h.symbol[index + code - first];
    }
    index += c;
    first = (first + c) << 1;
    code <<= 1;
  }
  return -1;
}

bool Decoder::block_stored() {
  take(count_ & 7);
  if (!need(32)) return false;
  uint32_t len = take(16);
  uint32_t nlen = take(16);
  if ((len ^ 0xffff) != nlen) return false;
  if (len > out_size_ - out_pos_) return false;
  // Whole bytes still in the bit buffer first, then straight from the input.
  while (len > 0 && count_ >= 8) {
    out_[out_pos_++] = static_cast<uint8_t>(take(8));
    len--;
  }
  // The buffer may hold look-ahead bits of bytes not yet taken; they are
  // read again from the input, so drop them.
  if (count_ == 0) bits_ = 0;
  while (len > 0) {
    if (in_pos_ == in_fill_ && !refill_input()) return false;
    size_t n = in_fill_ - in_pos_;
    if (n > len) n = len;
    std::memcpy(out_ + out_pos_, in_ + in_pos_, n);
    out_pos_ += n;
    in_pos_ += n;
    len -= static_cast<uint32_t>(n);
  }
  return true;
}

bool Decoder::block_codes(const Huffman& lit, const Huffman& dist) {
  for (;;) {
    int sym = decode(lit);
    if (sym < 0) return false;
    if (sym < 256) {
      if (out_pos_ == out_size_) return false;
      out_[out_pos_++] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) return true;
    sym -= 257;
    if (sym >= 29) return false;  // codes 286 and 287
    if (!need(length_extra[sym])) return false;
    size_t len = length_base[sym] + take(length_extra[sym]);
    if (dist.empty) return false;
    int dsym = decode(dist);
    if (dsym < 0 || dsym >= 30) return false;  // codes 30 and 31
    if (!need(dist_extra[dsym])) return false;
    size_t distance = dist_base[dsym] + take(dist_extra[dsym]);
    if (distance > out_pos_ || len > out_size_ - out_pos_) return false;
    uint8_t* d = out_ + out_pos_;
    const uint8_t* s = d - distance;
    if (distance >= 8 && out_size_ - out_pos_ >= len + 8) {
      // Eight bytes at a time; the last step may write up to seven bytes
      // beyond the match, inside the buffer, which later output overwrites.
      for (size_t i = 0; i < len; i += 8) std::memcpy(d + i, s + i, 8);
    } else if (distance == 1) {
      std::memset(d, *s, len);
    } else {
      for (size_t i = 0; i < len; i++) d[i] = s[i];
    }
    out_pos_ += len;
  }
}

bool Decoder::block_dynamic() {
  if (!need(14)) return false;
  int nlen = static_cast<int>(take(5)) + 257;
  int ndist = static_cast<int>(take(5)) + 1;
  int ncode = static_cast<int>(take(4)) + 4;
  if (nlen > LITLEN_CODES || ndist > DIST_CODES) return false;
  uint8_t lengths[LITLEN_CODES + DIST_CODES] = {};
  uint8_t code_lengths[19] = {};
  for (int i = 0; i < ncode; i++) {
    if (!need(3)) return false;
    code_lengths[code_length_order[i]] = static_cast<uint8_t>(take(3));
  }
  Huffman lencode;
  if (huffman_build(lencode, code_lengths, 19) != BUILD_OK || lencode.empty) return false;
  int index = 0;
  while (index < nlen + ndist) {
    int sym = decode(lencode);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[index++] = static_cast<uint8_t>(sym);
      continue;
    }
    uint8_t value = 0;
    int repeat;
    if (sym == 16) {
      if (index == 0) return false;
      value = lengths[index - 1];
      if (!need(2)) return false;
      repeat = 3 + static_cast<int>(take(2));
    } else if (sym == 17) {
      if (!need(3)) return false;
      repeat = 3 + static_cast<int>(take(3));
    } else {
      if (!need(7)) return false;
      repeat = 11 + static_cast<int>(take(7));
    }
    if (index + repeat > nlen + ndist) return false;
    while (repeat--) lengths[index++] = value;
  }
  if (lengths[256] == 0) return false;  // no end-of-block code
  Huffman lit, dist;
  if (huffman_build(lit, lengths, nlen) != BUILD_OK) {
    log_write("(incomplete l-tree)  ");
    return false;
  }
  BuildResult d = huffman_build(dist, lengths + nlen, ndist);
  if (d == BUILD_OVERSUBSCRIBED) return false;
  if (dist.empty && nlen > 257) {
    log_write("(incomplete d-tree)  ");
    return false;
  }
  return block_codes(lit, dist);
}

struct FixedTables {
  Huffman lit, dist;
  FixedTables() {
    uint8_t lengths[LITLEN_CODES];
    for (int i = 0; i < 144; i++) lengths[i] = 8;
    for (int i = 144; i < 256; i++) lengths[i] = 9;
    for (int i = 256; i < 280; i++) lengths[i] = 7;
    for (int i = 280; i < 288; i++) lengths[i] = 8;
    huffman_build(lit, lengths, LITLEN_CODES);
    uint8_t dlengths[DIST_CODES];
    std::memset(dlengths, 5, sizeof dlengths);
    huffman_build(dist, dlengths, DIST_CODES);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables tables;
  return tables;
}

int Decoder::run() {
  for (;;) {
    if (!need(3)) return -1;
    uint32_t last = take(1);
    uint32_t type = take(2);
    bool ok;
    if (type == 0)
      ok = block_stored();
    else if (type == 1)
      ok = block_codes(fixed_tables().lit, fixed_tables().dist);
    else if (type == 2)
      ok = block_dynamic();
    else
      ok = false;
    if (!ok) return -1;
    if (last) break;
  }
  // Every input byte consumed: only the last byte's padding may remain.
  bool consumed = count_ < 8 && in_pos_ == in_fill_ && (stream_ == nullptr || stream_left_ == 0);
  return consumed && out_pos_ == out_size_ ? 0 : -1;
}

}  // namespace

int inflate_file_source(FILE* stream, size_t input_size, uint8_t* output, size_t output_size) {
  if (stream == nullptr || (output == nullptr && output_size != 0)) return -1;
  Decoder d(nullptr, 0, stream, input_size, output, output_size);
  return d.run();
}

int inflate_buffer_source(const uint8_t* input, size_t input_size, uint8_t* output,
                          size_t output_size) {
  if ((input == nullptr && input_size != 0) || (output == nullptr && output_size != 0)) return -1;
  Decoder d(input, input_size, nullptr, 0, output, output_size);
  return d.run();
}
