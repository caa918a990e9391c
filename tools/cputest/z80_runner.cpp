// Z80 runner of velt-cputest: single-instruction tests through the real core
// on a flat 64 KB RAM with a port map that answers from each test's "ports",
// and the CP/M mode.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/z80/z80.h"
#include "driver.h"
#include "json.h"
#include "machine/memory.h"
#include "report.h"
#include "runners.h"

namespace {

// ---- A machine of one Z80 with 64 KB of RAM and every port mapped ----

uint8_t z80_ram[0x10000];

// Serves both for the transactions a test expects and for those the core made, so compare() can
// match them entry by entry. The port is the full 16-bit address.
struct PortEvent {
  unsigned port;
  unsigned value;
  char dir;  // 'r' or 'w'
};

std::vector<PortEvent> port_expected;  // the test's transactions
// Parallel to port_expected: true once a read has consumed that entry, so two reads of one port
// get its two values in turn.
std::vector<bool> port_used;
std::vector<PortEvent> port_seen;

// While set, these take over all port traffic and nothing is recorded. They are null for the
// single-instruction tests; the CP/M mode installs its own and clears them at its end.
int (*port_read_hook)(int port) = nullptr;
void (*port_write_hook)(int port, int data) = nullptr;

int cputest_port_r(int port) {
  if (port_read_hook) return port_read_hook(port);
  // The first unused read of this port answers; failing that, one of the
  // same low byte (the block inputs address the port with B decremented).
  // The transactions are compared afterwards, so no mismatch goes unseen.
  unsigned value = 0xff;
  // The full address is tried over the whole list before the low byte alone, so a loose match does
  // not take an entry while an exact one exists. Example: the test lists a read of 0x1234 and the
  // core asks for 0x1134; the first pass finds nothing, the second compares 0x34 with 0x34 and
  // answers. With no match at all the read gives 0xff and is still recorded.
  for (unsigned mask : {0xffffu, 0x00ffu}) {
    size_t i = 0;
    while (i < port_expected.size() && !(!port_used[i] && port_expected[i].dir == 'r' &&
                                         (port_expected[i].port & mask) == (static_cast<unsigned>(port) & mask)))
      ++i;
    if (i < port_expected.size()) {
      port_used[i] = true;
      value = port_expected[i].value;
      break;
    }
  }
  port_seen.push_back({static_cast<unsigned>(port), value, 'r'});
  return static_cast<int>(value);
}

// Writes are only recorded here; whether they were expected is decided in compare().
void cputest_port_w(int port, int data) {
  if (port_write_hook) {
    port_write_hook(port, data);
    return;
  }
  port_seen.push_back({static_cast<unsigned>(port), static_cast<unsigned>(data & 0xff), 'w'});
}

// One RAM range covers the whole address space and serves as both read and write map, so an
// instruction may write anywhere, even over its own opcode.
const MemoryMapEntry flat_map[] = {
    {0x0000, 0xffff, MEMORY_RAM},
    {MEMORY_MAP_END, 0, MEMORY_NOP},
};
const PortMapEntry port_read_map[] = {
    {0x0000, 0xffff, PortHandler(cputest_port_r)},
    {MEMORY_MAP_END, 0, nullptr},
};
const PortMapEntry port_write_map[] = {
    {0x0000, 0xffff, PortHandler(cputest_port_w)},
    {MEMORY_MAP_END, 0, nullptr},
};

// These live at file scope because Machine and the definitions point into them for as long as the
// core runs.
MachineDefinition flat_machine;
GameDefinition flat_game;
MachineState flat_state;
MachineState* saved_machine;

int cputest_ack(int) { return 0xff; }

// Builds the one-processor machine and makes it the current one. memory_build() takes no
// arguments, so the definition, Machine and the RAM base pointers are all set before it; the
// context switch and the reset follow once the memory exists. The tests give 16-bit port
// addresses, hence CPU_16BIT_PORT and port maps up to 0xffff. Each successful start is paired with
// flat_machine_stop().
bool flat_machine_start() {
  flat_machine = MachineDefinition{};
  flat_machine.cpu[0].type_and_flags = CPU_Z80 | CPU_16BIT_PORT;
  flat_machine.cpu[0].clock = 4000000;
  flat_machine.cpu[0].memory_region = 0;
  flat_machine.cpu[0].read_map = flat_map;
  flat_machine.cpu[0].write_map = flat_map;
  flat_machine.cpu[0].port_read_map = port_read_map;
  flat_machine.cpu[0].port_write_map = port_write_map;
  flat_machine.frame_rate = 60;
  flat_game = GameDefinition{};
  flat_game.name = "cputest";
  flat_game.machine = &flat_machine;
  flat_state = MachineState{};
  flat_state.memory_region[0] = z80_ram;
  flat_state.memory_region_length[0] = sizeof z80_ram;
  flat_state.game = &flat_game;
  flat_state.machine = &flat_machine;
  saved_machine = Machine;
  Machine = &flat_state;
  memory_ram_base = memory_rom_base = z80_ram;
  if (!memory_build()) {
    std::fprintf(stderr, "velt-cputest: the memory system could not be built\n");
    return false;
  }
  memory_switch_cpu_context(0);
  z80_reset(nullptr);
  z80_install_ack_callback(cputest_ack);
  return true;
}

// Tears the memory down while flat_state is still the current machine, then puts back the one
// found at the start.
void flat_machine_stop() {
  memory_teardown();
  Machine = saved_machine;
}

// ---- Test state ----

struct Z80TestState {
  // Every field is int64_t, whatever the register's width, so that read_state() can fill them all
  // through one kind of member pointer. The main registers are kept as single bytes, the alternate
  // set (af_ to hl_) as 16-bit pairs.
  int64_t pc = 0, sp = 0, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, h = 0, l = 0, i = 0, r = 0;
  int64_t ix = 0, iy = 0, af_ = 0, bc_ = 0, de_ = 0, hl_ = 0, im = 0, iff1 = 0, iff2 = 0;
  std::vector<std::pair<unsigned, unsigned>> ram;
};

// Walks a table of names, members and upper limits, so a new register needs only a new row. Each
// field must be present and lie in 0..max; an "im" of 3, for example, is refused. RAM cells are
// appended to s.ram, which must therefore be empty on entry.
bool read_state(const JsonValue& v, Z80TestState& s, std::string& error) {
  struct Field {
    const char* name;
    int64_t Z80TestState::*member;
    int64_t max;
  };
  static const Field fields[] = {
      {"pc", &Z80TestState::pc, 0xffff}, {"sp", &Z80TestState::sp, 0xffff}, {"a", &Z80TestState::a, 0xff},
      {"b", &Z80TestState::b, 0xff},     {"c", &Z80TestState::c, 0xff},     {"d", &Z80TestState::d, 0xff},
      {"e", &Z80TestState::e, 0xff},     {"f", &Z80TestState::f, 0xff},     {"h", &Z80TestState::h, 0xff},
      {"l", &Z80TestState::l, 0xff},     {"i", &Z80TestState::i, 0xff},     {"r", &Z80TestState::r, 0xff},
      {"ix", &Z80TestState::ix, 0xffff}, {"iy", &Z80TestState::iy, 0xffff}, {"af_", &Z80TestState::af_, 0xffff},
      {"bc_", &Z80TestState::bc_, 0xffff}, {"de_", &Z80TestState::de_, 0xffff},
      {"hl_", &Z80TestState::hl_, 0xffff}, {"im", &Z80TestState::im, 2},   {"iff1", &Z80TestState::iff1, 1},
      {"iff2", &Z80TestState::iff2, 1},
  };
  if (!v.is_object()) {
    error = "state is not an object";
    return false;
  }
  for (const Field& fd : fields) {
    const JsonValue* x = v.find(fd.name);
    if (x == nullptr || !x->get_int(0, fd.max, s.*fd.member)) {
      error = std::string("missing or bad register '") + fd.name + "'";
      return false;
    }
  }
  const JsonValue* ram = v.find("ram");
  if (ram == nullptr || !ram->is_array()) {
    error = "missing 'ram'";
    return false;
  }
  for (const JsonValue& cell : ram->items) {
    int64_t address = 0, value = 0;
    if (!cell.is_array() || cell.items.size() != 2 || !cell.items[0].get_int(0, 0xffff, address) ||
        !cell.items[1].get_int(0, 0xff, value)) {
      error = "bad 'ram' entry";
      return false;
    }
    s.ram.emplace_back(static_cast<unsigned>(address), static_cast<unsigned>(value));
  }
  return true;
}

bool read_ports(const JsonValue* v, std::vector<PortEvent>& out, std::string& error) {
  out.clear();
  // A test without "ports" is valid and expects no port traffic at all.
  if (v == nullptr) return true;
  if (!v->is_array()) {
    error = "bad 'ports'";
    return false;
  }
  for (const JsonValue& p : v->items) {
    int64_t port = 0, value = 0;
    if (!p.is_array() || p.items.size() != 3 || !p.items[0].get_int(0, 0xffff, port) ||
        !p.items[1].get_int(0, 0xff, value) || !p.items[2].is_string() ||
        (p.items[2].text != "r" && p.items[2].text != "w")) {
      error = "bad 'ports' entry";
      return false;
    }
    out.push_back({static_cast<unsigned>(port), static_cast<unsigned>(value), p.items[2].text[0]});
  }
  return true;
}

// ---- Exclusions: behaviour this core defines differently from the chip ----

enum Z80Exclusion {
  // These values index both z80_exclusions and the tally's excluded counts, so a new group goes at
  // the same place in both lists, ahead of EXCL_COUNT.
  EXCL_HALT_PC,
  EXCL_EI_FOLLOWER,
  EXCL_PREFIX_R,
  EXCL_REPEAT_R,
  EXCL_BIT_PV,
  EXCL_BLOCK_IO_FLAGS,
  EXCL_BLOCK_IO_PORT,
  EXCL_RETI_IFF1,
  EXCL_BIT_XY_LOAD,
  EXCL_COUNT,
};

const std::vector<CputestExclusion> z80_exclusions = {
    {"HALT's PC", "a halted core keeps PC on the HALT opcode; the chip's PC is past it"},
    {"EI follower", "EI with interrupts off runs the next instruction (a NOP here) within itself"},
    {"R after meaningless prefixes", "a prefix that changes nothing counts one more refresh (3 in all)"},
    {"repeat-instruction R", "a repeating block instruction cut by the slice counts the next step's refresh"},
    {"BIT P/V", "BIT leaves P/V clear; the chip copies Z into it"},
    {"block I/O flags", "INI/IND/OUTI/OUTD and repeats set only Z and N (F = 0x42 or 0x02)"},
    {"block I/O port", "INI/IND/INIR/INDR address the port with B decremented, OUTI/OUTD/OTIR/OTDR with B as it was"},
    {"RETI IFF1", "RETI leaves IFF1 as it was; the chip copies IFF2 into it"},
    {"DD/FD CB BIT register forms", "BIT b,(IX+d) with a register field also loads that register"},
};

// How the expectation of one test is adjusted for an exclusion group.
struct Z80Expectation {
  // The defaults are the strict comparison; exclusion_apply() only ever loosens or shifts it, and
  // several groups can be applied to one expectation in turn.
  Z80TestState state;
  std::vector<PortEvent> ports;
  // 0xd7 is 1101 0111 in binary: bits 5 (0x20) and 3 (0x08) are dropped even from the strict
  // comparison.
  uint8_t f_mask = 0xd7;      // bits 3 and 5 are defined differently throughout
  bool ignore_iff1 = false;
  int ignore_reg8 = -1;       // 0 B .. 7 A (6 none)
  bool port_low_byte_only = false;
};

bool key_is(const std::string& key, std::initializer_list<const char*> list) {
  for (const char* k : list)
    if (key == k) return true;
  return false;
}

// Reads two hex digits at pos, or gives -1 when the key is too short: hex_of("cb 47", 3) is 0x47.
int hex_of(const std::string& key, size_t pos) {
  if (pos + 2 > key.size()) return -1;
  return static_cast<int>(std::strtol(key.substr(pos, 2).c_str(), nullptr, 16));
}

// Applies group g to the expectation; false when the group does not apply.
bool exclusion_apply(int g, const std::string& key, const Z80TestState& initial, bool meaningless_prefix,
                     Z80Expectation& x) {
  // Matches keys such as "dd cb __ 47": eleven characters, with the opcode at position 9. For any
  // other key last is -1, which fails the range checks below.
  bool xycb = key.size() == 11 && key.compare(2, 7, " cb __ ") == 0;
  int last = xycb ? hex_of(key, 9) : -1;
  switch (g) {
    case EXCL_HALT_PC:
      if (!key_is(key, {"76", "dd 76", "fd 76"})) return false;
      // A final PC of 0x1001 becomes 0x1000; the mask wraps 0x0000 back to 0xffff.
      x.state.pc = (x.state.pc - 1) & 0xffff;
      return true;
    case EXCL_EI_FOLLOWER:
      // Applies only when the test starts with IFF1 clear. The expectation then moves past one
      // more one-byte instruction: PC and R each go up by one.
      if (!key_is(key, {"fb", "dd fb", "fd fb"}) || initial.iff1 != 0) return false;
      x.state.pc = (x.state.pc + 1) & 0xffff;
      // Only the low seven bits of R count and bit 7 stays: 0x7f becomes 0x00, 0xff becomes 0x80.
      x.state.r = (x.state.r & 0x80) | ((x.state.r + 1) & 0x7f);
      return true;
    case EXCL_PREFIX_R:
      if (!meaningless_prefix) return false;
      x.state.r = (x.state.r & 0x80) | ((x.state.r + 1) & 0x7f);
      return true;
    case EXCL_REPEAT_R:
      // An expected PC equal to the starting PC means that the instruction is to repeat. On its
      // last round PC has moved on and the group does not apply.
      if (!key_is(key, {"ed b0", "ed b1", "ed b2", "ed b3", "ed b8", "ed b9", "ed ba", "ed bb"}) ||
          x.state.pc != initial.pc)
        return false;
      x.state.r = (x.state.r & 0x80) | ((x.state.r + 1) & 0x7f);
      return true;
    case EXCL_BIT_PV: {
      // Takes the opcode from the plain "cb xx" form or from the indexed one. 0x40 to 0x7f are the
      // BIT instructions; clearing 0x04 then removes P/V from the comparison.
      int op = key.size() == 5 && key.compare(0, 3, "cb ") == 0 ? hex_of(key, 3) : last;
      if (op < 0x40 || op > 0x7f) return false;
      x.f_mask &= static_cast<uint8_t>(~0x04);
      return true;
    }
    case EXCL_BLOCK_IO_FLAGS:
      if (!key_is(key, {"ed a2", "ed a3", "ed aa", "ed ab", "ed b2", "ed b3", "ed ba", "ed bb"})) return false;
      // 0xd7 & 0x40 leaves 0x40, so Z is the only flag still compared.
      x.f_mask &= 0x40;
      return true;
    case EXCL_BLOCK_IO_PORT:
      if (!key_is(key, {"ed a2", "ed a3", "ed aa", "ed ab", "ed b2", "ed b3", "ed ba", "ed bb"})) return false;
      // The low byte of the port, the value, the direction and the order must still match.
      x.port_low_byte_only = true;
      return true;
    case EXCL_RETI_IFF1:
      if (!key_is(key, {"ed 4d", "ed 5d", "ed 6d", "ed 7d"})) return false;
      x.ignore_iff1 = true;
      return true;
    case EXCL_BIT_XY_LOAD:
      // The low three bits of the opcode name the register: 0x47 gives 7, which is A. The value 6
      // names no register, so such a test has nothing to relax.
      if (last < 0x40 || last > 0x7f || (last & 7) == 6) return false;
      x.ignore_reg8 = last & 7;
      return true;
    default:
      return false;
  }
}

// ---- Running and comparing ----

struct Z80Outcome {
  // What the core left behind, apart from RAM: that stays in z80_ram until the next run_test()
  // clears it, so compare() must be called before then.
  Z80Context ctx;
  std::vector<PortEvent> ports;
  bool meaningless_prefix = false;
};

// Returns the differences as text for the FAIL line; an empty string means a match. Callers use it
// both as a test and as a message.
std::string compare(const Z80Expectation& x, const Z80Outcome& o, const uint8_t* expected_ram) {
  const Z80TestState& s = x.state;
  const Z80Context& c = o.ctx;
  std::string diff;
  char buf[96];
  auto check = [&](const char* name, int64_t want, unsigned got) {
    if (static_cast<unsigned>(want) != got) {
      std::snprintf(buf, sizeof buf, " %s=%X(want %X)", name, got, static_cast<unsigned>(want));
      diff += buf;
    }
  };
  // Ordered like the register field of an opcode, so that ignore_reg8 can be compared with the
  // index directly. Slot 6 is a filler and is skipped.
  const int regs[8] = {c.bc.b.h, c.bc.b.l, c.de.b.h, c.de.b.l, c.hl.b.h, c.hl.b.l, -1, c.af.b.h};
  const int64_t want_regs[8] = {s.b, s.c, s.d, s.e, s.h, s.l, 0, s.a};
  const char* names[8] = {"b", "c", "d", "e", "h", "l", "", "a"};
  for (int n = 0; n < 8; ++n)
    if (n != 6 && n != x.ignore_reg8) check(names[n], want_regs[n], static_cast<unsigned>(regs[n]));
  check("f", s.f & x.f_mask, c.af.b.l & x.f_mask);
  check("pc", s.pc, c.pc.w);
  check("sp", s.sp, c.sp.w);
  check("ix", s.ix, c.ix.w);
  check("iy", s.iy, c.iy.w);
  check("af'", s.af_, c.af2.w);
  check("bc'", s.bc_, c.bc2.w);
  check("de'", s.de_, c.de2.w);
  check("hl'", s.hl_, c.hl2.w);
  check("i", s.i, c.i);
  // The core keeps R in two parts: the running count in r and bit 7 in r2. With r = 0x05 and r2 =
  // 0x80 the register reads 0x85.
  check("r", s.r, (c.r & 0x7fu) | (c.r2 & 0x80u));
  check("im", s.im, c.im);
  if (!x.ignore_iff1) check("iff1", s.iff1, c.iff1);
  check("iff2", s.iff2, c.iff2);
  // The block comparison settles the usual case quickly; the byte loop only finds the first
  // difference for the message.
  if (std::memcmp(expected_ram, z80_ram, sizeof z80_ram) != 0) {
    for (unsigned a = 0; a < sizeof z80_ram; ++a) {
      if (expected_ram[a] != z80_ram[a]) {
        std::snprintf(buf, sizeof buf, " ram[%04X]=%02X(want %02X)", a, z80_ram[a], expected_ram[a]);
        diff += buf;
        break;
      }
    }
  }
  // The order of transactions matters. With different counts the loop is not entered, so neither
  // list is read past its end.
  bool ports_ok = x.ports.size() == o.ports.size();
  for (size_t i = 0; ports_ok && i < x.ports.size(); ++i) {
    unsigned mask = x.port_low_byte_only ? 0xff : 0xffff;
    ports_ok = (x.ports[i].port & mask) == (o.ports[i].port & mask) && x.ports[i].value == o.ports[i].value &&
               x.ports[i].dir == o.ports[i].dir;
  }
  if (!ports_ok) {
    diff += " ports:";
    for (const PortEvent& p : o.ports) {
      std::snprintf(buf, sizeof buf, " %c%04X=%02X", p.dir, p.port, p.value);
      diff += buf;
    }
    diff += " want:";
    for (const PortEvent& p : x.ports) {
      std::snprintf(buf, sizeof buf, " %c%04X=%02X", p.dir, p.port, p.value);
      diff += buf;
    }
  }
  return diff;
}

// Loads one initial state, runs one instruction and takes a snapshot. RAM, the port lists and the
// registers are all set anew, so a test does not depend on the one before it.
Z80Outcome run_test(const Z80TestState& in, const std::vector<PortEvent>& ports) {
  std::memset(z80_ram, 0, sizeof z80_ram);
  for (const auto& cell : in.ram) z80_ram[cell.first] = static_cast<uint8_t>(cell.second);
  port_expected = ports;
  port_used.assign(ports.size(), false);
  port_seen.clear();

  Z80Context ctx;
  // Starts from the core's own context, so that any field not set below keeps a value the core
  // itself produced.
  z80_export_context(&ctx);
  ctx.pc.w = static_cast<uint16_t>(in.pc);
  ctx.sp.w = static_cast<uint16_t>(in.sp);
  ctx.af.w = static_cast<uint16_t>((in.a << 8) | in.f);
  ctx.bc.w = static_cast<uint16_t>((in.b << 8) | in.c);
  ctx.de.w = static_cast<uint16_t>((in.d << 8) | in.e);
  ctx.hl.w = static_cast<uint16_t>((in.h << 8) | in.l);
  ctx.ix.w = static_cast<uint16_t>(in.ix);
  ctx.iy.w = static_cast<uint16_t>(in.iy);
  ctx.af2.w = static_cast<uint16_t>(in.af_);
  ctx.bc2.w = static_cast<uint16_t>(in.bc_);
  ctx.de2.w = static_cast<uint16_t>(in.de_);
  ctx.hl2.w = static_cast<uint16_t>(in.hl_);
  ctx.i = static_cast<uint8_t>(in.i);
  ctx.r = static_cast<uint8_t>(in.r);
  // Bit 7 of R goes into r2 as well, since compare() reads it back from there.
  ctx.r2 = static_cast<uint8_t>(in.r & 0x80);
  ctx.im = static_cast<uint8_t>(in.im);
  ctx.iff1 = static_cast<uint8_t>(in.iff1);
  ctx.iff2 = static_cast<uint8_t>(in.iff2);
  // Clears what an earlier test may have left, such as the halted state after a HALT or owed
  // cycles, which would change what the next z80_execute() does.
  ctx.halt = 0;
  ctx.nmi_state = ctx.irq_state = 0;
  ctx.irq_max = 0;
  ctx.request_irq = ctx.service_irq = -1;
  ctx.owed_cycles = 0;
  ctx.nmi_nesting = 0;
  z80_import_context(&ctx);

  Z80Outcome out;
  // Read before the run because the instruction may overwrite its own first byte.
  uint8_t first = z80_ram[in.pc];
  // Asking for a single cycle stops the core after its first step, as no Z80 instruction takes
  // fewer than 4. A step of exactly 4 that began with 0xdd or 0xfd was the prefix alone.
  int ran = z80_execute(1);
  // A prefix that changes nothing is a 4-cycle step of its own; the byte
  // after it is the instruction the test measures.
  if (ran == 4 && (first == 0xdd || first == 0xfd)) {
    out.meaningless_prefix = true;
    z80_execute(1);
  }
  z80_export_context(&out.ctx);
  out.ports = port_seen;
  return out;
}

struct FileResult {
  CputestTally tally;
  // Kept apart from the failure count: false when the file or part of it could not be used, which
  // turns the exit code into 2.
  bool ok = true;
};

// Runs every test of one file and sorts each into passed, excluded or failed. failures_shown is
// passed by reference, so the limit on printed failures spans the whole run and not each file.
FileResult run_file(const std::string& path, const CputestOptions& options, long& failures_shown) {
  FileResult result;
  result.tally.excluded.assign(EXCL_COUNT, 0);
  JsonValue doc;
  std::string error;
  if (!json_read_file(path, doc, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    result.ok = false;
    return result;
  }
  if (!doc.is_object()) {
    std::fprintf(stderr, "%s: not a Z80 test file (expected an object of opcode groups)\n", path.c_str());
    result.ok = false;
    return result;
  }
  // Static to keep 64 KB off the stack; it is filled anew for each test.
  static uint8_t expected_ram[0x10000];
  for (const auto& group : doc.members) {
    const std::string& key = group.first;
    if (!group.second.is_array()) {
      std::fprintf(stderr, "%s: group '%s' is not a list\n", path.c_str(), key.c_str());
      result.ok = false;
      continue;
    }
    for (const JsonValue& test : group.second.items) {
      const JsonValue* name = test.find("name");
      std::string test_name = name && name->is_string() ? name->text : key;
      Z80TestState initial, final_state;
      std::vector<PortEvent> ports;
      const JsonValue* vi = test.find("initial");
      const JsonValue* vf = test.find("final");
      // A test that cannot be read counts as failed and marks the file as bad, but the tests after
      // it still run.
      if (vi == nullptr || vf == nullptr || !read_state(*vi, initial, error) ||
          !read_state(*vf, final_state, error) || !read_ports(test.find("ports"), ports, error)) {
        std::fprintf(stderr, "%s: test '%s': %s\n", path.c_str(), test_name.c_str(), error.c_str());
        result.ok = false;
        ++result.tally.failed;
        continue;
      }
      Z80Outcome out = run_test(initial, ports);

      // Zeros first, then the initial cells, then the final ones over them. A byte the test does
      // not list must therefore be unchanged, and a stray write anywhere in the 64 KB shows up.
      std::memset(expected_ram, 0, sizeof expected_ram);
      for (const auto& cell : initial.ram) expected_ram[cell.first] = static_cast<uint8_t>(cell.second);
      for (const auto& cell : final_state.ram) expected_ram[cell.first] = static_cast<uint8_t>(cell.second);

      Z80Expectation strict;
      strict.state = final_state;
      strict.ports = ports;
      std::string diff = compare(strict, out, expected_ram);
      if (diff.empty()) {
        ++result.tally.passed;
        continue;
      }
      // Relaxed by every group that applies; when that passes, the test is
      // counted in each group whose relaxation it needs (or the first one
      // when any single group would do).
      Z80Expectation relaxed = strict;
      std::vector<int> applied;
      // The changes add up in relaxed. A repeating "ed b2", for instance, collects the groups for
      // R, the block I/O flags and the block I/O port.
      for (int g = 0; g < EXCL_COUNT; ++g)
        if (exclusion_apply(g, key, initial, out.meaningless_prefix, relaxed)) applied.push_back(g);
      if (!applied.empty() && compare(relaxed, out, expected_ram).empty()) {
        bool counted = false;
        for (int g : applied) {
          // Rebuilds the expectation with all applied groups but g. If the flags and port groups
          // apply and only the flags differ, leaving out the flags group fails and counts it,
          // while leaving out the port group still matches and does not.
          Z80Expectation without = strict;
          for (int h : applied)
            if (h != g) exclusion_apply(h, key, initial, out.meaningless_prefix, without);
          if (!compare(without, out, expected_ram).empty()) {
            ++result.tally.excluded[static_cast<size_t>(g)];
            counted = true;
          }
        }
        if (!counted) ++result.tally.excluded[static_cast<size_t>(applied.front())];
        // Goes up once per test, so the group counts may add up to more than this number.
        ++result.tally.excluded_tests;
        continue;
      }
      // The printed differences come from the strict comparison, so they can include some that an
      // exclusion would have accepted.
      ++result.tally.failed;
      if (options.verbose || failures_shown < 20) {
        std::printf("FAIL %s [%s]:%s\n", test_name.c_str(), key.c_str(), diff.c_str());
        ++failures_shown;
      }
    }
  }
  return result;
}

}  // namespace

// Runs all files on one machine, printing a line per file and then the totals. An unreadable file
// does not stop the run: the totals still appear, and only the return value becomes 2.
int cputest_run_z80(const std::vector<std::string>& files, const CputestOptions& options) {
  if (!flat_machine_start()) return 2;
  CputestTally total;
  total.excluded.assign(EXCL_COUNT, 0);
  bool all_read = true;
  long failures_shown = 0;
  for (const std::string& file : files) {
    FileResult r = run_file(file, options, failures_shown);
    all_read = all_read && r.ok;
    std::string group = file;
    size_t slash = group.find_last_of('/');
    // Shortens "tests/z80/00.json" to "00.json" for the group line.
    if (slash != std::string::npos) group = group.substr(slash + 1);
    cputest_print_group(group, r.tally, z80_exclusions);
    cputest_tally_add(total, r.tally);
  }
  int result = cputest_print_total(total, z80_exclusions);
  flat_machine_stop();
  return all_read ? result : 2;
}

// ---- CP/M ----

namespace {

// Lies above the program area, which runs from 0x0100 up to this address. The OUT in the stub is
// what hands a BDOS call over to cpm_port_w().
constexpr unsigned cpm_bdos = 0xfe00;      // the BDOS stub: OUT (0xFF),A ; RET
constexpr uint8_t cpm_bdos_port = 0xff;
constexpr uint8_t cpm_exit_port = 0xfe;    // at 0x0000: a jump there ends the run

// Set by the port handler in the middle of a slice and polled by the loop in cputest_run_cpm().
bool cpm_done;
int64_t cpm_cycles_at_exit;
int cpm_slice;
// One flag per function number; the number is masked to 8 bits, so it stays within the array.
bool cpm_warned[256];

int cpm_port_r(int) { return 0xff; }

// Called from within z80_execute(), so the registers still hold the caller's arguments: the
// function number in C, the character or string address in DE. OUT (n),A puts A on the upper half
// of the port address, hence the masks to the low byte.
void cpm_port_w(int port, int) {
  if ((port & 0xff) == cpm_exit_port) {
    cpm_done = true;
    // Cycles of this slice up to the jump to 0x0000, without the marker OUT.
    cpm_cycles_at_exit = cpm_slice - z80_cycles_left - 11;
    // Leaves the core nothing to run, so the slice ends here and not in the memory after the exit
    // stub.
    z80_cycles_left = 0;
    return;
  }
  if ((port & 0xff) != cpm_bdos_port) return;
  unsigned function = z80_read_register(Z80_BC) & 0xff;
  unsigned de = z80_read_register(Z80_DE);
  if (function == 2) {
    std::putchar(static_cast<int>(de & 0xff));
  } else if (function == 9) {
    // n limits the output to 65536 bytes if memory holds no '$'; the address wraps from 0xffff to
    // 0x0000.
    for (unsigned n = 0, a = de; n < 0x10000; ++n, a = (a + 1) & 0xffff) {
      if (z80_ram[a] == '$') break;
      std::putchar(z80_ram[a]);
    }
  } else if (!cpm_warned[function]) {
    cpm_warned[function] = true;
    std::fprintf(stderr, "BDOS function %u is not supported\n", function);
  }
}

}  // namespace

int cputest_run_cpm(const std::string& program, const CputestOptions&) {
  FILE* f = std::fopen(program.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", program.c_str());
    return 2;
  }
  // One byte more than the program area holds (64768 + 1), so that reading more than 64768 bytes
  // reveals a file that is too large without asking for its size.
  std::vector<uint8_t> code(cpm_bdos - 0x100 + 1);
  size_t n = std::fread(code.data(), 1, code.size(), f);
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) {
    std::fprintf(stderr, "cannot read %s\n", program.c_str());
    return 2;
  }
  if (n > cpm_bdos - 0x100) {
    std::fprintf(stderr, "%s is too large for the program area (at most %u bytes)\n", program.c_str(),
                 cpm_bdos - 0x100);
    return 2;
  }
  if (n == 0) {
    std::fprintf(stderr, "%s is empty\n", program.c_str());
    return 2;
  }
  port_read_hook = cpm_port_r;
  port_write_hook = cpm_port_w;
  if (!flat_machine_start()) return 2;
  std::memset(z80_ram, 0, sizeof z80_ram);
  // The size check above keeps the copy below 0xfe00, so it cannot run into the BDOS stub.
  std::memcpy(z80_ram + 0x100, code.data(), n);
  const uint8_t exit_stub[] = {0xd3, cpm_exit_port};                           // OUT (0xFE),A
  // The address is stored low byte first, giving C3 00 FE. The word at 0x0006 thus reads 0xfe00,
  // which is where CP/M programs look for the top of their memory.
  const uint8_t bdos_jump[] = {0xc3, cpm_bdos & 0xff, cpm_bdos >> 8};          // JP bdos
  const uint8_t bdos_stub[] = {0xd3, cpm_bdos_port, 0xc9};                     // OUT (0xFF),A ; RET
  std::memcpy(z80_ram + 0x0000, exit_stub, sizeof exit_stub);
  std::memcpy(z80_ram + 0x0005, bdos_jump, sizeof bdos_jump);
  std::memcpy(z80_ram + cpm_bdos, bdos_stub, sizeof bdos_stub);
  z80_reset(nullptr);
  // The stack grows down from just below the stub: the first push writes 0xfdff and 0xfdfe.
  z80_write_sp(cpm_bdos);
  z80_write_pc(0x0100);
  cpm_done = false;
  int64_t total = 0;
  // Long runs go slice by slice. The loop has no other end than a jump to 0x0000, so a program
  // that does not make one keeps running.
  cpm_slice = 1000000;
  while (!cpm_done) total += z80_execute(cpm_slice);
  // The last slice was cut short but is counted in full, since its remaining cycles were set to
  // zero. It is replaced by the cycles up to the exit: 3000000 - 1000000 + 989 gives 2000989.
  total = total - cpm_slice + cpm_cycles_at_exit;
  std::fflush(stdout);
  std::printf("\n%lld T-states\n", static_cast<long long>(total));
  flat_machine_stop();
  port_read_hook = nullptr;
  port_write_hook = nullptr;
  return 0;
}
