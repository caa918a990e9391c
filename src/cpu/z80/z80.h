// Zilog Z80 core.
#pragma once
#include "cpuintrf.h"

extern const CpuCoreInterface z80_interface;
