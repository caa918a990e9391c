/*
 * Makes a uniquely named directory for a test, fills it on request and removes it afterwards.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
  char tmpl[] = "/tmp/velt-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so the template must be a writable array.
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A failed removal is reported in ec, which is ignored, instead of being thrown from a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& rel, const std::string& data) const {
  std::filesystem::path p = std::filesystem::path(path_) / rel;
  std::filesystem::create_directories(p.parent_path());
  // The unnamed stream is closed when this statement ends, before the path is returned.
  std::ofstream(p, std::ios::binary) << data;
  return p.string();
}

std::string TempDir::mkdir(const std::string& rel) const {
  std::filesystem::path p = std::filesystem::path(path_) / rel;
  std::filesystem::create_directories(p);
  return p.string();
}

std::string test_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
