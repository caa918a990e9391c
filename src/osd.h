// The host services the core calls (the osd_* operations and the records
// they pass). Core code reaches the host only through this header.
#pragma once

#include "host/audio.h"
#include "host/colors.h"
#include "host/display.h"
#include "host/fileio.h"
#include "host/input.h"
#include "host/options.h"
#include "host/present.h"
#include "host/platform.h"
#include "host/profiler.h"
