// TMS34010 graphics processor: its processor-interface row. The core is not
// part of this build: the row carries the type's values so the processor
// table is complete, and its operations keep a register context but run no
// instructions (execute uses up the cycles it is given).
#pragma once

#include "cpuintrf.h"

extern const CpuCoreInterface tms34010_interface;
