// Z80 core: the row's state save and load through real state files.
#include <fstream>
#include <sstream>

#include "cpu/z80/z80_fixture.h"
#include "host/options.h"
#include "machine/state_file.h"
#include "support/temp_dir.h"

namespace {

// Writes the CPU's registers to a state file, reads them back and checks both the text and the
// restored values. The fixture points host_options.sta_dir at a temporary directory for the length
// of a test, so the files made by state_file_create and those written by hand are found in the
// same place. The base fixture has to be set up first and taken down last.
class Z80State : public Z80Machine {
 protected:
  void SetUp() override {
    Z80Machine::SetUp();
    saved_dir_ = host_options.sta_dir;
    std::snprintf(host_options.sta_dir, sizeof host_options.sta_dir, "%s", dir_.path().c_str());
  }
  void TearDown() override {
    std::snprintf(host_options.sta_dir, sizeof host_options.sta_dir, "%s", saved_dir_.c_str());
    Z80Machine::TearDown();
  }
  std::string file_text(const char* name) {
    std::ifstream in(dir_.path() + "/" + name + ".sta");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempDir dir_;
  std::string saved_dir_;
};

TEST_F(Z80State, SaveAndLoadRoundTrip) {
  const unsigned values[][2] = {{Z80_AF, 0x1234}, {Z80_BC, 0x2345}, {Z80_DE, 0x3456}, {Z80_HL, 0x4567},
                                {Z80_IX, 0x5678}, {Z80_IY, 0x6789}, {Z80_PC, 0x789a}, {Z80_SP, 0x89ab},
                                {Z80_AF2, 0x9abc}, {Z80_BC2, 0xabcd}, {Z80_DE2, 0xbcde}, {Z80_HL2, 0xcdef},
                                {Z80_R, 0xd5},     {Z80_I, 0x3c},     {Z80_IM, 2},       {Z80_IFF1, 1},
                                {Z80_IFF2, 1},     {Z80_HALT, 1},     {Z80_DC2, 3}};
  for (const auto& v : values) set(static_cast<int>(v[0]), v[1]);
  StateFile* f = state_file_create("z80rt");
  ASSERT_NE(f, nullptr);
  z80_state_save(f);
  state_file_close(f);
  std::string text = file_text("z80rt");
  EXPECT_EQ(text.rfind("[z80.0]\nAF=1234\nBC=2345\n", 0), 0u) << text;
  // R = D5 is followed by its bit 7 on its own, as R2=80.
  EXPECT_NE(text.find("\nR=D5\nR2=80\n"), std::string::npos);
  EXPECT_NE(text.find("\nrequest_irq=FF\nservice_irq=FF\nint_state=00 00 03 00\n"), std::string::npos);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  // One section header and 25 variables, a line each; a variable added to the save changes this
  // count.
  EXPECT_EQ(lines, 1 + 25);

  // Clearing the registers first makes sure the values compared below come from the file.
  Z80Context blank{};
  z80_import_context(&blank);
  f = state_file_open("z80rt");
  ASSERT_NE(f, nullptr);
  z80_state_load(f);
  state_file_close(f);
  for (const auto& v : values) EXPECT_EQ(get(static_cast<int>(v[0])), v[1]) << v[0];
  // No device is requesting, so -1 was written as the byte FF and has to come back as -1, not 255.
  EXPECT_EQ(context().request_irq, -1);
}

// Device numbers in a state file are only trusted as far as devices are
// installed: the chain entries themselves are never saved.
TEST_F(Z80State, DeviceIndicesFromAFileAreBounded) {
  // No device is installed here, so even index 3, which a full chain would have, must be refused.
  dir_.write("hostile.sta", "[z80.0]\nirq_max=FF\nrequest_irq=03\nservice_irq=7F\nIFF1=01\nIM=02\n");
  StateFile* f = state_file_open("hostile");
  ASSERT_NE(f, nullptr);
  z80_state_load(f);
  state_file_close(f);
  Z80Context c = context();
  EXPECT_EQ(c.irq_max, 0);
  EXPECT_EQ(c.request_irq, -1);
  EXPECT_EQ(c.service_irq, -1);
  EXPECT_EQ(c.af.w, 0u);  // missing variables read as zero
  // Taking an interrupt and a RETI afterwards touch no device.
  set(Z80_SP, 0x8000);
  // With I = 0 the acknowledge value FF selects the zero word at 00FE, so execution goes on at
  // 0000, where the RETI is put.
  z80_drive_irq_line(0, 1);
  load(0x0000, {0xed, 0x4d});
  step();
  EXPECT_NE(log_text().find("state_load_UINT16: variable 'AF' not found in section [z80.0]"), std::string::npos);
}

}  // namespace
