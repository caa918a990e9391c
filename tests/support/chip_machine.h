// A running machine with one sound chip of a given type and config,
// recorded by a SoundRecorder: for the chip tests that start their chip
// through the sound interface and listen to whole frames.
#pragma once

#include <vector>

#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

template <typename Config>
struct ChipMachine {
  ChipMachine(int type, Config c, int rate = 44100, int bits = 16) : sound(rate, bits), config(c) {
    sound.machine().sound[0] = {type, &config};
    result = sound.start();
  }
  // Ends `count` frames; every sample of `channel` recorded so far.
  std::vector<int> frames(int count, int channel = 0) {
    for (int f = 0; f < count; f++) sound.end_frame();
    return recorder.samples(channel);
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  Config config;
  int result;
};
