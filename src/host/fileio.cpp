// Game files; see fileio.h.
#include "host/fileio.h"
#include "formats/regular_file.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "formats/crc32.h"
#include "host/options.h"
#include "host/platform.h"
#include "machine/lifecycle.h"
#include "ui/ui.h"
#include "formats/zip.h"

// The lifecycle's permission test; high-score files are allowed where the
// lifecycle is not linked in (tools, tests).
extern int hiscore_files_allowed() __attribute__((weak));

namespace {

constexpr int MAX_PATHS = 20;

struct PathList {
  char buffer[OPTIONS_TEXT_MAX] = {};
  char* entries[MAX_PATHS] = {};
  int count = 0;
};

struct StatEntry {
  struct stat status;
  int result;
  std::string path;
};

// The search lists, the status cache and the remembered search; fileio_reset
// (the program's start) starts it afresh.
struct State {
  PathList rom_paths, sample_paths;
  std::string romdir;
  bool romdir_set = false;
  bool cache_ready = false;
  std::list<StatEntry> stat_cache;  // most recently used first
  // The remembered search of osd_file_exists.
  std::string exists_name;
  int exists_next = 0;
  // The list texts whose overflow was said (once for each text).
  std::string rompath_reported, samplepath_reported;
};
State state;

const char* effective_name(const char* game) {
  return state.romdir_set ? state.romdir.c_str() : game;
}

// The file system's answer for a path, with the platform's case-blind
// lookup so that "ROMS" and "roms" both work.
int stat_path(const std::string& path, struct stat* status) {
  std::string resolved = path_resolve_case(path);
  return ::stat(resolved.c_str(), status);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return file_stat_cached(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return file_stat_cached(path.c_str(), &st) == 0;
}

// Only regular files are opened: a FIFO or device where a file is expected
// would block for ever or never end.
FILE* open_file(const std::string& path, bool write) {
  return write ? regular_file_open_for_writing(path.c_str()) : regular_file_open(path.c_str());
}

FILE* open_stream(const std::string& path, const char* mode) {
  bool write = mode[0] == 'w';
  FILE* f = open_file(path, write);
  if (f != nullptr) return f;
  int reason = errno;
  std::string resolved = path_resolve_case(path);
  if (resolved != path) {
    f = open_file(resolved, write);
    if (f == nullptr && errno != ENOENT) reason = errno;
  }
  if (f == nullptr && write) {
    // A new file in a directory whose name differs in case only.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      std::string dir = path_resolve_case(path.substr(0, slash));
      f = open_file(dir + path.substr(slash), write);
      if (f == nullptr && errno != ENOENT) reason = errno;
    }
  }
  if (f == nullptr) errno = reason;
  return f;
}

// Why a file that is there cannot be read, for the user: the type of what
// stands in a file's place, or the system's reason.
std::string unusable_reason(const std::string& path, int error) {
  struct stat st;
  if (error == EINVAL && stat_path(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
    return "not a regular file";
  }
  if (error == EFBIG) return "4 GB or more";
  return std::strerror(error);
}

// The length of a file of any size; false when it cannot be had.
bool file_length_of(const std::string& path, uint64_t* length) {
  struct stat st;
  if (stat_path(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *length = static_cast<uint64_t>(st.st_size);
  return true;
}

bool refuse_unsafe_name(const char* name) {
  if (fileio_name_is_safe(name)) return false;
  console_progress_line_end();
  std::fprintf(stderr, "Invalid file or game name \"%s\": a name must not contain a path\n",
               name != nullptr ? name : "");
  return true;
}

// Kinds 1 and 2: directory, archive, directory named like an archive. A ROM
// (`whole`) from a folder is held up to `keep` bytes. The first file there
// that cannot be read is told in `unusable` (when given and still empty).
bool open_from_set(GameFile& f, const PathList& list, const char* name, const char* file,
                   bool whole, uint32_t keep, std::string* unusable) {
  for (int i = 0; i < list.count; i++) {
    std::string base = std::string(list.entries[i]) + "/" + name;
    std::string zip = base + ".zip";
    for (int c = 0; c < 3; c++) {
      if (c == 1) {
        if (!exists(zip) || is_directory(zip)) continue;
        uint8_t* data = nullptr;
        uint32_t length = 0;
        if (zip_member_load(path_resolve_case(zip).c_str(), file, &data, &length) != 0) continue;
        log_write("Using (osd_fopen) zip file for %s\n", file);
        f.data = data;
        f.length = length;
        f.position = 0;
        f.kind = GAMEFILE_MEMBER;
        f.crc = crc32(0, data, length);
        f.file_length = length;
        return true;
      }
      const std::string& dir = c == 0 ? base : zip;
      if (!is_directory(dir)) continue;
      std::string path = dir + "/" + file;
      if (whole) {
        uint8_t* data = nullptr;
        uint32_t kept = 0, length = 0, crc = 0;
        if (file_read_start(path.c_str(), keep, &data, &kept, &length, &crc) != 0) {
          const int error = errno;
          if (unusable != nullptr && unusable->empty() && error != ENOENT && error != ENOTDIR)
            *unusable = path + ": " + unusable_reason(path, error);
          continue;
        }
        f.data = data;
        f.length = kept;
        f.position = 0;
        f.kind = GAMEFILE_WHOLE;
        f.crc = crc;
        f.file_length = length;
        return true;
      }
      f.file = open_stream(path, "rb");
      if (f.file != nullptr) {
        f.kind = GAMEFILE_STREAM;
        return true;
      }
    }
  }
  return false;
}

// On failure errno tells the first reason other than a missing file or folder.
bool open_in_dir(GameFile& f, const char* dir, const std::string& file, bool write,
                 bool with_archives) {
  const char* mode = write ? "wb" : "rb";
  std::string dirs[3] = {dir, std::string(dir) + ".zip", std::string(dir) + ".zif"};
  int reason = ENOENT;
  for (int i = 0; i < (with_archives ? 3 : 1); i++) {
    f.file = open_stream(dirs[i] + "/" + file, mode);
    if (f.file != nullptr) {
      f.kind = GAMEFILE_STREAM;
      return true;
    }
    if (reason == ENOENT && errno != ENOENT && errno != ENOTDIR) reason = errno;
  }
  if (!write) {
    errno = reason;
    return false;
  }
  // A fresh machine has none of the folders yet: the first write makes it.
  f.file = output_file_open(dir, file.c_str());
  if (f.file == nullptr) return false;
  f.kind = GAMEFILE_STREAM;
  return true;
}

// The folder and extension of a kind of per-game file, or nulls.
struct KindPlace {
  const char* dir;
  const char* extension;
};
KindPlace kind_place(int kind) {
  const HostOptions& h = host_options;
  auto pick = [](const char* set, const char* fallback) { return set[0] ? set : fallback; };
  switch (kind) {
    case FILETYPE_HIGHSCORE: return {pick(h.hi_dir, "HI"), ".hi"};
    case FILETYPE_CONFIG: return {pick(h.cfg_dir, "CFG"), ".cfg"};
    case FILETYPE_INPUTLOG: return {pick(h.inp_dir, "INP"), ".inp"};
    case FILETYPE_STATE: return {pick(h.sta_dir, "STA"), ".sta"};
    default: return {nullptr, nullptr};
  }
}

// The file name of a per-game file: the name and its kind's extension. A log
// name given with the extension ("-record run1.inp") gets no second one.
std::string kind_file_name(const std::string& name, int kind) {
  const std::string extension = kind_place(kind).extension;
  if (kind == FILETYPE_INPUTLOG && name.size() > extension.size() &&
      strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0)
    return name;
  return name + extension;
}

}  // namespace

int output_folder_ready(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return 1;
  if (file_is_directory(folder) || file_is_directory(path_resolve_case(folder))) return 1;
  if (osd_folder_create(folder) != 0) return 0;
  log_write("Created folder %s\n", folder);
  return 1;
}

void output_write_failed(const char* path, int error) {
  const char* reason = std::strerror(error);
  log_write("Cannot write %s: %s\n", path, reason);
  // In a game the message is shown on the screen as well; the console line
  // stays for the files written as the game ends, when no frame follows.
  if (Machine != nullptr && Machine->screen != nullptr) {
    char text[256];
    std::snprintf(text, sizeof text, "Cannot write %s", path);
    ui_popup_message(text);
  }
  std::fprintf(stderr, "Cannot write %s: %s\n", path, reason);
  osd_note_lost_file();
}

FILE* output_file_open(const char* folder, const char* file) {
  if (file == nullptr) return nullptr;
  const std::string dir = folder != nullptr ? folder : "";
  const std::string path = dir.empty() ? std::string(file) : dir + "/" + file;
  FILE* f = nullptr;
  if (output_folder_ready(dir.c_str())) f = open_stream(path, "wb");
  if (f == nullptr) output_write_failed(path.c_str(), errno);
  return f;
}

int fileio_name_is_safe(const char* name) { return file_name_is_plain(name); }

namespace {
// Splits a search list; what does not fit is said (once for each text).
int split_path_list(const char* key, const char* text, PathList& list, std::string& reported) {
  int count = options_split_list(text, list.buffer, list.entries, MAX_PATHS);
  std::string whole = text != nullptr ? text : "";
  if (whole == reported) return count;
  reported = whole;
  int entries = 0;
  for (size_t at = 0; at < whole.size();) {
    size_t end = std::min(whole.find(';', at), whole.size());
    entries += end > at;
    at = end + 1;
  }
  if (whole.size() >= OPTIONS_TEXT_MAX)
    std::printf("The %s list is longer than %d characters: the rest is not searched\n", key, OPTIONS_TEXT_MAX - 1);
  else if (entries > MAX_PATHS)
    std::printf("The %s list has %d entries: only the first %d are searched\n", key, entries, MAX_PATHS);
  return count;
}
}  // namespace

void fileio_reset() { state = State{}; }

void file_cache_setup(const char* rompath, const char* samplepath) {
  State& f = state;
  f.rom_paths.count = split_path_list("rompath", rompath, f.rom_paths, f.rompath_reported);
  f.sample_paths.count = split_path_list("samplepath", samplepath, f.sample_paths, f.samplepath_reported);
  if (!f.cache_ready) {
    f.cache_ready = true;
    int entries = 6 * f.rom_paths.count + 6;
    f.stat_cache.resize(static_cast<size_t>(entries));
    for (StatEntry& e : f.stat_cache) e.result = -1;
    log_write("File cache allocated for %d entries\n", entries);
  }
}

void fileio_set_romdir(const char* name) {
  state.romdir_set = name != nullptr;
  state.romdir = name != nullptr ? name : "";
}

int file_stat_cached(const char* path, struct stat* status) {
  std::list<StatEntry>& stat_cache = state.stat_cache;
  struct stat scratch;
  if (status == nullptr) status = &scratch;
  if (!state.cache_ready) return stat_path(path, status);
  for (auto it = stat_cache.begin(); it != stat_cache.end(); ++it) {
    if (!it->path.empty() && it->path == path) {
      stat_cache.splice(stat_cache.begin(), stat_cache, it);
      if (it->result == 0) *status = it->status;
      return it->result;
    }
  }
  stat_cache.splice(stat_cache.begin(), stat_cache, std::prev(stat_cache.end()));
  StatEntry& e = stat_cache.front();
  e.path = path;
  e.result = stat_path(path, &e.status) == 0 ? 0 : -1;
  if (e.result == 0) *status = e.status;
  return e.result;
}

namespace {

// osd_fopen, with the bytes of a ROM from a folder that are held.
GameFile* game_file_open(const char* game, const char* filename, int kind, int write, uint32_t rom_keep,
                         std::string* unusable) {
  // "-romdir" names the ROM and sample set only, never a settings file or log.
  const char* name = kind == FILETYPE_ROM || kind == FILETYPE_SAMPLE ? effective_name(game) : game;
  if (kind != FILETYPE_ARTWORK && refuse_unsafe_name(name)) return nullptr;
  // File names come from ROM lists and sample lists, which "neogeo.drv" can supply.
  bool uses_file = kind == FILETYPE_ROM || kind == FILETYPE_SAMPLE || kind == FILETYPE_ARTWORK;
  if (uses_file && refuse_unsafe_name(filename)) return nullptr;
  auto f = static_cast<GameFile*>(std::calloc(1, sizeof(GameFile)));
  if (f == nullptr) return nullptr;
  bool found = false;
  const HostOptions& h = host_options;
  std::string n = name != nullptr ? name : "";
  KindPlace place = kind_place(kind);
  switch (kind) {
    case FILETYPE_ROM:
      found = !write && open_from_set(*f, state.rom_paths, name, filename, true, rom_keep, unusable);
      break;
    case FILETYPE_SAMPLE:
      found = !write && open_from_set(*f, state.sample_paths, name, filename, false, 0, nullptr);
      break;
    case FILETYPE_HIGHSCORE:
      if (hiscore_files_allowed == nullptr || hiscore_files_allowed())
        found = open_in_dir(*f, place.dir, n + place.extension, write, true);
      break;
    case FILETYPE_CONFIG:
    case FILETYPE_STATE:
      found = open_in_dir(*f, place.dir, n + place.extension, write, true);
      break;
    case FILETYPE_INPUTLOG:
      found = open_in_dir(*f, place.dir, kind_file_name(n, kind), write, false);
      break;
    case FILETYPE_ARTWORK:
      if (!write)
        found = open_in_dir(*f, h.artwork_dir[0] ? h.artwork_dir : "ARTWORK", filename, false,
                            false);
      break;
    default:
      break;
  }
  if (!found) {
    int reason = errno;
    std::free(f);
    errno = reason;
    return nullptr;
  }
  return f;
}

}  // namespace

GameFile* osd_fopen(const char* game, const char* filename, int kind, int write) {
  return game_file_open(game, filename, kind, write, UINT32_MAX, nullptr);
}

GameFile* osd_rom_open(const char* game, const char* filename, uint32_t needed, std::string* unusable) {
  // One byte more than needed tells a file that is longer.
  return game_file_open(game, filename, FILETYPE_ROM, 0, needed == UINT32_MAX ? needed : needed + 1, unusable);
}

std::string game_file_path(const char* name, int kind) {
  KindPlace place = kind_place(kind);
  if (place.dir == nullptr) return {};
  return std::string(place.dir) + "/" + kind_file_name(name ? name : "", kind);
}

int osd_file_replace(const char* game, int kind, const void* data, size_t length) {
  if (refuse_unsafe_name(game) || kind_place(kind).dir == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // Where osd_fopen would write: the folder (whatever its case), else the
  // archive-named folders beside it.
  std::string dir = kind_place(kind).dir;
  std::string file = game_file_path(game, kind).substr(dir.size() + 1);
  if (!is_directory(path_resolve_case(dir)))
    for (const std::string& archive : {dir + ".zip", dir + ".zif"})
      if (is_directory(path_resolve_case(archive))) {
        dir = archive;
        break;
      }
  return osd_folder_file_replace(dir.c_str(), file.c_str(), data, length);
}

int osd_folder_file_replace(const char* folder, const char* file, const void* data, size_t length) {
  if (!file_name_is_plain(file)) {
    errno = EINVAL;
    return -1;
  }
  const std::string dir = folder != nullptr ? folder : "";
  if (dir.empty()) return regular_file_replace_with(path_resolve_case(file).c_str(), data, length);
  std::string resolved = path_resolve_case(dir);
  // A fresh machine has none of the folders yet: the first write makes it.
  if (!is_directory(resolved)) {
    if (!output_folder_ready(dir.c_str())) return -1;
    resolved = dir;
  }
  return regular_file_replace_with(path_resolve_case(resolved + "/" + file).c_str(), data, length);
}

std::vector<RomSetPlace> osd_rom_set_places(const char* game) {
  std::vector<RomSetPlace> places;
  const char* name = effective_name(game);
  if (!fileio_name_is_safe(name)) return places;
  for (int i = 0; i < state.rom_paths.count; i++) {
    const std::string base = std::string(state.rom_paths.entries[i]) + "/" + name;
    places.push_back({base + "/", is_directory(base)});
    places.push_back({base + ".zip", exists(base + ".zip")});
  }
  return places;
}

int osd_fchecksum(const char* game, const char* filename, uint64_t* length, unsigned int* crc) {
  const char* name = effective_name(game);
  if (refuse_unsafe_name(name) || refuse_unsafe_name(filename)) return -1;
  for (int i = 0; i < state.rom_paths.count; i++) {
    std::string base = std::string(state.rom_paths.entries[i]) + "/" + name;
    uint32_t kept = 0, found_length = 0, found_crc = 0;
    auto checksum = [&](const std::string& path) {
      if (file_read_start(path.c_str(), 0, nullptr, &kept, &found_length, &found_crc) == 0) {
        *length = found_length;
        *crc = found_crc;
        return true;
      }
      // Too long for any image: the length is enough to tell it is wrong.
      return errno == EFBIG && file_length_of(path, length);
    };
    if (is_directory(base) && checksum(base + "/" + filename)) return 0;
    std::string zip = base + ".zip";
    if (exists(zip) && !is_directory(zip)) {
      uint32_t len = 0, c = *crc;
      if (zip_member_checksum(path_resolve_case(zip).c_str(), filename, &len, &c) == 0) {
        log_write("Using (osd_fchecksum) zip file for %s\n", filename);
        *length = len;
        *crc = c;
        return 0;
      }
    }
    std::string zif = base + ".zif";
    if (exists(zif) && checksum(zif + "/" + filename)) return 0;
  }
  return -1;
}

int osd_file_exists(const char* game, int kind) {
  const PathList* list = kind == FILETYPE_ROM      ? &state.rom_paths
                         : kind == FILETYPE_SAMPLE ? &state.sample_paths
                                                   : nullptr;
  if (list == nullptr) return 0;
  if (game != nullptr) {
    const char* name = effective_name(game);
    if (refuse_unsafe_name(name)) return 0;
    state.exists_name = name;
    state.exists_next = 0;
  }
  for (int i = state.exists_next; i < list->count; i++) {
    std::string base = std::string(list->entries[i]) + "/" + state.exists_name;
    if (exists(base) || exists(base + ".zip") || exists(base + ".zif")) {
      state.exists_next = i + 1;
      return i + 1;
    }
  }
  state.exists_next = list->count;
  return 0;
}

int osd_file_read(GameFile* f, void* buffer, int length) {
  if (f == nullptr || length <= 0) return 0;
  if (f->kind == GAMEFILE_STREAM)
    return f->file ? static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length), f->file)) : 0;
  if ((f->kind == GAMEFILE_WHOLE || f->kind == GAMEFILE_MEMBER) && f->data != nullptr) {
    if (f->position >= f->length) return 0;
    uint32_t n = f->length - f->position;
    if (n > static_cast<uint32_t>(length)) n = static_cast<uint32_t>(length);
    std::memcpy(buffer, f->data + f->position, n);
    f->position += n;
    return static_cast<int>(n);
  }
  return 0;
}

int osd_file_write(GameFile* f, const void* buffer, int length) {
  if (f == nullptr || length <= 0 || f->kind != GAMEFILE_STREAM || f->file == nullptr) return 0;
  return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(length), f->file));
}

namespace {
void swap_words(void* buffer, int length) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (int i = 0; i + 1 < length; i += 2) std::swap(p[i], p[i + 1]);
}
}  // namespace

int osd_file_read_swapped(GameFile* f, void* buffer, int length) {
  int n = osd_file_read(f, buffer, length);
  swap_words(buffer, length);
  return n;
}

int osd_file_write_swapped(GameFile* f, void* buffer, int length) {
  swap_words(buffer, length);
  int n = osd_file_write(f, buffer, length);
  swap_words(buffer, length);
  return n;
}

int osd_file_seek(GameFile* f, int offset, int whence) {
  if (f == nullptr) return -1;
  if (f->kind == GAMEFILE_STREAM)
    return f->file ? std::fseek(f->file, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END) : -1;
  // The position is not checked here: reads past the end read nothing.
  if (whence == 0)
    f->position = static_cast<uint32_t>(offset);
  else if (whence == 1)
    f->position += static_cast<uint32_t>(offset);
  else if (whence == 2)
    f->position = f->file_length + static_cast<uint32_t>(offset);
  return 0;
}

int osd_file_close(GameFile* f) {
  if (f == nullptr) return 0;
  int result = 0;
  if (f->file != nullptr) {
    // A write that failed earlier leaves the error mark; the last buffer's
    // write fails in the close itself.
    if (std::ferror(f->file)) result = -1;
    if (std::fclose(f->file) != 0) result = -1;
  }
  std::free(f->data);
  std::free(f);
  return result;
}

int osd_file_size(GameFile* f) {
  if (f == nullptr || f->kind == GAMEFILE_STREAM) return 0;
  return static_cast<int>(f->file_length);
}

unsigned int osd_file_crc(GameFile* f) { return f != nullptr ? f->crc : 0; }

int osd_rom_progress_line(const char* name) {
  if (name != nullptr) {
    char line[160];
    std::snprintf(line, sizeof line, "loading %-12s", name);
    console_progress_line(line);
  } else {
    console_progress_line_end();
  }
  return 0;
}

int file_read_start(const char* path, uint32_t keep, uint8_t** data, uint32_t* kept, uint32_t* length,
                    uint32_t* crc) {
  FILE* f = open_stream(path, "rb");
  if (f == nullptr) return -1;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // Files of 4 GB and more do not fit a handle.
  const bool too_long = size >= 0 && static_cast<unsigned long>(size) > 0xffffffffUL;
  if (size < 0 || too_long || std::fseek(f, 0, SEEK_SET) != 0) {
    const int error = too_long ? EFBIG : errno;
    std::fclose(f);
    errno = error;
    return -1;
  }
  const size_t held = data != nullptr ? std::min<size_t>(static_cast<size_t>(size), keep) : 0;
  auto* buffer = static_cast<uint8_t*>(std::malloc(held ? held : 1));
  if (buffer == nullptr || std::fread(buffer, 1, held, f) != held) {
    const int error = buffer == nullptr ? ENOMEM : std::ferror(f) ? errno : EIO;
    std::free(buffer);
    std::fclose(f);
    errno = error;
    return -1;
  }
  uint32_t sum = crc32(0, buffer, held);
  uint64_t total = held;
  // The rest only passes through the CRC, a block at a time.
  std::vector<uint8_t> block(static_cast<size_t>(size) > held ? 64 * 1024 : 0);
  size_t n;
  while (!block.empty() && total <= 0xffffffffULL && (n = std::fread(block.data(), 1, block.size(), f)) > 0) {
    sum = crc32(sum, block.data(), n);
    total += n;
  }
  const bool failed = std::ferror(f) != 0 || total > 0xffffffffULL;
  const int error = total > 0xffffffffULL ? EFBIG : errno;
  std::fclose(f);
  if (failed) {
    std::free(buffer);
    errno = error;
    return -1;
  }
  *kept = static_cast<uint32_t>(held);
  *length = static_cast<uint32_t>(total);
  *crc = sum;
  if (data != nullptr)
    *data = buffer;
  else
    std::free(buffer);
  return 0;
}
