// What several fuzz targets share: a temporary folder that is the working
// directory, the whole program run on a command line (velt_main), and the
// test cartridge kept running on a thread of its own so that each input
// costs a few frames instead of a start of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Makes a temporary folder, enters it, and removes it with its contents when
// the run ends. Returns its path; later calls return the same folder.
const std::string& fuzz_work_dir();
// Writes the bytes as the file (folders on the way are made).
void fuzz_write_file(const std::string& path, const uint8_t* data, size_t size);
std::string fuzz_read_file(const std::string& path);

// Runs the program on the arguments (argv[0] included) in the working
// folder with the memory-only display; returns its exit code. The program's
// signal handlers give way to the fuzzer's again afterwards, and the game
// records and what "neogeo.drv" loading kept are put back as built.
int fuzz_program_run(const std::vector<std::string>& args);

// Starts the test cartridge ("fixtst" of the fixture's "neogeo.drv", copied
// into the working folder) with the extra arguments, headless, and lets it
// run `warm_up_frames` frames. Once per process; later calls do nothing.
// The program is started anew (with its warm-up) every 9000 frames.
void fuzz_machine_start(const std::vector<std::string>& extra_args, int warm_up_frames);
// Runs a screen that waits for keys with these keys in the key buffer, then
// none (a wait without a key is taken as Esc); no other input is held.
void fuzz_with_keys(const std::vector<int>& host_key_codes, const std::function<void()>& screen);

// Runs `job` on the machine's thread between two frames (at the end of the
// user interface's per-frame work), then lets `frames` frames pass.
void fuzz_machine_run(const std::function<void()>& job, int frames);
