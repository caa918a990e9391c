// Neo-Geo quick-save and quick-load: one binary file per slot (0-999),
// "<savepath>/<game>.<slot>", 152772 bytes: both processors' registers, the
// work RAM, video RAM words 0-0x85ff, both palette banks with the active one,
// and the Z80's 2 KB of RAM. Called from the user interface's save and load
// keys; failures are told in a pop-up and leave the machine untouched, and a
// save that fails is said on the terminal and makes the exit code non-zero,
// as every failed write does.
#pragma once

#include <cstddef>

constexpr size_t NEOGEO_QUICKSAVE_BYTES = 152772;

extern int neogeo_quicksave_slot;
// The YM2610's present IRQ output (1 asserted), the board's by default; the
// Z80's IRQ line follows it after a load, since the chip itself is not
// saved. Null counts as not asserted.
extern int (*neogeo_quicksave_sound_irq)();

// 0 on success, 1 when the file could not be written / read (a pop-up tells).
int neogeo_quicksave_write();
int neogeo_quicksave_read();
