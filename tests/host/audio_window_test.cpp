// Where no sound card plays (as on the window tests' own X server, where the
// sound library has its full system) the library's drivers complain on the
// standard error in lines of their own; the user reads one line of the
// program's instead, which the log has too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/options.h"
#include "host/platform.h"
#include "log.h"

namespace {

// The device found plays by the clock, and its rate is measured against it
// when it opens: a clock that moves at every read keeps that short.
uint64_t fake_clock = 0;
uint64_t advancing_clock() { return fake_clock += 1000; }

class AudioWithoutASoundCard : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_def.frame_rate = 60;
    Machine->machine = &machine_def;
    Machine->sample_rate = 22050;
    host_options.soundcard = AUDIO_DEVICE_ASK;
    host_options.stereo = 0;
    host_clock_set_source(advancing_clock);
  }
  void TearDown() override {
    sound_output_close();
    host_clock_set_source(nullptr);
    Machine->machine = nullptr;
    Machine->sample_rate = 0;
  }
  MachineDefinition machine_def{};
};

TEST_F(AudioWithoutASoundCard, SaysSoOnceAndKeepsTheLibrarysTextOffTheTerminal) {
  if (console_is_interactive()) GTEST_SKIP() << "would ask on the terminal";
  ASSERT_NE(display_allegro_library(), nullptr) << "the game library starts on the X display";
  // ALSA keeps its parsed configuration for the life of the process; held
  // loaded, its library is named in the leak check's suppressions.
  dlopen("libasound.so.2", RTLD_NOW | RTLD_NODELETE);
  errorlog = std::tmpfile();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int opened = sound_output_open();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  std::string log(4096, '\0');
  std::rewind(errorlog);
  log.resize(std::fread(log.data(), 1, log.size(), errorlog));
  std::fclose(errorlog);
  errorlog = nullptr;
  ASSERT_EQ(opened, 0);
  if (log.find("Using Digital sound") != std::string::npos) GTEST_SKIP() << "a sound card plays here";
  const std::string said = "No sound device found: the game runs without sound\n";
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, said);
  EXPECT_NE(log.find(said), std::string::npos) << log;
}

}  // namespace
