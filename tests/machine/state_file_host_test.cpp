// State files: the written text, reading it back, and hostile files.
#include "machine/state_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/options.h"
#include "machine/lifecycle.h"
#include "support/machine_sandbox.h"
#include "support/temp_dir.h"

namespace {

// Fixture that points the global host_options.sta_dir at a temporary directory, so
// state_file_create and state_file_open work on files that the helpers below can read and write
// directly.
class StateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string before the next line overwrites the buffer; TearDown writes this copy
    // back so that later tests see the former directory.
    saved_dir_ = std::string(host_options.sta_dir);
    std::snprintf(host_options.sta_dir, sizeof host_options.sta_dir, "%s", dir_.path().c_str());
  }
  void TearDown() override {
    std::snprintf(host_options.sta_dir, sizeof host_options.sta_dir, "%s", saved_dir_.c_str());
  }
  // Binary mode keeps line endings as they are on disk, so the comparison covers the exact bytes.
  // A file that cannot be opened gives an empty string.
  std::string file_text(const std::string& name) {
    std::ifstream in(dir_.path() + "/" + name + ".sta", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write_file(const std::string& name, const std::string& text) { dir_.write(name + ".sta", text); }
  // TEST_F bodies are derived classes and cannot reach the private sandbox_, hence this accessor.
  std::string log_text() const { return sandbox_.log_text(); }

  TempDir dir_;

 private:
  MachineSandbox sandbox_;
  std::string saved_dir_;
};

// Pins the exact layout. A row holds 16 bytes, 8 words or 4 longs; a longer variable is split into
// rows whose suffix is the hexadecimal index of the first element, so B17.0010 starts at element
// 16. A partly filled last row of a split variable ends in a space, while an unsplit one does not.
TEST_F(StateFiles, WrittenText) {
  StateFile* s = state_file_create("fmt");
  ASSERT_NE(s, nullptr);
  const uint8_t two[] = {0x12, 0xab};
  uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(i);
  // Nine elements serve both cases: the first eight exactly fill one unsplit row, and all nine
  // force a second row.
  uint16_t words[9] = {1, 2, 3, 4, 5, 6, 7, 8, 0xbeef};
  const int8_t minus[] = {-1, 5};
  const uint32_t longs[5] = {0xdeadbeef, 1, 2, 3, 4};
  state_write_UINT8(s, "z80", 0, "R", two, 2);
  state_write_INT8(s, "Z80", 0, "S", minus, 2);  // same section in other letter case
  state_write_UINT16(s, "z80", 0, "W8", words, 8);
  state_write_UINT16(s, "z80", 0, "W9", words, 9);
  state_write_UINT8(s, "ym", 1, "B17", bytes, 17);
  state_write_UINT8(s, "ym", 1, "B32", bytes, 32);
  state_write_UINT32(s, "ym", 1, "L5", longs, 5);
  // A count of zero still writes the name and the equals sign.
  state_write_UINT8(s, "ym", 1, "E", bytes, 0);
  state_file_close(s);
  EXPECT_EQ(file_text("fmt"),
            "[z80.0]\n"
            "R=12 AB\n"
            "S=FF 05\n"
            "W8=0001 0002 0003 0004 0005 0006 0007 0008\n"
            "W9.0000=0001 0002 0003 0004 0005 0006 0007 0008\n"
            "W9.0008=BEEF \n"
            "\n"
            "[ym.1]\n"
            "B17.0000=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
            "B17.0010=10 \n"
            "B32.0000=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
            "B32.0010=10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n"
            "L5.0000=DEADBEEF 00000001 00000002 00000003\n"
            "L5.0004=00000004 \n"
            "E=\n");
}

TEST_F(StateFiles, ReadBack) {
  StateFile* s = state_file_create("rt");
  ASSERT_NE(s, nullptr);
  uint8_t bytes[20];
  // Runs from 0xf0 down to 0xdd, never meeting the 0x55 fill used below; 20 bytes also need two
  // rows, so loading has to join a continuation.
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(0xf0 - i);
  const int16_t shorts[2] = {-2, 300};
  const int32_t longs[1] = {-5};
  state_write_UINT8(s, "cpu", 0, "bytes", bytes, 20);
  state_write_INT16(s, "cpu", 0, "shorts", shorts, 2);
  state_write_INT32(s, "cpu", 1, "longs", longs, 1);
  state_file_close(s);

  s = state_file_open("rt");
  ASSERT_NE(s, nullptr);
  uint8_t got[24];
  std::memset(got, 0x55, sizeof got);
  state_load_UINT8(s, "CPU", 0, "BYTES", got, 24);  // names and modules ignore case
  EXPECT_EQ(std::memcmp(got, bytes, 20), 0);
  EXPECT_EQ(got[20], 0x55);  // elements beyond the stored ones stay
  int16_t got_shorts[2] = {};
  state_load_INT16(s, "cpu", 0, "shorts", got_shorts, 2);
  EXPECT_EQ(got_shorts[0], -2);
  EXPECT_EQ(got_shorts[1], 300);
  // Nonzero start values show that a missing variable clears the whole destination, unlike a short
  // one, which leaves the tail alone.
  uint16_t missing[3] = {7, 7, 7};
  state_load_UINT16(s, "cpu", 0, "nothing", missing, 3);
  EXPECT_EQ(missing[0] | missing[1] | missing[2], 0);
  EXPECT_NE(log_text().find("state_load_UINT16: variable 'nothing' not found in section [cpu.0]\n"),
            std::string::npos);
  int32_t got_long = 0;
  state_load_INT32(s, "cpu", 1, "longs", &got_long, 1);
  EXPECT_EQ(got_long, -5);
  uint32_t none = 9;
  state_load_UINT32(s, "cpu", 1, "gone", &none, 1);
  EXPECT_EQ(none, 0u);
  EXPECT_NE(log_text().find("state_load_UINT32: variable'gone' not found in section [cpu.1]\n"),
            std::string::npos);
  state_file_close(s);
  EXPECT_EQ(state_file_open("absent"), nullptr);
  // Closing a null handle must be accepted.
  state_file_close(nullptr);
}

TEST_F(StateFiles, HostileFiles) {
  struct Case {
    const char* what;
    std::string text;
    // Null means the log is not checked for that case.
    const char* log;
    uint8_t want0;
  };
  const Case cases[] = {
      {"no '='", "[m.0]\nA=01\ngarbage\nB=02\n", "Line contains no '=' character", 0x01},
      {"continuation without start", "[m.0]\nA=07\nX.0010=01 02\n", "Invalid variable continuation found 'X.0010'",
       0x07},
      {"long line", "[m.0]\nA=03\nB=" + std::string(300, '1') + "\n", "Line to long in section '[m.0]'", 0x03},
      {"missing section", "[other.0]\nA=01\n", "Section '[m.0]' not found", 0x00},
      {"comments and blank lines", "; note\n[m.0]\n# c\n\nA=2a\n", nullptr, 0x2a},
      {"wide value cut to a byte", "[m.0]\nA=12345678\n", nullptr, 0x78},
      {"value that is not hexadecimal", "[m.0]\nA=zz\n", "Invalid value", 0xee},
      {"values past the buffer", "[m.0]\nA=01 02 03 04 05 06 07 08 09\n", nullptr, 0x01},
      {"empty file", "", "Section '[m.0]' not found", 0x00},
      {"no newline at the end", "[m.0]\nA=44", nullptr, 0x44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("bad", c.text);
    StateFile* s = state_file_open("bad");
    ASSERT_NE(s, nullptr);
    // The fill separates two outcomes: 0xee remains when the value cannot be parsed, whereas a
    // missing section gives 0x00. Having only two elements makes the nine-value case overrun the
    // request.
    uint8_t a[2] = {0xee, 0xee};
    state_load_UINT8(s, "m", 0, "A", a, 2);
    EXPECT_EQ(a[0], c.want0);
    if (c.log) {
      EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
    }
    state_file_close(s);
  }
}

// Loading only moves forward through the file, so sections must be requested in the order they
// were written.
TEST_F(StateFiles, SectionsLoadInFileOrder) {
  write_file("order", "[a.0]\nX=01\n\n[b.0]\nX=02\n\n[c.0]\nX=03\n");
  StateFile* s = state_file_open("order");
  ASSERT_NE(s, nullptr);
  uint8_t x = 0;
  state_load_UINT8(s, "a", 0, "X", &x, 1);
  EXPECT_EQ(x, 1);
  state_load_UINT8(s, "b", 0, "X", &x, 1);  // right after the header that ended [a.0]
  EXPECT_EQ(x, 2);
  state_load_UINT8(s, "c", 0, "X", &x, 1);
  EXPECT_EQ(x, 3);
  // x still holds 3 here, so reading 0 proves that the failed search cleared it.
  state_load_UINT8(s, "a", 0, "X", &x, 1);  // behind the reading position
  EXPECT_EQ(x, 0);
  state_file_close(s);
}

}  // namespace
