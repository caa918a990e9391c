/*
 * Keeps an off-screen bitmap and one dirty byte per video RAM address for drivers that redraw
 * changed tiles alone. Writes to video and colour RAM meet in one helper, which stores the byte
 * and raises the flag at the same offset. The full start needs videoram_size set beforehand and
 * builds flags and bitmap; the bitmap-only start builds just the bitmap, and each stop undoes its
 * start.
 */
#include "video/generic_video.h"

#include "video/drawing.h"
#include "driver.h"
#include "log.h"
#include "osd.h"

uint8_t* videoram = nullptr;
uint8_t* generic_color_ram = nullptr;
uint8_t* generic_sprite_ram = nullptr;
int videoram_size = 0;
uint8_t* videoram_dirty = nullptr;
PixelBitmap* generic_bitmap = nullptr;

namespace {
// What the module owns between generic_vh_start and generic_vh_stop, which
// starts it afresh.
struct GenericVideoState {
  std::vector<uint8_t> dirty_storage;  // videoram_dirty points into it
};
GenericVideoState state;

PixelBitmap* generic_bitmap_build() {
  const MachineDefinition* m = Machine->machine;
  return osd_bitmap_build(int(m->bitmap_width), int(m->bitmap_height), Machine->screen->depth);
}
}  // namespace

int generic_vh_start() {
  // Cleared before the size check, so that the early return leaves null pointers and no stale
  // ones.
  videoram_dirty = nullptr;
  generic_bitmap = nullptr;
  if (videoram_size <= 0) {
    log_write("Error: generic_vh_start() called but videoram_size not initialized\n");
    return 1;
  }
  // Every flag starts at 1, so the first redraw takes in the whole map.
  state.dirty_storage.assign(size_t(videoram_size), 1);
  videoram_dirty = state.dirty_storage.data();
  generic_bitmap = generic_bitmap_build();
  if (generic_bitmap == nullptr) {
    // Gives the flags back too, so after a failed start store_marking finds videoram_dirty null.
    generic_vh_stop();
    return 1;
  }
  return 0;
}

void generic_vh_stop() {
  // Replacing the state frees the flag storage; videoram_dirty dangles until the next line clears
  // it.
  state = GenericVideoState{};
  videoram_dirty = nullptr;
  generic_bitmap_only_vh_stop();
}

int generic_bitmap_only_vh_start() {
  generic_bitmap = generic_bitmap_build();
  return generic_bitmap == nullptr ? 1 : 0;
}

void generic_bitmap_only_vh_stop() {
  osd_bitmap_discard(generic_bitmap);
  generic_bitmap = nullptr;
}

void generic_bitmap_only_vh_update(PixelBitmap* bitmap, int full_refresh) {
  if (!full_refresh || generic_bitmap == nullptr) return;
  bitmap_blit(bitmap, generic_bitmap, 0, 0, 0, 0, &Machine->machine->visible_rect, DRAW_OPAQUE, 0);
}

int videoram_r(int offset) { return videoram[offset]; }
int generic_color_ram_r(int offset) { return generic_color_ram[offset]; }
int generic_sprite_ram_r(int offset) { return generic_sprite_ram[offset]; }

namespace {
void store_marking(uint8_t* memory, int offset, int data) {
  // data is cut to eight bits before the comparison: writing 0x141 over a stored 0x41 is no change
  // and causes no redraw.
  if (memory[offset] == uint8_t(data)) return;
  memory[offset] = uint8_t(data);
  // A write beyond the flags (a map larger than its stated size) is stored
  // but cannot be flagged.
  if (videoram_dirty && offset >= 0 && offset < videoram_size) videoram_dirty[offset] = 1;
}
}  // namespace

void videoram_w(int offset, int data) { store_marking(videoram, offset, data); }
void generic_color_ram_w(int offset, int data) { store_marking(generic_color_ram, offset, data); }
// Sprite RAM has no flags, so this bypasses store_marking and leaves the tile flags alone.
void generic_sprite_ram_w(int offset, int data) { generic_sprite_ram[offset] = uint8_t(data); }
