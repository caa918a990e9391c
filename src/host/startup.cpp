#include "host/startup.h"

#include <cstdio>

int velt_main(int, char**) {
  std::printf("VELT - Neo-Geo emulator\n\nusage: velt gamename [options]\n");
  return 0;
}
