// A temporary directory removed with its contents at the end of a test.
#pragma once
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `data` to path()/rel, creating the directories on the way.
  std::string write(const std::string& rel, const std::string& data) const;
  std::string mkdir(const std::string& rel) const;

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string test_read_file(const std::string& path);
