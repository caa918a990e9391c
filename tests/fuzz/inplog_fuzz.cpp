// Fuzz target: an input log, header and body. The input is the log. The
// whole program is asked to play it back (its header chooses the game, also
// one that "neogeo.drv" defines, else the command line's), stopping at the
// missing ROM set; then the log is played back from its start through the
// input ports of a Neo-Geo game, frame after frame, past its end.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "drivers/neogeo.h"
#include "fuzz_harness.h"
#include "host/input.h"
#include "input/input_ports.h"
#include "osd.h"
#include "run_options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string drv = fuzz_read_file(VELT_NEOGEO_FIXTURE_DIR "/neogeo.drv");
  fuzz_write_file(fuzz_work_dir() + "/neogeo.drv", reinterpret_cast<const uint8_t*>(drv.data()), drv.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write_file("INP/fuzz.inp", data, size);
  fuzz_program_run({"velt", "-playback", "fuzz", "ridhero", "-ignorecfg", "-rompath", "missing"});

  const GameDefinition* game = drivers[driver_index_by_name("ridhero")];
  Machine->game = game;
  Machine->machine = game->machine;
  std::vector<InputPort> live;
  for (const InputPort* e = game->input_ports;; ++e) {
    live.push_back(*e);
    if ((e->type & IPT_KIND_MASK) == IPT_END) break;
  }
  Machine->input_ports = live.data();
  input_ports_state_reset();
  input_script_begin();
  options.playback_file = osd_fopen("fuzz", nullptr, FILETYPE_INPUTLOG, 0);
  if (!options.playback_file) __builtin_trap();
  for (size_t frame = 0; frame < size / 32 + 2 && frame < 64; ++frame) {
    input_ports_compute_frame();
    for (int port = 0; port < MAX_INPUT_PORTS; ++port) input_port_fetch(port);
    input_ports_post_vblank();
  }
  osd_file_close(options.playback_file);
  options.playback_file = nullptr;
  input_script_end();
  Machine->input_ports = nullptr;
  Machine->game = nullptr;
  Machine->machine = nullptr;
  return 0;
}
