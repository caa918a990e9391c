// A run's work on "velt.cfg": reading it, reading every option and writing
// back the keys it lacked, for files with many game sections (the time must
// grow with the file, not with its square).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/options.h"
#include "support/temp_dir.h"

namespace {

void BM_ConfigFileWithSections(benchmark::State& state) {
  if (system_driver == nullptr) install_allegro(SYSTEM_NONE, &errno, std::atexit);
  TempDir dir;
  const std::string path = dir.path() + "/velt.cfg";
  std::string text = "[config]\nsamplerate = 11025\n";
  for (int64_t i = 0; i < state.range(0); i++)  // 50 000 sections: 0.8 MB, under the 1 MB limit
    text += "[g" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  char program[] = "velt";
  char* argv[] = {program, nullptr};
  ignorecfg = 0;
  for (auto _ : state) {
    std::ofstream(path, std::ios::binary) << text;
    config_file_open(path.c_str());
    options_read(1, argv, -1);
    if (config_file_save() != 0) state.SkipWithError("the file was not written");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  set_config_file("/dev/null");
}
BENCHMARK(BM_ConfigFileWithSections)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
