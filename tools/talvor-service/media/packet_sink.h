// Where a session's interleaved packets go: the connection's socket in the
// service, a byte buffer in tests.

#ifndef TOOLS_TALVOR_SERVICE_MEDIA_PACKET_SINK_H_
#define TOOLS_TALVOR_SERVICE_MEDIA_PACKET_SINK_H_

#include <cstddef>
#include <cstdint>

#include "media/pacing.h"

namespace service::media {

class PacketSink {
 public:
  enum class Status { kOk, kClosed, kStopped };

  virtual ~PacketSink() = default;
  // Writes all `size` bytes. kClosed when the peer is gone or the write
  // cannot progress; kStopped when `stop` fired.
  virtual Status Write(const uint8_t* data, size_t size, StopSignal* stop) = 0;
  // Writes nothing and waits until the peer goes away or `stop` fires.
  virtual Status Idle(StopSignal* stop) = 0;
  // After the last packet of a window: ends the write side and waits a
  // bounded time for the peer to close, so nothing in flight is lost.
  virtual void Finish(StopSignal* stop) = 0;
};

// A connected stream socket, not owned. `stop_fd` (or -1) becomes readable
// when the whole service stops. Writes that make no progress for
// `write_timeout_ms` count as a gone peer.
class SocketSink : public PacketSink {
 public:
  explicit SocketSink(int fd, int stop_fd = -1, int write_timeout_ms = 10000);

  Status Write(const uint8_t* data, size_t size, StopSignal* stop) override;
  Status Idle(StopSignal* stop) override;
  void Finish(StopSignal* stop) override;

 private:
  // Polls for `events` for at most `timeout_ms`; kOk when they are there.
  Status Poll(short events, int timeout_ms, StopSignal* stop, bool* ready);
  // Reads and drops what the peer sent; kClosed at its end of stream.
  Status Drain();

  int fd_;
  int stop_fd_;
  int write_timeout_ms_;
};

}  // namespace service::media

#endif  // TOOLS_TALVOR_SERVICE_MEDIA_PACKET_SINK_H_
