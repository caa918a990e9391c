/*
 * Tests the YM3812 interface on its two paths, register writes forwarded to an OPL card and the
 * emulated chip, plus the YM2413 translation that runs on the emulated one. Each test builds an
 * OplMachine, which installs the card sink and starts the sound before the test writes registers
 * through the address and data ports. The recording sink appends to one shared log and the timer
 * handler bumps one shared counter. The machine's constructor resets both, so what a test expects
 * is counted from there.
 */
#include "sound/ym3812intf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_options.h"
#include "sound/opl_card.h"
#include "sound/sndintrf.h"
#include "sound/streams.h"
#include "sound/ym2413.h"
#include "support/machine_sandbox.h"
#include "support/sound_kit.h"

namespace {

// The card as the card path writes it: every select and data write, in order.
struct OplWrite {
  char kind;  // 's' select, 'd' data
  int value;
  bool operator==(const OplWrite&) const = default;
};
// Global because OplSink holds plain function pointers, which have no object to carry the log.
std::vector<OplWrite> opl_writes;
int opl_open() { return 0; }
void opl_close() {}
void opl_select(int reg) { opl_writes.push_back({'s', reg}); }
void opl_data(int value) { opl_writes.push_back({'d', value}); }
int opl_used() { return opl_writes.empty() ? 0 : 1; }
constexpr OplSink recording_sink = {.open = opl_open, .close = opl_close, .select_register = opl_select,
                                    .write_data = opl_data, .was_used = opl_used};

int irq_calls = 0;
void irq_counter() { irq_calls++; }

struct OplMachine {
  OplMachine(int type, int clock, bool emulate, const OplSink* sink = &recording_sink, int rate = 44100)
      : sound(rate), config{.chip_count = 1, .clock = clock, .unused = 0, .irq_handler = irq_counter} {
    opl_writes.clear();
    irq_calls = 0;
    options.ym3812_emulate = emulate ? 1 : 0;
    // Installed before the start, so that the chip comes up on this card; with null the virtual
    // card plays instead.
    opl_sink_install(sink);
    sound.machine().sound[0] = {type, &config};
    result = sound.start();
  }
  ~OplMachine() {
    // The sound stops while its sink is still installed; only then do the globals go back to their
    // defaults for the next test.
    sound.stop();
    opl_sink_install(nullptr);
    options.ym3812_emulate = 0;
  }
  MachineSandbox sandbox;
  SoundRecorder recorder;
  SoundMachine sound;
  YM3812Config config;
  int result;
};

void opl(int reg, int value) {
  YM3812_address_w(0, reg);
  YM3812_data_w(0, value);
}

TEST(Ym3812Card, FrequencyConversionAndRegisterFiltering) {
  OplMachine m(SOUND_TYPE_YM3812, 4000000, false);
  ASSERT_EQ(m.result, 0);
  EXPECT_EQ(YM3812_status_r(0), 0x80);
  opl(0xA0, 0x44);
  opl_writes.clear();
  opl(0xB0, 0x32);
  // 0xA0 and 0xB0 hold number 0x244 (580), block 4 and key on. Scaled from 4 MHz to the card's
  // 3579545 Hz, 580 becomes 648 = 0x288, so the low byte turns into 0x88 while 0xB0 keeps 0x32.
  // Both registers go out, low one first.
  const std::vector<OplWrite> converted = {{'s', 0xA0}, {'d', 0x88}, {'s', 0xB0}, {'d', 0x32}};
  EXPECT_EQ(opl_writes, converted);
  opl_writes.clear();
  YM3812_data_w(0, 0x32);  // the latch stays on a frequency register: converted again
  EXPECT_EQ(opl_writes, converted);
  opl_writes.clear();
  // Registers 2 to 4 belong to the timers, which the interface runs itself, so the card sees none
  // of these writes.
  for (int r : {2, 3, 4}) opl(r, 0);
  opl(0xA9, 0x55);  // not on the chip: neither selected nor written anywhere
  EXPECT_TRUE(opl_writes.empty());
  opl(0xBD, 0x20);
  YM3812_data_w(0, 0x21);  // no latch: plain data to the card's selection
  const std::vector<OplWrite> plain = {{'s', 0xBD}, {'d', 0x20}, {'d', 0x21}};
  EXPECT_EQ(opl_writes, plain);
}

TEST(Ym3812Card, FastChipFrequencyIsClampedToTheTopBlock) {
  OplMachine m(SOUND_TYPE_YM3526, 40000000, false);
  ASSERT_EQ(m.result, 0);
  opl(0xA3, 0xFF);
  opl_writes.clear();
  opl(0xB3, 0x3F);  // number 0x3FF, block 7, key on
  // The clock ratio would raise the number about elevenfold, and above block 7 there is no octave
  // to move into, so both fields stay at their maximum.
  const std::vector<OplWrite> expected = {{'s', 0xA3}, {'d', 0xFF}, {'s', 0xB3}, {'d', (7 << 2) | 3 | 0x20}};
  EXPECT_EQ(opl_writes, expected);
}

TEST(Ym3812Card, ASecondRunStartsLikeTheFirst) {
  std::vector<OplWrite> first_write[2];
  // The machine is destroyed at the end of each pass, so the second run follows a full stop with
  // the note still keyed on.
  for (std::vector<OplWrite>& writes : first_write) {
    OplMachine m(SOUND_TYPE_YM3812, 3579545, false);
    ASSERT_EQ(m.result, 0);
    opl(0xA0, 0x44);
    writes = opl_writes;
    opl(0xB0, 0x32);  // a note keyed on when the run ends
  }
  // The first run's key-on must not come back with the second run's first write.
  EXPECT_EQ(first_write[1], first_write[0]);
  // Writing 0xA0 also sends its partner 0xB0; the final 0 means key, block and high number bits
  // all start cleared.
  EXPECT_EQ(first_write[0].back(), (OplWrite{'d', 0}));
}

TEST(Ym3812Card, TimersMaskStatusAndStopWithTheSound) {
  OplMachine m(SOUND_TYPE_YM3812, 3600000, false);
  ASSERT_EQ(m.result, 0);
  // One count of timer 1 takes 4 * 72 clocks, and 288 / 3600000 s is 80 us. The value 0xFF leaves
  // a single count before overflow.
  opl(2, 0xFF);  // 80 us
  opl(4, 0x41);  // running, masked
  m.sound.advance(800e-6);
  EXPECT_EQ(irq_calls, 0);
  EXPECT_EQ(YM3812_status_r(0) & 0x40, 0);
  opl(4, 0x01);
  m.sound.advance(800e-6);
  // Ten periods fit into 800 us; nine are accepted in case the last falls on the boundary.
  EXPECT_GE(irq_calls, 9);
  // 0x80 is the interrupt bit and 0x40 the flag of timer 1.
  EXPECT_EQ(YM3812_status_r(0), 0xC0);
  opl(4, 0x80);
  EXPECT_EQ(YM3812_status_r(0), 0);
  const int before = irq_calls;
  m.sound.advance(200e-6);
  EXPECT_GT(irq_calls, before);  // 0x80 left the timer running
  m.sound.stop();
  const int at_stop = irq_calls;
  m.sound.advance(2e-3);
  EXPECT_EQ(irq_calls, at_stop);
}

TEST(Ym3812Card, VirtualCardPlaysAndIsSilentWithSoundOff) {
  {
    OplMachine m(SOUND_TYPE_YM3812, 3579545, false, nullptr);
    ASSERT_EQ(m.result, 0);
    EXPECT_STREQ(stream_channel_name(0), "OPL card");
    opl(0x20, 0x21);
    opl(0x23, 0x21);
    opl(0x43, 0x00);
    // Fastest attack and decay, with the carrier at total level 0, the loudest; the note must be
    // well up within three frames.
    opl(0x63, 0xFF);
    opl(0xC0, 0x01);
    opl(0xA0, 0x44);
    opl(0xB0, 0x32);
    EXPECT_EQ(opl_virtual_card.was_used(), 1);
    for (int f = 0; f < 3; f++) m.sound.end_frame();
    const std::vector<int> s = m.recorder.samples(0);
    ASSERT_FALSE(s.empty());
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 1000);
  }
  // The first machine is gone by now, as its block has closed. A sample rate of 0 means sound off,
  // and the key-on must then leave the virtual card untouched.
  OplMachine off(SOUND_TYPE_YM3812, 3579545, false, nullptr, 0);
  ASSERT_EQ(off.result, 0);
  opl(0xB0, 0x32);
  EXPECT_EQ(opl_virtual_card.was_used(), 0);
}

TEST(Ym3812Emulated, StartsOnceAndNeedsItsStream) {
  OplMachine m(SOUND_TYPE_YM3812, 3579545, true);
  ASSERT_EQ(m.result, 0);
  EXPECT_STREQ(stream_channel_name(0), "OPL 1/2/L");
  EXPECT_EQ(YM3812_sound_setup(&m.config), 1);  // a chip exists already
  m.sound.stop();

  // Starts without a chip, so the setup below is called by hand.
  OplMachine full(SOUND_TYPE_NONE, 3579545, true);
  ASSERT_EQ(full.result, 0);
  // Takes every play channel, which leaves none for the chip's stream and makes the setup fail.
  ASSERT_GE(allocate_play_channels(SOUND_PLAY_CHANNELS), 0);
  EXPECT_NE(YM3812_sound_setup(&full.config), 0);
  opl(0xB0, 0x32);  // no chip is left behind to be written
  YM3812_sound_teardown();
}

TEST(Ym3812Emulated, TimerOverflowCallsTheIrqHandler) {
  OplMachine m(SOUND_TYPE_YM3812, 3579545, true);
  ASSERT_EQ(m.result, 0);
  opl(2, 0xFF);
  opl(4, 0x01);
  // At 3579545 Hz a period is 288 clocks or about 80.5 us, so four overflows fit into 400 us and
  // the fifth would come at about 402 us.
  m.sound.advance(400e-6);
  EXPECT_GE(irq_calls, 4);
  EXPECT_EQ(YM3812_status_r(0) & 0xC0, 0xC0);
}

// The YM2413's translation, read back from the YM3812 model's registers.
int opl_register(int reg) {
  YM3812_address_w(0, reg);
  return YM3812_read_port_r(0) & 0xFF;
}

TEST(Ym2413, TranslatesOntoTheYm3812Registers) {
  OplMachine m(SOUND_TYPE_YM2413, 3579545, true);
  ASSERT_EQ(m.result, 0);
  auto ym2413 = [](int r, int v) {
    YM2413_address_w(0, r);
    YM2413_data_w(0, v);
  };
  ym2413(0x20, 0x1B);
  // 0x1B is key on (0x10), block 5 and number bit 8. The YM3812 layout puts these at 0x20, 5 << 2
  // and 1, which add up to 0x35.
  EXPECT_EQ(opl_register(0xB0), 0x35);
  ym2413(0x13, 0x9A);
  EXPECT_EQ(opl_register(0xA3), 0x9A);
  ym2413(0x34, 0x3F);  // instrument 3 on channel 4; the volume nibble is unused
  struct Case { int reg, value; };
  // Channel 4 has its modulator at operator offset 0x09 and its carrier at 0x0C. The carrier level
  // 0x4C reads 0 although the volume nibble was 0xF.
  for (const Case& c : {Case{0x29, 0x13}, Case{0x2C, 0x11}, Case{0x49, 0x25}, Case{0x4C, 0x00}, Case{0x69, 0xD2},
                        Case{0x6C, 0xB2}, Case{0x89, 0xF4}, Case{0x8C, 0xF4}, Case{0xE9, 0x00}, Case{0xEC, 0x00}})
    EXPECT_EQ(opl_register(c.reg), c.value) << std::hex << c.reg;
  // Each register gets a value of its own, so a swapped pair in the translation would show.
  for (int r = 0; r < 8; r++) ym2413(r, 0x10 + r);
  ym2413(0x30, 0x05);  // user instrument on channel 0
  for (const Case& c : {Case{0x20, 0x10}, Case{0x23, 0x11}, Case{0x40, 0x12}, Case{0x43, 0x13}, Case{0x80, 0x16},
                        Case{0x83, 0x17}, Case{0xE0, 0x00}})
    EXPECT_EQ(opl_register(c.reg), c.value) << std::hex << c.reg;
  struct Rhythm { int value, bd; bool reloaded; };
  // The top two bits of 0xFF are dropped on the way to 0xBD. Only values with the rhythm bit 0x20
  // reload the drum instruments, which overwrites the mark in 0x53.
  for (const Rhythm& r : {Rhythm{0x20, 0x20, true}, Rhythm{0xFF, 0x3F, true}, Rhythm{0x10, 0x10, false}}) {
    YM3812_address_w(0, 0x53);  // channel 6's carrier total level, marked
    YM3812_data_w(0, 0x3F);
    ym2413(0x0E, r.value);
    EXPECT_EQ(opl_register(0xBD), r.bd);
    EXPECT_EQ(opl_register(0x53), r.reloaded ? 0x00 : 0x3F) << r.value;
  }
}

TEST(Ym2413, UnknownRegistersAreOnlyLogged) {
  OplMachine m(SOUND_TYPE_YM2413, 3579545, true);
  ASSERT_EQ(m.result, 0);
  YM2413_address_w(0, 0x0F);
  YM2413_data_w(0, 0x55);
  EXPECT_NE(m.sandbox.log_text().find("YM2413: Write to register 0f"), std::string::npos);
}

}  // namespace
