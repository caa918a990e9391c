/*
 * Keeps one record per chip and turns port traffic into FM, SSG and ADPCM state, from which the
 * render functions make stereo samples. Port 0 or 2 latches an address that later data writes to
 * port 1 or 3 use, so the address must come first. Before a data write changes FM or ADPCM state,
 * the stream is caught up, so that samples already due are made with the old values. Timer
 * expiries enter through YM2610_timer_event and work on the same records.
 */
#include "sound/ym2610.h"

#include "driver.h"
#include "log.h"
#include "sound/ay8910.h"
#include "sound/ym2610intf.h"

namespace {

FmChipTable<YM2610Chip> ym2610;

// The port, reset and timer functions look records up here. The renderers call fm_chip_at
// themselves, so a missing chip gives silence there without a log line per block.
YM2610Chip* ym2610_lookup(int chip) {
  YM2610Chip* record = fm_chip_at(ym2610, chip);
  if (!record) log_write("YM2610: chip %d is not configured\n", chip);
  return record;
}

// Leaves a null base and size 0 for an unloaded or out-of-range region, and for the -1 that
// YM2610_init passes when it was given no region array.
void ym2610_region(int region, const uint8_t** base, uint32_t* size) {
  *base = nullptr;
  *size = 0;
  if (!Machine || region < 0 || region >= MAX_MEMORY_REGIONS || !Machine->memory_region[region]) return;
  *base = Machine->memory_region[region];
  *size = Machine->memory_region_length[region];
}

// The "is playing" note for a channel the YM2610 does not play: only with
// the log open, once per key on.
void ym2610_note_silent_channel(YM2610Chip& chip, int channel) {
  // Flag 0 serves channel 0 and flag 1 channel 3. The envelope of slot 3 decides whether the
  // channel counts as playing.
  bool& logged = chip.silent_channel_logged[channel == 0 ? 0 : 1];
  if (logged || chip.channels[channel].slots[3].state == FM_ENV_OFF) return;
  logged = true;
  log_write("YM2610-%d.CH%d is playing,Check whether the type of the chip is YM2610B\n", chip.opn.st.index,
            channel);
}

template <int kChannelCount>
void ym2610_render_chip(int chip_number, void** buffers, int count) {
  auto* left = static_cast<int16_t*>(buffers[0]);
  auto* right = static_cast<int16_t*>(buffers[1]);
  YM2610Chip* chip = fm_chip_at(ym2610, chip_number);
  if (!chip) {
    for (int i = 0; i < count; i++) left[i] = right[i] = 0;
    return;
  }
  static constexpr int four_channels[4] = {1, 2, 4, 5};
  static constexpr int six_channels[6] = {0, 1, 2, 3, 4, 5};
  const int* played = kChannelCount == 6 ? six_channels : four_channels;
  FMChannel* ch[kChannelCount];
  // Only played channels are refreshed; in the four-channel form, marks on channels 0 and 3 stay
  // pending.
  for (int i = 0; i < kChannelCount; i++) {
    OPN_refresh_if_marked(&chip->opn, played[i]);
    ch[i] = &chip->channels[played[i]];
  }
  if (kChannelCount == 4 && log_is_open()) {
    ym2610_note_silent_channel(*chip, 0);
    ym2610_note_silent_channel(*chip, 3);
  }
  YmAdpcmUnit* adpcm = &chip->adpcm;
  for (int i = 0; i < count; i++) {
    // The accumulators are globals shared by the sound steps below, so they start from zero for
    // each sample. Index 2 becomes the left output and index 1 the right.
    fm_accumulators[1] = fm_accumulators[2] = fm_accumulators[3] = 0;
    ym_deltat_sample(adpcm);
    for (int c = 0; c < kChannelCount; c++) fm_calc_channel(*ch[c]);
    ym_adpcm_a_sample(adpcm);
    left[i] = fm_clip_output(fm_accumulators[2]);
    right[i] = fm_clip_output(fm_accumulators[1]);
  }
}

}  // namespace

// Each record is filled in before YM2610_hard_reset(n), because the reset hands it to the
// prescaler and timer code. If the table cannot be opened, no record is touched.
int YM2610_init(int chips, int clock, int rate, const int* deltat_regions, const int* adpcm_a_regions,
                FmTimerHandler timer_handler, FmIrqHandler irq_handler) {
  if (fm_chips_open(ym2610, chips, YM2610_MAX_CHIPS) != 0) return -1;
  for (int n = 0; n < chips; n++) {
    YM2610Chip& chip = ym2610.chips[n];
    FMState& st = chip.opn.st;
    st.index = static_cast<uint8_t>(n);
    chip.opn.type = OPN_TYPE_SSG | OPN_TYPE_PAN | OPN_TYPE_SIX_CHANNELS | OPN_TYPE_ADPCM;
    chip.opn.channels = chip.channels;
    st.clock = clock;
    st.rate = rate;
    st.timer_model = 1;
    st.timer_handler = timer_handler;
    st.irq_handler = irq_handler;
    chip.adpcm.chip = n;
    ym2610_region(deltat_regions ? deltat_regions[n] : -1, &chip.adpcm.deltat_rom, &chip.adpcm.deltat_rom_size);
    ym2610_region(adpcm_a_regions ? adpcm_a_regions[n] : -1, &chip.adpcm.adpcm_a_rom,
                  &chip.adpcm.adpcm_a_rom_size);
    YM2610_hard_reset(n);
  }
  return 0;
}

void YM2610_shutdown() { fm_chips_close(ym2610); }

void YM2610_hard_reset(int chip_number) {
  YM2610Chip* chip = ym2610_lookup(chip_number);
  if (!chip) return;
  OPNState* opn = &chip->opn;
  // Comes first because its result is the SSG clock needed by the next call.
  const int ssg_clock = OPN_set_prescaler(opn, 144, 144, 8);
  AY8910_change_clock(chip_number, ssg_clock);
  AY8910_hard_reset(chip_number);
  FM_set_irq_mask(&opn->st, 3);
  FM_write_timer_control(&opn->st, 0x30);  // also stops running timers
  FM_reset_channels(&opn->st, chip->channels, 6);
  // 0xC0 opens both output sides of a channel, while the loop after this one clears 0x30-0xB2.
  // OR-ing in 0x100 reaches the second bank, channels 3-5.
  for (int r = 0xB6; r >= 0xB4; r--) {
    OPN_write_register(opn, r, 0xC0);
    OPN_write_register(opn, r | 0x100, 0xC0);
  }
  for (int r = 0xB2; r >= 0x30; r--) {
    OPN_write_register(opn, r, 0);
    OPN_write_register(opn, r | 0x100, 0);
  }
  ym_adpcm_reset(&chip->adpcm);
  chip->silent_channel_logged[0] = chip->silent_channel_logged[1] = false;
}

int YM2610_port_write(int chip_number, int port, int value) {
  YM2610Chip* chip = ym2610_lookup(chip_number);
  if (!chip) return 0;
  OPNState* opn = &chip->opn;
  const int v = value & 0xFF;
  switch (port & 3) {
    case 0:
      opn->st.address = static_cast<uint8_t>(v);
      // Addresses below 0x10 are SSG registers, so the SSG emulation must latch them too before
      // case 1 sends it the data.
      if (v < 0x10) AY8910_port_write(chip_number, 0, v);
      break;
    case 1: {
      const int address = opn->st.address;
      switch (address & 0xF0) {
        case 0x00:
          AY8910_port_write(chip_number, 1, v);
          break;
        case 0x10:
          YM2610_update_stream(chip_number);
          YM2610_write_deltat(&chip->adpcm, opn->st.freqbase, address, v);
          break;
        case 0x20:
          YM2610_update_stream(chip_number);
          // A new key on re-arms the log note. With v = 0xF4 the high nibble keys slots on, the
          // low two bits are 0 and bit 2 picks the second bank, so the flag of channel 3 is
          // cleared.
          if (address == 0x28 && (v & 0xF0) && (v & 3) == 0) chip->silent_channel_logged[(v & 4) ? 1 : 0] = false;
          OPN_write_mode(opn, address, v);
          break;
        default:
          YM2610_update_stream(chip_number);
          OPN_write_register(opn, address, v);
          break;
      }
      break;
    }
    case 2:
      chip->address_b = v;
      break;
    default:
      YM2610_update_stream(chip_number);
      // On port B, addresses below 0x30 are ADPCM-A registers; the rest are FM registers of the
      // second bank, so 0xA1 becomes 0x1A1.
      if (chip->address_b < 0x30) YM2610_write_adpcm_a(&chip->adpcm, opn->st.freqbase, chip->address_b, v);
      else OPN_write_register(opn, chip->address_b | 0x100, v);
      break;
  }
  return opn->st.irq;
}

int YM2610_port_read(int chip_number, int port) {
  YM2610Chip* chip = ym2610_lookup(chip_number);
  if (!chip) return 0;
  switch (port & 3) {
    case 0:
      return chip->opn.st.status & 0x83;
    case 1:
      // The result depends on the address latched through port 0: SSG registers read back from the
      // SSG, 0xFF reads 1, other addresses read 0.
      if (chip->opn.st.address < 0x10) return AY8910_port_read(chip_number);
      return chip->opn.st.address == 0xFF ? 1 : 0;
    case 2:
      return chip->adpcm.end_flags;
    default:
      return 0;
  }
}

int YM2610_timer_event(int chip_number, int timer) {
  YM2610Chip* chip = ym2610_lookup(chip_number);
  if (!chip) return 0;
  FMState* st = &chip->opn.st;
  if (timer == 0) {
    YM2610_update_stream(chip_number);  // a CSM key on falls at the right sample
    FM_timer_a_overflow(st, &chip->channels[2]);
  } else {
    // Timer B has no effect on the sound, so no catch-up is needed.
    FM_timer_b_overflow(st);
  }
  return st->irq;
}

void YM2610_render(int chip, void** buffers, int count) { ym2610_render_chip<4>(chip, buffers, count); }
void YM2610B_render(int chip, void** buffers, int count) { ym2610_render_chip<6>(chip, buffers, count); }

const YM2610Chip* ym2610_chip(int chip) { return fm_chip_at(ym2610, chip); }
