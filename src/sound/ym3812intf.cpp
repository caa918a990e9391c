#include "sound/ym3812intf.h"

#include "driver.h"
#include "log.h"
#include "sound/fm_interface.h"
#include "sound/opl_card.h"
#include "sound/streams.h"
#include "sound/ym3812.h"
#include "machine/timer.h"

int ym3812_emulate = 0;

namespace {

struct OplPath {
  int (*start)(const YM3812Config* config);
  void (*stop)();
  void (*update)();
  int (*status)();
  void (*address)(int data);
  void (*data)(int data);
  int (*read)();
};

// Emulated path.

struct EmulatedPath {
  YM3812ChipPtr chip;
  int stream = -1;
  const YM3812Config* config = nullptr;
  TimerHandle timers[2];
};
EmulatedPath emu;

void opl_emu_timer_fired(int timer) {
  if (timer < 1 || timer > 2 || !emu.chip) return;
  if (YM3812emu_timer_overflow(emu.chip.get(), timer) == 1 && emu.config && emu.config->irq_handler)
    emu.config->irq_handler();
}

void opl_emu_timer_request(int timer, double period, YM3812Chip*, int remove) {
  if (timer < 1 || timer > 2) return;
  TimerHandle& handle = emu.timers[timer - 1];
  fm_timer_stop(handle);
  if (!remove) {
    handle = timer_start_periodic(period, timer, opl_emu_timer_fired);
    if (!handle) log_write("YM3812: no emulator timer free for timer %d\n", timer);
  }
}

void opl_emu_stream_render(int, void* buffer, int length) {
  if (emu.chip) YM3812emu_render(emu.chip.get(), buffer, length);
}

void opl_emu_stop() {
  YM3812emu_destroy(emu.chip);
  fm_timer_stop(emu.timers[0]);
  fm_timer_stop(emu.timers[1]);
  emu.stream = -1;
}

int opl_emu_start(const YM3812Config* config) {
  if (emu.chip) return 1;
  emu.config = config;
  const int rate = Machine ? Machine->sample_rate : 0;
  const int bits = Machine && Machine->sample_bits == 8 ? 8 : 16;
  emu.chip = YM3812emu_create(rate, config->clock, bits == 16);
  if (!emu.chip) return -1;
  emu.chip->timer_request = opl_emu_timer_request;
  emu.timers[0] = emu.timers[1] = TimerHandle{};
  emu.stream = stream_channel_create("OPL 1/2/L", rate, bits, 0, opl_emu_stream_render);
  if (emu.stream < 0) {
    // Every data write catches this stream up: without it there is no chip.
    opl_emu_stop();
    return 1;
  }
  return 0;
}

void opl_emu_update() {}
int opl_emu_status() { return YM3812emu_status(emu.chip.get()); }
void opl_emu_address(int data) { YM3812emu_write_address(emu.chip.get(), data & 0xFF); }
void opl_emu_data(int data) {
  if (!emu.chip) return;
  stream_channel_catch_up(emu.stream, 0);
  YM3812emu_write_data(emu.chip.get(), data & 0xFF);
}
int opl_emu_read() { return YM3812emu_read(emu.chip.get()); }

// Card path.

struct CardPath {
  int latched = -1;
  uint8_t status = 0;
  uint8_t timer_control = 0;
  int timer1_count = 256, timer2_count = 256;
  double clock_factor = 1.0;
  int frequency_words[9] = {};  // kept from run to run, like the card's registers
  TimerHandle timers[2];
  const YM3812Config* config = nullptr;
};
CardPath card;

double card_timer_period(int timer) {
  return timer == 1 ? 1e-6 * card.clock_factor * card.timer1_count * 80
                    : 1e-6 * card.clock_factor * card.timer2_count * 320;
}

void opl_card_timer_expired(int timer);
void card_arm(int timer) {
  card.timers[timer - 1] = timer_start_oneshot(card_timer_period(timer), timer, opl_card_timer_expired);
  if (!card.timers[timer - 1]) log_write("YM3812: no emulator timer free for timer %d\n", timer);
}

void opl_card_timer_expired(int timer) {
  if (timer < 1 || timer > 2) return;
  card.timers[timer - 1] = TimerHandle{};
  const int mask_bit = timer == 1 ? 0x40 : 0x20;
  if (!(card.timer_control & mask_bit)) {
    if (card.config && card.config->irq_handler) card.config->irq_handler();
    card.status |= static_cast<uint8_t>(timer == 1 ? 0xC0 : 0xA0);
  }
  card_arm(timer);  // repeats until register 4 stops it
}

int opl_card_start(const YM3812Config* config) {
  card.config = config;
  card.latched = -1;
  card.timer_control = 0;
  card.timers[0] = card.timers[1] = TimerHandle{};
  card.status = 0x80;
  card.timer1_count = card.timer2_count = 256;
  card.clock_factor = config->clock > 0 ? 3600000.0 / config->clock : 1.0;
  return opl_sink().open();
}

void opl_card_stop() {
  // The timers re-arm themselves: left running they would call the
  // machine's interrupt after its sound has stopped.
  fm_timer_stop(card.timers[0]);
  fm_timer_stop(card.timers[1]);
  opl_sink().close();
  card.config = nullptr;
}

void opl_card_update() {}
int opl_card_status() { return card.status & ~(card.timer_control & 0x60); }

bool card_register_selected(int r) {
  if (r == 2 || r == 3 || r == 4) return false;
  return !(r >= 0xA0 && r <= 0xBF && r != 0xBD);
}

void opl_card_address(int r) {
  card.latched = r & 0xFF;
  if (card_register_selected(card.latched)) opl_sink().select_register(card.latched);
}

void card_timer_control(int v) {
  if (v & 0x80) {
    card.status = 0;
    return;
  }
  card.timer_control = static_cast<uint8_t>(v);
  for (int timer = 1; timer <= 2; timer++) {
    TimerHandle& handle = card.timers[timer - 1];
    const bool run = v & (timer == 1 ? 1 : 2);
    if (run && !handle) card_arm(timer);
    else if (!run && handle) fm_timer_stop(handle);
  }
  card.status &= static_cast<uint8_t>(~(v & 0x60));
}

void opl_card_data(int data) {
  const int v = data & 0xFF;
  const int r = card.latched;
  const int c = r & 0x0F;
  if (c <= 8 && ((r & 0xF0) == 0xA0 || (r & 0xF0) == 0xB0)) {
    int& word = card.frequency_words[c];
    if ((r & 0xF0) == 0xA0) word = (word & 0xF300) | v;
    else word = (word & 0xFF) | ((v & 3) << 8) | ((v & 0x1C) << 10) | ((v & 0x20) << 10);
    opl_card_write_frequency(word, c);
    return;  // the latch stays: a further data write converts again
  }
  switch (r) {
    case 2: card.timer1_count = 256 - v; break;
    case 3: card.timer2_count = 256 - v; break;
    case 4: card_timer_control(v); break;
    default:
      // Registers the chip does not have were never selected: their data
      // must not land in whatever register the card has selected.
      if (r < 0 || card_register_selected(r)) opl_sink().write_data(v);
      break;
  }
  card.latched = -1;
}

int opl_card_read() { return card.latched; }

constexpr OplPath emulated_path = {.start = opl_emu_start, .stop = opl_emu_stop, .update = opl_emu_update,
                                   .status = opl_emu_status, .address = opl_emu_address, .data = opl_emu_data,
                                   .read = opl_emu_read};
constexpr OplPath card_path = {.start = opl_card_start, .stop = opl_card_stop, .update = opl_card_update,
                               .status = opl_card_status, .address = opl_card_address, .data = opl_card_data,
                               .read = opl_card_read};
const OplPath* path = nullptr;

}  // namespace

void opl_card_write_frequency(int word, int channel) {
  if (channel < 0 || channel > 8) return;
  const int clock = card.config ? card.config->clock : OPL_CARD_CLOCK;
  const int number = word & 0x3FF;
  const int block = (word >> 12) & 7;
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
  sink.select_register(0xB0 + channel);
  sink.write_data((b << 2) | ((n >> 8) & 3) | (((word >> 15) & 1) << 5));
}

int YM3812_chip_count(const void* config) {
  return config ? static_cast<const YM3812Config*>(config)->chip_count : 0;
}
int YM3812_chip_clock(const void* config) { return config ? static_cast<const YM3812Config*>(config)->clock : 0; }

int YM3812_sound_setup(const YM3812Config* config) {
  if (!config) return 1;
  path = ym3812_emulate ? &emulated_path : &card_path;
  return path->start(config);
}

void YM3812_sound_teardown() {
  if (path) path->stop();
}
void YM3812_sound_each_frame() {
  if (path) path->update();
}
int YM3812_status_r(int) { return path ? path->status() : 0; }
void YM3812_address_w(int, int data) {
  if (path) path->address(data);
}
void YM3812_data_w(int, int data) {
  if (path) path->data(data);
}
int YM3812_read_port_r(int) { return path ? path->read() : 0; }
