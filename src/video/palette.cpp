#include "video/palette.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "driver.h"
#include "machine/lifecycle.h"
#include "osd.h"
#include "ui/ui.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
static_assert(sizeof(Rgb) == 3, "triples are handed to the host as bytes");

enum Regime {
  REGIME_NONE,
  REGIME_16BIT,     // pens computed from the RGB
  REGIME_DIRECT,    // one host pen per colour
  REGIME_STATIC,    // merged once into at most 256 pens
  REGIME_DYNAMIC,   // 254 pens shared at run time
};

constexpr int DYNAMIC_SLOTS = 254;   // slots 0 .. 253; 254 is the cubes' empty mark
constexpr uint8_t CUBE_EMPTY = 254;
constexpr uint8_t CHANGED = 0x80;    // previous flag: RGB changed, pen to reallocate

// The palette of the running machine; palette_alloc fills it, palette_free
// starts it afresh.
struct PaletteState {
  Regime regime = REGIME_NONE;
  uint32_t color_count = 0;
  uint32_t lookup_length = 0;
  bool display_16bit = false;

  std::vector<Rgb> shadow_palette;
  std::vector<uint16_t> pen_of_color;
  std::vector<uint16_t> game_color_table;
  std::vector<uint16_t> lookup_storage;   // Machine->color_lookup
  std::vector<uint16_t> host_pens;
  std::vector<uint16_t> pens_storage;     // Machine->pens

  // Only with VIDEO_MODIFIES_PALETTE and more than 254 colours.
  std::vector<uint8_t> usage_storage;     // color_usage_flags
  std::vector<uint8_t> previous_usage_flags;
  std::vector<uint8_t> remapped_flags;
  std::vector<uint8_t> pending_flags;
  std::vector<Rgb> pending_palette;
  std::vector<int32_t> color_use_counts;
  // What lets an update look at the colours that changed alone: whether
  // any pending flag or remapped flag may be set, how many use counts are
  // not zero, and the colours whose usage flag differs from the previous
  // one (found by each update).
  bool pending_any = false;
  bool remapped_any = false;
  uint32_t counted_colors = 0;
  std::vector<uint32_t> changed_colors;

  // The host palette (its first entries) and, in the dynamic regime, how
  // many colours hold each of its slots.
  std::array<Rgb, 256> reduced_palette{};
  std::array<uint16_t, 256> pen_use_count{};
  // The dynamic regime's search cubes: the slot of an RGB at 6, 5, 4, 3 and
  // 2 bits per component. Work tables, rebuilt wherever a search needs them.
  std::vector<uint8_t> cube_exact, cube_32, cube_16, cube_8, cube_4;

  // The module's part of the interface (palette.h).
  uint8_t* usage_flags = nullptr;
  int transparency_color = -1;
  uint16_t transparency_pen = 0;
};
PaletteState state;

}  // namespace

uint8_t* const& color_usage_flags = state.usage_flags;
int& transparency_color = state.transparency_color;
uint16_t& transparency_pen = state.transparency_pen;

namespace {

int exact_index(Rgb c) { return (c.r >> 2) * 4096 + (c.g >> 2) * 64 + (c.b >> 2); }
int index_32(Rgb c) { return (c.r >> 3) * 1024 + (c.g >> 3) * 32 + (c.b >> 3); }
int index_16(Rgb c) { return (c.r >> 4) * 256 + (c.g >> 4) * 16 + (c.b >> 4); }
int index_8(Rgb c) { return (c.r >> 5) * 64 + (c.g >> 5) * 8 + (c.b >> 5); }
int index_4(Rgb c) { return (c.r >> 6) * 16 + (c.g >> 6) * 4 + (c.b >> 6); }

bool has_usage_flags() { return !state.usage_storage.empty(); }

const MachineDefinition* machine_definition() {
  return (Machine && Machine->machine) ? Machine->machine : nullptr;
}

uint32_t screen_flags() {
  const MachineDefinition* m = machine_definition();
  return m ? m->screen_flags : 0;
}

// Regime 1: the host pen index of a colour.
int pen_index(Rgb c) {
  if (state.display_16bit) return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
  return (c.r & 0xe0) | (c.g >> 5) << 2 | (c.b >> 6);
}
uint16_t computed_pen(Rgb c) { return state.host_pens[pen_index(c)]; }

void modify_pen(uint16_t pen, Rgb c) { osd_modify_pen(pen, c.r, c.g, c.b); }

void remap_color_table() {
  for (uint32_t i = 0; i < state.lookup_length; ++i)
    state.lookup_storage[i] = state.pens_storage[state.game_color_table[i]];
}

void release_all() {
  state = PaletteState{};
  if (Machine) {
    Machine->pens = nullptr;
    Machine->color_lookup = nullptr;
  }
}

void cube_set_all(Rgb c, uint8_t slot) {
  state.cube_exact[exact_index(c)] = slot;
  state.cube_32[index_32(c)] = slot;
  state.cube_16[index_16(c)] = slot;
  state.cube_8[index_8(c)] = slot;
  state.cube_4[index_4(c)] = slot;
}

void build_color_cubes() {
  std::fill(state.cube_exact.begin(), state.cube_exact.end(), CUBE_EMPTY);
  state.cube_exact[0] = 0;   // black is slot 0
  std::fill(state.cube_32.begin(), state.cube_32.end(), CUBE_EMPTY);
  std::fill(state.cube_16.begin(), state.cube_16.end(), CUBE_EMPTY);
  std::fill(state.cube_8.begin(), state.cube_8.end(), CUBE_EMPTY);
  std::fill(state.cube_4.begin(), state.cube_4.end(), 0);
  for (int slot = 0; slot < DYNAMIC_SLOTS; ++slot) {
    if (state.pen_use_count[slot] == 0) continue;
    const Rgb c = state.reduced_palette[slot];
    if (state.cube_exact[exact_index(c)] == CUBE_EMPTY) cube_set_all(c, static_cast<uint8_t>(slot));
  }
}

void set_slot(uint32_t c, int slot) {
  state.pen_of_color[c] = static_cast<uint16_t>(slot);
  state.pens_storage[c] = state.host_pens[slot];
}

// Moves visible colours onto the slot already holding their RGB (at 6 bits
// per component); returns the number of slots freed.
int compress_palette() {
  int freed = 0;
  for (uint32_t c = 0; c < state.color_count; ++c) {
    if (state.previous_usage_flags[c] != 1) continue;
    uint8_t& entry = state.cube_exact[exact_index(state.shadow_palette[c])];
    const int old_slot = state.pen_of_color[c];
    if (entry == CUBE_EMPTY) {
      entry = static_cast<uint8_t>(old_slot);
    } else if (entry != old_slot) {
      state.remapped_flags[c] = 1;
      state.remapped_any = true;
      if (--state.pen_use_count[old_slot] == 0) ++freed;
      ++state.pen_use_count[entry];
      set_slot(c, entry);
    }
  }
  if (log_is_open()) {
    int unused = 0, visible = 0, transparent = 0;
    for (uint32_t c = 0; c < state.color_count; ++c) {
      if (state.usage_storage[c] == 0) ++unused;
      else if (state.usage_storage[c] == 2) ++transparent;
      else ++visible;
    }
    log_write("Ran out of pens! %d colors used (%d unused, %d used, %d transparent)\n",
              visible + transparent, unused, visible, transparent);
    log_write("Compressed the palette, saving %d pens\n", freed);
  }
  return freed;
}

int slots_in_use() {
  int used = 0;
  for (int s = 0; s < DYNAMIC_SLOTS; ++s)
    if (state.pen_use_count[s]) ++used;
  return used;
}

// Clears the flags the last update returned.
void remapped_flags_clear() {
  if (!state.remapped_any) return;
  std::fill(state.remapped_flags.begin(), state.remapped_flags.end(), 0);
  state.remapped_any = false;
}

// Lists, in order, the colours whose usage flag differs from the previous
// one: only they can need anything of an update. Eight flags are compared
// at a time.
void changed_colors_find() {
  std::vector<uint32_t>& changed = state.changed_colors;
  changed.clear();
  const uint8_t* usage = state.usage_storage.data();
  const uint8_t* previous = state.previous_usage_flags.data();
  const uint32_t count = state.color_count;
  uint32_t c = 0;
  for (; c + 8 <= count; c += 8) {
    uint64_t u, p;
    std::memcpy(&u, usage + c, 8);
    std::memcpy(&p, previous + c, 8);
    if (u == p) continue;
    for (uint32_t k = c; k < c + 8; ++k)
      if (usage[k] != previous[k]) changed.push_back(k);
  }
  for (; c < count; ++c)
    if (usage[c] != previous[c]) changed.push_back(c);
}

const uint8_t* update_16bit() {
  remapped_flags_clear();
  changed_colors_find();
  bool remap = false, redraw = false;
  for (const uint32_t c : state.changed_colors) {
    const uint8_t u = state.usage_storage[c];
    if (u != 0) {
      remap = true;
      if (state.previous_usage_flags[c] != 0) {
        state.remapped_flags[c] = 1;
        state.remapped_any = true;
        redraw = true;
      }
      state.pens_storage[c] = u == 2 ? state.transparency_pen : computed_pen(state.shadow_palette[c]);
    }
    state.previous_usage_flags[c] = u;
  }
  if (remap) remap_color_table();
  return redraw ? state.remapped_flags.data() : nullptr;
}

// Pending changes of visible colours: recolour the slot in place when every
// visible user changes alike, otherwise give the changed colours new slots.
void apply_pending_changes() {
  for (uint32_t c = 0; c < state.color_count; ++c) {
    if (!state.pending_flags[c]) continue;
    const int p = state.pen_of_color[c];
    const Rgb n = state.pending_palette[c];
    auto for_pending_users = [&](auto fn) {
      for (uint32_t k = c; k < state.color_count; ++k)
        if (state.pending_flags[k] && state.pen_of_color[k] == p) {
          state.pending_flags[k] = 0;
          fn(k);
        }
    };
    auto reallocate = [&](uint32_t k) {
      state.shadow_palette[k] = state.pending_palette[k];
      state.previous_usage_flags[k] = CHANGED;
    };
    if (state.pen_use_count[p] == 1) {
      state.pending_flags[c] = 0;
      state.shadow_palette[c] = n;
      state.reduced_palette[p] = n;
      modify_pen(state.pens_storage[c], n);
    } else if (p == 0 || p == 1) {
      for_pending_users(reallocate);
    } else {
      bool slot_keeps_color = false;
      for (uint32_t k = 0; k < state.color_count && !slot_keeps_color; ++k)
        slot_keeps_color = state.previous_usage_flags[k] == 1 && state.pen_of_color[k] == p &&
                           (!state.pending_flags[k] || !(state.pending_palette[k] == n));
      if (!slot_keeps_color) {
        state.reduced_palette[p] = n;
        modify_pen(state.pens_storage[c], n);
        for_pending_users([&](uint32_t k) { state.shadow_palette[k] = n; });
      } else {
        for_pending_users(reallocate);
      }
    }
  }
}

// What one dynamic update has done so far, across its colours.
struct DynamicUpdate {
  bool cubes_built = false;
  bool remap = false;       // the colour table needs the new pens
  bool redraw = false;      // what was drawn with old pens must be redrawn
  bool compressed = false;  // the palette was compressed once this update
  int cursor = 2;           // where the search for a free slot goes on
  int left_out = 0;         // colours that found no slot of their own
};

// Whether the colours newly shown outnumber the free slots, so that they
// must share slots with colours of the same RGB.
bool dynamic_slots_short() {
  int needed = 0, available = 0;
  for (const uint32_t c : state.changed_colors)
    if (state.usage_storage[c] == 1 && state.previous_usage_flags[c] != 1) ++needed;
  for (int s = 0; s < DYNAMIC_SLOTS; ++s)
    if (state.pen_use_count[s] == 0) ++available;
  if (needed > 0 && needed > available) {
    log_write("Need %d new pens; %d available. I'll reuse some pens.\n", needed,
              available);
    return true;
  }
  return false;
}

// The next free slot, compressing the palette once when none is left; -1
// when none can be had.
int dynamic_free_slot(DynamicUpdate& update) {
  for (;;) {
    while (update.cursor < DYNAMIC_SLOTS && state.pen_use_count[update.cursor] != 0) ++update.cursor;
    if (update.cursor < DYNAMIC_SLOTS) return update.cursor;
    if (update.compressed) return -1;
    update.compressed = true;
    if (!update.cubes_built) {
      build_color_cubes();
      update.cubes_built = true;
    }
    if (compress_palette() == 0) return -1;
    update.redraw = true;
    update.cursor = 2;
  }
}

// Out of slots for good: colour c borrows the nearest slot without holding
// it, so that it is tried again next time.
void dynamic_borrow_nearest_slot(uint32_t c) {
  const Rgb rgb = state.shadow_palette[c];
  uint8_t near = state.cube_32[index_32(rgb)];
  if (near == CUBE_EMPTY) near = state.cube_16[index_16(rgb)];
  if (near == CUBE_EMPTY) near = state.cube_8[index_8(rgb)];
  if (near == CUBE_EMPTY) near = state.cube_4[index_4(rgb)];
  if (near >= DYNAMIC_SLOTS) near = 0;
  set_slot(c, near);
}

// Gives the slot colour c's RGB, and the cubes the slot.
void dynamic_slot_recolor(int slot, uint32_t c) {
  const Rgb old = state.reduced_palette[slot];
  if (state.cube_exact[exact_index(old)] == slot) state.cube_exact[exact_index(old)] = CUBE_EMPTY;
  const Rgb rgb = state.shadow_palette[c];
  state.reduced_palette[slot] = rgb;
  modify_pen(state.pens_storage[c], rgb);
  if (state.cube_exact[exact_index(rgb)] == CUBE_EMPTY) cube_set_all(rgb, static_cast<uint8_t>(slot));
}

// Colour c, whose use changed to `use` (1 visible, 2 transparent), gets a slot.
void dynamic_update_color(uint32_t c, uint8_t use, DynamicUpdate& update) {
  bool was_used = false;
  if (state.previous_usage_flags[c] != 0) {
    // Its old slot is given up; what was drawn with it is redrawn.
    update.redraw = true;
    update.remap = true;
    state.remapped_flags[c] = 1;
    state.remapped_any = true;
    --state.pen_use_count[state.pen_of_color[c]];
    state.previous_usage_flags[c] = 0;
    was_used = true;
  }
  if (use == 2) {
    // Transparent colours all share slot 1.
    if (state.pens_storage[c] != state.host_pens[1]) update.remap = true;
    set_slot(c, 1);
    ++state.pen_use_count[1];
    state.previous_usage_flags[c] = 2;
    return;
  }
  if (update.cubes_built && !was_used) {
    // A slot that holds the same RGB already.
    const uint8_t slot = state.cube_exact[exact_index(state.shadow_palette[c])];
    if (slot != CUBE_EMPTY) {
      set_slot(c, slot);
      ++state.pen_use_count[slot];
      update.remap = true;
      state.previous_usage_flags[c] = use;
      return;
    }
  }
  int slot = state.pen_of_color[c];
  if (state.pen_use_count[slot] == 0) {
    state.pen_use_count[slot] = 1;  // its own slot is still free
  } else {
    slot = dynamic_free_slot(update);
    if (slot < 0) {
      ++update.left_out;
      update.redraw = true;
      update.remap = true;
      dynamic_borrow_nearest_slot(c);
      return;
    }
    set_slot(c, slot);
    ++state.pen_use_count[slot];
    update.remap = true;
  }
  dynamic_slot_recolor(slot, c);
  state.previous_usage_flags[c] = use;
}

// Colours no longer used give their slots up.
void dynamic_release_unused_colors() {
  for (const uint32_t c : state.changed_colors)
    if (state.usage_storage[c] == 0 && state.previous_usage_flags[c] != 0) {
      --state.pen_use_count[state.pen_of_color[c]];
      state.previous_usage_flags[c] = 0;
    }
}

const uint8_t* update_dynamic() {
  remapped_flags_clear();
  if (state.pending_any) {
    apply_pending_changes();  // leaves no flag set
    state.pending_any = false;
  }
  // After the pending changes, which mark colours to be given new slots.
  changed_colors_find();

  DynamicUpdate update;
  if (dynamic_slots_short()) {
    build_color_cubes();
    update.cubes_built = true;
  }
  for (const uint32_t c : state.changed_colors) {
    const uint8_t use = state.usage_storage[c];
    if (use != 0 && use != state.previous_usage_flags[c]) dynamic_update_color(c, use, update);
  }
  if (update.left_out && log_is_open())
    log_write("Error: no way to shrink the palette to 256 colors, left out %d colors.\n",
              update.left_out);
  dynamic_release_unused_colors();
  if (update.remap) remap_color_table();
  if (!update.redraw) return nullptr;
  if (log_is_open())
    log_write("Did a palette remap, need a full screen redraw (%d pens used).\n",
              slots_in_use());
  return state.remapped_flags.data();
}

void init_16bit() {
  if (state.display_16bit) {
    osd_colors_setup(32768, nullptr, state.host_pens.data());
  } else {
    int i = 0;
    for (int r3 = 0; r3 < 8; ++r3)
      for (int g3 = 0; g3 < 8; ++g3)
        for (int b2 = 0; b2 < 4; ++b2)
          state.reduced_palette[i++] = {static_cast<uint8_t>(r3 << 5 | r3 << 2 | r3 >> 1),
                                  static_cast<uint8_t>(g3 << 5 | g3 << 2 | g3 >> 1),
                                  static_cast<uint8_t>(b2 << 6 | b2 << 4 | b2 << 2 | b2)};
    osd_colors_setup(256, &state.reduced_palette[0].r, state.host_pens.data());
  }
  for (uint32_t c = 0; c < state.color_count; ++c) state.pens_storage[c] = computed_pen(state.shadow_palette[c]);
  state.transparency_pen = state.host_pens[0];
}

void init_static_shrink() {
  log_write("shrinking %d colors palette...\n", state.color_count);
  int used = 0;
  bool overflow_reported = false;
  for (uint32_t c = 0; c < state.color_count; ++c) {
    int j = 0;
    while (j < used && !(state.reduced_palette[j] == state.shadow_palette[c])) ++j;
    if (j < used) {
      state.pen_of_color[c] = static_cast<uint16_t>(j);
    } else if (used < 256) {
      state.reduced_palette[used] = state.shadow_palette[c];
      state.pen_of_color[c] = static_cast<uint16_t>(used++);
    } else {
      state.pen_of_color[c] = 255;
      if (!overflow_reported) {
        overflow_reported = true;
        ui_popup_message("cannot shrink static palette");
        log_write("error: ran out of free pens to shrink the palette.\n");
      }
    }
  }
  log_write("shrinked palette uses %d colors\n", used);
  osd_colors_setup(used, &state.reduced_palette[0].r, state.host_pens.data());
}

}  // namespace

int palette_alloc() {
  release_all();
  const MachineDefinition* m = machine_definition();
  if (!m) return 1;
  // Colour numbers are held in 16 bits.
  if (m->color_count > 65536 || m->color_lookup_length > 65536 * 64) {
    log_write("palette: %u colours are more than can be handled\n",
              m->color_count);
    return 1;
  }
  state.color_count = m->color_count;
  state.lookup_length = m->color_lookup_length;
  const uint32_t flags = m->screen_flags;
  if (flags & VIDEO_SUPPORTS_16BIT)
    state.regime = REGIME_16BIT;
  else if (state.color_count <= 254)
    state.regime = REGIME_DIRECT;
  else if (flags & VIDEO_MODIFIES_PALETTE)
    state.regime = REGIME_DYNAMIC;
  else
    state.regime = REGIME_STATIC;
  try {
    state.shadow_palette.assign(state.color_count, Rgb{});
    state.pen_of_color.assign(state.color_count, 0);
    if (state.lookup_length) {
      state.game_color_table.assign(state.lookup_length, 0);
      state.lookup_storage.assign(state.lookup_length, 0);
    }
    state.host_pens.assign(state.regime == REGIME_16BIT ? 32768 : 256, 0);
    state.pens_storage.assign(std::max<uint32_t>(state.color_count, 1), 0);
    if ((flags & VIDEO_MODIFIES_PALETTE) && state.color_count > 254) {
      state.usage_storage.assign(state.color_count, 1);
      state.previous_usage_flags.assign(state.color_count, 0);
      state.remapped_flags.assign(state.color_count, 0);
      state.pending_flags.assign(state.color_count, 0);
      state.pending_palette.assign(state.color_count, Rgb{});
      state.color_use_counts.assign(state.color_count, 0);
      state.changed_colors.reserve(state.color_count);
    }
    if (state.regime == REGIME_DYNAMIC) {
      state.cube_exact.assign(64 * 64 * 64, CUBE_EMPTY);
      state.cube_32.assign(32 * 32 * 32, CUBE_EMPTY);
      state.cube_16.assign(16 * 16 * 16, CUBE_EMPTY);
      state.cube_8.assign(8 * 8 * 8, CUBE_EMPTY);
      state.cube_4.assign(4 * 4 * 4, 0);
    }
  } catch (const std::bad_alloc&) {
    release_all();
    return 1;
  }
  state.usage_flags = state.usage_storage.empty() ? nullptr : state.usage_storage.data();
  Machine->pens = state.pens_storage.data();
  Machine->color_lookup = state.lookup_storage.empty() ? nullptr : state.lookup_storage.data();
  return 0;
}

void palette_init_pens() {
  if (state.regime == REGIME_NONE || !Machine) return;
  const MachineDefinition* m = machine_definition();
  const GameDefinition* game = Machine->game;
  state.display_16bit = Machine->screen && Machine->screen->depth == 16;

  if (state.color_count)
    for (uint32_t i = 0; i < state.lookup_length; ++i) state.game_color_table[i] = i % state.color_count;
  state.transparency_color = -1;

  if (game && game->palette) {
    if (state.color_count) std::memcpy(state.shadow_palette.data(), game->palette, 3 * state.color_count);
    if (game->color_lookup)
      std::copy(game->color_lookup, game->color_lookup + state.lookup_length, state.game_color_table.begin());
  } else {
    for (uint32_t c = 0; c < state.color_count; ++c)
      state.shadow_palette[c] = {static_cast<uint8_t>(c & 1 ? 0xff : 0),
                           static_cast<uint8_t>(c & 2 ? 0xff : 0),
                           static_cast<uint8_t>(c & 4 ? 0xff : 0)};
    if (m->palette_prom_decode) {
      // The PROM data, or memory region r given as the complement of r.
      const uint8_t* prom = game ? game->palette_prom : nullptr;
      const uintptr_t complement = ~reinterpret_cast<uintptr_t>(prom);
      if (complement < MAX_MEMORY_REGIONS) prom = Machine->memory_region[complement];
      if (prom) {
        m->palette_prom_decode(&state.shadow_palette[0].r,
                               state.game_color_table.empty() ? nullptr : state.game_color_table.data(),
                               prom);
      } else if (log_is_open()) {
        log_write("palette: the colour PROM is missing\n");
      }
    }
  }
  // A table entry naming no colour would read past the pens.
  for (uint16_t& entry : state.game_color_table)
    if (entry >= state.color_count) entry = state.color_count ? entry % state.color_count : 0;

  switch (state.regime) {
    case REGIME_16BIT:
      init_16bit();
      break;
    case REGIME_DIRECT:
      for (uint32_t c = 0; c < state.color_count; ++c) {
        state.pen_of_color[c] = static_cast<uint16_t>(c);
        state.reduced_palette[c] = state.shadow_palette[c];
      }
      osd_colors_setup(static_cast<int>(state.color_count), &state.reduced_palette[0].r, state.host_pens.data());
      break;
    case REGIME_DYNAMIC:
      for (int s = 0; s < DYNAMIC_SLOTS; ++s) state.reduced_palette[s] = state.shadow_palette[s];
      state.reduced_palette[0] = state.reduced_palette[1] = Rgb{0, 0, 0};
      state.pen_use_count.fill(0);
      state.pen_use_count[0] = state.pen_use_count[1] = 1;
      for (uint32_t c = 0; c < state.color_count; ++c) state.pen_of_color[c] = static_cast<uint16_t>(8 + c % 8);
      osd_colors_setup(DYNAMIC_SLOTS, &state.reduced_palette[0].r, state.host_pens.data());
      break;
    case REGIME_STATIC:
      init_static_shrink();
      break;
    case REGIME_NONE:
      break;
  }
  if (state.regime != REGIME_16BIT) {
    for (uint32_t c = 0; c < state.color_count; ++c) state.pens_storage[c] = state.host_pens[state.pen_of_color[c]];
    state.transparency_pen = state.host_pens[1];
  }
  remap_color_table();
}

void palette_change_color(int color, uint8_t r, uint8_t g, uint8_t b) {
  if (state.regime == REGIME_NONE) return;
  if (!(screen_flags() & VIDEO_MODIFIES_PALETTE)) {
    log_write("Error: palette_change_color() called, but VIDEO_MODIFIES_PALETTE not set.\n");
    return;
  }
  if (static_cast<uint32_t>(color) >= state.color_count) {
    log_write("error: palette_change_color() called with color %d, but only %d allocated.\n",
              color, state.color_count);
    return;
  }
  const uint32_t c = static_cast<uint32_t>(color);
  const Rgb rgb{r, g, b};
  const bool is_transparent = color == state.transparency_color;

  if (state.regime == REGIME_16BIT) {
    if (is_transparent) state.transparency_pen = computed_pen(rgb);
    if (state.shadow_palette[c] == rgb) return;
    state.shadow_palette[c] = rgb;
    if (has_usage_flags()) {
      if (state.previous_usage_flags[c] == 1) state.previous_usage_flags[c] = CHANGED;
    } else {
      // Without usage flags no update would pick the change up: take the
      // new pen at once.
      state.pens_storage[c] = computed_pen(rgb);
      for (uint32_t i = 0; i < state.lookup_length; ++i)
        if (state.game_color_table[i] == c) state.lookup_storage[i] = state.pens_storage[c];
    }
    return;
  }
  if (state.regime == REGIME_DYNAMIC) {
    if (is_transparent) modify_pen(state.transparency_pen, rgb);
    if (state.shadow_palette[c] == rgb) {
      state.pending_flags[c] = 0;   // back to the colour in force: nothing pending
    } else if (state.previous_usage_flags[c] == 1) {
      state.pending_palette[c] = rgb;
      state.pending_flags[c] = 1;
      state.pending_any = true;
    } else {
      state.shadow_palette[c] = rgb;
    }
    return;
  }
  // One host pen per colour.
  if (is_transparent) modify_pen(state.transparency_pen, rgb);
  if (state.shadow_palette[c] == rgb) return;
  state.shadow_palette[c] = rgb;
  if (state.pen_of_color[c] < 256) state.reduced_palette[state.pen_of_color[c]] = rgb;
  modify_pen(state.pens_storage[c], rgb);
}

const uint8_t* palette_update_pens() {
  if (!has_usage_flags()) return nullptr;
  if (state.regime == REGIME_16BIT) return update_16bit();
  if (state.regime == REGIME_DYNAMIC) return update_dynamic();
  return nullptr;
}

namespace {
void change_color_usage(int first_entry, uint32_t pen_mask, int delta) {
  if (!has_usage_flags() || first_entry < 0) return;
  for (int j = 0; j < 32; ++j) {
    if (!(pen_mask & (1u << j))) continue;
    const uint32_t entry = static_cast<uint32_t>(first_entry) + j;
    uint32_t color;
    if (!state.game_color_table.empty()) {
      if (entry >= state.lookup_length) continue;
      color = state.game_color_table[entry];
    } else {
      color = entry;   // without a colour table entries are colours
    }
    if (color >= state.color_count) continue;
    int32_t& uses = state.color_use_counts[color];
    const bool counted = uses != 0;
    uses += delta;
    if (counted && uses == 0)
      --state.counted_colors;
    else if (!counted && uses != 0)
      ++state.counted_colors;
  }
}
}  // namespace

void palette_add_color_usage(int first_entry, uint32_t pen_mask) {
  change_color_usage(first_entry, pen_mask, 1);
}

void palette_remove_color_usage(int first_entry, uint32_t pen_mask) {
  change_color_usage(first_entry, pen_mask, -1);
}

void palette_refresh_used_flags() {
  if (!has_usage_flags()) return;
  if (state.counted_colors == 0) {
    std::fill(state.usage_storage.begin(), state.usage_storage.end(), 0);
    return;
  }
  for (uint32_t c = 0; c < state.color_count; ++c) state.usage_storage[c] = state.color_use_counts[c] != 0 ? 1 : 0;
}

void palette_free() { release_all(); }
