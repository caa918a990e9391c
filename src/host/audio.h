// Audio output: the emulated sound played on 16 voices, numbered like the
// sound system's stream channels 0-15.
//  - Stream channels hand over one frame of samples per frame
//    (osd_stream_play_*); sound_output_update writes each into one third of a
//    looping three-frame sample on the channel's voice, waiting while
//    throttling until the play position has left that third, which paces
//    the emulation by the sound card. It waits asleep, until about the time
//    the position will leave the third.
//  - Samples (digitised sounds) are played once or looped (osd_sample_*).
//  - The master volume is an attenuation in decibels.
// Underneath is a small audio library of our own (the audiolib_ calls):
// devices with capabilities, a device opened with a rate and format, voices
// with samples, volume, pan, rate and a play position, a master volume and
// the per-frame update. Its devices: the game library's digital sound, a
// silent device that consumes samples at the real rate by the clock (so the
// sound chips run without a sound card), and a WAV-file writer for tests,
// which mixes voices interpolated between their samples.
// Sample data handed in is signed; positions are reported in bytes.
// Every channel operation ignores channels above 15 and does nothing while
// MachineState.sample_rate is 0 (sound off).
#pragma once

#include <cstdint>

#include "osd.h"
// Devices of the "soundcard" option (-1 asks, 0 turns sound off).
enum AudioDeviceId : int {
  AUDIO_DEVICE_ASK = -1,
  AUDIO_DEVICE_NONE = 0,
  AUDIO_DEVICE_DIGITAL = 1,   // the game library's digital sound
  AUDIO_DEVICE_SILENT = 2,    // no output, real-rate play positions
  AUDIO_DEVICE_WAV = 3,       // a WAV file (only once a path is set)
  AUDIO_DEVICE_COUNT = 4,
};

struct AudioDeviceCaps {
  int id;
  const char* name;
  int realtime;   // play positions follow the real clock
};

// 0, or 1 when the audio library cannot start.
int sound_output_init();
// 1 when stream data was written in the last pass, else 0.
int sound_output_update();

// The device list and the WAV writer's file (tests); an empty path or null
// withdraws the WAV device.
int audiolib_device_count();
int audiolib_device_caps(int index, AudioDeviceCaps* caps);
void audio_wav_output_set_path(const char* path);
// The master volume last set on the library (0..256) and the library voice
// volume of a channel (0..64), for tests and the volume menu.
int audio_master_volume();
int audio_voice_volume(int channel);
// The sample a channel's voice plays: its length in bytes and how often it
// was created (tests).
int audio_voice_sample_length(int channel);
int audio_samples_created();
// Host clock ticks the output has spent letting a real-rate device play
// while it waited for a play position (benchmarks).
uint64_t audio_idle_ticks();
