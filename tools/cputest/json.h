// A small JSON document reader for the processor test files. json_read_file
// reads a plain or gzip-compressed file whole and parses it into a JsonValue
// tree; on failure it returns false and describes the problem in `error`.
// Input is untrusted: nesting depth, numbers and strings are checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;                             // Array
  std::vector<std::pair<std::string, JsonValue>> members;   // Object, in file order

  bool is_number() const { return kind == Kind::Number; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_string() const { return kind == Kind::String; }
  // Member of an object by name, or null when absent (or not an object).
  const JsonValue* find(std::string_view name) const;
  // The number as an integer when it is one and lies in [lo, hi].
  bool get_int(int64_t lo, int64_t hi, int64_t& out) const;
};

// Parses `text`; false with a message naming the position on a syntax error.
bool json_parse(std::string_view text, JsonValue& out, std::string& error);
// Reads the whole file, gunzipping it when it is gzip data, limited to
// `max_bytes` after decompression.
bool json_read_text(const std::string& path, std::string& text, std::string& error,
                    size_t max_bytes = size_t(1) << 30);
bool json_read_file(const std::string& path, JsonValue& out, std::string& error);
