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

// Host services of host/platform.h and host/fileio.h the core calls
// directly (declared here too, so the seam lists them):
int osd_folder_create(const char* path);
[[noreturn]] void assertion_failed(const char* file, int line, const char* expression);
FILE* output_file_open(const char* folder, const char* file);
