// Program entry; the start-up sequence lives in host/startup.cpp.
#include "host/signals.h"
#include "host/startup.h"

int main(int argc, char** argv) {
  const int result = velt_main(argc, argv);
  // A run ended by a signal ends the program by that signal.
  signals_end_program();
  return result;
}
