// ZIP archive reader; see zip.h.
#include "formats/zip.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <strings.h>

#include "formats/inflate.h"
#include "log.h"
#include "osd.h"
#include "formats/regular_file.h"

namespace {

// Fixed parts of the three record kinds, without the variable-length names, extra fields and
// comments that follow them. Every bounds check below starts from these sizes.
constexpr size_t ECD_SIZE = 22;
constexpr size_t CENTRAL_SIZE = 46;
constexpr size_t LOCAL_SIZE = 30;
// The most a deflate stream can expand (258 bytes from one 2-bit code, with
// some margin): larger stated sizes are not believed and never allocated.
constexpr uint64_t DEFLATE_MAX_RATIO = 1040;
// 65535 entries with names of a few hundred bytes: a larger stated central
// directory is not believed (an archive 4 KB on disk can claim 4 GB).
constexpr uint32_t DIRECTORY_MAX = 16u << 20;

const char* const reason_filesystem = "Your filesystem seems to be corrupt, please check it";
const char* const reason_corrupt = "The zipfile seems to be corrupt, please check it";
const char* const reason_unsupported =
    "The format of this zipfile is not supported, please recompress it";

// The console gets the general reason and the log gets the step that failed, so two failures that
// look alike to the user can still be told apart in the log.
void zip_report_error(const char* path, const char* reason, const char* step) {
  osd_rom_progress_line(nullptr);  // a "loading" line may stand: not onto it
  std::printf("Error in zipfile %s\n%s\n", printable_text(path).c_str(), reason);
  log_write("Error in zipfile %s: %s\n", printable_text(path).c_str(), step);
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Little-endian: the bytes 50 4b 01 02 give 0x02014b50. Each byte is widened before its shift,
// because a top byte of 0x80 or more shifted by 24 would not fit a signed int.
uint32_t read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Searches a window at the end of the file and doubles it until the end record turns up. For a
// 5000-byte file the windows are 1024, 2048, 4096 and 5000 bytes. On success directory_end runs
// from the record's signature to the end of the file, which zip_archive_open relies on to work out
// where the record begins.
bool zip_locate_directory_end(ZipArchive& z) {
  uint64_t window = z.length < 1024 ? z.length : 1024;
  for (;;) {
    std::vector<uint8_t> buffer(window);
    if (std::fseek(z.stream, static_cast<long>(z.length - window), SEEK_SET) != 0 ||
        std::fread(buffer.data(), 1, window, z.stream) != window)
      return false;
    if (window >= ECD_SIZE) {
      // Runs backwards from the last place where a whole record still fits, so the match nearest
      // the end of the file wins and at least ECD_SIZE bytes follow it.
      for (size_t i = window - ECD_SIZE + 1; i-- > 0;) {
        if (buffer[i] == 'P' && buffer[i + 1] == 'K' && buffer[i + 2] == 5 && buffer[i + 3] == 6) {
          z.directory_end.assign(buffer.begin() + static_cast<long>(i), buffer.end());
          return true;
        }
      }
    }
    // The record ends the file and its comment holds at most 65535 bytes:
    // looking further back cannot find it.
    uint64_t limit = z.length < ECD_SIZE + 0xffff ? z.length : ECD_SIZE + 0xffff;
    if (window >= limit) return false;
    window = window * 2 < limit ? window * 2 : limit;
    if (log_is_open()) log_write("Retry reading of zip ecd for %d bytes\n", int(window));
  }
}

// A cached archive keeps its directory in memory while its stream is closed between loads. A
// reopened stream stands at the start of the file, so callers must seek before they read.
bool reopen(ZipArchive& z) {
  if (z.stream == nullptr) z.stream = std::fopen(z.path.c_str(), "rb");
  return z.stream != nullptr;
}

void zip_archive_close_file(ZipArchive& z) {
  if (z.stream != nullptr) std::fclose(z.stream);
  z.stream = nullptr;
}

// Positions the stream at the data of the current entry; 0 or -1.
int zip_seek_member_data(ZipArchive& z) {
  const ZipEntry& e = z.entry;
  if (!reopen(z)) return -1;
  // The sum is made in 64 bits: an offset close to 4 GB plus the header size would wrap in 32 bits
  // and pass the check.
  if (uint64_t(e.local_header_offset) + LOCAL_SIZE > z.length ||
      std::fseek(z.stream, static_cast<long>(e.local_header_offset), SEEK_SET) != 0) {
    zip_report_error(z.path.c_str(), reason_corrupt, "Seeking to header");
    return -1;
  }
  uint8_t local[LOCAL_SIZE];
  if (std::fread(local, 1, LOCAL_SIZE, z.stream) != LOCAL_SIZE) {
    zip_report_error(z.path.c_str(), reason_corrupt, "Reading header");
    return -1;
  }
  // The name and extra lengths come from the local header, as its extra field may differ in length
  // from the one in the central directory. With the header at 100, an 8-byte name and no extra
  // field, the data starts at 100 + 30 + 8 = 138.
  uint64_t data = uint64_t(e.local_header_offset) + LOCAL_SIZE + read16(local + 26) +
                  read16(local + 28);
  if (data + e.compressed_size > z.length ||
      std::fseek(z.stream, static_cast<long>(data), SEEK_SET) != 0) {
    zip_report_error(z.path.c_str(), reason_corrupt, "Seeking to compressed data");
    return -1;
  }
  return 0;
}

// 0 success, -1 input/output failure, -2 unsupported member, -3 corrupt data.
int zip_read_member(ZipArchive& z, uint8_t* data) {
  // Works on the entry that zip_next_entry read last, and `data` must have room for its
  // uncompressed_size bytes.
  const ZipEntry& e = z.entry;
  if (e.method == 0) {
    // A stored member is read by its compressed size into a buffer allocated by its uncompressed
    // size, so the two must be equal before anything is read.
    if (e.compressed_size != e.uncompressed_size) {
      zip_report_error(z.path.c_str(), reason_corrupt, "Wrong uncompressed size in store compression");
      return -3;
    }
    if (zip_seek_member_data(z) != 0) return -1;
    if (std::fread(data, 1, e.compressed_size, z.stream) != e.compressed_size) {
      zip_report_error(z.path.c_str(), reason_corrupt, "Reading compressed data");
      return -1;
    }
    return 0;
  }
  if (e.method == 8) {
    if (e.version_needed > 20) {
      zip_report_error(z.path.c_str(), reason_unsupported, "Version too new");
      return -2;
    }
    if (e.host_needed != 0) {
      zip_report_error(z.path.c_str(), reason_unsupported, "OS not supported");
      return -2;
    }
    if (e.disk_start != z.disk_number) {
      zip_report_error(z.path.c_str(), reason_unsupported, "Cannot span disks");
      return -2;
    }
    if (zip_seek_member_data(z) != 0) return -1;
    if (inflate_file_source(z.stream, e.compressed_size, data, e.uncompressed_size) != 0) {
      zip_report_error(z.path.c_str(), reason_corrupt, "Inflating compressed data");
      return -3;
    }
    return 0;
  }
  zip_report_error(z.path.c_str(), reason_unsupported, "Compression method unsupported");
  return -2;
}

// Two archives, most recently used first.
ZipArchive* cache[2];

// The cache keeps ownership of the archive returned, and a later acquire may close it. A hit needs
// the same path text and rewinds the directory, so that every search starts at the first entry.
ZipArchive* archive_cache_acquire(const char* path) {
  for (int i = 0; i < 2; i++) {
    if (cache[i] != nullptr && cache[i]->path == path) {
      ZipArchive* z = cache[i];
      if (i == 1) {
        cache[1] = cache[0];
        cache[0] = z;
      }
      zip_restart_directory(z);
      return z;
    }
  }
  // Opened before anything is evicted, so a failed open leaves both cached archives in place. With
  // A and B cached, opening C closes B and leaves C, A.
  ZipArchive* z = zip_archive_open(path);
  if (z == nullptr) return nullptr;
  if (cache[1] != nullptr) zip_archive_close(cache[1]);
  cache[1] = cache[0];
  cache[0] = z;
  return z;
}

// Used when a matched member cannot be loaded: the next acquire of that path then reads the file
// afresh. The slot is emptied as well, since it would otherwise point to a deleted archive. The
// archive's current entry goes with it.
void archive_cache_release(ZipArchive* z) {
  for (auto& slot : cache)
    if (slot == z) slot = nullptr;
  zip_archive_close(z);
}

// Folders inside the archive are ignored, as is letter case: the entry "sub/ROM.BIN" matches
// "rom.bin".
bool name_matches(const ZipEntry& e, const char* file_name) {
  size_t slash = e.name.rfind('/');
  const char* base = e.name.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  return strcasecmp(base, file_name) == 0;
}

// Lets a member be asked for by its checksum, written as exactly eight lower-case hex digits: a
// crc of 0x1a2b matches only "00001a2b".
bool crc_name_matches(const ZipEntry& e, const char* file_name) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", e.crc);
  return std::strcmp(text, file_name) == 0;
}

}  // namespace

ZipArchive* zip_archive_open(const char* path) {
  auto z = std::make_unique<ZipArchive>();
  z->path = path;
  z->stream = regular_file_open(path);
  if (z->stream == nullptr) {
    // The real reason: a missing or unreadable file is no damaged file system.
    zip_report_error(path, errno == EINVAL ? "It is not a regular file" : std::strerror(errno), "Opening for reading");
    return nullptr;
  }
  // Closes the stream on every later failure; the unique_ptr then frees the archive itself.
  auto fail = [&](const char* reason, const char* step) -> ZipArchive* {
    zip_report_error(path, reason, step);
    zip_archive_close_file(*z);
    return nullptr;
  };
  if (std::fseek(z->stream, 0, SEEK_END) != 0) return fail(reason_filesystem, "Seeking to end");
  long size = std::ftell(z->stream);
  if (size < 0) return fail(reason_filesystem, "Get file size");
  z->length = static_cast<uint64_t>(size);
  if (z->length == 0) return fail(reason_corrupt, "Empty file");
  if (!zip_locate_directory_end(*z) || z->directory_end.size() < ECD_SIZE)
    return fail(reason_corrupt, "Reading ECD (end of central directory)");
  const uint8_t* ecd = z->directory_end.data();
  z->disk_number = read16(ecd + 4);
  z->directory_disk = read16(ecd + 6);
  z->disk_entries = read16(ecd + 8);
  z->total_entries = read16(ecd + 10);
  z->directory_size = read32(ecd + 12);
  z->directory_offset = read32(ecd + 16);
  z->comment_length = read16(ecd + 20);
  // Only single-volume archives are read, so the entry count of this disk must equal the total. An
  // archive without entries is refused here too.
  if (z->disk_number != z->directory_disk || z->disk_entries != z->total_entries ||
      z->total_entries == 0)
    return fail(reason_unsupported, "Cannot span disks");
  // The central directory must lie wholly before the end record, and be of a
  // size its entries can have.
  uint64_t ecd_offset = z->length - z->directory_end.size();
  // Each entry takes at least CENTRAL_SIZE bytes, so 3 entries need a directory of 138 bytes or
  // more. Checked before the resize below, which allocates whatever size is stated.
  if (z->directory_size > DIRECTORY_MAX || z->directory_size < uint64_t(z->total_entries) * CENTRAL_SIZE)
    return fail(reason_corrupt, "Central directory size");
  if (uint64_t(z->directory_offset) + z->directory_size > ecd_offset ||
      std::fseek(z->stream, static_cast<long>(z->directory_offset), SEEK_SET) != 0)
    return fail(reason_corrupt, "Seeking to central directory");
  z->directory.resize(z->directory_size);
  if (std::fread(z->directory.data(), 1, z->directory_size, z->stream) != z->directory_size)
    return fail(reason_corrupt, "Reading central directory");
  z->directory_position = 0;
  return z.release();
}

// Returns the archive's single entry, which the next call overwrites. Null means either the end of
// the directory or a damaged one; `damaged` tells them apart, and zip_restart_directory does not
// reset it.
const ZipEntry* zip_next_entry(ZipArchive* z) {
  if (z == nullptr || z->directory_position >= z->directory.size()) return nullptr;
  size_t left = z->directory.size() - z->directory_position;
  const uint8_t* p = z->directory.data() + z->directory_position;
  // The length is tested first, so that the signature and the fixed fields are read only from
  // bytes that are there.
  if (left < CENTRAL_SIZE || read32(p) != 0x02014b50) {
    zip_report_error(z->path.c_str(), reason_corrupt, "Reading central directory");
    // Moved to the end, so further calls return null without reporting the same damage again,
    // until the directory is restarted.
    z->directory_position = z->directory.size();
    z->damaged = true;
    return nullptr;
  }
  ZipEntry& e = z->entry;
  e.signature = read32(p);
  e.version_made = p[4];
  e.host_made = p[5];
  e.version_needed = p[6];
  e.host_needed = p[7];
  e.flags = read16(p + 8);
  e.method = read16(p + 10);
  e.time = read16(p + 12);
  e.date = read16(p + 14);
  e.crc = read32(p + 16);
  e.compressed_size = read32(p + 20);
  e.uncompressed_size = read32(p + 24);
  e.name_length = read16(p + 28);
  e.extra_length = read16(p + 30);
  e.comment_length = read16(p + 32);
  e.disk_start = read16(p + 34);
  e.internal_attributes = read16(p + 36);
  e.external_attributes = read32(p + 38);
  e.local_header_offset = read32(p + 42);
  size_t total = CENTRAL_SIZE + e.name_length + e.extra_length + e.comment_length;
  // Must come before the name is copied, since the three lengths are only what the archive states.
  // An 8-byte name with no extra field or comment makes 46 + 8 = 54 bytes, which is also the step
  // to the next entry.
  if (total > left) {
    zip_report_error(z->path.c_str(), reason_corrupt, "Reading central directory");
    z->directory_position = z->directory.size();
    z->damaged = true;
    return nullptr;
  }
  e.name.assign(reinterpret_cast<const char*>(p + CENTRAL_SIZE), e.name_length);
  // A name with an embedded zero ends there, as a C string would.
  e.name.resize(std::strlen(e.name.c_str()));
  z->directory_position += total;
  return &e;
}

void zip_restart_directory(ZipArchive* z) {
  if (z != nullptr) z->directory_position = 0;
}

// Does not touch the cache: a cached archive must have its slot emptied along with this call, as
// archive_cache_release and zip_cache_clear do.
void zip_archive_close(ZipArchive* z) {
  if (z == nullptr) return;
  zip_archive_close_file(*z);
  delete z;
}

// The first entry that matches by name or by checksum is taken. On success the caller owns the
// buffer and frees it with free(); on failure -1 is returned and the outputs are left alone.
int zip_member_load(const char* archive_path, const char* file_name, uint8_t** data,
                    uint32_t* length, uint32_t max_length) {
  ZipArchive* z = archive_cache_acquire(archive_path);
  if (z == nullptr) return -1;
  const ZipEntry* e;
  while ((e = zip_next_entry(z)) != nullptr)
    if (name_matches(*e, file_name) || crc_name_matches(*e, file_name)) break;
  if (e == nullptr) {
    // A member that is not found says nothing against the archive, so it stays cached and only its
    // stream is closed.
    zip_archive_close_file(*z);
    return -1;
  }
  // Sizes the archive itself cannot hold are corrupt, never allocated.
  bool believable = e->uncompressed_size <= max_length && e->uncompressed_size <= ZIP_MEMBER_MAX &&
                    uint64_t(e->local_header_offset) + LOCAL_SIZE + e->compressed_size <= z->length &&
                    (e->method == 8
                        ? uint64_t(e->uncompressed_size) <=
                              uint64_t(e->compressed_size) * DEFLATE_MAX_RATIO + 64
                        : e->uncompressed_size <= z->length);
  // A deflated member of 100 compressed bytes may state at most 100 * 1040 + 64 = 104064 bytes;
  // any other member may not be larger than the archive.
  if (!believable) {
    zip_report_error(z->path.c_str(), reason_corrupt, "Wrong uncompressed size");
    archive_cache_release(z);
    return -1;
  }
  // At least one byte is requested, because malloc(0) may return null and an empty member would
  // then look like a lack of memory.
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(e->uncompressed_size ? e->uncompressed_size : 1));
  if (buffer == nullptr) {
    archive_cache_release(z);
    return -1;
  }
  if (zip_read_member(*z, buffer) != 0) {
    std::free(buffer);
    archive_cache_release(z);
    return -1;
  }
  *data = buffer;
  *length = e->uncompressed_size;
  zip_archive_close_file(*z);
  return 0;
}

// Answers from the directory alone, without reading the member. `crc` is also an input: a value
// other than 0 allows a second search by checksum when no name matches.
int zip_member_checksum(const char* archive_path, const char* file_name, uint32_t* length,
                        uint32_t* crc) {
  ZipArchive* z = archive_cache_acquire(archive_path);
  if (z == nullptr) return -1;
  const ZipEntry* e;
  while ((e = zip_next_entry(z)) != nullptr)
    if (name_matches(*e, file_name)) break;
  if (e == nullptr && *crc != 0) {
    // The search by name ran to the end of the directory, so without this restart the second loop
    // would find nothing.
    zip_restart_directory(z);
    while ((e = zip_next_entry(z)) != nullptr)
      if (e->crc == *crc) break;
  }
  int result = -1;
  if (e != nullptr) {
    *length = e->uncompressed_size;
    *crc = e->crc;
    result = 0;
  }
  zip_archive_close_file(*z);
  return result;
}

void zip_cache_clear() {
  for (auto& slot : cache) {
    // Empty slots need no test, as closing a null archive does nothing.
    zip_archive_close(slot);
    slot = nullptr;
  }
}
