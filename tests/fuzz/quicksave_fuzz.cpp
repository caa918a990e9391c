// Fuzz target: the Neo-Geo quick-load on the running test cartridge. The
// first byte chooses the file: even, the rest of the input is the file as
// it is; odd, the rest are patches (3-byte offset, 1-byte length, bytes)
// over a quick save of the running machine. Each input starts from that
// save, loads the file through the load key's function, then the machine
// runs two frames from what was loaded. A file that is refused must leave
// the machine as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/neogeo_init.h"
#include "drivers/neogeo_quicksave.h"
#include "fuzz_harness.h"
#include "run_options.h"

namespace {

std::string base;  // a quick save of the machine after its start
std::string slot_path() { return std::string(options.savepath) + "/fixtst.1"; }

void write_slot(const std::string& bytes) {
  fuzz_write_file(slot_path(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_machine_start({}, 60);
  fuzz_machine_run([] {
    neogeo_quicksave_slot = 1;
    if (neogeo_quicksave_write() != 0) std::abort();
    base = fuzz_read_file(slot_path());
  }, 0);
  if (base.size() != NEOGEO_QUICKSAVE_BYTES) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string file;
  if ((data[0] & 1) == 0) {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    file = base;
    for (size_t at = 1; at + 4 <= size;) {
      size_t offset = (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % file.size();
      size_t length = data[at + 3];
      at += 4;
      for (size_t i = 0; i < length && at < size; ++i, ++at) file[(offset + i) % file.size()] = char(data[at]);
    }
  }
  fuzz_machine_run([&] {
    write_slot(base);
    if (neogeo_quicksave_read() != 0) std::abort();
    const std::string before(reinterpret_cast<const char*>(neogeo_work_ram), NEOGEO_WORK_RAM_SIZE);
    write_slot(file);
    if (neogeo_quicksave_read() != 0 &&
        before != std::string(reinterpret_cast<const char*>(neogeo_work_ram), NEOGEO_WORK_RAM_SIZE))
      __builtin_trap();
  }, 2);
  return 0;
}
