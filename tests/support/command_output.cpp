/*
 * Runs a shell command and collects its standard output; a failed popen gives an empty string.
 */
#include "support/command_output.h"

#include <cstdio>

std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}
