// Stand-ins for callees of the processor interface whose components are not
// in the tree yet (the input ports' per-frame steps and the lifecycle's
// frame step). They are weak, so the components' own definitions replace
// them as soon as those land; this file then goes away.
#include "cpuintrf_seams.h"
#include "machine.h"

__attribute__((weak)) void input_ports_compute_frame() {}
__attribute__((weak)) void input_ports_post_vblank() {}
__attribute__((weak)) int machine_update_frame() { return 0; }
