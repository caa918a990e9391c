#include "formats/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Crc32Test, CheckValueEdgesAndContinuation) {
  const auto* check = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(crc32(0, check, 9), 0xCBF43926u);
  EXPECT_EQ(crc32(0x12345678u, check, 0), 0x12345678u);
  EXPECT_EQ(crc32(0x12345678u, nullptr, 5), 0u);
  EXPECT_EQ(crc32_table()[1], 0x77073096u);

  // Every split of a buffer long enough for the eight-byte loop, continued,
  // gives the CRC of the whole.
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 37 + 11);
  uint32_t whole = crc32(0, data.data(), data.size());
  for (size_t split = 0; split <= data.size(); split++)
    ASSERT_EQ(crc32(crc32(0, data.data(), split), data.data() + split, data.size() - split), whole)
        << split;
}
