// Sample sets; see sample_sets.h.
#include "romset/sample_sets.h"

#include <cstdio>
#include <cstring>

#include "osd.h"
#include "run_options.h"

namespace {

// Loads a list of sample files into one set whose indexes follow the list. load_samples opens each
// name under the game's set, then under the shared one, and gives the open file to read_sample,
// which checks the header against the file size before it allocates. One unusable file costs only
// its own entry, and the rest still load.
constexpr uint32_t HEADER_SIZE = 16;

uint32_t read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes in the file: in-memory files know it, streams are measured.
bool file_length(GameFile* f, uint64_t* length) {
  if (f->kind != GAMEFILE_STREAM) {
    *length = f->length;
    return true;
  }
  if (osd_file_seek(f, 0, 2) != 0) return false;
  long end = std::ftell(f->file);
  // The second seek rewinds the stream, so the header read that follows starts at byte 0.
  if (end < 0 || osd_file_seek(f, 0, 0) != 0) return false;
  *length = static_cast<uint64_t>(end);
  return true;
}

std::unique_ptr<Sample> read_sample(GameFile* f) {
  uint64_t size = 0;
  // The minimum size also keeps the unsigned size - HEADER_SIZE below from wrapping.
  if (!file_length(f, &size) || size < HEADER_SIZE) return nullptr;
  uint8_t header[HEADER_SIZE];
  if (osd_file_read(f, header, HEADER_SIZE) != int(HEADER_SIZE)) return nullptr;
  if (std::memcmp(header, "VELT", 4) != 0) return nullptr;
  uint32_t length = read32(header + 4);
  uint8_t resolution = header[12];
  // The header must agree with the file: data present in full, whole samples.
  if (length == 0 || length > size - HEADER_SIZE) return nullptr;
  if (resolution == 16 && (length & 1) != 0) return nullptr;
  auto s = std::make_unique<Sample>();
  s->length = length;
  s->frequency = read32(header + 8);
  s->resolution = resolution;
  s->volume = header[13];
  // resize zero-fills, which is the silence an unknown resolution is left with.
  s->data.resize(length);
  // A resolution no player knows keeps its entry, with silence as data.
  if (resolution != 8 && resolution != 16) return s;
  if (osd_file_read(f, s->data.data(), static_cast<int>(length)) != static_cast<int>(length))
    return nullptr;
  return s;
}

}  // namespace

SampleSet* load_samples(const char* const* file_names, const char* set_name) {
  if (!options.samples || file_names == nullptr || file_names[0] == nullptr) return nullptr;
  const char* shared = nullptr;
  const char* const* names = file_names;
  // The shared name is skipped before counting, so sample[0] belongs to the name after it.
  if (names[0][0] == '*') {
    shared = names[0] + 1;
    names++;
  }
  uint32_t count = 0;
  while (names[count] != nullptr) count++;
  if (count == 0) return nullptr;
  auto set = std::make_unique<SampleSet>();
  set->total = count;
  set->sample.resize(count);
  for (uint32_t i = 0; i < count; i++) {
    // An empty name keeps its index, with a null entry.
    if (names[i][0] == '\0') continue;
    GameFile* f = osd_fopen(set_name, names[i], FILETYPE_SAMPLE, 0);
    if (f == nullptr && shared != nullptr && shared[0] != '\0')
      f = osd_fopen(shared, names[i], FILETYPE_SAMPLE, 0);
    if (f == nullptr) continue;
    set->sample[i] = read_sample(f);
    osd_file_close(f);
  }
  return set.release();
}

void unload_samples(SampleSet* set) { delete set; }
