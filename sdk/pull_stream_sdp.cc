#include "pull_stream.h"

// No session description is understood yet.
bool PullStream::ParseSdp(const char*) {
  return false;
}
