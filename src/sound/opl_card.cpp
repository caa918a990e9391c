/*
 * Supplies two register sinks, one that discards everything and one that plays through a YM3812
 * model, and picks the current one by pointer. Opening the virtual card creates the model and its
 * stream, which calls back into card_render for samples. The handlers check for the model, so
 * without one they do nothing.
 */
#include "sound/opl_card.h"

#include "driver.h"
#include "sound/streams.h"
#include "sound/ym3812.h"

namespace {

int null_open() { return 0; }
void null_close() {}
void null_select(int) {}
void null_write(int) {}
int null_was_used() { return 0; }

struct VirtualCard {
  YM3812ChipPtr chip;
  int stream = -1;
  bool used = false;
};
VirtualCard card;

void card_render(int, void* buffer, int length) {
  if (card.chip) YM3812emu_render(card.chip.get(), buffer, length);
}

int card_open() {
  card.used = false;
  card.stream = -1;
  YM3812emu_destroy(card.chip);
  const int rate = Machine ? Machine->sample_rate : 0;
  if (rate == 0) return 0;  // sound off: nothing plays, writes are dropped
  card.chip = YM3812emu_create(rate, OPL_CARD_CLOCK, 1);
  if (!card.chip) return 1;
  card.stream = stream_channel_create("OPL card", rate, 16, 0, card_render);
  if (card.stream < 0) {
    YM3812emu_destroy(card.chip);
    return 1;
  }
  return 0;
}

void card_close() {
  // Dropping the chip silences every note it still holds.
  YM3812emu_destroy(card.chip);
  card.stream = -1;
  card.used = false;
}

void card_select(int reg) {
  if (card.chip) YM3812emu_write_address(card.chip.get(), reg & 0xFF);
}

void card_write(int value) {
  if (!card.chip) return;
  // Renders what is due with the old register values before the new one changes the sound.
  stream_channel_catch_up(card.stream, 0);
  YM3812emu_write_data(card.chip.get(), value & 0xFF);
  card.used = true;
}

int card_was_used() { return card.used ? 1 : 0; }

const OplSink* installed = nullptr;

}  // namespace

const OplSink opl_null_sink = {
    .open = null_open, .close = null_close, .select_register = null_select, .write_data = null_write,
    .was_used = null_was_used};
const OplSink opl_virtual_card = {
    .open = card_open, .close = card_close, .select_register = card_select, .write_data = card_write,
    .was_used = card_was_used};

// Stores only the pointer, so the sink must outlive its use; neither the old nor the new sink is
// opened or closed here.
void opl_sink_install(const OplSink* sink) { installed = sink; }
const OplSink& opl_sink() { return installed ? *installed : opl_virtual_card; }
