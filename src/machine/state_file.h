// State files: a sectioned text format in which components save and restore
// their variables. A section is "[module.instance]"; a variable is a line
// "name=V V V" of hexadecimal values (2, 4 or 8 digits for 8-, 16- and 32-bit
// variables), split into indexed lines "name.XXXX=" when it holds more than
// 16, 8 or 4 values. State files are game files of kind 6 ("<name>.sta" in
// the folder of the "sta" option, STA by default; the Neo-Geo quick saves
// are other files); the file text is untrusted and read defensively.
//
// Writers never fail visibly; the loaders zero-fill what they cannot find.
// Diagnostics go to the diagnostic log when it is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

struct StateFile;

// For writing (the state file of `name`, created), or null.
StateFile* state_file_create(const char* name);
// For reading, or null.
StateFile* state_file_open(const char* name);
// Frees the loaded variables and closes the file; null is ignored.
void state_file_close(StateFile* state);

void state_begin_section(StateFile* state, const char* module, int instance);
void state_write_UINT8(StateFile* state, const char* module, int instance, const char* name,
                       const uint8_t* values, unsigned count);
void state_write_INT8(StateFile* state, const char* module, int instance, const char* name,
                      const int8_t* values, unsigned count);
void state_write_UINT16(StateFile* state, const char* module, int instance, const char* name,
                        const uint16_t* values, unsigned count);
void state_write_INT16(StateFile* state, const char* module, int instance, const char* name,
                       const int16_t* values, unsigned count);
void state_write_UINT32(StateFile* state, const char* module, int instance, const char* name,
                        const uint32_t* values, unsigned count);
void state_write_INT32(StateFile* state, const char* module, int instance, const char* name,
                       const int32_t* values, unsigned count);
// Formats one piece of text (at most 135 characters) and writes it.
void emit(StateFile* state, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Makes the variables of that section available (sections load in file order).
void state_load_section(StateFile* state, const char* module, int instance);
void state_load_UINT8(StateFile* state, const char* module, int instance, const char* name,
                      uint8_t* buffer, unsigned count);
void state_load_INT8(StateFile* state, const char* module, int instance, const char* name,
                     int8_t* buffer, unsigned count);
void state_load_UINT16(StateFile* state, const char* module, int instance, const char* name,
                       uint16_t* buffer, unsigned count);
void state_load_INT16(StateFile* state, const char* module, int instance, const char* name,
                      int16_t* buffer, unsigned count);
void state_load_UINT32(StateFile* state, const char* module, int instance, const char* name,
                       uint32_t* buffer, unsigned count);
void state_load_INT32(StateFile* state, const char* module, int instance, const char* name,
                      int32_t* buffer, unsigned count);
void state_free_variables(StateFile* state);

// One variable of a component's state: a component lists its variables once
// and saves and loads them by walking the same rows.
enum StateValueType : int { STATE_UINT8, STATE_INT8, STATE_UINT16, STATE_INT16, STATE_UINT32, STATE_INT32 };
struct StateEntry {
  const char* name;
  StateValueType type;
  void* values;
  unsigned count;
};
template <typename T>
constexpr StateEntry state_entry(const char* name, T* values, unsigned count = 1) {
  constexpr StateValueType type = [] {
    if constexpr (std::is_same_v<T, uint8_t>) return STATE_UINT8;
    else if constexpr (std::is_same_v<T, int8_t>) return STATE_INT8;
    else if constexpr (std::is_same_v<T, uint16_t>) return STATE_UINT16;
    else if constexpr (std::is_same_v<T, int16_t>) return STATE_INT16;
    else if constexpr (std::is_same_v<T, uint32_t>) return STATE_UINT32;
    else {
      static_assert(std::is_same_v<T, int32_t>, "a state variable is an 8-, 16- or 32-bit integer");
      return STATE_INT32;
    }
  }();
  return StateEntry{.name = name, .type = type, .values = values, .count = count};
}
void state_write_entries(StateFile* state, const char* module, int instance,
                         std::span<const StateEntry> entries);
void state_load_entries(StateFile* state, const char* module, int instance,
                        std::span<const StateEntry> entries);
