// A fake host for the machine lifecycle: every step the lifecycle takes in
// another component is recorded by name, in order, and answers with a
// scripted result, so each stage can be made to fail without a display,
// sound card or ROM set.
//
// Results: an int step answers 0 (success) unless scripted; "memory_build"
// answers 1 (its success); a pointer step answers a dummy non-null pointer,
// or null when scripted with 0.
#pragma once

#include <string>
#include <vector>

#include "machine/lifecycle_steps.h"

class FakeHost {
 public:
  FakeHost();   // installs the fake steps and clears the record
  ~FakeHost();  // restores the real steps
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Makes the named step answer `value` from now on.
  void script(const std::string& step, int value);
  // Makes the named step run its real component (still recorded).
  void pass_through(const std::string& step);
  // Makes "cpu_emulation_loop" call this instead of returning at once.
  void on_emulation_loop(void (*loop)());
  const std::vector<std::string>& calls() const;
  bool called(const std::string& step) const;
  // Position of the first call of the step, or -1.
  int position(const std::string& step) const;
  void clear_calls();
};
