#include "sound/sndintrf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SoundChipTable, NamesCountsAndClocks) {
  const int ym2610_config[] = {1, 8000000};
  const int tms_config[] = {640000};
  struct Case {
    SoundDefinition entry;
    std::string name;
    int count, clock;
  } cases[] = {
      {{SOUND_TYPE_YM2610, ym2610_config}, "YM-2610", 1, 8000000},
      {{SOUND_TYPE_YM3812, ym2610_config}, "YM-3812", 1, 8000000},
      {{SOUND_TYPE_TMS5220, tms_config}, "TMS5520", 0, 640000},
      {{SOUND_TYPE_NAMCO, ym2610_config}, "Namco", 0, 0},
      {{SOUND_TYPE_K007232, ym2610_config}, "007232", 0, 0},
      {{SOUND_TYPE_NONE, nullptr}, "", 0, 0},
      {{99, ym2610_config}, "unknown", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sound_chip_name(&c.entry), c.name);
    EXPECT_EQ(sound_chip_count(&c.entry), c.count) << c.name;
    EXPECT_EQ(sound_chip_clock(&c.entry), c.clock) << c.name;
  }
  int rows = 0;
  while (sound_chip_table[rows].chip_type != SOUND_TYPE_NONE) ++rows;
  EXPECT_EQ(rows, 24);
}

}  // namespace
