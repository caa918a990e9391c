// For tests: the input-log situations a run can be in, attached to the input
// ports (in place of the run's files) for the life of the object.
#pragma once

#include "input/input_log.h"

enum class LogRun {
  none,
  recording,
  playback,  // a log to record is given too: playback wins, nothing is recorded
};

class AttachedInputLog {
 public:
  explicit AttachedInputLog(LogRun run) {
    played_.bytes.assign(64, 0);
    playback_ = inplog_buffer_stream(played_);
    record_ = inplog_buffer_stream(recorded_);
    inplog_attach(run == LogRun::playback ? &playback_ : nullptr, run == LogRun::none ? nullptr : &record_);
  }
  ~AttachedInputLog() { inplog_detach(); }
  AttachedInputLog(const AttachedInputLog&) = delete;
  AttachedInputLog& operator=(const AttachedInputLog&) = delete;

  static const char* name(LogRun run) {
    return run == LogRun::recording ? "recording" : run == LogRun::playback ? "playback" : "no log";
  }

 private:
  InputLogBuffer played_, recorded_;
  InputLogStream playback_{}, record_{};
};
