/*
 * Collects sprite ROM names and lengths in a queue that one later call consumes. Both loaders lead
 * to interleave_load, which pulls fixed-size blocks from a RomStream and works out where each one
 * goes, while the stream opens, repositions and closes the queued files by itself. The queue is
 * shared by the whole module, so files must be added in stream order before a loader runs, and a
 * loader empties it whether or not it succeeded.
 */
#include "drivers/neogeo_altload.h"

#include <cstdio>
#include <cstring>

#include "driver.h"
#include "osd.h"
#include "romset/rom_loader.h"

namespace {

constexpr uint32_t block_bytes = 64;

struct AltRomImage {
  char name[21];        // up to 20 characters
  uint32_t length = 0;  // bytes
};

struct AltLoadState {
  AltRomImage queue[NEOGEO_ALT_ROM_QUEUE_MAX];
  int count = 0;
};
AltLoadState altload;

// The queued files read one after the other as one stream; in halves mode
// each file from its middle to its end, then from its start.
class RomStream {
 public:
  explicit RomStream(bool halves) : halves_(halves) {}
  ~RomStream() { close(); }

  // Reads the next 64-byte block into `out`; false when a file could not be
  // opened or ended early (the block is then left as it was).
  bool read_block(uint8_t* out) {
    if (!file_ && !open_next()) return false;
    uint8_t block[block_bytes];
    const int got = osd_file_read(file_, block, block_bytes);
    ++units_;
    bool ok = got == int(block_bytes);
    if (ok) std::memcpy(out, block, block_bytes);
    const uint32_t done = units_ * block_bytes;
    // For a file of 0x400000 bytes this happens after 0x200000 bytes, when the reading has reached
    // the file's end and the lower half is still to come.
    if (halves_ && done == length_ / 2) osd_file_seek(file_, 0, SEEK_SET);
    if (done >= length_) close();
    return ok;
  }

 private:
  bool open_next() {
    if (next_ >= altload.count) return false;
    const AltRomImage& image = altload.queue[next_++];
    // In halves mode the queued length is half the file: an entry of 0x200000 is opened as
    // 0x400000 bytes and read from 0x200000 on.
    length_ = halves_ ? 2 * image.length : image.length;
    units_ = 0;
    const char* game = Machine && Machine->game ? Machine->game->name : "";
    file_ = osd_rom_open(game, image.name, length_);
    if (!file_) {
      std::printf("Error loading %s\n", image.name);
      return false;
    }
    std::printf("Loading %s\n", image.name);
    if (halves_) osd_file_seek(file_, int(length_ / 2), SEEK_SET);
    return true;
  }
  void close() {
    if (file_) osd_file_close(file_);
    file_ = nullptr;
  }

  bool halves_;
  GameFile* file_ = nullptr;
  int next_ = 0;
  uint32_t length_ = 0;
  uint32_t units_ = 0;
};

int interleave_load(bool halves) {
  uint64_t total = 0;
  for (int j = 0; j < altload.count; ++j)
    total += halves ? 2ull * altload.queue[j].length : altload.queue[j].length;
  // Blocks in one quarter of the stream: 0x100000 bytes in all give 4096 blocks of 64 bytes for
  // each quarter.
  const uint64_t blocks = total / 256;
  uint8_t* region[2] = {Machine->memory_region[2], Machine->memory_region[3]};
  const uint64_t length[2] = {region[0] ? Machine->memory_region_length[2] : 0,
                              region[1] ? Machine->memory_region_length[3] : 0};
  RomStream stream(halves);
  bool ok = true;
  uint8_t discard[block_bytes];
  for (int quarter = 0; quarter < 4; ++quarter) {
    const int r = quarter & 1;
    const uint64_t odd = quarter >= 2 ? block_bytes : 0;
    for (uint64_t k = 0; ok && k < blocks; ++k) {
      // Blocks of one quarter lie 128 bytes apart: the first two quarters fill offsets 0, 128, 256
      // and the last two the gaps at 64, 192, 320.
      const uint64_t at = 2 * block_bytes * k + odd;
      // A block that does not fit its region, or whose region is null, is still read, so that the
      // stream keeps its position for the blocks after it.
      uint8_t* out = at + block_bytes <= length[r] ? region[r] + at : discard;
      ok = stream.read_block(out);
    }
  }
  // A new run queues its own files.
  altload.count = 0;
  if (!ok) std::printf("The sprite ROMs could not be loaded.\n");
  return ok ? 0 : 1;
}

}  // namespace

void neogeo_alt_rom_list_add(const char* file_name, uint32_t length_word) {
  if (altload.count >= NEOGEO_ALT_ROM_QUEUE_MAX) {
    std::printf("Too many roms.\n");
    return;
  }
  AltRomImage& image = altload.queue[altload.count++];
  std::snprintf(image.name, sizeof image.name, "%s", file_name ? file_name : "");
  image.length = length_word & ROM_SIZE_MASK;
}

int neogeo_alt_rom_queue_length() { return altload.count; }
void neogeo_alt_rom_queue_clear() { altload.count = 0; }
int neogeo_sprite_rom_interleave_load() { return interleave_load(false); }
int neogeo_sprite_rom_interleave_load_halves() { return interleave_load(true); }
