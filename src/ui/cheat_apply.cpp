/*
 * Draws the watch line, applies the active cheats and then polls the hot keys, in that order, once
 * per frame. Reads and writes share one lookup that turns a processor and address into a pointer
 * into host memory, or null where there is no plain memory. A cheat's progress lives in its own
 * record: counter holds the frames left to wait, and 1000 added to type marks a pending second
 * step. The watch editor draws through the same code and shares the state behind cheat_engine().
 */
#include "ui/cheat_apply.h"

#include <cstdio>
#include <cstring>

#include "cpuintrf.h"
#include "video/drawing.h"
#include "driver.h"
#include "log.h"
#include "machine/memory.h"
#include "osd.h"
#include "ui/cheat.h"
#include "ui/cheat_menu.h"
#include "ui/cheat_search.h"
#include "ui/ui.h"

namespace {

constexpr int UI_CODE_CHEAT_TOGGLE = 142;  // F5 by default
constexpr int KEY_INSERT = 82, KEY_DELETE = 83, KEY_HOME = 71, KEY_END = 79;

const MemoryMapEntry* map_entry(const MemoryMapEntry* map, uint32_t address) {
  for (const MemoryMapEntry* e = map; e && e->start != MEMORY_MAP_END; ++e)
    if (address >= static_cast<uint32_t>(e->start) && address <= static_cast<uint32_t>(e->end)) return e;
  return nullptr;
}

bool is_memory(const MemoryMapEntry* e) {
  if (!e || e->handler.is_function()) return false;
  int32_t code = e->handler.code();
  return code == -1 || code == -2 || code == -3 || e->handler.bank() != 0;
}

// The host byte behind a processor's address when the map gives plain memory
// there (the write map for writes; for reads the write map's memory first,
// then the read map's), else null. Handlers are never called.
uint8_t* host_byte(int cpu, uint32_t address, bool for_write) {
  if (!Machine || !Machine->machine || cpu < 0 || cpu >= cheat_cpu_total()) return nullptr;
  const CpuDefinition& def = Machine->machine->cpu[cpu];
  address &= cheat_cpu_mask(cpu);
  const MemoryMapEntry* e = map_entry(def.write_map, address);
  // A read that meets code -2 in the write map goes on to the read map; a write keeps the entry
  // and is refused by the code -2 test below.
  if (!is_memory(e) || (e->handler.code() == -2 && !for_write)) {
    if (for_write) return nullptr;
    e = map_entry(def.read_map, address);
    if (!is_memory(e)) return nullptr;
  }
  if (for_write && e->handler.code() == -2) return nullptr;
  // The 68000's space is kept as host-order words.
  uint32_t swap = (def.type_and_flags & 0xff) == CPU_M68000 ? 1u : 0u;
  // The bank's base is fetched with the target processor's context in place, and the previous
  // context returns before the null test, so no exit leaves the wrong one active. On a 68000,
  // offset 4 becomes 5 through the XOR.
  if (int bank = e->handler.bank()) {
    int previous = cpu_current_index();
    memory_switch_cpu_context(cpu);
    uint8_t* base = memory_bank_base[bank];
    if (previous != cpu) memory_switch_cpu_context(previous);
    return base ? base + ((address - static_cast<uint32_t>(e->start)) ^ swap) : nullptr;
  }
  return memory_host_pointer(cpu, static_cast<int>(address ^ swap));
}

}  // namespace

int cheat_byte_read(int cpu, int address) {
  uint8_t* p = host_byte(cpu, static_cast<uint32_t>(address), false);
  return p ? *p : 0;
}

void cheat_byte_write(int cpu, int address, int value) {
  uint8_t* p = host_byte(cpu, static_cast<uint32_t>(address), true);
  if (p)
    *p = static_cast<uint8_t>(value & 0xff);
  else
    log_write("cheat: no memory at CPU %d address %X, write dropped\n", cpu, static_cast<unsigned>(address));
}

int watch_is_free(int slot) {
  const CheatWatch& w = cheat_engine().watches[slot];
  return static_cast<uint32_t>(w.address) == cheat_cpu_mask(w.cpu) ? 1 : 0;
}

namespace {

void active_remove(int i) {
  CheatEngine& e = cheat_engine();
  for (int j = i; j + 1 < e.active_count; ++j) e.active[j] = e.active[j + 1];
  --e.active_count;
}

int wait_of(int base) {
  switch (base % 10) {
    case 2: return 60;
    case 3: return 120;
    case 4: return 300;
    default: return 0;
  }
}

// Returns true when the cheat left the active list.
bool cheat_act(CheatRecord& c) {
  int read;
  int type = c.type;
  // Two-step types waiting for their second step keep their own codes.
  if (type >= 1060 && type <= 1065) {
    if (cheat_byte_read(c.cpu, c.address) != c.saved) {
      cheat_byte_write(c.cpu, c.address, c.data);
      return true;
    }
    return false;
  }
  if (type >= 1000 && type < 1200) {
    int base = type - 1000;
    int b = base % 100;
    // Type 6 finds a differing byte, waits 120 frames as 1006, writes here and is 6 again.
    if (b >= 5 && b <= 7) {
      cheat_byte_write(c.cpu, c.address, c.data);
      c.type -= 1000;
    } else if (b >= 8 && b <= 11) {
      // Type 9 with 40 saved leaves the byte alone if it now reads 38 (40 - 2); another value, 40
      // included, is replaced by data.
      if (cheat_byte_read(c.cpu, c.address) != c.saved - (b - 7)) cheat_byte_write(c.cpu, c.address, c.data);
      c.type -= 1000;
    }
    return false;
  }
  // The byte is remembered now; the cheat writes and leaves the list once a later read differs
  // from it.
  if (type >= 60 && type <= 65) {
    c.type += 1000;
    c.counter = 1;
    c.saved = cheat_byte_read(c.cpu, c.address);
    return false;
  }
  if (type >= 70 && type <= 75) {
    cheat_byte_write(c.cpu, c.address, c.data);
    return true;
  }
  if (type < 0 || type >= 200) return false;
  int b = type % 100;
  if (b >= 1 && b <= 4) {
    cheat_byte_write(c.cpu, c.address, c.data);
    if (b == 1) return true;
    c.counter = wait_of(b);
  } else if (b >= 5 && b <= 7) {
    if (cheat_byte_read(c.cpu, c.address) != c.data) {
      c.counter = b == 5 ? 60 : b == 6 ? 120 : 300;
      c.type += 1000;
    }
  } else if (b >= 8 && b <= 11) {
    if (cheat_byte_read(c.cpu, c.address) != c.data) {
      c.counter = 1;
      c.type += 1000;
      c.saved = cheat_byte_read(c.cpu, c.address);
    }
  } else if ((b >= 20 && b <= 24) || (b >= 40 && b <= 44)) {
    read = cheat_byte_read(c.cpu, c.address);
    // With data 0x81 a byte of 0x13 becomes 0x93 in the twenties (bits set) and 0x12 in the
    // forties (bits cleared).
    int value = b < 40 ? (read | c.data) : (read & ~c.data);
    cheat_byte_write(c.cpu, c.address, value);
    int step = b % 20;
    if (step == 1) return true;
    if (step >= 2) c.counter = wait_of(step);
  }
  return false;
}

}  // namespace

void cheat_apply_active() {
  CheatEngine& e = cheat_engine();
  if (!e.enabled) return;
  for (int i = 0; i < e.active_count;) {
    CheatRecord& c = e.active[i];
    if (c.type == 0 || c.type == 100) {
      cheat_byte_write(c.cpu, c.address, c.data);
      ++i;
      continue;
    }
    // A counter of 60 skips 60 calls, and the cheat acts on the 61st.
    if (c.counter > 0) {
      --c.counter;
      ++i;
      continue;
    }
    if (cheat_act(c))
      active_remove(i);  // the next entry moved into place i
    else
      ++i;
  }
}

void watches_text(char* out, size_t size, int selected) {
  size_t used = 0;
  out[0] = '\0';
  bool first = true;
  for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) {
    if (watch_is_free(slot)) continue;
    const CheatWatch& w = cheat_engine().watches[slot];
    int value = cheat_byte_read(w.cpu, w.address);
    int n = std::snprintf(out + used, size - used, slot == selected ? "%s+%02X-" : "%s%02X", first ? "" : " ", value);
    // snprintf returns the length it wanted, so a value that does not fit ends the line. Twenty
    // values take 59 characters, 61 with the two markers, which fits the 64 that watches_draw
    // passes.
    if (n < 0 || static_cast<size_t>(n) >= size - used) break;
    used += static_cast<size_t>(n);
    first = false;
  }
}

namespace {

// Pixel width of a watch text: half a character per blank, none for the
// colour markers.
int watch_text_width(const char* text, int char_width) {
  // The advance must match the one in watches_draw: at 8 pixels per character, "12 +34-" is 36
  // wide.
  int width = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '+' || *p == '-') continue;
    width += *p == ' ' ? char_width / 2 : char_width;
  }
  return width;
}

void glyph_draw(int code, int color, int x, int y) {
  if (!Machine || !Machine->screen || !Machine->ui_glyphs) return;
  draw_element(Machine->screen, Machine->ui_glyphs, static_cast<unsigned>(code), static_cast<unsigned>(color), 0, 0, x, y,
               nullptr, 0, 0);
}

}  // namespace

void watches_draw(int erase_first, int x, int y, char* buffer, int selected, int erase_dx, int erase_dy) {
  CheatEngine& e = cheat_engine();
  // The glyphs are drawn in the view's orientation and the game's own is put back at the end; a
  // return added in between would leave the view's orientation set.
  int saved_orientation = Machine ? Machine->orientation : 0;
  if (Machine) Machine->orientation = Machine->ui_view_orientation;
  int cw = e.char_width;
  // buffer must still hold the text drawn last, since its characters give the places to blank
  // before watches_text overwrites it.
  if (erase_first) {
    int cursor = 0;
    for (const char* p = buffer; *p; ++p) {
      if (*p == '+' || *p == '-') continue;
      glyph_draw(' ', 0, x + erase_dx + cursor, y + erase_dy);
      cursor += *p == ' ' ? cw / 2 : cw;
    }
  }
  if (e.watch_set && e.watches_shown) {
    watches_text(buffer, 64, selected);
    int width = watch_text_width(buffer, cw);
    e.watch_width = width;
    // A line too wide for its place moves left: with ui_width 256 and width 60, x 200 becomes 195.
    // The result is stored in watch_x, so the shift lasts.
    int left = Machine ? Machine->ui_view_left : 0;
    while (x >= e.ui_width - width && x > left) --x;
    e.watch_x = x;
    int cursor = 0, color = 0;
    for (const char* p = buffer; *p; ++p) {
      if (*p == '+') color = 1;
      else if (*p == '-') color = 0;
      else if (*p == ' ') cursor += cw / 2;
      else {
        glyph_draw(static_cast<unsigned char>(*p), color, x + cursor, y);
        cursor += cw;
      }
    }
  }
  if (Machine) Machine->orientation = saved_orientation;
}

void cheat_apply_frame() {
  CheatEngine& e = cheat_engine();
  char watch_buffer[64] = "";  // written before it is drawn: nothing to erase
  // Drawn before the cheats run, so the values shown are those the game left.
  watches_draw(0, e.watch_x, e.watch_y, watch_buffer, CHEAT_WATCH_COUNT, 0, 0);
  cheat_apply_active();
  if (osd_key_down_once(UI_CODE_CHEAT_TOGGLE) && e.active_count > 0) {
    e.enabled = !e.enabled;
    e.message_showing = 1;
    // At a frame rate of 60 this gives 30: 29 frames draw the message and the 30th clears it.
    e.message_frames = (Machine && Machine->machine) ? Machine->machine->frame_rate / 2 : 30;
  }
  if (e.message_showing) {
    if (--e.message_frames > 0) {
      // Drawn over this frame's picture; the frame presents it.
      cheat_text_draw(0, (e.ui_height - e.line_height) / 2, 0, e.enabled ? "Cheats On" : "Cheats Off");
    } else {
      // The message went into the game's own bitmap, so it is wiped and the picture drawn anew;
      // otherwise letters could remain where the game repaints nothing.
      if (Machine && Machine->screen) {
        osd_bitmap_wipe(Machine->screen);
        if (Machine->machine && Machine->machine->frame_draw) Machine->machine->frame_draw(Machine->screen, 1);
      }
      e.message_showing = 0;
    }
  }
  if (osd_key_down_once(KEY_INSERT) && !e.watches_shown) e.watches_shown = 1;
  if (osd_key_down_once(KEY_DELETE) && e.watches_shown) e.watches_shown = 0;
  if (osd_key_down_once(KEY_HOME)) {
    osd_set_audible(0);
    cheat_main_menu();
    osd_set_audible(1);
  }
  if (osd_key_down_once(KEY_END)) {
    osd_set_audible(0);
    search_continue(0, 0);
    osd_set_audible(1);
  }
}
