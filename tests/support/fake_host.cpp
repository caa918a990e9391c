/*
 * Replaces the steps of running a machine with fakes that record their names and return scripted
 * answers. FAKE_STEP makes one fake per step from the real function's type, and the fake_steps
 * table hands them to the machine while a FakeHost exists. Recordings, answers and the loop
 * callback are file-level state shared by all fakes, so only one FakeHost can be in use at a time.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>

namespace {

std::vector<std::string> recorded;
std::map<std::string, int> scripted;
std::set<std::string> passed_through;
void (*emulation_loop)() = nullptr;

// A scripted value wins over the fallback, even when it is 0.
int answer(const char* step, int fallback) {
  auto it = scripted.find(step);
  return it == scripted.end() ? fallback : it->second;
}

// Something non-null for pointer results to point at; the steps that receive it may be fakes too.
alignas(64) unsigned char dummy_object[4096];

template <const char* Name, typename F, F Real>
struct Fake;

// Splits the function pointer type into result and arguments, so each fake has exactly the
// signature of its step.
template <const char* Name, typename R, typename... Args, R (*Real)(Args...)>
struct Fake<Name, R (*)(Args...), Real> {
  static R call(Args... args) {
    // Recorded before anything else, so passed-through steps appear in the call list as well.
    recorded.emplace_back(Name);
    if (passed_through.count(Name)) return Real(args...);
    if constexpr (std::is_void_v<R>) {
      // Stands in for the game running: the test's callback does its work at this point of the
      // sequence.
      if (std::string_view(Name) == "cpu_emulation_loop" && emulation_loop) emulation_loop();
    } else if constexpr (std::is_pointer_v<R>) {
      // Succeeds unless the step is scripted to 0, which gives null.
      return answer(Name, 1) ? reinterpret_cast<R>(dummy_object) : nullptr;
    } else {
      // 0 is the default answer, except for memory_build, where 1 lets the run go on.
      return static_cast<R>(answer(Name, std::string_view(Name) == "memory_build" ? 1 : 0));
    }
  }
};

// The name is a namespace-scope array because a template argument needs an object with a fixed
// address; a string literal would not compile.
#define FAKE_STEP(step)                                                   \
  constexpr char step##_name[] = #step;                                   \
  constexpr auto step##_fake = &Fake<step##_name, decltype(&::step), &::step>::call;

FAKE_STEP(readroms)
FAKE_STEP(load_samples)
FAKE_STEP(unload_samples)
FAKE_STEP(neogeo_cpu_clock_apply)
FAKE_STEP(cpu_startup)
FAKE_STEP(cpu_emulation_loop)
FAKE_STEP(cfg_files_load)
FAKE_STEP(cfg_files_save)
FAKE_STEP(memory_build)
FAKE_STEP(memory_teardown)
FAKE_STEP(palette_alloc)
FAKE_STEP(palette_init_pens)
FAKE_STEP(palette_free)
FAKE_STEP(decode_machine_graphics)
FAKE_STEP(free_machine_graphics)
FAKE_STEP(free_graphics_set)
FAKE_STEP(osd_display_open)
FAKE_STEP(osd_display_shutdown)
FAKE_STEP(osd_frame_is_skipped)
FAKE_STEP(osd_frame_present)
FAKE_STEP(osd_bitmap_wipe)
FAKE_STEP(osd_timing_switch)
FAKE_STEP(ui_glyphs_create)
FAKE_STEP(ui_disclaimer_screen)
FAKE_STEP(ui_credits_screen)
FAKE_STEP(ui_warnings_screen)
FAKE_STEP(ui_adjuster_list_build)
FAKE_STEP(ui_frame_update)
FAKE_STEP(cheat_start)
FAKE_STEP(cheat_stop)
FAKE_STEP(tilemap_system_init)
FAKE_STEP(tilemap_free_all)
FAKE_STEP(start_sound_chips)
FAKE_STEP(stop_sound_chips)
FAKE_STEP(update_sound_chips)
FAKE_STEP(sound_output_open)
FAKE_STEP(sound_output_close)
FAKE_STEP(input_devices_open)
FAKE_STEP(input_devices_close)

#define USE(step) .step = step##_fake,
const MachineSteps fake_steps = {
    USE(readroms) USE(load_samples)
    USE(unload_samples) USE(neogeo_cpu_clock_apply) USE(cpu_startup) USE(cpu_emulation_loop)
    USE(cfg_files_load) USE(cfg_files_save) USE(memory_build) USE(memory_teardown)
    USE(palette_alloc) USE(palette_init_pens) USE(palette_free) USE(decode_machine_graphics)
    USE(free_machine_graphics) USE(free_graphics_set) USE(osd_display_open)
    USE(osd_display_shutdown) USE(osd_frame_is_skipped) USE(osd_frame_present)
    USE(osd_bitmap_wipe) USE(osd_timing_switch) USE(ui_glyphs_create) USE(ui_disclaimer_screen)
    USE(ui_credits_screen) USE(ui_warnings_screen) USE(ui_adjuster_list_build)
    USE(ui_frame_update) USE(cheat_start) USE(cheat_stop) USE(tilemap_system_init)
    USE(tilemap_free_all) USE(start_sound_chips) USE(stop_sound_chips) USE(update_sound_chips)
    USE(sound_output_open) USE(sound_output_close) USE(input_devices_open)
    USE(input_devices_close)};
#undef USE

}  // namespace

FakeHost::FakeHost() {
  recorded.clear();
  scripted.clear();
  passed_through.clear();
  emulation_loop = nullptr;
  // Installed after the clearing, so no fake can run with an earlier test's script.
  machine_set_steps(&fake_steps);
}

FakeHost::~FakeHost() {
  // Puts the default steps back. The recorded calls stay until the next FakeHost.
  machine_set_steps(nullptr);
  scripted.clear();
  passed_through.clear();
  emulation_loop = nullptr;
}

// A later value for the same step replaces the earlier one; a step that is passed through ignores
// it.
void FakeHost::script(const std::string& step, int value) { scripted[step] = value; }
void FakeHost::pass_through(const std::string& step) { passed_through.insert(step); }
void FakeHost::on_emulation_loop(void (*loop)()) { emulation_loop = loop; }
const std::vector<std::string>& FakeHost::calls() const { return recorded; }
bool FakeHost::called(const std::string& step) const { return position(step) >= 0; }
// Index of the first call, or -1 if there was none; comparing two positions tests their order.
int FakeHost::position(const std::string& step) const {
  auto it = std::find(recorded.begin(), recorded.end(), step);
  return it == recorded.end() ? -1 : static_cast<int>(it - recorded.begin());
}
// Forgets the calls but keeps scripts, pass-throughs and the loop callback.
void FakeHost::clear_calls() { recorded.clear(); }
