// Inflate throughput against the system zlib on the same data, and the time
// to load a 64 MB ROM set from a ZIP archive through readroms.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "host/fileio.h"
#include "host/options.h"
#include "formats/inflate.h"
#include "romset/rom_loader.h"
#include "formats/zip.h"

namespace {

// Reads the bytes unchanged, since stream-buffer iterators skip no white space. A file that can't
// be opened yields an empty vector, not an error.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

const std::string fixtures = std::string(VELT_BINARY_DIR) + "/fixtures/files/bench/";

// raw is the expected output and also gives the size of the output buffer; packed is the same data
// as a bare deflate stream, without a zlib header.
struct BenchData {
  std::vector<uint8_t> raw, packed;
};

// 0: 8 MB of ROM-like data (runs, repeats, noise); 1: 200 KB of text;
// 2: 150 KB of ROM-like data at zlib's fastest level.
const BenchData& bench_data(int set = 0) {
  // Read at the first call and kept. Both inflate benchmarks call this before their timed loop, so
  // file access never enters the figures.
  static const BenchData sets[3] = {
      {read_file(fixtures + "data.bin"), read_file(fixtures + "data.deflate")},
      {read_file(fixtures + "../inflate/text.bin"), read_file(fixtures + "../inflate/text.deflate")},
      {read_file(fixtures + "../inflate/fast.bin"), read_file(fixtures + "../inflate/fast.deflate")},
  };
  return sets[set];
}

void BM_InflateVelt(benchmark::State& state) {
  const BenchData& d = bench_data(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(d.raw.size());
  for (auto _ : state) {
    // Zero means success. The output size is passed in from raw, because a bare deflate stream
    // doesn't state its length.
    if (inflate_buffer_source(d.packed.data(), d.packed.size(), out.data(), out.size()) != 0)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once after the loop, so the check costs no measured time; it sees the output of the
  // last pass.
  if (out != d.raw) state.SkipWithError("wrong output");
  // Counts uncompressed bytes, as BM_InflateZlib does, so the two throughputs can be compared
  // directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.raw.size()));
}
BENCHMARK(BM_InflateVelt)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_InflateZlib(benchmark::State& state) {
  const BenchData& d = bench_data(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(d.raw.size());
  for (auto _ : state) {
    // Zeroed fields make zlib use its default allocator. The stream is set up and torn down in
    // each pass, so that cost is part of the measured time.
    z_stream z{};
    // A negative window size tells zlib to expect raw deflate data with no header or checksum; 15
    // stands for a 32 KB window.
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(d.packed.data());
    z.avail_in = static_cast<uInt>(d.packed.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // With the whole input and enough output space supplied, one call finishes the stream. Any
    // result other than Z_STREAM_END means it stopped early or failed.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib failed");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.raw.size()));
}
BENCHMARK(BM_InflateZlib)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A ZIP of four deflated 16 MB images, written once with zlib.
constexpr uint32_t IMAGE_SIZE = 16u << 20;
const char* const image_names[4] = {"c1.bin", "c2.bin", "c3.bin", "c4.bin"};
// Filled by make_rom_set and read when the ROM list is built, so make_rom_set has to run first.
uint32_t image_crcs[4];

// Low byte first, as ZIP requires. Through put32, 0x04034b50 comes out as the bytes 50 4b 03 04.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xff);
  v.push_back((x >> 8) & 0xff);
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xffff);
  put16(v, x >> 16);
}

// The set's directory, removed when the benchmark ends.
struct RomSetDir {
  std::string path;
  // Works from the inside out, because remove deletes a directory only when it is empty. An empty
  // path means nothing was created.
  ~RomSetDir() {
    if (path.empty()) return;
    std::remove((path + "/ROMS/bigset.zip").c_str());
    std::remove((path + "/ROMS").c_str());
    std::remove(path.c_str());
  }
};

// Builds the archive at the first call and returns the same directory afterwards. The layout is
// four local headers, each followed by its data, then the central directory and the end record.
std::string make_rom_set() {
  static RomSetDir set_dir;
  // A reference, so the assignment below reaches the static object whose destructor cleans up at
  // exit.
  std::string& dir = set_dir.path;
  if (!dir.empty()) return dir;
  char tmpl[] = "/tmp/velt-files-bench-XXXXXX";
  dir = mkdtemp(tmpl);
  std::string roms = dir + "/ROMS";
  if (mkdir(roms.c_str(), 0755) != 0) std::abort();
  const BenchData& d = bench_data();
  std::vector<uint8_t> zip, central;
  for (int i = 0; i < 4; i++) {
    std::vector<uint8_t> image(IMAGE_SIZE);
    // Repeats the sample data until the image is full; the minimum cuts the last copy at the
    // image's end.
    for (uint32_t k = 0; k < IMAGE_SIZE; k += static_cast<uint32_t>(d.raw.size()))
      std::memcpy(image.data() + k, d.raw.data(), std::min<size_t>(d.raw.size(), IMAGE_SIZE - k));
    // Alters one byte in every 4099 by a value that depends on the image number, so the four
    // images differ. At k = 4099 the low byte of k is 3, and image 2 is changed with 5.
    for (uint32_t k = 0; k < IMAGE_SIZE; k += 4099) image[k] ^= static_cast<uint8_t>(i + k);
    uint32_t crc = static_cast<uint32_t>(::crc32(0, image.data(), IMAGE_SIZE));
    image_crcs[i] = crc;
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings given to deflateInit2, so it is asked for afterwards. It
    // guarantees room for the single Z_FINISH call.
    std::vector<uint8_t> packed(deflateBound(&z, IMAGE_SIZE));
    z.next_in = image.data();
    z.avail_in = IMAGE_SIZE;
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    // Taken before the local header is appended, since the central entry must point at that
    // header; it is 0 for the first image.
    uint32_t offset = static_cast<uint32_t>(zip.size());
    size_t name_len = std::strlen(image_names[i]);
    // Method 8 is deflate. The flags are 0, so the checksum and both sizes must stand here in the
    // header, which is why the image is compressed first.
    put32(zip, 0x04034b50); put16(zip, 20); put16(zip, 0); put16(zip, 8); put32(zip, 0);
    put32(zip, crc); put32(zip, static_cast<uint32_t>(packed.size())); put32(zip, IMAGE_SIZE);
    put16(zip, static_cast<uint32_t>(name_len)); put16(zip, 0);
    zip.insert(zip.end(), image_names[i], image_names[i] + name_len);
    zip.insert(zip.end(), packed.begin(), packed.end());
    put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0);
    put16(central, 8); put32(central, 0); put32(central, crc);
    put32(central, static_cast<uint32_t>(packed.size())); put32(central, IMAGE_SIZE);
    put16(central, static_cast<uint32_t>(name_len)); put16(central, 0); put16(central, 0);
    put16(central, 0); put16(central, 0); put32(central, 0); put32(central, offset);
    central.insert(central.end(), image_names[i], image_names[i] + name_len);
  }
  // Also taken before appending: the end record needs the position where the central directory
  // starts.
  uint32_t cd_offset = static_cast<uint32_t>(zip.size());
  zip.insert(zip.end(), central.begin(), central.end());
  put32(zip, 0x06054b50); put16(zip, 0); put16(zip, 0); put16(zip, 4); put16(zip, 4);
  put32(zip, static_cast<uint32_t>(central.size())); put32(zip, cd_offset); put16(zip, 0);
  std::FILE* f = std::fopen((roms + "/bigset.zip").c_str(), "wb");
  std::fwrite(zip.data(), 1, zip.size(), f);
  std::fclose(f);
  return dir;
}

void BM_LoadRomSet64MB(benchmark::State& state) {
  std::string dir = make_rom_set();
  std::string rompath = dir + "/ROMS";
  file_cache_setup(rompath.c_str(), rompath.c_str());
  // Static, because the game record keeps a pointer to the list.
  static RomModule list[7];
  list[0] = ROM_REGION(4 * IMAGE_SIZE);
  // The images lie end to end in the 64 MB region, at 0, 16, 32 and 48 MB.
  for (int i = 0; i < 4; i++) list[1 + i] = ROM_LOAD(image_names[i], i * IMAGE_SIZE, IMAGE_SIZE, image_crcs[i]);
  list[5] = ROM_END;
  static MachineDefinition machine{};
  static GameDefinition game{};
  game.name = "bigset";
  game.machine = &machine;
  game.rom_list = list;
  Machine->game = &game;
  Machine->sample_rate = 22050;
  options.skip_notice = 1;
  for (auto _ : state) {
    if (readroms() != 0) state.SkipWithError("readroms failed");
    // Iterates by reference so that the stored pointers themselves are cleared. Without the
    // release each pass would hold on to another 64 MB; the release is part of the measured time.
    for (auto& region : Machine->memory_region) {
      std::free(region);
      region = nullptr;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4 * int64_t(IMAGE_SIZE));
}
BENCHMARK(BM_LoadRomSet64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
