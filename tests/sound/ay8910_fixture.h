// The AY-3-8910 tests' machine: two chips (0 and 1) on a running machine,
// rendered by hand or by the streams.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "sound/ay8910.h"
#include "sound/sndintrf.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

inline int port_writes = 0, port_last = -1;
inline void count_port_write(int, int data) {
  ++port_writes;
  port_last = data;
}
inline int port_b_value(int) { return 0x5c; }

class AY8910Test : public ::testing::Test {
 protected:
  void start(int clock, int rate = 22050, int chips = 2) {
    sound.reset();  // the old machine first restores what it replaced
    sound = std::make_unique<SoundMachine>(rate, 16, 60);
    config = AY8910Config{.chip_count = chips, .clock = clock, .mix = {0xff, 0xff, 0xff, 0xff, 0xff},
                          .port_a_in = {}, .port_b_in = {port_b_value}, .port_a_out = {count_port_write},
                          .port_b_out = {}};
    sound->machine().sound[0] = {SOUND_TYPE_AY8910, &config};
    ASSERT_EQ(sound->start(), 0);
    port_writes = 0;
    port_last = -1;
  }
  static void write(int chip, int reg, int value) {
    AY8910_port_write(chip, 0, reg);
    AY8910_port_write(chip, 1, value);
  }
  static void write_all(int chip, const std::vector<std::pair<int, int>>& regs) {
    for (auto [reg, value] : regs) write(chip, reg, value);
  }
  // `count` samples of channels A, B and C of a chip, 16-bit.
  static std::vector<std::vector<int>> render(int chip, int count) {
    std::vector<std::vector<int16_t>> raw(3, std::vector<int16_t>(count));
    void* buffers[3] = {raw[0].data(), raw[1].data(), raw[2].data()};
    AY8910_render_16bit(chip, buffers, count);
    std::vector<std::vector<int>> out(3);
    for (int c = 0; c < 3; ++c) out[c].assign(raw[c].begin(), raw[c].end());
    return out;
  }

  MachineSandbox sandbox;
  SoundRecorder recorder;
  std::unique_ptr<SoundMachine> sound;
  AY8910Config config{};
};
