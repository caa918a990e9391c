// ZIP archive reader: finds a member by name (the part after the last '/',
// letter case ignored) or by its CRC-32 written as eight lower-case hex
// digits, and reads it whole (stored or deflated), or reports a member's
// length and CRC without reading it. Single-volume archives only.
//
// Every offset and length read from the archive is checked against the file
// before it is used or allocated; a bad archive is refused with
// "Error in zipfile %s\n%s\n" on standard output. Two archives stay open in
// a cache between calls (their streams are closed after each read).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ZipEntry {
  uint32_t signature;
  uint8_t version_made, host_made;
  uint8_t version_needed, host_needed;
  uint16_t flags;
  uint16_t method;
  uint16_t time, date;
  uint32_t crc;
  uint32_t compressed_size;
  uint32_t uncompressed_size;
  uint16_t name_length, extra_length, comment_length;
  uint16_t disk_start;
  uint16_t internal_attributes;
  uint32_t external_attributes;
  uint32_t local_header_offset;
  std::string name;
};

struct ZipArchive {
  std::string path;
  FILE* stream = nullptr;
  uint64_t length = 0;
  std::vector<uint8_t> directory_end;  // from its signature to the end of the file
  std::vector<uint8_t> directory;      // the whole central directory
  size_t directory_position = 0;
  ZipEntry entry{};
  uint16_t disk_number = 0, directory_disk = 0;
  uint16_t disk_entries = 0, total_entries = 0;
  uint32_t directory_size = 0, directory_offset = 0;
  uint16_t comment_length = 0;
  bool damaged = false;  // the walk of the central directory stopped at a bad entry
};

// Null when the archive cannot be opened or is not a usable ZIP file.
ZipArchive* zip_archive_open(const char* path);
// The next central-directory entry, or null at its end.
const ZipEntry* zip_next_entry(ZipArchive* archive);
void zip_restart_directory(ZipArchive* archive);
void zip_archive_close(ZipArchive* archive);
// The largest member read: no ROM image of a set comes near it.
constexpr uint32_t ZIP_MEMBER_MAX = 256u << 20;

// Reads a member whole: 0 with a malloc'd buffer (free with std::free) and
// its length, -1 otherwise. A member stated larger than max_length (or
// ZIP_MEMBER_MAX) is refused before anything is allocated.
int zip_member_load(const char* archive_path, const char* file_name, uint8_t** data,
                    uint32_t* length, uint32_t max_length = ZIP_MEMBER_MAX);
// 0 with the member's length and CRC; *crc carries in a CRC to look for when
// no member has the name (0: none). -1 when not found.
int zip_member_checksum(const char* archive_path, const char* file_name, uint32_t* length,
                        uint32_t* crc);
// Frees the cached archives (tests; a changed file on disk is then reread).
void zip_cache_clear();
