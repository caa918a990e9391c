// Test kit for the sound system: there is no reference output to compare
// with, so sound tests measure what they hear against published formulas.
//  - SoundRecorder: takes the place of the host's streamed output and keeps
//    every channel's frame (bytes, rate, volume, pan) as the flush hands it.
//  - SoundMachine: a running machine of one toy processor with the timer
//    system, so emulated time can be moved to chosen points of a frame
//    (catch-ups and zero-delay timers happen there), and frames ended.
//  - Analysis: frequency by interpolated zero crossings, RMS level in dB,
//    a windowed peak envelope, a WAV reader.
//  - piecewise_mismatch: the property that, with no register writes, a
//    frame rendered in one call equals the same frame rendered in pieces.
//  - Oracles from the chip data sheets: the AY tone frequency and the
//    sixteen envelope shapes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "driver.h"
#include "sound/streams.h"
#include "support/toy_cpu.h"

// ---- Recording sink -------------------------------------------------------

struct RecordedFrame {
  int channel = 0;
  int bits = 0;        // 8 or 16: the host call it came through
  std::vector<uint8_t> bytes;
  int length = 0;      // bytes, as handed over
  int rate = 0;
  int volume = 0;
  int pan = 0;
};

// Installs itself as the flush's output for its lifetime.
class SoundRecorder {
 public:
  SoundRecorder();
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  const std::vector<RecordedFrame>& frames() const;
  void clear();
  // All frames of one channel, joined, as sample values.
  std::vector<int> samples(int channel) const;
  // Frames handed over for one channel.
  int frame_count(int channel) const;
};

// ---- Machine and clock ----------------------------------------------------

// A machine record at `frame_rate` with sound on at `sample_rate`, one toy
// processor at 100 MHz that only lets time pass, the timer system reset.
// Sound slots go into `machine().sound` before start(); the destructor
// stops the sound chips when they were started and restores everything.
class SoundMachine {
 public:
  explicit SoundMachine(int sample_rate = 22050, int sample_bits = 16, int frame_rate = 60);
  ~SoundMachine();
  SoundMachine(const SoundMachine&) = delete;
  SoundMachine& operator=(const SoundMachine&) = delete;

  MachineDefinition& machine() { return toy_.machine; }
  GameDefinition& game() { return toy_.game; }
  // start_sound_chips; its result.
  int start();
  void stop();
  // Lets `seconds` of emulated time pass (due timers fire on the way).
  void advance(double seconds);
  // Moves to `fraction` (0..1) of the current frame, measured from the
  // frame's start (the last update); never backwards.
  void seek(double fraction);
  // Moves to the moment when sound_buffer_position(frame_length) first
  // gives `sample` (the middle of that sample's slot).
  void seek_sample(int sample, int frame_length);
  // Runs to the frame's end and calls update_sound_chips.
  void end_frame();
  // After a caller ran update_sound_chips itself: the next frame starts now.
  void frame_started();
  double frame_start() const { return frame_start_; }

  static constexpr int CLOCK = 100000000;

 private:
  ToyMachine toy_;
  int saved_bits_;
  double frame_start_ = 0.0;
  bool started_ = false;
};

// A memory region of exactly the given bytes (so ASan sees any read past
// it), installed as region `number` of the running machine for its
// lifetime.
class SoundRegion {
 public:
  SoundRegion(int number, std::vector<uint8_t> bytes);
  ~SoundRegion();
  SoundRegion(const SoundRegion&) = delete;
  SoundRegion& operator=(const SoundRegion&) = delete;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  int number_;
  std::vector<uint8_t> bytes_;
};

// ---- Analysis -------------------------------------------------------------

// Frequency in Hz from the rising crossings of the mean, each placed by
// linear interpolation; 0 with fewer than two crossings.
double frequency_by_zero_crossings(std::span<const int> samples, double rate);
// RMS of the samples about zero, in dB relative to `full_scale`; -inf for
// silence.
double rms_db(std::span<const int> samples, double full_scale);
// The largest sample of every window of `window` samples.
std::vector<int> peak_envelope(std::span<const int> samples, int window);

struct WavData {
  int channels = 0, rate = 0, bits = 0;
  std::vector<int> samples;  // interleaved
};
// A 16-bit PCM WAV file; empty (channels 0) when it is not one.
WavData read_wav_file(const std::string& path);

// ---- Piecewise-render property ---------------------------------------------

// A renderer under test: fills `count` samples into each buffer.
using MultiRender = std::function<void(void** buffers, int count)>;
// Renders `count` samples of `channels` channels (`bytes_per_sample` 1 or 2)
// with `whole` in one call and with `pieces` in pieces of random sizes
// (1..`max_piece`, from `seed`). The two renderers must start from equal
// states (two chips set up alike). Index of the first differing sample, or -1.
int piecewise_mismatch(int channels, int bytes_per_sample, int count, const MultiRender& whole,
                       const MultiRender& pieces, uint32_t seed, int max_piece = 37);

// A stream callback that writes a running count (param picks the counter,
// 0-15): sample i of a frame then holds the number of samples rendered
// before it, so gaps or overlaps between renders show.
void counting_render_8bit(int param, void* buffer, int count);
void counting_render_16bit(int param, void* buffer, int count);
void counting_render_multi_16bit(int param, void** buffers, int count);
void counting_reset();
// Number of callback invocations since the reset (any counter).
int counting_calls();

// ---- Oracles ----------------------------------------------------------------

// Data sheet: f = clock / (16 x TP), TP 0 acting as 1.
double ay_tone_frequency(double clock, int tone_period);
// Data sheet shapes (CONT, ATT, ALT, HOLD = bits 3-0): the envelope step
// (0 silent .. 31 full) of each of the first `steps` envelope periods.
std::vector<int> ay_envelope_shape(int shape, int steps);
