// The memory layout of a PixelBitmap (osd.h), shared by every maker of
// bitmaps: the host's osd_bitmap_build and the tests' fake host.
#pragma once

#include "osd.h"

// A zeroed bitmap; sizes in game orientation (exchanged when
// Machine->orientation has ORIENTATION_SWAP_XY), depth other than 8/16
// becomes 8. Null when out of memory or for a size below 0 or absurdly large.
PixelBitmap* bitmap_allocate(int width, int height, int depth);
