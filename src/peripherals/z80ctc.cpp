// Z80 CTC: channel modes, time constants, triggers, zero counts and the
// daisy-chain interrupt states.
#include "peripherals/z80ctc.h"

#include <cmath>

#include "log.h"
#include "machine/state_file.h"
#include "machine/timer.h"

namespace {

// Keeps the channels of up to two chips in one shared state, which ctc_setup must fill before the
// other functions find a chip. Register writes deliver control words, time constants and the
// vector. A timer-mode channel then runs on a periodic timer, while a counter-mode channel counts
// active trigger edges. Both end in ctc_count_end, which raises the channel's request, pulses its
// zero-count output and reloads its counter. The interrupt states of a chip's channels are folded
// into one value for irq_output, and the daisy-chain functions move a channel from requested to in
// service and out again.
constexpr int CHANNELS = 4;

// Control word bits.
constexpr int CTC_INTERRUPT = 0x80;
constexpr int CTC_COUNTER_MODE = 0x40;
constexpr int CTC_PRESCALE_256 = 0x20;
constexpr int CTC_RISING_EDGE = 0x10;
constexpr int CTC_TRIGGER_START = 0x08;
// While this bit is set in a channel's control, the next write to the channel is its time
// constant, whatever its bits say.
constexpr int CTC_TIME_CONSTANT = 0x04;
constexpr int CTC_RESET = 0x02;
constexpr int CTC_CONTROL = 0x01;
// Lies above the eight bits of a written control word, so storing a new control word clears it.
constexpr int CTC_WAITING = 0x100;  // timer mode waiting for its trigger

// Interrupt state bits (as the Z80 daisy chain reads them).
constexpr int REQUESTED = 0x01;
constexpr int IN_SERVICE = 0x02;

struct CtcChip {
  int vector;
  int clock;
  // Seconds per count after the prescaler: at 4 MHz, 4 us here and 64 us with the 256 prescaler.
  double count_period_16;
  double count_period_256;
  CtcIrqCallback irq_output;
  MemoryWriteHandler zero_count[CHANNELS];
  int timerless_channels;
  int control[CHANNELS];
  // Ranges from 1 to 256 once ctc_reset has run; a written 0 is stored as 256.
  int time_constant[CHANNELS];
  int down_counter[CHANNELS];
  // Last level seen, 0 or 1. ctc_reset leaves it alone, so a line that stays high across a reset
  // makes no edge.
  int trigger_level[CHANNELS];
  TimerHandle timer[CHANNELS];
  int interrupt_state[CHANNELS];
};

// The configured chips; ctc_setup starts them afresh.
struct CtcState {
  CtcChip chips[CTC_MAX_CHIPS];
  int configured_count;
};
CtcState state;

// The mask wraps chip numbers (2 becomes 0, 3 becomes 1) before the comparison, so the null result
// means only that the chip was not configured.
CtcChip* chip_of(int chip) {
  chip &= CTC_MAX_CHIPS - 1;
  return chip < state.configured_count ? &state.chips[chip] : nullptr;
}

double count_period(const CtcChip& c, int control) {
  return (control & CTC_PRESCALE_256) ? c.count_period_256 : c.count_period_16;
}

void release_timer(CtcChip& c, int ch) {
  if (timer_is_active(c.timer[ch])) timer_release(c.timer[ch]);
  c.timer[ch] = TimerHandle{};
}

// Needs the control word and time constant in place, since the period is fixed from them here. The
// old timer goes first, so a channel never owns two. The timer's parameter packs chip and channel
// for ctc_count_end: chip 1, channel 2 gives 6, and 6 >> 2 = 1, 6 & 3 = 2.
void start_timer(CtcChip& c, int chip, int ch) {
  release_timer(c, ch);
  if (c.timerless_channels & (1 << ch)) return;
  const double period = count_period(c, c.control[ch]) * c.time_constant[ch];
  c.timer[ch] = timer_start_periodic(period, chip * CHANNELS + ch, ctc_count_end);
}

// Walks from channel 3 down to 0 because lower channels have priority: a channel in service
// discards what the channels after it contributed. With channel 3 requested and channel 1 in
// service the result is 2, so the request stays hidden; a request on channel 0 is still added and
// gives 3.
int combined_state(const CtcChip& c) {
  int combined = 0;
  for (int ch = CHANNELS - 1; ch >= 0; --ch) {
    if (c.interrupt_state[ch] & IN_SERVICE)
      combined = c.interrupt_state[ch];
    else
      combined |= c.interrupt_state[ch];
  }
  return combined;
}

void report(const CtcChip& c) {
  if (c.irq_output) c.irq_output(combined_state(c));
}

void log_clock(const CtcChip& c, int control) {
  const double period = count_period(c, control);
  if (log_is_open()) log_write("CTC clock %f\n", period > 0 ? 1.0 / period : 0.0);
}

}  // namespace

void ctc_setup(const CtcConfig& config) {
  // Must come before the state is overwritten, or the handles would be lost while their timers
  // kept running.
  for (CtcChip& c : state.chips)
    for (int ch = 0; ch < CHANNELS; ++ch) release_timer(c, ch);
  state = CtcState{};
  state.configured_count = config.chip_count < 0 ? 0 : config.chip_count > CTC_MAX_CHIPS ? CTC_MAX_CHIPS : config.chip_count;
  for (int i = 0; i < state.configured_count; ++i) {
    CtcChip& c = state.chips[i];
    c.clock = config.clock[i];
    // No clock: no timer ever starts (periods of 0 are refused).
    c.count_period_16 = c.clock > 0 ? 16.0 / c.clock : 0.0;
    c.count_period_256 = c.clock > 0 ? 256.0 / c.clock : 0.0;
    c.timerless_channels = config.timerless_channels[i];
    c.irq_output = config.irq_output[i];
    c.zero_count[0] = config.zero_count_0[i];
    c.zero_count[1] = config.zero_count_1[i];
    c.zero_count[2] = config.zero_count_2[i];
    // Runs after the callbacks are stored, because the reset reports through irq_output.
    ctc_reset(i);
  }
}

void ctc_reset(int chip) {
  CtcChip* c = chip_of(chip);
  if (!c) return;
  for (int ch = 0; ch < CHANNELS; ++ch) {
    // Leaves timer mode with interrupts off and no time constant pending, so the next odd byte
    // written is taken as a control word.
    c->control[ch] = CTC_RESET;
    c->time_constant[ch] = 256;
    release_timer(*c, ch);
    c->interrupt_state[ch] = 0;
  }
  report(*c);
}

void ctc_0_reset() { ctc_reset(0); }
void ctc_1_reset() { ctc_reset(1); }

// Example at 4 MHz: 0x87 selects interrupts, timer mode, prescaler 16, reset and a constant to
// follow. The next byte, 0x10, is then the constant, and the channel counts out every 16 * 4 us =
// 64 us.
void ctc_register_w(int chip, int offset, int data) {
  CtcChip* c = chip_of(chip);
  if (!c) return;
  const int ch = offset & 3;
  const int control = c->control[ch];
  data &= 0xff;
  // Tested before the control bit, since a time constant may be odd too.
  if (control & CTC_TIME_CONSTANT) {
    c->time_constant[ch] = data ? data : 256;
    // The constant also ends the reset. The tests below use the copy of the control word taken
    // before this change.
    c->control[ch] &= ~(CTC_TIME_CONSTANT | CTC_RESET);
    if (!(control & CTC_COUNTER_MODE)) {
      if (control & CTC_TRIGGER_START)
        c->control[ch] |= CTC_WAITING;  // a timer still running keeps running until then
      else
        start_timer(*c, chip & 1, ch);
    }
    c->down_counter[ch] = c->time_constant[ch];
  } else if (data & CTC_CONTROL) {
    c->control[ch] = data;
    if (log_is_open()) log_write("CTC ch.%d mode = %02x\n", ch, data);
    // A reset word stops the timer and withdraws the channel's interrupt, requested or in service;
    // the CPU side is told only if there was one.
    if (data & CTC_RESET) {
      release_timer(*c, ch);
      if (c->interrupt_state[ch] != 0) {
        c->interrupt_state[ch] = 0;
        report(*c);
      }
    }
  } else if (ch == 0) {
    // The low three bits are dropped to make room for channel * 2, which ctc_daisy_accept adds.
    c->vector = data & 0xf8;
    if (log_is_open()) log_write("CTC Vector = %02x\n", c->vector);
  }
}

void ctc_0_register_w(int offset, int data) { ctc_register_w(0, offset, data); }
void ctc_1_register_w(int offset, int data) { ctc_register_w(1, offset, data); }

int ctc_counter_r(int chip, int offset) {
  CtcChip* c = chip_of(chip);
  if (!c) return 0;
  const int ch = offset & 3;
  if (c->control[ch] & CTC_COUNTER_MODE) return c->down_counter[ch];
  log_clock(*c, c->control[ch]);
  // In timer mode the count is derived from the timer's remaining time, so a channel with no timer
  // reads 0.
  if (!timer_is_active(c->timer[ch])) return 0;
  const double period = count_period(*c, c->control[ch]);
  if (period <= 0) return 0;
  // A hair over the quotient: a read right at a period's start counts it whole.
  const double counts = std::trunc(timer_until_expiry(c->timer[ch]) / period + 1e-9);
  // With 4 us counts and 10 us left, 2.5 is cut to 2 and the read gives 3. The mask makes a count
  // of 256 read as 0, as in an eight-bit register.
  return (static_cast<int>(counts) + 1) & 0xff;
}

int ctc_0_counter_r(int offset) { return ctc_counter_r(0, offset); }
int ctc_1_counter_r(int offset) { return ctc_counter_r(1, offset); }

void ctc_trigger_w(int chip, int channel, int, int data) {
  CtcChip* c = chip_of(chip);
  if (!c) return;
  const int ch = channel & 3;
  const int level = data ? 1 : 0;
  const int control = c->control[ch];
  if (level == c->trigger_level[ch]) return;
  // Stored before the direction test, so that the inactive edge is remembered and the next active
  // one is recognised.
  c->trigger_level[ch] = level;
  if (level != ((control & CTC_RISING_EDGE) ? 1 : 0)) return;
  // True only for timer mode with the waiting bit set; this edge starts the period whose constant
  // was loaded earlier.
  if ((control & (CTC_COUNTER_MODE | CTC_WAITING)) == CTC_WAITING) {
    log_clock(*c, control);
    start_timer(*c, chip & 1, ch);
  }
  c->control[ch] &= ~CTC_WAITING;
  if (control & CTC_COUNTER_MODE) {
    // Eight bits wide: a counter never loaded wraps rather than running away.
    c->down_counter[ch] = (c->down_counter[ch] - 1) & 0xff;
    // With a constant of 3 the counter goes 2, 1, 0 and the third edge ends the count. A constant
    // of 256 becomes 255 on the first edge and so takes 256 edges.
    if (c->down_counter[ch] == 0) ctc_count_end((chip & 1) * CHANNELS + ch);
  }
}

void ctc_0_trigger0_w(int offset, int data) { ctc_trigger_w(0, 0, offset, data); }
void ctc_0_trigger1_w(int offset, int data) { ctc_trigger_w(0, 1, offset, data); }
void ctc_0_trigger2_w(int offset, int data) { ctc_trigger_w(0, 2, offset, data); }
void ctc_0_trigger3_w(int offset, int data) { ctc_trigger_w(0, 3, offset, data); }
void ctc_1_trigger0_w(int offset, int data) { ctc_trigger_w(1, 0, offset, data); }
void ctc_1_trigger1_w(int offset, int data) { ctc_trigger_w(1, 1, offset, data); }
void ctc_1_trigger2_w(int offset, int data) { ctc_trigger_w(1, 2, offset, data); }
void ctc_1_trigger3_w(int offset, int data) { ctc_trigger_w(1, 3, offset, data); }

void ctc_count_end(int param) {
  CtcChip* c = chip_of((param >> 2) & 1);
  if (!c) return;
  const int ch = param & 3;
  // A request still pending is not repeated, so several zero counts before the acknowledge yield
  // one interrupt. A channel in service can be requested again.
  if ((c->control[ch] & CTC_INTERRUPT) && !(c->interrupt_state[ch] & REQUESTED)) {
    c->interrupt_state[ch] |= REQUESTED;
    report(*c);
  }
  // A full pulse, high then low, so a trigger input wired to it sees both edges. Channel 3 has
  // none, because ctc_setup fills only the first three entries.
  if (c->zero_count[ch]) {
    c->zero_count[ch](0, 1);
    c->zero_count[ch](0, 0);
  }
  c->down_counter[ch] = c->time_constant[ch];
}

double ctc_channel_period(int chip, int channel) {
  CtcChip* c = chip_of(chip);
  if (!c) return 0;
  const int ch = channel & 3;
  // Holds from a reset until a time constant is written.
  if (c->control[ch] & CTC_RESET) return 0;
  if (c->control[ch] & CTC_COUNTER_MODE) {
    if (log_is_open()) log_write("CTC %d is CounterMode : Can't calcrate period\n", ch);
    return 0;
  }
  return count_period(*c, c->control[ch]) * c->time_constant[ch];
}

int ctc_daisy_accept(int chip) {
  CtcChip* c = chip_of(chip);
  if (!c) return 0xff;  // no such device: nothing changes
  // Searches in priority order and stops at the first channel with any state. Accepting replaces
  // the request by in service, so only a new zero count can request again.
  for (int ch = 0; ch < CHANNELS; ++ch) {
    if (c->interrupt_state[ch] == 0) continue;
    if (c->interrupt_state[ch] == REQUESTED) c->interrupt_state[ch] = IN_SERVICE;
    report(*c);
    // Vector 0xe0 and channel 3 give 0xe6.
    return c->vector + ch * 2;
  }
  if (log_is_open()) log_write("CTC entry INT : non IRQ\n");
  report(*c);
  return c->vector;
}

void ctc_daisy_reti(int chip) {
  CtcChip* c = chip_of(chip);
  if (!c) return;
  // Ends only the highest-priority service, which is the innermost one when handlers nest. The
  // report afterwards lets requests it was hiding reach the CPU.
  for (int ch = 0; ch < CHANNELS; ++ch) {
    if (c->interrupt_state[ch] & IN_SERVICE) {
      c->interrupt_state[ch] &= ~IN_SERVICE;
      break;
    }
  }
  report(*c);
}

void ctc_state_save(StateFile* file) {
  for (int i = 0; i < state.configured_count; ++i) {
    const CtcChip& c = state.chips[i];
    // Clock, prescaler periods and callbacks are not saved; they come from ctc_setup, which must
    // have run before a load.
    int32_t vector = c.vector, control[CHANNELS], time_constant[CHANNELS], down_counter[CHANNELS],
            trigger_level[CHANNELS], interrupt_state[CHANNELS], nanoseconds_left[CHANNELS];
    for (int ch = 0; ch < CHANNELS; ++ch) {
      control[ch] = c.control[ch];
      time_constant[ch] = c.time_constant[ch];
      down_counter[ch] = c.down_counter[ch];
      trigger_level[ch] = c.trigger_level[ch];
      interrupt_state[ch] = c.interrupt_state[ch];
      // -1: no timer running.
      nanoseconds_left[ch] = timer_is_active(c.timer[ch])
                                 ? static_cast<int32_t>(std::lround(timer_until_expiry(c.timer[ch]) * 1e9))
                                 : -1;
    }
    state_write_INT32(file, "z80ctc", i, "vector", &vector, 1);
    state_write_INT32(file, "z80ctc", i, "control", control, CHANNELS);
    state_write_INT32(file, "z80ctc", i, "time_constant", time_constant, CHANNELS);
    state_write_INT32(file, "z80ctc", i, "down_counter", down_counter, CHANNELS);
    state_write_INT32(file, "z80ctc", i, "trigger_level", trigger_level, CHANNELS);
    state_write_INT32(file, "z80ctc", i, "interrupt_state", interrupt_state, CHANNELS);
    state_write_INT32(file, "z80ctc", i, "timer_ns", nanoseconds_left, CHANNELS);
  }
}

void ctc_state_load(StateFile* file) {
  for (int i = 0; i < state.configured_count; ++i) {
    CtcChip& c = state.chips[i];
    int32_t vector = 0, control[CHANNELS], time_constant[CHANNELS], down_counter[CHANNELS],
            trigger_level[CHANNELS], interrupt_state[CHANNELS], nanoseconds_left[CHANNELS];
    state_load_INT32(file, "z80ctc", i, "vector", &vector, 1);
    state_load_INT32(file, "z80ctc", i, "control", control, CHANNELS);
    state_load_INT32(file, "z80ctc", i, "time_constant", time_constant, CHANNELS);
    state_load_INT32(file, "z80ctc", i, "down_counter", down_counter, CHANNELS);
    state_load_INT32(file, "z80ctc", i, "trigger_level", trigger_level, CHANNELS);
    state_load_INT32(file, "z80ctc", i, "interrupt_state", interrupt_state, CHANNELS);
    state_load_INT32(file, "z80ctc", i, "timer_ns", nanoseconds_left, CHANNELS);
    // The file is untrusted: every value is cut to its range.
    c.vector = vector & 0xf8;
    for (int ch = 0; ch < CHANNELS; ++ch) {
      // Nine bits, to keep CTC_WAITING.
      c.control[ch] = control[ch] & 0x1ff;
      // A constant of 0 would give a timer period of 0.
      c.time_constant[ch] = time_constant[ch] >= 1 && time_constant[ch] <= 256 ? time_constant[ch] : 256;
      c.down_counter[ch] = down_counter[ch] & 0x1ff;
      c.trigger_level[ch] = trigger_level[ch] ? 1 : 0;
      c.interrupt_state[ch] = interrupt_state[ch] & (REQUESTED | IN_SERVICE);
      release_timer(c, ch);
      if (nanoseconds_left[ch] >= 0) {
        start_timer(c, i, ch);
        // start_timer begins a whole period; this moves the first expiry to the saved remainder,
        // for example 10000 to 10 us. A timerless channel has no timer to adjust.
        if (timer_is_active(c.timer[ch])) timer_restart(c.timer[ch], nanoseconds_left[ch] * 1e-9);
      }
    }
    report(c);
  }
}
