// Flat 16 MB memory map for the 68000 runner: one 68000 whose region 0
// covers the whole 24-bit space as RAM, built by the real memory system.
#include "m68000_memory.h"

#include <vector>

#include "driver.h"
#include "machine/lifecycle.h"
#include "machine/memory.h"

namespace {

// The end address is inclusive, and the MEMORY_MAP_END entry closes the list.
const MemoryMapEntry m68000_flat_map[] = {{0x000000, 0xffffff, MEMORY_RAM}, {MEMORY_MAP_END, 0, MEMORY_NOP}};
MachineDefinition m68000_flat_machine{};
std::vector<uint8_t> m68000_flat_ram;

}  // namespace

bool m68000_test_memory_start() {
  // 1 << 24 is 16,777,216 bytes, one for each address up to 0xffffff. Sized before data() is
  // taken, because a later reallocation would leave the pointers below dangling.
  m68000_flat_ram.assign(size_t{1} << 24, 0);
  m68000_flat_machine = MachineDefinition{};
  m68000_flat_machine.cpu[0].type_and_flags = CPU_M68000;
  m68000_flat_machine.cpu[0].memory_region = 0;
  m68000_flat_machine.cpu[0].read_map = m68000_flat_map;
  m68000_flat_machine.cpu[0].write_map = m68000_flat_map;
  Machine->machine = &m68000_flat_machine;
  Machine->memory_region[0] = m68000_flat_ram.data();
  Machine->memory_region_length[0] = static_cast<uint32_t>(m68000_flat_ram.size());
  memory_ram_base = memory_rom_base = m68000_flat_ram.data();
  if (!memory_build()) return false;
  memory_switch_cpu_context(0);
  return true;
}

void m68000_test_memory_stop() {
  // Runs first, while Machine still refers to the map and the RAM is still allocated.
  memory_teardown();
  Machine->machine = nullptr;
  Machine->memory_region[0] = nullptr;
  Machine->memory_region_length[0] = 0;
  // Assigning an empty vector gives the 16 MB back; clear() would keep the capacity.
  m68000_flat_ram = std::vector<uint8_t>();
}
