// TMS34010 graphics processor: the processor-interface row (type 5), the
// I/O-register and host-interface memory handlers a driver puts into its
// maps, the driver's configuration calls, the display queries and the
// binary state file.
//
// Contract:
//  - The row's operations act on the one live context; the processor
//    interface swaps it when two TMS34010s share the core.
//  - Before the machine starts the driver names each processor's stack RAM
//    (tms34010_set_stack_base) and, when it uses shift-register transfers,
//    its callbacks. Processor 1 starts halted until processor 0 releases it
//    through tms34010_host_control_write.
//  - The host handlers act on processor 1 and are called while processor 0
//    runs.
//  - tms34010_read_state_file returns 0 on success, 1 (with a message in the
//    log) when the file is short; the context is then left as it was.
#pragma once

#include <cstdint>

#include "cpuintrf.h"

struct GameFile;

extern const CpuCoreInterface tms34010_interface;

// Shift-register transfer callback: (bit address, the 1024 words of the
// shift-register buffer).
using Tms34010ShiftRegisterCallback = void (*)(uint32_t address, uint16_t* shift_register);

// Size of the state file.
constexpr int TMS34010_STATE_SIZE = 1240;

// I/O registers (the TMS34010's own map; offset in bytes, register = offset / 2).
void tms34010_iospace_write(int offset, int data);
int tms34010_iospace_read(int offset);

// Host interface (the host processor's map; the offset is ignored).
void tms34010_host_address_low_write(int offset, int data);
void tms34010_host_address_high_write(int offset, int data);
void tms34010_host_data_write(int offset, int data);
int tms34010_host_data_read(int offset);
void tms34010_host_control_write(int offset, int data);

// Driver configuration, read by reset. `length` bounds the direct stack
// path: stack words outside [bus_address, bus_address + length) go through
// the memory system.
void tms34010_set_stack_base(int cpu, uint8_t* host, uint32_t bus_address, uint32_t length);
void tms34010_set_shift_register_callbacks(int cpu, Tms34010ShiftRegisterCallback to_shift_register,
                                           Tms34010ShiftRegisterCallback from_shift_register);

int tms34010_display_is_off(int cpu);
int tms34010_display_start(int cpu);

void tms34010_write_state_file(int cpu, GameFile* file);
int tms34010_read_state_file(int cpu, GameFile* file);
void* tms34010_context_address();

// One instruction as text: writes a line into out[0..out_size) and returns
// its length in bits (16, 32, 48 or 80). `words` holds at least 5 words.
int tms34010_disassemble(const uint16_t* words, char* out, size_t out_size, uint32_t pc);
