// Placeholder row until the core lands.
#include "cpu/z80/z80.h"

namespace {
int z80_icount;
}

const CpuCoreInterface z80_interface = {
    CPU_Z80, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    1, &z80_icount, -1, -1000, -2, nullptr, nullptr, nullptr, 16, 0, 1, 4, 12, 4, 0};
