// 68000 execution kernel: dispatch loop, interrupt acceptance, exception
// processing, opcode-base upkeep and the opcode table.
#include "cpu/m68000/m68000.h"

#include <vector>

#include "cpu/m68000/m68kops.h"

// The hot-path values (m68000.h): the context, the counter and the table.
m68000_context m68000_regs;
int m68000_cycles_left;
m68000_handler m68000_opcode_table[65536];

const uint8_t m68000_irq_allowed[8] = {0x7f, 0x7e, 0x7c, 0x78, 0x70, 0x60, 0x40, 0x40};

namespace {

// Fetched from only while no memory system is built.
alignas(4) const uint8_t m68000_zero_page[65536] = {};

}  // namespace

const uint8_t m68000_exception_costs[48] = {
    0,  0,  0,  0,  38, 42, 44, 38, 38, 0,  38, 38, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    46, 46, 46, 46, 46, 46, 46, 46, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38, 38};

const m68000_ccr_entry m68000_ccr_to_flags[32] = {
#define M68000_CCR_ROW(c) {static_cast<uint8_t>((c) & 0x0f), static_cast<uint8_t>(((c) >> 4) & 1)}
    M68000_CCR_ROW(0),  M68000_CCR_ROW(1),  M68000_CCR_ROW(2),  M68000_CCR_ROW(3),  M68000_CCR_ROW(4),
    M68000_CCR_ROW(5),  M68000_CCR_ROW(6),  M68000_CCR_ROW(7),  M68000_CCR_ROW(8),  M68000_CCR_ROW(9),
    M68000_CCR_ROW(10), M68000_CCR_ROW(11), M68000_CCR_ROW(12), M68000_CCR_ROW(13), M68000_CCR_ROW(14),
    M68000_CCR_ROW(15), M68000_CCR_ROW(16), M68000_CCR_ROW(17), M68000_CCR_ROW(18), M68000_CCR_ROW(19),
    M68000_CCR_ROW(20), M68000_CCR_ROW(21), M68000_CCR_ROW(22), M68000_CCR_ROW(23), M68000_CCR_ROW(24),
    M68000_CCR_ROW(25), M68000_CCR_ROW(26), M68000_CCR_ROW(27), M68000_CCR_ROW(28), M68000_CCR_ROW(29),
    M68000_CCR_ROW(30), M68000_CCR_ROW(31),
#undef M68000_CCR_ROW
};

namespace m68k {

M68000FetchWindow m68000_fetch = {m68000_zero_page, 0, 0, 0, 0};

namespace {

// The run of level-1 units of the PC's entry within its page: the units a
// window for this PC may cover. One unit when the entry is a sub-table.
void unit_run(const uint8_t* table, uint32_t pc, uint32_t page, uint32_t* lo, uint32_t* hi) {
  const uint32_t idx = pc >> 9, first_idx = page >> 9, end_idx = first_idx + 128;
  const uint8_t raw = table[idx];
  uint32_t first = idx, last = idx + 1;
  if (raw < 64) {
    while (first > first_idx && table[first - 1] == raw) --first;
    while (last < end_idx && table[last] == raw) ++last;
  }
  *lo = first << 9;
  *hi = last << 9;
}

// Re-selects the opcode base for the (masked) PC and sets the window from it.
void fetch_refresh(uint32_t pc) {
  const uint32_t page = pc & 0xff0000;
  R.pc = pc;
  // The update tells the memory system's fetch listener, which empties the
  // window; it is set afresh below.
  memory_a24_update_opbase(static_cast<int>(pc));
  M68000FetchWindow& w = m68000_fetch;
  const uint8_t* const table = memory_read_table;
  // A handler's units (a sub-table entry counts by the number the update
  // found): an empty memory window, so every fetch there goes through the
  // accessors.
  if (table && memory_opcode_base) {
    const uint8_t raw = table[pc >> 9];
    const int number = raw < 64 ? raw : memory_opcode_handler;
    if (number > 8) {
      uint32_t lo, hi;
      unit_run(table, pc, page, &lo, &hi);
      w.handler_lo = lo;
      w.handler_len = hi - lo;
      w.len = 0;
      return;
    }
  }
  w.handler_len = 0;
  if (!memory_opcode_base) {
    w.host = m68000_zero_page;
    w.lo = page;
    w.len = 0x10000;
    return;
  }
  // The opcode base backs the whole page when it is the memory system's
  // dummy page (anything but memory); for memory, only the run of 512-byte
  // units of the PC's handler number within the page, as the memory system
  // checked it against its allocation.
  uint32_t lo = page, hi = page + 0x10000;
  if (table && memory_opcode_handler <= 8) unit_run(table, pc, page, &lo, &hi);
  w.host = memory_opcode_base + lo;
  w.lo = lo;
  w.len = hi - lo;
}

}  // namespace

uint32_t fetch16_slow(uint32_t pc) {
  pc &= 0xffffff;
  const M68000FetchWindow& w = m68000_fetch;
  if (pc - w.handler_lo >= w.handler_len) {
    fetch_refresh(pc);
    const uint32_t off = pc - w.lo;
    if (off < w.len) {
      uint16_t word;
      std::memcpy(&word, w.host + (off & ~1u), 2);
      R.pc = pc + 2;
      return word;
    }
  }
  R.pc = pc;
  const uint32_t word = static_cast<uint32_t>(memory_a24_read_word(static_cast<int>(pc & ~1u))) & 0xffff;
  R.pc = pc + 2;
  return word;
}

void jump(uint32_t pc) {
  // The page step itself happens at the next fetch, which re-selects the
  // opcode base whenever the PC is outside the selected page.
  R.pc = pc & 0xffffff;
}

void m68000_exception(int vector, uint32_t stacked_pc) {
  charge(m68000_exception_costs[vector]);
  const uint32_t sr = m68000_get_sr();
  if (!(R.sr_high & 0x20)) {
    R.sr_high |= 0x20;
    R.usp = R.a[7];
    R.a[7] = R.isp;
  }
  R.a[7] -= 6;
  R.pc = stacked_pc;
  wr<2>(R.a[7], sr);
  R.pc = stacked_pc;
  wr<4>(R.a[7] + 2, stacked_pc);
  R.pc = stacked_pc;
  const uint32_t target = rd<4>(static_cast<uint32_t>(vector) * 4);
  jump(target);
}

void set_sr(uint32_t sr) {
  if (!(sr & 0x2000) && (R.sr_high & 0x20)) {
    R.isp = R.a[7];
    R.a[7] = R.usp;
  } else if ((sr & 0x2000) && !(R.sr_high & 0x20)) {
    // Not reachable through the privileged writers; kept symmetrical.
    R.usp = R.a[7];
    R.a[7] = R.isp;
  }
  R.sr_high = (sr >> 8) & 0xff;
  set_ccr(sr);
}

}  // namespace m68k

using namespace m68k;

uint32_t m68000_get_sr() { return (R.sr_high & 0xff) << 8 | get_ccr(); }

void m68000_invalidate_opcode_page() {
  // Empty windows: the next fetch re-selects whatever the page.
  m68k::m68000_fetch.len = 0;
  m68k::m68000_fetch.handler_len = 0;
}

namespace {

// Takes the highest requested level above the mask, if any.
void m68000_accept_interrupt() {
  const uint32_t allowed = m68000_irq_allowed[R.sr_high & 7];
  const uint32_t ready = R.pending & allowed;
  if (!ready) return;
  int level = 7;
  while (!(ready & (1u << (level - 1)))) --level;
  R.pending &= ~((1u << (level - 1)) | M68000_STOPPED);
  if (R.ack_callback) R.ack_callback(level);
  m68000_exception(24 + level, R.pc);
  R.sr_high = (R.sr_high & ~7u) | static_cast<uint32_t>(level);
}

}  // namespace

void m68000_run_core() {
  // The caller's opcode base may belong to another page or processor: select
  // it afresh at the first fetch.
  m68000_invalidate_opcode_page();
  if (R.pending & 0x7f) m68000_accept_interrupt();
  for (;;) {
    const uint32_t op = fetch16();
    const bool test_irq = m68000_opcode_table[op](op);
    if (m68000_cycles_left < 0) break;
    if (test_irq && (R.pending & 0x7f)) m68000_accept_interrupt();
  }
  if (R.sr_high & 0x20)
    R.isp = R.a[7];
  else
    R.usp = R.a[7];
}

bool m68000_op_illegal(uint32_t) {
  R.pc -= 2;
  m68000_exception(4, R.pc);
  return false;
}

bool m68000_op_line_a(uint32_t) {
  R.pc -= 2;
  m68000_exception(10, R.pc);
  return false;
}

bool m68000_op_line_f(uint32_t) {
  R.pc -= 2;
  m68000_exception(11, R.pc);
  return false;
}

namespace {

m68000_handler m68000_decode(uint32_t op) {
  m68000_handler h = nullptr;
  switch (op >> 12) {
    case 0x0: h = decode_line0(op); break;
    case 0x1: case 0x2: case 0x3: h = decode_move(op); break;
    case 0x4: h = decode_line4(op); break;
    case 0x5: h = decode_line5(op); break;
    case 0x6: case 0x7: h = decode_line67(op); break;
    case 0xA: return m68000_op_line_a;
    case 0xE: h = decode_line_e(op); break;
    case 0xF: return m68000_op_line_f;
    default: h = decode_line8to_d(op); break;
  }
  return h ? h : m68000_op_illegal;
}

}  // namespace

const m68000_opcode_run* m68000_opcode_runs() {
  static const std::vector<m68000_opcode_run> runs = [] {
    std::vector<m68000_opcode_run> list;
    m68000_handler current = m68000_decode(0);
    uint32_t count = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
      m68000_handler h = m68000_decode(op);
      if (h != current || count == 0xffff) {
        list.push_back({current, static_cast<uint16_t>(count)});
        current = h;
        count = 0;
      }
      ++count;
    }
    list.push_back({current, static_cast<uint16_t>(count)});
    list.push_back({nullptr, 0});
    return list;
  }();
  return runs.data();
}

void m68000_build_opcode_table() {
  const m68000_opcode_run* run = m68000_opcode_runs();
  m68000_handler* out = m68000_opcode_table;
  for (; run->count != 0; ++run)
    for (uint32_t i = 0; i < run->count; ++i) *out++ = run->handler;
}
