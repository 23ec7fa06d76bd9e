// SDL's audio thread asks rtkit for its priority over D-Bus; libdbus keeps
// its global state until the process ends, and SDL deliberately never shuts
// it down. LeakSanitizer is told to leave blocks allocated inside those two
// libraries alone; everything allocated by our code is still checked.

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libSDL2-2.0.so\n";
}
