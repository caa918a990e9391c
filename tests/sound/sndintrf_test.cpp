/*
 * Checks how a machine's sound slots become running chips: table lookups, start, per-frame update,
 * stop and the undoing of a failed start. Custom chips with templated hooks append to the global
 * events list, so the order of calls can be compared as text. The SoundDispatch fixture resets
 * that list and the switches that make a chip or the set-up fail, then installs the machine hooks.
 * Other tests run a whole game lifecycle on a fake host with sound off, and start real chip
 * families from their own configs.
 */
#include "sound/sndintrf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "machine/lifecycle.h"
#include "run_options.h"
#include "sound/adpcm.h"
#include "sound/ay8910.h"
#include "sound/dac.h"
#include "sound/hc55516.h"
#include "sound/k007232.h"
#include "sound/namco.h"
#include "sound/sn76496.h"
#include "sound/upd7759.h"
#include "sound/streams.h"
#include "sound/ym2203.h"
#include "support/fake_host.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"
#include "machine/timer.h"

namespace {

TEST(SoundChipTable, NamesCountsAndClocks) {
  // Plain int arrays serve as configs, since the lookups read the leading numbers: count and clock
  // here, the clock alone for the TMS5220 row. Families without these lookups answer 0 even when
  // handed the same data.
  const int ym2610_config[] = {1, 8000000};
  const int tms_config[] = {640000};
  struct Case {
    SoundDefinition entry;
    std::string name;
    int count, clock;
  } cases[] = {
      {{SOUND_TYPE_YM2610, ym2610_config}, "YM-2610", 1, 8000000},
      {{SOUND_TYPE_YM3812, ym2610_config}, "YM-3812", 1, 8000000},
      {{SOUND_TYPE_TMS5220, tms_config}, "TMS5520", 0, 640000},
      {{SOUND_TYPE_NAMCO, ym2610_config}, "Namco", 0, 0},
      {{SOUND_TYPE_K007232, ym2610_config}, "007232", 0, 0},
      {{SOUND_TYPE_NONE, nullptr}, "", 0, 0},
      {{99, ym2610_config}, "unknown", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sound_chip_name(&c.entry), c.name);
    EXPECT_EQ(sound_chip_count(&c.entry), c.count) << c.name;
    EXPECT_EQ(sound_chip_clock(&c.entry), c.clock) << c.name;
  }
  // Counts up to the closing SOUND_TYPE_NONE row; adding a chip family changes the expected
  // number.
  int rows = 0;
  while (sound_chip_table[rows].chip_type != SOUND_TYPE_NONE) ++rows;
  EXPECT_EQ(rows, 24);
}

// Custom chips that record what the dispatch does with them.
std::vector<std::string> events;
// Number of the custom chip whose start reports failure; -1 matches no chip.
int failing_chip = -1;
// Streams a custom chip asks for when it starts; nine each for two chips pass the limit of 16 play
// channels.
int streams_per_chip = 0;

// The hooks are plain function pointers without arguments, so the chip number is built in as a
// template argument and each number gets its own function.
template <int Chip>
int chip_start() {
  // Logged before the work, so a start that fails still shows up in the list.
  events.push_back("start " + std::to_string(Chip));
  for (int i = 0; i < streams_per_chip; ++i)
    if (stream_channel_create("s", Machine->sample_rate, 16, Chip, counting_render_16bit) < 0) return 1;
  return Chip == failing_chip;
}
template <int Chip>
void chip_stop() { events.push_back("stop " + std::to_string(Chip)); }
template <int Chip>
void chip_update() { events.push_back("update " + std::to_string(Chip)); }

template <int Chip>
constexpr CustomSoundConfig chip{.start = chip_start<Chip>, .stop = chip_stop<Chip>, .update = chip_update<Chip>};
constexpr CustomSoundConfig hookless{.start = nullptr, .stop = nullptr, .update = nullptr};

// Nonzero makes the machine's set-up hook fail, after the chips have started.
int setup_result = 0;
int machine_setup() {
  events.push_back("setup");
  return setup_result;
}
void machine_teardown() { events.push_back("teardown"); }
void machine_each_frame() { events.push_back("each frame"); }

using Events = std::vector<std::string>;

class SoundDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    failing_chip = -1;
    streams_per_chip = 0;
    setup_result = 0;
    MachineDefinition& m = sound.machine();
    m.sound_setup = machine_setup;
    m.sound_teardown = machine_teardown;
    m.sound_each_frame = machine_each_frame;
  }
  // Fills from slot 0 and leaves later slots as they were.
  void slots(std::initializer_list<SoundDefinition> list) {
    int i = 0;
    for (const SoundDefinition& s : list) sound.machine().sound[i++] = s;
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound{22050, 16, 60};
};

TEST_F(SoundDispatch, StartUpdateAndStopWalkTheSlotsInOrder) {
  struct Case {
    const char* what;
    std::vector<SoundDefinition> slots;
    Events start, update, stop;
  } cases[] = {
      {"two chips",
       {{SOUND_TYPE_CUSTOM, &chip<0>}, {SOUND_TYPE_CUSTOM, &chip<1>}},
       {"start 0", "start 1", "setup"},
       {"each frame", "update 0", "update 1"},
       {"teardown", "stop 0", "stop 1"}},
      {"first slot ends the list", {{SOUND_TYPE_NONE, nullptr}, {SOUND_TYPE_CUSTOM, &chip<1>}}, {"setup"},
       {"each frame"}, {"teardown"}},
      {"unknown types are passed over",
       {{25, &chip<0>}, {-3, &chip<0>}, {SOUND_TYPE_CUSTOM, &chip<1>}},
       {"start 1", "setup"},
       {"each frame", "update 1"},
       {"teardown", "stop 1"}},
      {"null hooks are skipped", {{SOUND_TYPE_CUSTOM, &hookless}, {SOUND_TYPE_CUSTOM, nullptr}}, {"setup"},
       {"each frame"}, {"teardown"}},
  };
  // The machine hooks have fixed places around the chips: set-up after their starts, the frame
  // hook before their updates, teardown before their stops.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears three slots, the longest list in the table, so that no chip from the previous case is
    // started again.
    sound.machine().sound[0] = sound.machine().sound[1] = sound.machine().sound[2] = {};
    for (size_t i = 0; i < c.slots.size(); ++i) sound.machine().sound[i] = c.slots[i];
    events.clear();
    ASSERT_EQ(sound.start(), 0);
    EXPECT_EQ(events, c.start);
    events.clear();
    sound.end_frame();
    EXPECT_EQ(events, c.update);
    events.clear();
    sound.stop();
    EXPECT_EQ(events, c.stop);
  }
}

// One chip more than the YM2203 family serves.
const YM2203Config five_ym2203_chips = [] {
  YM2203Config config{};
  config.chip_count = 5;
  config.clock = 3000000;
  return config;
}();

TEST_F(SoundDispatch, AFailedStartStopsWhatWasStarted) {
  struct Case {
    const char* what;
    std::vector<SoundDefinition> slots;
    // Chip number that fails, result of the set-up hook, and streams for each chip.
    int failing, setup, per_chip;
    Events events;
    const char* log;
  } cases[] = {
      {"second chip fails", {{SOUND_TYPE_CUSTOM, &chip<0>}, {SOUND_TYPE_CUSTOM, &chip<1>}}, 1, 0, 0,
       {"start 0", "start 1", "stop 0"}, ""},
      {"machine set-up fails", {{SOUND_TYPE_CUSTOM, &chip<0>}}, -1, 1, 0, {"start 0", "setup", "stop 0"}, ""},
      {"a family refuses its config", {{SOUND_TYPE_CUSTOM, &chip<0>}, {SOUND_TYPE_YM2203, &five_ym2203_chips}},
       -1, 0, 0, {"start 0", "stop 0"}, "YM2203: 5 chips asked for, 1 to 4 are served"},
      {"17 play channels", {{SOUND_TYPE_CUSTOM, &chip<0>}, {SOUND_TYPE_CUSTOM, &chip<1>}}, -1, 0, 9,
       {"start 0", "start 1", "stop 0"}, "more play channels asked for, 0 of 16 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (SoundDefinition& slot : sound.machine().sound) slot = {};
    for (size_t i = 0; i < c.slots.size(); ++i) sound.machine().sound[i] = c.slots[i];
    failing_chip = c.failing;
    setup_result = c.setup;
    // In the last case chip 0 takes nine play channels and chip 1 seven more; its eighth request
    // is the 17th and fails.
    streams_per_chip = c.per_chip;
    events.clear();
    EXPECT_EQ(sound.start(), 1);
    // A chip that failed is not stopped itself, just those started before it, and a failed set-up
    // gets no teardown.
    EXPECT_EQ(events, c.events);
    EXPECT_NE(sandbox.log_text().find(c.log), std::string::npos);
    EXPECT_EQ(stream_channel_name(0), nullptr) << "the streams went with the chips";
    // The answer is channel 0 only if all 16 are free again.
    EXPECT_EQ(allocate_play_channels(16), 0) << "and so did their play channels";
  }
}

TEST_F(SoundDispatch, StartFailsWhenNoTimerIsLeftForTheFrameClock) {
  slots({{SOUND_TYPE_CUSTOM, &chip<0>}});
  // Takes timers that never fire until none is left, so the frame clock cannot get one. The set-up
  // hook has succeeded by then, which is why teardown appears in the expected events.
  std::vector<TimerHandle> hogs;
  while (TimerHandle t = timer_start_oneshot(TIME_NEVER, 0, nullptr)) hogs.push_back(t);
  EXPECT_EQ(sound.start(), 1);
  EXPECT_EQ(events, (Events{"start 0", "setup", "teardown", "stop 0"}));
  EXPECT_NE(sandbox.log_text().find("no timer left"), std::string::npos);
  for (TimerHandle t : hogs) timer_release(t);
}

TEST_F(SoundDispatch, BufferPositionFollowsTheFrame) {
  ASSERT_EQ(sound.start(), 0);
  struct Case {
    double at;  // frames since the last update
    int length, position;
  } cases[] = {{0.0, 367, 0}, {0.5, 367, 183}, {0.5, 800, 400}, {0.999, 367, 366}, {1.5, 367, 367}, {3.0, 800, 800}};
  for (const auto& c : cases) {
    // Ending the frame restarts the measure, so each row counts from zero. Half of 367 is 183.5
    // and reads 183; beyond a whole frame the position stays at the length, so 1.5 frames give
    // 367.
    sound.end_frame();
    sound.advance(c.at / 60.0);
    EXPECT_EQ(sound_buffer_position(c.length), c.position) << c.at;
  }
  EXPECT_EQ(sound_buffer_position(0), 0);
}

TEST_F(SoundDispatch, WithSoundOffChipsStartAndTakeWritesButNothingIsPlayed) {
  // Sound is turned off before the start, so the chip already starts at rate 0.
  Machine->sample_rate = 0;
  AY8910Config ay{.chip_count = 1, .clock = 1500000, .mix = {0xff}, .port_a_in = {}, .port_b_in = {},
                  .port_a_out = {}, .port_b_out = {}};
  slots({{SOUND_TYPE_AY8910, &ay}});
  ASSERT_EQ(sound.start(), 0);
  for (int frame = 0; frame < 3; ++frame) {
    sound.seek(0.5);
    // Offset 0 selects a register and offset 1 writes it: register 8 gets 15, register 0 the frame
    // number plus one.
    AY8910_port_write(0, 0, 8);
    AY8910_port_write(0, 1, 15);
    AY8910_port_write(0, 0, 0);
    AY8910_port_write(0, 1, frame + 1);
    sound.end_frame();
  }
  // Register 0 is still selected and holds the last write, 2 + 1.
  EXPECT_EQ(AY8910_port_read(0), 3);
  EXPECT_TRUE(recorder.frames().empty());
}

// The real lifecycle runs the sound start, frames and stop; "soundcard" 0
// (sample rate 0): the chip starts and takes writes, nothing is played.
int lifecycle_stream = -1;
int lifecycle_start() {
  events.push_back("start");
  lifecycle_stream = stream_channel_create("chip", Machine->sample_rate, 16, 0, counting_render_16bit);
  // A negative handle would fail the start; at rate 0 the stream is still expected to be created.
  return lifecycle_stream < 0;
}
void lifecycle_update() { events.push_back("update"); }
void lifecycle_stop() { events.push_back("stop"); }
constexpr CustomSoundConfig lifecycle_chip{.start = lifecycle_start, .stop = lifecycle_stop,
                                           .update = lifecycle_update};
void lifecycle_frames() {
  for (int frame = 0; frame < 3; ++frame) {
    events.push_back("write");
    stream_channel_catch_up(lifecycle_stream, 0);  // what a chip does before a register write
    machine_update_frame();
  }
}

TEST(SoundLifecycle, ChipsStartRunAndStopInsideAGameRunWithSoundOff) {
  MachineSandbox sandbox;
  *Machine = MachineState{};
  const int slot = driver_index_by_name("dummy");
  const GameDefinition* saved = drivers[slot];
  // A copy, so the driver's own definition stays untouched while this test puts in its chip and
  // removes the hooks.
  MachineDefinition machine = *saved->machine;
  for (SoundDefinition& s : machine.sound) s = {};
  machine.sound[0] = {SOUND_TYPE_CUSTOM, &lifecycle_chip};
  machine.sound_setup = nullptr;
  machine.sound_teardown = nullptr;
  machine.sound_each_frame = nullptr;
  GameDefinition game = *saved;
  game.machine = &machine;
  game.input_ports = nullptr;
  // The table now points at locals of this test, so the saved entry has to be put back before they
  // go out of scope.
  drivers[slot] = &game;
  const RunOptions saved_options = options;
  options = RunOptions{};
  {
    // The inner block ends the fake host and the recorder before the driver entry and the options
    // are restored.
    FakeHost host;
    SoundRecorder recorder;
    host.script("cfg_files_load", 1);
    // The real processor start-up resets the timers the frame clock takes.
    for (const char* step : {"cpu_startup", "start_sound_chips", "update_sound_chips", "stop_sound_chips"})
      host.pass_through(step);
    host.on_emulation_loop(lifecycle_frames);
    events.clear();
    // The custom chips above render through the same counting function, so the count is set back
    // before it is checked.
    counting_reset();
    // Text printed by the game run is caught and shown if the result is not 0.
    testing::internal::CaptureStdout();
    const int result = play_game(slot);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << out;
    EXPECT_EQ(events, (Events{"start", "write", "update", "write", "update", "write", "update", "stop"}));
    EXPECT_EQ(lifecycle_stream, 0);
    EXPECT_EQ(counting_calls(), 0) << "no samples per frame: nothing is ever pending";
    EXPECT_TRUE(recorder.frames().empty());
    EXPECT_EQ(stream_channel_name(0), nullptr) << "stopped with the machine";
  }
  drivers[slot] = saved;
  options = saved_options;
}

// Every chip family is reached from a machine's sound slots: the first
// stream (or play channel) it takes carries its own name, and the stop
// frees it again.
TEST(SoundChipFamilies, EachStartsFromTheMachinesSlots) {
  MachineSandbox sandbox;
  SoundMachine sound;
  // Region 1 holds 256 bytes of 0x80; the configs below that name a region all use this one.
  SoundRegion samples(1, std::vector<uint8_t>(0x100, 0x80));
  const int sample_channels = 3;
  DacConfig dac{.dac_count = 1, .mix = {0xff}};
  Sn76496Config psg{.chip_count = 1, .clock = 3579545, .mix = {0xff}};
  NamcoConfig namco{.sample_rate = 24000, .voices = 3, .gain = 16, .volume = 100, .region = 1, .stereo = 0};
  AdpcmConfig adpcm{.channel_count = 2, .frequency = 8000, .region = 1, .build_triggers = nullptr, .volume = {}};
  OkiConfig oki{.chip_count = 1, .frequency = 8000, .region = {1, 1}, .volume = {100, 100}};
  MsmConfig msm{.chip_count = 1, .frequency = 4000, .sample_callback = nullptr, .volume = {100}};
  Upd7759Config upd{.chip_count = 1, .clock = 640000, .volume = 100, .region = 1, .mode = 1, .data_request = nullptr};
  Hc55516Config cvsd{.chip_count = 1, .mix = {100}};
  K007232Config k007232{.bank_a_region = 1, .bank_b_region = 1, .volume = 100, .pcm_limit = 0};
  struct Case {
    SoundDefinition slot;
    const char* first_stream;  // null: the family feeds host play channels itself
    int play_channels;
  } cases[] = {
      {{SOUND_TYPE_SAMPLES, &sample_channels}, nullptr, 3},
      {{SOUND_TYPE_DAC, &dac}, "DAC #0", 1},
      {{SOUND_TYPE_SN76496, &psg}, "SN76496 #0", 1},
      {{SOUND_TYPE_NAMCO, &namco}, "NAMCO sound", 1},
      {{SOUND_TYPE_ADPCM, &adpcm}, nullptr, 2},
      {{SOUND_TYPE_OKIM6295, &oki}, nullptr, 4},
      {{SOUND_TYPE_MSM5205, &msm}, nullptr, 1},
      {{SOUND_TYPE_UPD7759, &upd}, "uPD7759 #0", 1},
      {{SOUND_TYPE_HC55516, &cvsd}, "CVSD #0", 1},
      {{SOUND_TYPE_K007232, &k007232}, "Konami 007232 Ch A", 2},
  };
  for (const auto& c : cases) {
    sound.machine().sound[0] = c.slot;
    ASSERT_EQ(sound.start(), 0) << sound_chip_name(&c.slot);
    if (c.first_stream)
      EXPECT_STREQ(stream_channel_name(0), c.first_stream);
    else
      EXPECT_EQ(stream_channel_name(0), nullptr) << sound_chip_name(&c.slot);
    // Asking for no channels takes none and returns the next free number, which equals the count
    // already taken.
    EXPECT_EQ(allocate_play_channels(0), c.play_channels) << sound_chip_name(&c.slot);
    // One frame runs before the stop, so the started family also goes through an update with its
    // real config.
    sound.end_frame();
    sound.stop();
    EXPECT_EQ(stream_channel_name(0), nullptr);
  }
}

}  // namespace
