/*
 * Runs two modal screens: one edits a loaded cheat record, the other the watch slots. Each pass
 * rebuilds its lines from the shared engine state, waits in cheat_menu_select, and applies the
 * returned key directly to that state, so there is no cancel and leaving keeps what was changed. A
 * menu state of 2 ends either loop; in the cheat editor, state 1 opens text entry for the name and
 * more fields. Both screens use the same helpers for stepping, digit keys and typed hex, which
 * work within the processor's address mask.
 */
#include "ui/cheat_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_help.h"
#include "ui/cheat_menu.h"
#include "ui/uicodes.h"
#include "ui/uitext.h"

namespace {

// The last entry is a prompt, and a first step to the left lands on it.
constexpr const char* PREDEFINED_NAMES[] = {
    "Infinite Lives",  "Infinite Lives 1UP",  "Infinite Lives 2UP",  "Invincibility", "Invincibility 1UP",
    "Invincibility 2UP", "Infinite Energy", "Infinite Energy 1UP", "Infinite Energy 2UP", "Infinite Time",
    "Infinite Time 1UP", "Infinite Time 2UP", "Infinite Ammo", "Infinite Ammo 1UP", "Infinite Ammo 2UP",
    "Infinite Bombs", "Infinite Bombs 1UP", "Infinite Bombs 2UP", "---> <ENTER> To Edit <---"};
constexpr int NAME_COUNT = static_cast<int>(std::size(PREDEFINED_NAMES));

// Must stay in ascending order, since type_step searches for the first entry not below the current
// type.
constexpr int OFFERED_TYPES[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  20,  21,  22,  23,  24,  40,
                                 41, 42, 43, 44, 60, 61, 62, 63, 64, 65, 70,  71,  72,  73,  74,  75,  100, 101,
                                 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 120, 121, 122, 123, 124, 140,
                                 141, 142, 143, 144};
constexpr int TYPE_COUNT = static_cast<int>(std::size(OFFERED_TYPES));

int type_step(int type, int step) {
  // A listed type moves to its neighbour and wraps at the ends: 44 goes up to 60. An unlisted 30
  // goes up to 40 or down to 24, and 999 goes up to 0 or down to 144.
  int at = 0;
  while (at < TYPE_COUNT && OFFERED_TYPES[at] < type) ++at;
  if (at < TYPE_COUNT && OFFERED_TYPES[at] == type)
    at = (at + step + TYPE_COUNT) % TYPE_COUNT;
  else
    at = step > 0 ? at % TYPE_COUNT : (at - 1 + TYPE_COUNT) % TYPE_COUNT;
  return OFFERED_TYPES[at];
}

int digits_of(int cpu) {
  uint32_t mask = cheat_cpu_mask(cpu);
  // Counts the mask's bits and rounds up to whole hex digits: 0x1FFFF has 17 bits and needs 5. The
  // limit of 32 keeps the shift defined for a full 32-bit mask.
  int bits = 0;
  while (bits < 32 && (mask >> bits)) ++bits;
  return (bits + 3) / 4;
}

uint32_t address_step(int cpu, uint32_t address, int step) {
  uint32_t mask = cheat_cpu_mask(cpu);
  // Stepping wraps at both ends of the address space; a step up from an address above the mask
  // also gives 0.
  if (step > 0) return address >= mask ? 0 : address + 1;
  return address == 0 ? mask : address - 1;
}

void labelled_address(int cpu, uint32_t address, char* out, size_t size) {
  char digits[16];
  cheat_address_text(cpu, address, digits, sizeof digits);
  // The padding follows the length of the format string, not of the digits: "%04X" and "%08X" both
  // have four characters and get three blanks, "%X" gets five.
  int format_length = static_cast<int>(std::strlen(cheat_address_format(cpu, 0)));
  std::snprintf(out, size, "Addr:  %*s%s", 7 - format_length, "", digits);
}

uint32_t hex_edit(int cpu, uint32_t address, const char* label, int y) {
  char text[16];
  cheat_address_text(cpu, address, text, sizeof text);
  cheat_print(0, 0, y - 2 * cheat_engine().line_height, "%s", label);
  if (cheat_text_entry(0, y, text, static_cast<int>(std::strlen(text)), 1) != 1) return address;
  // Empty text parses as 0, and a value above the mask becomes the mask: 3FFFF on 17 address lines
  // gives 1FFFF.
  unsigned long long value = std::strtoull(text, nullptr, 16);
  return static_cast<uint32_t>(std::min<unsigned long long>(value, cheat_cpu_mask(cpu)));
}

int key_digit(int key) { return key >= 2 && key <= 9 ? key - 1 : 0; }  // keys 1-8

}  // namespace

// Digit 1 is the leftmost. One digit is raised without carry: digit 3 of 0x12F4 gives 0x1204.
// Where the top digit is partial, values above the mask are passed over: with mask 0x1FFFF, digit
// 1 of 0x1ABCD runs from 2 to F and settles on 0, giving 0x0ABCD. Sixteen tries cover each value a
// digit can take.
uint32_t cheat_address_digit_step(int cpu, uint32_t address, int digit) {
  int digits = digits_of(cpu);
  if (digit < 1 || digit > digits) return address;
  uint32_t mask = cheat_cpu_mask(cpu);
  int shift = (digits - digit) * 4;
  for (int guard = 0; guard < 16; ++guard) {
    uint32_t nibble = ((address >> shift) + 1) & 0xf;
    address = (address & ~(0xfu << shift)) | (nibble << shift);
    if (address <= mask) break;
  }
  return address;
}

void cheat_editor(int index) {
  CheatEngine& e = cheat_engine();
  if (index < 0 || index >= e.loaded_count) return;
  // r refers to the list entry itself, so edits count at once and entries must not move while the
  // editor is open.
  CheatRecord& r = e.loaded[index];
  const int l = e.line_height, w = e.char_width;
  // These types are edited through the value in maximum; cheat_record_settle after the loop
  // derives the fields again.
  if (r.type >= 60 && r.type <= 75) r.data = r.maximum;
  static const char* const hints[] = {"To edit a Cheat name, press", "<ENTER> when name is selected.",
                                      "To edit values or to select a", "pre-defined Cheat Name, use :",
                                      "<+> and Right arrow key: +1", "<-> and Left  arrow key: -1",
                                      "<1> ... <8>: +1 digit", "", "<F10>: Show Help + other keys", nullptr};
  UiTextItem hint_items[12];
  int hint_count = cheat_menu_layout(hints, hint_items, 3 * l / 2);
  int fields_y = hint_items[hint_count - 1].y + 2 * l;
  int name_index = -1, selection = 0;
  for (;;) {
    cheat_title();
    ui_draw_text_items(hint_items, 0, 0);
    char lines[6][64];
    std::snprintf(lines[0], sizeof lines[0], "Name: %s", r.description);
    std::snprintf(lines[1], sizeof lines[1], "CPU:        %01X", r.cpu);
    labelled_address(r.cpu, static_cast<uint32_t>(r.address), lines[2], sizeof lines[2]);
    std::snprintf(lines[3], sizeof lines[3], "Value:    %03d  (0x%02X)", r.data, r.data & 0xff);
    std::snprintf(lines[4], sizeof lines[4], "Type:     %03d", r.type);
    std::snprintf(lines[5], sizeof lines[5], "More: %s", r.more);
    // A block 30 characters wide is centred when at least 35 fit: 320 pixels at 8 per character
    // give x 40.
    int x = e.ui_width < 35 * w ? 0 : e.ui_width / 2 - 15 * w;
    UiTextItem items[7];
    for (int i = 0; i < 6; ++i) {
      const char* text = lines[i];
      // A line too wide for the view drops its label: in 28 columns a name of 25 characters is
      // shown without "Name: ".
      if (static_cast<int>(std::strlen(text)) * w > e.ui_width) text = i == 0 ? r.description : i == 5 ? r.more : text;
      items[i] = {.text = text, .color = 0, .x = x, .y = fields_y + i * (l + 2)};
    }
    items[6] = {.text = nullptr, .color = 0, .x = 0, .y = 0};
    int state = 0;
    int key = cheat_menu_select(selection, items, 1, 0, 5, 0, state);
    if (state == 2) break;
    int step = (key == CHEAT_KEY_RIGHT || key == CHEAT_KEY_PAD_PLUS) ? 1 : (key == CHEAT_KEY_LEFT || key == CHEAT_KEY_PAD_MINUS) ? -1 : 0;
    if (step) {
      switch (selection) {
        case 0:
          // name_index is -1 until a name has been picked, so the first step lands on an end of
          // the list; adding NAME_COUNT keeps the remainder from going negative.
          name_index = name_index < 0 ? (step > 0 ? 0 : NAME_COUNT - 1) : (name_index + step + NAME_COUNT) % NAME_COUNT;
          std::snprintf(r.description, sizeof r.description, "%s", PREDEFINED_NAMES[name_index]);
          break;
        case 1:
          if (e.several_cpus) r.cpu = (r.cpu + step + cheat_cpu_total()) % cheat_cpu_total();
          break;
        case 2: r.address = static_cast<int32_t>(address_step(r.cpu, static_cast<uint32_t>(r.address), step)); break;
        case 3: r.data = (r.data + step + 256) % 256; break;
        case 4: r.type = type_step(r.type, step); break;
        default: break;
      }
      continue;
    }
    if (key == CHEAT_KEY_HOME || key == CHEAT_KEY_END) {
      if (selection == 3) r.data = key == CHEAT_KEY_HOME ? 0 : 128;
      // Either key switches between the plain type and its partner 100 higher: 21 becomes 121 and
      // 121 becomes 21.
      if (selection == 4) {
        if (r.type >= 0 && r.type <= 44)
          r.type += 100;
        else if (r.type >= 100 && r.type <= 144)
          r.type -= 100;
      }
      continue;
    }
    if (int digit = key_digit(key); digit && selection == 2) {
      r.address = static_cast<int32_t>(cheat_address_digit_step(r.cpu, static_cast<uint32_t>(r.address), digit));
      continue;
    }
    int entry_y = e.ui_height - 4 * l;
    if (state == 1 && selection == 0) {
      cheat_print(0, 0, entry_y - 2 * l, "%s", "Edit Cheat Description:");
      cheat_text_entry(0, entry_y, r.description, CHEAT_FILE_NAME_MAX, 0);
    } else if (state == 1 && selection == 5) {
      cheat_print(0, 0, entry_y - 2 * l, "%s", "Edit Cheat More Description:");
      cheat_text_entry(0, entry_y, r.more, CHEAT_FILE_NAME_MAX, 0);
    } else if (key == CHEAT_KEY_F3 && selection == 2) {
      r.address = static_cast<int32_t>(hex_edit(r.cpu, static_cast<uint32_t>(r.address), "Edit Cheat Address:", entry_y));
    } else if (key == CHEAT_KEY_F10) {
      cheat_help_pages_show(CheatHelpSet::edit_cheat);
    }
  }
  // Reached by the single way out of the loop, so data, minimum and maximum fit the type that was
  // finally chosen.
  cheat_record_settle(r);
}

namespace {

// Processor and address are set together because watch_is_free compares the address with the mask
// of the slot's own processor.
void watch_free(int slot) { cheat_engine().watches[slot] = {.cpu = 0, .address = static_cast<int>(cheat_cpu_mask(0))}; }

// F1 and F6: a new cheat from a watch (the byte read now); false when the
// slot is free or the list is full.
bool watch_add_as_cheat(int slot) {
  CheatEngine& e = cheat_engine();
  if (watch_is_free(slot) || e.loaded_count >= CHEAT_LOADED_MAX) return false;
  const CheatWatch& w = e.watches[slot];
  CheatRecord r = cheat_new_record();
  r.cpu = w.cpu;
  r.address = w.address;
  r.data = cheat_byte_read(w.cpu, w.address);
  cheat_value_text(w.cpu, w.address, r.data, r.description, sizeof r.description);
  e.loaded[e.loaded_count++] = r;
  return true;
}

// The twenty slot lines, slots 0-9 in the left half and 10-19 in the right,
// each centred in its half. Each address is first held within its
// processor's mask.
struct WatchLines {
  // items points into texts, so a copied WatchLines would still refer to the original; the struct
  // is filled and used in place.
  char texts[CHEAT_WATCH_COUNT][32];
  UiTextItem items[CHEAT_WATCH_COUNT + 1];
};

void watch_lines_build(WatchLines& lines, int y0) {
  CheatEngine& e = cheat_engine();
  const int half = e.ui_width / 2;
  for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) {
    CheatWatch& w = e.watches[slot];
    // Compared as unsigned, so a 32-bit mask held as -1 counts as the highest address and not as a
    // negative one.
    w.address = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(w.address), cheat_cpu_mask(w.cpu)));
    char where[16];
    cheat_address_text(w.cpu, static_cast<uint32_t>(w.address), where, sizeof where);
    if (e.several_cpus)
      std::snprintf(lines.texts[slot], sizeof lines.texts[slot], "%s  (%01X)", where, w.cpu);
    else
      std::snprintf(lines.texts[slot], sizeof lines.texts[slot], "%s", where);
    const int length = static_cast<int>(std::strlen(lines.texts[slot])) * e.char_width;
    // With ui_width 320 and 8 pixels per character, a six-character text in slot 13 lands at x 160
    // + 56 in row 3.
    lines.items[slot] = {.text = lines.texts[slot], .color = 0,
                         .x = (slot < 10 ? 0 : half) + std::max(0, (half - length) / 2),
                         .y = y0 + (slot % 10) * e.line_height};
  }
  lines.items[CHEAT_WATCH_COUNT] = {.text = nullptr, .color = 0, .x = 0, .y = 0};
}

// I, J, K, L: the watch line one pixel up, left, down or right, within the view.
void watch_position_move(int key) {
  CheatEngine& e = cheat_engine();
  // watch_width comes from the last watch line drawn, and the editor calls watches_draw before it
  // takes a key; the limits keep the line's end and a full text line in view.
  const int right = e.ui_width - e.watch_width, bottom = e.ui_height - (e.line_height + 1);
  if (key == 23) e.watch_y = std::max(0, e.watch_y - 1);
  if (key == 37) e.watch_y = std::min(bottom, e.watch_y + 1);
  if (key == 36) e.watch_x = std::max(0, e.watch_x - 1);
  if (key == 38) e.watch_x = std::min(right, e.watch_x + 1);
}

// The keys that change the selected slot's processor or address.
bool watch_address_key(CheatWatch& w, int key) {
  const uint32_t mask = cheat_cpu_mask(w.cpu);
  const uint32_t address = static_cast<uint32_t>(w.address);
  if (int digit = key_digit(key)) {
    w.address = static_cast<int>(cheat_address_digit_step(w.cpu, address, digit));
  } else if (key == 10 || key == 11) {  // 9 and 0
    const int n = cheat_cpu_total();
    if (cheat_engine().several_cpus && n > 0) {
      w.cpu = (w.cpu + (key == 10 ? -1 : 1) + n) % n;
      // An address beyond the new processor's mask becomes that mask, which marks the slot free.
      w.address = static_cast<int>(std::min<uint32_t>(address, cheat_cpu_mask(w.cpu)));
    }
  } else if (key == CHEAT_KEY_LEFT || key == CHEAT_KEY_PAD_MINUS || key == CHEAT_KEY_RIGHT || key == CHEAT_KEY_PAD_PLUS) {
    w.address = static_cast<int>(address_step(w.cpu, address, (key == CHEAT_KEY_RIGHT || key == CHEAT_KEY_PAD_PLUS) ? 1 : -1));
  } else if (key == CHEAT_KEY_PGDN || key == CHEAT_KEY_PGUP) {
    // Round within the processor's address space.
    const uint64_t space = uint64_t{mask} + 1;
    // 64 bits are needed because a full 32-bit mask plus one would wrap to 0. In a 0x10000 space,
    // page down from 0x40 gives 0xFF40 and page up from 0xFF80 gives 0x80.
    const uint64_t a = address;
    w.address = static_cast<int>(static_cast<uint32_t>(key == CHEAT_KEY_PGUP ? (a + 0x100) % space
                                                                             : (a + space - 0x100 % space) % space));
  } else {
    return false;
  }
  return true;
}

// The keys that act on slots as a whole or turn watches into cheats; Shift
// disables the function keys.
void watch_slot_key(int selection, int key, bool shift) {
  CheatEngine& e = cheat_engine();
  CheatWatch& w = e.watches[selection];
  if (shift && (key == CHEAT_KEY_F1 || key == CHEAT_KEY_F3 || key == CHEAT_KEY_F4 || key == CHEAT_KEY_F6 ||
                key == CHEAT_KEY_F7))
    return;
  switch (key) {
    case CHEAT_KEY_ENTER:
      if (selection > 0) w = e.watches[selection - 1];
      break;
    case CHEAT_KEY_DELETE: watch_free(selection); break;
    case CHEAT_KEY_F1: {
      char where[16];
      cheat_address_text(w.cpu, static_cast<uint32_t>(w.address), where, sizeof where);
      cheat_message(watch_add_as_cheat(selection) ? "%s Added" : "%s Not Added", where);
      break;
    }
    case CHEAT_KEY_F3:
      // Typing the full mask or more frees the slot, as the result is held to the mask.
      w.address = static_cast<int>(
          hex_edit(w.cpu, static_cast<uint32_t>(w.address), "Edit Watch Address:", e.ui_height - 4 * e.line_height));
      break;
    case CHEAT_KEY_F4:
      for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot)
        if (watch_is_free(slot)) {
          e.watches[slot] = w;
          break;
        }
      break;
    case CHEAT_KEY_F6: {
      int added = 0;
      for (int slot = 0; slot < CHEAT_WATCH_COUNT && e.loaded_count < CHEAT_LOADED_MAX; ++slot)
        added += watch_add_as_cheat(slot);
      cheat_message("%d Added", added);
      break;
    }
    case CHEAT_KEY_F7:
      for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) watch_free(slot);
      break;
    case CHEAT_KEY_F10: cheat_help_pages_show(CheatHelpSet::watch); break;
    default: break;
  }
}

}  // namespace

void watch_editor() {
  CheatEngine& e = cheat_engine();
  static const char* const hints[] = {"<+>: +1 byte    <->: -1 byte", "<1> ... <8>: +1 digit",
                                      "<9>: Prev CPU  <0>: Next CPU", "<Delete>: disable a watch",
                                      "<Enter>: copy previous watch", "<I><J><K><L>: move watch pos.",
                                      "(All \"F\"s = watch disabled)", "", "<F10>: Show Help + other keys", nullptr};
  UiTextItem hint_items[12];
  const int hint_count = cheat_menu_layout(hints, hint_items, 3 * e.line_height / 2);
  const int list_y = hint_items[hint_count - 1].y + 2 * e.line_height;
  int selection = 0;
  for (;;) {
    cheat_title();
    ui_draw_text_items(hint_items, 0, 0);
    WatchLines lines;
    watch_lines_build(lines, list_y);
    watches_draw(1, e.watch_x, e.watch_y, e.watch_text, selection, 0, 0);
    // The last key's message stays up until the next key; without one a
    // full list is said.
    if (!cheat_message_redraw() && e.loaded_count >= CHEAT_LOADED_MAX) cheat_message("%s", "(Cheat List Is Full.)");
    int state = 0;
    const int key = cheat_menu_select(selection, lines.items, 1, 0, CHEAT_WATCH_COUNT - 1, 0, state);
    // Cleared before the key is handled, so that a message from this key is still there on the
    // next pass.
    cheat_message_clear();
    if (state == 2) break;
    if (key == 23 || key == 36 || key == 37 || key == 38)  // I J K L
      watch_position_move(key);
    else if (!watch_address_key(e.watches[selection], key))
      watch_slot_key(selection, key, ui_shift_held() != 0);
    // Recomputed after each key, as a key may have placed or freed slots. A placed watch also
    // turns the watch line on again if it was hidden.
    e.watch_set = 0;
    for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot)
      if (!watch_is_free(slot)) e.watch_set = 1;
    if (e.watch_set) e.watches_shown = 1;
  }
}
