#include "fuzz_harness.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "drivers/neogeo.h"
#include "drivers/neogeo_drv.h"
#include "host/display.h"
#include "host/input.h"
#include "host/present.h"
#include "host/startup.h"
#include "machine/lifecycle_steps.h"
#include "ui/uimain.h"

namespace {

std::string work_dir;

int remove_entry(const char* path, const struct stat*, int, FTW*) { return std::remove(path); }
void remove_work_dir() {
  if (!work_dir.empty()) nftw(work_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The game records as built: "neogeo.drv" rewrites them for each run.
const std::vector<GameDefinition>& built_records() {
  static const std::vector<GameDefinition> records = [] {
    std::vector<GameDefinition> r;
    for (int i = 0; i < DRIVER_COUNT; ++i) r.push_back(*neogeo_game_record(i));
    return r;
  }();
  return records;
}

void restore_records() {
  const std::vector<GameDefinition>& built = built_records();
  for (int i = 0; i < DRIVER_COUNT; ++i) *neogeo_game_record(i) = built[static_cast<size_t>(i)];
  neogeo_drv_release();
}

// The signals the program takes over; the fuzzer's handlers come back after it.
constexpr int program_signals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGTERM, SIGINT, SIGQUIT};
struct SavedHandlers {
  struct sigaction actions[sizeof program_signals / sizeof program_signals[0]];
  void save() {
    for (size_t i = 0; i < std::size(program_signals); ++i) sigaction(program_signals[i], nullptr, &actions[i]);
  }
  void restore() const {
    for (size_t i = 0; i < std::size(program_signals); ++i) sigaction(program_signals[i], &actions[i], nullptr);
  }
};

int run_main(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  display_library_set(display_memory_library());
  return velt_main(static_cast<int>(copy.size()), argv.data());
}

// A start of the cartridge serves this many frames (150 s of its time); a
// long fuzzing run is no test of long play, and the inputs are not meant to
// share one machine's history for ever.
constexpr long FRAMES_PER_START = 9000;

// The running cartridge and the job handed to it.
struct MachineThread {
  std::vector<std::string> args;
  int warm_up_frames = 0;
  long frames_run = 0;   // since the start
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  std::function<void()> job;
  int frames_left = 0;
  bool busy = false;     // a job or its frames are not done
  bool started = false;  // the first frame came
  bool ended = false;    // the program returned
  bool quit = false;
  SavedHandlers handlers;
  MachineSteps steps{};
};
MachineThread machine;

// The machine's per-frame user-interface step: the program's own, then the
// fuzzer's job or a wait for it.
int machine_frame() {
  present_state.speed_limit = 0;
  int leave = ui_frame_update();
  std::unique_lock<std::mutex> hold(machine.lock);
  ++machine.frames_run;
  if (!machine.started) {
    machine.handlers.restore();
    machine.started = true;
    machine.changed.notify_all();
  }
  if (machine.frames_left > 0 && --machine.frames_left == 0) {
    machine.busy = false;
    machine.changed.notify_all();
  }
  for (;;) {
    if (machine.quit) return 1;
    if (machine.job) {
      std::function<void()> job = std::move(machine.job);
      machine.job = nullptr;
      hold.unlock();
      job();
      hold.lock();
      if (machine.frames_left == 0) {
        machine.busy = false;
        machine.changed.notify_all();
      }
      continue;
    }
    if (machine.frames_left > 0) return leave;
    machine.changed.wait(hold);
  }
}

// Starts the program on its thread and waits for the warm-up frames.
void launch_machine() {
  machine.busy = true;
  machine.started = machine.ended = machine.quit = false;
  machine.frames_run = 0;
  machine.frames_left = machine.warm_up_frames + 1;
  machine.thread = std::thread([] {
    run_main(machine.args);
    std::lock_guard<std::mutex> hold(machine.lock);
    machine.ended = true;
    machine.changed.notify_all();
  });
  std::unique_lock<std::mutex> hold(machine.lock);
  machine.changed.wait(hold, [] { return !machine.busy || machine.ended; });
  if (machine.ended) {
    std::fprintf(stderr, "the test cartridge did not start\n");
    std::abort();
  }
}

// Lets the program end (the frame step asks it to leave) and waits for it.
void end_machine() {
  {
    std::lock_guard<std::mutex> hold(machine.lock);
    machine.quit = true;
    machine.changed.notify_all();
  }
  if (machine.thread.joinable()) machine.thread.join();
  restore_records();
}

void stop_machine() {
  end_machine();
  machine_set_steps(nullptr);
  remove_work_dir();
}

}  // namespace

const std::string& fuzz_work_dir() {
  if (work_dir.empty()) {
    // In memory where it can be: the program syncs every file it saves.
    std::string name = access("/dev/shm", W_OK) == 0 ? "/dev/shm/velt-fuzz-XXXXXX" : "/tmp/velt-fuzz-XXXXXX";
    if (!mkdtemp(name.data())) std::abort();
    work_dir = name;
    if (chdir(work_dir.c_str()) != 0) std::abort();
    std::atexit(remove_work_dir);
  }
  return work_dir;
}

void fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

std::string fuzz_read_file(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

int fuzz_program_run(const std::vector<std::string>& args) {
  fuzz_work_dir();
  built_records();
  SavedHandlers handlers;
  handlers.save();
  int result = run_main(args);
  handlers.restore();
  restore_records();
  return result;
}

void fuzz_with_keys(const std::vector<int>& host_key_codes, const std::function<void()>& screen) {
  input_script_begin();
  for (int code : host_key_codes) input_script_push_key(code);
  screen();
  input_script_end();
}

void fuzz_machine_start(const std::vector<std::string>& extra_args, int warm_up_frames) {
  if (machine.thread.joinable()) return;
  const std::string& dir = fuzz_work_dir();
  built_records();
  std::string drv = fuzz_read_file(VELT_NEOGEO_FIXTURE_DIR "/neogeo.drv");
  if (drv.empty()) std::abort();
  fuzz_write_file(dir + "/neogeo.drv", reinterpret_cast<const uint8_t*>(drv.data()), drv.size());
  mkdir((dir + "/HI").c_str(), 0755);
  machine.args = {"velt", "fixtst", "-ignorecfg", "-rompath", VELT_NEOGEO_FIXTURE_DIR "/roms",
                  "-soundcard", "2", "-samplerate", "44100", "-nodouble"};
  machine.args.insert(machine.args.end(), extra_args.begin(), extra_args.end());
  machine.warm_up_frames = warm_up_frames;
  machine.steps = machine_real_steps;
  machine.steps.ui_frame_update = machine_frame;
  machine_set_steps(&machine.steps);
  machine.handlers.save();
  std::atexit(stop_machine);
  launch_machine();
}

void fuzz_machine_run(const std::function<void()>& job, int frames) {
  if (machine.frames_run + frames > FRAMES_PER_START) {
    end_machine();
    launch_machine();
  }
  std::unique_lock<std::mutex> hold(machine.lock);
  machine.job = job;
  machine.frames_left = frames;
  machine.busy = true;
  machine.changed.notify_all();
  machine.changed.wait(hold, [] { return !machine.busy || machine.ended; });
  if (machine.ended) {
    std::fprintf(stderr, "the test cartridge stopped\n");
    std::abort();
  }
}
