// Sound latches 1-4.
#include "sound/soundlatch.h"

#include "log.h"
#include "machine/timer.h"

namespace {

// Passes values between processors through four independent slots. A write starts a timer carrying
// the value; its callback, `deliver`, stores it and marks it unread, and `read` returns it and
// marks it read. The template argument picks the slot, so the timer need not carry a latch number.
// All slots share one `cleared_value`.
struct SoundLatch {
  int value = 0;
  int read = 0;  // 1 once the value delivered last has been read
};

struct SoundLatchState {
  SoundLatch latches[4];
  int cleared_value = 0;
};
SoundLatchState sound_latches;

template <int Latch>
void deliver(int value) {
  SoundLatch& latch = sound_latches.latches[Latch];
  // Delivering the same value again is not reported. Flags start at 0, so a first delivery of 05
  // over the initial 00 is.
  if (log_is_open() && latch.read == 0 && latch.value != value) {
    constexpr const char* latch_name[4] = {"", " 2", " 3", " 4"};
    log_write("Warning: sound latch%s written before being read. Previous: %02x, new: %02x\n", latch_name[Latch],
              latch.value, value);
  }
  latch.value = value;
  latch.read = 0;
}

template <int Latch>
void write(int data) {
  // The zero-delay timer orders the change against the other processors'
  // slices. With the pool empty the command is delivered now, not dropped.
  if (!timer_start_oneshot(0.0, data, deliver<Latch>)) {
    log_write("Sound latch %d: no timer left, command %02x delivered at once\n", Latch + 1, data);
    deliver<Latch>(data);
  }
}

template <int Latch>
int read() {
  SoundLatch& latch = sound_latches.latches[Latch];
  // The value stays, so repeated reads return it again.
  latch.read = 1;
  return latch.value;
}

template <int Latch>
void clear() {
  // Acts at once, without the timer, and leaves the read flag alone.
  sound_latches.latches[Latch].value = sound_latches.cleared_value;
}

}  // namespace

void sound_latch_data_w(int, int data) { write<0>(data); }
void sound_latch_deliver(int value) { deliver<0>(value); }
int sound_latch_data_r(int) { return read<0>(); }
void sound_latch_reset_w(int, int) { clear<0>(); }

void sound_latch2_data_w(int, int data) { write<1>(data); }
void sound_latch2_deliver(int value) { deliver<1>(value); }
int sound_latch2_data_r(int) { return read<1>(); }
void sound_latch2_reset_w(int, int) { clear<1>(); }

void sound_latch3_data_w(int, int data) { write<2>(data); }
void sound_latch3_deliver(int value) { deliver<2>(value); }
int sound_latch3_data_r(int) { return read<2>(); }
void sound_latch3_reset_w(int, int) { clear<2>(); }

void sound_latch4_data_w(int, int data) { write<3>(data); }
void sound_latch4_deliver(int value) { deliver<3>(value); }
int sound_latch4_data_r(int) { return read<3>(); }
void sound_latch4_reset_w(int, int) { clear<3>(); }

// Affects later clears only.
void sound_latch_set_reset_value(int value) { sound_latches.cleared_value = value; }
