// Sample sets: recorded sounds some sound hardware is emulated with. A set
// is a list of sample files ("VELT" header, then the data) looked up along
// "samplepath" like ROM sets (host/fileio.h). A file that is missing, short
// or whose header does not agree with its size leaves a null entry; one of
// a resolution other than 8 or 16 bits has its entry, its data not read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct Sample {
  uint32_t length;     // bytes of data
  uint32_t frequency;  // Hz
  uint8_t resolution;  // 8 or 16 bits (any other: data left silent)
  uint8_t volume;
  std::vector<uint8_t> data;  // 16-bit samples little-endian
};

struct SampleSet {
  uint32_t total;
  std::vector<std::unique_ptr<Sample>> sample;  // total entries; null where unusable
};

// The set for a null-ended list of file names, looked up under set_name (a
// first name "*shared" names a shared set tried as well). Null when the
// "samples" option is off or the list names no file. The caller owns it.
SampleSet* load_samples(const char* const* file_names, const char* set_name);
// Frees the set; null is ignored.
void unload_samples(SampleSet* set);
