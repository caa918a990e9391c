// For the whole-machine benchmarks: the test cartridge run by the program,
// in a folder of its own (a copy of its "neogeo.drv" and a high-score
// folder), with the program's messages kept out of the report.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/neogeo.h"
#include "host/startup.h"

// Enters the run folder (made at the first call).
inline void cartridge_folder_enter() {
  static const std::string folder = [] {
    char name[] = "/tmp/velt-cartridge-bench-XXXXXX";
    std::string d = mkdtemp(name);
    std::string copy = "cp " VELT_NEOGEO_FIXTURE_DIR "/neogeo.drv " + d + "/ && mkdir -p " + d + "/HI";
    if (std::system(copy.c_str()) != 0) std::abort();
    return d;
  }();
  if (chdir(folder.c_str()) != 0) std::abort();
}

// Runs the program on `game` with the given options after the cartridge's
// ROM path; returns its result. "neogeo.drv" rewrites a game record in each
// run: the records are put back as built afterwards.
inline int cartridge_run(const char* game, std::vector<std::string> options) {
  std::vector<GameDefinition> records;
  for (int i = 0; i < DRIVER_COUNT; ++i) records.push_back(*neogeo_game_record(i));
  std::vector<std::string> args = {"velt", game, "-ignorecfg", "-rompath", VELT_NEOGEO_FIXTURE_DIR "/roms"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const int saved_stdout = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const int result = velt_main(int(args.size()), argv.data());
  std::fflush(stdout);
  dup2(saved_stdout, 1);
  close(null);
  close(saved_stdout);
  for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = records[size_t(i)];
  return result;
}
