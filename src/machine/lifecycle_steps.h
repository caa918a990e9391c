// The steps the machine lifecycle takes in other components, gathered in one
// table so that tests can record them and make any of them fail (a fake
// host). The program always runs with the real table.
#pragma once

#include "cpuintrf.h"
#include "drivers/neogeo.h"
#include "video/graphics_decode.h"
#include "machine/memory.h"
#include "osd.h"
#include "video/palette.h"
#include "romset/rom_loader.h"
#include "romset/sample_sets.h"
#include "input/settings_files.h"
#include "sound/sndintrf.h"
#include "video/tilemap.h"
#include "ui/ui.h"

struct MachineSteps {
  decltype(&::readroms) readroms;
  decltype(&::load_samples) load_samples;
  decltype(&::unload_samples) unload_samples;
  decltype(&::neogeo_cpu_clock_apply) neogeo_cpu_clock_apply;
  decltype(&::cpu_startup) cpu_startup;
  decltype(&::cpu_emulation_loop) cpu_emulation_loop;
  decltype(&::cfg_files_load) cfg_files_load;
  decltype(&::cfg_files_save) cfg_files_save;
  decltype(&::memory_build) memory_build;
  decltype(&::memory_teardown) memory_teardown;
  decltype(&::palette_alloc) palette_alloc;
  decltype(&::palette_init_pens) palette_init_pens;
  decltype(&::palette_free) palette_free;
  decltype(&::decode_machine_graphics) decode_machine_graphics;
  decltype(&::free_machine_graphics) free_machine_graphics;
  decltype(&::free_graphics_set) free_graphics_set;
  decltype(&::osd_display_open) osd_display_open;
  decltype(&::osd_display_shutdown) osd_display_shutdown;
  decltype(&::osd_frame_is_skipped) osd_frame_is_skipped;
  decltype(&::osd_frame_present) osd_frame_present;
  decltype(&::osd_bitmap_wipe) osd_bitmap_wipe;
  decltype(&::osd_timing_switch) osd_timing_switch;
  decltype(&::ui_glyphs_create) ui_glyphs_create;
  decltype(&::ui_disclaimer_screen) ui_disclaimer_screen;
  decltype(&::ui_credits_screen) ui_credits_screen;
  decltype(&::ui_warnings_screen) ui_warnings_screen;
  decltype(&::ui_adjuster_list_build) ui_adjuster_list_build;
  decltype(&::ui_frame_update) ui_frame_update;
  decltype(&::cheat_start) cheat_start;
  decltype(&::cheat_stop) cheat_stop;
  decltype(&::tilemap_system_init) tilemap_system_init;
  decltype(&::tilemap_free_all) tilemap_free_all;
  decltype(&::start_sound_chips) start_sound_chips;
  decltype(&::stop_sound_chips) stop_sound_chips;
  decltype(&::update_sound_chips) update_sound_chips;
  decltype(&::sound_output_open) sound_output_open;
  decltype(&::sound_output_close) sound_output_close;
  decltype(&::input_devices_open) input_devices_open;
  decltype(&::input_devices_close) input_devices_close;
};

// The table with the real components.
extern const MachineSteps machine_real_steps;
// Replaces the table (tests); nullptr restores the real one.
void machine_set_steps(const MachineSteps* steps);
