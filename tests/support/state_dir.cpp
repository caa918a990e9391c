/*
 * Points the host's state directory at a temporary one and puts the old path back before that
 * directory is removed.
 */
#include "support/state_dir.h"

#include <cstdio>

#include "host/options.h"

StateDir::StateDir() : saved_(host_options.sta_dir) {
  std::snprintf(host_options.sta_dir, sizeof host_options.sta_dir, "%s", dir_.path().c_str());
}

StateDir::~StateDir() { std::snprintf(host_options.sta_dir, sizeof host_options.sta_dir, "%s", saved_.c_str()); }

std::string StateDir::text(const std::string& name) const { return test_read_file(dir_.path() + "/" + name + ".sta"); }
