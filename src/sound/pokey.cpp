/*
 * Emulates up to four sound chips with their timers, keyboard and serial interrupts. A register
 * write brings the streams up to date, stores the value and has recompute derive the dividers;
 * Pokey_process, called by each stream, then steps from one channel transition or output sample to
 * the next. Timers run apart from rendering and report through the configured callbacks. All chips
 * share the polynomial tables and the clock in pokey, and calls for a chip do nothing until
 * Pokey_start_chips has set chip_count.
 */
#include "sound/pokey.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "driver.h"
#include "log.h"
#include "sound/streams.h"
#include "machine/timer.h"

namespace {

// Marks a divisor that makes no transitions; the renderer skips such a channel.
constexpr int32_t STOPPED = 0x7FFFFFFF;
// A register of 4, 5, 9 or 17 bits runs through 2^n - 1 states before it repeats.
constexpr int POLY_LENGTH[4] = {15, 31, 511, 131071};

struct PokeyChannel {
  int audf = 0, audc = 0;
  int volume = 0;
  int output = 0;
  // Clock cycles to the next transition; reloaded from divisor.
  int32_t counter = STOPPED;
  int32_t divisor = STOPPED;
  // Kept only for chips with an interrupt callback. Otherwise it stays 0 and start_timer starts
  // nothing.
  int32_t timer_period = 0;
};

struct PokeyChip {
  int audctl = 0;
  int base = 28;
  TimerHandle timers[3];  // channels 1, 2, 4
  int kbcode = 9;
  int serin = 0;
  // Both status values hold 1 for an active condition; register reads return them inverted.
  int irqst = 0, irqen = 0, skstat = 0;
  int skctl = 3;
  int random = 0;
  int stream = -1;
  PokeyChannel ch[4];
  // Render position: each chip keeps its own, so two chips rendered by
  // their own streams do not move each other's clocks.
  int poly_position[4] = {};
  // Cycles since the last transition, not yet added to poly_position.
  int32_t elapsed = 0;
  int32_t sample_countdown = 0;
  int32_t sample_fraction = 0;
};

struct PokeyModule {
  const PokeyConfig* config = nullptr;
  int chip_count = 0;
  int clock = 0;
  int clip = 0;
  // Clock cycles per output sample, with 8 fraction bits.
  int32_t samples_per_output = 1;  // 24.8
  uint8_t poly4[15], poly5[31], poly9[511];
  std::unique_ptr<uint8_t[]> poly17, random17;
  PokeyChip chips[POKEY_MAX_CHIPS];
  char names[POKEY_MAX_CHIPS][STREAM_NAME_SIZE] = {};
};
PokeyModule pokey;

// The first recurrence runs 0, 4, 6, 7, 15 and so on through 15 states back to 0. The state it
// leaves out is 8, which maps to itself, so a sequence must not start there.
uint32_t poly_step(int kind, uint32_t x) {
  switch (kind) {
    case 0: return ((x >> 1) + (x << 3) + 4) & 0x0F;
    case 1: return ((x >> 2) + (x << 3) + 8) & 0x1F;
    case 2: return ((x >> 7) + (x << 2) + 128) & 0x1FF;
    default: return ((x >> 10) + (x << 7) + 0x18000) & 0x1FFFF;
  }
}

void build_polynomials() {
  uint8_t* tables[3] = {pokey.poly4, pokey.poly5, pokey.poly9};
  for (int kind = 0; kind < 3; kind++) {
    uint32_t x = 0;
    for (int i = 0; i < POLY_LENGTH[kind]; i++) {
      tables[kind][i] = x & 1;
      x = poly_step(kind, x);
    }
  }
  uint32_t x = 0;
  for (int i = 0; i < POLY_LENGTH[3]; i++) {
    pokey.poly17[i] = x & 1;
    pokey.random17[i] = static_cast<uint8_t>((x >> 3) & 0xFF);
    x = poly_step(3, x);
  }
}

PokeyInterrupt interrupt_of(int chip) {
  // Chips can be started without a configuration, or with more chips than it lists; those have no
  // callback.
  return pokey.config && chip < pokey.config->chip_count ? pokey.config->interrupt_cb[chip] : nullptr;
}

void raise_interrupt(int chip, int mask) {
  if (const PokeyInterrupt cb = interrupt_of(chip)) cb(mask);
}

void timer_fired(int param) {
  // The parameter packs chip * 8 + mask, so 20 means chip 2 with mask 4. A joined pair uses mask 3
  // and can report both of its timers at once.
  const int chip = param >> 3;
  const int mask = param & 7;
  if (chip >= pokey.chip_count) return;
  PokeyChip& p = pokey.chips[chip];
  const int bits = mask & p.irqen;
  if (!bits) return;
  p.irqst |= bits;
  raise_interrupt(chip, bits);
}

constexpr int timer_mask[3] = {1, 2, 4};
// Maps a timer slot to its channel index; the channel with index 2 has no timer.
constexpr int timer_channel[3] = {0, 1, 3};

void release_timers(PokeyChip& p) {
  // Only the timers that are held: a channel without one has a null handle.
  for (TimerHandle& t : p.timers) {
    if (t) timer_release(t);
    t = TimerHandle{};
  }
}

void start_timer(int chip, int slot, int mask) {
  PokeyChip& p = pokey.chips[chip];
  const int32_t period = p.ch[timer_channel[slot]].timer_period;
  if (period <= 4 || pokey.clock <= 0) return;
  p.timers[slot] = timer_start_periodic(static_cast<double>(period) / pokey.clock, chip * 8 + mask, timer_fired);
}

void stimer(int chip) {
  PokeyChip& p = pokey.chips[chip];
  release_timers(p);
  for (PokeyChannel& c : p.ch)
    if (c.divisor != STOPPED) c.counter = 0;
  if (p.audctl & 0x10) {
    // The joined pair counts as one timer, held in the second slot with the mask bits of both.
    start_timer(chip, 1, 3);
  } else {
    start_timer(chip, 0, 1);
    if (p.timers[0]) start_timer(chip, 1, 2);
  }
  if (!((p.audctl & 0x08) && (p.ch[3].audc & 0xF0) == 0)) start_timer(chip, 2, 4);
  // Timers are started whether or not their interrupt is enabled, then switched to match irqen.
  for (int i = 0; i < 3; i++)
    if (p.timers[i]) timer_set_enabled(p.timers[i], (p.irqen & timer_mask[i]) ? 1 : 0);
}

// Works in two passes over the marked channels. The first derives each divisor from the registers,
// which also revives a channel stopped earlier; the second stops those that need no transitions.
// With audf 9 and base 28 a channel gets 280 cycles; a joined pair with high byte 1 and low byte
// 44 gets 301 * 28 = 8428.
void recompute(int chip, int marked) {
  PokeyChip& p = pokey.chips[chip];
  const int b = p.base;
  const int audctl = p.audctl;
  for (int c = 0; c < 4; c++) {
    if (!(marked & (1 << c))) continue;
    const int f = p.ch[c].audf;
    int32_t value;
    switch (c) {
      case 0: value = (audctl & 0x40) ? f + 4 : (f + 1) * b; break;
      case 1:
        if (audctl & 0x10) {
          const int pair = p.ch[1].audf * 256 + p.ch[0].audf;
          value = (audctl & 0x40) ? pair + 7 : (pair + 1) * b;
        } else {
          value = (f + 1) * b;
        }
        break;
      case 2: value = (audctl & 0x20) ? f + 4 : (f + 1) * b; break;
      default:
        if (audctl & 0x08) {
          const int pair = p.ch[3].audf * 256 + p.ch[2].audf;
          value = (audctl & 0x20) ? pair + 7 : (pair + 1) * b;
        } else {
          value = (f + 1) * b;
        }
        break;
    }
    PokeyChannel& ch = p.ch[c];
    // A running timer is restarted only if its period really changed, so an unrelated write does
    // not disturb its phase.
    if (c != 2 && interrupt_of(chip) && value != ch.timer_period) {
      ch.timer_period = value;
      const int slot = c == 3 ? 2 : c;
      if (p.timers[slot] && value > 4 && pokey.clock > 0) timer_restart(p.timers[slot], static_cast<double>(value) / pokey.clock);
    }
    if (value != ch.divisor) {
      ch.divisor = value;
      // A shorter divisor takes effect at once instead of after the old, longer count; this also
      // replaces a STOPPED counter.
      if (ch.counter > value) ch.counter = value;
    }
  }
  const int32_t one_sample = pokey.samples_per_output >> 8;
  for (int c = 0; c < 4; c++) {
    if (!(marked & (1 << c))) continue;
    PokeyChannel& ch = p.ch[c];
    // These two channels clock the filters of channels 0 and 1, so silence alone must not stop
    // them.
    const bool filter_clock = (c == 2 && (audctl & 0x04)) || (c == 3 && (audctl & 0x02));
    const bool short_divisor = ch.divisor < one_sample;
    const bool quiet = (ch.audc & 0x10) || ch.volume == 0;
    if (short_divisor || (!filter_clock && quiet)) {
      // Held high, so a channel in volume-only mode contributes its volume as a steady level.
      ch.output = 1;
      ch.counter = ch.divisor = STOPPED;
    }
  }
}

PokeyChip* chip_of(int chip) { return chip >= 0 && chip < pokey.chip_count ? &pokey.chips[chip] : nullptr; }

void catch_up_all() {
  for (int n = 0; n < pokey.chip_count; n++) stream_channel_catch_up(pokey.chips[n].stream, 0);
}

void serial_input_fired(int chip) {
  PokeyChip* p = chip_of(chip);
  // The enable bit is tested when the timer fires, not when it was started.
  if (!p || !(p->irqen & 0x20)) return;
  p->irqst |= 0x20;
  raise_interrupt(chip, 0x20);
}

void serial_input_due(int chip, int cycles) {
  if (!chip_of(chip) || pokey.clock <= 0) return;
  timer_start_oneshot(static_cast<double>(cycles) / pokey.clock, chip, serial_input_fired);
}

}  // namespace

int Pokey_chip_count(const void* config) { return config ? static_cast<const PokeyConfig*>(config)->chip_count : 0; }
int Pokey_chip_clock(const void* config) { return config ? static_cast<const PokeyConfig*>(config)->clock : 0; }

int Pokey_sound_setup(const PokeyConfig* config) {
  if (!config) return 1;
  // Only the pointer is kept, and callbacks are looked up through it later, so the configuration
  // must outlive the chips.
  pokey.config = config;
  return Pokey_start_chips(config->clock, Machine ? Machine->sample_rate : 0, config->volume, config->chip_count,
                           config->clip);
}

int Pokey_start_chips(int clock, int rate, int volume, int chips, int clip) {
  if (chips < 1 || chips > POKEY_MAX_CHIPS) return 1;
  pokey.poly17.reset(new (std::nothrow) uint8_t[131072]);
  pokey.random17.reset(new (std::nothrow) uint8_t[131072]);
  if (!pokey.poly17 || !pokey.random17) {
    Pokey_sound_teardown();
    return 1;
  }
  build_polynomials();
  pokey.chip_count = chips;
  pokey.clock = clock;
  pokey.clip = clip;
  // The 64-bit step keeps clock << 8 from overflowing. With sound off (rate 0) the value 1 makes
  // one sample 0 whole cycles long in recompute, so no divisor counts as too short.
  pokey.samples_per_output = rate > 0 ? static_cast<int32_t>((static_cast<int64_t>(clock) << 8) / rate) : 1;
  for (int n = 0; n < chips; n++) {
    // Replaces the timer handles as well, so timers of an earlier run must have been released by
    // Pokey_sound_teardown.
    pokey.chips[n] = PokeyChip{};
    // The name lives in module storage, so its pointer stays valid after this call.
    std::snprintf(pokey.names[n], STREAM_NAME_SIZE, "Pokey #%d", n);
    pokey.chips[n].stream = stream_channel_create(pokey.names[n], rate, 8, n, Pokey_process);
    if (pokey.chips[n].stream < 0) return 1;
    stream_channel_set_volume(pokey.chips[n].stream, volume);
  }
  return 0;
}

void Pokey_sound_teardown() {
  // Runs while chip_count still tells how many chips hold timers.
  for (int n = 0; n < pokey.chip_count; n++) release_timers(pokey.chips[n]);
  pokey.poly17.reset();
  pokey.random17.reset();
  pokey.chip_count = 0;
}

// Nothing to do per frame: the streams ask for samples through Pokey_process.
void Pokey_sound_each_frame() {}

void Pokey_process(int chip, void* buffer, int length) {
  auto* out = static_cast<int8_t*>(buffer);
  if (chip < 0 || chip >= pokey.chip_count || length < 0 || !pokey.poly17) {
    log_write("Pokey_process called with %d,0x%08x,%d\n", chip,
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), length);
    return;
  }
  PokeyChip& p = pokey.chips[chip];
  int32_t sum = 0;
  // Centres each channel on 0: a volume of 60 counts as +30 or -30, and a transition moves the sum
  // by 60.
  for (const PokeyChannel& c : p.ch) sum += c.output ? c.volume / 2 : -(c.volume / 2);
  int done = 0;
  while (done < length) {
    int32_t nearest = p.sample_countdown;
    int event = -1;
    for (int c = 0; c < 4; c++) {
      if (p.ch[c].divisor == STOPPED) continue;  // makes no transitions
      // On a tie the transition goes before the sample, so the sample includes it. Of several
      // channels due together the highest is taken first; the others stay at 0 and follow in the
      // next rounds without time passing.
      if (p.ch[c].counter <= nearest) {
        nearest = p.ch[c].counter;
        event = c;
      }
    }
    for (PokeyChannel& c : p.ch)
      if (c.divisor != STOPPED) c.counter -= nearest;
    p.sample_countdown -= nearest;
    p.elapsed += nearest;
    if (event < 0) {
      // Carrying the fraction keeps the average rate exact: at 37.5 cycles per sample (9600) the
      // countdown alternates between 37 and 38.
      p.sample_fraction += pokey.samples_per_output;
      p.sample_countdown += p.sample_fraction >> 8;
      p.sample_fraction &= 0xFF;
      // Without clipping the sum wraps: 200 comes out as -56 instead of 127.
      out[done++] = static_cast<int8_t>(pokey.clip ? std::clamp(sum, -128, 127) : (sum & 0xFF));
      continue;
    }
    // The polynomials are advanced only when a transition needs them, by all cycles passed since
    // the last one.
    for (int k = 0; k < 4; k++) p.poly_position[k] = static_cast<int>((p.poly_position[k] + static_cast<int64_t>(p.elapsed)) % POLY_LENGTH[k]);
    p.elapsed = 0;
    PokeyChannel& ch = p.ch[event];
    ch.counter = ch.divisor;
    int next = ch.output;
    // The order of these tests sets the priority: the 5-bit gate can keep the old level, then a
    // plain toggle wins over poly4, and poly4 over poly9 or poly17.
    if (!(ch.audc & 0x80) && pokey.poly5[p.poly_position[1]] == 0) {
      // gated off by the 5-bit polynomial
    } else if (ch.audc & 0x20) {
      next = !ch.output;
    } else if (ch.audc & 0x40) {
      next = pokey.poly4[p.poly_position[0]];
    } else if (p.audctl & 0x80) {
      next = pokey.poly9[p.poly_position[2]];
    } else {
      next = pokey.poly17[p.poly_position[3]];
    }
    auto force_low = [&](PokeyChannel& filtered) {
      if (filtered.output) {
        filtered.output = 0;
        sum -= filtered.volume;
      }
    };
    // A filter clock pulls its partner low even when its own output was gated and did not change.
    if (event == 2 && (p.audctl & 0x04)) force_low(p.ch[0]);
    if (event == 3 && (p.audctl & 0x02)) force_low(p.ch[1]);
    if (next != ch.output) {
      ch.output = next;
      sum += next ? ch.volume : -ch.volume;
    }
  }
}

void Pokey_register_w(int offset, int data, int chip, int gain) {
  PokeyChip* pp = chip_of(chip);
  if (!pp) return;
  PokeyChip& p = *pp;
  const int r = offset & 15;
  const int v = data & 0xFF;
  int marked = 0;
  switch (r) {
    case 0: case 2: case 4: case 6: {
      const int c = r / 2;
      if (p.ch[c].audf == v) return;
      p.ch[c].audf = v;
      marked = 1 << c;
      // The low byte of a joined pair also changes the divisor of the upper channel, so both are
      // marked.
      if (c == 0 && (p.audctl & 0x10)) marked |= 2;
      if (c == 2 && (p.audctl & 0x08)) marked |= 8;
      break;
    }
    case 1: case 3: case 5: case 7: {
      const int c = r / 2;
      if (p.ch[c].audc == v) return;
      p.ch[c].audc = v;
      p.ch[c].volume = (v & 15) * gain;
      marked = 1 << c;
      break;
    }
    case 8:
      if (p.audctl == v) return;
      p.audctl = v;
      // Base and pairing bits affect every channel, so all four are recomputed.
      marked = 15;
      p.base = (v & 1) ? 114 : 28;
      break;
    case 9: stimer(chip); return;
    case 10: p.skstat &= ~0xE0; return;
    case 13: {
      const PokeyWrite serout = pokey.config ? pokey.config->serout_w[chip] : nullptr;
      if (serout) serout(offset, data);
      p.skstat |= 0x02;
      if (p.irqen & 0x10) {
        p.irqst |= 0x10;
        raise_interrupt(chip, 0x10);
      }
      return;
    }
    case 14:
      // If a byte has been written to register 13 and bit 0x10 is not pending, enabling bit 0x08
      // reports at once. The callback runs before irqen takes the new value.
      if (!(p.irqst & 0x10) && (v & 0x08) && (p.skstat & 0x02)) {
        p.skstat &= ~0x02;
        p.irqst |= 0x08;
        raise_interrupt(chip, 0x08);
      }
      if (p.irqst & ~v) {
        p.irqst &= v;
      } else {
        for (int i = 0; i < 3; i++)
          if (p.timers[i] && ((p.irqen ^ v) & timer_mask[i])) timer_set_enabled(p.timers[i], (v & timer_mask[i]) ? 1 : 0);
      }
      p.irqen = v;
      return;
    case 15:
      if (p.skctl == v) return;
      p.skctl = v;
      if ((v & 3) == 0) {
        // Clearing both low bits acts like a reset: it disables and drops all interrupts and
        // clears the upper three skstat bits.
        Pokey_register_w(14, 0, chip, gain);
        Pokey_register_w(10, 0, chip, gain);
      }
      return;
    default:
      return;
  }
  recompute(chip, marked);
}

int Pokey_register_r(int offset, int chip) {
  PokeyChip* pp = chip_of(chip);
  if (!pp) return 0;
  PokeyChip& p = *pp;
  const int r = offset & 15;
  const PokeyConfig* cfg = pokey.config;
  switch (r) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      return cfg && cfg->pot_r[r][chip] ? cfg->pot_r[r][chip](offset) : 0;
    case 8: return cfg && cfg->allpot_r[chip] ? cfg->allpot_r[chip](offset) : 0;
    case 9: return p.kbcode;
    case 10:
      // With both low skctl bits clear the last value is returned again. Otherwise emulated time
      // picks the table entry, independent of how far the stream has rendered.
      if ((p.skctl & 3) != 0 && pokey.random17) {
        const auto cycles = static_cast<uint64_t>(timer_now() * pokey.clock);
        p.random = pokey.random17[cycles % 131071];
      }
      return p.random;
    case 13:
      if (cfg && cfg->serin_r[chip]) p.serin = cfg->serin_r[chip](offset);
      return p.serin;
    // A pending interrupt reads as a 0 bit: irqst 0x40 gives 0xBF.
    case 14: return ~p.irqst & 0xFF;
    case 15: return ~p.skstat & 0xFF;
    default: return 0;
  }
}

namespace {
int gain_of_config() { return pokey.config ? pokey.config->gain : 1; }
void write_chip(int chip, int offset, int data) {
  // Samples up to now must be made with the old register values, so this precedes the write.
  catch_up_all();
  Pokey_register_w(offset, data, chip, gain_of_config());
}
}  // namespace

int Pokey_0_register_r(int offset) { return Pokey_register_r(offset, 0); }
int Pokey_1_register_r(int offset) { return Pokey_register_r(offset, 1); }
int Pokey_2_register_r(int offset) { return Pokey_register_r(offset, 2); }
int Pokey_3_register_r(int offset) { return Pokey_register_r(offset, 3); }
void Pokey_0_register_w(int offset, int data) { write_chip(0, offset, data); }
void Pokey_1_register_w(int offset, int data) { write_chip(1, offset, data); }
void Pokey_2_register_w(int offset, int data) { write_chip(2, offset, data); }
void Pokey_3_register_w(int offset, int data) { write_chip(3, offset, data); }

int Pokey_window_r(int offset) {
  // Offset bits 3 and 4 choose the chip and bit 5 becomes register bit 3: offset 0x2A is chip 1,
  // register 10. Offsets from 0x40 up give a chip above 3 and are ignored.
  const int chip = (offset >> 3) & ~4;
  if (chip > 3) return 0;
  return Pokey_register_r((offset & 7) + ((offset & 0x20) >> 2), chip);
}
void Pokey_window_w(int offset, int data) {
  const int chip = (offset >> 3) & ~4;
  if (chip > 3) return;
  write_chip(chip, (offset & 7) + ((offset & 0x20) >> 2), data);
}

void Pokey_0_serial_input_due(int cycles) { serial_input_due(0, cycles); }
void Pokey_1_serial_input_due(int cycles) { serial_input_due(1, cycles); }
void Pokey_2_serial_input_due(int cycles) { serial_input_due(2, cycles); }
void Pokey_3_serial_input_due(int cycles) { serial_input_due(3, cycles); }

void Pokey_set_break(int chip, int shift) {
  PokeyChip* p = chip_of(chip);
  if (!p) return;
  if (shift) p->skstat |= 0x08;
  else p->skstat &= ~0x08;
  if (p->irqen & 0x80) {
    p->irqst |= 0x80;
    raise_interrupt(chip, 0x80);
  }
}
void Pokey_0_set_break(int shift) { Pokey_set_break(0, shift); }
void Pokey_1_set_break(int shift) { Pokey_set_break(1, shift); }
void Pokey_2_set_break(int shift) { Pokey_set_break(2, shift); }
void Pokey_3_set_break(int shift) { Pokey_set_break(3, shift); }

void Pokey_set_keycode(int chip, int kbcode, int make) {
  PokeyChip* p = chip_of(chip);
  if (!p) return;
  p->kbcode = kbcode;
  if (!make) {
    p->skstat &= ~0x04;
    return;
  }
  p->skstat |= 0x04;
  if (kbcode & 0x40) p->skstat |= 0x08;
  else p->skstat &= ~0x08;
  if (p->irqen & 0x40) {
    // Tests for a key interrupt still pending, so it must come before irqst is set. The 0x20 flag
    // stays until a write to register 10.
    if (p->irqst & 0x40) p->skstat |= 0x20;
    p->irqst |= 0x40;
    raise_interrupt(chip, 0x40);
  }
}
void Pokey_0_set_keycode(int kbcode, int make) { Pokey_set_keycode(0, kbcode, make); }
void Pokey_1_set_keycode(int kbcode, int make) { Pokey_set_keycode(1, kbcode, make); }
void Pokey_2_set_keycode(int kbcode, int make) { Pokey_set_keycode(2, kbcode, make); }
void Pokey_3_set_keycode(int kbcode, int make) { Pokey_set_keycode(3, kbcode, make); }

uint32_t pokey_poly_next(int kind, uint32_t x) { return poly_step(kind & 3, x); }

int pokey_poly_bit(int kind, int position) {
  if (kind < 0 || kind > 3 || position < 0 || position >= POLY_LENGTH[kind]) return 0;
  switch (kind) {
    case 0: return pokey.poly4[position];
    case 1: return pokey.poly5[position];
    case 2: return pokey.poly9[position];
    // This table exists only between start and teardown, unlike the three fixed arrays.
    default: return pokey.poly17 ? pokey.poly17[position] : 0;
  }
}

int pokey_channel_divisor(int chip, int channel) {
  const PokeyChip* p = chip_of(chip);
  // Returns STOPPED for a halted channel, and 0 for a chip or channel that does not exist.
  return p && channel >= 0 && channel < 4 ? p->ch[channel].divisor : 0;
}
