// The YM2610 interface tests' chip: the Neo-Geo's configuration, an
// interrupt spy and port-A register writes.
#pragma once

#include <vector>

#include "sound/ym2610.h"
#include "sound/ym2610intf.h"
#include "machine/timer.h"

struct IrqEvent {
  double time;
  int state;
};
inline std::vector<IrqEvent> irq_events;
inline void irq_spy(int state) { irq_events.push_back({timer_now(), state}); }

inline YM2610Config neogeo_config() {
  YM2610Config c;
  c.chip_count = 1;
  c.clock = 8000000;
  c.ssg_mix[0] = 0x301E;
  c.irq_output[0] = irq_spy;
  c.adpcm_b_region[0] = 7;
  c.adpcm_a_region[0] = 6;
  c.fm_mix[0] = 0x023C013C;
  return c;
}

inline void reg_a(int reg, int value) {
  YM2610_0_address_A_w(0, reg);
  YM2610_0_data_A_w(0, value);
}
