// Motorola 6800 and 6808: their processor-interface rows. The cores are not
// part of this build: the rows carry the types' values so the processor
// table is complete, and their operations keep a register context but run
// no instructions (execute uses up the cycles it is given).
#pragma once

#include "cpuintrf.h"

extern const CpuCoreInterface m6800_interface;
extern const CpuCoreInterface m6808_interface;
