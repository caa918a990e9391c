// velt-cputest, 68000 part: runs the single-instruction test files through
// the real core (by its processor-interface row) on a flat 16 MB memory map
// and compares registers, SR, USP/SSP and memory. Cycle counts are reported
// apart: the core follows its own timing tables, not the data's.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/m68000/asmintf.h"
#include "cpu/m68000/m68000.h"
#include "json.h"
#include "m68000_memory.h"
#include "machine/memory.h"
#include "report.h"
#include "runners.h"

namespace {

struct M68kState {
  uint32_t d[8] = {};
  uint32_t a[7] = {};
  uint32_t usp = 0, ssp = 0, sr = 0, pc = 0;
  uint32_t prefetch[2] = {};
  std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct M68kTest {
  std::string name;
  M68kState initial, final;
  int64_t length = -1;
  uint64_t vectors_read = 0;  // bit v: the vector v was fetched (0-63)
  bool took_exception(int v) const { return (vectors_read >> v) & 1; }
};

// What differed between the core's result and the data.
struct M68kDiff {
  uint32_t sr_xor = 0;      // bits of SR that differ
  uint32_t core_sr = 0;
  bool other = false;       // any register other than SR, or memory
  std::string text;         // first differences, for -v
};

bool m68k_get_u32(const JsonValue& obj, const char* key, uint32_t& out) {
  const JsonValue* v = obj.find(key);
  int64_t n = 0;
  if (!v || !v->get_int(0, 0xffffffffLL, n)) return false;
  out = static_cast<uint32_t>(n);
  return true;
}

bool m68k_parse_state(const JsonValue& obj, M68kState& s, std::string& error) {
  static const char* dn[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
  static const char* an[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
  if (!obj.is_object()) {
    error = "state is not an object";
    return false;
  }
  for (int i = 0; i < 8; ++i)
    if (!m68k_get_u32(obj, dn[i], s.d[i])) {
      error = std::string("missing or bad ") + dn[i];
      return false;
    }
  for (int i = 0; i < 7; ++i)
    if (!m68k_get_u32(obj, an[i], s.a[i])) {
      error = std::string("missing or bad ") + an[i];
      return false;
    }
  if (!m68k_get_u32(obj, "usp", s.usp) || !m68k_get_u32(obj, "ssp", s.ssp) || !m68k_get_u32(obj, "sr", s.sr) ||
      !m68k_get_u32(obj, "pc", s.pc)) {
    error = "missing or bad usp, ssp, sr or pc";
    return false;
  }
  const JsonValue* pf = obj.find("prefetch");
  if (!pf || !pf->is_array() || pf->items.size() != 2) {
    error = "missing or bad prefetch";
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    int64_t w = 0;
    if (!pf->items[i].get_int(0, 0xffff, w)) {
      error = "bad prefetch word";
      return false;
    }
    s.prefetch[i] = static_cast<uint32_t>(w);
  }
  const JsonValue* ram = obj.find("ram");
  if (!ram || !ram->is_array()) {
    error = "missing ram";
    return false;
  }
  for (const JsonValue& cell : ram->items) {
    int64_t addr = 0, value = 0;
    if (!cell.is_array() || cell.items.size() != 2 || !cell.items[0].get_int(0, 0xffffffffLL, addr) ||
        !cell.items[1].get_int(0, 255, value)) {
      error = "bad ram entry";
      return false;
    }
    s.ram.emplace_back(static_cast<uint32_t>(addr) & 0xffffff, static_cast<uint8_t>(value));
  }
  return true;
}

bool m68k_parse_test(const JsonValue& t, M68kTest& out, std::string& error) {
  if (!t.is_object()) {
    error = "test is not an object";
    return false;
  }
  const JsonValue* name = t.find("name");
  out.name = name && name->is_string() ? name->text : "?";
  const JsonValue* ini = t.find("initial");
  const JsonValue* fin = t.find("final");
  if (!ini || !fin) {
    error = "missing initial or final";
    return false;
  }
  if (!m68k_parse_state(*ini, out.initial, error) || !m68k_parse_state(*fin, out.final, error)) return false;
  const JsonValue* len = t.find("length");
  if (len) len->get_int(0, 1 << 20, out.length);
  // An exception shows as the word reads of a vector's two halves in a row.
  const JsonValue* tr = t.find("transactions");
  if (tr && tr->is_array()) {
    int64_t last_read = -1;
    for (const JsonValue& x : tr->items) {
      int64_t addr = -1;
      if (!x.is_array() || x.items.size() < 4 || !x.items[0].is_string() || x.items[0].text != "r" ||
          !x.items[3].get_int(0, 0xffffffffLL, addr)) {
        last_read = -1;
        continue;
      }
      addr &= 0xffffff;
      if (last_read >= 0 && addr == last_read + 2 && last_read % 4 == 0 && last_read < 256)
        out.vectors_read |= uint64_t{1} << (last_read / 4);
      last_read = addr;
    }
  }
  return true;
}

// --- Exclusions --------------------------------------------------------------
//
// The one place that names the behaviour this core defines differently from
// the real processor the data was recorded on. A failed test is counted in
// the first group whose rule explains it; everything else is a failure.

struct M68kTestView {
  const std::string& file;  // base name, e.g. "ABCD.json.gz"
  uint32_t opcode;
  const M68kTest& test;
  const M68kDiff& diff;
  uint32_t core_sr;         // the SR the core ended with
};

uint32_t m68k_ram_byte(const M68kState& s, uint32_t addr) {
  addr &= 0xffffff;
  for (const auto& [a, value] : s.ram)
    if (a == addr) return value;
  return 0;
}

bool m68k_file_is(const M68kTestView& v, const char* prefix) {
  return v.file.compare(0, std::strlen(prefix), prefix) == 0;
}
// The difference lies only in the given SR bits.
bool m68k_only_sr(const M68kTestView& v, uint32_t bits) { return !v.diff.other && (v.diff.sr_xor & ~bits) == 0; }

struct M68kExclusion {
  const char* name;
  const char* reason;
  bool (*applies)(const M68kTestView&);
};

const M68kExclusion m68k_exclusions[] = {
    // The core raises no address error: word and long accesses and jumps to
    // odd addresses go ahead unchanged.
    {"address error", "the core raises no address error: odd word and long accesses and jumps go ahead", [](const M68kTestView& v) { return v.test.took_exception(3); }},
    // The core never traces when T is set.
    {"trace", "the core does not trace when T is set", [](const M68kTestView& v) { return (v.test.initial.sr & 0x8000) != 0; }},
    // SR bits 14, 12 and 11 keep what was written (the real processor reads
    // them as 0), through MOVE/ANDI/EORI/ORI to SR and RTE.
    {"status-register bits kept", "SR bits 14, 12 and 11 keep what MOVE/ANDI/EORI/ORI to SR and RTE wrote",
     [](const M68kTestView& v) { return m68k_only_sr(v, 0x5800); }},
    // Flags the manual leaves undefined, fixed by the core: ABCD and SBCD
    // clear N and keep V.
    {"undefined flags: ABCD/SBCD N and V", "ABCD and SBCD clear N and keep V",
     [](const M68kTestView& v) { return (m68k_file_is(v, "ABCD") || m68k_file_is(v, "SBCD")) && m68k_only_sr(v, 0x0a); }},
    // CHK keeps Z, V and C, and N when it does not trap.
    {"undefined flags: CHK", "CHK keeps Z, V and C, and N when it does not trap",
     [](const M68kTestView& v) {
       return m68k_file_is(v, "CHK") && m68k_only_sr(v, v.test.took_exception(6) ? 0x07 : 0x0f);
     }},
    // DIVU/DIVS: after an overflow N and Z come from the quotient's low
    // word; a zero divide keeps all four flags.
    {"undefined flags: DIVU/DIVS", "after an overflow N and Z follow the quotient's low word; a zero divide keeps the flags",
     [](const M68kTestView& v) {
       if (!m68k_file_is(v, "DIV")) return false;
       if (v.test.took_exception(5)) return m68k_only_sr(v, 0x0f);
       return (v.core_sr & 0x02) && m68k_only_sr(v, 0x0c);
     }},
    // ASR by a count of the operand width or more shifts the sign bit out
    // last, so C and X are the sign (the data has them clear).
    {"ASR C and X for counts of the operand width or more", "the sign bit is shifted out last, so C and X are the sign",
     [](const M68kTestView& v) {
       if (!m68k_file_is(v, "ASR") || !(v.opcode & 0x20) || ((v.opcode >> 6) & 3) == 3) return false;
       const uint32_t count = v.test.initial.d[(v.opcode >> 9) & 7] & 63;
       const uint32_t width = 8u << ((v.opcode >> 6) & 3);
       return count >= width && m68k_only_sr(v, 0x11);
     }},
    // SBCD adjusts a low digit above 9 as well, so operands that are not
    // BCD give other results than the real processor's.
    {"SBCD of operands that are not BCD", "a low digit above 9 is adjusted as well",
     [](const M68kTestView& v) {
       if (!m68k_file_is(v, "SBCD")) return false;
       const M68kState& in = v.test.initial;
       const uint32_t rx = (v.opcode >> 9) & 7, ry = v.opcode & 7;
       uint32_t d, s;
       if (v.opcode & 8) {
         auto step = [](uint32_t r) { return r == 7 ? 2u : 1u; };
         auto areg = [&](uint32_t r) { return r == 7 ? ((in.sr & 0x2000) ? in.ssp : in.usp) : in.a[r]; };
         const uint32_t sa = areg(ry) - step(ry);
         const uint32_t da = (rx == ry ? sa : areg(rx)) - step(rx);
         s = m68k_ram_byte(in, sa);
         d = m68k_ram_byte(in, da);
       } else {
         d = in.d[rx] & 0xff;
         s = in.d[ry] & 0xff;
       }
       auto bcd = [](uint32_t b) { return (b & 0x0f) <= 9 && (b >> 4) <= 9; };
       return !bcd(d) || !bcd(s);
     }},
    // CHK with a negative register traps without reading the bound, so an
    // (An)+ or -(An) bound leaves An unchanged.
    {"CHK with a negative register and an (An)+ or -(An) bound", "the bound is not read, so An does not step",
     [](const M68kTestView& v) {
       const uint32_t mode = (v.opcode >> 3) & 7;
       return m68k_file_is(v, "CHK") && (mode == 3 || mode == 4) &&
              static_cast<int16_t>(v.test.initial.d[(v.opcode >> 9) & 7]) < 0;
     }},
    // UNLK A7 leaves A7 at its old value plus 4.
    {"UNLK A7", "A7 ends at its old value plus 4", [](const M68kTestView& v) { return v.opcode == 0x4e5f; }},
    // ASL by a count at least the operand width: V only when the operand's
    // bits are neither all zeros nor all ones.
    {"ASL V for counts of the operand width or more", "V only when the operand's bits are neither all zeros nor all ones",
     [](const M68kTestView& v) { return m68k_file_is(v, "ASL") && m68k_only_sr(v, 0x02); }},
    // Bcc/BRA/BSR with displacement byte 0xFF take a 32-bit displacement.
    {"Bcc/BSR with a 32-bit displacement", "displacement byte 0xFF takes a 32-bit displacement",
     [](const M68kTestView& v) { return (v.opcode & 0xf000) == 0x6000 && (v.opcode & 0xff) == 0xff; }},
    // BTST Dn,#imm has no handler: it takes the illegal-instruction exception.
    {"BTST Dn,#imm rejected", "BTST Dn,#imm takes the illegal-instruction exception",
     [](const M68kTestView& v) { return (v.opcode & 0xf1ff) == 0x013c; }},
};
constexpr size_t M68K_EXCLUSIONS = sizeof m68k_exclusions / sizeof m68k_exclusions[0];

// --- Running one test --------------------------------------------------------

void m68k_poke_word(uint32_t addr, uint32_t w) {
  memory_a24_write_byte(static_cast<int>(addr & 0xffffff), static_cast<int>((w >> 8) & 0xff));
  memory_a24_write_byte(static_cast<int>((addr + 1) & 0xffffff), static_cast<int>(w & 0xff));
}

void m68k_add_diff(M68kDiff& diff, const char* what, uint32_t want, uint32_t got) {
  if (diff.text.size() < 400) {
    char line[96];
    std::snprintf(line, sizeof line, " %s want %08" PRIX32 " got %08" PRIX32 ";", what, want, got);
    diff.text += line;
  }
}

// Runs one test; returns the cycles the core charged and fills `diff`.
int m68k_run_one(const M68kTest& t, M68kDiff& diff) {
  const M68kState& in = t.initial;
  m68k_poke_word(in.pc, in.prefetch[0]);
  m68k_poke_word(in.pc + 2, in.prefetch[1]);
  for (const auto& [addr, value] : in.ram) memory_a24_write_byte(static_cast<int>(addr), value);

  m68000_context c{};
  for (int i = 0; i < 8; ++i) c.d[i] = in.d[i];
  for (int i = 0; i < 7; ++i) c.a[i] = in.a[i];
  const bool super = in.sr & 0x2000;
  c.a[7] = super ? in.ssp : in.usp;
  c.usp = in.usp;
  c.isp = in.ssp;
  c.sr_high = (in.sr >> 8) & 0xff;
  c.ccr_flags = m68000_ccr_to_flags[in.sr & 0x1f].flags;
  c.x_flag = m68000_ccr_to_flags[in.sr & 0x1f].x;
  c.pc = in.pc;
  m68000_interface.import_context(&c);
  memory_a24_update_opbase(static_cast<int>(in.pc & 0xffffff));
  const int used = m68000_interface.execute(0);

  m68000_context r{};
  m68000_interface.export_context(&r);
  const M68kState& out = t.final;
  static const char* dn[8] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
  static const char* an[7] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6"};
  auto check = [&](const char* what, uint32_t want, uint32_t got) {
    if (want != got) {
      diff.other = true;
      m68k_add_diff(diff, what, want, got);
    }
  };
  for (int i = 0; i < 8; ++i) check(dn[i], out.d[i], r.d[i]);
  for (int i = 0; i < 7; ++i) check(an[i], out.a[i], r.a[i]);
  check("USP", out.usp, r.usp);
  check("SSP", out.ssp, r.isp);
  check("PC", out.pc & 0xffffff, r.pc & 0xffffff);
  const uint32_t sr = m68000_get_sr();
  diff.sr_xor = (out.sr ^ sr) & 0xffff;
  diff.core_sr = sr;
  if (diff.sr_xor) m68k_add_diff(diff, "SR", out.sr, sr);
  // The SR word of an exception frame counts as SR, not as memory.
  const bool frame = t.vectors_read != 0;
  const uint32_t frame_sr = out.ssp & 0xffffff;
  for (const auto& [addr, value] : out.ram) {
    const uint32_t got = static_cast<uint32_t>(memory_a24_read_byte(static_cast<int>(addr))) & 0xff;
    if (got != value && frame && (addr == frame_sr || addr == ((frame_sr + 1) & 0xffffff))) {
      diff.sr_xor |= (value ^ got) << (addr == frame_sr ? 8 : 0);
      m68k_add_diff(diff, "stacked SR byte", value, got);
    } else if (got != value) {
      char what[24];
      std::snprintf(what, sizeof what, "[%06" PRIX32 "]", addr);
      check(what, value, got);
    }
  }
  // Leave memory clean for the next test.
  for (const auto& [addr, value] : in.ram) memory_a24_write_byte(static_cast<int>(addr), 0);
  for (const auto& [addr, value] : out.ram) memory_a24_write_byte(static_cast<int>(addr), 0);
  for (uint32_t i = 0; i < 4; ++i) memory_a24_write_byte(static_cast<int>((in.pc + i) & 0xffffff), 0);
  return used;
}

std::string m68k_base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int cputest_run_m68000(const std::vector<std::string>& files, const CputestOptions& options) {
  if (!m68000_test_memory_start()) {
    std::fprintf(stderr, "68000: cannot build the flat memory map\n");
    return 2;
  }
  m68000_interface.reset(nullptr);

  std::vector<CputestExclusion> exclusions;
  for (const M68kExclusion& e : m68k_exclusions) exclusions.push_back({e.name, e.reason});
  CputestTally total;
  total.excluded.assign(M68K_EXCLUSIONS, 0);
  uint64_t total_cycles_match = 0, total_cycles_differ = 0;
  bool unreadable = false;
  for (const std::string& path : files) {
    JsonValue doc;
    std::string error;
    if (!json_read_file(path, doc, error)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      unreadable = true;
      continue;
    }
    if (!doc.is_array()) {
      std::fprintf(stderr, "%s: not an array of 68000 tests\n", path.c_str());
      unreadable = true;
      continue;
    }
    const std::string base = m68k_base_name(path);
    CputestTally tally;
    tally.excluded.assign(M68K_EXCLUSIONS, 0);
    uint64_t cycles_match = 0, cycles_differ = 0;
    bool bad_file = false;
    for (const JsonValue& item : doc.items) {
      M68kTest t;
      if (!m68k_parse_test(item, t, error)) {
        std::fprintf(stderr, "%s: test %s: %s\n", path.c_str(), t.name.c_str(), error.c_str());
        bad_file = true;
        break;
      }
      M68kDiff diff;
      const int used = m68k_run_one(t, diff);
      if (t.length >= 0) (used == t.length ? cycles_match : cycles_differ)++;
      if (!diff.other && !diff.sr_xor) {
        ++tally.passed;
        continue;
      }
      const M68kTestView view{base, t.initial.prefetch[0], t, diff, diff.core_sr};
      size_t g = 0;
      while (g < M68K_EXCLUSIONS && !m68k_exclusions[g].applies(view)) ++g;
      if (g < M68K_EXCLUSIONS) {
        ++tally.excluded[g];
        ++tally.excluded_tests;
        if (options.verbose)
          std::printf("  excluded (%s) %s:%s\n", m68k_exclusions[g].name, t.name.c_str(), diff.text.c_str());
        continue;
      }
      ++tally.failed;
      if (options.verbose || tally.failed <= 3) std::printf("  FAIL %s:%s\n", t.name.c_str(), diff.text.c_str());
    }
    if (bad_file) {
      unreadable = true;
      continue;
    }
    cputest_print_group(base, tally, exclusions);
    if (options.verbose)
      std::printf("  cycles: %" PRIu64 " as the data, %" PRIu64 " by the core's own timing\n", cycles_match,
                  cycles_differ);
    cputest_tally_add(total, tally);
    total_cycles_match += cycles_match;
    total_cycles_differ += cycles_differ;
  }
  // The core charges its own cycle table; counts that differ from the data
  // are reported, not failed.
  std::printf("68000 cycles: %" PRIu64 " as the data, %" PRIu64 " by the core's own timing\n", total_cycles_match,
              total_cycles_differ);
  const int result = cputest_print_total(total, exclusions);
  m68000_test_memory_stop();
  return unreadable ? 2 : result;
}
