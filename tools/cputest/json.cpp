/*
 * Parses JSON text into a JsonValue tree by recursive descent, and reads plain or gzipped files
 * through zlib. json_read_file loads the text with json_read_text and passes it to json_parse,
 * which runs a JsonParser over it. The parser's methods share one cursor, pos, and on success
 * leave it just past what they read, so the next call carries on from there. The first failure
 * records its message and returns false through all the recursive calls, and the output may then
 * hold a partly built tree.
 */
#include "json.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

const JsonValue* JsonValue::find(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  // The parser appends members without looking for duplicates, so the first of several equal names
  // wins here.
  for (const auto& m : members)
    if (m.first == name) return &m.second;
  return nullptr;
}

bool JsonValue::get_int(int64_t lo, int64_t hi, int64_t& out) const {
  // strtod turns 1e999 into infinity, which equals its own floor, so the whole-number test alone
  // would let it through.
  if (kind != Kind::Number || !std::isfinite(number)) return false;
  // The value counts, not the spelling: 2.0 and 2e0 pass, 2.5 does not.
  if (number != std::floor(number)) return false;
  // Tested before the cast, since converting a double outside the target's range is undefined. On
  // failure out keeps the caller's value.
  if (number < static_cast<double>(lo) || number > static_cast<double>(hi)) return false;
  out = static_cast<int64_t>(number);
  return true;
}

namespace {

// The outermost value has depth 0, and depth 200 is still accepted. The limit bounds the recursion
// of value(), and so its stack use.
constexpr int json_max_depth = 200;

struct JsonParser {
  std::string_view s;
  size_t pos = 0;
  std::string error;

  // Always returns false, so callers can report and leave in one statement. The offset is the
  // current pos, which may already be past the offending character.
  bool fail(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s at offset %zu", what, pos);
    error = buf;
    return false;
  }
  void skip_space() {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
      ++pos;
  }
  bool literal(std::string_view word) {
    // substr stops at the end of the input, so a cut-off "tr" compares unequal instead of reading
    // beyond it.
    if (s.substr(pos, word.size()) != word) return fail("invalid literal");
    pos += word.size();
    return true;
  }
  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Encodes one code point as UTF-8. For example 0xE9 takes the two-byte branch: 0xC0 | 3 gives C3
  // and 0x80 | 0x29 gives A9.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool string(std::string& out) {
    // The caller has already seen the quote at pos, so it is skipped unchecked.
    ++pos;  // opening quote
    while (true) {
      if (pos >= s.size()) return fail("unterminated string");
      char c = s[pos++];
      if (c == '"') return true;
      // Where char is signed, bytes from 0x80 up are negative; without the cast, UTF-8 text would
      // be rejected as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos >= s.size()) return fail("unterminated escape");
      char e = s[pos++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos + 4 > s.size()) return fail("short \\u escape");
          unsigned cp = 0;
          for (int i = 0; i < 4; ++i) {
            int d = hex_digit(s[pos + i]);
            if (d < 0) return fail("bad \\u escape");
            // The digits arrive high first: 0041 runs through 0, 0, 4 and ends at 65, the letter
            // A.
            cp = cp * 16 + static_cast<unsigned>(d);
          }
          pos += 4;
          put_utf8(out, cp);
          break;
        }
        default: return fail("bad escape");
      }
    }
  }
  bool number(JsonValue& out) {
    size_t start = pos;
    if (pos < s.size() && s[pos] == '-') ++pos;
    // Each digit run remembers its start; an unmoved pos means no digits, which rejects "-", "1."
    // and "1e+".
    size_t digits = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == digits) return fail("bad number");
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      size_t f = pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
      if (pos == f) return fail("bad number");
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
      ++pos;
      if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
      size_t x = pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
      if (pos == x) return fail("bad number");
    }
    // Must precede the copy: 64 characters and the terminator fit in buf.
    if (pos - start > 64) return fail("number too long");
    char buf[72];
    // strtod needs a terminated string, which a string_view does not promise.
    s.copy(buf, pos - start, start);
    buf[pos - start] = 0;
    out.kind = JsonValue::Kind::Number;
    out.number = std::strtod(buf, nullptr);
    return true;
  }
  bool value(JsonValue& out, int depth) {
    if (depth > json_max_depth) return fail("nesting too deep");
    skip_space();
    if (pos >= s.size()) return fail("unexpected end of input");
    char c = s[pos];
    if (c == '{') {
      out.kind = JsonValue::Kind::Object;
      ++pos;
      skip_space();
      if (pos < s.size() && s[pos] == '}') {
        ++pos;
        return true;
      }
      while (true) {
        skip_space();
        if (pos >= s.size() || s[pos] != '"') return fail("expected member name");
        std::string name;
        if (!string(name)) return false;
        skip_space();
        if (pos >= s.size() || s[pos] != ':') return fail("expected ':'");
        ++pos;
        // The member is added first and its value parsed in place. The reference stays valid
        // because the recursion grows only the child's own vectors.
        out.members.emplace_back(std::move(name), JsonValue{});
        if (!value(out.members.back().second, depth + 1)) return false;
        skip_space();
        if (pos < s.size() && s[pos] == ',') {
          ++pos;
          // Another name must follow the comma, so {"a":1,} fails at the closing brace.
          continue;
        }
        if (pos < s.size() && s[pos] == '}') {
          ++pos;
          return true;
        }
        return fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      out.kind = JsonValue::Kind::Array;
      ++pos;
      skip_space();
      if (pos < s.size() && s[pos] == ']') {
        ++pos;
        return true;
      }
      while (true) {
        out.items.emplace_back();
        if (!value(out.items.back(), depth + 1)) return false;
        skip_space();
        if (pos < s.size() && s[pos] == ',') {
          ++pos;
          continue;
        }
        if (pos < s.size() && s[pos] == ']') {
          ++pos;
          return true;
        }
        return fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      out.kind = JsonValue::Kind::String;
      return string(out.text);
    }
    if (c == 't') {
      out.kind = JsonValue::Kind::Bool;
      out.boolean = true;
      return literal("true");
    }
    if (c == 'f') {
      out.kind = JsonValue::Kind::Bool;
      return literal("false");
    }
    // Relies on out being freshly constructed, with kind already Null.
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    return fail("unexpected character");
  }
};

}  // namespace

bool json_parse(std::string_view text, JsonValue& out, std::string& error) {
  JsonParser p;
  p.s = text;
  // Clears any earlier tree, as the parser only appends to items and members.
  out = JsonValue{};
  if (!p.value(out, 0)) {
    error = p.error;
    return false;
  }
  p.skip_space();
  // Only white space may follow the value: "1 2" fails at offset 2.
  if (p.pos != text.size()) {
    p.fail("trailing data");
    error = p.error;
    return false;
  }
  return true;
}

bool json_read_text(const std::string& path, std::string& text, std::string& error, size_t max_bytes) {
  text.clear();
  // gzread passes plain files through unchanged.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  char buf[65536];
  while (true) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      int code = 0;
      // The message belongs to the gzFile, so it is copied into error before gzclose.
      const char* msg = gzerror(f, &code);
      error = path + ": read error: " + (msg ? msg : "unknown");
      gzclose(f);
      return false;
    }
    if (n == 0) break;
    // Checked before appending, so text never grows beyond max_bytes.
    if (text.size() + static_cast<size_t>(n) > max_bytes) {
      error = path + ": file too large";
      gzclose(f);
      return false;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  // A truncated gzip stream can end the loop like a normal end of file, so the error state is
  // asked for separately.
  int code = 0;
  const char* msg = gzerror(f, &code);
  if (code != Z_OK) {  // Z_BUF_ERROR: the compressed data ends early
    // zlib's messages already name the file.
    error = msg ? msg : path + ": decompression error";
    gzclose(f);
    return false;
  }
  gzclose(f);
  return true;
}

bool json_read_file(const std::string& path, JsonValue& out, std::string& error) {
  std::string text;
  if (!json_read_text(path, text, error)) return false;
  // Kept apart from error so the path can be put in front; json_read_text's messages name the file
  // themselves.
  std::string why;
  if (!json_parse(text, out, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}
