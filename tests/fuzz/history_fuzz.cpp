// Fuzz target: "history.dat" on the running test cartridge. The input is the
// file; the history page of the main menu reads the cartridge's section (or
// its parent's) and draws it, then the index and section readers it uses
// are run again and the section drawn at a few scroll positions.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver.h"
#include "fuzz_harness.h"
#include "ui/uiscreens.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_machine_start({}, 60);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_machine_run([&] {
    fuzz_write_file("history.dat", data, size);
    history_index_forget();
    ui_history_screen(1);
    std::FILE* file = std::fopen("history.dat", "rb");
    if (!file) __builtin_trap();
    std::vector<HistoryIndexEntry> index;
    history_index_build(file, index);
    static char text[HISTORY_TEXT_BYTES];
    for (const GameDefinition* game : {Machine->game, Machine->game->clone_of}) {
      if (history_text_load(game, text, sizeof text, file, index) != 0) continue;
      for (int scroll : {0, 1, 7, 1000}) ui_scroll_text_draw(&scroll, 30, 12, text);
    }
    std::fclose(file);
    history_index_forget();
  }, 1);
  return 0;
}
