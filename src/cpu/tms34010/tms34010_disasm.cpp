// TMS34010 disassembler: one instruction from its 16-bit words into one
// line of assembler text; words it does not recognise print as data.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cpu/tms34010/tms34010.h"

namespace {

// The working state of one call.
struct Decoder {
  // The opcode word followed by its operand words. No length is kept, so the caller has to provide
  // as many words as the longest form reads: five, for a move between two absolute addresses.
  const uint16_t* words;
  // Doubles as the index of the next operand word and as the instruction length in words.
  int consumed = 1;  // the opcode word
  // Bit address of the opcode word, so consecutive words lie 16 apart.
  uint32_t pc;
  uint32_t op;
  // Taken from opcode bit 4; it applies to both registers unless a call to reg names another file.
  char file;  // 'A' or 'B'
  char text[128] = {};
  // Index of the terminating zero in text, never above 127.
  size_t length = 0;

  // vsnprintf returns the length the piece would have had, not what fitted, so the sum is clamped:
  // at length 120 a piece of 10 stores 7 characters and length becomes 127, after which further
  // calls return at once.
  void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length >= sizeof text - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    if (n > 0) length = std::min(sizeof text - 1, length + static_cast<size_t>(n));
  }
  void mnemonic(const char* name) { append("%-7s", name); }
  void one_register(const char* name) {
    mnemonic(name);
    reg(rd());
  }

  // Each call moves on one word, so operands have to be fetched in the order in which they follow
  // the opcode.
  uint32_t word() { return words[consumed++]; }
  // The low half comes first: 5678h then 1234h gives 12345678h. The two fetches are separate
  // statements because the operands of | have no fixed evaluation order.
  uint32_t long_word() {
    const uint32_t low = word();
    return low | (word() << 16);
  }

  int rd() const { return static_cast<int>(op & 15); }
  int rs() const { return static_cast<int>((op >> 5) & 15); }
  int k() const { return static_cast<int>((op >> 5) & 31); }
  char f() const { return (op & 0x200) ? '1' : '0'; }

  // Number 15 is the stack pointer in both files, so it prints without a file letter.
  void reg(int n, char in_file) {
    if (n == 15)
      append("SP");
    else
      append("%c%d", in_file, n);
  }
  void reg(int n) { reg(n, file); }
  void comma() { append(","); }
  void hex(uint32_t v) { append("%Xh", v); }
  void address() { append("@%Xh", long_word()); }
  void field_suffix() { append(",%c", f()); }

  // Bits 8 to 11 pick the condition. The texts are two characters wide, blank for condition 0,
  // which keeps the target column fixed.
  void tms34010_condition_text() {
    static const char* const texts[16] = {"  ", "P ", "LS", "HI", "LT", "GE", "LE", "GT",
                                          "C ", "NC", "EQ", "NE", "V ", "NV", "N ", "NN"};
    append("%s", texts[(op >> 8) & 15]);
  }

  // MMTM lists bit 15 as register 0; MMFM bit 0.
  void tms34010_register_list(bool store) {
    // The mask is the word after the opcode. C000h in a store and 0003h in a load both list
    // registers 0 and 1.
    const uint32_t mask = word();
    for (int n = 0; n < 16; ++n) {
      const uint32_t bit = store ? (0x8000u >> n) : (1u << n);
      if (!(mask & bit)) continue;
      comma();
      reg(n);
    }
  }
};

// Target of a signed word displacement, counted from the end of a two-word instruction. With pc
// 1000h, displacement FFFEh is -2 words: 1000h + 20h - 20h = 1000h. Unsigned arithmetic lets a
// negative step wrap to the right address.
uint32_t relative16(const Decoder& d, uint32_t displacement) {
  return d.pc + 32 + 16 * static_cast<uint32_t>(static_cast<int16_t>(displacement));
}

// Opcodes 0x0000-0x03FF: one register, or no operand at all.
bool decode_register_or_none(Decoder& d, uint32_t key) {
  // The key has the low five bits cleared, so one label stands for 32 opcodes: 0393h gives key
  // 0380h, register 3 and file B, printed as ABS with B3.
  switch (key) {
    case 0x0020: d.one_register("REV"); return true;
    case 0x0100: d.mnemonic("EMU"); return true;
    case 0x0120: d.one_register("EXGPC"); return true;
    case 0x0140: d.one_register("GETPC"); return true;
    case 0x0160: d.one_register("JUMP"); return true;
    case 0x0180: d.one_register("GETST"); return true;
    case 0x01a0: d.one_register("PUTST"); return true;
    case 0x01c0: d.mnemonic("POPST"); return true;
    case 0x01e0: d.mnemonic("PUSHST"); return true;
    case 0x0300: d.mnemonic("NOP"); return true;
    case 0x0320: d.mnemonic("CLRC"); return true;
    case 0x0340:
      d.mnemonic("MOVB");
      d.address();
      d.comma();
      d.address();
      return true;
    case 0x0360: d.mnemonic("DINT"); return true;
    case 0x0380: d.one_register("ABS"); return true;
    case 0x03a0: d.one_register("NEG"); return true;
    case 0x03c0: d.one_register("NEGB"); return true;
    case 0x03e0: d.one_register("NOT"); return true;
    default: return false;
  }
}

// Opcodes 0x0500-0x07FF: field size and extension, and the moves to and
// from absolute addresses; bit 9 picks field 0 or 1.
bool decode_field_absolute(Decoder& d, uint32_t key) {
  switch (key) {
    case 0x0500:
    case 0x0700:
      d.one_register("SEXT");
      d.field_suffix();
      return true;
    case 0x0520:
    case 0x0720:
      d.one_register("ZEXT");
      d.field_suffix();
      return true;
    // Bit 5 is the extension flag and bit 9 the field number, which makes four keys for one
    // instruction.
    case 0x0540:
    case 0x0560:
    case 0x0740:
    case 0x0760: {
      // A size of 32 does not fit in five bits and is stored as 0; it prints as 20h.
      const uint32_t size = d.op & 31;
      d.mnemonic("SETF");
      d.append("%Xh,%X,%c", size ? size : 32, (d.op >> 5) & 1, d.f());
      return true;
    }
    case 0x0580:
    case 0x0780:
      d.one_register("MOVE");
      d.comma();
      d.address();
      d.field_suffix();
      return true;
    case 0x05a0:
    case 0x07a0:
      d.mnemonic("MOVE");
      d.address();
      d.comma();
      d.reg(d.rd());
      d.field_suffix();
      return true;
    case 0x05c0:
    case 0x07c0:
      d.mnemonic("MOVE");
      d.address();
      d.comma();
      d.address();
      d.field_suffix();
      return true;
    // For MOVB bit 9 gives the direction, not a field: 05E0h stores the register, 07E0h loads it.
    // No field suffix follows.
    case 0x05e0:
      d.one_register("MOVB");
      d.comma();
      d.address();
      return true;
    case 0x07e0:
      d.mnemonic("MOVB");
      d.address();
      d.comma();
      d.reg(d.rd());
      return true;
    default: return false;
  }
}

// Opcodes 0x0900-0x09BF: traps, subroutine returns and the register-list moves.
bool decode_trap_and_return(Decoder& d, uint32_t key) {
  switch (key) {
    case 0x0900:
      d.mnemonic("TRAP");
      d.hex(d.op & 31);
      return true;
    case 0x0920: d.one_register("CALL"); return true;
    case 0x0940: d.mnemonic("RETI"); return true;
    case 0x0960:
      d.mnemonic("RETS");
      if (d.op & 31) d.hex(d.op & 31);
      return true;
    case 0x0980:
      d.one_register("MMTM");
      d.tms34010_register_list(true);
      return true;
    case 0x09a0:
      d.one_register("MMFM");
      d.tms34010_register_list(false);
      return true;
    default: return false;
  }
}

// Opcodes 0x09C0-0x0D1F: an immediate word or long word into a register;
// the compare, AND and subtract forms store it complemented.
bool decode_immediate(Decoder& d, uint32_t key) {
  struct Immediate {
    uint32_t key;
    const char* name;
    bool is_long;
    bool complement;
  };
  static constexpr Immediate immediates[] = {
      {0x09c0, "MOVI", false, false}, {0x09e0, "MOVI", true, false}, {0x0b00, "ADDI", false, false},
      {0x0b20, "ADDI", true, false},  {0x0b40, "CMPI", false, true}, {0x0b60, "CMPI", true, true},
      {0x0b80, "ANDI", true, true},   {0x0ba0, "ORI", true, false},  {0x0bc0, "XORI", true, false},
      {0x0be0, "SUBI", false, true},  {0x0d00, "SUBI", true, true},
  };
  for (const Immediate& i : immediates) {
    if (i.key != key) continue;
    d.mnemonic(i.name);
    uint32_t v = i.is_long ? d.long_word() : d.word();
    // The complement of a word also sets the upper 16 bits, so the short form is masked: stored
    // FFFAh prints as 5h.
    if (i.complement) v = i.is_long ? ~v : (~v & 0xffff);
    d.hex(v);
    d.comma();
    d.reg(d.rd());
    return true;
  }
  return false;
}

// Opcodes 0x0D20-0x0DFF: calls, decrement-and-jump and the interrupt and
// carry switches.
bool decode_call_and_decrement(Decoder& d, uint32_t key) {
  switch (key) {
    case 0x0d20:
      d.mnemonic("CALLR");
      d.hex(relative16(d, d.word()));
      return true;
    case 0x0d40:
      d.mnemonic("CALLA");
      d.hex(d.long_word());
      return true;
    case 0x0d60: d.mnemonic("EINT"); return true;
    case 0x0d80:
    case 0x0da0:
    case 0x0dc0:
      d.one_register(key == 0x0d80 ? "DSJ" : key == 0x0da0 ? "DSJEQ" : "DSJNE");
      d.comma();
      d.hex(relative16(d, d.word()));
      return true;
    case 0x0de0: d.mnemonic("SETC"); return true;
    default: return false;
  }
}

// Opcodes 0x0F00-0x0FFF and 0xDF00-0xDFFF: the graphics words, which take
// their operands from the I/O registers.
bool decode_graphics(Decoder& d, uint32_t key) {
  switch (key) {
    case 0x0f00: d.append("PIXBLT L,L"); return true;
    case 0x0f20: d.append("PIXBLT L,XY"); return true;
    case 0x0f40: d.append("PIXBLT XY,L"); return true;
    case 0x0f60: d.append("PIXBLT XY,XY"); return true;
    case 0x0f80: d.append("PIXBLT B,L"); return true;
    case 0x0fa0: d.append("PIXBLT B,XY"); return true;
    case 0x0fc0: d.append("FILL   L"); return true;
    case 0x0fe0: d.append("FILL   XY"); return true;
    case 0xdf00: d.append("LINE   0"); return true;
    case 0xdf80: d.append("LINE   1"); return true;
    default: return false;
  }
}

// Opcodes 0xD400-0xD7FF: the move from an absolute address through a
// post-incremented register, and the field-size exchange.
bool decode_field_register(Decoder& d, uint32_t key) {
  switch (key) {
    case 0xd400:
    case 0xd600:
      d.mnemonic("MOVE");
      d.address();
      d.append(",*");
      d.reg(d.rd());
      d.append("+");
      d.field_suffix();
      return true;
    case 0xd500:
    case 0xd700:
      d.one_register("EXGF");
      d.field_suffix();
      return true;
    default: return false;
  }
}

// Opcodes 0x0000-0x0FFF and 0xD400-0xDFFF, by opcode AND 0xFFE0.
bool decode_single(Decoder& d) {
  const uint32_t key = d.op & 0xffe0;
  // The first decoder that knows the key ends the chain. One that returns false has neither
  // written text nor consumed a word, so the next one starts from an unchanged state.
  return decode_register_or_none(d, key) || decode_field_absolute(d, key) || decode_trap_and_return(d, key) ||
         decode_immediate(d, key) || decode_call_and_decrement(d, key) || decode_graphics(d, key) ||
         decode_field_register(d, key);
}

// Opcodes 0x1000-0x3FFF, by opcode AND 0xFC00.
bool decode_constant(Decoder& d) {
  const uint32_t k = static_cast<uint32_t>(d.k());
  // For the add, subtract and move forms a stored 0 means 32; the shifts below use the raw k.
  const uint32_t k_or_32 = k ? k : 32;
  auto with = [&d](const char* name, uint32_t value) {
    d.mnemonic(name);
    d.hex(value);
    d.comma();
    d.reg(d.rd());
  };
  switch (d.op & 0xfc00) {
    case 0x1000:
    case 0x1400:
      if (k == 1) {
        d.mnemonic((d.op & 0xfc00) == 0x1000 ? "INC" : "DEC");
        d.reg(d.rd());
      } else {
        with((d.op & 0xfc00) == 0x1000 ? "ADDK" : "SUBK", k_or_32);
      }
      return true;
    case 0x1800: with("MOVK", k_or_32); return true;
    // The bit number is stored complemented: k of 31 names bit 0.
    case 0x1c00: with("BTST", 31 - k); return true;
    case 0x2000: with("SLA", k); return true;
    case 0x2400: with("SLL", k); return true;
    // Right shifts store 32 minus the count, so k of 28 prints as 4h.
    case 0x2800: with("SRA", 32 - k); return true;
    case 0x2c00: with("SRL", 32 - k); return true;
    case 0x3000: with("RL", k); return true;
    case 0x3800:
    case 0x3c00: {
      d.mnemonic("DSJS");
      d.reg(d.rd());
      d.comma();
      // k is an unsigned distance in words from the end of this one-word instruction; bit 10 gives
      // the direction. With pc 100h, k 2 and bit 10 set the target is 110h - 20h = F0h.
      const uint32_t step = 16 * k;
      d.hex((d.op & 0x0400) ? d.pc + 16 - step : d.pc + 16 + step);
      return true;
    }
    default: return false;
  }
}

// Register-to-register forms, by opcode AND 0xFE00.
bool decode_two_registers(Decoder& d) {
  struct Row {
    uint32_t key;
    const char* name;
  };
  static constexpr Row rows[] = {
      {0x4000, "ADD"},   {0x4200, "ADDC"},  {0x4400, "SUB"},   {0x4600, "SUBB"}, {0x4800, "CMP"},   {0x4a00, "BTST"},
      {0x4c00, "MOVE"},  {0x4e00, "MOVE"},  {0x5000, "AND"},   {0x5200, "ANDN"}, {0x5400, "OR"},    {0x5600, "XOR"},
      {0x5800, "DIVS"},  {0x5a00, "DIVU"},  {0x5c00, "MPYS"},  {0x5e00, "MPYU"}, {0x6000, "SLA"},   {0x6200, "SLL"},
      {0x6400, "SRA"},   {0x6600, "SRL"},   {0x6800, "RL"},    {0x6a00, "LMO"},  {0x6c00, "MODS"},  {0x6e00, "MODU"},
      {0xe000, "ADDXY"}, {0xe200, "SUBXY"}, {0xe400, "CMPXY"}, {0xe600, "CPW"},  {0xe800, "CVXYL"}, {0xec00, "MOVX"},
      {0xee00, "MOVY"},  {0xf600, "DRAV"},
  };
  const uint32_t key = d.op & 0xfe00;
  for (const Row& r : rows) {
    if (r.key != key) continue;
    // XOR of a register with itself prints as CLR: 5663h is CLR with A3.
    if (key == 0x5600 && d.rs() == d.rd()) {
      d.mnemonic("CLR");
      d.reg(d.rd());
      return true;
    }
    d.mnemonic(r.name);
    d.reg(d.rs());
    d.comma();
    // 4E00h moves between the files: the file bit describes the source and the destination is in
    // the other one, so 4E22h prints A1,B2.
    d.reg(d.rd(), key == 0x4e00 ? (d.file == 'A' ? 'B' : 'A') : d.file);
    return true;
  }
  return false;
}

// Memory and pixel moves, by opcode AND 0xFE00.
bool decode_memory_move(Decoder& d) {
  enum Mode { REG, IND, POSTINC, PREDEC, DISP, XY };
  struct Row {
    uint32_t key;
    const char* name;
    Mode source, destination;
    // True when bit 9 selects the field; false when it is part of the key.
    bool field;
  };
  static constexpr Row rows[] = {
      {0x8000, "MOVE", REG, IND, true},      {0x8400, "MOVE", IND, REG, true},
      {0x8800, "MOVE", IND, IND, true},      {0x8c00, "MOVB", REG, IND, false},
      {0x8e00, "MOVB", IND, REG, false},     {0x9000, "MOVE", REG, POSTINC, true},
      {0x9400, "MOVE", POSTINC, REG, true},  {0x9800, "MOVE", POSTINC, POSTINC, true},
      {0x9c00, "MOVB", IND, IND, false},     {0xa000, "MOVE", REG, PREDEC, true},
      {0xa400, "MOVE", PREDEC, REG, true},   {0xa800, "MOVE", PREDEC, PREDEC, true},
      {0xac00, "MOVB", REG, DISP, false},    {0xae00, "MOVB", DISP, REG, false},
      {0xb000, "MOVE", REG, DISP, true},     {0xb400, "MOVE", DISP, REG, true},
      {0xb800, "MOVE", DISP, DISP, true},    {0xbc00, "MOVB", DISP, DISP, false},
      {0xd000, "MOVE", DISP, POSTINC, true}, {0xf000, "PIXT", REG, XY, false},
      {0xf200, "PIXT", XY, REG, false},      {0xf400, "PIXT", XY, XY, false},
      {0xf800, "PIXT", REG, IND, false},     {0xfa00, "PIXT", IND, REG, false},
      {0xfc00, "PIXT", IND, IND, false},
  };
  uint32_t key = d.op & 0xfe00;
  for (const Row& r : rows) {
    // The field forms come in pairs that differ in the F bit.
    if (r.key != (r.field ? key & ~0x200u : key)) continue;
    // A displacement word is fetched while its operand is printed, so the source must be handled
    // before the destination to match the word order.
    auto operand = [&d](Mode m, int n) {
      if (m == REG) {
        d.reg(n);
        return;
      }
      d.append(m == PREDEC ? "-*" : "*");
      d.reg(n);
      if (m == POSTINC) d.append("+");
      if (m == DISP) d.append("(%Xh)", d.word());
      if (m == XY) d.append(",XY");
    };
    d.mnemonic(r.name);
    operand(r.source, d.rs());
    d.comma();
    operand(r.destination, d.rd());
    if (r.field) d.field_suffix();
    return true;
  }
  return false;
}

// Conditional jumps. The low byte selects the form: 00h takes a displacement word, 80h an absolute
// long address, and other values are signed word counts from the end of the opcode. CA05h at pc
// 1000h is JREQ to 1010h + 50h = 1060h.
bool decode_jump(Decoder& d) {
  if ((d.op & 0xf000) != 0xc000) return false;
  const uint32_t disp = d.op & 0xff;
  d.append(disp == 0x80 ? "JA" : "JR");
  d.tms34010_condition_text();
  d.append("   ");
  if (disp == 0x00)
    d.hex(relative16(d, d.word()));
  else if (disp == 0x80)
    d.hex(d.long_word());
  else
    d.hex(d.pc + 16 + 16 * static_cast<uint32_t>(static_cast<int8_t>(disp)));
  return true;
}

}  // namespace

// Returns the instruction length in bits, so adding it to pc gives the next instruction. out may
// be null when just the length is wanted; a short buffer gets truncated, terminated text.
int tms34010_disassemble(const uint16_t* words, char* out, size_t out_size, uint32_t pc) {
  Decoder d{.words = words, .pc = pc, .op = words[0], .file = (words[0] & 0x10) ? 'B' : 'A'};
  bool known;
  // The ranges matter: D000h to D3FFh must reach the memory moves, while D400h to DFFFh are keyed
  // by the finer FFE0h mask.
  if (d.op < 0x1000 || (d.op >= 0xd400 && d.op < 0xe000))
    known = decode_single(d);
  else if (d.op < 0x4000)
    known = decode_constant(d);
  else
    known = decode_two_registers(d) || decode_memory_move(d) || decode_jump(d);
  if (!known) {
    // Starting over puts consumed back to 1, so an unknown word counts for 16 bits and decoding
    // can continue right after it.
    d = Decoder{.words = words, .pc = pc, .op = words[0], .file = 'A'};
    d.mnemonic("DW");
    d.append("%04Xh", d.op);
  }
  if (out && out_size > 0) std::snprintf(out, out_size, "%s", d.text);
  return 16 * d.consumed;
}
