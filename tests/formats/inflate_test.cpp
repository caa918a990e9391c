#include "formats/inflate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_fixture(const std::string& rel) {
  std::ifstream f(std::string(VELT_BINARY_DIR) + "/fixtures/files/" + rel, std::ios::binary);
  EXPECT_TRUE(f.good()) << rel;
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Writes bits least significant first, as deflate streams are packed;
// Huffman codes are given most significant bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void bit(int b) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    if (b) bytes.back() |= static_cast<uint8_t>(1 << used);
    used++;
  }
  void bits(uint32_t v, int n) {
    for (int i = 0; i < n; i++) bit((v >> i) & 1);
  }
  void code(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; i--) bit((v >> i) & 1);
  }
  // Fixed-code literal/length symbol.
  void fixed(int sym) {
    if (sym < 144) code(0x30 + sym, 8);
    else if (sym < 256) code(0x190 + sym - 144, 9);
    else if (sym < 280) code(sym - 256, 7);
    else code(0xc0 + sym - 280, 8);
  }
};

int inflate_vec(const std::vector<uint8_t>& in, size_t out_size, std::vector<uint8_t>* out = nullptr) {
  std::vector<uint8_t> buffer(out_size);
  int r = inflate_buffer_source(in.data(), in.size(), buffer.data(), out_size);
  if (out) *out = buffer;
  return r;
}

}  // namespace

// Streams made by zlib with every strategy, level and a small window, from
// memory and from a file, must give the original bytes exactly.
TEST(InflateTest, DecodesZlibStreams) {
  const char* cases[] = {"empty", "one",     "text", "random", "zeros",      "stored",
                         "fast",  "best",    "huffman", "rle", "fixed", "smallwindow"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> expected = read_fixture(std::string("inflate/") + name + ".bin");
    std::vector<uint8_t> packed = read_fixture(std::string("inflate/") + name + ".deflate");
    std::vector<uint8_t> out;
    ASSERT_EQ(inflate_vec(packed, expected.size(), &out), 0);
    EXPECT_TRUE(out == expected);

    // From a stream, positioned after some leading bytes.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite("junk", 1, 4, f);
    std::fwrite(packed.data(), 1, packed.size(), f);
    std::fwrite("tail", 1, 4, f);
    std::fseek(f, 4, SEEK_SET);
    std::vector<uint8_t> streamed(expected.size());
    EXPECT_EQ(inflate_file_source(f, packed.size(), streamed.data(), streamed.size()), 0);
    EXPECT_TRUE(streamed == expected);
    std::fclose(f);

    // One byte less or more than the stated size fails; so do trailing
    // bytes and a cut stream.
    if (!expected.empty()) {
      EXPECT_EQ(inflate_vec(packed, expected.size() - 1), -1);
    }
    EXPECT_EQ(inflate_vec(packed, expected.size() + 1), -1);
    std::vector<uint8_t> trailing = packed;
    trailing.push_back(0);
    EXPECT_EQ(inflate_vec(trailing, expected.size()), -1);
    std::vector<uint8_t> cut(packed.begin(), packed.end() - 1);
    EXPECT_EQ(inflate_vec(cut, expected.size()), -1);
  }
}

TEST(InflateTest, RefusesMalformedStreams) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    size_t out_size;
  };
  std::vector<Case> cases;
  {
    BitWriter w;  // block type 3
    w.bits(1, 1);
    w.bits(3, 2);
    cases.push_back({"block type 3", w.bytes, 0});
  }
  cases.push_back({"stored length complement", {0x01, 0x03, 0x00, 0xfc, 0xfe, 'a', 'b', 'c'}, 3});
  {
    BitWriter w;  // a distance reaching before the first byte
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed('a');
    w.fixed(257);      // length 3
    w.code(1, 5);      // distance 2
    w.fixed(256);
    cases.push_back({"distance beyond output", w.bytes, 4});
  }
  for (int sym : {286, 287}) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed('a');
    w.fixed(sym);
    w.fixed(256);
    cases.push_back({"length code 286/287", w.bytes, 8});
  }
  for (int dist : {30, 31}) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    for (int i = 0; i < 4; i++) w.fixed('a');
    w.fixed(257);
    w.code(static_cast<uint32_t>(dist), 5);
    w.fixed(256);
    cases.push_back({"distance code 30/31", w.bytes, 7});
  }
  {
    BitWriter w;  // output beyond the stated size
    w.bits(1, 1);
    w.bits(1, 2);
    for (int i = 0; i < 5; i++) w.fixed('x');
    w.fixed(256);
    cases.push_back({"output beyond size", w.bytes, 4});
  }
  {
    // Dynamic block whose code-length code is over-subscribed: three
    // codes of length 1.
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(0, 4);  // 4 code-length codes: 16, 17, 18, 0
    w.bits(1, 3);
    w.bits(1, 3);
    w.bits(1, 3);
    w.bits(0, 3);
    w.bits(0, 32);
    cases.push_back({"over-subscribed code lengths", w.bytes, 1});
  }
  {
    // Dynamic block with an incomplete literal/length code: only symbol 256
    // and 'a', both of length 2.
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);   // 257 literal/length codes
    w.bits(0, 5);   // 1 distance code
    w.bits(14, 4);  // 18 code-length codes (up to length 1 in the order)
    // order: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
    int lens[18] = {0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0};
    for (int l : lens) w.bits(static_cast<uint32_t>(l), 3);
    // Code-length code: symbols 0, 2, 17, 18 each 2 bits: 0->00, 2->01, 17->10, 18->11.
    auto cl = [&](int sym) { w.code(sym == 0 ? 0 : sym == 2 ? 1 : sym == 17 ? 2 : 3, 2); };
    // 'a' (97) = length 2: 97 zeros first (18: 11 + 86), then 2.
    cl(18); w.bits(86, 7);
    cl(2);
    cl(18); w.bits(138 - 11, 7);  // 98..235
    cl(18); w.bits(20 - 11, 7);   // 236..255
    cl(2);                        // 256
    cl(0);                        // distance code 0 unused
    w.code(0, 2);
    cases.push_back({"incomplete literal code", w.bytes, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out(c.out_size + 16, 0xee);
    EXPECT_EQ(inflate_buffer_source(c.stream.data(), c.stream.size(), out.data(), c.out_size), -1);
    for (size_t i = c.out_size; i < out.size(); i++) ASSERT_EQ(out[i], 0xee) << "wrote past the end";
  }
  EXPECT_EQ(inflate_buffer_source(nullptr, 0, nullptr, 0), -1);
}

TEST(InflateTest, StoredBlockAcrossWindowSize) {
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7);
  // Two stored blocks (a block holds at most 65535 bytes; split to cross 32768).
  std::vector<uint8_t> s;
  s.reserve(data.size() + 10);  // both blocks and their headers
  auto block = [&](size_t from, size_t n, bool last) {
    s.push_back(last ? 1 : 0);
    s.push_back(n & 0xff);
    s.push_back(n >> 8);
    s.push_back(~n & 0xff);
    s.push_back((~n >> 8) & 0xff);
    s.insert(s.end(), data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + n));
  };
  block(0, 30000, false);
  block(30000, 10000, true);
  std::vector<uint8_t> out;
  ASSERT_EQ(inflate_vec(s, data.size(), &out), 0);
  EXPECT_TRUE(out == data);
}
