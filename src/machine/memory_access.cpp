// Memory accessors, opcode-base updates and ports: the hot path of every
// processor core. An address is cut to its family's address lines (the
// emulated bus has no more), resolved to a handler number through the
// running processor's level-1 table and, when that holds a sub-table
// reference, the sub-table; numbers served directly need no call.
#include <cstdio>
#include <cstring>

#include "machine/lifecycle.h"
#include "machine/memory.h"
#include "machine/memory_tables.h"

using namespace memory_detail;

namespace {

// The slots and pools of the state record as the accessors index them: fixed
// addresses, so that an index folds into one address computation.
constexpr ReadSlot* read_slots = state.read.slots;
constexpr WriteSlot* write_slots = state.write.slots;
constexpr const uint8_t* read_pool = state.read.pool;
constexpr const uint8_t* write_pool = state.write.pool;

// Goes through memcpy because p may sit at an offset the host does not count as aligned and points
// into byte storage; a cast pointer would break the alignment and aliasing rules. The value comes
// out in the host's byte order.
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
// Exchanges the two 16-bit halves and leaves the bytes inside each alone: 0x33441122 becomes
// 0x11223344.
inline uint32_t swap_halves(uint32_t v) { return (v << 16) | (v >> 16); }

// Family geometry: level-1 shift, sub-table shift and mask, address mask.
struct A16 {
  static constexpr uint32_t mask = 0xffff;
  static constexpr int l1_shift = 4;
  static constexpr int low = 0;
  static constexpr uint32_t l2_mask = 15;
};
// One level-1 entry spans 512 bytes and one sub-table element a 2-byte word. Address 0x123456 uses
// level-1 entry 0x91a and, if that refers to a sub-table, element 0x2b of it.
struct A24 {
  static constexpr uint32_t mask = 0xffffff;
  static constexpr int l1_shift = 9;
  static constexpr int low = 1;
  static constexpr uint32_t l2_mask = 255;
};
// A sub-table element here covers 4 bytes, not 2, so a long word at a multiple of 4 has a single
// handler number. The long-word accessors below depend on that.
struct A29 {
  static constexpr uint32_t mask = 0x1fffffff;
  static constexpr int l1_shift = 10;
  static constexpr int low = 2;
  static constexpr uint32_t l2_mask = 255;
};
struct A16LE {
  static constexpr uint32_t mask = 0xffff;
  static constexpr int l1_shift = 4;
  static constexpr int low = 1;
  static constexpr uint32_t l2_mask = 7;
};
struct A20 {
  static constexpr uint32_t mask = 0xfffff;
  static constexpr int l1_shift = 8;
  static constexpr int low = 0;
  static constexpr uint32_t l2_mask = 255;
};

// The address must already be cut to F::mask, since nothing here bounds the level-1 index. A
// level-1 value of 66 selects pool page 2, which starts at byte 512; pages are 256 bytes apart
// even for families whose sub-tables use just 8 or 16 elements. The number found in the pool is
// final and is not looked up again.
template <typename F>
inline unsigned resolve(const uint8_t* level1, const uint8_t* pool, uint32_t a) {
  unsigned n = level1[a >> F::l1_shift];
  if (n >= MEMORY_SUBTABLE) n = pool[((n - MEMORY_SUBTABLE) << 8) + ((a >> F::low) & F::l2_mask)];
  return n;
}

template <typename F>
inline unsigned read_number(uint32_t a) {
  return resolve<F>(memory_read_table, read_pool, a);
}
template <typename F>
inline unsigned write_number(uint32_t a) {
  return resolve<F>(state.write_table, write_pool, a);
}

// ---- 16-bit bus helpers shared by the 68000 and TMS34010 families ----------

// Handler calls; the paths that need the address after the call sit out of
// line, so that the direct paths need no frame.
[[gnu::always_inline]] inline int call_read(unsigned n, uint32_t a) {
  // The handler receives the offset from the start of its slot's range, not the emulated address.
  // There is no null test, so a number that can get here needs a function in its slot. For the
  // accessors that serve just number 0 directly, that includes the bank numbers 1 to 8.
  return read_slots[n].function(static_cast<int>(a - read_slots[n].start));
}
[[gnu::always_inline]] inline void call_write(unsigned n, uint32_t a, int data) {
  write_slots[n].function(static_cast<int>(a - write_slots[n].start), data);
}

// Expects an even address already cut to the family's lines. Numbers 0 to 8 index
// memory_bank_base, and the slot's start turns the emulated address into an offset within that
// memory. A handler's result is cut to 16 bits, so stray upper bits do not reach the core.
template <typename F>
inline int read_word16(uint32_t a) {
  unsigned n = read_number<F>(a);
  if (n <= 8) [[likely]]
    return load16(memory_bank_base[n] + (a - read_slots[n].start));
  return call_read(n, a) & 0xffff;
}

template <typename F>
inline void write_word16(uint32_t a, int data) {
  unsigned n = write_number<F>(a);
  if (n <= 8) [[likely]] {
    store16(memory_bank_base[n] + (a - write_slots[n].start), static_cast<uint16_t>(data));
    return;
  }
  // The upper half of the value given to a 16-bit handler is a keep-mask: set bits mark the data
  // bits to leave unchanged. Clearing it here says that the whole word is written; a sign-extended
  // negative value would otherwise read as "keep everything".
  call_write(n, a, data & 0xffff);
}

// The handler is asked for the whole word at the even address, while the exact byte address stands
// in state.a24_handler_byte during the call. The old value goes back afterwards, so a nested byte
// read leaves the outer handler's view intact. The bus is big-endian: from a word of 0x1234 the
// even address gets 0x12 and the odd one 0x34.
[[gnu::noinline]] int a24_byte_from_handler(unsigned n, uint32_t a) {
  const int outer = state.a24_handler_byte;   // a handler's own read may bring us here
  state.a24_handler_byte = static_cast<int>(a);
  int w = call_read(n, a & ~1u);
  state.a24_handler_byte = outer;
  return (a & 1) ? (w & 0xff) : ((w >> 8) & 0xff);
}
// Puts the byte in its half of the word and sets the keep-mask for the other half. Writing 0xab to
// an even address passes 0x00ffab00, and to an odd address 0xff0000ab.
[[gnu::noinline]] void a24_byte_to_handler(unsigned n, uint32_t a, int data) {
  uint32_t v = (a & 1) ? ((data & 0xffu) | 0xff000000u) : (((data & 0xffu) << 8) | 0x00ff0000u);
  call_write(n, a & ~1u, static_cast<int>(v));
}
[[gnu::noinline]] int a29_byte_from_handler(unsigned n, uint32_t a) {
  // Little-endian counterpart of the 68000 helper: from a word of 0x1234 the even address gets
  // 0x34 and the odd one 0x12.
  int w = call_read(n, a & ~1u);
  return (w >> ((a & 1) * 8)) & 0xff;
}
[[gnu::noinline]] void a29_byte_to_handler(unsigned n, uint32_t a, int data) {
  unsigned shift = (a & 1) * 8;
  // Byte and keep-mask move in opposite directions. For 0xab an even address gives 0xff0000ab and
  // an odd one 0x00ffab00.
  uint32_t v = ((data & 0xffu) << shift) | (0xff000000u >> shift);
  call_write(n, a & ~1u, static_cast<int>(v));
}

// For a long word inside one level-1 entry: the handler number both words
// share, or -1 when they differ.
template <typename F>
inline int shared_number(const uint8_t* level1, const uint8_t* pool, uint32_t a) {
  unsigned n = level1[a >> F::l1_shift];
  if (n < MEMORY_SUBTABLE) return static_cast<int>(n);
  const uint8_t* t = pool + ((n - MEMORY_SUBTABLE) << 8);
  unsigned n1 = t[(a >> F::low) & F::l2_mask];
  // The caller must make sure that a + 2 stays in the same level-1 entry, which a clear bit 1
  // does. Otherwise the mask would wrap: with A24 and a = 0x1fe the second index becomes 0, the
  // first word of this sub-table instead of the next entry's.
  unsigned n2 = t[((a + 2) >> F::low) & F::l2_mask];
  return n1 == n2 ? static_cast<int>(n1) : -1;
}

// ---- opcode base ---------------------------------------------------------------

void log_mapped_io() {
  if (log_is_open())
    log_write("CPU #%d PC %04x: warning - op-code execute on mapped i/o\n", log_cpu(),
              log_pc());
}

// The emulated window [start, end) around the PC within which the core may
// fetch: the run of level-1 entries holding the same number, cut to the 64 KB
// page of the PC on the wide buses.
template <typename F>
void fetch_window(uint32_t pc, uint32_t& start, uint32_t& end) {
  const uint32_t entry_bytes = 1u << F::l1_shift;
  const uint32_t entries = (F::mask + 1) >> F::l1_shift;
  uint32_t idx = pc >> F::l1_shift;
  uint32_t lo_limit = 0, hi_limit = entries;
  // On 16-bit families the whole space is one 64 KB page, so the table's ends serve as limits.
  // With A24 a page is 128 level-1 entries: PC 0x012345 limits the search to entries 128 up to,
  // but not including, 256.
  if (F::mask > 0xffff) {
    lo_limit = (pc & ~0xffffu) >> F::l1_shift;
    hi_limit = lo_limit + (0x10000u >> F::l1_shift);
  }
  uint8_t raw = memory_read_table[idx];
  uint32_t first = idx, last = idx + 1;
  // A sub-table reference is not widened, so the window is then the single level-1 entry of the
  // PC, 512 bytes with A24.
  if (raw < MEMORY_SUBTABLE) {
    while (first > lo_limit && memory_read_table[first - 1] == raw) --first;
    while (last < hi_limit && memory_read_table[last] == raw) ++last;
  }
  start = first * entry_bytes;
  end = last * entry_bytes;
}

// Sets the two fetch bases so that base plus emulated address gives the host byte, both for
// opcodes and for their arguments. The PC's handler number picks the source: 0 is the processor's
// own memory, 1 to 8 a bank, and anything else falls back to the dummy page. memory_opcode_handler
// is set before the checks, so it holds the real number even when the dummy page is used.
template <typename F>
void update_opbase(uint32_t pc) {
  pc &= F::mask;
  if (state.jump_hook) {
    int r = state.jump_hook(static_cast<int>(pc));
    // A result of -1 ends the update with the bases and memory_opcode_handler exactly as the hook
    // left them. Any other result replaces the PC and is masked again, because the table index
    // below relies on it.
    if (r == -1) return;
    pc = static_cast<uint32_t>(r) & F::mask;
  }
  unsigned n = read_number<F>(pc);
  memory_opcode_handler = static_cast<int>(n);
  uint32_t ws, we;
  if (n == 0) {
    // The build checked every direct unit against the context's own memory.
    bool verified = memory_ram_base == state.verified_ram_base && memory_rom_base == state.verified_rom_base &&
                    memory_ram_base;
    // ws and we get values just when the memory is not verified. The condition below tests the
    // same flag first, so it does not read them unset.
    if (!verified) fetch_window<F>(pc, ws, we);
    if (!verified &&
        (!memory_ram_base || !memory_rom_base || !fetch_window_ok(memory_ram_base + ws, we - ws) ||
         !fetch_window_ok(memory_rom_base + ws, we - ws))) {
      // The dummy window begins at the 64 KB page of the PC: for 0x012345 that is 0x010000.
      use_dummy_page(pc & ~0xffffu & F::mask);
      return;
    }
    memory_argument_base = memory_ram_base;
    memory_opcode_base = memory_rom_base;
    return;
  }
  if (n <= 8) {
    fetch_window<F>(pc, ws, we);
    uint8_t* bank = memory_bank_base[n];
    uint32_t s = static_cast<uint32_t>(read_slots[n].start);
    // Only the part of the window inside the bank's range is the bank's.
    if (ws < s) ws = s;
    // The order of these tests matters. A missing bank is ruled out before pointer arithmetic, and
    // an empty window before the unsigned subtraction, which would wrap to a huge length if the
    // bank began beyond the window's end.
    if (!bank || we <= ws || !fetch_window_ok(bank + (ws - s), we - ws)) {
      use_dummy_page(pc & ~0xffffu & F::mask);
      return;
    }
    // The base is shifted back by the range's start so that the core can add the full PC. With a
    // range starting at 0x4000, PC 0x4100 reaches byte 0x100 of the bank.
    memory_argument_base = bank - s;
    // With separate opcode memory the opcode base stays where it is the
    // opcode memory and that covers the window; else opcodes come from the
    // bank too.
    bool opcodes_cover = memory_ram_base != memory_rom_base &&
                         memory_opcode_base == memory_rom_base && we <= state.rom_length;
    // Opcodes follow the bank unless separate opcode memory is in use, is the current opcode base
    // and is long enough for the window. The argument base must be set first, as it is copied
    // here.
    if (!opcodes_cover) memory_opcode_base = memory_argument_base;
    return;
  }
  log_mapped_io();
  use_dummy_page(pc & ~0xffffu & F::mask);
}

}  // namespace

// ---- 16-bit address, 8-bit bus ------------------------------------------------------

int memory_a16_read_byte(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A16::mask;
  unsigned n = read_number<A16>(a);
  // Only number 0 is direct on this bus. Reads from the bank numbers 1 to 8 go through the
  // function in their slot.
  if (n == 0) [[likely]]
    return memory_ram_base[a];
  // An 8-bit bus: whatever a handler returns, the core sees a byte.
  return call_read(n, a) & 0xff;
}

void memory_a16_write_byte(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A16::mask;
  unsigned n = write_number<A16>(a);
  if (n == 0) [[likely]] {
    memory_ram_base[a] = static_cast<uint8_t>(data);
    return;
  }
  call_write(n, a, data);
}

void memory_a16_update_opbase(int pc) {
  update_opbase<A16>(static_cast<uint32_t>(pc));
  // Must come after the update, so that a listener caching the fetch window picks up the new
  // bases. It is called even when the jump hook ended the update early.
  fetch_bases_changed();
}

// ---- 24-bit address, 16-bit big-endian bus ----------------------------------------------

int memory_a24_read_byte(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A24::mask;
  unsigned n = read_number<A24>(a);
  // Words lie in memory in host order, as the word accessors load them unswapped. On a
  // little-endian host the high byte, which belongs to the even address, is therefore second:
  // offset 0x1000 is found at 0x1001. Dropping the XOR would swap the bytes of each word.
  if (n <= 8) [[likely]]
    return memory_bank_base[n][(a - read_slots[n].start) ^ 1];
  return a24_byte_from_handler(n, a);
}

int memory_a24_read_word(int address) {
  return read_word16<A24>(static_cast<uint32_t>(address) & (A24::mask & ~1u));
}

namespace {

// A number above 8 means that one handler serves both words: it is called for the high word first,
// then at offset + 2 for the low one. The number must stay signed, because -1 has to fail this
// test and reach the split path, where each word is resolved by itself and the second wraps from
// 0xfffffe to 0.
[[gnu::noinline]] int a24_dword_slow(uint32_t a, int n) {
  if (n > 8) {
    const ReadSlot& s = read_slots[n];
    uint32_t o = a - s.start;
    uint32_t hi = static_cast<uint32_t>(s.function(static_cast<int>(o)));
    uint32_t lo = static_cast<uint32_t>(s.function(static_cast<int>(o + 2)));
    return static_cast<int>((hi << 16) | (lo & 0xffff));
  }
  uint32_t hi = static_cast<uint32_t>(read_word16<A24>(a));
  uint32_t lo = static_cast<uint32_t>(read_word16<A24>((a + 2) & A24::mask));
  return static_cast<int>((hi << 16) | lo);
}

}  // namespace

int memory_a24_read_dword(int address) {
  uint32_t a = static_cast<uint32_t>(address) & (A24::mask & ~1u);
  // Both words in one element: one host load (n = -1: they differ).
  int n = (a & 2) ? -1 : shared_number<A24>(memory_read_table, read_pool, a);
  // The first word is the upper half of the result but the lower half of a little-endian host
  // load, hence the exchange of halves. A long word with bit 1 set takes the slow path even within
  // one memory, because its second word may belong to the next level-1 entry.
  if (n >= 0 && n <= 8) [[likely]]
    return static_cast<int>(swap_halves(load32(memory_bank_base[n] + (a - read_slots[n].start))));
  return a24_dword_slow(a, n);
}

// Meaningful while a handler is answering a byte read. Word and long-word reads do not set it, so
// one made from inside such a handler still sees the outer byte's address.
int memory_a24_handler_byte_address() { return state.a24_handler_byte; }

void memory_a24_write_byte(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A24::mask;
  unsigned n = write_number<A24>(a);
  if (n <= 8) [[likely]] {
    memory_bank_base[n][(a - write_slots[n].start) ^ 1] = static_cast<uint8_t>(data);
    return;
  }
  a24_byte_to_handler(n, a, data);
}

void memory_a24_write_word(int address, int data) {
  write_word16<A24>(static_cast<uint32_t>(address) & (A24::mask & ~1u), data);
}

namespace {

[[gnu::noinline]] void a24_write_dword_slow(uint32_t a, int n, uint32_t v) {
  if (n > 8) {
    const WriteSlot& s = write_slots[n];
    uint32_t o = a - s.start;
    // Unsigned shifts: a word write carries a keep-mask of 0.
    s.function(static_cast<int>(o), static_cast<int>(v >> 16));
    s.function(static_cast<int>(o + 2), static_cast<int>(v & 0xffff));
    return;
  }
  // The two words may have different destinations, so each is resolved separately, high word first
  // as on the handler path above.
  write_word16<A24>(a, static_cast<int>(v >> 16));
  write_word16<A24>((a + 2) & A24::mask, static_cast<int>(v & 0xffff));
}

}  // namespace

void memory_a24_write_dword(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & (A24::mask & ~1u);
  uint32_t v = static_cast<uint32_t>(data);
  int n = (a & 2) ? -1 : shared_number<A24>(state.write_table, write_pool, a);
  if (n >= 0 && n <= 8) [[likely]] {
    store32(memory_bank_base[n] + (a - write_slots[n].start), swap_halves(v));
    return;
  }
  a24_write_dword_slow(a, n, v);
}

void memory_a24_update_opbase(int pc) {
  update_opbase<A24>(static_cast<uint32_t>(pc));
  fetch_bases_changed();
}

// ---- 29-bit byte address, 16-bit little-endian bus ----------------------------------------

int memory_a29_read_byte(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A29::mask;
  unsigned n = read_number<A29>(a);
  // No XOR is needed here: the emulated bus is little-endian, so on a little-endian host the byte
  // offsets agree.
  if (n <= 8) [[likely]]
    return memory_bank_base[n][a - read_slots[n].start];
  return a29_byte_from_handler(n, a);
}

int memory_a29_read_word(int address) {
  return read_word16<A29>(static_cast<uint32_t>(address) & (A29::mask & ~1u));
}

namespace {

// With bit 1 clear the caller has already found n above 8, and n holds for both words. With bit 1
// set n describes just the first word and is ignored; both words are resolved anew, the second
// wrapping at the end of the address space. The low word is read first in both cases.
[[gnu::noinline]] int a29_dword_slow(uint32_t a, unsigned n) {
  if (!(a & 2)) {
    const ReadSlot& s = read_slots[n];
    uint32_t o = a - s.start;
    uint32_t lo = static_cast<uint32_t>(s.function(static_cast<int>(o)));
    uint32_t hi = static_cast<uint32_t>(s.function(static_cast<int>(o + 2)));
    return static_cast<int>((hi << 16) | (lo & 0xffff));
  }
  uint32_t lo = static_cast<uint32_t>(read_word16<A29>(a));
  uint32_t hi = static_cast<uint32_t>(read_word16<A29>((a + 2) & A29::mask));
  return static_cast<int>((hi << 16) | lo);
}

}  // namespace

int memory_a29_read_dword(int address) {
  uint32_t a = static_cast<uint32_t>(address) & (A29::mask & ~1u);
  // With a & 2 clear both words lie in one 4-byte unit.
  unsigned n = read_number<A29>(a);
  if (!(a & 2) && n <= 8) [[likely]]
    return static_cast<int>(load32(memory_bank_base[n] + (a - read_slots[n].start)));
  return a29_dword_slow(a, n);
}

void memory_a29_write_byte(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A29::mask;
  unsigned n = write_number<A29>(a);
  if (n <= 8) [[likely]] {
    memory_bank_base[n][a - write_slots[n].start] = static_cast<uint8_t>(data);
    return;
  }
  a29_byte_to_handler(n, a, data);
}

void memory_a29_write_word(int address, int data) {
  write_word16<A29>(static_cast<uint32_t>(address) & (A29::mask & ~1u), data);
}

namespace {

[[gnu::noinline]] void a29_write_dword_slow(uint32_t a, unsigned n, uint32_t v) {
  // Same split as for reads, low word first. Each handler call carries 16 data bits under an empty
  // keep-mask.
  if (!(a & 2)) {
    const WriteSlot& s = write_slots[n];
    uint32_t o = a - s.start;
    s.function(static_cast<int>(o), static_cast<int>(v & 0xffff));
    s.function(static_cast<int>(o + 2), static_cast<int>(v >> 16));
    return;
  }
  write_word16<A29>(a, static_cast<int>(v & 0xffff));
  write_word16<A29>((a + 2) & A29::mask, static_cast<int>(v >> 16));
}

}  // namespace

void memory_a29_write_dword(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & (A29::mask & ~1u);
  uint32_t v = static_cast<uint32_t>(data);
  unsigned n = write_number<A29>(a);
  if (!(a & 2) && n <= 8) [[likely]] {
    store32(memory_bank_base[n] + (a - write_slots[n].start), v);
    return;
  }
  a29_write_dword_slow(a, n, v);
}

// Takes data in the form handlers do, with the keep-mask in the upper half. For direct memory the
// merge happens here: 0x1234 in memory and data 0xff0000ab give 0x12ab. Data bits under the mask
// should be 0, as they are ORed onto the kept ones. A handler gets the value whole and applies the
// mask itself.
void memory_a29_write_word_masked(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & (A29::mask & ~1u);
  unsigned n = write_number<A29>(a);
  if (n <= 8) {
    uint8_t* p = memory_bank_base[n] + (a - write_slots[n].start);
    uint32_t v = static_cast<uint32_t>(data);
    store16(p, static_cast<uint16_t>((load16(p) & (v >> 16)) | (v & 0xffff)));
    return;
  }
  call_write(n, a, data);
}

void memory_a29_update_opbase(int pc) {
  // This family's PC counts bits, so it is divided by 8 to get a byte address. The conversion to
  // unsigned comes first, so that a PC with the top bit set shifts in zeros: 0xffffffff becomes
  // 0x1fffffff.
  update_opbase<A29>(static_cast<uint32_t>(pc) >> 3);
  fetch_bases_changed();
}

// ---- 16-bit address, 16-bit little-endian bus ---------------------------------------------

int memory_a16le_read_byte(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A16LE::mask;
  unsigned n = read_number<A16LE>(a);
  if (n <= 8) [[likely]]
    return memory_bank_base[n][a - read_slots[n].start];
  // The 29-bit family's byte helpers fit here as well, since both buses are 16 bits wide and
  // little-endian and the helpers do no masking of their own.
  return a29_byte_from_handler(n, a);
}

void memory_a16le_write_byte(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A16LE::mask;
  unsigned n = write_number<A16LE>(a);
  if (n <= 8) [[likely]] {
    memory_bank_base[n][a - write_slots[n].start] = static_cast<uint8_t>(data);
    return;
  }
  a29_byte_to_handler(n, a, data);
}

int memory_a16le_read_word(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A16LE::mask;
  if (!(a & 1)) [[likely]]
    return read_word16<A16LE>(a);
  // An odd address spans two words, maybe two handlers.
  return memory_a16le_read_byte(static_cast<int>(a)) |
         memory_a16le_read_byte(static_cast<int>((a + 1) & A16LE::mask)) << 8;
}

void memory_a16le_write_word(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A16LE::mask;
  if (!(a & 1)) [[likely]] {
    write_word16<A16LE>(a, data);
    return;
  }
  // An odd address is written as two bytes, low one first, each resolved on its own and wrapping
  // from 0xffff to 0. Writing 0xabcd to 0x1001 puts 0xcd there and 0xab at 0x1002; a handler sees
  // two masked byte writes, not one word.
  memory_a16le_write_byte(static_cast<int>(a), data & 0xff);
  memory_a16le_write_byte(static_cast<int>((a + 1) & A16LE::mask), (data >> 8) & 0xff);
}

void memory_a16le_update_opbase(int pc) {
  update_opbase<A16LE>(static_cast<uint32_t>(pc));
  fetch_bases_changed();
}

// ---- 20-bit address, 8-bit bus ------------------------------------------------------------

int memory_a20_read_byte(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A20::mask;
  unsigned n = read_number<A20>(a);
  // As on the 16-bit address bus, bank numbers go to their slot's function here. The banked
  // variant below reads banks directly.
  if (n == 0) [[likely]]
    return memory_ram_base[a];
  return call_read(n, a) & 0xff;
}

int memory_a20_read_byte_banked(int address) {
  uint32_t a = static_cast<uint32_t>(address) & A20::mask;
  unsigned n = read_number<A20>(a);
  // Number 0 takes this path too, so memory_bank_base[0] and the start of slot 0 must describe the
  // processor's own memory.
  if (n <= 8) [[likely]]
    return memory_bank_base[n][a - read_slots[n].start];
  return call_read(n, a) & 0xff;
}

void memory_a20_write_byte(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A20::mask;
  unsigned n = write_number<A20>(a);
  if (n == 0) [[likely]] {
    memory_ram_base[a] = static_cast<uint8_t>(data);
    return;
  }
  call_write(n, a, data & 0xff);
}

void memory_a20_write_byte_banked(int address, int data) {
  uint32_t a = static_cast<uint32_t>(address) & A20::mask;
  unsigned n = write_number<A20>(a);
  if (n <= 8) [[likely]] {
    memory_bank_base[n][a - write_slots[n].start] = static_cast<uint8_t>(data);
    return;
  }
  call_write(n, a, data & 0xff);
}

void memory_a20_update_opbase(int pc) {
  update_opbase<A20>(static_cast<uint32_t>(pc));
  fetch_bases_changed();
}

// ---- ports --------------------------------------------------------------------------------

int io_port_in(int port) {
  // The port is masked before the search: with a mask of 0xff, port 0x1234 is looked up as 0x34.
  // Entries are tried in order with both ends inclusive, and the first match wins, so a narrow
  // range must precede a wider one that overlaps it.
  int p = port & state.port_mask;
  if (const PortMapEntry* e = state.port_read) {
    for (; e->start != MEMORY_MAP_END; ++e)
      if (p >= e->start && p <= e->end) {
        PortReadHandler f = e->handler.read_function();
        // A matching entry without a function reads as 0 and is not logged, unlike a port that no
        // entry covers.
        return f ? f(p - e->start) : 0;
      }
  }
  if (log_is_open())
    log_write("CPU #%d PC %04x: warning - read unmapped I/O port %02x\n", log_cpu(),
              log_pc(), p);
  return 0;
}

void io_port_out(int port, int data) {
  // Port 0x10000 lies outside the 16-bit range and skips the mask, which could otherwise turn it
  // into port 0. An entry can match it like another port; if none does, the write is dropped
  // without a log line.
  int p = port == 0x10000 ? port : (port & state.port_mask);
  if (const PortMapEntry* e = state.port_write) {
    for (; e->start != MEMORY_MAP_END; ++e)
      if (p >= e->start && p <= e->end) {
        // The first match ends the search even when it has no function, so that write is silently
        // discarded and later entries are not tried.
        if (PortWriteHandler f = e->handler.write_function()) f(p - e->start, data);
        return;
      }
  }
  if (log_is_open() && port != 0x10000)
    log_write("CPU #%d PC %04x: warning - write %02x to unmapped I/O port %02x\n",
              log_cpu(), log_pc(), data, p);
}
