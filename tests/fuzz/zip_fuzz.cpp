// Fuzz target: the ZIP reader with inflate. The input is written as an
// archive; every member is listed, loaded by name and by CRC name, and
// checksummed. The same bytes are also inflated as a raw deflate stream,
// and compressed with zlib and inflated back, which must give them again.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/inflate.h"
#include "formats/zip.h"

// The target links the core alone: the one host service the reader calls
// (ending a standing "loading" line before a message) does nothing here.
int osd_rom_progress_line(const char*) { return 0; }

namespace {
std::string archive_path;
// The temporary archive goes when the run ends.
void remove_archive() { std::remove(archive_path.c_str()); }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char path[] = "/tmp/velt-zip-fuzz-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  archive_path = path;
  std::atexit(remove_archive);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Raw inflate with a stated size taken from the first two bytes.
  if (size >= 2) {
    size_t out_size = size_t(data[0]) << 8 | data[1];
    std::vector<uint8_t> out(out_size);
    inflate_buffer_source(data + 2, size - 2, out.data(), out_size);
  }

  // Round trip through zlib with a level and strategy from the first byte.
  if (size >= 1) {
    int level = data[0] % 10;
    int strategy = (data[0] / 10) % 5;  // default, filtered, huffman only, rle, fixed
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) == Z_OK) {
      std::vector<uint8_t> packed(deflateBound(&z, size));
      z.next_in = const_cast<Bytef*>(data);
      z.avail_in = static_cast<uInt>(size);
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
      packed.resize(z.total_out);
      deflateEnd(&z);
      std::vector<uint8_t> back(size);
      if (inflate_buffer_source(packed.data(), packed.size(), back.data(), size) != 0 ||
          std::memcmp(back.data(), data, size) != 0)
        std::abort();
    }
  }

  std::FILE* f = std::fopen(archive_path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  zip_cache_clear();

  std::vector<std::pair<std::string, uint32_t>> members;
  if (ZipArchive* z = zip_archive_open(archive_path.c_str())) {
    while (const ZipEntry* e = zip_next_entry(z)) {
      if (members.size() < 8) members.emplace_back(e->name, e->crc);
    }
    zip_archive_close(z);
  }
  for (const auto& [name, crc] : members) {
    size_t slash = name.rfind('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    uint8_t* out = nullptr;
    uint32_t length = 0;
    if (zip_member_load(archive_path.c_str(), base.c_str(), &out, &length) == 0) std::free(out);
    char crc_name[9];
    std::snprintf(crc_name, sizeof crc_name, "%08x", crc);
    if (zip_member_load(archive_path.c_str(), crc_name, &out, &length) == 0) std::free(out);
    uint32_t c = crc;
    zip_member_checksum(archive_path.c_str(), "no such member", &length, &c);
  }
  zip_cache_clear();
  return 0;
}
