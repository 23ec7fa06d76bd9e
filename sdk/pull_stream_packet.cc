#include "pull_stream.h"

#include "char_impl.h"
#include "util.h"

namespace {

constexpr long long kMaxPacketBytes = 8192;

}  // namespace

// Drains the interleaved packets of the connection, counting their bytes,
// until it ends or the stream is stopped.
void PullStream::DoPacket() {
  impl::Char packet(kMaxPacketBytes);
  if (packet.get() == nullptr) {
    return;
  }
  while (running_ && !leave_) {
    unsigned char prefix[4];
    if (Recv(prefix, sizeof(prefix)) <= 0 || prefix[0] != '$') {
      return;
    }
    const uint16_t length = util::ByteSwap16(util::ByteTo16(prefix + 2));
    if (length > kMaxPacketBytes || Recv(packet.get(), length) <= 0) {
      return;
    }
    recv_packets_ += sizeof(prefix) + length;
  }
}
