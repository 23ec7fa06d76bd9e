// The engine's one way to say something: a line goes to the log function,
// standard error unless the host replaced it. The engine never writes to
// standard output, which belongs to the host (talvor-play prints JSON there).
//
// Any thread. The function is called with one line, without its newline, on
// the thread that logs; it must not call back into the engine.

#ifndef SDK_LOG_H_
#define SDK_LOG_H_

namespace talvor {

using LogFunction = void (*)(const char* line);

// Null restores the default, standard error.
void SetLogFunction(LogFunction function);

// printf-style; one line, truncated at 1023 bytes.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace talvor

#endif  // SDK_LOG_H_
