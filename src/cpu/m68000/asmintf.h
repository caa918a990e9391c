// Motorola 68000 core: its processor-interface row.
#pragma once
#include "cpuintrf.h"

extern const CpuCoreInterface m68000_interface;
