/*
 * Names a converter's stream, such as "CVSD #0", and creates it with the number as callback
 * parameter.
 */
#include "sound/level_stream.h"

#include <cstdio>

#include "driver.h"

int level_stream_create(const char* name, int n, StreamRenderFn render) {
  char stream_name[STREAM_NAME_SIZE];
  std::snprintf(stream_name, sizeof stream_name, "%s #%d", name, n);
  return stream_channel_create(stream_name, Machine->sample_rate, 8, n, render);
}
