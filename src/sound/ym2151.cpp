/*
 * Emulates the YM2151 FM chip and ties it to the sound streams, the timers and the game's port
 * handlers. Setup chooses between the shared FM core driven here and a second emulator, and the
 * status, address and data handlers then serve the chosen one. A port write brings the stream up
 * to date before it changes a register, so samples already due keep the old values; pitch writes
 * only mark a channel, and the next render recomputes it. Timers run apart from rendering: the
 * core requests them through YM2151_set_timer, and their expiry returns through
 * YM2151_timer_event.
 */
#include "sound/ym2151.h"

#include <cmath>
#include <limits>

#include "driver.h"
#include "log.h"
#include "sound/fm_interface.h"
#include "sound/streams.h"
#include "sound/ym2151a.h"
#include "machine/timer.h"

// Sixteen note codes cover twelve semitones of 64 units, 768 to the octave. Codes 3 and 4, 7 and
// 8, and 11 and 12 share a pitch, and 15 equals code 0 of the next octave.
const int32_t opm_semitone_table[16] = {0, 64, 128, 192, 192, 256, 320, 384, 384, 448, 512, 576, 576, 640, 704, 768};
// In the same units, so 384 raises a slot by half an octave.
const int32_t opm_dt2_table[4] = {0, 384, 500, 608};

namespace {

struct Ym2151Interface : FmInterface<YM2151Config, YM2151_MAX_CHIPS> {
  int emulator = 0;  // 0 the FM core's OPM, 1 the second emulator
  int latched_register[YM2151_MAX_CHIPS] = {};
};

struct State {
  FmChipTable<YM2151Chip> chips;
  Ym2151Interface interface;
};
State state;

constexpr int OPM_CSM_CHANNEL = 7;

YM2151Chip* ym2151_lookup(int chip) { return fm_chip_at(state.chips, chip); }

// Converting a double outside the int range is undefined, so the value is limited first. The
// negated test also sends NaN to the minimum.
int32_t opm_trunc(double v) {
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool opm_csm_on(const YM2151Chip& chip) { return (chip.st.mode & 0x80) != 0; }

void opm_refresh_channel(YM2151Chip& chip, FMChannel& ch) {
  for (FMSlot& slot : ch.slots) {
    int index = ch.fc + slot.dt2;
    // dt2 can push a high note past the table, so the index is held to its ends.
    if (index < 0) index = 0;
    if (index >= OPM_KC_TABLE_SIZE) index = OPM_KC_TABLE_SIZE - 1;
    FM_refresh_slot(slot, chip.kc_table[index], ch.kcode);
  }
}

}  // namespace

int YM2151_init(int chips, int clock, int rate, FmTimerHandler timer_handler, FmIrqHandler irq_handler) {
  if (fm_chips_open(state.chips, chips, YM2151_MAX_CHIPS) != 0) return -1;
  for (int n = 0; n < chips; n++) {
    YM2151Chip& chip = state.chips.chips[n];
    FMState& st = chip.st;
    st.index = static_cast<uint8_t>(n);
    st.clock = clock;
    st.timer_model = 0;
    st.rate = rate;
    // Clock 3579545 and rate 44100 give 64 * 81.1688 = 5194.8, cut to 5194. A rate of 0 gives 0
    // instead of a division by zero.
    st.freqbase = rate ? opm_trunc(0.015625 * (4096.0 * clock / rate)) : 0;
    // From the clock alone: with sound off the timers still run in time.
    st.timer_base = clock > 0 ? 64.0 / clock : 0.0;
    st.timer_handler = timer_handler;
    st.irq_handler = irq_handler;
    // Cleared before the reset, which writes register 0x1B and would otherwise call a writer left
    // from before. Setup attaches the writers after this function returns.
    chip.port_writer = nullptr;
    YM2151_hard_reset(n);
  }
  return 0;
}

void YM2151_shutdown() { fm_chips_close(state.chips); }

void OPM_init_tables(int chip_number) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  if (!chip) return;
  const double scale = (chip->st.rate == 0 || chip->st.clock <= 0)
                           ? 1.0
                           : 16777216.0 / ((3579545.0 / chip->st.clock) * chip->st.rate);
  // One entry per 1/768 octave, so values double every 768 entries, and a channel's fc plus a
  // slot's dt2 is the index.
  for (int i = 0; i < OPM_KC_TABLE_SIZE; i++)
    chip->kc_table[i] = opm_trunc(6.875 * std::pow(2.0, (i + 256) / 768.0) * scale);
  FM_init_rate_tables(&chip->st, fm_detune_data, 399128, 5514396);
}

void YM2151_hard_reset(int chip_number) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  if (!chip) return;
  OPM_init_tables(chip_number);
  FM_reset_channels(&chip->st, chip->channels, 8);
  FM_set_irq_mask(&chip->st, 3);
  OPM_write_register(chip_number, 0x1B, 0);
  for (int r = 0xFF; r >= 0x20; r--) OPM_write_register(chip_number, r, 0);
}

// Registers below 0x20 serve the whole chip apart from key-on, 0x20 to 0x3F one channel and the
// rest one slot, with the channel in the low three bits. The stream is not caught up here;
// YM2151_port_write does that first.
void OPM_write_register(int chip_number, int reg, int value) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  if (!chip) return;
  FMState& st = chip->st;
  const int r = reg & 0xFF;
  const int v = value & 0xFF;
  if (r < 0x20) {
    switch (r) {
      case 0x08: {
        const int c = v & 7;
        // In CSM mode channel 7 is left to timer A, so key writes to it are ignored.
        if (c == OPM_CSM_CHANNEL && opm_csm_on(*chip)) break;
        static constexpr int slot_of_bit[4] = {0, 2, 1, 3};  // bits 3-6: M1, C1, M2, C2
        // A key write sets all four slots: 0x12 keys on slot 2 of channel 2 and keys off the other
        // three.
        for (int b = 0; b < 4; b++) {
          if (v & (0x08 << b)) FM_key_on(&chip->channels[c], slot_of_bit[b]);
          else FM_key_off(&chip->channels[c], slot_of_bit[b]);
        }
        break;
      }
      case 0x0F:
        chip->noise = static_cast<uint8_t>(v & 0x8F);
        if (v & 0x80) log_write("OPM Noise mode sel ( not supported )\n");
        break;
      // Timer A's ten-bit value is split over two registers, and each write keeps the other's
      // bits: 0xFF here and 2 in 0x11 make 1022.
      case 0x10: st.ta = (st.ta & 3) | (v << 2); break;
      case 0x11: st.ta = (st.ta & 0x3FC) | (v & 3); break;
      case 0x12: st.tb = static_cast<uint8_t>(v); break;
      case 0x14: FM_write_timer_control(&st, v); break;
      case 0x19:
        if (v & 0x80) chip->pmd = static_cast<uint8_t>(v & 0x7F);
        else chip->amd = static_cast<uint8_t>(v & 0x7F);
        break;
      case 0x1B:
        chip->ct = static_cast<uint8_t>(v);
        if (chip->port_writer) chip->port_writer(0, (v >> 6) & 3);
        break;
      default:
        break;
    }
    return;
  }
  FMChannel* ch = &chip->channels[r & 7];
  if (r < 0x40) {
    switch (r & 0x38) {
      case 0x20: {
        ch->algorithm = static_cast<uint8_t>(v & 7);
        const int feedback = (v >> 3) & 7;
        // Settings 1 to 7 become shifts of 7 down to 1, so stronger feedback shifts less; 0 stays
        // 0.
        ch->feedback_shift = static_cast<uint8_t>(feedback ? 8 - feedback : 0);
        ch->pan = static_cast<uint8_t>(v >> 6);
        FM_set_connections(ch);
        break;
      }
      case 0x28:
        ch->kcode = static_cast<uint8_t>((v >> 2) & 0x1F);
        // Value 0x4A is octave 4, note 10: 4 * 768 + 512 = 3584. The fraction from registers 0x30
        // to 0x37 is added again, so it survives a new note.
        ch->fc = ((v >> 4) & 7) * 768 + opm_semitone_table[v & 15] + ch->fn_high;
        // -1 in the first slot marks the whole channel; YM2151_render recomputes a marked channel
        // once, however many pitch writes came before.
        ch->slots[0].incr = -1;
        break;
      case 0x30:
        // The old fraction is taken out before the new one goes in, otherwise repeated writes
        // would add up.
        ch->fc = ch->fc - ch->fn_high + (v >> 2);
        ch->fn_high = static_cast<uint8_t>(v >> 2);
        ch->slots[0].incr = -1;
        break;
      default:
        for (FMSlot& s : ch->slots) {
          s.ams = static_cast<uint8_t>(v & 3);
          s.pms = static_cast<uint8_t>((v >> 4) & 7);
        }
        break;
    }
    return;
  }
  // Bits 3 and 4 pick the slot directly, without the reordering of the key register: 0x4A is
  // channel 2, slot 1.
  FMSlot& slot = ch->slots[(r >> 3) & 3];
  const bool csm_channel = (r & 7) == OPM_CSM_CHANNEL && opm_csm_on(*chip);
  switch (r & 0xE0) {
    case 0x40:
      slot.mul = fm_multipliers[v & 15];
      slot.detune = st.detune[(v >> 4) & 7];
      ch->slots[0].incr = -1;
      break;
    case 0x60: FM_write_slot_register(&st, ch, slot, FM_SLOT_TL, v, csm_channel); break;
    case 0x80: FM_write_slot_register(&st, ch, slot, FM_SLOT_KS_AR, v, csm_channel); break;
    case 0xA0: FM_write_slot_register(&st, ch, slot, FM_SLOT_D1R, v & 0x1F, csm_channel); break;
    case 0xC0:
      slot.dt2 = opm_dt2_table[v >> 6];
      ch->slots[0].incr = -1;
      FM_write_slot_register(&st, ch, slot, FM_SLOT_D2R, v & 0x1F, csm_channel);
      break;
    default: FM_write_slot_register(&st, ch, slot, FM_SLOT_SL_RR, v, csm_channel); break;
  }
}

int YM2151_port_write(int chip_number, int port, int value) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  if (!chip) return 0;
  if ((port & 1) == 0) {
    chip->st.address = static_cast<uint8_t>(value);
  } else {
    // Samples up to now must be made with the old register values.
    YM2151_update_stream(chip_number);
    OPM_write_register(chip_number, chip->st.address, value);
  }
  return chip->st.irq;
}

int YM2151_port_read(int chip_number, int port) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  return chip && (port & 1) ? chip->st.status : 0;
}

int YM2151_status_byte(int chip_number) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  return chip ? chip->st.status : 0;
}

void YM2151_attach_port_writer(int chip_number, Ym2151PortWriter writer) {
  if (YM2151Chip* chip = ym2151_lookup(chip_number)) chip->port_writer = writer;
}

int YM2151_timer_event(int chip_number, int timer) {
  YM2151Chip* chip = ym2151_lookup(chip_number);
  if (!chip) return 0;
  if (timer == 0) {
    // Timer A's overflow is handed channel 7, so the stream is brought up to date first; timer B's
    // gets only the chip state.
    YM2151_update_stream(chip_number);
    FM_timer_a_overflow(&chip->st, &chip->channels[OPM_CSM_CHANNEL]);
  } else {
    FM_timer_b_overflow(&chip->st);
  }
  return chip->st.irq;
}

void YM2151_render(int chip_number, void** buffers, int count) {
  auto* left = static_cast<int16_t*>(buffers[0]);
  auto* right = static_cast<int16_t*>(buffers[1]);
  YM2151Chip* chip = ym2151_lookup(chip_number);
  if (!chip) {
    for (int i = 0; i < count; i++) left[i] = right[i] = 0;
    return;
  }
  for (FMChannel& ch : chip->channels)
    if (ch.slots[0].incr == -1) opm_refresh_channel(*chip, ch);
  for (int i = 0; i < count; i++) {
    fm_accumulators[1] = fm_accumulators[2] = fm_accumulators[3] = 0;
    for (FMChannel& ch : chip->channels) fm_calc_channel(ch);
    left[i] = fm_clip_output(fm_accumulators[1]);
    right[i] = fm_clip_output(fm_accumulators[2]);
  }
}

const YM2151Chip* ym2151_chip(int chip) { return ym2151_lookup(chip); }

// Interface.

namespace {

bool ym2151_chip_in_use(int chip) { return fm_chip_in_use(state.interface, chip); }

void ym2151_forget_streams() {
  for (int& s : state.interface.stream) s = -1;
  state.interface.config = nullptr;
}

int ym2151_status(int chip) {
  if (!ym2151_chip_in_use(chip)) return 0;
  return state.interface.emulator ? YM2151a_status_byte(chip) : YM2151_status_byte(chip) & 0xFF;
}

void ym2151_address(int chip, int data) {
  if (ym2151_chip_in_use(chip)) state.interface.latched_register[chip] = data & 0xFF;
}

void ym2151_data(int chip, int data) {
  if (!ym2151_chip_in_use(chip)) return;
  if (state.interface.emulator) {
    // On the other path YM2151_port_write catches up by itself; here it has to happen before the
    // register is stored.
    stream_channel_catch_up(state.interface.stream[chip], 0);
    YM2151a_store_register(chip, state.interface.latched_register[chip], data);
  } else {
    YM2151_port_write(chip, 0, state.interface.latched_register[chip]);
    YM2151_port_write(chip, 1, data);
  }
}

}  // namespace

int YM2151_chip_count(const void* config) {
  return config ? static_cast<const YM2151Config*>(config)->chip_count : 0;
}
int YM2151_chip_clock(const void* config) { return config ? static_cast<const YM2151Config*>(config)->clock : 0; }

int YM2151_sound_setup(const YM2151Config* config, int emulator) {
  if (!config || config->chip_count < 1 || config->chip_count > YM2151_MAX_CHIPS) {
    log_write("YM2151: %d chips asked for, 1 to %d are served\n", config ? config->chip_count : 0,
              YM2151_MAX_CHIPS);
    return 1;
  }
  const int rate = Machine ? Machine->sample_rate : 0;
  const int bits = Machine && Machine->sample_bits == 8 ? 8 : 16;
  // With a machine rate of 0 the streams are made at 1000 Hz, while the emulator is still given 0
  // and, in the FM core, keeps its timers on the clock.
  const int stream_rate = rate ? rate : 1000;
  Ym2151Interface& fi = state.interface;
  fi.config = config;
  fi.emulator = emulator ? 1 : 0;
  for (int n = 0; n < config->chip_count; n++) {
    // YM2151_render writes int16_t samples whatever the machine uses, so its stream is fixed at 16
    // bits; the second emulator follows the machine's setting.
    fi.stream[n] = fi.emulator
                       ? fm_stereo_stream_create("YM2151", n, config->mix[n], stream_rate, bits, YM2151a_render)
                       : fm_stereo_stream_create("YM2151", n, config->mix[n], stream_rate, 16, YM2151_render);
    if (fi.stream[n] < 0) {
      ym2151_forget_streams();
      return 1;
    }
  }
  if (fi.emulator) {
    if (YM2151a_init(config->chip_count, config->clock, rate, bits) != 0) {
      ym2151_forget_streams();
      return 1;
    }
    for (int n = 0; n < config->chip_count; n++) {
      YM2151a_attach_irq_line(n, config->irq_output[n]);
      YM2151a_attach_port_writer(n, config->port_write[n]);
    }
    return 0;
  }
  fm_timers_release(fi.timers);
  if (YM2151_init(config->chip_count, config->clock, rate, YM2151_set_timer, YM2151_irq_callback) != 0) {
    ym2151_forget_streams();
    return 1;
  }
  for (int n = 0; n < config->chip_count; n++) YM2151_attach_port_writer(n, config->port_write[n]);
  return 0;
}

void YM2151_sound_teardown() {
  // The flag tells which emulator setup opened, so it must be read before the state is cleared.
  if (state.interface.emulator) YM2151a_shutdown();
  else YM2151_shutdown();
  fm_interface_release(state.interface);
  state = State{};  // a second run starts like the first (no register latched)
}

void YM2151_sound_each_frame() {}

void YM2151_update_stream(int chip) { fm_stream_catch_up(state.interface, chip, 0); }

void YM2151_irq_callback(int chip, int level) { fm_irq_forward(state.interface, chip, level); }

void YM2151_set_timer(int chip, int timer, int count, double timer_base) {
  // The callback parameter packs both numbers, chip 1 and timer 1 giving 1 | 128 = 129. The delay
  // is in seconds: a count of 100 at clock 3579545 is 100 * 64 / 3579545, about 1.8 ms.
  if (TimerHandle* handle = fm_timer_slot(state.interface, chip, timer))
    fm_timer_request(*handle, count, count * timer_base, chip | (timer << 7), YM2151_timer_fired, "YM2151", chip,
                     timer);
}

void YM2151_timer_fired(int param) { fm_timer_fired(state.interface, param, YM2151_timer_event); }

// The handlers from here on fix the chip number and ignore the offset. A chip not in use reads 0
// and drops writes.
int YM2151_0_status_r(int) { return ym2151_status(0); }
int YM2151_1_status_r(int) { return ym2151_status(1); }
int YM2151_2_status_r(int) { return ym2151_status(2); }
void YM2151_0_address_w(int, int data) { ym2151_address(0, data); }
void YM2151_1_address_w(int, int data) { ym2151_address(1, data); }
void YM2151_2_address_w(int, int data) { ym2151_address(2, data); }
void YM2151_0_data_w(int, int data) { ym2151_data(0, data); }
void YM2151_1_data_w(int, int data) { ym2151_data(1, data); }
void YM2151_2_data_w(int, int data) { ym2151_data(2, data); }
