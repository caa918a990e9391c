// Callees of the processor interface in components not yet in the tree:
// the input ports' per-frame steps (they move to inptport.h).
#pragma once

// The per-frame input computation at the start of the vertical blank, and
// the step after its end.
void input_ports_compute_frame();
void input_ports_post_vblank();
