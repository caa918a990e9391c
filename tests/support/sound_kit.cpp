/*
 * Captures streamed sound, moves emulated time and analyses the samples. The output callbacks
 * append to one file-level list that every recorder object reads and clears, so two recorders
 * alive together would share their frames. SoundMachine moves the timer system by charging cycles
 * to a processor that executes nothing, and measures positions from the start of the current
 * frame. The counting renderers keep their counters from one call to the next until they are
 * reset.
 */
#include "support/sound_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "cpuintrf.h"
#include "sound/sndintrf.h"
#include "machine/timer.h"

// ---- Recording sink -------------------------------------------------------

namespace {

std::vector<RecordedFrame> recorded;

void record(int bits, int channel, const void* data, int length, int rate, int volume, int pan) {
  RecordedFrame f{.channel = channel, .bits = bits, .bytes = {}, .length = length, .rate = rate, .volume = volume,
                  .pan = pan};
  // The data is copied, so a frame stays valid when the caller reuses its buffer. A null or empty
  // buffer still makes a frame, without bytes, and frame_count includes it.
  if (data && length > 0) f.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
  recorded.push_back(std::move(f));
}
void record_8bit(int channel, const int8_t* data, int length, int rate, int volume, int pan) {
  record(8, channel, data, length, rate, volume, pan);
}
void record_16bit(int channel, const int16_t* data, int length, int rate, int volume, int pan) {
  record(16, channel, data, length, rate, volume, pan);
}
constexpr StreamOutput recorder_output{.play_8bit = record_8bit, .play_16bit = record_16bit};

}  // namespace

SoundRecorder::SoundRecorder() {
  recorded.clear();
  stream_channels_set_output(&recorder_output);
}
SoundRecorder::~SoundRecorder() {
  stream_channels_set_output(nullptr);
  recorded.clear();
}
const std::vector<RecordedFrame>& SoundRecorder::frames() const { return recorded; }
void SoundRecorder::clear() { recorded.clear(); }

std::vector<int> SoundRecorder::samples(int channel) const {
  std::vector<int> out;
  for (const RecordedFrame& f : recorded) {
    if (f.channel != channel) continue;
    if (f.bits == 16) {
      // Values are read in the host's byte order; a single byte left at the end is dropped.
      for (size_t i = 0; i + 1 < f.bytes.size(); i += 2) {
        int16_t s;
        std::memcpy(&s, &f.bytes[i], 2);
        out.push_back(s);
      }
    } else {
      for (uint8_t b : f.bytes) out.push_back(static_cast<int8_t>(b));
    }
  }
  return out;
}

int SoundRecorder::frame_count(int channel) const {
  return static_cast<int>(std::count_if(recorded.begin(), recorded.end(),
                                        [channel](const RecordedFrame& f) { return f.channel == channel; }));
}

// ---- Machine and clock ----------------------------------------------------

SoundMachine::SoundMachine(int sample_rate, int sample_bits, int frame_rate) : saved_bits_(Machine->sample_bits) {
  toy_.machine.frame_rate = frame_rate;
  toy_.add_cpu(CPU_Z80, 0, CLOCK);
  // ToyMachine has already saved the old sample rate and restores it; only the sample bits are
  // left to this class.
  Machine->sample_rate = sample_rate;
  Machine->sample_bits = sample_bits;
  cpu_startup();
  timer_cpu_skip(0, 0);
  frame_start_ = timer_now();
}

SoundMachine::~SoundMachine() {
  // The chips stop while the toy machine is still installed: toy_ is destroyed, and the record
  // restored, only after this body.
  stop();
  Machine->sample_bits = saved_bits_;
}

int SoundMachine::start() {
  const int result = start_sound_chips();
  // Only a zero result counts as started, so stop() after a failed start does not stop the chips.
  started_ = result == 0;
  frame_start_ = timer_now();
  return result;
}

void SoundMachine::stop() {
  if (started_) stop_sound_chips();
  started_ = false;
}

// Goes from one timer slice to the next, charging cycles to the processor without executing it,
// until the target is reached. One millisecond at 100 MHz takes 100000 cycles.
void SoundMachine::advance(double seconds) {
  const double target = timer_now() + seconds;
  for (;;) {
    // Measured between slices: inside one, "now" depends on the core's
    // cycle counter, which nothing runs here.
    const double needed = std::ceil((target - timer_now()) * CLOCK - 1e-6);
    // Taking 1e-6 off before rounding up keeps floating-point noise from costing a cycle:
    // 100.0000001 gives 100, not 101.
    if (needed <= 0) return;
    int cpu = 0, budget = 0;
    if (!timer_next_slice(&cpu, &budget)) continue;
    // The last slice is used only in part when the target comes before its end.
    const int run = needed < budget ? static_cast<int>(needed) : budget;
    timer_cpu_account_cycles(cpu, run);
  }
}

void SoundMachine::seek(double fraction) {
  const double target = frame_start_ + fraction / toy_.machine.frame_rate;
  if (target > timer_now()) advance(target - timer_now());
}

void SoundMachine::seek_sample(int sample, int frame_length) {
  // The half keeps rounding errors away from the slot's edges: sample 10 of 100 becomes fraction
  // 0.105.
  seek((sample + 0.5) / frame_length);
}

void SoundMachine::end_frame() {
  // The clock must stand at the frame's end before the chips are updated. If it is already past
  // that point it stays there, and the next frame starts late.
  seek(1.0);
  update_sound_chips();
  frame_started();
}

void SoundMachine::frame_started() { frame_start_ = timer_now(); }

SoundRegion::SoundRegion(int number, std::vector<uint8_t> bytes) : number_(number), bytes_(std::move(bytes)) {
  // The machine record holds a pointer into bytes_ and its length, so a test may change values
  // through bytes() but must not resize the vector.
  Machine->memory_region[number_] = bytes_.data();
  Machine->memory_region_length[number_] = static_cast<uint32_t>(bytes_.size());
}

SoundRegion::~SoundRegion() {
  // The slot is left empty; a region that was there earlier does not come back.
  Machine->memory_region[number_] = nullptr;
  Machine->memory_region_length[number_] = 0;
}

// ---- Analysis -------------------------------------------------------------

double frequency_by_zero_crossings(std::span<const int> samples, double rate) {
  if (samples.size() < 2) return 0.0;
  // Taking off the mean lets a wave with a constant offset cross zero.
  double mean = 0.0;
  for (int s : samples) mean += s;
  mean /= static_cast<double>(samples.size());
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1] - mean, b = samples[i] - mean;
    if (a < 0.0 && b >= 0.0) {
      // Here a is negative and b is not, so the divisor cannot be zero. With a = -3 and b = 1 the
      // crossing lies 0.75 of the way from the earlier sample.
      const double t = static_cast<double>(i - 1) + a / (a - b);
      if (crossings == 0) first = t;
      last = t;
      ++crossings;
    }
  }
  // The crossings enclose one period fewer than their number: 5 crossings over 400 samples at
  // 22050 Hz give 4 * 22050 / 400 = 220.5 Hz.
  return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

double rms_db(std::span<const int> samples, double full_scale) {
  if (samples.empty()) return -std::numeric_limits<double>::infinity();
  double sum = 0.0;
  for (int s : samples) sum += static_cast<double>(s) * s;
  const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
  // A square wave at full scale gives 0 dB, one of half that height about -6 dB. Zero is kept out
  // of the logarithm.
  return rms > 0.0 ? 20.0 * std::log10(rms / full_scale) : -std::numeric_limits<double>::infinity();
}

std::vector<int> peak_envelope(std::span<const int> samples, int window) {
  std::vector<int> out;
  if (window <= 0) return out;
  // A shorter last window still gives a value: 10 samples with a window of 4 make 3. The largest
  // signed value counts, not the largest magnitude.
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(window)) {
    const size_t end = std::min(samples.size(), i + static_cast<size_t>(window));
    out.push_back(*std::max_element(samples.begin() + static_cast<std::ptrdiff_t>(i),
                                    samples.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return out;
}

WavData read_wav_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WavData w;
  // The fields are read at fixed offsets, so the data chunk must start right at byte 36. A file
  // with another chunk before it comes back empty.
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0 ||
      std::memcmp(b.data() + 36, "data", 4) != 0 || b[34] != 16)
    return w;
  w.channels = b[22];
  w.rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
  w.bits = b[34];
  const uint32_t bytes = b[40] | b[41] << 8 | b[42] << 16 | uint32_t{b[43]} << 24;
  // Limited to the bytes present, in case the header announces more than the file holds.
  const size_t count = std::min<size_t>(bytes, b.size() - 44) / 2;
  for (size_t i = 0; i < count; ++i) {
    int16_t s;
    std::memcpy(&s, b.data() + 44 + 2 * i, 2);
    w.samples.push_back(s);
  }
  return w;
}

// ---- Piecewise-render property ---------------------------------------------

int piecewise_mismatch(int channels, int bytes_per_sample, int count, const MultiRender& whole,
                       const MultiRender& pieces, uint32_t seed, int max_piece) {
  const size_t bytes = static_cast<size_t>(count) * bytes_per_sample;
  // The two sets start with different bytes, so a sample that neither renderer writes shows as a
  // mismatch instead of passing as equal.
  std::vector<std::vector<uint8_t>> a(channels, std::vector<uint8_t>(bytes, 0x5a));
  std::vector<std::vector<uint8_t>> b(channels, std::vector<uint8_t>(bytes, 0xa5));
  std::vector<void*> pointers(channels);
  for (int c = 0; c < channels; ++c) pointers[c] = a[c].data();
  whole(pointers.data(), count);
  std::mt19937 random(seed);
  // The inner maximum keeps the range valid when max_piece is below 1.
  std::uniform_int_distribution<int> piece(1, std::max(1, max_piece));
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, piece(random));
    // Every buffer pointer moves on by the samples already done, so the pieces join without a gap.
    for (int c = 0; c < channels; ++c) pointers[c] = b[c].data() + static_cast<size_t>(done) * bytes_per_sample;
    pieces(pointers.data(), n);
    done += n;
  }
  // Samples form the outer loop, so the result is the earliest difference in any channel.
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < channels; ++c)
      if (std::memcmp(&a[c][static_cast<size_t>(i) * bytes_per_sample], &b[c][static_cast<size_t>(i) * bytes_per_sample],
                      bytes_per_sample) != 0)
        return i;
  return -1;
}

namespace {
int counters[STREAM_CHANNELS];
int calls = 0;
// The unsigned cast keeps the index in range for a negative param too.
int& counter_of(int param) { return counters[static_cast<unsigned>(param) % STREAM_CHANNELS]; }
}  // namespace

void counting_render_8bit(int param, void* buffer, int count) {
  ++calls;
  auto* out = static_cast<int8_t*>(buffer);
  // The counter is wider than the sample, so the stored value wraps: count 128 is written as -128.
  for (int i = 0; i < count; ++i) out[i] = static_cast<int8_t>(counter_of(param)++);
}
void counting_render_16bit(int param, void* buffer, int count) {
  ++calls;
  auto* out = static_cast<int16_t*>(buffer);
  for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(counter_of(param)++);
}
// Channel k of the stream holds count + 1000 k.
void counting_render_multi_16bit(int param, void** buffers, int count) {
  ++calls;
  int& n = counter_of(param);
  for (int i = 0; i < count; ++i, ++n)
    for (int k = 0; k < 2; ++k) static_cast<int16_t*>(buffers[k])[i] = static_cast<int16_t>(n + 1000 * k);
}
void counting_reset() {
  std::fill(std::begin(counters), std::end(counters), 0);
  calls = 0;
}
int counting_calls() { return calls; }

// ---- Oracles ----------------------------------------------------------------

double ay_tone_frequency(double clock, int tone_period) { return clock / (16.0 * std::max(tone_period, 1)); }

std::vector<int> ay_envelope_shape(int shape, int steps) {
  const bool cont = shape & 8, att = shape & 4, alt = shape & 2, hold = shape & 1;
  std::vector<int> out;
  bool rising = att;
  for (int i = 0; i < steps; ++i) {
    // A ramp has 32 steps, so step 40 is position 8 of ramp 1.
    const int ramp = i / 32, pos = i % 32;
    if (ramp == 0) {
      out.push_back(rising ? pos : 31 - pos);
      continue;
    }
    // Without CONT the level stays at 0 after the first ramp, whichever way that ran.
    if (!cont) {
      out.push_back(0);
    } else if (hold) {
      // Holds the level the first ramp ended on, or the other end with ALT.
      const int end = att ? 31 : 0;
      // Shape 13 rises and stays at 31; shape 11 falls to 0 and then holds 31.
      out.push_back(alt ? 31 - end : end);
    } else {
      // With ALT the odd ramps turn round: shape 10 falls from 31 to 0, rises back to 31, then
      // falls again.
      const bool up = alt ? (att != (ramp % 2 == 1)) : att;
      out.push_back(up ? pos : 31 - pos);
    }
  }
  return out;
}
