// Votrax speech: one recorded sample per phoneme from the sample set
// "votrax", played once on the host play channel given at start. Not a
// sound type: a machine's own sound hooks start and stop it.
#pragma once

constexpr int VOTRAX_PHONEMES = 64;

void votrax_start(int channel);
void votrax_stop();
void votrax_w(int data);
int votrax_status_r();
// Phoneme names in code order (also the sample file names), null-ended.
extern const char* const votrax_phoneme_names[VOTRAX_PHONEMES + 1];
