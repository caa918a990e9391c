/*
 * Joins three FM channels from the shared OPN core with an AY8910 of the same number to form each
 * chip. Setup prepares the AY8910s and one stream per chip, then opens the FM side, whose reset
 * reaches into both. Port writes go to the AY8910 for registers below 16 and otherwise to the
 * core, after the stream has been brought up to date. The core asks for timers through
 * YM2203_set_timer; when one fires, YM2203_timer_fired leads back to YM2203_timer_event. Chips,
 * streams and timers live in one shared state that teardown replaces.
 */
#include "sound/ym2203.h"

#include <cmath>
#include <cstdio>

#include "driver.h"
#include "log.h"
#include "sound/fm_interface.h"
#include "sound/streams.h"
#include "machine/timer.h"

namespace {

struct Ym2203Interface : FmInterface<YM2203Config, YM2203_MAX_CHIPS> {
  // Time of a tick on each timer's grid, in the units of timer_now; YM2203_set_timer moves it
  // forward when a stopped timer starts.
  double alignment[YM2203_MAX_CHIPS][2] = {};  // each chip timer's grid
};

struct State {
  FmChipTable<YM2203Chip> chips;
  Ym2203Interface interface;
};
State state;

YM2203Chip* ym2203_lookup(int chip) { return fm_chip_at(state.chips, chip); }

struct Prescaler {
  int fm, timer, ssg;
};

// One command changes both halves: the core takes the FM and timer dividers and returns the SSG
// clock, which is passed on so that the two stay in step.
void ym2203_prescale(int chip_number, YM2203Chip& chip, Prescaler p) {
  const int ssg_clock = OPN_set_prescaler(&chip.opn, p.fm, p.timer, p.ssg);
  AY8910_change_clock(chip_number, ssg_clock);
}

}  // namespace

int YM2203_init(int chips, int clock, int rate, FmTimerHandler timer_handler, FmIrqHandler irq_handler) {
  // The AY8910 limit applies because chip n also drives AY8910 number n.
  if (fm_chips_open(state.chips, chips, MAX_8910) != 0) return -1;
  for (int n = 0; n < chips; n++) {
    YM2203Chip& chip = state.chips.chips[n];
    FMState& st = chip.opn.st;
    st.index = static_cast<uint8_t>(n);
    chip.opn.type = OPN_TYPE_SSG;
    chip.opn.channels = chip.channels;
    st.clock = clock;
    st.rate = rate;
    st.timer_model = 0;
    st.timer_handler = timer_handler;
    st.irq_handler = irq_handler;
    // The reset comes last, as it works on the clock, rate, channel pointer and handlers stored
    // above.
    YM2203_hard_reset(n);
  }
  return 0;
}

void YM2203_shutdown() { fm_chips_close(state.chips); }

void YM2203_hard_reset(int chip_number) {
  YM2203Chip* chip = ym2203_lookup(chip_number);
  if (!chip) return;
  OPNState* opn = &chip->opn;
  ym2203_prescale(chip_number, *chip, {.fm = 72, .timer = 72, .ssg = 4});
  AY8910_hard_reset(chip_number);
  FM_set_irq_mask(&opn->st, 3);
  FM_write_timer_control(&opn->st, 0x30);
  FM_reset_channels(&opn->st, chip->channels, 3);
  // The three registers from 0xB4 get 0xC0, both pan bits set; the loop after it clears the rest
  // down to 0x30.
  for (int r = 0xB6; r >= 0xB4; r--) OPN_write_register(opn, r, 0xC0);
  for (int r = 0xB2; r >= 0x30; r--) OPN_write_register(opn, r, 0);
}

int YM2203_port_write(int chip_number, int port, int value) {
  YM2203Chip* chip = ym2203_lookup(chip_number);
  if (!chip) return 0;
  OPNState* opn = &chip->opn;
  const int v = value & 0xFF;
  if ((port & 1) == 0) {
    opn->st.address = static_cast<uint8_t>(v);
    // The AY8910 keeps its own register selection, so it must see the address before the data
    // write that follows.
    if (v < 16) AY8910_port_write(chip_number, 0, v);
    // Selecting 0x2D-0x2F is itself the prescaler command.
    switch (v) {
      case 0x2D: ym2203_prescale(chip_number, *chip, {.fm = 72, .timer = 72, .ssg = 4}); break;
      case 0x2E: ym2203_prescale(chip_number, *chip, {.fm = 36, .timer = 36, .ssg = 2}); break;
      case 0x2F: ym2203_prescale(chip_number, *chip, {.fm = 24, .timer = 24, .ssg = 1}); break;
      default: break;
    }
  } else {
    const int address = opn->st.address;
    if (address < 16) {
      AY8910_port_write(chip_number, 1, v);
    } else {
      // Samples up to this moment must be made with the old register values, so the stream catches
      // up before the core changes.
      YM2203_update_stream(chip_number);
      if ((address & 0xF0) == 0x20) OPN_write_mode(opn, address, v);
      else OPN_write_register(opn, address, v);
    }
  }
  return opn->st.irq;
}

int YM2203_port_read(int chip_number, int port) {
  YM2203Chip* chip = ym2203_lookup(chip_number);
  if (!chip) return 0;
  if ((port & 1) == 0) return chip->opn.st.status;
  return chip->opn.st.address < 16 ? AY8910_port_read(chip_number) : 0;
}

int YM2203_timer_event(int chip_number, int timer) {
  YM2203Chip* chip = ym2203_lookup(chip_number);
  if (!chip) return 0;
  FMState* st = &chip->opn.st;
  if (timer == 0) {
    // Timer A's overflow is handed the third channel and can key it in CSM mode, so earlier
    // samples are finished first. Timer B touches no channel.
    YM2203_update_stream(chip_number);
    FM_timer_a_overflow(st, &chip->channels[2]);
  } else {
    FM_timer_b_overflow(st);
  }
  return st->irq;
}

void YM2203_render(int chip_number, void* buffer, int count) {
  auto* out = static_cast<int16_t*>(buffer);
  YM2203Chip* chip = ym2203_lookup(chip_number);
  if (!chip) {
    for (int i = 0; i < count; i++) out[i] = 0;
    return;
  }
  // Done once per call, before any sample, so that the loop works with up-to-date channels.
  for (int c = 0; c < 3; c++) OPN_refresh_if_marked(&chip->opn, c);
  FMChannel* ch = chip->channels;
  for (int i = 0; i < count; i++) {
    // The accumulators are shared by all channels and chips, so they are cleared for each sample
    // before the three channels add to them.
    fm_accumulators[1] = fm_accumulators[2] = fm_accumulators[3] = 0;
    fm_calc_channel(ch[0]);
    fm_calc_channel(ch[1]);
    fm_calc_channel(ch[2]);
    out[i] = fm_clip_output(0);
  }
}

const YM2203Chip* ym2203_chip(int chip) { return ym2203_lookup(chip); }

// Interface.

int YM2203_chip_count(const void* config) {
  return config ? static_cast<const YM2203Config*>(config)->chip_count : 0;
}
int YM2203_chip_clock(const void* config) { return config ? static_cast<const YM2203Config*>(config)->clock : 0; }

int YM2203_sound_setup(const YM2203Config* config) {
  // The interface's tables serve four chips, though the SSG would take five.
  if (!config || config->chip_count < 1 || config->chip_count > YM2203_MAX_CHIPS) {
    log_write("YM2203: %d chips asked for, 1 to %d are served\n", config ? config->chip_count : 0,
              YM2203_MAX_CHIPS);
    return 1;
  }
  const int rate = Machine ? Machine->sample_rate : 0;
  AY8910Config ssg{};
  ssg.chip_count = config->chip_count;
  ssg.clock = config->clock;
  for (int n = 0; n < config->chip_count; n++) {
    // The low half of mix belongs to the SSG and the high half is the FM volume: 0x00C83232 gives
    // the SSG 0x3232 and FM 200.
    ssg.mix[n] = config->mix[n] & 0xFFFF;
    ssg.port_a_in[n] = config->port_a_in[n];
    ssg.port_b_in[n] = config->port_b_in[n];
    ssg.port_a_out[n] = config->port_a_out[n];
    ssg.port_b_out[n] = config->port_b_out[n];
  }
  if (AY8910_sound_setup(&ssg, "YM2203") != 0) return 1;
  state.interface.config = config;
  fm_timers_release(state.interface.timers);
  for (int n = 0; n < config->chip_count; n++) {
    char name[STREAM_NAME_SIZE];
    std::snprintf(name, sizeof name, "YM2203 #%d FM", n);
    state.interface.stream[n] = stream_channel_create(name, rate, 16, n, YM2203_render);
    if (state.interface.stream[n] < 0) {
      AY8910_sound_teardown();
      state.interface.config = nullptr;
      return 1;
    }
    // Shifting as unsigned keeps a set top bit from producing a negative volume; larger values are
    // limited to 255.
    const unsigned volume = static_cast<unsigned>(config->mix[n]) >> 16;
    stream_channel_set_volume(state.interface.stream[n], volume > 255 ? 255 : static_cast<int>(volume));
  }
  // Must follow the AY8910 setup, since the reset inside changes the AY8910's clock and resets it.
  // On failure the AY8910 side is taken down again.
  if (YM2203_init(config->chip_count, config->clock, rate, YM2203_set_timer, YM2203_irq_callback) != 0) {
    AY8910_sound_teardown();
    state.interface.config = nullptr;
    return 1;
  }
  return 0;
}

void YM2203_sound_teardown() {
  AY8910_sound_teardown();
  YM2203_shutdown();
  fm_interface_release(state.interface);
  // Emulated time starts again with each run: so does the timer grid.
  state = State{};
}

void YM2203_sound_each_frame() {}

void YM2203_update_stream(int chip) { fm_stream_catch_up(state.interface, chip, 0); }

void YM2203_irq_callback(int chip, int level) { fm_irq_forward(state.interface, chip, level); }

void YM2203_set_timer(int chip, int timer, int count, double timer_base) {
  TimerHandle* slot = fm_timer_slot(state.interface, chip, timer);
  if (!slot) return;
  TimerHandle& handle = *slot;
  double delay = count * timer_base;
  // Alignment applies when a stopped timer starts; a request to stop, or one for a timer already
  // running, leaves the grid alone.
  if (count != 0 && !(handle && timer_is_active(handle))) {
    const double now = timer_now();
    // The grid moves to the next tick after now, and the wait for it is added to the delay. With a
    // unit of 1, a grid of 0 and now at 2.25, it becomes 3; a count of 4 then waits 4.75 and ends
    // at 7, a whole tick.
    double& grid = state.interface.alignment[chip][timer];
    // A unit of 0 has no grid to align to (and fmod by it is NaN).
    if (timer_base > 0.0 && grid < now) grid = now + timer_base - std::fmod(now - grid, timer_base);
    if (timer_base > 0.0) delay += grid - now;
  }
  // The parameter packs the chip into the low seven bits and the timer number above them.
  fm_timer_request(handle, count, delay, chip | (timer << 7), YM2203_timer_fired, "YM2203", chip, timer);
}

void YM2203_timer_fired(int param) { fm_timer_fired(state.interface, param, YM2203_timer_event); }

namespace {
int ym2203_read(int chip, int port) { return fm_handler_read(state.interface, chip, port, YM2203_port_read); }
void ym2203_write(int chip, int port, int data) {
  fm_handler_write(state.interface, chip, port, data, YM2203_port_write);
}
}  // namespace

// Port 0 is status or address and port 1 is data; the offset argument is ignored.
#define YM2203_HANDLERS(n)                                                  \
  int YM2203_##n##_status_r(int) { return ym2203_read(n, 0); }              \
  int YM2203_##n##_data_r(int) { return ym2203_read(n, 1); }                \
  void YM2203_##n##_address_w(int, int data) { ym2203_write(n, 0, data); }  \
  void YM2203_##n##_data_w(int, int data) { ym2203_write(n, 1, data); }

YM2203_HANDLERS(0)
YM2203_HANDLERS(1)
YM2203_HANDLERS(2)
YM2203_HANDLERS(3)
YM2203_HANDLERS(4)
