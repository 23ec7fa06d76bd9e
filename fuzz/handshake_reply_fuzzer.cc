// The first handshake reply reader on arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "handshake_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvor::PacketData reply = {};
  ParsePacketJsonData(reinterpret_cast<const char*>(data), static_cast<long long>(size), &reply);
  return 0;
}
