// For the length of a test: the state-file directory is a temporary one, so
// a test can write a device's state and read it back.
#pragma once

#include <string>

#include "support/temp_dir.h"

class StateDir {
 public:
  StateDir();
  ~StateDir();
  StateDir(const StateDir&) = delete;
  StateDir& operator=(const StateDir&) = delete;

  // The text of state file `name` as written.
  std::string text(const std::string& name) const;

 private:
  TempDir dir_;
  std::string saved_;
};
