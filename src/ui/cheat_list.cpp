/*
 * Runs the screen that lists the loaded cheats and acts on the selected one. The menu loop draws
 * the header and the page with the selection, waits for a key, tries it as a movement and
 * otherwise hands it to the key handler, until Escape or Tab. Two tables of the shared engine are
 * in play: the loaded records, shown as rows, and the active ones, which are copies made at
 * switching on. The on mark and switching off therefore find a copy again by comparing fields.
 * Linked records must directly follow their base cheat in both tables.
 */
#include "ui/cheat_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "osd.h"
#include "ui/cheat.h"
#include "ui/cheat_apply.h"
#include "ui/cheat_edit.h"
#include "ui/cheat_help.h"
#include "ui/cheat_menu.h"
#include "ui/uicodes.h"
#include "ui/uitext.h"

namespace {

// A linked record belongs to the cheat above it: cheat_list_toggle switches it on and off together
// with that one.
bool is_linked(int type) { return type >= 100 && type != CHEAT_TYPE_WATCH && type != CHEAT_TYPE_COMMENT; }
// A type from 1000 up is tested as the type 1000 lower: 1020 as 20, 1142 as 142.
bool is_bit_type(int type) {
  int t = type >= 1000 ? type - 1000 : type;
  return (t >= 20 && t <= 24) || (t >= 40 && t <= 44) || (t >= 120 && t <= 124) || (t >= 140 && t <= 144);
}

// Types 60 to 99 are matched without their data, since the active copy may hold a value the player
// chose while the list still has its own. A match also copies the listed description over, so a
// name changed in the list reaches the active copy when the row is next drawn.
bool active_matches(CheatRecord& active, const CheatRecord& listed) {
  int type = active.type > 999 ? active.type - 1000 : active.type;
  if (type != listed.type || active.address != listed.address) return false;
  if (!(type >= 60 && type <= 99) && active.data != listed.data) return false;
  std::memcpy(active.description, listed.description, sizeof active.description);
  return true;
}

bool is_on(const CheatRecord& listed) {
  CheatEngine& e = cheat_engine();
  for (int i = 0; i < e.active_count; ++i)
    if (active_matches(e.active[i], listed)) return true;
  return false;
}

// Closes the gap by moving the later records down, which keeps linked ones behind their base.
// Afterwards slot i holds the next record, so a caller removing several stays at i.
void active_remove(int i) {
  CheatEngine& e = cheat_engine();
  for (int j = i; j + 1 < e.active_count; ++j) e.active[j] = e.active[j + 1];
  --e.active_count;
}

void address_label(const CheatRecord& r, char* out, size_t size) {
  cheat_address_text(r.cpu, static_cast<uint32_t>(r.address), out, size);
}

// Takes the first free slot; when none is free, or the processor does not exist, nothing changes
// and no message comes. Slots count from 0, the message from 1.
void watch_add(const CheatRecord& r) {
  CheatEngine& e = cheat_engine();
  if (r.cpu < 0 || r.cpu >= cheat_cpu_total()) return;
  for (int slot = 0; slot < CHEAT_WATCH_COUNT; ++slot) {
    if (!watch_is_free(slot)) continue;
    e.watches[slot] = {.cpu = r.cpu, .address = r.address};
    e.watch_set = e.watches_shown = 1;
    char where[16];
    address_label(r, where, sizeof where);
    cheat_message("%s Added as Watch %d", where, slot + 1);
    return;
  }
}

bool switch_on(const CheatRecord& listed, bool ask_value) {
  CheatEngine& e = cheat_engine();
  if (e.active_count >= CHEAT_ACTIVE_MAX) {
    cheat_message("%s", "(Limit Of Active Cheats)");
    return false;
  }
  CheatRecord copy = listed;
  copy.counter = 0;
  if (ask_value && copy.type >= 60 && copy.type <= 75) {
    int t = copy.type;
    // The editor starts from the byte now in memory, not from the record's data, which
    // cheat_record_settle has set to 0 for these types.
    copy.data = cheat_byte_read(copy.cpu, copy.address);
    bool bcd = (t >= 63 && t <= 65) || (t >= 73 && t <= 75);
    bool zero_based = t == 60 || t == 63 || t == 70 || t == 73;
    int value = cheat_value_editor(copy.data, bcd, zero_based, 0, copy.minimum, copy.maximum, CheatValueFormat::decimal,
                                   "Enter the new Value:", 1, 3 * e.line_height / 2 + 3 * e.line_height);
    // A negative result leaves the cheat off: nothing has been added to the active table yet.
    if (value < 0) return false;
    copy.data = value;
  }
  e.active[e.active_count++] = copy;
  e.enabled = 1;
  e.was_used = 1;
  return true;
}

}  // namespace

void cheat_list_toggle(int index) {
  CheatEngine& e = cheat_engine();
  if (index < 0 || index >= e.loaded_count) return;
  const CheatRecord& listed = e.loaded[index];
  if (listed.type == CHEAT_TYPE_COMMENT) {
    cheat_message("%s", "Comment NOT Activated");
    return;
  }
  if (listed.type == CHEAT_TYPE_WATCH) {
    watch_add(listed);
    return;
  }
  for (int i = 0; i < e.active_count; ++i) {
    const CheatRecord& a = e.active[i];
    if (a.address != listed.address) continue;
    // Bit cheats can share an address, so they must agree in type and data too. For the other
    // types the address alone decides, which still finds a cheat whose value the player chose.
    if (is_bit_type(a.type) && (a.type % 1000 != listed.type || a.data != listed.data)) continue;
    active_remove(i);
    // Removes the linked run behind the base; i stays put because each removal pulls the next
    // record into it. An active type 1120 gives 220 and is linked, 1020 gives 20 and ends the run.
    while (i < e.active_count && is_linked(e.active[i].type % 1000 + (e.active[i].type >= 1100 ? 100 : 0)))
      active_remove(i);
    return;
  }
  // The base goes first: if the table is full or the value entry is given up, its linked records
  // are not added either.
  if (!switch_on(listed, true)) return;
  for (int j = index + 1; j < e.loaded_count && is_linked(e.loaded[j].type); ++j) {
    if (e.active_count >= CHEAT_ACTIVE_MAX) break;
    CheatRecord copy = e.loaded[j];
    copy.counter = 0;
    e.active[e.active_count++] = copy;
  }
}

namespace {

// The header above the list: the keys, or the hint of an empty list.
void list_header_draw() {
  const CheatEngine& e = cheat_engine();
  const int l = e.line_height;
  if (e.loaded_count == 0) {
    cheat_print(0, 0, 0, "%s", "<INS>: Add New Cheat");
    cheat_print(0, 0, l, "%s", "<F10>: Show Help + other keys");
    cheat_print(0, 0, 4 * l, "%s", "No Cheats Available!");
    return;
  }
  static const char* const header[] = {"<DEL>: Delete  <INS>: Add", "<F1>: Save  <F2>: Watch",
                                       "<F3>: Edit  <F6>: Save all", "<F4>: Copy  <F7>: All off",
                                       "<ENTER>: Enable/Disable", "<F10>: Show Help + other keys"};
  int y = 0;
  for (const char* h : header) {
    cheat_print(0, 0, y, "%s", h);
    y += l;
  }
  // The six key rows leave y at row 6, so the total stands at row 7 plus 4 pixels, above the list
  // that starts at row 9.
  cheat_print(0, 0, y + l + 4, "Select a Cheat (%d Total)", e.loaded_count);
}

// One line of the list, 31 characters wide as its highlight bar: the mark,
// "+" for a more text, then the description padded to 29 characters. A longer
// description (a file's may have 39) shows its first 29, so that the line
// stays within the bar; the editor shows it whole.
constexpr int LIST_DESCRIPTION_WIDTH = 29;
std::string list_line(const CheatRecord& r) {
  char mark = r.type == CHEAT_TYPE_COMMENT ? '#' : r.type == CHEAT_TYPE_WATCH ? '?' : is_on(r) ? '\x8c' : ' ';
  char text[2 + LIST_DESCRIPTION_WIDTH + 1];
  // The width pads a short description and the precision cuts a long one, both at 29, so the text
  // with its two marks fills the buffer exactly.
  std::snprintf(text, sizeof text, "%c%c%-*.*s", mark, r.more[0] ? '+' : ' ', LIST_DESCRIPTION_WIDTH,
                LIST_DESCRIPTION_WIDTH, r.description);
  return text;
}

// Draws the page that holds `index` and returns the next key.
int list_page_select(int index, int page) {
  const CheatEngine& e = cheat_engine();
  // Rounds down to the start of a page: index 37 with 18 rows a page gives 36, and the selection
  // is row 1. `page` must not be 0.
  const int first = index / page * page;
  std::vector<std::string> lines;
  for (int i = first; i < std::min(first + page, e.loaded_count); ++i) lines.push_back(list_line(e.loaded[i]));
  const int x = e.ui_width < 35 * e.char_width ? 0 : e.ui_width / 2 - 16 * e.char_width;
  return cheat_page_select(lines, x, 9 * e.line_height, index - first);
}

void list_delete(int index) {
  CheatEngine& e = cheat_engine();
  if (e.loaded_count == 0) return;
  // This refers to the slot, not to a copy, so the active record has to be looked up before the
  // shift below puts another cheat there.
  const CheatRecord& r = e.loaded[index];
  for (int i = 0; i < e.active_count; ++i)
    if (e.active[i].address == r.address && e.active[i].data == r.data) {
      active_remove(i);
      break;
    }
  for (int i = index; i + 1 < e.loaded_count; ++i) e.loaded[i] = e.loaded[i + 1];
  --e.loaded_count;
}

// Appends a record (a new one or a copy) unless the list is full.
void list_append(const CheatRecord& r) {
  CheatEngine& e = cheat_engine();
  if (e.loaded_count >= CHEAT_LOADED_MAX) {
    cheat_message("%s", "(Cheat List Is Full.)");
    return;
  }
  e.loaded[e.loaded_count] = r;
  e.loaded[e.loaded_count++].counter = 0;
}

void list_edit(int index) {
  CheatEngine& e = cheat_engine();
  CheatRecord& r = e.loaded[index];
  if (r.type == CHEAT_TYPE_COMMENT || r.type == CHEAT_TYPE_WATCH)
    cheat_text_entry(0, e.ui_height - 2 * e.line_height, r.description, CHEAT_FILE_NAME_MAX, 0);
  else
    cheat_editor(index);
}

// F7: all off; with Shift every cheat but comments and watches on.
void list_all_off(bool then_all_on) {
  CheatEngine& e = cheat_engine();
  e.active_count = 0;
  if (!then_all_on) return;
  for (int i = 0; i < e.loaded_count; ++i) {
    int t = e.loaded[i].type;
    if (t == CHEAT_TYPE_COMMENT || t == CHEAT_TYPE_WATCH) continue;
    // With no value asked, false can only mean that the active table is full, so going on would be
    // useless. Linked records need no special care, as the loop reaches them as rows of their own.
    if (!switch_on(e.loaded[i], false)) break;
  }
}

// F12: what the cheat does, at the message row.
void list_info(const CheatRecord& r) {
  if (r.type == CHEAT_TYPE_COMMENT) {
    cheat_message("%s", "This is a Comment");
  } else {
    // A watch has no data of its own, so the byte now in memory is shown.
    int value = r.type == CHEAT_TYPE_WATCH ? cheat_byte_read(r.cpu, r.address) : r.data;
    char shown[48];
    cheat_value_text(r.cpu, r.address, value, shown, sizeof shown);
    if (r.type == CHEAT_TYPE_WATCH)
      cheat_message("%s [Watch]", shown);
    else
      cheat_message("%s [Type %d]", shown, r.type);
  }
}

// The file keys: F5 load (Shift: add from a file), F9 rename.
void list_file_prompt(int key, bool shift) {
  CheatEngine& e = cheat_engine();
  // The prompt works on a copy, so the current file name changes only when it returns 1. Adding
  // from a file leaves that name alone, and later saves still go to the earlier file.
  char name[sizeof e.current_file];
  std::snprintf(name, sizeof name, "%s", e.current_file);
  if (key == CHEAT_KEY_F9) {
    if (cheat_file_name_prompt(-1, 1, name) == 1) std::snprintf(e.current_file, sizeof e.current_file, "%s", name);
  } else if (!shift) {
    if (cheat_file_name_prompt(0, 1, name) == 1) {
      std::snprintf(e.current_file, sizeof e.current_file, "%s", name);
      cheat_file_load(0, e.current_file);
    }
  } else if (cheat_file_name_prompt(1, 0, name) == 1) {
    cheat_file_load(1, name);
  }
}

// The keys that act on the selected cheat or the whole list; Shift held
// disables the function keys that have no shifted meaning.
void list_key_handle(int key, int index, bool shift) {
  CheatEngine& e = cheat_engine();
  // On an empty list the index is 0 but no record stands there, so the keys that read the selected
  // record check this first.
  const bool any = e.loaded_count > 0;
  switch (key) {
    case CHEAT_KEY_ENTER:
    case CHEAT_KEY_SPACE: cheat_list_toggle(index); break;
    case CHEAT_KEY_INSERT: list_append(cheat_new_record()); break;
    case CHEAT_KEY_DELETE: list_delete(index); break;
    case CHEAT_KEY_F1:
      if (shift || !any) break;
      // cheat_file_save returns the number of lines written, so 0 gives the "NOT" text.
      cheat_message("Cheat %sSaved to File %s", cheat_file_save(index) ? "" : "NOT ", e.current_file);
      break;
    case CHEAT_KEY_F2:
      if (shift || !any) break;
      if (e.loaded[index].type == CHEAT_TYPE_COMMENT)
        cheat_message("%s", "Comment NOT Added as Watch");
      else
        watch_add(e.loaded[index]);
      break;
    case CHEAT_KEY_F3:
      if (!shift && any) list_edit(index);
      break;
    case CHEAT_KEY_F4:
      if (!shift && any) list_append(e.loaded[index]);
      break;
    case CHEAT_KEY_F5: list_file_prompt(key, shift); break;
    case CHEAT_KEY_F6:
      if (shift) break;
      cheat_message("%d Cheats Saved to File %s", cheat_file_save(-1), e.current_file);
      break;
    case CHEAT_KEY_F7: list_all_off(shift); break;
    case CHEAT_KEY_F8:
      // Reloading empties both tables first: all cheats go off, and list changes that were not
      // saved are lost.
      if (!shift) cheat_files_load_all(1);
      break;
    case CHEAT_KEY_F9:
      if (!shift) list_file_prompt(key, shift);
      break;
    case CHEAT_KEY_F10:
      cheat_help_pages_show(any ? CheatHelpSet::cheat_list : CheatHelpSet::empty_cheat_list);
      break;
    case CHEAT_KEY_F11:
      if (shift) break;
      // The player filter works while lines are parsed, so the new setting shows only after the
      // files are read again.
      e.sologame = !e.sologame;
      cheat_files_load_all(1);
      break;
    case CHEAT_KEY_F12:
      if (!shift && any) list_info(e.loaded[index]);
      break;
    case CHEAT_KEY_PAD_PLUS:
      if (any && e.loaded[index].more[0]) cheat_message("%s", e.loaded[index].more);
      break;
    default: break;
  }
}

}  // namespace

void cheat_list_menu() {
  CheatEngine& e = cheat_engine();
  // Nine rows above the list and three more are set aside: 30 rows give a page of 18. The minimum
  // of 1 keeps the division by the page size valid.
  const int page = std::max(1, e.ui_height / std::max(1, e.line_height) - 12);
  int index = e.list_index;
  for (;;) {
    cheat_title();
    list_header_draw();
    // A deletion or a reload may have shortened the list below the index; an empty list gives 0.
    index = std::clamp(index, 0, std::max(0, e.loaded_count - 1));
    // The message of the last key stays up until the next one is handled.
    cheat_message_redraw();
    const int key = list_page_select(index, page);
    cheat_message_clear();
    if (key == CHEAT_KEY_ESC || key == CHEAT_KEY_TAB) {
      e.list_index = index;
      return;
    }
    // A negative result means the key was no movement and goes on to the handler.
    if (int moved = cheat_list_move(index, e.loaded_count, page, key); moved >= 0) {
      index = moved;
      continue;
    }
    list_key_handle(key, index, ui_shift_held() != 0);
  }
}
