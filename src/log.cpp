#include "log.h"

#include <cstdarg>

FILE* errorlog = nullptr;

void log_write(const char* format, ...) {
  if (!errorlog) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(errorlog, format, args);
  va_end(args);
}
