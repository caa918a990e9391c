// The sample player (sound type 2): the game's loaded samples
// (MachineState.samples) played on a group of host play channels at the
// request of the game's code. Its config is one int, the channel count.
// Channels are the player's own, 0 to count - 1. Everything is ignored
// while sound is off; bad channel and sample numbers are logged and refused.
#pragma once

int samples_sound_setup(const void* config);
void samples_sound_teardown();
void samples_sound_each_frame();
void sample_start(int channel, int sample, int loop);
// -1 keeps the frequency or the volume.
void sample_adjust(int channel, int frequency, int volume);
void sample_stop(int channel);
int sample_playing(int channel);
// The host play channel of player channel 0 (-1 before the start).
int samples_first_host_channel();
