/*
 * Checks how a game's controls, dip switches and coin counts are saved to disk and read back. The
 * fixture points the settings folder at a temporary directory and gives the machine a writable
 * copy of a small definition, while the game keeps the constant original that a file is compared
 * with. Tests change the live copy, build an image in memory or save both files, and load the
 * result over a fresh copy. A rejected game file must leave the live entries equal to the
 * definition, byte for byte. Machine, default controls and coin counts are global, so the fixture
 * resets them around each test.
 */
#include "input/settings_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "input/coins.h"
#include "driver.h"
#include "host/input.h"
#include "host/options.h"
#include "input/input_log.h"
#include "input/input_ports.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

// A small definition: a button, a dip switch with two settings and a paddle.
const InputPort test_template[] = {
    {0, 0, IPT_PORT, nullptr, 0, 0},
    {0x01, 0x01, IPT_BUTTON1, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x06, 0x02, IPT_DIPSWITCH_NAME, "Lives", IP_KEY_NONE, IP_JOY_NONE},
    {0, 0x02, IPT_DIPSWITCH_SETTING, "3", IP_KEY_NONE, IP_JOY_NONE},
    {0, 0x04, IPT_DIPSWITCH_SETTING, "5", IP_KEY_NONE, IP_JOY_NONE},
    {0, 0, IPT_PORT, nullptr, 0, 0},
    {0xff, 0x80, IPT_PADDLE, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0x10, 0xf0, IPT_EXTENSION | 50 << 8 | 4 << 16, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0, 0, IPT_END, nullptr, 0, 0},
};
// Entries of test_template before IPT_END. A file stores each of them twice, 12 bytes as defined
// and 12 bytes live, so its size is 12 + 24 * 8 + 20 = 224 bytes.
constexpr uint32_t N = 8;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(host_options.cfg_dir, sizeof host_options.cfg_dir, "%s/CFG", dir.path().c_str());
    dir.mkdir("CFG");
    game = GameDefinition{};
    game.name = "testgame";
    game.input_ports = test_template;
    machine_def = MachineDefinition{};
    machine_def.frame_rate = 60;
    Machine->game = &game;
    Machine->machine = &machine_def;
    // Tests write to this copy only. The template stays as it is and serves as the reference both
    // for the file check and for the comparisons.
    live.assign(std::begin(test_template), std::end(test_template));
    Machine->input_ports = live.data();
    inputport_defaults_reset();
    coins_reset();
    inplog_detach();
    input_script_begin();
    input_ports_state_reset();
  }
  // Clears the global pointers into this fixture before its members are destroyed, and resets the
  // defaults and counts so that the next test does not inherit them.
  void TearDown() override {
    input_script_end();
    Machine->input_ports = nullptr;
    Machine->game = nullptr;
    Machine->machine = nullptr;
    inputport_defaults_reset();
    coins_reset();
  }
  std::string cfg(const char* name) { return dir.path() + "/CFG/" + name + ".cfg"; }
  // A file that cannot be opened gives an empty vector.
  std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the caller loads it.
  void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // The user's settings: a new key, dip setting 5, a slower paddle, coins.
  void change_settings() {
    // The sensitivity sits in bits 8 to 15 of the extension's type, 25 below against 50 in the
    // template. The kind must stay the same, or the entry would be invalid.
    live[1].key = 0x2c;
    live[2].default_value = 0x04;
    live[7].type = IPT_EXTENSION | 25 << 8 | 4 << 16;
    // A coin counts when the value goes from 0 to 1, so the 1 and the 0 written to counter 0 make
    // one coin. The saved counts become 1, 0, 1, 0.
    coin_tally_w(0, 1);
    coin_tally_w(0, 0);
    coin_tally_w(2, 1);
    tickets_dispensed_set(7);
  }
  TempDir dir;
  GameDefinition game{};
  MachineDefinition machine_def{};
  std::vector<InputPort> live;
};

// Writes x with the highest byte first, as the files store their numbers. The four bytes must
// already exist, since the vector is not grown.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x >> 24);
  v[at + 1] = uint8_t(x >> 16);
  v[at + 2] = uint8_t(x >> 8);
  v[at + 3] = uint8_t(x);
}

// The expected bytes are literals, so a change made to saving and loading alike still shows.
TEST_F(SettingsTest, GameFileLayoutIsByteExact) {
  change_settings();
  std::vector<uint8_t> image = game_settings_image();
  ASSERT_EQ(image.size(), 12 + 24 * N + 20);
  const uint8_t head[] = {'V', 'E', 'L', 'T', 'C', 'F', 'G', 4, 0, 0, 0, N};
  EXPECT_EQ(std::memcmp(image.data(), head, sizeof head), 0);
  // Template entry 2 (the dip switch): type, mask, default, key, joystick.
  const uint8_t dip[] = {0, 0, 0, 41, 0x00, 0x06, 0x00, 0x02, 0xff, 0xfe, 0xff, 0xfe};
  // Entry 2 of the template part starts at 12 + 12 * 2 = 36.
  EXPECT_EQ(std::memcmp(&image[12 + 12 * 2], dip, sizeof dip), 0);
  // The same entry live holds the user's setting.
  EXPECT_EQ(image[12 + 12 * N + 12 * 2 + 7], 0x04);
  // Five numbers: coin counters 0 to 3, then the tickets.
  const uint8_t tail[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7};
  EXPECT_EQ(std::memcmp(&image[12 + 24 * N], tail, sizeof tail), 0);
}

TEST_F(SettingsTest, SaveThenLoadRestoresTheSettings) {
  change_settings();
  inputport_defaults[0].key = 0x3b;
  cfg_files_save();
  std::vector<uint8_t> saved = read(cfg("testgame"));
  std::vector<uint8_t> saved_defaults = read(cfg("default"));
  ASSERT_EQ(saved.size(), 12 + 24 * N + 20);
  ASSERT_EQ(saved_defaults.size(), 8 + 8 * INPUT_PORT_DEFAULT_ROWS);

  // Memory goes back to the defaults, so the values checked below can only come from the files.
  live.assign(std::begin(test_template), std::end(test_template));
  Machine->input_ports = live.data();
  coins_reset();
  inputport_defaults_reset();
  EXPECT_EQ(cfg_files_load(), 1);
  EXPECT_EQ(live[1].key, 0x2c);
  EXPECT_EQ(live[2].default_value, 0x04);
  EXPECT_EQ(coin_count(0), 1);
  EXPECT_EQ(coin_count(2), 1);
  EXPECT_EQ(tickets_dispensed(), 7);
  EXPECT_EQ(inputport_defaults[0].key, 0x3b);
  EXPECT_EQ(input_port_fetch(0) & 0x06, 0x04) << "the ports are computed after loading";
  EXPECT_EQ(input_port_fetch(1), 0x80) << "the paddle starts from its default";

  // The paddle's sensitivity has no check of its own above; comparing the saved bytes covers it.
  cfg_files_save();
  EXPECT_EQ(read(cfg("testgame")), saved) << "a second round trip writes the same bytes";
  EXPECT_EQ(read(cfg("default")), saved_defaults);
}

TEST_F(SettingsTest, InvalidOrDamagedFilesChangeNothing) {
  change_settings();
  const std::vector<uint8_t> good = game_settings_image();
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
  };
  // Byte 12 + 24 + 5 = 41 is the low half of the dip switch's mask in the template part, and the
  // live part begins at 108. In an entry, byte 3 is the low end of the type and byte 2 an
  // extension's sensitivity. The cuts leave two and a half live entries, or 14 of the 20 coin
  // bytes.
  const Case cases[] = {
      {"version 3", [](std::vector<uint8_t>& v) { v[7] = 3; }},
      {"magic", [](std::vector<uint8_t>& v) { v[0] = 'X'; }},
      {"count", [](std::vector<uint8_t>& v) { put32(v, 8, N + 1); }},
      {"huge count", [](std::vector<uint8_t>& v) { put32(v, 8, 0xffffffff); }},
      {"other definition", [](std::vector<uint8_t>& v) { v[12 + 12 * 2 + 5] = 0x07; }},
      {"cut inside the live entries", [](std::vector<uint8_t>& v) { v.resize(12 + 12 * N + 30); }},
      {"cut inside the coins", [](std::vector<uint8_t>& v) { v.erase(v.end() - 6, v.end()); }},
      {"live kind changed", [](std::vector<uint8_t>& v) { v[12 + 12 * N + 12 * 6 + 3] = IPT_DIAL; }},
      {"live port start removed", [](std::vector<uint8_t>& v) { v[12 + 12 * N + 12 * 5 + 3] = IPT_BUTTON1; }},
      {"live sensitivity 0", [](std::vector<uint8_t>& v) { v[12 + 12 * N + 12 * 7 + 2] = 0; }},
      {"empty", [](std::vector<uint8_t>& v) { v.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    write(cfg("testgame"), bad);
    live.assign(std::begin(test_template), std::end(test_template));
    Machine->input_ports = live.data();
    coins_reset();
    // The good image has counter 0 at 1 and counter 3 at 0. Memory holds the opposite, so coins
    // taken from a rejected file would fail one of the checks below.
    coin_tally_w(3, 1);
    EXPECT_EQ(cfg_files_load(), 1) << "an invalid file still counts as existing";
    EXPECT_EQ(std::memcmp(live.data(), test_template, sizeof test_template), 0);
    EXPECT_EQ(coin_count(3), 1);
    EXPECT_EQ(coin_count(0), 0);
  }
  std::remove(cfg("testgame").c_str());
  EXPECT_EQ(cfg_files_load(), 0);
}

TEST_F(SettingsTest, MutatedFilesAreAppliedWholeOrNotAtAll) {
  change_settings();
  const std::vector<uint8_t> good = game_settings_image();
  uint32_t seed = 12345;
  // Steps the generator and returns bits 16 to 30, a number from 0 to 32767. The seed is fixed, so
  // a failing round can be repeated.
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7fff; };
  int applied = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = good;
    // XOR with 1 to 255 changes the byte at each step, though two steps on the same byte can
    // cancel out.
    for (int flips = 1 + next() % 3; flips > 0; --flips) bad[next() % bad.size()] ^= uint8_t(1 + next() % 255);
    if (next() % 4 == 0) bad.resize(next() % (bad.size() + 1));
    live.assign(std::begin(test_template), std::end(test_template));
    Machine->input_ports = live.data();
    int result = game_settings_apply(bad);
    if (result != 0) {
      ASSERT_EQ(std::memcmp(live.data(), test_template, sizeof test_template), 0) << "round " << round;
      continue;
    }
    ++applied;
    for (size_t i = 0; i < live.size(); ++i) {
      // An accepted image may bring other keys or defaults, but each entry keeps its kind and an
      // extension never gets sensitivity 0.
      ASSERT_EQ(live[i].type & IPT_KIND_MASK, test_template[i].type & IPT_KIND_MASK) << "round " << round;
      if ((live[i].type & IPT_KIND_MASK) == IPT_EXTENSION) {
        ASSERT_NE((live[i].type >> 8) & 0xff, 0u);
      }
    }
    input_ports_compute_frame();  // the applied settings compute without fault
    input_port_fetch(1);
  }
  // If no image were accepted, the checks on applied settings would not have run at all.
  EXPECT_GT(applied, 0);
}

TEST_F(SettingsTest, DefaultControlsApplyByTypeWhateverTheOrder) {
  // Records in reverse order, one of a type the table does not have, and an
  // incomplete last record.
  std::vector<uint8_t> image = {'V', 'E', 'L', 'T', 'D', 'E', 'F', 2};
  auto record = [&](uint32_t type, uint16_t key, uint16_t joy) {
    size_t at = image.size();
    image.resize(at + 8);
    put32(image, at, type);
    image[at + 4] = uint8_t(key >> 8), image[at + 5] = uint8_t(key);
    image[at + 6] = uint8_t(joy >> 8), image[at + 7] = uint8_t(joy);
  };
  record(IPT_BUTTON2 | IPF_PLAYER2, 0x30, 40);
  record(0x7777, 1, 1);
  record(IPT_COIN1, 0x3c, 0);
  image.push_back(0);
  default_controls_apply(image);
  EXPECT_EQ(inputport_defaults[0].key, 0x3c);
  // The search has no end of its own: the table must have a row of this type.
  int row = 0;
  while (inputport_defaults[row].type != (IPT_BUTTON2 | IPF_PLAYER2)) ++row;
  EXPECT_EQ(inputport_defaults[row].key, 0x30);
  EXPECT_EQ(inputport_defaults[row].joystick, 40);

  // Version 1 instead of 2, followed by one record of zeros. Row 0 must keep its key from the
  // reset.
  std::vector<uint8_t> old = {'V', 'E', 'L', 'T', 'D', 'E', 'F', 1};
  old.resize(16);
  inputport_defaults_reset();
  default_controls_apply(old);
  EXPECT_EQ(inputport_defaults[0].key, 0x04);
}

TEST_F(SettingsTest, FileOfAnotherGameIsRejectedAtTheFirstDifference) {
  change_settings();
  cfg_files_save();
  std::rename(cfg("testgame").c_str(), cfg("othergame").c_str());
  // Has as many entries as test_template and differs only in the type of entry 1. The count in the
  // header matches, so only comparing the entries can reject the file.
  const InputPort other[] = {
      {0, 0, IPT_PORT, nullptr, 0, 0},
      {0x01, 0x01, IPT_BUTTON2, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
      {0x06, 0x02, IPT_DIPSWITCH_NAME, "Lives", IP_KEY_NONE, IP_JOY_NONE},
      {0, 0x02, IPT_DIPSWITCH_SETTING, "3", IP_KEY_NONE, IP_JOY_NONE},
      {0, 0x04, IPT_DIPSWITCH_SETTING, "5", IP_KEY_NONE, IP_JOY_NONE},
      {0, 0, IPT_PORT, nullptr, 0, 0},
      {0xff, 0x80, IPT_PADDLE, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
      {0x10, 0xf0, IPT_EXTENSION | 50 << 8 | 4 << 16, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
      {0, 0, IPT_END, nullptr, 0, 0},
  };
  game.name = "othergame";
  game.input_ports = other;
  live.assign(std::begin(other), std::end(other));
  Machine->input_ports = live.data();
  coins_reset();
  EXPECT_EQ(cfg_files_load(), 1);
  // Entry 2 is the same in both definitions, yet the saved 0x04 must not arrive: one difference
  // rejects the whole file.
  EXPECT_EQ(live[2].default_value, 0x02);
  EXPECT_EQ(coin_count(0), 0);
}

}  // namespace

namespace {

TEST_F(SettingsTest, AFailedSaveKeepsBothFilesAsTheyWere) {
  // The contents differ in the last byte, so mixing up the two files would show.
  const std::vector<uint8_t> game_bytes = {'o', 'l', 'd', '1'}, defaults_bytes = {'o', 'l', 'd', '2'};
  write(cfg("testgame"), game_bytes);
  write(cfg("default"), defaults_bytes);
  change_settings();
  {
    FileSizeLimit full_disk;
    cfg_files_save();
  }
  EXPECT_EQ(read(cfg("testgame")), game_bytes);  // before: cut to 0 bytes
  EXPECT_EQ(read(cfg("default")), defaults_bytes);
  // A settings folder that cannot be: said, not dropped.
  std::snprintf(host_options.cfg_dir, sizeof host_options.cfg_dir, "%s/CFG", dir.write("plain", "x").c_str());
  // The folder path now leads through a regular file, so nothing can be created below it.
  testing::internal::CaptureStdout();
  cfg_files_save();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Cannot save"), std::string::npos);
}

// Opening a FIFO for reading waits for a writer, and none comes here. The load must report both
// paths and count the game's file as absent.
TEST_F(SettingsTest, SpecialFilesAreNotReadAndSaid) {
  ASSERT_EQ(::mkfifo(cfg("default").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(cfg("testgame").c_str(), 0600), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cfg_files_load(), 0);  // before: blocked for ever in the open
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(std::string("Cannot read ") + host_options.cfg_dir + "/default.cfg"), std::string::npos);
  EXPECT_NE(out.find(std::string("Cannot read ") + host_options.cfg_dir + "/testgame.cfg"), std::string::npos);
}

}  // namespace
