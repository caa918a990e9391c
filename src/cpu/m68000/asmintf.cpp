// Placeholder row until the core lands.
#include "cpu/m68000/asmintf.h"

namespace {
int m68000_icount;
}

const CpuCoreInterface m68000_interface = {
    CPU_M68000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    8, &m68000_icount, 0, -1, -1, nullptr, nullptr, nullptr, 24, 1, 2, 10, 15, 8, 1};
