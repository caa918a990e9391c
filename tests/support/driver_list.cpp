#include "support/driver_list.h"

#include <cstddef>

#include "drivers/neogeo.h"

DriverListSwap::~DriverListSwap() {
  // Latest first, so an entry put twice gets its original back.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) drivers[it->first] = it->second;
}

void DriverListSwap::put(int index, const GameDefinition* game) {
  saved_.emplace_back(index, drivers[index]);
  drivers[index] = game;
}

void DriverListSwap::put_first(const std::vector<const GameDefinition*>& games) {
  for (size_t i = 0; i < games.size(); ++i) put(static_cast<int>(i), games[i]);
}
