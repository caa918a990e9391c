// Memory system: memory maps turned into two-level dispatch tables, the
// accessor families the cores read, write and fetch through, ports, banks,
// and run-time handler installation.
//
// Contract:
//  - Machine initialisation sets `memory_ram_base`/`memory_rom_base` to the
//    first processor's region (or its decoded opcode copy), then calls
//    `memory_build` (1 on success, 0 on failure; see the log), which fills the
//    maps' `base_out`/`size_out`. `memory_teardown` at shutdown frees it all.
//  - The processor interface calls `memory_switch_cpu_context` before every
//    call into a core and `memory_save_cpu_context` after each slice; the
//    accessors then serve the current processor.
//  - Every address unit has a one-byte handler number: 0 direct, 1-8 banks,
//    9 unmapped, 10 no-op, 11 memory + opcode memory (writes), 12 ROM
//    (writes refused), 13-63 handler functions, 64-127 a sub-table.
//  - The 68000 space is held as host-order 16-bit words: the byte at emulated
//    address a lies at host offset a ^ 1. On the 16-bit buses a write
//    handler gets the even offset and data | keep-mask << 16 (0 for a word,
//    0x00ff when only bits 8-15 are written, 0xff00 when only bits 0-7 are).
//  - Accessors keep every access inside memory the system knows: addresses
//    are cut to the family's address lines, direct ranges past a region are
//    refused when the maps are built, and fetches from anything that is not
//    memory read from a zero-filled dummy page.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the 68000 space is held as host-order 16-bit words on a little-endian host");

using MemoryReadHandler = int (*)(int offset);
using MemoryWriteHandler = void (*)(int offset, int data);
using PortReadHandler = int (*)(int offset);
using PortWriteHandler = void (*)(int offset, int data);

// The codes a map entry may hold in place of a function.
enum class MemoryCode : int32_t {
  nop = 0,
  ram = -1,
  rom = -2,
  ram_opcodes = -3,
  bank1 = -10,
  bank2 = -11,
  bank3 = -12,
  bank4 = -13,
  bank5 = -14,
  bank6 = -15,
  bank7 = -16,
  bank8 = -17,
};

// A map entry's handler: a read function, a write function or a code. A null
// function is the no-op code.
class MemoryHandler {
 public:
  constexpr MemoryHandler() = default;
  constexpr MemoryHandler(std::nullptr_t) {}
  constexpr explicit MemoryHandler(MemoryCode code) : code_(static_cast<int32_t>(code)) {}
  constexpr MemoryHandler(MemoryReadHandler f) : read_(f) {}
  constexpr MemoryHandler(MemoryWriteHandler f) : write_(f) {}

  constexpr bool is_function() const { return read_ != nullptr || write_ != nullptr; }
  // The code, meaningful only when !is_function().
  constexpr int32_t code() const { return code_; }
  // 1-8 for a bank code, else 0.
  constexpr int bank() const {
    return (!is_function() && code_ <= -10 && code_ >= -17) ? -9 - code_ : 0;
  }
  constexpr MemoryReadHandler read_function() const { return read_; }
  constexpr MemoryWriteHandler write_function() const { return write_; }

 private:
  int32_t code_ = 0;
  MemoryReadHandler read_ = nullptr;
  MemoryWriteHandler write_ = nullptr;
};

inline constexpr MemoryHandler MEMORY_NOP{MemoryCode::nop};
inline constexpr MemoryHandler MEMORY_RAM{MemoryCode::ram};
inline constexpr MemoryHandler MEMORY_ROM{MemoryCode::rom};
inline constexpr MemoryHandler MEMORY_RAM_OPCODES{MemoryCode::ram_opcodes};
inline constexpr MemoryHandler MEMORY_BANK1{MemoryCode::bank1};
inline constexpr MemoryHandler MEMORY_BANK2{MemoryCode::bank2};
inline constexpr MemoryHandler MEMORY_BANK3{MemoryCode::bank3};
inline constexpr MemoryHandler MEMORY_BANK4{MemoryCode::bank4};
inline constexpr MemoryHandler MEMORY_BANK5{MemoryCode::bank5};
inline constexpr MemoryHandler MEMORY_BANK6{MemoryCode::bank6};
inline constexpr MemoryHandler MEMORY_BANK7{MemoryCode::bank7};
inline constexpr MemoryHandler MEMORY_BANK8{MemoryCode::bank8};

// A map is an array of entries ended by one whose start is MEMORY_MAP_END.
constexpr int32_t MEMORY_MAP_END = -1;

struct MemoryMapEntry {
  int32_t start;
  int32_t end;  // inclusive
  MemoryHandler handler;
  uint8_t** base_out = nullptr;  // receives the host address of start
  int32_t* size_out = nullptr;   // receives end - start + 1
  int32_t spare = 0;
};

// A port entry's handler: a read or a write function; null makes the range
// silent (reads 0, writes dropped).
class PortHandler {
 public:
  constexpr PortHandler() = default;
  constexpr PortHandler(std::nullptr_t) {}
  constexpr PortHandler(PortReadHandler f) : read_(f) {}
  constexpr PortHandler(PortWriteHandler f) : write_(f) {}
  constexpr PortReadHandler read_function() const { return read_; }
  constexpr PortWriteHandler write_function() const { return write_; }

 private:
  PortReadHandler read_ = nullptr;
  PortWriteHandler write_ = nullptr;
};

struct PortMapEntry {
  int32_t start;  // MEMORY_MAP_END ends the map
  int32_t end;    // inclusive
  PortHandler handler;
};

// The values the processor cores read on every access or fetch. They stand
// apart from the system's one state record (machine/memory_tables.h) so that
// an access costs no more than a load from a fixed address; memory_build,
// memory_switch_cpu_context and memory_teardown set them, and only these
// variables of the system are reached from outside it.
// Fetch bases of the running processor.
extern uint8_t* memory_opcode_base;
extern uint8_t* memory_argument_base;
extern int memory_opcode_handler;
// Entry 0: the running processor's memory; 1-8: banks 1-8.
extern uint8_t* memory_bank_base[9];
// The running processor's memory (its region) and opcode memory.
extern uint8_t* memory_ram_base;
extern uint8_t* memory_rom_base;
// The running processor's level-1 read table (the cores compare its entry for
// a new PC with memory_opcode_handler).
extern uint8_t* memory_read_table;

// Builds the tables of every processor of the running machine: 1 on success,
// 0 on failure.
int memory_build();
// The accessor families no processor type of this build has yet. A processor
// may be given one for its tables before memory_build (a later core's type
// would name it); the choice holds until set back to of_type.
enum class MemoryFamily { of_type, a16le, a20 };
void memory_family_set(int cpu, MemoryFamily family);
// Frees what memory_build made and forgets the families chosen and the jump
// hook: the accessors then see an unmapped space, as before the first build.
void memory_teardown();

// Run-time installation of a handler (or code) for an address range.
void memory_add_read_range(int cpu, int start, int end, MemoryHandler handler);
void memory_add_write_range(int cpu, int start, int end, MemoryHandler handler);
// Replaces the function of bank slot 1-8.
void memory_set_read_slot(int slot, MemoryHandler handler);
void memory_set_write_slot(int slot, MemoryHandler handler);

void memory_switch_cpu_context(int cpu);
void memory_save_cpu_context(int cpu);
void memory_reset_opbase();

// Redirect hook of the opcode-base updates: gets the address, returns the
// address to use, or -1 when it has set the bases itself.
using MemoryJumpHook = int (*)(int address);
void memory_install_jump_hook(MemoryJumpHook hook);

// A core that keeps a fetch window of its own (the 68000) drops it when
// told: the listener is called whenever the fetch bases or the running
// processor's read table may change (every opcode-base update, context
// switch, base reset, read-handler installation and teardown), before the
// processor fetches again. One listener, kept across builds; null removes it.
using MemoryFetchListener = void (*)();
void memory_install_fetch_listener(MemoryFetchListener listener);

// Host address of a processor's address when it is backed by the processor's
// region or one of its extra blocks; null for anything else.
uint8_t* memory_host_pointer(int cpu, int address);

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
// While a byte read calls a read handler: the byte's address (the handler
// gets the offset of its word, as for a word read); -1 while no byte read
// is under way.
// A handler that stands for one byte of its word tells the other byte by it.
int memory_a24_handler_byte_address();

// 29-bit byte address, 16-bit little-endian bus (TMS34010).
int memory_a29_read_byte(int address);
int memory_a29_read_word(int address);
int memory_a29_read_dword(int address);
void memory_a29_write_byte(int address, int data);
void memory_a29_write_word(int address, int data);
void memory_a29_write_dword(int address, int data);
void memory_a29_write_word_masked(int address, int data);
void memory_a29_update_opbase(int pc);

// 16-bit address, 16-bit little-endian bus: the low byte at the even
// address; a word at an odd address is two byte accesses (low byte at a).
int memory_a16le_read_byte(int address);
int memory_a16le_read_word(int address);
void memory_a16le_write_byte(int address, int data);
void memory_a16le_write_word(int address, int data);
void memory_a16le_update_opbase(int pc);

// 20-bit address, 8-bit bus. The plain accessors serve memory directly and
// banks through their slots; the banked ones serve banks 1-8 directly too.
int memory_a20_read_byte(int address);
int memory_a20_read_byte_banked(int address);
void memory_a20_write_byte(int address, int data);
void memory_a20_write_byte_banked(int address, int data);
void memory_a20_update_opbase(int pc);

// Ports.
int io_port_in(int port);
void io_port_out(int port, int data);
