// For the length of a test: entries of the game list (drivers[]) replaced
// by test records. Every entry put comes back when the swap ends, also when
// an assertion ends the test early.
#pragma once

#include <utility>
#include <vector>

#include "driver.h"

class DriverListSwap {
 public:
  DriverListSwap() = default;
  // Records go in at positions 0, 1, ... in the order given.
  explicit DriverListSwap(const std::vector<const GameDefinition*>& games) { put_first(games); }
  ~DriverListSwap();
  DriverListSwap(const DriverListSwap&) = delete;
  DriverListSwap& operator=(const DriverListSwap&) = delete;

  void put(int index, const GameDefinition* game);
  void put_first(const std::vector<const GameDefinition*>& games);

 private:
  std::vector<std::pair<int, const GameDefinition*>> saved_;
};
