// How much the resident memory of the test program peaked above where it
// stood when the object was made (Linux: /proc/self/clear_refs resets the
// peak). Memory bounds are checked with it, never times.
#pragma once

#include <fstream>
#include <string>

class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_kb_ = field_kb("VmRSS:");
    ready_ = start_kb_ > 0 && field_kb("VmHWM:") <= start_kb_ + 1024;
  }
  // False where the peak cannot be reset.
  bool ready() const { return ready_; }
  long grown_kb() const { return field_kb("VmHWM:") - start_kb_; }

 private:
  static long field_kb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
      if (word == name) {
        long kb = 0;
        status >> kb;
        return kb;
      }
    return 0;
  }
  long start_kb_ = 0;
  bool ready_ = false;
};
