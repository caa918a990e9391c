#include "host/startup.h"

#include <allegro.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "drivers/neogeo.h"
#include "drivers/neogeo_drv.h"
#include "drivers/neogeo_options.h"
#include "host/audio.h"
#include "host/display.h"
#include "host/fileio.h"
#include "host/frontend.h"
#include "host/options.h"
#include "host/platform.h"
#include "host/signals.h"
#include "input/input_log.h"
#include "log.h"
#include "machine/lifecycle.h"

namespace {

// One program start; velt_main starts it afresh.
struct State {
  // The command-line game name, read by the "neogeo.drv" loader.
  char command_line_game_name[GAME_NAME_MAX] = {};
  bool allegro_started = false;
  // How the run ends: the files the user would lose make the exit code non-zero.
  int lost_files = 0;
  // The input log being recorded. Until the game's window opens the
  // recording goes into a temporary file beside it, so that a run that
  // never gets there leaves an earlier log of that name as it was.
  std::string record_log_name;
  std::string record_log_path;       // the log itself, as the messages name it
  std::string record_log_temporary;  // the temporary file; empty once the recording started
};
State state;

void gamelib_startup() {
  // Without a display only the configuration and memory-bitmap services exist.
  if (allegro_init() == 0 || install_allegro(SYSTEM_NONE, &errno, atexit) == 0) state.allegro_started = true;
}

void gamelib_shutdown() {
  if (state.allegro_started) allegro_exit();
  state.allegro_started = false;
}

// The game "neogeo.drv" defines under this name, written into the "dummy"
// record (or the built-in game its entry names); NEOGEO_DRV_NOT_DEFINED, or
// NEOGEO_DRV_REFUSED when its entry cannot be used (the loader said why).
int game_from_drv(const char* name) {
  int index = driver_index_by_name("dummy");
  if (index < 0) return NEOGEO_DRV_NOT_DEFINED;
  return neogeo_drv_load(&index, name);
}

// The game "neogeo.drv" defines under the name an input log's header holds.
int game_from_drv_for_log(const char* name, const char** why_out) {
  const int index = game_from_drv(name);
  if (index == NEOGEO_DRV_REFUSED) *why_out = "the neogeo.drv entry of its game cannot be used";
  return index >= 0 ? index : -1;
}

// The same input log file under both names (the check follows links and case).
bool same_input_log(const char* a, const char* b) {
  struct stat sa {}, sb {};
  const std::string path_a = game_file_path(a, FILETYPE_INPUTLOG), path_b = game_file_path(b, FILETYPE_INPUTLOG);
  if (strcasecmp(path_a.c_str(), path_b.c_str()) == 0) return true;
  return stat(path_resolve_case(path_a).c_str(), &sa) == 0 && stat(path_resolve_case(path_b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether `name` is a log the command line gives to play back, in any
// spelling of the option: by now the front end has made "/playback"
// "-playback", which main's first scan (the dash form alone) did not see.
bool named_to_play_back(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (strcasecmp(argv[i], "-playback") == 0 && same_input_log(name, argv[++i])) return true;
  return false;
}

// The file a temporary recording goes into: beside the log, named after it
// and this process.
std::string record_log_temporary_name(const char* name) {
  return std::string(name) + ".recording-" + std::to_string(static_cast<long>(getpid()));
}

// The "-record" log: the last one given, the only one that is written.
const char* record_log_name(int argc, char** argv) {
  const char* name = nullptr;
  for (int i = 1; i + 1 < argc; ++i)
    if (strcasecmp(argv[i], "-record") == 0) name = argv[++i];
  return name;
}

// A log named both to record and to play back is refused before either is
// opened, so that playback data is never truncated. True after the message.
bool record_log_is_named_to_play_back(int argc, char** argv) {
  const char* name = record_log_name(argc, argv);
  if (!name || !named_to_play_back(argc, argv, name)) return false;
  std::printf("Cannot record into %s: it is also named to be played back, and recording would overwrite it; "
              "nothing is played back or recorded\n",
              name);
  return true;
}

// Opens the "-record" log. The recording goes into a temporary file until
// the game's window opens (record_log_start). Returns 1 when a log was asked
// for and cannot be recorded, after a message.
int open_record_log(int argc, char** argv, int chosen) {
  const char* name = record_log_name(argc, argv);
  if (!name) return 0;
  const char* game = drivers[chosen]->name;
  if (std::strlen(game) > INPLOG_HEADER_SIZE) {
    std::printf("Cannot record into %s: an input log holds a game name of at most %zu characters\n", name,
                INPLOG_HEADER_SIZE);
    return 1;
  }
  // What the log's place holds must be a file the recording can replace.
  struct stat there {};
  const std::string path = game_file_path(name, FILETYPE_INPUTLOG);
  const bool safe = fileio_name_is_safe(name);
  if (safe && stat(path_resolve_case(path).c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
    std::printf("Cannot record into %s (not a regular file)\n", name);
    return 1;
  }
  const std::string temporary_name = record_log_temporary_name(name);
  errno = 0;
  options.record_file = osd_fopen(safe ? temporary_name.c_str() : name, nullptr,
                                  FILETYPE_INPUTLOG, 1);
  if (!options.record_file) {
    std::printf("Cannot record into %s (%s)\n", name, std::strerror(errno != 0 ? errno : EINVAL));
    return 1;
  }
  state.record_log_name = name;
  state.record_log_path = path;
  state.record_log_temporary = path_resolve_case(game_file_path(temporary_name.c_str(), FILETYPE_INPUTLOG));
  signals_remove_on_abrupt_end(state.record_log_temporary.c_str());
  errno = 0;
  if (inplog_write_header(inplog_game_file_stream(options.record_file), game) != 0) {
    std::printf("Cannot record into %s (%s)\n", name, std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return 0;
}

// The recording starts: the log takes what the temporary file holds and
// the rest of the run. An earlier log of that name is replaced only now.
// Should the log fail, the recording goes on in the temporary file, which is
// then kept, and both are said.
void record_log_start() {
  if (state.record_log_temporary.empty() || !options.record_file) return;
  GameFile* recording = options.record_file;
  // A log that cannot be opened is said by the open itself.
  GameFile* log = osd_fopen(state.record_log_name.c_str(), nullptr, FILETYPE_INPUTLOG, 1);
  // The temporary file holds the header and the first computations of the
  // ports; the log gets them, then the handles change places, so the core's
  // handle of the recording writes into the log from now on.
  FILE* recorded =
      log && std::fflush(recording->file) == 0 ? regular_file_open(state.record_log_temporary.c_str()) : nullptr;
  bool copied = recorded != nullptr;
  errno = 0;
  char block[4096];
  for (size_t n; copied && (n = std::fread(block, 1, sizeof block, recorded)) > 0;)
    copied = std::fwrite(block, 1, n, log->file) == n;
  copied = copied && !std::ferror(recorded);
  if (recorded) std::fclose(recorded);
  if (copied) {
    std::swap(recording->file, log->file);
    osd_file_close(log);  // the temporary file's stream
    ::unlink(state.record_log_temporary.c_str());
  } else {
    if (log) {
      output_write_failed(state.record_log_path.c_str(), errno != 0 ? errno : EIO);
      osd_file_close(log);
    }
    std::printf("The recording goes into %s instead\n", state.record_log_temporary.c_str());
    state.record_log_path = state.record_log_temporary;
  }
  state.record_log_temporary.clear();
  signals_remove_on_abrupt_end(nullptr);
}

// The game's window is open: the game runs from here on. A signal now asks
// for an orderly end, and the recording starts.
void game_window_opened() {
  signals_orderly_end_begin();
  record_log_start();
}

// A log keeps the controls alone: a playback with other sound or another
// 68000 clock than its recording goes its own way, and the log cannot tell.
void say_when_playback_may_differ(const char* log_name) {
  auto say = [](const char* text) {
    std::printf("%s\n", text);
    log_write("%s\n", text);
  };
  char text[512];
  if (host_options.soundcard == 0) {
    std::snprintf(text, sizeof text,
                  "Input log %s is played back with sound off; a log does not keep how it was recorded, so the "
                  "replay may differ",
                  log_name);
    say(text);
  }
  if (options.clock != NEOGEO_DEFAULT_CLOCK_MHZ) {
    std::snprintf(text, sizeof text,
                  "Input log %s is played back with the 68000 at %d MHz; a log does not keep how it was recorded, "
                  "so the replay may differ",
                  log_name, options.clock);
    say(text);
  }
}

// The diagnostic log "error.log", never a FIFO or device; a failure is said once.
FILE* open_error_log() {
  FILE* log = regular_file_open_for_writing("error.log");
  if (!log)
    std::printf("Cannot write error.log (%s): running without it\n",
                errno == EINVAL ? "not a regular file" : std::strerror(errno));
  return log;
}

// Closes the input log being recorded. A write that failed during the run
// was reported then; one that fails as the log is closed is reported here.
// A recording that never started leaves nothing: its temporary file goes.
void record_log_close() {
  const bool reported = inplog_record_failed() != 0;
  errno = 0;
  const bool closed = osd_file_close(options.record_file) == 0;
  options.record_file = nullptr;
  if (!state.record_log_temporary.empty()) {
    ::unlink(state.record_log_temporary.c_str());
    state.record_log_temporary.clear();
    signals_remove_on_abrupt_end(nullptr);
  } else if (!closed && !reported) {
    output_write_failed(state.record_log_path.c_str(), errno != 0 ? errno : EIO);
  }
}

// Lists, messages and help must reach standard output whole: what could not
// be written is said on standard error, and the exit code says so.
bool standard_output_written() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "Cannot write the standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return false;
}

}  // namespace

void osd_note_lost_file() { ++state.lost_files; }

const char* command_line_game_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return argv[i];
    if (options_argument_takes_value(argv[i])) ++i;
  }
  return nullptr;
}

const char* game_name_from_command_line() { return state.command_line_game_name; }

int game_name_mismatch_count(const char* argument, const char* description) {
  if (*argument == '\0') return 0;
  int count = 0;
  bool matching = true;
  for (; *description && *argument; ++description) {
    char a = *argument, d = *description;
    bool match = a == d || (std::islower(static_cast<unsigned char>(a)) && d == std::toupper(a)) ||
                 (std::isupper(static_cast<unsigned char>(a)) && d == std::tolower(a));
    if (match) {
      ++argument;
    } else if (matching) {
      ++count;
    }
    matching = match;
  }
  return count + static_cast<int>(std::strlen(argument));
}

int fuzzy_choose_game(const char* argument) {
  int chosen = -1, best = 9999;
  for (int i = 0; drivers[i]; ++i) {
    const GameDefinition* g = drivers[i];
    int score = game_name_mismatch_count(argument, g->description);
    bool better = score < best;
    bool working_clone_of_flagged = score == best && chosen >= 0 && g->clone_of && drivers[chosen]->flags != 0 &&
                                    !(g->flags & GAME_NOT_WORKING);
    if (better || working_clone_of_flagged) {
      chosen = i;
      best = score;
    }
  }
  return chosen;
}

namespace {

// main's first scan: the switches needed before the configuration is read.
// Returns the log named with "-playback", or null.
const char* early_switches_scan(int argc, char** argv) {
  const char* playback_name = nullptr;
  bool log_asked = false;
  for (int i = 1; i < argc; ++i) {
    if (strcasecmp(argv[i], "-ignorecfg") == 0) ignorecfg = 1;
    if (strcasecmp(argv[i], "-log") == 0) log_asked = true;
    if (strcasecmp(argv[i], "-playback") == 0 && i + 1 < argc) playback_name = argv[++i];
    // This scan comes before a slash may stand for the dash.
    if (strcasecmp(argv[i], "/playback") == 0 && i + 1 < argc)
      std::printf("Input log %s is not played back: write -playback, not /playback\n", argv[i + 1]);
  }
  if (log_asked) options.log_file = open_error_log();
  errorlog = options.log_file;
  return playback_name;
}

// Opens the "-playback" log; the game its header names, or -1 (a log without
// a header is kept open and played back for the game named on the command line).
int game_from_playback_log(const char* playback_name, bool drv_allowed) {
  errno = 0;
  options.playback_file = osd_fopen(playback_name, nullptr, FILETYPE_INPUTLOG, 0);
  const char* why = nullptr;
  int chosen = -1;
  if (!options.playback_file) {
    why = errno == EINVAL || errno == 0 ? "not a regular file" : std::strerror(errno);
  } else {
    const InputLogStream stream = inplog_game_file_stream(options.playback_file);
    chosen = inplog_choose_game(stream, drv_allowed ? game_from_drv_for_log : nullptr, &why);
    if (chosen >= 0) {
      std::printf("Playing back previously recorded game %s (%s) [press return]\n", drivers[chosen]->name,
                  drivers[chosen]->description);
      std::fflush(stdout);
      console_wait_return();
    } else if (!why) {
      std::printf("Input log %s has no header: it is played back for the game named here\n", playback_name);
    } else {
      osd_file_close(options.playback_file);
      options.playback_file = nullptr;
    }
  }
  if (why) std::printf("Input log %s is not played back: %s\n", playback_name, why);
  return chosen;
}

// The game the command line names: in "neogeo.drv", by short name, else by
// the closest description. -1 after a message when none can be run.
int game_from_command_line(int argc, char** argv, bool drv_allowed) {
  const char* argument = command_line_game_argument(argc, argv);
  if (!argument) {
    // Only a playback log asks for a run without a game; an empty name
    // would match every description and start the first game listed.
    std::printf("No game is named to play the input log back for\n");
    return -1;
  }
  if (std::strlen(argument) >= sizeof state.command_line_game_name) {
    std::printf("Game name \"%.40s...\" is too long\n", argument);
    return -1;
  }
  std::snprintf(state.command_line_game_name, sizeof state.command_line_game_name, "%s", argument);
  if (drv_allowed) {
    const int defined = game_from_drv(state.command_line_game_name);
    if (defined >= 0) {
      std::printf("Game name : %s\n", state.command_line_game_name);
      return defined;
    }
    // The user asked for the game that entry defines: no other is run.
    if (defined == NEOGEO_DRV_REFUSED) return -1;
  }
  for (int i = 0; drivers[i]; ++i)
    if (strcasecmp(state.command_line_game_name, drivers[i]->name) == 0) return i;
  const int chosen = fuzzy_choose_game(state.command_line_game_name);
  if (chosen >= 0)
    std::printf("fuzzy name compare, running %s\n", drivers[chosen]->name);
  else
    std::printf("Game \"%s\" not supported\n", state.command_line_game_name);
  return chosen;
}

// All options for the chosen game, the "-record" log, then the run itself.
int chosen_game_run(int argc, char** argv, int chosen, const char* playback_name) {
  options_read(argc, argv, chosen);
  display_options_load();
  if (host_options.soundcard == 0) {
    Machine->sample_rate = 0;
    options.samplerate = 0;
  }
  if (options.playback_file) say_when_playback_may_differ(playback_name);
  int result = open_record_log(argc, argv, chosen);
  if (result == 0) result = play_game(chosen);
  return result;
}

// Closes what the run kept open. One rule: a file the user would lose, or
// output that did not arrive, makes the exit code non-zero.
int run_files_close(int result) {
  display_set_open_hook(nullptr);
  if (options.playback_file) osd_file_close(options.playback_file);
  if (options.record_file) record_log_close();
  options.playback_file = nullptr;
  if (config_file_save() != 0 && result == 0) result = 1;
  gamelib_shutdown();
  errorlog = nullptr;
  if (log_file_close(options.log_file) != 0) osd_note_lost_file();
  options.log_file = nullptr;
  const bool output_written = standard_output_written();
  if (result == 0 && (state.lost_files > 0 || !output_written)) result = 1;
  return result;
}

}  // namespace

int velt_main(int argc, char** argv) {
  // Nothing the program opens may take the place of standard output or
  // error, and the program's handlers come before any library's: the window
  // library keeps them as the ones to put back as it ends.
  standard_descriptors_make_valid();
  signals_install();
  ignorecfg = 0;
  options = RunOptions{};
  state = State{};
  fileio_reset();
  std::clearerr(stdout);
  errorlog = nullptr;
  const char* playback_name = early_switches_scan(argc, argv);

  // The window library's start installs emergency handlers that crash when
  // a signal comes in the middle of it: the ending signals wait until the
  // program's own handlers are back.
  signals_hold();
  gamelib_startup();
  signals_install();
  config_file_open("velt.cfg");
  // Until the game's window opens a signal ends the program at once (the
  // waits before it included); from then on it ends the run in order.
  display_set_open_hook(game_window_opened);

  int result = 0;
  if (sound_output_init() != 0) {
    std::printf("Unable to initialize SEAL\n");
    result = 1;
  } else if ((result = frontend_dispatch(argc, argv)) == FRONTEND_RUN_GAME) {
    options_read_input_dir();
    const bool drv_allowed = !neogeo_drv_disabled(argc, argv);
    if (record_log_is_named_to_play_back(argc, argv)) {
      result = 1;
    } else {
      int chosen = playback_name ? game_from_playback_log(playback_name, drv_allowed) : -1;
      if (chosen < 0) chosen = game_from_command_line(argc, argv, drv_allowed);
      result = chosen >= 0 ? chosen_game_run(argc, argv, chosen, playback_name) : 1;
    }
  }
  return run_files_close(result);
}
