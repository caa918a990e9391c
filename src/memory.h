// Memory system: memory maps turned into two-level dispatch tables, the
// accessor families the cores read, write and fetch through, ports, banks,
// and run-time handler installation.
#pragma once

#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the 68000 space is held as host-order 16-bit words on a little-endian host");

using MemoryReadHandler = int (*)(int offset);
using MemoryWriteHandler = void (*)(int offset, int data);
using PortReadHandler = int (*)(int offset);
using PortWriteHandler = void (*)(int offset, int data);

// Fetch bases of the running processor.
extern uint8_t* memory_opcode_base;
extern uint8_t* memory_argument_base;
extern int memory_opcode_handler;
// Entry 0: the running processor's memory; 1-8: banks 1-8.
extern uint8_t* memory_bank_base[9];

// 16-bit address, 8-bit bus (Z80, 6800, 6808, dummy).
int memory_a16_read_byte(int address);
void memory_a16_write_byte(int address, int data);
void memory_a16_update_opbase(int pc);

// 24-bit address, 16-bit big-endian bus (68000).
int memory_a24_read_byte(int address);
int memory_a24_read_word(int address);
int memory_a24_read_dword(int address);
void memory_a24_write_byte(int address, int data);
void memory_a24_write_word(int address, int data);
void memory_a24_write_dword(int address, int data);
void memory_a24_update_opbase(int pc);

// 29-bit byte address, 16-bit little-endian bus (TMS34010).
int memory_a29_read_byte(int address);
int memory_a29_read_word(int address);
int memory_a29_read_dword(int address);
void memory_a29_write_byte(int address, int data);
void memory_a29_write_word(int address, int data);
void memory_a29_write_dword(int address, int data);
void memory_a29_write_word_masked(int address, int data);
void memory_a29_update_opbase(int pc);

// Ports.
int io_port_in(int port);
void io_port_out(int port, int data);
