// PullStream::ParseSdp on arbitrary text, with the SRTP library up so that
// crypto lines create contexts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "globals.h"
#include "pull_stream.h"
#include "srtp_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PullStream* stream = [] {
    if (!SrtpLibraryInit()) {
      abort();
    }
    g_init = true;
    auto* s = new PullStream;
    s->Init();
    return s;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  stream->ParseSdp(text.c_str());
  return 0;
}
