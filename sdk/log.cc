/*
 * Formats a message into a stack buffer and passes it to the function held in one atomic pointer,
 * which may be swapped while other threads log.
 */
#include "log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace talvor {
namespace {

void ToStandardError(const char* line) {
  fprintf(stderr, "%s\n", line);
}

std::atomic<LogFunction> g_log_function{&ToStandardError};

}  // namespace

void SetLogFunction(LogFunction function) {
  // Null is never stored, so Log can call the pointer unchecked.
  g_log_function = function != nullptr ? function : &ToStandardError;
}

void Log(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  g_log_function.load()(line);
}

}  // namespace talvor
