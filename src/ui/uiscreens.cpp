/*
 * Builds the start-up and information pages as text in bounded buffers, hands them to the window
 * drawing in the UI text code, and turns key presses into the next state. Start-up screens run
 * their own loop until an answer or key comes, while menu pages do one pass per call and return.
 * The history page also keeps state between calls: an index of "history.dat" that outlives the
 * page, and the wrapped text and scroll position of the open page. Its text is loaded, wrapped,
 * drawn and then scrolled by keys that take effect at the next draw.
 */
#include "ui/uiscreens.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "driver.h"
#include "drivers/neogeo.h"
#include "cpuintrf.h"
#include "machine/lifecycle.h"
#include "osd.h"
#include "formats/regular_file.h"
#include "sound/sndintrf.h"
#include "ui/uicodes.h"
#include "ui/uifont.h"
#include "ui/uitext.h"

namespace {

// The leading tab asks the drawing code to centre the line. Where a format string already supplies
// the tab, return_line + 1 is passed instead.
constexpr const char return_line[] = {'\t', UI_GLYPH_ARROW_RIGHT, ' ', 'R', 'e', 't', 'u', 'r', 'n', ' ', 't', 'o',
                                      ' ', 'M', 'a', 'i', 'n', ' ', 'M', 'e', 'n', 'u', ' ', UI_GLYPH_ARROW_LEFT, 0};
constexpr const char version_text[] = "0.1";
constexpr int SCREEN_TEXT_BYTES = 2048;

// Leaving the page drops the text but keeps the index, so reopening it reads one section rather
// than scanning the whole file.
struct HistoryState {
  std::vector<HistoryIndexEntry> index;   // built once it succeeds
  bool text_loaded = false;
  std::string text;                       // the open screen's wrapped text
  // Number of wrapped lines skipped at the top. The keys step over 1: the up arrow takes the first
  // slot, so skipping one line would reveal nothing new.
  int scroll = 0;
  bool file_too_large = false;            // "history.dat" is past HISTORY_FILE_MAX
};
HistoryState history;

// Appends to a bounded text buffer; what does not fit is cut.
void text_append(char* buffer, size_t size, const char* text) {
  // The buffer must already hold a terminated string; callers set buffer[0] to 0 or print into it
  // first.
  const size_t used = std::strlen(buffer);
  if (used + 1 < size) std::snprintf(buffer + used, size - used, "%s", text);
}

// Arguments are taken by value, so a character array such as version_text arrives as the pointer
// %s needs.
template <typename... Args>
void text_appendf(char* buffer, size_t size, const char* format, Args... args) {
  const size_t used = std::strlen(buffer);
  if (used + 1 < size) std::snprintf(buffer + used, size - used, format, args...);
}

// Passing null for %s is undefined, so optional names from the game tables go through here.
const char* text_or_empty(const char* text) { return text ? text : ""; }

// The menu variant's keys: -1 back to the menu, -2 close it, else stay.
int page_keys_result(int state) {
  // Works on the line number, state - 1, and adds the 1 back on return: state 1 stays 1, -1
  // becomes 0 and -2 becomes -1.
  int s = state - 1;
  if (osd_key_down_once(UI_CODE_SELECT) || osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL))
    s = -1;
  // Tested last, so the menu key wins when a back key is down in the same pass.
  if (osd_key_down_once(UI_CODE_MENU)) s = -2;
  if (s == -1 || s == -2) machine_request_screen_clear();
  return s + 1;
}

// Gives 1 while the page stays up and 0 once a key is pressed, which ends the caller's loop.
int start_page_result() {
  if (!osd_key_down_once(UI_CODE_ANY_KEY)) return 1;
  machine_request_screen_clear();
  return 0;
}

// Without a keyboard no answer can come: the screens are shown once and
// passed, rather than waited on for ever.
int ok_gate_run() {
  if (!osd_keyboard_present()) return 0;
  int state = 0;
  // The caller has drawn its window already; this loop just presents frames until the gate reaches
  // 2 or the user refuses.
  while (state != 2) {
    osd_frame_present();
    if (ui_ok_gate_step(&state)) return 1;
  }
  return 0;
}

// One line of the file (without its end), at most `limit` characters kept;
// false at the end of the file.
bool line_read(FILE* file, std::string& line, size_t limit) {
  line.clear();
  int c = std::fgetc(file);
  // End of file counts only before the first character, so a last line without a newline is still
  // delivered.
  if (c == EOF) return false;
  // Characters past the limit are read and dropped, so the next call starts at the next line and
  // not in the middle of this one.
  for (; c != EOF && c != '\n'; c = std::fgetc(file))
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();  // files written on DOS
  return true;
}

const GameDefinition* history_game_of_header(const std::string& line) {
  // A header is "[name]" from the first column. For "[Foo] bar", end is 4 and the name is "Foo",
  // which matches a driver "foo"; what follows the bracket is ignored.
  if (line.empty() || line[0] != '[') return nullptr;
  const size_t end = line.find(']');
  if (end == std::string::npos) return nullptr;
  const std::string name = line.substr(1, end - 1);
  for (int i = 0; i < DRIVER_COUNT && drivers[i]; ++i)
    if (drivers[i]->name && strcasecmp(drivers[i]->name, name.c_str()) == 0) return drivers[i];
  return nullptr;
}

// The first match wins, so a second section for the same game is not reached. A null game finds
// nothing, since the null entry ends the search.
const HistoryIndexEntry* history_entry_of(const GameDefinition* game, const std::vector<HistoryIndexEntry>& index) {
  for (const HistoryIndexEntry& e : index) {
    if (!e.game) break;
    if (e.game == game) return &e;
  }
  return nullptr;
}

// Reads a section's lines while the text stays below `limit` bytes.
int history_section_read(FILE* file, const HistoryIndexEntry* entry, std::string& text, size_t limit) {
  if (!entry || std::fseek(file, static_cast<long>(entry->offset), SEEK_SET) != 0) return 1;
  std::string line;
  while (line_read(file, line, 1021)) {
    // The next header or a line starting with a dot ends the section; lines starting with # are
    // left out of the text.
    if (!line.empty() && (line[0] == '[' || line[0] == '.')) break;
    if (!line.empty() && line[0] == '#') continue;
    // Counts the newline and leaves room for a terminator: with limit 10 and 4 bytes held, a
    // 5-character line would make 10 and is refused. The text therefore holds whole lines and at
    // most limit - 1 bytes.
    if (text.size() + line.size() + 1 >= limit) break;
    // The text is drawn as a C string: a NUL byte would end it there, the
    // way out with it. It shows as every other byte does, by its glyph (a
    // blank), as 0x80, which the font draws with glyph 0.
    std::replace(line.begin(), line.end(), '\0', '\x80');
    text += line;
    text += '\n';
  }
  return 0;
}

// Breaks lines longer than `width` at their last space; a word longer than
// a line is broken where the line is full, so that no line leaves the box.
void history_wrap(std::string& text, int width) {
  // With a width of 0 every character would count as past the line's end, and the insertion below
  // would repeat without end.
  if (width <= 0) return;
  size_t line_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      line_start = i + 1;
      continue;
    }
    // At this point the line already holds `width` characters. With width 5, "ab cde" gets here at
    // 'e', goes back to the space at 2 and becomes "ab" and "cde".
    if (static_cast<int>(i - line_start) >= width) {
      size_t space = i;
      while (space > line_start && text[space] != ' ') --space;
      // A space at the very start of the line is no use as a break: it would leave an empty line
      // and the long word still too long.
      if (text[space] == ' ' && space > line_start) {
        text[space] = '\n';
        line_start = space + 1;
      } else {
        // Nothing is replaced here, so "abcdefg" at width 5 becomes "abcde" and "fg". The loop's
        // own step then lands on the 'f' that was pushed along.
        text.insert(i, 1, '\n');
        line_start = i + 1;
      }
    }
  }
}

// Resets everything but the index. On each early return text_loaded stays false, which makes
// ui_history_screen show its "not available" window instead.
void history_load() {
  history.text.clear();
  history.text_loaded = false;
  history.scroll = 0;
  history.file_too_large = false;
  FILE* file = regular_file_open(path_resolve_case("history.dat").c_str());
  if (!file) return;
  struct stat status;
  if (::fstat(fileno(file), &status) == 0 && status.st_size > HISTORY_FILE_MAX) {
    history.file_too_large = true;
    std::fclose(file);
    return;
  }
  // A successful build leaves at least the null entry, even when it finds no game. An index still
  // empty afterwards means the file could not be rewound.
  if (history.index.empty() && history_index_build(file, history.index) == 0 && history.index.empty()) {
    std::fclose(file);
    return;
  }
  const GameDefinition* game = Machine->game;
  std::string text;
  // The game's own section is preferred; a clone without one falls back to the section of the game
  // it is a clone of.
  if (history_section_read(file, history_entry_of(game, history.index), text, HISTORY_TEXT_BYTES) != 0) {
    text.clear();
    if (!game || !game->clone_of ||
        history_section_read(file, history_entry_of(game->clone_of, history.index), text, HISTORY_TEXT_BYTES) != 0) {
      std::fclose(file);
      return;
    }
  }
  std::fclose(file);
  const int gw = std::max(Machine->ui_glyph_width, 1);
  // Must be the same width that ui_history_screen passes to the drawing, or lines would not fit
  // the box.
  history_wrap(text, Machine->ui_view_width / gw - 3);
  // Added after wrapping, so the return line is not broken up. The section's last line already
  // ends in a newline, so this one makes an empty line.
  text += '\n';
  text += return_line;
  text += '\n';
  history.text = std::move(text);
  history.text_loaded = true;
}

}  // namespace

// K counts only after O, but both may arrive in one pass because O sets the state before K is
// tested. The caller keeps the state between passes and stops at 2.
int ui_ok_gate_step(int* state) {
  if (osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL)) return 1;
  if (osd_key_down_once(KEY_CODE_O) || osd_key_down_once(UI_CODE_LEFT)) *state = 1;
  if (*state == 1 && (osd_key_down_once(KEY_CODE_K) || osd_key_down_once(UI_CODE_RIGHT))) *state = 2;
  return 0;
}

namespace {

// The start-up screens own the keyboard: the presentation's keys do nothing
// meanwhile (F10 is just "any key" here).
class StartScreenHold {
 public:
  StartScreenHold() { osd_frameskip_hold(1); }
  ~StartScreenHold() { osd_frameskip_hold(0); }
  // The destructor of a copy would release the hold a second time.
  StartScreenHold(const StartScreenHold&) = delete;
  StartScreenHold& operator=(const StartScreenHold&) = delete;
};

}  // namespace

int ui_disclaimer_screen() {
  // Held by scope, so a refusal releases it just as an accepted notice does.
  StartScreenHold hold;
  static const char notice[] =
      "Usage of emulators in conjunction with ROMs you don't own is forbidden by copyright law.\n\n"
      "Do not distribute this program, or its source, together with ROM images.\n\n"
      "IF YOU DON'T AGREE WITH THE ABOVE, PRESS ESC.\n\n"
      "If you agree, type OK.";
  ui_message_window(notice);
  if (ok_gate_run() != 0) return 1;
  if (Machine->screen) osd_bitmap_wipe(Machine->screen);
  osd_frame_present();
  return 0;
}

// State 0 draws the start-up variant, which any key ends; other states draw the menu variant with
// its return line.
int ui_credits_page(int state) {
  char text[SCREEN_TEXT_BYTES];
  std::snprintf(text, sizeof text, "The following people\ncontributed to this driver:\n\n%s",
                Machine->game ? text_or_empty(Machine->game->credits) : "");
  if (state == 0) {
    text_append(text, sizeof text, "\n\tPress any key");
    ui_message_window(text);
    return start_page_result();
  }
  text_append(text, sizeof text, "\n");
  text_append(text, sizeof text, return_line);
  ui_message_window(text);
  return page_keys_result(state);
}

void ui_credits_screen() {
  // The page is rebuilt and drawn on every pass, and its result of 0 ends the loop.
  StartScreenHold hold;
  while (ui_credits_page(0) != 0 && osd_keyboard_present()) osd_frame_present();
  if (Machine->screen) osd_bitmap_wipe(Machine->screen);
  osd_frame_present();
}

void ui_game_info_text(char* buffer, size_t size) {
  // Comes before the early return, so the caller gets an empty string when no game is set; the
  // appends below also search for this terminator.
  buffer[0] = 0;
  const GameDefinition* game = Machine->game;
  const MachineDefinition* machine = Machine->machine;
  if (!game || !machine) return;
  text_appendf(buffer, size, "%s\n%s %s\n\nCPU:\n", text_or_empty(game->description), text_or_empty(game->year),
               text_or_empty(game->manufacturer));
  for (const CpuDefinition& cpu : machine->cpu) {
    // The type shares its field with flags, so these are masked off before the type is compared or
    // named. Type 0 ends the list.
    const int type = static_cast<int>(cpu.type_and_flags & ~CPU_FLAGS_MASK);
    if (type == 0) break;
    // Splits the clock into millions and remainder; the six padded digits keep leading zeros, so
    // 1005000 prints as 1.005000 and not 1.5000.
    text_appendf(buffer, size, "%s %d.%06d MHz", text_or_empty(cpu_model_name(type)), cpu.clock / 1000000,
                 cpu.clock % 1000000);
    if (cpu.type_and_flags & CPU_AUDIO_CPU) text_append(buffer, size, " (sound)");
    text_append(buffer, size, "\n");
  }
  text_append(buffer, size, "\nSound");
  if (machine->sound_flags & SOUND_SUPPORTS_STEREO) text_append(buffer, size, " (stereo)");
  text_append(buffer, size, ":\n");
  for (const SoundDefinition& sound : machine->sound) {
    if (sound.chip_type == 0) break;
    if (const int count = sound_chip_count(&sound)) text_appendf(buffer, size, "%dx", count);
    text_appendf(buffer, size, "%s", text_or_empty(sound_chip_name(&sound)));
    if (const int clock = sound_chip_clock(&sound)) text_appendf(buffer, size, " %d.%06d MHz", clock / 1000000, clock % 1000000);
    text_append(buffer, size, "\n");
  }
  if (machine->screen_flags & VIDEO_TYPE_VECTOR) {
    text_append(buffer, size, "\nVector Game\n");
  } else {
    // The rectangle's bounds are inclusive, hence the + 1: 0 to 255 is 256 pixels.
    const int w = machine->visible_rect.max_x - machine->visible_rect.min_x + 1;
    const int h = machine->visible_rect.max_y - machine->visible_rect.min_y + 1;
    // On a 4:3 screen a pixel's width to height is 4h:3w. For 256 x 224 that is 896:768, and
    // dividing by 128 gives 7:6. The floor of 1 prevents a division by zero.
    const int g = std::max(std::gcd(4 * h, 3 * w), 1);
    text_append(buffer, size, "\nScreen resolution:\n");
    text_appendf(buffer, size, "%d x %d (%s) %d Hz\npixel aspect ratio %d:%d\n", w, h,
                 (game->orientation & ORIENTATION_SWAP_XY) ? "V" : "H", machine->frame_rate, 4 * h / g, 3 * w / g);
    text_appendf(buffer, size, "%d colors ", static_cast<int>(machine->color_count));
    if (machine->screen_flags & VIDEO_SUPPORTS_16BIT)
      text_append(buffer, size, "(16-bit required)\n");
    else if (machine->screen_flags & VIDEO_MODIFIES_PALETTE)
      text_append(buffer, size, "(dynamic)\n");
    else
      text_append(buffer, size, "(static)\n");
  }
}

int ui_game_info_screen(int state) {
  char text[SCREEN_TEXT_BYTES];
  ui_game_info_text(text, sizeof text);
  if (state == 0) {
    text_appendf(text, sizeof text, "\n\tZUDVELT %s\n\tPress any key", version_text);
    {
      // The inner block closes the picture before the key is polled, so the full-view box and the
      // window are shown as one.
      UiPicture picture;  // the page and the window on it
      ui_draw_box(0, 0, Machine->ui_view_width, Machine->ui_view_height);
      ui_message_window(text);
    }
    return start_page_result();
  }
  text_append(text, sizeof text, "\n");
  text_append(text, sizeof text, return_line);
  ui_message_window(text);
  return page_keys_result(state);
}

void ui_warnings_text(char* buffer, size_t size) {
  buffer[0] = 0;
  const GameDefinition* game = Machine->game;
  if (!game || game->flags == 0) return;
  // A game that does not work gets the list of working relatives in place of the single colour and
  // sound problems.
  if (game->flags & GAME_NOT_WORKING) {
    text_append(buffer, size, "THIS GAME DOESN'T WORK PROPERLY");
    // The BIOS record is no game of the list: a game whose parent it is
    // counts as a main game itself.
    const GameDefinition* main_game = game;
    // The parent becomes the main game only if it is found in the driver list.
    for (int i = 0; i < DRIVER_COUNT && drivers[i]; ++i)
      if (game->clone_of && drivers[i] == game->clone_of) main_game = game->clone_of;
    bool first = true;
    for (int i = 0; i < DRIVER_COUNT && drivers[i]; ++i) {
      const GameDefinition* d = drivers[i];
      // Covers the main game and its direct clones. The running game cannot list itself, since its
      // own flag excludes it.
      if ((d == main_game || d->clone_of == main_game) && !(d->flags & GAME_NOT_WORKING)) {
        // The heading waits for the first match, so it does not appear when no relative works.
        if (first) text_append(buffer, size, "\n\nThere are clones of this game which work. They are:\n\n");
        first = false;
        text_appendf(buffer, size, "%s\n", text_or_empty(d->name));
      }
    }
  } else {
    text_append(buffer, size, "There are known problems with this game:\n\n");
    if (game->flags & GAME_IMPERFECT_COLORS) text_append(buffer, size, "The colors aren't 100% accurate.\n");
    if (game->flags & GAME_WRONG_COLORS) text_append(buffer, size, "The colors are completely wrong.\n");
    if (game->flags & GAME_IMPERFECT_SOUND) text_append(buffer, size, "The sound emulation isn't 100% accurate.\n");
    if (game->flags & GAME_NO_SOUND) text_append(buffer, size, "The game lacks sound.\n");
  }
  text_append(buffer, size, "\n\nType OK to continue");
}

int ui_warnings_screen() {
  StartScreenHold hold;
  if (Machine->game && Machine->game->flags != 0) {
    char text[SCREEN_TEXT_BYTES];
    ui_warnings_text(text, sizeof text);
    ui_message_window(text);
    // Refusing here skips the game information page and passes the 1 on to the caller.
    if (ok_gate_run() != 0) return 1;
  }
  if (Machine->screen) osd_bitmap_wipe(Machine->screen);
  while (ui_game_info_screen(0) != 0 && osd_keyboard_present()) osd_frame_present();
  if (Machine->screen) osd_bitmap_wipe(Machine->screen);
  for (int i = 0; i < 4; ++i) osd_frame_present();
  return 0;
}

int history_index_build(FILE* file, std::vector<HistoryIndexEntry>& index) {
  index.clear();
  if (!file || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  int games = 0;
  while (games < DRIVER_COUNT && drivers[games]) ++games;
  // Bounds the index however many sections the file repeats: with 500 games the capacity is 520,
  // so at most 519 entries plus the null one.
  const size_t capacity = static_cast<size_t>(games) + 20;
  std::string line;
  while (index.size() + 1 < capacity && line_read(file, line, 509)) {
    // The position is taken after the header line has been read, so the offset points at the
    // section's first text line. Headers naming no known game are passed over.
    if (const GameDefinition* game = history_game_of_header(line))
      index.push_back({.offset = static_cast<uint32_t>(std::ftell(file)), .game = game});
  }
  const int count = static_cast<int>(index.size());
  // Besides ending searches, this entry makes the index non-empty, which is how history_load knows
  // it has been built.
  index.push_back({.offset = static_cast<uint32_t>(std::ftell(file)), .game = nullptr});
  return count;
}

int history_text_load(const GameDefinition* game, char* buffer, size_t size, FILE* file,
                      const std::vector<HistoryIndexEntry>& index) {
  // A buffer of size 0 has no room even for the terminator written next.
  if (size == 0) return 1;
  buffer[0] = 0;
  std::string text;
  if (!file || history_section_read(file, history_entry_of(game, index), text, size) != 0) return 1;
  // Nothing is cut here, since the section was read with the buffer's size as its limit.
  std::snprintf(buffer, size, "%s", text.c_str());
  return 0;
}

void history_index_forget() {
  // Also drops the loaded text, the scroll position and the too-large mark, so the next history
  // page starts from the file.
  history = HistoryState{};
}

// Expects each line of the text to end in a newline, as the line count rests on them. The scroll
// position is corrected in place, so callers may move it past the end.
void ui_scroll_text_draw(int* scroll, int width, int height, const char* text) {
  UiPicture picture;  // the box and its lines
  const int gw = Machine->ui_glyph_width, gh = Machine->ui_glyph_height;
  const int W = Machine->ui_view_width, H = Machine->ui_view_height;
  const int left = std::max((W - (width + 1) * gw) / 2, 0);
  // Lines are one and a half glyphs apart with half a glyph of margin. For height 10 and glyphs 8
  // high the box is 31 * 8 / 2 = 124, with slots at 4, 16, 28 and so on.
  const int box_height = ((3 * height + 1) * gh) / 2;
  const int upper = (H - box_height) / 2;
  ui_draw_box(left, upper, (width + 1) * gw, box_height);

  const int newlines = static_cast<int>(std::count(text, text + std::strlen(text), '\n'));
  if (*scroll > 0) {
    if (height < newlines) {
      --height;
      *scroll = std::min(*scroll, newlines - height);
    } else {
      *scroll = 0;
    }
  }
  static const char arrow_up[] = {UI_GLYPH_ARROW_UP, 0};
  static const char arrow_down[] = {UI_GLYPH_ARROW_DOWN, 0};
  std::vector<std::string> lines;
  std::vector<UiTextItem> items;
  int slot = 0;
  auto slot_y = [&](int k) { return upper + ((3 * k + 1) * gh) / 2; };
  if (*scroll > 0) {
    items.push_back({.text = arrow_up, .color = 0, .x = (W - gw) / 2, .y = slot_y(slot)});
    ++slot;
  }
  // When more lines remain than slots, the last slot is kept for the down arrow: 30 lines at
  // height 10 from the top show 9 and the arrow.
  const int shown = height < newlines - *scroll ? height - 1 : height;
  const char* c = text;
  for (int skip = 0; skip < *scroll && *c; ++c)
    if (*c == '\n') ++skip;
  lines.reserve(static_cast<size_t>(std::max(shown, 0)));
  for (int k = 0; k < shown && *c; ++k) {
    const char* end = std::strchr(c, '\n');
    if (!end) end = c + std::strlen(c);
    lines.emplace_back(c, end);
    c = *end ? end + 1 : end;
  }
  // The items point into these strings, so this pass starts only once the vector is complete;
  // growing it later could move short strings and leave the pointers dangling.
  for (const std::string& line : lines) {
    // The tab itself is not drawn, so it is left out of both the text and the length used for
    // centring across the view.
    if (!line.empty() && line[0] == '\t')
      items.push_back({.text = line.c_str() + 1, .color = 0,
                       .x = (W - static_cast<int>(line.size() - 1) * gw) / 2, .y = slot_y(slot)});
    else
      items.push_back({.text = line.c_str(), .color = 0, .x = left + gw / 2, .y = slot_y(slot)});
    ++slot;
  }
  if (shown == height - 1) items.push_back({.text = arrow_down, .color = 0, .x = (W - gw) / 2, .y = slot_y(slot)});
  items.push_back({.text = nullptr, .color = 0, .x = 0, .y = 0});
  ui_draw_text_items(items.data(), 0, 0);
}

int ui_history_screen(int state) {
  const int gw = std::max(Machine->ui_glyph_width, 1), gh = std::max(Machine->ui_glyph_height, 1);
  const int width = Machine->ui_view_width / gw - 3;
  // The division gives the lines whose box fits the view, and 8 are then held back: a view 224
  // high with glyphs 8 high gives 440 / 24 = 18, so 10.
  const int height = (2 * Machine->ui_view_height - gh) / (3 * gh) - 8;
  // Leaving the page clears text_loaded, so this loads on the first call after entry and then
  // keeps the text while it stays open.
  if (!history.text_loaded) history_load();
  if (history.text_loaded) {
    ui_scroll_text_draw(&history.scroll, width, height, history.text.c_str());
  } else {
    char text[128];
    if (history.file_too_large)
      std::snprintf(text, sizeof text, "\tHistory not available:\n\thistory.dat is larger than %ld MB\n\n\t%s",
                    HISTORY_FILE_MAX >> 20, return_line + 1);
    else
      std::snprintf(text, sizeof text, "\tHistory not available\n\n\t%s", return_line + 1);
    ui_message_window(text);
  }
  // Up from 2 goes straight to 0, where the arrow disappears and its slot shows text again.
  if (history.scroll > 0 && osd_key_down_repeating(UI_CODE_UP, 4)) history.scroll = history.scroll == 2 ? 0 : history.scroll - 1;
  // Down from 0 goes to 2: the arrow hides one line, so skipping two brings one new line in at the
  // bottom. Going past the end is corrected by the next draw.
  if (osd_key_down_repeating(UI_CODE_DOWN, 4)) history.scroll = history.scroll == 0 ? 2 : history.scroll + 1;
  int s = state - 1;
  if (osd_key_down_once(UI_CODE_SELECT) || osd_key_down_once(UI_CODE_QUIT) || osd_key_down_once(UI_CODE_CANCEL))
    s = -1;
  if (osd_key_down_once(UI_CODE_MENU)) s = -2;
  if (s == -1 || s == -2) {
    machine_request_screen_clear();
    // The index is left alone here; history_load resets the scroll position when the page is next
    // opened.
    history.text.clear();
    history.text_loaded = false;
  }
  return s + 1;
}
