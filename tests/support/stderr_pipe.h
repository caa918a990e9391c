// Catches what is written on standard error through a pipe, which a
// FileSizeLimit cannot cut (gtest's own capture goes through a file). Meant
// for a few messages: more than a pipe holds (64 KB) would block the writer.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

class StderrPipe {
 public:
  StderrPipe() {
    std::fflush(stderr);
    int ends[2];
    if (::pipe(ends) != 0) return;
    read_end_ = ends[0];
    saved_ = ::dup(2);
    ::dup2(ends[1], 2);
    ::close(ends[1]);
  }
  ~StderrPipe() { take(); }
  StderrPipe(const StderrPipe&) = delete;
  StderrPipe& operator=(const StderrPipe&) = delete;

  // Ends the catch (standard error is given back) and returns what came.
  std::string take() {
    if (read_end_ < 0) return text_;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(read_end_, chunk, sizeof chunk)) > 0) text_.append(chunk, static_cast<size_t>(n));
    ::close(read_end_);
    read_end_ = -1;
    return text_;
  }

 private:
  int read_end_ = -1;
  int saved_ = -1;
  std::string text_;
};
