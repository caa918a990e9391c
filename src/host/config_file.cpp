// The configuration file "velt.cfg"; see config_file.h.
#include "host/config_file.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drivers/neogeo.h"
#include "formats/regular_file.h"
#include "host/options.h"

namespace {

// No configuration file of this program comes near this size.
constexpr size_t CONFIG_FILE_MAX = 1 << 20;
// Allegro copies each line into a 256-byte buffer that it enlarges one
// UTF-8 character too late (a line of 256 bytes or more that ends in a
// character of several bytes overruns it): a line this long or shorter
// never gets there.
constexpr size_t CONFIG_LIBRARY_LINE_MAX = 250;
constexpr std::string_view UTF8_BOM = "\xef\xbb\xbf";

struct AddedKey {
  std::string section, key, value;
  std::string id;  // value_id of its section and key, as the values are found by
};

// The file as read at the start, and the keys the readers found missing.
struct State {
  std::string path;
  bool may_write = false;          // read whole as text, or absent: it may be updated
  std::unordered_map<std::string, std::string> values;  // "[section]\nkey" (lower case): first value
  std::vector<AddedKey> added;     // as the readers added them
};
State state;

std::string lower_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string value_id(std::string_view header, std::string_view key) {
  return lower_case(header) + '\n' + lower_case(key);
}

std::string section_header(std::string_view section) {
  // Appended, not "[" + text: GCC 12 sees a false overlap in the latter.
  std::string header = "[";
  header.append(section);
  header += ']';
  return header;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Length of the well-formed UTF-8 sequence at `p` (at most four bytes, no
// overlong forms, surrogates or code points past U+10FFFF), or 0.
size_t utf8_sequence_length(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  if (c != 0 && c < 0x80) return 1;
  size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xc0) != 0x80) return 0;
  if (c == 0xe0 && p[1] < 0xa0) return 0;
  if (c == 0xed && p[1] > 0x9f) return 0;
  if (c == 0xf0 && p[1] < 0x90) return 0;
  if (c == 0xf4 && p[1] > 0x8f) return 0;
  return n;
}

// Allegro reads the file as UTF-8, and some malformed sequences send its
// reader into an endless loop: every byte that is not part of a well-formed
// sequence (and every NUL) becomes '?'. Returns the number of bytes replaced.
size_t make_readable_text(std::string& text) {
  size_t replaced = 0;
  auto* p = reinterpret_cast<unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    size_t n = utf8_sequence_length(p + at, text.size() - at);
    if (n == 0) {
      p[at] = '?';
      replaced++;
      n = 1;
    }
    at += n;
  }
  return replaced;
}

size_t byte_order_mark_length(std::string_view text) {
  return text.substr(0, UTF8_BOM.size()) == UTF8_BOM ? UTF8_BOM.size() : 0;
}

// One line of the file: its first word (after leading blanks, up to a blank,
// '=' or '#') is a key, or a section header when it begins with '['; a line
// without a word is blank or a comment. A key's value follows the blanks and
// '=' after it, to the line's end less trailing blanks.
struct ConfigLine {
  size_t begin = 0;   // first byte
  size_t end = 0;     // the line's end (before its line end)
  size_t next = 0;    // first byte of the next line
  bool terminated = false;
  bool blank = true;  // nothing but blanks
  std::string_view word;
  std::string_view value;
};

bool is_header(const ConfigLine& line) { return !line.word.empty() && line.word.front() == '['; }
bool is_key(const ConfigLine& line) { return !line.word.empty() && line.word.front() != '['; }

std::vector<ConfigLine> config_lines(std::string_view text, size_t from) {
  std::vector<ConfigLine> lines;
  for (size_t at = from; at < text.size();) {
    ConfigLine line;
    line.begin = at;
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    line.end = end;
    size_t word = at;
    while (word < end && is_blank(text[word])) word++;
    size_t word_end = word;
    while (word_end < end && !is_blank(text[word_end]) && text[word_end] != '=' && text[word_end] != '#') word_end++;
    line.word = text.substr(word, word_end - word);
    line.blank = word == end;
    size_t value = word_end;
    while (value < end && (is_blank(text[value]) || text[value] == '=')) value++;
    size_t value_end = end;
    while (value_end > value && is_blank(text[value_end - 1])) value_end--;
    line.value = text.substr(value, value_end - value);
    line.terminated = end < text.size();
    if (end < text.size()) end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    line.next = end;
    lines.push_back(line);
    at = end;
  }
  return lines;
}

// Every key's first value, by section and key.
std::unordered_map<std::string, std::string> config_values(const std::vector<ConfigLine>& lines) {
  std::unordered_map<std::string, std::string> values;
  std::string_view header;  // before the first header: the file's own keys, in no section
  for (const ConfigLine& line : lines) {
    if (is_header(line))
      header = line.word;
    else if (is_key(line))
      values.emplace(value_id(header, line.word), std::string(line.value));
  }
  return values;
}

// The sections the program reads itself: it reads their lines whole.
bool is_program_section(std::string_view header) {
  if (header.size() < 2 || header.back() != ']') return false;
  std::string name(header.substr(1, header.size() - 2));
  return strcasecmp(name.c_str(), "config") == 0 || strcasecmp(name.c_str(), "directory") == 0 ||
         driver_index_by_name(name.c_str()) >= 0;
}

// Allegro's copy of the file: its section headers and keys, each line short
// enough for its reader. A longer line is left out (a header with its keys,
// which would otherwise fall into the section before), said when it is not
// in a section the program reads itself.
std::string library_copy(std::string_view text, const std::vector<ConfigLine>& lines) {
  std::string copy;
  bool skipping_section = false;
  int number = 0;
  std::string_view header;
  for (const ConfigLine& line : lines) {
    // Line numbers as an editor shows them (a "\r\n" is one line end).
    number++;
    if (line.word.empty()) continue;
    const size_t length = line.end - line.begin;
    if (is_header(line)) {
      header = line.word;
      skipping_section = length > CONFIG_LIBRARY_LINE_MAX;
      if (skipping_section)
        std::printf("%s line %d is longer than Allegro reads (%zu bytes, at most %zu): Allegro does not see its "
                    "section\n",
                    printable_text(state.path.c_str()).c_str(), number, length, CONFIG_LIBRARY_LINE_MAX);
      else
        copy.append(text.substr(line.begin, length)) += '\n';
      continue;
    }
    if (skipping_section) continue;
    if (length <= CONFIG_LIBRARY_LINE_MAX) {
      copy.append(text.substr(line.begin, length)) += '\n';
    } else if (!is_program_section(header)) {
      std::printf("%s line %d is longer than Allegro reads (%zu bytes, at most %zu): Allegro does not see it\n",
                  printable_text(state.path.c_str()).c_str(), number, length, CONFIG_LIBRARY_LINE_MAX);
    }
  }
  return copy;
}

// The file with every key of `keys` written into its section: after the
// section's last key (a new section goes at the end). The user's own lines,
// comments and byte-order mark stay as they are; one pass over the lines.
std::string text_with_added_keys(const std::string& text, const std::vector<const AddedKey*>& keys) {
  const std::vector<ConfigLine> lines = config_lines(text, byte_order_mark_length(text));
  const char* newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";

  // Each section's added lines, in the order the readers added them.
  std::vector<std::pair<std::string, std::string>> sections;  // "[name]", lines
  for (const AddedKey* added : keys) {
    const std::string header = section_header(added->section);
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const auto& s) { return strcasecmp(s.first.c_str(), header.c_str()) == 0; });
    if (it == sections.end()) it = sections.insert(sections.end(), {header, ""});
    it->second += added->key + " = " + added->value + newline;
  }

  // Where each section's lines go: after the last key under its first header.
  std::vector<size_t> places(sections.size(), std::string::npos);
  std::vector<bool> cut(sections.size(), false);  // the place ends a line without a line end
  std::vector<bool> found(sections.size(), false);
  int current = -1;
  for (const ConfigLine& line : lines) {
    if (is_header(line)) {
      current = -1;
      for (size_t i = 0; i < sections.size() && current < 0; i++)
        if (!found[i] && line.word.size() == sections[i].first.size() &&
            strncasecmp(line.word.data(), sections[i].first.c_str(), line.word.size()) == 0)
          current = static_cast<int>(i);
      if (current >= 0) found[static_cast<size_t>(current)] = true;
    }
    if (current >= 0 && !line.word.empty()) {
      places[static_cast<size_t>(current)] = line.next;
      cut[static_cast<size_t>(current)] = !line.terminated;
    }
  }

  std::vector<size_t> order(sections.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return places[a] < places[b]; });
  std::string out;
  out.reserve(text.size() + 4096);
  size_t copied = 0;
  bool last_line_blank = lines.empty() || lines.back().blank;
  for (size_t i : order) {
    if (places[i] == std::string::npos) {
      // A section the file lacks goes at the end, after a blank line.
      out.append(text, copied, std::string::npos);
      copied = text.size();
      if (!lines.empty() && !lines.back().terminated && out.back() != '\n') out += newline;
      if (!last_line_blank) out += newline;
      out += sections[i].first + newline + sections[i].second;
      last_line_blank = false;
      continue;
    }
    out.append(text, copied, places[i] - copied);
    copied = places[i];
    if (cut[i]) out += newline;
    out += sections[i].second;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

// Writes `bytes` into `path` and reads them back: true only when every byte
// came back.
bool write_checked(const char* path, const std::string& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  if (!ok) return false;
  FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  std::string back(bytes.size() + 1, '\0');
  size_t n = std::fread(back.data(), 1, back.size(), in);
  std::fclose(in);
  if (n != bytes.size() || back.compare(0, n, bytes) != 0) {
    errno = EIO;
    return false;
  }
  return true;
}

// Reads the whole file into `text`. Returns 0, ENOENT when there is no file,
// or the reason it cannot be read (EINVAL: not a regular file, EFBIG: over
// the size bound).
int file_read(const std::string& path, std::string& text) {
  text.clear();
  FILE* in = regular_file_open(path.c_str());
  if (!in) return errno != 0 ? errno : EIO;
  char chunk[4096];
  size_t n;
  while (text.size() <= CONFIG_FILE_MAX && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text.append(chunk, n);
  const bool failed = std::ferror(in) != 0;
  const int error = errno;
  std::fclose(in);
  if (failed) return error != 0 ? error : EIO;
  if (text.size() > CONFIG_FILE_MAX) return EFBIG;
  return 0;
}

const char* read_failure_text(int error) {
  return error == EINVAL ? "not a regular file" : error == EFBIG ? "larger than 1 MB" : std::strerror(error);
}

}  // namespace

void config_file_open(const char* path) {
  state = State{};
  state.path = path;
  // With -ignorecfg the file is neither read nor changed.
  if (ignorecfg) {
    set_config_data("", 0);
    return;
  }
  std::string text;
  const int error = file_read(state.path, text);
  if (error != 0) {
    state.may_write = error == ENOENT;
    if (!state.may_write)
      std::printf("Cannot read %s (%s): the defaults are used\n", printable_text(path).c_str(),
                  read_failure_text(error));
    set_config_data("", 0);
    return;
  }
  // A byte-order mark is not part of the first section's name; it stays in
  // the file when the file is written.
  std::string readable = text.substr(byte_order_mark_length(text));
  state.may_write = make_readable_text(readable) == 0;
  if (!state.may_write)
    std::printf("%s is not UTF-8 text: its other bytes are read as '?' and the file is not updated\n",
                printable_text(path).c_str());
  const std::vector<ConfigLine> lines = config_lines(readable, 0);
  state.values = config_values(lines);
  const std::string copy = library_copy(readable, lines);
  set_config_data(copy.data(), static_cast<int>(copy.size()));
}

const std::string* config_file_value(std::string_view section, std::string_view key) {
  auto it = state.values.find(value_id(section_header(section), key));
  return it != state.values.end() ? &it->second : nullptr;
}

void config_file_add_missing(std::string_view section, std::string_view key, std::string_view value) {
  if (ignorecfg || value.empty()) return;  // an empty value would read as a missing key
  std::string id = value_id(section_header(section), key);
  for (const AddedKey& added : state.added)
    if (added.id == id) return;
  state.added.push_back({std::string(section), std::string(key), std::string(value), std::move(id)});
}

int config_file_save() {
  if (ignorecfg || state.added.empty() || !state.may_write) return 0;
  const char* path = state.path.c_str();
  // The file as it is now: an edit made while the game ran is kept.
  std::string text;
  int error = file_read(state.path, text);
  if (error != 0 && error != ENOENT) {
    std::printf("Cannot update %s (%s): it is left as it was\n", printable_text(path).c_str(),
                read_failure_text(error));
    return -1;
  }
  std::string readable = text.substr(byte_order_mark_length(text));
  if (make_readable_text(readable) != 0) {
    std::printf("%s is not UTF-8 text now: it is not updated\n", printable_text(path).c_str());
    return 0;
  }
  const auto values = config_values(config_lines(readable, 0));
  std::vector<const AddedKey*> missing;
  for (const AddedKey& added : state.added)
    if (values.find(added.id) == values.end()) missing.push_back(&added);
  if (missing.empty()) return 0;
  const std::string updated = text_with_added_keys(text, missing);
  int result =
      regular_file_replace(path, [&](const char* temporary_path) { return write_checked(temporary_path, updated); });
  if (result != 0)
    std::printf("Cannot update %s (%s): it is left as it was\n", printable_text(path).c_str(), std::strerror(errno));
  return result;
}
