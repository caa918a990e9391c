// State files: the sectioned text writers and the section loader.
#include "machine/state_file.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "machine/lifecycle.h"
#include "osd.h"

namespace {

constexpr size_t state_line_max = 255;

// One loaded variable. Values of any width are held as 32-bit words and narrowed when they are
// copied to the caller's buffer.
struct StateVariable {
  std::string name;
  unsigned width = 1;            // bytes per value, from the digits of its first value
  std::vector<uint32_t> values;
};

}  // namespace

// An open state file. The module and instance name the section last written or last searched for,
// and variables holds what was loaded from it, so at most one section is in memory at a time.
struct StateFile {
  GameFile* file = nullptr;
  bool section_current = false;
  std::string module;
  int instance = 0;
  std::vector<StateVariable> variables;
  // Reading: a buffer over the file and a header line read ahead.
  std::vector<char> buffer;
  size_t buffer_pos = 0;
  size_t buffer_len = 0;
  bool at_end = false;
  bool have_pending = false;
  std::string pending;
};

namespace {

bool state_same_section(const StateFile* s, const char* module, int instance) {
  return s->section_current && s->instance == instance && strcasecmp(s->module.c_str(), module) == 0;
}

// Writes a header when the section changes, after a blank line unless it is the first. Writing A,
// B, then A again gives two [A] headers, and loading takes in one stretch at a time, so a
// component should write its variables without another section between.
void state_start_section(StateFile* s, const char* module, int instance) {
  if (state_same_section(s, module, instance)) return;
  if (s->section_current) emit(s, "\n");
  s->section_current = true;
  s->module = module;
  s->instance = instance;
  emit(s, "[%s.%d]\n", module, instance);
}

// Writes a variable of `count` values, each formatted by value_text.
template <typename T>
void state_write_values(StateFile* s, const char* module, int instance, const char* name, const T* values,
                        unsigned count) {
  if (s == nullptr || module == nullptr || name == nullptr || (values == nullptr && count > 0)) return;
  constexpr unsigned digits = sizeof(T) * 2;
  constexpr unsigned line_max = sizeof(T) == 1 ? 16 : sizeof(T) == 2 ? 8 : 4;
  state_start_section(s, module, instance);
  auto value = [&](unsigned i) {
    using U = std::make_unsigned_t<T>;
    // The unsigned step stops sign extension: an int8_t of -1 prints as FF, where a direct
    // conversion to unsigned would give FFFFFFFF.
    emit(s, "%0*X", static_cast<int>(digits), static_cast<unsigned>(static_cast<U>(values[i])));
  };
  // A full single line still counts as short: 16 bytes go out as "name=...", 17 bytes as name.0000
  // and name.0010.
  if (count <= line_max) {
    emit(s, "%s=", name);
    for (unsigned i = 0; i < count; ++i) {
      if (i > 0) emit(s, " ");
      value(i);
    }
    emit(s, "\n");
    return;
  }
  // The index is the hexadecimal position of the line's first value. Ten 16-bit values give
  // name.0000 with eight of them and name.0008 with two.
  for (unsigned first = 0; first < count; first += line_max) {
    char index[16];
    std::snprintf(index, sizeof index, "%04X", first);
    emit(s, "%s.%s=", name, index);
    unsigned n = count - first < line_max ? count - first : line_max;
    for (unsigned i = 0; i < n; ++i) {
      if (i > 0) emit(s, " ");
      value(first + i);
    }
    emit(s, n == line_max ? "\n" : " \n");
  }
}

// Next line of the file without its newline; false at the end. `too_long`
// is set for a line of more than state_line_max characters (the rest of it
// is skipped).
bool state_read_line(StateFile* s, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  // A header that ended the previous section comes back first, so that the search for the next
  // section can see it.
  if (s->have_pending) {
    s->have_pending = false;
    line = s->pending;
    return true;
  }
  bool any = false;
  while (true) {
    if (s->buffer_pos >= s->buffer_len) {
      if (s->at_end) break;
      if (s->buffer.empty()) s->buffer.resize(4096);
      int n = osd_file_read(s->file, s->buffer.data(), static_cast<int>(s->buffer.size()));
      if (n <= 0) {
        s->at_end = true;
        break;
      }
      s->buffer_pos = 0;
      s->buffer_len = static_cast<size_t>(n);
    }
    char c = s->buffer[s->buffer_pos++];
    // Set for a bare newline too, so an empty line returns true and is not mistaken for the end; a
    // last line without a newline is also delivered.
    any = true;
    if (c == '\n') break;
    // One character more than the limit is kept, leaving room for a carriage return: 255
    // characters plus the return make 256, and dropping it gives a valid 255.
    if (line.size() < state_line_max + 1) line += c;
    else too_long = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > state_line_max) too_long = true;
  return any;
}

int state_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The pointer leads into the vector, so adding a variable can invalidate it.
StateVariable* state_find_variable(StateFile* s, const std::string& name) {
  for (auto& v : s->variables)
    if (strcasecmp(v.name.c_str(), name.c_str()) == 0) return &v;
  return nullptr;
}

// Reads one "name[.index]=values" line into the variables; false stops loading.
bool state_parse_variable(StateFile* s, const std::string& line) {
  // A line without '=' ends the section load, but the variables already read stay available.
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    log_write("state_load_section: Line contains no '=' character\n");
    return false;
  }
  std::string name = line.substr(0, eq);
  unsigned long index = 0;
  // Whatever follows the first dot is the index: name.0010 becomes name with index 16. A
  // variable's own name therefore cannot contain a dot.
  size_t dot = name.find('.');
  if (dot != std::string::npos) {
    std::string digits = name.substr(dot + 1);
    name.resize(dot);
    for (char c : digits) {
      int d = state_hex_digit(c);
      // Stops at the first character that is not a digit, or once index has eight significant
      // digits, which keeps it within 32 bits.
      if (d < 0 || index > 0xffffffful) break;
      index = index * 16 + static_cast<unsigned long>(d);
    }
  }
  StateVariable* var = nullptr;
  // Index 0, or none, starts the variable, and a repeated start replaces the earlier values.
  // Another index appends to what is there; its value selects no position, so the lines must stay
  // in the order written.
  if (index == 0) {
    var = state_find_variable(s, name);
    if (var == nullptr) {
      s->variables.emplace_back();
      var = &s->variables.back();
      var->name = name;
    }
    var->values.clear();
    var->width = 0;
  } else {
    var = state_find_variable(s, name);
    if (var == nullptr) {
      if (log_is_open())
        log_write("state_load_section: Invalid variable continuation found '%s.%04lX'\n",
                  name.c_str(), index);
      return false;
    }
  }
  size_t i = eq + 1;
  unsigned line_width = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t start = i;
    uint32_t value = 0;
    while (i < line.size() && state_hex_digit(line[i]) >= 0) {
      value = (value << 4) | static_cast<uint32_t>(state_hex_digit(line[i]));
      ++i;
    }
    size_t ndigits = i - start;
    // Neither a blank nor a digit here. In "12,34" the 12 is stored and the comma ends the line.
    if (ndigits == 0) {
      if (log_is_open())
        log_write("state_load_section: Invalid value in '%s'\n", var->name.c_str());
      return true;  // the values read so far stand
    }
    // One or two digits mean a byte, three or four a 16-bit value, more a 32-bit one. The width
    // then masks later values on the line: after 0A, a 1234 is stored as 34.
    if (line_width == 0) line_width = ndigits <= 2 ? 1 : ndigits <= 4 ? 2 : 4;
    if (var->width == 0) var->width = line_width;
    if (line_width == 1) value &= 0xff;
    else if (line_width == 2) value &= 0xffff;
    try {
      var->values.push_back(value);
    } catch (const std::bad_alloc&) {
      if (log_is_open())
        log_write("state_load_section: Out of memory while reading '%s'\n", var->name.c_str());
      return false;
    }
  }
  return true;
}

template <typename T>
void state_load_values(StateFile* s, const char* function, const char* module, int instance, const char* name,
                       T* buffer, unsigned count) {
  if (s == nullptr || module == nullptr || name == nullptr || buffer == nullptr) return;
  // Reads the file just for the first variable asked of a section; later calls find it current and
  // return at once.
  state_load_section(s, module, instance);
  StateVariable* var = state_find_variable(s, name);
  if (var == nullptr) {
    if (log_is_open()) {
      const bool wide = sizeof(T) == 4;  // the 32-bit messages have no blank after "variable"
      log_write("%s: variable%s'%s' not found in section [%s.%d]\n", function, wide ? "" : " ",
                name, module, instance);
    }
    for (unsigned i = 0; i < count; ++i) buffer[i] = 0;
    return;
  }
  // Extra stored values are ignored, and with fewer than count the rest of the buffer keeps its
  // contents: 3 stored of 4 leaves buffer[3] as it was.
  size_t n = var->values.size() < count ? var->values.size() : count;
  // The cast restores the sign of narrow types: a stored FF becomes -1 in an int8_t.
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<T>(var->values[i]);
}

}  // namespace

namespace {

StateFile* state_file_for(const char* name, int write) {
  if (name == nullptr) return nullptr;
  GameFile* f = osd_fopen(name, name, FILETYPE_STATE, write);
  if (f == nullptr) return nullptr;
  auto* s = new (std::nothrow) StateFile;
  if (s == nullptr) {
    osd_file_close(f);
    return nullptr;
  }
  s->file = f;
  return s;
}

}  // namespace

StateFile* state_file_create(const char* name) { return state_file_for(name, 1); }

StateFile* state_file_open(const char* name) { return state_file_for(name, 0); }

void state_file_close(StateFile* state) {
  if (state == nullptr) return;
  state_free_variables(state);
  if (state->file != nullptr) osd_file_close(state->file);
  delete state;
}

void state_begin_section(StateFile* state, const char* module, int instance) {
  if (state == nullptr || module == nullptr) return;
  state_start_section(state, module, instance);
}

void emit(StateFile* state, const char* format, ...) {
  if (state == nullptr || state->file == nullptr) return;
  char buffer[136];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  const char* text = buffer;
  std::string longer;
  if (static_cast<size_t>(n) >= sizeof buffer) {
    // A long name: write the piece whole rather than cut it.
    longer.resize(static_cast<size_t>(n) + 1);
    // The first call used up the argument list, so it is started again.
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    longer.resize(static_cast<size_t>(n));
    text = longer.c_str();
  }
  // A short write is logged and not reported to the caller, so the writers carry on with the next
  // piece.
  int written = osd_file_write(state->file, text, n);
  if (written < n && log_is_open()) log_write("emit: Error while saving state '%s'\n", text);
}

void state_write_UINT8(StateFile* s, const char* m, int i, const char* n, const uint8_t* v, unsigned c) {
  state_write_values(s, m, i, n, v, c);
}
void state_write_INT8(StateFile* s, const char* m, int i, const char* n, const int8_t* v, unsigned c) {
  state_write_values(s, m, i, n, v, c);
}
void state_write_UINT16(StateFile* s, const char* m, int i, const char* n, const uint16_t* v, unsigned c) {
  state_write_values(s, m, i, n, v, c);
}
void state_write_INT16(StateFile* s, const char* m, int i, const char* n, const int16_t* v, unsigned c) {
  state_write_values(s, m, i, n, v, c);
}
void state_write_UINT32(StateFile* s, const char* m, int i, const char* n, const uint32_t* v, unsigned c) {
  state_write_values(s, m, i, n, v, c);
}
void state_write_INT32(StateFile* s, const char* m, int i, const char* n, const int32_t* v, unsigned c) {
  state_write_values(s, m, i, n, v, c);
}

// Reads one section into variables, replacing the previous one. The file is read forward without
// going back, so sections have to be requested in file order; a search that fails runs to the end,
// and later sections are not found either.
void state_load_section(StateFile* state, const char* module, int instance) {
  if (state == nullptr || module == nullptr || state->file == nullptr) return;
  if (state_same_section(state, module, instance)) return;
  state_free_variables(state);
  char header[160];
  std::snprintf(header, sizeof header, "[%s.%d]", module, instance);
  // Recorded before the search, so repeated requests for a missing section return at once and are
  // not logged again.
  state->section_current = true;
  state->module = module;
  state->instance = instance;
  std::string line;
  bool too_long = false;
  bool found = false;
  while (state_read_line(state, line, too_long)) {
    if (!too_long && strcasecmp(line.c_str(), header) == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    log_write("state_load_section: Section '%s' not found\n", header);
    return;
  }
  while (state_read_line(state, line, too_long)) {
    if (too_long) {
      log_write("state_load_section: Line to long in section '%s'\n", header);
      return;
    }
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // The next section's header: kept for the next section load.
      state->pending = line;
      state->have_pending = true;
      return;
    }
    if (!state_parse_variable(state, line)) return;
  }
}

void state_load_UINT8(StateFile* s, const char* m, int i, const char* n, uint8_t* b, unsigned c) {
  state_load_values(s, "state_load_UINT8", m, i, n, b, c);
}
void state_load_INT8(StateFile* s, const char* m, int i, const char* n, int8_t* b, unsigned c) {
  state_load_values(s, "state_load_INT8", m, i, n, b, c);
}
void state_load_UINT16(StateFile* s, const char* m, int i, const char* n, uint16_t* b, unsigned c) {
  state_load_values(s, "state_load_UINT16", m, i, n, b, c);
}
void state_load_INT16(StateFile* s, const char* m, int i, const char* n, int16_t* b, unsigned c) {
  state_load_values(s, "state_load_INT16", m, i, n, b, c);
}
void state_load_UINT32(StateFile* s, const char* m, int i, const char* n, uint32_t* b, unsigned c) {
  state_load_values(s, "state_load_UINT32", m, i, n, b, c);
}
void state_load_INT32(StateFile* s, const char* m, int i, const char* n, int32_t* b, unsigned c) {
  state_load_values(s, "state_load_INT32", m, i, n, b, c);
}

// Leaves the section marked current, so a further load from it finds no variables and fills with
// zeros until another section is loaded.
void state_free_variables(StateFile* state) {
  if (state == nullptr) return;
  state->variables.clear();
  state->variables.shrink_to_fit();
}

namespace {

// Hands each entry to the typed writer (or loader) of its value type.
template <bool Load>
void state_walk_entries(StateFile* state, const char* module, int instance,
                        std::span<const StateEntry> entries) {
  for (const StateEntry& e : entries) {
    auto run = [&](auto* values, auto write, auto load) {
      if constexpr (Load) load(state, module, instance, e.name, values, e.count);
      else write(state, module, instance, e.name, values, e.count);
    };
    // The type tag alone decides how the untyped pointer is read, so it must match the array;
    // state_entry derives it from the pointer's type.
    switch (e.type) {
      case STATE_UINT8: run(static_cast<uint8_t*>(e.values), state_write_UINT8, state_load_UINT8); break;
      case STATE_INT8: run(static_cast<int8_t*>(e.values), state_write_INT8, state_load_INT8); break;
      case STATE_UINT16: run(static_cast<uint16_t*>(e.values), state_write_UINT16, state_load_UINT16); break;
      case STATE_INT16: run(static_cast<int16_t*>(e.values), state_write_INT16, state_load_INT16); break;
      case STATE_UINT32: run(static_cast<uint32_t*>(e.values), state_write_UINT32, state_load_UINT32); break;
      case STATE_INT32: run(static_cast<int32_t*>(e.values), state_write_INT32, state_load_INT32); break;
    }
  }
}

}  // namespace

// Rows go out in table order; since loading looks them up by name, the rows of a section may be
// reordered and its saved files still load.
void state_write_entries(StateFile* state, const char* module, int instance,
                         std::span<const StateEntry> entries) {
  state_walk_entries<false>(state, module, instance, entries);
}

void state_load_entries(StateFile* state, const char* module, int instance,
                        std::span<const StateEntry> entries) {
  state_walk_entries<true>(state, module, instance, entries);
}
