// While alive, no file can grow (as under "ulimit -f 0", or a full disk), or
// none past `bytes`: a write past the limit fails with EFBIG instead of
// raising SIGXFSZ. StderrPipe catches the messages said meanwhile.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes = 0) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = nullptr;
};

// Catches what is written on standard error through a pipe, which the limit
// cannot cut (gtest's own capture goes through a file, which it does). Meant
// for a few messages: more than a pipe holds (64 KB) would block the writer.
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
