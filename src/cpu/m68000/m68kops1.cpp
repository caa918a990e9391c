// 68000 handlers of opcode lines 1-3: MOVE.B, MOVE.W, MOVE.L, MOVEA.W, MOVEA.L.
#include "cpu/m68000/m68kops.h"

namespace m68k {
namespace {

// decode_move picks a handler built for one size, source mode and destination mode, or nullptr.
// op_move reads the source completely before it resolves the destination, because the extension
// words of both follow each other in one instruction stream. op_movea sign-extends the value into
// the whole address register and leaves the flags alone.
template <int S, int SM, int DM>
bool op_move(uint32_t op) {
  const uint32_t v = read_src<SM, S>(op & 7);
  logic_flags<S>(v);
  write_dst<DM, S>((op >> 9) & 7, v);
  charge(4 + ea_cycles(SM, S) + ea_cycles(DM, S));
  return is_mem(SM) || is_mem(DM);
}

template <int S, int SM>
bool op_movea(uint32_t op) {
  const uint32_t v = read_src<SM, S>(op & 7);
  R.a[(op >> 9) & 7] = sext<S>(v);
  charge(4 + ea_cycles(SM, S));
  return is_mem(SM);
}

constexpr bool move_dst_ok(int m) { return data_alterable(m); }

}  // namespace

m68000_handler decode_move(uint32_t op) {
  // The size codes run byte, long, word: 0x2000 gives index 2 and so 4 bytes.
  static constexpr int sizes[4] = {0, 1, 4, 2};
  const int size = sizes[(op >> 12) & 3];
  const int dmode = (op >> 6) & 7;
  return by_int<5>(size, [&](auto S) -> m68000_handler {
    if constexpr (S == 0 || S == 3) return nullptr;
    else {
      const int sm = decode_mode((op >> 3) & 7, op & 7, S);
      if (dmode == 1) {
        if constexpr (S == 1) return nullptr;
        else
          return by_mode(sm, [&](auto SM) -> m68000_handler {
            if constexpr (a7_variant(SM)) return nullptr;
            else return op_movea<S, SM>;
          });
      }
      // The destination field is laid out the other way round from the source: mode in bits 6-8,
      // register in bits 9-11.
      const int dm = decode_mode(dmode, (op >> 9) & 7, S);
      return by_mode(sm, [&](auto SM) {
        return by_mode(dm, [&](auto DM) -> m68000_handler {
          if constexpr (!size_ok(SM, S) || !size_ok(DM, S) || !move_dst_ok(DM)) return nullptr;
          else return op_move<S, SM, DM>;
        });
      });
    }
  });
}

}  // namespace m68k
