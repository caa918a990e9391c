// Stand-in for the YM2610 family until its own module is built: the chip
// starts silent (the machine still runs) and says so in the log. Weak, so
// the real module's definitions take over.
#include "log.h"
#include "sound/sndintrf.h"

__attribute__((weak)) int YM2610_sound_setup(const YM2610Config*) {
  log_write("YM2610 is not part of this build: it stays silent\n");
  return 0;
}
__attribute__((weak)) void YM2610_sound_teardown() {}
__attribute__((weak)) void YM2610_sound_each_frame() {}
