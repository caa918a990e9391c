// ROM loading: a game's ROM list (`RomModule`) declares its memory regions
// and the image files that fill them. readroms (machine initialisation)
// allocates every region of the running game, finds each image in the
// game's set, its parent's or its grandparent's (by name, then by its CRC
// written as eight hex digits), loads it with the layout its entry asks for
// and reports wrong lengths and CRCs. Every part is checked against the
// region it is written to. Regions are malloc'd (freed with std::free).
//
// A list is written with the macros below, separated by commas:
//   ROM_REGION(0x100000), ROM_LOAD_EVEN("p1.bin", 0, 0x80000, 0x12345678), ROM_END
#pragma once

#include <cstdint>

#include "driver.h"

struct RomModule {
  const char* name;  // null: region or continuation; ROM_RELOAD_NAME: reload
  uint32_t offset;   // region entry: size in the low 28 bits, flags above
  uint32_t length;   // low 28 bits: byte count; high 4 bits: load flags
  uint32_t crc;      // 0: no good dump known
};

#define ROM_RELOAD_NAME (reinterpret_cast<const char*>(~uintptr_t{0}))

constexpr uint32_t ROM_REGION_DISPOSE_FLAG = 0x80000000;
constexpr uint32_t ROM_REGION_OPTIONAL_FLAG = 0x40000000;
constexpr uint32_t ROM_SIZE_MASK = 0x0fffffff;

constexpr uint32_t ROM_FLAG_MASK = 0xf0000000;
constexpr uint32_t ROM_FLAG_WIDE = 0x40000000;
constexpr uint32_t ROM_FLAG_WIDE_SWAP = 0x60000000;
constexpr uint32_t ROM_FLAG_ALTERNATE = 0x80000000;  // even or odd bytes
constexpr uint32_t ROM_FLAG_NIBBLE_LOW = 0x10000000;
constexpr uint32_t ROM_FLAG_NIBBLE_HIGH = 0x90000000;

#define ROM_REGION(size) RomModule{nullptr, (size), 0, 0}
#define ROM_REGION_DISPOSE(size) RomModule{nullptr, (size) | ROM_REGION_DISPOSE_FLAG, 0, 0}
#define ROM_REGION_OPTIONAL(size) RomModule{nullptr, (size) | ROM_REGION_OPTIONAL_FLAG, 0, 0}
#define ROM_LOAD(name, offset, length, crc) RomModule{(name), (offset), (length), (crc)}
#define ROM_LOAD_EVEN(name, offset, length, crc) \
  RomModule{(name), (offset) & ~1u, (length) | ROM_FLAG_ALTERNATE, (crc)}
#define ROM_LOAD_ODD(name, offset, length, crc) \
  RomModule{(name), (offset) | 1u, (length) | ROM_FLAG_ALTERNATE, (crc)}
#define ROM_LOAD_WIDE(name, offset, length, crc) \
  RomModule{(name), (offset), (length) | ROM_FLAG_WIDE, (crc)}
#define ROM_LOAD_WIDE_SWAP(name, offset, length, crc) \
  RomModule{(name), (offset), (length) | ROM_FLAG_WIDE_SWAP, (crc)}
#define ROM_LOAD_NIB_LOW(name, offset, length, crc) \
  RomModule{(name), (offset), (length) | ROM_FLAG_NIBBLE_LOW, (crc)}
#define ROM_LOAD_NIB_HIGH(name, offset, length, crc) \
  RomModule{(name), (offset), (length) | ROM_FLAG_NIBBLE_HIGH, (crc)}
#define ROM_CONTINUE(offset, length) RomModule{nullptr, (offset), (length), 0}
#define ROM_RELOAD(offset, length) RomModule{ROM_RELOAD_NAME, (offset), (length), 0}
#define ROM_END RomModule{nullptr, 0, 0, 0}

inline bool rom_is_end(const RomModule* e) {
  return e->name == nullptr && e->offset == 0 && e->length == 0;
}
inline bool rom_is_region(const RomModule* e) {
  return e->name == nullptr && e->length == 0 && e->offset != 0;
}
inline bool rom_is_reload(const RomModule* e) { return e->name == ROM_RELOAD_NAME; }
inline bool rom_is_continue(const RomModule* e) { return e->name == nullptr && e->length != 0; }
inline bool rom_is_image(const RomModule* e) { return e->name != nullptr && !rom_is_reload(e); }
inline uint32_t rom_region_size(const RomModule* e) { return e->offset & ROM_SIZE_MASK; }
inline bool rom_region_is_disposable(const RomModule* e) {
  return (e->offset & ROM_REGION_DISPOSE_FLAG) != 0;
}
inline bool rom_region_is_optional(const RomModule* e) {
  return (e->offset & ROM_REGION_OPTIONAL_FLAG) != 0;
}
inline uint32_t rom_count(const RomModule* e) { return e->length & ROM_SIZE_MASK; }

// 0 when every region is allocated and every image loaded (length and CRC
// complaints do not count); 1 on failure, with every region freed.
int readroms();
void print_required_roms(const RomModule* list, const char* game_name);
void print_legal_notice();
