// Alternative sprite-ROM loader ("altloader"): the ROM loader queues the
// files of regions 2 and 3 here instead of loading them, then calls one of the
// two interleaving loaders, which read the files as one stream and spread it
// over the two regions in 64-byte blocks (stream quarters 1 and 3 into region
// 2, 2 and 4 into region 3). The halves loader reads each file from its
// middle to its end, then from its start (sets with a continuation entry).
//
// The loaders return 0, or 1 when a queued file could not be opened or read
// (the load then fails: the ROM checks do not cover these files).
#pragma once

#include <cstdint>

constexpr int NEOGEO_ALT_ROM_QUEUE_MAX = 30;

// `length_word` is the ROM-list length field; its flag bits are ignored.
void neogeo_alt_rom_list_add(const char* file_name, uint32_t length_word);
int neogeo_alt_rom_queue_length();
int neogeo_sprite_rom_interleave_load();
int neogeo_sprite_rom_interleave_load_halves();
// Empties the queue (a new run queues its own files).
void neogeo_alt_rom_queue_clear();
