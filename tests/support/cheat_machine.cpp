/*
 * Builds the cheat tests' machine by pointing the global Machine at definitions and memory owned
 * by the object, then building the memory maps from them. Byte accesses go through each
 * processor's own accessors, and the register handlers report through static counters.
 */
#include "support/cheat_machine.h"

#include "machine/memory.h"

// Static because the handlers are plain functions without an object; each new machine resets them.
int CheatMachine::register_reads = 0;
int CheatMachine::register_writes = 0;

namespace {
int register_read(int) {
  // 0x5a differs from the zeroed memory, so a read that reached the handler can be told apart.
  ++CheatMachine::register_reads;
  return 0x5a;
}
void register_write(int, int) { ++CheatMachine::register_writes; }

const MemoryMapEntry m68000_read[] = {
    {0x000000, 0x00ffff, MEMORY_ROM},
    {0x010000, 0x01ffff, MEMORY_RAM},
    {0x020000, 0x020001, register_read},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};
const MemoryMapEntry m68000_write[] = {
    {0x000000, 0x00ffff, MEMORY_ROM},
    {0x010000, 0x01ffff, MEMORY_RAM},
    {0x020000, 0x020001, register_write},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};
const MemoryMapEntry z80_map[] = {
    {0x0000, 0xffff, MEMORY_RAM},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};
}  // namespace

CheatMachine::CheatMachine(int cpus) {
  register_reads = register_writes = 0;
  region0_.assign(0x20000, 0);
  region1_.assign(0x10000, 0);
  // Machine is global, so regions left by an earlier test are dropped first.
  for (int r = 0; r < MAX_MEMORY_REGIONS; ++r) {
    Machine->memory_region[r] = nullptr;
    Machine->memory_region_length[r] = 0;
  }
  Machine->memory_region[0] = region0_.data();
  Machine->memory_region_length[0] = static_cast<uint32_t>(region0_.size());
  Machine->memory_region[1] = region1_.data();
  Machine->memory_region_length[1] = static_cast<uint32_t>(region1_.size());
  machine_.cpu[0] = CpuDefinition{};
  machine_.cpu[0].type_and_flags = CPU_M68000;
  machine_.cpu[0].memory_region = 0;
  machine_.cpu[0].read_map = m68000_read;
  machine_.cpu[0].write_map = m68000_write;
  if (cpus > 1) {
    machine_.cpu[1] = CpuDefinition{};
    machine_.cpu[1].type_and_flags = CPU_Z80;
    machine_.cpu[1].memory_region = 1;
    machine_.cpu[1].read_map = z80_map;
    machine_.cpu[1].write_map = z80_map;
  }
  machine_.frame_rate = 60;
  game_.name = "mygame";
  game_.machine = &machine_;
  Machine->machine = &machine_;
  Machine->game = &game_;
  memory_ram_base = memory_rom_base = region0_.data();
  // Comes last, once the maps, regions and base pointers it works from are set.
  memory_build();
}

// Runs before the region vectors are freed, while the maps still point into them.
CheatMachine::~CheatMachine() { memory_teardown(); }

int CheatMachine::bus_read(int cpu, int address) {
  // The accessors act on the current processor's map, so it is switched in and processor 0
  // restored afterwards.
  memory_switch_cpu_context(cpu);
  int v = cpu == 0 ? memory_a24_read_byte(address) : memory_a16_read_byte(address);
  memory_switch_cpu_context(0);
  return v;
}

void CheatMachine::bus_write(int cpu, int address, int value) {
  memory_switch_cpu_context(cpu);
  if (cpu == 0)
    memory_a24_write_byte(address, value);
  else
    memory_a16_write_byte(address, value);
  memory_switch_cpu_context(0);
}
