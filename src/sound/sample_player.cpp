// Sample player: forwards each request to the host's sample voices after
// checking the channel and the sample against what was reserved and loaded.
#include "sound/sample_player.h"

#include "driver.h"
#include "log.h"
#include "osd.h"
#include "romset/sample_sets.h"
#include "sound/sndintrf.h"

namespace {

struct SamplePlayerState {
  int channel_count = 0;
  // Added to the caller's channel number, which counts from 0, to get the host's channel.
  int first_channel = -1;
};
SamplePlayerState player;

bool channel_ok(int channel, const char* operation) {
  if (channel >= 0 && channel < player.channel_count) return true;
  log_write("error: %s() called with channel = %d, but only %d channels allocated\n", operation, channel,
            player.channel_count);
  return false;
}

}  // namespace

int samples_sound_setup(const void* config) {
  const int count = config ? *static_cast<const int*>(config) : 0;
  // Cleared before the reservation, so if that fails channel_ok turns every channel down.
  player.channel_count = 0;
  player.first_channel = allocate_play_channels(count);
  if (player.first_channel < 0) return 1;
  player.channel_count = count;
  return 0;
}

void samples_sound_teardown() {}
void samples_sound_each_frame() {}
int samples_first_host_channel() { return player.first_channel; }

// Requests are dropped without a log entry when sound is off or no samples are loaded, while a bad
// channel or sample number is logged.
void sample_start(int channel, int sample, int loop) {
  const SampleSet* set = Machine ? Machine->samples : nullptr;
  if (!sound_on() || !set) return;
  if (!channel_ok(channel, "sample_start")) return;
  // The number must lie within both the declared total and the slots actually present, as the two
  // can differ.
  if (sample < 0 || static_cast<uint32_t>(sample) >= set->total || static_cast<size_t>(sample) >= set->sample.size()) {
    log_write("error: sample_start() called with samplenum = %d, but only %u samples available\n", sample,
              set->total);
    return;
  }
  const Sample* s = set->sample[static_cast<size_t>(sample)].get();
  // A slot can be empty even though its number is valid; there is nothing to play then.
  if (!s) return;
  // Takes the smaller of the stated length and the data held, so the host never reads past the
  // data.
  const int length = static_cast<int>(s->length <= s->data.size() ? s->length : s->data.size());
  if (s->resolution == 16) {
    log_write("play 16 bit sample %d, channel %d\n", sample, channel);
    osd_sample_play_16bit(player.first_channel + channel, reinterpret_cast<const int16_t*>(s->data.data()),
                          length & ~1, static_cast<int>(s->frequency), s->volume, loop);
  } else {
    log_write("play 8 bit sample %d, channel %d\n", sample, channel);
    osd_sample_play_8bit(player.first_channel + channel, reinterpret_cast<const int8_t*>(s->data.data()), length,
                         static_cast<int>(s->frequency), s->volume, loop);
  }
}

void sample_adjust(int channel, int frequency, int volume) {
  if (!sound_on() || !Machine->samples) return;
  if (channel_ok(channel, "sample_adjust")) osd_sample_adjust(player.first_channel + channel, frequency, volume);
}

void sample_stop(int channel) {
  if (!sound_on()) return;
  if (channel_ok(channel, "sample_stop")) osd_sample_halt(player.first_channel + channel);
}

int sample_playing(int channel) {
  if (!sound_on()) return 0;
  if (!channel_ok(channel, "sample_playing")) return 0;
  // The host reports 0 for a voice in play, so the result is turned round: 1 means playing.
  return osd_sample_status(player.first_channel + channel) == 0 ? 1 : 0;
}
