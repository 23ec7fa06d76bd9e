// The framework's version, for hosts that load it at run time.
extern "C" __attribute__((visibility("default"))) const char* TalvorPlayerVersion() {
  return "1.0.0";
}
