#include "input/input_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver.h"
#include "drivers/neogeo.h"
#include "host/input.h"
#include "input/input_ports.h"

namespace {

constexpr int KEY_CTRL = 0x1d, KEY_RIGHT = 0x4d;

// Port 0: a button; port 1: a dial read by the program.
const InputPort log_template[] = {
    {0, 0, IPT_PORT, nullptr, 0, 0},
    {0x01, 0x01, IPT_BUTTON1, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0, 0, IPT_PORT, nullptr, 0, 0},
    {0xff, 0x40, IPT_DIAL, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0, 0xff, IPT_EXTENSION | 100 << 8 | 3 << 16, IP_NAME_DEFAULT, IP_KEY_DEFAULT, IP_JOY_DEFAULT},
    {0, 0, IPT_END, nullptr, 0, 0},
};

class InputLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_def.frame_rate = 60;
    Machine->machine = &machine_def;
    live.assign(std::begin(log_template), std::end(log_template));
    Machine->input_ports = live.data();
    inputport_defaults_reset();
    input_ports_state_reset();
    input_script_begin();
    inplog_detach();
  }
  void TearDown() override {
    inplog_detach();
    input_script_end();
    Machine->input_ports = nullptr;
    Machine->machine = nullptr;
  }
  // A session of frames; each frame the program reads port 0 and, every
  // other frame, the dial twice. Returns what the program saw.
  std::vector<int> run(int frames, bool live_input) {
    std::vector<int> seen;
    for (int f = 0; f < frames; ++f) {
      if (live_input) {
        input_script_key(KEY_CTRL, f % 3 == 0);
        input_script_key(KEY_RIGHT, f % 4 < 2);
      }
      input_ports_compute_frame();
      seen.push_back(input_port_fetch(0));
      if (f % 2 == 0) {
        seen.push_back(input_port_fetch(1));
        seen.push_back(input_port_fetch(1));
      }
      input_ports_post_vblank();
    }
    return seen;
  }
  MachineDefinition machine_def{};
  std::vector<InputPort> live;
};

TEST_F(InputLogTest, PlaybackReproducesWhatWasRecorded) {
  InputLogBuffer log;
  InputLogStream stream = inplog_buffer_stream(log);
  ASSERT_EQ(inplog_write_header(stream, "mslug"), 0);
  inplog_attach(nullptr, &stream);
  std::vector<int> recorded = run(12, true);
  inplog_detach();
  // Header, 32 bytes per computation and 2 per analog read.
  EXPECT_EQ(log.bytes.size(), 32u + 12 * 32 + 12 * 2);
  EXPECT_EQ(log.bytes[0], 'm');
  EXPECT_EQ(log.bytes[31], 0);

  log.position = 0;
  const char* why = nullptr;
  const int game = inplog_choose_game(stream, nullptr, &why);
  ASSERT_GE(game, 0) << why;
  EXPECT_STREQ(drivers[game]->name, "mslug");
  input_ports_state_reset();
  input_script_begin();  // nothing held: every value comes from the log
  inplog_attach(&stream, nullptr);
  EXPECT_EQ(run(12, false), recorded);
  EXPECT_EQ(run(1, false), (std::vector<int>{1, 0x40, 0x40})) << "at the end of the log input is live again";
}

TEST_F(InputLogTest, HeaderlessLogKeepsItsFirstBytes) {
  InputLogBuffer log;
  for (int i = 0; i < 20; ++i) {  // 40 bytes: the first word of port 0 is 0x00aa
    log.bytes.push_back(0);
    log.bytes.push_back(uint8_t(0xaa + i));
  }
  log.bytes.push_back(0x12);  // half a word
  InputLogStream stream = inplog_buffer_stream(log);
  char name[33];
  EXPECT_EQ(inplog_read_header(stream, name), 0);
  EXPECT_STREQ(name, "");
  inplog_attach(&stream, nullptr);
  input_ports_compute_frame();
  EXPECT_EQ(input_port_fetch(0), 0xaa) << "the first data word is the log's first two bytes";
  EXPECT_EQ(input_port_fetch(1), 0xab + 15) << "analog read: the 17th word";
  input_ports_compute_frame();
  // Words 18-20 remain, then half a word: ports 0-2 from the log, 3-15 live.
  EXPECT_EQ(input_port_fetch(0), 0xaa + 17);
}

// The header a recording writes chooses its game again at playback: the
// name whole up to the header's 32 bytes, a longer one refused before
// anything is written.
const std::string name32 = "abcdefghijklmnopqrstuvwxyz012345";
int drv_defines_name32(const char* name, const char**) { return name == name32 ? driver_index_by_name("dummy") : -1; }
int drv_refuses(const char*, const char** why) {
  *why = "its definition cannot be used";
  return -1;
}

TEST(InputLogHeader, WhatIsWrittenChoosesTheGameAgain) {
  struct Case {
    const char* name;
    InputLogGameDefiner define_game;
    int written;            // inplog_write_header's result
    const char* chosen;     // null: no game
    const char* why;
  } cases[] = {
      {"mslug", nullptr, 0, "mslug", nullptr},
      {name32.c_str(), drv_defines_name32, 0, "dummy", nullptr},  // before: cut to 31, "not supported"
      {name32.c_str(), nullptr, 0, nullptr, "it names a game that is not supported"},
      {"MSLUG", nullptr, 0, nullptr, "it names a game that is not supported"},  // letter case counts
      {"nosuchgame", drv_refuses, 0, nullptr, "its definition cannot be used"},
      {"", nullptr, 0, nullptr, nullptr},  // no name: no header, played from its first byte
      {"abcdefghijklmnopqrstuvwxyz0123456", drv_defines_name32, 1, nullptr, "it is empty"},
  };
  for (const Case& c : cases) {
    InputLogBuffer log;
    InputLogStream stream = inplog_buffer_stream(log);
    EXPECT_EQ(inplog_write_header(stream, c.name), c.written) << c.name;
    EXPECT_EQ(log.bytes.size(), c.written == 0 ? INPLOG_HEADER_SIZE : 0u) << c.name;
    if (c.written == 0) {
      std::string expected(c.name);
      expected.resize(INPLOG_HEADER_SIZE, '\0');
      EXPECT_EQ(std::string(log.bytes.begin(), log.bytes.end()), expected) << c.name;
    }
    log.position = 0;
    const char* why = "unset";
    const int game = inplog_choose_game(stream, c.define_game, &why);
    if (c.chosen) {
      ASSERT_GE(game, 0) << c.name << ": " << why;
      EXPECT_STREQ(drivers[game]->name, c.chosen) << c.name;
    } else {
      EXPECT_EQ(game, -1) << c.name;
    }
    EXPECT_STREQ(why, c.why) << c.name;
  }
  inplog_detach();
}

// A write of a block that fails (a full disk) was ignored and the next
// ones went on after the gap: the failure is said once, and the recording
// ends there, so the log stays whole words up to that point.
TEST_F(InputLogTest, AFailedWriteIsSaidOnceAndEndsTheRecording) {
  struct Room {
    InputLogBuffer log;
    size_t left = 100;  // bytes the "disk" takes
  } room;
  InputLogStream full{&room, nullptr, [](void* context, const uint8_t* data, size_t length) {
                        auto* r = static_cast<Room*>(context);
                        const size_t n = std::min(length, r->left);
                        r->log.bytes.insert(r->log.bytes.end(), data, data + n);
                        r->left -= n;
                        return n;
                      }};
  inplog_attach(nullptr, &full);
  testing::internal::CaptureStderr();
  run(12, true);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(inplog_record_failed(), 1);
  EXPECT_EQ(said, "Cannot write the input log (the recording stops here): Input/output error\n");
  EXPECT_EQ(room.log.bytes.size(), 100u) << "nothing after the gap";
  EXPECT_EQ(room.left, 0u);
  inplog_detach();
  EXPECT_EQ(inplog_record_failed(), 0);
}

TEST_F(InputLogTest, PlaybackWinsOverRecording) {
  InputLogBuffer in, out;
  in.bytes.assign(64, 0);
  InputLogStream play = inplog_buffer_stream(in), rec = inplog_buffer_stream(out);
  inplog_attach(&play, &rec);
  EXPECT_EQ(inplog_active(), 1);
  run(3, true);
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
