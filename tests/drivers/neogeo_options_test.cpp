#include "drivers/neogeo_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/neogeo.h"

namespace {

TEST(NeogeoOptions, CombinationTableHasARowForEveryFourBitValue) {
  struct Case {
    int value;
    uint16_t mask;
  } cases[] = {
      {0, 0x30}, {1, 0xc0}, {2, 0x50}, {3, 0xa0}, {4, 0x90}, {5, 0x60}, {6, 0x70}, {7, 0xf0},
      {8, 0xe0}, {9, 0x05}, {10, 0x09}, {11, 0x0a}, {12, 0x06}, {13, 0x00}, {14, 0x00}, {15, 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(neogeo_button_combinations[c.value], c.mask) << c.value;
}

TEST(NeogeoOptions, AutofireAlternatesAndKeepsItsPhaseWhileReleased) {
  neogeo_autofire_reset();
  uint16_t ports[16] = {};
  ports[0] = ports[1] = 0xffff;
  ports[12] = 1;  // "Autofire B"
  auto frame = [&](bool hold_b) {
    uint16_t p[16];
    std::memcpy(p, ports, sizeof p);
    if (hold_b) p[1] &= ~0x20;
    neogeo_autofire_tick(p);
    EXPECT_EQ(p[0], 0xffff) << "player 1 untouched";
    return (p[1] & 0x20) ? 1 : 0;
  };
  EXPECT_EQ(frame(true), 0);
  EXPECT_EQ(frame(true), 1);
  EXPECT_EQ(frame(true), 0);
  EXPECT_EQ(frame(false), 1) << "released";
  EXPECT_EQ(frame(true), 1) << "continues from the phase reached";
  EXPECT_EQ(frame(true), 0);

  // Autofire off: the held button stays pressed.
  ports[12] = 0;
  EXPECT_EQ(frame(true), 0);
  EXPECT_EQ(frame(true), 0);
  neogeo_autofire_reset();
}

TEST(NeogeoOptions, ClockRefusesZeroAndOverflow) {
  struct Case {
    int mhz;
    int32_t hz;
  } cases[] = {
      {12, 12000000}, {16, 16000000}, {1, 1000000}, {2147, 2147000000},
      {2148, 0},      {0, 0},         {-5, 0},      {INT32_MAX, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(neogeo_clock_hz(c.mhz), c.hz) << c.mhz;
}

}  // namespace

#include "input/input_ports.h"
#include "support/machine_sandbox.h"

namespace {

TEST(NeogeoOptions, ButtonSettingsRewriteTheExtraButtonMasks) {
  MachineSandbox sandbox;
  std::vector<InputPort> ports;
  for (const InputPort* e = drivers[0]->input_ports;; ++e) {
    ports.push_back(*e);
    if ((e->type & IPT_KIND_MASK) == IPT_END) break;
  }
  const uint16_t settings[4] = {0, 13, 12, 9};  // AB, None, Diagonal D/L, Diagonal U/L
  int port = -1;
  for (InputPort& e : ports) {
    if ((e.type & IPT_KIND_MASK) == IPT_PORT) ++port;
    if ((e.type & IPT_KIND_MASK) == IPT_DIPSWITCH_NAME && port >= 7 && port <= 10)
      e.default_value = settings[port - 7];
  }
  Machine->input_ports = ports.data();
  input_ports_compute_frame();
  neogeo_autofire_setup();
  const uint16_t masks[4] = {0x30, 0x00, 0x06, 0x05};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(ports[9 + k].type, uint32_t(IPT_BUTTON5 + k)) << k;
    EXPECT_EQ(ports[22 + k].type, uint32_t(IPT_BUTTON5 + k) | IPF_PLAYER2) << k;
    EXPECT_EQ(ports[9 + k].mask, masks[k]) << "player 1, button " << 5 + k;
    EXPECT_EQ(ports[22 + k].mask, masks[k]) << "player 2, button " << 5 + k;
  }
  neogeo_autofire_reset();
}

}  // namespace
