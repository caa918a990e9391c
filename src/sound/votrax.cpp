// Votrax: a phoneme code picks a sample, its two intonation bits raise the
// pitch and the volume.
#include "sound/votrax.h"

#include "log.h"
#include "osd.h"
#include "romset/sample_sets.h"

// votrax_w indexes this with any six-bit code, so 64 names must stand before the null, with STOP
// at 63.
const char* const votrax_phoneme_names[VOTRAX_PHONEMES + 1] = {
    "EH3", "EH2", "EH1", "PA0", "DT",  "A1",  "A2",  "ZH",  "AH2", "I3",  "I2",  "I1",  "M",
    "N",   "B",   "V",   "CH",  "SH",  "Z",   "AW1", "NG",  "AH1", "OO1", "OO",  "L",   "K",
    "J",   "H",   "G",   "F",   "D",   "S",   "A",   "AY",  "Y1",  "UH3", "AH",  "P",   "O",
    "I",   "U",   "Y",   "T",   "R",   "E",   "W",   "AE",  "AE1", "AW2", "UH2", "UH1", "UH",
    "O2",  "O1",  "IU",  "U1",  "THV", "TH",  "ER",  "EH",  "E1",  "AW",  "PA1", "STOP", nullptr};

namespace {

constexpr int BASE_FREQUENCY = 8000;
constexpr int BASE_VOLUME = 230;
constexpr int STOP_PHONEME = 63;

struct VotraxState {
  int channel = -1;  // -1: not started
  SampleSet* samples = nullptr;
};
VotraxState votrax;

// Null for a phoneme without a sample, so votrax_w plays nothing when the set or one of its
// entries is missing.
const Sample* phoneme_sample(int phoneme) {
  if (!votrax.samples || phoneme < 0 || static_cast<uint32_t>(phoneme) >= votrax.samples->total ||
      static_cast<size_t>(phoneme) >= votrax.samples->sample.size())
    return nullptr;
  return votrax.samples->sample[static_cast<size_t>(phoneme)].get();
}

}  // namespace

// The old set goes first, so a second start does not hold two sets. A channel out of range leaves
// the player stopped.
void votrax_start(int channel) {
  unload_samples(votrax.samples);
  votrax.samples = nullptr;
  votrax.channel = -1;
  if (channel < 0 || channel >= AUDIO_VOICES) {
    log_write("error: votrax_start() called with channel = %d, but only %d channels exist\n", channel, AUDIO_VOICES);
    return;
  }
  votrax.samples = load_samples(votrax_phoneme_names, "votrax");
  votrax.channel = channel;
}

void votrax_stop() {
  unload_samples(votrax.samples);
  votrax.samples = nullptr;
  votrax.channel = -1;
}

// 0xC1 is phoneme 1 (EH2) with intonation 3: it plays at 8000 + 768 = 8768 Hz and volume 230 + 24
// = 254.
void votrax_w(int data) {
  const int phoneme = data & 0x3f, intonation = (data >> 6) & 3;
  log_write("Speech : %s at intonation %d\n", votrax_phoneme_names[phoneme], intonation);
  if (votrax.channel < 0) return;
  // The halt comes before the lookup, so a sample for STOP, if the set has one, still plays.
  if (phoneme == STOP_PHONEME) osd_sample_halt(votrax.channel);
  if (const Sample* s = phoneme_sample(phoneme)) {
    // The shorter of the two lengths keeps playback within the data.
    const int length = static_cast<int>(s->length <= s->data.size() ? s->length : s->data.size());
    osd_sample_play_8bit(votrax.channel, reinterpret_cast<const int8_t*>(s->data.data()), length,
                         BASE_FREQUENCY + 256 * intonation, BASE_VOLUME + 8 * intonation, 0);
  }
}

int votrax_status_r() { return votrax.channel < 0 ? -1 : osd_sample_status(votrax.channel); }
