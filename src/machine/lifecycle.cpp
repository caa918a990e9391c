/*
 * Runs one game from set-up to clean-up. play_game fills Machine from the run options, then goes
 * through machine_prepare (ROMs, memory, settings), machine_host_start (sound, input devices) and
 * machine_start_and_run (display, video, sound chips, emulation loop), and undoes the phases in
 * reverse order. machine_update_frame is the per-frame step and consumes the redraw requests kept
 * in state. Calls into other components go largely through the steps table, so a replacement table
 * changes what a run does without changing its order.
 */
#include "machine/lifecycle.h"

#include <cstdlib>
#include <cstring>

#include "input/coins.h"
#include "input/input_ports.h"
#include "machine/lifecycle_steps.h"
#include "run_options.h"


namespace {

MachineState machine_record;

}  // namespace

MachineState* Machine = &machine_record;

// Filled by the front end before each run (run_options.h).
RunOptions options;

// Designated initializers must keep the member order of MachineSteps. A member left out here would
// be a null pointer, called without a check.
const MachineSteps machine_real_steps = {
    .readroms = &::readroms,
    .load_samples = &::load_samples,
    .unload_samples = &::unload_samples,
    .neogeo_cpu_clock_apply = &::neogeo_cpu_clock_apply,
    .cpu_startup = &::cpu_startup,
    .cpu_emulation_loop = &::cpu_emulation_loop,
    .cfg_files_load = &::cfg_files_load,
    .cfg_files_save = &::cfg_files_save,
    .memory_build = &::memory_build,
    .memory_teardown = &::memory_teardown,
    .palette_alloc = &::palette_alloc,
    .palette_init_pens = &::palette_init_pens,
    .palette_free = &::palette_free,
    .decode_machine_graphics = &::decode_machine_graphics,
    .free_machine_graphics = &::free_machine_graphics,
    .free_graphics_set = &::free_graphics_set,
    .osd_display_open = &::osd_display_open,
    .osd_display_shutdown = &::osd_display_shutdown,
    .osd_frame_is_skipped = &::osd_frame_is_skipped,
    .osd_frame_present = &::osd_frame_present,
    .osd_bitmap_wipe = &::osd_bitmap_wipe,
    .osd_timing_switch = &::osd_timing_switch,
    .ui_glyphs_create = &::ui_glyphs_create,
    .ui_disclaimer_screen = &::ui_disclaimer_screen,
    .ui_credits_screen = &::ui_credits_screen,
    .ui_warnings_screen = &::ui_warnings_screen,
    .ui_adjuster_list_build = &::ui_adjuster_list_build,
    .ui_frame_update = &::ui_frame_update,
    .cheat_start = &::cheat_start,
    .cheat_stop = &::cheat_stop,
    .tilemap_system_init = &::tilemap_system_init,
    .tilemap_free_all = &::tilemap_free_all,
    .start_sound_chips = &::start_sound_chips,
    .stop_sound_chips = &::stop_sound_chips,
    .update_sound_chips = &::update_sound_chips,
    .sound_output_open = &::sound_output_open,
    .sound_output_close = &::sound_output_close,
    .input_devices_open = &::input_devices_open,
    .input_devices_close = &::input_devices_close,
};

namespace {

// The step table: the real one unless a test put its own (machine_set_steps);
// it outlives the runs, like the test that set it.
const MachineSteps* steps = &machine_real_steps;

// What play_game knows of the running game; each run starts it afresh.
struct LifecycleState {
  // The core's copies of the input logs, taken at the start of every run.
  GameFile* record_file = nullptr;
  // Either log being non-null makes hiscore_files_allowed answer 0 for the whole run.
  GameFile* playback_file = nullptr;

  const GameDefinition* running_game = nullptr;
  MachineDefinition* running_machine = nullptr;

  // Set by the first message of a run; later ones are then dropped.
  bool failure_printed = false;
  // The result of cfg_files_load; 0 brings up the notice and credits screens before the game.
  int settings_existed = 0;
  bool screen_clear_requested = false;
  // Handed to frame_draw as its second argument, then cleared.
  int full_refresh_pending = 0;
};
LifecycleState state;

// The innermost failure reports first, so its specific text is printed and the general one of the
// caller is suppressed. With a failed display, "Unable to initialize display" appears and "Unable
// to start machine emulation" does not.
void report_failure(const char* message) {
  if (state.failure_printed) return;
  state.failure_printed = true;
  std::printf("%s", message);
}

// Also serves a display that opened only halfway, hence the test for glyphs that were never
// created.
void free_graphics_sets() {
  steps->free_machine_graphics();
  if (Machine->ui_glyphs) steps->free_graphics_set(Machine->ui_glyphs);
  Machine->ui_glyphs = nullptr;
}

// Frees every region whose ROM_REGION entry asks to be disposed of once
// video and sound are running; the length stays recorded.
void free_disposable_regions() {
  // Starts at -1 because only region headers advance it: the first header is region 0 and the
  // second region 1, however many load entries lie between them.
  int region = -1;
  for (const RomModule* entry = state.running_game->rom_list; entry && !rom_is_end(entry); ++entry) {
    if (!rom_is_region(entry)) continue;
    ++region;
    if (region >= MAX_MEMORY_REGIONS) break;
    if (rom_region_is_disposable(entry)) {
      std::free(Machine->memory_region[region]);
      // The null keeps machine_teardown from freeing the same block again.
      Machine->memory_region[region] = nullptr;
    }
  }
}

void free_input_port_copy() {
  std::free(Machine->input_ports);
  Machine->input_ports = nullptr;
}

// Gives the run a writable copy of the game's constant port table. A game without ports counts as
// success; 1 means that the allocation failed.
int copy_input_ports() {
  const InputPort* ports = state.running_game->input_ports;
  if (!ports) return 0;
  size_t count = 0;
  while (ports[count].type != IPT_END) ++count;
  // Two ports and their end entry make 3, so walks over the copy find their terminator.
  ++count;  // the end entry too
  auto* copy = static_cast<InputPort*>(std::malloc(count * sizeof(InputPort)));
  if (!copy) return 1;
  std::memcpy(copy, ports, count * sizeof(InputPort));
  Machine->input_ports = copy;
  return 0;
}

// The first free region slot receives a copy region as long as region 0 for
// the decoded opcodes of the first processor.
int make_opcode_copy() {
  int slot = 0;
  while (slot < MAX_MEMORY_REGIONS && Machine->memory_region[slot]) ++slot;
  if (slot == MAX_MEMORY_REGIONS) return 1;
  uint32_t length = Machine->memory_region_length[0];
  // calloc of zero bytes may return null, which would look like a failed allocation, so an empty
  // region 0 still gets one byte.
  auto* copy = static_cast<uint8_t*>(std::calloc(length ? length : 1, 1));
  if (!copy) return 1;
  Machine->memory_region[slot] = copy;
  // memory_build looks the copy up among the regions by its pointer and takes the bound for opcode
  // fetches from this length.
  Machine->memory_region_length[slot] = length;
  memory_rom_base = copy;  // processor 0 fetches its opcodes from the copy
  return 0;
}

// Applies the options in a fixed order: norotate first, then the rotations, then the flips, so a
// flip acts on the rotated picture. norotate drops the game's own orientation but not the
// rotations asked for by the user.
void apply_orientation_options() {
  uint32_t& game = Machine->orientation;
  uint32_t& ui = Machine->ui_view_orientation;
  // Swaps the two low bits when exactly one is set: 1 becomes 2 and 2 becomes 1, while 0 and 3
  // stay. A rotation exchanges the axes, so a single flip has to move to the other axis first.
  auto exchange_flips = [](uint32_t& o) {
    if ((o & 3) == 1 || (o & 3) == 2) o ^= 3;
  };
  if (options.norotate) game = 0;
  if (options.ror) {
    exchange_flips(game);
    exchange_flips(ui);
    game ^= 5;
    ui ^= 5;
  }
  // With ror and rol both set the two cancel out: 0 becomes 5 after ror, the exchange makes it 6,
  // and the XOR with 6 gives 0 again.
  if (options.rol) {
    exchange_flips(game);
    exchange_flips(ui);
    game ^= 6;
    ui ^= 6;
  }
  if (options.flipx) {
    game ^= ORIENTATION_FLIP_X;
    ui ^= ORIENTATION_FLIP_X;
  }
  if (options.flipy) {
    game ^= ORIENTATION_FLIP_Y;
    ui ^= ORIENTATION_FLIP_Y;
  }
}

}  // namespace

// Keeps the pointer and not a copy, so a replacement table must stay alive while it is installed.
void machine_set_steps(const MachineSteps* replacement) { steps = replacement ? replacement : &machine_real_steps; }

// Requests stay pending across skipped frames until one is drawn or they are withdrawn; a new run
// drops them.
void machine_request_screen_clear() { state.screen_clear_requested = true; }
void machine_request_full_refresh() { state.full_refresh_pending = 1; }
int machine_screen_clear_pending() { return state.screen_clear_requested ? 1 : 0; }
void machine_screen_clear_withdraw() { state.screen_clear_requested = false; }
int machine_full_refresh_pending() { return state.full_refresh_pending ? 1 : 0; }
void machine_full_refresh_withdraw() { state.full_refresh_pending = 0; }

// game_index must be a valid index into drivers. Returns 0 after a run, also when the user left at
// an opening screen, and 1 when the game could not be started.
int play_game(int game_index) {
  // Comes before anything that can report or request, so no flag of an earlier run survives.
  state = LifecycleState{};
  errorlog = options.log_file;
  state.record_file = options.record_file;
  state.playback_file = options.playback_file;

  state.running_game = drivers[game_index];
  state.running_machine = state.running_game->machine;
  Machine->game = state.running_game;
  Machine->machine = state.running_machine;
  if (options.force16) neogeo_force_16bit_video();
  Machine->sample_rate = options.samplerate;
  Machine->sample_bits = options.samplebits;
  Machine->orientation = state.running_game->orientation;
  Machine->ui_view_orientation = 0;
  apply_orientation_options();

  if (state.running_game->rom_list == nullptr) {
    // Games whose sets are known only by name; "neogeo.drv" can define them.
    std::printf("%s: no ROM list is built in for this game; define it in neogeo.drv\n", state.running_game->name);
    // Nothing has been allocated or opened yet, so there is nothing to tear down.
    return 1;
  }
  if (machine_prepare() != 0) {
    report_failure("Unable to initialize machine emulation\n");
    return 1;
  }
  // When this fails the host has closed nothing to undo, but the prepared memory, samples and
  // ports still have to go.
  if (machine_host_start() != 0) {
    report_failure("Unable to initialize system\n");
    machine_teardown();
    return 1;
  }
  int result = 0;
  if (machine_start_and_run() != 0) {
    report_failure("Unable to start machine emulation\n");
    result = 1;
  }
  machine_host_stop();
  machine_teardown();
  return result;
}

// The order matters: ports are copied and counters reset before the settings are applied to them,
// and the ROM regions and opcode copy exist before memory_build reads them.
int machine_prepare() {
  if (copy_input_ports() != 0) return 1;
  // No key edges, analog state, coins or tickets of an earlier run.
  input_ports_state_reset();
  coins_reset();
  if (steps->readroms() != 0) {
    free_input_port_copy();
    return 1;
  }
  const CpuDefinition& first = state.running_machine->cpu[0];
  uint8_t* first_region = first.memory_region < MAX_MEMORY_REGIONS ? Machine->memory_region[first.memory_region] : nullptr;
  // Set before the game's hooks run; make_opcode_copy may then move memory_rom_base to the decoded
  // copy, which memory_build picks up as processor 0's opcode memory.
  memory_ram_base = memory_rom_base = first_region;
  if (state.running_game->after_rom_load) state.running_game->after_rom_load();
  if (state.running_game->fill_opcode_copy) {
    if (make_opcode_copy() != 0) {
      free_input_port_copy();
      return 1;
    }
    state.running_game->fill_opcode_copy();
  }
  Machine->samples = steps->load_samples(state.running_game->sample_files, state.running_game->name);
  steps->neogeo_cpu_clock_apply();
  steps->cpu_startup();
  state.settings_existed = steps->cfg_files_load();
  // Unlike the other steps, memory_build returns 0 for failure.
  if (steps->memory_build() == 0) {
    free_input_port_copy();
    return 1;
  }
  // Runs after the build because run-time handlers can only be installed in a processor's tables
  // once these are built.
  if (state.running_game->game_init) state.running_game->game_init();
  return 0;
}

int machine_open_display() {
  for (GraphicsSet*& set : Machine->graphics) set = nullptr;
  Machine->ui_glyphs = nullptr;
  // The short circuit skips decoding when the palette could not be allocated.
  bool failed = steps->palette_alloc() != 0 || steps->decode_machine_graphics(state.running_machine->graphics_decode_list) != 0;
  if (!failed) {
    Machine->screen = steps->osd_display_open(state.running_machine->bitmap_width, state.running_machine->bitmap_height,
                                       state.running_machine->screen_flags);
    failed = Machine->screen == nullptr;
  }
  if (!failed) {
    Machine->ui_glyphs = steps->ui_glyphs_create();
    failed = Machine->ui_glyphs == nullptr;
  }
  if (!failed) {
    steps->palette_init_pens();
    return 0;
  }
  // One path undoes every partial opening, so the closing steps also run when their opening step
  // was not reached.
  free_graphics_sets();
  steps->osd_display_shutdown();
  Machine->screen = nullptr;
  steps->palette_free();
  return 1;
}

int machine_start_and_run() {
  if (machine_open_display() != 0) {
    report_failure("Unable to initialize display\n");
    return 1;
  }
  steps->tilemap_system_init();
  int result = 0;
  // A failed screen_setup is not followed by screen_teardown; a failure of the sound chips is,
  // since video was already running by then.
  if (state.running_machine->screen_setup && state.running_machine->screen_setup() != 0) {
    report_failure("Unable to start video emulation\n");
    result = 1;
  } else if (steps->start_sound_chips() != 0) {
    report_failure("Unable to start audio emulation\n");
    if (state.running_machine->screen_teardown) state.running_machine->screen_teardown();
    result = 1;
  } else {
    // Waits until video and sound have started, as their set-up may still read these regions.
    free_disposable_regions();
    bool leave = false;
    if (!state.settings_existed) {
      // skip_notice passes over the disclaimer only; the credits still appear when no settings
      // file was opened.
      if (!options.skip_notice && steps->ui_disclaimer_screen() != 0) leave = true;
      if (!leave) steps->ui_credits_screen();
    }
    if (!leave && steps->ui_warnings_screen() != 0) leave = true;
    // Leaving at a screen skips the emulation and the saving of settings, but still closes sound
    // and video, and the result stays 0.
    if (!leave) {
      steps->ui_adjuster_list_build();
      if (options.cheat) steps->cheat_start();
      steps->cpu_emulation_loop();
      if (options.cheat) steps->cheat_stop();
      steps->cfg_files_save();
    }
    steps->stop_sound_chips();
    if (state.running_machine->screen_teardown) state.running_machine->screen_teardown();
  }
  steps->tilemap_free_all();
  free_graphics_sets();
  steps->osd_display_shutdown();
  Machine->screen = nullptr;
  steps->palette_free();
  return result;
}

int machine_update_frame() {
  steps->update_sound_chips();
  // Sound is updated even for a skipped frame; only the drawing is left out, and with it the
  // handling of pending requests.
  if (!steps->osd_frame_is_skipped()) {
    steps->osd_timing_switch(PROFILER_VIDEO);
    // The wipe precedes frame_draw, so it cannot erase the new picture.
    if (state.screen_clear_requested && Machine->screen) {
      steps->osd_bitmap_wipe(Machine->screen);
      state.screen_clear_requested = false;
    }
    // The running machine as the processor interface sees it.
    const MachineDefinition* machine = Machine->machine;
    if (machine && machine->frame_draw) machine->frame_draw(Machine->screen, state.full_refresh_pending);
    state.full_refresh_pending = 0;
    steps->osd_timing_switch(PROFILER_END);
  }
  if (steps->ui_frame_update() != 0) return 1;
  steps->osd_frame_present();
  return 0;
}

int hiscore_files_allowed() {
  if (state.record_file || state.playback_file) return 0;
  return cheat_was_used() ? 0 : 1;
}

// If the sound output fails, the input devices are not opened, and play_game does not call
// machine_host_stop.
int machine_host_start() {
  if (steps->sound_output_open() != 0) return 1;
  steps->input_devices_open();
  return 0;
}

void machine_host_stop() {
  steps->sound_output_close();
  steps->input_devices_close();
}

void machine_teardown() {
  steps->unload_samples(Machine->samples);
  Machine->samples = nullptr;
  // The memory tables and bases point into the regions, so they are reset before the regions are
  // freed.
  steps->memory_teardown();
  // Also frees the opcode copy, which occupies an ordinary region slot; slots already disposed of
  // are null, which free ignores.
  for (int i = 0; i < MAX_MEMORY_REGIONS; ++i) {
    std::free(Machine->memory_region[i]);
    Machine->memory_region[i] = nullptr;
    Machine->memory_region_length[i] = 0;
  }
  free_input_port_copy();
}
