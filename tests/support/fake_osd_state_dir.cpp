// StateDir for the core tests: the fake host's state-file folder.
#include "support/fake_osd.h"
#include "support/state_dir.h"

StateDir::StateDir() { fake_osd_state_folder(dir_.path().c_str()); }

StateDir::~StateDir() { fake_osd_state_folder(nullptr); }

std::string StateDir::text(const std::string& name) const {
  return test_read_file(dir_.path() + "/" + name + ".sta");
}
