/*
 * Puts the chip's write, status and timer ports in front of one of two back ends, reached through
 * a table of function pointers that setup picks. Until setup has picked one, reads give 0 and
 * writes are dropped. On the emulated path a data write first brings the stream up to date and
 * then changes the chip, whose timer requests come back here. On the card path an address write is
 * latched, and the data write after it sets a timer, is converted as a frequency or goes on to the
 * sink.
 */
#include "sound/ym3812intf.h"

#include "driver.h"
#include "log.h"
#include "sound/fm_interface.h"
#include "sound/opl_card.h"
#include "sound/streams.h"
#include "sound/ym3812.h"
#include "machine/timer.h"
#include "run_options.h"

namespace {

// Both tables at the end of the namespace fill every slot, so the public functions test only the
// path pointer and never a single entry.
struct OplPath {
  int (*start)(const YM3812Config* config);
  void (*stop)();
  void (*update)();
  int (*status)();
  void (*address)(int data);
  void (*data)(int data);
  int (*read)();
};

struct EmulatedPath {
  YM3812ChipPtr chip;
  int stream = -1;
  const YM3812Config* config = nullptr;
  TimerHandle timers[2];
};

struct CardPath {
  int latched = -1;
  uint8_t status = 0;
  uint8_t timer_control = 0;
  // Ticks until overflow, 256 minus the register value, so a register of 0 gives the longest
  // period.
  int timer1_count = 256, timer2_count = 256;
  double clock_factor = 1.0;
  // As last written through registers 0xA0+c and 0xB0+c. The card's chip is
  // new in every run, so they start from zero with it.
  int frequency_words[9] = {};
  TimerHandle timers[2];
  const YM3812Config* config = nullptr;
};

struct State {
  const OplPath* path = nullptr;  // chosen at each start
  EmulatedPath emu;
  CardPath card;
};
State state;

// Emulated path.

void opl_emu_timer_fired(int timer) {
  const EmulatedPath& emu = state.emu;
  if (timer < 1 || timer > 2 || !emu.chip) return;
  // A return of 1 means the overflow was not masked; a masked one must not reach the machine's
  // handler.
  if (YM3812emu_timer_overflow(emu.chip.get(), timer) == 1 && emu.config && emu.config->irq_handler)
    emu.config->irq_handler();
}

void opl_emu_timer_request(int timer, double period, YM3812Chip*, int remove) {
  if (timer < 1 || timer > 2) return;
  TimerHandle& handle = state.emu.timers[timer - 1];
  // The old timer goes first, so a repeated request replaces the period instead of leaving two
  // timers running for one number.
  fm_timer_stop(handle);
  if (!remove) {
    handle = timer_start_periodic(period, timer, opl_emu_timer_fired);
    if (!handle) log_write("YM3812: no emulator timer free for timer %d\n", timer);
  }
}

void opl_emu_stream_render(int, void* buffer, int length) {
  // Stopping destroys the chip but does not remove the stream here, so the callback has to cope
  // with a chip that is gone.
  if (state.emu.chip) YM3812emu_render(state.emu.chip.get(), buffer, length);
}

void opl_emu_stop() {
  YM3812emu_destroy(state.emu.chip);
  fm_timer_stop(state.emu.timers[0]);
  fm_timer_stop(state.emu.timers[1]);
  state.emu.stream = -1;
}

int opl_emu_start(const YM3812Config* config) {
  if (state.emu.chip) return 1;
  state.emu.config = config;
  const int rate = Machine ? Machine->sample_rate : 0;
  const int bits = Machine && Machine->sample_bits == 8 ? 8 : 16;
  // Chip and stream get the same rate and sample width, because the chip renders straight into the
  // stream's buffer.
  state.emu.chip = YM3812emu_create(rate, config->clock, bits == 16);
  if (!state.emu.chip) return -1;
  state.emu.chip->timer_request = opl_emu_timer_request;
  state.emu.timers[0] = state.emu.timers[1] = TimerHandle{};
  state.emu.stream = stream_channel_create("OPL 1/2/L", rate, bits, 0, opl_emu_stream_render);
  if (state.emu.stream < 0) {
    // Every data write catches this stream up: without it there is no chip.
    opl_emu_stop();
    return 1;
  }
  return 0;
}

void opl_emu_update() {}
int opl_emu_status() { return YM3812emu_status(state.emu.chip.get()); }
void opl_emu_address(int data) { YM3812emu_write_address(state.emu.chip.get(), data & 0xFF); }
void opl_emu_data(int data) {
  if (!state.emu.chip) return;
  // Samples up to this moment must be rendered with the old register values; without the catch-up
  // the change would be heard too early.
  stream_channel_catch_up(state.emu.stream, 0);
  YM3812emu_write_data(state.emu.chip.get(), data & 0xFF);
}
int opl_emu_read() { return YM3812emu_read(state.emu.chip.get()); }

// Card path.

double card_timer_period(int timer) {
  // A timer 1 tick is 80 microseconds at 3.6 MHz and a timer 2 tick 320. Register 2 = 0xF0 leaves
  // 16 ticks, or 1.28 ms; at 1.8 MHz the factor is 2 and the period 2.56 ms.
  return timer == 1 ? 1e-6 * state.card.clock_factor * state.card.timer1_count * 80
                    : 1e-6 * state.card.clock_factor * state.card.timer2_count * 320;
}

void opl_card_timer_expired(int timer);
void card_arm(int timer) {
  // The period is worked out at each arming, so a count written while the timer runs takes effect
  // from the next round. If no timer is free the handle stays empty, and the next register 4 write
  // with the run bit set tries again.
  state.card.timers[timer - 1] = timer_start_oneshot(card_timer_period(timer), timer, opl_card_timer_expired);
  if (!state.card.timers[timer - 1]) log_write("YM3812: no emulator timer free for timer %d\n", timer);
}

void opl_card_timer_expired(int timer) {
  if (timer < 1 || timer > 2) return;
  // The one-shot is spent, and an empty handle is how register 4 tells that a timer is not
  // running.
  state.card.timers[timer - 1] = TimerHandle{};
  const int mask_bit = timer == 1 ? 0x40 : 0x20;
  if (!(state.card.timer_control & mask_bit)) {
    if (state.card.config && state.card.config->irq_handler) state.card.config->irq_handler();
    state.card.status |= static_cast<uint8_t>(timer == 1 ? 0xC0 : 0xA0);
  }
  card_arm(timer);  // repeats until register 4 stops it
}

int opl_card_start(const YM3812Config* config) {
  state.card.config = config;
  state.card.latched = -1;
  state.card.timer_control = 0;
  state.card.timers[0] = state.card.timers[1] = TimerHandle{};
  state.card.status = 0x80;
  state.card.timer1_count = state.card.timer2_count = 256;
  state.card.clock_factor = config->clock > 0 ? 3600000.0 / config->clock : 1.0;
  return opl_sink().open();
}

void opl_card_stop() {
  // The timers re-arm themselves: left running they would call the
  // machine's interrupt after its sound has stopped.
  fm_timer_stop(state.card.timers[0]);
  fm_timer_stop(state.card.timers[1]);
  opl_sink().close();
  // Without a config, later frequency words are converted from the card's own clock.
  state.card.config = nullptr;
}

void opl_card_update() {}
int opl_card_status() { return state.card.status & ~(state.card.timer_control & 0x60); }

// False for the registers handled here: the timers, and the frequency block 0xA0-0xBF except 0xBD.
// Selecting those on the sink at once would be wrong, as their data is kept or converted first.
bool card_register_selected(int r) {
  if (r == 2 || r == 3 || r == 4) return false;
  return !(r >= 0xA0 && r <= 0xBF && r != 0xBD);
}

void opl_card_address(int r) {
  state.card.latched = r & 0xFF;
  if (card_register_selected(state.card.latched)) opl_sink().select_register(state.card.latched);
}

void card_timer_control(int v) {
  // With bit 7 set the write only clears the status; its other bits are ignored and timers and
  // masks stay as they were.
  if (v & 0x80) {
    state.card.status = 0;
    return;
  }
  state.card.timer_control = static_cast<uint8_t>(v);
  for (int timer = 1; timer <= 2; timer++) {
    TimerHandle& handle = state.card.timers[timer - 1];
    const bool run = v & (timer == 1 ? 1 : 2);
    // A timer that already runs is left alone, so writing the same run bit again does not restart
    // its period.
    if (run && !handle) card_arm(timer);
    else if (!run && handle) fm_timer_stop(handle);
  }
  state.card.status &= static_cast<uint8_t>(~(v & 0x60));
}

void opl_card_data(int data) {
  const int v = data & 0xFF;
  const int r = state.card.latched;
  const int c = r & 0x0F;
  // An empty latch of -1 gives c = 15 and so cannot enter this branch.
  if (c <= 8 && ((r & 0xF0) == 0xA0 || (r & 0xF0) == 0xB0)) {
    int& word = state.card.frequency_words[c];
    // Each half replaces only its own bits. 0x41 to 0xA0 and 0x32 to 0xB0 build 0xC241: number
    // 0x241, block 4, key on.
    if ((r & 0xF0) == 0xA0) word = (word & 0xF300) | v;
    else word = (word & 0xFF) | ((v & 3) << 8) | ((v & 0x1C) << 10) | ((v & 0x20) << 10);
    opl_card_write_frequency(word, c);
    return;  // the latch stays: a further data write converts again
  }
  switch (r) {
    case 2: state.card.timer1_count = 256 - v; break;
    case 3: state.card.timer2_count = 256 - v; break;
    case 4: card_timer_control(v); break;
    default:
      // Registers the chip does not have were never selected: their data
      // must not land in whatever register the card has selected.
      if (r < 0 || card_register_selected(r)) opl_sink().write_data(v);
      break;
  }
  state.card.latched = -1;
}

int opl_card_read() { return state.card.latched; }

constexpr OplPath emulated_path = {.start = opl_emu_start, .stop = opl_emu_stop, .update = opl_emu_update,
                                   .status = opl_emu_status, .address = opl_emu_address, .data = opl_emu_data,
                                   .read = opl_emu_read};
constexpr OplPath card_path = {.start = opl_card_start, .stop = opl_card_stop, .update = opl_card_update,
                               .status = opl_card_status, .address = opl_card_address, .data = opl_card_data,
                               .read = opl_card_read};
}  // namespace

void opl_card_write_frequency(int word, int channel) {
  if (channel < 0 || channel > 8) return;
  const int clock = state.card.config ? state.card.config->clock : OPL_CARD_CLOCK;
  const int number = word & 0x3FF;
  const int block = (word >> 12) & 7;
  // The constant is about 1 / 3579545, so x is the number at block 0 on the card's clock. Halving
  // it until it fits 10 bits finds the smallest usable block, which keeps the most precision. Word
  // 0xC241 at 4 MHz gives 9232 * 1.1175 = 10316, halved four times to 644: 0x84 goes to 0xA0 and
  // 0x32 to 0xB0.
  double x = 2.793651148400146e-7 * clock * (number << block);
  int b = 0;
  while (x > 1023 && b <= 6) {
    x /= 2;
    b++;
  }
  // A chip clocked far above the card's leaves more than block 7 can hold.
  const int n = x > 1023 ? 1023 : static_cast<int>(x);
  const OplSink& sink = opl_sink();
  sink.select_register(0xA0 + channel);
  sink.write_data(n & 0xFF);
  // The key-on bit is in this byte, so it goes last, when the low byte of the number is already in
  // place.
  sink.select_register(0xB0 + channel);
  sink.write_data((b << 2) | ((n >> 8) & 3) | (((word >> 15) & 1) << 5));
}

int YM3812_chip_count(const void* config) {
  return config ? static_cast<const YM3812Config*>(config)->chip_count : 0;
}
int YM3812_chip_clock(const void* config) { return config ? static_cast<const YM3812Config*>(config)->clock : 0; }

int YM3812_sound_setup(const YM3812Config* config) {
  if (!config) return 1;
  // The emulated path refuses a second start while its chip exists; every
  // other start begins from a fresh record.
  if (!state.emu.chip) state = State{};
  state.path = options.ym3812_emulate ? &emulated_path : &card_path;
  return state.path->start(config);
}

void YM3812_sound_teardown() {
  if (state.path) state.path->stop();
}
void YM3812_sound_each_frame() {
  if (state.path) state.path->update();
}
int YM3812_status_r(int) { return state.path ? state.path->status() : 0; }
void YM3812_address_w(int, int data) {
  if (state.path) state.path->address(data);
}
void YM3812_data_w(int, int data) {
  if (state.path) state.path->data(data);
}
int YM3812_read_port_r(int) { return state.path ? state.path->read() : 0; }
